// The host with k418-headless on real drawings: every selected entity comes
// back, the lines pair up, no end moves farther than the length, the host's
// run of the engine reconciles the tool's count with the reply's, the result
// reads back the same, and the pictures are well-formed.
#include <gtest/gtest.h>

#include "tests/tools/host_test_util.h"
#include "tools/host_exchange.h"
#include "tools/host_picture.h"
#include "tools/host_view.h"

namespace hosttest {
namespace {

struct RealCase {
  const char* file;
  double length;
  int sameCoordinates = -1;  // lines changed whose moves do not show in the reply, when known
  friend void PrintTo(const RealCase& c, std::ostream* os) { *os << c.file << " " << c.length; }
};

class HostRealData : public ::testing::TestWithParam<RealCase> {};

TEST_P(HostRealData, EverythingComesBackAndNoEndMovesTooFar) {
  const RealCase& c = GetParam();
  const fs::path drawing = kRealData / c.file;
  K418_NEEDS_REAL_DATA(drawing);
  ScratchDir dir;
  host::TrialOptions opt;
  opt.tool = kBin / "k418-headless";
  opt.kind = host::ToolKind::Headless;
  opt.length = c.length;
  opt.scratchParent = dir.path();
  host::Trial t;
  ASSERT_TRUE(host::RunTrial(drawing, opt, t)) << t.error;
  ASSERT_EQ(t.replyKind, host::ReplyKind::Replace);
  EXPECT_EQ(host::CountKinds(*t.result), host::CountKinds(*t.drawing));
  ASSERT_TRUE(t.changes.paired);
  EXPECT_GT(t.changes.changed, 0);
  for (const host::MovedEnd& e : t.changes.ends) EXPECT_LE(e.distance, c.length + 1e-9);

  ASSERT_TRUE(host::SaveDrawing(*t.result, dir.path() / "result.txt"));
  TJGdata again;
  ASSERT_TRUE(host::LoadDrawing(dir.path() / "result.txt", again));
  EXPECT_EQ(host::CountKinds(again), host::CountKinds(*t.drawing));

  // The host's own run of the engine explains every move of the reply, and the
  // tool's count is the reply's plus the lines whose moves did not show.
  const host::TrialView view = host::BuildTrialView(t, c.length, c.file);
  const host::Reconciliation& rec = view.reconciliation;
  ASSERT_TRUE(rec.toolCount && rec.engineCount);
  EXPECT_EQ(*rec.toolCount, *rec.engineCount);
  EXPECT_EQ(*rec.toolCount, rec.replyChanged + static_cast<int32_t>(rec.sameCoordinates.size() +
                                                                    rec.degenerate.size()));
  EXPECT_TRUE(rec.disagree.empty());
  EXPECT_EQ(view.report->Counts().Moved(), t.changes.ends.size());
  EXPECT_EQ(view.report->Counts()[view::EndClass::Unknown], 0u);
  if (c.sameCoordinates >= 0) {
    EXPECT_EQ(rec.sameCoordinates.size(), static_cast<size_t>(c.sameCoordinates));
  }

  host::PictureOptions options;
  options.view = host::DrawingBounds(*t.result);
  options.title = c.file;
  EXPECT_EQ(XmlProblem(host::RenderSvg(*t.result, host::RowsOf(t.changes.ends), options)), "");
}

INSTANTIATE_TEST_SUITE_P(Drawings, HostRealData,
                         ::testing::Values(RealCase{"mech_flange.txt", 1},
                                           RealCase{"plan_apartment_block.txt", 1, 25},
                                           RealCase{"plan_woodshed.txt", 5},
                                           RealCase{"details_wall_de.txt", 2}),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
}  // namespace hosttest
