// The k418-corner program itself: --help (with its example and exit codes)
// and the exit codes a shell sees.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "common/exit_codes.h"
#include "tests/cli/cli_test_util.h"

namespace clitest {
namespace {

const fs::path kProgram = fs::path(K418_BIN_DIR) / "k418-corner";

// Runs the program with a shell; returns its exit status and standard output
// and error.
int Shell(const std::string& args, std::string& out, const fs::path& program = kProgram) {
  TempDir dir;
  const std::string cmd = "'" + program.string() + "' " + args + " >'" + (dir.path() / "out").string() +
                          "' 2>'" + (dir.path() / "err").string() + "'";
  const int status = std::system(cmd.c_str());
  out = ReadBytes(dir.path() / "out") + ReadBytes(dir.path() / "err");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CornerProgram, HelpShowsTheExampleAndTheExitCodes) {
  std::string out;
  ASSERT_EQ(Shell("--help", out), 0);
  EXPECT_NE(out.find("  k418-corner --length 0.6 plan.dxf -o plan-cornered.dxf\n"), std::string::npos);
  for (const char* line : {"  0  done", "  1  an input was refused", "  2  the command line is wrong"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
}

TEST(CornerProgram, VersionIsTheProjects) {
  std::string out;
  ASSERT_EQ(Shell("--version", out), 0);
  EXPECT_EQ(out.rfind("k418-corner ", 0), 0u) << out;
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

// Every command-line program: the one table of exit codes in its --help, a
// wrong option named with exit code 2, an output it cannot write exit code 1.
TEST(EveryProgram, SharesTheExitCodes) {
  struct Case {
    const char* program;
    std::string unwritable;  // arguments whose output cannot be written
  };
  const std::string sample = "'" + (kData / "cli" / "rooms" / "input.dxf").string() + "'";
  const Case cases[] = {
      {"k418-corner", "--length 1 " + sample + " -o /nonexistent-folder/out.dxf"},
      {"k418-gen", "--corner-rooms 20 /nonexistent-folder/out.dxf"},
      {"k418-host", "--out /proc/nonexistent-folder " + sample},
  };
  for (const Case& c : cases) {
    const fs::path program = fs::path(K418_BIN_DIR) / c.program;
    std::string out;
    EXPECT_EQ(Shell("--help", out, program), 0) << c.program;
    EXPECT_NE(out.find(k418::kExitCodesHelp), std::string::npos) << c.program << ":\n" << out;
    EXPECT_EQ(Shell("--bogus x", out, program), 2) << c.program;
    EXPECT_EQ(out.rfind(std::string(c.program) + ": unknown option --bogus", 0), 0u) << c.program << ": " << out;
    EXPECT_EQ(Shell(c.unwritable, out, program), 1) << c.program << ": " << out;
  }
}

// The manual pages are made from --help by help2man, which takes an option
// line as the option up to its first two spaces and the text after them: an
// option whose text follows it after one space becomes a heading that runs on
// with its text. Every program aligns its options' texts in one column.
TEST(EveryProgram, HelpSetsEachOptionApartFromItsText) {
  for (const char* program : {"k418-corner", "k418-gen", "k418-host"}) {
    std::string out;
    ASSERT_EQ(Shell("--help", out, fs::path(K418_BIN_DIR) / program), 0) << program;
    size_t column = 0;  // where the options' texts begin
    size_t options = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  -", 0) != 0) continue;
      ++options;
      const size_t gap = line.find("  ", 2);
      if (column == 0 && gap != std::string::npos) column = line.find_first_not_of(' ', gap);
      if (column == 0 || line.size() <= column) continue;  // an option alone, its text below
      EXPECT_EQ(line.compare(column - 2, 2, "  "), 0) << program << ": " << line;
      EXPECT_NE(line[column], ' ') << program << ": " << line;
    }
    EXPECT_GE(options, 5u) << program;
  }
}

}  // namespace
}  // namespace clitest
