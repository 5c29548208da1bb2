// The local rule over a whole drawing (see local_rule.h for the rule): the
// partners are indexed once (local_index.h), then every line's ends are
// decided from the original drawing, on several threads; the outcomes do not
// depend on the number of threads or the order of the lines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "corner/corner.h"
#include "corner/local_rule.h"

namespace corner {

class LocalIndex;

class LocalSearch {
 public:
  // The drawing must outlive the search and stay unchanged while it decides.
  LocalSearch(const Drawing& drawing, double length, const LocalOptions& options = {});
  ~LocalSearch();
  LocalSearch(const LocalSearch&) = delete;
  LocalSearch& operator=(const LocalSearch&) = delete;

  // One line's outcome (its ends' nearest points and verdicts). Thread-safe.
  LineOutcome Decide(int32_t line) const;

  // Every line's outcome, in line order. `progress(done, total)` is called
  // now and then from the calling thread while the lines are decided.
  std::vector<LineOutcome> DecideAll(
      const std::function<void(int64_t done, int64_t total)>& progress = {}) const;
  // The outcomes of lines [begin, end), in line order, the same as those of
  // DecideAll; `progress` counts from `begin` among all the lines.
  std::vector<LineOutcome> DecideRange(
      int32_t begin, int32_t end, const std::function<void(int64_t done, int64_t total)>& progress = {}) const;

  // The rule, with the closing tolerance it decides with (given in the
  // options, or derived from every end's distance to what is drawn).
  const LocalRule& rule() const { return rule_; }
  const LocalIndex& index() const { return *index_; }

 private:
  // One end's search from the original drawing (q.closed the tolerance it
  // stops at), when it is not known to be closed.
  void Search(const LocalQuery& q, LocalBest& best) const;
  // The nearest partner as drawn of one end (its distance), through the
  // index with runs.
  double Touch(const LocalQuery& q) const;

  LocalRule rule_;
  std::unique_ptr<LocalIndex> index_;
  // When the closing tolerance is derived: per end (two per line), what the
  // one search made before the derivation found (see kFoundNothing ...), and
  // the distances of the ends it could not settle, by end.
  std::vector<uint32_t> found_;
  std::vector<std::pair<int64_t, double>> near_;
};

}  // namespace corner
