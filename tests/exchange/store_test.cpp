// The store: initial values, growth of the lists in blocks of 1000,
// attributes stamped on records, and the ways a store is emptied.
#include <gtest/gtest.h>

#include <string>

#include "exchange/JwwGaibu.h"
#include "tests/exchange/test_access.h"

namespace {

using A = TJGdataTestAccess;

// Drives a TJGdata through its public fields and, by way of TJGdataTestAccess, through its private
// line reader, then compares counters, list lengths and state. Setting lines change the reader's
// state and entity lines make records from it, so the order within a ReadLines call matters. A
// list and its counter are separate things: the list runs ahead in blocks, and DataFree empties
// the lists while the counters stay. DataInit brings both back to the state of a new store, apart
// from RGB. The font name below is the private font state expected after creation and again after
// DataInit.
const std::u16string kInitFont = u"<\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF>";

// Every counter of the store, so a test can say "all zero" in one line.
std::vector<int32_t> Counters(const TJGdata& g) {
  // EntN, the fifteen kinds and the two reply counters make 18 values. A counter added here also
  // needs the 18 changed in the three comparisons with a zero vector.
  return {g.EntN,     g.EntLineN, g.EntCircN, g.EntArcN,  g.EntTextN, g.EntPntN,
          g.EntMarkN, g.EntDimN,  g.EntBlkN,  g.EntSld2N, g.EntSld3N, g.EntSld4N,
          g.EntSldCN, g.EntSldEN, g.EntSldON, g.EntSldGN, g.t_MemN,   g.t_PLineN};
}

TEST(Store, CreateGivesTheInitialValues) {
  TJGdata g;
  EXPECT_EQ(Counters(g), std::vector<int32_t>(18, 0));
  EXPECT_TRUE(g.EntNo.empty());
  EXPECT_TRUE(g.EntLine.empty());
  EXPECT_FALSE(g.MojiCode);
  EXPECT_EQ(g.Jikukaku, 0);
  EXPECT_TRUE(g.ZumenFile.empty());
  for (double s : g.LGrpScale) EXPECT_EQ(s, 1.0);
  EXPECT_EQ(g.ZumenXsize, 1189.0);
  EXPECT_EQ(g.ZumenYsize, 841.0);
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(g.Mojisyu[k].mw, 3.0);
    EXPECT_EQ(g.Mojisyu[k].mh, 3.0);
    EXPECT_EQ(g.Mojisyu[k].md, 0.0);
    EXPECT_EQ(g.Mojisyu[k].mc, 2);
  }
  for (int32_t v : g.RGB) EXPECT_EQ(v, 0);
  EXPECT_FALSE(g.Zusun);
  EXPECT_EQ(g.CurLGrp, 0);
  EXPECT_EQ(g.CurLay, 0);
  EXPECT_EQ(g.CurCol, 1);
  EXPECT_EQ(g.CurLtp, 1);
  EXPECT_EQ(g.CurWid, 0);
  EXPECT_EQ(g.CurMjs, 1);
  EXPECT_EQ(g.CurMjsW, 2.0);
  EXPECT_EQ(g.CurMjsH, 2.0);
  EXPECT_EQ(g.CurMjsD, 0.0);
  EXPECT_EQ(g.CurMjsC, 1);
  EXPECT_TRUE(g.CurFont.empty());
  EXPECT_EQ(g.IPoints.size(), 100u);
  EXPECT_EQ(g.IPointN, 0);
  EXPECT_FALSE(g.WidF);
  EXPECT_EQ(g.LGrpStat.size(), 16u);
  EXPECT_EQ(g.LGrpName.size(), 16u);
  EXPECT_EQ(g.LayStat.size(), 256u);
  EXPECT_EQ(g.LayName.size(), 256u);
  EXPECT_EQ(g.aCol, 0);
  EXPECT_EQ(g.aSCol, 0);

  const TJwwEntLine& sun = g.EntSunLine;
  // Fields not named in the braces take their defaults, so this also checks that group, layer,
  // width and the rest are unset.
  EXPECT_EQ(sun.att, (TJwwEntAttr{.Col = 1, .Ltp = 1}));
  EXPECT_EQ(sun.CrvNo, 0);
  EXPECT_EQ(sun.x1, 0);
  EXPECT_EQ(sun.y1, 0);
  EXPECT_EQ(sun.x2, 1);
  EXPECT_EQ(sun.y2, 0);

  // Private state of the reader and the reply.
  EXPECT_TRUE(A::FlgLGrp(g) && A::FlgLay(g) && A::FlgCol(g) && A::FlgLtp(g) && A::FlgWid(g));
  EXPECT_TRUE(A::FlgMjs(g) && A::FlgMbs(g) && A::FlgFont(g) && A::FlgPCol(g) && A::FlgSCol(g));
  // The private font starts with a name while the public CurFont above is empty, so the two are
  // not copies of each other.
  EXPECT_EQ(A::Font(g), kInitFont);
  EXPECT_EQ(A::Col(g), 1);
  EXPECT_EQ(A::Ltp(g), 1);
  EXPECT_EQ(A::Mjs(g), 1);
  EXPECT_EQ(A::MjsW(g), 2.0);
  EXPECT_EQ(A::MjsH(g), 2.0);
  EXPECT_EQ(A::MjsC(g), 1);
  EXPECT_EQ(A::PtCol(g), 1);
  EXPECT_EQ(A::SlCol(g), 0);
  EXPECT_EQ(A::CrvNo(g), 0);
  EXPECT_FALSE(A::CrvFl(g));
  EXPECT_FALSE(A::DimFl(g));
}

TEST(Store, IndexGrowsInBlocksOfAThousand) {
  TJGdata g;
  g.SetEntNo(kYnLine, 0);
  EXPECT_EQ(g.EntNo.size(), 1000u);
  // Fills the first block exactly: with entry 0 above this makes 1000 entries, which must still
  // fit. The next call is the one that needs a second block.
  for (int32_t i = 1; i < 1000; ++i) g.SetEntNo(kYnCirc, i);
  EXPECT_EQ(g.EntN, 1000);
  EXPECT_EQ(g.EntNo.size(), 1000u);
  g.SetEntNo(kYnArc, 7);
  EXPECT_EQ(g.EntN, 1001);
  EXPECT_EQ(g.EntNo.size(), 2000u);
  EXPECT_EQ(g.EntNo[0].yn, kYnLine);
  EXPECT_EQ(g.EntNo[999].no, 999);
  EXPECT_EQ(g.EntNo[1000].yn, kYnArc);
  EXPECT_EQ(g.EntNo[1000].no, 7);
  EXPECT_EQ(g.EntNo[1001].yn, 0);  // zero-filled beyond the counter
}

TEST(Store, EntityListsGrowInBlocksOfAThousand) {
  TJGdata g;
  A::ReadTempLine(g, u"1 2 3 4");
  EXPECT_EQ(g.EntLine.size(), 1000u);
  for (int i = 1; i < 1000; ++i) A::ReadTempLine(g, u"1 2 3 4");
  EXPECT_EQ(g.EntLine.size(), 1000u);
  // The 1001st line carries other numbers, so finding 5 at index 1000 shows that it landed in the
  // new block. The index grows alongside, since each line also takes an entry in EntNo.
  A::ReadTempLine(g, u"5 6 7 8");
  EXPECT_EQ(g.EntLineN, 1001);
  EXPECT_EQ(g.EntLine.size(), 2000u);
  EXPECT_EQ(g.EntLine[1000].x1, 5);
  EXPECT_EQ(g.EntNo.size(), 2000u);
  EXPECT_EQ(StoreInvariantBreak(g), "");
}

TEST(Store, SetEntAttrStampsTheReaderState) {
  TJGdata g;
  // The seven values are all different, so a value stamped into the wrong field shows up in the
  // comparison: lg2 must arrive as LGrp 2, z1 as Attr 1 and hhp9 as IPNo 9.
  A::ReadLines(g, u"lg2", u"ly3", u"lc5", u"lt4", u"lw7", u"z1", u"hhp9");
  TJwwEntAttr at;
  g.SetEntAttr(at);
  EXPECT_EQ(at, (TJwwEntAttr{.IPNo = 9, .LGrp = 2, .Lay = 3, .Col = 5, .Ltp = 4, .Wid = 7, .Attr = 1}));
  // It changes no state: a second call gives the same.
  TJwwEntAttr again;
  g.SetEntAttr(again);
  EXPECT_EQ(again, at);

  TJwwEntAttr copy;
  g.CopyEntAttr(copy, at);
  EXPECT_EQ(copy, at);
}

TEST(Store, DataInitEmptiesAUsedStoreButKeepsRGB) {
  TJGdata g;
  A::ReadLines(g, u"hrgb 1 2 3 4 5 6 7 8", u"hzs 420 297", u"lg3", u"lc4", u"cn$Gothic", u"pl",
               u"1 2 3 4", u"ci 0 0 5", u"ci 0 0 5 0 90 1 0", u"ch 0 0 1 0 \"a", u"pt 1 1",
               u"pt 1 1 2 0 3", u"BL 0 0 b", u"sl 0 0 1 1", u"sl 0 0 1 0 1 1", u"sl 0 0 1 0 1 1 0 1",
               u"sc 0 0 1 1 0 0 90 1", u"se 0 0 1 1 0 0 90 1", u"so 0 0 1 1 0 0 90 1",
               u"sg 0 0 1 1 0 0 90 1", u"msg", u"0 0 5 0", u"cs 0 0 5 0 \"5", u"msg", u"0 0 9 0");
  // Feeding host lines does not fill the reply side, so its buffers and aCol are set by hand to
  // give DataInit something to clear.
  g.t_Mem.assign(3, u"x");
  g.t_MemN = 3;
  g.t_PLine.resize(1000);
  g.t_PLineN = 1;
  g.aCol = 5;
  // Proves the store is really in use; without these two checks the emptiness tests below would
  // also pass if the reader had ignored every line.
  ASSERT_EQ(g.EntN, 15);
  ASSERT_EQ(g.EntSunLine.x2, 9);

  g.DataInit();
  EXPECT_EQ(Counters(g), std::vector<int32_t>(18, 0));
  EXPECT_TRUE(g.EntNo.empty() && g.EntLine.empty() && g.EntCirc.empty() && g.EntArc.empty());
  EXPECT_TRUE(g.EntText.empty() && g.EntPnt.empty() && g.EntMark.empty() && g.EntDim.empty());
  EXPECT_TRUE(g.EntBlk.empty() && g.EntSld2.empty() && g.EntSld3.empty() && g.EntSld4.empty());
  EXPECT_TRUE(g.EntSldC.empty() && g.EntSldE.empty() && g.EntSldO.empty() && g.EntSldG.empty());
  EXPECT_TRUE(g.t_Mem.empty() && g.t_PLine.empty());
  EXPECT_EQ(g.aCol, 0);
  EXPECT_EQ(g.ZumenXsize, 1189.0);
  EXPECT_EQ(g.CurLGrp, 0);
  EXPECT_EQ(g.CurCol, 1);
  EXPECT_TRUE(g.CurFont.empty());
  EXPECT_EQ(A::Font(g), kInitFont);
  EXPECT_EQ(A::CrvNo(g), 0);
  EXPECT_TRUE(A::FlgCol(g));
  EXPECT_EQ(g.EntSunLine.x2, 1);
  // The hrgb line gave entries 0 to 7 the values 1 to 8, and they must outlive DataInit, unlike
  // the sheet size from hzs.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(g.RGB[k], k + 1);
}

TEST(Store, StopJwwGaibuDiscardsTheReplyLines) {
  TJGdata g;
  // A list of 1000 with a counter of 2 is the shape a reply of two lines has after the first block
  // is made.
  g.t_Mem.assign(1000, u"hd");
  g.t_MemN = 2;
  A::ReadTempLine(g, u"1 2 3 4");
  g.StopJwwGaibu();
  EXPECT_EQ(g.t_MemN, 0);
  EXPECT_TRUE(g.t_Mem.empty());
  EXPECT_EQ(g.EntLineN, 1);  // the store itself stays
}

TEST(Store, DataFreeReleasesListsAndKeepsCounters) {
  TJGdata g;
  A::ReadLines(g, u"1 2 3 4", u"ci 0 0 1");
  g.DataFree();
  EXPECT_TRUE(g.EntNo.empty() && g.EntLine.empty() && g.EntCirc.empty());
  EXPECT_TRUE(g.IPoints.empty() && g.LGrpStat.empty() && g.LayName.empty());
  // From here until DataInit the counters exceed the list lengths, so StoreInvariantBreak would
  // report a fault in this state.
  EXPECT_EQ(g.EntN, 2);
  EXPECT_EQ(g.EntLineN, 1);

  // Reading into a released store must not write outside its lists: the
  // record's slot is made, the lines naming a table entry change nothing.
  A::ReadLines(g, u"5 6 7 8", u"lg1 3", u"lyn name", u"hp3 1 2");
  // The counter was 1, so the new line belongs at index 1 of a list that had length 0; the list
  // must grow to cover the counter, not just by one slot. In the same way its index entry goes to
  // EntNo[2], because EntN was 2.
  EXPECT_EQ(g.EntLineN, 2);
  EXPECT_GE(g.EntLine.size(), 2u);
  EXPECT_EQ(g.EntLine[1].x1, 5);
  EXPECT_EQ(g.EntNo[2].yn, kYnLine);

  // DataInit also rebuilds the fixed tables that DataFree released, here IPoints with its 100
  // entries.
  g.DataInit();
  EXPECT_EQ(Counters(g), std::vector<int32_t>(18, 0));
  EXPECT_EQ(g.IPoints.size(), 100u);
}

}  // namespace
