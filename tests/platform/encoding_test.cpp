// Text encodings: UTF-8 <-> UTF-16 and the ANSI code page.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/platform.h"

namespace {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

std::u16string Units(std::initializer_list<char16_t> units) { return std::u16string(units); }

// The rows sit on the edges of each sequence length and of the surrogate gap. F0 90 80 80 is
// U+10000, the first code point that needs a pair, D800 DC00. The NUL row passes its length, as a
// plain literal would end at the zero byte.
TEST(Utf8, ValidInputDecodes) {
  const struct {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"empty", "", u""},
      {"ASCII", "abc 123", u"abc 123"},
      {"NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"smallest two bytes", "\xC2\x80", u"\u0080"},
      {"three bytes", "\xE6\x97\xA5\xE6\x9C\xAC", u"日本"},
      {"last before surrogates", "\xED\x9F\xBF", u"\uD7FF"},
      {"first after surrogates", "\xEE\x80\x80", u"\uE000"},
      {"last of the BMP", "\xEF\xBF\xBF", u"\uFFFF"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"first beyond the BMP", "\xF0\x90\x80\x80", Units({0xD800, 0xDC00})},
      {"last code point", "\xF4\x8F\xBF\xBF", Units({0xDBFF, 0xDFFF})},
  };
  for (const auto& c : cases) {
    // Starts non-empty so that a decoder that appends, or leaves the string alone on empty input,
    // fails the comparison.
    std::u16string out = u"junk";
    ASSERT_TRUE(Utf8ToUtf16(c.bytes, out)) << c.name;
    EXPECT_EQ(out, c.text) << c.name;
    EXPECT_EQ(Utf16ToUtf8(c.text), c.bytes) << c.name;
  }
}

// Overlong rows hold values that fit a shorter form: E0 9F BF would be U+07FF, which takes two
// bytes. Literals are split, as in "\x80" "b", because a hex escape would swallow the following b
// as another digit.
TEST(Utf8, MalformedInputIsRejected) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"stray continuation", "a\x80" "b"},
      {"overlong two bytes", "\xC0\x80"},
      {"overlong two bytes C1", "\xC1\xBF"},
      {"overlong three bytes", "\xE0\x80\x80"},
      {"overlong three bytes, top", "\xE0\x9F\xBF"},
      {"overlong four bytes", "\xF0\x80\x80\x80"},
      {"overlong four bytes, top", "\xF0\x8F\xBF\xBF"},
      {"encoded high surrogate", "\xED\xA0\x80"},
      {"encoded low surrogate", "\xED\xBF\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead F5", "\xF5\x80\x80\x80"},
      {"byte FF", "\xFF"},
      {"byte FE", "\xFE"},
      {"truncated two bytes", "\xC3"},
      {"truncated three bytes", "\xE6\x97"},
      {"truncated four bytes", "\xF0\x9F\x98"},
      {"continuation missing", "\xE6" "a" "\xA5"},
      {"ASCII inside a sequence", "\xC3" "a"},
  };
  for (const auto& c : cases) {
    std::u16string out;
    EXPECT_FALSE(Utf8ToUtf16(c.bytes, out)) << c.name;
  }
}

// Offsets and lengths count bytes. In the second row the span starts at E6 and takes in the 'a'
// found where a continuation byte was due, hence 1 and 2; a truncated sequence counts just the
// bytes present.
TEST(Utf8, FaultTellsWhereTheSequenceStarts) {
  const struct {
    const char* name;
    std::string bytes;
    size_t at, length;
  } cases[] = {
      {"stray continuation", "ab\x80", 2, 1},
      {"continuation missing", "x\xE6" "a" "\xA5", 1, 2},
      {"truncated at the end", "xy\xF0\x9F", 2, 2},
      {"encoded surrogate", "\xED\xA0\x80z", 0, 3},
  };
  for (const auto& c : cases) {
    std::u16string out;
    platform::DecodeFault fault;
    EXPECT_FALSE(Utf8ToUtf16(c.bytes, out, &fault)) << c.name;
    EXPECT_EQ(fault.at, c.at) << c.name;
    EXPECT_EQ(fault.length, c.length) << c.name;
  }
}

// In the last row the first D800 is replaced alone, and D83D must still be tried as the start of a
// pair: with DE00 it gives U+1F600.
TEST(Utf8, UnpairedSurrogatesEncodeAsReplacement) {
  const struct {
    const char* name;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {"lone high", Units({u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b"},
      {"lone low", Units({0xDC00}), "\xEF\xBF\xBD"},
      {"high at the end", Units({u'a', 0xDBFF}), "a\xEF\xBF\xBD"},
      {"low before high", Units({0xDC00, 0xD800}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"two highs then a low", Units({0xD800, 0xD83D, 0xDE00}), "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.text), c.bytes) << c.name;
}

#ifndef _WIN32
// Elsewhere than Windows the ANSI code page is code page 932.
TEST(AnsiCodePage, JapaneseRoundTrip) {
  // U+8868 encodes as 95 5C, so its second byte equals a backslash. The decoder has to consume
  // bytes in pairs to tell it from the real 5C that follows.
  const struct {
    const char* name;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {"ASCII", u"hd 1.5", "hd 1.5"},
      {"kanji and kana", u"図寸mm 一括コーナー処理", "\x90\x7D\x90\xA1" "mm \x88\xEA\x8A\x87\x83\x52\x81\x5B\x83\x69\x81\x5B\x8F\x88\x97\x9D"},
      {"half-width katakana", u"\uFF76\uFF80", "\xB6\xC0"},
      {"ideographic space", u"\u3000", "\x81\x40"},
      {"trail byte 0x5C beside a backslash", u"a\u8868\\~", "a\x95\x5C\x5C~"},
      {"ASCII control and DEL bytes", u"\x01\t\x7F", "\x01\t\x7F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Utf16ToAnsi(c.text), c.bytes) << c.name;
    std::u16string back;
    ASSERT_TRUE(platform::AnsiToUtf16(c.bytes, back)) << c.name;
    EXPECT_EQ(back, c.text) << c.name;
  }
}

TEST(AnsiCodePage, DecodesAsWindows) {
  // Decoding only, because some bytes don't come back: EE EF and FA 40 both decode to U+2170,
  // which encodes as FA 40.
  const struct {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"0x80 alone", "\x80", u"\u0080"},
      {"NEC row 13", "\x87\x54", u"\u2160"},
      {"IBM extension", "\xFA\x40", u"\u2170"},
      {"NEC-selected IBM extension", "\xEE\xEF", u"\u2170"},
      {"user-defined area", "\xF0\x40", u"\uE000"},
      {"trail byte in the ASCII range", "\x83\x5C\x5C", u"\u30BD\\"},
  };
  for (const auto& c : cases) {
    std::u16string out;
    ASSERT_TRUE(platform::AnsiToUtf16(c.bytes, out)) << c.name;
    EXPECT_EQ(out, c.text) << c.name;
  }
}

// The span includes the byte that broke the pair, even a line end: in "ab\x81\r\nc" it covers 81
// and the carriage return, so length is 2. With nothing after the lead byte, length is 1.
TEST(AnsiCodePage, UndecodableBytesFailAndTellWhere) {
  const struct {
    const char* name;
    std::string bytes;
    size_t at, length;
  } cases[] = {
      {"lead byte at the end", "abc\x82", 3, 1},
      {"lead byte at the end of a line", "ab\x81\r\nc", 2, 2},
      {"lead byte with a bad trail", "\x82\x20", 0, 2},
      {"unassigned pair", "x\x85\x40", 1, 2},
      {"unassigned single byte", "\xA0", 0, 1},
      {"byte FD", "ok\xFD", 2, 1},
  };
  for (const auto& c : cases) {
    std::u16string out;
    platform::DecodeFault fault;
    EXPECT_FALSE(platform::AnsiToUtf16(c.bytes, out, &fault)) << c.name;
    EXPECT_EQ(fault.at, c.at) << c.name;
    EXPECT_EQ(fault.length, c.length) << c.name;
  }
}

// As WideCharToMultiByte with the default character and no best fit.
TEST(AnsiCodePage, EncodesAsWindows) {
  // Each unmapped UTF-16 code unit gives one '?', so U+1F600 gives two. The bytes A0 and FD
  // written for U+F8F0 and U+F8F1 are refused by the decoder, so these rows are not decoded back.
  const struct {
    const char* name;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {"accented letter", u"caf\u00E9", "caf?"},
      {"U+0080", u"\u0080", "\x80"},
      {"U+F8F0 to U+F8F3", u"\uF8F0\uF8F1\uF8F2\uF8F3", "\xA0\xFD\xFE\xFF"},
      {"best fit only", u"\u00A2\u00A3\u00A5\u00AC\u2014\u2016\u203E\u2212\u301C", "?????????"},
      {"IBM extension over its NEC-selected twin", u"\u2170", "\xFA\x40"},
      {"NOT SIGN of row 2", u"\uFFE2", "\x81\xCA"},
      {"surrogate pair: one per code unit", u"a\U0001F600b", "a??b"},
      {"tag character", u"\U000E0041", "??"},
      {"unpaired high", Units({u'a', 0xD800, u'b'}), "a?b"},
      {"unpaired high at the end", Units({u'a', 0xD800}), "a?"},
      {"unpaired low", Units({0xDC00, u'x'}), "?x"},
      {"mixed", u"日\u00E9本", "\x93\xFA?\x96\x7B"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Utf16ToAnsi(c.text), c.bytes) << c.name;
}

TEST(AnsiCodePage, LargeTextIsFast) {
  std::u16string text;
  const std::u16string piece = u"ab 線分 12.5 ｶﾅ\u00E9\n";  // one character without a mapping
  while (text.size() < 8'000'000) text += piece;
  // Building the text, 533334 copies of 15 units, stays outside the measured time; both
  // conversions are inside it.
  const auto start = std::chrono::steady_clock::now();
  const std::string bytes = platform::Utf16ToAnsi(text);
  std::u16string back;
  ASSERT_TRUE(platform::AnsiToUtf16(bytes, back));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Lengths agree because the unmapped letter becomes exactly one '?'. Checking them first stops
  // the test before two strings of eight million units are compared.
  ASSERT_EQ(back.size(), text.size());
  std::u16string expected = text;
  // Applies the same loss to the expected text, since U+00E9 can't survive the round trip.
  for (auto& c : expected)
    if (c == u'\u00E9') c = u'?';
  EXPECT_EQ(back, expected);
  EXPECT_LT(seconds, 20.0);  // generous: sanitizer builds and slow machines
}
#endif

}  // namespace
