// The host's drawing: a TJGdata store read from a file in the exchange
// syntax, the selection of its entities, their extents, and writing a store
// back out in the same syntax (settings, current settings, layer table,
// numbered points, entities).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/kinds.h"

namespace host {

// An axis-parallel rectangle; `empty` until a point is added.
struct Bounds {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool empty = true;
  void Add(double x, double y);
  void Add(const Bounds& b);
  bool Inside(const Bounds& outer) const;  // every point of this lies in `outer`
  double Width() const { return x2 - x1; }
  double Height() const { return y2 - y1; }
};

// The rectangle spanned by two corners, in any order.
Bounds Rect(double xa, double ya, double xb, double yb);

// Reads a drawing file into `dwg` (the store's own reader). Entities that the
// exchange syntax cannot carry (see Writable) are left out and counted in
// `leftOut`. False when the file does not exist or cannot be read.
bool LoadDrawing(const std::filesystem::path& file, TJGdata& dwg, int32_t* leftOut = nullptr);

// Whether the store's writers write the entity at all: they drop degenerate
// ones (a zero-length line, a radius or axis ratio of about 0, a text without
// direction or characters, coinciding solid corners, unknown solid codes).
bool Writable(const TJGdata& d, const TJwwEntNo& e);

// Copies the drawing's settings (encoding, sheet, scales, text kinds, area,
// current settings, layer table, numbered points, RGB table) from one store
// to another; the entity lists are not touched.
void CopySettings(const TJGdata& from, TJGdata& to);

// Appends a copy of the entity at index entry `e` of `from` to `to`, with a
// new index entry. Dimensions and blocks included.
void CopyEntity(const TJGdata& from, const TJwwEntNo& e, TJGdata& to);

// The extent of one entity: end points, corners, the whole curve of a circle
// or arc, a text's base line, insertion points.
Bounds EntityBounds(const TJGdata& d, const TJwwEntNo& e);
// The extent of every entity of the store.
Bounds DrawingBounds(const TJGdata& d);

// Selection per index position: every entity, or those lying inside a window.
std::vector<bool> SelectAll(const TJGdata& d);
std::vector<bool> SelectInWindow(const TJGdata& d, const Bounds& window);

// Fills the store's reply buffer with the whole store in the exchange syntax:
// header lines, the current settings, the layer table, the numbered points,
// every entity (polylines as "pl" ... "#") and the block insertions. The
// store's reply state is reset first (S_Init).
void ComposeDrawing(TJGdata& d);
// ComposeDrawing and save: UTF-8 with byte-order mark when d.MojiCode is
// set, else the ANSI code page. False when the file cannot be written.
bool SaveDrawing(TJGdata& d, const std::filesystem::path& file);

// Entities by kind code (index 1..15; 0 unused); each kind's name is its
// kName (exchange/kinds.h).
using KindCounts = std::array<int32_t, kKindCount + 1>;
KindCounts CountKinds(const TJGdata& d);

}  // namespace host
