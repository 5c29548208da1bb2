// Re-emitting the store: attribute order per kind, overrides and their keep
// values, polylines re-formed by S_EntAllp, and the Escape abort.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "platform/platform.h"
#include "tests/exchange/reply_util.h"
#include "tests/exchange/test_access.h"

namespace {

using reply_test::L;
using reply_test::Lines;
using reply_test::U;

// Reads the lines of `text` (one per '\n') as the host's file would give them.
void Feed(TJGdata& g, const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) TJGdataTestAccess::ReadTempLine(g, U(line));
}

// One entity of most kinds, with widths in the file.
const char kMixed[] =
    "lw5\n"
    "lg1\n"
    "ly2\n"
    "lc3\n"
    "lt4\n"
    "1 2 3 4\n"
    "ci 0 0 5\n"
    "cn3\n"
    "ch 0 0 1 0 \"txt\n"
    "pn6\n"
    "pt 1 1\n"
    "lc10 255\n"
    "sl 0 0 1 0 1 1\n"
    "sl 0 0 2 2\n"
    "BL 0 0 blk\n";

struct OverrideCase {
  const char* name;
  int32_t a[8];
  std::vector<std::string> lines;
};

class Overrides : public ::testing::TestWithParam<OverrideCase> {};

TEST_P(Overrides, EntAllWrites) {
  TJGdata g;
  Feed(g, kMixed);
  g.S_Init();
  const int32_t* a = GetParam().a;
  g.S_EntAll(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  EXPECT_EQ(Lines(g), GetParam().lines);
}

const OverrideCase kOverrideCases[] = {
    // Every entity with its own attributes; the block is never written.
    {"KeepAll",
     {-1, -1, -1, -1, -1, -1, -1, 0},
     L({"lg1", "ly2", "lc3", "lt4", "lw5", "1 2 3 4", "ci 0 0 5", "cn3", "cc0",
        "cn\"$<ＭＳ ゴシック>", "ch 0 0 1 0 \"txt", "pn6", "pt 1 1", "lc10 255",
        "sl 0 0 1 0 1 1", "sl 0 0 2 2"})},
    // Layer overrides outside 0..15 keep the record's value; -2 is a colour, not a keep value.
    {"Imposed",
     {3, 16, -2, 7, 9, 5, 4, 0},
     L({"lg3", "ly2", "lc-2", "lt7", "lw9", "1 2 3 4", "ci 0 0 5", "cn0 3 3 0 5", "cc4",
        "cn\"$<ＭＳ ゴシック>", "ch 0 0 1 0 \"txt", "pn-2", "pt 1 1", "sl 0 0 1 0 1 1",
        "sl 0 0 2 2", "lg1", "ly2"})},
    {"NegativeLayersKeep",
     {-5, -1, -1, -1, -1, -1, -1, 0},
     L({"lg1", "ly2", "lc3", "lt4", "lw5", "1 2 3 4", "ci 0 0 5", "cn3", "cc0",
        "cn\"$<ＭＳ ゴシック>", "ch 0 0 1 0 \"txt", "pn6", "pt 1 1", "lc10 255",
        "sl 0 0 1 0 1 1", "sl 0 0 2 2"})},
    // Colour 10: solids take a8 as their RGB colour, the others colour 10.
    {"SolidColourFromA8",
     {-1, -1, 10, -1, -1, -1, -1, 65280},
     L({"lg1", "ly2", "lc10", "lt4", "lw5", "1 2 3 4", "ci 0 0 5", "cn3", "cc0",
        "cn\"$<ＭＳ ゴシック>", "ch 0 0 1 0 \"txt", "pn10", "pt 1 1", "lc10 65280",
        "sl 0 0 1 0 1 1", "sl 0 0 2 2"})},
};

INSTANTIATE_TEST_SUITE_P(Cases, Overrides, ::testing::ValuesIn(kOverrideCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EntAll, EmptyStoreWritesClosingLayers) {
  TJGdata g;
  g.S_Init();
  g.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(Lines(g), L({"lg0", "ly0"}));

  TJGdata z;
  Feed(z, "bz\nlgC\nly3\n");
  z.S_Init();
  z.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(Lines(z), L({"bz", "lgC", "ly3"}));
}

// A second call appends a second copy; the suppression state carries over.
TEST(EntAll, SecondCallAppendsAgain) {
  TJGdata g;
  Feed(g, "lc3\n0 0 1 1\n");
  g.S_Init();
  g.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  g.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(Lines(g), L({"lg0", "ly0", "lc3", "lt1", "0 0 1 1", "0 0 1 1"}));
}

// Three- and four-point solids send no width even when one is imposed.
TEST(EntAll, WidthOnlyForTwoPointSolids) {
  TJGdata g;
  Feed(g, "lw5\nlc10 255\nsl 0 0 1 0 1 1\nsl 0 0 2 2\nse 0 0 1 1 0 0 90 0\nsc 0 0 1 1 0 0 90 0\n");
  g.S_Init();
  g.S_EntAll(-1, -1, -1, -1, 9, -1, -1, 0);
  EXPECT_EQ(Lines(g), L({"lg0", "ly0", "lc10 255", "sl 0 0 1 0 1 1", "lw9", "sl 0 0 2 2",
                         "se 0 0 1 1 0 0 90 0", "sc 0 0 1 1 0 0 90 0"}));
}

// A solid whose pen colour is not 10 is sent with its pen colour only.
TEST(EntAll, SolidWithPenColour) {
  TJGdata g;
  Feed(g, "lc10 255\nlc4\nsl 0 0 2 2\nlc10 7\nsl 0 0 3 3\n");
  g.S_Init();
  g.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(Lines(g), L({"lg0", "ly0", "lc4", "sl 0 0 2 2", "lc10 7", "sl 0 0 3 3"}));
}

// Dimension: layers from the dimension, pen from its line, text settings from
// its text, flags from the dimension; degenerate entities keep their attribute lines.
TEST(EntAll, DimensionAndDegenerates) {
  TJGdata g;
  Feed(g, "lc2\nlt3\nmsg\n0 0 3 4\ncs 0 0 1 0 \"\nlc5\n1 1 1 1\nz1\n2 2 3 3\n");
  g.S_Init();
  g.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(Lines(g), L({"lg0", "ly0", "lc2", "lt3", "cn1", "cc0", "cn\"$<ＭＳ ゴシック>", "msg",
                         "0 0 3 4", "cs 0 0 1 0 \"5", "lc5", "z1", "2 2 3 3"}));
}

// Index entries of kind 0, above 15, or pointing outside their list are skipped.
TEST(EntAll, BadIndexEntriesSkipped) {
  TJGdata g;
  Feed(g, "0 0 1 1\n");
  g.SetEntNo(0, 0);
  g.SetEntNo(16, 0);
  g.SetEntNo(kYnLine, 5);
  g.SetEntNo(kYnCirc, 0);
  g.SetEntNo(kYnLine, -1);
  g.S_Init();
  g.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(Lines(g), L({"lg0", "ly0", "lc1", "lt1", "0 0 1 1"}));
}

// Added entities come after the host's, with the working attributes.
TEST(EntAll, AddedEntitiesFollow) {
  TJGdata g;
  Feed(g, "lg2\nlc4\n0 0 1 1\nci 0 0 1\n");
  g.S_Init();
  g.A_Line(0, 0, 10, 0);
  EXPECT_EQ(g.EntN, 3);
  g.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(Lines(g), L({"lg2", "ly0", "lc4", "lt1", "0 0 1 1", "ci 0 0 1", "lg0", "ly0", "lc1",
                         "0 0 10 0", "lg2", "ly0"}));
}

// ---------------------------------------------------------------------------
// Polylines re-formed.

TEST(EntAllp, MembersSeparatedByCircle) {
  TJGdata g;
  Feed(g, "0 0 1 0\nci 5 5 1\nlc2\n1 0 1 1\n");
  g.EntLine[0].CrvNo = 1;
  g.EntLine[1].CrvNo = 1;
  g.S_Init();
  g.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(Lines(g),
            L({"lg0", "ly0", "lc1", "lt1", "ci 5 5 1", "pl", "0 0 1 0", "lc2", "1 0 1 1", "#"}));
}

TEST(EntAllp, ReadPolylinesComeAfterOthers) {
  TJGdata g;
  Feed(g,
       "pl\n0 0 1 0\nz1\n1 0 1 1\n#\n"  // run 1, second member flagged
       "5 5 6 6\n"                        // a single line
       "pl\n2 2 2 2\n3 3 3 3\n#\n"        // run 2: members of zero length only
       "pl\n7 7 8 8\n#\n");               // run 3: one member
  g.S_Init();
  g.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(Lines(g), L({"lg0", "ly0", "lc1", "lt1", "5 5 6 6", "pl", "0 0 1 0", "z1", "1 0 1 1",
                         "#", "pl", "#", "pl", "7 7 8 8", "#"}));
  // S_EntAll writes the same lines one by one, in reading order.
  TJGdata h;
  Feed(h, "pl\n0 0 1 0\nz1\n1 0 1 1\n#\n5 5 6 6\n");
  h.S_Init();
  h.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(Lines(h), L({"lg0", "ly0", "lc1", "lt1", "0 0 1 0", "z1", "1 0 1 1", "5 5 6 6"}));
}

TEST(EntAllp, RunNumbersWithoutLinesWriteNothing) {
  TJGdata g;
  Feed(g, "0 0 1 0\n1 0 1 1\n");
  g.EntLine[0].CrvNo = 2;
  g.EntLine[1].CrvNo = 2;
  g.S_Init();
  g.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(Lines(g), L({"lg0", "ly0", "lc1", "lt1", "pl", "0 0 1 0", "1 0 1 1", "#"}));
}

// Interleaved runs: each run is one block, in run order, members in index order.
TEST(EntAllp, InterleavedRuns) {
  TJGdata g;
  Feed(g, "0 0 1 0\n10 0 11 0\n1 0 2 0\n11 0 12 0\n");
  g.EntLine[0].CrvNo = 2;
  g.EntLine[1].CrvNo = 1;
  g.EntLine[2].CrvNo = 2;
  g.EntLine[3].CrvNo = 1;
  g.S_Init();
  g.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(Lines(g), L({"lg0", "ly0", "lc1", "lt1", "pl", "10 0 11 0", "11 0 12 0", "#", "pl",
                         "0 0 1 0", "1 0 2 0", "#"}));
}

// ---------------------------------------------------------------------------
// Escape: a test key source counts the polls and holds Escape from poll k on.

int g_polls = 0;
int g_downFrom = 0;  // 0: never down
bool ScriptedEscape() {
  ++g_polls;
  return g_downFrom > 0 && g_polls >= g_downFrom;
}

class Escape : public ::testing::Test {
 protected:
  void SetUp() override {
    g_polls = 0;
    g_downFrom = 0;
    platform::SetEscapeKeySource(&ScriptedEscape);
  }
  void TearDown() override { platform::SetEscapeKeySource(nullptr); }

  // `n` single lines, then three polylines of two members each.
  static void Fill(TJGdata& g, int n) {
    std::string text = "lg1\nly2\n";
    for (int i = 0; i < n; ++i) text += std::to_string(i) + " 0 " + std::to_string(i) + " 1\n";
    for (int r = 0; r < 3; ++r) text += "pl\n0 0 5 5\n5 5 9 0\n#\n";
    Feed(g, text);
  }
};

TEST_F(Escape, PollsEveryHundredAndOncePerRun) {
  TJGdata g;
  Fill(g, 244);  // 250 entities: polls at 0, 100, 200
  g.S_Init();
  g.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(g_polls, 3);
  g_polls = 0;
  g.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(g_polls, 3 + 3);
}

TEST_F(Escape, HeldAtStartLeavesOnlyClosingLayers) {
  TJGdata g;
  Fill(g, 10);
  g.S_Init();
  g.SendMem(u"hd");
  g_downFrom = 1;
  g.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(Lines(g), L({"lg1", "ly2"}));
  EXPECT_EQ(g_polls, 1);
}

// Escape at the poll before entity 100: everything is discarded, and the
// closing layers equal the ones sent last, so the reply is empty ("hq").
TEST_F(Escape, MidwayEmptiesTheReply) {
  TJGdata g;
  Fill(g, 150);
  g.S_Init();
  g.SendMem(u"hd");
  g_downFrom = 2;
  g.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(g.t_MemN, 0);
  reply_test::TempDir dir;
  ASSERT_TRUE(g.SaveTempFile(reply_test::PathU(dir / "JWC_TEMP.TXT")));
  EXPECT_EQ(reply_test::ReadBytes(dir / "JWC_TEMP.TXT"), "hq\r\n");
}

TEST_F(Escape, InPolylinePassDiscardsAll) {
  TJGdata g;
  Fill(g, 5);  // 11 entities: one poll in the first pass
  g.S_Init();
  g.SendMem(u"hd");
  g_downFrom = 3;  // the second run's poll
  g.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, 0);
  EXPECT_EQ(g_polls, 3);
  EXPECT_EQ(g.t_MemN, 0);
}

}  // namespace
