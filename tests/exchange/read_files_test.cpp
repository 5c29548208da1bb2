// OpenTempFile on whole files: encodings by byte-order mark, line cutting,
// a grouped drawing, and files that must be survived.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/read_rules.h"
#include "tests/exchange/read_temp_file.h"
#include "tests/exchange/test_access.h"

namespace {

// The same name in every encoding: the escapes keep this source file free of any encoding of its
// own.
const std::u16string kGothic = u"<\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF>";
const std::u16string kPlanText = u"\u5E73\u9762\u56F3 1\u968E";  // 平面図 1階

struct EncodingCase {
  const char* file;
  bool mojiCode;
};

// The four files are checked against the same values, so only the decoding may differ. MojiCode is
// true for the UTF-8 mark alone: UTF-16 text is decoded correctly and still leaves it false.
TEST(ReadFiles, EncodingByByteOrderMark) {
  const EncodingCase kCases[] = {
      {"utf8_bom.txt", true},
      {"utf16le_bom.txt", false},
      {"utf16be_bom.txt", false},
      {"cp932.txt", false},
  };
  for (const EncodingCase& c : kCases) {
    SCOPED_TRACE(c.file);
    TJGdata g;
    ASSERT_TRUE(g.OpenTempFile(ReadFixture(c.file)));
    EXPECT_EQ(g.MojiCode, c.mojiCode);
    EXPECT_EQ(g.CurFont, kGothic);
    ASSERT_EQ(g.EntTextN, 1);
    EXPECT_EQ(g.EntText[0].st, kPlanText);
    EXPECT_EQ(g.EntText[0].fo, kGothic);
    EXPECT_EQ(g.EntCircN, 1);
    EXPECT_EQ(g.EntCirc[0].cr, 2.5);
    EXPECT_EQ(g.EntLineN, 1);
    EXPECT_EQ(g.CurLay, 1);
    EXPECT_EQ(g.CurCol, 2);
  }
}

TEST(ReadFiles, WithoutAMarkTheTextIsNotTakenAsUtf8) {
  // The same ASCII text with and without the UTF-8 mark: same store, but
  // only the marked one sets MojiCode.
  TJGdata marked, plain;
  ASSERT_TRUE(marked.OpenTempFile(ReadFixture("ascii_utf8_bom.txt")));
  ASSERT_TRUE(plain.OpenTempFile(ReadFixture("ascii_no_bom.txt")));
  EXPECT_TRUE(marked.MojiCode);
  EXPECT_FALSE(plain.MojiCode);
  EXPECT_EQ(plain.EntN, 3);
  EXPECT_EQ(marked.EntN, 3);
  EXPECT_EQ(plain.EntText[0].st, u"Ground floor");

  // UTF-8 Japanese without a mark is decoded in the ANSI code page (932),
  // where these bytes do not decode: nothing is read.
  TJGdata japanese;
  // The result is deliberately not compared, and the loop below also passes when no text was
  // stored. What the test fixes is that the right Japanese text never appears.
  japanese.OpenTempFile(ReadFixture("utf8_no_bom.txt"));
  EXPECT_FALSE(japanese.MojiCode);
  for (int32_t i = 0; i < japanese.EntTextN; ++i) EXPECT_NE(japanese.EntText[i].st, kPlanText);
}

TEST(ReadFiles, EveryKindOfLineBreak) {
  TJGdata g;
  ASSERT_TRUE(g.OpenTempFile(ReadFixture("line_endings.txt")));
  ASSERT_EQ(g.EntLineN, 5);
  for (int i = 0; i < 5; ++i) {
    // The coordinates count on from line to line, so the third line (i = 2) must start with 5 and
    // end with 6. A break that is missed, or taken twice, would spoil the sequence or the count of
    // five.
    EXPECT_EQ(g.EntLine[i].x1, 1 + 2 * i);
    EXPECT_EQ(g.EntLine[i].y2, 2 + 2 * i);
    EXPECT_EQ(g.EntLine[i].att.Col, 3);
  }
}

TEST(ReadFiles, AGroupedDrawing) {
  TJGdata g;
  ASSERT_TRUE(g.OpenTempFile(ReadFixture("groupings.txt")));
  EXPECT_FALSE(g.MojiCode);
  EXPECT_EQ(g.ZumenFile, u"C:\\drawings\\sample house.drw");
  EXPECT_EQ(g.ZumenXsize, 420);
  EXPECT_EQ(g.AreaX2, 420);
  EXPECT_EQ(g.Mojisyu[3].md, 0.5);
  EXPECT_EQ(g.LGrpStat[0], 2);
  EXPECT_EQ(g.LGrpName[0], u"Plan");
  EXPECT_EQ(g.LayName[0], u"Walls");
  EXPECT_EQ(g.LayName[1], u"Dimensions");
  EXPECT_EQ(g.LayStat[1], 2);
  EXPECT_EQ(g.CurLay, 0);
  EXPECT_EQ(g.CurCol, 1);
  EXPECT_EQ(g.CurWid, 1);
  EXPECT_TRUE(g.WidF);

  std::vector<int32_t> kinds;
  for (int32_t i = 0; i < g.EntN; ++i) kinds.push_back(g.EntNo[i].yn);
  // Eleven entries, of which seven are plain lines. The two dimensions appear once each and their
  // dimension lines are not among the plain ones, so the list of polyline numbers below has seven
  // values, not nine.
  EXPECT_EQ(kinds, (std::vector<int32_t>{kYnLine, kYnLine, kYnLine, kYnLine, kYnDim, kYnDim,
                                         kYnLine, kYnLine, kYnLine, kYnCirc, kYnText}));
  std::vector<int32_t> crv;
  for (int32_t i = 0; i < g.EntLineN; ++i) crv.push_back(g.EntLine[i].CrvNo);
  EXPECT_EQ(crv, (std::vector<int32_t>{1, 1, 1, 1, 2, 2, 0}));

  ASSERT_EQ(g.EntDimN, 2);
  EXPECT_EQ(g.EntDim[0].txt.st, u"10");
  EXPECT_EQ(g.EntDim[0].lin.y1, -2);
  EXPECT_EQ(g.EntDim[0].lin.att.Lay, 1);
  // The colour changed between the dimension line and its text, so the line keeps 3 and the
  // dimension has 4.
  EXPECT_EQ(g.EntDim[1].lin.att.Col, 3);
  EXPECT_EQ(g.EntDim[1].att.Col, 4);
  EXPECT_EQ(g.EntDim[1].txt.st, u"12");

  EXPECT_EQ(g.EntCirc[0].att.Attr, 1);
  EXPECT_EQ(g.EntCirc[0].att.IPNo, 3);
  // Colour 2 here against a CurCol of 1 at the end of the file: a record keeps the colour it was
  // read with, whatever later lines set.
  EXPECT_EQ(g.EntCirc[0].att.Col, 2);
  EXPECT_EQ(g.IPoints[3].sta, 3);
  EXPECT_EQ(g.IPointN, 1);

  const TJwwEntText& t = g.EntText[0];
  EXPECT_EQ(t.cn, 3);
  EXPECT_EQ(t.att.Col, 3);
  EXPECT_EQ(t.md, 0.5);
  EXPECT_EQ(t.st, u"North elevation");
  EXPECT_EQ(StoreInvariantBreak(g), "");
}

TEST(ReadFiles, MissingOrUndecodableFilesLeaveTheStore) {
  ReadScratch dir;
  TJGdata g;
  EXPECT_FALSE(g.OpenTempFile(dir.Path("JWC_TEMP.TXT")));
  EXPECT_FALSE(g.OpenTempFile(u""));
  EXPECT_EQ(g.EntN, 0);

  // Read something first: a failed read keeps it, and clears MojiCode.
  ASSERT_TRUE(g.OpenTempFile(dir.Write("ok.txt", "\xEF\xBB\xBF" "1 2 3 4\n")));
  EXPECT_TRUE(g.MojiCode);
  struct Bad {
    const char* what;
    std::string bytes;
  };
  // Each UTF-8 case has a valid circle line before the damage, and no circle may be stored, so a
  // file must decode as a whole before any line counts. The UTF-16 strings contain NULs and need
  // their length of 6 given; the added "x" makes seven bytes, an odd number.
  const Bad kBad[] = {
      {"broken UTF-8 after a UTF-8 mark", "\xEF\xBB\xBF" "ci 0 0 1\n\xC3\x28 1 2 3 4\n"},
      {"truncated UTF-8 at the end", "\xEF\xBB\xBF" "ci 0 0 1\n\xE3\x81"},
      {"odd-length UTF-16LE", std::string("\xFF\xFE" "c\0i\0", 6) + "x"},
      {"odd-length UTF-16BE", std::string("\xFE\xFF\0c\0i", 6) + "x"},
  };
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.what);
    g.OpenTempFile(dir.Write("bad.txt", b.bytes));
    EXPECT_FALSE(g.MojiCode);
    // The one entity is the line from ok.txt, which the failed read must leave in place.
    EXPECT_EQ(g.EntN, 1);
    EXPECT_EQ(g.EntCircN, 0);
  }
  // A folder is no file.
  EXPECT_FALSE(g.OpenTempFile(dir.Path("")));
}

TEST(ReadFiles, ReadingAddsToTheStoreAndCarriesTheState) {
  ReadScratch dir;
  TJGdata g;
  ASSERT_TRUE(g.OpenTempFile(dir.Write("a.txt", "lc5\npl\n0 0 1 1\n")));
  ASSERT_TRUE(g.OpenTempFile(dir.Write("b.txt", "2 2 3 3\nlc6\n")));
  ASSERT_EQ(g.EntLineN, 2);
  EXPECT_EQ(g.EntLine[1].CrvNo, 1);  // the polyline is still open
  EXPECT_EQ(g.EntLine[1].att.Col, 5);
  EXPECT_EQ(g.CurCol, 5);
}

TEST(ReadFiles, ANulEndsTheText) {
  ReadScratch dir;
  TJGdata g;
  // The NUL is appended as a single character, since inside a literal it would end the string
  // early. The complete line "5 6 7 8" after it must not be read either, which leaves one line.
  const std::string bytes = std::string("1 2 3 4\nci 0 0") + '\0' + " 5\n5 6 7 8\n";
  // ("nul.txt" would name the NUL device on Windows.)
  ASSERT_TRUE(g.OpenTempFile(dir.Write("nul_char.txt", bytes)));
  EXPECT_EQ(g.EntLineN, 1);
  EXPECT_EQ(g.EntCircN, 0);  // "ci 0 0" is cut before its radius: three fields
  EXPECT_EQ(g.EntN, 1);

  TJGdata u16;
  // The length of 20 counts the two bytes of the mark and nine two-byte units. The eighth unit is
  // the NUL, so the "5" behind it is ignored.
  ASSERT_TRUE(u16.OpenTempFile(dir.Write("nul16.txt", std::string("\xFF\xFE" "1\0 \0" "2\0 \0" "3\0 \0" "4\0\0\0" "5\0", 20))));
  EXPECT_EQ(u16.EntLineN, 1);
  EXPECT_EQ(u16.EntLine[0].y2, 4);
}

// A large file is read in pieces; the store is the one of reading its whole
// text at once: groups and state run across the pieces, and a NUL in a late
// piece ends the text there.
TEST(ReadFiles, LargeFilesReadAsOneText) {
  // Lines of every sort, in random order: plain lines with numbers in every
  // form, empty and blank lines, quotes after characters, texts, groups.
  const char* kLines[] = {"", "   ", "\t", "1 2 3 4", "-1.5 .5 +2 3.", "1e3 2E-2 0x1 $1F", "a b c d",
                          "12.345609816100184 0.35805929233575373 9007199254740993 1",
                          "ci 1 2 3", "ci 1 2 3 0 90 1 0", "ch 1 2 3 4 \"text with blanks",
                          "cn\"$font name", "x\"1 2 3 4", "lc3", "lc10 255", "z1", "pl", "#", "msg",
                          "cs 0 0 1 0 \"dim", "file=C:\\a b\\c.drw", "hhp7", "sl 0 0 1 0 1 1",
                          "pt 1 2", "1 2 3 4 ", "-0 -0.0 00 0"};
  const char* kBreaks[] = {"\r\n", "\n", "\r"};
  std::mt19937 rng(5);
  std::string text = "lg1\r\nly2\r\npl\r\n";
  while (text.size() < 700000) {
    text += kLines[rng() % std::size(kLines)];
    text += kBreaks[rng() % 10 == 0 ? 2 : rng() % 2];
  }
  const size_t nulAt = text.size() - 5000;
  std::string withNul = text;
  withNul[nulAt] = '\0';
  for (const std::string& bytes : {text, withNul}) {
    ReadScratch dir;
    TJGdata fromFile, fromText;
    ASSERT_TRUE(fromFile.OpenTempFile(dir.Write("big.txt", bytes)));
    const size_t end = bytes.find('\0');
    TJGReader(fromText).ReadAll(std::u16string(bytes.begin(), end == std::string::npos ? bytes.end() : bytes.begin() + static_cast<ptrdiff_t>(end)));
    EXPECT_GT(fromFile.EntLineN, 5000);
    for (TJGdata* g : {&fromFile, &fromText}) {
      g->S_Init();
      g->S_EntAllp(-1, -1, -1, -1, -1, -1, -1, 0);
    }
    ASSERT_EQ(fromFile.t_MemN, fromText.t_MemN);
    for (int32_t i = 0; i < fromFile.t_MemN; ++i)
      ASSERT_EQ(fromFile.t_Mem[static_cast<size_t>(i)], fromText.t_Mem[static_cast<size_t>(i)]) << i;
  }
}

TEST(ReadFiles, HugeLinesAndManyFields) {
  ReadScratch dir;
  // A 10 MB text line, a line of 100,000 fields, then an ordinary line.
  std::string bytes = "\xEF\xBB\xBF" "ch 0 0 1 0 \"";
  bytes.append(10u << 20, 'a');
  bytes += "\r\n";
  // These fields go far beyond the 400 that a line's table holds. The surplus is cut off, and the
  // lines after it must still be read normally.
  for (int i = 0; i < 100000; ++i) bytes += "1 ";
  bytes += "\nlgn";
  bytes.append(1u << 20, 'b');
  bytes += "\n";
  // Five thousand lines of twenty values each, all writing the same table, put a long stretch of
  // input before the last line, which must still arrive.
  for (int i = 0; i < 5000; ++i) bytes += "hrgb 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n";
  bytes += "1 2 3 4\n";
  TJGdata g;
  ASSERT_TRUE(g.OpenTempFile(dir.Write("huge.txt", bytes)));
  ASSERT_EQ(g.EntTextN, 1);
  EXPECT_EQ(g.EntText[0].st.size(), 10u << 20);
  EXPECT_EQ(g.LGrpName[0].size(), 1u << 20);
  EXPECT_EQ(g.RGB[19], 20);
  EXPECT_EQ(g.EntLineN, 1);  // the 400-field line is no entity
  EXPECT_EQ(g.EntN, 2);
  EXPECT_EQ(StoreInvariantBreak(g), "");
}

}  // namespace
