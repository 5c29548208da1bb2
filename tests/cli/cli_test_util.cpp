#include "tests/cli/cli_test_util.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "cli/options.h"
#include "platform/platform.h"

namespace clitest {

ScratchDir::ScratchDir() {
  std::random_device rd;
  path_ = fs::temp_directory_path() / ("k418-cli-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

void ExpectSameAsGolden(const fs::path& golden, const std::string& actual) {
  const std::string expected = Slurp(golden);
  fs::path side = golden;
  side += ".actual";
  if (expected == actual) {
    std::error_code ec;
    fs::remove(side, ec);
    return;
  }
  Spit(side, actual);
  size_t line = 1, i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) line += expected[i++] == '\n';
  ADD_FAILURE() << golden << " differs from the output at line " << line << " (actual output in " << side
                << "; scripts/accept-golden accepts it)";
}

RunResult RunCorner(const std::vector<std::string>& args) {
  std::vector<std::u16string> a16;
  for (const std::string& a : args) {
    std::u16string u;
    platform::Utf8ToUtf16(a, u);
    a16.push_back(u);
  }
  RunResult r;
  cli::Options options;
  std::string error;
  switch (cli::ParseArguments(a16, options, error)) {
    case cli::Parsed::Error:
      r.err = "k418-corner: " + error + "\n";
      r.exit = cli::kExitUsage;
      return r;
    case cli::Parsed::Run:
      break;
    default:
      r.exit = cli::kExitDone;
      return r;
  }
  cli::Console console;
  console.out = [&](const std::string& s) { r.out += s + "\n"; };
  console.err = [&](const std::string& s) { r.err += s + "\n"; };
  console.progress = [](const std::string&) {};
  r.exit = cli::Run(options, console);
  return r;
}

}  // namespace clitest
