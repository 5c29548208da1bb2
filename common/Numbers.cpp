// Reading and writing numbers as the exchange and settings files hold them:
// "." as decimal point, no thousands separator, independent of any locale.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "common/MyFunc.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

size_t SkipBlanks(const std::u16string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  return i;
}

// The greatest 15 significant digits of a value below 1E309 that still reads
// back as a finite double (1.79769313486231E308 <= DBL_MAX).
// Digits that Dbl2Str keeps before trimming trailing zeros.
constexpr size_t kSignificantDigits = 15;
constexpr std::string_view kLargestReadable15 = "179769313486231";

// ASCII text built on the stack when short (numbers in files are), on the
// heap otherwise.
class AsciiBuffer {
 public:
  explicit AsciiBuffer(size_t capacity) {
    if (capacity > sizeof local_) {
      heap_.resize(capacity);
      data_ = heap_.data();
    }
  }
  AsciiBuffer(const AsciiBuffer&) = delete;
  AsciiBuffer& operator=(const AsciiBuffer&) = delete;
  void push_back(char c) { data_[size_++] = c; }
  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }

 private:
  char local_[64];
  std::string heap_;
  char* data_ = local_;
  size_t size_ = 0;
};

std::u16string Widen(const char* p, size_t n) { return std::u16string(p, p + n); }

}  // namespace

int32_t Str2Int(const std::u16string& s) {
  size_t i = SkipBlanks(s);
  const size_t n = s.size();
  bool negative = false;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    ++i;
  }
  if (i >= n) return 0;

  bool hex = false;
  if (s[i] == u'$' || s[i] == u'x' || s[i] == u'X') {
    hex = true;
    ++i;
  } else if (s[i] == u'0' && i + 1 < n && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n) return 0;  // a prefix or sign without digits

  if (hex) {
    // The digits are a 32-bit pattern; a sign negates the pattern.
    uint32_t pattern = 0;
    for (; i < n; ++i) {
      const int v = HexValue(s[i]);
      if (v < 0) return 0;
      if (pattern > 0x0FFFFFFFu) return 0;  // more than 32 bits
      pattern = (pattern << 4) | static_cast<uint32_t>(v);
    }
    if (negative) pattern = 0u - pattern;
    return static_cast<int32_t>(pattern);
  }

  // Decimal: the magnitude may reach 2^31 only for a negative value.
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t value = 0;
  for (; i < n; ++i) {
    if (!IsDigit(s[i])) return 0;
    value = value * 10 + (s[i] - u'0');
    if (value > kLimit) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(value);
}

std::u16string Int2Str(int32_t i) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, i);
  return Widen(buf, static_cast<size_t>(r.ptr - buf));
}

double Str2Dbl(const std::u16string& s) {
  const size_t n = s.size();
  size_t i = SkipBlanks(s);
  // The validated number, in ASCII, without a leading '+'.
  AsciiBuffer ascii(n - i);
  bool negative = false;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    if (negative) ascii.push_back('-');
    ++i;
  }
  // Decimal exponent of the first significant digit, to tell an overflow
  // from an underflow when the value is out of range. Saturates.
  constexpr int64_t kExpCap = int64_t{1} << 40;
  int64_t lead = 0;
  bool seenNonZero = false;
  size_t mantissaDigits = 0;
  for (; i < n && IsDigit(s[i]); ++i) {
    ascii.push_back(static_cast<char>(s[i]));
    ++mantissaDigits;
    if (seenNonZero) {
      if (lead < kExpCap) ++lead;
    } else if (s[i] != u'0') {
      seenNonZero = true;
    }
  }
  if (i < n && s[i] == u'.') {
    ascii.push_back('.');
    ++i;
    for (; i < n && IsDigit(s[i]); ++i) {
      ascii.push_back(static_cast<char>(s[i]));
      ++mantissaDigits;
      if (!seenNonZero) {
        if (lead > -kExpCap) --lead;
        if (s[i] != u'0') seenNonZero = true;
      }
    }
  }
  if (mantissaDigits == 0) return 0;  // "", ".", "+", "-.", "e5"
  int64_t exponent = 0;
  if (i < n && (s[i] == u'e' || s[i] == u'E')) {
    ascii.push_back('e');
    ++i;
    bool expNegative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
      expNegative = s[i] == u'-';
      if (expNegative) ascii.push_back('-');
      ++i;
    }
    size_t expDigits = 0;
    for (; i < n && IsDigit(s[i]); ++i) {
      ascii.push_back(static_cast<char>(s[i]));
      ++expDigits;
      if (exponent < kExpCap) exponent = exponent * 10 + (s[i] - u'0');
    }
    if (expDigits == 0) return 0;
    if (expNegative) exponent = -exponent;
  }
  if (i != n) return 0;  // something follows the number

  double value = 0;
  const auto r = std::from_chars(ascii.begin(), ascii.end(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large: unreadable, so 0. Too small: the correctly rounded result
    // is zero, keeping its sign.
    if (seenNonZero && lead + exponent >= 0) return 0;
    return negative ? -0.0 : 0.0;
  }
  if (r.ec != std::errc() || r.ptr != ascii.end()) return 0;
  return value;
}

std::u16string Dbl2Str(double d) {
  // Not-a-number and infinities never come from Str2Dbl; they are written
  // in a form that reads back as 0 (not a number), so files stay readable.
  if (std::isnan(d)) return u"NAN";
  if (std::isinf(d)) return d < 0 ? u"-INF" : u"INF";
  if (d == 0) return u"0";  // also negative zero

  // 15 significant digits, rounded half to even on the exact binary value:
  // the digits printf's "%.14e" gives, without its dependence on the locale.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 14);
  if (r.ec != std::errc()) return u"0";
  // "[-]d.dddddddddddddde[+-]xx": gather the 15 digits and the exponent.
  const char* p = buf;
  const char* const end = r.ptr;
  if (*p == '-') ++p;
  char digits[kSignificantDigits];
  size_t count = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9' && count < kSignificantDigits) digits[count++] = *p;
  if (p == end || count != kSignificantDigits) return u"0";
  int exp10 = 0;
  ++p;
  bool expNegative = false;
  if (p < end && (*p == '+' || *p == '-')) expNegative = *p++ == '-';
  for (; p < end; ++p) exp10 = exp10 * 10 + (*p - '0');
  if (expNegative) exp10 = -exp10;

  // The largest doubles round up to 1.79769313486232E308, which lies beyond
  // the double range and would read back as 0; write them rounded down to the
  // largest 15-digit value that reads back.
  if (exp10 == 308 && std::string_view(digits, count) > kLargestReadable15)
    kLargestReadable15.copy(digits, kSignificantDigits);
  while (count > 1 && digits[count - 1] == '0') --count;

  // At most: sign, "0.", three zeros, 15 digits; or sign, 16, "E-", 3.
  char16_t out[32];
  size_t n = 0;
  if (d < 0) out[n++] = u'-';
  if (exp10 >= -4 && exp10 < 15) {
    // Fixed notation for 0.0001 <= |value| < 1E15 after rounding.
    if (exp10 >= 0) {
      const size_t intDigits = static_cast<size_t>(exp10) + 1;
      for (size_t k = 0; k < intDigits; ++k) out[n++] = k < count ? digits[k] : u'0';
      if (count > intDigits) {
        out[n++] = u'.';
        for (size_t k = intDigits; k < count; ++k) out[n++] = digits[k];
      }
    } else {
      out[n++] = u'0';
      out[n++] = u'.';
      for (int k = -1; k > exp10; --k) out[n++] = u'0';
      for (size_t k = 0; k < count; ++k) out[n++] = digits[k];
    }
  } else {
    out[n++] = digits[0];
    if (count > 1) {
      out[n++] = u'.';
      for (size_t k = 1; k < count; ++k) out[n++] = digits[k];
    }
    out[n++] = u'E';
    if (exp10 < 0) out[n++] = u'-';
    char e[8];
    const auto er = std::to_chars(e, e + sizeof e, exp10 < 0 ? -exp10 : exp10);
    for (const char* q = e; q < er.ptr; ++q) out[n++] = *q;
  }
  return std::u16string(out, n);
}
