// Lexical rules of an exchange-file line, and numbers read from fields.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/MyFunc.h"
#include "exchange/read_fields.h"

namespace {

using jwc_read::LineFields;
using jwc_read::SplitLine;

// Copies each field into a string of its own, so the result outlives the local table. The count is
// passed out separately, to be checked against the number of fields expected.
std::vector<std::u16string> Split(const std::u16string& line, int32_t* n = nullptr) {
  LineFields f;
  SplitLine(line, f);
  if (n) *n = f.n;
  std::vector<std::u16string> out;
  for (int32_t k = 0; k < f.n; ++k) out.emplace_back(f[k]);
  return out;
}

using Fields = std::vector<std::u16string>;

struct SplitCase {
  const char* what;
  std::u16string line;
  Fields fields;  // the field count is fields.size()
};

// A line always has at least one field, even when it is empty or blank. Leading blanks are
// skipped, but a trailing one opens a last, empty field. A quote is dropped and an equals sign
// kept; after whichever comes first, the rest of the line is taken as it stands, including blanks,
// tabs and further quotes.
const SplitCase kSplitCases[] = {
    {"empty line", u"", {u""}},
    {"blanks only", u"   \t ", {u""}},
    {"circle", u"ci 1 2 3", {u"ci", u"1", u"2", u"3"}},
    {"trailing blank makes an empty field", u"ci 1 2 3 ", {u"ci", u"1", u"2", u"3", u""}},
    {"runs of blanks and tabs, leading blanks", u"  ci   1\t2 \t 3", {u"ci", u"1", u"2", u"3"}},
    {"full-width blank does not split", u"a\u3000b c", {u"a\u3000b", u"c"}},
    {"quote: rest of line with blanks", u"ch 1 2 3 4 \"a b  c ", {u"ch", u"1", u"2", u"3", u"4", u"a b  c "}},
    {"quote after characters of the field", u"cn\"$<\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF>",
     {u"cn$<\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF>"}},
    {"font without quote is cut at its blank", u"cn$<\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF>",
     {u"cn$<\uFF2D\uFF33", u"\u30B4\u30B7\u30C3\u30AF>"}},
    {"equals sign kept, rest of line", u"file=C:\\my drawings\\a b.drw", {u"file=C:\\my drawings\\a b.drw"}},
    {"equals then quote: quote is ordinary", u"ab=c d \"e", {u"ab=c d \"e"}},
    {"quote then equals and a later quote", u"a \"b=c \"d\t", {u"a", u"b=c \"d\t"}},
    {"quote at the end of a field", u"x\"", {u"x"}},
    {"quote with nothing after it", u"ch 1 2 3 4 \"", {u"ch", u"1", u"2", u"3", u"4", u""}},
    {"quote directly after blanks", u"   \"  a", {u"  a"}},
    {"surrogate pair", u"a\U0001F600b c", {u"a\U0001F600b", u"c"}},
    {"lone surrogates are kept", u"\xD800 x\xDC00", {u"\xD800", u"x\xDC00"}},
    {"control characters are kept", u"a\x01" u"b c\x7F", {u"a\x01" u"b", u"c\x7F"}},
    {"half-width katakana split normally", u"\uFF71\uFF72 \uFF73", {u"\uFF71\uFF72", u"\uFF73"}},
    {"half-width katakana kept after a quote", u"ch 0 0 1 0 \"\uFF71 \uFF72",
     {u"ch", u"0", u"0", u"1", u"0", u"\uFF71 \uFF72"}},
    {"tab kept after a quote", u"x \"a\tb", {u"x", u"a\tb"}},
};

TEST(ReadLexer, SplitsByTheLexicalRules) {
  for (const SplitCase& c : kSplitCases) {
    int32_t n = 0;
    // Split fills n as a side effect, so the count can be compared only in the next statement.
    EXPECT_EQ(Split(c.line, &n), c.fields) << c.what;
    EXPECT_EQ(n, static_cast<int32_t>(c.fields.size())) << c.what;
  }
}

TEST(ReadLexer, FieldTableHoldsFourHundredFields) {
  std::u16string line;
  for (int i = 1; i <= 5000; ++i) line += u"x" + Int2Str(i) + u" ";
  int32_t n = 0;
  const Fields f = Split(line, &n);
  EXPECT_EQ(n, jwc_read::kMaxFields);
  EXPECT_EQ(f[0], u"x1");
  // Positions start at 0, so the 400th field is at 399 and is the last one kept of the 5000.
  EXPECT_EQ(f[399], u"x400");

  // Exactly 400 fields and a trailing blank: still 400.
  std::u16string exact;
  for (int i = 1; i <= 400; ++i) exact += u"y ";
  Split(exact, &n);
  EXPECT_EQ(n, 400);
}

TEST(ReadLexer, ReusedTableShowsOnlyTheNewLine) {
  LineFields f;
  // Seven fields first, then two: positions 2 and 6 held "c" and "g" and must now read as empty.
  // Positions outside the table, negative ones included, also give an empty field.
  SplitLine(u"a b c d e f g", f);
  SplitLine(u"ci 1", f);
  EXPECT_EQ(f.n, 2);
  EXPECT_EQ(f[2], u"");
  EXPECT_EQ(f[6], u"");
  EXPECT_EQ(f[-1], u"");
  EXPECT_EQ(f[1000], u"");
  // The joined field of a quote lives in the table, not in the line.
  std::u16string line = u"cn\"$Font name";
  SplitLine(line, f);
  // Overwrites the characters of the line without changing its length. A field that still pointed
  // into the line would now read as "#" signs.
  line.assign(line.size(), u'#');
  EXPECT_EQ(f[0], u"cn$Font name");
}

// Splitting the next line of a text must equal cutting the line at its first
// CR, LF or NUL and splitting that line on its own.
TEST(ReadLexer, NextLineOfATextSplitsAsTheLineAlone) {
  // Separators, quotes, equals signs and line breaks are frequent here, so short texts reach many
  // combinations. The two surrogate halves are drawn separately and often stand alone or in the
  // wrong order.
  const char16_t kAlphabet[] = {u' ', u'\t', u'"', u'=', u'a', u'1', u'.', u'\r', u'\n', u'\0',
                                u'\uFF71', u'\u3000', u'\xD83D', u'\xDE00', u'\x01'};
  // The fixed seed gives the same texts on every run, so a failing round can be repeated.
  std::mt19937 rng(418);
  LineFields whole, alone;
  for (int round = 0; round < 20000; ++round) {
    std::u16string text;
    const int len = static_cast<int>(rng() % 24);
    for (int i = 0; i < len; ++i) text += kAlphabet[rng() % std::size(kAlphabet)];
    // The view needs its explicit length of 3, because a plain literal would end at the NUL and
    // never search for it. If the text has no break, the cut is npos and the line is the whole
    // text.
    const size_t cut = text.find_first_of(std::u16string_view(u"\r\n\0", 3));
    const std::u16string line = text.substr(0, cut);
    // The value returned is the length of the line without its break, and 0 when the text starts
    // with one.
    ASSERT_EQ(jwc_read::SplitNextLine(text, whole), line.size());
    SplitLine(line, alone);
    ASSERT_EQ(whole.n, alone.n);
    for (int32_t k = 0; k < alone.n; ++k) ASSERT_EQ(whole[k], alone[k]) << round;
  }
}

// The lexical rules written plainly, one code unit at a time: the reference
// for the splitter, which passes ordinary units several at a time.
Fields PlainSplit(std::u16string_view line) {
  Fields f(1);
  bool splitting = true;
  for (const char16_t c : line) {
    if (splitting && (c == u' ' || c == u'\t')) {
      if (!f.back().empty()) f.emplace_back();
    } else if (splitting && c == u'"') {
      splitting = false;
    } else if (splitting && c == u'=') {
      f.back() += c;
      splitting = false;
    } else {
      f.back() += c;
    }
  }
  if (f.size() > static_cast<size_t>(jwc_read::kMaxFields)) f.resize(jwc_read::kMaxFields);
  return f;
}

TEST(ReadLexer, LongLinesSplitAsThePlainRules) {
  // Units that stop a field, units next to them in value, and ordinary ones.
  const char16_t kAlphabet[] = {u' ', u'\t', u'"', u'=', u'!', u'#', u'<', u'>', u'a', u'1',
                                u'.', u'-', u'\x01', u'\x1F', u'\u3000', u'\u2020', u'\u3D3D',
                                u'\u2222', u'\xFF3D', u'\xD83D', u'\xDE00'};
  std::mt19937 rng(17);
  for (int round = 0; round < 20000; ++round) {
    std::u16string line;
    const int len = static_cast<int>(rng() % 120);
    const int ordinaryBias = static_cast<int>(rng() % 8);  // long runs of ordinary units
    for (int i = 0; i < len; ++i)
      line += kAlphabet[rng() % 8 < static_cast<unsigned>(ordinaryBias) ? 4 + rng() % 17 : rng() % std::size(kAlphabet)];
    ASSERT_EQ(Split(line), PlainSplit(line)) << round;
  }
}

// The field readers must give exactly what Str2Dbl and Str2Int give,
// negative zero and all.
void ExpectSameNumber(const std::u16string& s) {
  std::u16string scratch;
  const double want = Str2Dbl(s);
  const double got = jwc_read::FieldNumber(s, scratch);
  // Compares the bytes because == calls 0.0 and -0.0 equal, and calls a NaN different from itself.
  // Either would make the check wrong.
  EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0)
      << std::string(s.begin(), s.end()) << " want " << want << " got " << got;
  EXPECT_EQ(jwc_read::FieldInteger(s, scratch), Str2Int(s)) << std::string(s.begin(), s.end());
}

TEST(ReadLexer, FieldNumbersEqualStr2DblAndStr2Int) {
  const char16_t* kCases[] = {
      u"", u"-", u"+", u".", u"-.", u"+.", u"0", u"-0", u"-0.0", u"00", u"007", u"1.5", u"+1.5",
      u".5", u"-.5", u"5.", u"1..2", u"1.2.3", u"1e3", u"1E-3", u"1e", u"1e+", u"-1.5e+2", u"1,5",
      u"12 ", u" 12", u"$1F", u"$", u"x1f", u"0x10", u"-$10", u"2147483647", u"2147483648",
      u"-2147483648", u"-2147483649", u"123456789", u"-123456789", u"1234567890", u"+123",
      u"1.7976931348623157e308", u"1e309", u"1e-400", u"4.9e-324", u"0.1", u"89.79898987322329",
      u"-68.56904786701183", u"119.99999999999999", u"nan", u"inf", u"-inf", u"1\u0661",
      u"\uFF11", u"1 2", u"0.000000000000000000000000000000000000000000000000000000000001234",
      u"123456789012345678901234567890123456789012345678901234567890.123456789",
  };
  for (const char16_t* c : kCases) ExpectSameNumber(c);

  // Random plain decimals, as the host writes coordinates.
  std::mt19937_64 rng(418);
  for (int i = 0; i < 20000; ++i) {
    std::u16string s;
    if (rng() % 3 == 0) s += u'-';
    const int intDigits = static_cast<int>(rng() % 8);
    for (int d = 0; d < intDigits; ++d) s += static_cast<char16_t>(u'0' + rng() % 10);
    if (rng() % 4 != 0) {
      s += u'.';
      const int frac = static_cast<int>(rng() % 20);
      for (int d = 0; d < frac; ++d) s += static_cast<char16_t>(u'0' + rng() % 10);
    }
    ExpectSameNumber(s);
  }

  // 16 to 19 significant digits, as shortest round-trip forms write them:
  // the exact 128-bit division must round as from_chars does, ties included
  // (2^53 + 1 lies halfway between two doubles).
  for (const char16_t* c : {u"9007199254740993", u"9007199254740993.0", u"900719925474099.3", u"-9007199254740995",
                            u"1234567890123456789", u"9999999999999999999", u"18446744073709551615",
                            u".0000000000000000001", u"0.35805929233575373", u"12.345609816100184"})
    ExpectSameNumber(c);
  for (int i = 0; i < 100000; ++i) {
    std::u16string d;
    const int len = 16 + static_cast<int>(rng() % 4);
    for (int k = 0; k < len; ++k) d += static_cast<char16_t>(u'0' + rng() % 10);
    if (i % 3 == 0) d[d.size() - 1] = u'5';  // near halfway more often
    d.insert(rng() % (d.size() + 1), 1, u'.');
    ExpectSameNumber(i % 2 ? u"-" + d : d);
  }

  // Long fields near the digits: units that differ from a digit by one bit,
  // so a digit test that looks at several units at once must tell them apart.
  const char16_t kNear[] = {u'0', u'5', u'9', u'.', u'/', u':', u'-', u'e', u'\x130', u'\x1030',
                            u'\xFF10', u'\x3030', u' '};
  for (int i = 0; i < 40000; ++i) {
    std::u16string s;
    const int len = static_cast<int>(rng() % 32);
    for (int d = 0; d < len; ++d) s += rng() % 4 != 0 ? static_cast<char16_t>(u'0' + rng() % 10) : kNear[rng() % std::size(kNear)];
    ExpectSameNumber(s);
  }
}

}  // namespace
