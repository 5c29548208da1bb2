/*
 * Builds the drawing in memory as DXF pairs, a group code on one line and its value on the next.
 * The entities are written first, into a buffer of their own, because the header has to state the
 * next unused handle, which is known only when the last entity has taken one. Head, entities and
 * tail are then joined in file order and returned as text.
 */
#include "formats/dxf_write.h"

#include <cmath>
#include <cstdio>

#include "formats/dxf_groups.h"
#include "math/exact_math.h"

namespace formats {
namespace {

constexpr double kPi = 3.14159265358979323846;

class Writer {
 public:
  // The value must hold no line break, as a pair is exactly two lines. The code is padded to three
  // places: 8 becomes two spaces and 8.
  void Group(int code, const std::string& value) {
    char c[16];
    std::snprintf(c, sizeof c, "%3d\n", code);
    out_ += c;
    out_ += value;
    out_ += '\n';
  }
  void Real(int code, double v) { Group(code, dxf::FormatReal(v)); }
  void Handle() {
    char h[24];
    // Uppercase hexadecimal without a prefix: the first entity gets 20, the eleventh 2A.
    std::snprintf(h, sizeof h, "%llX", static_cast<unsigned long long>(next_++));
    Group(5, h);
  }
  unsigned long long next() const { return next_; }
  std::string& out() { return out_; }

 private:
  std::string out_;
  unsigned long long next_ = 0x20;
};

}  // namespace

std::string WriteNewDxf(const corner::Drawing& d, const std::string& layer) {
  Writer body;
  for (const corner::Segment& s : d.lines) {
    body.Group(0, "LINE");
    body.Handle();
    body.Group(8, layer);
    body.Real(10, s.x1), body.Real(20, s.y1), body.Real(30, 0);
    body.Real(11, s.x2), body.Real(21, s.y2), body.Real(31, 0);
  }
  for (const corner::Circle& c : d.circles) {
    body.Group(0, "CIRCLE");
    body.Handle();
    body.Group(8, layer);
    body.Real(10, c.cx), body.Real(20, c.cy), body.Real(30, 0), body.Real(40, c.r);
  }
  for (const corner::Arc& a : d.arcs) {
    if (a.he == 1 && a.ka == 0) {
      body.Group(0, "ARC");
      body.Handle();
      body.Group(8, layer);
      body.Real(10, a.cx), body.Real(20, a.cy), body.Real(30, 0), body.Real(40, a.r);
      body.Real(50, a.sa), body.Real(51, a.ea);
      continue;
    }
    // ELLIPSE takes radians where ARC takes degrees, so an sa of 90 goes out as about 1.5708.
    const double t = a.ka * kPi / 180;
    body.Group(0, "ELLIPSE");
    body.Handle();
    body.Group(8, layer);
    body.Real(10, a.cx), body.Real(20, a.cy), body.Real(30, 0);
    // The axis end is relative to the centre: r 10 and ka 90 give about 0, 10 wherever the centre
    // lies.
    body.Real(11, a.r * math::ExactCos(t)), body.Real(21, a.r * math::ExactSin(t)), body.Real(31, 0);
    body.Real(40, a.he), body.Real(41, a.sa * kPi / 180), body.Real(42, a.ea * kPi / 180);
  }

  Writer head;
  head.Group(0, "SECTION"), head.Group(2, "HEADER");
  head.Group(9, "$ACADVER"), head.Group(1, "AC1009");
  char seed[24];
  // Three entities use 20, 21 and 22, so the seed is 23; with no entities it is 20.
  std::snprintf(seed, sizeof seed, "%llX", body.next());
  head.Group(9, "$HANDSEED"), head.Group(5, seed);
  head.Group(0, "ENDSEC");
  head.Group(0, "SECTION"), head.Group(2, "TABLES");
  head.Group(0, "TABLE"), head.Group(2, "LTYPE"), head.Group(70, "1");
  head.Group(0, "LTYPE"), head.Group(2, "CONTINUOUS"), head.Group(70, "0");
  head.Group(3, "Solid line"), head.Group(72, "65"), head.Group(73, "0"), head.Real(40, 0);
  head.Group(0, "ENDTAB");
  head.Group(0, "TABLE"), head.Group(2, "LAYER"), head.Group(70, "2");
  for (const std::string& name : {std::string("0"), layer}) {
    head.Group(0, "LAYER"), head.Group(2, name), head.Group(70, "0");
    head.Group(62, "7"), head.Group(6, "CONTINUOUS");
  }
  head.Group(0, "ENDTAB");
  head.Group(0, "ENDSEC");
  head.Group(0, "SECTION"), head.Group(2, "ENTITIES");
  std::string out = std::move(head.out());
  out += body.out();
  Writer tail;
  tail.Group(0, "ENDSEC");
  tail.Group(0, "EOF");
  out += tail.out();
  return out;
}

}  // namespace formats
