// The command line of k418-corner: what it reads, what it writes, which rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corner/local_rule.h"

namespace cli {

// Exit codes (documented in --help).
inline constexpr int kExitDone = 0;      // done, also "nothing to process" and --dry-run
inline constexpr int kExitRefused = 1;   // input refused or unreadable, or an output not written
inline constexpr int kExitUsage = 2;     // the command line itself is wrong

// The shortest length accepted: the host tool's own minimum.
inline constexpr double kMinLength = 1e-10;

enum class Rule { Default, Local, Literal };

struct Options {
  std::u16string input, output, report, page;
  std::string inputName, outputName, reportName, pageName;  // as given, for messages
  double length = 0;
  Rule rule = Rule::Default;
  corner::LocalDirection direction = corner::LocalDirection::Both;
  bool polylines = false, inPlace = false, dryRun = false, quiet = false;
  bool progress = false;  // the progress bar even when standard error is no terminal
  std::vector<std::string> layers, partnerLayers;
  // GIS datasets: the layer whose lines move, the driver's attribute filter
  // of the features that move, the output's GDAL driver, degrees accepted.
  std::string layer, where, driver;
  // --moves-layer: the dataset (and its name as given) and its layer's name
  // (empty: formats::kMovesLayerName).
  std::u16string movesLayer;
  std::string movesLayerName, movesName;
  bool allowDegrees = false;
  int32_t threads = 0;  // 0: every processor the process may use
};

enum class Parsed { Run, Help, Version, Error };

// Reads the arguments (after the program's name); on Error, `error` says what
// is wrong in one line.
Parsed ParseArguments(const std::vector<std::u16string>& args, Options& options, std::string& error);

// The --help text.
std::string HelpText();

}  // namespace cli
