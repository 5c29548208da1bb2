// Reading and writing numbers as the exchange and settings files hold them:
// "." as decimal point, no thousands separator, independent of any locale.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "MyFunc.h"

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
constexpr std::string_view kLargestReadable15 = "179769313486231";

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
  std::string ascii;
  ascii.reserve(n - i);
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
  const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large: unreadable, so 0. Too small: the correctly rounded result
    // is zero, keeping its sign.
    if (seenNonZero && lead + exponent >= 0) return 0;
    return negative ? -0.0 : 0.0;
  }
  if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size()) return 0;
  return value;
}

std::u16string Dbl2Str(double d) {
  // Not-a-number and infinities never come from Str2Dbl; they are written
  // in a form that reads back as 0 (not a number), so files stay readable.
  if (std::isnan(d)) return u"NAN";
  if (std::isinf(d)) return d < 0 ? u"-INF" : u"INF";
  if (d == 0) return u"0";  // also negative zero

  // 15 significant digits, rounded half to even on the exact binary value.
  char buf[64];
  const int len = std::snprintf(buf, sizeof buf, "%.14e", d);
  if (len <= 0 || static_cast<size_t>(len) >= sizeof buf) return u"0";
  // Collect the digits and the exponent; the decimal-point character is
  // skipped whatever the C locale makes it.
  std::string digits;
  int p = 0;
  for (; p < len && buf[p] != 'e'; ++p)
    if (buf[p] >= '0' && buf[p] <= '9') digits.push_back(buf[p]);
  if (p >= len) return u"0";
  int exp10 = 0;
  {
    int q = p + 1;
    bool expNeg = false;
    if (q < len && (buf[q] == '+' || buf[q] == '-')) expNeg = buf[q++] == '-';
    for (; q < len; ++q) exp10 = exp10 * 10 + (buf[q] - '0');
    if (expNeg) exp10 = -exp10;
  }
  // The largest doubles round up to 1.79769313486232E308, which lies beyond
  // the double range and would read back as 0; write them rounded down to the
  // largest 15-digit value that reads back.
  if (exp10 == 308 && digits > kLargestReadable15) digits.assign(kLargestReadable15);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out;
  if (d < 0) out.push_back('-');
  // Fixed notation for 0.0001 <= |value| < 1E15 after rounding.
  if (exp10 >= -4 && exp10 < 15) {
    if (exp10 >= 0) {
      const size_t intDigits = static_cast<size_t>(exp10) + 1;
      if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
      } else {
        out.append(digits, 0, intDigits);
        out.push_back('.');
        out.append(digits, intDigits, std::string::npos);
      }
    } else {
      out += "0.";
      out.append(static_cast<size_t>(-exp10 - 1), '0');
      out += digits;
    }
  } else {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('E');
    if (exp10 < 0) out.push_back('-');
    out += std::to_string(exp10 < 0 ? -exp10 : exp10);
  }
  return Widen(out.data(), out.size());
}
