// Saving the reply when things go wrong: a missing folder, a read-only folder,
// a full file system, an injected write failure and a process killed while it
// writes. The target is always either the old file or the complete reply, a
// failed save leaves no reply (and no temporary file) behind and tells why, and
// the temporary files of killed writers are removed by the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/exchange/reply_util.h"

namespace {

using reply_test::PathU;
using reply_test::ReadBytes;
using reply_test::TempDir;
using reply_test::WriteBytes;
using testutil::EndedProcess;

const char kOld[] = "old file of the host\r\n";

// A reply of about `bytes` bytes.
void FillReply(TJGdata& g, size_t bytes) {
  for (size_t n = 0; n < bytes; n += 40) g.SendMem(u"123.456789 -98.7654321 42.4242424 -1.5e3");
}

std::string Expected(const TJGdata& g) {
  std::string s;
  for (int32_t i = 0; i < g.t_MemN; ++i) s += reply_test::U8(g.t_Mem[static_cast<size_t>(i)]) + "\r\n";
  return s;
}

// A small tmpfs mounted on a fresh folder; unmounted and removed at the end.
class TmpfsMount {
 public:
  explicit TmpfsMount(const char* options) {
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options) == 0) mounted_ = true;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool RemountReadOnly() {
    return ::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

TEST(AtomicSave, MissingFolderCreatesNothing) {
  TempDir dir;
  TJGdata g;
  g.SendMem(u"hd");
  platform::WriteFailure why = platform::WriteFailure::None;
  EXPECT_FALSE(g.SaveTempFile(PathU(dir / "missing" / "JWC_TEMP.TXT"), &why));
  EXPECT_EQ(why, platform::WriteFailure::NoFolder);
  EXPECT_TRUE(dir.Entries().empty());
}

// A replaced file keeps its mode, owner and group, and a file reached through
// symbolic links is replaced where it is, the links staying links.
TEST(AtomicSave, ReplacedFileKeepsItsModeOwnerAndLinks) {
  // Only root may give a file away: the owner case runs as root.
  const bool root = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  for (const mode_t mode : {mode_t{0600}, mode_t{0444}, mode_t{0640}, mode_t{02755}}) {
    TempDir dir;
    WriteBytes(dir / "plan.dxf", kOld);
    if (root) {
      ASSERT_EQ(::chown((dir / "plan.dxf").c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod((dir / "plan.dxf").c_str(), mode), 0);  // after chown, which clears set-id bits
    std::filesystem::create_directory(dir / "links");
    std::filesystem::create_symlink("../plan.dxf", dir / "links" / "first.dxf");
    std::filesystem::create_symlink(dir / "links" / "first.dxf", dir / "second.dxf");  // a chain of two
    ASSERT_TRUE(platform::WriteFileAtomic(PathU(dir / "second.dxf"), std::string("new\n")));
    struct stat st;
    ASSERT_EQ(::stat((dir / "plan.dxf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    if (root) {
      EXPECT_EQ(std::pair(st.st_uid, st.st_gid), std::pair(kNobody, kNobody));
    }
    EXPECT_EQ(ReadBytes(dir / "plan.dxf"), "new\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "second.dxf"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "links" / "first.dxf"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"links", "plan.dxf", "second.dxf"}));
  }
}

TEST(AtomicSave, ReadOnlyFolder) {
  TJGdata g;
  FillReply(g, 1000);
  if (::geteuid() != 0) {
    // Permission bits hold for an ordinary user.
    TempDir dir;
    WriteBytes(dir / "JWC_TEMP.TXT", kOld);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    platform::WriteFailure why = platform::WriteFailure::None;
    EXPECT_FALSE(g.SaveTempFile(PathU(dir / "JWC_TEMP.TXT"), &why));
    EXPECT_EQ(why, platform::WriteFailure::Denied);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"JWC_TEMP.TXT"});
    return;
  }
  // Root ignores permission bits: use a file system mounted read-only.
  TmpfsMount fs("size=64k");
  if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteBytes(fs.dir() / "JWC_TEMP.TXT", kOld);
  if (!fs.RemountReadOnly()) GTEST_SKIP() << "cannot remount the tmpfs read-only";
  platform::WriteFailure why = platform::WriteFailure::None;
  EXPECT_FALSE(g.SaveTempFile(PathU(fs.dir() / "JWC_TEMP.TXT"), &why));
  EXPECT_EQ(why, platform::WriteFailure::Denied);
  // Nothing could be written; the old file cannot be deleted either.
  EXPECT_EQ(fs.dir().Entries(), std::vector<std::string>{"JWC_TEMP.TXT"});
  EXPECT_EQ(ReadBytes(fs.dir() / "JWC_TEMP.TXT"), kOld);
}

// The threads of this process.
size_t ThreadCount() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator{}));
}

// Reply sizes of the failure tests: one encoded by one thread, one large
// enough for two.
constexpr size_t kReplySizes[] = {200000, size_t{4} << 20};

TEST(AtomicSave, FullFileSystemLeavesNoReply) {
  for (const size_t bytes : kReplySizes) {
    TmpfsMount fs("size=64k");
    if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    WriteBytes(fs.dir() / "JWC_TEMP.TXT", kOld);
    TJGdata g;
    FillReply(g, bytes);
    const size_t threads = ThreadCount();
    platform::WriteFailure why = platform::WriteFailure::None;
    EXPECT_FALSE(g.SaveTempFile(PathU(fs.dir() / "JWC_TEMP.TXT"), &why)) << bytes;
    EXPECT_EQ(why, platform::WriteFailure::DiskFull) << bytes;
    // No torn reply, no temporary file, and not the host's own file either;
    // no encoding thread left running.
    EXPECT_TRUE(fs.dir().Entries().empty()) << bytes;
    EXPECT_EQ(ThreadCount(), threads) << bytes;

    TJGdata small;
    small.SendMem(u"hd");
    EXPECT_TRUE(small.SaveTempFile(PathU(fs.dir() / "JWC_TEMP.TXT"), &why));
    EXPECT_EQ(why, platform::WriteFailure::None);
    EXPECT_EQ(ReadBytes(fs.dir() / "JWC_TEMP.TXT"), "hd\r\n");
  }
}

TEST(AtomicSave, InjectedWriteFailureLeavesNoReply) {
  for (const size_t bytes : kReplySizes) {
    TempDir dir;
    WriteBytes(dir / "JWC_TEMP.TXT", kOld);
    TJGdata g;
    FillReply(g, bytes);
    const size_t threads = ThreadCount();
    platform::InjectWriteFailureAfter(1000);
    platform::WriteFailure why = platform::WriteFailure::None;
    const bool saved = g.SaveTempFile(PathU(dir / "JWC_TEMP.TXT"), &why);
    platform::InjectWriteFailureAfter(-1);
    EXPECT_FALSE(saved) << bytes;
    EXPECT_EQ(why, platform::WriteFailure::DiskFull) << bytes;
    EXPECT_TRUE(dir.Entries().empty()) << bytes;
    EXPECT_EQ(ThreadCount(), threads) << bytes;

    EXPECT_TRUE(g.SaveTempFile(PathU(dir / "JWC_TEMP.TXT")));
    EXPECT_TRUE(ReadBytes(dir / "JWC_TEMP.TXT") == Expected(g)) << bytes;
  }
}

// A child saves a large reply over and over; it is killed at a random moment.
// Whenever it dies, the target holds the old file or the complete reply.
TEST(AtomicSave, KilledWhileWritingNeverTearsTheReply) {
  TempDir dir;
  const auto target = dir / "JWC_TEMP.TXT";
  TJGdata g;
  FillReply(g, 4 << 20);
  const std::string complete = Expected(g);

  // One save, timed, to spread the kills over the time a save takes.
  WriteBytes(target, kOld);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(g.SaveTempFile(PathU(target)));
  const auto once = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(ReadBytes(target), complete);

  std::mt19937 rng(418);
  std::uniform_int_distribution<long> delay(0, 2 * std::max<long>(once, 1000));
  int sawOld = 0, sawNew = 0, leftovers = 0;
  for (int round = 0; round < 8; ++round) {
    WriteBytes(target, kOld);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) g.SaveTempFile(PathU(target));
    }
    const long us = delay(rng);
    const timespec ts{us / 1000000, (us % 1000000) * 1000};
    ::nanosleep(&ts, nullptr);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = ReadBytes(target);
    if (now == kOld) {
      ++sawOld;
    } else {
      EXPECT_EQ(now.size(), complete.size()) << "round " << round;
      EXPECT_TRUE(now == complete) << "round " << round << ": torn reply";
      ++sawNew;
    }
    // A killed writer may leave its temporary file; it never is the target,
    // and the next start removes it.
    const size_t left = dir.Entries().size() - 1;
    leftovers += static_cast<int>(left);
    EXPECT_EQ(platform::RemoveStaleTempFiles(PathU(target)), static_cast<int>(left));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"JWC_TEMP.TXT"}) << "round " << round;
  }
  EXPECT_EQ(sawOld + sawNew, 8);
  RecordProperty("rounds_old", sawOld);
  RecordProperty("rounds_new", sawNew);
  RecordProperty("leftovers_removed", leftovers);
}

// Only temporary files of the target's own pattern whose writer has ended
// are removed; everything else beside them stays.
TEST(StaleTempFiles, OnlyThoseOfEndedWritersAndOfExactlyThePattern) {
  TempDir dir;
  const std::string dead = std::to_string(EndedProcess());
  const std::string own = std::to_string(::getpid());
  const std::string live = std::to_string(::getppid());  // the process that started the test
  const std::vector<std::string> stale = {
      "JWC_TEMP.TXT.tmp." + dead + ".0",
      "JWC_TEMP.TXT.tmp." + dead + ".17",
  };
  const std::vector<std::string> kept = {
      "JWC_TEMP.TXT",
      "JWC_TEMP.TXT.tmp." + live + ".0",         // its writer still runs
      "JWC_TEMP.TXT.tmp." + own + ".3",          // this process's own
      "JWC_TEMP.TXT.tmp." + dead + ".0.bak",     // more after the pattern
      "JWC_TEMP.TXT.tmp." + dead + ".",          // no serial number
      "JWC_TEMP.TXT.tmp." + dead,                // no serial number
      "JWC_TEMP.TXT.tmp.0" + dead + ".0",        // a leading zero: not a name it makes
      "JWC_TEMP.TXT.tmp.x" + dead + ".0",
      "JWC_TEMP.TXT.tmp.99999999999999999999.0",  // no process id
      "jwc_temp.txt.tmp." + dead + ".0",         // another name (case counts here)
      "k418.dat.tmp." + dead + ".0",             // another target's
      "xJWC_TEMP.TXT.tmp." + dead + ".0",
  };
  for (const std::string& name : stale) WriteBytes(dir / name, "half a reply");
  for (const std::string& name : kept) WriteBytes(dir / name, "keep");
  // A folder and a link of the pattern are not files to remove.
  std::filesystem::create_directory(dir / ("JWC_TEMP.TXT.tmp." + dead + ".1"));
  std::filesystem::create_symlink(dir / "JWC_TEMP.TXT", dir / ("JWC_TEMP.TXT.tmp." + dead + ".2"));

  EXPECT_EQ(platform::RemoveStaleTempFiles(PathU(dir / "JWC_TEMP.TXT")), 2);
  std::vector<std::string> want = kept;
  want.push_back("JWC_TEMP.TXT.tmp." + dead + ".1");
  want.push_back("JWC_TEMP.TXT.tmp." + dead + ".2");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(dir.Entries(), want);
  EXPECT_EQ(ReadBytes(dir / "JWC_TEMP.TXT"), "keep");  // the link's target is untouched
}

// A library's files named from TempNameBeside: removed with their endings
// once their writer has ended, only when asked for endings.
TEST(StaleTempFiles, NamesWithALibrarysEndings) {
  TempDir dir;
  const std::string dead = std::to_string(EndedProcess());
  const std::string mine = reply_test::U8(platform::TempNameBeside(PathU(dir / "rooms.gpkg")));
  EXPECT_EQ(mine.rfind((dir / "rooms.gpkg.tmp.").string() + std::to_string(::getpid()) + ".", 0), 0u) << mine;
  const std::vector<std::string> stale = {"rooms.gpkg.tmp." + dead + ".4.gpkg",
                                          "rooms.gpkg.tmp." + dead + ".4.gpkg-journal"};
  const std::vector<std::string> kept = {"rooms.gpkg", "rooms.gpkg.tmp." + dead + ".4 gpkg",
                                         "rooms.gpkg.tmp." + dead + ".4gpkg", "rooms.gpkg.tmp." + dead + ".4.a b"};
  for (const std::string& name : stale) WriteBytes(dir / name, "half");
  for (const std::string& name : kept) WriteBytes(dir / name, "keep");
  WriteBytes(mine + ".gpkg", "this process's own");
  EXPECT_EQ(platform::RemoveStaleTempFiles(PathU(dir / "rooms.gpkg")), 0);
  EXPECT_EQ(platform::RemoveStaleTempFiles(PathU(dir / "rooms.gpkg"), true), 2);
  std::vector<std::string> want = kept;
  want.push_back(std::filesystem::path(mine + ".gpkg").filename().string());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(dir.Entries(), want);
}

}  // namespace
