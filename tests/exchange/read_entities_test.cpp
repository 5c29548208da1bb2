// Entity lines: the record each line makes, its attributes and index entry,
// polylines, dimension groups and the reduction of solids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/kinds.h"
#include "tests/exchange/test_access.h"

namespace {

using A = TJGdataTestAccess;

// The index as (kind, position) pairs.
std::vector<std::pair<int32_t, int32_t>> Index(const TJGdata& g) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t i = 0; i < g.EntN; ++i) out.emplace_back(g.EntNo[i].yn, g.EntNo[i].no);
  return out;
}

// One store reads all twelve entity lines, so the test checks each record and also that the kinds
// do not disturb each other. The values on each line mostly differ, so two fields read in the
// wrong order would show.
TEST(ReadEntities, EachKindMakesItsRecordAndIndexEntry) {
  TJGdata g;
  // State lines must come before the entities, because a record takes the state in force when its
  // own line is read. The second "lc" replaces lc3, so the pen colour below is 10, and its second
  // number, 65280, reaches the solids as their Color.
  A::ReadLines(g, u"lg1", u"ly2", u"lc3", u"lt4", u"lw5", u"pn6", u"lc10 65280",
               u"ci 1 2 3",                        // circle
               u"ci 1 2 3 10 20 0.5 30",           // arc
               u"ch 1 2 3 4 \"hello world",        // text
               u"pt 7 8",                          // point
               u"pt 7 8 2 45 3",                   // marker
               u"BL 5 6 door",                     // block
               u"sl 0 0 1 1",                      // solid of two points
               u"sc 1 2 3 0.5 10 20 30 4",         // sc
               u"se 1 2 3 0.5 10 20 30 5",         // se
               u"so 1 2 3 0.5 10 20 30 0.25",      // so
               u"sg 1 2 3 0.5 10 20 30 0.75",      // sg
               u"9 8 7 6");                        // line
  // Each kind has an array of its own, so every position here is 0 and only the kind tells the
  // entries apart. The order is that of the lines in the input, which is why the plain line comes
  // last.
  EXPECT_EQ(Index(g), (std::vector<std::pair<int32_t, int32_t>>{
                          {kYnCirc, 0}, {kYnArc, 0}, {kYnText, 0}, {kYnPnt, 0}, {kYnMark, 0},
                          {kYnBlk, 0}, {kYnSld2, 0}, {kYnSldC, 0}, {kYnSldE, 0}, {kYnSldO, 0},
                          {kYnSldG, 0}, {kYnLine, 0}}));
  EXPECT_EQ(StoreInvariantBreak(g), "");

  const TJwwEntCircle& c = g.EntCirc[0];
  EXPECT_EQ(c.att, (TJwwEntAttr{.LGrp = 1, .Lay = 2, .Col = 10, .Ltp = 4, .Wid = 5}));
  EXPECT_EQ(c.cx, 1);
  EXPECT_EQ(c.cy, 2);
  EXPECT_EQ(c.cr, 3);

  const TJwwEntArc& a = g.EntArc[0];
  // The arc's four numbers after the radius are sa, ea, he and ka, here 10, 20, 0.5 and 30. The
  // solids further down send he and ka first, so the two orders must not be swapped.
  EXPECT_EQ(a.sa, 10);
  EXPECT_EQ(a.ea, 20);
  EXPECT_EQ(a.he, 0.5);
  EXPECT_EQ(a.ka, 30);

  const TJwwEntText& t = g.EntText[0];
  EXPECT_EQ(t.no, 0);
  EXPECT_EQ(t.x2, 3);
  EXPECT_EQ(t.y2, 4);
  EXPECT_EQ(t.st, u"hello world");
  // No line above sets a font, so this is the font that a new store starts with.
  EXPECT_EQ(t.fo, u"<\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF>");

  EXPECT_EQ(g.EntPnt[0].att.Col, 6);  // the point colour, not the pen colour
  EXPECT_EQ(g.EntPnt[0].px, 7);
  EXPECT_EQ(g.EntPnt[0].py, 8);
  const TJwwEntMark& m = g.EntMark[0];
  EXPECT_EQ(m.att.Col, 6);
  EXPECT_EQ(m.bai, 2);
  EXPECT_EQ(m.ang, 45);
  EXPECT_EQ(m.cod, 3);

  EXPECT_EQ(g.EntBlk[0].nam, u"door");
  EXPECT_EQ(g.EntBlk[0].px, 5);

  EXPECT_EQ(g.EntSld2[0].Color, 65280);
  EXPECT_EQ(g.EntSld2[0].att.Col, 10);
  EXPECT_EQ(g.EntSld2[0].x2, 1);

  // Both kinds use the same record type, so one loop checks the fields they share. After the
  // radius come he, ka, sa and da: 0.5, 10, 20 and 30. The last number is fl, which differs
  // between the two lines and is checked apart.
  for (const TJwwEntSldC* s : {&g.EntSldC[0], &g.EntSldE[0]}) {
    EXPECT_EQ(s->Color, 65280);
    EXPECT_EQ(s->cx, 1);
    EXPECT_EQ(s->he, 0.5);
    EXPECT_EQ(s->ka, 10);
    EXPECT_EQ(s->sa, 20);
    EXPECT_EQ(s->da, 30);
  }
  EXPECT_EQ(g.EntSldC[0].fl, 4);
  EXPECT_EQ(g.EntSldE[0].fl, 5);
  // For these two kinds the eighth number is ri, where "sc" and "se" have fl.
  EXPECT_EQ(g.EntSldO[0].ri, 0.25);
  EXPECT_EQ(g.EntSldG[0].ri, 0.75);
  EXPECT_EQ(g.EntSldG[0].Color, 65280);

  const TJwwEntLine& l = g.EntLine[0];
  EXPECT_EQ(l.CrvNo, 0);
  EXPECT_EQ(l.x1, 9);
  EXPECT_EQ(l.y1, 8);
  EXPECT_EQ(l.x2, 7);
  EXPECT_EQ(l.y2, 6);
}

// The number of fields decides whether a word makes an entity and which one. With "ci", three
// numbers make a circle, four to six make nothing, and seven or more make an arc whose surplus is
// ignored. "pt 1 2 3" has the four fields of a plain line and becomes one. Words are
// case-sensitive: "ch" makes a text, "CH" nothing.
TEST(ReadEntities, FieldCountsOfEntityWords) {
  struct Case {
    const char16_t* line;
    int32_t kind;  // 0: nothing
  };
  const Case kCases[] = {
      {u"ci 1 2 3", kYnCirc},          {u"ci 1 2 3 4", 0},
      {u"ci 1 2 3 4 5", 0},            {u"ci 1 2 3 4 5 6", 0},
      {u"ci 1 2 3 4 5 6 7", kYnArc},   {u"ci 1 2 3 4 5 6 7 8 9", kYnArc},
      {u"pt 1 2", kYnPnt},             {u"pt 1 2 3", kYnLine},
      {u"pt 1 2 3 4", 0},              {u"pt 1 2 3 4 5", kYnMark},
      {u"pt 1", 0},                    {u"BL 1 2", 0},
      {u"BL 1 2 x", kYnBlk},           {u"sl 1 2 3 4", kYnSld2},
      {u"sl 1 2 3 4 5", 0},            {u"sl 1 2 3 4 5 6", kYnSld3},
      {u"sl 1 2 3 4 5 6 7", 0},        {u"sl 1 2 3 4 5 6 7 8", kYnSld4},
      {u"sl 1 2 3 4 5 6 7 8 9", kYnSld4},
      {u"sc 1 2 3 4 5 6 7", 0},        {u"sc 1 2 3 4 5 6 7 8", kYnSldC},
      {u"se 1 2 3 4 5 6 7 8", kYnSldE}, {u"so 1 2 3 4 5 6 7 8", kYnSldO},
      {u"sg 1 2 3 4 5 6 7 8", kYnSldG}, {u"ch 1 2 3 4", 0},
      {u"ch 1 2 3 4 x", kYnText},      {u"c2 1 2 3 4 x", kYnText},
      {u"cx 1 2 3 4 x", 0},            {u"CH 1 2 3 4 x", 0},
  };
  for (const Case& c : kCases) {
    TJGdata g;
    A::ReadTempLine(g, c.line);
    // The trace needs a narrow string. Copying unit by unit keeps the text intact only because
    // every line in the table is ASCII.
    const std::u16string w(c.line);
    SCOPED_TRACE(std::string(w.begin(), w.end()));
    if (c.kind == 0) {
      EXPECT_EQ(g.EntN, 0);
    } else {
      // This has to be an ASSERT, since the next line reads the first index entry, which exists
      // only if something was stored.
      ASSERT_EQ(g.EntN, 1);
      EXPECT_EQ(g.EntNo[0].yn, c.kind);
    }
  }
}

TEST(ReadEntities, TextCodesSizesAndColours) {
  // The position of a word in this array is the code expected in the text's no, from 0 for "ch" to
  // 9 for "c2". Reordering the array breaks the test.
  const char16_t* kWords[] = {u"ch", u"cv", u"cs", u"cr", u"co", u"cp", u"ct", u"ck", u"cz", u"c2"};
  for (int32_t no = 0; no < 10; ++no) {
    TJGdata g;
    A::ReadTempLine(g, std::u16string(kWords[no]) + u" 0 0 1 0 x");
    ASSERT_EQ(g.EntTextN, 1);
    EXPECT_EQ(g.EntText[0].no, no);
  }

  TJGdata g;
  // Each of the first four lines fills one column of the table of text kinds, with ten values for
  // kinds 1 to 10. Only the third value differs from 1, so cn3 must give width 4, height 4,
  // spacing 0.5 and colour 5. Later, cn0 brings its own four values: 6, 7, 0.25 and 8.
  A::ReadLines(g, u"hcw 1 1 4 1 1 1 1 1 1 1", u"hch 1 1 4 1 1 1 1 1 1 1",
               u"hcd 1 1 0.5 1 1 1 1 1 1 1", u"hcc 1 1 5 1 1 1 1 1 1 1", u"lc7", u"cn3", u"cc4",
               u"cn\"$MS Mincho", u"ch 1 2 3 4 first word only", u"cn0 6 7 0.25 8",
               u"cr 1 2 3 4 \"  free size", u"cn11", u"co 0 0 0 0 x");
  ASSERT_EQ(g.EntTextN, 3);
  const TJwwEntText& kind3 = g.EntText[0];
  EXPECT_EQ(kind3.cn, 3);
  EXPECT_EQ(kind3.cc, 4);
  EXPECT_EQ(kind3.mw, 4);
  EXPECT_EQ(kind3.mh, 4);
  EXPECT_EQ(kind3.md, 0.5);
  EXPECT_EQ(kind3.att.Col, 5);  // the text kind's colour, not pen colour 7
  EXPECT_EQ(kind3.fo, u"MS Mincho");
  // Without a quote the text is a single field and ends at the first blank, so "word only" is
  // lost. The next text starts with a quote and keeps even its leading blanks.
  EXPECT_EQ(kind3.st, u"first");
  const TJwwEntText& free = g.EntText[1];
  EXPECT_EQ(free.cn, 0);
  EXPECT_EQ(free.mw, 6);
  EXPECT_EQ(free.mh, 7);
  EXPECT_EQ(free.md, 0.25);
  EXPECT_EQ(free.att.Col, 8);
  EXPECT_EQ(free.st, u"  free size");
  // A text kind outside 1..10 takes the free size as well.
  EXPECT_EQ(g.EntText[2].cn, 11);
  // The size and colour given with cn0 stay in the store after cn11, so the third text still gets
  // width 6 and colour 8.
  EXPECT_EQ(g.EntText[2].mw, 6);
  EXPECT_EQ(g.EntText[2].att.Col, 8);
}

// The number after "z" selects a bit: z1 gives 1, z2 gives 2, z3 gives 4. Bits are combined, not
// added, so z1 twice and z3 make 5, not 6. The first circle uses up both the bits and the point
// number, and the second starts again from zero.
TEST(ReadEntities, AttributeBitsAndPointNumbersCoverOneEntity) {
  TJGdata g;
  A::ReadLines(g, u"z1", u"z1", u"z3", u"hhp7", u"ci 0 0 1", u"ci 0 0 2", u"z2", u"1 2 3 4",
               u"0 0 1 1");
  EXPECT_EQ(g.EntCirc[0].att.Attr, 5);
  EXPECT_EQ(g.EntCirc[0].att.IPNo, 7);
  EXPECT_EQ(g.EntCirc[1].att.Attr, 0);
  EXPECT_EQ(g.EntCirc[1].att.IPNo, 0);
  EXPECT_EQ(g.EntLine[0].att.Attr, 2);
  EXPECT_EQ(g.EntLine[1].att.Attr, 0);
}

TEST(ReadEntities, Polylines) {
  {
    TJGdata g;
    // "pl" gives the lines that follow a common number, the first being 1. The "#" line closes the
    // polyline, so the last line gets 0, which means no polyline.
    A::ReadLines(g, u"pl", u"0 0 1 0", u"1 0 1 1", u"1 1 0 1", u"#", u"5 5 6 6");
    ASSERT_EQ(g.EntLineN, 4);
    EXPECT_EQ(g.EntLine[0].CrvNo, 1);
    EXPECT_EQ(g.EntLine[1].CrvNo, 1);
    EXPECT_EQ(g.EntLine[2].CrvNo, 1);
    EXPECT_EQ(g.EntLine[3].CrvNo, 0);
  }
  {
    TJGdata g;
    // A change of pen colour ends the polyline. The line after it is still stored, but with number
    // 0.
    A::ReadLines(g, u"pl", u"0 0 1 0", u"lc2", u"1 0 1 1");
    EXPECT_EQ(g.EntLine[0].CrvNo, 1);
    EXPECT_EQ(g.EntLine[1].CrvNo, 0);
  }
  {
    TJGdata g;
    // An attribute line such as z1 leaves the polyline open, unlike "lc". A second "pl" starts a
    // new number without an explicit end of the first.
    A::ReadLines(g, u"pl", u"0 0 1 0", u"z1", u"1 0 1 1", u"pl", u"2 2 3 3", u"ci 0 0 1",
                 u"4 4 5 5");
    EXPECT_EQ(g.EntLine[0].CrvNo, 1);
    EXPECT_EQ(g.EntLine[1].CrvNo, 1);
    EXPECT_EQ(g.EntLine[1].att.Attr, 1);
    EXPECT_EQ(g.EntLine[2].CrvNo, 2);
    EXPECT_EQ(g.EntLine[3].CrvNo, 0);  // the circle ended the polyline
  }
}

TEST(ReadEntities, DimensionGroups) {
  {
    // The dimension line keeps the colour before "lc"; the dimension the new one.
    TJGdata g;
    // After "msg" the plain line is held back instead of being stored, and "cs" joins it with its
    // text into one dimension. That is why the store ends with no line and a single index entry.
    A::ReadLines(g, u"lc2", u"msg", u"0 0 10 0", u"lc4", u"cs 5 1 6 1 \"10");
    EXPECT_EQ(g.EntLineN, 0);
    ASSERT_EQ(g.EntDimN, 1);
    ASSERT_EQ(g.EntN, 1);
    EXPECT_EQ(g.EntNo[0].yn, kYnDim);
    const TJwwEntDim& d = g.EntDim[0];
    EXPECT_EQ(d.att.Col, 4);
    EXPECT_EQ(d.lin.att.Col, 2);
    EXPECT_EQ(d.lin.x2, 10);
    EXPECT_EQ(d.lin.CrvNo, 0);
    EXPECT_EQ(d.txt.no, 2);
    EXPECT_EQ(d.txt.st, u"10");
    EXPECT_EQ(d.txt.x1, 5);
    EXPECT_EQ(d.txt.att.Col, 2);  // text kind 1's colour
    EXPECT_FALSE(A::DimFl(g));
  }
  {
    // Another text word ends the group as an ordinary text; the line is dropped.
    TJGdata g;
    A::ReadLines(g, u"msg", u"0 0 10 0", u"ch 5 1 6 1 x", u"cs 0 0 1 0 y");
    EXPECT_EQ(g.EntLineN, 0);
    EXPECT_EQ(g.EntDimN, 0);
    ASSERT_EQ(g.EntTextN, 2);
    EXPECT_EQ(g.EntText[0].no, 0);
    EXPECT_EQ(g.EntText[1].no, 2);  // "cs" outside a group is a text
  }
  {
    // Without a plain line, the dimension takes whatever EntSunLine holds.
    TJGdata g;
    A::ReadLines(g, u"msg", u"cs 0 0 1 0 x");
    ASSERT_EQ(g.EntDimN, 1);
    EXPECT_EQ(g.EntDim[0].lin.x1, 0);
    EXPECT_EQ(g.EntDim[0].lin.x2, 1);
    EXPECT_EQ(g.EntDim[0].lin.att.Col, 1);
  }
  {
    // A later plain line replaces the dimension line; attribute lines keep
    // the group; "pl" ends it.
    TJGdata g;
    // The second plain line takes z1 and hhp3 with it, so the dimension itself has Attr 0, while
    // lg3 comes later and reaches only the dimension. In the second group "pl" discards the held
    // line, so the last "cs" becomes an ordinary text: one dimension, one text, no line.
    A::ReadLines(g, u"msg", u"0 0 1 0", u"z1", u"hhp3", u"0 0 2 0", u"lg3", u"cs 0 0 1 0 x",
                 u"msg", u"0 0 3 0", u"pl", u"cs 0 0 1 0 y");
    ASSERT_EQ(g.EntDimN, 1);
    EXPECT_EQ(g.EntDim[0].lin.x2, 2);
    EXPECT_EQ(g.EntDim[0].lin.att.Attr, 1);
    EXPECT_EQ(g.EntDim[0].lin.att.IPNo, 3);
    EXPECT_EQ(g.EntDim[0].att.Attr, 0);  // the dimension line used up z1
    EXPECT_EQ(g.EntDim[0].att.LGrp, 3);
    EXPECT_EQ(g.EntTextN, 1);
    EXPECT_EQ(g.EntLineN, 0);
  }
}

// Corners that coincide with an earlier one are dropped and the rest keep their order; the number
// left decides the kind. With P3 = P1 in a four-cornered solid, P1, P2 and P4 remain and make a
// solid of three points. The counts in the case names include the word "sl", so "seven" means six
// coordinates.
TEST(ReadEntities, SolidsWithRepeatedCornersAreReduced) {
  struct Case {
    const char* what;
    const char16_t* line;
    int32_t kind;
    std::vector<double> corners;
  };
  const Case kCases[] = {
      {"five fields", u"sl 0 0 1 1", kYnSld2, {0, 0, 1, 1}},
      {"seven, P1 = P2", u"sl 0 0 0 0 2 2", kYnSld2, {0, 0, 2, 2}},
      {"seven, P2 = P3", u"sl 0 0 1 1 1 1", kYnSld2, {0, 0, 1, 1}},
      {"seven, distinct", u"sl 0 0 1 0 1 1", kYnSld3, {0, 0, 1, 0, 1, 1}},
      {"nine, P1 = P2 = P3", u"sl 0 0 0 0 0 0 3 3", kYnSld2, {0, 0, 3, 3}},
      {"nine, P2 = P3 = P4", u"sl 0 0 1 1 1 1 1 1", kYnSld2, {0, 0, 1, 1}},
      {"nine, P1 = P2 and P3 = P4", u"sl 0 0 0 0 2 2 2 2", kYnSld2, {0, 0, 2, 2}},
      {"nine, P4 = P1", u"sl 0 0 1 0 1 1 0 0", kYnSld3, {0, 0, 1, 0, 1, 1}},
      {"nine, P4 = P2", u"sl 0 0 1 0 1 1 1 0", kYnSld3, {0, 0, 1, 0, 1, 1}},
      {"nine, P4 = P3", u"sl 0 0 1 0 1 1 1 1", kYnSld3, {0, 0, 1, 0, 1, 1}},
      {"nine, P3 = P1", u"sl 0 0 1 0 0 0 0 1", kYnSld3, {0, 0, 1, 0, 0, 1}},
      {"nine, P3 = P2", u"sl 0 0 1 0 1 0 0 1", kYnSld3, {0, 0, 1, 0, 0, 1}},
      {"nine, P2 = P1", u"sl 0 0 0 0 1 0 1 1", kYnSld3, {0, 0, 1, 0, 1, 1}},
      {"nine, distinct", u"sl 0 0 1 0 1 1 0 1", kYnSld4, {0, 0, 1, 0, 1, 1, 0, 1}},
      {"1e-12 apart coincide", u"sl 0 0 1e-12 -1e-12 1 1", kYnSld2, {0, 0, 1, 1}},
      {"2e-12 apart do not", u"sl 0 0 2e-12 0 1 1", kYnSld3, {0, 0, 2e-12, 0, 1, 1}},
      {"fields after the eighth ignored", u"sl 0 0 1 0 1 1 0 1 9 9", kYnSld4,
       {0, 0, 1, 0, 1, 1, 0, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TJGdata g;
    // The fill colour is set first to show that it survives the reduction, whichever of the three
    // record types the solid ends in.
    A::ReadLines(g, u"lc10 123", c.line);
    ASSERT_EQ(g.EntN, 1);
    ASSERT_EQ(g.EntNo[0].yn, c.kind);
    std::vector<double> got;
    if (c.kind == kYnSld2) {
      const auto& s = g.EntSld2[0];
      got = {s.x1, s.y1, s.x2, s.y2};
      EXPECT_EQ(s.Color, 123);
    } else if (c.kind == kYnSld3) {
      const auto& s = g.EntSld3[0];
      got = {s.x1, s.y1, s.x2, s.y2, s.x3, s.y3};
      EXPECT_EQ(s.Color, 123);
    } else {
      const auto& s = g.EntSld4[0];
      got = {s.x1, s.y1, s.x2, s.y2, s.x3, s.y3, s.x4, s.y4};
      EXPECT_EQ(s.Color, 123);
    }
    // Exact comparison is right here, because corners are kept or dropped but never averaged. For
    // the pair 1e-12 apart, the expected 0, 0 also proves that the first point of the pair stays.
    EXPECT_EQ(got, c.corners);
  }
}

TEST(ReadEntities, EntityLinesEndGroupsAndUseUpTheirState) {
  // Plain lines and "cs" are absent because they do not simply end a group: a plain line continues
  // a polyline or is held for a dimension, and "cs" completes a dimension.
  const char16_t* kEntities[] = {u"ci 0 0 1",         u"ci 0 0 1 0 90 1 0", u"ch 0 0 1 0 x",
                                 u"pt 0 0",           u"pt 0 0 1 0 1",      u"BL 0 0 b",
                                 u"sl 0 0 1 1",       u"sl 0 0 1 0 1 1",    u"sl 0 0 1 0 1 1 0 1",
                                 u"sc 0 0 1 1 0 0 90 1", u"se 0 0 1 1 0 0 90 1",
                                 u"so 0 0 1 1 0 0 90 1", u"sg 0 0 1 1 0 0 90 1"};
  for (const char16_t* line : kEntities) {
    for (const char16_t* group : {u"pl", u"msg"}) {
      TJGdata g;
      A::ReadLines(g, group, u"z4", u"hhp5", line);
      const std::u16string w(line);
      SCOPED_TRACE(std::string(w.begin(), w.end()));
      EXPECT_EQ(g.EntN, 1);
      EXPECT_EQ(A::Attr(g), 0);
      EXPECT_EQ(A::IPNo(g), 0);
      EXPECT_FALSE(A::CrvFl(g));
      EXPECT_FALSE(A::DimFl(g));
      // Records of different kinds are different types, so a generic lambda copies out the att
      // they have in common. Its values are checked after the visit.
      TJwwEntAttr at;
      // The record took the state: find it through the index.
      ASSERT_TRUE(VisitEntity(g, g.EntNo[0], [&at](auto, const auto& r) { at = r.att; }));
      // z4 sets the fourth bit, hence 8. Together with the zeros checked above, this shows that
      // the state moved into the record.
      EXPECT_EQ(at.Attr, 8);
      EXPECT_EQ(at.IPNo, 5);
    }
  }
}

}  // namespace
