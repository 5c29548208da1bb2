// k418-gen: writes generated drawings (see kUsage): a floor plan in the
// exchange syntax, or separate rooms with known true corners (tools/rooms.h)
// as an ASCII DXF (or a GIS layer through GDAL) with each wall end's true corner
// as CSV.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "cmake/k418_version.h"
#include "common/exit_codes.h"
#include "formats/dxf_write.h"
#include "formats/gis_input.h"
#include "platform/platform.h"
#include "tools/host_drawing.h"
#include "tools/host_generate.h"
#include "tools/rooms.h"

namespace {

// The help option appends the exit codes, which the blank last line sets apart; a wrong command
// line prints this text alone.
const char* const kUsage =
    "usage: k418-gen [--rooms COLS ROWS | --entities N] [--seed S] OUT\n"
    "       k418-gen --corner-rooms WALLS [--seed S] [--truth TRUTH.csv] OUT.dxf|OUT.txt|OUT.gpkg|...\n"
    "\n"
    "Writes a generated floor plan into OUT, a drawing in the exchange syntax: a\n"
    "grid of COLS x ROWS rooms (a small grid by default) whose wall ends stop short\n"
    "of or run past their corners, with columns, doors and room names.\n"
    "With --corner-rooms: separate rooms of about WALLS walls as an ASCII DXF, for\n"
    "k418-corner (length 1), and each wall end's true corner as CSV (line, end, x, y);\n"
    "an OUT.txt is the host's exchange file of the walls (for the host tool and\n"
    "k418-corner alike, every number as it reads back exactly), and an OUT of\n"
    "another extension (.gpkg, .shp, .geojson ...) is a GIS layer \"walls\"\n"
    "in EPSG:3857 written through GDAL, whose field \"line\" numbers the walls.\n"
    "\n"
    "options:\n"
    "  --rooms COLS ROWS    the grid of rooms\n"
    "  --entities N         as many rooms as make about N entities\n"
    "  --corner-rooms WALLS\n"
    "                       separate rooms with known true corners (DXF, exchange file or GIS)\n"
    "  --truth TRUTH.csv    with --corner-rooms: where the true corners go\n"
    "  --seed S             the random seed (the same seed, the same drawing)\n"
    "  --help, --version    this text; the version\n"
    "\n"
    "Rooms are whole (four walls, some with a fifth that parts them): the drawing\n"
    "holds the first whole number of rooms of at least WALLS walls, and says so.\n"
    "\n";

// A wrong command line: what is wrong, then the usage.
int Usage(const std::string& problem) {
  std::cerr << "k418-gen: " << problem << "\n\n" << kUsage;
  return k418::kExitUsage;
}

// A whole number of at least `least` (and at most `most`), all of `text`;
// false with `problem` naming the option and the value.
bool WholeNumber(const std::string& option, const std::string& text, long long least, long long most,
                 long long& value, std::string& problem) {
  // from_chars takes no leading blank or plus sign, and the test against the end rejects trailing
  // characters, as in "12x". There value has already become 12, so callers may use it only after
  // true.
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  if (r.ec == std::errc() && r.ptr == end && value >= least && value <= most) return true;
  problem = option + " needs a whole number of at least " + std::to_string(least) +
            (r.ec == std::errc() && r.ptr == end && value > most ? " and at most " + std::to_string(most)
                                                                  : std::string()) +
            ", not \"" + text + "\"";
  return false;
}

std::string Real(double v) {
  char buf[64];
  // Without a format or precision to_chars writes the shortest text that reads back as the same
  // double, with an exponent where that is shorter.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A coordinate of the exchange file: a plain decimal that reads back as `v`.
std::string PlainReal(double v) {
  // Fixed notation has no exponent, so the buffer must hold the longest cases: over 300 digits
  // before the point for the largest doubles, and over 320 after it for the smallest.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// The walls as the host's exchange file: layer, colour and line type once,
// then one line entity per wall, in the walls' order.
std::string ExchangeText(const corner::Drawing& d) {
  std::string text = "lg0\r\nly0\r\nlc1\r\nlt1\r\n";
  for (const corner::Segment& s : d.lines)
    text += PlainReal(s.x1) + ' ' + PlainReal(s.y1) + ' ' + PlainReal(s.x2) + ' ' + PlainReal(s.y2) + "\r\n";
  return text;
}

// The length is tested first because the subtraction would wrap around for a text shorter than the
// tail. Upper and lower case count as different.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Writes `bytes` to `path`; false after saying why it could not.
bool Save(const std::string& path, const std::string& bytes) {
  std::u16string p;
  // Set beforehand because a path that cannot be converted skips the write, and the message below
  // still needs a reason to print.
  platform::WriteFailure why = platform::WriteFailure::Other;
  if (platform::Utf8ToUtf16(path, p) && platform::WriteFileAtomic(p, bytes, &why)) return true;
  std::cerr << "k418-gen: cannot write " << path << " (" << platform::WriteFailureText(why) << ")\n";
  return false;
}

// Picks the writer by the extension of OUT, then writes the true corners if asked, and reports
// last, so the closing message appears only when every file was written.
int CornerRooms(long long lines, uint64_t seed, const std::string& truth, const std::string& out) {
  rooms::RoomOptions o;
  // The narrowing loses nothing, since main accepts at most INT32_MAX walls.
  o.lines = static_cast<int32_t>(lines);
  o.seed = seed;
  const rooms::RoomDrawing r = rooms::GenerateRooms(o);
  // Only all lower or all upper case is recognised; a name ending in ".Dxf" goes to the GIS writer
  // like any other extension.
  const bool dxf = EndsWith(out, ".dxf") || EndsWith(out, ".DXF");
  const bool exchange = EndsWith(out, ".txt") || EndsWith(out, ".TXT");
  // Save prints its own message, so only the exit code is left to return here.
  if ((dxf || exchange) && !Save(out, dxf ? formats::WriteNewDxf(r.drawing, "WALLS") : ExchangeText(r.drawing))) {
    return k418::kExitRefused;
  }
  std::string error;
  std::u16string out16;
  if (!dxf && !exchange && (!platform::Utf8ToUtf16(out, out16) ||
               !formats::WriteNewGisLayer(r.drawing, out16, "", "walls", "EPSG:3857", error))) {
    std::cerr << "k418-gen: cannot write " << out << ": " << error << "\n";
    return k418::kExitRefused;
  }
  if (!truth.empty()) {
    std::string csv = "line,end,x,y\n";
    // Row i of the truth belongs to wall i of the drawing, so the order of the two must stay the
    // same. Both numbers are written from 1: the second end of the first wall starts with "1,2,".
    for (size_t i = 0; i < r.truth.size(); ++i)
      for (int k = 0; k < 2; ++k)
        csv += std::to_string(i + 1) + ',' + std::to_string(k + 1) + ',' + Real(r.truth[i][static_cast<size_t>(k)].x) +
               ',' + Real(r.truth[i][static_cast<size_t>(k)].y) + '\n';
    if (!Save(truth, csv)) {
      return k418::kExitRefused;
    }
  }
  std::cout << "k418-gen: " << r.drawing.lines.size() << " walls of " << r.rooms << " rooms in " << out
            << " (length " << rooms::kRoomLength << ")";
  // Asking for 10 walls can give more, because the last room is completed; the message then names
  // both numbers.
  if (static_cast<long long>(r.drawing.lines.size()) != lines) {
    std::cout << "; " << lines << " asked, rooms are whole";
  }
  std::cout << "\n";
  return k418::kExitDone;
}

}  // namespace


// Reads the arguments in one pass, then takes one of two ways: separate rooms through CornerRooms,
// or a floor plan made and saved here. The checks on combinations wait until after the loop, so
// options may come in any order.
int main(int argc, char** argv) {
  host::GridPlan plan;
  std::string out, truth;
  long long entities = 0, cornerRooms = 0;
  bool seedGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Acts as soon as it is reached: a wrong argument before it is reported instead, and anything
    // after it is not read.
    if (a == "--help" || a == "--version") {
      std::cout << (a == "--help" ? std::string(kUsage) + k418::kExitCodesHelp
                                  : std::string("k418-gen ") + k418::kVersion + "\n");
      return k418::kExitDone;
    }
    std::string problem;
    long long n = 0;
    // Both values must exist before they are read. With "--rooms 3" at the end the condition fails
    // and the argument falls through to the last branch, which reports missing values.
    if (a == "--rooms" && i + 2 < argc) {
      long long cols = 0, rows = 0;
      // Each call moves i on by one, and the || keeps the order: columns are read first, and rows
      // only if the columns were valid.
      if (!WholeNumber(a, argv[++i], 1, INT32_MAX, cols, problem) ||
          !WholeNumber(a, argv[++i], 1, INT32_MAX, rows, problem)) {
        return Usage(problem);
      }
      plan.cols = static_cast<int>(cols);
      plan.rows = static_cast<int>(rows);
    } else if (a == "--entities" && i + 1 < argc) {
      if (!WholeNumber(a, argv[++i], 1, INT64_MAX, entities, problem)) return Usage(problem);
    } else if (a == "--corner-rooms" && i + 1 < argc) {
      if (!WholeNumber(a, argv[++i], 1, INT32_MAX, cornerRooms, problem)) return Usage(problem);
    } else if (a == "--truth" && i + 1 < argc) {
      truth = argv[++i];
    } else if (a == "--seed" && i + 1 < argc) {
      // Zero is a valid seed. The upper limit is that of the plan's 32-bit seed, so the cast below
      // keeps the value.
      if (!WholeNumber(a, argv[++i], 0, UINT32_MAX, n, problem)) return Usage(problem);
      plan.seed = static_cast<uint32_t>(n);
      // The plan and the separate rooms have different sources for their default seed; this flag
      // tells a typed seed from the plan's own default.
      seedGiven = true;
    } else if (out.empty() && !a.empty() && a[0] != '-') {
      out = a;
    } else {
      // Two cases end here: a dash means an unknown option or one short of values, anything else
      // is a second output name.
      return Usage(!a.empty() && a[0] == '-' ? "unknown option " + a + ", or its values missing"
                                             : "one OUT only, not also " + a);
    }
  }
  // A folder is no file to write (its library would say only that no format
  // writes its extension).
  std::error_code ec;
  std::u16string out16;
  // The form with an error code does not throw, and a path that does not exist yet gives false,
  // which is the usual case for a new file.
  if (platform::Utf8ToUtf16(out, out16) && std::filesystem::is_directory(std::filesystem::path(out16), ec)) {
    std::cerr << "k418-gen: cannot write " << out << " (it is a folder; name a file in it)\n";
    return k418::kExitRefused;
  }
  // Comes before the floor plan and returns, so a grid or entity count given as well has no
  // effect. Without OUT it is passed over, and the usage message below answers.
  if (cornerRooms > 0 && !out.empty()) {
    return CornerRooms(cornerRooms, seedGiven ? plan.seed : rooms::RoomOptions{}.seed, truth, out);
  }
  // Replaces the whole plan, including a grid from --rooms, so the seed has to be handed over or a
  // typed one would be lost.
  if (entities > 0) plan = host::GridForEntities(entities, plan.seed);
  if (out.empty()) return Usage("no OUT given");
  if (plan.cols < 1 || plan.rows < 1) return Usage("--rooms needs two numbers of at least 1");
  // By now OUT is known to be given, so a truth path here means the separate rooms were not asked
  // for.
  if (!truth.empty()) return Usage("--truth goes with --corner-rooms");
  TJGdata d;
  host::GenerateGridPlan(plan, d);
  if (!host::SaveDrawing(d, out)) {
    std::cerr << "k418-gen: cannot write " << out << "\n";
    return k418::kExitRefused;
  }
  // The entity count is taken from the finished drawing, as --entities only asks for about that
  // many.
  std::cout << "k418-gen: " << d.EntN << " entities (" << plan.cols << " x " << plan.rows
            << " rooms) in " << out << "\n";
  return k418::kExitDone;
}
