/*
 * Turns pen colour numbers into packed RGB, and packed RGB into CSS text.
 */
#include "tools/host_colors.h"

#include <cstdio>

#include "exchange/JwwGaibu.h"

namespace host {

int32_t PenRgb(int32_t col) { return PenColourRgb(col); }

std::string CssColor(int32_t packedRgb) {
  const auto v = static_cast<uint32_t>(packedRgb) & 0xFFFFFFu;
  char buf[8];
  // Red is the low byte, so 255 gives "#ff0000".
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
  return buf;
}

}  // namespace host
