/*
 * Picks the reader for a drawing from its path and bytes, and cuts the engine's moves down to what
 * a byte writer needs. The tests run in a fixed order and the first match decides: database
 * connection, empty file, refused signatures, DXF, GIS dataset, exchange file. Options that do not
 * fit the recognised format are refused before its reader runs. A refusal made here returns null
 * with a reason that starts with the file's name.
 */
#include "formats/input.h"

#include <cstring>

#include "formats/dxf_input.h"
#include "formats/exchange_input.h"
#include "formats/gis_input.h"

namespace formats {
namespace {

// Formats refused by their first bytes, with the reason given.
struct Refused {
  const char* start;
  // Bytes compared, without the terminating NUL: 18 for "AutoCAD Binary DXF".
  size_t length;
  const char* reason;
};
constexpr Refused kRefused[] = {
    {"AutoCAD Binary DXF", 18, "a binary DXF; save it as ASCII DXF"},
    {"AC10", 4, "a DWG drawing; save it as ASCII DXF"},
    {"AC1.", 4, "a DWG drawing; save it as ASCII DXF"},
    {"AC2.", 4, "a DWG drawing; save it as ASCII DXF"},
    {"MC0.", 4, "a DWG drawing; save it as ASCII DXF"},
    {"%PDF", 4, "a PDF file, not a drawing this tool reads (ASCII DXF or the host's exchange file)"},
    {"PK\x03\x04", 4, "a ZIP archive, not a drawing this tool reads (ASCII DXF or the host's exchange file)"},
};

// Text files hold no NUL byte near their start (UTF-16 ones begin with a
// byte-order mark).
bool LooksBinary(const std::string& bytes) {
  // Must come before the NUL search: plain Latin text in UTF-16 has a zero in every second byte
  // and would pass for binary.
  if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) return false;
  return std::memchr(bytes.data(), 0, std::min<size_t>(bytes.size(), 65536)) != nullptr;
}

}  // namespace

std::unique_ptr<CornerInput> OpenDrawing(const std::u16string& path, const std::string& name,
                                         const std::string& bytes, const ReadOptions& options,
                                         std::string& error) {
  // A database's tables (PostGIS), not a file.
  if (IsDatabaseConnection(path)) return ReadGisDataset(path, name, options, error);
  if (bytes.empty()) {
    error = name + ": an empty file, not a drawing";
    return nullptr;
  }
  for (const Refused& r : kRefused) {
    // A file shorter than the signature compares unequal, so three bytes "%PD" do not match
    // "%PDF".
    if (bytes.compare(0, r.length, r.start, r.length) == 0) {
      error = name + ": " + r.reason;
      return nullptr;
    }
  }
  if (LooksLikeDxf(bytes)) {
    if (options.HasGisOptions()) {
      error = name + ": a DXF drawing has no GIS layers; --layer, --where, -f, --allow-degrees "
                     "and --node are for GIS datasets (a DXF chooses with --layers and --partner-layers)";
      return nullptr;
    }
    std::string why;
    auto input = ReadDxf(bytes, options, why);
    if (!input) error = name + ": " + why;
    return input;
  }
  // GDAL's vector formats (GeoPackage, Shapefile, GeoJSON ...) when this
  // build has them; GDAL never takes the DXF above.
  if ((options.blocks || !options.markLayer.empty()) &&
      (LooksLikeGisDataset(path) || LooksLikeExchangeFile(path, bytes))) {
    // Stands before both readers, so neither runs with an option meant for DXF; with both options
    // set, --blocks is the one named.
    error = name + (options.blocks ? ": --blocks is for DXF drawings, whose block definitions it corners"
                                   : ": --mark-layer is for DXF drawings (GIS datasets: --moves-layer)");
    return nullptr;
  }
  if (LooksLikeGisDataset(path)) return ReadGisDataset(path, name, options, error);
  if (!LooksBinary(bytes) && LooksLikeExchangeFile(path, bytes)) {
    if (!options.layers.empty() || !options.partnerLayers.empty() || options.polylines ||
        options.HasGisOptions()) {
      error = name + ": an exchange file has no named layers or polylines to choose; leave out "
                     "--layers, --partner-layers, --polylines and the GIS options";
      return nullptr;
    }
    return ReadExchangeFile(path);
  }
  // Tried only after every reader has declined; a non-empty result is itself the reason, more
  // exact than the general one below.
  if (const std::string fragment = DxfFragment(bytes); !fragment.empty()) {
    error = name + ": " + fragment;
    return nullptr;
  }
  error = name + (GisAvailable() ? ": not a drawing this tool reads (ASCII DXF, the host's exchange "
                                   "file or a GIS vector dataset GDAL opens)"
                                 : ": not a drawing this tool reads (ASCII DXF or the host's exchange file)");
  return nullptr;
}

// Keeps the order and number of the moves, so entry i of the result is still move i.
std::vector<WrittenMove> WrittenMoves(const std::vector<corner::Move>& moves) {
  std::vector<WrittenMove> written;
  written.reserve(moves.size());
  for (const corner::Move& m : moves) written.push_back({m.line, m.end, m.newX, m.newY});
  return written;
}

}  // namespace formats
