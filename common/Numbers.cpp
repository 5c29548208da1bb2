// Reading and writing numbers as the exchange and settings files hold them:
// "." as decimal point, no thousands separator, independent of any locale.
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "common/MyFunc.h"
#include "common/portable.h"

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

// Digits that Dbl2Str keeps before trimming trailing zeros.
constexpr int kSignificantDigits = 15;
// 10^14 and 10^15: a 15-digit significand N lies in [10^14, 10^15).
constexpr uint64_t kLeast15 = 100000000000000u;
constexpr uint64_t kBeyond15 = 1000000000000000u;
// The greatest 15 significant digits of a value below 1E309 that still reads
// back as a finite double (1.79769313486231E308 <= DBL_MAX).
constexpr uint64_t kLargestReadable15 = 179769313486231u;

// A finite non-zero magnitude rounded to 15 significant digits:
// |value| = digits x 10^(exp10 - 14), kLeast15 <= digits < kBeyond15.
struct Rounded15 {
  uint64_t digits = 0;
  int exp10 = 0;
};

#if defined(__SIZEOF_INT128__)
// The exact rounding by integer arithmetic, for magnitudes in
// [2^kExactMinExp2, 2^(kExactMaxExp2 + 1)), about 1.7E-18 to 5.6E14, where
// drawings keep their numbers (and the rounding noise of computed ones).
// |d| = m x 2^(e - 52) with a 53-bit m, and d x 10^q = m x 5^q / 2^(52 - e - q):
// with 0 <= q <= 32 the product m x 5^q is an exact 128-bit integer, so the
// quotient and its remainder are exact and the rounding (half to even, as
// printf's "%.14e" rounds) is decided exactly.
using U128 = unsigned __int128;
constexpr int kExactMinExp2 = -59;
constexpr int kExactMaxExp2 = 48;

constexpr U128 PowerOfFive(int q) {
  U128 p = 1;
  for (int i = 0; i < q; ++i) p *= 5;
  return p;
}

constexpr U128 PowerOfTen(int q) {
  U128 p = 1;
  for (int i = 0; i < q; ++i) p *= 10;
  return p;
}

// floor(e x log10 2), exact for |e| < 1650: the decimal exponent of a value
// in the binade of 2^e is this or one more.
constexpr int FloorLog10Pow2(int e) { return (e * 78913) >> 18; }

// The table of one binade: the factors 5^q for its lower decade and 5^(q-1)
// for the upper one (from the next power of ten on), the shift 52 - e - q
// that brings the lower decade to 15 digits (one more for the upper), one
// half of its divisor less one, and the least significand m from which the
// value reaches the next power of ten (2^53 when no power of ten lies in the
// binade).
struct Binade {
  U128 pow5, pow5Upper;
  U128 halfLess;  // (2^shift) / 2 - 1; the upper decade's is twice this plus one
  int shift;
  uint64_t nextPowerFrom;
};

constexpr Binade MakeBinade(int e) {
  const int k = FloorLog10Pow2(e);
  const int j = k + 1;  // the next power of ten, 10^j
  U128 from;
  if (j >= 0) {  // m x 2^(e - 52) >= 10^j  <=>  m >= 10^j x 2^(52 - e)
    from = PowerOfTen(j) << (52 - e);
  } else {  // m >= 2^(52 - e) / 10^-j, rounded up
    const U128 p = PowerOfTen(-j);
    from = ((U128{1} << (52 - e)) + p - 1) / p;
  }
  const U128 none = U128{1} << 53;
  const int q = kSignificantDigits - 1 - k;
  const int shift = 52 - e - q;
  // q - 1 < 0 only where no power of ten lies in the binade (upper unused).
  return Binade{PowerOfFive(q), q > 0 ? PowerOfFive(q - 1) : 1, (U128{1} << (shift - 1)) - 1, shift,
                static_cast<uint64_t>(from < none ? from : none)};
}

template <size_t... I>
constexpr auto MakeBinades(std::index_sequence<I...>) {
  return std::array<Binade, sizeof...(I)>{MakeBinade(kExactMinExp2 + static_cast<int>(I))...};
}
constexpr auto kBinades = MakeBinades(std::make_index_sequence<kExactMaxExp2 - kExactMinExp2 + 1>());

// The products stay exact: 5^q below 2^75 (m is below 2^53), and every
// shift (one more in the upper decade) between 1 and 127.
constexpr bool ProductsFit() {
  for (const Binade& b : kBinades) {
    if (b.pow5 >= (U128{1} << 75) || b.shift < 1 || b.shift + 1 > 127) return false;
  }
  return true;
}
static_assert(ProductsFit());

// True when the biased exponent field lies in the exact range.
bool InExactRange(uint64_t bits) {
  const int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  return e >= kExactMinExp2 && e <= kExactMaxExp2;
}

Rounded15 Round15Exact(uint64_t bits) {
  const int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const Binade& b = kBinades[static_cast<size_t>(e - kExactMinExp2)];
  const bool upper = m >= b.nextPowerFrom;  // the value is at least the next power of ten
  const U128 p = static_cast<U128>(m) * (upper ? b.pow5Upper : b.pow5);
  const int shift = b.shift + (upper ? 1 : 0);
  const U128 halfLess = upper ? b.halfLess * 2 + 1 : b.halfLess;
  // Round half to even: adding just under one half, plus one when the
  // truncated quotient is odd, carries exactly when the rounding goes up.
  const U128 odd = (p >> shift) & 1;
  const U128 n = (p + halfLess + odd) >> shift;
  Rounded15 r{static_cast<uint64_t>(n), FloorLog10Pow2(e) + (upper ? 1 : 0)};
  if (r.digits == kBeyond15) {  // rounded up to the next power of ten
    r.digits = kLeast15;
    ++r.exp10;
  }
  return r;
}
#else
bool InExactRange(uint64_t) { return false; }
Rounded15 Round15Exact(uint64_t) { return {}; }
#endif

// Every other magnitude: the digits of std::to_chars, which rounds as
// printf's "%.14e" does, without its dependence on the locale.
Rounded15 Round15ByLibrary(double d) {
  Rounded15 r;
  char buf[64];
  const auto res = k418::ToChars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific,
                                 kSignificantDigits - 1);
  // "d.dddddddddddddde[+-]xx"
  const char* p = buf;
  const char* const end = res.ptr;
  uint64_t digits = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits = digits * 10 + static_cast<uint64_t>(*p - '0');
  int exp10 = 0;
  if (p < end) ++p;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  for (; p < end; ++p) exp10 = exp10 * 10 + (*p - '0');
  r.digits = digits;
  r.exp10 = negative ? -exp10 : exp10;
  // The largest doubles round up to 1.79769313486232E308, which lies beyond
  // the double range and would read back as 0; write them rounded down to the
  // largest 15-digit value that reads back.
  if (r.exp10 == 308 && r.digits > kLargestReadable15) r.digits = kLargestReadable15;
  return r;
}

constexpr uint64_t kAsciiZeros = 0x3030303030303030u;  // "00000000"

// Up to sixteen characters held in two words: character i is byte i (from
// the lowest) of lo, then of hi. Arithmetic on them is the same on every
// machine; only Store puts them into memory in that order.
struct Chars16 {
  uint64_t lo = 0, hi = 0;
};

uint64_t InMemoryOrder(uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) {
    return w;
  } else {
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i, w >>= 8) r = (r << 8) | (w & 0xFF);
    return r;
  }
}

// Writes all sixteen characters at p.
void Store(char* p, Chars16 c) {
  const uint64_t lo = InMemoryOrder(c.lo), hi = InMemoryOrder(c.hi);
  std::memcpy(p, &lo, 8);
  std::memcpy(p + 8, &hi, 8);
}

// The characters of c from index k on (0 <= k < 16), moved to the front.
Chars16 From(Chars16 c, int k) {
#if defined(__SIZEOF_INT128__)
  // One shift of the 128-bit whole, without a branch on k.
  const unsigned __int128 all = (static_cast<unsigned __int128>(c.hi) << 64 | c.lo) >> (8 * k);
  return {static_cast<uint64_t>(all), static_cast<uint64_t>(all >> 64)};
#else
  if (k == 0) return c;
  if (k < 8) return {(c.lo >> (8 * k)) | (c.hi << (64 - 8 * k)), c.hi >> (8 * k)};
  return {c.hi >> (8 * (k - 8)), 0};
#endif
}

// The eight decimal digits of v < 10^8, with leading zeros, first digit in
// the lowest byte. All digits are worked out at once: the number is split
// into halves, quarters and digits in the word's lanes, each split a
// multiply and a shift.
inline uint64_t Digits8(uint32_t v) {
  const uint64_t hi4 = v / 10000;
  uint64_t x = hi4 | ((v - hi4 * 10000) << 32);                    // two lanes below 10^4
  const uint64_t hi2 = ((x * 10486) >> 20) & 0x0000007F0000007Fu;  // lane / 100
  x = hi2 | ((x - hi2 * 100) << 16);                               // four lanes below 100
  const uint64_t hi1 = ((x * 103) >> 10) & 0x000F000F000F000Fu;    // lane / 10
  x = hi1 | ((x - hi1 * 10) << 8);                                 // eight digits
  return x + kAsciiZeros;
}

size_t Put(char* out, std::string_view s) {
  s.copy(out, s.size());
  return s.size();
}

// The number of '0' characters that end the eight characters of word w.
int TrailingZeroChars(uint64_t w) {
  return std::countl_zero(w ^ kAsciiZeros) / 8;  // '0' bytes become zero; all zero: 64 / 8
}

// Dbl2Str's layout of a rounded magnitude: trailing zeros of the fraction
// dropped; fixed notation for 0.0001 <= value < 1E15, exponent notation
// otherwise. Writes whole blocks of 16 characters (see kNumberTextMax) and
// returns the length of the text.
size_t Layout(const Rounded15& r, char* out) {
  // The 15 digits (10^14 <= digits < 10^15), 7 and 8 of them, and a '0'.
  const uint64_t head = Digits8(static_cast<uint32_t>(r.digits / 100000000u));  // "0" and 7
  const uint64_t tail = Digits8(static_cast<uint32_t>(r.digits % 100000000u));
  const Chars16 digits{(head >> 8) | (tail << 56), (tail >> 8) | (uint64_t{'0'} << 56)};
  // Significant digits without the trailing zeros; the first is never zero.
  const int tzTail = TrailingZeroChars(tail);
  const int tz = tzTail + (tzTail == 8 ? TrailingZeroChars(head) : 0);
  const int count = kSignificantDigits - tz;

  const int e = r.exp10;
  if (e >= 0 && e < kSignificantDigits) {
    // The fraction is written whether or not there is one: the length
    // decides, without a branch.
    const int intDigits = e + 1;
    Store(out, digits);  // the digits beyond count are zeros
    Store(out + intDigits + 1, From(digits, intDigits));
    out[intDigits] = '.';
    return static_cast<size_t>(count > intDigits ? count + 1 : intDigits);
  }
  if (e < 0 && e >= -4) {
    std::memcpy(out, "0.000000", 8);
    Store(out + 1 - e, digits);  // after "0." and -e - 1 zeros
    return static_cast<size_t>(1 - e + count);
  }
  char* p = out;
  Store(p, digits);
  ++p;
  if (count > 1) {
    Store(p + 1, From(digits, 1));
    *p = '.';
    p += count;
  }
  *p++ = 'E';
  if (e < 0) *p++ = '-';
  p = std::to_chars(p, p + 4, e < 0 ? -e : e).ptr;
  return static_cast<size_t>(p - out);
}

}  // namespace

size_t Dbl2Chars(double d, char* out) {
  const uint64_t bits = k418::BitCast<uint64_t>(d);
  char* p = out;
  if ((bits >> 63) != 0) *p++ = '-';
  if (InExactRange(bits)) return static_cast<size_t>(p - out) + Layout(Round15Exact(bits), p);
  // Not-a-number and infinities never come from Str2Dbl; they are written
  // in a form that reads back as 0 (not a number), so files stay readable.
  if (std::isnan(d)) return Put(out, "NAN");
  if (std::isinf(d)) return Put(out, d < 0 ? "-INF" : "INF");
  if (d == 0) return Put(out, "0");  // also negative zero
  return static_cast<size_t>(p - out) + Layout(Round15ByLibrary(d), p);
}

namespace {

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
  char buf[kNumberTextMax];
  return Widen(buf, Int2Chars(i, buf));
}

size_t Int2Chars(int32_t i, char* out) {
  return static_cast<size_t>(std::to_chars(out, out + kNumberTextMax, i).ptr - out);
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
  const auto r = k418::FromChars(ascii.begin(), ascii.end(), value);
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
  char buf[kNumberTextMax];
  return Widen(buf, Dbl2Chars(d, buf));
}

