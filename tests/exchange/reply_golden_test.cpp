// Whole replies, byte for byte: a host file is read, "hd" and the selection
// are written back as the batch run does (or with S_EntAllp, or with imposed
// attributes), saved, and the file is compared with the golden reply beside
// the input. A difference leaves <golden>.actual for inspection.
#include <gtest/gtest.h>

#include <string>

#include "exchange/JwwGaibu.h"
#include "tests/exchange/reply_util.h"

namespace {

using reply_test::PathU;
using reply_test::TempDir;

struct GoldenCase {
  const char* name;
  const char* input;
  const char* golden;
  bool polylines;
  int32_t a[8];
};

class GoldenReply : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenReply, MatchesByteForByte) {
  const GoldenCase& c = GetParam();
  const std::string dir = std::string(K418_TEST_DATA_DIR) + "/exchange/reply/";
  TJGdata g;
  ASSERT_TRUE(g.OpenTempFile(reply_test::U(dir + c.input)));
  g.S_Init();
  g.SendMem(u"hd");
  if (c.polylines) {
    g.S_EntAllp(c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5], c.a[6], c.a[7]);
  } else {
    g.S_EntAll(c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5], c.a[6], c.a[7]);
  }
  TempDir out;
  ASSERT_TRUE(g.SaveTempFile(PathU(out / "JWC_TEMP.TXT")));
  reply_test::ExpectGolden(dir + c.golden, reply_test::ReadBytes(out / "JWC_TEMP.TXT"));
}

const GoldenCase kGoldenCases[] = {
    {"EntAllUtf8", "kinds_utf8.txt", "kinds_utf8.reply", false, {-1, -1, -1, -1, -1, -1, -1, 0}},
    {"EntAllpCp932", "kinds_cp932.txt", "kinds_cp932_polylines.reply", true,
     {-1, -1, -1, -1, -1, -1, -1, 0}},
    {"EntAllImposed", "kinds_utf8.txt", "kinds_utf8_imposed.reply", false,
     {1, 20, 10, 3, 4, 5, 6, 255}},
};

INSTANTIATE_TEST_SUITE_P(Cases, GoldenReply, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
