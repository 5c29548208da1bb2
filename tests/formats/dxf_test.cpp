// The DXF reader and writer: on every real drawing the output is the input
// byte for byte except the moved coordinates, and reading the output back
// gives exactly the moved drawing; numbers are written in their shortest
// plain form and read back to the same bits.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "corner/local_search.h"
#include "formats/dxf_groups.h"
#include "formats/input.h"
#include "tests/util/test_util.h"

namespace {

namespace fs = std::filesystem;
// Takes each real drawing through the whole path: open the bytes, render with no moves, let
// LocalSearch decide the moves, render again and reopen the result. ApplyOutcomes changes
// input->drawing as well as returning the moves, so that drawing then serves as the expectation
// for the reopened one. The number test checks the same formatting and parsing directly, on chosen
// and on random values. Equality of coordinates means equal bits throughout.
const fs::path kRealDxf = fs::path(K418_REALDATA_DIR) / "dxf";

std::vector<std::string_view> Lines(const std::string& s) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Each view keeps its line ending, so a CR LF turned into LF counts as a difference: "a\r\nb"
  // gives "a\r\n" and "b". The views point into s, which must outlive them.
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\n') lines.emplace_back(s.data() + start, i + 1 - start), start = i + 1;
  if (start < s.size()) lines.emplace_back(s.data() + start, s.size() - start);
  return lines;
}

// Unlike ==, this tells 0.0 from -0.0.
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A failed read is reported here but does not stop the test, so callers must assert the returned
// pointer before using it.
std::unique_ptr<formats::CornerInput> Open(const std::string& bytes, const formats::ReadOptions& o = {}) {
  std::string error;
  auto input = formats::OpenDrawing(u"drawing.dxf", "drawing.dxf", bytes, o, error);
  EXPECT_TRUE(input) << error;
  return input;
}

TEST(DxfRealDrawings, OutputIsTheInputWithOnlyTheMovedValuesRewritten) {
  // Long enough that every drawing has ends to move.
  constexpr double kLength = 10;
  K418_NEEDS_REAL_DATA(kRealDxf);
  ASSERT_TRUE(fs::is_directory(kRealDxf)) << kRealDxf;
  int files = 0;
  for (const auto& e : fs::directory_iterator(kRealDxf)) {
    if (e.path().extension() != ".dxf") continue;
    ++files;
    const std::string name = e.path().filename().string();
    const std::string bytes = testutil::ReadBytes(e.path());
    formats::ReadOptions o;
    o.polylines = true;
    auto input = Open(bytes, o);
    ASSERT_TRUE(input) << name;
    std::string out, error;
    ASSERT_TRUE(input->Render({}, out, error)) << error;
    ASSERT_TRUE(out == bytes) << name << ": no moves, yet the output differs";

    // No closing tolerance beyond the rounding: the nearly closed ends of
    // every drawing move too, so that the writer has values to rewrite.
    corner::LocalOptions lo = input->hints;
    lo.closedWithin = 0;
    const corner::LocalSearch search(input->drawing, kLength, lo);
    const std::vector<corner::Move> moves = corner::ApplyOutcomes(input->drawing, search.DecideAll());
    ASSERT_TRUE(input->Render(moves, out, error)) << error;
    EXPECT_GT(moves.size(), 0u) << name;

    // Line by line: the same lines, those that differ are numbers.
    const auto a = Lines(bytes), b = Lines(out);
    ASSERT_EQ(a.size(), b.size()) << name;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      ++differing;
      double v;
      ASSERT_TRUE(formats::dxf::ParseReal(b[i].substr(0, b[i].find_first_of("\r\n")), v))
          << name << " line " << i + 1 << ": " << b[i];
    }
    EXPECT_LE(differing, 2 * moves.size()) << name;
    EXPECT_GT(differing, 0u) << name;

    // Read back: exactly the moved drawing.
    auto back = Open(out, o);
    ASSERT_TRUE(back) << name;
    ASSERT_EQ(back->drawing.lines.size(), input->drawing.lines.size()) << name;
    ASSERT_EQ(back->drawing.circles.size(), input->drawing.circles.size()) << name;
    ASSERT_EQ(back->drawing.arcs.size(), input->drawing.arcs.size()) << name;
    for (size_t i = 0; i < back->drawing.lines.size(); ++i) {
      const corner::Segment &p = back->drawing.lines[i], &q = input->drawing.lines[i];
      ASSERT_TRUE(Same(p.x1, q.x1) && Same(p.y1, q.y1) && Same(p.x2, q.x2) && Same(p.y2, q.y2))
          << name << ": line " << i << " does not read back as moved";
    }
    EXPECT_EQ(back->counts.entities, input->counts.entities) << name;
  }
  EXPECT_EQ(files, 12);
}

TEST(DxfNumbers, WrittenShortestAndPlainAndReadBackExactly) {
  // The expected texts have a decimal point and no exponent, whatever the size, and minus zero
  // loses its sign.
  const std::pair<double, const char*> cases[] = {
      {10, "10.0"},       {0.1, "0.1"},   {-2.5, "-2.5"}, {1e-7, "0.0000001"}, {-0.0, "0.0"},
      {1e21, "1000000000000000000000.0"}, {20892.766953, "20892.766953"}, {1.0 / 3, "0.3333333333333333"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(formats::dxf::FormatReal(v), text);
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 rng(418);
  for (int i = 0; i < 20000; ++i) {
    double v;
    const uint64_t bits = rng();
    std::memcpy(&v, &bits, sizeof v);
    // Random bits spread over the whole exponent range, so roughly nine in ten values are skipped
    // here. Zero has to be among them: -0.0 is written as 0.0 and would fail the bit comparison.
    if (!std::isfinite(v) || std::fabs(v) > 1e30 || std::fabs(v) < 1e-30) continue;
    double back;
    ASSERT_TRUE(formats::dxf::ParseReal(formats::dxf::FormatReal(v), back)) << v;
    ASSERT_TRUE(Same(v, back)) << formats::dxf::FormatReal(v);
  }
  double v;
  // Parsing accepts more than FormatReal writes: surrounding blanks, a plus sign and an exponent.
  // A decimal comma or an empty text is refused.
  EXPECT_TRUE(formats::dxf::ParseReal("  +1.5E+02 ", v));
  EXPECT_EQ(v, 150);
  EXPECT_FALSE(formats::dxf::ParseReal("1,5", v));
  EXPECT_FALSE(formats::dxf::ParseReal("", v));
}

}  // namespace
