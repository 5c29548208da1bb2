// Round trip: a host file is read, written back with S_Init + S_EntAll (or
// S_EntAllp) and saved; reading that reply gives the same entities with the
// same attributes, in the same order. Blocks have no reply command and
// degenerate entities are dropped by the writer, so both are left out of the
// expectation. Real numbers are compared as the reply writes them (15
// significant digits), texts code unit by code unit.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "common/MyFunc.h"
#include "exchange/JwwGaibu.h"
#include "tests/exchange/entity_describe.h"
#include "tests/exchange/reply_util.h"

namespace {

using reply_test::PathU;
using reply_test::TempDir;
using reply_test::U8;

using entity_describe::Describe;
using entity_describe::Item;

// Reads `path`, writes the reply with S_EntAll (or S_EntAllp) into a temporary
// folder and reads it back into `back`, which knows the drawing's text kinds.
void RoundTrip(const std::string& path, bool polylines, TJGdata& orig, TJGdata& back) {
  ASSERT_TRUE(orig.OpenTempFile(reply_test::U(path))) << path;
  orig.S_Init();
  if (polylines) {
    orig.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, 0);
  } else {
    orig.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  }
  TempDir dir;
  const auto reply = dir / "JWC_TEMP.TXT";
  ASSERT_TRUE(orig.SaveTempFile(PathU(reply)));
  back.Mojisyu = orig.Mojisyu;
  ASSERT_TRUE(back.OpenTempFile(PathU(reply)));
  EXPECT_EQ(back.MojiCode, orig.MojiCode);
  EXPECT_EQ(back.Zusun, orig.Zusun);
  EXPECT_EQ(back.EntBlkN, 0);
}

// Compares whole lists, reporting the first difference of long ones.
void ExpectSame(const std::vector<Item>& want, const std::vector<Item>& got) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(got[i], want[i]) << "entity " << i << " of " << want.size();
}

std::string Fixture(const char* name) {
  return std::string(K418_TEST_DATA_DIR) + "/exchange/reply/" + name;
}

class FixtureRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureRoundTrip, EntAllGivesBackTheSelection) {
  TJGdata orig, back;
  RoundTrip(Fixture(GetParam()), false, orig, back);
  std::vector<Item> want = Describe(orig, true);
  for (Item& it : want) it.crv = 0;  // lines are written one by one
  ExpectSame(want, Describe(back, false));
  // The fixture holds every kind; the writer dropped only what it must.
  EXPECT_EQ(orig.EntN - static_cast<int32_t>(want.size()), 4);  // block, 3 degenerates
  // Japanese text with its blanks, and a font name with a blank, intact.
  bool sawBlanks = false, sawFont = false;
  for (int32_t i = 0; i < back.EntTextN; ++i) {
    const TJwwEntText& t = back.EntText[static_cast<size_t>(i)];
    sawBlanks = sawBlanks || t.st == reply_test::U("  前後に空白　全角も  ");
    sawFont = sawFont || t.fo == reply_test::U("<ＭＳ 明朝>");
  }
  EXPECT_TRUE(sawBlanks);
  EXPECT_TRUE(sawFont);
}

// S_EntAllp: the polylines come back as polylines, after all other entities.
TEST_P(FixtureRoundTrip, EntAllpGivesBackThePolylines) {
  TJGdata orig, back;
  RoundTrip(Fixture(GetParam()), true, orig, back);
  std::vector<Item> want, runs[3];
  for (const Item& it : Describe(orig, true)) (it.crv > 0 ? runs[it.crv] : want).push_back(it);
  ASSERT_EQ(runs[1].size(), 3u);
  ASSERT_EQ(runs[2].size(), 2u);
  want.insert(want.end(), runs[1].begin(), runs[1].end());
  want.insert(want.end(), runs[2].begin(), runs[2].end());
  ExpectSame(want, Describe(back, false));
}

INSTANTIATE_TEST_SUITE_P(Encodings, FixtureRoundTrip,
                         ::testing::Values("kinds_utf8.txt", "kinds_cp932.txt"),
                         [](const auto& info) {
                           return std::string(info.param).substr(6, std::string(info.param).size() - 10);
                         });

// The real drawings, in both encodings, with their zero-length lines.
class RealDataRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(RealDataRoundTrip, EntAllGivesBackTheSelection) {
  K418_NEEDS_REAL_DATA(std::string(K418_REALDATA_DIR) + "/" + GetParam() + ".txt");
  TJGdata orig, back;
  RoundTrip(std::string(K418_REALDATA_DIR) + "/" + GetParam() + ".txt", false, orig, back);
  ASSERT_GT(orig.EntN, 0);
  std::vector<Item> want = Describe(orig, true);
  for (Item& it : want) it.crv = 0;
  ExpectSame(want, Describe(back, false));
}

INSTANTIATE_TEST_SUITE_P(Files, RealDataRoundTrip,
                         ::testing::Values("plan_apartment_block", "plan_office_floor21",
                                           "plan_house_de", "section_house_de", "details_wall_de",
                                           "plan_barcelona_pavilion", "plan_woodshed",
                                           "details_curtainwall", "mech_gearbox_assembly",
                                           "mech_flange", "mech_cylinder", "mech_spur_gear"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
