// The fifteen entity kinds of the store, described once: kind code, record
// type, the store's list and counter, and the kind's name. Whatever handles
// the kinds one by one (reading, re-emitting, copying, counting, pictures,
// reports) reaches them through ForEachKind, VisitKind or VisitEntity, so a
// new kind is one more row here.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "exchange/JwwGaibu.h"

template <int32_t Yn, class R, std::vector<R> TJGdata::*List, int32_t TJGdata::*Count>
struct EntityKind {
  static constexpr int32_t yn = Yn;
  using Record = R;
  static std::vector<R>& Records(TJGdata& g) { return g.*List; }
  static const std::vector<R>& Records(const TJGdata& g) { return g.*List; }
  static int32_t& Counter(TJGdata& g) { return g.*Count; }
  static int32_t Counter(const TJGdata& g) { return g.*Count; }
  // The record at position `no` of the list, or nullptr when `no` lies
  // outside the counter or the list.
  template <class Store>
  static auto* At(Store& g, int32_t no) {
    auto& list = Records(g);
    const bool valid = no >= 0 && no < Counter(g) && static_cast<size_t>(no) < list.size();
    return valid ? &list[static_cast<size_t>(no)] : nullptr;
  }
};

// clang-format off
struct LineKind : EntityKind<kYnLine, TJwwEntLine, &TJGdata::EntLine, &TJGdata::EntLineN> {
  static constexpr const char* kName = "lines"; };
struct CircleKind : EntityKind<kYnCirc, TJwwEntCircle, &TJGdata::EntCirc, &TJGdata::EntCircN> {
  static constexpr const char* kName = "circles"; };
struct ArcKind : EntityKind<kYnArc, TJwwEntArc, &TJGdata::EntArc, &TJGdata::EntArcN> {
  static constexpr const char* kName = "arcs"; };
struct TextKind : EntityKind<kYnText, TJwwEntText, &TJGdata::EntText, &TJGdata::EntTextN> {
  static constexpr const char* kName = "texts"; };
struct PointKind : EntityKind<kYnPnt, TJwwEntPnt, &TJGdata::EntPnt, &TJGdata::EntPntN> {
  static constexpr const char* kName = "points"; };
struct MarkerKind : EntityKind<kYnMark, TJwwEntMark, &TJGdata::EntMark, &TJGdata::EntMarkN> {
  static constexpr const char* kName = "markers"; };
struct DimensionKind : EntityKind<kYnDim, TJwwEntDim, &TJGdata::EntDim, &TJGdata::EntDimN> {
  static constexpr const char* kName = "dimensions"; };
struct BlockKind : EntityKind<kYnBlk, TJwwEntBlk, &TJGdata::EntBlk, &TJGdata::EntBlkN> {
  static constexpr const char* kName = "blocks"; };
struct Solid2Kind : EntityKind<kYnSld2, TJwwEntSld2, &TJGdata::EntSld2, &TJGdata::EntSld2N> {
  static constexpr const char* kName = "solids (2 points)"; };
struct Solid3Kind : EntityKind<kYnSld3, TJwwEntSld3, &TJGdata::EntSld3, &TJGdata::EntSld3N> {
  static constexpr const char* kName = "solids (3 points)"; };
struct Solid4Kind : EntityKind<kYnSld4, TJwwEntSld4, &TJGdata::EntSld4, &TJGdata::EntSld4N> {
  static constexpr const char* kName = "solids (4 points)"; };
struct SolidCKind : EntityKind<kYnSldC, TJwwEntSldC, &TJGdata::EntSldC, &TJGdata::EntSldCN> {
  static constexpr const char* kName = "solids (sc)"; };
struct SolidEKind : EntityKind<kYnSldE, TJwwEntSldC, &TJGdata::EntSldE, &TJGdata::EntSldEN> {
  static constexpr const char* kName = "solids (se)"; };
struct SolidOKind : EntityKind<kYnSldO, TJwwEntSldD, &TJGdata::EntSldO, &TJGdata::EntSldON> {
  static constexpr const char* kName = "solids (so)"; };
struct SolidGKind : EntityKind<kYnSldG, TJwwEntSldD, &TJGdata::EntSldG, &TJGdata::EntSldGN> {
  static constexpr const char* kName = "solids (sg)"; };
// clang-format on

// Every kind, in the order of the kind codes 1 to 15.
using EntityKinds = std::tuple<LineKind, CircleKind, ArcKind, TextKind, PointKind, MarkerKind,
                               DimensionKind, BlockKind, Solid2Kind, Solid3Kind, Solid4Kind,
                               SolidCKind, SolidEKind, SolidOKind, SolidGKind>;
inline constexpr int32_t kKindCount = std::tuple_size_v<EntityKinds>;

// Calls f(kind) for every kind, in kind-code order.
template <class F>
void ForEachKind(F&& f) {
  std::apply([&f](auto... kind) { (f(kind), ...); }, EntityKinds{});
}

// Calls f(kind) for the kind with code yn; false (f not called) for any other code.
template <class F>
bool VisitKind(int32_t yn, F&& f) {
  return std::apply([&](auto... kind) { return ((kind.yn == yn ? (f(kind), true) : false) || ...); },
                    EntityKinds{});
}

// Calls f(kind, record) for the record an index entry names; false (f not
// called) for an unknown kind or a position outside its list.
template <class Store, class F>
bool VisitEntity(Store& g, const TJwwEntNo& e, F&& f) {
  bool found = false;
  VisitKind(e.yn, [&](auto kind) {
    if (auto* record = kind.At(g, e.no)) {
      f(kind, *record);
      found = true;
    }
  });
  return found;
}
