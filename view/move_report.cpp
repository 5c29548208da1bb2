#include "view/move_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corner/literal_rule.h"
#include "corner/local_rule.h"
#include "corner/plane.h"
#include "math/exact_math.h"
#include "view/view_text.h"

namespace view {
namespace {

using corner::PartnerKind;
using corner::Dist;
using corner::NormalDegrees;
using corner::SegmentDistance;

// The arcs' angles go through the exact sin, cos and atan2 (math/), so that a
// class (and moves.csv) is the same on every target.

// Points of an arc sampled for the distance of an end to it.
constexpr int kArcSamples = 256;
// The part of the extent within which a point counts as lying on a partner.
constexpr double kOnPartnerPart = 1e-9;
// The full turn, for the arcs' angles.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegree = kTwoPi / 360;
// An end left open whose nearest point lies within this is on it already,
// and the length's slack when telling an open end near its partner: the
// literal rule's slack of both.
constexpr double kOnItsPoint = corner::kDistSlack;
constexpr double kOpenLengthSlack = corner::kDistSlack;

// A point of an arc at parameter t (radians, in the arc's own frame).
void ArcPoint(const corner::Arc& a, double t, double& x, double& y) {
  const double c = math::ExactCos(a.ka * kDegree), s = math::ExactSin(a.ka * kDegree);
  const double u = a.r * math::ExactCos(t), v = a.r * a.he * math::ExactSin(t);
  x = a.cx + u * c - v * s;
  y = a.cy + u * s + v * c;
}

// Start and counter-clockwise span of an arc in degrees, as the rule that
// made the moves takes them: the literal rule's range (a span within its
// kSpanTol of zero is a full turn), or the local rule's (equal angles make a
// full turn).
void ArcRange(const corner::Arc& a, bool literal, double& start, double& span) {
  if (literal) return corner::ArcRange(a.sa, a.ea, start, span);
  start = NormalDegrees(a.sa);
  span = NormalDegrees(a.ea) - start;
  if (span < 0) span += 360;
  if (span == 0) span = 360;
}

// Whether a point on an arc's curve lies within the arc's range as the rule
// that moved the end there tests it: the literal rule's own test, or the
// local rule's angle in the arc's frame with its slack in degrees.
bool OnArcRange(const corner::Arc& a, double px, double py, bool literal) {
  if (!(a.r != 0) || !(a.he != 0)) return false;
  if (literal) return corner::PreparedRound::OfArc(a).InRange(px, py);
  const double c = math::ExactCos(a.ka * kDegree), s = math::ExactSin(a.ka * kDegree);
  const double dx = px - a.cx, dy = py - a.cy;
  const double u = (dx * c + dy * s) / a.r, v = (-dx * s + dy * c) / (a.r * a.he);
  double start, span;
  ArcRange(a, false, start, span);
  const double rel = NormalDegrees(math::ExactAtan2(v, u) / kDegree - start);
  return rel <= span + corner::kLocalArcAngleSlack || rel >= 360 - corner::kLocalArcAngleSlack;
}

double ArcDistance(const corner::Arc& a, bool literal, double px, double py) {
  double start, span;
  ArcRange(a, literal, start, span);
  start *= kDegree, span *= kDegree;
  double best = INFINITY, x0 = 0, y0 = 0;
  ArcPoint(a, start, x0, y0);
  for (int k = 1; k <= kArcSamples; ++k) {
    double x, y;
    ArcPoint(a, start + span * k / kArcSamples, x, y);
    best = std::min(best, SegmentDistance(corner::Segment{x0, y0, x, y}, px, py));
    x0 = x;
    y0 = y;
  }
  return best;
}

// Distance from a point to a partner as drawn; infinity when there is none.
double PartnerDistance(const corner::Drawing& d, bool literal, PartnerKind kind, int32_t i, double px,
                       double py) {
  if (i < 0) return INFINITY;
  const auto k = static_cast<size_t>(i);
  switch (kind) {
    case PartnerKind::Line:
      return k < d.lines.size() ? SegmentDistance(d.lines[k], px, py) : INFINITY;
    case PartnerKind::Circle:
      return k < d.circles.size()
                 ? std::fabs(Dist(px, py, d.circles[k].cx, d.circles[k].cy) - std::fabs(d.circles[k].r))
                 : INFINITY;
    case PartnerKind::Arc: {
      if (k >= d.arcs.size()) return INFINITY;
      return ArcDistance(d.arcs[k], literal, px, py);
    }
    case PartnerKind::None: break;
  }
  return INFINITY;
}

// Uses the same bounds as PartnerDistance. The constructor relies on it before indexing the arcs
// directly, so the two must change together.
bool PartnerExists(const corner::Drawing& d, PartnerKind kind, int32_t i) {
  if (i < 0) return false;
  const auto k = static_cast<size_t>(i);
  switch (kind) {
    case PartnerKind::Line: return k < d.lines.size();
    case PartnerKind::Circle: return k < d.circles.size();
    case PartnerKind::Arc: return k < d.arcs.size();
    case PartnerKind::None: break;
  }
  return false;
}

// Everything drawn in a plain grid, for "does anything drawn pass through
// this point": each line, circle and arc is sampled at steps of half a cell
// and listed in its samples' cells, so a point on it (within far less than a
// cell) finds it in the 3 x 3 cells around; an entity that would need more
// than kMaxSamples samples is looked at for every point.
class DrawnGrid {
 public:
  DrawnGrid(const corner::Drawing& d, bool literal, double extent) : d_(d), literal_(literal) {
    const double n = static_cast<double>(d.lines.size() + d.circles.size() + d.arcs.size()) + 1;
    cell_ = std::max(extent / std::sqrt(n), std::max(extent, 1.0) * 1e-12);
    for (size_t i = 0; i < d.lines.size(); ++i) {
      const corner::Segment& s = d.lines[i];
      AddSamples(Code(PartnerKind::Line, i), Dist(s.x1, s.y1, s.x2, s.y2), [&](double t, double& x, double& y) {
        x = s.x1 + (s.x2 - s.x1) * t, y = s.y1 + (s.y2 - s.y1) * t;
      });
    }
    for (size_t i = 0; i < d.circles.size(); ++i) {
      const corner::Circle& c = d.circles[i];
      AddSamples(Code(PartnerKind::Circle, i), std::fabs(c.r) * kTwoPi, [&](double t, double& x, double& y) {
        x = c.cx + c.r * math::ExactCos(t * kTwoPi), y = c.cy + c.r * math::ExactSin(t * kTwoPi);
      });
    }
    for (size_t i = 0; i < d.arcs.size(); ++i) {
      const corner::Arc& a = d.arcs[i];
      double start, span;
      ArcRange(a, literal, start, span);
      start *= kDegree, span *= kDegree;
      const double r = std::max(std::fabs(a.r), std::fabs(a.r * a.he));
      AddSamples(Code(PartnerKind::Arc, i), r * span, [&](double t, double& x, double& y) {
        ArcPoint(a, start + span * t, x, y);
      });
    }
  }

  // Whether anything drawn but line `own` passes within `tol` of the point.
  bool Passes(double px, double py, double tol, int32_t own) const {
    auto near = [&](uint32_t code) {
      const auto kind = static_cast<PartnerKind>(code >> kIndexBits);
      const auto i = static_cast<int32_t>(code & kIndexMask);
      if (kind == PartnerKind::Line && i == own) return false;
      return PartnerDistance(d_, literal_, kind, i, px, py) <= tol;
    };
    for (uint32_t code : big_)
      if (near(code)) return true;
    const int64_t cx = Key(px), cy = Key(py);
    for (int64_t ix = cx - 1; ix <= cx + 1; ++ix)
      for (int64_t iy = cy - 1; iy <= cy + 1; ++iy) {
        const auto it = cells_.find(Pack(ix, iy));
        if (it == cells_.end()) continue;
        for (uint32_t code : it->second)
          if (near(code)) return true;
      }
    return false;
  }

 private:
  static constexpr int kIndexBits = 30;
  static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
  static constexpr double kMaxSamples = 4096;
  static uint32_t Code(PartnerKind kind, size_t i) {
    return (static_cast<uint32_t>(kind) << kIndexBits) | static_cast<uint32_t>(i);
  }
  int64_t Key(double v) const {
    const double k = std::floor(v / cell_);
    return std::isfinite(k) ? static_cast<int64_t>(std::clamp(k, -1e15, 1e15)) : 0;
  }
  static uint64_t Pack(int64_t ix, int64_t iy) {
    return (static_cast<uint64_t>(ix) << 32) ^ (static_cast<uint64_t>(iy) & 0xffffffffull);
  }
  template <class F>
  void AddSamples(uint32_t code, double length, F&& at) {
    const double steps = std::ceil(length / (cell_ / 2));
    if (!(steps <= kMaxSamples)) {
      big_.push_back(code);
      return;
    }
    const int64_t n = std::max<int64_t>(1, static_cast<int64_t>(steps));
    for (int64_t k = 0; k <= n; ++k) {
      double x, y;
      at(static_cast<double>(k) / static_cast<double>(n), x, y);
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      std::vector<uint32_t>& v = cells_[Pack(Key(x), Key(y))];
      if (v.empty() || v.back() != code) v.push_back(code);
    }
  }
  const corner::Drawing& d_;
  bool literal_;
  double cell_ = 1;
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
  std::vector<uint32_t> big_;
};

// Starts inside out, so the first point added sets all four sides and an untouched box is
// recognised by x2 < x1, with extent 0. Points with a NaN or infinite coordinate are skipped, as a
// single one would spoil the extent and every tolerance derived from it.
struct Box {
  double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
  void Add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    x1 = std::min(x1, x);
    y1 = std::min(y1, y);
    x2 = std::max(x2, x);
    y2 = std::max(y2, y);
  }
  double Extent() const { return x2 >= x1 ? std::max(x2 - x1, y2 - y1) : 0; }
};

Box DrawingBox(const corner::Drawing& d) {
  Box b;
  for (const auto& l : d.lines) {
    b.Add(l.x1, l.y1);
    b.Add(l.x2, l.y2);
  }
  for (const auto& c : d.circles) {
    const double r = std::fabs(c.r);
    b.Add(c.cx - r, c.cy - r);
    b.Add(c.cx + r, c.cy + r);
  }
  for (const auto& a : d.arcs) {
    // Takes the larger semi-axis in both directions, ignoring rotation and the arc's range. With r
    // = 10 and he = 0.5 the box is 20 by 20, so the extent may be larger than what is drawn, but
    // the whole ellipse fits.
    const double r = std::max(std::fabs(a.r), std::fabs(a.r * a.he));
    b.Add(a.cx - r, a.cy - r);
    b.Add(a.cx + r, a.cy + r);
  }
  return b;
}

// Open-end class of an end that stayed, from its verdict.
bool OpenClassOf(corner::EndVerdict v, EndClass& c) {
  // c is written only when the result is true; the caller must not read it otherwise.
  switch (v) {
    case corner::EndVerdict::SamePartner: c = EndClass::OpenSamePartner; return true;
    case corner::EndVerdict::SamePoint: c = EndClass::OpenSamePoint; return true;
    case corner::EndVerdict::Collapsed: c = EndClass::OpenCollapsed; return true;
    case corner::EndVerdict::BeyondLength: c = EndClass::OpenBeyondLength; return true;
    case corner::EndVerdict::Refused: c = EndClass::OpenRefused; return true;
    default: return false;
  }
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles inner quotes:
// a"b becomes "a""b".
std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

}  // namespace

// The names follow the enum's order. A new class needs an entry here, in kLook and in
// kEndClassCount, or the lookups shift or meet a null name.
const char* EndClassName(EndClass c) {
  static const char* const kNames[kEndClassCount] = {
      "rounding",
      "corner",
      "far partner",
      "unknown partner",
      "open: same partner at both ends",
      "open: same point at both ends",
      "open: the ends would coincide",
      "open: crossing beyond the length",
      "open: refused by the local rule",
  };
  const int i = static_cast<int>(c);
  return i >= 0 && i < kEndClassCount ? kNames[i] : "?";
}

// Rests on the moved classes standing first in the enum, with Unknown the last of them; a class
// inserted in the wrong half changes sides in all counts and pictures.
bool IsMoved(EndClass c) { return static_cast<int>(c) <= static_cast<int>(EndClass::Unknown); }

namespace {
struct ClassLook {
  const char* colour;
  int rank;
};
// A higher rank wins a shaded cell and is listed earlier. Four of the open classes share rank 3,
// so among them the row met first decides.
constexpr ClassLook kLook[kEndClassCount] = {
    {"#9e9e9e", 0},  // rounding
    {"#0a8f4f", 1},  // corner
    {"#e0218a", 5},  // far partner
    {"#7b1fa2", 2},  // unknown partner
    {"#2a6fdb", 3},  // open: same partner
    {"#1565c0", 3},  // open: same point
    {"#3949ab", 3},  // open: would coincide
    {"#00838f", 4},  // open: beyond the length
    {"#6d4c41", 3},  // open: refused
};
}  // namespace

const char* ClassColour(EndClass c) {
  const int i = static_cast<int>(c);
  return i >= 0 && i < kEndClassCount ? kLook[i].colour : "#000000";
}

int ClassRank(EndClass c) {
  const int i = static_cast<int>(c);
  return i >= 0 && i < kEndClassCount ? kLook[i].rank : 0;
}

size_t ClassCounts::Moved() const {
  size_t s = 0;
  for (int i = 0; i < kEndClassCount; ++i)
    if (IsMoved(static_cast<EndClass>(i))) s += n[i];
  return s;
}

// The exact complement of Moved, so each class is counted in one of the two sums and Total misses
// none.
size_t ClassCounts::Open() const {
  size_t s = 0;
  for (int i = 0; i < kEndClassCount; ++i)
    if (!IsMoved(static_cast<EndClass>(i))) s += n[i];
  return s;
}

MoveReport::MoveReport(MoveReportInput input) : in_(std::move(input)) { Classify(in_); }

MoveReport MoveReport::CountsOf(const MoveReportInput& input) {
  MoveReportInput kept;
  kept.length = input.length;
  kept.rule = input.rule;
  kept.drawingName = input.drawingName;
  kept.sparseOutcomes = input.sparseOutcomes || !input.outcomes.empty();  // known or not, as given
  kept.countsOnly = true;
  MoveReport report(std::move(kept));
  report.Classify(input);
  return report;
}

void MoveReport::Classify(const MoveReportInput& in) {
  Box box = DrawingBox(in.before);
  for (const corner::Move& m : in.moves) box.Add(m.newX, m.newY);
  extent_ = box.Extent();
  const double roundingBelow = kRoundingPart * extent_;
  const double onPartner = kOnPartnerPart * extent_;
  const double length = in.length;
  const bool literal = in.rule != "local";

  if (!in_.countsOnly) rows_.reserve(in.moves.size());
  std::unique_ptr<DrawnGrid> drawn;  // made at the first far partner
  // Per line, bit 0: its first end moved, bit 1: its second.
  std::vector<uint8_t> moved(in.sparseOutcomes ? in.before.lines.size() : in.outcomes.size());
  for (const corner::Move& m : in.moves) {
    EndRow r;
    r.line = m.line;
    r.end = m.end;
    r.oldX = m.oldX;
    r.oldY = m.oldY;
    r.newX = m.newX;
    r.newY = m.newY;
    r.dist = Dist(m.oldX, m.oldY, m.newX, m.newY);
    r.partnerKind = m.partnerKind;
    r.partnerIndex = m.partnerIndex;
    if (r.dist < roundingBelow) {
      r.cls = EndClass::Rounding;
    } else if (!PartnerExists(in.before, m.partnerKind, m.partnerIndex)) {
      r.cls = EndClass::Unknown;
    } else if (m.partnerKind == PartnerKind::Arc &&
               OnArcRange(in.before.arcs[static_cast<size_t>(m.partnerIndex)], m.newX, m.newY, literal)) {
      r.cls = EndClass::Corner;
    } else {
      const double d = PartnerDistance(in.before, literal, m.partnerKind, m.partnerIndex, m.newX, m.newY);
      r.cls = d <= length + onPartner ? EndClass::Corner : EndClass::FarPartner;
      // Far from its partner, the new point may still lie on something
      // else drawn (a line through the crossing): then it is a corner.
      if (r.cls == EndClass::FarPartner) {
        if (!drawn) drawn = std::make_unique<DrawnGrid>(in.before, literal, extent_);
        if (drawn->Passes(m.newX, m.newY, onPartner, m.line)) r.cls = EndClass::Corner;
      }
    }
    Keep(r);
    if (m.line >= 0 && static_cast<size_t>(m.line) < moved.size())
      moved[static_cast<size_t>(m.line)] |= static_cast<uint8_t>(1 << (m.end & 1));
  }

  // Ends that stayed although a partner lies within the length of them.
  for (size_t k = 0; k < in.outcomes.size(); ++k) {
    const corner::LineOutcome& o = in.outcomes[k];
    const size_t l = in.sparseOutcomes ? static_cast<size_t>(in.outcomeLines[k]) : k;
    if (l >= moved.size()) continue;
    for (int8_t e = 0; e < 2; ++e) {
      const corner::EndOutcome& eo = o.end[e];
      closed_ += eo.verdict == corner::EndVerdict::Closed;
      EndClass c;
      if ((moved[l] >> e & 1) || !OpenClassOf(eo.verdict, c)) continue;
      if (eo.kind == PartnerKind::None || !(eo.dist > kOnItsPoint)) continue;
      const double ex = e == 0 ? o.before.x1 : o.before.x2;
      const double ey = e == 0 ? o.before.y1 : o.before.y2;
      const bool near = eo.dist <= length + kOpenLengthSlack ||
                        PartnerDistance(in.before, literal, eo.kind, eo.index, ex, ey) <= length + onPartner;
      if (!near) continue;
      EndRow r;
      r.line = static_cast<int32_t>(l);
      r.end = e;
      r.oldX = ex;
      r.oldY = ey;
      r.newX = eo.x;
      r.newY = eo.y;
      r.dist = eo.dist;
      r.partnerKind = eo.kind;
      r.partnerIndex = eo.index;
      r.cls = c;
      Keep(r);
    }
  }
}

void MoveReport::Keep(const EndRow& r) {
  ++counts_.n[static_cast<int>(r.cls)];
  if (!in_.countsOnly) rows_.push_back(r);
}

// Rounding moves are part of the total compared with. The limit itself does not warn: 2 far
// partners of 10 moves stay silent, 3 of 10 warn.
bool MoveReport::FarPartnerWarning() const {
  const size_t moved = counts_.Moved();
  return moved > 0 &&
         static_cast<double>(counts_[EndClass::FarPartner]) > kFarPartnerWarnPart * static_cast<double>(moved);
}

// Works on a copy and applies the moves in order, so the last move of an end wins. A move naming a
// line outside the list is passed over.
corner::Drawing MoveReport::After() const {
  corner::Drawing d = in_.before;
  for (const corner::Move& m : in_.moves) {
    if (m.line < 0 || static_cast<size_t>(m.line) >= d.lines.size()) continue;
    corner::Segment& s = d.lines[static_cast<size_t>(m.line)];
    (m.end == 0 ? s.x1 : s.x2) = m.newX;
    (m.end == 0 ? s.y1 : s.y2) = m.newY;
  }
  return d;
}

const char* MoveReport::KindName(PartnerKind kind) {
  switch (kind) {
    case PartnerKind::Line: return "line";
    case PartnerKind::Circle: return "circle";
    case PartnerKind::Arc: return "arc";
    case PartnerKind::None: break;
  }
  return "";
}

const char* MoveReport::EndName(int8_t end) { return end == 0 ? "first" : "second"; }

EntityName MoveReport::Name(PartnerKind kind, int32_t index) const {
  if (index < 0 || kind == PartnerKind::None) return {};
  if (in_.names) return in_.names(kind, index);
  return {KindName(kind), "", static_cast<uint64_t>(index) + 1};
}

std::string MoveReport::Label(PartnerKind kind, int32_t index) const {
  const EntityName n = Name(kind, index);
  if (n.kind.empty() && n.handle.empty() && n.line == 0) return "";
  return n.kind + " " + (n.handle.empty() ? std::to_string(n.line) : n.handle);
}

std::string MoveReport::Csv() const {
  std::string s =
      "entity_kind,entity_handle,entity_line,end,old_x,old_y,new_x,new_y,distance,partner_kind,"
      "partner_handle,partner_line,class\n";
  s.reserve(rows_.size() * 120 + s.size());
  auto name = [&s](const EntityName& n) {
    s += CsvField(n.kind);
    s += ',';
    s += CsvField(n.handle);
    s += ',';
    if (n.line) s += std::to_string(n.line);
  };
  for (const EndRow& r : rows_) {
    name(Name(PartnerKind::Line, r.line));
    s += r.end == 0 ? ",1" : ",2";
    for (double v : {r.oldX, r.oldY, r.newX, r.newY, r.dist}) {
      s += ',';
      s += Exact(v);
    }
    s += ',';
    name(Name(r.partnerKind, r.partnerIndex));
    s += ',';
    s += EndClassName(r.cls);
    s += '\n';
  }
  return s;
}

std::vector<std::string> MoveReport::CountLines() const {
  std::vector<std::string> out;
  out.push_back("moved ends: " + std::to_string(counts_.Moved()));
  for (EndClass c : {EndClass::Rounding, EndClass::Corner, EndClass::FarPartner, EndClass::Unknown})
    if (c != EndClass::Unknown || counts_[c] > 0)
      out.push_back("  " + std::string(EndClassName(c)) + ": " + std::to_string(counts_[c]));
  if (!OutcomesKnown() && counts_.Open() == 0) {
    out.push_back("ends left open near a partner: not known (no outcome of the search per line)");
    if (FarPartnerWarning()) out.push_back("warning: " + std::string(kFarPartnerWarning));
    return out;
  }
  out.push_back("ends left open near a partner: " + std::to_string(counts_.Open()));
  // Each reason the run's rule can give, also when none; another only when
  // present (the local rule keeps an end only by its own guards).
  const bool local = in_.rule == "local";
  for (int i = 0; i < kEndClassCount; ++i) {
    const auto c = static_cast<EndClass>(i);
    if (!IsMoved(c) && (counts_[c] > 0 || (c == EndClass::OpenRefused) == local))
      out.push_back("  " + std::string(EndClassName(c)) + ": " + std::to_string(counts_[c]));
  }
  if (closed_ > 0) out.push_back("ends already closed: " + std::to_string(closed_));
  if (FarPartnerWarning()) out.push_back("warning: " + std::string(kFarPartnerWarning));
  return out;
}

std::string MoveReport::CountsLine() const {
  constexpr std::string_view kOpenPrefix = "open: ";
  std::string s = "moved ends: " + std::to_string(counts_.Moved()) + " (";
  bool first = true;
  for (EndClass c : {EndClass::Rounding, EndClass::Corner, EndClass::FarPartner, EndClass::Unknown}) {
    if (c == EndClass::Unknown && counts_[c] == 0) continue;
    s += (first ? "" : ", ") + std::string(EndClassName(c)) + " " + std::to_string(counts_[c]);
    first = false;
  }
  s += ")";
  if (!OutcomesKnown() && counts_.Open() == 0) return s;
  s += "; left open near a partner: " + std::to_string(counts_.Open());
  first = true;
  for (int i = 0; i < kEndClassCount; ++i) {
    const auto c = static_cast<EndClass>(i);
    if (IsMoved(c) || counts_[c] == 0) continue;
    std::string_view name = EndClassName(c);
    if (name.substr(0, kOpenPrefix.size()) == kOpenPrefix) name.remove_prefix(kOpenPrefix.size());
    s += (first ? " (" : ", ") + std::string(name) + " " + std::to_string(counts_[c]);
    first = false;
  }
  if (!first) s += ")";
  if (closed_ > 0) s += "; already closed: " + std::to_string(closed_);
  return s;
}

std::vector<std::string> MoveReport::ListLines(size_t maxListed, const std::string& csvName) const {
  std::vector<std::string> out;
  std::vector<size_t> order(rows_.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
    return ClassRank(rows_[a].cls) > ClassRank(rows_[b].cls);
  });
  const size_t n = std::min(maxListed, rows_.size());
  for (size_t k = 0; k < n; ++k) {
    const EndRow& r = rows_[order[k]];
    std::string s = "  " + Label(PartnerKind::Line, r.line) + " " + EndName(r.end) + " end: " +
                    Point(r.oldX, r.oldY) + (IsMoved(r.cls) ? " -> " : " stays, crossing ") +
                    Point(r.newX, r.newY) + ", " + Short(r.dist);
    if (r.partnerKind != PartnerKind::None)
      s += ", " + Label(r.partnerKind, r.partnerIndex);
    s += " [" + std::string(EndClassName(r.cls)) + "]";
    out.push_back(s);
  }
  if (rows_.size() > n)
    out.push_back("  ... and " + std::to_string(rows_.size() - n) + " more: every row is in " + csvName);
  return out;
}

}  // namespace view
