// On the host's exchange file, k418-corner --rule literal gives the host
// tool's reply byte for byte: every golden case of the tool (tests/data/app)
// and of the substitute host (tests/data/tools) is run in place on a copy of
// the exchange file and compared whole with the golden reply (a case without
// lines leaves the file as it was, as the tool does). A case of the tool with
// its rule's check box ticked (a file "check", or the host's --rule local) is
// the local rule's reply.
#include <fstream>
#include <sstream>

#include "tests/cli/cli_test_util.h"

namespace clitest {
namespace {

struct HostCase {
  fs::path exchange, reply;
  std::string length;
  std::string rule = "literal";
};

std::vector<HostCase> HostCases() {
  std::vector<HostCase> cases;
  for (const auto& e : fs::directory_iterator(kData / "app")) {
    if (!fs::exists(e.path() / "reply.txt")) continue;
    std::string length = ReadBytes(e.path() / "length");
    length.erase(length.find_last_not_of("\r\n ") + 1);
    cases.push_back({e.path() / "input.txt", e.path() / "reply.txt", length,
                     fs::exists(e.path() / "check") ? "local" : "literal"});
  }
  for (const auto& e : fs::directory_iterator(kData / "tools")) {
    if (!fs::exists(e.path() / "reply.txt") || !fs::exists(e.path() / "exchange.txt")) continue;
    std::istringstream args(ReadBytes(e.path() / "args"));
    std::string a, length, rule = "literal";
    while (std::getline(args, a)) {
      if (a == "--length") std::getline(args, length);
      if (a == "--rule") std::getline(args, rule);
    }
    cases.push_back({e.path() / "exchange.txt", e.path() / "reply.txt", length, rule});
  }
  return cases;
}

TEST(CornerLiteral, GivesTheHostToolsReplyOnEveryGoldenCase) {
  const std::vector<HostCase> cases = HostCases();
  EXPECT_GE(cases.size(), 12u);
  for (const HostCase& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / "JWC_TEMP.TXT";
    fs::copy_file(c.exchange, file);
    const RunResult r = RunCorner({"--rule", c.rule, "--length", c.length, "--in-place", file.string()});
    ASSERT_EQ(r.exit, 0) << c.exchange << ": " << r.err;
    EXPECT_TRUE(ReadBytes(file) == ReadBytes(c.reply)) << c.exchange << " (rule " << c.rule << ", length " << c.length << ")";
  }
}

TEST(CornerLiteral, IsTheDefaultRuleOfTheExchangeFile) {
  TempDir dir;
  const fs::path square = kData / "app" / "square";
  const RunResult r = RunCorner({"--length", "1", (square / "input.txt").string(), "-o", (dir.path() / "reply.txt").string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("(rule literal, length 1)"), std::string::npos) << r.out;
  EXPECT_TRUE(ReadBytes(dir.path() / "reply.txt") == ReadBytes(square / "reply.txt"));
}

}  // namespace
}  // namespace clitest
