// The literal rule's engine against the literal reference: every line must
// come out bit for bit the same, every call must return the same result and
// every outcome must tell its call, on hundreds of generated drawings (grids,
// rotated grids, random and steep lines, circles, arcs, marks, adversarial
// layouts, huge and tiny coordinates) and, through the host tool's adapter,
// on the real drawings.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CornerSearch.h"
#include "bridge/store_drawing.h"
#include "corner/literal.h"
#include "corner/literal_scan.h"
#include "exchange/JwwGaibu.h"
#include "tests/reference/drawing_gen.h"
#include "tests/reference/families.h"
#include "tests/reference/reference_corner.h"
#include "tests/util/test_util.h"

namespace {

bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

bool SameBits(const corner::Segment& a, const corner::Segment& b) {
  return SameBits(a.x1, b.x1) && SameBits(a.y1, b.y1) && SameBits(a.x2, b.x2) &&
         SameBits(a.y2, b.y2);
}

// The store's lines as the engine's segments (their coordinates).
std::vector<corner::Segment> StoreLines(const TJGdata& jg) { return bridge::StoreDrawing(jg).lines; }

// First line whose coordinates differ between the two, or -1.
int32_t FirstDifference(const std::vector<corner::Segment>& a, const std::vector<corner::Segment>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameBits(a[i], b[i])) return static_cast<int32_t>(i);
  }
  return -1;
}

std::string Describe(const std::vector<corner::Segment>& a, const std::vector<corner::Segment>& b,
                     int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= a.size() || a.size() != b.size()) return "counts differ";
  char buf[400];
  const corner::Segment& p = a[static_cast<size_t>(i)];
  const corner::Segment& r = b[static_cast<size_t>(i)];
  std::snprintf(buf, sizeof buf, "line %d: product (%.17g %.17g %.17g %.17g) reference (%.17g %.17g %.17g %.17g)",
                i, p.x1, p.y1, p.x2, p.y2, r.x1, r.y1, r.x2, r.y2);
  return buf;
}

// What an outcome must say of the call that filled it; "" when it does.
std::string CheckOutcome(const corner::LineOutcome& o, bool changed, const corner::Segment& before,
                         const corner::Segment& after) {
  if (o.changed != changed) return "outcome's changed differs from the result";
  if (!SameBits(o.before, before)) return "outcome's line before differs";
  const double old[2][2] = {{before.x1, before.y1}, {before.x2, before.y2}};
  const double now[2][2] = {{after.x1, after.y1}, {after.x2, after.y2}};
  for (int k = 0; k < 2; ++k) {
    const corner::EndOutcome& e = o.end[k];
    const bool none = e.verdict == corner::EndVerdict::NoPartner;
    if (none != (e.index == -1) || none != (e.kind == corner::PartnerKind::None)) {
      return "end " + std::to_string(k) + ": partner and verdict disagree";
    }
    const bool moved = e.verdict == corner::EndVerdict::Moved;
    if (moved && !changed) return "end " + std::to_string(k) + " moved on an unchanged line";
    const bool at = moved ? SameBits(now[k][0], e.x) && SameBits(now[k][1], e.y)
                          : SameBits(now[k][0], old[k][0]) && SameBits(now[k][1], old[k][1]);
    if (!at) return "end " + std::to_string(k) + " is not where its verdict puts it";
  }
  return "";
}

// The engine's configurations the drawings are run with: the look-ahead
// off, searching ahead on the calling thread with epochs of one and of a
// few moves (deterministic), and on a second thread.
std::vector<corner::LiteralOptions> Configurations(bool forceFullScan = false) {
  std::vector<corner::LiteralOptions> all;
  for (const auto& [mode, epoch] : {std::pair{corner::LookAheadMode::Off, 0},
                                     std::pair{corner::LookAheadMode::Inline, 1},
                                     std::pair{corner::LookAheadMode::Inline, 3},
                                     std::pair{corner::LookAheadMode::Thread, 2}}) {
    corner::LiteralOptions o;
    o.forceFullScan = forceFullScan;
    o.lookAhead = mode;
    o.epochMoves = epoch;
    all.push_back(o);
  }
  return all;
}

std::string ConfigName(const corner::LiteralOptions& o) {
  static const char* const kModes[] = {"auto", "off", "thread", "inline"};
  return std::string(" (look-ahead ") + kModes[static_cast<int>(o.lookAhead)] + ", epoch " +
         std::to_string(o.epochMoves) + ")";
}

// Runs the batch (each line `passes` times, in index order) through the
// engine in each configuration, with outcomes, and once through the
// reference; returns "" when they all agree and every outcome tells its call.
std::string Compare(const GenDrawing& d, const std::vector<corner::LiteralOptions>& configs, int passes = 1,
                    int32_t* changedOut = nullptr) {
  corner::Drawing reference = EngineDrawing(d);
  const int32_t n = static_cast<int32_t>(reference.lines.size());
  std::vector<uint8_t> rr;
  for (int p = 0; p < passes; ++p)
    for (int32_t j = 0; j < n; ++j) rr.push_back(ReferenceLineCorner(reference, d.ll, j));
  int32_t changed = 0;
  for (uint8_t r : rr) changed += r;
  if (changedOut) *changedOut = changed;
  for (const corner::LiteralOptions& options : configs) {
    const std::string name = d.name + ConfigName(options);
    corner::Drawing product = EngineDrawing(d);
    std::vector<uint8_t> rp;
    {
      corner::LiteralSearch search(product, d.ll, options);
      for (int p = 0; p < passes; ++p) {
        for (int32_t j = 0; j < n; ++j) {
          const corner::Segment before = product.lines[static_cast<size_t>(j)];
          corner::LineOutcome outcome;
          const bool moved = search.LineCorner(j, &outcome);
          rp.push_back(moved);
          const std::string bad = CheckOutcome(outcome, moved, before, product.lines[static_cast<size_t>(j)]);
          if (!bad.empty()) return name + ": call " + std::to_string(rp.size() - 1) + ": " + bad;
        }
      }
    }
    const int32_t diff = FirstDifference(product.lines, reference.lines);
    if (diff >= 0) return name + ": " + Describe(product.lines, reference.lines, diff);
    for (size_t k = 0; k < rp.size(); ++k) {
      if (rp[k] != rr[k]) return name + ": result of call " + std::to_string(k) + " differs";
    }
  }
  return "";
}

std::string Compare(const GenDrawing& d, const corner::LiteralOptions& options = {}, int passes = 1,
                    int32_t* changedOut = nullptr) {
  return Compare(d, std::vector<corner::LiteralOptions>{options}, passes, changedOut);
}

int32_t SizeForSeed(uint64_t seed) { return 24 + static_cast<int32_t>((seed * 37) % 200); }

TEST(CornerDifferential, GeneratedDrawingsMatchTheReference) {
  int32_t changedTotal = 0;
  const uint64_t seeds = testutil::FullOrQuick<uint64_t>(360, 120);
  for (uint64_t seed = 0; seed < seeds; ++seed) {
    const GenDrawing d = RandomDrawing(seed, SizeForSeed(seed));
    int32_t changed = 0;
    const std::string err = Compare(d, Configurations(), 1, &changed);
    changedTotal += changed;
    ASSERT_EQ(err, "") << "seed " << seed;
  }
  // The drawings do exercise the search: many lines change.
  EXPECT_GT(changedTotal, testutil::FullOrQuick(10000, 3000));
}

TEST(CornerDifferential, EveryKindOfDrawingChangesLines) {
  // Each of the twelve kinds, at a fixed size, changes at least one line, so
  // no kind passes the comparison by doing nothing.
  for (uint64_t kind = 0; kind < 12; ++kind) {
    int32_t changed = 0;
    const GenDrawing d = RandomDrawing(kind + 1200, 160);
    ASSERT_EQ(Compare(d, corner::LiteralOptions{}, 1, &changed), "");
    EXPECT_GT(changed, 0) << d.name;
  }
}

TEST(CornerDifferential, RepeatedPassesMatch) {
  // Calling the search again on lines already processed exercises the
  // index's updates of moved lines.
  for (uint64_t seed = 400; seed < 436; ++seed) {
    ASSERT_EQ(Compare(RandomDrawing(seed, 120), Configurations(), 3), "") << "seed " << seed;
  }
}

TEST(CornerDifferential, ScalarAndVectorKernelsMatch) {
  for (const bool scalar : {true, false}) {
    corner::LiteralOptions o;
    o.scalarScan = scalar;
    for (uint64_t seed = 500; seed < 548; ++seed) {
      ASSERT_EQ(Compare(RandomDrawing(seed, SizeForSeed(seed)), o), "")
          << "seed " << seed << (scalar || !corner::MachineHasVectorScan() ? " scalar" : " vector") << " kernels";
    }
  }
}

TEST(CornerDifferential, FullScanPathMatches) {
  corner::LiteralOptions full;
  full.forceFullScan = true;
  for (uint64_t seed = 600; seed < 636; ++seed) {
    ASSERT_EQ(Compare(RandomDrawing(seed, SizeForSeed(seed)), full), "") << "seed " << seed;
  }
}

TEST(CornerDifferential, LinesBeyondTheSafeRangeCostOneFullScanEach) {
  // Kind 10 puts coordinates beyond 1e15 (or a far line and a very flat arc)
  // into the drawing: the rest stays indexed, only a line beyond the range
  // is searched by the full scan, and every result matches.
  for (uint64_t seed = 10; seed < 10 + 12 * 8; seed += 12) {
    const GenDrawing d = RandomDrawing(seed, 100);
    corner::Drawing e = EngineDrawing(d);
    uint64_t unsafe = 0;
    for (const corner::Segment& s : e.lines) {
      for (const double v : {s.x1, s.y1, s.x2, s.y2}) {
        if (!(std::fabs(v) <= corner::kSafeMagnitude)) {
          ++unsafe;
          break;
        }
      }
    }
    corner::LiteralSearch engine(e, d.ll);
    for (int32_t j = 0; j < static_cast<int32_t>(e.lines.size()); ++j) engine.LineCorner(j);
    EXPECT_TRUE(engine.Indexed()) << "seed " << seed;
    EXPECT_LE(engine.Stats().fullScans, unsafe) << "seed " << seed;
    ASSERT_EQ(Compare(d), "") << "seed " << seed;
  }
}

TEST(CornerDifferential, EveryBenchmarkFamilyMatches) {
  // The benchmarks' families (rooms, plans, random segments, nearly
  // parallel lines, the far line, the collinear chain, ll = 1000, star,
  // fan) at sizes where the reference is quick, twice over so that the
  // second pass sees the moved lines.
  for (const Family f : kAllFamilies) {
    for (const int32_t n : testutil::kQuickTests ? std::vector<int32_t>{240} : std::vector<int32_t>{240, 1600}) {
      const GenDrawing d = FamilyDrawing(f, n, 7 + static_cast<uint64_t>(n));
      int32_t changed = 0;
      ASSERT_EQ(Compare(d, Configurations(), 2, &changed), "") << FamilyName(f) << " " << n;
      if (f != Family::Star) {
        EXPECT_GT(changed, 0) << FamilyName(f) << " " << n;
      }
    }
  }
}

TEST(CornerDifferential, LargerGridsAndMixes) {
  // A few larger drawings, where buckets, clusters, the circle grid and the
  // always-scanned list all come into play.
  GenDrawing site = BenchDrawing(1600, 7);
  site.name = "site plan 1600";
  ASSERT_EQ(Compare(site, Configurations()), "");
  GenRng rng(99);
  GenDrawing rotated;
  rotated.name = "45 degree aligned grid";
  GridOptions g;
  g.rows = g.cols = 18, g.angleDeg = 45, g.alignedRows = true;
  AddRectGrid(rotated, rng, g);
  ASSERT_EQ(Compare(rotated, Configurations(), 2), "");
}

TEST(CornerDifferential, SmallLinesInAWideDrawing) {
  // Rotated blocks of small rectangles far apart: a moved end's rounding
  // turns a short line by more than the index's margin carries at the
  // drawing's far side, so the index must record the key's drift.
  for (uint64_t seed = 0; seed < 6; ++seed) {
    GenRng rng(seed + 77);
    GenDrawing d;
    d.name = "far apart blocks " + std::to_string(seed);
    for (int b = 0; b < 3; ++b) {
      GridOptions g;
      g.rows = g.cols = 6, g.pitch = 3, g.maxGap = 0.4;
      g.angleDeg = rng.Uniform(-80, 80);
      g.x0 = b * 1.5e6, g.y0 = (b % 2) * 7e5;
      AddRectGrid(d, rng, g);
    }
    AddRandomLines(d, rng, 40, 0, 0, 3e6, 7e5, 2, 0.2, 0.1);
    ShuffleLines(d, rng);
    ASSERT_EQ(Compare(d, Configurations(), 2), "");
  }
}

TEST(CornerDifferential, CoincidingLinesAndSignedZeros) {
  // Runs of coinciding lines (horizontal at y = +0 and -0, vertical at x = 1
  // and x = +-0) met by each other: a run offers only its first live line,
  // whose zero's sign the result keeps.
  for (uint64_t seed = 0; seed < 4; ++seed) {
    GenRng rng(seed + 5);
    GenDrawing d;
    d.name = "coinciding lines " + std::to_string(seed);
    d.ll = 1;
    auto zero = [&] { return rng.Chance(0.5) ? 0.0 : -0.0; };
    for (int i = 0; i < 400; ++i) {
      const double a = rng.Chance(0.5) ? zero() : -0.5, b = rng.Chance(0.5) ? 1.0 : 0.75;
      switch (rng.Int(3)) {
        case 0: d.lines.push_back({a, zero(), b, zero()}); break;
        case 1: d.lines.push_back({1, a, 1, b}); break;
        default: d.lines.push_back({zero(), a, zero(), b}); break;
      }
    }
    ShuffleLines(d, rng);
    ASSERT_EQ(Compare(d, Configurations(), 2), "");
  }
}

TEST(CornerDifferential, LineCountsAroundTheVectorWidth) {
  // Runs of candidates of every length modulo the vector width.
  for (int32_t n = 1; n <= 13; ++n) {
    GenDrawing d;
    d.name = "star " + std::to_string(n);
    GenRng rng(static_cast<uint64_t>(n));
    AddStar(d, rng, n, 0, 0, 5);
    AddTieLattice(d, rng, n, -4, -4);
    d.ll = 0.5;
    ASSERT_EQ(Compare(d), "");
  }
}

// The real drawings: every file, with lengths from small to large. The
// reference costs lines x entities per line, so on the large drawings the
// comparison covers the first lines of the batch (the later lines see the
// same store state in both, so the prefix is a complete comparison of its
// own), and the whole batch is compared with the engine's full scan.
std::vector<std::filesystem::path> RealFiles() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir(K418_REALDATA_DIR);
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".txt" && e.path().filename() != "README.md") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(CornerRealData, RealDrawingsMatchTheReference) {
  K418_NEEDS_REAL_DATA(K418_REALDATA_DIR);
  const auto files = RealFiles();
  ASSERT_FALSE(files.empty()) << "no real drawings at " << K418_REALDATA_DIR;
  int32_t changedTotal = 0;
  for (const auto& f : files) {
    for (const double ll : testutil::kQuickTests ? std::vector<double>{1.0} : std::vector<double>{1.0, 25.0}) {
      TJGdata product;
      ASSERT_TRUE(product.OpenTempFile(U16(f.string()))) << f;
      corner::Drawing reference = bridge::StoreDrawing(product);
      const int32_t n = product.EntLineN;
      const int32_t prefix = n <= testutil::FullOrQuick(1500, 600) ? n : testutil::FullOrQuick(300, 100);
      TCornerSearch search(product, ll);
      int32_t changed = 0;
      for (int32_t j = 0; j < prefix; ++j) {
        const bool rp = search.LineCorner(j);
        const bool rr = ReferenceLineCorner(reference, ll, j);
        ASSERT_EQ(rp, rr) << f << " ll " << ll << " line " << j;
        changed += rr;
      }
      const int32_t diff = FirstDifference(StoreLines(product), reference.lines);
      ASSERT_EQ(diff, -1) << f << " ll " << ll << " "
                          << Describe(StoreLines(product), reference.lines, diff);
      changedTotal += changed;
    }
  }
  EXPECT_GT(changedTotal, 100);
}

TEST(CornerRealData, WholeBatchesMatchTheFullScan) {
  K418_NEEDS_REAL_DATA(K418_REALDATA_DIR);
  const auto files = RealFiles();
  ASSERT_FALSE(files.empty()) << "no real drawings at " << K418_REALDATA_DIR;
  corner::LiteralOptions full;
  full.forceFullScan = true;
  for (const auto& f : files) {
    TJGdata product;
    ASSERT_TRUE(product.OpenTempFile(U16(f.string())));
    corner::Drawing literal = bridge::StoreDrawing(product);
    if (product.EntLineN > testutil::FullOrQuick(6000, 2000)) continue;  // the full scan is quadratic; kept for the benchmark
    const double ll = 5;
    TCornerSearch search(product, ll);
    corner::LiteralSearch engine(literal, ll, full);
    for (int32_t j = 0; j < product.EntLineN; ++j) {
      ASSERT_EQ(search.LineCorner(j), engine.LineCorner(j)) << f << " line " << j;
    }
    const int32_t diff = FirstDifference(StoreLines(product), literal.lines);
    ASSERT_EQ(diff, -1) << f << " " << Describe(StoreLines(product), literal.lines, diff);
  }
}

TEST(CornerEngine, LinesTurningVerticalMoveToTheListAndRebuild) {
  // Near-vertical lines (dx = 3e-10 over 6 units) trimmed to their two
  // horizontal partners keep 1/6 of their dx and so turn vertical: each
  // leaves its family for the always-scanned list, from which the vertical
  // ones join a sorted group of their own in batches; the few that stay
  // slanted but leave their bucket make the index rebuild. Results must stay
  // those of the reference.
  GenDrawing d;
  d.name = "lines turning vertical";
  d.ll = 3;
  d.lines.push_back({-1, 1, 400, 1});
  d.lines.push_back({-1, 2, 400, 2});
  for (int i = 0; i < 300; ++i) {
    const double x = 1 + i * 1.25;
    d.lines.push_back({x, -1, x + 3e-10, 5});
  }
  ASSERT_EQ(Compare(d, Configurations()), "");
  corner::Drawing e = EngineDrawing(d);
  corner::LiteralSearch engine(e, d.ll);
  for (int32_t j = 0; j < static_cast<int32_t>(e.lines.size()); ++j) engine.LineCorner(j);
  EXPECT_GT(engine.Stats().rebuilds, 0u);
  // And a second pass over the rebuilt index still matches.
  ASSERT_EQ(Compare(d, Configurations(), 2), "");
}

TEST(CornerEngine, WideningSearchesAreExercised) {
  // Lines with one free end: the far end's nearest point lies beyond ll and
  // must be found by the widening search for the same-entity rule.
  uint64_t widened = 0;
  for (uint64_t seed = 0; seed < 48; ++seed) {
    const GenDrawing d = RandomDrawing(seed, 80);
    corner::Drawing e = EngineDrawing(d);
    corner::LiteralSearch engine(e, d.ll);
    for (int32_t j = 0; j < static_cast<int32_t>(e.lines.size()); ++j) engine.LineCorner(j);
    widened += engine.Stats().widened;
  }
  EXPECT_GT(widened, 100u);
}

TEST(CornerEngine, BoundedSearchExaminesFewCandidates) {
  // On a grid of 2,000 lines each line's search looks at a handful of
  // candidates, not at all of them.
  GenDrawing d = BenchDrawing(2000, 3);
  corner::Drawing e = EngineDrawing(d);
  corner::LiteralSearch engine(e, d.ll);
  ASSERT_TRUE(engine.Indexed());
  for (int32_t j = 0; j < static_cast<int32_t>(e.lines.size()); ++j) engine.LineCorner(j);
  const corner::LiteralStats& s = engine.Stats();
  EXPECT_EQ(s.fullScans, 0u);
  EXPECT_LT(s.examined / s.calls, 200u);
}

}  // namespace
