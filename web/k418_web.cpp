// The page's WebAssembly entry: k418-corner's own run (arguments, reading,
// search, writing, report, page, messages) on files in the module's memory
// file system, so that the page answers with the program's bytes and words.
// The JavaScript side (web/k418_api.js) writes the dropped file, calls
// k418_run and reads the outputs back.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "cmake/k418_version.h"
#include "platform/platform.h"

namespace {

// The last run's lines to standard output and standard error.
std::string gOut, gErr;

// Arguments as UTF-8, one per line.
std::vector<std::u16string> SplitArguments(const char* text) {
  std::vector<std::u16string> args;
  std::string one;
  for (const char* p = text;; ++p) {
    if (*p == '\n' || *p == '\0') {
      std::u16string arg;
      if (!platform::Utf8ToUtf16(one, arg)) arg.clear();
      if (!one.empty() || *p == '\n') args.push_back(arg);
      one.clear();
      if (*p == '\0') break;
    } else {
      one += *p;
    }
  }
  return args;
}

}  // namespace

// The page's progress callback (web/k418_api.js): stage, done, total.
extern "C" void k418_progress(const char* stage, double done, double total);

extern "C" {

// Runs k418-corner with `args` (one per line); returns its exit code.
int k418_run(const char* args) {
  gOut.clear();
  gErr.clear();
  cli::Options options;
  std::string error;
  switch (cli::ParseArguments(SplitArguments(args), options, error)) {
    case cli::Parsed::Help:
      gOut = cli::HelpText();
      return cli::kExitDone;
    case cli::Parsed::Version:
      gOut = std::string("k418-corner ") + k418::kVersion + "\n";
      return cli::kExitDone;
    case cli::Parsed::Run:
      break;
    case cli::Parsed::Error:
      gErr = "k418-corner: " + error + "\n";
      return cli::kExitUsage;
  }
  cli::Console console;
  console.out = [](const std::string& line) { gOut += line + "\n"; };
  console.err = [](const std::string& line) { gErr += line + "\n"; };
  console.progress = [](const std::string&) {};
  console.stages = [](const std::string& stage, int64_t done, int64_t total) {
    k418_progress(stage.c_str(), static_cast<double>(done), static_cast<double>(total));
  };
  try {
    return cli::Run(options, console);
  } catch (const std::bad_alloc&) {
    gErr += "k418-corner: the drawing does not fit into the page's memory\n";
    return cli::kExitRefused;
  }
}

const char* k418_out() { return gOut.c_str(); }
const char* k418_err() { return gErr.c_str(); }

}  // extern "C"
