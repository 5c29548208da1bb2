// Windows implementation of the OS-specific half of the platform layer: the
// executable's path, file queries, reading, atomic writing and the system's
// ANSI code page. Paths and texts arrive as UTF-16, which is what the wide
// Win32 API takes, so they pass through unchanged.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/temp_name.h"
#include "platform/test_hooks.h"

namespace platform {

namespace {

// Counts temporary files made by this process, so that their names differ.
std::atomic<unsigned> g_tempSerial{0};

// A UTF-16 path as the wide API wants it. False for an empty path or one with
// an embedded NUL, which Win32 would silently cut short to another name.
bool ToWidePath(const std::u16string& path, std::wstring& wide) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 code units");
  if (path.empty() || path.find(u'\0') != std::u16string::npos) return false;
  wide.assign(path.begin(), path.end());
  return true;
}

// Attributes of what the path finally names: a symbolic link or junction is
// followed to its target. False when nothing (reachable) is there.
bool TargetAttributes(const std::wstring& path, DWORD& attributes) {
  const DWORD own = GetFileAttributesW(path.c_str());
  if (own == INVALID_FILE_ATTRIBUTES) return false;
  if ((own & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    attributes = own;
    return true;
  }
  // Opening without FILE_FLAG_OPEN_REPARSE_POINT resolves the link; no access
  // right is asked for, so this works on files that are in use.
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return false;
  attributes = info.dwFileAttributes;
  return true;
}

// The file that writing `path` replaces: where a symbolic link leads, so that
// the link stays and its target is edited; a path that is no link (or whose
// target cannot be found) is itself.
std::wstring FollowLinks(const std::wstring& path) {
  const DWORD own = GetFileAttributesW(path.c_str());
  if (own == INVALID_FILE_ATTRIBUTES || (own & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path;
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  if (n >= final.size()) {
    final.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  }
  CloseHandle(h);
  if (n == 0 || n >= final.size()) return path;
  final.resize(n);
  return final;
}

// The attributes a replaced file keeps (a read-only file is not replaced:
// Windows refuses it as access denied).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Writes all of `data` to `h`, honouring an injected failure: once the budget
// is spent the next write fails as a full disk would, and only that one.
bool WriteAll(HANDLE h, const char* data, size_t size) {
  constexpr size_t kChunk = 1u << 20;  // well below DWORD's range
  while (size > 0) {
    size_t want = size < kChunk ? size : kChunk;
    const int64_t budget = testHooks.writeFailAfter.load();
    if (budget >= 0) {
      if (budget == 0) {
        testHooks.writeFailAfter.store(-1);
        SetLastError(ERROR_DISK_FULL);
        return false;
      }
      if (static_cast<uint64_t>(budget) < want) want = static_cast<size_t>(budget);
    }
    DWORD written = 0;
    if (!WriteFile(h, data, static_cast<DWORD>(want), &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    if (budget >= 0) testHooks.writeFailAfter.store(budget - static_cast<int64_t>(written));
    data += written;
    size -= written;
  }
  return true;
}

// Name for a temporary file beside `target`: same folder, so that the final
// rename stays on one volume and is a single step. TARGET.PID-SERIAL.tmp: the
// writing process's id and a number that is new for each temporary file.
constexpr wchar_t kTempSuffix[] = L".tmp";

std::wstring TempNameBeside(const std::wstring& target) {
  const unsigned serial = g_tempSerial.fetch_add(1);
  return target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(serial) + kTempSuffix;
}

wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// File names compare without regard to case, as the file system does (the
// ASCII letters suffice for the names compared here).
bool SameNamePart(const std::wstring& name, size_t pos, const std::wstring& part) {
  if (name.size() < pos + part.size()) return false;
  for (size_t i = 0; i < part.size(); ++i) {
    if (LowerAscii(name[pos + i]) != LowerAscii(part[i])) return false;
  }
  return true;
}

// Reads a decimal number without sign or leading zero; false when there is
// none or it does not fit `limit`.
bool ReadNumber(const std::wstring& s, size_t& pos, uint64_t limit, uint64_t& value) {
  const size_t start = pos;
  value = 0;
  while (pos < s.size() && s[pos] >= L'0' && s[pos] <= L'9') {
    const uint64_t digit = static_cast<uint64_t>(s[pos] - L'0');
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
    ++pos;
  }
  return pos > start && !(s[start] == L'0' && pos - start > 1);
}

// The writing process's id when `name` is exactly a temporary file name of
// WriteFileAtomic for the target named `base`, or with `withEndings` such a
// name and an ending (TempNameBeside); 0 otherwise.
DWORD TempFileWriter(const std::wstring& name, const std::wstring& base, bool withEndings) {
  if (!SameNamePart(name, 0, base) || name.size() <= base.size() || name[base.size()] != L'.') return 0;
  size_t pos = base.size() + 1;
  uint64_t pid = 0, serial = 0;
  if (!ReadNumber(name, pos, 0xFFFFFFFFu, pid) || pid == 0) return 0;
  if (pos >= name.size() || name[pos] != L'-') return 0;
  ++pos;
  if (!ReadNumber(name, pos, 0xFFFFFFFFu, serial)) return 0;
  const std::wstring suffix = kTempSuffix;
  if (!SameNamePart(name, pos, suffix)) return 0;
  pos += suffix.size();
  if (pos != name.size() && !(withEndings && IsTempEnding(name, pos))) return 0;
  return static_cast<DWORD>(pid);
}

// True when no running process has this id. A process that runs but cannot
// be opened (access denied) is alive.
bool ProcessGone(DWORD pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (h == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool exited = GetExitCodeProcess(h, &code) && code != STILL_ACTIVE;
  CloseHandle(h);
  return exited;
}

// The reason of a failed file operation from GetLastError().
WriteFailure FailureOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return WriteFailure::Denied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return WriteFailure::DiskFull;
    case ERROR_PATH_NOT_FOUND:
      return WriteFailure::NoFolder;
    default:
      return WriteFailure::Other;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The ANSI code page.

// Where MultiByteToWideChar rejects `bytes`, which it does not tell: the
// first character (one byte, or a lead byte and the next) that does not
// convert alone. Decoding the code page's characters one by one is decoding
// the whole, and this runs only after the whole has failed.
DecodeFault FindAnsiFault(const std::string& bytes) {
  const size_t n = bytes.size();
  wchar_t unit[4];
  size_t i = 0;
  while (i < n) {
    const bool lead = IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(bytes[i])) != 0;
    const size_t len = lead && i + 1 < n ? 2 : 1;
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data() + i, static_cast<int>(len), unit, 4) <= 0) {
      return {i, len};
    }
    i += len;
  }
  return {n, 0};  // not reached: the whole did not convert
}

bool AnsiToUtf16(const std::string& bytes, std::u16string& out, DecodeFault* fault) {
  out.clear();
  if (bytes.empty()) return true;
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
  const int inLen = static_cast<int>(bytes.size());
  const int need = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), inLen, nullptr, 0);
  if (need <= 0) {
    if (fault != nullptr && GetLastError() == ERROR_NO_UNICODE_TRANSLATION) *fault = FindAnsiFault(bytes);
    return false;
  }
  // Running out of memory is not an undecodable file: std::bad_alloc goes to
  // the caller, which tells the user.
  std::wstring wide(static_cast<size_t>(need), L'\0');
  const int got = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), inLen, wide.data(), need);
  if (got != need) return false;
  out.assign(wide.begin(), wide.end());
  return true;
}

unsigned AnsiCodePage() { return GetACP(); }

std::string Utf16ToAnsi(const std::u16string& text) {
  if (text.empty()) return std::string();
  const UINT acp = GetACP();
  // No best fit: a character the code page lacks becomes its default character
  // instead of a look-alike. UTF-8 as the system code page takes no flags (and
  // writes U+FFFD for an unpaired surrogate).
  const DWORD flags = (acp == CP_UTF8 || acp == CP_UTF7) ? 0 : WC_NO_BEST_FIT_CHARS;
  if (text.size() <= static_cast<size_t>(INT_MAX)) {
    const wchar_t* in = reinterpret_cast<const wchar_t*>(text.data());
    const int inLen = static_cast<int>(text.size());
    const int need = WideCharToMultiByte(CP_ACP, flags, in, inLen, nullptr, 0, nullptr, nullptr);
    if (need > 0) {
      std::string out(static_cast<size_t>(need), '\0');
      const int got = WideCharToMultiByte(CP_ACP, flags, in, inLen, out.data(), need, nullptr, nullptr);
      if (got == need) return out;
    }
  }
  // The conversion itself failed (it does not for any valid code page): keep
  // ASCII, which every ANSI code page shares, and mark everything else.
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return out;
}

// ---------------------------------------------------------------------------
// Files.

std::u16string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (got == 0) return std::u16string();
    // A full buffer means the path was cut short: grow and ask again.
    if (got < size) return std::u16string(buffer.begin(), buffer.begin() + got);
    if (buffer.size() >= 32768) return std::u16string();  // beyond any Windows path
    buffer.resize(buffer.size() * 2);
  }
}

bool FileExists(const std::u16string& path) {
  std::wstring wide;
  if (!ToWidePath(path, wide)) return false;
  DWORD attributes = 0;
  return TargetAttributes(wide, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool RemoveFile(const std::u16string& path) {
  std::wstring wide;
  if (!ToWidePath(path, wide)) return false;
  return DeleteFileW(wide.c_str()) != 0;
}

bool ReadFileBytes(const std::u16string& path, std::string& bytes, ReadError* error) {
  const auto fail = [error](DWORD code) {
    if (error != nullptr) {
      *error = code == ERROR_ACCESS_DENIED                                     ? ReadError::Denied
               : code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ReadError::Missing
                                                                               : ReadError::Failed;
    }
    return false;
  };
  const auto notAFile = [error] {
    if (error != nullptr) *error = ReadError::NotAFile;
    return false;
  };
  std::wstring wide;
  if (!ToWidePath(path, wide)) return fail(ERROR_INVALID_NAME);
  DWORD attributes = 0;
  if (TargetAttributes(wide, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return notAFile();
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
  // Devices (CON, NUL, COM1) and pipes may never end.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return notAFile();
  }
  // Running out of memory is not an unreadable file: std::bad_alloc goes to
  // the caller, which tells the user; the handle is closed on the way.
  struct Closer {
    HANDLE h;
    ~Closer() { CloseHandle(h); }
  } closer{h};
  std::string data;
  LARGE_INTEGER size;
  if (GetFileSizeEx(h, &size) && size.QuadPart > 0 && static_cast<uint64_t>(size.QuadPart) < data.max_size()) {
    data.reserve(static_cast<size_t>(size.QuadPart));
  }
  // Read to the end rather than trusting the size: the file may change.
  char chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, chunk, sizeof chunk, &got, nullptr)) return fail(GetLastError());
    if (got == 0) break;
    data.append(chunk, got);
  }
  bytes = std::move(data);
  return true;
}

// Its first lines (the reason kept and handed out once) read as in
// platform_posix.cpp: the steps they serve, and their system calls, are each OS's own.
bool WriteFileAtomic(const std::u16string& path, const std::function<void(const ByteSink& sink)>& produce,
                     WriteFailure* why) {
  WriteFailure failure = WriteFailure::Other;
  const auto fail = [&] {
    if (why) *why = failure;
    return false;
  };
  std::wstring target;
  if (!ToWidePath(path, target)) return fail();
  target = FollowLinks(target);
  DWORD oldAttributes = 0;
  const bool replaces =
      TargetAttributes(target, oldAttributes) && (oldAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;

  // A fresh temporary file; CREATE_NEW never opens someone else's file.
  std::wstring temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = TempNameBeside(target);
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    failure = FailureOf(GetLastError());
    return fail();
  }

  bool ok = true;
  // A producer that throws (out of memory while making a piece) leaves no
  // open handle and no temporary file behind.
  try {
    produce([&](std::string_view piece) {
      if (!ok) return;
      ok = WriteAll(h, piece.data(), piece.size());
      if (!ok) failure = FailureOf(GetLastError());  // at once: making the next pieces may change it
    });
  } catch (...) {
    CloseHandle(h);
    DeleteFileW(temp.c_str());
    throw;
  }
  // The data must be on the disk before the name points at it.
  if (ok && !FlushFileBuffers(h)) {
    failure = FailureOf(GetLastError());
    ok = false;
  }
  if (!CloseHandle(h) && ok) {
    failure = FailureOf(GetLastError());
    ok = false;
  }
  // The replacement takes the replaced file's attributes before its name.
  if (ok && replaces && (oldAttributes & kKeptAttributes) != 0) {
    (void)SetFileAttributesW(temp.c_str(), oldAttributes & kKeptAttributes);
  }
  if (ok && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failure = FailureOf(GetLastError());
    // Windows refuses a rename over a folder as access denied.
    DWORD attributes = 0;
    if (TargetAttributes(target, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      failure = WriteFailure::IsFolder;
    }
    ok = false;
  }
  if (!ok) {
    DeleteFileW(temp.c_str());
    return fail();
  }
  if (why) *why = WriteFailure::None;
  return true;
}

bool ReplaceFileDurably(const std::u16string& from, const std::u16string& to) {
  std::wstring source, target;
  if (!ToWidePath(from, source) || !ToWidePath(to, target)) return false;
  HANDLE h = CreateFileW(source.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(h) != 0;
  CloseHandle(h);
  return flushed &&
         MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::u16string TempNameBeside(const std::u16string& path) {
  std::wstring target;
  if (!ToWidePath(path, target)) return {};
  const std::wstring name = TempNameBeside(FollowLinks(target));
  return std::u16string(name.begin(), name.end());
}

std::u16string LinkTarget(const std::u16string& path) {
  std::wstring target;
  if (!ToWidePath(path, target)) return {};
  const std::wstring followed = FollowLinks(target);
  return std::u16string(followed.begin(), followed.end());
}

int RemoveStaleTempFiles(const std::u16string& path, bool withEndings) {
  std::wstring target;
  if (!ToWidePath(path, target)) return 0;
  target = FollowLinks(target);  // where WriteFileAtomic writes
  const size_t slash = target.find_last_of(L"\\/");
  const std::wstring dir = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
  const std::wstring base = target.substr(dir.size());
  if (base.empty()) return 0;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((target + L".*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  std::vector<std::wstring> stale;
  do {
    // Only plain files: never a folder, and a link is not followed.
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    const std::wstring name = found.cFileName;
    const DWORD writer = TempFileWriter(name, base, withEndings);
    if (writer == 0 || writer == GetCurrentProcessId() || !ProcessGone(writer)) continue;
    stale.push_back(dir + name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  int removed = 0;
  for (const std::wstring& file : stale) {
    if (DeleteFileW(file.c_str())) ++removed;
  }
  return removed;
}

// The bytes stay where they are: ReadFileBytesAgain is never needed.
bool SetAsideBytes(const std::u16string&, std::string&, FileStamp&) { return false; }
bool ReadFileBytesAgain(const std::u16string&, std::string&, const FileStamp&) { return false; }

// The process heap gives freed blocks back itself.
void ReturnFreedMemory() {}

}  // namespace platform
