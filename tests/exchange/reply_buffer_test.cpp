// The reply buffer and the shape of the saved reply: lines, CR LF, "hq" for
// an empty buffer, the two encodings, growth in blocks of 1000.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"

#include "common/MyFunc.h"
#include "exchange/JwwGaibu.h"
#include "tests/exchange/reply_util.h"

namespace {

using reply_test::L;
using reply_test::Lines;
using reply_test::PathU;
using reply_test::ReadBytes;
using reply_test::TempDir;
using reply_test::U;

// Saves `g` into a fresh folder and returns the file's bytes.
std::string Saved(TJGdata& g) {
  TempDir dir;
  EXPECT_TRUE(g.SaveTempFile(PathU(dir / "JWC_TEMP.TXT")));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"JWC_TEMP.TXT"});
  return ReadBytes(dir / "JWC_TEMP.TXT");
}

TEST(ReplyFile, EmptyBufferIsHq) {
  TJGdata ansi;
  EXPECT_EQ(Saved(ansi), "hq\r\n");
  TJGdata utf8;
  utf8.MojiCode = true;
  EXPECT_EQ(Saved(utf8), "\xEF\xBB\xBFhq\r\n");

  TJGdata stopped;
  stopped.SendMem(u"hd");
  stopped.SendMem(u"0 0 1 1");
  stopped.StopJwwGaibu();
  EXPECT_EQ(Saved(stopped), "hq\r\n");
}

TEST(ReplyFile, LinesAsAppended) {
  TJGdata g;
  g.SendMem(u"hd");
  g.SendMem(u"");
  g.SendMem(u"ch 0 0 1 0 \"ends in a quote\"");
  g.SendMem(u"next ");
  g.S_Comment(u" c");
  EXPECT_EQ(Saved(g), "hd\r\n\r\nch 0 0 1 0 \"ends in a quote\"\r\nnext \r\nh# c\r\n");
  // Saving leaves the buffer as it was: a second save writes the same bytes.
  EXPECT_EQ(g.t_MemN, 5);
  EXPECT_EQ(Saved(g), "hd\r\n\r\nch 0 0 1 0 \"ends in a quote\"\r\nnext \r\nh# c\r\n");
}

TEST(ReplyFile, Encodings) {
  const std::u16string text = U("ch 0 0 1 0 \"図面 ＭＳ ゴシック");
  TJGdata ansi;
  ansi.SendMem(text);
  EXPECT_EQ(Saved(ansi),
            "ch 0 0 1 0 \"\x90\x7D\x96\xCA \x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E\r\n");
  TJGdata utf8;
  utf8.MojiCode = true;
  utf8.SendMem(text);
  EXPECT_EQ(Saved(utf8), "\xEF\xBB\xBF" + reply_test::U8(text) + "\r\n");
  // A character outside the ANSI code page cannot be kept; the rest is.
  TJGdata lossy;
  lossy.SendMem(U("a한b"));
  EXPECT_EQ(Saved(lossy), "a?b\r\n");
}

// A new reply replaces a longer file completely.
TEST(ReplyFile, ReplacesExistingFile) {
  TempDir dir;
  reply_test::WriteBytes(dir / "JWC_TEMP.TXT", std::string(10000, 'x'));
  TJGdata g;
  g.SendMem(u"hd");
  ASSERT_TRUE(g.SaveTempFile(PathU(dir / "JWC_TEMP.TXT")));
  EXPECT_EQ(ReadBytes(dir / "JWC_TEMP.TXT"), "hd\r\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"JWC_TEMP.TXT"});
}

TEST(ReplyBuffer, GrowsInBlocksOfThousand) {
  TJGdata g;
  g.SendMem(u"a");
  EXPECT_EQ(g.t_Mem.size(), 1000u);
  for (int i = 1; i < 1000; ++i) g.SendMem(u"a");
  EXPECT_EQ(g.t_MemN, 1000);
  EXPECT_EQ(g.t_Mem.size(), 1000u);
  g.SendMem(u"b");
  EXPECT_EQ(g.t_MemN, 1001);
  EXPECT_EQ(g.t_Mem.size(), 2000u);
  EXPECT_EQ(g.t_Mem[1000], u"b");
  EXPECT_TRUE(g.t_Mem[1001].empty());
}

// t_Mem is used as an array of UTF-16 lines by callers: read, assigned,
// resized, copied, whatever each line holds (ASCII lines are kept as bytes).
TEST(ReplyBuffer, LinesBehaveAsAnArrayOfStrings) {
  TJGdata g;
  const std::u16string wide = U("図面 ＭＳ ゴシック") + u"\xD83D\xDE00 \xDC00";  // a pair and a lone surrogate
  const std::u16string longLine(700000, u'7');  // beyond a shared block's quarter
  g.SendMem(u"hd");
  g.SendMem(wide);
  g.SendMem(longLine);
  g.SendMem(u"");
  EXPECT_EQ(g.t_Mem[0], u"hd");
  EXPECT_EQ(g.t_Mem[1], wide);
  EXPECT_EQ(std::u16string(g.t_Mem[2]), longLine);
  EXPECT_TRUE(g.t_Mem[3].empty());
  EXPECT_EQ(g.t_Mem[1].size(), wide.size());

  // A caller replaces lines in place and reads them back.
  g.t_Mem[0] = wide;
  g.t_Mem[1] = u"hd";
  g.t_Mem[2] = g.t_Mem[1];
  EXPECT_EQ(Lines(g), L({"図面 ＭＳ ゴシック\xF0\x9F\x98\x80 \xEF\xBF\xBD", "hd", "hd", ""}));

  // Copies are independent; resizing keeps the lines below the new size.
  const TReplyLines copy = g.t_Mem;
  g.t_Mem[0] = u"changed";
  EXPECT_EQ(copy[0], wide);
  g.t_Mem.resize(2);
  EXPECT_EQ(g.t_Mem.size(), 2u);
  g.t_Mem.resize(5);
  EXPECT_EQ(g.t_Mem[1], u"hd");
  EXPECT_TRUE(g.t_Mem[4].empty());
  g.t_Mem.assign(3, u"x");
  EXPECT_EQ(g.t_Mem[2], u"x");
}

// The rest of what callers do with an array of strings: append, edit a line
// in place, iterate, convert to and from a plain vector.
TEST(ReplyBuffer, LinesSupportTheVectorIdioms) {
  TJGdata g;
  g.SendMem(u"hd");
  g.SendMem(U("ch 0 0 1 0 \"図"));
  g.t_Mem.push_back(u"lc1");
  EXPECT_EQ(g.t_Mem.size(), 1001u);
  g.t_Mem[1] += U("面");
  g.t_Mem.back() = u"end";
  EXPECT_EQ(g.t_Mem[1] + u"!", U("ch 0 0 1 0 \"図面!"));
  EXPECT_EQ(u">" + g.t_Mem[0], u">hd");
  EXPECT_EQ(g.t_Mem[0][1], u'd');
  EXPECT_NE(g.t_Mem[0], u"hq");

  std::vector<std::u16string> seen;
  for (const std::u16string& line : g.t_Mem) seen.push_back(line);  // non-const: Refs
  const TReplyLines& lines = g.t_Mem;
  EXPECT_EQ(std::vector<std::u16string>(lines.begin(), lines.end()), seen);
  const std::vector<std::u16string> plain = g.t_Mem;
  EXPECT_EQ(plain, seen);
  EXPECT_EQ(plain[1], U("ch 0 0 1 0 \"図面"));
  EXPECT_EQ(plain.back(), u"end");

  g.t_Mem = std::vector<std::u16string>{u"hd", U("図"), u""};
  g.t_MemN = 2;
  EXPECT_EQ(Lines(g), L({"hd", "図"}));
}

// Lines replaced over and over do not pile up: the dead text is dropped.
TEST(ReplyBuffer, ReplacedLinesAreReclaimed) {
  TReplyLines lines;
  lines.resize(10);
  const std::u16string text(1000, u'a');
  for (int i = 0; i < 20000; ++i) lines[static_cast<size_t>(i % 10)] = text + static_cast<char16_t>(u'0' + i % 10);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(lines[i], text + static_cast<char16_t>(u'0' + (19990 + i) % 10));
}

// The save copies ASCII as it stands and converts the other characters run
// by run: the bytes equal those of converting the whole reply at once.
TEST(ReplyFile, MixedLinesGiveTheWholeTextsBytes) {
  const std::u16string lines[] = {
      u"hd", U("ch 1 2 3 4 \"図面 ABC ｱｲｳ 123"), u"0 0 1 1", U("cn\"$<ＭＳ ゴシック>"),
      u"\xD83D\xDE00x\xD800", U("a한b"), u"", U("é")};
  for (const bool utf8 : {false, true}) {
    TJGdata g;
    g.MojiCode = utf8;
    std::u16string whole;
    for (const std::u16string& l : lines) {
      g.SendMem(l);
      whole += l + u"\r\n";
    }
    const std::string want =
        utf8 ? "\xEF\xBB\xBF" + platform::Utf16ToUtf8(whole) : platform::Utf16ToAnsi(whole);
    EXPECT_EQ(Saved(g), want) << "utf8 " << utf8;
  }
}

// A large reply (written by two threads, chunk by chunk) has the bytes of its
// lines joined and converted at once, in either encoding.
TEST(ReplyFile, LargeReplyGivesTheWholeTextsBytes) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> coord(-1e5, 1e5);
  for (const bool utf8 : {false, true}) {
    TJGdata g;
    g.MojiCode = utf8;
    g.S_Init();
    for (int i = 0; i < 150000; ++i) {
      const double x = coord(rng), y = coord(rng);
      switch (rng() % 8) {
        case 0: g.S_Text(0, x, y, 1, 0, U("図面 ABC ｱ ") + u"\xD83D\xDE00" + Int2Str(i)); break;
        case 1: g.S_Circle(x, y, std::fabs(y) + 1); break;
        case 2: g.S_Col(1 + i % 9, 0); break;
        case 3: g.SendMem(u"h#" + Int2Str(i)); break;
        default: g.S_Line(x, y, coord(rng), coord(rng)); break;
      }
    }
    ASSERT_GT(g.t_MemN, 100000);
    std::u16string whole;
    for (int32_t i = 0; i < g.t_MemN; ++i) whole += g.t_Mem[static_cast<size_t>(i)].str() + u"\r\n";
    const std::string want =
        utf8 ? "\xEF\xBB\xBF" + platform::Utf16ToUtf8(whole) : platform::Utf16ToAnsi(whole);
    ASSERT_TRUE(Saved(g) == want) << "utf8 " << utf8;
  }
}

// S_Init keeps the lines and forces each setting once more.
TEST(ReplyBuffer, InitKeepsLines) {
  TJGdata g;
  g.S_Init();
  g.S_LGrp(2);
  g.SendMem(u"x");
  g.S_Init();
  g.S_LGrp(2);
  EXPECT_EQ(Lines(g), L({"lg2", "x", "lg2"}));
}

// Emptying the buffer keeps the reply state: what was sent before still
// suppresses an unchanged setting.
TEST(ReplyBuffer, StopKeepsReplyState) {
  TJGdata g;
  g.S_Init();
  g.S_LGrp(2);
  g.S_Col(5, 0);
  g.StopJwwGaibu();
  EXPECT_EQ(g.t_MemN, 0);
  g.S_LGrp(2);
  g.S_Col(5, 0);
  g.S_Col(6, 0);
  EXPECT_EQ(Lines(g), L({"lc6"}));
}

}  // namespace
