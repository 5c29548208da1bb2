#include "formats/gis_input.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "formats/gis_rtree.h"
#include "platform/platform.h"

namespace formats {
namespace {

namespace fs = std::filesystem;

// GDAL drivers this tool never hands a file to: it reads DXF itself (byte
// for byte) and refuses DWG.
constexpr const char* kOwnFormats[] = {"DXF", "CAD"};
// The names GDAL gives a layer's placeholder CRS (a GeoPackage's srs_id 0
// and -1): no CRS defined, whatever the coordinates are.
constexpr const char* kUndefinedCrs[] = {"Undefined geographic SRS", "Undefined Cartesian SRS"};
// The coordinates a geographic CRS may have, in degrees.
constexpr double kMostLongitude = 180;
constexpr double kMostLatitude = 90;
// The setting that gives GDAL's GeoPackage driver the time of change it
// writes.
constexpr const char* kCurrentDateOption = "OGR_CURRENT_DATE";
// The format whose in-place changes go through a temporary table and one
// UPDATE, and that table's name and id column.
constexpr const char* kBatchUpdateDriver = "PostgreSQL";
constexpr const char* kMovedTable = "k418_moved";
constexpr const char* kMovedIdColumn = "k418_fid";
// The formats that may be changed in place, in one transaction.
constexpr const char* kInPlaceDrivers[] = {"GPKG", "PostgreSQL"};
// Connection strings of databases GDAL reads and writes (not files), and
// the driver of each.
struct DatabasePrefix {
  const char* prefix;
  const char* driver;
};
constexpr DatabasePrefix kDatabases[] = {{"PG:", "PostgreSQL"}};
// Warnings of GDAL's writers shown at most (each names its feature); the
// rest are counted.
constexpr size_t kMostWarnings = 5;
// Significant figures that read back as the same double, for drivers that
// write numbers as text (GeoJSON): untouched vertices keep their values.
constexpr const char* kRoundTripFigures = "17";

// Layer creation options that keep every feature in its order, with its id.
struct KeepingOption {
  const char* driver;
  const char* option;
  const char* value;
};
constexpr KeepingOption kKeepingOptions[] = {
    // A FlatGeobuf's spatial index sorts the features along a curve and
    // leaves out those without geometry.
    {"FlatGeobuf", "SPATIAL_INDEX", "NO"},
    // A CSV keeps its geometry only when asked to, as a WKT column.
    {"CSV", "GEOMETRY", "AS_WKT"},
};
// The column a CSV's geometry is read from and written to: the output's
// own geometry replaces the input's column of that name.
constexpr const char* kCsvGeometryColumn = "WKT";

// SQLite (GeoPackage) settings while a dataset is written, unless the user
// set them: in place, the triggers update the spatial index feature by
// feature, which through SQLite's small default page cache rereads and
// rewrites its pages many times, and the statement journals go to the disk
// page by page; a new dataset is written in order and its index in one step
// (BulkSpatialIndex), and a small cache keeps its memory small.
constexpr const char* kSqliteInPlaceCacheMb = "512";
constexpr const char* kSqliteNewCacheMb = "16";
constexpr const char* kSqlitePragmas = "temp_store=MEMORY";

class SqliteWriteSettings {
 public:
  explicit SqliteWriteSettings(const char* cacheMb)
      : cache_("OGR_SQLITE_CACHE", cacheMb, true), pragmas_("OGR_SQLITE_PRAGMA", kSqlitePragmas, true) {}

 private:
  CPLConfigOptionSetter cache_, pragmas_;
};

// The driver whose spatial index this tool fills itself, in one step after
// the features: GDAL's own fills a GeoPackage's R-tree one feature at a time
// (most of the time of writing a large layer).
constexpr const char* kBulkIndexDriver = "GPKG";

// --node: an end this close to a vertex of the line it lands on (relative
// to the coordinates' size) is on that vertex: the last digits of a
// recomputed crossing.
constexpr double kNodeSnap = 1e-12;
// The smallest cell of the grid that finds the line a closed end touches,
// as a part of the layer's extent.
constexpr double kTouchGridFloor = 1e-6;

// Drivers that leave out a feature without geometry, silently: such a
// feature is refused rather than lost.
constexpr const char* kNeedGeometry[] = {"FlatGeobuf"};

// What a layer's geometry type holds, for messages; line types move.
struct GeometryWord {
  OGRwkbGeometryType type;  // flattened
  const char* word;
  bool lines;
};
constexpr GeometryWord kGeometryWords[] = {
    {wkbLineString, "lines", true},
    {wkbMultiLineString, "lines", true},
    {wkbPoint, "points", false},
    {wkbMultiPoint, "points", false},
    {wkbPolygon, "polygons", false},
    {wkbMultiPolygon, "polygons", false},
    {wkbCurvePolygon, "polygons", false},
    {wkbMultiSurface, "polygons", false},
    {wkbTriangle, "surfaces", false},
    {wkbTIN, "surfaces", false},
    {wkbPolyhedralSurface, "surfaces", false},
    {wkbCircularString, "curves", false},
    {wkbCompoundCurve, "curves", false},
    {wkbMultiCurve, "curves", false},
    {wkbNone, "no geometry", false},
};

// nullptr for mixed types (unknown, collections): their features tell.
const GeometryWord* WordOf(OGRwkbGeometryType type) {
  const OGRwkbGeometryType flat = wkbFlatten(type);
  for (const GeometryWord& w : kGeometryWords) {
    if (w.type == flat) return &w;
  }
  return nullptr;
}

void InitGdal() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

std::string OneLine(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// GDAL's errors and warnings while it lives, kept instead of printed.
class GdalMessages {
 public:
  GdalMessages() {
    CPLPushErrorHandlerEx(&GdalMessages::Handle, this);
    CPLErrorReset();
  }
  ~GdalMessages() { CPLPopErrorHandler(); }
  GdalMessages(const GdalMessages&) = delete;
  GdalMessages& operator=(const GdalMessages&) = delete;

  bool Failed() const { return !failure_.empty(); }
  // The last failure (or warning), as one line; `otherwise` when none.
  std::string Last(const std::string& otherwise) const {
    if (!failure_.empty()) return failure_;
    return warnings_.empty() ? otherwise : warnings_.back();
  }
  // The first failure: the cause, when later ones are its consequences
  // (a ROLLBACK refused after the disk filled up).
  std::string First(const std::string& otherwise) const { return first_.empty() ? otherwise : first_; }
  const std::vector<std::string>& Warnings() const { return warnings_; }
  void Clear() {
    failure_.clear();
    first_.clear();
    warnings_.clear();
  }

 private:
  static void CPL_STDCALL Handle(CPLErr type, CPLErrorNum, const char* message) {
    auto* self = static_cast<GdalMessages*>(CPLGetErrorHandlerUserData());
    if (type == CE_Debug || self == nullptr) return;
    const std::string line = OneLine(message ? message : "");
    if (type == CE_Warning) {
      self->warnings_.push_back(line);
    } else {
      self->failure_ = line;
      if (self->first_.empty()) self->first_ = line;
    }
  }

  std::string failure_, first_;
  std::vector<std::string> warnings_;
};

std::string Utf8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }
std::u16string Utf16(const std::string& s) {
  std::u16string out;
  platform::Utf8ToUtf16(s, out);
  return out;
}
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string Utf8Of(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

bool IsOwnFormat(const char* driver) {
  for (const char* own : kOwnFormats) {
    if (EQUAL(driver, own)) return true;
  }
  return false;
}

bool DriverCan(GDALDriver* d, const char* capability) {
  const char* v = d->GetMetadataItem(capability);
  return v != nullptr && CPLTestBool(v);
}
bool WritesVector(GDALDriver* d) { return DriverCan(d, GDAL_DCAP_VECTOR) && DriverCan(d, GDAL_DCAP_CREATE); }
bool HasLayerOption(GDALDriver* d, const char* option) {
  const char* list = d->GetMetadataItem(GDAL_DS_LAYER_CREATIONOPTIONLIST);
  return list != nullptr && std::strstr(list, (std::string("name='") + option + "'").c_str()) != nullptr;
}
std::vector<std::string> Extensions(GDALDriver* d) {
  std::vector<std::string> out;
  for (const char* item : {GDAL_DMD_EXTENSIONS, GDAL_DMD_EXTENSION}) {
    const char* v = d->GetMetadataItem(item);
    if (!v) continue;
    const CPLStringList words(CSLTokenizeString2(v, " ", 0));
    for (int i = 0; i < words.size(); ++i) out.push_back(Lower(words[i]));
  }
  return out;
}
bool HasExtension(GDALDriver* d, const std::string& ext) {
  const std::vector<std::string> all = Extensions(d);
  return std::find(all.begin(), all.end(), ext) != all.end();
}
// A driver that writes vector datasets with this extension ("" for none).
GDALDriver* WriterFor(const std::string& ext, GDALDriver* preferred) {
  if (ext.empty()) return nullptr;
  if (preferred && HasExtension(preferred, ext)) return preferred;
  GDALDriverManager* m = GetGDALDriverManager();
  for (int i = 0; i < m->GetDriverCount(); ++i) {
    GDALDriver* d = m->GetDriver(i);
    if (WritesVector(d) && !IsOwnFormat(d->GetDescription()) && HasExtension(d, ext)) return d;
  }
  return nullptr;
}

std::string ExtensionOf(const fs::path& p) {
  std::string e = Lower(Utf8Of(p.extension()));
  return e.empty() ? e : e.substr(1);
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The database driver of a connection string; nullptr for a file's name.
const DatabasePrefix* DatabaseOf(const std::string& name) {
  for (const DatabasePrefix& d : kDatabases) {
    if (name.size() >= std::strlen(d.prefix) && EQUALN(name.c_str(), d.prefix, std::strlen(d.prefix))) return &d;
  }
  return nullptr;
}

// The parts of a feature's geometry that are lines: a LineString, or each
// LineString of a MultiLineString; nothing for any other geometry.
std::vector<OGRSimpleCurve*> LineParts(OGRGeometry* g) {
  std::vector<OGRSimpleCurve*> parts;
  if (g == nullptr || g->IsEmpty()) return parts;
  switch (wkbFlatten(g->getGeometryType())) {
    case wkbLineString:
      parts.push_back(g->toLineString());
      break;
    case wkbMultiLineString:
      for (OGRLineString* l : *g->toMultiLineString()) parts.push_back(l);
      break;
    default:
      break;
  }
  return parts;
}

// The first coordinate (x, y or z) of the geometry that is not a finite
// number, as text ("NaN", "inf"); empty when all are finite. Drivers that
// write text (GeoJSON) would write such a geometry as null.
class NonFinite : public OGRDefaultConstGeometryVisitor {
 public:
  using OGRDefaultConstGeometryVisitor::visit;
  void visit(const OGRPoint* p) override {
    if (!found.empty()) return;
    for (const double v : {p->getX(), p->getY(), p->getZ()}) {
      if (!std::isfinite(v)) {
        found = std::isnan(v) ? "NaN" : v > 0 ? "inf" : "-inf";
        return;
      }
    }
  }
  std::string found;
};
std::string NonFiniteCoordinate(const OGRGeometry* g) {
  NonFinite check;
  if (g != nullptr) g->accept(&check);
  return check.found;
}
// The refusal of a feature with such a coordinate.
std::string NonFiniteRefusal(int64_t fid, const char* layer, const std::string& value) {
  return "feature " + std::to_string(fid) + " of layer \"" + layer + "\" has the coordinate " + value +
         (value == "NaN" ? " (not a number)" : " (Infinity, or a number too large for a double such as 1e999)") +
         ", which no format keeps; correct or remove it";
}

// The files a dataset's name stands for in its folder: `stem` + "." + any
// extension (a Shapefile's .shp, .shx, .dbf ...), or the name itself.
std::vector<fs::path> FilesOf(const fs::path& folder, const std::string& stem) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = Utf8Of(e.path().filename());
    if (name.size() > stem.size() && name.compare(0, stem.size() + 1, stem + ".") == 0) files.push_back(e.path());
  }
  return files;
}

fs::path Canonical(const fs::path& p) {
  std::error_code ec;
  const fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p : c;
}

// The files of the dataset at `path` as `driver` opens it (a Shapefile's
// .shp, .shx, .dbf ...); just the path when it does not open; none when
// nothing is there.
std::vector<fs::path> DatasetFiles(GDALDriver* driver, const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};
  std::vector<fs::path> files = {Canonical(path)};
  GdalMessages quiet;
  const char* const allowed[] = {driver->GetDescription(), nullptr};
  GDALDatasetUniquePtr ds(
      GDALDataset::Open(Utf8Of(path).c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, allowed, nullptr, nullptr));
  if (ds) {
    const CPLStringList list(ds->GetFileList());
    for (int i = 0; i < list.size(); ++i) files.push_back(Canonical(PathOf(list[i])));
  }
  return files;
}

bool Among(const std::vector<fs::path>& files, const fs::path& p) {
  return std::find(files.begin(), files.end(), Canonical(p)) != files.end();
}

// Makes a dataset at `target` with `driver` atomically: `fill` writes it
// under a temporary name beside the target (platform::TempNameBeside plus the
// target's extension, so that drivers name their side files after it and a
// later run removes them once this process has ended), then each of its files
// replaces the target's file of the same extension, the target's own name
// last, keeping the replaced file's mode, owner and group; files of an old
// target dataset that the new one lacks (a stale spatial index) are removed.
// A target that is a symbolic link is followed: the file it names is
// replaced and the link stays. No file of `input` is ever replaced or
// removed. `beforePlacing`, when given, runs once the temporary dataset is
// whole and closed, before any file is replaced (a dataset that goes with
// this one is made then); its failure is this one's. On failure nothing but
// the temporary files is touched, and they are removed.
bool MakeDataset(GDALDriver* driver, const std::u16string& target16, const std::vector<fs::path>& input,
                 const std::function<bool(GDALDataset&, std::string&)>& fill, std::vector<std::string>& warnings,
                 std::string& error, const std::function<bool(std::string&)>& beforePlacing = {}) {
  const fs::path asked = PathOf(Utf8(target16));
  const fs::path askedFolder = asked.has_parent_path() ? asked.parent_path() : fs::path(".");
  std::error_code ec;
  if (!fs::is_directory(askedFolder, ec)) {
    error = "its folder " + Utf8Of(askedFolder) + " does not exist; nothing written";
    return false;
  }
  // Beside the file a link leads to, in its folder.
  const fs::path target = PathOf(Utf8(platform::LinkTarget(target16)));
  const fs::path tempPath = PathOf(Utf8(platform::TempNameBeside(target16)));
  const std::string tempName = Utf8Of(tempPath.filename());
  if (target.empty() || tempName.empty()) {
    error = "has no name a temporary file can be made beside; nothing written";
    return false;
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string name = Utf8Of(target.filename());
  const std::string ext = Utf8Of(target.extension());
  const std::string stem = name.substr(0, name.size() - ext.size());

  // The old target's files (for the stale ones), none of them the input's.
  const std::vector<fs::path> old = DatasetFiles(driver, target);
  for (const fs::path& f : old) {
    if (Among(input, f)) {
      error = "its files include " + Utf8Of(f.filename()) + ", a file of the input; nothing written";
      return false;
    }
  }

  const std::string& temp = tempName;  // the driver's files are this and an ending
  const auto removeTemp = [&] {
    for (const fs::path& f : FilesOf(folder, temp)) fs::remove(f, ec);
  };

  GdalMessages messages;
  const SqliteWriteSettings settings(kSqliteNewCacheMb);
  bool ok;
  {
    GDALDatasetUniquePtr out(
        driver->Create(Utf8Of(folder / PathOf(temp + ext)).c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!out) {
      error = "cannot be made by GDAL's " + std::string(driver->GetDescription()) + " driver: " +
              messages.Last("no reason given") + "; nothing written";
      removeTemp();
      return false;
    }
    ok = fill(*out, error);
  }  // closing the dataset writes what it still holds
  if (ok && messages.Failed()) {
    error = "cannot be written: " + messages.Last("") + "; nothing written";
    ok = false;
  }
  if (!ok) {
    removeTemp();
    return false;
  }
  for (const std::string& w : messages.Warnings()) warnings.push_back(w);

  std::vector<fs::path> made = FilesOf(folder, temp);
  if (fs::exists(folder / PathOf(temp + ext), ec)) made.push_back(folder / PathOf(temp + ext));
  std::sort(made.begin(), made.end());
  made.erase(std::unique(made.begin(), made.end()), made.end());
  // The target's own name last: it appears when every side file is there.
  std::stable_partition(made.begin(), made.end(),
                        [&](const fs::path& p) { return Utf8Of(p.filename()) != temp + ext; });
  for (const fs::path& from : made) {
    const fs::path to = folder / PathOf(stem + Utf8Of(from.filename()).substr(temp.size()));
    if (Among(input, to)) {
      error = "it would replace " + Utf8Of(to.filename()) + ", a file of the input; nothing written";
      removeTemp();
      return false;
    }
  }
  if (beforePlacing && !beforePlacing(error)) {
    removeTemp();
    return false;
  }
  // A side file the old dataset lacked gets the mode of the old target.
  const fs::file_status targetStatus = fs::status(target, ec);
  std::vector<fs::path> placed;
  for (const fs::path& from : made) {
    const fs::path to = folder / PathOf(stem + Utf8Of(from.filename()).substr(temp.size()));
    if (fs::is_regular_file(targetStatus) && !fs::exists(to, ec)) {
      fs::permissions(from, targetStatus.permissions(), fs::perm_options::replace, ec);
    }
    if (!platform::ReplaceFileDurably(Utf16(Utf8Of(from)), Utf16(Utf8Of(to)))) {
      error = "cannot be written: " + Utf8Of(to) + " cannot be replaced (no permission?)";
      removeTemp();
      return false;
    }
    placed.push_back(Canonical(to));
  }
  for (const fs::path& f : old) {
    if (!Among(placed, f) && !Among(input, f)) fs::remove(f, ec);
  }
  return true;
}

// A GeoPackage layer's spatial index filled in bulk: GDAL makes it while the
// layer is empty (the R-tree, its triggers, its entry in gpkg_extensions, all
// as GDAL and the GeoPackage standard have them), the trigger that adds each
// new feature to it is set aside while the features are written and their
// boxes kept, then the R-tree is filled from the boxes (FillRtree) and the
// trigger put back, in the layer's transaction.
class BulkSpatialIndex {
 public:
  // False with `error` when GDAL cannot make the index. Where this GDAL
  // keeps its index otherwise (no SQLite handle, no such trigger), it is
  // left to GDAL, and Add and Finish do nothing.
  bool Begin(GDALDataset& ds, OGRLayer& layer, std::string& error) {
    GdalMessages messages;
    const auto literal = [](const std::string& v) {
      std::string out = "'";
      for (char c : v) out += c == '\'' ? std::string("''") : std::string(1, c);
      return out + "'";
    };
    const std::string table = layer.GetName(), column = layer.GetGeometryColumn();
    ds.ReleaseResultSet(
        ds.ExecuteSQL(("SELECT CreateSpatialIndex(" + literal(table) + ", " + literal(column) + ")").c_str(),
                      nullptr, nullptr));
    if (messages.Failed()) {
      error = "layer " + Quoted(table) + ": its spatial index cannot be made: " + messages.Last("");
      return false;
    }
    db_ = static_cast<sqlite3*>(ds.GetInternalHandle("SQLITE_HANDLE"));
    rtree_ = "rtree_" + table + "_" + column;
    std::string why;
    active_ = db_ != nullptr && SetAsideTrigger(db_, rtree_ + "_insert", trigger_, why);
    return true;
  }
  void Add(int64_t fid, const OGRGeometry* g) {
    if (!active_ || !g || g->IsEmpty()) return;  // (as the trigger leaves them out)
    OGREnvelope e;
    g->getEnvelope(&e);
    boxes_.push_back(RtreeBoxOf(fid, e.MinX, e.MaxX, e.MinY, e.MaxY));
  }
  bool Finish(std::string& error) {
    return !active_ || (FillRtree(db_, rtree_, boxes_, error) && RestoreTrigger(db_, trigger_, error));
  }

 private:
  bool active_ = false;
  sqlite3* db_ = nullptr;
  std::string rtree_, trigger_;
  std::vector<RtreeBox> boxes_;
};

// ---------------------------------------------------------------------------
// The input.

class GisInput : public CornerInput {
 public:
  GisInput(std::string name, const ReadOptions& options) : name_(std::move(name)), options_(options) {}

  bool Read(const std::u16string& path, std::string& error);

  std::string Format() const override { return "GIS " + inputDriver_; }
  EntityLabel LineLabel(int32_t line) const override { return Label(lines_[static_cast<size_t>(line)]); }
  uint64_t LineEntity(int32_t line) const override {
    const LineRef& r = lines_[static_cast<size_t>(line)];
    return (static_cast<uint64_t>(r.feature) << 24) | static_cast<uint64_t>(r.part);
  }
  EntityLabel PartnerLabel(corner::PartnerKind kind, int32_t index) const override {
    if (kind != corner::PartnerKind::Line || index < 0 || static_cast<size_t>(index) >= lines_.size()) return {};
    return Label(lines_[static_cast<size_t>(index)]);
  }
  bool Render(const std::vector<corner::Move>&, std::string&, std::string& error) override {
    error = "a GIS dataset is written by GDAL, not as bytes";
    return false;
  }
  bool WritesDataset() const override { return true; }
  bool WriteDataset(const std::vector<corner::Move>& moves, const std::u16string& target, bool inPlace,
                    std::string& error) override;
  std::string NothingToProcess() const override { return nothing_; }
  std::vector<std::string> Warnings() const override { return warnings_; }
  std::vector<std::string> Notes() const override { return notes_; }
  std::string CrsWkt() const override { return crsWkt_; }
  void DryRunDataset(const std::vector<corner::Move>& moves) override {
    dryRun_ = true;
    ApplyMoves(moves);
    if (options_.node) SplitPartners(moves);
  }
  void SetTouchingEnds(std::vector<corner::Move> ends) override {
    touching_ = std::move(ends);
    FindTouched(touching_);
  }

 private:
  // A feature whose parts are in the drawing: of the moving layer (layer 0)
  // or of a partner layer.
  struct Source {
    int64_t fid = 0;
    uint32_t layer = 0;
    uint32_t kept = 0;  // its index in geoms_ (the moving layer)
    OGRwkbGeometryType type = wkbUnknown;
  };
  // An engine line: its feature, the part of it, and the vertices its moving
  // ends stand for (a run of equal vertices moves together).
  struct LineRef {
    uint32_t feature = 0;  // index in sources_
    uint32_t part = 0;
    int32_t headEnd = 0;    // vertices [0, headEnd) are the first end
    int32_t tailStart = 0;  // vertices [tailStart, n) are the last end
    int32_t from = 0;       // the vertex the segment begins at
  };
  // Where an end landed inside a line of the moving layer (--node): after
  // vertex `after` of the part, at `t` of the way to the next vertex
  // (0: at that vertex).
  struct Split {
    uint32_t kept = 0, part = 0;
    int32_t after = 0;
    double t = 0, x = 0, y = 0;
  };

  bool ChooseLayer(std::string& error);
  bool CheckCrs(OGRLayer* layer, std::string& error);
  bool CheckOutput(std::string& error);
  bool Filtered(std::unordered_set<int64_t>& ids, std::string& error);
  void AddFeature(OGRFeature& f, uint32_t layer, bool moves, uint32_t kept);
  bool ReadPartnerLayer(const std::string& name, uint32_t index, std::string& error);
  EntityLabel Label(const LineRef& r) const;
  void ApplyMoves(const std::vector<corner::Move>& moves);
  bool MoveVertices(OGRGeometry* g, const corner::Move& m) const;
  void SplitPartners(const std::vector<corner::Move>& moves);
  void FindTouched(std::vector<corner::Move>& ends) const;
  bool WriteNew(const std::u16string& target, std::string& error);
  bool WriteInPlace(std::string& error);
  bool CopyLayer(GDALDataset& out, OGRLayer& in, bool moving, std::string& error, const std::string& name = {});
  bool WriteTable(const std::string& connection, std::string& error);
  void Warn(const std::vector<std::string>& gdal);

  std::string name_;
  ReadOptions options_;
  std::string path8_, inputDriver_;
  GDALDatasetUniquePtr ds_;
  OGRLayer* layer_ = nullptr;
  GDALDriver* outDriver_ = nullptr;
  std::vector<std::string> layerNames_;  // layer 0 moves, the others are partner layers
  // The moving layer's features in reading order: their ids and geometries
  // (their fields are read again when written).
  std::vector<int64_t> fids_;
  std::vector<std::unique_ptr<OGRGeometry>> geoms_;
  std::vector<bool> changed_;  // per feature
  bool keepGeometries_ = true;  // geoms_ is held (else empty, and the moves are made as the features are written)
  // Without geoms_: the moves of the moving layer's features, (feature, its
  // index in *pendingMoves_), in the order of the features.
  std::vector<std::pair<uint32_t, uint32_t>> pending_;
  const std::vector<corner::Move>* pendingMoves_ = nullptr;
  // --node: the pieces that become features of their own (the fields of
  // feature `kept`, a new id), in the order of `kept`.
  struct Piece {
    uint32_t kept = 0;
    int64_t fid = 0;
    std::unique_ptr<OGRGeometry> geometry;
  };
  std::vector<Piece> pieces_;
  bool MovingFeatures(const std::function<bool(OGRFeature&)>& write, std::string& error);
  std::vector<Source> sources_;
  std::vector<LineRef> lines_;
  uint64_t ordinal_ = 0;  // features read so far (partner order for ties)
  std::string nothing_;
  std::vector<std::string> warnings_, notes_;
  std::string crsWkt_;
  int64_t splitLines_ = 0, splitPoints_ = 0;
  bool dryRun_ = false;  // the splits are counted, never written
  std::vector<corner::Move> touching_;  // --node: ends that touch a line of the layer already
};

bool GisInput::Read(const std::u16string& path, std::string& error) {
  InitGdal();
  GdalMessages messages;
  path8_ = Utf8(path);
  const DatabasePrefix* database = DatabaseOf(path8_);
  GDALDriver* d = database ? GetGDALDriverManager()->GetDriverByName(database->driver)
                           : GDALDriver::FromHandle(GDALIdentifyDriverEx(path8_.c_str(), GDAL_OF_VECTOR, nullptr, nullptr));
  if (!d || IsOwnFormat(d->GetDescription())) {
    error = name_ + ": not a GIS dataset GDAL opens";
    return false;
  }
  const char* const allowed[] = {d->GetDescription(), nullptr};
  ds_.reset(GDALDataset::Open(path8_.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, allowed, nullptr, nullptr));
  if (!ds_) {
    error = name_ + ": GDAL cannot open it as " + d->GetDescription() + ": " + messages.Last("no reason given");
    return false;
  }
  inputDriver_ = d->GetDescription();
  if (!ChooseLayer(error)) return false;
  if (!nothing_.empty()) return true;
  if (!CheckCrs(layer_, error) || !CheckOutput(error)) return false;
  if (const OGRSpatialReference* srs = layer_->GetSpatialRef()) {
    char* wkt = nullptr;
    const char* const wktOptions[] = {"FORMAT=WKT2", nullptr};
    if (srs->exportToWkt(&wkt, wktOptions) == OGRERR_NONE && wkt) crsWkt_ = wkt;
    CPLFree(wkt);
  }

  std::unordered_set<int64_t> matching;
  if (!options_.where.empty() && !Filtered(matching, error)) return false;

  layerNames_.push_back(layer_->GetName());
  layer_->ResetReading();
  const GIntBig total = layer_->GetFeatureCount(FALSE);
  // The geometries are held from reading to writing only where the writing
  // needs more than the moves (--node splits them, in place writes them
  // alone); a new dataset takes each feature's geometry as it is read again
  // for its fields, with its moves made then.
  keepGeometries_ = options_.node || options_.inPlace;
  if (total > 0) {
    // At least a line of the engine per feature: reserved, not regrown.
    const size_t n = static_cast<size_t>(total);
    fids_.reserve(n), sources_.reserve(n), lines_.reserve(n), drawing.lines.reserve(n);
    hints.lineOrder.reserve(n), hints.lineFreeEnds.reserve(n);
    if (keepGeometries_) geoms_.reserve(n);
  }
  // Geometries and ids only: the fields are read again when written.
  CPLStringList ignored;
  OGRFeatureDefn* defn = layer_->GetLayerDefn();
  for (int i = 0; i < defn->GetFieldCount(); ++i) ignored.AddString(defn->GetFieldDefn(i)->GetNameRef());
  ignored.AddString("OGR_STYLE");
  layer_->SetIgnoredFields(const_cast<const char**>(ignored.List()));
  while (OGRFeatureUniquePtr f{layer_->GetNextFeature()}) {
    const std::string bad = NonFiniteCoordinate(f->GetGeometryRef());
    if (!bad.empty()) {
      layer_->SetIgnoredFields(nullptr);
      error = name_ + ": " + NonFiniteRefusal(f->GetFID(), layer_->GetName(), bad);
      return false;
    }
    const bool moves = options_.where.empty() || matching.count(f->GetFID()) > 0;
    AddFeature(*f, 0, moves, static_cast<uint32_t>(fids_.size()));
    fids_.push_back(f->GetFID());
    if (keepGeometries_) geoms_.emplace_back(f->StealGeometry());
  }
  layer_->SetIgnoredFields(nullptr);
  if (messages.Failed()) {
    error = name_ + ": reading layer " + Quoted(layer_->GetName()) + " stopped: " + messages.Last("");
    return false;
  }
  changed_.assign(fids_.size(), false);
  counts.entities = static_cast<int64_t>(fids_.size());

  for (const std::string& p : options_.partnerLayers) {
    if (!ReadPartnerLayer(p, static_cast<uint32_t>(layerNames_.size()), error)) return false;
  }
  if (counts.movingLines == 0) {
    const std::string layer = "layer " + Quoted(layer_->GetName());
    nothing_ = !options_.where.empty() && !fids_.empty()
                   ? "nothing to process (no line of " + layer + " matches --where)"
                   : "nothing to process (" + layer + " has no line to move)";
  }
  return true;
}

bool GisInput::ChooseLayer(std::string& error) {
  const int n = ds_->GetLayerCount();
  auto list = [&] {
    std::string s;
    for (int i = 0; i < n; ++i) {
      OGRLayer* l = ds_->GetLayer(i);
      const GeometryWord* w = WordOf(l->GetGeomType());
      s += std::string(i ? ", " : "") + l->GetName() + " (" + (w ? w->word : "mixed geometry") + ")";
    }
    return s;
  };
  if (!options_.layer.empty()) {
    layer_ = ds_->GetLayerByName(options_.layer.c_str());
    if (!layer_) {
      error = name_ + ": no layer " + Quoted(options_.layer) + "; its layers: " + (n ? list() : "none");
      return false;
    }
  } else if (n == 1) {
    layer_ = ds_->GetLayer(0);
  } else {
    // The one layer of lines, unless a layer of mixed geometry may hold
    // lines too.
    std::vector<OGRLayer*> lines, mixed;
    for (int i = 0; i < n; ++i) {
      OGRLayer* l = ds_->GetLayer(i);
      const GeometryWord* w = WordOf(l->GetGeomType());
      if (!w) mixed.push_back(l);
      if (w && w->lines) lines.push_back(l);
    }
    if (lines.size() + mixed.size() == 1) {
      layer_ = lines.empty() ? mixed.front() : lines.front();
    } else if (lines.empty() && mixed.empty()) {
      nothing_ = n == 0 ? "nothing to process (no layer)"
                        : "nothing to process (no layer of lines: " + list() + ")";
      return true;
    } else {
      error = name_ + ": choose the layer whose lines move with --layer; its layers: " + list();
      return false;
    }
  }
  const GeometryWord* w = WordOf(layer_->GetGeomType());
  if (w && !w->lines) {
    nothing_ = "nothing to process (layer " + Quoted(layer_->GetName()) + " holds " + w->word + ", not lines)";
  }
  return true;
}

// An undefined CRS (none at all, or a placeholder such as a GeoPackage's
// undefined SRS) is taken in the layer's own units, with a note; a real
// geographic CRS is refused unless --allow-degrees, and when the layer's
// coordinates cannot be degrees the refusal says how to give it its CRS.
bool GisInput::CheckCrs(OGRLayer* layer, std::string& error) {
  const OGRSpatialReference* srs = layer->GetSpatialRef();
  const std::string layerName = "layer " + Quoted(layer->GetName());
  if (!srs) {
    notes_.push_back("note: " + layerName + " has no CRS: the length is taken in its own units");
    return true;
  }
  const std::string crs = srs->GetName() ? srs->GetName() : "unnamed";
  const bool undefined = srs->GetAuthorityName(nullptr) == nullptr &&
                         std::any_of(std::begin(kUndefinedCrs), std::end(kUndefinedCrs),
                                     [&](const char* u) { return EQUAL(u, crs.c_str()); });
  if (undefined) {
    notes_.push_back("note: " + layerName + " has no defined CRS (" + crs +
                     "): the length is taken in its own units");
    return true;
  }
  if (!srs->IsGeographic() || options_.allowDegrees) return true;
  OGREnvelope e;
  const bool degrees = layer->GetExtent(&e, TRUE) != OGRERR_NONE ||
                       (e.MinX >= -kMostLongitude && e.MaxX <= kMostLongitude && e.MinY >= -kMostLatitude &&
                        e.MaxY <= kMostLatitude);
  if (!degrees) {
    char extent[160];
    std::snprintf(extent, sizeof extent, "%.10g to %.10g, %.10g to %.10g", e.MinX, e.MaxX, e.MinY, e.MaxY);
    error = name_ + ": " + layerName + " is in a geographic CRS (" + crs + "), but its coordinates (" + extent +
            ") cannot be degrees: give it the CRS they are in (ogr2ogr -a_srs EPSG:CODE NEW INPUT)";
    if (EQUAL(inputDriver_.c_str(), "GeoJSON")) error += "; a GeoJSON file without a crs member is in degrees";
    return false;
  }
  error = name_ + ": " + layerName + " is in a geographic CRS (" + crs +
          "), so --length would be in degrees; reproject it first (ogr2ogr -t_srs with a projected "
          "CRS in metres or feet); --allow-degrees takes the length in degrees";
  return false;
}

bool GisInput::CheckOutput(std::string& error) {
  GDALDriver* input = GetGDALDriverManager()->GetDriverByName(inputDriver_.c_str());
  if (options_.inPlace) {
    if (!options_.driver.empty()) {
      error = name_ + ": --in-place keeps the input's format; leave out -f";
      return false;
    }
    if (std::none_of(std::begin(kInPlaceDrivers), std::end(kInPlaceDrivers),
                     [&](const char* d) { return EQUAL(d, inputDriver_.c_str()); })) {
      error = name_ + ": --in-place works on a GeoPackage or a PostGIS table (one transaction), not on " +
              inputDriver_ + "; write a new dataset with -o";
      return false;
    }
    outDriver_ = input;
    return true;
  }
  if (options_.driver.empty()) {
    outDriver_ = input;
    if (!WritesVector(input)) {
      error = name_ + ": GDAL cannot write " + inputDriver_ + " datasets; choose the output's format with -f "
              "(GPKG, \"ESRI Shapefile\", GeoJSON, FlatGeobuf ...)";
      return false;
    }
    return true;
  }
  outDriver_ = GetGDALDriverManager()->GetDriverByName(options_.driver.c_str());
  if (!outDriver_ || !DriverCan(outDriver_, GDAL_DCAP_VECTOR) || IsOwnFormat(options_.driver.c_str())) {
    error = "-f " + options_.driver + ": not a vector format of GDAL (ogrinfo --formats lists them)";
    return false;
  }
  if (!WritesVector(outDriver_)) {
    error = "-f " + options_.driver + ": GDAL cannot write this format";
    return false;
  }
  return true;
}

bool GisInput::Filtered(std::unordered_set<int64_t>& ids, std::string& error) {
  GdalMessages messages;
  // The user's own filter on their own data, handed to the driver as it is.
  if (layer_->SetAttributeFilter(options_.where.c_str()) != OGRERR_NONE) {
    error = name_ + ": --where " + Quoted(options_.where) + " is refused by the " + inputDriver_ +
            " driver: " + messages.Last("not a valid filter");
    return false;
  }
  // Only the ids are needed, but drivers that evaluate the filter on the
  // features they fetch (Shapefile, FlatGeobuf, CSV ...) need every field it
  // reads: only the fields OGR's own parser finds unused are left out; a
  // filter it cannot parse (a driver's own SQL) reads whole features.
  CPLStringList ignored;
  OGRFeatureDefn* defn = layer_->GetLayerDefn();
  OGRFeatureQuery query;
  if (query.Compile(defn, options_.where.c_str(), TRUE, nullptr) == OGRERR_NONE) {
    const CPLStringList used(query.GetUsedFields());
    const auto unused = [&](const char* name) { return used.FindString(name) < 0; };
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
      if (unused(defn->GetFieldDefn(i)->GetNameRef())) ignored.AddString(defn->GetFieldDefn(i)->GetNameRef());
    }
    if (unused("OGR_GEOMETRY") && unused("OGR_GEOM_WKT") && unused("OGR_GEOM_AREA")) {
      ignored.AddString("OGR_GEOMETRY");
    }
  }
  messages.Clear();
  ignored.AddString("OGR_STYLE");
  layer_->SetIgnoredFields(const_cast<const char**>(ignored.List()));
  layer_->ResetReading();
  while (OGRFeatureUniquePtr f{layer_->GetNextFeature()}) ids.insert(f->GetFID());
  const bool failed = messages.Failed();
  layer_->SetIgnoredFields(nullptr);
  layer_->SetAttributeFilter(nullptr);
  if (failed) {
    error = name_ + ": --where " + Quoted(options_.where) + " is refused by the " + inputDriver_ +
            " driver: " + messages.Last("");
    return false;
  }
  return true;
}

// Every line part of the feature as the engine's lines: its segments between
// distinct vertices; with `moves`, the first and last end of an open part.
void GisInput::AddFeature(OGRFeature& f, uint32_t layer, bool moves, uint32_t kept) {
  OGRGeometry* g = f.GetGeometryRef();
  const std::vector<OGRSimpleCurve*> parts = LineParts(g);
  const uint64_t order = ordinal_++ << 32;
  if (parts.empty()) return;
  const uint32_t feature = static_cast<uint32_t>(sources_.size());
  sources_.push_back({f.GetFID(), layer, kept, wkbFlatten(g->getGeometryType())});
  uint64_t sub = 0;
  std::vector<int32_t> runs;  // the first vertex of each run of equal vertices
  for (uint32_t p = 0; p < parts.size(); ++p) {
    const OGRSimpleCurve& c = *parts[p];
    const int32_t n = c.getNumPoints();
    runs.clear();
    for (int32_t i = 0; i < n; ++i) {
      if (i == 0 || c.getX(i) != c.getX(i - 1) || c.getY(i) != c.getY(i - 1)) runs.push_back(i);
    }
    const size_t m = runs.size();
    if (m < 2) {
      ++counts.skipped;  // a part without length
      continue;
    }
    const bool closed = m > 2 && c.getX(0) == c.getX(n - 1) && c.getY(0) == c.getY(n - 1);
    bool moving = false;
    for (size_t j = 0; j + 1 < m; ++j) {
      corner::Segment s;
      s.x1 = c.getX(runs[j]), s.y1 = c.getY(runs[j]);
      s.x2 = c.getX(runs[j + 1]), s.y2 = c.getY(runs[j + 1]);
      uint8_t free = 0;
      if (!closed && j == 0) free |= 1;
      if (!closed && j + 2 == m) free |= 2;
      s.moveEnds = moves ? free : 0;
      moving = moving || s.moveEnds;
      drawing.lines.push_back(s);
      hints.lineOrder.push_back(order + sub++);
      hints.lineFreeEnds.push_back(free);
      lines_.push_back({feature, p, runs[1], runs[m - 1], runs[j]});
      ++counts.partners;
    }
    counts.movingLines += moving;
  }
}

bool GisInput::ReadPartnerLayer(const std::string& name, uint32_t index, std::string& error) {
  OGRLayer* l = ds_->GetLayerByName(name.c_str());
  if (!l) {
    error = name_ + ": no partner layer " + Quoted(name);
    return false;
  }
  if (l == layer_ || std::find(layerNames_.begin(), layerNames_.end(), l->GetName()) != layerNames_.end()) {
    error = name_ + ": layer " + Quoted(name) + " is given twice (its lines are partners already)";
    return false;
  }
  const OGRSpatialReference* a = layer_->GetSpatialRef();
  const OGRSpatialReference* b = l->GetSpatialRef();
  if (a && b && !a->IsSame(b)) {
    error = name_ + ": partner layer " + Quoted(name) + " is in another CRS than layer " +
            Quoted(layer_->GetName()) + "; reproject it first (ogr2ogr -t_srs)";
    return false;
  }
  const GeometryWord* w = WordOf(l->GetGeomType());
  if (w && !w->lines) {
    error = name_ + ": partner layer " + Quoted(name) + " holds " + w->word + ", not lines to meet";
    return false;
  }
  layerNames_.push_back(l->GetName());
  GdalMessages messages;
  CPLStringList ignored;
  OGRFeatureDefn* defn = l->GetLayerDefn();
  for (int i = 0; i < defn->GetFieldCount(); ++i) ignored.AddString(defn->GetFieldDefn(i)->GetNameRef());
  ignored.AddString("OGR_STYLE");
  l->SetIgnoredFields(const_cast<const char**>(ignored.List()));
  l->ResetReading();
  while (OGRFeatureUniquePtr f{l->GetNextFeature()}) {
    const std::string bad = NonFiniteCoordinate(f->GetGeometryRef());
    if (!bad.empty()) {
      l->SetIgnoredFields(nullptr);
      error = name_ + ": " + NonFiniteRefusal(f->GetFID(), l->GetName(), bad);
      return false;
    }
    AddFeature(*f, index, false, 0);
  }
  l->SetIgnoredFields(nullptr);
  if (messages.Failed()) {
    error = name_ + ": reading partner layer " + Quoted(name) + " stopped: " + messages.Last("");
    return false;
  }
  return true;
}

// moves.csv: the geometry type, the feature id (with its layer's name for a
// partner layer's feature), and the part's number in the entity_line column.
EntityLabel GisInput::Label(const LineRef& r) const {
  const Source& s = sources_[r.feature];
  EntityLabel e;
  e.kind = s.type == wkbMultiLineString ? "MULTILINESTRING" : "LINESTRING";
  e.handle = (s.layer ? layerNames_[s.layer] + ":" : std::string()) + std::to_string(s.fid);
  e.line = r.part + 1;
  return e;
}

// The vertices of geometry `g` that the end of move `m` stands for, set to
// its new point; false when `g` has no such vertices (not the geometry the
// move was found on).
bool GisInput::MoveVertices(OGRGeometry* g, const corner::Move& m) const {
  const LineRef& r = lines_[static_cast<size_t>(m.line)];
  const std::vector<OGRSimpleCurve*> parts = LineParts(g);
  if (r.part >= parts.size() || parts[r.part]->getNumPoints() < r.tailStart + 1) return false;
  OGRSimpleCurve& c = *parts[r.part];
  const int32_t from = m.end == 0 ? 0 : r.tailStart;
  const int32_t to = m.end == 0 ? r.headEnd : c.getNumPoints();
  // setPoint(i, x, y) keeps the vertex's Z and M.
  for (int32_t i = from; i < to; ++i) c.setPoint(i, m.newX, m.newY);
  return true;
}

// The moves made on the held geometries, or, when they are not held, kept
// by feature for the writing (MovingFeatures).
void GisInput::ApplyMoves(const std::vector<corner::Move>& moves) {
  pending_.clear();
  pendingMoves_ = &moves;
  for (size_t i = 0; i < moves.size(); ++i) {
    const corner::Move& m = moves[i];
    const Source& s = sources_[lines_[static_cast<size_t>(m.line)].feature];
    if (s.layer != 0) continue;  // partner layers never move
    if (keepGeometries_) {
      MoveVertices(geoms_[s.kept].get(), m);
    } else {
      pending_.emplace_back(s.kept, static_cast<uint32_t>(i));
    }
    changed_[s.kept] = true;
  }
  std::sort(pending_.begin(), pending_.end());
}

// The line of the moving layer each end touches, for the ends whose
// partner the search did not keep: the nearest segment of another part,
// found through a grid of the segments.
void GisInput::FindTouched(std::vector<corner::Move>& ends) const {
  if (std::all_of(ends.begin(), ends.end(), [](const corner::Move& m) { return m.partnerIndex >= 0; })) return;
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  size_t count = 0;
  for (size_t i = 0; i < drawing.lines.size(); ++i) {
    if (sources_[lines_[i].feature].layer != 0) continue;
    const corner::Segment& g = drawing.lines[i];
    minX = std::min({minX, g.x1, g.x2}), maxX = std::max({maxX, g.x1, g.x2});
    minY = std::min({minY, g.y1, g.y2}), maxY = std::max({maxY, g.y1, g.y2});
    ++count;
  }
  if (count == 0) return;
  const double side = std::max(maxX - minX, maxY - minY);
  const double cell = std::max(side / std::sqrt(static_cast<double>(count)), side * kTouchGridFloor + 1e-300);
  const auto key = [&](int64_t cx, int64_t cy) { return (static_cast<uint64_t>(cx) << 32) ^ static_cast<uint64_t>(cy); };
  const auto cellOf = [&](double v, double lo) { return static_cast<int64_t>((v - lo) / cell); };
  std::unordered_map<uint64_t, std::vector<int32_t>> grid;
  for (size_t i = 0; i < drawing.lines.size(); ++i) {
    if (sources_[lines_[i].feature].layer != 0) continue;
    const corner::Segment& g = drawing.lines[i];
    const int64_t x0 = cellOf(std::min(g.x1, g.x2), minX), x1 = cellOf(std::max(g.x1, g.x2), minX);
    const int64_t y0 = cellOf(std::min(g.y1, g.y2), minY), y1 = cellOf(std::max(g.y1, g.y2), minY);
    for (int64_t cx = x0; cx <= x1; ++cx) {
      for (int64_t cy = y0; cy <= y1; ++cy) grid[key(cx, cy)].push_back(static_cast<int32_t>(i));
    }
  }
  for (corner::Move& m : ends) {
    if (m.partnerIndex >= 0) continue;
    const LineRef& own = lines_[static_cast<size_t>(m.line)];
    const int64_t cx = cellOf(m.newX, minX), cy = cellOf(m.newY, minY);
    double best = cell;
    for (int64_t x = cx - 1; x <= cx + 1; ++x) {
      for (int64_t y = cy - 1; y <= cy + 1; ++y) {
        const auto it = grid.find(key(x, y));
        if (it == grid.end()) continue;
        for (const int32_t i : it->second) {
          const LineRef& r = lines_[static_cast<size_t>(i)];
          if (r.feature == own.feature && r.part == own.part) continue;
          const corner::Segment& g = drawing.lines[static_cast<size_t>(i)];
          const double dx = g.x2 - g.x1, dy = g.y2 - g.y1, len2 = dx * dx + dy * dy;
          const double t = len2 > 0 ? std::clamp(((m.newX - g.x1) * dx + (m.newY - g.y1) * dy) / len2, 0.0, 1.0) : 0;
          const double ex = g.x1 + t * dx - m.newX, ey = g.y1 + t * dy - m.newY;
          const double d = std::sqrt(ex * ex + ey * ey);
          if (d < best) best = d, m.partnerKind = corner::PartnerKind::Line, m.partnerIndex = i;
        }
      }
    }
  }
}

// --node: every moved end that landed inside a line of the moving layer
// (not on one of its ends) splits that line's part there, so that the end
// becomes a vertex the two share. A LineString's first piece keeps the
// feature, each further piece is a new feature with its fields and a new id;
// a MultiLineString's part becomes parts of the same feature.
void GisInput::SplitPartners(const std::vector<corner::Move>& moves) {
  std::vector<Split> splits;
  std::vector<const corner::Move*> all;
  for (const corner::Move& m : moves) all.push_back(&m);
  for (const corner::Move& m : touching_) all.push_back(&m);
  std::vector<std::tuple<uint32_t, uint32_t, int32_t>> set;  // vertices set to an end's point
  std::vector<std::tuple<uint32_t, uint32_t, int>> moved;   // the parts' ends that moved (0 first, 1 last)
  for (const corner::Move& m : moves) {
    const LineRef& r = lines_[static_cast<size_t>(m.line)];
    if (sources_[r.feature].layer == 0) moved.emplace_back(sources_[r.feature].kept, r.part, m.end);
  }
  std::sort(moved.begin(), moved.end());
  for (const corner::Move* end : all) {
    const corner::Move& m = *end;
    if (m.partnerKind != corner::PartnerKind::Line || m.partnerIndex < 0) continue;
    const LineRef& r = lines_[static_cast<size_t>(m.partnerIndex)];
    const Source& s = sources_[r.feature];
    if (s.layer != 0) continue;  // partner layers are not changed
    OGRSimpleCurve& c = *LineParts(geoms_[s.kept].get())[r.part];
    const int32_t n = c.getNumPoints();
    // The segment as it is now (its end vertex may have moved along it).
    int32_t a = r.from, b = a + 1;
    while (b + 1 < n && c.getX(b) == c.getX(a) && c.getY(b) == c.getY(a)) ++b;
    const double ax = c.getX(a), ay = c.getY(a), dx = c.getX(b) - ax, dy = c.getY(b) - ay;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0) continue;
    const double t = std::clamp(((m.newX - ax) * dx + (m.newY - ay) * dy) / len2, 0.0, 1.0);
    Split sp{s.kept, r.part, a, t, m.newX, m.newY};
    // A point on a vertex, or as good as on it, is that vertex, set to the
    // point exactly (with its run of equal vertices) so that both share it.
    const double size = std::max({1.0, std::fabs(m.newX), std::fabs(m.newY)});
    const auto near = [&](int32_t v) {
      return std::fabs(c.getX(v) - m.newX) <= kNodeSnap * size && std::fabs(c.getY(v) - m.newY) <= kNodeSnap * size;
    };
    const int32_t vertex = near(a) ? a : near(b) ? b : -1;
    if (vertex >= 0) {
      // A vertex set to a moved end keeps it: an end that only touches
      // (after them) leaves it.
      const auto key = std::make_tuple(s.kept, r.part, vertex);
      const int side = vertex < r.headEnd ? 0 : vertex >= r.tailStart ? 1 : -1;
      const bool movedEnd =
          side >= 0 && std::binary_search(moved.begin(), moved.end(), std::make_tuple(s.kept, r.part, side));
      if (movedEnd || std::find(set.begin(), set.end(), key) != set.end()) {
        if (c.getX(vertex) != m.newX || c.getY(vertex) != m.newY) continue;
      } else {
        set.push_back(key);
      }
      const double vx = c.getX(vertex), vy = c.getY(vertex);
      for (int32_t v = 0; v < n; ++v) {
        if (c.getX(v) == vx && c.getY(v) == vy) c.setPoint(v, m.newX, m.newY);  // keeps Z and M
      }
      changed_[s.kept] = true;
      // On one of the part's own ends: a shared end now, nothing to split.
      if ((c.getX(0) == m.newX && c.getY(0) == m.newY) || (c.getX(n - 1) == m.newX && c.getY(n - 1) == m.newY)) {
        continue;
      }
      sp.after = vertex;
      sp.t = 0;
    } else if (t == 0 || t == 1) {
      continue;  // beyond the segment as it is now (its end trimmed back): no point of it
    }
    splits.push_back(sp);
  }
  std::sort(splits.begin(), splits.end(), [](const Split& p, const Split& q) {
    return std::tie(p.kept, p.part, p.after, p.t) < std::tie(q.kept, q.part, q.after, q.t);
  });
  splits.erase(std::unique(splits.begin(), splits.end(),
                           [](const Split& p, const Split& q) {
                             return p.kept == q.kept && p.part == q.part && p.x == q.x && p.y == q.y;
                           }),
               splits.end());
  int64_t nextId = 0;
  for (const int64_t fid : fids_) nextId = std::max<int64_t>(nextId, fid + 1);
  size_t at = 0;
  while (at < splits.size()) {
    const uint32_t kept = splits[at].kept, part = splits[at].part;
    size_t end = at;
    while (end < splits.size() && splits[end].kept == kept && splits[end].part == part) ++end;
    OGRSimpleCurve& c = *LineParts(geoms_[kept].get())[part];
    // The pieces: the vertices up to each split point, which ends one piece
    // and begins the next.
    std::vector<std::unique_ptr<OGRLineString>> pieces;
    const auto fresh = [&] {
      auto l = std::make_unique<OGRLineString>();
      l->set3D(c.Is3D());
      l->setMeasured(c.IsMeasured());
      return l;
    };
    pieces.push_back(fresh());
    OGRPoint v;
    int32_t next = 0;
    for (size_t k = at; k < end; ++k) {
      const Split& sp = splits[k];
      for (; next <= sp.after; ++next) {
        c.getPoint(next, &v);
        pieces.back()->addPoint(&v);
      }
      if (sp.t > 0) {
        // A new vertex between `after` and the next, its Z and M between
        // theirs.
        OGRPoint w, q;
        c.getPoint(sp.after, &w);
        c.getPoint(sp.after + 1, &q);
        OGRPoint p(sp.x, sp.y);
        if (c.Is3D()) p.setZ(w.getZ() + (q.getZ() - w.getZ()) * sp.t);
        if (c.IsMeasured()) p.setM(w.getM() + (q.getM() - w.getM()) * sp.t);
        pieces.back()->addPoint(&p);
        pieces.push_back(fresh());
        pieces.back()->addPoint(&p);
      } else {
        pieces.push_back(fresh());
        pieces.back()->addPoint(&v);  // the vertex itself, shared
      }
    }
    for (; next < c.getNumPoints(); ++next) {
      c.getPoint(next, &v);
      pieces.back()->addPoint(&v);
    }
    ++splitLines_;
    splitPoints_ += static_cast<int64_t>(pieces.size() - 1);
    OGRGeometry* g = geoms_[kept].get();
    if (wkbFlatten(g->getGeometryType()) == wkbMultiLineString) {
      OGRMultiLineString& multi = *g->toMultiLineString();
      auto* rebuilt = new OGRMultiLineString;
      rebuilt->set3D(multi.Is3D());
      rebuilt->setMeasured(multi.IsMeasured());
      for (int i = 0; i < multi.getNumGeometries(); ++i) {
        if (static_cast<uint32_t>(i) != part) {
          rebuilt->addGeometry(multi.getGeometryRef(i));
        } else {
          for (auto& piece : pieces) rebuilt->addGeometryDirectly(piece.release());
        }
      }
      geoms_[kept].reset(rebuilt);
    } else {
      geoms_[kept].reset(pieces.front().release());
      for (size_t k = 1; k < pieces.size(); ++k) pieces_.push_back({kept, nextId++, std::move(pieces[k])});
    }
    changed_[kept] = true;
    at = end;
  }
  if (splitLines_ > 0) {
    notes_.push_back(std::string(dryRun_ ? "would split (--node, dry run): " : "split (--node): ") +
                     std::to_string(splitLines_) + " parts of lines of layer " +
                     Quoted(layer_->GetName()) + " at " + std::to_string(splitPoints_) + " points where ends met "
                     "them; " + std::to_string(pieces_.size()) + " new features, ids from " +
                     (pieces_.empty() ? std::string("-") : std::to_string(pieces_.front().fid)));
  }
}

bool GisInput::WriteDataset(const std::vector<corner::Move>& moves, const std::u16string& target, bool inPlace,
                            std::string& error) {
  ApplyMoves(moves);
  if (options_.node) SplitPartners(moves);
  return inPlace ? WriteInPlace(error) : WriteNew(target, error);
}

void GisInput::Warn(const std::vector<std::string>& gdal) {
  for (size_t i = 0; i < gdal.size() && i < kMostWarnings; ++i) warnings_.push_back("GDAL: " + gdal[i]);
  if (gdal.size() > kMostWarnings) {
    warnings_.push_back("GDAL: " + std::to_string(gdal.size() - kMostWarnings) + " more warnings like these");
  }
}

// A new table in a database: the moving layer only, under --output-layer
// (a table of that name is replaced), in one transaction: a run stopped
// halfway leaves the database as it was.
bool GisInput::WriteTable(const std::string& connection, std::string& error) {
  const std::string& table = options_.outputLayer;
  if (table.empty()) {
    error = "a database output needs the new table's name: --output-layer NAME (SCHEMA.NAME)";
    return false;
  }
  if (DatabaseOf(path8_) && table == layer_->GetName()) {
    error = "table " + Quoted(table) + " is the input's; name another, or change it with --in-place";
    return false;
  }
  GdalMessages messages;
  const char* const allowed[] = {outDriver_->GetDescription(), nullptr};
  GDALDatasetUniquePtr out(
      GDALDataset::Open(connection.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, allowed, nullptr, nullptr));
  if (!out) {
    error = "cannot be opened for writing: " + messages.Last("no reason given") + "; nothing written";
    return false;
  }
  if (out->StartTransaction(FALSE) != OGRERR_NONE) {
    error = "cannot be written in one transaction: " + messages.Last("no reason given") + "; nothing written";
    return false;
  }
  const bool ok = CopyLayer(*out, *layer_, true, error, table);
  if (!ok || out->CommitTransaction() != OGRERR_NONE) {
    if (ok) error = "the transaction failed: " + messages.Last("no reason given") + "; nothing written";
    out->RollbackTransaction();
    return false;
  }
  Warn(messages.Warnings());
  return true;
}

bool GisInput::WriteNew(const std::u16string& target, std::string& error) {
  if (DatabaseOf(Utf8(target))) return WriteTable(Utf8(target), error);
  if (!options_.outputLayer.empty()) {
    error = "--output-layer names the table of a database output (PG:...), not a layer of a file";
    return false;
  }
  const fs::path out = PathOf(Utf8(target));
  const std::string ext = ExtensionOf(out);
  if (options_.driver.empty() && !ext.empty() && !HasExtension(outDriver_, ext)) {
    if (GDALDriver* other = WriterFor(ext, nullptr)) {
      error = "." + ext + " is the extension of " + other->GetDescription() + ", the input is " + inputDriver_ +
              ": give -f " + other->GetDescription() + " to write that format";
      return false;
    }
  }
  const bool many = DriverCan(outDriver_, GDAL_DCAP_MULTIPLE_VECTOR_LAYERS);
  std::vector<OGRLayer*> layers;
  for (int i = 0; i < ds_->GetLayerCount(); ++i) {
    OGRLayer* l = ds_->GetLayer(i);
    if (many || l == layer_) layers.push_back(l);
  }
  if (!many && ds_->GetLayerCount() > 1) {
    warnings_.push_back(std::string(outDriver_->GetDescription()) + " holds one layer: only layer " +
                        Quoted(layer_->GetName()) + " is written (the input has " +
                        std::to_string(ds_->GetLayerCount()) + ")");
  }
  // The input's own files, which the output may neither replace nor remove.
  std::vector<fs::path> inputFiles = {Canonical(PathOf(path8_))};
  const CPLStringList list(ds_->GetFileList());
  for (int i = 0; i < list.size(); ++i) inputFiles.push_back(Canonical(PathOf(list[i])));
  std::vector<std::string> gdal;
  const bool ok = MakeDataset(
      outDriver_, target, inputFiles,
      [&](GDALDataset& ds, std::string& why) {
        for (OGRLayer* l : layers) {
          if (!CopyLayer(ds, *l, l == layer_, why)) return false;
        }
        return true;
      },
      gdal, error);
  Warn(gdal);
  return ok;
}

// One layer into the new dataset: its definition (name, CRS, geometry type,
// id and geometry column names, fields), then every feature with its id;
// the moving layer's features as moved. In one transaction where the driver
// has them.
bool GisInput::CopyLayer(GDALDataset& out, OGRLayer& in, bool moving, std::string& error, const std::string& name) {
  GdalMessages messages;
  CPLStringList lco;
  if (HasLayerOption(outDriver_, "FID") && in.GetFIDColumn()[0]) lco.SetNameValue("FID", in.GetFIDColumn());
  if (HasLayerOption(outDriver_, "GEOMETRY_NAME") && in.GetGeometryColumn()[0]) {
    lco.SetNameValue("GEOMETRY_NAME", in.GetGeometryColumn());
  }
  if (HasLayerOption(outDriver_, "ENCODING")) {
    // A Shapefile's text stays in its code page; any other source's is UTF-8.
    const char* source = in.GetMetadataItem("SOURCE_ENCODING", "SHAPEFILE");
    lco.SetNameValue("ENCODING", source ? source : "UTF-8");
  }
  if (HasLayerOption(outDriver_, "SIGNIFICANT_FIGURES")) lco.SetNameValue("SIGNIFICANT_FIGURES", kRoundTripFigures);
  for (const KeepingOption& k : kKeepingOptions) {
    if (EQUAL(outDriver_->GetDescription(), k.driver)) lco.SetNameValue(k.option, k.value);
  }
  for (const char* item : {"IDENTIFIER", "DESCRIPTION"}) {
    const char* v = in.GetMetadataItem(item);
    if (v && *v && HasLayerOption(outDriver_, item)) lco.SetNameValue(item, v);
  }
  OGRFeatureDefn* inDefn = in.GetLayerDefn();
  const OGRwkbGeometryType type = inDefn->GetGeomFieldCount() ? in.GetGeomType() : wkbNone;
  if (!name.empty() && HasLayerOption(outDriver_, "OVERWRITE")) lco.SetNameValue("OVERWRITE", "YES");
  // One geometry column's spatial index, filled by this tool.
  std::unique_ptr<BulkSpatialIndex> index;
  if (type != wkbNone && inDefn->GetGeomFieldCount() == 1 && EQUAL(outDriver_->GetDescription(), kBulkIndexDriver)) {
    index = std::make_unique<BulkSpatialIndex>();
    lco.SetNameValue("SPATIAL_INDEX", "NO");
  }
  OGRLayer* layer = out.CreateLayer(name.empty() ? in.GetName() : name.c_str(), in.GetSpatialRef(), type, lco.List());
  if (!layer) {
    error = "layer " + Quoted(in.GetName()) + " cannot be made in " + outDriver_->GetDescription() + ": " +
            messages.Last("no reason given") + "; nothing written";
    return false;
  }
  for (int i = 1; i < inDefn->GetGeomFieldCount(); ++i) {
    if (layer->CreateGeomField(inDefn->GetGeomFieldDefn(i)) != OGRERR_NONE) {
      error = "layer " + Quoted(in.GetName()) + ": its geometry column " +
              Quoted(inDefn->GetGeomFieldDefn(i)->GetNameRef()) + " cannot be made in " +
              outDriver_->GetDescription() + "; nothing written";
      return false;
    }
  }
  std::vector<int> map(static_cast<size_t>(inDefn->GetFieldCount()), -1);
  const bool csvGeometry = type != wkbNone && EQUAL(outDriver_->GetDescription(), "CSV");
  for (int i = 0; i < inDefn->GetFieldCount(); ++i) {
    if (csvGeometry && EQUAL(inDefn->GetFieldDefn(i)->GetNameRef(), kCsvGeometryColumn)) continue;
    if (layer->CreateField(inDefn->GetFieldDefn(i), TRUE) != OGRERR_NONE) {
      error = "layer " + Quoted(in.GetName()) + ": field " + Quoted(inDefn->GetFieldDefn(i)->GetNameRef()) +
              " cannot be made in " + outDriver_->GetDescription() + ": " + messages.Last("no reason given") +
              "; nothing written";
      return false;
    }
    map[static_cast<size_t>(i)] = layer->GetLayerDefn()->GetFieldCount() - 1;
  }
  if (index && !index->Begin(out, *layer, error)) {
    error += "; nothing written";
    return false;
  }
  // Ids: always where the output has an id column; elsewhere an id is only
  // written when it is not the feature's place in the layer (which readers
  // of such formats give it anyway).
  const bool ownIds = layer->GetFIDColumn()[0] != 0;
  // A table of a database is written in its caller's transaction.
  const bool transaction =
      name.empty() && out.TestCapability(ODsCTransactions) && out.StartTransaction(FALSE) == OGRERR_NONE;
  OGRFeatureDefn* outDefn = layer->GetLayerDefn();
  const bool needGeometry =
      type != wkbNone && std::any_of(std::begin(kNeedGeometry), std::end(kNeedGeometry),
                                     [&](const char* d) { return EQUAL(d, outDriver_->GetDescription()); });
  int64_t ordinal = 0;
  auto write = [&](const OGRFeature& f) {
    if (needGeometry && (!f.GetGeometryRef() || f.GetGeometryRef()->IsEmpty())) {
      error = "layer " + Quoted(in.GetName()) + ": feature " + std::to_string(f.GetFID()) +
              " has no geometry, which " + outDriver_->GetDescription() +
              " would leave out; choose another format with -f; nothing written";
      return false;
    }
    const std::string bad = moving ? std::string() : NonFiniteCoordinate(f.GetGeometryRef());
    if (!bad.empty()) {
      error = NonFiniteRefusal(f.GetFID(), in.GetName(), bad) + "; nothing written";
      return false;
    }
    OGRFeature copy(outDefn);
    copy.SetFrom(&f, map.data(), TRUE);
    if (ownIds || f.GetFID() != ordinal) copy.SetFID(f.GetFID());
    ++ordinal;
    if (layer->CreateFeature(&copy) != OGRERR_NONE) {
      error = "layer " + Quoted(in.GetName()) + ": feature " + std::to_string(f.GetFID()) +
              " cannot be written: " + messages.Last("no reason given") + "; nothing written";
      return false;
    }
    if (index) index->Add(copy.GetFID(), copy.GetGeometryRef());
    return true;
  };
  if (moving) {
    if (!MovingFeatures(write, error)) return false;
  } else {
    in.ResetReading();
    while (OGRFeatureUniquePtr f{in.GetNextFeature()}) {
      if (!write(*f)) return false;
    }
  }
  if (index && !index->Finish(error)) {
    error = "layer " + Quoted(in.GetName()) + ": " + error + "; nothing written";
    return false;
  }
  if (transaction && out.CommitTransaction() != OGRERR_NONE) {
    error = "layer " + Quoted(in.GetName()) + " cannot be written: " + messages.Last("no reason given") +
            "; nothing written";
    return false;
  }
  if (messages.Failed()) {
    error = "layer " + Quoted(in.GetName()) + ": " + messages.Last("") + "; nothing written";
    return false;
  }
  Warn(messages.Warnings());
  return true;
}

// An SQL identifier as PostgreSQL reads it: in double quotes, each one
// inside doubled. The names come from the user's database, never unquoted.
std::string QuotedIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}
// GDAL names a table outside the search path's first schema SCHEMA.TABLE.
std::string QuotedTable(const std::string& layerName) {
  const size_t dot = layerName.find('.');
  if (dot == std::string::npos) return QuotedIdentifier(layerName);
  return QuotedIdentifier(layerName.substr(0, dot)) + "." + QuotedIdentifier(layerName.substr(dot + 1));
}

// The changed geometries into a temporary table (by COPY), then one UPDATE
// of the layer's table from it, in the caller's transaction: one statement
// per feature would be a round trip each.
bool UpdateThroughTable(GDALDataset& ds, OGRLayer& layer,
                        std::vector<std::pair<int64_t, std::unique_ptr<OGRGeometry>>>& changes, std::string& error) {
  GdalMessages messages;
  const char* const lco[] = {"TEMPORARY=YES", "GEOMETRY_NAME=geom", "SPATIAL_INDEX=NONE", "FID=k418_row", nullptr};
  OGRLayer* moved = ds.CreateLayer(kMovedTable, layer.GetSpatialRef(), wkbUnknown, const_cast<char**>(lco));
  OGRFieldDefn id(kMovedIdColumn, OFTInteger64);
  if (!moved || moved->CreateField(&id) != OGRERR_NONE) {
    error = "cannot make a temporary table: " + messages.Last("no reason given");
    return false;
  }
  for (auto& [fid, geometry] : changes) {
    OGRFeature f(moved->GetLayerDefn());
    f.SetField(0, static_cast<GIntBig>(fid));
    f.SetGeometryDirectly(geometry.release());
    if (moved->CreateFeature(&f) != OGRERR_NONE) {
      error = "feature " + std::to_string(fid) + " cannot be written: " + messages.Last("no reason given");
      return false;
    }
  }
  moved->SyncToDisk();
  const std::string sql = "UPDATE " + QuotedTable(layer.GetName()) + " AS t SET " +
                          QuotedIdentifier(layer.GetGeometryColumn()) + " = m.geom FROM " +
                          QuotedIdentifier(kMovedTable) + " AS m WHERE t." + QuotedIdentifier(layer.GetFIDColumn()) +
                          " = m." + QuotedIdentifier(kMovedIdColumn);
  ds.ReleaseResultSet(ds.ExecuteSQL(sql.c_str(), nullptr, nullptr));
  if (messages.Failed()) {
    error = "the changed features cannot be written: " + messages.Last("");
    return false;
  }
  return true;
}

// The moving layer read again, each feature with its fields and its
// geometry as moved (and split), handed to `write` in the layer's order;
// then the pieces that became features of their own.
bool GisInput::MovingFeatures(const std::function<bool(OGRFeature&)>& write, std::string& error) {
  std::unordered_map<int64_t, size_t> index;  // only when a second read comes in another order
  std::vector<OGRFeatureUniquePtr> extra;
  size_t k = 0, seen = 0;
  layer_->ResetReading();
  while (OGRFeatureUniquePtr f{layer_->GetNextFeature()}) {
    if (k >= fids_.size() || fids_[k] != f->GetFID()) {
      if (index.empty()) {
        for (size_t i = 0; i < fids_.size(); ++i) index.emplace(fids_[i], i);
      }
      const auto it = index.find(f->GetFID());
      if (it == index.end()) {
        error = "layer " + Quoted(layer_->GetName()) + " changed while it was read (feature " +
                std::to_string(f->GetFID()) + " is new); nothing written";
        return false;
      }
      k = it->second;
    }
    const auto from = std::lower_bound(pieces_.begin(), pieces_.end(), k,
                                       [](const Piece& p, size_t kept) { return p.kept < kept; });
    for (auto p = from; p != pieces_.end() && p->kept == k; ++p) {
      OGRFeatureUniquePtr e(f->Clone());
      e->SetGeometryDirectly(p->geometry.release());
      e->SetFID(p->fid);
      extra.push_back(std::move(e));
    }
    if (changed_[k] && keepGeometries_) {
      f->SetGeometryDirectly(geoms_[k].release());
    } else if (changed_[k]) {
      const auto first = std::lower_bound(pending_.begin(), pending_.end(), std::make_pair(static_cast<uint32_t>(k), 0u));
      for (auto p = first; p != pending_.end() && p->first == k; ++p) {
        if (!MoveVertices(f->GetGeometryRef(), (*pendingMoves_)[p->second])) {
          error = "layer " + Quoted(layer_->GetName()) + " changed while it was read (feature " +
                  std::to_string(f->GetFID()) + " has other vertices); nothing written";
          return false;
        }
      }
    }
    if (!write(*f)) return false;
    ++k, ++seen;
  }
  if (seen != fids_.size()) {
    error = "layer " + Quoted(layer_->GetName()) + " changed while it was read (" + std::to_string(fids_.size()) +
            " features, then " + std::to_string(seen) + "); nothing written";
    return false;
  }
  for (const OGRFeatureUniquePtr& e : extra) {
    if (!write(*e)) return false;
  }
  return true;
}

// The changed features written back into the GeoPackage in one transaction:
// either all of them or, on any failure, none.
bool GisInput::WriteInPlace(std::string& error) {
  std::vector<std::pair<int64_t, std::unique_ptr<OGRGeometry>>> changes;
  for (size_t i = 0; i < fids_.size(); ++i) {
    if (changed_[i]) changes.emplace_back(fids_[i], std::move(geoms_[i]));
  }
  geoms_.clear();
  const std::string layerName = layer_->GetName();
  // The reading handle is closed first: SQLite lets one writer in.
  layer_ = nullptr;
  ds_.reset();
  if (changes.empty() && pieces_.empty()) return true;

  GdalMessages messages;
  const SqliteWriteSettings settings(kSqliteInPlaceCacheMb);
  const char* const allowed[] = {inputDriver_.c_str(), nullptr};
  GDALDatasetUniquePtr ds(GDALDataset::Open(path8_.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, allowed, nullptr, nullptr));
  if (!ds) {
    error = "cannot be opened for writing: " + messages.Last("no reason given") + "; the input is unchanged";
    return false;
  }
  OGRLayer* layer = ds->GetLayerByName(layerName.c_str());
  if (!layer || ds->StartTransaction(FALSE) != OGRERR_NONE) {
    error = "cannot be changed in one transaction: " + messages.Last("no reason given") + "; the input is unchanged";
    return false;
  }
  // A failure undoes the transaction; what the driver still writes when the
  // dataset closes (a GeoPackage's time of change in gpkg_contents) is
  // written as it was, so that nothing of the input changes. The message
  // names the first failure, the cause (the disk full).
  std::string lastChange;
  if (EQUAL(inputDriver_.c_str(), "GPKG")) {
    std::string literal = "'";
    for (char c : layerName) literal += c == '\'' ? std::string("''") : std::string(1, c);
    const std::string sql = "SELECT last_change || '' FROM gpkg_contents WHERE lower(table_name) = lower(" + literal + "')";
    if (OGRLayer* r = ds->ExecuteSQL(sql.c_str(), nullptr, nullptr)) {
      if (OGRFeatureUniquePtr row{r->GetNextFeature()}) lastChange = row->GetFieldAsString(0);
      ds->ReleaseResultSet(r);
    }
  }
  const auto abandon = [&](const std::string& what) {
    const std::string cause = messages.First("no reason given");
    // Undone and closed here, with the time of change it had (the
    // GeoPackage driver writes the time it is given).
    CPLSetThreadLocalConfigOption(kCurrentDateOption, lastChange.empty() ? nullptr : lastChange.c_str());
    ds->RollbackTransaction();
    ds.reset();
    CPLSetThreadLocalConfigOption(kCurrentDateOption, nullptr);
    error = what + ": " + cause + "; the input is unchanged";
    return false;
  };
  if (EQUAL(inputDriver_.c_str(), kBatchUpdateDriver)) {
    if (!UpdateThroughTable(*ds, *layer, changes, error)) return abandon(error);
    changes.clear();
  }
  for (auto& [fid, geometry] : changes) {
    OGRFeatureUniquePtr f{layer->GetFeature(fid)};
    if (f) f->SetGeomFieldDirectly(0, geometry.release());
    if (!f || layer->SetFeature(f.get()) != OGRERR_NONE) return abandon("feature " + std::to_string(fid) + " cannot be written");
  }
  for (Piece& p : pieces_) {
    // The fields of the feature it was cut from.
    OGRFeatureUniquePtr from{layer->GetFeature(fids_[p.kept])};
    if (!from) return abandon("feature " + std::to_string(fids_[p.kept]) + " cannot be read again");
    from->SetGeometryDirectly(p.geometry.release());
    from->SetFID(p.fid);
    if (layer->CreateFeature(from.get()) != OGRERR_NONE) return abandon("a piece of a split line cannot be written");
  }
  // The layer's own bookkeeping (extent, time of change) inside the
  // transaction, not after it.
  if (layer->SyncToDisk() != OGRERR_NONE || messages.Failed()) return abandon("the changes cannot be written");
  if (ds->CommitTransaction() != OGRERR_NONE) return abandon("the transaction failed");
  ds.reset();
  Warn(messages.Warnings());
  return true;
}

// The fields of the moves layers, as moves.csv names them.
struct MovesField {
  const char* name;
  OGRFieldType type;
};
constexpr MovesField kMovesFields[] = {{"class", OFTString},   {"distance", OFTReal},   {"feature", OFTString},
                                       {"part", OFTInteger64}, {"end", OFTInteger},     {"partner", OFTString},
                                       {"partner_part", OFTInteger64}};

// The driver that writes a moves layer at `dataset`: a database's, or the
// one of the file's extension; nullptr when none.
GDALDriver* MovesDriver(const std::string& dataset) {
  if (const DatabasePrefix* database = DatabaseOf(dataset)) {
    return GetGDALDriverManager()->GetDriverByName(database->driver);
  }
  return WriterFor(ExtensionOf(PathOf(dataset)), nullptr);
}

// The file of the open ends beside a moves file of a format of one layer
// per file: its stem with kOpenLayerSuffix ("moves.shp", "moves_open.shp").
fs::path OpenCompanion(const fs::path& moves) {
  return moves.parent_path() / PathOf(Utf8Of(moves.stem()) + kOpenLayerSuffix + Utf8Of(moves.extension()));
}

// One layer of the moves (the moved ends as lines, or the open ends as
// points) into `ds`; false with `why` when it cannot be made or written.
bool FillMovesLayer(GDALDataset& ds, GDALDriver* driver, bool database, const std::vector<MoveFeature>& moves,
                    bool moved, const std::string& layerName, OGRSpatialReference* srs, GdalMessages& messages,
                    std::string& why) {
  CPLStringList lco;
  if (HasLayerOption(driver, "SIGNIFICANT_FIGURES")) lco.SetNameValue("SIGNIFICANT_FIGURES", kRoundTripFigures);
  if (HasLayerOption(driver, "ENCODING")) lco.SetNameValue("ENCODING", "UTF-8");
  // A database's moves table of this name is replaced, in the same transaction.
  if (database) lco.SetNameValue("OVERWRITE", "YES");
  for (const KeepingOption& k : kKeepingOptions) {
    if (EQUAL(driver->GetDescription(), k.driver)) lco.SetNameValue(k.option, k.value);
  }
  OGRLayer* layer = ds.CreateLayer(layerName.c_str(), srs, moved ? wkbLineString : wkbPoint, lco.List());
  if (!layer) {
    why = "cannot make its layer " + Quoted(layerName) + ": " + messages.Last("no reason given") + "; nothing written";
    return false;
  }
  for (const MovesField& f : kMovesFields) {
    OGRFieldDefn d(f.name, f.type);
    if (layer->CreateField(&d) != OGRERR_NONE) {
      why = "cannot make its field " + std::string(f.name) + ": " + messages.Last("no reason given");
      return false;
    }
  }
  for (const MoveFeature& m : moves) {
    if (m.moved != moved) continue;
    OGRFeature f(layer->GetLayerDefn());
    f.SetField(0, m.cls.c_str());
    f.SetField(1, m.distance);
    f.SetField(2, m.feature.c_str());
    if (m.part) f.SetField(3, static_cast<GIntBig>(m.part));
    f.SetField(4, m.end);
    if (!m.partner.empty()) f.SetField(5, m.partner.c_str());
    if (m.partnerPart) f.SetField(6, static_cast<GIntBig>(m.partnerPart));
    if (m.moved) {
      auto* g = new OGRLineString;
      g->addPoint(m.oldX, m.oldY);
      g->addPoint(m.newX, m.newY);
      f.SetGeometryDirectly(g);
    } else {
      f.SetGeometryDirectly(new OGRPoint(m.oldX, m.oldY));
    }
    if (layer->CreateFeature(&f) != OGRERR_NONE) {
      why = "cannot write a move: " + messages.Last("no reason given") + "; nothing written";
      return false;
    }
  }
  return true;
}

}  // namespace

std::u16string MovesOpenCompanion(const std::u16string& dataset) {
  InitGdal();
  const std::string name = Utf8(dataset);
  GDALDriver* driver = MovesDriver(name);
  if (!driver || DriverCan(driver, GDAL_DCAP_MULTIPLE_VECTOR_LAYERS)) return {};
  return Utf16(Utf8Of(OpenCompanion(PathOf(name))));
}

bool WriteMovesLayer(const std::vector<MoveFeature>& moves, const std::u16string& dataset, const std::string& layerName,
                     const std::string& crsWkt, std::string& error) {
  InitGdal();
  GdalMessages messages;
  const fs::path path = PathOf(Utf8(dataset));
  const bool database = DatabaseOf(Utf8(dataset)) != nullptr;
  GDALDriver* driver = MovesDriver(Utf8(dataset));
  if (!driver) {
    error = "no GDAL vector format writes the extension of " + Utf8Of(path.filename()) +
            " (.gpkg, .geojson, .fgb, .shp ...)";
    return false;
  }
  OGRSpatialReference srs;
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (!crsWkt.empty() && srs.importFromWkt(crsWkt.c_str()) != OGRERR_NONE) {
    error = "the input's CRS cannot be given to it";
    return false;
  }
  OGRSpatialReference* crs = crsWkt.empty() ? nullptr : &srs;
  const std::string openName = layerName + kOpenLayerSuffix;
  // Both layers in the dataset where its format holds several; else the
  // open ends in a file of their own beside it, made before either file is
  // placed.
  const bool several = DriverCan(driver, GDAL_DCAP_MULTIPLE_VECTOR_LAYERS);
  const auto fill = [&](GDALDataset& ds, std::string& why) {
    const bool transaction = ds.TestCapability(ODsCTransactions) && ds.StartTransaction(FALSE) == OGRERR_NONE;
    if (!FillMovesLayer(ds, driver, database, moves, true, layerName, crs, messages, why)) return false;
    if (several && !FillMovesLayer(ds, driver, database, moves, false, openName, crs, messages, why)) return false;
    return !transaction || ds.CommitTransaction() == OGRERR_NONE;
  };
  std::vector<std::string> warnings;
  if (!database) {
    if (several) return MakeDataset(driver, dataset, {}, fill, warnings, error);
    const fs::path companion = OpenCompanion(path);
    const auto fillOpen = [&](GDALDataset& ds, std::string& why) {
      const bool transaction = ds.TestCapability(ODsCTransactions) && ds.StartTransaction(FALSE) == OGRERR_NONE;
      if (!FillMovesLayer(ds, driver, database, moves, false, openName, crs, messages, why)) return false;
      return !transaction || ds.CommitTransaction() == OGRERR_NONE;
    };
    const auto placeOpen = [&](std::string& why) {
      if (MakeDataset(driver, Utf16(Utf8Of(companion)), {}, fillOpen, warnings, why)) return true;
      why = Utf8Of(companion.filename()) + ", the file of the open ends beside it: " + why;
      return false;
    };
    return MakeDataset(driver, dataset, {}, fill, warnings, error, placeOpen);
  }
  const char* const allowed[] = {driver->GetDescription(), nullptr};
  GDALDatasetUniquePtr ds(
      GDALDataset::Open(Utf8(dataset).c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, allowed, nullptr, nullptr));
  if (!ds) {
    error = "cannot be opened for writing: " + messages.Last("no reason given") + "; nothing written";
    return false;
  }
  if (!fill(*ds, error)) {
    if (ds->TestCapability(ODsCTransactions)) ds->RollbackTransaction();
    return false;
  }
  return true;
}

bool GisAvailable() { return true; }

std::string GisLibrary() { return std::string("GDAL ") + GDALVersionInfo("RELEASE_NAME"); }

bool IsDatabaseConnection(const std::u16string& name) { return DatabaseOf(Utf8(name)) != nullptr; }

bool LooksLikeGisDataset(const std::u16string& path) {
  if (IsDatabaseConnection(path)) return true;
  InitGdal();
  GdalMessages quiet;
  GDALDriverH d = GDALIdentifyDriverEx(Utf8(path).c_str(), GDAL_OF_VECTOR, nullptr, nullptr);
  return d != nullptr && !IsOwnFormat(GDALGetDescription(d));
}

std::unique_ptr<CornerInput> ReadGisDataset(const std::u16string& path, const std::string& displayName,
                                            const ReadOptions& options, std::string& error) {
  if (!options.layers.empty() || options.polylines) {
    error = displayName + ": --layers and --polylines are for DXF; a GIS layer is chosen with --layer "
                          "(and its features with --where), and its lines always move their first and "
                          "last vertex";
    return nullptr;
  }
  auto input = std::make_unique<GisInput>(displayName, options);
  if (!input->Read(path, error)) return nullptr;
  return input;
}

bool WriteNewGisLayer(const corner::Drawing& drawing, const std::u16string& path, const std::string& driverName,
                      const std::string& layerName, const std::string& crs, std::string& error) {
  InitGdal();
  GdalMessages messages;
  GDALDriver* driver = driverName.empty() ? WriterFor(ExtensionOf(PathOf(Utf8(path))), nullptr)
                                          : GetGDALDriverManager()->GetDriverByName(driverName.c_str());
  if (!driver || !WritesVector(driver)) {
    error = "no GDAL vector format writes " + (driverName.empty() ? "this extension" : driverName);
    return false;
  }
  OGRSpatialReference srs;
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (!crs.empty() && srs.SetFromUserInput(crs.c_str()) != OGRERR_NONE) {
    error = "unknown CRS " + crs;
    return false;
  }
  std::vector<std::string> warnings;
  return MakeDataset(
      driver, path, {},
      [&](GDALDataset& ds, std::string& why) {
        CPLStringList lco;
        if (HasLayerOption(driver, "SIGNIFICANT_FIGURES")) lco.SetNameValue("SIGNIFICANT_FIGURES", kRoundTripFigures);
        std::unique_ptr<BulkSpatialIndex> index;
        if (EQUAL(driver->GetDescription(), kBulkIndexDriver)) {
          index = std::make_unique<BulkSpatialIndex>();
          lco.SetNameValue("SPATIAL_INDEX", "NO");
        }
        OGRLayer* layer = ds.CreateLayer(layerName.c_str(), crs.empty() ? nullptr : &srs, wkbLineString, lco.List());
        OGRFieldDefn number("line", OFTInteger);
        if (!layer || layer->CreateField(&number) != OGRERR_NONE) {
          why = "cannot make its layer: " + messages.Last("no reason given");
          return false;
        }
        if (index && !index->Begin(ds, *layer, why)) return false;
        const bool transaction = ds.TestCapability(ODsCTransactions) && ds.StartTransaction(FALSE) == OGRERR_NONE;
        int line = 0;
        for (const corner::Segment& s : drawing.lines) {
          OGRFeature f(layer->GetLayerDefn());
          f.SetField(0, ++line);
          auto* g = new OGRLineString;
          g->addPoint(s.x1, s.y1);
          g->addPoint(s.x2, s.y2);
          f.SetGeometryDirectly(g);
          if (layer->CreateFeature(&f) != OGRERR_NONE) {
            why = "cannot write line " + std::to_string(line) + ": " + messages.Last("no reason given");
            return false;
          }
          if (index) index->Add(f.GetFID(), f.GetGeometryRef());
        }
        if (index && !index->Finish(why)) return false;
        return !transaction || ds.CommitTransaction() == OGRERR_NONE;
      },
      warnings, error);
}

}  // namespace formats
