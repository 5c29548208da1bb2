// Helpers of the host tests: the data folders, the shared scratch folders and
// golden comparison under their names here, and checks that pictures are
// well-formed (SVG as XML, PNG signature and size).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/util/test_util.h"

namespace hosttest {

namespace fs = std::filesystem;

inline const fs::path kTestData = fs::path(K418_TEST_DATA_DIR) / "tools";
inline const fs::path kSamples = K418_SAMPLES_DIR;
inline const fs::path kRealData = K418_REALDATA_DIR;
inline const fs::path kBin = K418_BIN_DIR;

// A fresh folder for one test, whole files and golden files, as every test
// program has them (tests/util/test_util.h).
class ScratchDir : public testutil::TempDir {
 public:
  ScratchDir() : testutil::TempDir("k418-hosttest") {}
};
inline std::string Slurp(const fs::path& p) { return testutil::ReadBytes(p); }
inline void Spit(const fs::path& p, const std::string& bytes) { testutil::WriteBytes(p, bytes); }
inline void ExpectSameAsGolden(const fs::path& golden, const std::string& actual) {
  testutil::ExpectGolden(golden, actual);
}

// Empty when `text` is well-formed XML with one root element; else why not.
std::string XmlProblem(const std::string& text);

// Reads a PNG's width and height; false when the signature or IHDR is wrong.
bool PngSize(const std::string& bytes, uint32_t& width, uint32_t& height);

// Occurrences of `what` in `text`.
size_t Count(const std::string& text, const std::string& what);

}  // namespace hosttest
