// Fuzz target of the whole run as the close handler does it: arbitrary bytes
// become the host's exchange file, which is read; the corner batch runs over
// every line; "hd" and the whole store are appended and the reply is encoded
// in memory. The reply must begin with "hd", and reading it back must give
// every entity that the writer does not drop as degenerate, with its
// geometry (lines with their moved ends). Any break aborts, so libFuzzer
// records the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/CornerSearch.h"
#include "exchange/JwwGaibu.h"
#include "tests/exchange/entity_describe.h"
#include "tests/exchange/test_access.h"

namespace {

// Maximum lengths the batch runs with, chosen by the input's first byte.
constexpr double kLengths[] = {0.5, 1, 5, 1000};

// Scratch files of this fuzzing process, removed when it ends.
std::filesystem::path ScratchFile(const char* what) {
  static const std::string tag = [] {
    std::random_device rd;
    return std::to_string(rd()) + "_" + std::to_string(rd());
  }();
  return std::filesystem::temp_directory_path() / ("k418_fuzz_pipeline_" + tag + "_" + what + ".txt");
}

const std::filesystem::path& HostFile() {
  static const std::filesystem::path p = ScratchFile("host");
  return p;
}
const std::filesystem::path& ReplyFile() {
  static const std::filesystem::path p = ScratchFile("reply");
  return p;
}

void WriteFile(const std::filesystem::path& path, const char* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::abort();
  }
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "pipeline check failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove(HostFile(), ec);
    std::filesystem::remove(ReplyFile(), ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFile(HostFile(), reinterpret_cast<const char*>(data), size);
  const double ll = kLengths[size > 0 ? data[0] % 4 : 0];

  TJGdata g;
  g.OpenTempFile(HostFile().u16string());
  g.S_Init();
  {
    TCornerSearch search(g, ll);
    for (int32_t j = 0; j < g.EntLineN; ++j) search.LineCorner(j);
  }
  const std::string broken = StoreInvariantBreak(g);
  if (!broken.empty()) Fail("after the batch: " + broken);
  g.SendMem(u"hd");
  g.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  const std::string reply = g.ReplyBytes();

  const std::string start = std::string(g.MojiCode ? "\xEF\xBB\xBF" : "") + "hd\r\n";
  if (reply.compare(0, start.size(), start) != 0) Fail("the reply does not begin with \"hd\"");
  if (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0) Fail("the reply's last line is not ended");

  // Read back, the reply gives the same entities with the same geometry.
  WriteFile(ReplyFile(), reply.data(), reply.size());
  TJGdata back;
  back.Mojisyu = g.Mojisyu;
  if (!back.OpenTempFile(ReplyFile().u16string())) Fail("the reply cannot be read back");
  const std::vector<entity_describe::Item> want = entity_describe::Describe(g, true);
  const std::vector<entity_describe::Item> got = entity_describe::Describe(back, false);
  if (got.size() != want.size()) {
    Fail(std::to_string(want.size()) + " entities written, " + std::to_string(got.size()) + " read back");
  }
  for (size_t i = 0; i < want.size(); ++i) {
    if (got[i].geometry != want[i].geometry) {
      Fail("entity " + std::to_string(i) + ": wrote " + want[i].geometry + ", read back " + got[i].geometry);
    }
  }
  return 0;
}
