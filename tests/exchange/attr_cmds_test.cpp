// Attribute commands: suppression, cross-effects, clamps and formats, as
// sequences of calls after S_Init and the reply lines they produce.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "tests/exchange/reply_util.h"
#include "tests/exchange/test_access.h"

namespace {

using reply_test::L;
using reply_test::Lines;
using reply_test::U;

using AttrCase = reply_test::CommandCase;

class AttrCommands : public ::testing::TestWithParam<AttrCase> {};

TEST_P(AttrCommands, WritesExactly) { reply_test::ExpectCommandLines(GetParam()); }

const AttrCase kAttrCases[] = {
    // Layer groups and layers in upper-case hexadecimal; negatives as two's complement.
    {"LGrpHex", [](TJGdata& g) { g.S_LGrp(10); }, L({"lgA"})},
    {"LGrp16", [](TJGdata& g) { g.S_LGrp(16); }, L({"lg10"})},
    {"LayF", [](TJGdata& g) { g.S_Lay(15); }, L({"lyF"})},
    {"LGrpNegative", [](TJGdata& g) { g.S_LGrp(-1); }, L({"lgFFFFFFFF"})},
    {"LayNegative", [](TJGdata& g) { g.S_Lay(-16); }, L({"lyFFFFFFF0"})},
    {"FirstWrittenAfterInit", [](TJGdata& g) { g.S_LGrp(0); g.S_Lay(0); }, L({"lg0", "ly0"})},
    {"LayerSuppressed",
     [](TJGdata& g) { g.S_LGrp(3); g.S_Lay(2); g.S_LGrp(3); g.S_Lay(2); g.S_LGrp(4); g.S_Lay(2); },
     L({"lg3", "ly2", "lg4", "ly2"})},
    {"LayerAloneChanges", [](TJGdata& g) { g.S_LGrp(3); g.S_Lay(2); g.S_Lay(5); g.S_LGrp(3); },
     L({"lg3", "ly2", "ly5"})},

    // Pen colour and line type, with the caller's numbering in mode 1.
    {"ColConverted", [](TJGdata& g) { g.S_Col(12, 1); }, L({"lc103"})},
    {"ColCurrent", [](TJGdata& g) { g.CurCol = 5; g.S_Col(0, 1); }, L({"lc5"})},
    {"ColZeroRaw", [](TJGdata& g) { g.S_Col(0, 0); }, L({"lc0"})},
    {"ColNinePlain", [](TJGdata& g) { g.S_Col(9, 1); g.S_Col(10, 1); g.S_Col(25, 1); },
     L({"lc9", "lc101", "lc116"})},
    {"ColSuppressed", [](TJGdata& g) { g.S_Col(3, 0); g.S_Col(3, 0); g.S_Col(4, 0); },
     L({"lc3", "lc4"})},
    {"LtpConverted",
     [](TJGdata& g) { g.S_Ltp(9, 1); g.S_Ltp(10, 1); g.S_Ltp(18, 1); g.S_Ltp(19, 1); },
     L({"lt9", "lt11", "lt19", "lt31"})},
    {"LtpCurrent", [](TJGdata& g) { g.CurLtp = 3; g.S_Ltp(-2, 1); g.S_Ltp(3, 0); }, L({"lt3"})},
    {"ColHugeWraps", [](TJGdata& g) { g.S_Col(2147483647, 1); }, L({"lc-2147483558"})},

    // Widths only when the host's file had them; clamped to 0..30000.
    {"WidWithoutWidF", [](TJGdata& g) { g.S_Wid(5); g.S_Wid(-1); }, L({})},
    {"WidClamps",
     [](TJGdata& g) {
       g.WidF = true;
       g.CurWid = 7;
       g.S_Wid(30000);
       g.S_Wid(30001);
       g.S_Wid(-1);
       g.S_Wid(-5);
       g.S_Wid(0);
     },
     L({"lw30000", "lw0", "lw7", "lw0"})},

    // Text kind and free size.
    {"MjsKind", [](TJGdata& g) { g.S_Mjs(3, 9, 9, 9, 9, 0); g.S_Mjs(3, 1, 1, 1, 1, 0); },
     L({"cn3"})},
    {"MjsFreeSizeOnce",
     [](TJGdata& g) {
       g.S_Mjs(0, 2.5, 2.5, 0, 1, 0);
       g.S_Mjs(0, 2.5, 2.5, 0, 1, 0);
       g.S_Mjs(0, 2.5, 2.5, 0.5, 1, 0);
       g.S_Mjs(0, 2.5, 2.5, 0.5, 6, 0);
     },
     L({"cn0 2.5 2.5 0 1", "cn0 2.5 2.5 0.5 1", "cn0 2.5 2.5 0.5 6"})},
    {"MjsFreeColourConverted", [](TJGdata& g) { g.S_Mjs(0, 3, 4, 0.25, 12, 1); },
     L({"cn0 3 4 0.25 103"})},
    {"MjsOutOfRangeFreeCurrent",
     [](TJGdata& g) {
       g.CurMjs = 0;
       g.CurMjsW = 1.5;
       g.CurMjsH = 2.25;
       g.CurMjsD = 0.125;
       g.CurMjsC = 4;
       g.S_Mjs(11, 9, 9, 9, 9, 0);
     },
     L({"cn0 1.5 2.25 0.125 4"})},
    {"MjsOutOfRangeKindCurrent", [](TJGdata& g) { g.CurMjs = 4; g.S_Mjs(-1, 9, 9, 9, 9, 0); },
     L({"cn4"})},
    // A kind line in between sends the same free size again.
    {"MjsFreeAfterKind",
     [](TJGdata& g) {
       g.S_Mjs(0, 2.5, 2.5, 0, 1, 0);
       g.S_Mjs(5, 0, 0, 0, 0, 0);
       g.S_Mjs(0, 2.5, 2.5, 0, 1, 0);
     },
     L({"cn0 2.5 2.5 0 1", "cn5", "cn0 2.5 2.5 0 1"})},

    // "cc" values 0..8.
    {"MbsClamp", [](TJGdata& g) { g.S_Mbs(9); g.S_Mbs(-1); g.S_Mbs(0); g.S_Mbs(8); },
     L({"cc0", "cc8"})},

    // Fonts, with the drawing's current font for "" and "<>".
    {"FontCurrent",
     [](TJGdata& g) {
       g.CurFont = U("<ＭＳ 明朝>");
       g.S_Font(u"<>");
       g.S_Font(u"");
       g.S_Font(U("<ＭＳ 明朝>"));
     },
     L({"cn\"$<ＭＳ 明朝>"})},
    {"FontCaseSensitive", [](TJGdata& g) { g.S_Font(u"Arial"); g.S_Font(u"arial"); },
     L({"cn\"$Arial", "cn\"$arial"})},
    {"FontInitialForced", [](TJGdata& g) { g.S_Font(U("<ＭＳ ゴシック>")); },
     L({"cn\"$<ＭＳ ゴシック>"})},

    // Point colour.
    {"PCol", [](TJGdata& g) { g.S_PCol(1, 0); g.S_PCol(1, 0); g.S_PCol(12, 1); },
     L({"pn1", "pn103"})},

    // Solid RGB colour and its effects on the pen colour.
    {"SColClamp", [](TJGdata& g) { g.S_SCol(16777216); }, L({"lc10 0"})},
    {"SColOnce", [](TJGdata& g) { g.S_SCol(255); g.S_SCol(255); }, L({"lc10 255"})},
    {"SColAroundCol", [](TJGdata& g) { g.S_SCol(255); g.S_Col(3, 0); g.S_SCol(255); },
     L({"lc10 255", "lc3", "lc10 255"})},
    {"ColTenAfterSCol", [](TJGdata& g) { g.S_SCol(255); g.S_Col(10, 0); g.S_Col(4, 0); },
     L({"lc10 255", "lc4"})},
    {"ColTenClearsSColFlag", [](TJGdata& g) { g.S_Col(10, 0); g.S_SCol(0); g.S_SCol(7); },
     L({"lc10", "lc10 7"})},
    {"SColRGB", [](TJGdata& g) { g.S_SColRGB(255, 0, 0); }, L({"lc10 255"})},
    {"SColRGBComponentClamp", [](TJGdata& g) { g.S_SColRGB(0, 0, 256); }, L({"lc10 0"})},
    {"SColRGBPacked", [](TJGdata& g) { g.S_SColRGB(1, 2, 3); g.S_SCol(197121); },
     L({"lc10 197121"})},
    {"SColRGBAfterCol", [](TJGdata& g) { g.S_Col(3, 0); g.S_SColRGB(0, 0, 0); },
     L({"lc3", "lc10 0"})},

    // Attribute flags: never suppressed, "z5" replaces "z4".
    {"AttrNone", [](TJGdata& g) { g.S_Attr(0); g.S_Attr(32); }, L({})},
    {"Attr9", [](TJGdata& g) { g.S_Attr(9); g.S_Attr(9); }, L({"z1", "z4", "z1", "z4"})},
    {"Attr24", [](TJGdata& g) { g.S_Attr(24); }, L({"z5"})},
    {"Attr31", [](TJGdata& g) { g.S_Attr(31); }, L({"z1", "z2", "z3", "z5"})},
    {"AttrBool", [](TJGdata& g) { g.S_Attr(false, false, true, true, true); }, L({"z3", "z5"})},
    {"AttrInt", [](TJGdata& g) { g.S_Attr(0, 2, 0, -1, 0); }, L({"z2", "z4"})},

    // Comments and plain lines.
    {"Comment", [](TJGdata& g) { g.S_Comment(u"abc"); g.S_Comment(u""); }, L({"h#abc", "h#"})},
};

INSTANTIATE_TEST_SUITE_P(Cases, AttrCommands, ::testing::ValuesIn(kAttrCases),
                         [](const auto& info) { return std::string(info.param.name); });

// S_Wid without widths in the host's file changes no state at all.
TEST(AttrState, WidWithoutWidFKeepsState) {
  TJGdata g;
  g.S_Init();
  TJGdataTestAccess::Wid(g) = 4;
  g.S_Wid(9);
  EXPECT_EQ(TJGdataTestAccess::Wid(g), 4);
  EXPECT_TRUE(TJGdataTestAccess::FlgWid(g));
  EXPECT_EQ(g.t_MemN, 0);
}

// S_Init returns every remembered value and force flag for the reply, and
// keeps the lines already collected; the next command of each kind is sent.
TEST(AttrState, InitAgainForcesEveryKind) {
  TJGdata g;
  g.WidF = true;
  g.S_Init();
  auto sendAll = [&] {
    g.S_LGrp(0);
    g.S_Lay(0);
    g.S_Col(1, 0);
    g.S_Ltp(1, 0);
    g.S_Wid(0);
    g.S_Mjs(1, 0, 0, 0, 0, 0);
    g.S_Mbs(0);
    g.S_Font(U("<ＭＳ ゴシック>"));
    g.S_PCol(1, 0);
    g.S_SCol(0);
  };
  sendAll();
  const std::vector<std::string> once =
      L({"lg0", "ly0", "lc1", "lt1", "lw0", "cn1", "cc0", "cn\"$<ＭＳ ゴシック>", "pn1", "lc10 0"});
  EXPECT_EQ(Lines(g), once);
  sendAll();
  // Only the pen colour changed in between ("lc10 0" left it at 10).
  EXPECT_EQ(Lines(g).size(), once.size() + 2);
  EXPECT_EQ(Lines(g)[once.size()], "lc1");
  g.S_Init();
  EXPECT_EQ(TJGdataTestAccess::Col(g), 1);
  EXPECT_EQ(TJGdataTestAccess::SlCol(g), 0);
  EXPECT_EQ(TJGdataTestAccess::Font(g), U("<ＭＳ ゴシック>"));
  const size_t before = Lines(g).size();
  sendAll();
  EXPECT_EQ(Lines(g).size(), before + once.size());
}

// The full table of fixed pen colours, read through A_Col's aCol.
TEST(ColourTable, EveryNumber) {
  struct Entry {
    int32_t col, r, g, b;
  };
  const Entry kTable[] = {
      {1, 0, 192, 192},    {2, 0, 0, 0},         {3, 0, 192, 0},       {4, 192, 192, 0},
      {5, 192, 0, 192},    {6, 0, 0, 255},       {7, 0, 128, 128},     {8, 255, 0, 128},
      {9, 255, 128, 255},  {101, 0, 0, 0},       {102, 255, 0, 0},     {103, 0, 255, 0},
      {104, 0, 0, 255},    {105, 255, 255, 0},   {106, 255, 0, 255},   {107, 0, 255, 255},
      {108, 0, 0, 0},      {109, 192, 0, 128},   {110, 192, 128, 64},  {111, 255, 128, 0},
      {112, 128, 192, 128}, {113, 0, 128, 255},  {114, 128, 64, 255},  {115, 192, 192, 192},
      {116, 128, 128, 128}};
  TJGdata g;
  for (const Entry& e : kTable) {
    g.aCol = -1;
    g.A_Col(e.col, 0);
    EXPECT_EQ(g.aCol, e.r + 256 * e.g + 65536 * e.b) << "colour " << e.col;
  }
  for (int32_t col : {0, 10, 50, 100, 117, 1000, -1, -101}) {
    g.aCol = -1;
    g.A_Col(col, 0);
    EXPECT_EQ(g.aCol, 0) << "colour " << col;
  }
}

}  // namespace
