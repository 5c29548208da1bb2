// The reply lines: slots into shared blocks of characters.
#include "exchange/reply_lines.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

// True when every code unit is below U+0080. Four units are tested at once.
bool AllAscii(std::u16string_view s) {
  const char16_t* p = s.data();
  size_t n = s.size();
  for (; n >= 4; p += 4, n -= 4) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if ((w & 0xFF80FF80FF80FF80u) != 0) return false;
  }
  for (; n > 0; ++p, --n)
    if (*p >= 0x80) return false;
  return true;
}

}  // namespace

TReplyLines::TReplyLines(const TReplyLines& other) { *this = other; }

TReplyLines& TReplyLines::operator=(const TReplyLines& other) {
  if (this == &other) return *this;
  TReplyLines copy;
  copy.slots_.resize(other.slots_.size());
  for (size_t i = 0; i < other.size(); ++i) {
    const Slot& s = other.slots_[i];
    const size_t n = s.units & kUnitsMask;
    if ((s.units & kWideFlag) != 0) {
      copy.Set(i, std::u16string_view(other.Units(s), n));
    } else if (n != 0) {
      copy.SetAscii(i, std::string_view(other.Bytes(s), n));
    }
  }
  swap(copy);
  return *this;
}

void TReplyLines::swap(TReplyLines& other) noexcept {
  slots_.swap(other.slots_);
  blocks_.swap(other.blocks_);
  std::swap(current_, other.current_);
  std::swap(used_, other.used_);
  std::swap(liveBytes_, other.liveBytes_);
  std::swap(deadBytes_, other.deadBytes_);
}

void TReplyLines::resize(size_t n) {
  for (size_t i = n; i < slots_.size(); ++i) Forget(slots_[i]);
  slots_.resize(n);
  if (n == 0) clear();
}

void TReplyLines::clear() {
  std::vector<Slot>().swap(slots_);
  std::vector<Block>().swap(blocks_);
  current_ = SIZE_MAX;
  used_ = liveBytes_ = deadBytes_ = 0;
}

void TReplyLines::assign(size_t n, std::u16string_view s) {
  clear();
  slots_.resize(n);
  if (s.empty()) return;
  for (size_t i = 0; i < n; ++i) Set(i, s);
}

std::u16string TReplyLines::Get(size_t i) const {
  const Slot& s = slots_[i];
  const size_t n = s.units & kUnitsMask;
  if (n == 0) return std::u16string();
  if ((s.units & kWideFlag) != 0) return std::u16string(Units(s), n);
  const char* b = Bytes(s);
  return std::u16string(b, b + n);
}

bool TReplyLines::Equals(size_t i, std::u16string_view t) const {
  const Slot& s = slots_[i];
  const size_t n = s.units & kUnitsMask;
  if (n != t.size()) return false;
  if (n == 0) return true;
  if ((s.units & kWideFlag) != 0) return std::u16string_view(Units(s), n) == t;
  const char* b = Bytes(s);
  return std::equal(b, b + n, t.begin(), [](char c, char16_t u) { return static_cast<char16_t>(c) == u; });
}

char* TReplyLines::Reserve(size_t bytes, Slot& s) {
  const size_t even = (bytes + 1) & ~size_t{1};
  if (even > kBlockBytes / 4) {
    // A long line: a block of its own, the shared block stays as it is.
    if (blocks_.size() >= UINT32_MAX) throw std::length_error("reply lines");
    Block b{std::make_unique_for_overwrite<char16_t[]>(even / 2), even};
    blocks_.push_back(std::move(b));
    s.block = static_cast<uint32_t>(blocks_.size() - 1);
    s.pos = 0;
  } else {
    if (current_ == SIZE_MAX || used_ + even > blocks_[current_].bytes) {
      if (blocks_.size() >= UINT32_MAX) throw std::length_error("reply lines");
      blocks_.push_back(Block{std::make_unique_for_overwrite<char16_t[]>(kBlockBytes / 2), kBlockBytes});
      current_ = blocks_.size() - 1;
      used_ = 0;
    }
    s.block = static_cast<uint32_t>(current_);
    s.pos = static_cast<uint32_t>(used_);
    used_ += even;
  }
  liveBytes_ += even;
  return reinterpret_cast<char*>(blocks_[s.block].data.get()) + s.pos;
}

void TReplyLines::Forget(const Slot& s) {
  const size_t n = s.units & kUnitsMask;
  if (n == 0) return;
  const size_t bytes = (s.units & kWideFlag) != 0 ? 2 * n : n;
  const size_t even = (bytes + 1) & ~size_t{1};
  liveBytes_ -= even;
  deadBytes_ += even;
}

void TReplyLines::Set(size_t i, std::u16string_view t) {
  if (AllAscii(t)) {
    // Narrowing in place of a copy: each unit is below 0x80.
    Slot s;
    if (t.size() > kUnitsMask) throw std::length_error("reply line");
    char* p = t.empty() ? nullptr : Reserve(t.size(), s);
    for (size_t k = 0; k < t.size(); ++k) p[k] = static_cast<char>(t[k]);
    s.units = static_cast<uint32_t>(t.size());
    Forget(slots_[i]);
    slots_[i] = s;
  } else {
    Slot s;
    if (t.size() > kUnitsMask) throw std::length_error("reply line");
    char* p = Reserve(t.size() * sizeof(char16_t), s);
    std::memcpy(p, t.data(), t.size() * sizeof(char16_t));
    s.units = static_cast<uint32_t>(t.size()) | kWideFlag;
    Forget(slots_[i]);
    slots_[i] = s;
  }
  CompactIfWasteful();
}

void TReplyLines::SetAscii(size_t i, std::string_view a) {
  Slot s;
  if (a.size() > kUnitsMask) throw std::length_error("reply line");
  if (!a.empty()) std::memcpy(Reserve(a.size(), s), a.data(), a.size());
  s.units = static_cast<uint32_t>(a.size());
  Forget(slots_[i]);
  slots_[i] = s;
  CompactIfWasteful();
}

void TReplyLines::CompactIfWasteful() {
  if (deadBytes_ <= kBlockBytes || deadBytes_ <= liveBytes_) return;
  TReplyLines fresh(*this);
  swap(fresh);
}
