/*
 * Adds two columns to a report's CSV, then reads an edited copy back as one yes or no per report
 * row. RunIdentity condenses the input bytes and chosen options into a string that ReviewCsv puts
 * on each row, and ReadReview refuses a row that carries another. Rows are matched by a key of
 * their first four fields, not by position, so a sorted file still reads.
 */
#include "cli/review.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "view/view_text.h"

namespace cli {
namespace {

// 64-bit FNV-1a: a digest that tells one drawing or set of options from
// another (not a defence against a forger: the user reviews their own run).
class Digest {
 public:
  // Bytes go in unsigned: a signed char above 0x7f would spread its sign into the high bits. The
  // closing step also runs for an empty string, so "ab","c" and "a","bc" are hashed as different
  // sequences.
  void Add(const std::string& s) {
    for (unsigned char c : s) h_ = (h_ ^ c) * 0x100000001b3ull;
    h_ = (h_ ^ 0xff) * 0x100000001b3ull;  // ends each piece
  }
  std::string Hex() const {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h_));
    return buf;
  }

 private:
  uint64_t h_ = 0xcbf29ce484222325ull;
};

constexpr const char* kExtraColumns[] = {"accepted", "run"};
// The columns of --report before them, which name a row: kind, handle, line, end.
constexpr size_t kKeyColumns = 4, kReportColumns = 13;

// One CSV record from `at` (quoted fields with doubled quotes); false at the end.
bool Record(const std::string& s, size_t& at, std::vector<std::string>& fields) {
  fields.clear();
  // Text that ends in a line break gives no extra empty record.
  if (at >= s.size()) return false;
  std::string f;
  bool quoted = false;
  for (; at < s.size(); ++at) {
    const char c = s[at];
    if (quoted) {
      // Inside quotes, a doubled quote yields one quote and the second is skipped; commas and line
      // breaks there are data.
      if (c == '"' && at + 1 < s.size() && s[at + 1] == '"') f += '"', ++at;
      else if (c == '"') quoted = false;
      else f += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(f), f.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && at + 1 < s.size() && s[at + 1] == '\n') ++at;
      ++at;
      break;
    } else {
      f += c;
    }
  }
  // The last field has no comma after it: "a,b," gives three fields, the last empty.
  fields.push_back(f);
  return true;
}

std::string Key(const std::vector<std::string>& f) {
  std::string k;
  // Needs at least four fields; ReadReview checks the count first. The separator keeps "1","23"
  // apart from "12","3".
  for (size_t i = 0; i < kKeyColumns; ++i) k += f[i] + '\x1f';
  return k;
}

std::string Key(const view::MoveReport& report, const view::EndRow& r) {
  const view::EntityName n = report.Name(corner::PartnerKind::Line, r.line);
  return Key({n.kind, n.handle, n.line ? std::to_string(n.line) : "", r.end == 0 ? "1" : "2"});
}

}  // namespace

std::string RunIdentity(const std::string& inputBytes, const Options& o, const std::string& ruleName) {
  Digest input, options;
  input.Add(inputBytes);
  options.Add(view::Exact(o.length));
  options.Add(ruleName);
  options.Add(std::to_string(static_cast<int>(o.direction)));
  options.Add(o.polylines ? "polylines" : "");
  options.Add(view::Exact(o.closedWithin));
  for (const auto* list : {&o.layers, &o.partnerLayers}) {
    std::string joined;
    // The mark after each name keeps layers "a","b" apart from "ab"; the order of names counts
    // too.
    for (const std::string& l : *list) joined += l + '\x1f';
    options.Add(joined);
  }
  options.Add(o.layer);
  options.Add(o.where);
  return "input:" + input.Hex() + " options:" + options.Hex();
}

std::string ReviewCsv(const view::MoveReport& report, const std::string& run) {
  const std::string csv = report.Csv();
  std::string out;
  out.reserve(csv.size() + report.Rows().size() * (run.size() + 4));
  // The loop below pairs text lines with Rows() by position, so Csv() must give one header line
  // and then one line per row, in that order.
  size_t at = csv.find('\n');
  out.append(csv, 0, at);
  for (const char* c : kExtraColumns) out += std::string(",") + c;
  out += '\n';
  ++at;
  for (const view::EndRow& r : report.Rows()) {
    const size_t end = csv.find('\n', at);
    out.append(csv, at, end - at);
    out += view::IsMoved(r.cls) ? ",1," : ",,";
    out += run;
    out += '\n';
    at = end + 1;
  }
  return out;
}

bool ReadReview(const std::string& csv, const std::string& csvName, const std::string& run,
                const view::MoveReport& report, std::vector<bool>& accepted, std::string& error) {
  const auto& rows = report.Rows();
  std::unordered_map<std::string, size_t> rowOf;
  // Each row needs a key of its own, as emplace keeps the first index of a repeated key.
  for (size_t i = 0; i < rows.size(); ++i) rowOf.emplace(Key(report, rows[i]), i);
  // Filled row by row, so it is complete only when the result is true.
  accepted.assign(rows.size(), false);
  std::vector<bool> listed(rows.size(), false);

  size_t at = 0;
  if (csv.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;  // a spreadsheet's byte-order mark
  std::vector<std::string> f;
  if (!Record(csv, at, f) || f.size() < kReportColumns + 2 || f[kReportColumns] != kExtraColumns[0] ||
      f[kReportColumns + 1] != kExtraColumns[1]) {
    error = csvName + ": not a reviewed moves.csv (its first line does not end in the columns accepted,run; "
                      "k418-corner --review and the page k418.html write such files)";
    return false;
  }
  const std::string here = " (this run: " + run + ")";
  for (uint64_t line = 2; Record(csv, at, f); ++line) {
    if (f.size() == 1 && f[0].empty()) continue;  // an empty line
    const std::string where = csvName + ": line " + std::to_string(line) + ": ";
    if (f.size() != kReportColumns + 2) {
      error = where + std::to_string(f.size()) + " fields, not " + std::to_string(kReportColumns + 2);
      return false;
    }
    const std::string& theirs = f[kReportColumns + 1];
    if (theirs != run) {
      // Compares only the part before the space, the input's digest: 6 characters of "input:" and
      // 16 of hex.
      const bool sameInput = theirs.compare(0, run.find(' '), run, 0, run.find(' ')) == 0;
      error = where + (sameInput ? "comes from a run with other options" : "comes from another drawing") +
              ": run " + theirs + here;
      return false;
    }
    const auto it = rowOf.find(Key(f));
    if (it == rowOf.end() || listed[it->second]) {
      error = where + (it == rowOf.end() ? "names an end this run did not move or report: "
                                         : "names an end a second time: ") +
              f[0] + " " + f[1] + " " + f[2] + " end " + f[3];
      return false;
    }
    listed[it->second] = true;
    const std::string& a = f[kReportColumns];
    const bool moved = view::IsMoved(rows[it->second].cls);
    // A moved end needs an explicit 1 or 0, so a blanked cell is refused, not taken as a no.
    if (moved ? a != "1" && a != "0" : !a.empty() && a != "0") {
      error = where + "accepted must be " + (moved ? "1 or 0" : "empty or 0 (the end was not moved)") +
              ", not \"" + a + "\"";
      return false;
    }
    accepted[it->second] = moved && a == "1";
  }
  // A deleted row is no rejection: with 2 of 3 rows listed, the whole file is refused.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!listed[i]) {
      error = csvName + ": lists " + std::to_string(std::count(listed.begin(), listed.end(), true)) + " of the " +
              std::to_string(rows.size()) + " rows of this run: rows are missing";
      return false;
    }
  }
  return true;
}

}  // namespace cli
