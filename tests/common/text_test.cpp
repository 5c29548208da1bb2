// Cutting and classifying text, files, keyboard and colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/MyFunc.h"
#include "tests/util/test_util.h"

namespace {

TEST(TextCutting, StrLenAndStrChar) {
  EXPECT_EQ(StrLen(u""), 0);
  EXPECT_EQ(StrLen(u"abc"), 3);
  EXPECT_EQ(StrLen(u"日本"), 2);
  EXPECT_EQ(StrLen(u"\U0001F600"), 2);  // a surrogate pair counts two code units
  EXPECT_EQ(StrChar(u"abc", 0), u"a");
  EXPECT_EQ(StrChar(u"abc", 2), u"c");
  // Indexing is by code unit, so a pair can be cut in half: U+1F600 is D83D DE00, and index 1
  // gives the lone low half.
  EXPECT_EQ(StrChar(u"\U0001F600", 1), std::u16string(1, char16_t(0xDE00)));
  // Outside the precondition the answer is empty rather than a crash.
  EXPECT_EQ(StrChar(u"abc", 3), u"");
  EXPECT_EQ(StrChar(u"abc", -1), u"");
}

// Positions count from 0 and the text sought comes first. An empty sub is never found, unlike
// std::u16string::find, which would return 0.
TEST(TextCutting, StrPos) {
  const struct {
    const char* name;
    std::u16string sub, s;
    int32_t pos;
  } cases[] = {
      {"empty sub", u"", u"abc", -1},
      {"both empty", u"", u"", -1},
      {"itself", u"abc", u"abc", 0},
      {"middle", u"b", u"abc", 1},
      {"first of several", u"ab", u"xabab", 1},
      {"absent", u"d", u"abc", -1},
      {"longer than text", u"abcd", u"abc", -1},
      {"Japanese", u"本", u"日本語", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(StrPos(c.sub, c.s), c.pos) << c.name;
}

TEST(TextCutting, SubStrAndSubStrFrom) {
  // A negative start is raised to 0 without shortening the count, so (-1, 2) gives "ab" and not
  // "a". With the largest count, start + count would overflow int32_t, so the count has to be
  // limited against the four units left after the start.
  const struct {
    const char* name;
    int32_t i, c;
    std::u16string result;
  } cases[] = {
      {"middle", 1, 2, u"bc"},
      {"from start", 0, 3, u"abc"},
      {"negative count", 2, -1, u""},
      {"negative start keeps count", -1, 2, u"ab"},
      {"far negative start", -100, 1, u"a"},
      {"start at end", 5, 1, u""},
      {"start beyond end", 9, 1, u""},
      {"count beyond end", 3, 100, u"de"},
      {"zero count", 1, 0, u""},
      {"max count", 1, 2147483647, u"bcde"},
  };
  for (const auto& c : cases) EXPECT_EQ(SubStr(u"abcde", c.i, c.c), c.result) << c.name;
  EXPECT_EQ(SubStrFrom(u"abcde", 2), u"cde");
  EXPECT_EQ(SubStrFrom(u"abcde", -3), u"abcde");
  EXPECT_EQ(SubStrFrom(u"abcde", 5), u"");
  EXPECT_EQ(SubStrFrom(u"", 0), u"");
}

TEST(TextCutting, DelSpace) {
  EXPECT_EQ(DelSpace(u" \u3000\t \u3000\r\n"), u"");
  // The literal is split after \x1F because a hex escape takes in every hex digit that follows,
  // and d is one.
  EXPECT_EQ(DelSpace(u" a\u3000b\tc\x1F" u"d\x7F"), u"abcd\x7F");  // U+007F is not below U+0020
  EXPECT_EQ(DelSpace(u"日 本"), u"日本");
  // The explicit length keeps the NUL inside the string; without it the text would end after the
  // a.
  EXPECT_EQ(DelSpace(std::u16string(u"a\0b", 3)), u"ab");
  EXPECT_EQ(DelSpace(u"\u00A0"), u"\u00A0");  // no-break space is visible to this test
}

TEST(CharClass, IsHankakuAndSurrogateKind) {
  const struct {
    const char* name;
    std::u16string s;
    bool hankaku;
    int32_t surrogate;
  } cases[] = {
      {"blank", u" ", true, 0},
      {"tilde", u"~", true, 0},
      {"letter", u"A", true, 0},
      {"tab", u"\t", false, 0},
      {"delete", u"\x7F", false, 0},
      {"ideographic space", u"\u3000", false, 0},
      {"first half-width", u"\uFF61", true, 0},
      {"last half-width", u"\uFF9F", true, 0},
      {"after half-width", u"\uFFA0", false, 0},
      {"before half-width", u"\uFF60", false, 0},
      {"kanji", u"漢", false, 0},
      {"empty", u"", false, 0},
      {"high surrogate", std::u16string(1, char16_t(0xD800)), false, 1},
      {"last high surrogate", std::u16string(1, char16_t(0xDBFF)), false, 1},
      {"low surrogate", std::u16string(1, char16_t(0xDC00)), false, 2},
      {"last low surrogate", std::u16string(1, char16_t(0xDFFF)), false, 2},
      {"pair looks at first unit", u"\U0001F600", false, 1},
      {"after surrogates", u"\uE000", false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsHankaku(c.s), c.hankaku) << c.name;
    EXPECT_EQ(SurrogateKind(c.s), c.surrogate) << c.name;
  }
}

// Red has weight 1, green 256 and blue 65536, so (1, 2, 3) is 1 + 512 + 196608 = 197121.
// Components are not limited to 0..255: a red of 256 gives the same value as a green of 1.
TEST(Colour, RGBValue) {
  EXPECT_EQ(RGBValue(255, 0, 0), 255);
  EXPECT_EQ(RGBValue(0, 255, 0), 65280);
  EXPECT_EQ(RGBValue(0, 0, 255), 16711680);
  EXPECT_EQ(RGBValue(1, 2, 3), 1 + 2 * 256 + 3 * 65536);
  EXPECT_EQ(RGBValue(256, 0, 0), 256);  // no masking
  EXPECT_EQ(RGBValue(-1, 0, 0), -1);
  // 32768 * 65536 is 2^31, one more than int32_t holds, and the expected result is the wrapped
  // -2147483648.
  EXPECT_EQ(RGBValue(0, 0, 32768), static_cast<int32_t>(0x80000000u));  // wraps, no overflow
}

}  // namespace
