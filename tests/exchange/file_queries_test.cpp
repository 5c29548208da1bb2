// The MyFunc unit's file and keyboard queries (exchange/file_queries.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "exchange/file_queries.h"
#include "platform/platform.h"
#include "tests/util/test_util.h"

namespace {

// Checks the file queries on a real file in a scratch folder, and the Escape query through a key
// source that the test installs and then clears.
class FileHelpers : public ::testing::Test {
 protected:
  std::u16string Path(const std::u16string& leaf) const { return (dir_ / leaf).u16string(); }
  testutil::TempDir scratch_{"k418-common"};
  // Must stay below scratch_: members are initialised in declaration order, and this one reads its
  // path.
  const std::filesystem::path dir_ = scratch_.path();
};

TEST_F(FileHelpers, FileExistAndFileDelete) {
  const std::u16string file = Path(u"ファイル.txt");
  // The temporary stream closes at the end of this statement, so the file is no longer open when
  // deleted.
  std::ofstream(std::filesystem::path(file)) << "x";
  EXPECT_FALSE(FileExist(u""));
  EXPECT_FALSE(FileDelete(u""));
  EXPECT_TRUE(FileExist(file));
  EXPECT_FALSE(FileExist(dir_.u16string()));  // a directory is not a file
  EXPECT_FALSE(FileDelete(dir_.u16string()));
  EXPECT_TRUE(FileDelete(file));
  EXPECT_FALSE(FileExist(file));
  EXPECT_FALSE(FileDelete(file));  // already gone
  EXPECT_FALSE(FileDelete(Path(u"missing/dir/file.txt")));
}

bool AlwaysDown() { return true; }

TEST(Keyboard, EscPressedAsksTheInstalledSource) {
  EXPECT_FALSE(EscPressed());
  platform::SetEscapeKeySource(&AlwaysDown);
  EXPECT_TRUE(EscPressed());
  // The source outlasts the test body unless cleared; with null, EscPressed answers false again.
  platform::SetEscapeKeySource(nullptr);
  EXPECT_FALSE(EscPressed());
}

}  // namespace
