// Saving the reply when things go wrong: a missing folder, a read-only folder,
// a full file system, an injected write failure and a process killed while it
// writes. The target is always either the old file or the complete reply, and
// a failed save leaves no reply (and no temporary file) behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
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
  EXPECT_FALSE(g.SaveTempFile(PathU(dir / "missing" / "JWC_TEMP.TXT")));
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(AtomicSave, ReadOnlyFolder) {
  TJGdata g;
  FillReply(g, 1000);
  if (::geteuid() != 0) {
    // Permission bits hold for an ordinary user.
    TempDir dir;
    WriteBytes(dir / "JWC_TEMP.TXT", kOld);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_FALSE(g.SaveTempFile(PathU(dir / "JWC_TEMP.TXT")));
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"JWC_TEMP.TXT"});
    return;
  }
  // Root ignores permission bits: use a file system mounted read-only.
  TmpfsMount fs("size=64k");
  if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteBytes(fs.dir() / "JWC_TEMP.TXT", kOld);
  if (!fs.RemountReadOnly()) GTEST_SKIP() << "cannot remount the tmpfs read-only";
  EXPECT_FALSE(g.SaveTempFile(PathU(fs.dir() / "JWC_TEMP.TXT")));
  // Nothing could be written; the old file cannot be deleted either.
  EXPECT_EQ(fs.dir().Entries(), std::vector<std::string>{"JWC_TEMP.TXT"});
  EXPECT_EQ(ReadBytes(fs.dir() / "JWC_TEMP.TXT"), kOld);
}

TEST(AtomicSave, FullFileSystemLeavesNoReply) {
  TmpfsMount fs("size=64k");
  if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteBytes(fs.dir() / "JWC_TEMP.TXT", kOld);
  TJGdata g;
  FillReply(g, 200000);
  EXPECT_FALSE(g.SaveTempFile(PathU(fs.dir() / "JWC_TEMP.TXT")));
  // No torn reply, no temporary file, and not the host's own file either.
  EXPECT_TRUE(fs.dir().Entries().empty());

  TJGdata small;
  small.SendMem(u"hd");
  EXPECT_TRUE(small.SaveTempFile(PathU(fs.dir() / "JWC_TEMP.TXT")));
  EXPECT_EQ(ReadBytes(fs.dir() / "JWC_TEMP.TXT"), "hd\r\n");
}

TEST(AtomicSave, InjectedWriteFailureLeavesNoReply) {
  TempDir dir;
  WriteBytes(dir / "JWC_TEMP.TXT", kOld);
  TJGdata g;
  FillReply(g, 100000);
  platform::InjectWriteFailureAfter(1000);
  const bool saved = g.SaveTempFile(PathU(dir / "JWC_TEMP.TXT"));
  platform::InjectWriteFailureAfter(-1);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(dir.Entries().empty());

  EXPECT_TRUE(g.SaveTempFile(PathU(dir / "JWC_TEMP.TXT")));
  EXPECT_EQ(ReadBytes(dir / "JWC_TEMP.TXT"), Expected(g));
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
  int sawOld = 0, sawNew = 0;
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
    // A killed writer may leave its temporary file; it never is the target.
    for (const std::string& name : dir.Entries())
      if (name != "JWC_TEMP.TXT") std::filesystem::remove(dir / name);
  }
  EXPECT_EQ(sawOld + sawNew, 8);
  RecordProperty("rounds_old", sawOld);
  RecordProperty("rounds_new", sawNew);
}

}  // namespace
