// k418-headless under faults as a user's machine produces them: a folder it
// may not write, a full disk, too little memory, a killed earlier run, and a
// long batch that the user stops. The host's file is never torn, the user is
// told what went wrong, and the settings are written whenever they can be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/tool_folder.h"

namespace {

namespace fs = std::filesystem;
using app_test::CaseFile;
using app_test::kExchange;
using app_test::kSettings;
using app_test::Launch;
using app_test::ReadBytes;
using testutil::EndedProcess;
using app_test::Settings;
using app_test::ToolFolder;
using Clock = std::chrono::steady_clock;

const std::string kReplyDenied =
    "message 処理結果を JWC_TEMP.TXT に書き込めません：書き込みが許可されていません\n";
const std::string kSettingsDenied =
    "message 設定を k418-headless.dat に保存できません：書き込みが許可されていません\n";
const std::string kReplyDiskFull =
    "message 処理結果を JWC_TEMP.TXT に書き込めません：ディスクの空き容量が足りません\n";
const std::string kSettingsDiskFull =
    "message 設定を k418-headless.dat に保存できません：ディスクの空き容量が足りません\n";
const std::string kTooLarge = "message メモリーが足りないため、選択されたデータを処理できません\n";
// The square's run up to its reply.
const std::string kSquareRun = "show 50 50 1\nstatus 処理中です（1/4)\nstatus 処理線データ数：4\n";

// A drawing of `n` random lines, up to 42 long, in a square of side `side`:
// crowded enough that the batch examines many candidates for every end.
std::string RandomLines(int n, double side, uint32_t seed) {
  std::string out = "lg0\r\nly0\r\nlc1\r\nlt1\r\n";
  uint64_t state = seed;
  auto next = [&state] {  // a fixed generator, the same drawing everywhere
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  char line[128];
  for (int i = 0; i < n; ++i) {
    const double x = next() * side, y = next() * side;
    const double dx = (next() - 0.5) * 60, dy = (next() - 0.5) * 60;
    std::snprintf(line, sizeof line, "%.3f %.3f %.3f %.3f\r\n", x, y, x + dx, y + dy);
    out += line;
  }
  return out;
}

// ---------------------------------------------------------------------------
// A killed earlier run left its temporary reply behind: the next start
// removes it, and only it.

TEST(Leftovers, TemporaryRepliesOfEndedRunsGoAtStart) {
  ToolFolder tool;
  const std::string host = CaseFile("square", "input.txt");
  tool.Write(kExchange, host);
  const std::string dead = "JWC_TEMP.TXT.tmp." + std::to_string(EndedProcess()) + ".0";
  const std::string live = "JWC_TEMP.TXT.tmp." + std::to_string(::getpid()) + ".0";  // this test runs
  const std::string other = "notes.txt.tmp." + std::to_string(EndedProcess()) + ".0";
  for (const std::string& name : {dead, live, other}) tool.Write(name, "half a reply");
  EXPECT_EQ(tool.Run("cancel\n"), "show 50 50 1\nclosed\n");
  EXPECT_EQ(tool.Files(), (std::set<std::string>{kExchange, kSettings, live, other}));
  EXPECT_EQ(tool.Read(kExchange), host);
}

// ---------------------------------------------------------------------------
// Files that cannot be written: the user is told which and why before the
// window closes. The host sees what it always saw: its own file when the
// folder is read-only, no file when the full disk made the reply fail.

enum class Fault { ReadOnlyFolder, FullDisk };

struct WriteCase {
  const char* name;
  Fault fault;
  const char* input;
  std::string display;
  bool hostFileKept;  // else: removed, as a failed reply is
  bool settingsSaved;
};

class WriteFailure : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteFailure, TellsTheUserAndKeepsTheHostsView) {
  const WriteCase& c = GetParam();
  const std::string host = CaseFile("square", "input.txt");
  ToolFolder tool(false);
  Launch launch;
  if (c.fault == Fault::FullDisk) {
    // Room for the program and the host's file, not one page more.
    const size_t page = 4096;
    const size_t room = (fs::file_size(app_test::ProgramPath()) + page - 1) / page * page + page;
    if (!tool.MountTmpfs(room)) GTEST_SKIP() << "mounting a tmpfs needs root";
    tool.InstallProgram();
    tool.Write(kExchange, host);
  } else {
    tool.InstallProgram();
    tool.Write(kExchange, host);
    fs::permissions(tool.Dir(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    launch.obeyPermissions = true;
  }
  EXPECT_EQ(tool.Run(c.input, launch), c.display);
  std::set<std::string> files;
  if (c.hostFileKept) files.insert(kExchange);
  if (c.settingsSaved) files.insert(kSettings);
  EXPECT_EQ(tool.Files(), files);  // no temporary file either
  if (c.hostFileKept) {
    EXPECT_EQ(tool.Read(kExchange), host);
  }
  if (c.settingsSaved) {
    EXPECT_EQ(tool.Read(kSettings), Settings("50", "50", "1"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    App, WriteFailure,
    testing::Values(
        WriteCase{"ReadOnlyFolderOk", Fault::ReadOnlyFolder, "type 1\nok\n",
                  kSquareRun + kReplyDenied + kSettingsDenied + "closed\n", true, false},
        WriteCase{"ReadOnlyFolderCancel", Fault::ReadOnlyFolder, "cancel\n",
                  "show 50 50 1\n" + kSettingsDenied + "closed\n", true, false},
        // The failed reply removes the host's file, which makes room for the settings.
        WriteCase{"FullDiskOk", Fault::FullDisk, "type 1\nok\n", kSquareRun + kReplyDiskFull + "closed\n", false,
                  true},
        WriteCase{"FullDiskCancel", Fault::FullDisk, "cancel\n", "show 50 50 1\n" + kSettingsDiskFull + "closed\n",
                  true, false}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Too little memory: at every limit the program either gives the whole
// reply or says that the selection is too large, leaves the host's file as
// it was and still writes the settings. The limits step up from the least
// the program starts with to what the drawing needs, so that reading, the
// batch and the write-back each run out on the way.

TEST(Memory, EveryLimitGivesTheReplyOrTheMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#endif
  const std::string host = RandomLines(20000, 700, 18);
  std::string reply;
  {
    ToolFolder tool;
    tool.Write(kExchange, host);
    tool.Run("type 1\nok\n");
    reply = tool.Read(kExchange);
    ASSERT_EQ(reply.rfind("hd\r\n", 0), 0u);
  }
  // The least limit in the steps at which the program starts and ends
  // normally (the loader and the C++ run-time need theirs).
  const auto next = [](size_t limit) { return limit + limit / 16; };
  size_t limit = 4 << 20;
  for (;; limit = next(limit)) {
    ASSERT_LT(limit, size_t{1} << 30) << "the program does not start at all";
    ToolFolder empty;
    int status = 0;
    Launch launch;
    launch.addressSpace = limit;
    if (empty.Run("cancel\n", launch, &status) == "show 50 50 1\nclosed\n" && status == 0) break;
  }
  int atReading = 0, inBatch = 0, fitted = 0, tried = 0;
  for (; limit < (size_t{1} << 31) && fitted == 0; limit = next(limit)) {
    ToolFolder tool;
    tool.Write(kExchange, host);
    int status = 0;
    Launch launch;
    launch.addressSpace = limit;
    const std::string display = tool.Run("type 1\nok\n", launch, &status);
    ++tried;
    ASSERT_EQ(status, 0) << "limit " << limit << ":\n" << display << tool.Stderr();
    ASSERT_GE(display.size(), 7u);
    EXPECT_EQ(display.substr(display.size() - 7), "closed\n") << "limit " << limit;
    EXPECT_EQ(tool.Read(kSettings), Settings("50", "50", "1")) << "limit " << limit;
    if (display.find(kTooLarge) != std::string::npos) {
      EXPECT_EQ(tool.Read(kExchange), host) << "limit " << limit;
      ++(display.rfind("show ", 0) == 0 ? inBatch : atReading);
    } else {
      EXPECT_EQ(tool.Read(kExchange), reply) << "limit " << limit << ":\n" << display;
      ++fitted;
    }
  }
  EXPECT_GT(atReading, 0);
  EXPECT_GT(inBatch, 0);
  EXPECT_EQ(fitted, 1);
  RecordProperty("limits_tried", tried);
}

// ---------------------------------------------------------------------------
// A batch of several seconds: the window stays alive (the status line shows
// the current count), and Escape, Cancel or the close button one second in
// stop it; nothing is written.

// The program with a pipe on each of standard input and output.
class Session {
 public:
  explicit Session(const ToolFolder& tool) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]);
      ::close(in[1]);
      ::close(out[0]);
      ::close(out[1]);
      const std::string exe = tool.Exe().string();
      ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Session() {
    if (to_ >= 0) ::close(to_);
    ::close(from_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(to_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // The next line of output; false after `timeout` or at its end.
  bool Next(std::string& line, std::chrono::milliseconds timeout) {
    const Clock::time_point until = Clock::now() + timeout;
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p = {from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(from_, chunk, sizeof chunk);
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  // The exit status (waits for the end).
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

class LongBatch : public testing::TestWithParam<const char*> {};

TEST_P(LongBatch, StopsOnRequestAndWritesNothing) {
  ToolFolder tool;
  const std::string host = RandomLines(400000, 2000, 418);
  tool.Write(kExchange, host);
  Session run(tool);
  run.Send("type 1");
  run.Send("ok");
  // The first progress text tells that the batch runs.
  std::string line;
  std::vector<std::string> shown;
  while (run.Next(line, std::chrono::seconds(120)) && line.rfind("status 処理中です", 0) != 0) shown.push_back(line);
  ASSERT_EQ(line.rfind("status 処理中です", 0), 0u) << "the batch did not start";

  // One second in, the user asks to stop; meanwhile the count kept changing.
  const Clock::time_point started = Clock::now();
  int painted = 0;
  while (Clock::now() - started < std::chrono::seconds(1)) {
    if (!run.Next(line, std::chrono::milliseconds(50))) continue;
    ASSERT_EQ(line.rfind("status 処理線データ数", 0), std::string::npos)
        << "the batch ended within a second: the drawing is too small to test this";
    if (line.rfind("paint 処理中です（", 0) == 0) ++painted;
  }
  run.Send(GetParam());
  const Clock::time_point asked = Clock::now();
  std::vector<std::string> after;
  while (run.Next(line, std::chrono::seconds(30)) && line != "closed") after.push_back(line);
  const auto reaction = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
  EXPECT_EQ(line, "closed");
  EXPECT_EQ(run.Wait(), 0);

  // Within one second the count was painted at least twice (every quarter
  // second as it changes), and the request ended the run at once.
  EXPECT_GE(painted, 2);
  EXPECT_LT(reaction, 1000) << "ms from the request to the end of the run";
  for (const std::string& l : after) {
    EXPECT_EQ(l.rfind("status 処理線データ数", 0), std::string::npos) << "the batch ran to its end";
    EXPECT_EQ(l.rfind("message", 0), std::string::npos) << l;
  }
  EXPECT_EQ(tool.Read(kExchange), host);
  EXPECT_EQ(tool.Read(kSettings), Settings("50", "50", "1"));
  EXPECT_EQ(tool.Files(), (std::set<std::string>{kExchange, kSettings}));
  RecordProperty("reaction_ms", static_cast<int>(reaction));
  RecordProperty("painted_in_first_second", painted);
}

// With the rule's check box ticked every line is decided before any is
// written back; the window is kept alive meanwhile, and Escape held down
// stops the batch there: nothing is written.
TEST(LongBatch, TickedStopsBeforeTheReply) {
  ToolFolder tool;
  const std::string host = RandomLines(400000, 2000, 418);
  tool.Write(kExchange, host);
  const std::string shown = tool.Run("check\nesc down\ntype 1\nok\n");
  EXPECT_EQ(shown.find("status 処理線データ数"), std::string::npos) << shown;
  EXPECT_EQ(tool.Read(kExchange), host);
  EXPECT_EQ(tool.Read(kSettings), Settings("50", "50", "1", "1"));
}

INSTANTIATE_TEST_SUITE_P(App, LongBatch, testing::Values("esc down", "cancel", "close"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name == "esc down" ? std::string("Escape") : name == "cancel" ? std::string("Cancel")
                                                                                               : std::string("Close");
                         });

}  // namespace
