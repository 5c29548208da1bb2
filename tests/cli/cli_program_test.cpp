// The k418-corner program itself: --help (with its example and exit codes)
// and the exit codes a shell sees.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/cli/cli_test_util.h"

namespace clitest {
namespace {

const fs::path kProgram = fs::path(K418_BIN_DIR) / "k418-corner";

// Runs the program with a shell; returns its exit status and standard output.
int Shell(const std::string& args, std::string& out) {
  TempDir dir;
  // The program path and the two capture paths are quoted here, but args goes to the shell as it
  // stands, so a caller quotes the paths it passes, as ExitCodesReachTheShell does.
  const std::string cmd = "'" + kProgram.string() + "' " + args + " >'" + (dir.path() / "out").string() +
                          "' 2>'" + (dir.path() / "err").string() + "'";
  const int status = std::system(cmd.c_str());
  // Standard output comes first and standard error after it, whatever order they were written in,
  // so a caller can check either stream through the one string.
  out = ReadBytes(dir.path() / "out") + ReadBytes(dir.path() / "err");
  // system gives a wait status from which the exit code must be unpacked; -1, which is no exit
  // code, stands for a shell that did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CornerProgram, HelpShowsTheExampleAndTheExitCodes) {
  std::string out;
  ASSERT_EQ(Shell("--help", out), 0);
  EXPECT_NE(out.find("  k418-corner --length 0.6 plan.dxf -o plan-cornered.dxf\n"), std::string::npos);
  for (const char* line : {"  0  done", "  1  the input was refused", "  2  the command line is wrong"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
}

TEST(CornerProgram, VersionIsTheProjects) {
  std::string out;
  ASSERT_EQ(Shell("--version", out), 0);
  EXPECT_EQ(out.rfind("k418-corner ", 0), 0u) << out;
  // Two dots mean a version of three parts, in the form 1.2.3.
  EXPECT_EQ(std::count(out.begin(), out.end(), '.'), 2) << out;
}

TEST(CornerProgram, ExitCodesReachTheShell) {
  std::string out;
  const std::string rooms = "'" + (kData / "cli" / "rooms" / "input.dxf").string() + "'";
  EXPECT_EQ(Shell("--length 1 --dry-run --quiet " + rooms, out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(Shell("--length 1 --dry-run '" + (kData / "cli").string() + "'", out), 1);
  EXPECT_EQ(Shell("--dry-run " + rooms, out), 2);
  EXPECT_EQ(out, "k418-corner: --length is required: the farthest an end may move, in drawing units\n");
}

}  // namespace
}  // namespace clitest
