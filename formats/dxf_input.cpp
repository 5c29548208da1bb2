#include "formats/dxf_input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "formats/dxf_groups.h"
#include "math/exact_math.h"

namespace formats {
namespace {

using dxf::Group;

constexpr double kPi = 3.14159265358979323846;
// Deepest nesting of block references followed (a deeper one is left out).
constexpr int kMaxNesting = 64;
// What the entities that block references expand to may cost: this many
// bytes per byte of the file plus a fixed allowance. The expansion is counted
// before it is built, and a drawing whose references expand to more is
// refused rather than filling the memory or running for ever.
constexpr int64_t kBlockBytesPerFileByte = 40;
constexpr int64_t kBlockBytesFixed = 8 << 20;
// What one expanded entity (a segment, an arc, an array cell) costs through
// the whole run: the engine's arrays, the search's index, the copies the
// report classifies against (measured: some 310 bytes).
constexpr int64_t kBytesPerBlockEntity = 320;
// Expansion counts saturate here (no overflow on any nesting of arrays).
constexpr int64_t kCountCap = int64_t{1} << 60;
// An extrusion within this of (0, 0, 1) or (0, 0, -1) lies in the drawing
// plane (the latter mirrored); any other leaves the plane.
constexpr double kPlaneTolerance = 1e-12;
// A LINE's ends are world points whatever its extrusion: it lies in the
// drawing's plane when their heights differ by at most this times (1 + its
// length in the plane).
constexpr double kSameHeight = 1e-12;

// ---------------------------------------------------------------------------
// Plane transforms: x' = a x + b y + e, y' = c x + d y + f.

struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool identity = true;

  void Apply(double x, double y, double& ox, double& oy) const {
    if (identity) {
      ox = x, oy = y;
      return;
    }
    ox = a * x + b * y + e;
    oy = c * x + d * y + f;
  }
  void ApplyVector(double x, double y, double& ox, double& oy) const {
    if (identity) {
      ox = x, oy = y;
      return;
    }
    ox = a * x + b * y;
    oy = c * x + d * y;
  }
  // This transform after `inner`.
  Affine After(const Affine& inner) const {
    if (identity) return inner;
    if (inner.identity) return *this;
    Affine r;
    r.identity = false;
    r.a = a * inner.a + b * inner.c;
    r.b = a * inner.b + b * inner.d;
    r.c = c * inner.a + d * inner.c;
    r.d = c * inner.b + d * inner.d;
    r.e = a * inner.e + b * inner.f + e;
    r.f = c * inner.e + d * inner.f + f;
    return r;
  }
  static Affine Mirror() {
    Affine m;
    m.identity = false;
    m.a = -1;
    return m;
  }
  static Affine Translate(double x, double y) {
    Affine m;
    m.identity = x == 0 && y == 0;
    m.e = x, m.f = y;
    return m;
  }
  static Affine RotateScale(double degrees, double sx, double sy) {
    Affine m;
    if (degrees == 0 && sx == 1 && sy == 1) return m;
    m.identity = false;
    const double r = degrees * kPi / 180;
    const double co = degrees == 0 ? 1 : math::ExactCos(r), si = degrees == 0 ? 0 : math::ExactSin(r);
    m.a = co * sx, m.b = -si * sy, m.c = si * sx, m.d = co * sy;
    return m;
  }
};

// ---------------------------------------------------------------------------
// Shapes in an entity's own coordinates, before any block transform.

// A circle, arc or elliptic arc: point(t) = centre + cos(t) p + sin(t) q,
// t in degrees from t0 to t1 counter-clockwise (full: the whole curve).
struct Conic {
  double cx = 0, cy = 0, px = 0, py = 0, qx = 0, qy = 0, t0 = 0, t1 = 360;
  bool full = true;
  bool circular = true;  // q is p turned by 90 degrees (a circle's arc)
  double ratio = 1;      // |q| / |p| for an ellipse with q = ratio x p turned
};

enum class Kind : uint8_t { Line, Circle, Arc, Ellipse, LwPolyline, Polyline, Insert };
const char* const kKindNames[] = {"LINE", "CIRCLE", "ARC", "ELLIPSE", "LWPOLYLINE", "POLYLINE", "INSERT"};

// The value of a coordinate in the file: where its number is and what it read.
struct ValueRef {
  uint64_t offset = 0;  // of the number's first character
  uint32_t length = 0;
  double value = 0;
};
struct PointRef {
  ValueRef x, y;
  bool mirrored = false;  // the file holds -x (object coordinates of a mirrored extrusion)
};

// Where an end that may move has its two numbers, packed for the millions of
// them: offset << 16 | length << 1 | mirrored (in x). Their values are read
// again from the file when it is written.
constexpr uint32_t kMaxNumberLength = 0x7FFF;  // longer number texts are not rewritten (the end stays)
struct EndAt {
  uint64_t x = 0, y = 0;
};
EndAt Pack(const PointRef& p) {
  return {p.x.offset << 16 | uint64_t{p.x.length} << 1 | (p.mirrored ? 1 : 0), p.y.offset << 16 | uint64_t{p.y.length} << 1};
}
ValueRef Unpacked(uint64_t packed) { return {packed >> 16, static_cast<uint32_t>((packed >> 1) & kMaxNumberLength), 0}; }

// Which of two ends may move: bit 0 the first, bit 1 the second, when the
// file holds both of its numbers (a missing group reads as 0, and a value
// that is not there cannot be rewritten in place).
bool Holds(const ValueRef& v) { return v.length > 0 && v.length <= kMaxNumberLength; }
uint8_t Written(const PointRef& a, const PointRef& b) {
  return static_cast<uint8_t>((Holds(a.x) && Holds(a.y) ? 1 : 0) | (Holds(b.x) && Holds(b.y) ? 2 : 0));
}

struct Vertex {
  double x = 0, y = 0, bulge = 0;
  PointRef ref;
};

// One block item (or top-level entity) reduced to what the search needs.
struct Item {
  Kind kind;
  std::string_view layer;
  uint64_t line;           // where the entity begins in the file
  std::string_view handle;
  bool mirrored = false;   // extrusion (0, 0, -1)
  // LINE
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, z1 = 0, z2 = 0;
  PointRef ends[2];
  // CIRCLE, ARC, ELLIPSE
  Conic conic;
  // LWPOLYLINE, POLYLINE
  std::vector<Vertex> vertices;
  bool closed = false, fitted = false, flat = true;
  // INSERT
  std::string_view block;
  double ix = 0, iy = 0, sx = 1, sy = 1, rotation = 0, colStep = 0, rowStep = 0;
  int64_t cols = 1, rows = 1;
};

// The starts of block names (without case) that writers give the blocks of
// the spaces, dimensions (*D), hatches (*X) and tables (*T): their lines are
// drawn by the program, never cornered.
constexpr std::string_view kGeneratedBlocks[] = {"*MODEL_SPACE", "*PAPER_SPACE", "*D", "*X", "*T"};

struct Block {
  std::string_view name;
  double bx = 0, by = 0;
  std::vector<Item> items;
  bool visiting = false;
  int64_t expansion = -1;  // entities one reference expands to (-1: not counted yet)
  uint64_t line = 0;       // of its BLOCK
  int64_t flags = 0;       // group 70: 4 and 8 mark a reference to another file
};

// a * b and a + b, saturating at kCountCap (both non-negative).
int64_t CapMul(int64_t a, int64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kCountCap / b ? kCountCap : std::min(kCountCap, a * b);
}
int64_t CapAdd(int64_t a, int64_t b) { return std::min(kCountCap, a + b); }

// The cells of an array reference (one for a plain INSERT).
int64_t Cells(const Item& insert) {
  return CapMul(std::max<int64_t>(1, insert.cols), std::max<int64_t>(1, insert.rows));
}

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}

std::string_view Trimmed(std::string_view v) { return dxf::NumberText(v); }

// A layer filter: empty matches everything; names compare without case.
class LayerSet {
 public:
  explicit LayerSet(const std::vector<std::string>& names) {
    for (const std::string& n : names) names_.push_back(Upper(n));
  }
  bool Has(std::string_view layer) const {
    if (names_.empty()) return true;
    const std::string u = Upper(layer);
    return std::find(names_.begin(), names_.end(), u) != names_.end();
  }

 private:
  std::vector<std::string> names_;
};

// ---------------------------------------------------------------------------
// The input.

// One block definition's lines, moving against the block's own entities (its
// nested references expanded), in the block's coordinates.
class BlockPart : public CornerInput {
 public:
  std::string format;
  std::vector<EntityLabel> labels;          // per line of `drawing`
  std::vector<int32_t> movable;             // per line: its index in `refs`, or -1
  std::vector<std::array<EndAt, 2>> refs;

  std::string Format() const override { return format; }
  EntityLabel LineLabel(int32_t line) const override { return labels[static_cast<size_t>(line)]; }
  EntityLabel PartnerLabel(corner::PartnerKind kind, int32_t index) const override {
    if (kind == corner::PartnerKind::Line && index >= 0 && static_cast<size_t>(index) < labels.size())
      return labels[static_cast<size_t>(index)];
    return {};
  }
  bool Render(const std::vector<corner::Move>&, std::string&, std::string& error) override {
    error = "internal: a block is written with its drawing";
    return false;
  }
};

class DxfInput : public CornerInput {
 public:
  DxfInput(const std::string& bytes, const ReadOptions& options)
      : bytes_(bytes), options_(options), moving_(options.layers), partners_(options.partnerLayers),
        checkLayers_(!options.layers.empty() || !options.partnerLayers.empty() || !options.markLayer.empty()) {}

  bool Read(std::string& error);

  std::string Format() const override { return version_.empty() ? "DXF" : "DXF " + version_; }

  EntityLabel LineLabel(int32_t line) const override {
    return Label(lineSource_[static_cast<size_t>(line)]);
  }
  uint64_t LineEntity(int32_t line) const override { return lineSource_[static_cast<size_t>(line)]; }
  EntityLabel PartnerLabel(corner::PartnerKind kind, int32_t index) const override {
    const std::vector<uint32_t>& s = kind == corner::PartnerKind::Line     ? lineSource_
                                     : kind == corner::PartnerKind::Circle ? circleSource_
                                                                           : arcSource_;
    if (index < 0 || static_cast<size_t>(index) >= s.size()) return {};
    return Label(s[static_cast<size_t>(index)]);
  }

  bool Render(const std::vector<corner::Move>& moves, std::string& out, std::string& error) override;
  bool PrepareRender(const std::vector<corner::Move>& moves, std::string& error) override {
    return Prepare(moves, error);
  }
  void RenderPieces(const std::vector<corner::Move>& moves, const PieceSink& piece) override {
    Pieces(moves, piece);
  }
  bool TakesWrittenMoves() const override { return true; }
  bool PrepareWritten(const std::vector<WrittenMove>& moves, std::string& error) override {
    return Prepare(moves, error);
  }
  void RenderWrittenPieces(const std::vector<WrittenMove>& moves, const PieceSink& piece) override {
    Pieces(moves, piece);
  }

  std::string OptionError() const override { return optionError_; }
  bool AddMarks(const std::vector<Mark>& marks, double radius, std::string& error) override;

  size_t PartCount() const override { return parts_.size(); }
  CornerInput& Part(size_t k) override { return *parts_[k]; }
  void AddPartMoves(size_t k, const std::vector<corner::Move>& moves) override {
    const BlockPart& part = *parts_[k];
    for (const corner::Move& m : moves) {
      const int32_t at = part.movable[static_cast<size_t>(m.line)];
      if (at >= 0) {
        const EndAt& e = part.refs[static_cast<size_t>(at)][static_cast<size_t>(m.end)];
        partMoves_.push_back({Unpack(e), m.newX, m.newY});
      }
    }
  }

  std::vector<std::string> Notes() const override {
    std::vector<std::string> notes;
    if (strayEndsec_) {
      notes.push_back("line " + std::to_string(strayEndsec_) +
                      ": an ENDSEC inside the HEADER section (as older DXF writers put it) was read past");
    }
    if (blockLines_ && !options_.blocks) {
      notes.push_back(std::to_string(blockLines_) + (blockLines_ == 1 ? " line sits" : " lines sit") +
                      " in block definitions, left as drawn; --blocks corners them too");
    }
    if (generatedLines_) {
      notes.push_back(std::to_string(generatedLines_) +
                      (generatedLines_ == 1 ? " line" : " lines") +
                      " of dimensions, hatches and tables (their anonymous blocks) left as drawn");
    }
    if (offPlaneLines_) {
      notes.push_back(std::to_string(offPlaneLines_) +
                      (offPlaneLines_ == 1 ? " line not in the drawing's plane, left as it is"
                                           : " lines not in the drawing's plane, left as they are"));
    }
    return notes;
  }

 private:
  // The file's entity behind a source: its line, and where its handle is
  // in handles_ << 16 | the handle's length (at most 255) << 8 | its kind.
  // Labels need no byte of the file: it may be gone once written.
  struct Source {
    uint64_t line;
    uint64_t packed;
  };
  Source MakeSource(Kind kind, uint64_t line, std::string_view handle) {
    handle = handle.substr(0, 255);
    const uint64_t at = handles_.size();
    handles_ += handle;
    return {line, at << 16 | uint64_t{handle.size()} << 8 | static_cast<uint64_t>(kind)};
  }
  EntityLabel Label(uint32_t source) const {
    const Source& s = sources_[source];
    return {kKindNames[s.packed & 0xFF], handles_.substr(s.packed >> 16, (s.packed >> 8) & 0xFF), s.line};
  }
  // An end's numbers as they are in the file, with their values.
  PointRef Unpack(const EndAt& e) const {
    PointRef p;
    p.x = Unpacked(e.x), p.y = Unpacked(e.y);
    p.mirrored = e.x & 1;
    dxf::ParseReal(std::string_view(bytes_).substr(p.x.offset, p.x.length), p.x.value);
    dxf::ParseReal(std::string_view(bytes_).substr(p.y.offset, p.y.length), p.y.value);
    return p;
  }

  bool Fail(uint64_t line, const std::string& what, std::string& error) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  }

  // Reading: the walk through the file's sections, one entity's groups.
  struct Walk;
  struct EntityGroups;
  bool OnGroup(Walk& w, const Group& g, std::string& error);
  bool OnEntityStart(Walk& w, const Group& g, std::string& error);
  bool FinishEntity(Walk& w, std::string& error);
  bool ReadBlockHeader(Walk& w, std::string& error);
  bool ReadVertex(Walk& w, std::string& error);
  void FinishPolyline(Walk& w);
  bool ReadEntity(const std::vector<Group>& groups, bool inBlock, Item& item, bool& use, std::string& error);
  bool ReadGroup(const Group& g, Item& item, EntityGroups& e, std::string& error);
  bool Complete(Item& item, const EntityGroups& e);
  bool Number(const Group& g, double& v, std::string& error);
  bool Integer(const Group& g, int64_t& v, std::string& error);
  bool Ref(const Group& g, ValueRef& r, std::string& error);

  // Emitting into the engine's arrays.
  void EmitTopLevel(const Item& item, uint32_t source, uint64_t ordinal);
  void EmitItem(const Item& item, const Affine& t, std::string_view layer, uint32_t source,
                uint64_t order, int64_t& sub, int depth);
  int32_t AddSegment(double x1, double y1, double x2, double y2, bool partner, uint8_t freeEnds,
                     uint32_t source, uint64_t order);
  void AddConic(const Conic& k, const Affine& t, bool partner, uint32_t source, uint64_t order);
  void EmitPolyline(const Item& item, const Affine& t, bool partner, bool moves, uint32_t source,
                    uint64_t order, int64_t& sub);
  Block* FindBlock(std::string_view name);
  int64_t Expansion(Block& block);
  bool CheckExpansion(const Walk& w, std::string& error);

  const std::string& bytes_;
  ReadOptions options_;
  LayerSet moving_, partners_;
  std::string version_;
  std::vector<Block> blocks_;
  std::unordered_map<std::string, size_t> blockIndex_;
  std::vector<Source> sources_;
  std::string handles_;  // the sources' handles, one after another
  std::vector<uint32_t> lineSource_, circleSource_, arcSource_;
  // For each line whose ends may move: the values of its two ends.
  std::vector<int32_t> movable_;
  std::vector<std::array<EndAt, 2>> movableRefs_;
  int64_t blockPartners_ = 0;
  // The most entities the references may expand to, for the file's size.
  int64_t blockLimit_ = (kBlockBytesPerFileByte * static_cast<int64_t>(bytes_.size()) + kBlockBytesFixed) /
                        kBytesPerBlockEntity;
  bool tooManyBlockPartners_ = false;
  // The drawing's layers (its layer table, then those entities name), kept
  // when layers are chosen, to tell an unknown name.
  bool checkLayers_ = false;
  std::vector<std::string_view> layerNames_;
  std::unordered_set<std::string> layerKeys_;
  std::string_view lastLayer_;
  void NoteLayer(std::string_view name) {
    if (name == lastLayer_) return;
    lastLayer_ = name;
    if (layerKeys_.insert(Upper(name)).second) layerNames_.push_back(name);
  }
  bool CheckLayers(std::string& error) const;
  int64_t offPlaneLines_ = 0;  // model-space LINEs whose ends differ in height
  std::string optionError_;   // a layer chosen that the drawing does not have
  // Blocks: the lines of block definitions that may move, the definitions
  // as drawings of their own (with `blocks`) and the moves made in them.
  int64_t blockLines_ = 0, generatedLines_ = 0;
  // Where marks go (--mark-layer): the end of the ENTITIES section and of the
  // LAYER table, the handle seed, the owner of model-space entities and the
  // LAYER table's handle and entry count; and the marks' texts once added.
  uint64_t entitiesEnd_ = 0, layerTableEnd_ = 0;
  ValueRef handSeed_, layerCount_;
  std::string_view handSeedText_, modelOwner_, layerTableHandle_, layerCountText_;
  std::string markEntities_, markLayerEntry_, newHandSeed_, newLayerCount_;
  bool CheckMarkLayer(std::string& error) const;
  std::vector<std::unique_ptr<BlockPart>> parts_;
  struct PartMove {
    PointRef at;
    double x, y;
  };
  std::vector<PartMove> partMoves_;
  // The rendering prepared: the moves written straight from the list (in
  // file order), and the other rewrites as patches with their texts.
  struct Patch {
    uint64_t offset;  // in the input
    uint64_t length;  // of the old text
    size_t text;      // the new text's start in patchTexts_
    size_t textLength;
  };
  bool streamMoves_ = true;
  std::vector<Patch> patches_;
  std::string patchTexts_;
  // The writing, for whole moves and their written form alike (it reads
  // only a move's line, end and new point).
  template <class M>
  bool Prepare(const std::vector<M>& moves, std::string& error);
  template <class M>
  void Pieces(const std::vector<M>& moves, const PieceSink& piece);
  PointRef EndRef(int32_t line, int8_t end) const;
  // Blocks whose lines --blocks corners: those drawn in this file, but not
  // the spaces and the anonymous blocks that writers make of dimensions,
  // hatches and tables (kGeneratedBlocks), nor another file's.
  static bool Corners(const Block& block) { return !block.name.empty() && !Generated(block) && !(block.flags & (4 | 8)); }
  static bool Generated(const Block& block) {
    const std::string name = Upper(block.name);
    return std::any_of(std::begin(kGeneratedBlocks), std::end(kGeneratedBlocks),
                       [&](std::string_view prefix) { return name.compare(0, prefix.size(), prefix) == 0; });
  }
  // A LINE of a block that may move (its layer chosen, its numbers written).
  bool MovingBlockLine(const Item& item) const {
    return item.kind == Kind::Line && moving_.Has(item.layer) && Written(item.ends[0], item.ends[1]);
  }
  bool HasMovingLine(const Block& block) const {
    return Corners(block) && std::any_of(block.items.begin(), block.items.end(),
                                         [&](const Item& i) { return MovingBlockLine(i); });
  }
  std::unique_ptr<BlockPart> BuildPart(Block& block);
  uint64_t strayEndsec_ = 0;   // the line of an ENDSEC inside the HEADER read past (0: none)
};

bool DxfInput::Number(const Group& g, double& v, std::string& error) {
  if (dxf::ParseReal(g.value, v) && std::isfinite(v)) return true;
  return Fail(g.line + 1, "group " + std::to_string(g.code) + " needs a number, not \"" +
                              std::string(Trimmed(g.value).substr(0, 40)) + "\"",
              error);
}

bool DxfInput::Integer(const Group& g, int64_t& v, std::string& error) {
  if (dxf::ParseInt(g.value, v)) return true;
  double d;
  // Some writers give integer groups a decimal point.
  if (dxf::ParseReal(g.value, d) && d == std::trunc(d) && std::fabs(d) < 9e15) {
    v = static_cast<int64_t>(d);
    return true;
  }
  return Fail(g.line + 1, "group " + std::to_string(g.code) + " needs an integer, not \"" +
                              std::string(Trimmed(g.value).substr(0, 40)) + "\"",
              error);
}

// What an entity's groups say beyond its item: extrusion, visibility, space,
// and the numbers that the item takes in another form.
struct DxfInput::EntityGroups {
  double nx = 0, ny = 0, nz = 1;                       // extrusion
  bool invisible = false, paper = false;
  double r = 0, sa = 0, ea = 360;                      // CIRCLE, ARC
  double mx = 0, my = 0, ratio = 1, t0 = 0, t1 = 2 * kPi;  // ELLIPSE
  int64_t flags = 0;                                   // polylines
};

// Where the walk through the file is, and what it carries between groups.
struct DxfInput::Walk {
  enum class Where { Top, SectionName, Header, Tables, Blocks, Entities, Other } where = Where::Top;
  std::vector<Group> groups;  // the current entity's groups
  Item item;
  Block* block = nullptr;     // the block being read (BLOCKS section)
  bool inBlockHeader = false;
  bool seenEof = false;
  std::string_view headerVariable;
  uint64_t headerEndsec = 0;  // the line of the HEADER's ENDSEC while nothing followed it yet
  bool inLayerEntry = false;  // TABLES: the groups of a LAYER table entry
  bool inTableHeader = false; // TABLES: the groups of a TABLE, before its entries
  bool inLayerTable = false;  // TABLES: within the LAYER table
  struct Insert {
    Item item;
    uint32_t source;
    uint64_t ordinal;
  };
  std::vector<Insert> inserts;  // top-level references, expanded at the end
  uint64_t ordinal = 0;         // of the next top-level entity
  // A POLYLINE whose VERTEX entities follow.
  Item polyline;
  bool inPolyline = false, polylineUsed = false, polylineInBlock = false;
  uint32_t polylineSource = 0;
  uint64_t polylineOrdinal = 0;
  bool InEntities() const { return where == Where::Entities || where == Where::Blocks; }
};

bool DxfInput::Ref(const Group& g, ValueRef& r, std::string& error) {
  if (!Number(g, r.value, error)) return false;
  size_t lead;
  const std::string_view t = dxf::NumberText(g.value, &lead);
  r.offset = g.valueOffset + lead;
  r.length = static_cast<uint32_t>(t.size());
  return true;
}

// The kinds of entity the search looks at.
constexpr std::pair<std::string_view, Kind> kKinds[] = {
    {"LINE", Kind::Line},       {"CIRCLE", Kind::Circle},         {"ARC", Kind::Arc},
    {"ELLIPSE", Kind::Ellipse}, {"LWPOLYLINE", Kind::LwPolyline}, {"POLYLINE", Kind::Polyline},
    {"INSERT", Kind::Insert}};

// Turns the groups of one entity (its "0" group first) into an item; `use`
// false for entities the search does not look at (a model-space LINE that
// leaves the drawing's plane is counted for the summary).
bool DxfInput::ReadEntity(const std::vector<Group>& groups, bool inBlock, Item& item, bool& use,
                          std::string& error) {
  use = false;
  const std::string_view type = Trimmed(groups[0].value);
  const auto known = std::find_if(std::begin(kKinds), std::end(kKinds),
                                  [&](const auto& k) { return k.first == type; });
  if (known == std::end(kKinds)) return true;
  item = Item{};
  item.kind = known->second;
  item.line = groups[0].line;
  item.layer = "0";
  EntityGroups e;
  for (size_t k = 1; k < groups.size(); ++k) {
    if (groups[k].code >= 1000) break;  // extended data: the application's, not the entity's
    if (!ReadGroup(groups[k], item, e, error)) return false;
  }
  if (e.invisible || e.paper) return true;
  if (item.kind == Kind::Line) {
    // Its extrusion says nothing about where its ends are.
    use = Complete(item, e);
    const double dx = item.x2 - item.x1, dy = item.y2 - item.y1;
    if (std::fabs(item.z2 - item.z1) > kSameHeight * (1 + std::sqrt(dx * dx + dy * dy))) {
      use = false;
      offPlaneLines_ += !inBlock;
    }
    return true;
  }
  const bool plane = std::fabs(e.nx) <= kPlaneTolerance && std::fabs(e.ny) <= kPlaneTolerance &&
                     std::fabs(std::fabs(e.nz) - 1) <= kPlaneTolerance;
  if (!plane) {
    ++counts.skipped;
    return true;
  }
  item.mirrored = e.nz < 0;
  use = Complete(item, e);
  return true;
}

// One group of an entity: the groups every entity has, then its kind's own.
bool DxfInput::ReadGroup(const Group& g, Item& item, EntityGroups& e, std::string& error) {
  int64_t iv;
  switch (g.code) {
    case 5: item.handle = Trimmed(g.value); return true;
    case 8: item.layer = Trimmed(g.value); return true;
    case 60: if (!Integer(g, iv, error)) return false; e.invisible = iv == 1; return true;
    case 67: if (!Integer(g, iv, error)) return false; e.paper = iv == 1; return true;
    case 210: return Number(g, e.nx, error);
    case 220: return Number(g, e.ny, error);
    case 230: return Number(g, e.nz, error);
    default: break;
  }
  switch (item.kind) {
    case Kind::Line:
      if (g.code == 10) return Ref(g, item.ends[0].x, error);
      if (g.code == 20) return Ref(g, item.ends[0].y, error);
      if (g.code == 30) return Number(g, item.z1, error);
      if (g.code == 11) return Ref(g, item.ends[1].x, error);
      if (g.code == 21) return Ref(g, item.ends[1].y, error);
      if (g.code == 31) return Number(g, item.z2, error);
      return true;
    case Kind::Circle:
    case Kind::Arc:
    case Kind::Ellipse:
      if (g.code == 10) return Number(g, item.conic.cx, error);
      if (g.code == 20) return Number(g, item.conic.cy, error);
      if (g.code == 11) return Number(g, e.mx, error);
      if (g.code == 21) return Number(g, e.my, error);
      if (g.code == 40) return Number(g, item.kind == Kind::Ellipse ? e.ratio : e.r, error);
      if (g.code == 41 && item.kind == Kind::Ellipse) return Number(g, e.t0, error);
      if (g.code == 42 && item.kind == Kind::Ellipse) return Number(g, e.t1, error);
      if (g.code == 50) return Number(g, e.sa, error);
      if (g.code == 51) return Number(g, e.ea, error);
      return true;
    case Kind::LwPolyline:
      // Each 10 group begins a vertex; its 20 and 42 (bulge) groups follow.
      if (g.code == 70) return Integer(g, e.flags, error);
      if (g.code == 10) {
        item.vertices.emplace_back();
        if (!Ref(g, item.vertices.back().ref.x, error)) return false;
        item.vertices.back().x = item.vertices.back().ref.x.value;
        return true;
      }
      if (item.vertices.empty()) return true;
      if (g.code == 20) {
        if (!Ref(g, item.vertices.back().ref.y, error)) return false;
        item.vertices.back().y = item.vertices.back().ref.y.value;
        return true;
      }
      if (g.code == 42) return Number(g, item.vertices.back().bulge, error);
      return true;
    case Kind::Polyline:
      if (g.code == 70) return Integer(g, e.flags, error);
      return true;
    case Kind::Insert:
      if (g.code == 2) item.block = Trimmed(g.value);
      if (g.code == 10) return Number(g, item.ix, error);
      if (g.code == 20) return Number(g, item.iy, error);
      if (g.code == 41) return Number(g, item.sx, error);
      if (g.code == 42) return Number(g, item.sy, error);
      if (g.code == 50) return Number(g, item.rotation, error);
      if (g.code == 70) return Integer(g, item.cols, error);
      if (g.code == 71) return Integer(g, item.rows, error);
      if (g.code == 44) return Number(g, item.colStep, error);
      if (g.code == 45) return Number(g, item.rowStep, error);
      return true;
  }
  return true;
}

// The item made whole from its groups; false when the search has no use for it.
bool DxfInput::Complete(Item& item, const EntityGroups& e) {
  switch (item.kind) {
    case Kind::Line:
      item.x1 = item.ends[0].x.value, item.y1 = item.ends[0].y.value;
      item.x2 = item.ends[1].x.value, item.y2 = item.ends[1].y.value;
      return true;
    case Kind::Circle:
    case Kind::Arc: {
      Conic& c = item.conic;
      if (!(e.r > 0)) {
        ++counts.skipped;
        return false;
      }
      c.px = e.r, c.py = 0, c.qx = 0, c.qy = e.r;
      c.full = item.kind == Kind::Circle;
      c.t0 = e.sa, c.t1 = e.ea;
      return true;
    }
    case Kind::Ellipse: {
      Conic& c = item.conic;
      if (!(e.ratio > 0) || (e.mx == 0 && e.my == 0)) {
        ++counts.skipped;
        return false;
      }
      c.px = e.mx, c.py = e.my;
      c.qx = -e.my * e.ratio, c.qy = e.mx * e.ratio;
      c.circular = false;
      c.ratio = e.ratio;
      c.t0 = e.t0 * 180 / kPi;
      c.t1 = e.t1 * 180 / kPi;
      c.full = std::fabs(e.t1 - e.t0) >= 2 * kPi || e.t1 == e.t0;
      if (c.full) c.t0 = 0, c.t1 = 360;
      // An ellipse's centre and axis are in world coordinates; only its
      // parameter runs the other way under a mirrored extrusion.
      if (item.mirrored) {
        c.qx = -c.qx, c.qy = -c.qy;
        item.mirrored = false;
      }
      return true;
    }
    case Kind::LwPolyline:
    case Kind::Polyline:
      item.closed = e.flags & 1;
      item.fitted = e.flags & 6;
      item.flat = !(e.flags & 8);  // a 3D polyline's vertices are world points
      if (e.flags & (16 | 64)) return false;  // meshes and polyface meshes
      if (!item.flat) item.mirrored = false;
      for (Vertex& v : item.vertices) v.ref.mirrored = item.mirrored;
      return true;
    case Kind::Insert:
      return !item.block.empty();
  }
  return false;
}

// The entities one reference of `block` expands to, as EmitItem counts them
// (an array cell costs one too); a block inside itself adds nothing (it is
// left out). Counted once per block, without building anything.
int64_t DxfInput::Expansion(Block& block) {
  if (block.expansion >= 0) return block.expansion;
  if (block.visiting) return 0;
  block.visiting = true;
  int64_t n = 0;
  for (const Item& item : block.items) {
    if (item.kind == Kind::LwPolyline || item.kind == Kind::Polyline) {
      n = CapAdd(n, static_cast<int64_t>(item.vertices.size()));
    } else if (item.kind == Kind::Insert) {
      Block* inner = FindBlock(item.block);
      if (inner) n = CapAdd(n, CapMul(Cells(item), CapAdd(1, Expansion(*inner))));
    } else {
      n = CapAdd(n, 1);
    }
  }
  block.visiting = false;
  block.expansion = n;
  return n;
}

// Refuses, before anything is built, a drawing whose top-level references
// expand to more entities than its size allows; the message names the
// reference that expands the most.
bool DxfInput::CheckExpansion(const Walk& w, std::string& error) {
  const int64_t most = blockLimit_;
  int64_t total = 0, biggest = 0;
  uint64_t bigLine = 0;
  std::string bigWhat;
  const auto add = [&](int64_t n, uint64_t line, const char* what, std::string_view block) {
    total = CapAdd(total, n);
    if (n <= biggest) return;
    biggest = n, bigLine = line;
    bigWhat = std::string(what) + " \"" + std::string(block) + "\"";
  };
  for (const Walk::Insert& reference : w.inserts) {
    const Item& insert = reference.item;
    if (Block* block = FindBlock(insert.block))
      add(CapMul(Cells(insert), CapAdd(1, Expansion(*block))), insert.line, "this INSERT of block", insert.block);
  }
  if (options_.blocks) {
    // Each block cornered on its own is built once more, in its coordinates.
    for (Block& block : blocks_)
      if (HasMovingLine(block)) add(Expansion(block), block.line, "block", block.name);
  }
  if (total <= most) return true;
  const auto count = [](int64_t n) { return n >= kCountCap ? "more than 10^18" : std::to_string(n); };
  return Fail(bigLine, "its block references expand to " + count(total) +
                           " entities (each reference and array cell counted too), more than the " +
                           std::to_string(most) + " a file of its size may; " + bigWhat + " alone expands to " +
                           count(biggest),
              error);
}

// Block `block` as a drawing of its own: its LINEs on the layers chosen move,
// everything it draws (nested references expanded) is met, in the block's
// coordinates. Built through the emitters of the drawing, whose arrays are
// set aside meanwhile.
std::unique_ptr<BlockPart> DxfInput::BuildPart(Block& block) {
  auto part = std::make_unique<BlockPart>();
  part->format = Format();
  std::swap(drawing, part->drawing);
  std::swap(hints, part->hints);
  std::vector<uint32_t> lineSource, circleSource, arcSource;
  std::swap(lineSource_, lineSource);
  std::swap(circleSource_, circleSource);
  std::swap(arcSource_, arcSource);
  std::swap(movable_, part->movable);
  std::swap(movableRefs_, part->refs);
  const InputCounts saved = counts;
  counts = {};
  block.visiting = true;
  uint64_t ordinal = 0;
  for (const Item& item : block.items) {
    const uint32_t source = static_cast<uint32_t>(sources_.size());
    sources_.push_back(MakeSource(item.kind, item.line, item.handle));
    const uint64_t order = ordinal++ << 32;
    if (item.kind == Kind::Line) {
      const int32_t line = AddSegment(item.x1, item.y1, item.x2, item.y2, partners_.Has(item.layer), 3, source, order);
      if (MovingBlockLine(item)) {
        drawing.lines[static_cast<size_t>(line)].moveEnds = Written(item.ends[0], item.ends[1]);
        movable_[static_cast<size_t>(line)] = static_cast<int32_t>(movableRefs_.size());
        movableRefs_.push_back({Pack(item.ends[0]), Pack(item.ends[1])});
        ++counts.movingLines;
      }
    } else {
      int64_t sub = 0;
      EmitItem(item, Affine{}, item.layer, source, order, sub, 1);
    }
  }
  block.visiting = false;
  part->labels.reserve(lineSource_.size());
  for (const uint32_t source : lineSource_) part->labels.push_back(Label(source));
  std::swap(drawing, part->drawing);
  std::swap(hints, part->hints);
  std::swap(lineSource_, lineSource);
  std::swap(circleSource_, circleSource);
  std::swap(arcSource_, arcSource);
  std::swap(movable_, part->movable);
  std::swap(movableRefs_, part->refs);
  part->counts = counts;
  counts = saved;
  return part;
}

Block* DxfInput::FindBlock(std::string_view name) {
  const auto it = blockIndex_.find(Upper(name));
  return it == blockIndex_.end() ? nullptr : &blocks_[it->second];
}

int32_t DxfInput::AddSegment(double x1, double y1, double x2, double y2, bool partner,
                             uint8_t freeEnds, uint32_t source, uint64_t order) {
  corner::Segment s;
  s.x1 = x1, s.y1 = y1, s.x2 = x2, s.y2 = y2;
  s.partner = partner;
  s.moveEnds = 0;
  drawing.lines.push_back(s);
  hints.lineOrder.push_back(order);
  hints.lineFreeEnds.push_back(freeEnds);
  lineSource_.push_back(source);
  movable_.push_back(-1);
  if (partner) ++counts.partners;
  return static_cast<int32_t>(drawing.lines.size() - 1);
}

// A conic into the engine's model (centre, radius along the tilt, flatness,
// tilt and start/end parameter in degrees). Untransformed circles and arcs
// keep their numbers exactly; anything else is brought to its principal axes.
void DxfInput::AddConic(const Conic& k, const Affine& t, bool partner, uint32_t source,
                        uint64_t order) {
  if (partner) ++counts.partners;
  double cx, cy;
  t.Apply(k.cx, k.cy, cx, cy);
  corner::Arc a;
  a.partner = partner;
  a.cx = cx, a.cy = cy;
  if (t.identity) {
    a.r = std::sqrt(k.px * k.px + k.py * k.py);
    if (k.circular) {
      if (k.full) {
        drawing.circles.push_back({cx, cy, a.r, partner});
        hints.circleOrder.push_back(order);
        circleSource_.push_back(source);
        return;
      }
      a.sa = k.t0, a.ea = k.t1, a.he = 1, a.ka = 0;
    } else {
      a.he = k.ratio;
      a.ka = math::ExactAtan2(k.py, k.px) * 180 / kPi;
      a.sa = k.t0, a.ea = k.t1;
    }
  } else {
    double px, py, qx, qy;
    t.ApplyVector(k.px, k.py, px, py);
    t.ApplyVector(k.qx, k.qy, qx, qy);
    // Conjugate semi-diameters p, q -> principal axes at parameter shift th.
    const double pp = px * px + py * py, qq = qx * qx + qy * qy, pq = px * qx + py * qy;
    const double th = pq == 0 && pp >= qq ? 0 : 0.5 * math::ExactAtan2(2 * pq, pp - qq);
    const double co = math::ExactCos(th), si = math::ExactSin(th);
    const double ax = co * px + si * qx, ay = co * py + si * qy;
    const double bx = -si * px + co * qx, by = -si * py + co * qy;
    a.r = std::sqrt(ax * ax + ay * ay);
    const double minor = std::sqrt(bx * bx + by * by);
    if (!(a.r > 0) || !(minor > 0)) {
      ++counts.skipped;
      return;
    }
    a.he = minor / a.r;
    a.ka = math::ExactAtan2(ay, ax) * 180 / kPi;
    const double shift = th * 180 / kPi;
    if (ax * by - ay * bx >= 0) {
      a.sa = k.t0 - shift, a.ea = k.t1 - shift;
    } else {
      a.sa = shift - k.t1, a.ea = shift - k.t0;
    }
    if (k.full) a.sa = 0, a.ea = 360;
  }
  drawing.arcs.push_back(a);
  hints.arcOrder.push_back(order);
  arcSource_.push_back(source);
}

// A polyline's straight segments and bulge arcs; with `moves`, an open
// polyline's end vertices may move along their straight end segments.
void DxfInput::EmitPolyline(const Item& item, const Affine& t, bool partner, bool moves,
                            uint32_t source, uint64_t order, int64_t& sub) {
  const std::vector<Vertex>& v = item.vertices;
  const size_t n = v.size();
  if (n < 2) return;
  const size_t segments = item.closed ? n : n - 1;
  for (size_t i = 0; i < segments; ++i) {
    const Vertex& p = v[i];
    const Vertex& q = v[(i + 1) % n];
    double x1, y1, x2, y2;
    t.Apply(p.x, p.y, x1, y1);
    t.Apply(q.x, q.y, x2, y2);
    const uint64_t o = order + static_cast<uint64_t>(sub++);
    if (p.bulge != 0 && !item.fitted) {
      // The arc through both vertices whose included angle is 4 atan(bulge),
      // counter-clockwise from p to q for a positive bulge.
      const double dx = q.x - p.x, dy = q.y - p.y;
      const double chord = std::sqrt(dx * dx + dy * dy);
      if (!(chord > 0)) continue;
      const double b = p.bulge;
      const double off = (1 - b * b) / (4 * b);  // centre's offset from the chord's middle, in chords
      Conic k;
      k.cx = (p.x + q.x) / 2 - dy * off;
      k.cy = (p.y + q.y) / 2 + dx * off;
      const double r = chord * (1 + b * b) / (4 * std::fabs(b));
      k.px = r, k.py = 0, k.qx = 0, k.qy = r;
      k.full = false;
      const double ap = math::ExactAtan2(p.y - k.cy, p.x - k.cx) * 180 / kPi;
      const double aq = math::ExactAtan2(q.y - k.cy, q.x - k.cx) * 180 / kPi;
      k.t0 = b > 0 ? ap : aq;
      k.t1 = b > 0 ? aq : ap;
      AddConic(k, t, partner, source, o);
      continue;
    }
    uint8_t freeEnds = 0;
    if (!item.closed && i == 0) freeEnds |= 1;
    if (!item.closed && i + 1 == segments) freeEnds |= 2;
    const int32_t line = AddSegment(x1, y1, x2, y2, partner, freeEnds, source, o);
    const uint8_t moving = freeEnds & Written(p.ref, q.ref);
    if (moves && moving) {
      corner::Segment& s = drawing.lines[static_cast<size_t>(line)];
      s.moveEnds = moving;
      movable_[static_cast<size_t>(line)] = static_cast<int32_t>(movableRefs_.size());
      movableRefs_.push_back({Pack(p.ref), Pack(q.ref)});
      ++counts.movingLines;
    }
  }
}

void DxfInput::EmitTopLevel(const Item& item, uint32_t source, uint64_t ordinal) {
  const bool partner = partners_.Has(item.layer);
  const uint64_t order = ordinal << 32;
  const Affine t = item.mirrored ? Affine::Mirror() : Affine{};
  int64_t sub = 0;
  switch (item.kind) {
    case Kind::Line: {
      const int32_t line = AddSegment(item.x1, item.y1, item.x2, item.y2, partner, 3, source, order);
      const uint8_t moving = Written(item.ends[0], item.ends[1]);
      if (moving_.Has(item.layer) && moving) {
        drawing.lines[static_cast<size_t>(line)].moveEnds = moving;
        movable_[static_cast<size_t>(line)] = static_cast<int32_t>(movableRefs_.size());
        movableRefs_.push_back({Pack(item.ends[0]), Pack(item.ends[1])});
        ++counts.movingLines;
      }
      break;
    }
    case Kind::Circle:
    case Kind::Arc:
    case Kind::Ellipse:
      AddConic(item.conic, t, partner, source, order);
      break;
    case Kind::LwPolyline:
    case Kind::Polyline: {
      const bool moves = options_.polylines && !item.fitted && item.flat && moving_.Has(item.layer);
      EmitPolyline(item, t, partner, moves, source, order, sub);
      break;
    }
    case Kind::Insert:  // expanded once every block is read (Read)
      break;
  }
}

// A block item under the transform of the references above it; never moves.
// `layer` is the layer that items on layer 0 take.
void DxfInput::EmitItem(const Item& item, const Affine& t, std::string_view layer, uint32_t source,
                        uint64_t order, int64_t& sub, int depth) {
  if (tooManyBlockPartners_) return;
  const std::string_view own = item.layer == "0" ? layer : item.layer;
  const Affine ocs = item.mirrored ? t.After(Affine::Mirror()) : t;
  const bool partner = partners_.Has(own);
  switch (item.kind) {
    case Kind::Line: {
      double x1, y1, x2, y2;
      ocs.Apply(item.x1, item.y1, x1, y1);
      ocs.Apply(item.x2, item.y2, x2, y2);
      AddSegment(x1, y1, x2, y2, partner, 3, source, order + static_cast<uint64_t>(sub++));
      ++blockPartners_;
      break;
    }
    case Kind::Circle:
    case Kind::Arc:
    case Kind::Ellipse:
      AddConic(item.conic, ocs, partner, source, order + static_cast<uint64_t>(sub++));
      ++blockPartners_;
      break;
    case Kind::LwPolyline:
    case Kind::Polyline:
      EmitPolyline(item, ocs, partner, false, source, order, sub);
      blockPartners_ += static_cast<int64_t>(item.vertices.size());
      break;
    case Kind::Insert: {
      Block* block = FindBlock(item.block);
      if (!block || block->visiting || depth >= kMaxNesting) {
        ++counts.skipped;
        break;
      }
      block->visiting = true;
      const int64_t cols = std::max<int64_t>(1, item.cols), rows = std::max<int64_t>(1, item.rows);
      const Affine place = Affine::Translate(item.ix, item.iy).After(Affine::RotateScale(item.rotation, 1, 1));
      const Affine scale = Affine::RotateScale(0, item.sx, item.sy).After(Affine::Translate(-block->bx, -block->by));
      for (int64_t r = 0; r < rows && !tooManyBlockPartners_; ++r) {
        for (int64_t c = 0; c < cols && !tooManyBlockPartners_; ++c) {
          const Affine cell = place.After(Affine::Translate(static_cast<double>(c) * item.colStep,
                                                            static_cast<double>(r) * item.rowStep))
                                  .After(scale);
          const Affine total = ocs.After(cell);
          ++blockPartners_;  // an array of empty blocks costs too
          for (const Item& inner : block->items) {
            EmitItem(inner, total, own, source, order, sub, depth + 1);
            if (blockPartners_ > blockLimit_) tooManyBlockPartners_ = true;
          }
          if (blockPartners_ > blockLimit_) tooManyBlockPartners_ = true;
        }
      }
      block->visiting = false;
      break;
    }
  }
}

void DxfInput::FinishPolyline(Walk& w) {
  if (!w.inPolyline) return;
  w.inPolyline = false;
  if (!w.polylineUsed) return;
  if (w.polylineInBlock) {
    if (w.block) w.block->items.push_back(w.polyline);
  } else {
    EmitTopLevel(w.polyline, w.polylineSource, w.polylineOrdinal);
  }
}

// BLOCK's own groups: its name and base point.
bool DxfInput::ReadBlockHeader(Walk& w, std::string& error) {
  for (const Group& g : w.groups) {
    if (g.code == 2) w.block->name = Trimmed(g.value);
    if (g.code == 10 && !Number(g, w.block->bx, error)) return false;
    if (g.code == 20 && !Number(g, w.block->by, error)) return false;
    if (g.code == 70 && !Integer(g, w.block->flags, error)) return false;
  }
  blockIndex_.emplace(Upper(w.block->name), static_cast<size_t>(w.block - blocks_.data()));
  w.inBlockHeader = false;
  return true;
}

// A VERTEX of the POLYLINE being read (a spline's frame points are not drawn).
bool DxfInput::ReadVertex(Walk& w, std::string& error) {
  if (!w.inPolyline || !w.polylineUsed) return true;
  Vertex v;
  int64_t flags = 0;
  for (const Group& g : w.groups) {
    if (g.code == 10 && !Ref(g, v.ref.x, error)) return false;
    if (g.code == 20 && !Ref(g, v.ref.y, error)) return false;
    if (g.code == 42 && !Number(g, v.bulge, error)) return false;
    if (g.code == 70 && !Integer(g, flags, error)) return false;
  }
  v.x = v.ref.x.value, v.y = v.ref.y.value;
  v.ref.mirrored = w.polyline.mirrored;
  if (!(flags & 16)) w.polyline.vertices.push_back(v);
  return true;
}

// The entity whose groups were collected, turned into an item and placed:
// top-level ones into the engine's arrays (references once every block is
// known), block items into their block.
bool DxfInput::FinishEntity(Walk& w, std::string& error) {
  if (w.groups.empty()) return true;
  const std::string_view type = Trimmed(w.groups[0].value);
  const bool inBlock = w.where == Walk::Where::Blocks;
  bool ok = true;
  if (inBlock && w.inBlockHeader) {
    ok = ReadBlockHeader(w, error);
  } else if (type == "VERTEX") {
    ok = ReadVertex(w, error);
  } else if (type == "SEQEND") {
    FinishPolyline(w);
  } else {
    FinishPolyline(w);
    if (!inBlock && type != "ATTRIB") {
      bool paper = false;
      for (const Group& e : w.groups) paper = paper || (e.code == 67 && Trimmed(e.value) == "1");
      counts.entities += !paper;
    }
    bool use;
    ok = ReadEntity(w.groups, inBlock, w.item, use, error);
    const uint32_t source = static_cast<uint32_t>(sources_.size());
    const uint64_t ordinal = w.ordinal++;
    if (ok && w.item.kind == Kind::Polyline && type == "POLYLINE") {
      w.inPolyline = true;
      w.polylineUsed = use;
      w.polyline = w.item;
      w.polylineInBlock = inBlock;
      w.polylineSource = source;
      w.polylineOrdinal = ordinal;
      if (use && !inBlock) sources_.push_back(MakeSource(w.item.kind, w.item.line, w.item.handle));
    } else if (ok && use && inBlock) {
      if (w.block) w.block->items.push_back(w.item);
    } else if (ok && use) {
      sources_.push_back(MakeSource(w.item.kind, w.item.line, w.item.handle));
      if (w.item.kind == Kind::Insert) {
        w.inserts.push_back({w.item, source, ordinal});
      } else {
        EmitTopLevel(w.item, source, ordinal);
      }
    }
  }
  w.groups.clear();
  return ok;
}

// A group of code 0: the end of the entity before it, and the start of an
// entity, a section, a block or the end of the file.
bool DxfInput::OnEntityStart(Walk& w, const Group& g, std::string& error) {
  using Where = Walk::Where;
  const std::string_view v = Trimmed(g.value);
  w.headerEndsec = 0;
  w.inLayerEntry = w.where == Where::Tables && v == "LAYER";
  if (w.where == Where::Tables) {
    w.inTableHeader = v == "TABLE";
    if (v == "TABLE") w.inLayerTable = false;
    if (v == "ENDTAB" && w.inLayerTable) layerTableEnd_ = g.codeOffset;
  }
  if (w.where == Where::Entities && v == "ENDSEC") entitiesEnd_ = g.codeOffset;
  if (w.InEntities() && !FinishEntity(w, error)) return false;
  if (v == "EOF") {
    if (w.where != Where::Top) return Fail(g.line, "EOF inside a section (ENDSEC missing)", error);
    w.seenEof = true;
    return true;
  }
  if (v == "SECTION") {
    if (w.where != Where::Top) return Fail(g.line, "a SECTION inside a section (ENDSEC missing)", error);
    w.where = Where::SectionName;
    return true;
  }
  if (v == "ENDSEC") {
    if (w.where == Where::Top) return Fail(g.line, "ENDSEC outside a section", error);
    FinishPolyline(w);
    if (w.where == Where::Header) w.headerEndsec = g.line;
    w.where = Where::Top;
    w.block = nullptr;
    return true;
  }
  if (w.where == Where::Top) {
    return Fail(g.line, "\"" + std::string(v.substr(0, 40)) + "\" outside a section", error);
  }
  if (w.where == Where::Blocks && v == "BLOCK") {
    blocks_.emplace_back();
    w.block = &blocks_.back();
    w.block->line = g.line;
    w.inBlockHeader = true;
  } else if (w.where == Where::Blocks && v == "ENDBLK") {
    FinishPolyline(w);
    w.block = nullptr;
    w.inBlockHeader = false;
    return true;
  }
  // Between ENDBLK and the next BLOCK nothing is collected.
  if (w.InEntities() && (w.where == Where::Entities || w.block)) w.groups.push_back(g);
  return true;
}

bool DxfInput::OnGroup(Walk& w, const Group& g, std::string& error) {
  using Where = Walk::Where;
  if (w.where == Where::SectionName) {
    if (g.code != 2) return Fail(g.line, "a SECTION without its name (group 2)", error);
    const std::string_view name = Trimmed(g.value);
    w.where = name == "ENTITIES" ? Where::Entities
              : name == "BLOCKS" ? Where::Blocks
              : name == "HEADER" ? Where::Header
              : name == "TABLES" ? Where::Tables
                                 : Where::Other;
    return true;
  }
  if (g.code == 0) return OnEntityStart(w, g, error);
  if (w.where == Where::Top && w.headerEndsec && g.code == 9) {
    // Some older writers end the HEADER early and go on with its variables:
    // that ENDSEC ended nothing.
    if (!strayEndsec_) strayEndsec_ = w.headerEndsec;
    w.headerEndsec = 0;
    w.where = Where::Header;
  }
  if (checkLayers_ && g.code == 8 && w.InEntities() && !w.groups.empty()) NoteLayer(Trimmed(g.value));
  if (w.where == Where::Tables) {
    if (checkLayers_ && g.code == 2 && w.inLayerEntry) NoteLayer(Trimmed(g.value));
    if (w.inTableHeader && g.code == 2) w.inLayerTable = Trimmed(g.value) == "LAYER";
    if (w.inTableHeader && w.inLayerTable && (g.code == 5 || g.code == 105)) layerTableHandle_ = Trimmed(g.value);
    if (w.inTableHeader && w.inLayerTable && g.code == 70 && layerCountText_.empty()) {
      size_t lead;
      layerCountText_ = dxf::NumberText(g.value, &lead);
      layerCount_ = {g.valueOffset + lead, static_cast<uint32_t>(layerCountText_.size()), 0};
    }
    return true;
  }
  if (w.where == Where::Entities && g.code == 330 && modelOwner_.empty()) modelOwner_ = Trimmed(g.value);
  if (w.where == Where::Header) {
    if (g.code == 5 && w.headerVariable == "$HANDSEED") {
      size_t lead;
      const std::string_view t = dxf::NumberText(g.value, &lead);
      handSeed_ = {g.valueOffset + lead, static_cast<uint32_t>(t.size()), 0};
      handSeedText_ = t;
    }
    if (g.code == 9) w.headerVariable = Trimmed(g.value);
    if (g.code == 1 && w.headerVariable == "$ACADVER") version_ = std::string(Trimmed(g.value));
    return true;
  }
  if (w.InEntities() && !w.groups.empty()) w.groups.push_back(g);
  return true;
}

bool DxfInput::Read(std::string& error) {
  // Room for as many lines as a file of this size can hold (a LINE takes
  // some 130 bytes): reserved, untouched memory costs nothing.
  const size_t most = bytes_.size() / 100 + 16;
  drawing.lines.reserve(most);
  hints.lineOrder.reserve(most);
  hints.lineFreeEnds.reserve(most);
  lineSource_.reserve(most);
  movable_.reserve(most);
  movableRefs_.reserve(most);
  sources_.reserve(most);

  dxf::GroupScanner scan(bytes_);
  Walk w;
  Group g;
  while (!w.seenEof && scan.Next(g)) {
    if (g.code == 999) continue;  // comments
    if (!OnGroup(w, g, error)) return false;
  }
  if (!scan.error().empty()) return Fail(scan.errorLine(), scan.error(), error);
  if (!w.seenEof) return Fail(scan.lastLine(), "the file ends before its EOF marker (truncated?)", error);
  if (!CheckLayers(optionError_) || !CheckMarkLayer(optionError_)) return true;

  // The block references, now that every block is known (blocks may follow
  // the entities that insert them in some writers' files): counted, then
  // built.
  if (!CheckExpansion(w, error)) return false;
  for (const Walk::Insert& insert : w.inserts) {
    int64_t sub = 0;
    EmitItem(insert.item, Affine{}, insert.item.layer, insert.source, insert.ordinal << 32, sub, 0);
    if (tooManyBlockPartners_) {
      error = "its block references expand to more than " + std::to_string(blockLimit_) + " entities";
      return false;
    }
  }
  for (Block& block : blocks_) {
    const int64_t lines = std::count_if(block.items.begin(), block.items.end(),
                                        [&](const Item& i) { return MovingBlockLine(i); });
    const std::string name = Upper(block.name);
    if (Generated(block) && name.rfind("*MODEL_SPACE", 0) != 0 && name.rfind("*PAPER_SPACE", 0) != 0) {
      generatedLines_ += lines;
    }
    if (!Corners(block)) continue;
    blockLines_ += lines;
    if (options_.blocks && HasMovingLine(block)) parts_.push_back(BuildPart(block));
  }
  return true;
}

// Every layer named by --layers and --partner-layers is one of the drawing's
// (without case); otherwise `error` names it and lists the drawing's layers.
bool DxfInput::CheckLayers(std::string& error) const {
  const std::pair<const std::vector<std::string>*, const char*> chosen[] = {
      {&options_.layers, "--layers"}, {&options_.partnerLayers, "--partner-layers"}};
  for (const auto& [names, option] : chosen) {
    for (const std::string& name : *names) {
      if (layerKeys_.count(Upper(name))) continue;
      std::string list;
      for (const std::string_view l : layerNames_) list += (list.empty() ? "" : ", ") + std::string(l);
      error = "no layer \"" + name + "\" (" + option + "); the drawing's layers: " + (list.empty() ? "none" : list);
      return false;
    }
  }
  return true;
}

// The name of --mark-layer: a name DXF layers may have, and not one of the
// drawing's (the marks go on a layer of their own).
bool DxfInput::CheckMarkLayer(std::string& error) const {
  const std::string& name = options_.markLayer;
  if (name.empty()) return true;
  if (name.size() > 255 || name.find_first_of("<>/\\\":;?*|=`\r\n") != std::string::npos ||
      name.front() == ' ' || name.back() == ' ') {
    error = "--mark-layer \"" + name + "\" is no DXF layer name (at most 255 characters, none of <>/\\\":;?*|=`)";
    return false;
  }
  if (layerKeys_.count(Upper(name))) {
    error = "--mark-layer: the drawing has a layer \"" + name + "\" already; name a new layer for the marks";
    return false;
  }
  return true;
}

namespace {

// The DXF colour number nearest a colour (files from R2004 on hold its true
// colour too). Numbers 10 to 249 run through the hues in steps of 15 degrees,
// ten shades each: even ones full, odd ones paler, darker from 0 to 8; greys
// take 8 (dark) or 9 (light).
constexpr double kGreySaturation = 0.2;  // below it a colour reads as grey
constexpr double kPaleSaturation = 0.6;  // below it the paler shade of a hue
constexpr double kShadeValues[] = {0.8, 0.55, 0.4, 0.2};  // the brightness above which shades 0, 2, 4, 6 begin

int ColourNumber(uint32_t rgb) {
  const double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const double saturation = hi > 0 ? (hi - lo) / hi : 0;
  if (saturation < kGreySaturation) return hi < 0.6 ? 8 : 9;
  double hue = hi == r ? (g - b) / (hi - lo) : hi == g ? 2 + (b - r) / (hi - lo) : 4 + (r - g) / (hi - lo);
  hue = std::fmod(hue * 60 + 360, 360);
  const int step = static_cast<int>(std::lround(hue / 15)) % 24;
  int shade = 8;
  for (int k = 0; k < 4; ++k) {
    if (hi > kShadeValues[k]) {
      shade = 2 * k;
      break;
    }
  }
  return 10 + 10 * step + shade + (saturation < kPaleSaturation ? 1 : 0);
}

}  // namespace

// The marks as entities appended to ENTITIES, their layer as an entry of the
// LAYER table, each with a new handle from the handle seed (then moved past
// them); group codes and line ends as the file writes them.
bool DxfInput::AddMarks(const std::vector<Mark>& marks, double radius, std::string& error) {
  if (options_.markLayer.empty() || !entitiesEnd_) {
    error = "--mark-layer: the drawing has no ENTITIES section to add marks to";
    return false;
  }
  const bool subclasses = !version_.empty() && version_ > "AC1009";  // R13 on: subclass markers
  const bool trueColour = !version_.empty() && version_ >= "AC1018";  // R2004 on
  const size_t firstEnd = bytes_.find('\n');
  const std::string eol = firstEnd != std::string::npos && firstEnd > 0 && bytes_[firstEnd - 1] == '\r' ? "\r\n" : "\n";
  uint64_t seed = 0;
  bool handles = false;
  if (!handSeedText_.empty()) {
    const auto r = std::from_chars(handSeedText_.data(), handSeedText_.data() + handSeedText_.size(), seed, 16);
    handles = r.ec == std::errc() && r.ptr == handSeedText_.data() + handSeedText_.size();
  }
  const auto group = [&](std::string& out, int code, std::string_view value) {
    char c[8];
    std::snprintf(c, sizeof c, "%3d", code);
    out += c;
    out += eol;
    out += value;
    out += eol;
  };
  const auto handle = [&](std::string& out) {
    if (!handles) return;
    char h[24];
    std::snprintf(h, sizeof h, "%llX", static_cast<unsigned long long>(seed++));
    group(out, 5, h);
  };
  const auto real = [&](std::string& out, int code, double v) {
    std::string t;
    dxf::AppendReal(v, t);
    group(out, code, t);
  };
  markLayerEntry_.clear();
  newLayerCount_.clear();
  if (layerTableEnd_) {
    // The table's entry count (group 70 of its header) counts the new layer.
    int64_t count = 0;
    const auto r = std::from_chars(layerCountText_.data(), layerCountText_.data() + layerCountText_.size(), count);
    if (!layerCountText_.empty() && r.ec == std::errc() && r.ptr == layerCountText_.data() + layerCountText_.size() &&
        count >= 0)
      newLayerCount_ = std::to_string(count + 1);
    std::string& e = markLayerEntry_;
    group(e, 0, "LAYER");
    handle(e);
    if (subclasses) {
      if (!layerTableHandle_.empty()) group(e, 330, layerTableHandle_);
      group(e, 100, "AcDbSymbolTableRecord");
      group(e, 100, "AcDbLayerTableRecord");
    }
    group(e, 2, options_.markLayer);
    group(e, 70, "0");
    group(e, 62, "7");
    group(e, 6, "CONTINUOUS");
  }
  markEntities_.clear();
  for (const Mark& m : marks) {
    std::string& e = markEntities_;
    group(e, 0, "CIRCLE");
    handle(e);
    if (subclasses) {
      if (!modelOwner_.empty()) group(e, 330, modelOwner_);
      group(e, 100, "AcDbEntity");
    }
    group(e, 8, options_.markLayer);
    group(e, 62, std::to_string(ColourNumber(m.rgb)));
    if (trueColour) group(e, 420, std::to_string(m.rgb));
    if (subclasses) group(e, 100, "AcDbCircle");
    real(e, 10, m.x);
    real(e, 20, m.y);
    real(e, 30, 0);
    real(e, 40, radius);
  }
  newHandSeed_.clear();
  if (handles) {
    char h[24];
    std::snprintf(h, sizeof h, "%llX", static_cast<unsigned long long>(seed));
    newHandSeed_ = h;
  }
  return true;
}

// Where move m's end writes its two numbers, the x (mirrored for a mirrored
// extrusion, never negative zero) first.
PointRef DxfInput::EndRef(int32_t line, int8_t end) const {
  return Unpack(movableRefs_[static_cast<size_t>(movable_[static_cast<size_t>(line)])][static_cast<size_t>(end)]);
}

template <class M>
bool DxfInput::Prepare(const std::vector<M>& moves, std::string& error) {
  // The drawing's moves are checked and, when their values come in file
  // order (lines are in file order, so nearly always), written straight from
  // the moves; everything else (the blocks' moves, the marks, moves out of
  // order) becomes patches with their texts, sorted.
  patches_.clear();
  patchTexts_.clear();
  streamMoves_ = true;
  uint64_t last = 0;
  for (const M& m : moves) {
    if (m.line < 0 || static_cast<size_t>(m.line) >= movable_.size() ||
        movable_[static_cast<size_t>(m.line)] < 0) {
      error = "internal: a move of a line that cannot move";
      return false;
    }
    const PointRef p = EndRef(m.line, m.end);
    if (p.x.length == 0 || p.y.length == 0) {
      error = "line " + std::to_string(LineLabel(m.line).line) + ": an end without its coordinates";
      return false;
    }
    // Streamed, an end's numbers go in the order they are in the file (a
    // repeated group may put x after y), each after the end before it.
    const ValueRef& a = p.x.offset < p.y.offset ? p.x : p.y;
    const ValueRef& b = p.x.offset < p.y.offset ? p.y : p.x;
    if (a.offset < last || b.offset < a.offset + a.length) streamMoves_ = false;
    last = b.offset + b.length;
  }
  const auto add = [&](const ValueRef& r, double v) {
    if (v == r.value) return;  // the same number: its bytes stay
    const size_t start = patchTexts_.size();
    dxf::AppendReal(v, patchTexts_);
    patches_.push_back({r.offset, r.length, start, patchTexts_.size() - start});
  };
  if (!streamMoves_) {
    for (const M& m : moves) {
      const PointRef p = EndRef(m.line, m.end);
      const double x = p.mirrored ? -m.newX : m.newX;
      add(p.x, x == 0 ? 0 : x);
      add(p.y, m.newY);
    }
  }
  for (const PartMove& m : partMoves_) {
    add(m.at.x, m.x == 0 ? 0 : m.x);
    add(m.at.y, m.y);
  }
  // The marks (--mark-layer): entities before the ENDSEC of ENTITIES, their
  // layer before the ENDTAB of the LAYER table, and the seed past their handles.
  const auto insert = [&](uint64_t offset, uint32_t length, const std::string& text) {
    if (text.empty()) return;
    const size_t start = patchTexts_.size();
    patchTexts_ += text;
    patches_.push_back({offset, length, start, text.size()});
  };
  insert(entitiesEnd_, 0, markEntities_);
  insert(layerTableEnd_, 0, markLayerEntry_);
  insert(layerCount_.offset, layerCount_.length, newLayerCount_);
  insert(handSeed_.offset, handSeed_.length, newHandSeed_);
  const auto before = [](const Patch& x, const Patch& y) { return x.offset < y.offset; };
  if (!std::is_sorted(patches_.begin(), patches_.end(), before)) std::sort(patches_.begin(), patches_.end(), before);
  // No two rewrites of one value, within the patches or between them and the
  // streamed moves (merged in offset order as they are written).
  for (size_t k = 1; k < patches_.size(); ++k) {
    if (patches_[k].offset < patches_[k - 1].offset + patches_[k - 1].length) {
      error = "internal: two moves rewrite one value";
      return false;
    }
  }
  if (streamMoves_ && !patches_.empty()) {
    size_t k = 0;
    for (const M& m : moves) {
      const PointRef p = EndRef(m.line, m.end);
      for (const ValueRef* r : {&p.x, &p.y}) {
        while (k < patches_.size() && patches_[k].offset + patches_[k].length <= r->offset) ++k;
        if (k < patches_.size() && patches_[k].offset < r->offset + r->length) {
          error = "internal: two moves rewrite one value";
          return false;
        }
      }
    }
  }
  return true;
}

template <class M>
void DxfInput::Pieces(const std::vector<M>& moves, const PieceSink& piece) {
  // Short pieces gather in a buffer; long stretches of the input go as they are.
  constexpr size_t kBuffer = 1 << 20;
  std::string buffer;
  buffer.reserve(kBuffer + 64);
  uint64_t at = 0;
  const auto copyTo = [&](uint64_t offset) {
    const size_t n = offset - at;
    if (n >= kBuffer / 4) {
      if (!buffer.empty()) piece(buffer), buffer.clear();
      piece(std::string_view(bytes_).substr(at, n));
    } else {
      buffer.append(bytes_, at, n);
      if (buffer.size() >= kBuffer) piece(buffer), buffer.clear();
    }
  };
  size_t k = 0;
  const auto patchesBefore = [&](uint64_t offset) {
    for (; k < patches_.size() && patches_[k].offset < offset; ++k) {
      const Patch& p = patches_[k];
      copyTo(p.offset);
      buffer.append(patchTexts_, p.text, p.textLength);
      at = p.offset + p.length;
    }
  };
  if (streamMoves_) {
    for (const M& m : moves) {
      const PointRef p = EndRef(m.line, m.end);
      const double x = p.mirrored ? -m.newX : m.newX;
      std::pair<const ValueRef*, double> values[] = {{&p.x, x == 0 ? 0 : x}, {&p.y, m.newY}};
      if (p.y.offset < p.x.offset) std::swap(values[0], values[1]);
      for (const auto& [r, v] : values) {
        if (v == r->value) continue;  // the same number: its bytes stay
        patchesBefore(r->offset);
        copyTo(r->offset);
        dxf::AppendReal(v, buffer);
        at = r->offset + r->length;
      }
    }
  }
  patchesBefore(UINT64_MAX);
  copyTo(bytes_.size());
  if (!buffer.empty()) piece(buffer);
}

bool DxfInput::Render(const std::vector<corner::Move>& moves, std::string& out, std::string& error) {
  if (!PrepareRender(moves, error)) return false;
  out.clear();
  out.reserve(bytes_.size() + patchTexts_.size() + moves.size() * 8);
  RenderPieces(moves, [&](std::string_view p) { out += p; });
  return true;
}

}  // namespace

bool LooksLikeDxf(const std::string& bytes) {
  dxf::GroupScanner scan(bytes);
  Group g;
  while (scan.Next(g)) {
    if (g.code == 999) continue;
    const std::string_view v = dxf::NumberText(g.value);
    return g.code == 0 && (v == "SECTION" || v == "EOF");
  }
  return false;
}

std::string DxfFragment(const std::string& bytes) {
  dxf::GroupScanner scan(bytes);
  Group g;
  while (scan.Next(g)) {
    if (g.code == 999) continue;
    if (g.code != 0) return {};
    return "line " + std::to_string(g.line) + ": \"" + std::string(dxf::NumberText(g.value).substr(0, 40)) +
           "\" where a DXF file begins with a SECTION (a fragment of a DXF file, not a whole drawing)";
  }
  return {};
}

std::unique_ptr<CornerInput> ReadDxf(const std::string& bytes, const ReadOptions& options,
                                     std::string& error) {
  auto input = std::make_unique<DxfInput>(bytes, options);
  if (!input->Read(error)) return nullptr;
  return input;
}

}  // namespace formats
