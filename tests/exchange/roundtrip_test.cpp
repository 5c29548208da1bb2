// Round trip: a host file is read, written back with S_Init + S_EntAll (or
// S_EntAllp) and saved; reading that reply gives the same entities with the
// same attributes, in the same order. Blocks have no reply command and
// degenerate entities are dropped by the writer, so both are left out of the
// expectation. Real numbers are compared as the reply writes them (15
// significant digits), texts code unit by code unit.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "common/MyFunc.h"
#include "exchange/JwwGaibu.h"
#include "tests/exchange/reply_util.h"

namespace {

using reply_test::PathU;
using reply_test::TempDir;
using reply_test::U8;

// The writers' degenerate-geometry limits: coinciding points, zero values.
bool Coincide(double x1, double y1, double x2, double y2) {
  return std::fabs(x2 - x1) < kEqualTol && std::fabs(y2 - y1) < kEqualTol;
}
bool Zero(double v) { return std::fabs(v) <= kEqualTol; }
bool Blank(const std::u16string& s) { return DelSpace(s).empty(); }

// Builds one entity's description from the compared fields.
class Desc {
 public:
  explicit Desc(const char* kind) : s_(kind) {}
  Desc& N(double v) { s_ += ' ' + U8(Dbl2Str(v)); return *this; }
  Desc& I(int32_t v) { s_ += ' ' + std::to_string(v); return *this; }
  Desc& T(const std::u16string& t) { s_ += " [" + U8(t) + "]"; return *this; }
  Desc& Layer(const TJwwEntAttr& a) { return I(a.LGrp).I(a.Lay); }
  std::string str() const { return s_; }

 private:
  std::string s_;
};

// The width as the reply sends it.
int32_t SentWidth(const TJGdata& g, int32_t w) {
  if (w == -1) w = g.CurWid;
  return (w < 0 || w > 30000) ? 0 : w;
}

Desc Pen(const char* kind, const TJGdata& g, const TJwwEntAttr& a) {
  Desc d(kind);
  d.Layer(a).I(a.Col).I(a.Ltp).I(SentWidth(g, a.Wid)).I(a.Attr);
  return d;
}

void TextFields(Desc& d, const TJwwEntText& t) {
  d.I(t.att.Col).I(t.cn).N(t.mw).N(t.mh).N(t.md).I(t.cc).T(t.fo);
}

Desc Solid(const char* kind, const TJGdata& g, const TJwwEntAttr& a, int32_t color, bool width) {
  Desc d(kind);
  d.Layer(a).I(a.Col);
  if (a.Col == 10) d.I(color);  // the fill colour travels only with pen colour 10
  if (width) d.I(SentWidth(g, a.Wid));
  d.I(a.Attr);
  return d;
}

// One entity as compared: its description and, for a line, its polyline number.
struct Item {
  std::string d;
  int32_t crv = 0;
  bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Item& it) {
  return os << it.d << " (polyline " << it.crv << ")";
}

// One item per index entry. With `asWritten`, entities that the writer drops
// are left out and the values that it changes are changed likewise.
std::vector<Item> Describe(const TJGdata& g, bool asWritten) {
  std::vector<Item> out;
  for (int32_t i = 0; i < g.EntN; ++i) {
    const TJwwEntNo& e = g.EntNo[static_cast<size_t>(i)];
    const size_t no = static_cast<size_t>(e.no);
    switch (e.yn) {
      case kYnLine: {
        const TJwwEntLine& r = g.EntLine[no];
        if (asWritten && Coincide(r.x1, r.y1, r.x2, r.y2)) break;
        out.push_back({Pen("line", g, r.att).N(r.x1).N(r.y1).N(r.x2).N(r.y2).str(), r.CrvNo});
        break;
      }
      case kYnCirc: {
        const TJwwEntCircle& r = g.EntCirc[no];
        if (asWritten && r.cr <= kEqualTol) break;
        out.push_back({Pen("circle", g, r.att).N(r.cx).N(r.cy).N(r.cr).str()});
        break;
      }
      case kYnArc: {
        const TJwwEntArc& r = g.EntArc[no];
        if (asWritten && (r.cr <= kEqualTol || Zero(r.he))) break;
        out.push_back(
            {Pen("arc", g, r.att).N(r.cx).N(r.cy).N(r.cr).N(r.sa).N(r.ea).N(r.he).N(r.ka).str()});
        break;
      }
      case kYnText: {
        const TJwwEntText& r = g.EntText[no];
        if (asWritten && ((Zero(r.x2) && Zero(r.y2)) || Blank(r.st))) break;
        Desc d("text");
        d.Layer(r.att).I(r.att.Attr).I(r.no);
        TextFields(d, r);
        out.push_back({d.N(r.x1).N(r.y1).N(r.x2).N(r.y2).T(r.st).str()});
        break;
      }
      case kYnPnt: {
        const TJwwEntPnt& r = g.EntPnt[no];
        Desc d("point");
        d.Layer(r.att).I(r.att.Col).I(SentWidth(g, r.att.Wid)).I(r.att.Attr);
        out.push_back({d.N(r.px).N(r.py).str()});
        break;
      }
      case kYnMark: {
        const TJwwEntMark& r = g.EntMark[no];
        const bool badCode = r.cod < -7 || r.cod > 11;
        Desc d("marker");
        d.Layer(r.att).I(r.att.Col).I(SentWidth(g, r.att.Wid)).I(r.att.Attr);
        d.N(r.px).N(r.py).N(asWritten && Zero(r.bai) ? 1 : r.bai).N(r.ang);
        out.push_back({d.I(asWritten && badCode ? -3 : r.cod).str()});
        break;
      }
      case kYnDim: {
        const TJwwEntDim& r = g.EntDim[no];
        if (asWritten && (Coincide(r.lin.x1, r.lin.y1, r.lin.x2, r.lin.y2) ||
                          (Zero(r.txt.x2) && Zero(r.txt.y2))))
          break;
        std::u16string label = r.txt.st;
        if (asWritten && Blank(label)) {
          const double len = Dist2P(r.lin.x1, r.lin.y1, r.lin.x2, r.lin.y2);
          label = Dbl2Str(std::trunc(len / 1e-10 + 0.5) * 1e-10);
        }
        Desc d("dim");
        d.Layer(r.att).I(r.lin.att.Col).I(r.lin.att.Ltp).I(SentWidth(g, r.lin.att.Wid));
        d.N(r.lin.x1).N(r.lin.y1).N(r.lin.x2).N(r.lin.y2);
        TextFields(d, r.txt);
        out.push_back({d.N(r.txt.x1).N(r.txt.y1).N(r.txt.x2).N(r.txt.y2).T(label).str()});
        break;
      }
      case kYnSld2: {
        const TJwwEntSld2& r = g.EntSld2[no];
        if (asWritten && Coincide(r.x1, r.y1, r.x2, r.y2)) break;
        out.push_back({Solid("solid2", g, r.att, r.Color, true).N(r.x1).N(r.y1).N(r.x2).N(r.y2).str()});
        break;
      }
      case kYnSld3: {
        const TJwwEntSld3& r = g.EntSld3[no];
        if (asWritten && (Coincide(r.x1, r.y1, r.x2, r.y2) || Coincide(r.x1, r.y1, r.x3, r.y3) ||
                          Coincide(r.x2, r.y2, r.x3, r.y3)))
          break;
        Desc d = Solid("solid3", g, r.att, r.Color, false);
        out.push_back({d.N(r.x1).N(r.y1).N(r.x2).N(r.y2).N(r.x3).N(r.y3).str()});
        break;
      }
      case kYnSld4: {
        const TJwwEntSld4& r = g.EntSld4[no];
        const double x[4] = {r.x1, r.x2, r.x3, r.x4}, y[4] = {r.y1, r.y2, r.y3, r.y4};
        bool repeated = false;  // the writer reduces such a solid: left out here
        for (int a = 0; a < 4; ++a)
          for (int b = a + 1; b < 4; ++b) repeated = repeated || Coincide(x[a], y[a], x[b], y[b]);
        if (asWritten && repeated) break;
        Desc d = Solid("solid4", g, r.att, r.Color, false);
        for (int k = 0; k < 4; ++k) d.N(x[k]).N(y[k]);
        out.push_back({d.str()});
        break;
      }
      case kYnSldC:
      case kYnSldE: {
        const bool c = e.yn == kYnSldC;
        const TJwwEntSldC& r = c ? g.EntSldC[no] : g.EntSldE[no];
        const bool codeOk = c ? (r.fl == -1 || r.fl == 0 || r.fl == 5 || r.fl == 100)
                              : (r.fl == 0 || r.fl == 100);
        if (asWritten && (r.cr <= kEqualTol || Zero(r.he) || !codeOk)) break;
        Desc d = Solid(c ? "solidC" : "solidE", g, r.att, r.Color, !c);
        out.push_back({d.N(r.cx).N(r.cy).N(r.cr).N(r.he).N(r.ka).N(r.sa).N(r.da).I(r.fl).str()});
        break;
      }
      case kYnSldO:
      case kYnSldG: {
        const bool o = e.yn == kYnSldO;
        const TJwwEntSldD& r = o ? g.EntSldO[no] : g.EntSldG[no];
        if (asWritten && (r.cr <= kEqualTol || r.ri <= kEqualTol || r.ri >= r.cr - kEqualTol || Zero(r.he)))
          break;
        Desc d = Solid(o ? "solidO" : "solidG", g, r.att, r.Color, false);
        out.push_back({d.N(r.cx).N(r.cy).N(r.cr).N(r.he).N(r.ka).N(r.sa).N(r.da).N(r.ri).str()});
        break;
      }
      default:  // blocks: never written back
        if (!asWritten) out.push_back({"block"});
        break;
    }
  }
  return out;
}

// Reads `path`, writes the reply with S_EntAll (or S_EntAllp) into a temporary
// folder and reads it back into `back`, which knows the drawing's text kinds.
void RoundTrip(const std::string& path, bool polylines, TJGdata& orig, TJGdata& back) {
  ASSERT_TRUE(orig.OpenTempFile(reply_test::U(path))) << path;
  orig.S_Init();
  if (polylines) {
    orig.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, 0);
  } else {
    orig.S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
  }
  TempDir dir;
  const auto reply = dir / "JWC_TEMP.TXT";
  ASSERT_TRUE(orig.SaveTempFile(PathU(reply)));
  back.Mojisyu = orig.Mojisyu;
  ASSERT_TRUE(back.OpenTempFile(PathU(reply)));
  EXPECT_EQ(back.MojiCode, orig.MojiCode);
  EXPECT_EQ(back.Zusun, orig.Zusun);
  EXPECT_EQ(back.EntBlkN, 0);
}

// Compares whole lists, reporting the first difference of long ones.
void ExpectSame(const std::vector<Item>& want, const std::vector<Item>& got) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(got[i], want[i]) << "entity " << i << " of " << want.size();
}

std::string Fixture(const char* name) {
  return std::string(K418_TEST_DATA_DIR) + "/exchange/reply/" + name;
}

class FixtureRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureRoundTrip, EntAllGivesBackTheSelection) {
  TJGdata orig, back;
  RoundTrip(Fixture(GetParam()), false, orig, back);
  std::vector<Item> want = Describe(orig, true);
  for (Item& it : want) it.crv = 0;  // lines are written one by one
  ExpectSame(want, Describe(back, false));
  // The fixture holds every kind; the writer dropped only what it must.
  EXPECT_EQ(orig.EntN - static_cast<int32_t>(want.size()), 4);  // block, 3 degenerates
  // Japanese text with its blanks, and a font name with a blank, intact.
  bool sawBlanks = false, sawFont = false;
  for (int32_t i = 0; i < back.EntTextN; ++i) {
    const TJwwEntText& t = back.EntText[static_cast<size_t>(i)];
    sawBlanks = sawBlanks || t.st == reply_test::U("  前後に空白　全角も  ");
    sawFont = sawFont || t.fo == reply_test::U("<ＭＳ 明朝>");
  }
  EXPECT_TRUE(sawBlanks);
  EXPECT_TRUE(sawFont);
}

// S_EntAllp: the polylines come back as polylines, after all other entities.
TEST_P(FixtureRoundTrip, EntAllpGivesBackThePolylines) {
  TJGdata orig, back;
  RoundTrip(Fixture(GetParam()), true, orig, back);
  std::vector<Item> want, runs[3];
  for (const Item& it : Describe(orig, true)) (it.crv > 0 ? runs[it.crv] : want).push_back(it);
  ASSERT_EQ(runs[1].size(), 3u);
  ASSERT_EQ(runs[2].size(), 2u);
  want.insert(want.end(), runs[1].begin(), runs[1].end());
  want.insert(want.end(), runs[2].begin(), runs[2].end());
  ExpectSame(want, Describe(back, false));
}

INSTANTIATE_TEST_SUITE_P(Encodings, FixtureRoundTrip,
                         ::testing::Values("kinds_utf8.txt", "kinds_cp932.txt"),
                         [](const auto& info) {
                           return std::string(info.param).substr(6, std::string(info.param).size() - 10);
                         });

// The real drawings, in both encodings, with their zero-length lines.
class RealDataRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(RealDataRoundTrip, EntAllGivesBackTheSelection) {
  TJGdata orig, back;
  RoundTrip(std::string(K418_REALDATA_DIR) + "/" + GetParam() + ".txt", false, orig, back);
  ASSERT_GT(orig.EntN, 0);
  std::vector<Item> want = Describe(orig, true);
  for (Item& it : want) it.crv = 0;
  ExpectSame(want, Describe(back, false));
}

INSTANTIATE_TEST_SUITE_P(Files, RealDataRoundTrip,
                         ::testing::Values("plan_apartment_block", "plan_office_floor21",
                                           "plan_house_de", "section_house_de", "details_wall_de",
                                           "plan_barcelona_pavilion", "plan_woodshed",
                                           "details_curtainwall", "mech_gearbox_assembly",
                                           "mech_flange", "mech_cylinder", "mech_spur_gear"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
