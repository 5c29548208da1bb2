// Adding entities: the working-attribute setters with their clamps, every
// adder in both overloads, the rejections, and the growth of the lists.
#include <gtest/gtest.h>

#include <string>

#include "exchange/JwwGaibu.h"
#include "tests/exchange/reply_util.h"
#include "tests/exchange/test_access.h"

namespace {

using A = TJGdataTestAccess;
using reply_test::U;

// Drives a TJGdata through its setters and adders, then reads back the public lists and, through
// TJGdataTestAccess, the working attributes. A setter stores its value, replaces it or takes the
// drawing's from a Cur field; the short form of an adder builds its record from these working
// attributes. An accepted entity enters the list of its kind and EntNo, while a rejected one
// leaves the counts alone, so the tests mix both and check the totals.
TEST(Setters, ValuesAndClamps) {
  TJGdata g;
  g.S_Init();
  g.CurWid = 6;
  // -1 asks for the drawing's width, so CurWid must be set before the call. A value over the limit
  // of 30000 gives 0, not the limit.
  g.A_Wid(-1);
  EXPECT_EQ(A::Wid(g), 6);
  g.A_Wid(30001);
  EXPECT_EQ(A::Wid(g), 0);
  g.A_Wid(30000);
  EXPECT_EQ(A::Wid(g), 30000);

  // 24 is 16 + 8 and comes back as 16, while 9, which is 8 + 1, is kept; 32 falls to 0.
  g.A_Attr(24);
  EXPECT_EQ(A::Attr(g), 16);
  g.A_Attr(9);
  EXPECT_EQ(A::Attr(g), 9);
  g.A_Attr(32);
  EXPECT_EQ(A::Attr(g), 0);

  // With 1 as second argument, 12 is stored as 103 and aCol receives 65280; with 0 the number is
  // stored as given and aCol returns to 0.
  g.A_Col(12, 1);
  EXPECT_EQ(A::Col(g), 103);
  EXPECT_EQ(g.aCol, 65280);
  g.A_Col(10, 0);
  EXPECT_EQ(A::Col(g), 10);
  EXPECT_EQ(g.aCol, 0);

  g.A_SCol(255);
  EXPECT_EQ(A::SlCol(g), 255);
  EXPECT_EQ(g.aSCol, 255);
  // One component over 255 turns the whole colour to 0. Red is the lowest byte, so 1, 2, 3 pack to
  // 1 + 512 + 196608 = 197121. The 16777216 below is one past the largest 24-bit value.
  g.A_SColRGB(300, 0, 0);
  EXPECT_EQ(A::SlCol(g), 0);
  EXPECT_EQ(g.aSCol, 0);
  g.A_SColRGB(1, 2, 3);
  EXPECT_EQ(g.aSCol, 1 + 2 * 256 + 3 * 65536);
  g.A_SCol(16777216);
  EXPECT_EQ(g.aSCol, 0);
  EXPECT_EQ(A::Col(g), 10);  // the solid colour never changes the pen colour

  g.A_Mbs(9);
  EXPECT_EQ(A::Mbs(g), 0);
  g.A_Mbs(8);
  EXPECT_EQ(A::Mbs(g), 8);

  g.CurFont = U("<ＭＳ 明朝>");
  g.A_Font(u"<>");
  EXPECT_EQ(A::Font(g), U("<ＭＳ 明朝>"));
  g.A_Font(u"Arial");
  EXPECT_EQ(A::Font(g), u"Arial");
  g.A_Font(u"");
  EXPECT_EQ(A::Font(g), U("<ＭＳ 明朝>"));

  g.CurLtp = 4;
  // 0 takes the drawing's line type, here 4, while 19 is stored as 31. The layer setters below
  // keep even 20 and -3 as given.
  g.A_Ltp(0, 1);
  EXPECT_EQ(A::Ltp(g), 4);
  g.A_Ltp(19, 1);
  EXPECT_EQ(A::Ltp(g), 31);
  g.A_PCol(3, 1);
  EXPECT_EQ(A::PtCol(g), 3);
  EXPECT_EQ(g.aCol, 192 * 256);
  g.A_LGrp(20);
  g.A_Lay(-3);
  EXPECT_EQ(A::LGrp(g), 20);
  EXPECT_EQ(A::Lay(g), -3);

  // Setters change no force flag.
  EXPECT_TRUE(A::FlgCol(g));
  EXPECT_TRUE(A::FlgLGrp(g));
}

TEST(Setters, TextKindFromDrawing) {
  TJGdata g;
  g.CurMjs = 0;
  g.CurMjsW = 4.5;
  g.CurMjsH = 5.5;
  g.CurMjsD = 0.5;
  g.CurMjsC = 7;
  // Kind 11 falls back to CurMjs. As that is 0, the free size, the drawing's sizes and colour
  // replace the arguments too: the width becomes 4.5, not 1.0.
  g.A_Mjs(11, 1.0, 1.0, 0.0, 5, 0);
  EXPECT_EQ(A::Mjs(g), 0);
  EXPECT_EQ(A::MjsW(g), 4.5);
  EXPECT_EQ(A::MjsH(g), 5.5);
  EXPECT_EQ(A::MjsD(g), 0.5);
  EXPECT_EQ(A::MjsC(g), 7);
  g.CurMjs = 4;
  g.A_Mjs(-1, 1.0, 2.0, 3.0, 12, 1);  // kind from the drawing, size stored as given
  EXPECT_EQ(A::Mjs(g), 4);
  EXPECT_EQ(A::MjsW(g), 1.0);
  EXPECT_EQ(A::MjsC(g), 103);
  EXPECT_EQ(g.aCol, 65280);
}

// Directly after S_Init the working attributes are S_Init's, not the drawing's.
TEST(Adders, LineTakesWorkingAttributes) {
  TJGdata g;
  g.CurLGrp = 5;
  g.CurCol = 7;
  g.S_Init();
  // A line of zero length is rejected, while the length 1e-10 below is still accepted.
  g.A_Line(1, 1, 1, 1);
  EXPECT_EQ(g.EntN, 0);
  EXPECT_EQ(g.EntLineN, 0);
  g.A_Attr(4);
  g.A_Line(0, 0, 10, 0);
  g.A_Line(0, 0, 0, 1e-10);
  ASSERT_EQ(g.EntLineN, 2);
  ASSERT_EQ(g.EntN, 2);
  const TJwwEntLine& r = g.EntLine[0];
  EXPECT_EQ(r.att, (TJwwEntAttr{.Col = 1, .Ltp = 1, .Attr = 4}));
  EXPECT_EQ(r.CrvNo, 0);
  EXPECT_EQ(r.x2, 10);
  EXPECT_EQ(g.EntLine[1].att.Attr, 4);  // flags stay until set again
  // EntNo records the order of adding across all kinds: yn tells the list and no the position in
  // it.
  EXPECT_EQ(g.EntNo[1].yn, kYnLine);
  EXPECT_EQ(g.EntNo[1].no, 1);
}

TEST(Adders, PointsMarkersCirclesArcs) {
  TJGdata g;
  g.S_Init();
  g.A_PCol(6, 0);
  g.A_Col(3, 0);
  g.A_Ten(1, 2);
  // Markers share the point colour 6, not the pen colour 3. A bai of 0 is stored as 1 and the code
  // 12 as -3, while 2 and -7 are kept.
  g.A_Mark(0, 0, 0, 30, 12);
  g.A_Mark(0, 0, 2, 30, -7);
  ASSERT_EQ(g.EntPntN, 1);
  EXPECT_EQ(g.EntPnt[0].att.Col, 6);
  ASSERT_EQ(g.EntMarkN, 2);
  EXPECT_EQ(g.EntMark[0].bai, 1);
  EXPECT_EQ(g.EntMark[0].cod, -3);
  EXPECT_EQ(g.EntMark[0].att.Col, 6);
  EXPECT_EQ(g.EntMark[1].bai, 2);
  EXPECT_EQ(g.EntMark[1].cod, -7);

  g.A_Circle(0, 0, 1e-10);
  g.A_Circle(0, 0, 2e-10);
  EXPECT_EQ(g.EntCircN, 1);
  g.A_Arc(0, 0, 1e-10, 0, 90, 1, 0);
  // he = 0 is stored as 1 here, whereas A_SolidC rejects it.
  g.A_Arc(1, 2, 3, 10, 20, 0, 45);
  ASSERT_EQ(g.EntArcN, 1);
  EXPECT_EQ(g.EntArc[0].he, 1);
  EXPECT_EQ(g.EntArc[0].ka, 45);
  EXPECT_EQ(g.EntArc[0].att.Col, 3);
  EXPECT_EQ(g.EntN, 5);
}

TEST(Adders, TextsAndDimensions) {
  TJGdata g;
  g.S_Init();
  // Rejected because start and end coincide; the next call because its text is only spaces. The
  // accepted " A " keeps its spaces, and its number 12 becomes 0.
  g.A_Text(3, 0, 0, 0, 0, u"A");
  g.A_Text(12, 0, 0, 5, 0, u"  ");
  EXPECT_EQ(g.EntTextN, 0);
  g.A_Text(12, 0, 0, 5, 0, u" A ");
  ASSERT_EQ(g.EntTextN, 1);
  EXPECT_EQ(g.EntText[0].no, 0);
  EXPECT_EQ(g.EntText[0].st, u" A ");
  EXPECT_EQ(g.EntText[0].cn, 1);
  EXPECT_EQ(g.EntText[0].att.Col, 2);  // text kind 1's colour
  EXPECT_EQ(g.EntText[0].fo, U("<ＭＳ ゴシック>"));

  // Working text kind 3: its size and colour, whatever the pen colour.
  g.Mojisyu[3] = {4, 4, 0.5, 5};
  // The sizes and colour 9 passed here do not reach the text: for kind 3 they come from
  // Mojisyu[3].
  g.A_Mjs(3, 9, 9, 9, 9, 0);
  g.A_Col(7, 0);
  g.A_Mbs(4);
  g.A_Text(9, 1, 1, 2, 0, U("図面"));
  ASSERT_EQ(g.EntTextN, 2);
  const TJwwEntText& t = g.EntText[1];
  EXPECT_EQ(t.no, 9);
  EXPECT_EQ(t.mw, 4);
  EXPECT_EQ(t.mh, 4);
  EXPECT_EQ(t.md, 0.5);
  EXPECT_EQ(t.att.Col, 5);
  EXPECT_EQ(t.cc, 4);
  EXPECT_EQ(t.cn, 3);

  // Free size: the working free size and colour.
  g.A_Mjs(0, 1.5, 2.5, 0.25, 8, 0);
  g.A_Text(1, 0, 0, 1, 0, u"f");
  EXPECT_EQ(g.EntText[2].mw, 1.5);
  EXPECT_EQ(g.EntText[2].att.Col, 8);

  g.A_Mjs(1, 0, 0, 0, 0, 0);
  // An empty or blank text is replaced by the measured length, sqrt(9 + 16) = 5. The last two
  // calls are rejected: one measures only 5e-11, the other has a text line without length.
  g.A_Dim(0, 0, 3, 4, 0, 0, 1, 0, u"");
  g.A_Dim(0, 0, 3, 4, 0, 0, 1, 0, u" ");
  g.A_Dim(0, 0, 3, 4, 0, 0, 1, 0, u"R");
  g.A_Dim(0, 0, 0, 5e-11, 0, 0, 1, 0, u"x");
  g.A_Dim(0, 0, 1, 0, 0, 0, 0, 0, u"x");
  ASSERT_EQ(g.EntDimN, 3);
  EXPECT_EQ(g.EntDim[0].txt.st, u"5");
  EXPECT_EQ(g.EntDim[1].txt.st, u"5");
  EXPECT_EQ(g.EntDim[2].txt.st, u"R");
  EXPECT_EQ(g.EntDim[0].txt.no, 2);
  EXPECT_EQ(g.EntDim[0].lin.att.Col, 7);
  EXPECT_EQ(g.EntDim[0].att.Col, 7);
  EXPECT_EQ(g.EntDim[0].txt.att.Col, 2);
  EXPECT_EQ(g.EntDim[0].lin.x2, 3);
}

TEST(Adders, Solids) {
  TJGdata g;
  g.S_Init();
  g.A_SCol(255);
  g.A_Solid2(0, 0, 5e-11, 0);
  g.A_Solid2(0, 0, 1, 1);
  EXPECT_EQ(g.EntSld2N, 1);
  EXPECT_EQ(g.EntSld2[0].Color, 255);
  g.A_Solid3(0, 0, 1, 0, 1, 0);
  g.A_Solid3(0, 0, 1, 0, 1, 1);
  EXPECT_EQ(g.EntSld3N, 1);

  g.A_Solid4(0, 0, 0, 0, 4, 3, 0, 3);  // P2 = P1: a 3-point solid P1, P3, P4
  ASSERT_EQ(g.EntSld3N, 2);
  EXPECT_EQ(g.EntSld3[1].x2, 4);
  EXPECT_EQ(g.EntSld3[1].y3, 3);
  EXPECT_EQ(g.EntNo[static_cast<size_t>(g.EntN) - 1].yn, kYnSld3);
  g.A_Solid4(0, 0, 4, 0, 0, 0, 0, 3);  // P3 = P1: nothing
  g.A_Solid4(0, 0, 4, 0, 4, 3, 4, 0);  // P4 = P2: nothing
  EXPECT_EQ(g.EntSld3N, 2);
  g.A_Solid4(0, 0, 4, 0, 4, 3, 0, 3);
  ASSERT_EQ(g.EntSld4N, 1);
  EXPECT_EQ(g.EntSld4[0].Color, 255);

  g.A_SolidC(0, 0, 1, 1, 0, 0, 90, 3);
  g.A_SolidC(0, 0, 1, 0, 0, 0, 90, 0);
  g.A_SolidC(0, 0, 1, 1, 0, 0, 90, 5);
  EXPECT_EQ(g.EntSldCN, 1);
  EXPECT_EQ(g.EntSldC[0].fl, 5);
  // The records of A_SolidD go to the EntSldE list.
  g.A_SolidD(0, 0, 1, 1, 0, 0, 90, 5);
  g.A_SolidD(0, 0, 1, 1, 0, 0, 90, 100);
  EXPECT_EQ(g.EntSldEN, 1);
  // The inner radius must be smaller than the outer: 2 in 2 is rejected, 1.5 is stored as ri.
  g.A_SolidO(0, 0, 2, 1, 0, 0, 360, 2);
  g.A_SolidO(0, 0, 2, 1, 0, 0, 360, 1.5);
  EXPECT_EQ(g.EntSldON, 1);
  EXPECT_EQ(g.EntSldO[0].ri, 1.5);
  g.A_SolidG(0, 0, 2, 1, 0, 0, 360, 1e-10);
  g.A_SolidG(0, 0, 2, 0.5, 0, 0, 360, 1);
  EXPECT_EQ(g.EntSldGN, 1);
  EXPECT_EQ(g.EntSldG[0].he, 0.5);
  // One two-point solid, two three-point solids and one record in each of the five other lists: 1
  // + 2 + 5 = 8.
  EXPECT_EQ(g.EntN, 8);
}

// The explicit form replaces all seven attribute fields and leaves the
// working attributes alone.
TEST(Adders, ExplicitAttributes) {
  TJGdata g;
  g.S_Init();
  // The fields are IPNo, LGrp, Lay, Col, Ltp, Wid and Attr. Their values all differ, so two
  // swapped fields would show.
  const TJwwEntAttr at{7, 3, 4, 9, 2, 1, 16};
  g.A_Ten(at, 1, 1);
  ASSERT_EQ(g.EntPntN, 1);
  EXPECT_EQ(g.EntPnt[0].att.Col, 9);
  EXPECT_EQ(g.EntPnt[0].att.IPNo, 7);
  EXPECT_EQ(g.EntPnt[0].att.Attr, 16);
  EXPECT_EQ(A::LGrp(g), 0);
  EXPECT_EQ(A::Col(g), 1);

  g.A_Line(at, 0, 0, 0, 0);  // rejected: nothing changes
  EXPECT_EQ(g.EntLineN, 0);
  g.A_Line(at, 0, 0, 1, 0);
  EXPECT_EQ(g.EntLine[0].att.Lay, 4);
  g.A_Text(at, 1, 0, 0, 1, 0, u"t");
  EXPECT_EQ(g.EntText[0].att.Col, 9);  // replaces the text kind's colour

  g.Mojisyu[3] = {4, 4, 0.5, 5};
  g.A_Mjs(3, 0, 0, 0, 0, 0);
  g.A_Dim(at, 0, 0, 1, 0, 0, 0, 1, 0, u"d");
  ASSERT_EQ(g.EntDimN, 1);
  EXPECT_EQ(g.EntDim[0].att.Col, 9);
  EXPECT_EQ(g.EntDim[0].lin.att.Col, 9);
  EXPECT_EQ(g.EntDim[0].lin.att.Wid, 1);
  EXPECT_EQ(g.EntDim[0].txt.att.Col, 5);  // the text kind keeps its colour
  EXPECT_EQ(g.EntDim[0].txt.att.LGrp, 3);

  // A four-point solid that collapses to three points gets `at` as well.
  g.A_Solid4(at, 0, 0, 0, 0, 4, 3, 0, 3);
  ASSERT_EQ(g.EntSld3N, 1);
  EXPECT_EQ(g.EntSld3[0].att.Col, 9);
  g.A_Solid4(at, 0, 0, 4, 0, 4, 3, 0, 3);
  ASSERT_EQ(g.EntSld4N, 1);
  EXPECT_EQ(g.EntSld4[0].att.LGrp, 3);

  g.A_Circle(at, 0, 0, 1);
  g.A_Arc(at, 0, 0, 1, 0, 90, 1, 0);
  g.A_Mark(at, 0, 0, 1, 0, 1);
  g.A_Solid2(at, 0, 0, 1, 1);
  g.A_Solid3(at, 0, 0, 1, 0, 1, 1);
  g.A_SolidC(at, 0, 0, 1, 1, 0, 0, 90, 0);
  g.A_SolidD(at, 0, 0, 1, 1, 0, 0, 90, 0);
  g.A_SolidO(at, 0, 0, 2, 1, 0, 0, 90, 1);
  g.A_SolidG(at, 0, 0, 2, 1, 0, 0, 90, 1);
  for (const TJwwEntAttr* a :
       {&g.EntCirc[0].att, &g.EntArc[0].att, &g.EntMark[0].att, &g.EntSld2[0].att,
        &g.EntSld3[1].att, &g.EntSldC[0].att, &g.EntSldE[0].att, &g.EntSldO[0].att,
        &g.EntSldG[0].att}) {
    EXPECT_EQ(a->IPNo, 7);
    EXPECT_EQ(a->LGrp, 3);
    EXPECT_EQ(a->Lay, 4);
    EXPECT_EQ(a->Col, 9);
    EXPECT_EQ(a->Ltp, 2);
    EXPECT_EQ(a->Wid, 1);
    EXPECT_EQ(a->Attr, 16);
  }
}

// `at` may be a record of the list that grows while the entity is added.
TEST(Adders, ExplicitAttributeFromGrowingList) {
  TJGdata g;
  g.A_Col(4, 0);
  for (int i = 0; i < 1000; ++i) g.A_Line(0, 0, 1, i + 1);
  // size() is the room in the list, EntLineN the number of lines. The 1001st line takes the room
  // from 1000 to 2000.
  ASSERT_EQ(g.EntLine.size(), 1000u);
  // The attributes come from the list that must grow for this call. Growing moves the storage, so
  // the adder has to have its own copy by then; a reference into the old storage would dangle.
  g.A_Line(g.EntLine[0].att, 5, 5, 6, 6);
  ASSERT_EQ(g.EntLineN, 1001);
  EXPECT_EQ(g.EntLine.size(), 2000u);
  EXPECT_EQ(g.EntLine[1000].att.Col, 4);
  g.A_Text(0, 0, 0, 1, 0, u"first");
  for (int i = 0; i < 999; ++i) g.A_Text(0, 0, 0, 1, 0, u"t");
  g.A_Text(0, 0, 0, 1, 0, g.EntText[0].st);  // the 1001st text, from a text of the list
  EXPECT_EQ(g.EntText[1000].st, u"first");
}

}  // namespace
