// Helpers for the tests of the reply side: reply lines as UTF-8, temporary
// folders, whole files, and the comparison of a reply with a golden file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "platform/platform.h"

namespace reply_test {

inline std::u16string U(const std::string& utf8) {
  std::u16string out;
  EXPECT_TRUE(platform::Utf8ToUtf16(utf8, out)) << utf8;
  return out;
}

inline std::string U8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

inline std::u16string PathU(const std::filesystem::path& p) { return U(p.string()); }

// The reply lines collected so far, as UTF-8.
inline std::vector<std::string> Lines(const TJGdata& g) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < g.t_MemN; ++i) out.push_back(U8(g.t_Mem[static_cast<size_t>(i)]));
  return out;
}

inline std::vector<std::string> L(std::initializer_list<const char*> lines) {
  return std::vector<std::string>(lines.begin(), lines.end());
}

inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    // A random name that did not exist before (create_directory is false for
    // an existing folder), as portable as the rest of the tests.
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const auto p = std::filesystem::temp_directory_path() /
                     ("k418-reply-" + std::to_string(rd()) + "-" + std::to_string(rd()));
      std::error_code ec;
      if (std::filesystem::create_directory(p, ec)) path_ = p;
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Names of the entries in the folder, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path_, ec))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// Compares `actual` with the golden file byte for byte; on a difference the
// actual bytes are written beside it as <golden>.actual.
inline void ExpectGolden(const std::filesystem::path& golden, const std::string& actual) {
  const std::filesystem::path out = golden.string() + ".actual";
  const std::string expected = ReadBytes(golden);
  if (expected == actual) {
    std::error_code ec;
    std::filesystem::remove(out, ec);
    return;
  }
  WriteBytes(out, actual);
  ADD_FAILURE() << "reply differs from " << golden << "; actual output written to " << out;
}

}  // namespace reply_test
