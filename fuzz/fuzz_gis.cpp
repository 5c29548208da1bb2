// Fuzz target of a GIS round trip through GeoJSON: arbitrary bytes are
// written as a GeoJSON file and cornered by k418-corner into a new GeoJSON
// file (half of them with --allow-degrees, so that layers without a CRS get
// through). A refusal is fine when it says why; an accepted run must write a
// dataset with as many features as it read, each with a geometry where the
// input had one, as full (not empty where the input's is not, as many parts
// and vertices). Any break aborts, so libFuzzer records the input.
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "GIS round-trip invariant broken: %s\n", what);
  std::abort();
}

// What a geometry holds, part by part: each part's vertex count, a point
// one vertex, an empty one none; nested collections flattened in order.
void Parts(const OGRGeometry* g, std::vector<int>& parts) {
  if (g == nullptr) return;
  const OGRwkbGeometryType t = wkbFlatten(g->getGeometryType());
  if (OGR_GT_IsSubClassOf(t, wkbGeometryCollection) || OGR_GT_IsSubClassOf(t, wkbCurvePolygon)) {
    if (t == wkbPolygon || OGR_GT_IsSubClassOf(t, wkbCurvePolygon)) {
      const auto* p = g->toCurvePolygon();
      if (p->IsEmpty()) return;
      for (const OGRCurve* ring : p) Parts(ring, parts);
      return;
    }
    for (const OGRGeometry* sub : g->toGeometryCollection()) Parts(sub, parts);
    return;
  }
  if (t == wkbPoint) {
    parts.push_back(g->IsEmpty() ? 0 : 1);
    return;
  }
  if (OGR_GT_IsCurve(t)) {
    parts.push_back(g->IsEmpty() ? 0 : g->toCurve()->getNumPoints());
    return;
  }
  parts.push_back(g->IsEmpty() ? 0 : -1);  // another kind: only whether it is empty
}

// Each feature of the dataset's first layer, in order: whether it has a
// geometry, and its parts.
bool Features(const fs::path& path, std::vector<std::pair<bool, std::vector<int>>>& out) {
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  if (!ds || ds->GetLayerCount() < 1) return false;
  OGRLayer* layer = ds->GetLayer(0);
  for (const auto& f : *layer) {
    std::vector<int> parts;
    Parts(f->GetGeometryRef(), parts);
    out.emplace_back(f->GetGeometryRef() != nullptr, std::move(parts));
  }
  return true;
}

fs::path Scratch() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "k418-fuzz-gis-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) Fail("no scratch folder");
    return fs::path(tmpl);
  }();
  return dir;
}

}  // namespace

// Only GDAL's GeoJSON driver: the bytes are never taken as another format
// (a virtual dataset naming other files or network addresses, say), also
// when k418-corner registers the drivers again.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GDALAllRegister();
  std::string skip;
  GDALDriverManager* drivers = GetGDALDriverManager();
  for (int i = 0; i < drivers->GetDriverCount(); ++i) {
    const std::string name = drivers->GetDriver(i)->GetDescription();
    if (name != "GeoJSON") skip += (skip.empty() ? "" : " ") + name;
  }
  CPLSetConfigOption("GDAL_SKIP", skip.c_str());
  drivers->AutoSkipDrivers();
  CPLSetErrorHandler(CPLQuietErrorHandler);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path in = Scratch() / "in.geojson", out = Scratch() / "out.geojson";
  std::error_code ec;
  fs::remove(out, ec);
  {
    std::ofstream f(in, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<std::string> args = {"--length", "1", "--quiet", in.string(), "-o", out.string()};
  if (size & 1) args.push_back("--allow-degrees");
  std::vector<std::u16string> args16;
  for (const std::string& a : args) {
    std::u16string u;
    platform::Utf8ToUtf16(a, u);
    args16.push_back(u);
  }
  cli::Options options;
  std::string error;
  if (cli::ParseArguments(args16, options, error) != cli::Parsed::Run) Fail("the arguments do not parse");
  std::string said;
  cli::Console console;
  console.out = [](const std::string&) {};
  console.err = [&](const std::string& s) { said += s; };
  console.progress = [](const std::string&) {};
  const int exit = cli::Run(options, console);
  if (exit != 0) {
    if (said.empty()) Fail("a refusal without a reason");
    if (fs::exists(out)) Fail("a refused run wrote its output");
    return 0;
  }
  if (!fs::exists(out)) return 0;  // nothing to process: nothing written
  std::vector<std::pair<bool, std::vector<int>>> was, now;
  if (!Features(in, was)) return 0;  // k418-corner read a layer GDAL's first is not
  if (!Features(out, now)) Fail("the output does not read back");
  if (now.size() != was.size()) Fail("the output has another number of features");
  for (size_t i = 0; i < was.size(); ++i) {
    if (now[i].first != was[i].first) Fail("a feature lost or gained its geometry");
    if (now[i].second != was[i].second) Fail("a geometry is less full (parts or vertices)");
  }
  return 0;
}
