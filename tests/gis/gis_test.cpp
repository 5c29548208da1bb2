// k418-corner on GIS datasets through GDAL: input and output compared
// feature by feature (ids, field values, every vertex with its Z and M) on
// GeoPackage, Shapefile, GeoJSON and FlatGeobuf; room drawings as GeoPackage
// against the same drawings as DXF; --where, partner layers, in place, the
// other layers of a dataset, and the refusals.
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <array>
#include <memory>
#include <sstream>

#include "formats/dxf_write.h"
#include "formats/gis_input.h"
#include "platform/platform.h"
#include "tests/cli/cli_test_util.h"
#include "tools/rooms.h"

namespace clitest {
namespace {

using testutil::EndedProcess;

// A feature of a fixture: its parts (one part: a LineString unless `multi`)
// and its fields.
struct Vertex {
  double x, y, z = 0, m = 0;
};
struct FeatureSpec {
  std::vector<std::vector<Vertex>> parts;  // empty: no geometry
  std::string name;
  int lanes = 0;
  bool multi = false;
};

// The roads of the fixture (length 1): f1 stops 0.4 short of f2, f2 runs 0.3
// past f1's line (an L corner at (10, 0)); the two parts of f3 meet at
// (25.5, 0); f4 is a closed ring; f5 has no geometry; f6 is far from all
// (its ends stay).
const std::vector<FeatureSpec> kRoads = {
    {{{{0, 0, 1, 11}, {5, 0, 2, 12}, {9.6, 0, 3, 13}}}, "A 道路 ü", 2},
    {{{{10, -5, 4, 14}, {10, 0.3, 5, 15}}}, "B", 1},
    {{{{20, 0, 6, 16}, {25, 0, 7, 17}}, {{25.5, 0.3, 8, 18}, {25.5, 5, 9, 19}}}, "C", 4, true},
    {{{{40, 0, 1, 1}, {44, 0, 1, 1}, {44, 4, 1, 1}, {40, 4, 1, 1}, {40, 0, 1, 1}}}, "ring", 0},
    {{}, "nothing", 3},
    {{{{100, 100, 0, 0}, {101, 101, 0, 0}}}, "far", 1},
};
// Where the moved vertices of kRoads go: (feature, part, vertex) -> (x, y).
const std::map<std::tuple<int, int, int>, std::pair<double, double>> kMoved = {
    {{0, 0, 2}, {10, 0}},
    {{1, 0, 1}, {10, 0}},
    {{2, 0, 1}, {25.5, 0}},
    {{2, 1, 0}, {25.5, 0}},
};

constexpr const char* kProjected = "EPSG:3857";

void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + CPLGetLastErrorMsg());
}

GDALDriver* Driver(const std::string& name) {
  GDALAllRegister();
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(name.c_str());
  Check(d != nullptr, "no driver " + name);
  return d;
}

OGRSpatialReference Srs(const char* crs) {
  OGRSpatialReference srs;
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  srs.SetFromUserInput(crs);
  return srs;
}

// Adds a layer of lines with the fields name, lanes, width (a real that
// needs every digit), opened (a date) and note (always null).
// A layer of LineStrings holds MultiLineStrings too where the driver lets it
// (Shapefile, GeoJSON); elsewhere the layer is of mixed geometry.
void AddRoads(GDALDataset& ds, const std::string& layerName, const std::vector<FeatureSpec>& roads, bool zm,
              const char* crs = kProjected) {
  OGRSpatialReference srs = Srs(crs ? crs : kProjected);
  const std::string driver = ds.GetDriver()->GetDescription();
  const OGRwkbGeometryType type = driver == "GPKG" || driver == "FlatGeobuf" ? wkbUnknown
                                  : zm                                         ? wkbLineStringZM
                                                                               : wkbLineString25D;
  CPLStringList lco;
  if (driver == "ESRI Shapefile") lco.SetNameValue("ENCODING", "UTF-8");
  if (driver == "FlatGeobuf") lco.SetNameValue("SPATIAL_INDEX", "NO");  // the features in their order
  if (driver == "CSV") lco.SetNameValue("GEOMETRY", "AS_WKT");
  OGRLayer* l = ds.CreateLayer(layerName.c_str(), crs ? &srs : nullptr, type, lco.List());
  Check(l != nullptr, "layer " + layerName);
  OGRFieldDefn name("name", OFTString), lanes("lanes", OFTInteger), width("width", OFTReal),
      opened("opened", OFTDate), note("note", OFTString);
  for (OGRFieldDefn* f : {&name, &lanes, &width, &opened, &note}) Check(l->CreateField(f) == OGRERR_NONE, "field");
  int i = 0;
  for (const FeatureSpec& r : roads) {
    OGRFeature f(l->GetLayerDefn());
    f.SetField("name", r.name.c_str());
    f.SetField("lanes", r.lanes);
    f.SetField("width", 3.14159265358979 * ++i);
    f.SetField("opened", 2000 + i, 1 + i, 2 + i);
    f.SetFieldNull(f.GetFieldIndex("note"));
    if (!r.parts.empty()) {
      auto curve = [&](const std::vector<Vertex>& part) {
        auto* c = new OGRLineString;
        for (const Vertex& v : part) zm ? c->addPoint(v.x, v.y, v.z, v.m) : c->addPoint(v.x, v.y, v.z);
        return c;
      };
      if (r.multi) {
        auto* m = new OGRMultiLineString;
        for (const auto& part : r.parts) m->addGeometryDirectly(curve(part));
        f.SetGeometryDirectly(m);
      } else {
        f.SetGeometryDirectly(curve(r.parts.front()));
      }
    }
    Check(l->CreateFeature(&f) == OGRERR_NONE, "feature");
  }
}

// A dataset at `path` with the driver, holding the roads (and, in a
// GeoPackage, `more` to add further layers).
void MakeDataset(const fs::path& path, const std::string& driver, const std::vector<FeatureSpec>& roads, bool zm,
                 const std::function<void(GDALDataset&)>& more = {}, const char* crs = kProjected) {
  GDALDatasetUniquePtr ds(Driver(driver)->Create(path.string().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  Check(ds != nullptr, "create " + path.string());
  AddRoads(*ds, "roads", roads, zm, crs);
  if (more) more(*ds);
}

GDALDatasetUniquePtr Open(const fs::path& path, bool update = false) {
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.string().c_str(),
                                            GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY)));
  Check(ds != nullptr, "open " + path.string());
  return ds;
}

std::vector<OGRSimpleCurve*> Parts(OGRGeometry* g) {
  std::vector<OGRSimpleCurve*> parts;
  if (!g) return parts;
  if (wkbFlatten(g->getGeometryType()) == wkbLineString) parts.push_back(g->toLineString());
  if (wkbFlatten(g->getGeometryType()) == wkbMultiLineString) {
    for (OGRLineString* l : *g->toMultiLineString()) parts.push_back(l);
  }
  return parts;
}

// The two layers feature by feature: the same ids, field values, geometry
// types and vertex counts; every vertex as it was (x, y, Z, M) except those
// in `moved`, which sit where it says with their own Z and M.
void ExpectSameFeatures(OGRLayer& in, OGRLayer& out,
                        const std::map<std::tuple<int, int, int>, std::pair<double, double>>& moved,
                        const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(in.GetFeatureCount(), out.GetFeatureCount());
  ASSERT_EQ(in.GetLayerDefn()->GetFieldCount(), out.GetLayerDefn()->GetFieldCount());
  const OGRSpatialReference* a = in.GetSpatialRef();
  const OGRSpatialReference* b = out.GetSpatialRef();
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (a) {
    EXPECT_TRUE(a->IsSame(b)) << "CRS";
  }
  in.ResetReading();
  out.ResetReading();
  int index = 0;
  size_t movedSeen = 0;
  while (OGRFeatureUniquePtr f{in.GetNextFeature()}) {
    OGRFeatureUniquePtr g{out.GetNextFeature()};
    ASSERT_TRUE(g) << "feature " << index;
    EXPECT_EQ(f->GetFID(), g->GetFID());
    for (int i = 0; i < f->GetFieldCount(); ++i) {
      EXPECT_EQ(f->IsFieldSetAndNotNull(i), g->IsFieldSetAndNotNull(i)) << "field " << i;
      // Reals by value (their text is the format's), the rest as text.
      if (f->GetFieldDefnRef(i)->GetType() == OFTReal) {
        EXPECT_EQ(f->GetFieldAsDouble(i), g->GetFieldAsDouble(i)) << "field " << i << " of " << f->GetFID();
      } else {
        EXPECT_STREQ(f->GetFieldAsString(i), g->GetFieldAsString(i)) << "field " << i << " of " << f->GetFID();
      }
    }
    OGRGeometry* fg = f->GetGeometryRef();
    OGRGeometry* gg = g->GetGeometryRef();
    ASSERT_EQ(fg == nullptr, gg == nullptr);
    if (fg) {
      EXPECT_EQ(fg->getGeometryType(), gg->getGeometryType());
      const auto pf = Parts(fg), pg = Parts(gg);
      ASSERT_EQ(pf.size(), pg.size());
      for (size_t p = 0; p < pf.size(); ++p) {
        ASSERT_EQ(pf[p]->getNumPoints(), pg[p]->getNumPoints());
        for (int v = 0; v < pf[p]->getNumPoints(); ++v) {
          const auto it = moved.find({index, static_cast<int>(p), v});
          const double x = it == moved.end() ? pf[p]->getX(v) : it->second.first;
          const double y = it == moved.end() ? pf[p]->getY(v) : it->second.second;
          movedSeen += it != moved.end();
          EXPECT_EQ(pg[p]->getX(v), x) << "feature " << index << " part " << p << " vertex " << v;
          EXPECT_EQ(pg[p]->getY(v), y) << "feature " << index << " part " << p << " vertex " << v;
          EXPECT_EQ(pg[p]->getZ(v), pf[p]->getZ(v));
          EXPECT_EQ(pg[p]->getM(v), pf[p]->getM(v));
        }
      }
      if (pf.empty()) {
        EXPECT_TRUE(fg->Equals(gg)) << "feature " << index;
      }
    }
    ++index;
  }
  EXPECT_EQ(movedSeen, moved.size());
}

std::string Arg(const fs::path& p) { return p.string(); }

std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

struct Format {
  const char* driver;
  const char* ext;
  bool zm;  // the format keeps M values
};
const Format kFormats[] = {
    {"GPKG", "gpkg", true},
    {"ESRI Shapefile", "shp", true},
    {"GeoJSON", "geojson", false},
    {"FlatGeobuf", "fgb", true},
};

TEST(GisLayers, OnlyTheEndVerticesMoveAndEverythingElseIsKept) {
  for (const Format& f : kFormats) {
    TempDir dir;
    const fs::path in = dir.path() / (std::string("roads.") + f.ext);
    const fs::path out = dir.path() / (std::string("roads-cornered.") + f.ext);
    MakeDataset(in, f.driver, kRoads, f.zm);
    const RunResult r = RunCorner({"--length", "1", Arg(in), "-o", Arg(out)});
    ASSERT_EQ(r.exit, 0) << f.driver << ": " << r.err;
    EXPECT_EQ(r.out, Arg(in) + ": 3 ends extended, 1 trimmed, 6 unchanged; 4 of 5 lines changed (rule local, "
                               "length 1); written to " + Arg(out) + "\n"
                               "  moved ends: 4 (rounding 0, corner 4, far partner 0); left open near a partner: 0\n")
        << f.driver;
    EXPECT_EQ(r.err, "") << f.driver;
    auto a = Open(in), b = Open(out);
    EXPECT_STREQ(b->GetDriver()->GetDescription(), f.driver);
    ExpectSameFeatures(*a->GetLayer(0), *b->GetLayer(0), kMoved, f.driver);
  }
}

TEST(GisLayers, AnotherFormatWithDashF) {
  const struct {
    Format from, to;
  } cases[] = {{kFormats[0], kFormats[2]}, {kFormats[1], kFormats[0]}, {kFormats[2], kFormats[1]}};
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path in = dir.path() / (std::string("roads.") + c.from.ext);
    const fs::path out = dir.path() / (std::string("converted.") + c.to.ext);
    MakeDataset(in, c.from.driver, kRoads, false);
    const RunResult r = RunCorner({"--length", "1", Arg(in), "-o", Arg(out), "-f", c.to.driver});
    ASSERT_EQ(r.exit, 0) << r.err;
    auto a = Open(in), b = Open(out);
    EXPECT_STREQ(b->GetDriver()->GetDescription(), c.to.driver);
    ExpectSameFeatures(*a->GetLayer(0), *b->GetLayer(0), kMoved, std::string(c.from.driver) + " to " + c.to.driver);
  }
}

// Room drawings give the same moves as the same drawings in DXF, so the same
// true corners.
TEST(GisLayers, RoomsAsGeoPackageMoveAsTheirDxf) {
  TempDir dir;
  rooms::RoomOptions ro;
  ro.lines = 3000;
  const rooms::RoomDrawing rd = rooms::GenerateRooms(ro);
  const fs::path dxf = dir.path() / "rooms.dxf", gpkg = dir.path() / "rooms.gpkg";
  WriteBytes(dxf, formats::WriteNewDxf(rd.drawing, "WALLS"));
  std::string error;
  std::u16string gpkg16;
  platform::Utf8ToUtf16(gpkg.string(), gpkg16);
  ASSERT_TRUE(formats::WriteNewGisLayer(rd.drawing, gpkg16, "", "walls", kProjected, error)) << error;

  const fs::path dxfOut = dir.path() / "out.dxf", gpkgOut = dir.path() / "out.gpkg";
  const RunResult a = RunCorner({"--length", "1", Arg(dxf), "-o", Arg(dxfOut), "--report", Arg(dir.path() / "dxf.csv")});
  const RunResult b =
      RunCorner({"--length", "1", Arg(gpkg), "-o", Arg(gpkgOut), "--report", Arg(dir.path() / "gpkg.csv")});
  ASSERT_EQ(a.exit, 0) << a.err;
  ASSERT_EQ(b.exit, 0) << b.err;
  EXPECT_EQ(Replaced(Replaced(b.out, Arg(gpkgOut), Arg(dxfOut)), Arg(gpkg), Arg(dxf)), a.out);
  // The moves themselves (end, old and new point, distance) are the same.
  auto columns = [](const std::string& csv) {
    std::istringstream in(csv);
    std::string line, out;
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::istringstream cells(line);
      for (std::string c; std::getline(cells, c, ',');) f.push_back(c);
      for (size_t i = 3; i <= 8 && i < f.size(); ++i) out += f[i] + ",";
      out += "\n";
    }
    return out;
  };
  EXPECT_EQ(columns(ReadBytes(dir.path() / "dxf.csv")), columns(ReadBytes(dir.path() / "gpkg.csv")));

  // And the output's walls sit on their true corners.
  auto ds = Open(gpkgOut);
  OGRLayer* l = ds->GetLayer(0);
  std::vector<corner::Segment> result(rd.drawing.lines.size());
  while (OGRFeatureUniquePtr f{l->GetNextFeature()}) {
    const OGRLineString* g = f->GetGeometryRef()->toLineString();
    corner::Segment& s = result[static_cast<size_t>(f->GetFieldAsInteger("line") - 1)];
    s.x1 = g->getX(0), s.y1 = g->getY(0), s.x2 = g->getX(1), s.y2 = g->getY(1);
  }
  const rooms::TruthScore score = rooms::Score(rd, result);
  EXPECT_GE(score.EndShare(), 0.999);
  EXPECT_GE(score.LineShare(), 0.999);
}

TEST(GisLayers, WhereChoosesWhatMovesAndEveryLineIsStillMet) {
  TempDir dir;
  const fs::path in = dir.path() / "roads.gpkg", out = dir.path() / "out.gpkg";
  MakeDataset(in, "GPKG", kRoads, true);
  // Only f1 moves; it still closes on f2 as drawn, which stays.
  const RunResult r = RunCorner({"--length", "1", Arg(in), "-o", Arg(out), "--where", "lanes = 2"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find(": 1 ends extended, 0 trimmed, 1 unchanged; 1 of 1 lines changed"), std::string::npos)
      << r.out;
  auto a = Open(in), b = Open(out);
  ExpectSameFeatures(*a->GetLayer(0), *b->GetLayer(0), {{{0, 0, 2}, {10, 0}}}, "where");
}

// Drivers that evaluate the filter on the features they fetch see the
// fields it reads; one that cannot evaluate it says so.
TEST(GisLayers, WhereMatchesAttributesInEveryFormat) {
  struct Case {
    Format format;
    const char* where;
    int exit;
    const char* said;
  };
  const Format csv = {"CSV", "csv", false};
  const Case cases[] = {
      {kFormats[0], "name = 'A 道路 ü'", 0, ": 1 ends extended, 0 trimmed, 1 unchanged; 1 of 1 lines changed"},
      {kFormats[1], "name = 'A 道路 ü'", 0, ": 1 ends extended, 0 trimmed, 1 unchanged; 1 of 1 lines changed"},
      {kFormats[1], "lanes = 2 AND width > 3", 0, ": 1 ends extended, 0 trimmed, 1 unchanged; 1 of 1 lines changed"},
      {kFormats[2], "name = 'A 道路 ü'", 0, ": 1 ends extended, 0 trimmed, 1 unchanged; 1 of 1 lines changed"},
      {kFormats[3], "name = 'A 道路 ü'", 0, ": 1 ends extended, 0 trimmed, 1 unchanged; 1 of 1 lines changed"},
      {kFormats[3], "lanes = 2", 0, ": 1 ends extended, 0 trimmed, 1 unchanged; 1 of 1 lines changed"},
      {csv, "name = 'A 道路 ü'", 0, ": 1 ends extended, 0 trimmed, 1 unchanged; 1 of 1 lines changed"},
      // A CSV's columns are text: a number against one is no filter.
      {csv, "lanes = 2", 1, "--where \"lanes = 2\" is refused by the CSV driver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format.driver) + ": " + c.where);
    TempDir dir;
    const fs::path in = dir.path() / (std::string("roads.") + c.format.ext);
    const fs::path out = dir.path() / (std::string("out.") + c.format.ext);
    MakeDataset(in, c.format.driver, kRoads, false);
    const RunResult r = RunCorner({"--length", "1", Arg(in), "-o", Arg(out), "--where", c.where});
    ASSERT_EQ(r.exit, c.exit) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
    if (c.exit != 0) {
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    auto a = Open(in), b = Open(out);
    if (c.format.driver == std::string("CSV")) {
      // Its geometry is its WKT column, written anew.
      OGRFeatureUniquePtr f{b->GetLayer(0)->GetFeature(1)};
      ASSERT_TRUE(f && f->GetGeometryRef());
      const OGRLineString* g = f->GetGeometryRef()->toLineString();
      EXPECT_EQ(g->getX(2), 10);
      EXPECT_EQ(g->getY(2), 0);
    } else {
      ExpectSameFeatures(*a->GetLayer(0), *b->GetLayer(0), {{{0, 0, 2}, {10, 0}}}, c.format.driver);
    }
  }
}

TEST(GisLayers, PartnerLayersAreMetAndCopied) {
  TempDir dir;
  const fs::path in = dir.path() / "roads.gpkg", out = dir.path() / "out.gpkg";
  // Only f1 among the roads; f2 in a layer of its own.
  MakeDataset(in, "GPKG", {kRoads[0]}, true,
              [](GDALDataset& ds) { AddRoads(ds, "kerbs, east", {kRoads[1]}, true); });
  RunResult r = RunCorner({"--length", "1", Arg(in), "--layer", "roads", "--dry-run"});
  EXPECT_NE(r.out.find(": 0 ends extended, 0 trimmed, 2 unchanged"), std::string::npos) << r.out << r.err;
  r = RunCorner({"--length", "1", Arg(in), "--layer", "roads", "--partner-layer", "kerbs, east", "-o", Arg(out)});
  ASSERT_EQ(r.exit, 0) << r.err;
  auto a = Open(in), b = Open(out);
  ASSERT_EQ(b->GetLayerCount(), 2);
  ExpectSameFeatures(*a->GetLayer(0), *b->GetLayer(0), {{{0, 0, 2}, {10, 0}}}, "roads");
  ExpectSameFeatures(*a->GetLayer(1), *b->GetLayer(1), {}, "kerbs");
}

// Every other layer (points, polygons, a table, a layer of mixed geometry
// whose points and polygons stay as they are) comes through in its order.
TEST(GisLayers, OtherLayersAndOtherGeometryAreCopiedUnchanged) {
  TempDir dir;
  const fs::path in = dir.path() / "city.gpkg", out = dir.path() / "city-cornered.gpkg";
  const auto more = [](GDALDataset& ds) {
    OGRSpatialReference srs = Srs(kProjected);
    OGRLayer* stops = ds.CreateLayer("stops", &srs, wkbPoint, nullptr);
    OGRLayer* table = ds.CreateLayer("owners", nullptr, wkbNone, nullptr);
    OGRFieldDefn who("who", OFTString);
    table->CreateField(&who);
    for (int i = 0; i < 3; ++i) {
      OGRFeature p(stops->GetLayerDefn());
      p.SetGeometryDirectly(new OGRPoint(i, 2 * i));
      Check(stops->CreateFeature(&p) == OGRERR_NONE, "feature");
      OGRFeature t(table->GetLayerDefn());
      t.SetField(0, ("owner " + std::to_string(i)).c_str());
      Check(table->CreateFeature(&t) == OGRERR_NONE, "feature");
    }
  };
  GDALDatasetUniquePtr ds(Driver("GPKG")->Create(in.string().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  more(*ds);
  // The moving layer of mixed geometry: the roads with a point and a polygon
  // between them.
  OGRSpatialReference srs = Srs(kProjected);
  OGRLayer* mixed = ds->CreateLayer("plan", &srs, wkbUnknown, nullptr);
  const char* const wkt[] = {"LINESTRING (0 0,5 0,9.6 0)", "POINT (3 3)", "LINESTRING (10 -5,10 0.3)",
                             "POLYGON ((9.5 -1,9.5 1,10.5 1,9.5 -1))"};
  for (const char* w : wkt) {
    OGRFeature f(mixed->GetLayerDefn());
    OGRGeometry* g = nullptr;
    OGRGeometryFactory::createFromWkt(w, nullptr, &g);
    f.SetGeometryDirectly(g);
    Check(mixed->CreateFeature(&f) == OGRERR_NONE, "feature");
  }
  ds.reset();
  RunResult r = RunCorner({"--length", "1", Arg(in), "-o", Arg(out)});
  ASSERT_EQ(r.exit, 0) << r.err;
  auto a = Open(in), b = Open(out);
  ASSERT_EQ(b->GetLayerCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(a->GetLayer(i)->GetName(), b->GetLayer(i)->GetName());
  ExpectSameFeatures(*a->GetLayerByName("stops"), *b->GetLayerByName("stops"), {}, "stops");
  ExpectSameFeatures(*a->GetLayerByName("owners"), *b->GetLayerByName("owners"), {}, "owners");
  // The polygon's edge is no partner: the corner is f1 and f2's.
  ExpectSameFeatures(*a->GetLayerByName("plan"), *b->GetLayerByName("plan"),
                     {{{0, 0, 2}, {10, 0}}, {{2, 0, 1}, {10, 0}}}, "plan");
}

TEST(GisLayers, InPlaceChangesTheGeoPackageAsAnOutputWould) {
  TempDir dir;
  const fs::path in = dir.path() / "roads.gpkg", copy = dir.path() / "original.gpkg";
  MakeDataset(in, "GPKG", kRoads, true, [](GDALDataset& ds) { AddRoads(ds, "other", kRoads, true); });
  fs::copy_file(in, copy);
  const RunResult r = RunCorner({"--length", "1", Arg(in), "--layer", "roads", "--in-place"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("; written in place\n"), std::string::npos);
  auto a = Open(copy), b = Open(in);
  ExpectSameFeatures(*a->GetLayer(0), *b->GetLayer(0), kMoved, "in place");
  ExpectSameFeatures(*a->GetLayer(1), *b->GetLayer(1), {}, "the other layer");
}

// A Shapefile target's files are replaced as one: a stale spatial index of
// the old target goes, nothing of the temporary names is left.
TEST(GisLayers, AnOldTargetIsReplacedWhole) {
  TempDir dir;
  const fs::path in = dir.path() / "roads.shp", out = dir.path() / "out.shp";
  MakeDataset(in, "ESRI Shapefile", kRoads, false);
  MakeDataset(out, "ESRI Shapefile", {kRoads[5]}, false);
  WriteBytes(dir.path() / "out.qix", "stale index");
  const RunResult r = RunCorner({"--length", "1", Arg(in), "-o", Arg(out)});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"out.cpg", "out.dbf", "out.prj", "out.shp", "out.shx", "roads.cpg",
                                             "roads.dbf", "roads.prj", "roads.shp", "roads.shx"}));
  auto a = Open(in), b = Open(out);
  ExpectSameFeatures(*a->GetLayer(0), *b->GetLayer(0), kMoved, "replaced");
}

// The temporary files a killed run left beside a dataset output (the
// dataset's name and its library's side files and journal): the next run
// removes those of ended processes, exactly of its pattern, and keeps the
// rest; its own temporaries are gone after it.
TEST(GisLayers, LeftoversOfKilledRunsAreRemoved) {
  TempDir dir;
  const fs::path in = dir.path() / "roads.gpkg";
  MakeDataset(in, "GPKG", kRoads, true);
  const std::string dead = std::to_string(EndedProcess());
  const std::string live = std::to_string(::getppid());  // the process that started the test
  const std::vector<std::string> stale = {
      "out.gpkg.tmp." + dead + ".0.gpkg",         "out.gpkg.tmp." + dead + ".0.gpkg-journal",
      "out.gpkg.tmp." + dead + ".1.gpkg-wal",     "out.shp.tmp." + dead + ".4.shp",
      "out.shp.tmp." + dead + ".4.dbf",           "out.shp.tmp." + dead + ".4.shx",
      "moves.geojson.tmp." + dead + ".2.geojson",
  };
  const std::vector<std::string> kept = {
      "out.gpkg.tmp." + live + ".0.gpkg",  // its writer still runs
      "out.gpkg.tmp." + dead + ".x.gpkg",  // not a serial number
      "out.gpkg.tmp." + dead + ".0 copy",  // not an ending
      "roads.gpkg.tmp." + dead + ".0.gpkg-journal",  // beside the input, which this run does not write
      "other.gpkg.tmp." + dead + ".0.gpkg",
  };
  for (const auto& names : {stale, kept}) {
    for (const std::string& n : names) WriteBytes(dir.path() / n, "left over");
  }
  for (const auto& [out, driver] : {std::pair{"out.gpkg", "GPKG"}, std::pair{"out.shp", "ESRI Shapefile"}}) {
    const RunResult r = RunCorner({"--length", "1", Arg(in), "-o", Arg(dir.path() / out), "-f", driver,
                                   "--moves-layer", Arg(dir.path() / "moves.geojson"), "--quiet"});
    ASSERT_EQ(r.exit, 0) << r.err;
  }
  std::vector<std::string> expected = kept;
  for (const char* n : {"moves.geojson", "moves_open.geojson", "out.cpg", "out.dbf", "out.gpkg", "out.prj", "out.shp", "out.shx",
                        "roads.gpkg"}) {
    expected.push_back(n);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.Entries(), expected);
}

// A dataset written over an existing one keeps the mode of each replaced
// file, and through a symbolic link replaces the file the link names (the
// link stays); --in-place edits the file a link names.
TEST(GisLayers, AReplacedDatasetKeepsItsModeAndItsLinks) {
  TempDir dir;
  const fs::path real = dir.path() / "real";
  fs::create_directory(real);
  const auto mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  for (const auto& [ext, driver] :
       {std::pair{".gpkg", "GPKG"}, std::pair{".shp", "ESRI Shapefile"}, std::pair{".geojson", "GeoJSON"}}) {
    const fs::path in = dir.path() / (std::string("roads") + ext);
    MakeDataset(in, driver, kRoads, false);
    const fs::path out = real / (std::string("out") + ext), link = dir.path() / (std::string("link") + ext);
    RunResult r = RunCorner({"--length", "1", Arg(in), "-o", Arg(out), "--quiet"});
    ASSERT_EQ(r.exit, 0) << r.err;
    ASSERT_EQ(::chmod(out.c_str(), 0604), 0);
    // Root may give the file away: its owner and group stay too.
    const bool root = ::geteuid() == 0;
    if (root) {
      ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
    }
    fs::create_symlink(fs::path("real") / out.filename(), link);
    for (int round = 0; round < 2; ++round) {
      r = RunCorner({"--length", "1", Arg(in), "-o", Arg(round == 0 ? out : link), "--quiet"});
      ASSERT_EQ(r.exit, 0) << ext << ": " << r.err;
      EXPECT_EQ(mode(out), 0604u) << ext << " round " << round;
      struct stat st {};
      if (root && ::stat(out.c_str(), &st) == 0) {
        EXPECT_EQ(st.st_uid, 65534u) << ext;
        EXPECT_EQ(st.st_gid, 65534u) << ext;
      }
      EXPECT_TRUE(fs::is_symlink(link)) << ext;
      auto a = Open(in), b = Open(out);
      ExpectSameFeatures(*a->GetLayer(0), *b->GetLayer(0), kMoved, std::string("replaced ") + ext);
    }
  }
  const fs::path in = dir.path() / "roads.gpkg";
  const fs::path original = real / "original.gpkg", link = dir.path() / "edit.gpkg";
  fs::copy_file(in, original);
  ASSERT_EQ(::chmod(original.c_str(), 0600), 0);
  fs::create_symlink(fs::path("real") / "original.gpkg", link);
  const RunResult r = RunCorner({"--length", "1", Arg(link), "--in-place", "--quiet"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(mode(original), 0600u);
  auto a = Open(in), b = Open(original);
  ExpectSameFeatures(*a->GetLayer(0), *b->GetLayer(0), kMoved, "in place through a link");
}

// An output beside the input with the input's name and another extension
// never replaces or removes a file of the input.
TEST(GisLayers, NoFileOfTheInputIsReplacedOrRemoved) {
  TempDir dir;
  const fs::path in = dir.path() / "roads.shp";
  MakeDataset(in, "ESRI Shapefile", kRoads, false);
  const auto files = [&] {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::directory_iterator(dir.path())) all[e.path().filename().string()] = ReadBytes(e.path());
    return all;
  };
  const auto before = files();
  // The input's own .dbf as the output: refused.
  RunResult r = RunCorner({"--length", "1", Arg(in), "-o", Arg(dir.path() / "roads.dbf")});
  EXPECT_EQ(r.exit, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("a file of the input; nothing written"), std::string::npos) << r.err;
  EXPECT_EQ(files(), before);
  // A GeoPackage of the same name, written and then replaced: the Shapefile
  // is left whole.
  for (int i = 0; i < 2; ++i) {
    r = RunCorner({"--length", "1", Arg(in), "-o", Arg(dir.path() / "roads.gpkg"), "-f", "GPKG"});
    ASSERT_EQ(r.exit, 0) << r.err;
  }
  auto after = files();
  EXPECT_EQ(after.erase("roads.gpkg"), 1u);
  EXPECT_EQ(after, before);
}

TEST(GisLayers, TheLiteralRuleMovesOnlyPartsOfTwoVertices) {
  TempDir dir;
  const fs::path in = dir.path() / "roads.gpkg", out = dir.path() / "out.gpkg";
  MakeDataset(in, "GPKG", kRoads, true);
  const RunResult r = RunCorner({"--length", "1", "--rule", "literal", Arg(in), "-o", Arg(out)});
  ASSERT_EQ(r.exit, 0) << r.err;
  // f2, both parts of f3 and f6 may move; f2 and f3's first part keep
  // theirs (both ends' crossings are on one partner), f3's second part goes
  // to y = 0 and to the ring's y = 4 (the lines extended without limit).
  EXPECT_NE(r.out.find(": 1 ends extended, 1 trimmed, 6 unchanged; 1 of 4 lines changed (rule literal"),
            std::string::npos)
      << r.out;
  auto a = Open(in), b = Open(out);
  ExpectSameFeatures(*a->GetLayer(0), *b->GetLayer(0), {{{2, 1, 0}, {25.5, 0}}, {{2, 1, 1}, {25.5, 4}}}, "literal");
}

struct Refusal {
  const char* what;
  std::function<void(const fs::path&)> make;  // makes the input in the folder
  std::vector<std::string> args;              // after --length 1; INPUT and OUT stand for the paths
  int exit;
  std::string said;  // a part of what is said
};

void Roads(const fs::path& p) { MakeDataset(p / "in.gpkg", "GPKG", kRoads, true); }

// A GeoJSON file of two roads in a projected CRS, the second one ending at
// `end` (as written: NaN, Infinity and 1e999 are read by GDAL's parser).
std::string Json(const std::string& end) {
  return R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::3857"}},
"features": [
{"type": "Feature", "properties": {"a": 1}, "geometry": {"type": "LineString", "coordinates": [[0, 0], [9.6, 0]]}},
{"type": "Feature", "properties": {"a": 2}, "geometry": {"type": "LineString", "coordinates": [[10, -5], )" +
         end + "]}}\n]}\n";
}

TEST(GisLayers, Refusals) {
  const auto withLayer = [](const char* name, OGRwkbGeometryType type) {
    return [=](const fs::path& p) {
      GDALDatasetUniquePtr ds(Driver("GPKG")->Create((p / "in.gpkg").string().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
      OGRSpatialReference srs = Srs(kProjected);
      OGRLayer* l = ds->CreateLayer(name, &srs, type, nullptr);
      OGRFeature f(l->GetLayerDefn());
      OGRGeometry* g = nullptr;
      OGRGeometryFactory::createFromWkt(type == wkbPoint ? "POINT (1 2)" : "POLYGON ((0 0,1 0,1 1,0 0))", nullptr, &g);
      f.SetGeometryDirectly(g);
      Check(l->CreateFeature(&f) == OGRERR_NONE, "feature");
    };
  };
  const Refusal cases[] = {
      {"points", withLayer("stops", wkbPoint), {"INPUT", "-o", "OUT"}, 0,
       "INPUT: nothing to process (layer \"stops\" holds points, not lines); nothing written"},
      {"polygons", withLayer("parcels", wkbPolygon), {"INPUT", "-o", "OUT"}, 0,
       "INPUT: nothing to process (layer \"parcels\" holds polygons, not lines); nothing written"},
      {"degrees",
       [](const fs::path& p) { MakeDataset(p / "in.gpkg", "GPKG", {kRoads[0], kRoads[1]}, true, {}, "EPSG:4326"); },
       {"INPUT", "-o", "OUT"}, 1,
       "INPUT: layer \"roads\" is in a geographic CRS (WGS 84), so --length would be in degrees; reproject it first"},
      {"in place on a Shapefile",
       [](const fs::path& p) { MakeDataset(p / "in.shp", "ESRI Shapefile", kRoads, false); },
       {"SHP", "--in-place"}, 1, "--in-place works on a GeoPackage or a PostGIS table (one transaction), not on ESRI Shapefile"},
      {"in place to another format", Roads, {"INPUT", "--in-place", "-f", "GeoJSON"}, 1,
       "--in-place keeps the input's format"},
      {"two line layers",
       [](const fs::path& p) {
         MakeDataset(p / "in.gpkg", "GPKG", kRoads, true, [](GDALDataset& ds) { AddRoads(ds, "rails", kRoads, true); });
       },
       {"INPUT", "-o", "OUT"}, 1,
       "INPUT: choose the layer whose lines move with --layer; its layers: roads (mixed geometry), rails "
       "(mixed geometry)"},
      {"no such layer", Roads, {"INPUT", "-o", "OUT", "--layer", "nope"}, 1,
       "INPUT: no layer \"nope\"; its layers: roads (mixed geometry)"},
      {"no such partner layer", Roads, {"INPUT", "-o", "OUT", "--partner-layer", "nope"}, 1,
       "INPUT: no partner layer \"nope\""},
      {"a partner layer of points",
       [](const fs::path& p) {
         MakeDataset(p / "in.gpkg", "GPKG", kRoads, true, [](GDALDataset& ds) {
           OGRSpatialReference srs = Srs(kProjected);
           ds.CreateLayer("stops", &srs, wkbPoint, nullptr);
         });
       },
       {"INPUT", "-o", "OUT", "--layer", "roads", "--partner-layer", "stops"}, 1,
       "INPUT: partner layer \"stops\" holds points, not lines to meet"},
      {"a filter the driver refuses", Roads, {"INPUT", "-o", "OUT", "--where", "lanes = = 2"}, 1,
       "INPUT: --where \"lanes = = 2\" is refused by the GPKG driver"},
      {"a filter nothing matches", Roads, {"INPUT", "-o", "OUT", "--where", "lanes > 99"}, 0,
       "INPUT: nothing to process (no line of layer \"roads\" matches --where); nothing written"},
      {"no such format", Roads, {"INPUT", "-o", "OUT", "-f", "NoSuchFormat"}, 1, "-f NoSuchFormat: not a vector format"},
      {"another format's extension", Roads, {"INPUT", "-o", "OUT.geojson"}, 1,
       ".geojson is the extension of GeoJSON, the input is GPKG: give -f GeoJSON"},
      {"DXF options", Roads, {"INPUT", "-o", "OUT", "--polylines"}, 1, "--layers and --polylines are for DXF"},
      {"GIS options on a DXF",
       [](const fs::path& p) { WriteBytes(p / "in.gpkg", ReadBytes(kData / "cli" / "rooms" / "input.dxf")); },
       {"INPUT", "-o", "OUT", "--where", "x = 1"}, 1, "a DXF drawing has no GIS layers"},
      {"a feature FlatGeobuf would leave out", Roads, {"INPUT", "-o", "OUT.fgb", "-f", "FlatGeobuf"}, 1,
       "feature 5 has no geometry, which FlatGeobuf would leave out; choose another format with -f"},
      {"no folder for the output", Roads, {"INPUT", "-o", "MISSING"}, 1, "does not exist; nothing written"},
      {"a NaN coordinate", [](const fs::path& p) { WriteBytes(p / "in.geojson", Json("[10, NaN]")); },
       {"INJSON", "-o", "OUT.geojson"}, 1,
       "INJSON: feature 1 of layer \"in\" has the coordinate NaN (not a number), which no format keeps"},
      {"an infinite coordinate", [](const fs::path& p) { WriteBytes(p / "in.geojson", Json("[-Infinity, 0.3]")); },
       {"INJSON", "-o", "OUT.geojson"}, 1, "INJSON: feature 1 of layer \"in\" has the coordinate -inf (Infinity"},
      {"a coordinate too large", [](const fs::path& p) { WriteBytes(p / "in.geojson", Json("[10, 1e999]")); },
       {"INJSON", "-o", "OUT.geojson"}, 1,
       "has the coordinate inf (Infinity, or a number too large for a double such as 1e999)"},
      {"a NaN in a partner layer",
       [](const fs::path& p) {
         MakeDataset(p / "in.gpkg", "GPKG", kRoads, true, [](GDALDataset& ds) {
           OGRSpatialReference srs = Srs(kProjected);
           OGRLayer* l = ds.CreateLayer("kerbs", &srs, wkbLineString, nullptr);
           OGRFeature f(l->GetLayerDefn());
           f.SetGeometryDirectly(new OGRLineString);
           f.GetGeometryRef()->toLineString()->addPoint(0, std::nan(""));
           f.GetGeometryRef()->toLineString()->addPoint(1, 1);
           Check(l->CreateFeature(&f) == OGRERR_NONE, "feature");
           CPLPushErrorHandler(CPLQuietErrorHandler);  // the layer's extent of NaN is not stored
           ds.FlushCache();
           CPLPopErrorHandler();
         });
       },
       {"INPUT", "-o", "OUT", "--layer", "roads", "--partner-layer", "kerbs"}, 1,
       "INPUT: feature 1 of layer \"kerbs\" has the coordinate NaN"},
  };
  for (const Refusal& c : cases) {
    TempDir dir;
    c.make(dir.path());
    std::vector<std::string> args = {"--length", "1"};
    std::map<std::string, std::string> names = {{"INPUT", Arg(dir.path() / "in.gpkg")},
                                                {"SHP", Arg(dir.path() / "in.shp")},
                                                {"INJSON", Arg(dir.path() / "in.geojson")},
                                                {"OUT", Arg(dir.path() / "out.gpkg")},
                                                {"OUT.geojson", Arg(dir.path() / "out.geojson")},
                                                {"OUT.fgb", Arg(dir.path() / "out.fgb")},
                                                {"MISSING", Arg(dir.path() / "no" / "out.gpkg")}};
    for (const std::string& a : c.args) args.push_back(names.count(a) ? names[a] : a);
    const std::vector<std::string> before = dir.Entries();
    const RunResult r = RunCorner(args);
    EXPECT_EQ(r.exit, c.exit) << c.what << ": " << r.out << r.err;
    const std::string said = Replaced(Replaced(c.said, "INPUT", names["INPUT"]), "INJSON", names["INJSON"]);
    EXPECT_NE((r.out + r.err).find(said), std::string::npos) << c.what << ": " << r.out << r.err;
    EXPECT_EQ(before, dir.Entries()) << c.what << ": something was written";
  }
}

// A layer without a CRS, or with a placeholder for none, is taken in its own
// units (and keeps its placeholder); a geographic CRS whose coordinates
// cannot be degrees is refused with how to give the layer its CRS.
TEST(GisLayers, UndefinedAndImpossibleCrs) {
  const struct {
    const char* what;
    const char* driver;
    const char* ext;
    const char* sql;  // run on the input after it is made
    int exit;
    const char* said;
  } cases[] = {
      {"GeoPackage, undefined geographic", "GPKG", "gpkg", nullptr, 0,
       "  note: layer \"roads\" has no defined CRS (Undefined geographic SRS): the length is taken in its own units\n"},
      {"GeoPackage, undefined Cartesian", "GPKG", "gpkg",
       "UPDATE gpkg_geometry_columns SET srs_id = -1", 0,
       "  note: layer \"roads\" has no defined CRS (Undefined Cartesian SRS): the length is taken in its own units\n"},
      {"Shapefile without .prj", "ESRI Shapefile", "shp", nullptr, 0,
       "  note: layer \"roads\" has no CRS: the length is taken in its own units\n"},
      {"GeoJSON without crs, not degrees", "GeoJSON", "geojson", nullptr, 1,
       "layer \"roads\" is in a geographic CRS (WGS 84), but its coordinates (0 to 101, -5 to 101) cannot be "
       "degrees: give it the CRS they are in (ogr2ogr -a_srs EPSG:CODE NEW INPUT)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path in = dir.path() / (std::string("roads.") + c.ext), out = dir.path() / (std::string("out.") + c.ext);
    MakeDataset(in, c.driver, kRoads, false, {}, nullptr);
    if (c.sql) Open(in, true)->ExecuteSQL(c.sql, nullptr, nullptr);
    const RunResult r = RunCorner({"--length", "1", Arg(in), "-o", Arg(out)});
    ASSERT_EQ(r.exit, c.exit) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
    if (c.exit) continue;
    auto a = Open(in), b = Open(out);
    ExpectSameFeatures(*a->GetLayer(0), *b->GetLayer(0), kMoved, c.what);
    const OGRSpatialReference* srs = b->GetLayer(0)->GetSpatialRef();
    EXPECT_EQ(srs ? std::string(srs->GetName()) : "", std::string(c.said).find("(Undefined") == std::string::npos
                                                          ? ""
                                                          : std::string(a->GetLayer(0)->GetSpatialRef()->GetName()));
  }
}

std::string Figures12(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.12g", v);
  return b;
}

// The moves layers hold moves.csv's rows: a line from each moved end's old
// to its new point in layer "moves", a point at each end left open in layer
// "moves_open" (in a file of its own beside it where the format holds one
// layer), with the same fields, in the input's CRS, each layer of one
// geometry type.
TEST(GisLayers, TheMovesLayersAreTheReportOnTheMap) {
  // A short line in a ring, a line stopping 0.3 short of a cross line; by
  // the literal rule one end of the latter stays open (both its crossings
  // are on the ring).
  const std::string json =
      R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::3857"}},
"features": [
{"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[0.2, 0], [0.8, 0]]}},
{"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[0, -1], [1, -1], [1, 1], [0, 1], [0, -1]]}},
{"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[10, 0], [15, 0]]}},
{"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[15.3, -2], [15.3, 2]]}}
]}
)";
  // Where each format puts the open ends: a second layer, or a file beside.
  const struct {
    const char* ext;
    bool oneLayer;
  } formats[] = {{"gpkg", false}, {"geojson", true}, {"fgb", true}, {"shp", true}};
  for (const auto& format : formats) {
    const std::string ext = format.ext;
    SCOPED_TRACE(ext);
    TempDir dir;
    const fs::path in = dir.path() / "in.geojson", csv = dir.path() / "moves.csv";
    const fs::path layer = dir.path() / ("moves." + ext);
    const fs::path openFile = format.oneLayer ? dir.path() / ("moves_open." + ext) : layer;
    WriteBytes(in, json);
    const RunResult r = RunCorner({"--length", "1", "--rule", "literal", Arg(in), "--dry-run", "--report", Arg(csv),
                                   "--moves-layer", Arg(layer)});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(formats::MovesOpenCompanion(layer.u16string()), format.oneLayer ? openFile.u16string() : u"");
    const auto number = [](double v) {
      char b[32];
      std::snprintf(b, sizeof b, "%.17g", v);
      for (int p = 1; p <= 17; ++p) {
        std::snprintf(b, sizeof b, "%.*g", p, v);
        if (std::strtod(b, nullptr) == v) break;
      }
      return std::string(b);
    };
    // The layers as moves.csv would write them: the moved ends, then the
    // open ones.
    std::string text = "entity_kind,entity_handle,entity_line,end,old_x,old_y,new_x,new_y,distance,partner_kind,"
                       "partner_handle,partner_line,class\n";
    const auto ds = Open(layer);
    const auto openDs = format.oneLayer ? Open(openFile) : nullptr;
    for (const bool open : {false, true}) {
      OGRLayer* l = open ? (format.oneLayer ? openDs->GetLayer(0) : ds->GetLayerByName("moves_open"))
                         : (format.oneLayer ? ds->GetLayer(0) : ds->GetLayerByName("moves"));
      ASSERT_TRUE(l != nullptr);
      EXPECT_EQ(ds->GetLayerCount(), format.oneLayer ? 1 : 2);
      EXPECT_EQ(wkbFlatten(l->GetGeomType()), open ? wkbPoint : wkbLineString);
      ASSERT_TRUE(l->GetSpatialRef() != nullptr);
      EXPECT_TRUE(l->GetSpatialRef()->IsSame(Open(in)->GetLayer(0)->GetSpatialRef()));
      while (OGRFeatureUniquePtr f{l->GetNextFeature()}) {
        const OGRGeometry* g = f->GetGeometryRef();
        ASSERT_TRUE(g != nullptr);
        ASSERT_EQ(wkbFlatten(g->getGeometryType()), open ? wkbPoint : wkbLineString);
        double x1, y1, x2, y2;
        if (open) {
          // An open end: the end, and the crossing not taken is in the CSV only.
          x1 = x2 = g->toPoint()->getX(), y1 = y2 = g->toPoint()->getY();
        } else {
          const OGRLineString* s = g->toLineString();
          ASSERT_EQ(s->getNumPoints(), 2);
          x1 = s->getX(0), y1 = s->getY(0), x2 = s->getX(1), y2 = s->getY(1);
        }
        // (Each field as a string of its own: GDAL reuses its buffer.) By
        // its place: a Shapefile cuts names to 10 characters (partner_pa).
        const char* const names[] = {"class", "distance", "feature", "part", "end", "partner", "partner_part"};
        const auto field = [&](const char* name) {
          const int i = static_cast<int>(std::find_if(std::begin(names), std::end(names),
                                                      [&](const char* n) { return std::strcmp(n, name) == 0; }) -
                                         std::begin(names));
          return std::string(f->GetFieldAsString(i));
        };
        text += "LINESTRING," + field("feature") + "," + field("part") + "," + field("end") + "," + number(x1) + "," +
                number(y1) + "," + (open ? std::string("*,*") : number(x2) + "," + number(y2)) + "," +
                Figures12(f->GetFieldAsDouble(1)) + ",LINESTRING," + field("partner") + "," +
                field("partner_part") + "," + field("class") + "\n";
      }
    }
    // Distances to 12 figures (GeoJSON writes its fields with fewer than 17);
    // the moved rows first, then the open ones, each in the CSV's order.
    std::string header, moved, opened;
    std::istringstream rows(ReadBytes(csv));
    for (std::string row; std::getline(rows, row);) {
      std::vector<std::string> cells;
      std::istringstream cut(row);
      for (std::string c; std::getline(cut, c, ',');) cells.push_back(c);
      if (cells.size() == 13 && cells[8] != "distance") cells[8] = Figures12(std::strtod(cells[8].c_str(), nullptr));
      std::string line;
      for (size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + cells[i];
      line += "\n";
      (header.empty() ? header : cells.back().rfind("open", 0) == 0 ? opened : moved) += line;
    }
    // The open end's untaken crossing is no point of the layer.
    const std::string openRow = "LINESTRING,2,1,2,15,0,15.3,0,";
    ASSERT_NE(opened.find(openRow), std::string::npos) << opened;
    opened.replace(opened.find(openRow), openRow.size(), "LINESTRING,2,1,2,15,0,*,*,");
    EXPECT_EQ(text, header + moved + opened);
  }
  // The file of the open ends never replaces the input.
  TempDir dir;
  WriteBytes(dir.path() / "moves_open.geojson", json);
  const RunResult r = RunCorner({"--length", "1", Arg(dir.path() / "moves_open.geojson"), "--dry-run",
                                 "--moves-layer", Arg(dir.path() / "moves.geojson")});
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("moves_open.geojson is the input drawing; name another file"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(dir.path() / "moves_open.geojson"), json);
  EXPECT_FALSE(fs::exists(dir.path() / "moves.geojson"));
}

// A GeoPackage output's spatial index, filled in one step after the
// features: SQLite finds the R-tree sound, GDAL finds it and its triggers are
// GDAL's own, a spatial filter finds exactly the features that meet its
// window, and a feature added afterwards goes into it. Enough features for
// an R-tree of three levels; one without geometry and one empty, which the
// index leaves out.
TEST(GisLayers, AGeoPackageOutputHasAWholeSpatialIndex) {
  TempDir dir;
  const fs::path in = dir.path() / "grid.gpkg", out = dir.path() / "out.gpkg";
  constexpr int kSide = 80;  // kSide * kSide short walls, most of them 0.3 short of the next
  {
    GDALDatasetUniquePtr ds(Driver("GPKG")->Create(in.string().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRSpatialReference srs = Srs(kProjected);
    OGRLayer* l = ds->CreateLayer("grid", &srs, wkbLineString, nullptr);
    Check(l != nullptr, "layer");
    std::mt19937 random(27);
    std::uniform_real_distribution<double> wobble(-0.2, 0.2);
    ds->StartTransaction();
    for (int i = 0; i < kSide * kSide; ++i) {
      OGRFeature f(l->GetLayerDefn());
      const double x = (i % kSide) * 3.0, y = (i / kSide) * 3.0;
      auto* g = new OGRLineString;
      if (i != 7) {  // feature 8: empty
        g->addPoint(x + 0.3 + wobble(random), y);
        g->addPoint(x + 2.7, y + wobble(random));
      }
      if (i == 11) {
        delete g;  // feature 12: no geometry
      } else {
        f.SetGeometryDirectly(g);
      }
      Check(l->CreateFeature(&f) == OGRERR_NONE, "feature");
    }
    ds->CommitTransaction();
  }
  const RunResult r = RunCorner({"--length", "1", Arg(in), "-o", Arg(out), "--quiet"});
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto one = [](GDALDataset& ds, const std::string& sql) {
    OGRLayer* result = ds.ExecuteSQL(sql.c_str(), nullptr, nullptr);
    std::string text;
    if (result) {
      for (auto& f : *result) text += std::string(text.empty() ? "" : "\n") + f->GetFieldAsString(0);
      ds.ReleaseResultSet(result);
    }
    return text;
  };
  const auto rect = [](double x0, double y0, double x1, double y1) {
    OGRPolygon p;
    OGRLinearRing ring;
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}) ring.addPoint(x, y);
    p.addRing(&ring);
    return p;
  };
  // The windows: features that cross into them, found by the index and by
  // reading every feature.
  size_t found = 0;
  const auto expectFilterFindsWhatMeets = [&](GDALDataset& ds, const std::vector<std::array<double, 4>>& windows) {
    OGRLayer* l = ds.GetLayerByName("grid");
    for (const auto& w : windows) {
      const OGRPolygon window = rect(w[0], w[1], w[2], w[3]);
      std::set<int64_t> all, filtered;
      l->SetSpatialFilter(nullptr);
      for (auto& f : *l) {
        if (f->GetGeometryRef() && !f->GetGeometryRef()->IsEmpty() && f->GetGeometryRef()->Intersects(&window)) {
          all.insert(f->GetFID());
        }
      }
      l->SetSpatialFilterRect(w[0], w[1], w[2], w[3]);
      for (auto& f : *l) filtered.insert(f->GetFID());
      l->SetSpatialFilter(nullptr);
      EXPECT_EQ(filtered, all) << w[0] << " " << w[1] << " " << w[2] << " " << w[3];
      found += all.size();
    }
  };
  {
    auto ds = Open(out);
    EXPECT_EQ(one(*ds, "SELECT rtreecheck('rtree_grid_geom')"), "ok");
    EXPECT_EQ(one(*ds, "SELECT HasSpatialIndex('grid', 'geom')"), "1");
    EXPECT_EQ(one(*ds, "SELECT count(*) FROM rtree_grid_geom"), std::to_string(kSide * kSide - 2));
    EXPECT_EQ(one(*ds, "SELECT extension_name || ' ' || scope FROM gpkg_extensions WHERE table_name = 'grid'"),
              "gpkg_rtree_index write-only");
    // The triggers that keep it, as GDAL made them for the input.
    const std::string triggers = "SELECT name || ': ' || sql FROM sqlite_master WHERE type = 'trigger' AND "
                                 "tbl_name = 'grid' AND name LIKE 'rtree%' ORDER BY name";
    EXPECT_EQ(one(*ds, triggers), one(*Open(in), triggers));
    EXPECT_NE(one(*ds, triggers).find("rtree_grid_geom_insert: CREATE TRIGGER"), std::string::npos);
    expectFilterFindsWhatMeets(*ds, {{0, 0, 240, 240}, {10, 10, 11, 11}, {100.5, 50, 101, 120}, {-5, 3, 5, 4},
                                     {200, 200, 1000, 1000}, {60, 0.1, 70, 0.15}});
  }
  // Kept up by SQLite as its own: a feature added, one deleted.
  {
    auto ds = Open(out, true);
    OGRLayer* l = ds->GetLayerByName("grid");
    OGRFeature f(l->GetLayerDefn());
    auto* g = new OGRLineString;
    g->addPoint(500, 500);
    g->addPoint(501, 501);
    f.SetGeometryDirectly(g);
    Check(l->CreateFeature(&f) == OGRERR_NONE, "a new feature");
    Check(l->DeleteFeature(100) == OGRERR_NONE, "a deleted feature");
  }
  auto ds = Open(out);
  EXPECT_EQ(one(*ds, "SELECT rtreecheck('rtree_grid_geom')"), "ok");
  EXPECT_EQ(one(*ds, "SELECT count(*) FROM rtree_grid_geom"), std::to_string(kSide * kSide - 2));
  expectFilterFindsWhatMeets(*ds, {{499, 499, 502, 502}, {0, 0, 240, 240}});
  EXPECT_GT(found, 2u * kSide * kSide);
}

// --node: a line that an end lands inside is split there, so that the end
// and the pieces share a vertex: a LineString into features (the first keeps
// its id, the others get new ones, all with its fields; Z between the
// vertices' Z), a MultiLineString's part into parts.
TEST(GisLayers, NodeSplitsTheLinesEndsLandOn) {
  const char* const wkt[] = {
      "LINESTRING Z (0 0 0,10 0 10)",                    // met inside by the next one's end
      "LINESTRING Z (5 0.4 1,5 5 1)",                    // ends 0.4 above the first
      "MULTILINESTRING Z ((20 0 0,30 0 0),(40 0 0,40 5 0))",  // its first part met inside
      "LINESTRING Z (25 0.3 2,25 4 2)",
      "LINESTRING Z (50 0 0,60 0 0)",                    // met on its end: nothing to split
      "LINESTRING Z (60 0.5 0,60 6 0)",
  };
  for (const Format& format : {kFormats[0], kFormats[1]}) {
    SCOPED_TRACE(format.driver);
    TempDir dir;
    const fs::path in = dir.path() / (std::string("t.") + format.ext);
    const fs::path out = dir.path() / (std::string("noded.") + format.ext);
    {
      GDALDatasetUniquePtr ds(Driver(format.driver)->Create(in.string().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
      OGRSpatialReference srs = Srs(kProjected);
      OGRLayer* l = ds->CreateLayer("t", &srs, format.driver == std::string("GPKG") ? wkbUnknown : wkbLineString25D,
                                    nullptr);
      OGRFieldDefn name("name", OFTString);
      l->CreateField(&name);
      int i = 0;
      for (const char* w : wkt) {
        OGRFeature f(l->GetLayerDefn());
        f.SetField(0, ("line " + std::to_string(++i)).c_str());
        OGRGeometry* g = nullptr;
        OGRGeometryFactory::createFromWkt(w, nullptr, &g);
        f.SetGeometryDirectly(g);
        Check(l->CreateFeature(&f) == OGRERR_NONE, "feature");
      }
    }
    // A dry run counts the same splits, and writes nothing.
    const std::vector<std::string> files = dir.Entries();
    const RunResult dry = RunCorner({"--length", "1", Arg(in), "--dry-run", "--node"});
    EXPECT_EQ(dir.Entries(), files);
    const RunResult r = RunCorner({"--length", "1", Arg(in), "-o", Arg(out), "--node"});
    ASSERT_EQ(r.exit, 0) << r.err;
    ASSERT_EQ(dry.exit, 0) << dry.err;
    const int64_t first = format.driver == std::string("GPKG") ? 1 : 0;  // the format's first id
    const std::string splits = "2 parts of lines of layer \"t\" at 2 points where ends met them; 1 new features, ids "
                               "from " + std::to_string(first + 6) + "\n";
    EXPECT_NE(r.out.find("  split (--node): " + splits), std::string::npos) << r.out;
    EXPECT_NE(dry.out.find("  would split (--node, dry run): " + splits), std::string::npos) << dry.out;
    auto ds = Open(out);
    std::string text;
    for (auto& f : *ds->GetLayer(0)) {
      char* w = nullptr;
      f->GetGeometryRef()->exportToWkt(&w, wkbVariantIso);
      text += std::to_string(f->GetFID() - first) + " " + f->GetFieldAsString(0) + ": " + w + "\n";
      CPLFree(w);
    }
    EXPECT_EQ(text, std::string("0 line 1: LINESTRING Z (0 0 0,5 0 5)\n"
                                "1 line 2: LINESTRING Z (5 0 1,5 5 1)\n"
                                "2 line 3: MULTILINESTRING Z ((20 0 0,25 0 0),(25 0 0,30 0 0),(40 0 0,40 5 0))\n"
                                "3 line 4: LINESTRING Z (25 0 2,25 4 2)\n"
                                "4 line 5: LINESTRING Z (50 0 0,60 0 0)\n"
                                "5 line 6: LINESTRING Z (60 0 0,60 6 0)\n"
                                "6 line 1: LINESTRING Z (5 0 5,10 0 10)\n"));
  }
  // A DXF has no GIS layers to split.
  TempDir dir;
  WriteBytes(dir.path() / "in.dxf", ReadBytes(kData / "cli" / "rooms" / "input.dxf"));
  const RunResult r = RunCorner({"--length", "1", Arg(dir.path() / "in.dxf"), "--dry-run", "--node"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("--node are for GIS datasets"), std::string::npos) << r.err;
}

TEST(GisLayers, TheAcceptedDegrees) {
  TempDir dir;
  const fs::path in = dir.path() / "roads.gpkg", out = dir.path() / "out.gpkg";
  MakeDataset(in, "GPKG", kRoads, true, {}, "EPSG:4326");
  const RunResult r = RunCorner({"--length", "1", Arg(in), "-o", Arg(out), "--allow-degrees"});
  ASSERT_EQ(r.exit, 0) << r.err;
  auto a = Open(in), b = Open(out);
  ExpectSameFeatures(*a->GetLayer(0), *b->GetLayer(0), kMoved, "degrees");
}

}  // namespace
}  // namespace clitest
