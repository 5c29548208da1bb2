// The command line of k418-corner: what it reads, what it writes, which rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "corner/local_rule.h"

namespace cli {

// Exit codes: those of every k418 program (common/exit_codes.h).
using k418::kExitDone;
using k418::kExitRefused;
using k418::kExitUsage;

// The shortest length accepted: the host tool's own minimum.
inline constexpr double kMinLength = 1e-10;

enum class Rule { Default, Local, Literal };

struct Options {
  std::u16string input, output, report, page;
  std::string inputName, outputName, reportName, pageName;  // as given, for messages
  double length = 0;
  Rule rule = Rule::Default;
  corner::LocalDirection direction = corner::LocalDirection::Both;
  bool polylines = false, blocks = false, inPlace = false, dryRun = false, quiet = false;
  bool progress = false;  // the progress bar even when standard error is no terminal
  bool node = false;      // GIS: lines of the layer are split where ends land inside them
  std::vector<std::string> layers, partnerLayers;
  std::string markLayer;  // DXF: the new layer of the marks of the moves (empty: none)
  // GIS datasets: the layer whose lines move, the driver's attribute filter
  // of the features that move, the output's GDAL driver, degrees accepted.
  std::string layer, where, driver;
  // --moves-layer: the dataset (and its name as given) and its layer's name
  // (empty: formats::kMovesLayerName).
  std::u16string movesLayer;
  std::string movesLayerName, movesName;
  std::string outputLayer;  // a database output's new table
  bool allowDegrees = false;
  int32_t threads = 0;  // 0: every processor the process may use
  // Local rule: ends within this of something drawn are closed (negative:
  // the engine derives it from the drawing, corner::DeriveClosedWithin).
  double closedWithin = corner::kLocalDeriveClosedWithin;
  // --review: moves.csv with the columns `accepted` and `run`, to review;
  // --apply: such a file reviewed, whose accepted rows alone are applied.
  std::u16string review, apply;
  std::string reviewName, applyName;
};

enum class Parsed { Run, Help, Version, Error };

// Reads the arguments (after the program's name); on Error, `error` says what
// is wrong in one line.
Parsed ParseArguments(const std::vector<std::u16string>& args, Options& options, std::string& error);

// The --help text.
std::string HelpText();

}  // namespace cli
