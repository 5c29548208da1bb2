// k418-corner on the golden cases of tests/data/cli: each folder with an
// `args` file is one run. Its standard output, exit code and every file it
// writes are compared whole with the folder's golden files (`stdout`, `exit`
// and one file per output, named as the output); it must write nothing else.
// In `args` (one argument a line) @CASE@ stands for the case's folder,
// @DATA@ for tests/data and @OUT@ for the run's scratch folder.
#include <algorithm>
#include <set>
#include <sstream>

#include "tests/cli/cli_test_util.h"

namespace clitest {
namespace {

const fs::path kCases = kData / "cli";

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kCases))
    if (fs::exists(e.path() / "args")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void Replace(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

class CornerGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(CornerGolden, OutputsMatchTheGoldenFiles) {
  const fs::path dir = kCases / GetParam();
  TempDir out;
  const std::vector<std::pair<std::string, std::string>> places = {
      {"@CASE@", dir.string()}, {"@DATA@", kData.string()}, {"@OUT@", out.path().string()}};
  std::vector<std::string> args;
  std::istringstream in(ReadBytes(dir / "args"));
  for (std::string a; std::getline(in, a);) {
    if (a.empty()) continue;
    for (const auto& [key, value] : places) Replace(a, key, value);
    args.push_back(a);
  }
  RunResult r = RunCorner(args);
  std::string said = r.out + r.err;
  for (const auto& [key, value] : places) Replace(said, value, key);
  ExpectGolden(dir / "stdout", said);
  EXPECT_EQ(std::to_string(r.exit) + "\n", ReadBytes(dir / "exit"));
  std::set<std::string> expected;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "args" || name == "stdout" || name == "exit" || name.rfind("input", 0) == 0 ||
        e.path().extension() == ".actual") {
      continue;
    }
    expected.insert(name);
    ASSERT_TRUE(fs::exists(out.path() / name)) << GetParam() << ": no output " << name;
    ExpectGolden(e.path(), ReadBytes(out.path() / name));
  }
  for (const auto& e : fs::directory_iterator(out.path())) {
    EXPECT_TRUE(expected.count(e.path().filename().string())) << GetParam() << " wrote " << e.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CornerGolden, ::testing::ValuesIn(CaseNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace clitest
