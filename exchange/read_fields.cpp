// Line splitting and field numbers of the exchange-file reader.
#include "exchange/read_fields.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <iterator>

#include "common/portable.h"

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

// The double nearest to m / 10^f (ties to even), as from_chars gives it,
// for the numbers of up to 19 digits that the division above cannot take
// (drawings written with 17 significant digits): m / 10^f scaled by a power
// of two so that the 128-bit quotient holds at least 64 bits, its remainder
// telling whether anything was cut. False where it does not apply.
bool DivideExactly(uint64_t m, size_t f, double& out) {
#if defined(__SIZEOF_INT128__)
  using U128 = unsigned __int128;
  constexpr size_t kMaxFraction = 19;  // 10^19 < 2^64
  if (m == 0 || f > kMaxFraction) return false;
  uint64_t d = 1;
  for (size_t k = 0; k < f; ++k) d *= 10;
  const int shift = 127 - (63 - std::countl_zero(m));  // m's top bit to bit 127
  const U128 n = static_cast<U128>(m) << shift;
  const U128 q = n / d;
  const bool cut = n % d != 0;
  // q has 64 to 128 bits: keep 53, round half to even, the cut bits and the
  // remainder deciding.
  const uint64_t qHigh = static_cast<uint64_t>(q >> 64), qLow = static_cast<uint64_t>(q);
  const int bits = 128 - (qHigh != 0 ? std::countl_zero(qHigh) : 64 + std::countl_zero(qLow));
  const int drop = bits - 53;
  uint64_t mant = static_cast<uint64_t>(q >> drop);
  const U128 rest = q & ((U128{1} << drop) - 1);
  const U128 half = U128{1} << (drop - 1);
  if (rest > half || (rest == half && (cut || (mant & 1) != 0))) ++mant;
  int exp2 = bits - 1 - shift;  // the value is mant x 2^(exp2 - 52)
  if (mant == uint64_t{1} << 53) {
    mant >>= 1;
    ++exp2;
  }
  // 10^-19 <= m / 10^f < 10^19: always a normal double.
  const uint64_t biased = static_cast<uint64_t>(exp2 + 1023);
  out = k418::BitCast<double>((biased << 52) | (mant & ((uint64_t{1} << 52) - 1)));
  return true;
#else
  (void)m, (void)f, (void)out;
  return false;
#endif
}

// True for the code units that end a line of the file's text: CR, LF, and
// NUL, which ends the whole text.
bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == u'\0'; }

// Four code units as one word (their order in it does not matter below).
uint64_t Load4(const char16_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

constexpr uint64_t kLanes = 0x0001000100010001u;   // 1 in each 16-bit lane
constexpr uint64_t kLaneTop = 0x8000800080008000u;  // the top bit of each lane

// False when none of the four units can stop a field: none is at or below
// the double quote (blanks, tabs, quotes, line breaks, control characters)
// and none is an equals sign. May say true for an ordinary unit next to such
// a one; never false for one.
bool MayStopField(uint64_t w) {
  const uint64_t below = (w - kLanes * (u'"' + 1)) & ~w & kLaneTop;
  const uint64_t eq = w ^ (kLanes * u'=');
  const uint64_t equals = (eq - kLanes) & ~eq & kLaneTop;
  return (below | equals) != 0;
}

// The value of the eight code units at p when all are decimal digits, else
// -1. The digits are combined in the word's lanes, pairs then quadruples.
int64_t EightDigits(const char16_t* p) {
  const uint64_t a = Load4(p), b = Load4(p + 4);
  // Each lane must lie in '0'..'9': its upper bits are those of '0', and
  // adding 6 does not carry it beyond them.
  constexpr uint64_t kHigh = 0xFFF0FFF0FFF0FFF0u, kZeros = kLanes * u'0';
  auto allDigits = [&](uint64_t w) {
    return (w & kHigh) == kZeros && ((w + kLanes * 6) & kHigh) == kZeros;
  };
  if (!allDigits(a) || !allDigits(b)) return -1;
  if constexpr (std::endian::native == std::endian::little) {
    auto four = [](uint64_t w) {  // lanes d0 d1 d2 d3, d0 the first unit
      w -= kZeros;
      const uint64_t pairs = (w * 10 + (w >> 16)) & 0x0000FFFF0000FFFFu;  // d0d1, d2d3
      return (pairs & 0xFFFF) * 100 + (pairs >> 32);
    };
    return static_cast<int64_t>(four(a) * 10000 + four(b));
  } else {
    int64_t v = 0;
    for (int k = 0; k < 8; ++k) v = v * 10 + (p[k] - u'0');
    return v;
  }
}

// The fields of a line as LineFields holds them: views, and the joined
// field of a dropped quote in the table's own string.
struct TableOut {
  LineFields& t;
  void Field(size_t idx, const char16_t* p, size_t n) { t.f[idx] = std::u16string_view(p, n); }
  void Joined(size_t idx, const char16_t* a, size_t an, const char16_t* b, size_t bn) {
    t.joined.assign(a, an);
    t.joined.append(b, bn);
    t.f[idx] = t.joined;
  }
  void Count(size_t n) { t.n = static_cast<int32_t>(n); }
};

// The fields of a line appended to a list of places.
struct PlacesOut {
  FieldPlaces& l;
  void Field(size_t, const char16_t* p, size_t n) {
    l.fields->push_back(FieldPlace{static_cast<uint32_t>(p - l.base), static_cast<uint32_t>(n), false});
  }
  void Joined(size_t, const char16_t* a, size_t an, const char16_t* b, size_t bn) {
    std::u16string& j = l.joined->emplace_back(a, an);
    j.append(b, bn);
    const auto at = static_cast<uint32_t>(l.joined->size() - 1);
    l.fields->push_back(FieldPlace{at, static_cast<uint32_t>(j.size()), true});
  }
  void Count(size_t n) { l.count = static_cast<uint32_t>(n); }
};

// Splits the code units from p up to len, or with kStopAtBreak up to the
// first line break or NUL, and returns how many code units the line had.
// The fields go to `out` in order, each once.
template <bool kStopAtBreak, class Out>
size_t Split(const char16_t* p, size_t len, Out out) {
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
      // The units that follow are mostly ordinary too: pass them four at a time.
      size_t j = i + 1;
      while (j + 4 <= len && !MayStopField(Load4(p + j))) j += 4;
      flen += j - i;
      i = j - 1;
      continue;
    }
    if (c == u' ' || c == u'\t') {
      if (flen != 0) {
        out.Field(idx, p + start, flen);
        flen = 0;
        if (idx + 1 == static_cast<size_t>(kMaxFields)) {
          // The table is full: the fields after the 400th are dropped.
          out.Count(kMaxFields);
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
        out.Field(idx, p + start, end - start);
      } else if (flen == 0) {
        // The quote is dropped.
        out.Field(idx, p + i + 1, end - i - 1);
      } else {
        out.Joined(idx, p + start, flen, p + i + 1, end - i - 1);
      }
      out.Count(idx + 1);
      return end;
    }
    // A control character below the blank other than the tab, or '!'.
    if (flen == 0) start = i;
    ++flen;
  }
  out.Field(idx, p + start, flen);
  out.Count(idx + 1);
  return i;
}

}  // namespace

void SplitLine(std::u16string_view line, LineFields& out) {
  Split<false>(line.data(), line.size(), TableOut{out});
}

size_t SplitNextLine(std::u16string_view text, LineFields& out) {
  return Split<true>(text.data(), text.size(), TableOut{out});
}

size_t SplitNextLine(std::u16string_view text, FieldPlaces& out) {
  return Split<true>(text.data(), text.size(), PlacesOut{out});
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
    auto digits = [&](size_t i) {
      for (int64_t eight; i + 8 <= n && (eight = EightDigits(s.data() + i)) >= 0; i += 8)
        mantissa = mantissa * 100000000u + static_cast<uint64_t>(eight);
      while (i < n && IsDigit(s[i])) mantissa = mantissa * 10 + static_cast<uint64_t>(s[i++] - u'0');
      return i;
    };
    size_t i = digits(signLen);
    const size_t intDigits = i - signLen;
    size_t fraction = 0;
    if (i < n && s[i] == u'.') {
      const size_t first = ++i;
      i = digits(first);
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
      double exact = 0;
      if (intDigits + fraction <= kExactDigits && DivideExactly(mantissa, fraction, exact))
        return negative ? -exact : exact;
      // Same conversion as Str2Dbl, on a stack buffer.
      char buf[kPlainNumberMax];
      size_t len = 0;
      if (negative) buf[len++] = '-';
      for (size_t k = signLen; k < n; ++k) buf[len++] = static_cast<char>(s[k]);
      double value = 0;
      const auto r = k418::FromChars(buf, buf + len, value);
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
