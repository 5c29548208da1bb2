// Reading ahead: a second thread decodes the exchange file's pieces and cuts
// them into lines and fields, with the numbers of the fields worked out,
// while the reading thread puts the piece before into the store. Internal to
// the reader (reader.cpp) and its tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/read_fields.h"

namespace jwc_read {

// A piece of text already cut into lines and fields, with the number of
// every field that may hold one (FieldNumber) worked out: made by one
// thread while another reads the piece before. Fields are kept as places in
// the text (or in `joined`), so the piece may be moved.
struct SplitPiece {
  struct Line {
    uint32_t first = 0;  // its first field in `fields`
    uint32_t count = 0;  // n, the line's field count
  };
  std::u16string text;
  std::vector<Line> lines;
  std::vector<FieldPlace> fields;
  std::vector<double> numbers;  // per field: its number, or NaN when not worked out (empty: none)
  std::vector<std::u16string> joined;
  bool endsText = false;  // a NUL ended the text in this piece

  // Takes `piece` as the text (trading it for the text before, whose
  // storage the caller reuses) and splits it, working out the numbers when
  // asked to; the vectors keep their storage.
  void Split(std::u16string& piece, bool withNumbers, std::u16string& numberScratch);
  // Line i's fields into `out`, as SplitLine would have left them.
  void Fields(size_t i, LineFields& out) const;
};

// Runs `decode` on a second thread: it hands the text, piece by piece (each
// of whole lines), to the consumer it is given (which takes each piece's
// storage), and returns its own result.
// Each piece is split there, the numbers of every other piece worked out
// too (the reading thread works out the others, so that both threads have
// about the same to do); the split pieces go to `read` on this thread, in
// order. When `read` gives false (a NUL ended the text) no later piece is
// read, and the consumer tells `decode` to stop. Returns decode's result.
using PieceConsumer = std::function<bool(std::u16string& piece)>;
bool ReadPiecesAhead(const std::function<bool(const PieceConsumer& consume)>& decode,
                     const std::function<bool(const SplitPiece& piece)>& read);

}  // namespace jwc_read
