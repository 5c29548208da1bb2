// GIS vector datasets for the corner search, read and written through
// GDAL/OGR (GeoPackage, Shapefile, GeoJSON, FlatGeobuf and every other vector
// format GDAL opens; its DXF reader is never used: this tool reads DXF
// itself). Optional at build time: without GDAL the functions below say "not
// available" and the command line reads DXF and exchange files only.
//
// What is read: one layer (ReadOptions::layer, or the dataset's one layer of
// lines). Each part of its LineString and MultiLineString features is a line
// whose first and last vertex may move, along the part's end segments;
// features that match ReadOptions::where move, every part is a partner, and
// so are the parts of the partner layers. Other geometry is copied as it is.
//
// What is written: a new dataset (the input's driver unless
// ReadOptions::driver) with every layer of the input, in order, with the
// same CRS, fields, field values and feature ids (where the output driver
// keeps them); only the moved vertices change, each keeping its own Z and M.
// It is made beside the target and renamed over it. A GeoPackage may instead
// be changed in place, in one transaction.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corner/corner.h"
#include "formats/input.h"

namespace formats {

// True when this build reads and writes GIS datasets (built with GDAL).
bool GisAvailable();
// "GDAL 3.6.2" (the library this build uses), or "" without GDAL.
std::string GisLibrary();

// True when one of GDAL's vector drivers (not its DXF or DWG ones) takes the
// file at `path`.
bool LooksLikeGisDataset(const std::u16string& path);
// True for a database connection string rather than a file ("PG:dbname=...
// host=..."): read and written through GDAL's driver, never as a file.
bool IsDatabaseConnection(const std::u16string& name);

// Reads the dataset at `path` for the corner search; nullptr and a one-line
// reason (beginning with `displayName`) when it is refused: unreadable, no
// such layer, several line layers and no --layer, a filter the driver
// rejects, a geographic CRS without allowDegrees, an output driver GDAL
// cannot write, in place on a format other than GeoPackage.
std::unique_ptr<CornerInput> ReadGisDataset(const std::u16string& path, const std::string& displayName,
                                            const ReadOptions& options, std::string& error);

// A new single-layer dataset of the drawing's lines (generated drawings such
// as the room drawings): one LineString feature per line with the field
// "line" (its number, from 1), in the given CRS ("EPSG:3857", or empty for
// none). The driver is named, or chosen by the path's extension when empty.
bool WriteNewGisLayer(const corner::Drawing& drawing, const std::u16string& path, const std::string& driver,
                      const std::string& layer, const std::string& crs, std::string& error);

// One feature of the moves layers: a moved end (a line from its old to its
// new point) or an end left open near a partner (a point where the end is),
// with the fields of moves.csv.
struct MoveFeature {
  bool moved = true;
  double oldX = 0, oldY = 0, newX = 0, newY = 0;
  std::string cls;       // the class, as moves.csv writes it
  double distance = 0;
  std::string feature;   // the line's entity: a feature id ("walls:12" in a partner layer), a DXF handle
  int64_t part = 0;      // its part, from 1 (GIS); its line in the file (DXF)
  int end = 1;           // 1 the first, 2 the last end
  std::string partner;   // the partner's entity, as `feature` ("" when none)
  int64_t partnerPart = 0;
};
// The layer name of the moved ends unless one is given.
inline constexpr const char* kMovesLayerName = "moves";
// Added to that name for the layer of the open ends ("moves_open"), and for
// a format of one layer per file to the file's stem ("moves_open.shp").
inline constexpr const char* kOpenLayerSuffix = "_open";

// The file that holds the open ends of a moves layer at `dataset` when its
// format holds one layer per file (Shapefile, GeoJSON, FlatGeobuf): beside
// it, the stem with kOpenLayerSuffix; empty when they are a second layer of
// the dataset (GeoPackage, PostGIS) or no format writes it.
std::u16string MovesOpenCompanion(const std::u16string& dataset);

// Writes the moves as two layers, each of one geometry type: the moved ends
// as LineStrings in layer `layer`, the ends left open as Points in layer
// `layer` + kOpenLayerSuffix, of a new dataset at `dataset` (its GDAL format
// from the extension; the open ends in MovesOpenCompanion's file where the
// format holds one layer), replacing it atomically, in the CRS given as WKT
// (empty: none). Both layers are written, an empty one too. False and a
// one-line reason when they cannot be; nothing is then written.
bool WriteMovesLayer(const std::vector<MoveFeature>& moves, const std::u16string& dataset, const std::string& layer,
                     const std::string& crsWkt, std::string& error);

}  // namespace formats
