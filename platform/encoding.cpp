// UTF-8 <-> UTF-16: the one place where these two encodings meet.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/platform.h"
#include "platform/text_decode.h"

namespace platform {

namespace {

constexpr char16_t kReplacementChar = 0xFFFD;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Eight ASCII bytes (as loaded into `word`) as eight UTF-16 code units: each
// half of the word is spread into 16-bit lanes.
void WidenAscii8(uint64_t word, char16_t* o) {
  if constexpr (std::endian::native == std::endian::little) {
    auto spread = [](uint64_t h) {  // four bytes into four 16-bit lanes
      h = (h | (h << 16)) & 0x0000FFFF0000FFFFu;
      return (h | (h << 8)) & 0x00FF00FF00FF00FFu;
    };
    const uint64_t lo = spread(word & 0xFFFFFFFFu), hi = spread(word >> 32);
    std::memcpy(o, &lo, sizeof lo);
    std::memcpy(o + 4, &hi, sizeof hi);
  } else {
    unsigned char b[8];
    std::memcpy(b, &word, sizeof b);
    for (int k = 0; k < 8; ++k) o[k] = b[k];
  }
}

// Strict UTF-8 from p[0, n). With kWrite the UTF-16 code units go to o,
// which has room for n of them (never more are needed), and `written` tells
// how many. False at the first malformed sequence, which `fault` (when
// given) locates. Runs of ASCII bytes, which nearly all of an exchange file
// is, are taken eight at a time.
template <bool kWrite>
bool DecodeUtf8Units(const unsigned char* p, size_t n, char16_t* o, size_t& written, DecodeFault* fault) {
  size_t w = 0;
  size_t i = 0;
  // The sequence at i, of `len` bytes (as far as the input goes), is not UTF-8.
  const auto reject = [&](size_t len) {
    if (fault != nullptr) *fault = {i, std::min(len, n - i)};
    return false;
  };
  while (i < n) {
    for (; i + 8 <= n; i += 8) {
      uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      if ((word & 0x8080808080808080u) != 0) break;
      if constexpr (kWrite) {
        WidenAscii8(word, o + w);
        w += 8;
      }
    }
    if (i >= n) break;
    const unsigned char b0 = p[i];
    if (b0 < 0x80) {
      if constexpr (kWrite) o[w++] = static_cast<char16_t>(b0);
      ++i;
      continue;
    }
    size_t len;
    char32_t cp;
    char32_t minCp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      cp = b0 & 0x1F;
      minCp = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      cp = b0 & 0x0F;
      minCp = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      cp = b0 & 0x07;
      minCp = 0x10000;
    } else {
      return reject(1);  // stray continuation byte, C0/C1 overlong lead, or F5..FF
    }
    if (n - i < len) return reject(len);  // truncated sequence
    for (size_t k = 1; k < len; ++k) {
      const unsigned char b = p[i + k];
      if (!IsContinuation(b)) return reject(k + 1);  // up to the byte that breaks it
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minCp) return reject(len);                    // overlong form
    if (cp >= 0xD800 && cp <= 0xDFFF) return reject(len);  // encoded surrogate
    if (cp > 0x10FFFF) return reject(len);
    if constexpr (kWrite) {
      if (cp >= 0x10000) {
        const char32_t v = cp - 0x10000;
        o[w++] = static_cast<char16_t>(0xD800 + (v >> 10));
        o[w++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
      } else {
        o[w++] = static_cast<char16_t>(cp);
      }
    }
    i += len;
  }
  written = w;
  return true;
}

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

bool Utf8ToUtf16(std::string_view bytes, std::u16string& out, DecodeFault* fault) {
  out.resize(bytes.size());
  size_t written = 0;
  if (!DecodeUtf8Units<true>(Bytes(bytes), bytes.size(), out.data(), written, fault)) return false;
  out.resize(written);
  return true;
}

namespace detail {

bool CheckUtf8(std::string_view bytes, DecodeFault* fault) {
  size_t written = 0;
  return DecodeUtf8Units<false>(Bytes(bytes), bytes.size(), nullptr, written, fault);
}

size_t DecodeUtf8(std::string_view bytes, char16_t* out) {
  size_t written = 0;
  return DecodeUtf8Units<true>(Bytes(bytes), bytes.size(), out, written, nullptr) ? written : SIZE_MAX;
}

namespace {

// The end of the ASCII run of `bytes` from `from`, found eight bytes at a
// time; with kWiden each byte is also widened into `out`.
template <bool kWiden>
size_t AsciiRun(std::string_view bytes, size_t from, char16_t* out) {
  const unsigned char* p = Bytes(bytes);
  const size_t n = bytes.size();
  size_t i = from;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    if ((word & 0x8080808080808080u) != 0) break;
    if constexpr (kWiden) WidenAscii8(word, out + (i - from));
  }
  for (; i < n && p[i] < 0x80; ++i) {
    if constexpr (kWiden) out[i - from] = p[i];
  }
  return i;
}

}  // namespace

size_t FindNonAscii(std::string_view bytes, size_t from) { return AsciiRun<false>(bytes, from, nullptr); }

size_t WidenAsciiRun(std::string_view bytes, size_t from, char16_t* out) { return AsciiRun<true>(bytes, from, out); }

}  // namespace detail

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacementChar;  // unpaired surrogate
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace platform
