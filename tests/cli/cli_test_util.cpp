/*
 * Runs one command line inside the test process: the arguments are parsed, and only Parsed::Run
 * goes on to cli::Run, whose console callbacks collect the output in the RunResult.
 */
#include "tests/cli/cli_test_util.h"

#include "cli/options.h"
#include "platform/platform.h"

namespace clitest {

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
    // Any other outcome counts as done, and its text is not captured here.
    default:
      r.exit = cli::kExitDone;
      return r;
  }
  cli::Console console;
  console.out = [&](const std::string& s) { r.out += s + "\n"; };
  console.err = [&](const std::string& s) { r.err += s + "\n"; };
  // Progress text is dropped so that it cannot mix with the messages compared.
  console.progress = [](const std::string&) {};
  r.exit = cli::Run(options, console);
  return r;
}

}  // namespace clitest
