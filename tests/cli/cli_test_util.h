// Helpers of the k418-corner tests: one run of the command line in this
// process with its words captured (scratch folders, whole files and golden
// comparison come from tests/util/test_util.h).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run.h"
#include "tests/util/test_util.h"

namespace clitest {

namespace fs = std::filesystem;

inline const fs::path kData = fs::path(K418_TEST_DATA_DIR);
inline const fs::path kRealData = K418_REALDATA_DIR;

using testutil::ExpectGolden;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

struct RunResult {
  int exit = -1;
  std::string out, err;  // lines, each ended by "\n"
};

// Runs k418-corner with these arguments (after the program's name).
RunResult RunCorner(const std::vector<std::string>& args);

}  // namespace clitest
