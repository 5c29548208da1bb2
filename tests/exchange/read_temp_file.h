// A scratch folder of its own for each test that writes exchange files; it is
// removed with everything in it when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/util/test_util.h"

class ReadScratch {
 public:
  // Writes `bytes` as the file `name` and returns its path for OpenTempFile.
  std::u16string Write(const std::string& name, const std::string& bytes) const {
    testutil::WriteBytes(dir_ / name, bytes);
    return (dir_ / name).u16string();
  }
  std::u16string Path(const std::string& name) const { return (dir_ / name).u16string(); }

 private:
  testutil::TempDir dir_{"k418-read"};
};

// The path of a fixture below tests/data/exchange/read.
inline std::u16string ReadFixture(const std::string& name) {
  return (std::filesystem::path(K418_TEST_DATA_DIR) / "exchange" / "read" / name).u16string();
}
