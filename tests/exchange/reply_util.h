// Helpers for the tests of the reply side: reply lines as UTF-8; the shared
// scratch folders, whole files and golden comparison under their names here.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "platform/platform.h"
#include "tests/util/test_util.h"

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

// A table row of reply commands: what a test calls on a fresh store (after
// S_Init) and the reply lines that must come of it.
struct CommandCase {
  const char* name;
  std::function<void(TJGdata&)> calls;
  std::vector<std::string> lines;
};

inline void ExpectCommandLines(const CommandCase& c) {
  TJGdata g;
  g.S_Init();
  c.calls(g);
  EXPECT_EQ(Lines(g), c.lines);
}

// Scratch folders, whole files and golden files (tests/util/test_util.h).
using testutil::ExpectGolden;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

}  // namespace reply_test
