// moves.csv to review and reviewed: the columns of --report, then `accepted`
// (1 or 0 for a moved end, empty for an end left open) and `run`, which
// names the drawing and the options the rows come from, so that --apply
// refuses a file of another drawing or of another run.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"
#include "view/move_report.h"

namespace cli {

// The digests of the input's bytes and of the options that decide the moves,
// as `run` holds them: "input:HEX16 options:HEX16".
std::string RunIdentity(const std::string& inputBytes, const Options& o, const std::string& ruleName);

// The report's rows with `accepted` 1 for each moved end and `run`.
std::string ReviewCsv(const view::MoveReport& report, const std::string& run);

// Reads a reviewed file (its text `csv`, named `csvName` in messages) of the
// run `run` whose rows are `report`'s: for each row whether it is accepted.
// False with a one-line reason naming the file and the line when the file is
// not one of this drawing and run, or a row is not this run's.
bool ReadReview(const std::string& csv, const std::string& csvName, const std::string& run,
                const view::MoveReport& report, std::vector<bool>& accepted, std::string& error);

}  // namespace cli
