// Files: existence, deletion, reading, loading by byte-order mark, atomic writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/util/test_util.h"

namespace fs = std::filesystem;

namespace {

// Fixture that gives each test its own scratch directory and turns short leaf names into full
// UTF-16 paths for the platform calls. Put and Get go through testutil and not through the
// platform functions under test, so an error in writing cannot be hidden by the same error in
// reading.
class Files : public ::testing::Test {
 protected:
  // The injected failure is state outside the fixture. gtest runs TearDown even after a failed
  // ASSERT has left a test early, so an armed budget cannot reach the next test; -1 means no
  // failure.
  void TearDown() override { platform::InjectWriteFailureAfter(-1); }
  std::u16string Path(const std::u16string& leaf) const { return (dir_ / fs::path(leaf)).u16string(); }
  void Put(const std::u16string& leaf, const std::string& bytes) const {
    testutil::WriteBytes(fs::path(Path(leaf)), bytes);
  }
  std::string Get(const std::u16string& leaf) const { return testutil::ReadBytes(fs::path(Path(leaf))); }
  std::vector<std::string> Entries() const { return scratch_.Entries(); }
  testutil::TempDir scratch_{"k418-platform"};
  // Initialised from scratch_, so it must stay declared after it: members are built in the order
  // of declaration.
  const fs::path dir_ = scratch_.path();
};

TEST_F(Files, ExistsAndRemove) {
  Put(u"a.txt", "x");
  fs::create_directory(dir_ / "sub");
  EXPECT_TRUE(platform::FileExists(Path(u"a.txt")));
  EXPECT_FALSE(platform::FileExists(Path(u"sub")));
  EXPECT_FALSE(platform::FileExists(Path(u"missing.txt")));
  EXPECT_FALSE(platform::FileExists(u""));
  // The part before the embedded NUL names an existing file. A path cut off at the NUL, as a C
  // string would be, would find a.txt and wrongly answer true.
  EXPECT_FALSE(platform::FileExists(Path(u"a.txt") + std::u16string(1, u'\0') + u"x"));
#ifndef _WIN32
  // An unpaired surrogate has no UTF-8 form; it must not name the file whose
  // name holds the replacement character instead.
  Put(u"b\uFFFD.txt", "x");
  // Joined by hand, because Path converts the leaf to the narrow form of fs::path and back, and a
  // lone surrogate does not survive that trip.
  const std::u16string lone = dir_.u16string() + u"/b" + char16_t(0xD800) + u".txt";
  EXPECT_FALSE(platform::FileExists(lone));
  EXPECT_FALSE(platform::RemoveFile(lone));
  EXPECT_TRUE(platform::FileExists(Path(u"b\uFFFD.txt")));
  // A name beyond the BMP works like any other.
  Put(u"c\U0001F600.txt", "x");
  EXPECT_TRUE(platform::FileExists(Path(u"c\U0001F600.txt")));
#endif

  // The folder is empty, so a plain std::filesystem::remove would delete it. RemoveFile must
  // refuse folders even then; the last line of the test checks that it is still there.
  EXPECT_FALSE(platform::RemoveFile(Path(u"sub")));
  EXPECT_FALSE(platform::RemoveFile(Path(u"missing.txt")));
  EXPECT_FALSE(platform::RemoveFile(Path(u"no/such/folder/a.txt")));
  EXPECT_FALSE(platform::RemoveFile(u""));
  EXPECT_TRUE(platform::RemoveFile(Path(u"a.txt")));
  EXPECT_FALSE(platform::FileExists(Path(u"a.txt")));
  EXPECT_TRUE(fs::is_directory(dir_ / "sub"));
}

#ifndef _WIN32
// A link is judged by what it leads to: true for a file, false for a folder, and false where the
// target was never created.
TEST_F(Files, ExistsFollowsLinks) {
  Put(u"target.txt", "x");
  fs::create_directory(dir_ / "sub");
  fs::create_symlink(dir_ / "target.txt", dir_ / "to_file");
  fs::create_symlink(dir_ / "sub", dir_ / "to_dir");
  fs::create_symlink(dir_ / "gone.txt", dir_ / "dangling");
  EXPECT_TRUE(platform::FileExists(Path(u"to_file")));
  EXPECT_FALSE(platform::FileExists(Path(u"to_dir")));
  EXPECT_FALSE(platform::FileExists(Path(u"dangling")));
}
#endif

TEST_F(Files, ExecutablePathNamesThisProgram) {
  const std::u16string exe = platform::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(platform::FileExists(exe));
  // The stem drops an extension such as .exe, so one name serves all platforms. The expected name
  // is tied to the name of the test program and has to change with it.
  const std::string name = fs::path(exe).stem().string();
  EXPECT_EQ(name, "test_platform");
}

TEST_F(Files, ReadFileBytes) {
  std::string bytes;
  bytes.reserve(300000);
  // As 7 is odd, i * 7 cut to a byte runs through all 256 values before it repeats. NUL, CR and LF
  // are thus among the contents, and a reader that stops at or translates one of them fails the
  // comparison.
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i * 7));
  Put(u"日本語.bin", bytes);
  // Starts non-empty to show that a successful read replaces the string and does not append to it.
  // The failing reads further down must leave "kept" untouched.
  std::string got = "junk";
  ASSERT_TRUE(platform::ReadFileBytes(Path(u"日本語.bin"), got));
  EXPECT_EQ(got, bytes);
  Put(u"empty", "");
  ASSERT_TRUE(platform::ReadFileBytes(Path(u"empty"), got));
  EXPECT_EQ(got, "");
  got = "kept";
  EXPECT_FALSE(platform::ReadFileBytes(Path(u"missing"), got));
  EXPECT_FALSE(platform::ReadFileBytes(dir_.u16string(), got));
  EXPECT_FALSE(platform::ReadFileBytes(u"", got));
  EXPECT_EQ(got, "kept");
}

// A large file's bytes set aside come back the same, in the same place; a
// file changed or replaced meanwhile is refused; a small one is kept as it is.
TEST_F(Files, SetAsideBytesComeBackFromTheFile) {
  std::string bytes(platform::kSetAsideAtLeast + 12345, '\0');
  // i * 131 alone would repeat every 256 bytes. Adding i / 4096 makes neighbouring blocks differ:
  // byte 0 is 0 while byte 4096 is 1, so a block read back from the wrong offset shows up.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 4096);
  Put(u"big", bytes);
  std::string got;
  ASSERT_TRUE(platform::ReadFileBytes(Path(u"big"), got));
  // The buffer's address must be the same after the round trip, so that pointers into the string
  // taken beforehand still point at the right bytes.
  const char* place = got.data();
  platform::FileStamp stamp;
#ifdef _WIN32
  // Nothing is set aside there: the bytes stay where they are.
  EXPECT_FALSE(platform::SetAsideBytes(Path(u"big"), got, stamp));
  EXPECT_EQ(got.data(), place);
  EXPECT_TRUE(got == bytes);
#else
  // SetAsideBytes fills the stamp and ReadFileBytesAgain checks the file against it, so the same
  // stamp has to be passed to both. The contents of got are not looked at between the two calls.
  ASSERT_TRUE(platform::SetAsideBytes(Path(u"big"), got, stamp));
  ASSERT_TRUE(platform::ReadFileBytesAgain(Path(u"big"), got, stamp));
  EXPECT_EQ(got.data(), place);
  EXPECT_TRUE(got == bytes);
  // The same size, other contents and time: refused.
  ASSERT_TRUE(platform::SetAsideBytes(Path(u"big"), got, stamp));
  // Flipping one bit keeps the size equal. The time is then moved on by two seconds, because a
  // rewrite this soon could get the same time on a file system with coarse time stamps.
  bytes[5] ^= 1;
  Put(u"big", bytes);
  fs::last_write_time(fs::path(Path(u"big")), fs::last_write_time(fs::path(Path(u"big"))) + std::chrono::seconds(2));
  EXPECT_FALSE(platform::ReadFileBytesAgain(Path(u"big"), got, stamp));
  fs::remove(fs::path(Path(u"big")));
  EXPECT_FALSE(platform::ReadFileBytesAgain(Path(u"big"), got, stamp));
#endif
  std::string small = "0\nSECTION\n";
  Put(u"small", small);
  EXPECT_FALSE(platform::SetAsideBytes(Path(u"small"), small, stamp));
  EXPECT_EQ(small, "0\nSECTION\n");
}

TEST_F(Files, LoadTextFileChoosesByMark) {
  using platform::TextEncoding;
  const struct {
    const char* name;
    // Rows with NUL bytes give the length explicitly, since a string built from a bare literal
    // would end at the first NUL. Some literals are split before an "a", which would otherwise be
    // read as another digit of the hex escape.
    std::string bytes;
    bool ok;
    TextEncoding encoding;
    std::u16string text;
  } cases[] = {
      {"UTF-8 with mark", "\xEF\xBB\xBFhd\r\n\xE7\xB7\x9A", true, TextEncoding::Utf8, u"hd\r\n線"},
      {"UTF-8 mark only", "\xEF\xBB\xBF", true, TextEncoding::Utf8, u""},
      {"UTF-8 malformed", "\xEF\xBB\xBF" "a\xC0\x80", false, TextEncoding::Ansi, u""},
      {"UTF-16LE", std::string("\xFF\xFE" "h\0d\0\xDA\x7D", 8), true, TextEncoding::Utf16LE, u"hd\u7DDA"},
      {"UTF-16BE", std::string("\xFE\xFF\0h\0d\x7D\xDA", 8), true, TextEncoding::Utf16BE, u"hd\u7DDA"},
      {"UTF-16LE mark only", "\xFF\xFE", true, TextEncoding::Utf16LE, u""},
      {"UTF-16LE odd length", std::string("\xFF\xFE" "h\0d", 5), false, TextEncoding::Ansi, u""},
      {"UTF-16BE odd length", std::string("\xFE\xFF\0", 3), false, TextEncoding::Ansi, u""},
      {"UTF-16LE unpaired surrogate kept", std::string("\xFF\xFE\x00\xD8" "a\0", 6), true, TextEncoding::Utf16LE,
       std::u16string({char16_t(0xD800), u'a'})},
      {"empty file is ANSI", "", true, TextEncoding::Ansi, u""},
#ifndef _WIN32
      {"ANSI code page 932", "hd\r\n\x90\xFC", true, TextEncoding::Ansi, u"hd\r\n線"},
      {"ANSI undecodable", "hd\r\n\x82", false, TextEncoding::Ansi, u""},
#endif
  };
  for (const auto& c : cases) {
    Put(u"in.txt", c.bytes);
    // Non-empty at the start, so the rows that expect an empty text prove that it was really
    // replaced.
    std::u16string text = u"before";
    TextEncoding enc = TextEncoding::Utf16BE;
    EXPECT_EQ(platform::LoadTextFile(Path(u"in.txt"), text, enc), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(enc, c.encoding) << c.name;
      EXPECT_EQ(text, c.text) << c.name;
    } else {
      EXPECT_EQ(text, u"before") << c.name;  // a failed load leaves the outputs alone
    }
  }
  std::u16string text;
  TextEncoding enc;
  EXPECT_FALSE(platform::LoadTextFile(Path(u"missing.txt"), text, enc));
}

// A large text comes in pieces of whole lines, in every encoding and with
// every kind of line break, and the pieces make up the whole text.
TEST_F(Files, ReadTextFileInPiecesOfWholeLines) {
  using platform::TextEncoding;
  std::u16string text;
  const char16_t* breaks[] = {u"\r\n", u"\n", u"\r"};
  // Mixes the three line breaks: i = 0 gives CR, 1 gives CR LF, 3 gives LF, and 33 gives CR
  // because the test for 11 comes first. Every seventh line holds Japanese text, so multi-byte
  // characters occur all through the file.
  for (int i = 0; text.size() < 600000; ++i) {
    text += i % 7 == 0 ? u"ch 0 0 1 0 \"図面 ＭＳ ゴシック " : u"12.5 -3.25 100 200";
    text += breaks[i % 11 == 0 ? 2 : i % 3 == 0 ? 1 : 0];
  }
  text += u"last line without a break";
  // Encodes by hand, independently of the platform code: the mark first, then each code unit as
  // two bytes. For example 0x7DDA becomes DA 7D in little-endian order and 7D DA in big-endian
  // order.
  auto utf16 = [&](bool big) {
    std::string b = big ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : text) {
      const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
      b += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return b;
  };
  const struct {
    TextEncoding encoding;
    std::string bytes;
  } files[] = {
      {TextEncoding::Utf8, "\xEF\xBB\xBF" + platform::Utf16ToUtf8(text)},
      {TextEncoding::Utf16LE, utf16(false)},
      {TextEncoding::Utf16BE, utf16(true)},
#ifndef _WIN32
      {TextEncoding::Ansi, platform::Utf16ToAnsi(text)},
#endif
  };
  for (const auto& f : files) {
    Put(u"big.txt", f.bytes);
    std::u16string whole;
    int pieces = 0;
    TextEncoding enc = TextEncoding::Ansi;
    ASSERT_TRUE(platform::ReadTextFile(Path(u"big.txt"), enc, [&](std::u16string_view piece) {
      whole += piece;
      ++pieces;
      // Until the whole text has arrived, a piece must end in a line break. The last piece is
      // exempt because the text ends without one.
      if (whole.size() < text.size()) {
        EXPECT_TRUE(piece.back() == u'\n' || piece.back() == u'\r');
      }
      return true;
    }));
    EXPECT_EQ(enc, f.encoding);
    EXPECT_GT(pieces, 4);
    EXPECT_TRUE(whole == text);

    // Stopped by the reader after two pieces.
    pieces = 0;
    // The reader returns true for the first piece and false for the second. Stopping early is the
    // reader's choice and no failure, so the call still returns true.
    ASSERT_TRUE(platform::ReadTextFile(Path(u"big.txt"), enc, [&](std::u16string_view) { return ++pieces < 2; }));
    EXPECT_EQ(pieces, 2);
  }

  // Bytes that cannot be decoded at the end: nothing at all is handed on.
  const std::string bad[] = {
      "\xEF\xBB\xBF" + platform::Utf16ToUtf8(text) + "\xC0\x80",
      utf16(false) + "x",
#ifndef _WIN32
      platform::Utf16ToAnsi(text) + "\x82",
#endif
  };
  // The undecodable bytes stand at the very end, after more text than fits in one piece. Expecting
  // no piece at all means the whole file must be known to decode before the reader is first
  // called. The encoding must stay unset too.
  for (const std::string& b : bad) {
    Put(u"bad.txt", b);
    int pieces = 0;
    TextEncoding enc = TextEncoding::Utf16BE;
    EXPECT_FALSE(platform::ReadTextFile(Path(u"bad.txt"), enc, [&](std::u16string_view) { return ++pieces > 0; }));
    EXPECT_EQ(pieces, 0);
    EXPECT_EQ(enc, TextEncoding::Utf16BE);
  }
}

TEST_F(Files, SaveTextFileAndLoadBack) {
  // The last character is a surrogate pair with no form in the ANSI code page, so the ANSI round
  // trip loses it while the UTF-8 one keeps it.
  const std::u16string text = u"hd\r\nch 0 0 1 1\r\n図寸 \U0001F600";
  ASSERT_TRUE(platform::SaveTextFile(Path(u"u8.txt"), text, true));
  EXPECT_EQ(Get(u"u8.txt"), "\xEF\xBB\xBF" + platform::Utf16ToUtf8(text));
  std::u16string back;
  platform::TextEncoding enc;
  ASSERT_TRUE(platform::LoadTextFile(Path(u"u8.txt"), back, enc));
  EXPECT_EQ(back, text);
  EXPECT_EQ(enc, platform::TextEncoding::Utf8);

  ASSERT_TRUE(platform::SaveTextFile(Path(u"ansi.txt"), text, false));
  EXPECT_EQ(Get(u"ansi.txt"), platform::Utf16ToAnsi(text));
#ifndef _WIN32
  ASSERT_TRUE(platform::LoadTextFile(Path(u"ansi.txt"), back, enc));
  EXPECT_EQ(back, u"hd\r\nch 0 0 1 1\r\n図寸 ??");  // a default character per code unit
  EXPECT_EQ(enc, platform::TextEncoding::Ansi);
#endif
}

TEST_F(Files, AtomicWriteReplacesTheTarget) {
  // Longer than the new contents, so that writing over the file in place without shortening it
  // would leave a visible tail.
  Put(u"JWC_TEMP.TXT", "old contents that are longer than the new ones");
  ASSERT_TRUE(platform::WriteFileAtomic(Path(u"JWC_TEMP.TXT"), "new"));
  EXPECT_EQ(Get(u"JWC_TEMP.TXT"), "new");
  ASSERT_TRUE(platform::WriteFileAtomic(Path(u"fresh.txt"), ""));
  EXPECT_EQ(Get(u"fresh.txt"), "");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"JWC_TEMP.TXT", "fresh.txt"}));  // no temporary left
}

TEST_F(Files, AtomicWriteFailureKeepsTheOldTarget) {
  const std::string old = "the host's original file";
  std::string big(3'000'000, 'x');
  for (size_t i = 0; i < big.size(); i += 97) big[i] = '\n';
  // The budgets fail the write before the first byte, after one byte, halfway, and with only the
  // last of the 3,000,000 bytes outstanding. The hook is armed again in each round because it
  // fires once.
  for (int64_t after : {int64_t{0}, int64_t{1}, int64_t{1'500'000}, static_cast<int64_t>(big.size()) - 1}) {
    Put(u"JWC_TEMP.TXT", old);
    platform::InjectWriteFailureAfter(after);
    EXPECT_FALSE(platform::WriteFileAtomic(Path(u"JWC_TEMP.TXT"), big)) << after;
    EXPECT_EQ(Get(u"JWC_TEMP.TXT"), old) << after;
    EXPECT_EQ(Entries(), std::vector<std::string>{"JWC_TEMP.TXT"}) << after;
  }
  // The failure happens once; the next write goes through.
  ASSERT_TRUE(platform::WriteFileAtomic(Path(u"JWC_TEMP.TXT"), big));
  EXPECT_EQ(Get(u"JWC_TEMP.TXT"), big);
  // A budget as large as the contents lets the whole write through.
  platform::InjectWriteFailureAfter(static_cast<int64_t>(big.size()));
  EXPECT_TRUE(platform::WriteFileAtomic(Path(u"JWC_TEMP.TXT"), big));
  platform::InjectWriteFailureAfter(-1);
}

// Written piece by piece: a write that fails on some piece, or a producer
// that throws after some pieces, leaves the old target and no temporary file.
TEST_F(Files, AtomicWriteOfPiecesFailsWhole) {
  const std::string old = "the host's original file";
  const std::string piece(100'000, 'y');
  struct Case {
    int64_t writeBudget;  // bytes before the injected write failure, or -1
    int throwAfter;       // pieces before the producer throws, or -1
  };
  // Five pieces make 500,000 bytes. A budget of 250,000 ends inside the third piece; throwAfter 0
  // throws before any piece and 3 after 300,000 bytes. In the last case the budget ends inside the
  // second piece, yet the producer must still reach its throw at the fourth.
  for (const Case c : {Case{0, -1}, Case{250'000, -1}, Case{-1, 0}, Case{-1, 3}, Case{150'000, 3}}) {
    Put(u"JWC_TEMP.TXT", old);
    platform::InjectWriteFailureAfter(c.writeBudget);
    bool threw = false;
    // Starts as true so that only a real false from the call can satisfy the check below. If the
    // producer throws, nothing is assigned and the value is not checked.
    bool saved = true;
    try {
      saved = platform::WriteFileAtomic(Path(u"JWC_TEMP.TXT"), [&](const platform::ByteSink& sink) {
        for (int k = 0; k < 5; ++k) {
          if (k == c.throwAfter) throw std::runtime_error("no piece");
          sink(piece);
        }
      });
    } catch (const std::runtime_error&) {
      threw = true;
    }
    platform::InjectWriteFailureAfter(-1);
    // The producer's exception must come out of WriteFileAtomic unchanged, even after a failed
    // write, whereas a failed write alone is reported by the return value.
    EXPECT_EQ(threw, c.throwAfter >= 0) << c.writeBudget << " " << c.throwAfter;
    if (!threw) {
      EXPECT_FALSE(saved) << c.writeBudget;
    }
    EXPECT_EQ(Get(u"JWC_TEMP.TXT"), old) << c.writeBudget << " " << c.throwAfter;
    EXPECT_EQ(Entries(), std::vector<std::string>{"JWC_TEMP.TXT"}) << c.writeBudget << " " << c.throwAfter;
  }
}

TEST_F(Files, AtomicWriteToImpossiblePlacesFails) {
  fs::create_directory(dir_ / "sub");
  EXPECT_FALSE(platform::WriteFileAtomic(Path(u"no_such_folder/out.txt"), "x"));
  EXPECT_FALSE(platform::WriteFileAtomic(Path(u"sub"), "x"));  // a directory is not replaced
  EXPECT_FALSE(platform::WriteFileAtomic(u"", "x"));
  // A name cut at the NUL would create a file "a", which the check of the folder's entries below
  // would reveal.
  EXPECT_FALSE(platform::WriteFileAtomic(Path(u"a") + std::u16string(1, u'\0') + u"b", "x"));
  EXPECT_TRUE(fs::is_directory(dir_ / "sub"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"sub"});
  EXPECT_FALSE(platform::SaveTextFile(Path(u"no_such_folder/out.txt"), u"hd", true));
}

// Acts as a key that is held down; a plain function, as its address is handed over as the source.
bool Down() { return true; }

TEST(Keyboard, EscapeKeySource) {
  EXPECT_FALSE(platform::EscapeKeyDown());
  platform::SetEscapeKeySource(&Down);
  EXPECT_TRUE(platform::EscapeKeyDown());
  // A null source takes Down away again. Without this the key would go on reading as held in
  // whatever runs later in the same process.
  platform::SetEscapeKeySource(nullptr);
  EXPECT_FALSE(platform::EscapeKeyDown());
}

}  // namespace
