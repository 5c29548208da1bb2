// Standard library pieces that an older library may lack (the WebAssembly
// build's libc++ has no std::bit_cast, no std::to_chars / std::from_chars for
// double, no std::atomic_ref, no std::make_unique_for_overwrite), under one
// name each. Where the library has them they are used as they are; the
// stand-ins give the same characters and values: printf's conversions, which
// the standard defines to_chars with a precision by, and the C library's
// strtod, both correctly rounded in the C libraries of every target.
#pragma once

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>
#include <version>

namespace k418 {

template <class To, class From>
constexpr To BitCast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<From>);
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  return __builtin_bit_cast(To, from);
#endif
}

// An array of n elements left uninitialised.
template <class T>
std::unique_ptr<T[]> UninitialisedArray(size_t n) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_unique_for_overwrite<T[]>(n);
#else
  return std::unique_ptr<T[]>(new T[n]);
#endif
}

// Relaxed atomic loads and stores of a plain double that two threads share.
inline double AtomicLoadRelaxed(const double& v) {
#if defined(__cpp_lib_atomic_ref)
  return std::atomic_ref<double>(const_cast<double&>(v)).load(std::memory_order_relaxed);
#else
  double r;
  __atomic_load(&v, &r, __ATOMIC_RELAXED);
  return r;
#endif
}
inline void AtomicStoreRelaxed(double& v, double x) {
#if defined(__cpp_lib_atomic_ref)
  std::atomic_ref<double>(v).store(x, std::memory_order_relaxed);
#else
  __atomic_store(&v, &x, __ATOMIC_RELAXED);
#endif
}

// libstdc++ has them from release 11 on, also where it leaves the feature
// macro undefined (mingw-w64, which has no uselocale).
#if defined(__cpp_lib_to_chars) || (defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE >= 11)
#define K418_STD_DOUBLE_CHARCONV 1
#endif

// The stand-ins, compiled on every target (the tests compare them with the
// standard library where it has the originals).
namespace portable_detail {

// 10^0 .. 10^22: every one an exact double.
inline constexpr uint64_t kIntegerPowersOfTen[20] = {1ull,
                                                     10ull,
                                                     100ull,
                                                     1000ull,
                                                     10000ull,
                                                     100000ull,
                                                     1000000ull,
                                                     10000000ull,
                                                     100000000ull,
                                                     1000000000ull,
                                                     10000000000ull,
                                                     100000000000ull,
                                                     1000000000000ull,
                                                     10000000000000ull,
                                                     100000000000000ull,
                                                     1000000000000000ull,
                                                     10000000000000000ull,
                                                     100000000000000000ull,
                                                     1000000000000000000ull,
                                                     10000000000000000000ull};
inline constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline std::to_chars_result Put(char* first, char* last, const char* text, size_t n) {
  if (n > static_cast<size_t>(last - first)) return {last, std::errc::value_too_large};
  std::memcpy(first, text, n);
  return {first + n, std::errc()};
}

// to_chars with a precision: printf's conversion, as the standard defines it.
inline std::to_chars_result PrintfToChars(char* first, char* last, double v, std::chars_format fmt,
                                          int precision) {
  const char* format = fmt == std::chars_format::scientific ? "%.*e"
                       : fmt == std::chars_format::fixed    ? "%.*f"
                                                            : "%.*g";
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, format, precision, v);
  if (n < 0) return {last, std::errc::value_too_large};
  return Put(first, last, buf, static_cast<size_t>(n));
}

// The shortest characters that read back as v: fixed or scientific, whichever
// is shorter (fixed on a tie), or fixed only. A fixed integer is written
// with its exact digits (beyond the 17th too), as the standard library does.
inline std::to_chars_result ShortestToChars(char* first, char* last, double v, bool fixedOnly) {
  char out[400];
  char* o = out;
  if (std::signbit(v) && !std::isnan(v)) *o++ = '-';
  const double a = std::fabs(v);
  if (std::isinf(a) || std::isnan(a) || a == 0) {
    const char* word = std::isinf(a) ? "inf" : std::isnan(a) ? (std::signbit(v) ? "-nan" : "nan") : "0";
    std::memcpy(o, word, std::strlen(word));
    o += std::strlen(word);
    return Put(first, last, out, static_cast<size_t>(o - out));
  }
  char digits[20] = {};
  int nd = 0, exp10 = 0;
  // Up to 15 significant digits, without printf: the fewest decimals k for
  // which an integer n < 10^15 reads back, n / 10^k == a (n and 10^k exact,
  // so the division rounds as reading "n e-k" does). A's rounding interval is
  // then narrower than 0.22 / 10^k, so n is the one integer nearest a 10^k.
  int found = -1;    // decimals of the answer
  bool more = false; // more than 15 digits are needed
  uint64_t n = 0;
  if (a >= 1e-7 && a < 1e15) {
    for (int k = 0; k <= 22 && found < 0; ++k) {
      const double x = std::nearbyint(a * kPowersOfTen[k]);
      if (x >= 1e15) {
        more = true;
        break;
      }
      for (const double c : {x - 1, x, x + 1}) {
        if (c > 0 && c / kPowersOfTen[k] == a) {
          found = k;
          n = static_cast<uint64_t>(c);
          break;
        }
      }
    }
  }
  // 16 or 17 digits for 1e-3 <= a < 1e15, without printf: a = m 2^-s
  // exactly, and a 10^k as the 128-bit integer m 10^k over 2^s, rounded to
  // the nearest (half to even): the 16-digit decimal nearest to a if it reads
  // back (it lies within half a unit in the last place of a), else the
  // 17-digit one, which always does.
  if (found < 0 && more && a >= 1e-3) {
    using U128 = unsigned __int128;
    int exp2 = 0;
    const double fraction = std::frexp(a, &exp2);
    const uint64_t m = static_cast<uint64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - exp2;  // a = m 2^-shift; 3 <= shift <= 62 here
    auto nearest = [&](int k) {   // a 10^k rounded to an integer, half to even
      const U128 whole = static_cast<U128>(m) * kIntegerPowersOfTen[k];
      U128 q = whole >> shift;
      const U128 rest = whole & ((U128{1} << shift) - 1), half = U128{1} << (shift - 1);
      if (rest > half || (rest == half && (q & 1) != 0)) ++q;
      return q;
    };
    int k16 = 0;
    while (k16 < 19 && a * kPowersOfTen[k16] < 1e15) ++k16;
    if (k16 >= 1 && k16 <= 18) {
      const U128 q16 = nearest(k16);
      const U128 t = q16 << shift, exact = static_cast<U128>(m) * kIntegerPowersOfTen[k16];
      const U128 diff4 = (t > exact ? t - exact : exact - t) * 4;
      const U128 unit = kIntegerPowersOfTen[k16];
      // Half a unit in the last place above a, and below it (a quarter when
      // m is a power of two: the next double down is nearer), times 4.
      const U128 bound = t > exact || m != (uint64_t{1} << 52) ? 2 * unit : unit;
      const bool readsBack = diff4 < bound || (diff4 == bound && (m & 1) == 0);
      const U128 q = readsBack ? q16 : nearest(k16 + 1);
      const int decimals = readsBack ? k16 : k16 + 1;
      const U128 low = readsBack ? U128{1000000000000000} : U128{10000000000000000};
      if (q >= low && q < low * 10) {
        found = decimals;
        n = static_cast<uint64_t>(q);
      }
    }
  }
  if (found >= 0) {
    char t[20];
    int nt = 0;
    for (uint64_t rest = n; rest != 0; rest /= 10) t[nt++] = static_cast<char>('0' + rest % 10);
    for (int i = 0; i < nt / 2; ++i) std::swap(t[i], t[nt - 1 - i]);
    exp10 = nt - 1 - found;
    while (nt > 1 && t[nt - 1] == '0') --nt;
    std::memcpy(digits, t, static_cast<size_t>(nt));
    nd = nt;
  } else {
    // The fewest digits that read back, from printf: reading back holds from
    // some number of digits on (17 always do), so it is searched by halves.
    char sci[40];
    auto readsBack = [&](int p) {
      std::snprintf(sci, sizeof sci, "%.*e", p, a);
      return std::strtod(sci, nullptr) == a;
    };
    int lo = more ? 15 : 0, hi = 16;  // significant digits - 1 lie in [lo, hi]
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (readsBack(mid)) hi = mid; else lo = mid + 1;
    }
    readsBack(lo);
    const char* s = sci;
    for (; *s != 'e'; ++s)
      if (*s != '.') digits[nd++] = *s;
    exp10 = std::atoi(s + 1);
  }
  char sciText[40];
  int ns = 0;
  sciText[ns++] = digits[0];
  if (nd > 1) {
    sciText[ns++] = '.';
    for (int k = 1; k < nd; ++k) sciText[ns++] = digits[k];
  }
  sciText[ns++] = 'e';
  sciText[ns++] = exp10 < 0 ? '-' : '+';
  const int e = exp10 < 0 ? -exp10 : exp10;
  if (e >= 100) sciText[ns++] = static_cast<char>('0' + e / 100);
  sciText[ns++] = static_cast<char>('0' + e / 10 % 10);
  sciText[ns++] = static_cast<char>('0' + e % 10);
  char fixedText[400];
  int nf = 0;
  if (exp10 >= nd - 1 && exp10 < 15) {
    // An integer below 10^15: its shortest digits padded with zeros are exact.
    for (int k = 0; k < nd; ++k) fixedText[nf++] = digits[k];
    for (int k = 0; k < exp10 - (nd - 1); ++k) fixedText[nf++] = '0';
  } else if (exp10 >= nd - 1) {
    nf = std::snprintf(fixedText, sizeof fixedText, "%.0f", a);
  } else if (exp10 >= 0) {
    for (int k = 0; k < nd; ++k) {
      fixedText[nf++] = digits[k];
      if (k == exp10) fixedText[nf++] = '.';
    }
  } else {
    fixedText[nf++] = '0';
    fixedText[nf++] = '.';
    for (int k = 0; k < -exp10 - 1; ++k) fixedText[nf++] = '0';
    for (int k = 0; k < nd; ++k) fixedText[nf++] = digits[k];
  }
  const bool fixed = fixedOnly || nf <= ns;
  std::memcpy(o, fixed ? fixedText : sciText, static_cast<size_t>(fixed ? nf : ns));
  o += fixed ? nf : ns;
  return Put(first, last, out, static_cast<size_t>(o - out));
}

// from_chars for the general format through strtod: an optional '-', digits
// with an optional point, an optional exponent; "inf", "infinity" and "nan"
// in any case. On a value out of range `v` is left as it was.
inline std::from_chars_result StrtodFromChars(const char* first, const char* last, double& v) {
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  auto word = [&](const char* w) {
    const size_t n = std::strlen(w);
    if (static_cast<size_t>(last - p) < n) return false;
    for (size_t k = 0; k < n; ++k)
      if ((p[k] | 0x20) != w[k]) return false;
    return true;
  };
  if (word("inf")) {
    p += word("infinity") ? 8 : 3;
    v = negative ? -HUGE_VAL : HUGE_VAL;
    return {p, std::errc()};
  }
  if (word("nan")) {
    p += 3;
    v = negative ? -std::nan("") : std::nan("");
    return {p, std::errc()};
  }
  const char* const numberStart = p;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  int mantissaDigits = 0;
  while (p < last && isDigit(*p)) ++p, ++mantissaDigits;
  if (p < last && *p == '.') {
    ++p;
    while (p < last && isDigit(*p)) ++p, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return {first, std::errc::invalid_argument};
  if (p < last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < last && (*q == '+' || *q == '-')) ++q;
    if (q < last && isDigit(*q)) {
      while (q < last && isDigit(*q)) ++q;
      p = q;
    }
  }
  // Up to 15 significant digits and a power of ten up to 22: the digits and
  // the power are exact doubles, and one multiplication or division rounds
  // as reading does. Up to 19 digits and a power up to 19: the digits times
  // or over the power in 128-bit integers, the quotient's remainder kept as
  // its lowest bit, rounded once to a double.
  {
    uint64_t w = 0;
    int digitsSeen = 0, pointShift = 0, exponent = 0;
    bool fast = true, afterPoint = false;
    const char* q = numberStart;
    for (; q < p && *q != 'e' && *q != 'E'; ++q) {
      if (*q == '.') {
        afterPoint = true;
        continue;
      }
      if (w == 0 && *q == '0') {
        pointShift -= afterPoint;
        continue;
      }
      if (++digitsSeen > 19) {
        fast = false;
        break;
      }
      w = w * 10 + static_cast<uint64_t>(*q - '0');
      pointShift -= afterPoint;
    }
    if (fast && q < p) {
      ++q;
      const bool down = *q == '-';
      if (*q == '+' || *q == '-') ++q;
      for (; q < p && exponent < 10000; ++q) exponent = exponent * 10 + (*q - '0');
      if (down) exponent = -exponent;
    }
    const int e10 = exponent + pointShift;
    if (fast && w != 0 && digitsSeen > 15 && e10 >= -19 && e10 <= 19) {
      using U128 = unsigned __int128;
      double r;
      if (e10 >= 0) {
        r = static_cast<double>(static_cast<U128>(w) * kIntegerPowersOfTen[e10]);
      } else {
        int bits = 0;
        while (bits < 64 && (w >> bits) != 0) ++bits;
        const int shift = 127 - bits;
        const U128 scaled = static_cast<U128>(w) << shift, ten = kIntegerPowersOfTen[-e10];
        U128 q = scaled / ten;
        if (scaled % ten != 0) q |= 1;  // below the rounding place: it only breaks a tie
        r = std::ldexp(static_cast<double>(q), -shift);
      }
      v = negative ? -r : r;
      return {p, std::errc()};
    }
    if (fast && digitsSeen <= 15 && (w == 0 || (e10 >= -22 && e10 <= 22))) {
      const double m = static_cast<double>(w);
      const double r = w == 0 ? 0.0 : e10 >= 0 ? m * kPowersOfTen[e10] : m / kPowersOfTen[-e10];
      v = negative ? -r : r;
      return {p, std::errc()};
    }
  }
  const size_t n = static_cast<size_t>(p - numberStart);
  char small[128];
  std::unique_ptr<char[]> big;
  char* text = small;
  if (n + 2 > sizeof small) {
    big.reset(new char[n + 2]);
    text = big.get();
  }
  text[0] = negative ? '-' : '+';
  std::memcpy(text + 1, numberStart, n);
  text[n + 1] = '\0';
  errno = 0;
  const double r = std::strtod(text, nullptr);
  // Overflow, or a non-zero number that reads as zero.
  if (std::isinf(r) || (errno == ERANGE && r == 0)) return {p, std::errc::result_out_of_range};
  v = r;
  return {p, std::errc()};
}

}  // namespace portable_detail

// std::to_chars(first, last, v, fmt, precision).
inline std::to_chars_result ToChars(char* first, char* last, double v, std::chars_format fmt, int precision) {
#if defined(K418_STD_DOUBLE_CHARCONV)
  return std::to_chars(first, last, v, fmt, precision);
#else
  return portable_detail::PrintfToChars(first, last, v, fmt, precision);
#endif
}

// std::to_chars(first, last, v) and std::to_chars(first, last, v, fixed):
// the shortest characters that read back as v.
inline std::to_chars_result ToChars(char* first, char* last, double v) {
#if defined(K418_STD_DOUBLE_CHARCONV)
  return std::to_chars(first, last, v);
#else
  return portable_detail::ShortestToChars(first, last, v, false);
#endif
}
inline std::to_chars_result ToCharsFixed(char* first, char* last, double v) {
#if defined(K418_STD_DOUBLE_CHARCONV)
  return std::to_chars(first, last, v, std::chars_format::fixed);
#else
  return portable_detail::ShortestToChars(first, last, v, true);
#endif
}

// std::from_chars(first, last, v) (the general format).
inline std::from_chars_result FromChars(const char* first, const char* last, double& v) {
#if defined(K418_STD_DOUBLE_CHARCONV)
  return std::from_chars(first, last, v);
#else
  return portable_detail::StrtodFromChars(first, last, v);
#endif
}

}  // namespace k418
