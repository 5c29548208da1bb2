// The command table of the reader: header lines, layer and attribute lines with
// the force flags, grouping lines, numbered points and the field-count
// fall-through. Each case feeds lines to a fresh store and checks it.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/MyFunc.h"
#include "exchange/JwwGaibu.h"
#include "tests/exchange/test_access.h"

namespace {

using A = TJGdataTestAccess;

// One row of a rule table: `lines` go to the reader in order, then `check` looks at the resulting
// store. `what` is the label that appears when the row fails.
struct RuleCase {
  const char* what;
  std::vector<std::u16string> lines;
  std::function<void(TJGdata&)> check;
};

// Gives every case its own TJGdata, so state such as the current layer or an open polyline can't
// leak from one row to the next. The invariants are checked after each row too, including rows
// whose lines are meant to be ignored.
void RunCases(const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    // Many rows share one TEST, so the trace is what ties a failure, above all one from the
    // invariant check below, to its row.
    SCOPED_TRACE(c.what);
    TJGdata g;
    for (const auto& line : c.lines) A::ReadTempLine(g, line);
    c.check(g);
    EXPECT_EQ(StoreInvariantBreak(g), "");
  }
}

// Builds a line of `word` and `count` consecutive integers: Values(u"hch", 3, 11) gives "hch 11 12
// 13". As the values differ, one that lands in the wrong slot shows up in the checks.
std::u16string Values(const char16_t* word, int count, int first = 1) {
  std::u16string s = word;
  for (int i = 0; i < count; ++i) s += u" " + Int2Str(first + i);
  return s;
}

TEST(ReadRules, HeaderLines) {
  RunCases({
      {"file= keeps blanks of the path",
       {u"file=C:\\CAD files\\my plan.drw"},
       [](TJGdata& g) { EXPECT_EQ(g.ZumenFile, u"C:\\CAD files\\my plan.drw"); }},
      {"file= anywhere in field 0: value from index 5",
       {u"xfile=abc"},
       [](TJGdata& g) { EXPECT_EQ(g.ZumenFile, u"=abc"); }},
      {"hk", {u"hk 2.5"}, [](TJGdata& g) { EXPECT_EQ(g.Jikukaku, 2.5); }},
      {"hs with sixteen values",
       {Values(u"hs", 16)},
       [](TJGdata& g) {
         // Values starts at 1 while the groups start at 0, so group 0 gets 1 and group 15 gets 16.
         for (int k = 0; k < 16; ++k) EXPECT_EQ(g.LGrpScale[k], k + 1);
       }},
      {"hs with fifteen values is ignored",
       {Values(u"hs", 15)},
       [](TJGdata& g) {
         // 1.0 is the scale of a fresh store. A short hs line must change no group at all, not
         // just leave the sixteenth alone. With its word it has 16 fields, so it doesn't become a
         // four-field plain line either.
         for (double s : g.LGrpScale) EXPECT_EQ(s, 1.0);
         EXPECT_EQ(g.EntN, 0);
       }},
      {"hzs", {u"hzs 420 297.5"}, [](TJGdata& g) {
         EXPECT_EQ(g.ZumenXsize, 420);
         EXPECT_EQ(g.ZumenYsize, 297.5);
       }},
      {"hcw hch hcd hcc",
       {Values(u"hcw", 10), Values(u"hch", 10, 11), Values(u"hcd", 10, 21), Values(u"hcc", 10, 31)},
       [](TJGdata& g) {
         // Mojisyu is indexed from 1 here, and the four lines start at 1, 11, 21 and 31. Kind 3
         // therefore ends with mw 3, mh 13, md 23 and mc 33, which shows a mix-up between the
         // members.
         for (int k = 1; k <= 10; ++k) {
           EXPECT_EQ(g.Mojisyu[k].mw, k);
           EXPECT_EQ(g.Mojisyu[k].mh, 10 + k);
           EXPECT_EQ(g.Mojisyu[k].md, 20 + k);
           EXPECT_EQ(g.Mojisyu[k].mc, 30 + k);
         }
       }},
      {"hcw with nine values is ignored", {Values(u"hcw", 9)}, [](TJGdata& g) {
         // 3.0 is the starting width of kind 1. The rejected line carries 1 in that place, so a
         // partly applied line would be noticed.
         EXPECT_EQ(g.Mojisyu[1].mw, 3.0);
       }},
      {"bz", {u"bz"}, [](TJGdata& g) { EXPECT_TRUE(g.Zusun); }},
      {"hn", {u"hn -1 -2 3 4.5"}, [](TJGdata& g) {
         EXPECT_EQ(g.AreaX1, -1);
         EXPECT_EQ(g.AreaY1, -2);
         EXPECT_EQ(g.AreaX2, 3);
         EXPECT_EQ(g.AreaY2, 4.5);
       }},
      {"hrgb with eight values fills eight entries",
       {Values(u"hrgb", 8, 100)},
       [](TJGdata& g) {
         // Entries 0 to 7 get 100 to 107; entry 8 keeps its initial 0.
         for (int k = 0; k < 8; ++k) EXPECT_EQ(g.RGB[k], 100 + k);
         EXPECT_EQ(g.RGB[8], 0);
       }},
      {"hrgb with seven values is ignored", {Values(u"hrgb", 7, 100)}, [](TJGdata& g) {
         EXPECT_EQ(g.RGB[0], 0);
       }},
      {"hrgb beyond 356 values: the table is filled, the rest ignored",
       {Values(u"hrgb", 390, 1)},
       [](TJGdata& g) {
         // Entry 355 takes the 356th value. The remaining 34 values, 357 to 390, have no entry and
         // must be dropped without a write past index 355.
         EXPECT_EQ(g.RGB[0], 1);
         EXPECT_EQ(g.RGB[355], 356);
       }},
      {"malformed numbers read as 0", {u"hzs 1,5 abc"}, [](TJGdata& g) {
         // A comma is no decimal point: "1,5" gives 0 as a whole, not the leading 1.
         EXPECT_EQ(g.ZumenXsize, 0);
         EXPECT_EQ(g.ZumenYsize, 0);
       }},
      {"words are case-sensitive", {u"HK 5", u"Bz"}, [](TJGdata& g) {
         EXPECT_EQ(g.Jikukaku, 0);
         EXPECT_FALSE(g.Zusun);
       }},
  });
}

TEST(ReadRules, LayerLinesAndForceFlags) {
  RunCases({
      {"lg with a hex letter and a status", {u"lgA 2"}, [](TJGdata& g) {
         // Two values are tracked: A::LGrp is the reader's group and follows each lg line, while
         // CurLGrp keeps the first one of the file. With a single lg line they agree.
         EXPECT_EQ(A::LGrp(g), 10);
         EXPECT_EQ(g.CurLGrp, 10);
         EXPECT_EQ(g.LGrpStat[10], 2);
         EXPECT_FALSE(A::FlgLGrp(g));
       }},
      {"lg with a non-hex letter selects group 0", {u"lg5", u"lgZ 4"}, [](TJGdata& g) {
         EXPECT_EQ(A::LGrp(g), 0);
         EXPECT_EQ(g.LGrpStat[0], 4);
         EXPECT_EQ(g.CurLGrp, 5);  // the first lg of the file
       }},
      {"lg reads a single digit", {u"lg1F"}, [](TJGdata& g) { EXPECT_EQ(A::LGrp(g), 1); }},
      {"lg alone", {u"lg3", u"lg"}, [](TJGdata& g) { EXPECT_EQ(A::LGrp(g), 0); }},
      {"ly addresses group x 16 + layer", {u"lg2", u"lyf 7", u"ly3"}, [](TJGdata& g) {
         // The reader is on the last layer, 3, but CurLay stays at the first, hex f = 15. The
         // status 7 came with lyf while group 2 was selected, so it sits at 2 * 16 + 15 = 47.
         EXPECT_EQ(A::Lay(g), 3);
         EXPECT_EQ(g.CurLay, 15);
         EXPECT_EQ(g.LayStat[2 * 16 + 15], 7);
       }},
      {"first lc sets CurCol, a second only the reader's colour", {u"lc5", u"lc7"},
       [](TJGdata& g) {
         EXPECT_EQ(g.CurCol, 5);
         EXPECT_EQ(A::Col(g), 7);
       }},
      {"lc10 with a second field sets the solid colour", {u"lc10 16711680"}, [](TJGdata& g) {
         EXPECT_EQ(A::Col(g), 10);
         EXPECT_EQ(A::SlCol(g), 16711680);
       }},
      {"lc10 alone leaves the solid colour", {u"lc10 255", u"lc10"}, [](TJGdata& g) {
         EXPECT_EQ(A::SlCol(g), 255);
       }},
      {"lc other than 10 with a second field leaves it", {u"lc3 255"}, [](TJGdata& g) {
         EXPECT_EQ(A::SlCol(g), 0);
       }},
      {"lt and lw", {u"lt2", u"lt5", u"lw3", u"lw4"}, [](TJGdata& g) {
         // As with layers, the Cur members keep the first lt and lw of the file, and the reader's
         // own values follow the latest.
         EXPECT_EQ(g.CurLtp, 2);
         EXPECT_EQ(A::Ltp(g), 5);
         EXPECT_EQ(g.CurWid, 3);
         EXPECT_EQ(A::Wid(g), 4);
         EXPECT_TRUE(g.WidF);
       }},
      {"no lw line leaves WidF false", {u"lc1", u"1 2 3 4"}, [](TJGdata& g) {
         EXPECT_FALSE(g.WidF);
       }},
      {"font with the quote keeps its blank; CurFont takes the first",
       {u"cn\"$<\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF>", u"cn\"$Arial Narrow"},
       [](TJGdata& g) {
         // The quote makes the rest of the line one field, so blanks inside the font name survive.
         // Without it the name stops at the first blank, as the next case expects.
         EXPECT_EQ(g.CurFont, u"<\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF>");
         EXPECT_EQ(A::Font(g), u"Arial Narrow");
       }},
      {"font without the quote is cut at its blank",
       {u"cn$<\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF>"},
       [](TJGdata& g) { EXPECT_EQ(A::Font(g), u"<\uFF2D\uFF33"); }},
      {"cn with a text kind", {u"cn3", u"cn4"}, [](TJGdata& g) {
         EXPECT_EQ(g.CurMjs, 3);
         EXPECT_EQ(A::Mjs(g), 4);
       }},
      {"cn0 with a free size", {u"cn0 3.5 4 0.5 6"}, [](TJGdata& g) {
         // The four values after cn0 go to W, H, D and C in that order. As this is the first cn
         // line, the Cur members and the reader's own values both take them.
         EXPECT_EQ(g.CurMjs, 0);
         EXPECT_EQ(g.CurMjsW, 3.5);
         EXPECT_EQ(g.CurMjsH, 4);
         EXPECT_EQ(g.CurMjsD, 0.5);
         EXPECT_EQ(g.CurMjsC, 6);
         EXPECT_EQ(A::MjsW(g), 3.5);
         EXPECT_EQ(A::MjsC(g), 6);
       }},
      {"cn0 with too few fields keeps the free size", {u"cn0 3.5 4 0.5 6", u"cn0 9 9 9"},
       [](TJGdata& g) {
         // Three values are one short of a free size, so none of the nines may be stored; the size
         // from the first line stays complete.
         EXPECT_EQ(A::Mjs(g), 0);
         EXPECT_EQ(A::MjsW(g), 3.5);
         EXPECT_EQ(A::MjsC(g), 6);
       }},
      {"a later free size changes only the reader's", {u"cn2", u"cn0 7 8 9 3"},
       [](TJGdata& g) {
         // The first cn line has already fixed the Cur members, so the 7 of the later cn0 must
         // reach the reader's width and not CurMjsW.
         EXPECT_EQ(g.CurMjs, 2);
         EXPECT_EQ(g.CurMjsW, 2.0);
         EXPECT_EQ(A::MjsW(g), 7);
       }},
      {"cc reads one digit", {u"cc12"}, [](TJGdata& g) { EXPECT_EQ(A::Mbs(g), 1); }},
      {"cc9 reads 0", {u"cc5", u"cc9"}, [](TJGdata& g) { EXPECT_EQ(A::Mbs(g), 0); }},
      {"cc with a letter reads 0", {u"cc5", u"ccx"}, [](TJGdata& g) { EXPECT_EQ(A::Mbs(g), 0); }},
      {"z lines set bits once", {u"z1", u"z1", u"z3", u"z5"}, [](TJGdata& g) {
         // zN sets bit N - 1, so z1, z3 and z5 give 1, 4 and 16, together 21. The bits are
         // combined, not added: the repeated z1 doesn't make it 22.
         EXPECT_EQ(A::Attr(g), 1 + 4 + 16);
       }},
      {"z6 and z10 are no attribute lines", {u"z6", u"z10", u"z"}, [](TJGdata& g) {
         // z10 must not be taken for z1 with something after it; that would leave 1 here.
         EXPECT_EQ(A::Attr(g), 0);
       }},
      {"pn", {u"pn4"}, [](TJGdata& g) { EXPECT_EQ(A::PtCol(g), 4); }},
      {"lgn joins its fields with one blank", {u"lg3", u"lgnGround   floor\tplan"},
       [](TJGdata& g) { EXPECT_EQ(g.LGrpName[3], u"Ground floor plan"); }},
      {"lyn at group x 16 + layer", {u"lg2", u"ly5", u"lynWalls"}, [](TJGdata& g) {
         EXPECT_EQ(g.LayName[2 * 16 + 5], u"Walls");
       }},
      {"lyn with a trailing blank ends with a blank", {u"lyn A "}, [](TJGdata& g) {
         // A trailing blank yields one more, empty field. The fields are "lyn", "A" and an empty
         // one; cutting off the word and joining the rest with blanks gives nothing, then " A",
         // then " ".
         EXPECT_EQ(g.LayName[0], u" A ");
       }},
  });
}

TEST(ReadRules, GroupingLines) {
  RunCases({
      {"pl opens a polyline and numbers it", {u"pl", u"pl"}, [](TJGdata& g) {
         // The number goes up at the pl line itself, so a second pl takes a new number even though
         // no line was read between the two.
         EXPECT_EQ(A::CrvNo(g), 2);
         EXPECT_TRUE(A::CrvFl(g));
       }},
      {"msg ends the polyline", {u"pl", u"msg"}, [](TJGdata& g) {
         EXPECT_FALSE(A::CrvFl(g));
         EXPECT_TRUE(A::DimFl(g));
       }},
      {"pl ends the dimension group", {u"msg", u"pl"}, [](TJGdata& g) {
         EXPECT_TRUE(A::CrvFl(g));
         EXPECT_FALSE(A::DimFl(g));
       }},
      {"# ends both", {u"msg", u"#"}, [](TJGdata& g) { EXPECT_FALSE(A::DimFl(g)); }},
      {"# after pl", {u"pl", u"#"}, [](TJGdata& g) { EXPECT_FALSE(A::CrvFl(g)); }},
  });
  // Which lines end a polyline: the layer and attribute lines do; names,
  // z lines, points and headers do not.
  const char16_t* kEnding[] = {u"lg1", u"ly1", u"lc1", u"lt1", u"lw1", u"cn$F", u"cn1", u"cc1", u"pn1"};
  // None of these has four fields, so none can slip through to the plain line rule and add an
  // entity.
  const char16_t* kKeeping[] = {u"lgnA", u"lynA", u"z1", u"hp3 1 2", u"hhp3", u"hk 1", u"bz",
                                u"hzs 1 2", u"file=x", u"unknown", u"hs 1"};
  for (const char16_t* line : kEnding) {
    TJGdata g;
    // pl has to come after msg, because msg would itself end the polyline and the check would pass
    // whatever `line` does.
    A::ReadLines(g, u"msg", u"pl", line);
    EXPECT_FALSE(A::CrvFl(g)) << std::string(line, line + 3);
  }
  // Two stores are needed: pl and msg end each other, so a single store can't have a polyline and
  // a dimension group open together.
  for (const char16_t* line : kKeeping) {
    TJGdata g;
    A::ReadLines(g, u"pl", line);
    // The label takes three units from the literal, so an entry needs at least two characters; for
    // "bz" the third unit is the terminating zero.
    EXPECT_TRUE(A::CrvFl(g)) << std::string(line, line + 3);
    TJGdata d;
    A::ReadLines(d, u"msg", line);
    EXPECT_TRUE(A::DimFl(d)) << std::string(line, line + 3);
  }
  // Layer and attribute lines leave a dimension group open.
  for (const char16_t* line : kEnding) {
    TJGdata g;
    A::ReadLines(g, u"msg", line);
    EXPECT_TRUE(A::DimFl(g));
  }
}

TEST(ReadRules, NumberedPoints) {
  RunCases({
      {"hp with ln suffix", {u"hp3ln 1.5 2.5"}, [](TJGdata& g) {
         EXPECT_TRUE(g.IPoints[3].flg);
         EXPECT_EQ(g.IPoints[3].x, 1.5);
         EXPECT_EQ(g.IPoints[3].y, 2.5);
         EXPECT_EQ(g.IPoints[3].sta, 2);
         // Numbered points are counted in IPointN and are not entities, hence EntN stays 0.
         EXPECT_EQ(g.IPointN, 1);
         EXPECT_EQ(g.EntN, 0);
       }},
      {"suffixes - ci ch and none",
       {u"hp5- 1 1", u"hp6ci 1 1", u"hp7ch 1 1", u"hp8 1 1"},
       [](TJGdata& g) {
         // The suffix chooses `sta`: none 0, "-" 1, "ln" 2, "ci" 3, "ch" 4.
         EXPECT_EQ(g.IPoints[5].sta, 1);
         EXPECT_EQ(g.IPoints[6].sta, 3);
         EXPECT_EQ(g.IPoints[7].sta, 4);
         EXPECT_EQ(g.IPoints[8].sta, 0);
         EXPECT_EQ(g.IPointN, 4);
       }},
      {"a later suffix replaces the number text: 9-ch reads \"9-\", no point",
       {u"hp9-ch 1 1"},
       [](TJGdata& g) {
         // Cutting at "ch" leaves "9-", which is not a number and reads as 0, and 0 is outside the
         // accepted range 1 to 99.
         EXPECT_FALSE(g.IPoints[9].flg);
         EXPECT_EQ(g.IPointN, 0);
       }},
      {"numbers 0 and 100 change nothing", {u"hp0 1 2", u"hp100 1 2", u"hpx 1 2"},
       [](TJGdata& g) {
         // Unreadable text such as the "x" of hpx also counts as number 0, so it is turned away by
         // the same range check.
         EXPECT_EQ(g.IPointN, 0);
         EXPECT_FALSE(g.IPoints[0].flg);
       }},
      {"99 is the last", {u"hp99 4 5"}, [](TJGdata& g) { EXPECT_EQ(g.IPoints[99].x, 4); }},
      {"a repeated number overwrites and counts twice", {u"hp4 1 1", u"hp4 2 2"},
       [](TJGdata& g) {
         // IPointN counts accepted lines, not distinct points, so it can exceed the number of
         // entries whose flg is set.
         EXPECT_EQ(g.IPoints[4].x, 2);
         EXPECT_EQ(g.IPointN, 2);
       }},
      {"hp with too few fields falls through", {u"hp4 1"}, [](TJGdata& g) {
         EXPECT_EQ(g.IPointN, 0);
       }},
      {"hp with four fields is a point, not a line", {u"hp4 1 2 3"}, [](TJGdata& g) {
         // The hp rule takes extra fields and comes before the plain line rule, which would
         // otherwise claim these four fields.
         EXPECT_EQ(g.IPointN, 1);
         EXPECT_EQ(g.EntLineN, 0);
       }},
      {"hhp with ci suffix", {u"hhp12ci"}, [](TJGdata& g) { EXPECT_EQ(A::IPNo(g), 12); }},
      {"hhp plain and with ln, ch", {u"hhp7"}, [](TJGdata& g) { EXPECT_EQ(A::IPNo(g), 7); }},
      {"hhp with ln", {u"hhp34ln"}, [](TJGdata& g) { EXPECT_EQ(A::IPNo(g), 34); }},
      {"hhp with ch and more", {u"hhp5chx 9"}, [](TJGdata& g) { EXPECT_EQ(A::IPNo(g), 5); }},
      {"hhp without a number", {u"hhp7", u"hhp"}, [](TJGdata& g) { EXPECT_EQ(A::IPNo(g), 0); }},
  });
}

// A line whose word fits a rule but whose field count does not goes on to
// the later rules: with four fields it is a plain line.
TEST(ReadRules, FieldCountFallThrough) {
  // `x1` matters just for rows with isLine set; it is the first field read as a number.
  struct Case {
    const char16_t* line;
    bool isLine;
    double x1;
  };
  // Words such as hs or hn need another field count, so four fields drop through and become a
  // line. Words such as hk, hzs or lg accept surplus fields and use the line up. A trailing blank
  // counts as a field: "ci 1 2 3 " has five and "hn 1 2 3 4 " six, so neither matches its own rule
  // or the plain line.
  const Case kCases[] = {
      {u"hs 1 2 3", true, 0},    {u"hn 1 2 3", true, 0},     {u"hrgb 1 2 3", true, 0},
      {u"hcw 1 2 3", true, 0},   {u"pt 1 2 3", true, 0},     {u"sl 1 2 3", true, 0},
      {u"ch 1 2 3", true, 0},    {u"sc 1 2 3", true, 0},     {u"so 1 2 3", true, 0},
      {u"xyz 1 2 3", true, 0},   {u"12 1 2 3", true, 12},    {u"-1.5 1 2 3", true, -1.5},
      {u"hk 1 2 3", false, 0},   {u"hzs 1 2 3", false, 0},   {u"BL 1 2 3", false, 0},
      {u"ci 1 2 3", false, 0},   {u"lg1 2 3 4", false, 0},   {u"z1 1 2 3", false, 0},
      {u"pl 1 2 3", false, 0},   {u"# 1 2 3", false, 0},     {u"file=a b c d", false, 0},
      {u"ci 1 2 3 ", false, 0},  {u"1 2 3", false, 0},       {u"1 2 3 4 5", false, 0},
      {u"hk", false, 0},         {u"hn 1 2 3 4 ", false, 0},
  };
  for (const Case& c : kCases) {
    TJGdata g;
    A::ReadTempLine(g, c.line);
    const std::u16string w(c.line);
    SCOPED_TRACE(std::string(w.begin(), w.end()));
    // ASSERT rather than EXPECT, because the checks below index EntLine[0], which must exist.
    ASSERT_EQ(g.EntLineN, c.isLine ? 1 : 0);
    if (c.isLine) {
      EXPECT_EQ(g.EntLine[0].x1, c.x1);
      EXPECT_EQ(g.EntLine[0].y1, 1);
      EXPECT_EQ(g.EntLine[0].x2, 2);
      EXPECT_EQ(g.EntLine[0].y2, 3);
    }
  }
}

TEST(ReadRules, BlankLinesChangeNothing) {
  TJGdata g;
  A::ReadLines(g, u"", u"   ", u"\t", u"\"", u" \" ");
  EXPECT_EQ(g.EntN, 0);
  // A line of a quote and blanks is one field of blanks: no rule names it.
  EXPECT_TRUE(A::FlgCol(g));
}

}  // namespace
