// What the line index's files share (literal_lines.cpp, _build, _update,
// _search): the branch-free lookups, a few small helpers, the key
// directory's lookups and the grid's cell of a coordinate, inline, so that
// the search's inner loops keep them inlined.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "corner/literal_lines.h"

namespace corner {
namespace line_index_parts {

// Relative slack of the grid's bounds for their own rounding (a few ulps of
// the magnitudes involved would do).
inline constexpr double kCellRel = 0x1p-40;

// First position in [p, p + n) whose value is not below v (above v); branch
// free so that the lookups of many buckets do not stall.
inline size_t LowerBound(const double* p, size_t n, double v) {
  const double* base = p;
  while (n > 1) {
    const size_t half = n / 2;
    base = base[half - 1] < v ? base + half : base;
    n -= half;
  }
  if (n == 1) base += *base < v;
  return static_cast<size_t>(base - p);
}
inline size_t UpperBound(const double* p, size_t n, double v) {
  const double* base = p;
  while (n > 1) {
    const size_t half = n / 2;
    base = !(v < base[half - 1]) ? base + half : base;
    n -= half;
  }
  if (n == 1) base += !(v < *base);
  return static_cast<size_t>(base - p);
}

// Writes v only where it differs: an update leaves the cache lines of what
// stays the same clean (another thread reads them).
template <class T>
inline void SetIfChanged(T& at, T v) {
  if (std::memcmp(&at, &v, sizeof(T)) != 0) at = v;
}

inline bool NonZero(double v) { return v != 0; }

inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// floor((v - v0) * scale) clamped to [0, top], for a scale >= 0: monotone in
// v (a subtraction, a product by a scale, a truncation of a value >= 0 and a
// clamp are each monotone under rounding).
inline uint32_t Slice(double v, double v0, double scale, uint32_t top) {
  const double t = (v - v0) * scale;
  if (!(t > 0)) return 0;
  if (t >= static_cast<double>(top)) return top;
  return static_cast<uint32_t>(t);
}

}  // namespace line_index_parts

using namespace line_index_parts;

inline int32_t LineIndex::CellOf(double v, double v0) const {
  // Clamped as a double first: the quotient may be far outside the grid.
  const double c = std::floor((v - v0) / gcell_);
  return static_cast<int32_t>(std::clamp(c, 0.0, static_cast<double>(gside_ - 1)));
}

inline uint32_t LineIndex::Family::BinOf(const Bucket& b, double v) {
  // Monotone in v: a key in a lower bin is below v's bin's keys, one in a
  // higher bin above them.
  return Slice(v, b.kmin, b.binScale, b.bins - 1);
}

inline size_t LineIndex::Family::FirstNotBelow(const Bucket& b, double v) const {
  const double* k = Keys(b);
  if (!(v > b.kmin)) return b.begin;
  if (v > b.kmax) return b.end;
  const uint32_t bin = BinOf(b, v);
  const size_t lo = b.begin + dir[b.dir + bin], hi = b.begin + dir[b.dir + bin + 1];
  return lo + LowerBound(k + lo, hi - lo, v);
}

inline size_t LineIndex::Family::FirstAbove(const Bucket& b, double v) const {
  const double* k = Keys(b);
  if (v < b.kmin) return b.begin;
  if (!(v < b.kmax)) return b.end;
  const uint32_t bin = BinOf(b, v);
  const size_t lo = b.begin + dir[b.dir + bin], hi = b.begin + dir[b.dir + bin + 1];
  return lo + UpperBound(k + lo, hi - lo, v);
}

inline bool LineIndex::Family::MayHold(const Bucket& b, double lo, double hi) {
  if (hi < b.kmin || lo > b.kmax) return false;
  // The parts of [kmin, kmax] that lo and hi fall in (monotone, as the bins).
  const uint32_t p0 = Slice(lo, b.kmin, b.partScale, Bucket::kParts - 1);
  const uint32_t p1 = Slice(hi, b.kmin, b.partScale, Bucket::kParts - 1);
  const uint32_t w0 = p0 / 64, w1 = p1 / 64;
  const uint64_t first = b.occupied[w0] & (~0ull << (p0 % 64));
  const uint64_t lastMask = p1 % 64 == 63 ? ~0ull : (2ull << (p1 % 64)) - 1;
  if (w0 == w1) return (first & lastMask) != 0;
  if (first || (b.occupied[w1] & lastMask)) return true;
  for (uint32_t w = w0 + 1; w < w1; ++w) {
    if (b.occupied[w]) return true;
  }
  return false;
}
}  // namespace corner
