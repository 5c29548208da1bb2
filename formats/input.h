// A drawing read for the corner search, whatever its file format: the
// engine's arrays, the file's entity behind each line, circle and arc, and a
// writer that puts the moved ends back into the format. Each format (DXF,
// the host's exchange file, GIS layers) implements this one interface; the
// command line knows only it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corner/corner.h"
#include "corner/local_rule.h"

namespace formats {

// Which entities move and which may be met.
struct ReadOptions {
  std::vector<std::string> layers;         // DXF layers whose lines move (empty: all)
  std::vector<std::string> partnerLayers;  // DXF: layers whose entities may be met (empty: all);
                                           // GIS: further layers whose lines may be met
  bool polylines = false;                  // open polylines' end vertices move too
  std::string markLayer;                   // DXF: the new layer that marks the moves (--mark-layer)
  bool blocks = false;                     // DXF: the lines of block definitions move too, each
                                           // block on its own (CornerInput::Part)
  // GIS datasets (gis_input.h) only:
  std::string layer;          // the layer whose lines move (empty: the dataset's one line layer)
  std::string where;          // the driver's attribute filter: only matching features move
  std::string driver;         // GDAL driver of the output (empty: the input's)
  bool allowDegrees = false;  // a geographic CRS is accepted (the length is then in degrees)
  bool inPlace = false;       // the result goes back into the input (GeoPackage only)
  bool node = false;          // a line of the layer that an end lands on inside is split there
  std::string outputLayer;    // the moving layer's name in a database output (a new table)

  bool HasGisOptions() const {
    return !layer.empty() || !where.empty() || !driver.empty() || allowDegrees || node ||
           !outputLayer.empty();
  }
};

// A mark at a point of the drawing (--mark-layer): a small circle whose
// colour (0xRRGGBB) tells its class.
struct Mark {
  double x = 0, y = 0;
  uint32_t rgb = 0;
};

// The file's entity behind an element of the engine's arrays.
struct EntityLabel {
  std::string kind;    // "LINE", "LWPOLYLINE", "INSERT" ...; "line", "circle", "arc" in an exchange file
  std::string handle;  // the DXF handle; empty when the entity has none
  uint64_t line = 0;   // where the entity begins in the file (DXF); its number among the lines (exchange)
};

// What was read, for the summary.
struct InputCounts {
  int64_t entities = 0;       // entities of the drawing's model space
  int64_t movingLines = 0;    // lines and polyline end segments whose ends may move
  int64_t partners = 0;       // lines, circles and arcs that ends may meet
  int64_t skipped = 0;        // entities left out (outside the drawing plane, degenerate)
};

// What a byte writer needs of a move: which end of which line goes where
// (24 bytes against a corner::Move's 64), for a large drawing written once
// its moves are counted.
struct WrittenMove {
  int32_t line = -1;
  int8_t end = 0;  // 0 the first end, 1 the second
  double newX = 0, newY = 0;
};
std::vector<WrittenMove> WrittenMoves(const std::vector<corner::Move>& moves);

class CornerInput {
 public:
  virtual ~CornerInput() = default;

  // "DXF AC1015", "exchange file" ...
  virtual std::string Format() const = 0;
  // True for the host's exchange file (whose default rule is the host's own).
  virtual bool IsExchangeFile() const { return false; }

  virtual EntityLabel LineLabel(int32_t line) const = 0;
  // The same number for the lines of one entity (a polyline's end segments).
  virtual uint64_t LineEntity(int32_t line) const { return static_cast<uint64_t>(line); }
  virtual EntityLabel PartnerLabel(corner::PartnerKind kind, int32_t index) const = 0;

  // The file with the moves made, as bytes; false (and a one-line reason)
  // when it cannot be made.
  virtual bool Render(const std::vector<corner::Move>& moves, std::string& bytes,
                      std::string& error) = 0;

  // Render in two steps, for a writer that takes the file piece by piece (a
  // large file need not exist in memory at once): PrepareRender checks the
  // moves (false and a one-line reason when they cannot be written), then
  // RenderPieces hands the file's bytes, in order, to `piece`, with the same
  // moves.
  using PieceSink = std::function<void(std::string_view piece)>;
  virtual bool PrepareRender(const std::vector<corner::Move>& moves, std::string& error) {
    prepared_.clear();
    return Render(moves, prepared_, error);
  }
  virtual void RenderPieces(const std::vector<corner::Move>& moves, const PieceSink& piece) {
    (void)moves;
    piece(prepared_);
    std::string().swap(prepared_);
  }

  // The same two steps with the moves in their written form, for formats
  // whose writer needs no more of them (TakesWrittenMoves); the others
  // refuse them.
  virtual bool TakesWrittenMoves() const { return false; }
  virtual bool PrepareWritten(const std::vector<WrittenMove>& moves, std::string& error) {
    (void)moves;
    error = "internal: this format writes whole moves";
    return false;
  }
  virtual void RenderWrittenPieces(const std::vector<WrittenMove>& moves, const PieceSink& piece) {
    (void)moves, (void)piece;
  }

  // Formats a library writes (GIS datasets through GDAL, possibly several
  // files) are not rendered as bytes: WritesDataset() is true and
  // WriteDataset puts the result at `target` itself (atomically: made beside
  // it, then renamed over it), or with `inPlace` into the input in one
  // transaction. False and a one-line reason when it cannot; nothing is then
  // left half written.
  virtual bool WritesDataset() const { return false; }
  virtual bool WriteDataset(const std::vector<corner::Move>& moves, const std::u16string& target,
                            bool inPlace, std::string& error) {
    (void)moves, (void)target, (void)inPlace;
    error = "this format is written as bytes";
    return false;
  }

  // A dry run of WriteDataset: everything it would do to the dataset
  // (the moves, the splits of --node, counted in Notes()) except writing.
  virtual void DryRunDataset(const std::vector<corner::Move>& moves) { (void)moves; }

  // The ends that did not move because they touch a partner already (as
  // moves to where they are; the partner -1 when the search did not keep
  // it), for formats that split partners (--node); given before
  // WriteDataset.
  virtual void SetTouchingEnds(std::vector<corner::Move> ends) { (void)ends; }

  // Why there is nothing to process, when the format can say more than "no
  // line to move" (a layer of points or polygons); empty otherwise.
  virtual std::string NothingToProcess() const { return {}; }
  // A choice of the command line the drawing cannot meet (a layer it does
  // not have), with what it has instead; the run then stops as for a wrong
  // command line. Empty when the choices fit.
  virtual std::string OptionError() const { return {}; }
  // Further drawings of the same file, each decided on its own against its
  // own partners (DXF with `blocks`: one per block definition with lines, in
  // the block's coordinates). The moves of part k go back to the file through
  // AddPartMoves before Render writes them with the drawing's own.
  virtual size_t PartCount() const { return 0; }
  virtual CornerInput& Part(size_t k) { (void)k; return *this; }
  virtual void AddPartMoves(size_t k, const std::vector<corner::Move>& moves) { (void)k, (void)moves; }
  // Marks drawn into the output, on the layer ReadOptions::markLayer names,
  // circles of `radius`; called before Render. False and a one-line reason
  // when the format holds no marks.
  virtual bool AddMarks(const std::vector<Mark>& marks, double radius, std::string& error) {
    (void)marks, (void)radius;
    error = "--mark-layer is for DXF drawings";
    return false;
  }
  // What the summary adds about the reading: entities left as they are, an
  // oddity of the file read past. One line each; empty when there is none.
  virtual std::vector<std::string> Notes() const { return {}; }
  // The CRS of the moving lines as WKT (GIS layers); empty when none.
  virtual std::string CrsWkt() const { return {}; }
  // Lines the user should read although the run went through (a value the
  // output format could not hold exactly, layers it cannot hold).
  virtual std::vector<std::string> Warnings() const { return {}; }

  // The engine's arrays (lines with moveEnds and partner flags set from the
  // options) and the file order and free ends the local rule needs.
  corner::Drawing drawing;
  corner::LocalOptions hints;
  InputCounts counts;

 private:
  std::string prepared_;  // the default PrepareRender's bytes, until RenderPieces
};

// Reads a drawing from the bytes of the file at `path`, recognising the
// format by content; the drawing refers to `bytes` until it is rendered (its
// labels, notes and counts need them no more). nullptr and a one-line reason (the file's name, the line
// where reading stopped when there is one) when the file is refused.
std::unique_ptr<CornerInput> OpenDrawing(const std::u16string& path, const std::string& displayName,
                                         const std::string& bytes, const ReadOptions& options,
                                         std::string& error);

}  // namespace formats
