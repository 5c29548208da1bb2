// The platform layer on POSIX systems (Linux): paths are UTF-8 byte strings,
// the ANSI code page is code page 932 as the Windows conversions give it.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/codepage932.h"
#include "platform/platform.h"
#include "platform/temp_name.h"
#include "platform/test_hooks.h"

namespace platform {

namespace {

// The code page that stands in for the Windows ANSI code page.
constexpr unsigned kAnsiCodePage = 932;

// A path as the OS takes it (UTF-8). Refused: empty paths, paths holding
// U+0000 (which would cut the name short) and paths with an unpaired
// surrogate (which has no UTF-8 form and would name some other file).
bool ToNativePath(const std::u16string& path, std::string& out) {
  if (path.empty()) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    if (c == u'\0') return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= path.size() || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  out = Utf16ToUtf8(path);
  return true;
}

#ifdef __linux__
// A large file being written atomically is handed to the disk in steps of
// this many bytes while it is written.
constexpr off_t kWritebackStep = off_t{8} << 20;
#endif
// Distinguishes temporary files of one process.
std::atomic<uint64_t> g_tempCounter{0};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    size_t chunk = size;
    int64_t budget = testHooks.writeFailAfter.load();
    if (budget >= 0) {
      if (budget == 0) {
        testHooks.writeFailAfter.store(-1);  // fails once, then writing works again
        errno = ENOSPC;
        return false;
      }
      chunk = std::min<size_t>(chunk, static_cast<size_t>(budget));
    }
    const ssize_t w = ::write(fd, data, chunk);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = EIO;
      return false;
    }
    if (budget >= 0) testHooks.writeFailAfter.store(budget - w);
    data += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files of WriteFileAtomic are named TARGET.tmp.PID.SERIAL: the
// writing process's id and a number that is new for each temporary file.
const char kTempInfix[] = ".tmp.";

std::string TempName(const std::string& target, uint64_t serial) {
  return target + kTempInfix + std::to_string(::getpid()) + "." + std::to_string(serial);
}

// Reads a decimal number without sign or leading zero from `s` at `pos`;
// false when there is none or it does not fit `limit`.
bool ReadNumber(const std::string& s, size_t& pos, uint64_t limit, uint64_t& value) {
  const size_t start = pos;
  value = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    const uint64_t digit = static_cast<uint64_t>(s[pos] - '0');
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
    ++pos;
  }
  return pos > start && !(s[start] == '0' && pos - start > 1);
}

// The writing process's id when `name` is exactly a temporary file name of
// WriteFileAtomic for the target named `base`, or with `withEndings` such a
// name and an ending (TempNameBeside); 0 otherwise.
pid_t TempFileWriter(const std::string& name, const std::string& base, bool withEndings) {
  const std::string prefix = base + kTempInfix;
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  size_t pos = prefix.size();
  uint64_t pid = 0, serial = 0;
  constexpr uint64_t kMaxPid = static_cast<uint64_t>(std::numeric_limits<pid_t>::max());
  if (!ReadNumber(name, pos, kMaxPid, pid) || pid == 0) return 0;
  if (pos >= name.size() || name[pos] != '.') return 0;
  ++pos;
  if (!ReadNumber(name, pos, std::numeric_limits<uint64_t>::max(), serial)) return 0;
  const bool whole = pos == name.size() || (withEndings && IsTempEnding(name, pos));
  return whole ? static_cast<pid_t>(pid) : 0;
}

// True when no process with this id exists. A process that exists but
// belongs to someone else (EPERM) is alive.
bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The reason of a failed file operation from its errno.
WriteFailure FailureOf(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return WriteFailure::Denied;
    case ENOSPC:
    case EDQUOT:
      return WriteFailure::DiskFull;
    case ENOENT:
    case ENOTDIR:
      return WriteFailure::NoFolder;
    case EISDIR:
      return WriteFailure::IsFolder;
    default:
      return WriteFailure::Other;
  }
}

// Symbolic links followed to the file they name, at most the system's own
// limit of them in a row.
constexpr int kMaxLinks = 40;

// The file that writing `path` replaces: where a symbolic link (or a chain of
// them) leads, so that the link stays and its target is edited. A path that
// is no link is itself.
std::string FollowLinks(std::string path) {
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string to(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n <= 0 || static_cast<size_t>(n) >= to.size()) return path;
    to.resize(static_cast<size_t>(n));
    path = to[0] == '/' ? to : DirectoryOf(path) + "/" + to;
  }
  return path;
}

// The replacement of a file gets its owner, group and mode. Only root may
// give a file to another owner: anyone else keeps the group when they belong
// to it, and the mode in any case.
void TakeOwnerAndMode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // The replacement stays ours, with our group.
  }
  (void)::fchmod(fd, old.st_mode & 07777);  // after fchown, which may clear set-id bits
}

void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);  // best effort: some file systems refuse it on directories
  (void)::close(fd);
}

}  // namespace

// ---------------------------------------------------------------------------
// The ANSI code page: POSIX systems have none, code page 932 stands in for it.

bool AnsiToUtf16(const std::string& bytes, std::u16string& out, DecodeFault* fault) {
  return cp932::Decode(bytes, out, fault);
}

std::string Utf16ToAnsi(const std::u16string& text) { return cp932::Encode(text); }

unsigned AnsiCodePage() { return kAnsiCodePage; }

// ---------------------------------------------------------------------------
// Files.

std::u16string ExecutablePath() {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      break;
    }
    buf.resize(buf.size() * 2);
  }
  std::u16string path;
  if (!Utf8ToUtf16(buf, path)) return {};  // a name that is not UTF-8 cannot be represented
  return path;
}

bool FileExists(const std::u16string& path) {
  std::string native;
  if (!ToNativePath(path, native)) return false;
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(const std::u16string& path) {
  std::string native;
  if (!ToNativePath(path, native)) return false;
  return ::unlink(native.c_str()) == 0;
}

bool ReadFileBytes(const std::u16string& path, std::string& bytes, ReadError* error) {
  const auto fail = [error](ReadError why) {
    if (error != nullptr) *error = why;
    return false;
  };
  std::string native;
  if (!ToNativePath(path, native)) return fail(ReadError::Failed);
  // Not blocking in open(): a pipe without writer would wait forever.
  int fd;
  do {
    fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == EISDIR) return fail(ReadError::NotAFile);
    if (errno == ENOENT || errno == ENOTDIR) return fail(ReadError::Missing);
    return fail(errno == EACCES || errno == EPERM ? ReadError::Denied : ReadError::Failed);
  }
  struct stat st;
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(stated ? ReadError::NotAFile : ReadError::Failed);
  }
  // Running out of memory is not an unreadable file: std::bad_alloc goes to
  // the caller, which tells the user; the file is closed on the way.
  struct Closer {
    const int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string data;
  // Sized by the file, but read to the end whatever the size says (/proc, a
  // file that grows).
  data.resize(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096);
  size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    const ssize_t r = ::read(fd, data.data() + used, data.size() - used);
    if (r < 0) {
      if (errno == EINTR) continue;
      const int why = errno;
      return fail(why == EACCES || why == EPERM ? ReadError::Denied : ReadError::Failed);
    }
    if (r == 0) break;
    used += static_cast<size_t>(r);
  }
  data.resize(used);
  bytes = std::move(data);
  return true;
}

// Its first lines (the reason kept and handed out once) read as in
// platform_win32.cpp: the steps they serve, and their system calls, are each OS's own.
bool WriteFileAtomic(const std::u16string& path, const std::function<void(const ByteSink& sink)>& produce,
                     WriteFailure* why) {
  WriteFailure failure = WriteFailure::Other;
  const auto fail = [&] {
    if (why) *why = failure;
    return false;
  };
  std::string target;
  if (!ToNativePath(path, target)) return fail();
  if (target.back() == '/') {
    failure = WriteFailure::IsFolder;
    return fail();
  }

  target = FollowLinks(target);
  // A file replaced keeps its owner, group and mode; its replacement may be
  // read by no one else until it has them (after the writing).
  struct stat old;
  const bool replaces = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TempName(target, g_tempCounter.fetch_add(1));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replaces ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) {
      failure = FailureOf(errno);
      return fail();
    }
  }
  if (fd < 0) return fail();

  bool ok = true;
  off_t written = 0;
#ifdef __linux__
  off_t flushed = 0;  // handed to the disk so far
#endif
  // A producer that throws (out of memory while making a piece) leaves no
  // open file and no temporary file behind.
  try {
    produce([&](std::string_view piece) {
      if (!ok) return;
      ok = WriteAll(fd, piece.data(), piece.size());
      if (!ok) failure = FailureOf(errno);  // at once: making the next pieces may change errno
      written += static_cast<off_t>(piece.size());
#ifdef __linux__
      // Start the disk on what is written so far, so that the flush at the end
      // waits for the last part only (a hint: its result does not matter).
      if (ok && written - flushed >= kWritebackStep) {
        (void)::sync_file_range(fd, flushed, written - flushed, SYNC_FILE_RANGE_WRITE);
        flushed = written;
      }
#endif
    });
  } catch (...) {
    (void)::close(fd);
    (void)::unlink(temp.c_str());
    throw;
  }
  if (ok) {
    int r;
    do {
      r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    ok = r == 0;
    if (!ok) failure = FailureOf(errno);
  }
  // Only now: writing would clear set-id bits.
  if (ok && replaces) TakeOwnerAndMode(fd, old);
  // close() reports delayed write errors; EINTR must not be retried on Linux.
  if (::close(fd) != 0 && errno != EINTR && ok) {
    failure = FailureOf(errno);
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    failure = FailureOf(errno);
    ok = false;
  }
  if (!ok) {
    (void)::unlink(temp.c_str());
    return fail();
  }
  SyncDirectory(DirectoryOf(target));
  if (why) *why = WriteFailure::None;
  return true;
}

bool ReplaceFileDurably(const std::u16string& from, const std::u16string& to) {
  std::string source, target;
  if (!ToNativePath(from, source) || !ToNativePath(to, target)) return false;
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat old;
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) TakeOwnerAndMode(fd, old);
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  (void)::close(fd);
  if (r != 0 || ::rename(source.c_str(), target.c_str()) != 0) return false;
  SyncDirectory(DirectoryOf(target));
  return true;
}

std::u16string TempNameBeside(const std::u16string& path) {
  std::string target;
  if (!ToNativePath(path, target)) return {};
  std::u16string name;
  if (!Utf8ToUtf16(TempName(FollowLinks(target), g_tempCounter.fetch_add(1)), name)) return {};
  return name;
}

std::u16string LinkTarget(const std::u16string& path) {
  std::string target;
  std::u16string followed;
  if (!ToNativePath(path, target) || !Utf8ToUtf16(FollowLinks(target), followed)) return {};
  return followed;
}

int RemoveStaleTempFiles(const std::u16string& path, bool withEndings) {
  std::string target;
  if (!ToNativePath(path, target) || target.back() == '/') return 0;
  target = FollowLinks(target);  // where WriteFileAtomic writes
  const std::string dir = DirectoryOf(target);
  const std::string base = NameOf(target);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    const pid_t writer = TempFileWriter(name, base, withEndings);
    if (writer == 0 || writer == ::getpid() || !ProcessGone(writer)) continue;
    stale.push_back(dir + "/" + name);
  }
  ::closedir(d);
  int removed = 0;
  for (const std::string& file : stale) {
    // Only plain files: never a folder, and a link is not followed.
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(file.c_str()) == 0) ++removed;
  }
  return removed;
}

namespace {

bool StampOf(int fd, FileStamp& stamp) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return true;
}

int OpenToRead(const std::u16string& path) {
  std::string native;
  if (!ToNativePath(path, native)) return -1;
  int fd;
  do {
    fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool SetAsideBytes(const std::u16string& path, std::string& bytes, FileStamp& stamp) {
  if (bytes.size() < kSetAsideAtLeast) return false;
  const int fd = OpenToRead(path);
  if (fd < 0) return false;
  const bool stamped = StampOf(fd, stamp);
  ::close(fd);
  if (!stamped || stamp.size != bytes.size()) return false;
  // Only the whole pages inside the bytes: what shares a page with them is
  // left alone. The pages come back zero-filled when touched.
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return false;
  const auto p = static_cast<size_t>(page);
  const auto begin = reinterpret_cast<uintptr_t>(bytes.data());
  const uintptr_t first = (begin + p - 1) / p * p, last = (begin + bytes.size()) / p * p;
  if (last <= first) return false;
  return ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0;
}

bool ReadFileBytesAgain(const std::u16string& path, std::string& bytes, const FileStamp& stamp) {
  const int fd = OpenToRead(path);
  if (fd < 0) return false;
  struct Closer {
    const int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  FileStamp now;
  if (!StampOf(fd, now) || now.size != stamp.size || now.device != stamp.device || now.inode != stamp.inode ||
      now.modifiedSeconds != stamp.modifiedSeconds || now.modifiedNanoseconds != stamp.modifiedNanoseconds ||
      now.size != bytes.size()) {
    return false;
  }
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  size_t used = 0;
  while (used < bytes.size()) {
    const ssize_t r = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    used += static_cast<size_t>(r);
  }
  return true;
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace platform
