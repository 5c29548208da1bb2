// A scratch folder of its own for each test that writes exchange files; it is
// removed with everything in it when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

class ReadScratch {
 public:
  ReadScratch() {
    std::random_device rd;
    const auto tag = std::to_string(rd()) + "_" + std::to_string(rd());
    dir_ = std::filesystem::temp_directory_path() / ("k418_read_" + tag);
    std::filesystem::create_directories(dir_);
  }
  ~ReadScratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ReadScratch(const ReadScratch&) = delete;
  ReadScratch& operator=(const ReadScratch&) = delete;

  // Writes `bytes` as the file `name` and returns its path for OpenTempFile.
  std::u16string Write(const std::string& name, const std::string& bytes) const {
    const auto path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << path;
    return path.u16string();
  }
  std::u16string Path(const std::string& name) const { return (dir_ / name).u16string(); }

 private:
  std::filesystem::path dir_;
};

// The path of a fixture below tests/data/exchange/read.
inline std::u16string ReadFixture(const std::string& name) {
  return (std::filesystem::path(K418_TEST_DATA_DIR) / "exchange" / "read" / name).u16string();
}
