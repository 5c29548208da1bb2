// The platform layer on POSIX systems (Linux): paths are UTF-8 byte strings,
// the ANSI code page is code page 932 through iconv.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

// The code page that stands in for the Windows ANSI code page.
const char kAnsiCodePage[] = "CP932";
// UTF-16 with the byte order of this machine, so iconv fills std::u16string directly.
const char* const kUtf16Native = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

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

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Bytes remaining before the injected "disk full"; negative when off.
std::atomic<int64_t> g_failAfter{-1};
// Code units handed to iconv at a time when encoding (see Utf16ToAnsi).
constexpr ptrdiff_t kEncodeSlice = 128;
// Distinguishes temporary files of one process.
std::atomic<uint64_t> g_tempCounter{0};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    size_t chunk = size;
    int64_t budget = g_failAfter.load();
    if (budget >= 0) {
      if (budget == 0) {
        g_failAfter.store(-1);  // fails once, then writing works again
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
    if (budget >= 0) g_failAfter.store(budget - w);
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

void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);  // best effort: some file systems refuse it on directories
  (void)::close(fd);
}

}  // namespace

// ---------------------------------------------------------------------------
// The ANSI code page.

bool AnsiToUtf16(const std::string& bytes, std::u16string& out) {
  out.clear();
  if (bytes.empty()) return true;
  Iconv cd(kUtf16Native, kAnsiCodePage);
  if (!cd.ok()) {
    // Without a converter only ASCII, the same in every code page, is sure.
    std::u16string ascii;
    ascii.reserve(bytes.size());
    for (unsigned char b : bytes) {
      if (b >= 0x80) return false;
      ascii.push_back(b);
    }
    out = std::move(ascii);
    return true;
  }
  // Every byte of code page 932 yields at most one UTF-16 code unit; the
  // extra room only matters should the converter ever expand more.
  std::u16string result(bytes.size() + 8, u'\0');
  size_t used = 0;  // code units written
  const size_t n = bytes.size();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  while (i < n) {
    // Bytes below 0x80 are ASCII in code page 932 and decode to themselves;
    // they are copied directly, which keeps plain drawings fast.
    if (data[i] < 0x80) {
      result[used++] = data[i++];
      continue;
    }
    // A run of other characters up to the next ASCII byte that starts a
    // character goes to the converter. A lead byte takes its trail byte
    // with it, since a trail byte may lie in the ASCII range.
    size_t j = i;
    while (j < n && data[j] >= 0x80) {
      const unsigned char b = data[j];
      const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
      j += (lead && j + 1 < n) ? 2 : 1;
    }
    char* in = const_cast<char*>(bytes.data() + i);
    size_t inLeft = j - i;
    for (;;) {
      char* outp = reinterpret_cast<char*>(result.data() + used);
      size_t outLeft = (result.size() - used) * sizeof(char16_t);
      const size_t before = outLeft;
      const size_t r = iconv(cd.get(), &in, &inLeft, &outp, &outLeft);
      used += (before - outLeft) / sizeof(char16_t);
      if (r != static_cast<size_t>(-1)) break;  // the whole run taken
      if (errno == E2BIG) {
        result.resize(result.size() + result.size() / 2 + 16);
        continue;
      }
      return false;  // EILSEQ: undecodable sequence; EINVAL: truncated at the end
    }
    // Flush any shift state (none in code page 932, but the call is cheap).
    for (;;) {
      char* outp = reinterpret_cast<char*>(result.data() + used);
      size_t outLeft = (result.size() - used) * sizeof(char16_t);
      const size_t before = outLeft;
      const size_t r = iconv(cd.get(), nullptr, nullptr, &outp, &outLeft);
      used += (before - outLeft) / sizeof(char16_t);
      if (r != static_cast<size_t>(-1)) break;
      if (errno != E2BIG) return false;
      result.resize(result.size() + 16);
    }
    i = j;
    if (result.size() - used < n - i + 8) result.resize(used + (n - i) + 8);
  }
  result.resize(used);
  out = std::move(result);
  return true;
}

std::string Utf16ToAnsi(const std::u16string& text) {
  std::string out;
  if (text.empty()) return out;
  Iconv cd(kAnsiCodePage, kUtf16Native);
  if (!cd.ok()) {
    // Without a converter only ASCII can be written faithfully.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
      out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
  }
  // A code unit becomes at most two bytes of code page 932.
  out.resize(text.size() * 2 + 16);
  const char16_t* unit = text.data();
  const char16_t* const end = unit + text.size();
  size_t used = 0;
  while (unit < end) {
    // The input goes in small slices: after an unencodable character iconv
    // re-scans what it has taken in, so large slices would make the cost
    // grow with slice size times the number of such characters. A slice
    // never ends between the two halves of a surrogate pair.
    const char16_t* sliceEnd = end - unit > kEncodeSlice ? unit + kEncodeSlice : end;
    if (sliceEnd < end && sliceEnd[-1] >= 0xD800 && sliceEnd[-1] <= 0xDBFF) --sliceEnd;
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(unit));
    size_t inLeft = static_cast<size_t>(sliceEnd - unit) * sizeof(char16_t);
    char* outp = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t before = outLeft;
    const size_t r = iconv(cd.get(), &in, &inLeft, &outp, &outLeft);
    used += before - outLeft;
    unit = reinterpret_cast<const char16_t*>(in);
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) {
      out.resize(out.size() + out.size() / 2 + 16);
      continue;
    }
    // EILSEQ (no mapping, or an unpaired surrogate) or EINVAL (a high
    // surrogate at the very end): one '?' per character, a pair being one.
    size_t skip = 1;
    if (*unit >= 0xD800 && *unit <= 0xDBFF && end - unit >= 2 && unit[1] >= 0xDC00 && unit[1] <= 0xDFFF) skip = 2;
    if (used == out.size()) out.resize(out.size() + 16);
    out[used++] = '?';
    unit += skip;
  }
  for (;;) {
    char* outp = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t before = outLeft;
    const size_t r = iconv(cd.get(), nullptr, nullptr, &outp, &outLeft);
    used += before - outLeft;
    if (r != static_cast<size_t>(-1) || errno != E2BIG) break;
    out.resize(out.size() + 16);
  }
  out.resize(used);
  return out;
}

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

bool ReadFileBytes(const std::u16string& path, std::string& bytes) {
  std::string native;
  if (!ToNativePath(path, native)) return false;
  int fd;
  do {
    fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  std::string data;
  // Sized by the file, but read to the end whatever the size says (pipes, /proc).
  data.resize(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096);
  size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    const ssize_t r = ::read(fd, data.data() + used, data.size() - used);
    if (r < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (r == 0) break;
    used += static_cast<size_t>(r);
  }
  ::close(fd);
  data.resize(used);
  bytes = std::move(data);
  return true;
}

bool WriteFileAtomic(const std::u16string& path, const std::string& bytes) {
  std::string target;
  if (!ToNativePath(path, target)) return false;
  if (target.back() == '/') return false;

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(g_tempCounter.fetch_add(1));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) return false;
  }
  if (fd < 0) return false;

  bool ok = WriteAll(fd, bytes.data(), bytes.size());
  if (ok) {
    int r;
    do {
      r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    ok = r == 0;
  }
  // close() reports delayed write errors; EINTR must not be retried on Linux.
  if (::close(fd) != 0 && errno != EINTR) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    (void)::unlink(temp.c_str());
    return false;
  }
  SyncDirectory(DirectoryOf(target));
  return true;
}

void InjectWriteFailureAfter(int64_t bytes) { g_failAfter.store(bytes < 0 ? -1 : bytes); }

}  // namespace platform
