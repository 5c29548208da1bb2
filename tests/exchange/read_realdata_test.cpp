// Real drawings read with the counts their sources list, and the invariants.
#include <gtest/gtest.h>

#include <string>

#include "exchange/JwwGaibu.h"
#include "tests/exchange/test_access.h"
#include "tests/util/test_util.h"

namespace {

// Each table row becomes one test: the named file is read into a fresh TJGdata, and the store's
// counts must equal the row's. Entities outside these five counts are not compared.
struct RealFile {
  const char* name;
  // Expected MojiCode, which a read sets only when the file starts with the UTF-8 mark.
  bool utf8;
  int32_t lines, circles, arcs, ellipses, texts;
};

// Counts as the source table gives them: arcs are "ci" records with axis
// ratio 1, ellipses the others.
const RealFile kRealFiles[] = {
    {"plan_apartment_block", false, 14074, 169, 9946, 60, 323},
    {"plan_office_floor21", true, 7642, 169, 3649, 3365, 498},
    {"plan_house_de", true, 10519, 2, 0, 0, 161},
    {"section_house_de", true, 4075, 55, 362, 0, 153},
    {"details_wall_de", true, 5902, 0, 4, 0, 82},
    {"plan_barcelona_pavilion", false, 1808, 188, 83, 0, 0},
    {"plan_woodshed", false, 1511, 117, 1, 0, 205},
    {"details_curtainwall", false, 4323, 58, 1420, 0, 129},
    {"mech_gearbox_assembly", true, 2714, 39, 279, 0, 204},
    {"mech_flange", false, 153, 18, 18, 24, 1},
    {"mech_cylinder", false, 542, 0, 16, 0, 43},
    {"mech_spur_gear", false, 332, 0, 32, 0, 0},
};

class RealData : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealData, CountsAndInvariants) {
  const RealFile& f = GetParam();
  const std::string path = std::string(K418_REALDATA_DIR) + "/" + f.name + ".txt";
  K418_NEEDS_REAL_DATA(path);
  TJGdata g;
  // Each char is widened to one char16_t, so the path must be plain ASCII.
  ASSERT_TRUE(g.OpenTempFile(std::u16string(path.begin(), path.end()))) << path;
  EXPECT_EQ(g.MojiCode, f.utf8);
  EXPECT_EQ(g.EntLineN, f.lines);
  EXPECT_EQ(g.EntCircN, f.circles);
  int32_t arcs = 0, ellipses = 0;
  // Arcs and ellipses share EntArc and are told apart by he being exactly 1; for mech_flange, 18
  // arcs and 24 ellipses mean 42 entries.
  for (int32_t i = 0; i < g.EntArcN; ++i) (g.EntArc[static_cast<size_t>(i)].he == 1 ? arcs : ellipses)++;
  EXPECT_EQ(arcs, f.arcs);
  EXPECT_EQ(ellipses, f.ellipses);
  EXPECT_EQ(g.EntTextN, f.texts);
  EXPECT_EQ(StoreInvariantBreak(g), "");
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// which restricts the file names in the table.
INSTANTIATE_TEST_SUITE_P(Files, RealData, ::testing::ValuesIn(kRealFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
