// Line splitting and field numbers of the exchange-file reader.
#include "exchange/read_fields.h"

#include <charconv>
#include <cstdint>
#include <iterator>

#include "common/MyFunc.h"

namespace jwc_read {

namespace {

// Longest plain decimal handled without a string: it fits the stack buffer
// and can neither overflow nor underflow a double.
constexpr size_t kPlainNumberMax = 64;
// Longest plain integer handled without a string: nine digits always fit
// 32 bits.
constexpr size_t kPlainIntegerDigits = 9;

// Integers up to 2^53 are exact doubles; 19 digits always fit 64 bits.
constexpr uint64_t kExactMantissa = uint64_t{1} << 53;
constexpr size_t kExactDigits = 19;
// Powers of ten that are exact doubles: 10^0 .. 10^22.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// True for the code units that end a line of the file's text: CR, LF, and
// NUL, which ends the whole text.
bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == u'\0'; }

// Splits the code units from p up to len, or with kStopAtBreak up to the
// first line break or NUL, and returns how many code units the line had.
template <bool kStopAtBreak>
size_t Split(const char16_t* p, size_t len, LineFields& out) {
  size_t idx = 0;    // index of the current field
  size_t start = 0;  // the current field is [start, start + flen)
  size_t flen = 0;
  size_t i = 0;
  for (; i < len; ++i) {
    const char16_t c = p[i];
    // Everything above the quote except the equals sign is an ordinary
    // character in splitting mode: the common case goes straight on.
    if (c > u'"' && c != u'=') {
      if (flen == 0) start = i;
      ++flen;
      continue;
    }
    if (c == u' ' || c == u'\t') {
      if (flen != 0) {
        out.f[idx] = std::u16string_view(p + start, flen);
        flen = 0;
        if (idx + 1 == static_cast<size_t>(kMaxFields)) {
          // The table is full: the fields after the 400th are dropped.
          out.n = kMaxFields;
          if constexpr (kStopAtBreak) {
            while (i < len && !IsBreak(p[i])) ++i;
          }
          return kStopAtBreak ? i : len;
        }
        ++idx;
      }
      continue;
    }
    if (kStopAtBreak && IsBreak(c)) break;
    if (c == u'"' || c == u'=') {
      // With splitting off the rest of the line joins the current field.
      size_t end = len;
      if constexpr (kStopAtBreak) {
        end = i + 1;
        while (end < len && !IsBreak(p[end])) ++end;
      }
      if (c == u'=') {
        // The equals sign is kept.
        if (flen == 0) start = i;
        out.f[idx] = std::u16string_view(p + start, end - start);
      } else if (flen == 0) {
        // The quote is dropped.
        out.f[idx] = std::u16string_view(p + i + 1, end - i - 1);
      } else {
        out.joined.assign(p + start, flen);
        out.joined.append(p + i + 1, end - i - 1);
        out.f[idx] = out.joined;
      }
      out.n = static_cast<int32_t>(idx) + 1;
      return end;
    }
    // A control character below the blank other than the tab, or '!'.
    if (flen == 0) start = i;
    ++flen;
  }
  out.f[idx] = std::u16string_view(p + start, flen);
  out.n = static_cast<int32_t>(idx) + 1;
  return i;
}

}  // namespace

void SplitLine(std::u16string_view line, LineFields& out) {
  Split<false>(line.data(), line.size(), out);
}

size_t SplitNextLine(std::u16string_view text, LineFields& out) {
  return Split<true>(text.data(), text.size(), out);
}

double FieldNumber(std::u16string_view s, std::u16string& scratch) {
  // Plain form: optional sign, digits with an optional point, no exponent.
  const size_t n = s.size();
  if (n != 0 && n <= kPlainNumberMax) {
    const bool negative = s[0] == u'-';
    const size_t signLen = (negative || s[0] == u'+') ? 1 : 0;
    // All digits as one integer; it wraps harmlessly when there are more
    // than 19, and is used only when it is exact.
    uint64_t mantissa = 0;
    size_t i = signLen;
    while (i < n && IsDigit(s[i])) mantissa = mantissa * 10 + static_cast<uint64_t>(s[i++] - u'0');
    const size_t intDigits = i - signLen;
    size_t fraction = 0;
    if (i < n && s[i] == u'.') {
      const size_t first = ++i;
      while (i < n && IsDigit(s[i])) mantissa = mantissa * 10 + static_cast<uint64_t>(s[i++] - u'0');
      fraction = i - first;
    }
    if (i == n) {
      if (intDigits + fraction == 0) return 0;  // a sign or a point without digits
      // Exact integer over an exact power of ten: one correctly rounded
      // division gives the correctly rounded value, as from_chars would.
      if (intDigits + fraction <= kExactDigits && mantissa <= kExactMantissa &&
          fraction < std::size(kPowersOfTen)) {
        const double v = static_cast<double>(mantissa) / kPowersOfTen[fraction];
        return negative ? -v : v;
      }
      // Same conversion as Str2Dbl, on a stack buffer.
      char buf[kPlainNumberMax];
      size_t len = 0;
      if (negative) buf[len++] = '-';
      for (size_t k = signLen; k < n; ++k) buf[len++] = static_cast<char>(s[k]);
      double value = 0;
      const auto r = std::from_chars(buf, buf + len, value, std::chars_format::general);
      if (r.ec == std::errc() && r.ptr == buf + len) return value;
    }
  }
  scratch.assign(s);
  return Str2Dbl(scratch);
}

int32_t FieldInteger(std::u16string_view s, std::u16string& scratch) {
  // Plain form: optional sign and up to nine decimal digits.
  const size_t n = s.size();
  size_t i = (n != 0 && (s[0] == u'-' || s[0] == u'+')) ? 1 : 0;
  const size_t digits = n - i;
  if (digits != 0 && digits <= kPlainIntegerDigits) {
    int32_t value = 0;
    bool plain = true;
    for (; i < n; ++i) {
      if (!IsDigit(s[i])) {
        plain = false;
        break;
      }
      value = value * 10 + (s[i] - u'0');
    }
    if (plain) return s[0] == u'-' ? -value : value;
  }
  scratch.assign(s);
  return Str2Int(scratch);
}

}  // namespace jwc_read
