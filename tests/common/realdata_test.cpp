// Numbers of real drawings: Str2Dbl reads every numeric field as the C
// library does (correctly rounded), and Dbl2Str writes it back readably.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/MyFunc.h"
#include "tests/util/test_util.h"

namespace fs = std::filesystem;

namespace {

// A coarse filter on characters only: "-" or "1-2" passes and is sorted out later by strtod. Empty
// tokens, as between \r and \n, are refused.
bool NumberChars(const std::string& t) {
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  return !t.empty();
}

TEST(RealData, EveryNumericFieldReadsAndWritesBack) {
  const fs::path dir = K418_REALDATA_DIR;
  K418_NEEDS_REAL_DATA(dir);
  long numbers = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), {});
    size_t pos = 0;
    while (pos < data.size()) {
      const size_t end = data.find_first_of(" \r\n", pos);
      const std::string token = data.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      pos = end == std::string::npos ? data.size() : end + 1;
      if (!NumberChars(token)) continue;
      const char* start = token.c_str() + (token[0] == '+' ? 1 : 0);
      char* stop = nullptr;
      const double reference = std::strtod(start, &stop);
      // strtod must use up the whole token. "1-2" stops at the minus and "-" converts nothing, so
      // Str2Dbl has to give 0 for both.
      const bool whole = *stop == '\0' && stop != start;
      const double got = Str2Dbl(std::u16string(token.begin(), token.end()));
      if (!whole) {
        ASSERT_EQ(got, 0) << token;
        continue;
      }
      ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(reference)) << token;
      char buf[64];
      // Fourteen places after the point are 15 significant digits, the precision expected of
      // Dbl2Str: 17024.999943720944 has to come back as 17024.9999437209, not as the original
      // double.
      std::snprintf(buf, sizeof buf, "%.14e", got);
      const double rounded = std::strtod(buf, nullptr);
      const double back = Str2Dbl(Dbl2Str(got));
      // A negative zero is expected back as plain 0.0, since the bit comparison would otherwise
      // tell the two apart.
      ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(rounded == 0 ? 0.0 : rounded)) << token;
      ++numbers;
    }
  }
  // Guards against passing without having compared much, for instance when the folder holds no
  // .txt files.
  EXPECT_GT(numbers, 1000);
}

}  // namespace
