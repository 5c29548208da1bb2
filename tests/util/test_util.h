// Helpers shared by the test programs: scratch folders, whole files, the
// comparison of an output with its golden file, readable names for
// table-driven cases, and (POSIX) the id of an ended process. Header-only; portable like the tests themselves.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace testutil {

namespace fs = std::filesystem;

// True in sanitizer builds (K418_QUICK_TESTS): the slowest comparison tests
// then take `quick` seeds or sizes instead of `full`.
#if defined(K418_QUICK_TESTS) && K418_QUICK_TESTS
inline constexpr bool kQuickTests = true;
#else
inline constexpr bool kQuickTests = false;
#endif
template <typename T>
constexpr T FullOrQuick(T full, T quick) {
  return kQuickTests ? quick : full;
}

// The real drawings (K418_REALDATA_DIR, ../shared/realdata beside the
// clone) are not part of the clone. "" when `path`, a file or folder of
// them, is there; else the one line a test that needs it says.
inline std::string MissingRealData(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(path, ec)) return {};
  return "needs the real drawings: " + path.string() + " is missing (../shared/realdata beside the clone)";
}

// True under continuous integration (CI=true), which has the real drawings:
// their absence fails a test there instead of skipping it.
inline bool OnCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

}  // namespace testutil

// Skips the test with one line (fails it under CI) when `path` of the real
// drawings is missing.
#define K418_NEEDS_REAL_DATA(path)                                               \
  do {                                                                           \
    const std::string k418Missing = ::testutil::MissingRealData(path);           \
    if (!k418Missing.empty()) {                                                  \
      if (::testutil::OnCi()) {                                                  \
        FAIL() << k418Missing;                                                   \
      }                                                                          \
      GTEST_SKIP() << k418Missing;                                               \
    }                                                                            \
  } while (0)

namespace testutil {

// A fresh folder under the system's temporary folder, named `prefix` and a
// random part, removed with everything in it at the end.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "k418-test") {
    // A name that did not exist before (create_directory is false for an
    // existing folder).
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const fs::path p =
          fs::temp_directory_path() / (prefix + "-" + std::to_string(rd()) + "-" + std::to_string(rd()));
      std::error_code ec;
      if (fs::create_directory(p, ec)) path_ = p;
    }
    EXPECT_FALSE(path_.empty()) << "no scratch folder under " << fs::temp_directory_path();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

  // Names of the entries in the folder, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(path_, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` as the whole file.
inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << p;
}

// Compares `actual` with the golden file byte for byte. On a difference the
// actual bytes are written beside it as <golden>.actual (for
// scripts/accept-golden) and the test fails with the first differing line.
inline void ExpectGolden(const fs::path& golden, const std::string& actual) {
  const fs::path actualFile = golden.string() + ".actual";
  std::error_code ec;
  const bool present = fs::exists(golden, ec);
  const std::string expected = present ? ReadBytes(golden) : std::string();
  if (present && expected == actual) {
    fs::remove(actualFile, ec);
    return;
  }
  WriteBytes(actualFile, actual);
  std::istringstream e(expected), a(actual);
  std::string el, al;
  int line = 0;
  while (true) {
    ++line;
    const bool he = static_cast<bool>(std::getline(e, el));
    const bool ha = static_cast<bool>(std::getline(a, al));
    if (!he && !ha) break;
    if (he != ha || el != al) break;
  }
  ADD_FAILURE() << golden.string() << " differs at line " << line << ":\n  expected: " << el
                << "\n  actual:   " << al << "\n(actual output: " << actualFile.string() << ")";
}

#ifndef _WIN32
// The id of a process that has ended (and been reaped): no process has it.
inline pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}
#endif

// A test name for a case described in words: letters and digits kept, runs
// of anything else one underscore ("a tie: lines" -> "a_tie_lines").
inline std::string CaseName(const char* description) {
  std::string s;
  for (const char* p = description; *p; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      s += *p;
    } else if (!s.empty() && s.back() != '_') {
      s += '_';
    }
  }
  return s;
}

}  // namespace testutil
