// UTF-8 <-> UTF-16: the one place where these two encodings meet.
#include <algorithm>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr char16_t kReplacementChar = 0xFFFD;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool Utf8ToUtf16(const std::string& bytes, std::u16string& out, DecodeFault* fault) {
  // UTF-16 never needs more code units than UTF-8 has bytes: write into a
  // buffer of that size and cut it to what was written.
  const size_t n = bytes.size();
  out.resize(n);
  char16_t* o = out.data();
  size_t w = 0;
  size_t i = 0;
  // The sequence at i, of `len` bytes (as far as the input goes), is not UTF-8.
  const auto reject = [&](size_t len) {
    if (fault != nullptr) *fault = {i, std::min(len, n - i)};
    return false;
  };
  while (i < n) {
    const unsigned char b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      o[w++] = static_cast<char16_t>(b0);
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
      const unsigned char b = static_cast<unsigned char>(bytes[i + k]);
      if (!IsContinuation(b)) return reject(k + 1);  // up to the byte that breaks it
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minCp) return reject(len);                    // overlong form
    if (cp >= 0xD800 && cp <= 0xDFFF) return reject(len);  // encoded surrogate
    if (cp > 0x10FFFF) return reject(len);
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      o[w++] = static_cast<char16_t>(0xD800 + (v >> 10));
      o[w++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      o[w++] = static_cast<char16_t>(cp);
    }
    i += len;
  }
  out.resize(w);
  return true;
}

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
