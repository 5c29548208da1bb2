// One run of k418-corner: read, search, write, report, summary.
#pragma once

#include <functional>
#include <string>

#include "cli/options.h"

namespace cli {

// Where the run's words go: `out` takes the summary line, `err` error lines;
// `progress` the progress bar's text (drawn only when `terminal`).
// `stages`, when set, is told every stage and how far it is, also where no
// bar is drawn (the page's progress bar).
struct Console {
  std::function<void(const std::string&)> out, err, progress;
  bool terminal = false;
  std::function<void(const std::string& stage, int64_t done, int64_t total)> stages;
};

// What a run did, for the summary and the tests.
struct RunCounts {
  int64_t lines = 0;        // lines whose ends may move
  int64_t ends = 0;         // their ends that may move
  int64_t extended = 0, trimmed = 0;
  int64_t linesChanged = 0;
};

// Returns the exit code.
int Run(const Options& options, Console& console, RunCounts* counts = nullptr);

}  // namespace cli
