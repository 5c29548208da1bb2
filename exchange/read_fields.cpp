// Line splitting and field numbers of the exchange-file reader.
#include "read_fields.h"

#include <charconv>

#include "MyFunc.h"

namespace jwc_read {

namespace {

// Longest plain decimal handled without a string: it fits the stack buffer
// and can neither overflow nor underflow a double.
constexpr size_t kPlainNumberMax = 64;
// Longest plain integer handled without a string: nine digits always fit
// 32 bits.
constexpr size_t kPlainIntegerDigits = 9;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

void SplitLine(std::u16string_view line, LineFields& out) {
  const char16_t* p = line.data();
  const size_t len = line.size();
  size_t idx = 0;    // index of the current field
  size_t start = 0;  // the current field is [start, start + flen)
  size_t flen = 0;
  for (size_t i = 0; i < len; ++i) {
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
          return;
        }
        ++idx;
      }
      continue;
    }
    if (c == u'"') {
      // Dropped; the rest of the line, blanks included, joins the field.
      const std::u16string_view rest(p + i + 1, len - i - 1);
      if (flen == 0) {
        out.f[idx] = rest;
      } else {
        out.joined.assign(p + start, flen);
        out.joined.append(rest);
        out.f[idx] = out.joined;
      }
      out.n = static_cast<int32_t>(idx) + 1;
      return;
    }
    if (c == u'=') {
      // Kept; the rest of the line joins the field.
      if (flen == 0) start = i;
      out.f[idx] = std::u16string_view(p + start, len - start);
      out.n = static_cast<int32_t>(idx) + 1;
      return;
    }
    // A control character below the blank other than the tab, or '!'.
    if (flen == 0) start = i;
    ++flen;
  }
  out.f[idx] = std::u16string_view(p + start, flen);
  out.n = static_cast<int32_t>(idx) + 1;
}

double FieldNumber(std::u16string_view s, std::u16string& scratch) {
  // Plain form: optional sign, digits with an optional point, no exponent.
  // It goes through the same conversion as Str2Dbl, on a stack buffer.
  const size_t n = s.size();
  if (n != 0 && n <= kPlainNumberMax) {
    char buf[kPlainNumberMax];
    size_t len = 0;
    size_t i = 0;
    if (s[0] == u'-') {
      buf[len++] = '-';
      i = 1;
    } else if (s[0] == u'+') {
      i = 1;
    }
    size_t digits = 0;
    bool point = false;
    bool plain = true;
    for (; i < n; ++i) {
      const char16_t c = s[i];
      if (IsDigit(c)) {
        ++digits;
      } else if (c == u'.' && !point) {
        point = true;
      } else {
        plain = false;
        break;
      }
      buf[len++] = static_cast<char>(c);
    }
    if (plain && digits == 0) return 0;  // a sign or a point without digits
    if (plain) {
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
