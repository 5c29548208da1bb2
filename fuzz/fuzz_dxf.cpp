// Fuzz target of the DXF reader and writer: arbitrary bytes are read as a
// DXF (some with the block definitions cornered too); when they read, the
// local rule runs on them, and the output must be the input with only numbers
// changed: written without moves it is the input itself, written with the
// moves it reads back with the same lines, moved exactly. Any break aborts,
// so libFuzzer records the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "corner/local_search.h"
#include "formats/dxf_input.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "DXF invariant broken: %s\n", what);
  std::abort();
}

// The same number: a value equal to the one in the file keeps its text, so
// -0 read back where the move made +0 (or the other way) is the same.
bool Same(double a, double b) { return a == b; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  formats::ReadOptions options;
  options.polylines = (size & 1) != 0;
  options.blocks = (size & 2) != 0;
  std::string error;
  auto input = formats::ReadDxf(bytes, options, error);
  if (!input) {
    if (error.empty()) Fail("a refusal without a reason");
    return 0;
  }
  std::string out;
  if (!input->Render({}, out, error) || out != bytes) Fail("no moves, yet the output differs");

  corner::LocalOptions lo = input->hints;
  lo.threads = 1;
  const corner::LocalSearch search(input->drawing, 1, lo);
  const std::vector<corner::Move> moves = corner::ApplyOutcomes(input->drawing, search.DecideAll());
  // With `blocks`, each block definition decided on its own, as k418-corner does.
  for (size_t k = 0; k < input->PartCount(); ++k) {
    formats::CornerInput& part = input->Part(k);
    corner::LocalOptions po = part.hints;
    po.threads = 1;
    const corner::LocalSearch partSearch(part.drawing, 1, po);
    input->AddPartMoves(k, corner::ApplyOutcomes(part.drawing, partSearch.DecideAll()));
  }
  if (!input->Render(moves, out, error)) Fail("the moves cannot be written");
  auto back = formats::ReadDxf(out, options, error);
  if (!back) Fail("the output does not read back");
  if (back->PartCount() != input->PartCount()) Fail("the output has other blocks");
  for (size_t k = 0; k <= input->PartCount(); ++k) {
    const corner::Drawing& was = k == 0 ? input->drawing : input->Part(k - 1).drawing;
    const corner::Drawing& now = k == 0 ? back->drawing : back->Part(k - 1).drawing;
    if (now.lines.size() != was.lines.size()) Fail("the output has other lines");
    for (size_t i = 0; i < now.lines.size(); ++i) {
      const corner::Segment &p = now.lines[i], &q = was.lines[i];
      // Blocks moved on their own show, moved, where they are met in others.
      if (options.blocks && q.moveEnds == 0) continue;
      if (!Same(p.x1, q.x1) || !Same(p.y1, q.y1) || !Same(p.x2, q.x2) || !Same(p.y2, q.y2)) {
        Fail("a line does not read back as moved");
      }
    }
  }
  return 0;
}
