// ASCII DXF (R12 to R2018) for the corner search. Reading keeps, for every
// end that may move, where its coordinate values sit in the file; writing
// copies the file byte for byte and replaces only the values that changed,
// each with the shortest decimal that reads back as the new value. Texts and
// every other byte are never decoded, so any code page passes through.
//
// What is read: the LINEs of model space (they move), CIRCLE, ARC, ELLIPSE,
// LWPOLYLINE and 2D/3D POLYLINE (partners; with `polylines` the end vertices
// of open ones move along their end segment), and INSERTs, whose block
// geometry (nested, arrays, scaled, turned, mirrored) is met but never moved.
// A LINE's ends are world points whatever its extrusion: one whose ends differ
// in height leaves the drawing's plane and is left out (and counted); other
// entities whose extrusion leaves the plane are left out. A stray ENDSEC
// inside the HEADER section, as older writers put it, is read past.
#pragma once

#include <memory>
#include <string>

#include "formats/input.h"

namespace formats {

// True when the bytes begin as an ASCII DXF does (a first group 0 or 999).
bool LooksLikeDxf(const std::string& bytes);

// For bytes that begin with a DXF group 0 other than SECTION or EOF (entity
// fragments, a file starting with ENDSEC): what was found at which line;
// empty for anything else.
std::string DxfFragment(const std::string& bytes);

// Reads an ASCII DXF; nullptr with the reason ("line N: ...") when damaged.
std::unique_ptr<CornerInput> ReadDxf(const std::string& bytes, const ReadOptions& options,
                                     std::string& error);

}  // namespace formats
