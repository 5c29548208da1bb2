// The Windows file and code-page functions, as the system's API really answers
// them (run under wine in CI). The code-page tests pin down code page 932, the
// one the host's Japanese drawings use; K418_EXPECT_ACP=932 makes a run on any
// other code page fail instead of skipping them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/util/test_util.h"

namespace fs = std::filesystem;

namespace {

using testutil::ReadBytes;
using testutil::WriteBytes;

// Gives each test its own scratch folder, built with the fixture, so that entry counts start at
// zero. Tests that arm a write failure rely on TearDown to disarm it.
class Win32Files : public ::testing::Test {
 protected:
  // The armed failure is state of the platform module and outlives the test object. A test that
  // stops early at an ASSERT would otherwise leave it to break a write in a later test.
  void TearDown() override { platform::InjectWriteFailureAfter(-1); }
  std::u16string P(const std::string& name) const { return (dir_ / name).u16string(); }
  // Shows whether a write left a temporary file behind: a leftover would raise the count above the
  // number of files the test expects.
  size_t EntryCount() const { return scratch_.Entries().size(); }
  testutil::TempDir scratch_{"k418-win32"};
  // Initialised from scratch_, so it must stay declared after it: members are built in declaration
  // order.
  const fs::path dir_ = scratch_.path();
};

TEST_F(Win32Files, ExecutablePathNamesThisProgram) {
  const std::u16string exe = platform::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  // Tied to the name of the test program; renaming the build target means changing this text too.
  EXPECT_EQ(fs::path(exe).filename().u16string(), u"test_win32.exe");
  EXPECT_TRUE(fs::path(exe).is_absolute());
  EXPECT_TRUE(platform::FileExists(exe));
}

TEST_F(Win32Files, FileExistsOnlyForFiles) {
  WriteBytes(dir_ / "a.txt", "x");
  EXPECT_TRUE(platform::FileExists(P("a.txt")));
  EXPECT_FALSE(platform::FileExists(P("missing.txt")));
  // The folder exists, so this tells a check for a file from a mere check that the path exists.
  EXPECT_FALSE(platform::FileExists(dir_.u16string()));
  EXPECT_FALSE(platform::FileExists(u""));
  // An embedded NUL would let Win32 see a shorter, existing name.
  EXPECT_FALSE(platform::FileExists(P("a.txt") + std::u16string(1, u'\0') + u"zz"));
}

TEST_F(Win32Files, RemoveFileReportsEveryFailure) {
  WriteBytes(dir_ / "a.txt", "x");
  EXPECT_TRUE(platform::RemoveFile(P("a.txt")));
  EXPECT_FALSE(fs::exists(dir_ / "a.txt"));
  // The file went two lines earlier, so a missing file counts as a failure and not as "already
  // removed".
  EXPECT_FALSE(platform::RemoveFile(P("a.txt")));
  EXPECT_FALSE(platform::RemoveFile(P("nodir/a.txt")));
  EXPECT_FALSE(platform::RemoveFile(dir_.u16string()));
  EXPECT_TRUE(fs::is_directory(dir_));
  EXPECT_FALSE(platform::RemoveFile(u""));
}

TEST_F(Win32Files, ReadFileBytesIsBinaryExact) {
  std::string bytes;
  // 7 is odd, so i * 7 modulo 256 runs through all 256 byte values (0, 7, 14, ...) before it
  // repeats. NUL, CR, LF and 0x1A thus turn up in the middle of the data too, hundreds of times.
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>((i * 7) & 0xFF));
  bytes += "\r\n\x1A\r";  // no text-mode translation, no end-of-file mark
  WriteBytes(dir_ / "b.bin", bytes);
  // Old content in the output string shows that reading replaces it and doesn't append to it.
  std::string got = "old";
  ASSERT_TRUE(platform::ReadFileBytes(P("b.bin"), got));
  EXPECT_EQ(got, bytes);
  EXPECT_FALSE(platform::ReadFileBytes(P("missing.bin"), got));
  EXPECT_FALSE(platform::ReadFileBytes(dir_.u16string(), got));
}

TEST_F(Win32Files, WriteFileAtomicReplacesAndLeavesNoTemporaryFile) {
  WriteBytes(dir_ / "JWC_TEMP.TXT", "host data\r\n");
  // The length is given because the text holds a NUL: 4 bytes for "hd" and its break, 5 for "lg0"
  // and its break, 4 for NUL, x, CR, LF, 13 in all. Without it the string would end after 9 bytes,
  // and the NUL would go untested.
  const std::string reply("hd\r\nlg0\r\n\0x\r\n", 13);
  ASSERT_TRUE(platform::WriteFileAtomic(P("JWC_TEMP.TXT"), reply));
  EXPECT_EQ(ReadBytes(dir_ / "JWC_TEMP.TXT"), reply);
  // One entry means the target alone: the temporary file became the target or was removed.
  EXPECT_EQ(EntryCount(), 1u);
  ASSERT_TRUE(platform::WriteFileAtomic(P("new.txt"), ""));
  EXPECT_TRUE(fs::exists(dir_ / "new.txt"));
  EXPECT_EQ(fs::file_size(dir_ / "new.txt"), 0u);
  EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(Win32Files, InjectedFailureKeepsTargetAndCleansUp) {
  const std::string old = "host data\r\n";
  WriteBytes(dir_ / "JWC_TEMP.TXT", old);
  // The budget is in bytes. The 3,000,000 byte text below runs past 5, so the write breaks off
  // with the target still untouched.
  platform::InjectWriteFailureAfter(5);
  platform::WriteFailure why = platform::WriteFailure::None;
  EXPECT_FALSE(platform::WriteFileAtomic(P("JWC_TEMP.TXT"), std::string(3000000, 'r'), &why));
  EXPECT_EQ(why, platform::WriteFailure::DiskFull);
  // The old content must survive whole, which holds only if the new bytes never go straight into
  // the target.
  EXPECT_EQ(ReadBytes(dir_ / "JWC_TEMP.TXT"), old);
  EXPECT_EQ(EntryCount(), 1u);
  // The failure happens once; the next write goes through.
  EXPECT_TRUE(platform::WriteFileAtomic(P("JWC_TEMP.TXT"), "abc"));
  EXPECT_EQ(ReadBytes(dir_ / "JWC_TEMP.TXT"), "abc");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(Win32Files, InjectedFailureCountsAcrossWrites) {
  // The budget is shared by successive calls: 6 bytes for a.txt and 4 for b.txt use up exactly 10
  // and both pass, then the single byte for c.txt is one too many.
  platform::InjectWriteFailureAfter(10);
  EXPECT_TRUE(platform::WriteFileAtomic(P("a.txt"), "123456"));
  EXPECT_TRUE(platform::WriteFileAtomic(P("b.txt"), "7890"));
  EXPECT_FALSE(platform::WriteFileAtomic(P("c.txt"), "x"));
  EXPECT_FALSE(fs::exists(dir_ / "c.txt"));
  EXPECT_EQ(EntryCount(), 2u);
  // An empty file needs no write, so nothing can fail.
  platform::InjectWriteFailureAfter(0);
  // The budget is 0, yet this call neither fails nor uses up the armed failure. The first byte for
  // e.txt meets it, and the repeated call passes because the failure is spent.
  EXPECT_TRUE(platform::WriteFileAtomic(P("d.txt"), ""));
  EXPECT_FALSE(platform::WriteFileAtomic(P("e.txt"), "y"));
  EXPECT_TRUE(platform::WriteFileAtomic(P("e.txt"), "y"));
}

TEST_F(Win32Files, WriteFileAtomicFailsCleanlyOnBadTargets) {
  platform::WriteFailure why = platform::WriteFailure::None;
  EXPECT_FALSE(platform::WriteFileAtomic(P("nodir/x.txt"), "abc", &why));
  // The reason is checked as well as the result, since the caller can tell a missing folder from a
  // full disk only by it.
  EXPECT_EQ(why, platform::WriteFailure::NoFolder);
  fs::create_directories(dir_ / "sub");
  EXPECT_FALSE(platform::WriteFileAtomic(P("sub"), "abc", &why));
  EXPECT_EQ(why, platform::WriteFailure::IsFolder);
  EXPECT_TRUE(fs::is_directory(dir_ / "sub"));
  // Only "sub" is there, so the refused write to a folder left no temporary file beside it.
  EXPECT_EQ(EntryCount(), 1u);
  EXPECT_FALSE(platform::WriteFileAtomic(u"", "abc"));
}

// A replaced file keeps its hidden and archive attributes; a folder and a
// device are no files to read.
TEST_F(Win32Files, ReplacedFileKeepsItsAttributesAndOnlyFilesAreRead) {
  WriteBytes(dir_ / "plan.dxf", "old");
  const std::wstring wide = (dir_ / "plan.dxf").wstring();
  // This call sets the whole attribute set, so both bits are known to be on before the file is
  // replaced. A plain rename of a new file over the old one would lose the hidden bit.
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(platform::WriteFileAtomic(P("plan.dxf"), "new"));
  // Masked to the two bits under test, because the file system may report further attributes of
  // its own.
  EXPECT_EQ(GetFileAttributesW(wide.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  std::string got;
  ASSERT_TRUE(platform::ReadFileBytes(P("plan.dxf"), got));
  EXPECT_EQ(got, "new");
  platform::ReadError error = platform::ReadError::None;
  EXPECT_FALSE(platform::ReadFileBytes(dir_.u16string(), got, &error));
  EXPECT_EQ(error, platform::ReadError::NotAFile);
  // NUL is a device name that Windows resolves in any folder. Opening it can succeed and give zero
  // bytes, so it has to be refused by its type and not by a failed open.
  EXPECT_FALSE(platform::ReadFileBytes(u"NUL", got, &error));
  EXPECT_EQ(error, platform::ReadError::NotAFile);
}

// A process of the system's command interpreter, started suspended; `ended`
// lets it end first. Returns its id (0 when it could not be started).
DWORD StartProcess(bool ended, HANDLE& handle) {
  wchar_t system[MAX_PATH];
  if (GetSystemDirectoryW(system, MAX_PATH) == 0) return 0;
  // The full path goes in as the application name, so no search of the current folder or PATH
  // decides which program starts.
  std::wstring exe = std::wstring(system) + L"\\cmd.exe";
  // CreateProcessW may write into its command line buffer, so this has to be a modifiable string
  // and not a literal.
  std::wstring line = L"cmd.exe /c exit 0";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // Suspended, the process never runs its first instruction and so can't end by itself. Its id
  // stays that of a live process for as long as the test needs it.
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, ended ? 0 : CREATE_SUSPENDED,
                      nullptr, nullptr, &si, &pi))
    return 0;
  CloseHandle(pi.hThread);
  if (ended) {
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hProcess);  // with the last handle gone, the id names no process
    handle = nullptr;
  } else {
    // The caller now owns the handle and has to terminate the process as well as close the handle.
    handle = pi.hProcess;
  }
  return pi.dwProcessId;
}

// Only temporary files of the target's own pattern whose writer has ended
// are removed; the names compare without regard to case, as the file system does.
TEST_F(Win32Files, StaleTempFilesOfEndedWritersOnly) {
  HANDLE none = nullptr, running = nullptr;
  const DWORD deadId = StartProcess(true, none);
  const DWORD liveId = StartProcess(false, running);
  ASSERT_NE(deadId, 0u);
  ASSERT_NE(liveId, 0u);
  const std::string dead = std::to_string(deadId), live = std::to_string(liveId);
  const std::string own = std::to_string(GetCurrentProcessId());
  // The pattern is the target's name, a dot, the writer's process id, a hyphen, a number and
  // ".tmp". The second name differs from the first in letter case and number, and must still
  // match.
  const std::vector<std::string> stale = {"JWC_TEMP.TXT." + dead + "-0.tmp", "jwc_temp.txt." + dead + "-5.TMP"};
  // Near misses, each wrong in one point: a live writer, an extra ending, no number, a leading
  // zero in the id (the same value but not the same text), or another target's name.
  const std::vector<std::string> kept = {
      "JWC_TEMP.TXT." + live + "-0.tmp",  // its writer still runs
      "JWC_TEMP.TXT." + own + "-1.tmp",   // this process's own
      "JWC_TEMP.TXT." + dead + "-0.tmp.bak",
      "JWC_TEMP.TXT." + dead + ".tmp",
      "JWC_TEMP.TXT.0" + dead + "-0.tmp",
      "k418.dat." + dead + "-0.tmp",
  };
  WriteBytes(dir_ / "JWC_TEMP.TXT", "host");
  for (const std::string& name : stale) WriteBytes(dir_ / name, "half a reply");
  for (const std::string& name : kept) WriteBytes(dir_ / name, "keep");
  // A folder whose name fits the pattern and whose writer has ended; it must neither be removed
  // nor be counted.
  fs::create_directory(dir_ / ("JWC_TEMP.TXT." + dead + "-1.tmp"));

  // The result is the number of files removed, here just the two in `stale`.
  EXPECT_EQ(platform::RemoveStaleTempFiles(P("JWC_TEMP.TXT")), 2);
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir_ / ("JWC_TEMP.TXT." + dead + "-1.tmp")));
  EXPECT_EQ(ReadBytes(dir_ / "JWC_TEMP.TXT"), "host");
  // The process is still suspended and would stay in the system for good if only its handle were
  // closed.
  TerminateProcess(running, 0);
  CloseHandle(running);
}

TEST_F(Win32Files, NonAsciiPathsPassThrough) {
  // Mixes kanji, katakana and a circled digit, so the name survives only if the path stays UTF-16
  // on its way to the system, whatever the ANSI code page is.
  const std::u16string name = (dir_ / u"線データ ①.txt").u16string();
  ASSERT_TRUE(platform::WriteFileAtomic(name, "ok"));
  EXPECT_TRUE(platform::FileExists(name));
  std::string got;
  ASSERT_TRUE(platform::ReadFileBytes(name, got));
  EXPECT_EQ(got, "ok");
  EXPECT_TRUE(platform::RemoveFile(name));
}

// --- code page 932 --------------------------------------------------------

bool SystemCodePageIs932() { return platform::Utf16ToAnsi(u"あ") == "\x82\xA0"; }

// Guards the tests that depend on the code page. SetUp converts one known character and, on any
// other page, skips the test or, if the environment demands 932, fails it. Either way the test's
// body doesn't run.
class CodePage932 : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* expect = std::getenv("K418_EXPECT_ACP");
    if (expect != nullptr && std::string(expect) == "932") {
      ASSERT_TRUE(SystemCodePageIs932()) << "the system's ANSI code page is not 932";
    } else if (!SystemCodePageIs932()) {
      GTEST_SKIP() << "the system's ANSI code page is not 932";
    }
  }
};

TEST_F(CodePage932, RoundTripOfTheDialogTexts) {
  // Mixes one-byte and two-byte characters, so a converter that takes one byte per character, or
  // sizes its buffer that way, can't pass.
  const std::u16string text = u"線データが選択されていません ｱｲｳ ＯＫ（1/4) 図寸mm ～";
  const std::string bytes = platform::Utf16ToAnsi(text);
  EXPECT_EQ(bytes.substr(0, 4), "\x90\xFC\x83\x66");  // 線デ
  std::u16string back;
  ASSERT_TRUE(platform::AnsiToUtf16(bytes, back));
  EXPECT_EQ(back, text);
  // Half-width katakana are single bytes.
  EXPECT_EQ(platform::Utf16ToAnsi(u"ｱ"), "\xB1");
}

TEST_F(CodePage932, UnrepresentableCharactersBecomeTheDefaultCharacter) {
  // No best fit: é is not written as e, nor the wave dash as the full-width tilde.
  EXPECT_EQ(platform::Utf16ToAnsi(u"aéb"), "a?b");
  EXPECT_EQ(platform::Utf16ToAnsi(u"\u301C"), "?");
  // The emoji is a surrogate pair, two UTF-16 units for one character. The test leaves open how
  // many question marks replace it and checks only that its neighbours survive and nothing else
  // appears.
  const std::string emoji = platform::Utf16ToAnsi(u"x\U0001F600y");
  EXPECT_EQ(emoji.front(), 'x');
  EXPECT_EQ(emoji.back(), 'y');
  EXPECT_EQ(emoji.find_first_not_of("xy?"), std::string::npos);
}

TEST_F(CodePage932, InvalidSequencesFailToDecode) {
  std::u16string out;
  EXPECT_FALSE(platform::AnsiToUtf16("ab\x81", out));      // lead byte at the end
  EXPECT_FALSE(platform::AnsiToUtf16("\x81\x20", out));    // lead byte without a trail byte
  EXPECT_TRUE(platform::AnsiToUtf16(std::string("a\0b", 3), out));
  EXPECT_EQ(out, std::u16string(u"a\0b", 3));
  // Empty input is a success, and it must clear `out`, which still holds the three characters of
  // the previous call.
  EXPECT_TRUE(platform::AnsiToUtf16("", out));
  EXPECT_TRUE(out.empty());
}

TEST_F(CodePage932, TextFilesWithoutMarkAreCodePage932) {
  // This fixture has no scratch folder, so the file lies directly in the system's temporary folder
  // and is removed at the end.
  const fs::path p = fs::temp_directory_path() / "k418-win32-cp932.txt";
  WriteBytes(p, "lg0\r\nch 0 0 1 0 \"\x90\xFC\r\n");
  std::u16string text;
  // Starts at the other value, so the check below proves that the call set it.
  platform::TextEncoding enc = platform::TextEncoding::Utf8;
  ASSERT_TRUE(platform::LoadTextFile(p.u16string(), text, enc));
  EXPECT_EQ(enc, platform::TextEncoding::Ansi);
  EXPECT_EQ(text, u"lg0\r\nch 0 0 1 0 \"線\r\n");
  WriteBytes(p, "\x81");
  EXPECT_FALSE(platform::LoadTextFile(p.u16string(), text, enc));
  // The last argument asks for no UTF-8: the kanji must come out as its two code page bytes, with
  // no byte-order mark before them.
  ASSERT_TRUE(platform::SaveTextFile(p.u16string(), u"hd\r\n線\r\n", false));
  EXPECT_EQ(ReadBytes(p), "hd\r\n\x90\xFC\r\n");
  fs::remove(p);
}

}  // namespace
