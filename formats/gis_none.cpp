// A build without GDAL: GIS datasets are not read (k418-corner's --help says so).
#include "formats/gis_input.h"

namespace formats {

// OpenDrawing words its last refusal by this: with false, the message leaves GIS datasets out.
bool GisAvailable() { return false; }

std::string GisLibrary() { return {}; }

// With false, OpenDrawing passes its GIS reader by, and the path goes on to the exchange-file and
// DXF-fragment tests.
bool LooksLikeGisDataset(const std::u16string&) { return false; }

bool IsDatabaseConnection(const std::u16string&) { return false; }

// The message must carry displayName itself, because OpenDrawing returns this result as it is,
// whereas it puts the name before ReadDxf's reason.
std::unique_ptr<CornerInput> ReadGisDataset(const std::u16string&, const std::string& displayName,
                                            const ReadOptions&, std::string& error) {
  error = displayName + ": this build of k418-corner reads no GIS datasets (built without GDAL)";
  return nullptr;
}

bool WriteNewGisLayer(const corner::Drawing&, const std::u16string&, const std::string&, const std::string&,
                      const std::string&, std::string& error) {
  error = "this build writes no GIS datasets (built without GDAL)";
  return false;
}

std::u16string MovesOpenCompanion(const std::u16string&) { return {}; }

bool WriteMovesLayer(const std::vector<MoveFeature>&, const std::u16string&, const std::string&, const std::string&,
                     std::string& error) {
  error = "this build writes no GIS datasets (built without GDAL)";
  return false;
}

}  // namespace formats
