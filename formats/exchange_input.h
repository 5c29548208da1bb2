// The host's exchange file for the corner search, read by TJGdata's own
// reader: its lines move, lines, circles and arcs not marked "z1" or "z3" are
// partners; the output is the host tool's reply ("hd" and the whole selection
// redrawn), encoded as the host's file was.
#pragma once

#include <memory>
#include <string>

#include "formats/input.h"

namespace formats {

// True when the bytes read as the host's exchange file (a first line the
// host writes, or any entity the reader takes).
bool LooksLikeExchangeFile(const std::u16string& path, const std::string& bytes);

std::unique_ptr<CornerInput> ReadExchangeFile(const std::u16string& path);

}  // namespace formats
