// The reply lines: slots into shared blocks of text and of numbers.
#include "exchange/reply_lines.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "common/portable.h"

#include "common/MyFunc.h"

namespace {

// True when every code unit is below U+0080. Four units are tested at once.
bool AllAscii(std::u16string_view s) {
  const char16_t* p = s.data();
  size_t n = s.size();
  for (; n >= 4; p += 4, n -= 4) {
    uint64_t w;
    // The mask finds any unit of 0x80 or above among the four copied into w. Copying avoids
    // reading through a misaligned pointer. Of six units, this loop takes four and the next the
    // last two.
    std::memcpy(&w, p, sizeof w);
    if ((w & 0xFF80FF80FF80FF80u) != 0) return false;
  }
  for (; n > 0; ++p, --n)
    if (*p >= 0x80) return false;
  return true;
}

// A line of numbers is stored as: the word's length and characters, the
// count of values, whether an integer follows, the values, the integer.
constexpr size_t kRecordHead = 3;

}  // namespace

TReplyLines::TReplyLines(const TReplyLines& other) { *this = other; }

TReplyLines& TReplyLines::operator=(const TReplyLines& other) {
  if (this == &other) return *this;
  // The lines are rebuilt in a fresh object that is swapped in last, so an exception leaves this
  // array as it was. Dead bytes are left behind, as only lines the slots refer to are copied. No
  // line of the copy is stored twice, so its deadBytes_ stays 0 and Store can't start a
  // compaction, which would recurse into this operator.
  TReplyLines copy;
  copy.slots_.resize(other.slots_.size());
  for (size_t i = 0; i < other.size(); ++i) {
    const Slot& s = other.slots_[i];
    if ((s.units & kSizeMask) != 0)
      copy.Store(i, other.Bytes(s), StoredBytes(s), s.units & kKindMask, s.units & kSizeMask);
  }
  swap(copy);
  return *this;
}

TReplyLines& TReplyLines::operator=(const std::vector<std::u16string>& lines) {
  TReplyLines copy;
  copy.slots_.resize(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) copy.Set(i, lines[i]);
  swap(copy);
  return *this;
}

TReplyLines::operator std::vector<std::u16string>() const {
  std::vector<std::u16string> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.push_back(Get(i));
  return out;
}

void TReplyLines::swap(TReplyLines& other) noexcept {
  slots_.swap(other.slots_);
  blocks_.swap(other.blocks_);
  // current_ is an index into blocks_ and used_ a position in that block, so they must change
  // hands together with it.
  std::swap(current_, other.current_);
  std::swap(used_, other.used_);
  std::swap(liveBytes_, other.liveBytes_);
  std::swap(deadBytes_, other.deadBytes_);
}

void TReplyLines::resize(size_t n) {
  // Dropped lines are only counted as dead here; their bytes stay until a later Store or Set
  // compacts, or go at once when n is 0.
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
  std::u16string out;
  Visit(
      i, i + 1, [&](std::string_view a) { out.assign(a.begin(), a.end()); },
      [&](std::u16string_view w) { out.assign(w); });
  return out;
}

size_t TReplyLines::LineSize(size_t i) const {
  const Slot& s = slots_[i];
  if ((s.units & kKindMask) != kNumbers) return s.units & kSizeMask;
  // For this kind, units holds the byte count of the record, not the length of the text, so the
  // line is formatted to be measured.
  char text[kNumberLineMax];
  return WriteNumbers(s, text);
}

bool TReplyLines::Equals(size_t i, std::u16string_view t) const {
  bool same = false;
  Visit(
      i, i + 1,
      [&](std::string_view a) {
        same = a.size() == t.size() &&
               std::equal(a.begin(), a.end(), t.begin(),
                          [](char c, char16_t u) { return static_cast<char16_t>(c) == u; });
      },
      [&](std::u16string_view w) { same = w == t; });
  return same;
}

size_t TReplyLines::StoredBytes(const Slot& s) {
  const size_t n = s.units & kSizeMask;
  return (s.units & kKindMask) == kWide ? 2 * n : n;
}

// Fills in the slot's block and position; units is left for the caller. Sizes are rounded up to
// even, 5 bytes taking 6, because Units divides pos by two. Up to 262144 bytes go into a shared
// block, so a fresh one has room for them.
char* TReplyLines::Reserve(size_t bytes, Slot& s) {
  const size_t even = (bytes + 1) & ~size_t{1};
  if (even > kBlockBytes / 4) {
    // A long line: a block of its own, the shared block stays as it is.
    if (blocks_.size() >= UINT32_MAX) throw std::length_error("reply lines");
    blocks_.push_back(Block{k418::UninitialisedArray<char16_t>(even / 2), even});
    s.block = static_cast<uint32_t>(blocks_.size() - 1);
    s.pos = 0;
  } else {
    if (current_ == SIZE_MAX || used_ + even > blocks_[current_].bytes) {
      if (blocks_.size() >= UINT32_MAX) throw std::length_error("reply lines");
      blocks_.push_back(Block{k418::UninitialisedArray<char16_t>(kBlockBytes / 2), kBlockBytes});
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
  if ((s.units & kSizeMask) == 0) return;
  const size_t even = (StoredBytes(s) + 1) & ~size_t{1};
  liveBytes_ -= even;
  deadBytes_ += even;
}

void TReplyLines::Store(size_t i, const void* bytes, size_t count, uint32_t kind, size_t size) {
  if (size > kSizeMask) throw std::length_error("reply line");
  Slot s;
  if (size != 0) {
    // The source may lie in this object's own blocks: Reserve doesn't move existing text, and old
    // bytes are freed only by the compaction at the end.
    std::memcpy(Reserve(count, s), bytes, count);
    s.units = kind | static_cast<uint32_t>(size);
  }
  // The old slot must be counted before it is overwritten, and compaction must wait until the new
  // one is in place, since it copies by the slots.
  Forget(slots_[i]);
  slots_[i] = s;
  CompactIfWasteful();
}

void TReplyLines::Set(size_t i, std::u16string_view t) {
  if (!AllAscii(t)) {
    Store(i, t.data(), t.size() * sizeof(char16_t), kWide, t.size());
    return;
  }
  // Narrowed in place of a copy: each unit is below 0x80.
  if (t.size() > kSizeMask) throw std::length_error("reply line");
  Slot s;
  if (!t.empty()) {
    char* p = Reserve(t.size(), s);
    for (size_t k = 0; k < t.size(); ++k) p[k] = static_cast<char>(t[k]);
    s.units = kAscii | static_cast<uint32_t>(t.size());
  }
  Forget(slots_[i]);
  slots_[i] = s;
  CompactIfWasteful();
}

void TReplyLines::SetAscii(size_t i, std::string_view a) { Store(i, a.data(), a.size(), kAscii, a.size()); }

void TReplyLines::SetNumbers(size_t i, std::string_view word, std::initializer_list<double> values,
                             const int32_t* tail) {
  if (word.size() > kMaxWord || values.size() > kMaxNumbers) throw std::length_error("reply line of numbers");
  // The longest record is 3 + 8 + 64 + 4 = 79 bytes. A two-letter word, two values and a tail take
  // 1 + 2 + 1 + 1 + 16 + 4 = 25. The three head bytes are there in any case, so a record never has
  // size 0, the mark of an empty line.
  unsigned char record[kRecordHead + kMaxWord + kMaxNumbers * sizeof(double) + sizeof(int32_t)];
  size_t n = 0;
  record[n++] = static_cast<unsigned char>(word.size());
  word.copy(reinterpret_cast<char*>(record + n), word.size());
  n += word.size();
  record[n++] = static_cast<unsigned char>(values.size());
  record[n++] = tail != nullptr ? 1 : 0;
  std::memcpy(record + n, values.begin(), values.size() * sizeof(double));
  n += values.size() * sizeof(double);
  if (tail != nullptr) {
    std::memcpy(record + n, tail, sizeof *tail);
    n += sizeof *tail;
  }
  Store(i, record, n, kNumbers, n);
}

size_t TReplyLines::FormatNumbers(char* out, std::string_view word, const double* values, size_t count,
                                  const int32_t* tail) {
  size_t n = word.copy(out, word.size());
  for (size_t k = 0; k < count; ++k) {
    // Without a word nothing precedes the first value, so it gets no blank.
    if (n != 0) out[n++] = ' ';
    n += Dbl2Chars(values[k], out + n);
  }
  if (tail != nullptr) {
    out[n++] = ' ';
    n += Int2Chars(*tail, out + n);
  }
  return n;
}

size_t TReplyLines::WriteNumbers(const Slot& s, char* out) const {
  const auto* r = reinterpret_cast<const unsigned char*>(Bytes(s));
  const size_t wordLen = r[0];
  const std::string_view word(reinterpret_cast<const char*>(r + 1), wordLen);
  const size_t count = r[1 + wordLen];
  const bool hasTail = r[2 + wordLen] != 0;
  double values[kMaxNumbers];
  // The doubles follow a word of varying length and may be misaligned, hence the copy; after a
  // two-letter word they begin at byte 5. SetNumbers limits count to kMaxNumbers, so they fit.
  std::memcpy(values, r + kRecordHead + wordLen, count * sizeof(double));
  int32_t tail = 0;
  if (hasTail) std::memcpy(&tail, r + kRecordHead + wordLen + count * sizeof(double), sizeof tail);
  return FormatNumbers(out, word, values, count, hasTail ? &tail : nullptr);
}

void TReplyLines::CompactIfWasteful() {
  // Needs over 1 MiB dead and more dead than live: with 3 MiB live, 2 MiB dead stays but 4 MiB is
  // rebuilt. Each rebuild thus copies fewer bytes than it discards. The old blocks go with fresh,
  // ending any view into them.
  if (deadBytes_ <= kBlockBytes || deadBytes_ <= liveBytes_) return;
  TReplyLines fresh(*this);
  swap(fresh);
}
