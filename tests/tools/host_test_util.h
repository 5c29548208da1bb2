// Helpers of the host tests: scratch folders, whole-file comparison with the
// actual output left beside the expected one, and checks that pictures are
// well-formed (SVG as XML, PNG signature and size).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace hosttest {

namespace fs = std::filesystem;

inline const fs::path kTestData = fs::path(K418_TEST_DATA_DIR) / "tools";
inline const fs::path kSamples = K418_SAMPLES_DIR;
inline const fs::path kRealData = K418_REALDATA_DIR;
inline const fs::path kBin = K418_BIN_DIR;

// A fresh folder for one test, removed when the test ends.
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

// Compares `actual` with the golden file; on a difference writes
// `<golden>.actual` beside it and fails with the first differing line.
void ExpectSameAsGolden(const fs::path& golden, const std::string& actual);

// Empty when `text` is well-formed XML with one root element; else why not.
std::string XmlProblem(const std::string& text);

// Reads a PNG's width and height; false when the signature or IHDR is wrong.
bool PngSize(const std::string& bytes, uint32_t& width, uint32_t& height);

// Occurrences of `what` in `text`.
size_t Count(const std::string& text, const std::string& what);

}  // namespace hosttest
