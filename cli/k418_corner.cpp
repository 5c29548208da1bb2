// k418-corner: batch corners for drawings of other programs (see --help).
#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cmake/k418_version.h"
#include "platform/platform.h"
#include "cli/run.h"

// Turns the command line into UTF-16 words, lets cli::ParseArguments sort them into Options and
// hands these to cli::Run with a Console of three callbacks and a flag; the result of Run is the
// exit code. Help and version end the process before that with the done code, words that cannot be
// read or parsed end it with the usage code.
int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  if (!platform::CommandLineArguments(argc, argv, args)) {
    std::fputs("k418-corner: an argument is not valid UTF-8\n", stderr);
    return cli::kExitUsage;
  }
  cli::Options options;
  std::string error;
  switch (cli::ParseArguments(args, options, error)) {
    case cli::Parsed::Help:
      std::fputs(cli::HelpText().c_str(), stdout);
      return cli::kExitDone;
    case cli::Parsed::Version:
      std::printf("k418-corner %s\n", k418::kVersion);
      return cli::kExitDone;
    case cli::Parsed::Error:
      std::fprintf(stderr, "k418-corner: %s\n", error.c_str());
      return cli::kExitUsage;
    case cli::Parsed::Run:
      break;
  }
  cli::Console console;
  console.out = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
  console.err = [](const std::string& line) {
    std::fflush(stdout);  // after the lines said before it
    std::fprintf(stderr, "%s\n", line.c_str());
  };
  console.progress = [](const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  };
  // With --progress the terminal is not even asked about, so a redirected standard error counts as
  // one.
  console.terminal = options.progress || platform::StandardErrorIsTerminal();
  return cli::Run(options, console);
}
