// Helpers of the k418-corner tests: scratch folders, whole files, golden
// comparison (the actual output left beside the golden one), and one run of
// the command line in this process with its words captured.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run.h"

namespace clitest {

namespace fs = std::filesystem;

inline const fs::path kData = fs::path(K418_TEST_DATA_DIR);
inline const fs::path kRealData = K418_REALDATA_DIR;

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string Slurp(const fs::path& p);
void Spit(const fs::path& p, const std::string& bytes);
void ExpectSameAsGolden(const fs::path& golden, const std::string& actual);

struct RunResult {
  int exit = -1;
  std::string out, err;  // lines, each ended by "\n"
};

// Runs k418-corner with these arguments (after the program's name).
RunResult RunCorner(const std::vector<std::string>& args);

}  // namespace clitest
