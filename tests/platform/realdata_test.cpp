// Real drawings as the host writes them: every one loads, and encoding the
// text again gives back the very bytes that were read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "tests/util/test_util.h"

namespace fs = std::filesystem;

namespace {

TEST(RealData, LoadAndEncodeBackByteForByte) {
  const fs::path dir = K418_REALDATA_DIR;
  K418_NEEDS_REAL_DATA(dir);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    const std::u16string path = entry.path().u16string();
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes)) << entry.path();
    const bool utf8 = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
#ifdef _WIN32
    if (!utf8) continue;  // the drawings' ANSI files are code page 932, not this system's
#endif
    std::u16string text;
    platform::TextEncoding enc;
    ASSERT_TRUE(platform::LoadTextFile(path, text, enc)) << entry.path();
    std::string again;
    if (utf8) {
      EXPECT_EQ(enc, platform::TextEncoding::Utf8) << entry.path();
      again = "\xEF\xBB\xBF" + platform::Utf16ToUtf8(text);
    } else {
      EXPECT_EQ(enc, platform::TextEncoding::Ansi) << entry.path();
      again = platform::Utf16ToAnsi(text);
    }
    EXPECT_TRUE(again == bytes) << entry.path();
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
