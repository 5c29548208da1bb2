// k418-corner on the DXF cases of the hostile-input corpus (tests/data/hostile,
// also run by the stress stage for time and memory): each case's exit code
// and first line as its table dxf-expected.tsv gives them.
#include <sstream>

#include "tests/cli/cli_test_util.h"

namespace clitest {
namespace {

const fs::path kHostile = kData / "hostile";

TEST(CornerHostileDxf, EveryCaseEndsAsItsTableSays) {
  std::istringstream table(ReadBytes(kHostile / "dxf-expected.tsv"));
  int cases = 0;
  for (std::string row; std::getline(table, row);) {
    if (row.empty() || row[0] == '#') continue;
    const size_t tab1 = row.find('\t'), tab2 = row.find('\t', tab1 + 1);
    ASSERT_NE(tab2, std::string::npos) << row;
    const std::string name = row.substr(0, tab1);
    const fs::path file = kHostile / name;
    const RunResult r = RunCorner({"--length", "1", "--dry-run", file.string()});
    std::string said = r.out + r.err;
    said = said.substr(0, said.find('\n'));
    for (size_t at = said.find(file.string()); at != std::string::npos; at = said.find(file.string()))
      said.replace(at, file.string().size(), "@FILE@");
    EXPECT_EQ(std::to_string(r.exit), row.substr(tab1 + 1, tab2 - tab1 - 1)) << name;
    EXPECT_EQ(said, row.substr(tab2 + 1)) << name;
    ++cases;
  }
  EXPECT_GE(cases, 7);
}

}  // namespace
}  // namespace clitest
