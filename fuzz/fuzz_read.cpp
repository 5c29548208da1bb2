// Fuzz target of the reader: arbitrary bytes become the host's exchange file,
// OpenTempFile reads it, and the store must keep its invariants. Any break
// aborts, so libFuzzer records the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "exchange/JwwGaibu.h"
#include "tests/exchange/test_access.h"

namespace {

// One exchange file per fuzzing process, removed when the process ends.
const std::filesystem::path& ScratchFile() {
  static const std::filesystem::path path = [] {
    std::random_device rd;
    auto p = std::filesystem::temp_directory_path() /
             ("k418_fuzz_read_" + std::to_string(rd()) + "_" + std::to_string(rd()) + ".txt");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove(ScratchFile(), ec);
    });
    return p;
  }();
  return path;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "store invariant broken: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& path = ScratchFile();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::abort();
    }
  }
  TJGdata g;
  g.OpenTempFile(path.u16string());

  const std::string broken = StoreInvariantBreak(g);
  if (!broken.empty()) Fail(broken);
  // Fixed-length tables keep their lengths; numbered points stay in 1..99.
  if (g.IPoints.size() != 100 || g.LGrpStat.size() != 16 || g.LGrpName.size() != 16 ||
      g.LayStat.size() != 256 || g.LayName.size() != 256)
    Fail("a fixed table changed its length");
  if (g.IPoints[0].flg) Fail("numbered point 0 was written");
  if (g.CurLGrp < 0 || g.CurLGrp > 15 || g.CurLay < 0 || g.CurLay > 15)
    Fail("current layer group or layer outside 0..15");
  return 0;
}
