#include "host_colors.h"

#include <array>
#include <cstdio>

namespace host {
namespace {

struct PenColour {
  int32_t number;
  uint8_t r, g, b;
};

// The host's fixed pen colours.
constexpr std::array<PenColour, 25> kPenColours{{
    {1, 0, 192, 192},    {2, 0, 0, 0},        {3, 0, 192, 0},      {4, 192, 192, 0},
    {5, 192, 0, 192},    {6, 0, 0, 255},      {7, 0, 128, 128},    {8, 255, 0, 128},
    {9, 255, 128, 255},  {101, 0, 0, 0},      {102, 255, 0, 0},    {103, 0, 255, 0},
    {104, 0, 0, 255},    {105, 255, 255, 0},  {106, 255, 0, 255},  {107, 0, 255, 255},
    {108, 0, 0, 0},      {109, 192, 0, 128},  {110, 192, 128, 64}, {111, 255, 128, 0},
    {112, 128, 192, 128}, {113, 0, 128, 255}, {114, 128, 64, 255}, {115, 192, 192, 192},
    {116, 128, 128, 128},
}};

}  // namespace

int32_t PenRgb(int32_t col) {
  for (const PenColour& p : kPenColours)
    if (p.number == col) return p.r + 256 * p.g + 65536 * p.b;
  return 0;
}

std::string CssColor(int32_t packedRgb) {
  const auto v = static_cast<uint32_t>(packedRgb) & 0xFFFFFFu;
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
  return buf;
}

}  // namespace host
