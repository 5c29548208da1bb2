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

}  // namespace formats
