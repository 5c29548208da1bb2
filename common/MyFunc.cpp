// Cutting and classifying UTF-16 text, and the colour value.
#include "common/MyFunc.h"

namespace {

// Counts of code units as the system's 32-bit Integer; texts beyond that
// size do not occur, and the count saturates instead of wrapping.
int32_t ToCount(size_t n) { return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n); }

constexpr char16_t kIdeographicSpace = 0x3000;

}  // namespace

int32_t StrLen(const std::u16string& s) { return ToCount(s.size()); }

std::u16string StrChar(const std::u16string& s, int32_t i) {
  // Callers keep i in range; outside it the answer is an empty text, not a crash.
  if (i < 0 || static_cast<size_t>(i) >= s.size()) return {};
  return std::u16string(1, s[static_cast<size_t>(i)]);
}

int32_t StrPos(const std::u16string& sub, const std::u16string& s) {
  if (sub.empty()) return -1;
  const size_t p = s.find(sub);
  return p == std::u16string::npos ? -1 : ToCount(p);
}

std::u16string SubStr(const std::u16string& s, int32_t i, int32_t c) {
  if (c < 0) return {};
  const size_t start = i < 0 ? 0 : static_cast<size_t>(i);
  if (start >= s.size()) return {};
  return s.substr(start, static_cast<size_t>(c));
}

std::u16string SubStrFrom(const std::u16string& s, int32_t i) { return SubStr(s, i, StrLen(s)); }

std::u16string DelSpace(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (c == kIdeographicSpace || c == u' ' || c < 0x20) continue;
    out.push_back(c);
  }
  return out;
}

bool IsHankaku(const std::u16string& s) {
  if (s.empty()) return false;
  const char16_t c = s[0];
  return (c >= 0x20 && c <= 0x7E) || (c >= 0xFF61 && c <= 0xFF9F);
}

int32_t SurrogateKind(const std::u16string& s) {
  if (s.empty()) return 0;
  const char16_t c = s[0];
  if (c >= 0xD800 && c <= 0xDBFF) return 1;
  if (c >= 0xDC00 && c <= 0xDFFF) return 2;
  return 0;
}

int32_t RGBValue(int32_t r, int32_t g, int32_t b) {
  // Plain arithmetic without masking; components far outside 0..255 wrap
  // modulo 2^32 like the 32-bit Integer sum would, instead of overflowing.
  const int64_t v = static_cast<int64_t>(r) + static_cast<int64_t>(g) * 256 + static_cast<int64_t>(b) * 65536;
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}
