// Reading and writing numbers: Str2Int, Int2Str, Str2Dbl, Dbl2Str.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "common/MyFunc.h"

namespace {

// Tests the conversions between numbers and UTF-16 text from both sides. Tables fix what is read
// and what is written, including the result 0 for unreadable text. Long random runs then send
// doubles through Dbl2Str and back through Str2Dbl, and compare the written form with a second
// formatter built on printf. Doubles are written with 15 significant digits, so a round trip is
// held against the value rounded to 15 digits, not against the original bits. Seeds are fixed, so
// failures repeat.
std::string Narrow(const std::u16string& s) {
  std::string out;
  // The expected texts are plain ASCII, so a stray wide character shows up as '?' and fails the
  // comparison instead of being cut to some valid letter.
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Compares bits because == would let a -0.0 pass where a plain 0 is required.
bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// A value of 0 stands both for a true zero and for text that cannot be read, since Str2Int reports
// failure in no other way here.
struct IntCase {
  const char* name;
  std::u16string text;
  int32_t value;
};

// Leading blanks and one sign are accepted, then the whole rest must be digits, so a trailing
// blank gives 0. Hex is read as a 32-bit pattern and negated afterwards: $FFFFFFFF is -1, and with
// a minus sign it becomes 1. Negating $80000000 wraps back to the minimum. Decimal text outside
// the int32 range gives 0 and is not clamped.
TEST(Str2Int, Table) {
  const IntCase cases[] = {
      {"empty", u"", 0},
      {"plain", u"12", 12},
      {"leading blank", u" 12", 12},
      {"many leading blanks", u"    -7", -7},
      {"trailing blank", u"12 ", 0},
      {"tab is not a blank", u"\t12", 0},
      {"plus sign", u"+12", 12},
      {"minus sign", u"-12", -12},
      {"blank after sign", u"- 12", 0},
      {"sign alone", u"-", 0},
      {"leading zeros", u"007", 7},
      {"int32 max", u"2147483647", 2147483647},
      {"int32 min", u"-2147483648", std::numeric_limits<int32_t>::min()},
      {"just above max", u"2147483648", 0},
      {"just below min", u"-2147483649", 0},
      {"huge decimal", u"99999999999999999999999", 0},
      {"dollar hex", u"$1F", 31},
      {"x hex", u"x1f", 31},
      {"X hex", u"X1F", 31},
      {"0x hex", u"0x1F", 31},
      {"0X hex", u"0XaB", 171},
      {"dollar alone", u"$", 0},
      {"0x alone", u"0x", 0},
      {"hex pattern all ones", u"$FFFFFFFF", -1},
      {"hex pattern min", u"$80000000", std::numeric_limits<int32_t>::min()},
      {"hex with leading zeros", u"$000000001", 1},
      {"hex beyond 32 bits", u"$100000000", 0},
      {"negated hex", u"-$1", -1},
      {"negated hex pattern", u"-$FFFFFFFF", 1},
      {"negated hex min", u"-$80000000", std::numeric_limits<int32_t>::min()},
      {"hex after blank", u" $10", 16},
      {"bad hex digit", u"$1G", 0},
      {"hex trailing blank", u"$1F ", 0},
      {"double prefix", u"0x$1", 0},
      {"decimal point", u"1.0", 0},
      {"exponent", u"1e3", 0},
      {"fullwidth digit", u"\uFF11", 0},
      {"digit then letter", u"12a", 0},
      {"embedded NUL", std::u16string(u"1\0" u"2", 3), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Str2Int(c.text), c.value) << c.name;
}

TEST(Int2Str, Table) {
  const struct {
    const char* name;
    int32_t value;
    std::u16string text;
  } cases[] = {
      {"zero", 0, u"0"},
      {"positive", 42, u"42"},
      {"negative", -42, u"-42"},
      {"max", std::numeric_limits<int32_t>::max(), u"2147483647"},
      {"min", std::numeric_limits<int32_t>::min(), u"-2147483648"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Int2Str(c.value), c.text) << c.name;
    // Reading back covers the minimum too, whose digits without the sign would not fit an int32.
    EXPECT_EQ(Str2Int(Int2Str(c.value)), c.value) << c.name;
  }
}

struct DblCase {
  const char* name;
  std::u16string text;
  double value;
};

// Overflow gives 0 and not infinity, while tiny values round to the nearest double: 3e-324 is more
// than half the smallest subnormal and becomes that subnormal, but 1e-400 becomes 0. The long text
// is 15 times 10 to the -202, times 10 to the 201, which is 1.5; it shows that neither length nor
// a large exponent alone makes a number unreadable.
TEST(Str2Dbl, Table) {
  const double dmin = std::numeric_limits<double>::denorm_min();
  const DblCase cases[] = {
      {"empty", u"", 0},
      {"integer", u"12", 12},
      {"exponent", u"1e3", 1000},
      {"capital exponent", u"1E3", 1000},
      {"signed exponent", u"25e-1", 2.5},
      {"plus exponent", u"1e+2", 100},
      {"comma separator", u"1,5", 0},
      {"leading point", u".5", 0.5},
      {"trailing point", u"5.", 5},
      {"point before exponent", u"1.e5", 100000},
      {"plus and leading point", u"+.5", 0.5},
      {"leading zeros", u"0001.50", 1.5},
      {"exponent leading zeros", u"1e0005", 100000},
      {"lone point", u".", 0},
      {"sign and point", u"-.", 0},
      {"point then exponent", u".e1", 0},
      {"exponent without digits", u"1e", 0},
      {"exponent sign only", u"1e-", 0},
      {"exponent alone", u"e5", 0},
      {"leading blanks", u"  -2.5", -2.5},
      {"trailing blank", u"2.5 ", 0},
      {"plus sign", u"+0.25", 0.25},
      {"double sign", u"+-1", 0},
      {"blank after sign", u"- 1", 0},
      {"hex is not read", u"0x10", 0},
      {"inf is not read", u"inf", 0},
      {"nan is not read", u"nan", 0},
      {"fullwidth digit", u"1\uFF12", 0},
      {"non-ASCII after", u"1.5\u00B0", 0},
      {"correct rounding", u"0.1", 0.1},
      {"many digits", u"3.14159265358979323846264338327950288", 3.141592653589793},
      {"long text", u"0." + std::u16string(200, u'0') + u"15e201", 1.5},
      {"long text, bad end", u"0." + std::u16string(200, u'0') + u"15e201x", 0},
      {"overflow", u"1e999", 0},
      {"negative overflow", u"-1e999", 0},
      {"huge exponent", u"1e99999999999999999999999", 0},
      {"zero with huge exponent", u"0e99999999999999999999999", 0},
      {"subnormal", u"1e-310", 1e-310},
      {"smallest subnormal", u"4.9406564584124654e-324", dmin},
      {"rounds up to smallest subnormal", u"3e-324", dmin},
      {"underflow", u"1e-400", 0},
      {"largest", u"1.7976931348623157e308", std::numeric_limits<double>::max()},
  };
  for (const auto& c : cases) {
    const double v = Str2Dbl(c.text);
    EXPECT_TRUE(SameBits(v, c.value)) << c.name << ": got " << v;
  }
}

TEST(Str2Dbl, SignedZeros) {
  EXPECT_TRUE(std::signbit(Str2Dbl(u"-0")));
  EXPECT_TRUE(std::signbit(Str2Dbl(u"-0.0e5")));
  EXPECT_TRUE(std::signbit(Str2Dbl(u"-1e-400")));  // rounds to zero, keeps its sign
  EXPECT_FALSE(std::signbit(Str2Dbl(u"0")));
  EXPECT_FALSE(std::signbit(Str2Dbl(u"-1e999")));  // unreadable: plain 0
}

TEST(Dbl2Str, Table) {
  const double dmax = std::numeric_limits<double>::max();
  const struct {
    const char* name;
    double value;
    std::u16string text;
  } cases[] = {
      {"zero", 0.0, u"0"},
      {"negative zero", -0.0, u"0"},
      {"integer", 100, u"100"},
      {"half", 0.5, u"0.5"},
      {"two and a half", 2.5, u"2.5"},
      {"negative", -2.5, u"-2.5"},
      {"binary fraction", 1234567.125, u"1234567.125"},
      {"one third", 1.0 / 3.0, u"0.333333333333333"},
      {"two thirds", 2.0 / 3.0, u"0.666666666666667"},
      {"sum noise", 0.1 + 0.2, u"0.3"},
      {"lower fixed limit", 0.0001, u"0.0001"},
      {"small fixed", 0.00012, u"0.00012"},
      {"below fixed", 0.000012, u"1.2E-5"},
      {"ten to minus five", 0.00001, u"1E-5"},
      {"rounds up into fixed", 0.00009999999999999999, u"0.0001"},
      {"upper fixed", 999999999999999.0, u"999999999999999"},
      {"rounds up to 1E15", 999999999999999.5, u"1E15"},
      {"ten to fifteen", 1e15, u"1E15"},
      {"exponent with fraction", 1.5e20, u"1.5E20"},
      {"negative exponent form", -1.5e-20, u"-1.5E-20"},
      {"three digit exponent", 1e100, u"1E100"},
      {"sixteen digits rounded", 1234567890123456.0, u"1.23456789012346E15"},
      {"exact tie to even", 1234567890123.125, u"1234567890123.12"},
      {"exact tie to even up", 1234567890123.375, u"1234567890123.38"},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(), u"4.94065645841247E-324"},
      {"largest reads back", dmax, u"1.79769313486231E308"},
      {"nan", std::numeric_limits<double>::quiet_NaN(), u"NAN"},
      {"infinity", std::numeric_limits<double>::infinity(), u"INF"},
      {"negative infinity", -std::numeric_limits<double>::infinity(), u"-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(Narrow(Dbl2Str(c.value)), Narrow(c.text)) << c.name;
}

// What the text written for x must read back as: x rounded to 15 significant digits.
double Rounded15(double x) {
  char buf[64];
  // One digit before the point and 14 after it make the 15 significant digits.
  std::snprintf(buf, sizeof buf, "%.14e", x);
  return std::strtod(buf, nullptr);
}

// Two properties are checked: the text reads back as x rounded to 15 digits, and writing that
// value again gives the same text. So repeated saving and loading loses nothing after the first
// rounding.
void ExpectRoundTrip(double x) {
  const std::u16string text = Dbl2Str(x);
  const double back = Str2Dbl(text);
  const double want = Rounded15(x) == 0 ? 0.0 : Rounded15(x);  // negative zero is written "0"
  ASSERT_TRUE(SameBits(back, want)) << "x=" << x << " text=" << Narrow(text);
  // Writing the value read back gives the same text again.
  ASSERT_EQ(Dbl2Str(back), text) << "x=" << x;
}

TEST(Dbl2Str, RoundTripRandomBitPatterns) {
  std::mt19937_64 rng(418);
  int tested = 0;
  while (tested < 200000) {
    const double x = std::bit_cast<double>(rng());
    // Random bits also form NaNs and infinities, which are skipped and not counted. Above the
    // limit, Rounded15 would round to 1.79769313486232e308 and overflow to infinity, while Dbl2Str
    // writes a finite number there.
    if (!std::isfinite(x) || std::fabs(x) > 1.797693134862315e308) continue;  // the top is tested on its own
    ExpectRoundTrip(x);
    ++tested;
  }
}

TEST(Dbl2Str, RoundTripDrawingMagnitudes) {
  std::mt19937_64 rng(2026);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-20, 20);
  // The exponents are multiples of 3 from -60 to 60, so magnitudes reach from below 1e-18 to about
  // 1e18 and both notations occur.
  for (int i = 0; i < 200000; ++i) ExpectRoundTrip(std::ldexp(mantissa(rng), exponent(rng) * 3));
  // Decimal values as drawings hold them survive unchanged.
  for (int i = -100000; i <= 100000; i += 7) {
    // These values have at most six significant digits, well under 15, so the original double
    // itself must come back.
    const double v = i / 1000.0;
    ASSERT_TRUE(SameBits(Str2Dbl(Dbl2Str(v)), v == 0 ? 0.0 : v)) << v;
  }
}

// Dbl2Str as the rules describe it, built independently on printf's "%.14e"
// digits: round to 15 digits, drop trailing zeros, fixed notation for
// 0.0001 <= |value| < 1E15, exponent notation otherwise.
std::string Dbl2StrByPrintf(double x) {
  // Handled first because printf would keep the sign of a negative zero.
  if (x == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", x);
  std::string s = buf;
  std::string sign;
  if (s[0] == '-') {
    sign = "-";
    s.erase(0, 1);
  }
  const size_t e = s.find('e');
  // Skips the point at index 1: "1.23400000000000e+03" gives the digits 123400000000000 and the
  // exponent 3.
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  const int exp10 = std::atoi(s.c_str() + e + 1);
  // Both strings have 15 digits, so comparing them as text is the same as comparing them as
  // numbers. This must come before the zeros are dropped, while the lengths are still equal.
  if (exp10 == 308 && digits > "179769313486231") digits = "179769313486231";
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // The exponent comes from the rounded text, so a value that rounds up to a power of ten is
  // already judged by its new size.
  if (exp10 >= -4 && exp10 < 15) {
    // For 0.00012 the exponent is -4, which puts three zeros between the point and the digits 12.
    if (exp10 < 0) return sign + "0." + std::string(static_cast<size_t>(-exp10 - 1), '0') + digits;
    const size_t intDigits = static_cast<size_t>(exp10) + 1;
    // Puts back zeros dropped above: 100 has the single digit 1 and needs three integer digits, so
    // two zeros follow.
    if (digits.size() <= intDigits) return sign + digits + std::string(intDigits - digits.size(), '0');
    return sign + digits.substr(0, intDigits) + "." + digits.substr(intDigits);
  }
  std::string out = sign + digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  // to_string gives the exponent without a plus sign or padding, so printf's e-05 becomes E-5.
  return out + "E" + std::to_string(exp10);
}

// Checks Dbl2Chars against the printf form and then Dbl2Str against Dbl2Chars, so the two writers
// cannot drift apart. On failure x is printed in hex, which shows its exact bits.
void ExpectPrintfForm(double x) {
  char buf[kNumberTextMax];
  const std::string got(buf, Dbl2Chars(x, buf));
  ASSERT_EQ(got, Dbl2StrByPrintf(x)) << std::hexfloat << x;
  ASSERT_EQ(Narrow(Dbl2Str(x)), got);
}

// The shift by 12 leaves 52 random bits, a full fraction, so each significand lies in [1, 2).
// Exponents below -1022 give subnormals, where ldexp rounds the fraction to the bits that are
// left.
TEST(Dbl2Str, MatchesPrintfDigitsEverywhere) {
  std::mt19937_64 rng(7);
  // Every binary exponent, random significands of both signs.
  for (int e = -1074; e <= 1023; ++e)
    for (int i = 0; i < 150; ++i)
      ExpectPrintfForm(std::ldexp(1.0 + std::ldexp(double(rng() >> 12), -52), e) * (i % 2 ? -1 : 1));
  // Random bit patterns.
  for (int i = 0; i < 150000; ++i) {
    const double x = std::bit_cast<double>(rng());
    if (std::isfinite(x)) ExpectPrintfForm(x);
  }
  // Neighbours of the powers of ten, where the exponent and the notation change.
  for (int k = -30; k <= 30; ++k) {
    const double p = std::pow(10.0, k);
    double below = p, above = p;
    for (int i = 0; i < 40; ++i) {
      ExpectPrintfForm(below);
      ExpectPrintfForm(above);
      // Walks 40 doubles to each side of the power, one representable step at a time; the first
      // pass tests the power itself.
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, 1e300);
    }
  }
}

TEST(Dbl2Str, MatchesPrintfOnTiesAndDrawingValues) {
  std::mt19937_64 rng(11);
  // Few-bit values hold exact ties at the 16th digit (x.5 at 10^14, ...125 at
  // 10^12 and so on): they must round half to even like printf.
  for (int i = 0; i < 200000; ++i) {
    // The shift is 11 to 50, leaving at most 53 bits, so the conversion to double is exact and the
    // ties are not disturbed.
    const uint64_t m = rng() >> (11 + rng() % 40);
    ExpectPrintfForm(std::ldexp(double(m), -static_cast<int>(rng() % 60)));
  }
  // The range crosses from 14 to 15 integer digits. Below 10^14 the added .5 is the 15th digit and
  // is kept; from there on it is the 16th and a tie: 100000000000000.5 goes down to the even 0,
  // 100000000000001.5 up to 2.
  for (int64_t v = 99999999999990; v <= 100000000000010; ++v) {
    ExpectPrintfForm(static_cast<double>(v) + 0.5);
    ExpectPrintfForm(static_cast<double>(v) * 10 + 5);
  }
  // Decimal coordinates as drawings hold them, and values computed from them.
  std::uniform_real_distribution<double> coord(-1e6, 1e6);
  for (int i = 0; i < 100000; ++i) {
    const double a = coord(rng);
    ExpectPrintfForm(std::round(a * 1000) / 1000);
    ExpectPrintfForm(a);
    // Dividing brings the values to at most about 0.033, with many around 0.0001 where fixed
    // notation ends.
    ExpectPrintfForm(a / 3e7);
  }
}

TEST(Str2Dbl, IgnoresTheCLocale) {
  // A locale with a decimal comma must not change either direction.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because the text setlocale returns may be overwritten by the next call to it.
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_EQ(Str2Dbl(u"2.5"), 2.5);
  EXPECT_EQ(Str2Dbl(u"2,5"), 0);
  EXPECT_EQ(Narrow(Dbl2Str(2.5)), "2.5");
  // The locale belongs to the whole process, so it must be put back for later tests. The checks
  // above are EXPECT and not ASSERT, so a failure among them still reaches this line.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
