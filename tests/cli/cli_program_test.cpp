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
      {"k418-host", "--out /proc/nonexistent-folder '" + (kData / "app" / "mixed" / "input.txt").string() + "'"},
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

// Every command-line program refuses what it cannot take before it reads or
// writes anything: one line naming the file or the option (and its value),
// and the exit code of the table.
TEST(EveryProgram, RefusesWhatItCannotTakeInOneLine) {
  struct Case {
    const char* program;
    std::string args;
    int exitCode;
    std::string line;  // the whole message
  };
  TempDir dir;
  const std::string flange = (kData / "cli" / "rooms" / "input.dxf").string();
  const std::string out = (dir.path() / "out.dxf").string();
  const Case cases[] = {
      {"k418-host", "--length 1 --no-png --out '" + (dir.path() / "h").string() + "' '" + flange + "'", 1,
       "k418-host: " + flange + ": a DXF drawing, not the host's exchange file; run k418-corner on a DXF\n"},
      {"k418-host", "'" + (dir.path() / "missing.txt").string() + "'", 1,
       "k418-host: " + (dir.path() / "missing.txt").string() + ": no such file\n"},
      {"k418-host", "'" + dir.path().string() + "'", 1,
       "k418-host: " + dir.path().string() + ": not a file (a folder, a device or a pipe)\n"},
      {"k418-gen", "--corner-rooms x '" + out + "'", 2,
       "k418-gen: --corner-rooms needs a whole number of at least 1, not \"x\"\n"},
      {"k418-gen", "--corner-rooms 10x '" + out + "'", 2,
       "k418-gen: --corner-rooms needs a whole number of at least 1, not \"10x\"\n"},
      {"k418-gen", "--corner-rooms 10 --seed abc '" + out + "'", 2,
       "k418-gen: --seed needs a whole number of at least 0, not \"abc\"\n"},
      {"k418-gen", "--seed 4294967296 '" + out + "'", 2,
       "k418-gen: --seed needs a whole number of at least 0 and at most 4294967295, not \"4294967296\"\n"},
      {"k418-gen", "--entities many '" + out + "'", 2,
       "k418-gen: --entities needs a whole number of at least 1, not \"many\"\n"},
      {"k418-gen", "--rooms 2 0 '" + out + "'", 2,
       "k418-gen: --rooms needs a whole number of at least 1, not \"0\"\n"},
      {"k418-gen", "--corner-rooms 10 '" + dir.path().string() + "'", 1,
       "k418-gen: cannot write " + dir.path().string() + " (it is a folder; name a file in it)\n"},
  };
  for (const Case& c : cases) {
    std::string got;
    EXPECT_EQ(Shell(c.args, got, fs::path(K418_BIN_DIR) / c.program), c.exitCode) << c.program << " " << c.args;
    // A wrong command line is followed by the usage.
    EXPECT_EQ(got.substr(0, c.line.size()), c.line) << c.program << " " << c.args;
    if (c.exitCode == 1) {
      EXPECT_EQ(got, c.line) << c.program << " " << c.args;
    }
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(dir.path() / "h"));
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
