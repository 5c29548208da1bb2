// The host's pen colours as RGB values, for pictures: the store's colour
// table (numbers 1 to 9 and 101 to 116, exchange/JwwGaibu.h PenColourRgb).
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Packed RGB (r + 256 g + 65536 b) of a host pen colour number; 0 (black)
// for a number without a fixed colour.
int32_t PenRgb(int32_t col);

// CSS colour "#rrggbb" of a packed RGB value.
std::string CssColor(int32_t packedRgb);

}  // namespace host
