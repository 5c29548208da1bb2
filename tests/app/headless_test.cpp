// k418-headless end to end: the program runs in a folder of its own beside
// its exchange and settings files, driven through standard input; what it
// shows, the reply and the settings file are compared byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/store_drawing.h"
#include "exchange/JwwGaibu.h"
#include "tests/app/tool_folder.h"
#include "tests/util/test_util.h"
#include "tools/rooms.h"

namespace fs = std::filesystem;

namespace {

using app_test::CaseDir;
using app_test::CaseFile;
using app_test::kBom;
using app_test::kExchange;
using app_test::kSettings;
using app_test::ReadBytes;
using app_test::Settings;
using app_test::ToolFolder;
using app_test::WriteBytes;

const char kAskLength[] = "message コーナー処理を行う最大長さを入力して下さい\n";
const char kNoLines[] = "message 線データが選択されていません\n";

// ---------------------------------------------------------------------------
// Golden cases: tests/data/app/<case>/ holds input.txt (the host's file; none
// for a case without one), length (what the user types before OK), check (when
// there: the rule's check box is ticked first), display.txt
// (the expected standard output) and reply.txt (the exchange file as it must
// stand after the run: the reply, or the host's file unchanged; none when
// there must be no file).

std::vector<std::string> GoldenCases() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(K418_TEST_DATA_DIR) / "app")) {
    if (e.is_directory() && fs::exists(e.path() / "length")) {
      names.push_back(e.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Compares whole files; on a difference the actual bytes go beside the
// expected file as <file>.actual.
void ExpectSameBytes(const std::string& actual, const fs::path& expectedFile) {
  testutil::ExpectGolden(expectedFile, actual);
}

class GoldenCase : public testing::TestWithParam<std::string> {};

TEST_P(GoldenCase, ReplyAndDisplayAreByteExact) {
  const std::string name = GetParam();
  const fs::path dir = CaseDir(name);
  ToolFolder tool;
  const bool hasInput = fs::exists(dir / "input.txt");
  if (hasInput) tool.Write(kExchange, ReadBytes(dir / "input.txt"));

  const std::string check = fs::exists(dir / "check") ? "check\n" : "";
  const std::string display = tool.Run(check + "type " + CaseFile(name, "length") + "\nok\n");
  ExpectSameBytes(display, dir / "display.txt");

  if (tool.Exists(kExchange)) {
    ExpectSameBytes(tool.Read(kExchange), dir / "reply.txt");
  } else {
    EXPECT_FALSE(fs::exists(dir / "reply.txt")) << "no exchange file after the run";
  }
  // Nothing else is left behind (no temporary files of the atomic writes).
  std::set<std::string> expectedFiles{kSettings};
  if (fs::exists(dir / "reply.txt")) expectedFiles.insert(kExchange);
  EXPECT_EQ(tool.Files(), expectedFiles);
}

INSTANTIATE_TEST_SUITE_P(App, GoldenCase, testing::ValuesIn(GoldenCases()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

// ---------------------------------------------------------------------------
// Ways of closing without OK: no reply, the settings file is still written
// (with the length as it stood, since only OK takes the typed text).

struct CloseCase {
  const char* name;
  const char* input;
};

class CloseWithoutOk : public testing::TestWithParam<CloseCase> {};

TEST_P(CloseWithoutOk, LeavesTheHostFileAndSavesSettings) {
  ToolFolder tool;
  const std::string host = CaseFile("square", "input.txt");
  tool.Write(kExchange, host);
  EXPECT_EQ(tool.Run(GetParam().input), "show 50 50 1\nclosed\n");
  EXPECT_EQ(tool.Read(kExchange), host);
  EXPECT_EQ(tool.Read(kSettings), Settings("50", "50", "1"));
}

INSTANTIATE_TEST_SUITE_P(App, CloseWithoutOk,
                         testing::Values(CloseCase{"Cancel", "type 2.5\ncancel\n"},
                                         CloseCase{"TitleBar", "type 2.5\nclose\n"},
                                         CloseCase{"EndOfInput", "type 2.5\n"},
                                         CloseCase{"NothingTyped", ""}),
                         [](const testing::TestParamInfo<CloseCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// The length as typed.

TEST(Length, NegativeIsTakenAsItsAbsoluteValue) {
  ToolFolder tool;
  tool.Write(kExchange, CaseFile("square", "input.txt"));
  EXPECT_EQ(tool.Run("type -3\nok\n"), CaseFile("square", "display.txt"));
  EXPECT_EQ(tool.Read(kExchange), CaseFile("square", "reply.txt"));
  EXPECT_EQ(tool.Read(kSettings), Settings("50", "50", "3"));
}

TEST(Length, BelowOneTenBillionthIsRejectedAndTheDialogStays) {
  ToolFolder tool;
  const std::string host = CaseFile("square", "input.txt");
  tool.Write(kExchange, host);
  // 1e-11 asks again; 1e-10 is accepted and moves nothing (every gap is 0.5).
  EXPECT_EQ(tool.Run("type 1e-11\nok\ntype 1e-10\nok\n"),
            std::string("show 50 50 1\n") + kAskLength + "status 処理線データ数：0\nclosed\n");
  EXPECT_EQ(tool.Read(kExchange), CaseFile("nochange", "reply.txt"));
}

TEST(Length, LettersAreZeroAndZeroIsStoredOnCancel) {
  ToolFolder tool;
  const std::string host = CaseFile("square", "input.txt");
  tool.Write(kExchange, host);
  EXPECT_EQ(tool.Run("type abc\nok\ncancel\n"), std::string("show 50 50 1\n") + kAskLength + "closed\n");
  EXPECT_EQ(tool.Read(kExchange), host);
  EXPECT_EQ(tool.Read(kSettings), Settings("50", "50", "0"));
  // The next start shows the stored 0.
  EXPECT_EQ(tool.Run("cancel\n"), "show 50 50 0\nclosed\n");
}

TEST(Length, EmptyBoxAsksForTheLength) {
  ToolFolder tool;
  tool.Write(kExchange, CaseFile("square", "input.txt"));
  EXPECT_EQ(tool.Run("type\nok\nclose\n"), std::string("show 50 50 1\n") + kAskLength + "closed\n");
}

TEST(Length, TheEditBoxKeepsEightCharacters) {
  ToolFolder tool;
  tool.Write(kExchange, CaseFile("square", "input.txt"));
  // "0.123456789" is kept as "0.123456": below every gap of 0.5.
  EXPECT_EQ(tool.Run("type 0.123456789\nok\n"),
            "show 50 50 1\nstatus 処理線データ数：0\nclosed\n");
  EXPECT_EQ(tool.Read(kSettings), Settings("50", "50", "0.123456"));
  EXPECT_EQ(tool.Run("type 123456789\ncancel\n"), "show 50 50 0.123456\nclosed\n");
}

// ---------------------------------------------------------------------------
// No line to process.

// Without an exchange file the tool was not started by the CAD program from
// its folder: OK says where it looked. No reply is written, and the settings
// are saved with the typed length all the same.
TEST(NoLines, NoExchangeFileTellsTheFolderAndSavesTheTypedLength) {
  ToolFolder tool;
  const std::string folder = (tool.Dir() / "").string();
  EXPECT_EQ(tool.Run("type 2\nok\n"),
            "show 50 50 1\nmessage " + folder +
                " に JWC_TEMP.TXT がありません：このツールは CAD プログラムから、このフォルダーを作業フォルダーにして起動して下さい\n"
                "closed\n");
  EXPECT_EQ(tool.Files(), std::set<std::string>{kSettings});
  EXPECT_EQ(tool.Read(kSettings), Settings("50", "50", "2"));
}

// A file that is there but holds no line (empty, or only other entities)
// is an empty selection.
TEST(NoLines, AnExchangeFileWithoutLinesSaysNoLineIsSelected) {
  for (const std::string& host : {std::string(), std::string("lg0\r\nci 0 0 5\r\n")}) {
    ToolFolder tool;
    tool.Write(kExchange, host);
    EXPECT_EQ(tool.Run("type 2\nok\n"), std::string("show 50 50 1\n") + kNoLines + "closed\n");
    EXPECT_EQ(tool.Read(kExchange), host);
    EXPECT_EQ(tool.Read(kSettings), Settings("50", "50", "2"));
  }
}

// ---------------------------------------------------------------------------
// An exchange file that is there but cannot be read: the reason (and where)
// is told at once, before the dialog shows; the tool then ends without a
// reply, the host's file untouched, the settings file written as on every close.

struct UnreadableCase {
  const char* name;
  std::string host;     // the exchange file's bytes
  const char* message;  // after "message JWC_TEMP.TXT を読み込めません："
};

class UnreadableExchangeFile : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableExchangeFile, TellsWhyAndLeavesTheFile) {
  const UnreadableCase& c = GetParam();
  ToolFolder tool;
  tool.Write(kExchange, c.host);
  EXPECT_EQ(tool.Run("type 2\nok\n"),
            std::string("message JWC_TEMP.TXT を読み込めません：") + c.message + "\nclosed\n");
  EXPECT_EQ(tool.Read(kExchange), c.host);
  EXPECT_EQ(tool.Read(kSettings), Settings("50", "50", "1"));
  EXPECT_EQ(tool.Files(), (std::set<std::string>{kExchange, kSettings}));
}

INSTANTIATE_TEST_SUITE_P(
    App, UnreadableExchangeFile,
    testing::Values(
        UnreadableCase{"LoneLeadByteAtTheEndOfALine", "lg0\r\n0 0 1 1\r\nch 0 0 1 0 \"\x90\xFC\x81\r\n2 2 3 3\r\n",
                       "3 行目 15 バイト目の 0x81 0x0D はシフト JIS の文字ではありません"},
        UnreadableCase{"LoneLeadByteAtTheEnd", "0 0 1 1\n\x82", "2 行目 1 バイト目の 0x82 はシフト JIS の文字ではありません"},
        UnreadableCase{"InvalidUtf8AfterTheMark", "\xEF\xBB\xBFlg0\r\n\r\n1 2 3 \xE6\x97" "4\r\n",
                       "3 行目 7 バイト目の 0xE6 0x97 0x34 は UTF-8 の文字ではありません"},
        UnreadableCase{"OddLengthUtf16",
                       std::string("\xFF\xFE" "0\0 \0" "0\0\r\0\n\0" "1\0 \0" "1", 17),
                       "UTF-16 のファイルのバイト数が奇数です（2 行目 5 バイト目の 0x31 が余ります）"}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

// A file this user may not read. Root reads every file, so as root the
// program runs as the unprivileged user "nobody" (65534).
TEST(UnreadableExchangeFile, NoPermission) {
  ToolFolder tool;
  const std::string host = CaseFile("square", "input.txt");
  tool.Write(kExchange, host);
  fs::permissions(tool.Path(kExchange), fs::perms::none);
  app_test::Launch launch;
  if (geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "root, and no setpriv";
    fs::permissions(tool.Dir(), fs::perms::all);  // nobody writes the settings file here
    launch.prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  EXPECT_EQ(tool.Run("type 2\nok\n", launch),
            "message JWC_TEMP.TXT を読み込めません：読み取りが許可されていません\nclosed\n");
  fs::permissions(tool.Path(kExchange), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(tool.Read(kExchange), host);
  EXPECT_EQ(tool.Read(kSettings), Settings("50", "50", "1"));
}

// ---------------------------------------------------------------------------
// The settings file: window position and length restored, written back.

struct SettingsCase {
  const char* name;
  std::string stored;  // the settings file before the start
  const char* shown;   // the "show" line
  std::string saved;   // the settings file after Cancel
};

class SettingsFile : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsFile, RestoresAndWritesBack) {
  const SettingsCase& c = GetParam();
  ToolFolder tool;
  tool.Write(kSettings, c.stored);
  EXPECT_EQ(tool.Run("cancel\n"), std::string(c.shown) + "closed\n");
  EXPECT_EQ(tool.Read(kSettings), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    App, SettingsFile,
    testing::Values(
        SettingsCase{"Utf8", std::string(kBom) + "120\r\n80\r\n2.5\r\n", "show 120 80 2.5\n",
                     Settings("120", "80", "2.5")},
        SettingsCase{"NegativeLength", std::string(kBom) + "1\r\n2\r\n-2.5\r\n",
                     "show 1 2 2.5\n", Settings("1", "2", "2.5")},
        SettingsCase{"TwoLinesOnly", std::string(kBom) + "10\r\n20\r\n", "show 10 20 1\n",
                     Settings("10", "20", "1")},
        SettingsCase{"NoMarkLfOnly", "-40\n300\n0.25\nignored\n", "show -40 300 0.25\n",
                     Settings("-40", "300", "0.25")},
        SettingsCase{"NotNumbers", "left\r\ntop\r\nlength\r\n", "show 0 0 0\n",
                     Settings("0", "0", "0")},
        SettingsCase{"Empty", "", "show 50 50 1\n", Settings("50", "50", "1")},
        SettingsCase{"Utf16", std::string("\xFF\xFE" "7\0\r\0\n\0" "8\0\r\0\n\0" "9\0", 16),
                     "show 7 8 9\n", Settings("7", "8", "9")},
        // The fourth line: the rule's check box.
        SettingsCase{"FourLinesChecked", Settings("120", "80", "2.5", "1"), "show 120 80 2.5\nchecked\n",
                     Settings("120", "80", "2.5", "1")},
        SettingsCase{"FourLinesUnchecked", Settings("120", "80", "2.5", "0"), "show 120 80 2.5\n",
                     Settings("120", "80", "2.5", "0")},
        SettingsCase{"FourthLineNotANumber", std::string(kBom) + "1\r\n2\r\n3\r\nyes\r\n", "show 1 2 3\n",
                     Settings("1", "2", "3", "0")}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// Both ways compatible: a settings file of three lines (every one written
// before the check box) reads as unchecked, and the first three lines of one
// written now are what an older program wrote, which reads no line past the
// third (the case NoMarkLfOnly above), so it restores the same position and
// length from it.
TEST(SettingsFile, TheCheckBoxLineIsCompatibleBothWays) {
  for (const char* checked : {"0", "1"}) {
    ToolFolder tool;
    tool.Write(kSettings, Settings("120", "80", "2.5", checked));
    const std::string written = tool.Run("cancel\n");
    const std::string saved = tool.Read(kSettings);
    EXPECT_EQ(saved, Settings("120", "80", "2.5", checked));
    // Cut to the lines an older program reads: it shows the same.
    tool.Write(kSettings, saved.substr(0, saved.rfind(std::string(checked) + "\r\n")));
    EXPECT_EQ(tool.Run("cancel\n"), "show 120 80 2.5\nclosed\n");
    EXPECT_EQ(written, std::string("show 120 80 2.5\n") + (checked[0] == '1' ? "checked\n" : "") + "closed\n");
    EXPECT_EQ(tool.Read(kSettings), Settings("120", "80", "2.5", "0"));
  }
}

// ---------------------------------------------------------------------------
// The rule's check box. Unchecked the tool gives k418-corner's literal reply,
// checked its local one, byte for byte, on the golden cases' selections and
// the real drawings; OK takes the box as it stands (as it takes the length),
// and the settings file keeps it.

// k418-corner's reply for the selection `host` under `rule`, at length 1.
std::string CornerReply(const std::string& rule, const std::string& host) {
  testutil::TempDir scratch("k418-corner-reply");
  WriteBytes(scratch.path() / "in.txt", host);
  const std::string cmd = "'" + (fs::path(K418_BIN_DIR) / "k418-corner").string() + "' --quiet --rule " + rule +
                          " --length 1 '" + (scratch.path() / "in.txt").string() + "' -o '" +
                          (scratch.path() / "out.txt").string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return fs::exists(scratch.path() / "out.txt") ? ReadBytes(scratch.path() / "out.txt") : std::string();
}

// The tool's reply for `host` with the box ticked or not, at length 1.
std::string ToolReply(bool checked, const std::string& host) {
  ToolFolder tool;
  tool.Write(kExchange, host);
  tool.Run(std::string(checked ? "check\n" : "") + "type 1\nok\n");
  EXPECT_EQ(tool.Read(kSettings), Settings("50", "50", "1", checked ? "1" : "0"));
  return tool.Read(kExchange);
}

class RuleCheckBox : public testing::TestWithParam<std::string> {};

TEST_P(RuleCheckBox, GivesTheRulesReplyOfKCorner) {
  const std::string& name = GetParam();
  const fs::path source = name.find('/') == std::string::npos ? CaseDir(name) / "input.txt"
                                                               : fs::path(K418_REALDATA_DIR) / name.substr(name.find('/') + 1);
  if (!fs::exists(source)) GTEST_SKIP() << source << " is not here";
  const std::string host = ReadBytes(source);
  const std::string local = ToolReply(true, host);
  EXPECT_EQ(local, CornerReply("local", host)) << "checked: " << source;
  EXPECT_EQ(ToolReply(false, host), CornerReply("literal", host)) << "unchecked: " << source;
  EXPECT_EQ(local.rfind(host.rfind(kBom, 0) == 0 ? std::string(kBom) + "hd\r\n" : std::string("hd\r\n"), 0), 0u);
}

std::vector<std::string> RuleCases() {
  std::vector<std::string> names = {"local_rule", "mixed", "square", "square_utf8", "lines120", "huge_angle"};
  if (fs::is_directory(K418_REALDATA_DIR)) {
    for (const auto& e : fs::directory_iterator(K418_REALDATA_DIR)) {
      if (e.path().extension() == ".txt") names.push_back("realdata/" + e.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(App, RuleCheckBox, testing::ValuesIn(RuleCases()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           for (char& c : n) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return n;
                         });

// Room drawings whose every wall end has a known true corner (tools/rooms.h),
// as exchange files through the dialog: with the box ticked every end lands on
// its true corner and the reply is k418-corner's local one byte for byte.
// The shares of both rules are printed.
class RoomDrawings : public testing::TestWithParam<int32_t> {};

// The share of ends and lines of a reply on their true corners.
rooms::TruthScore ScoreReply(const rooms::RoomDrawing& r, const fs::path& reply) {
  TJGdata jg;
  jg.OpenTempFile(reply.u16string());
  return rooms::Score(r, bridge::StoreDrawing(jg).lines);
}

TEST_P(RoomDrawings, TheTickedBoxPutsEveryEndOnItsTrueCorner) {
  const int32_t walls = GetParam();
  rooms::RoomOptions o;
  o.lines = walls;
  const rooms::RoomDrawing r = rooms::GenerateRooms(o);
  rooms::TruthScore score[2];
  std::string replies[2];  // unticked, ticked
  for (const bool checked : {false, true}) {
    ToolFolder tool;
    const std::string gen = "'" + (fs::path(K418_BIN_DIR) / "k418-gen").string() + "' --corner-rooms " +
                            std::to_string(walls) + " '" + tool.Path(kExchange).string() + "' >/dev/null";
    ASSERT_EQ(std::system(gen.c_str()), 0) << gen;
    const std::string host = tool.Read(kExchange);
    const std::string display = tool.Run(std::string(checked ? "check\n" : "") + "type 1\nok\n");
    ASSERT_NE(display.find("status 処理線データ数："), std::string::npos) << display;
    replies[checked] = tool.Read(kExchange);
    score[checked] = ScoreReply(r, tool.Path(kExchange));
    if (checked) {
      EXPECT_TRUE(replies[checked] == CornerReply("local", host)) << walls << " walls";
    }
  }
  std::printf("%d walls: ends on their true corner: ticked %.1f %% (lines %.1f %%), unticked %.1f %% (lines %.1f %%)\n",
              walls, 100 * score[1].EndShare(), 100 * score[1].LineShare(), 100 * score[0].EndShare(),
              100 * score[0].LineShare());
  EXPECT_EQ(score[1].endsRight, score[1].ends);
  EXPECT_EQ(score[1].linesRight, score[1].lines);
  EXPECT_LT(score[0].endsRight, score[0].ends);  // the literal rule misses some: the box matters here
}

// The sanitizer builds take a drawing of 5,000 walls for the largest.
INSTANTIATE_TEST_SUITE_P(App, RoomDrawings, testing::Values(1000, 20000, testutil::FullOrQuick(100000, 5000)),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return std::to_string(info.param) + "Walls";
                         });

struct CheckCase {
  const char* name;
  const char* stored;  // the check box's line in the settings file before the start
  const char* input;
  const char* display;  // what the tool shows
  const char* saved;    // the check box's line after the run
  bool local;           // the reply is the local rule's (else the literal rule's)
};

class RuleCheckBoxState : public testing::TestWithParam<CheckCase> {};

TEST_P(RuleCheckBoxState, TakenAtOkAndKept) {
  const CheckCase& c = GetParam();
  ToolFolder tool;
  const std::string host = CaseFile("local_rule", "input.txt");
  tool.Write(kExchange, host);
  tool.Write(kSettings, Settings("50", "50", "1", c.stored));
  EXPECT_EQ(tool.Run(c.input), c.display);
  EXPECT_EQ(tool.Read(kSettings), Settings("50", "50", "1", c.saved));
  const std::string reply = tool.Read(kExchange);
  if (std::string(c.input).find("ok") == std::string::npos) {
    EXPECT_EQ(reply, host);
  } else {
    EXPECT_EQ(reply, c.local ? CaseFile("local_rule", "reply.txt") : CornerReply("literal", host));
  }
}

INSTANTIATE_TEST_SUITE_P(
    App, RuleCheckBoxState,
    testing::Values(
        CheckCase{"StoredCheckedOk", "1", "ok\n", "show 50 50 1\nchecked\nstatus 処理中です（1/9)\n"
                  "status 処理線データ数：7\nclosed\n", "1", true},
        CheckCase{"StoredCheckedUncheckOk", "1", "uncheck\nok\n", "show 50 50 1\nchecked\nstatus 処理中です（1/9)\n"
                  "status 処理線データ数：7\nclosed\n", "0", false},
        CheckCase{"CheckThenCancelKeepsTheStoredState", "0", "check\ncancel\n", "show 50 50 1\nclosed\n", "0", false},
        CheckCase{"UncheckThenCloseKeepsTheStoredState", "1", "uncheck\nclose\n", "show 50 50 1\nchecked\nclosed\n",
                  "1", false},
        CheckCase{"CheckTwiceThenUncheck", "0", "check\ncheck\nuncheck\nok\n", "show 50 50 1\nstatus 処理中です（1/9)\n"
                  "status 処理線データ数：7\nclosed\n", "0", false}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Escape held while the selection is written back: the reply keeps no
// deletion and no entity, only the closing layer group and layer commands.

TEST(Escape, HeldDuringTheWriteBackDropsDeletionAndEntities) {
  ToolFolder tool;
  tool.Write(kExchange, CaseFile("square", "input.txt"));
  EXPECT_EQ(tool.Run("esc down\ntype 1\nok\n"), CaseFile("square", "display.txt"));
  EXPECT_EQ(tool.Read(kExchange), "lg0\r\nly0\r\n");
}

TEST(Escape, ReleasedBeforeOkChangesNothing) {
  ToolFolder tool;
  tool.Write(kExchange, CaseFile("square", "input.txt"));
  tool.Run("esc down\nesc up\ntype 1\nok\n");
  EXPECT_EQ(tool.Read(kExchange), CaseFile("square", "reply.txt"));
}

// ---------------------------------------------------------------------------
// Real drawings: the whole run ends normally, the progress texts follow the
// count of changed lines, and the reply keeps the host's encoding.

class RealDrawing : public testing::TestWithParam<std::string> {};

TEST_P(RealDrawing, RunsToTheReply) {
  const fs::path source = fs::path(K418_REALDATA_DIR) / (GetParam() + ".txt");
  K418_NEEDS_REAL_DATA(source);
  ToolFolder tool;
  const std::string host = ReadBytes(source);
  tool.Write(kExchange, host);
  const std::string display = tool.Run("type 1\nok\n");

  // A slow run (a loaded machine) may also paint the current count in between.
  const std::regex shape(
      "show 50 50 1\n(((status|paint) 処理中です（[0-9]+/[0-9]+\\)\n)*)status 処理線データ数：([0-9]+)\n"
      "closed\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(display, m, shape)) << display;
  const int changed = std::stoi(m[4].str());
  EXPECT_GT(changed, 0);
  // One progress text for the 1st, 51st, 101st ... changed line.
  const std::string progress = m[1].str();
  size_t shown = 0;
  for (size_t at = progress.find("status "); at != std::string::npos; at = progress.find("status ", at + 1)) {
    ++shown;
  }
  EXPECT_EQ(shown, static_cast<size_t>((changed + 49) / 50));

  const std::string reply = tool.Read(kExchange);
  const bool utf8 = host.rfind(kBom, 0) == 0;
  EXPECT_EQ(reply.rfind(utf8 ? std::string(kBom) + "hd\r\n" : std::string("hd\r\n"), 0), 0u);
  EXPECT_EQ(reply.substr(reply.size() - 2), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(App, RealDrawing,
                         testing::Values("mech_flange", "mech_spur_gear", "mech_cylinder",
                                         "plan_woodshed", "section_house_de"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
