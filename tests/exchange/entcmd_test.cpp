// Entity commands: the exact lines, the degenerate-geometry limits (strictly
// below 1e-10 for coinciding points, at most 1e-10 for radii and zero tests),
// the four-point solid reduction, polyline blocks and the dimension label.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "tests/exchange/reply_util.h"

namespace {

using reply_test::L;
using reply_test::Lines;
using reply_test::U;

using EntCase = reply_test::CommandCase;

// The parameter is the shared CommandCase, so the table below and the attribute table use the same
// row type. The fixture holds no state of its own; what a row needs must be set inside its lambda.
class EntityCommands : public ::testing::TestWithParam<EntCase> {};

TEST_P(EntityCommands, WritesExactly) { reply_test::ExpectCommandLines(GetParam()); }

// Each row holds a test name, a sequence of calls and the exact lines they must leave, with L({})
// standing for no output. Calls in one lambda share one object, so a row that mixes accepted and
// dropped calls proves the dropped ones by the absence of their lines.
const EntCase kEntCases[] = {
    {"Area",
     [](TJGdata& g) {
       // S_Area takes no arguments and reads the corners from these fields, so they must be set
       // before the call. The values also pin the number text: 3e20 comes out as 3E20, without a
       // plus sign, while 0.0001 stays in plain decimals.
       g.AreaX1 = -1.5;
       g.AreaY1 = 2;
       g.AreaX2 = 3e20;
       g.AreaY2 = 0.0001;
       g.S_Area();
     },
     L({"hn -1.5 2 3E20 0.0001"})},

    // Lines: the end points must differ by 1e-10 or more in one coordinate.
    {"Line", [](TJGdata& g) { g.S_Line(0, 0, 10, 0); }, L({"0 0 10 0"})},
    {"LineBelowTol", [](TJGdata& g) { g.S_Line(1, 1, 1 + 5e-11, 1); }, L({})},
    {"LineAboveTol", [](TJGdata& g) { g.S_Line(1, 1, 1 + 2e-10, 1); }, L({"1 1 1.0000000002 1"})},
    {"LineOneCoordinate", [](TJGdata& g) { g.S_Line(0, 0, 0, 3e-10); }, L({"0 0 0 3E-10"})},
    {"LineExactTolIsNoCoincidence", [](TJGdata& g) { g.S_Line(0, 0, 1e-10, 0); },
     L({"0 0 1E-10 0"})},
    {"LineNegativeZero", [](TJGdata& g) { g.S_Line(-0.0, 1.25, -7.5, -0.0); },
     L({"0 1.25 -7.5 0"})},

    // Points and markers.
    {"Point", [](TJGdata& g) { g.S_Ten(1, 2); }, L({"pt 1 2"})},
    {"MarkDefaults", [](TJGdata& g) { g.S_Mark(1, 2, 0, 45, 20); }, L({"pt 1 2 1 45 -3"})},
    {"MarkCodes",
     [](TJGdata& g) {
       // The third argument counts as zero up to 1e-10 in size and is then written as 1, while
       // -2e-10 is just outside and stays, sign included. Of the codes, -7 and 11 pass unchanged,
       // but -8 is written as -3.
       g.S_Mark(0, 0, 2, 0, -7);
       g.S_Mark(0, 0, 1e-10, 0, 11);
       g.S_Mark(0, 0, -2e-10, 0, -8);
     },
     L({"pt 0 0 2 0 -7", "pt 0 0 1 0 11", "pt 0 0 -2E-10 0 -3"})},

    // Circles and arcs: radius at most 1e-10 and a zero axis ratio drop them.
    {"Circle", [](TJGdata& g) { g.S_Circle(1, 2, 3.5); }, L({"ci 1 2 3.5"})},
    {"CircleTiny", [](TJGdata& g) { g.S_Circle(0, 0, 5e-11); g.S_Circle(0, 0, 1e-10); }, L({})},
    {"CircleNegative", [](TJGdata& g) { g.S_Circle(0, 0, -1); }, L({})},
    {"CircleSmall", [](TJGdata& g) { g.S_Circle(0, 0, 2e-10); }, L({"ci 0 0 2E-10"})},
    {"ArcFullTurnStaysArc", [](TJGdata& g) { g.S_Arc(0, 0, 5, 0, 360, 1, 0); },
     L({"ci 0 0 5 0 360 1 0"})},
    {"ArcNegativeRatio", [](TJGdata& g) { g.S_Arc(1, 1, 2, 10, 20, -0.5, 30); },
     L({"ci 1 1 2 10 20 -0.5 30"})},
    {"ArcZeroRatio", [](TJGdata& g) { g.S_Arc(1, 1, 2, 10, 20, 0, 30); g.S_Arc(1, 1, 2, 10, 20, -1e-10, 30); },
     L({})},
    {"ArcTinyRadius", [](TJGdata& g) { g.S_Arc(1, 1, 1e-10, 10, 20, 1, 30); }, L({})},

    // Texts: word by code, the text verbatim after one blank and a quote.
    {"TextWords",
     [](TJGdata& g) {
       // Codes 0 to 9 each select their own word, and 10 and -1 fall back to "ch", the word of
       // code 0. That is why twelve calls give three "ch" lines.
       for (int no : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1}) g.S_Text(no, 0, 0, 1, 0, u"a");
     },
     L({"ch 0 0 1 0 \"a", "cv 0 0 1 0 \"a", "cs 0 0 1 0 \"a", "cr 0 0 1 0 \"a",
        "co 0 0 1 0 \"a", "cp 0 0 1 0 \"a", "ct 0 0 1 0 \"a", "ck 0 0 1 0 \"a",
        "cz 0 0 1 0 \"a", "c2 0 0 1 0 \"a", "ch 0 0 1 0 \"a", "ch 0 0 1 0 \"a"})},
    {"TextBlankOnly", [](TJGdata& g) { g.S_Text(0, 0, 0, 1, 0, U(" 　 \t")); }, L({})},
    {"TextKeepsBlanksAndQuotes", [](TJGdata& g) { g.S_Text(2, 1, 2, 3, 4, U(" a\"b 図 ")); },
     L({"cs 1 2 3 4 \" a\"b 図 "})},
    // A caller's text cannot break its line: CR, LF and NUL become blanks.
    {"TextStaysOneLine",
     [](TJGdata& g) {
       // The explicit length 7 keeps the NUL and the "b" after it; built from the pointer alone,
       // the string would end at the NUL. Each control character becomes its own blank, so CR LF
       // gives two.
       g.S_Text(0, 0, 0, 1, 0, std::u16string(u"a\r\nhd\0b", 7));
       g.S_Dim(0, 0, 1, 0, 0, 0, 1, 0, u"1\n2");
       g.S_Font(u"F\r\nhd");
       g.S_Comment(u"c\nhd");
     },
     L({"ch 0 0 1 0 \"a  hd b", "msg", "0 0 1 0", "cs 0 0 1 0 \"1 2", "cn\"$F  hd", "h#c hd"})},
    {"TextDirection",
     [](TJGdata& g) {
       // One direction component beyond 1e-10 is enough for the text to be written. The next two
       // calls have both components within the limit, whatever their sign, and write nothing.
       g.S_Text(0, 5, 5, 0, 2e-10, u"x");
       g.S_Text(0, 5, 5, 1e-10, -1e-10, u"y");
       g.S_Text(0, 5, 5, 0, 0, u"z");
     },
     L({"ch 5 5 0 2E-10 \"x"})},

    // Dimensions: "msg", the line, a "cs" text with the label.
    {"DimComputedLabel", [](TJGdata& g) { g.S_Dim(0, 0, 1, 1, 0, 0, 1, 0, u""); },
     L({"msg", "0 0 1 1", "cs 0 0 1 0 \"1.4142135624"})},
    {"DimGivenLabel", [](TJGdata& g) { g.S_Dim(0, 0, 1, 1, 0, 0, 1, 0, u"12.5"); },
     L({"msg", "0 0 1 1", "cs 0 0 1 0 \"12.5"})},
    {"DimBlankLabel", [](TJGdata& g) { g.S_Dim(0, 0, 3, 4, 0, 0, 1, 0, U(" 　")); },
     L({"msg", "0 0 3 4", "cs 0 0 1 0 \"5"})},
    // A long dimension: the rounding is a floating-point truncation, no integer overflow.
    {"DimLongLine", [](TJGdata& g) { g.S_Dim(0, 0, 40000.123456789, 0, 0, 0, 0, 1, u""); },
     L({"msg", "0 0 40000.123456789 0", "cs 0 0 0 1 \"40000.123456789"})},
    {"DimZeroLength", [](TJGdata& g) { g.S_Dim(2, 2, 2 + 5e-11, 2, 0, 0, 1, 0, u"x"); }, L({})},
    {"DimZeroTextDirection", [](TJGdata& g) { g.S_Dim(0, 0, 1, 0, 0, 0, 1e-10, 0, u"x"); }, L({})},

    // Solids.
    {"Solid2", [](TJGdata& g) { g.S_Solid2(0, 0, 1, 1); g.S_Solid2(0, 0, 5e-11, 0); },
     L({"sl 0 0 1 1"})},
    {"Solid3",
     [](TJGdata& g) {
       // Only the first call has three distinct corners. The others repeat p1 as p2, p1 as p3 and
       // p2 as p3, and each is dropped rather than reduced to a two-point solid.
       g.S_Solid3(0, 0, 1, 0, 0, 1);
       g.S_Solid3(0, 0, 0, 0, 0, 1);
       g.S_Solid3(0, 0, 1, 0, 0, 0);
       g.S_Solid3(0, 0, 1, 0, 1, 0);
     },
     L({"sl 0 0 1 0 0 1"})},
    {"SolidC",
     [](TJGdata& g) {
       // Codes -1, 0, 5 and 100 are written, while 1, 3 and -2 drop the whole command. The two
       // calls after the loop use the accepted code 0, so it is the radius of 1e-10 and the zero
       // axis ratio that drop them.
       for (int cod : {-1, 0, 5, 100, 1, 3, -2}) g.S_SolidC(1, 2, 3, 1, 0, 10, 20, cod);
       g.S_SolidC(1, 2, 1e-10, 1, 0, 10, 20, 0);
       g.S_SolidC(1, 2, 3, 0, 0, 10, 20, 0);
     },
     L({"sc 1 2 3 1 0 10 20 -1", "sc 1 2 3 1 0 10 20 0", "sc 1 2 3 1 0 10 20 5",
        "sc 1 2 3 1 0 10 20 100"})},
    {"SolidD",
     [](TJGdata& g) {
       // This command accepts fewer codes than S_SolidC: 5 and -1 are dropped here.
       for (int cod : {0, 100, 5, -1}) g.S_SolidD(1, 2, 3, 0.5, 30, 0, 90, cod);
     },
     L({"se 1 2 3 0.5 30 0 90 0", "se 1 2 3 0.5 30 0 90 100"})},
    {"SolidORing",
     [](TJGdata& g) {
       // The last argument must stay clear of both zero and the radius 2. The first three calls
       // break that rule at 2, 2 - 1e-10 and 1e-10, the fourth has a zero axis ratio, and 1.9
       // passes.
       g.S_SolidO(0, 0, 2, 1, 0, 0, 360, 2);
       g.S_SolidO(0, 0, 2, 1, 0, 0, 360, 2 - 1e-10);
       g.S_SolidO(0, 0, 2, 1, 0, 0, 360, 1e-10);
       g.S_SolidO(0, 0, 2, 0, 0, 0, 360, 1);
       g.S_SolidO(0, 0, 2, 1, 0, 0, 360, 1.9);
     },
     L({"so 0 0 2 1 0 0 360 1.9"})},
    {"SolidGRing",
     [](TJGdata& g) {
       g.S_SolidG(0, 0, 2, 1, 0, 0, 360, 2);
       // A negative axis ratio is valid and keeps its sign; only a ratio near zero drops a ring.
       g.S_SolidG(0, 0, 2, -1, 5, 0, 360, 0.5);
     },
     L({"sg 0 0 2 -1 5 0 360 0.5"})},

    // Polyline blocks.
    {"PLineMarks", [](TJGdata& g) { g.S_PLineStart(); g.S_PLineEnd(); }, L({"pl", "#"})},
    {"PLineNone", [](TJGdata& g) { g.S_PLine(); }, L({})},
    {"PLineOne", [](TJGdata& g) { g.S_PLineSet(0, 0, 1, 0); g.S_PLine(); }, L({"0 0 1 0"})},
    {"PLineTwoOneDegenerate",
     [](TJGdata& g) {
       // Two segments were set, so the "pl" and "#" marks are written although the second has no
       // length and gives no line. A single set segment, as in the row above, is written without
       // marks.
       g.S_PLineSet(0, 0, 1, 0);
       g.S_PLineSet(1, 0, 1, 0);
       g.S_PLine();
     },
     L({"pl", "0 0 1 0", "#"})},
    {"PLineTwiceThenReset",
     [](TJGdata& g) {
       g.S_PLineSet(0, 0, 1, 0);
       g.S_PLineSet(1, 0, 1, 1);
       g.S_PLine();
       // Writing does not empty the collected segments, so this call repeats the whole block.
       // After S_PLineReset the next S_PLine writes nothing, and the bare "5 5 6 6" shows that no
       // earlier segment came back.
       g.S_PLine();
       g.S_PLineReset();
       g.S_PLine();
       g.S_PLineSet(5, 5, 6, 6);
       g.S_PLine();
     },
     L({"pl", "0 0 1 0", "1 0 1 1", "#", "pl", "0 0 1 0", "1 0 1 1", "#", "5 5 6 6"})},
};

// The row name becomes the end of the test name, so it must be unique within the table and use
// only letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, EntityCommands, ::testing::ValuesIn(kEntCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The four-point solid: the first repeated pair decides what is written.
struct Solid4Case {
  const char* name;
  // Corner i is (x[i], y[i]), so a row lists the four x values first and then the four y values.
  double x[4], y[4];
  const char* line;  // nullptr: nothing written
};

class Solid4Reduction : public ::testing::TestWithParam<Solid4Case> {};

// Repeated neighbours leave a triangle, while a repeated diagonal pair (p3 on p1, p4 on p2) leaves
// nothing. The limit applies to each coordinate, not to the distance: (9e-11, -9e-11) is about
// 1.27e-10 from the origin and still counts as p1, whereas an x of exactly 1e-10 does not.
TEST_P(Solid4Reduction, FirstMatchingCaseDecides) {
  const Solid4Case& c = GetParam();
  TJGdata g;
  g.S_Solid4(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3]);
  // Comparing the full list also catches an extra line. The null test must come first, because a
  // std::string cannot be built from a null pointer.
  EXPECT_EQ(Lines(g), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
}

// Corners p1 = (0,0), p2 = (4,0), p3 = (4,3), p4 = (0,3) unless repeated.
const Solid4Case kSolid4Cases[] = {
    {"Distinct", {0, 4, 4, 0}, {0, 0, 3, 3}, "sl 0 0 4 0 4 3 0 3"},
    {"P2IsP1", {0, 0, 4, 0}, {0, 0, 3, 3}, "sl 0 0 4 3 0 3"},
    {"P3IsP1", {0, 4, 0, 0}, {0, 0, 0, 3}, nullptr},
    {"P4IsP1", {0, 4, 4, 0}, {0, 0, 3, 0}, "sl 0 0 4 0 4 3"},
    {"P3IsP2", {0, 4, 4, 0}, {0, 0, 0, 3}, "sl 0 0 4 0 0 3"},
    {"P4IsP2", {0, 4, 4, 4}, {0, 0, 3, 0}, nullptr},
    {"P4IsP3", {0, 4, 4, 4}, {0, 0, 3, 3}, "sl 0 0 4 0 4 3"},
    {"ThreeSame", {0, 0, 0, 4}, {0, 0, 0, 3}, nullptr},
    {"NearlyP2IsP1", {0, 9e-11, 4, 0}, {0, -9e-11, 3, 3}, "sl 0 0 4 3 0 3"},
    {"JustNotP2IsP1", {0, 1e-10, 4, 0}, {0, 0, 3, 3}, "sl 0 0 1E-10 0 4 3 0 3"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Solid4Reduction, ::testing::ValuesIn(kSolid4Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Entity commands never touch the reply state: attribute commands after them
// are still suppressed or forced as before.
TEST(EntityCommandsState, LeaveReplyStateAlone) {
  TJGdata g;
  g.S_Init();
  g.S_Col(3, 0);
  g.S_Line(0, 0, 1, 1);
  g.S_Text(0, 0, 0, 1, 0, u"t");
  g.S_SolidC(0, 0, 1, 1, 0, 0, 360, 0);
  // The colour is still remembered as 3, so this call adds no line and five commands leave four
  // lines. A second "lc3" at the end would mean that an entity command had changed the remembered
  // colour or forced it again.
  g.S_Col(3, 0);
  EXPECT_EQ(Lines(g), L({"lc3", "0 0 1 1", "ch 0 0 1 0 \"t", "sc 0 0 1 1 0 0 360 0"}));
}

}  // namespace
