// How the host carries out what a tool leaves in the exchange file, with
// small stand-in tools (shell scripts) that answer in every way a tool can.
#include <gtest/gtest.h>

#include "tests/tools/host_test_util.h"
#include "tools/host_exchange.h"

namespace hosttest {
namespace {

// A drawing of three lines and a circle, the circle marked "z3".
const char* const kDrawing =
    "lg0\r\nly0\r\nlc1\r\nlt1\r\n"
    "0 0 10 0\r\n10 0 10 10\r\n0 5 3 5\r\nz3\r\nci 20 20 2\r\n";

fs::path MakeTool(const fs::path& dir, const std::string& name, const std::string& body) {
  const fs::path p = dir / name;
  Spit(p, "#!/bin/sh\nd=\"$(dirname \"$0\")\"\n" + body);
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

struct ReplyCase {
  const char* name;
  const char* script;  // the stand-in tool's body; $d is its folder
  host::ReplyKind kind;
  int32_t resultEntities;  // entities of the resulting drawing
  bool paired;
  int32_t changed;
  friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }
};

class HostReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(HostReply, CarriesOutTheReply) {
  const ReplyCase& c = GetParam();
  ScratchDir dir;
  Spit(dir.path() / "drawing.txt", kDrawing);
  host::TrialOptions opt;
  opt.tool = MakeTool(dir.path(), "stand-in-headless", c.script);
  opt.kind = host::ToolKindOf(opt.tool);
  opt.length = 2.5;
  opt.scratchParent = dir.path() / "runs";
  host::Trial t;
  ASSERT_TRUE(host::RunTrial(dir.path() / "drawing.txt", opt, t)) << t.error;
  EXPECT_EQ(t.replyKind, c.kind);
  EXPECT_EQ(t.result->EntN, c.resultEntities);
  EXPECT_EQ(t.changes.paired, c.paired);
  EXPECT_EQ(t.changes.changed, c.changed);
  // The scratch folder is gone after the run.
  EXPECT_TRUE(fs::is_empty(dir.path() / "runs"));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HostReply,
    ::testing::Values(
        ReplyCase{"nothing_to_do", "printf 'hq\\r\\n' > \"$d/JWC_TEMP.TXT\"\n",
                  host::ReplyKind::Nothing, 4, false, 0},
        ReplyCase{"cancelled", "cat > /dev/null\n", host::ReplyKind::NoReply, 4, false, 0},
        ReplyCase{"file_removed", "rm \"$d/JWC_TEMP.TXT\"\n", host::ReplyKind::Missing, 4, false,
                  0},
        ReplyCase{"ended_badly", "exit 3\n", host::ReplyKind::NoReply, 4, false, 0},
        // Redraws the selection with the short line's first end moved to the
        // long line: one line of three changes.
        ReplyCase{"replaced",
                  "printf 'hd\\r\\nlg0\\r\\nly0\\r\\nlc1\\r\\nlt1\\r\\n0 0 10 0\\r\\n10 0 10 10\\r\\n"
                  "0 5 10 5\\r\\nz3\\r\\nci 20 20 2\\r\\n' > \"$d/JWC_TEMP.TXT\"\n",
                  host::ReplyKind::Replace, 4, true, 1},
        ReplyCase{"replaced_by_fewer_lines",
                  "printf 'hd\\r\\n0 0 10 0\\r\\n' > \"$d/JWC_TEMP.TXT\"\n",
                  host::ReplyKind::Replace, 1, false, 0},
        ReplyCase{"added", "printf 'lc3\\r\\n0 0 5 5\\r\\nci 1 1 1\\r\\n' > \"$d/JWC_TEMP.TXT\"\n",
                  host::ReplyKind::Add, 6, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostReply, TypesTheLengthAndFindsTheExchangeFileBesideTheTool) {
  ScratchDir dir;
  Spit(dir.path() / "drawing.txt", kDrawing);
  host::TrialOptions opt;
  // Keeps what it was fed and what it found beside itself, then cancels.
  opt.tool = MakeTool(dir.path(), "stand-in-headless",
                      "cat > \"$d/../fed.txt\"\ncp \"$d/JWC_TEMP.TXT\" \"$d/../seen.txt\"\n");
  opt.kind = host::ToolKind::Headless;
  opt.length = 2.5;
  opt.scratchParent = dir.path() / "runs";
  host::Trial t;
  ASSERT_TRUE(host::RunTrial(dir.path() / "drawing.txt", opt, t)) << t.error;
  EXPECT_EQ(Slurp(dir.path() / "runs" / "fed.txt"), "type 2.5\nok\n");
  EXPECT_EQ(Slurp(dir.path() / "runs" / "seen.txt"), t.sentBytes);
  EXPECT_EQ(t.sent->EntLineN, 3);
  EXPECT_EQ(t.sent->EntCircN, 1);
  EXPECT_EQ(t.sent->EntCirc[0].att.Attr, 4);  // the "z3" mark travels with the circle

  // Without a length, OK takes the length the dialog shows.
  opt.length.reset();
  host::Trial again;
  ASSERT_TRUE(host::RunTrial(dir.path() / "drawing.txt", opt, again)) << again.error;
  EXPECT_EQ(Slurp(dir.path() / "runs" / "fed.txt"), "ok\n");
}

TEST(HostReply, PresetsTheDialogsLengthInItsSettingsFile) {
  ScratchDir dir;
  Spit(dir.path() / "drawing.txt", kDrawing);
  host::TrialOptions opt;
  opt.tool = MakeTool(dir.path(), "stand-in-dialog", "cp \"$d/stand-in-dialog.dat\" \"$d/../dat\"\n");
  opt.kind = host::ToolKindOf(opt.tool);
  ASSERT_EQ(opt.kind, host::ToolKind::Dialog);
  opt.length = 7.5;
  opt.scratchParent = dir.path() / "runs";
  host::Trial t;
  ASSERT_TRUE(host::RunTrial(dir.path() / "drawing.txt", opt, t)) << t.error;
  EXPECT_EQ(Slurp(dir.path() / "runs" / "dat"), "\xEF\xBB\xBF" "50\r\n50\r\n7.5\r\n");
}

TEST(HostReply, StopsAToolThatDoesNotEndAndReportsAMissingTool) {
  ScratchDir dir;
  Spit(dir.path() / "drawing.txt", kDrawing);
  host::TrialOptions opt;
  opt.tool = MakeTool(dir.path(), "stand-in-headless", "exec sleep 60\n");
  opt.kind = host::ToolKind::Headless;
  opt.timeoutSeconds = 0.5;
  opt.scratchParent = dir.path() / "runs";
  host::Trial t;
  EXPECT_FALSE(host::RunTrial(dir.path() / "drawing.txt", opt, t));
  EXPECT_TRUE(t.tool.timedOut);
  EXPECT_NE(t.error.find("timed out"), std::string::npos) << t.error;

  host::Trial none;
  opt.tool = dir.path() / "no-such-tool";
  EXPECT_FALSE(host::RunTrial(dir.path() / "drawing.txt", opt, none));
  EXPECT_NE(none.error.find("not there"), std::string::npos) << none.error;
}

TEST(HostReply, ToolKindFollowsTheName) {
  EXPECT_EQ(host::ToolKindOf("/x/k418"), host::ToolKind::Dialog);
  EXPECT_EQ(host::ToolKindOf("/x/k418-headless"), host::ToolKind::Headless);
  EXPECT_EQ(host::ToolKindOf("/x/K418.EXE"), host::ToolKind::Wine);
}

}  // namespace
}  // namespace hosttest
