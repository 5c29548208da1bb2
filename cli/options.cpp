/*
 * Turns the words of the command line into an Options and builds the --help text. ParseArguments
 * goes through the words once, stores each value in its field, and then checks what only the whole
 * line can tell: a missing input or length, options that exclude each other, and the one place
 * where the result goes. It opens no file, so whether an option suits the kind of input is not
 * settled here. The help is written apart from the parser and nothing ties the two together: an
 * option changed in one must be changed in the other.
 */
#include "cli/options.h"

#include <charconv>
#include <cmath>

#include "common/exit_codes.h"
#include "common/portable.h"

#include "formats/gis_input.h"
#include "platform/platform.h"

namespace cli {
namespace {

// Cuts at each comma and drops empty items, so "A,,B," gives A and B, and an empty string gives an
// empty list. Blanks are kept as part of a name.
std::vector<std::string> SplitList(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = s.find(',', start);
    const std::string item = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) return out;
    // After a trailing comma this equals s.size(), a position substr still accepts: the item is
    // then empty, is dropped, and the loop ends.
    start = comma + 1;
  }
}

// The number must use up the whole word: "0.6" passes, "0.6m" leaves the m over and fails. An
// infinity or a NaN is refused too, so the range checks of the callers compare finite numbers
// only. On false the callers report an error and v is not to be used.
bool ParseLength(const std::string& s, double& v) {
  const auto r = k418::FromChars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

}  // namespace

// The text is put together at run time because its GIS parts depend on the build. GisAvailable()
// is asked once and the answer used for the example, the input section and the options, so the
// three agree. The parser does not ask it: it knows the GIS options in every build.
std::string HelpText() {
  const bool gis = formats::GisAvailable();
  std::string text = R"(usage: k418-corner --length L [options] INPUT (-o OUTPUT | --in-place | --dry-run)

Moves the ends of the lines of a drawing onto their corners: each end goes to
the nearest point within L where its line, extended or trimmed, meets another
line, circle, arc or ellipse. Nothing else changes: no line is deleted, joined
or bent, none is split (unless --node), and the output is the input with only
the moved coordinates rewritten (of a DXF drawing, every other byte as it was).

Example:
  k418-corner --length 0.6 plan.dxf -o plan-cornered.dxf
)";
  // Each example a paragraph of its own: help2man joins the lines of one.
  if (gis) text += "\n  k418-corner --length 0.5 roads.gpkg -o roads-cornered.gpkg\n";
  // The line break right after the opening parenthesis of a raw string belongs to the text. What
  // came before has ended its line, so this gives the empty line that parts the paragraphs.
  text += R"(
and with the list of every move and the page that shows each of them:
  k418-corner --length 0.6 plan.dxf -o plan-cornered.dxf --report moves.csv --page moves.html

Input (recognised by its content):
  ASCII DXF, R12 to R2018, LF or CR LF, any code page. The LINEs of model space
  move; CIRCLE, ARC, ELLIPSE, LWPOLYLINE, POLYLINE and the geometry of INSERTed
  blocks are met but never moved. Binary DXF and DWG are refused.

  The host's exchange file (JWC_TEMP.TXT): the output is the host tool's reply.

)";
  // Both branches end with a full line and add no empty one, since the "Options" text below brings
  // its own.
  if (gis) {
    text += "  A GIS vector dataset that " + formats::GisLibrary() + R"( opens (GeoPackage, Shapefile,
  GeoJSON, FlatGeobuf ...), or a PostGIS table ("PG:dbname=... host=..."
  with --layer SCHEMA.TABLE): in one layer the first and last vertex of every
  LineString and MultiLineString part move, along the part's end segments;
  its lines (and those of --partner-layer layers) are met. Everything else
  is copied: the output is a new dataset of the same format (unless -f) with
  every layer, the CRS, the fields, their values and the feature ids; only
  the moved vertices change, each keeping its Z and M. Distances are in the
  layer's CRS units; a geographic CRS (degrees) is refused unless
  --allow-degrees: reproject it first. A layer without a CRS (or with a
  GeoPackage's undefined one) is taken in its own units, with a note. A
  layer of points or polygons is "nothing to process".
)";
  } else {
    text += "  GIS datasets: not in this build (built without GDAL).\n";
  }
  text += R"(
Options:
  --length L            the farthest an end may move, in drawing units (required)
  -o, --output FILE     write the result to FILE (never the input)
  --in-place            replace the input with the result (atomically; a
                        GeoPackage is changed in one transaction; a read-only
                        file is refused)
  --dry-run             write no drawing; print the summary (and write --report,
                        --page, --review, --moves-layer)
  --rule local          each end to the nearest point on a partner as drawn, or
                        within L beyond a partner line's end; decided from the
                        original drawing, whatever the order of the lines
                        (the default for DXF and GIS datasets)
  --rule literal        the host tool's rule: every line and its partners
                        extended without limit, line by line in file order
                        (the default for the exchange file); it moves both
                        ends of a line, so of a GIS layer only the parts of
                        two vertices move
  --closed-within D     local rule: an end that touches something drawn (a line
                        as drawn, a circle, an arc or its end points) within D
                        is closed and never moves, and no end moves by less
                        than D (default: from the drawing: the top of the crowd
                        of ends that nearly touch, the file's rounding and
                        drafting slips, below the first gap of 4 times above
                        it, and for an end typed to a few decimals one unit
                        of its last decimal; when most ends in reach lie in
                        that crowd, L/1000; at most L/1000 and a millionth
                        of the drawing's size)
  --extend-only         local rule: ends only move outward
  --trim-only           local rule: ends only move inward
  --polylines           DXF: also move the first and last vertex of open
                        LWPOLYLINEs and 2D POLYLINEs, along their end segments
  --blocks              DXF: also corner the LINEs inside each named block
                        definition, in the block's own coordinates and against
                        that block's own entities (nested blocks included); a
                        block drawn many times changes everywhere it is inserted.
                        Their counts get a line of their own; --report and
                        --page show model space
  --mark-layer NAME     DXF: mark every moved end and every end left open near
                        a partner (those of --report) in the output, with a
                        circle of a fifth of L on the new layer NAME, coloured
                        by its class as on the page; the marks are added after
                        the drawing's entities
  --layers A,B          DXF: only lines on these layers move (default: all)
  --partner-layers A,B  DXF: ends only meet entities on these layers (default:
                        all); GIS: the lines of these layers are met too
)";
  // This part and the one after it start directly with an option, without a line break first, so
  // the list runs on unbroken whether or not the GIS options are in it.
  if (gis) {
    text += R"(  --layer NAME          GIS: the layer whose lines move (default: the
                        dataset's one layer of lines)
  --where FILTER        GIS: only features that match the driver's attribute
                        filter move (e.g. "class = 'road'"); all are met
  --partner-layer NAME  GIS: the lines of layer NAME are met too (repeatable)
  -f, --format DRIVER   GIS: write the output in GDAL's format DRIVER (GPKG,
                        "ESRI Shapefile", GeoJSON, FlatGeobuf ...)
  --allow-degrees       GIS: accept a geographic CRS (L in degrees)
  --output-layer NAME   GIS: the new table of a database output (-o "PG:...");
                        a table of that name is replaced, in one transaction
  --moves-layer DATASET
                        write the moves as GIS layers (their format from the
                        extension: .gpkg, .shp, .geojson, .fgb ...; in the
                        input's CRS) with the fields class, distance, feature,
                        part, end, partner and partner_part: layer "moves" a
                        line from each moved end's old to its new point, layer
                        "moves_open" a point at each end left open near a
                        partner (a format of one layer per file puts the
                        points in a file beside DATASET: moves.shp and
                        moves_open.shp)
  --moves-layer-name N  the moves layers' names: N and N_open (default: moves)
  --node                GIS: where an end lands inside a line of the layer, that
                        line is split there (a noded network: the end and the
                        pieces share a vertex); the pieces keep its fields, the
                        new features get new ids, and the summary counts them
)";
  }
  text += R"(  --report FILE         write every moved end to FILE (CSV), with its partner and
                        class, and every end left open near a partner with why
  --page FILE           write the interactive page of the run to FILE (HTML, one
                        file that opens from disk in any browser, no network):
                        the drawing before and after, pan and zoom, a table of
                        every row of --report that zooms to its end
  --review FILE         write moves.csv to review: the columns of --report and
                        "accepted" (1 for every moved end; set 0 to reject it)
                        and "run" (the digests of the input and of the
                        options, which --apply checks); the page k418.html
                        downloads the same file
  --apply FILE          make only the moves of FILE, a reviewed --review file of
                        this drawing and these options, whose "accepted" is 1;
                        a file of another drawing or run is refused
  --threads N           threads for the local rule (default: every processor)
  --quiet               no progress bar and no summary; errors only
  --progress            draw the progress bar on standard error even when it
                        is no terminal (for a program that reads it)
  --                    the end of the options: the next word is the input,
                        even when it begins with "-"
  -h, --help            this text
  --version             the version

The summary line tells the ends extended, trimmed and unchanged and the lines
changed; the line under it counts the moved ends by class: "rounding" (moved
less than 1e-9 of the drawing's size: arithmetic, not a corner), "corner" (to a
point on the partner as drawn, within L of its end, or on something else
drawn there), "far partner" (to a partner's extension farther than L from it,
where nothing else is drawn: the literal rule on big drawings;
the local rule never makes such a move), the ends left open near a partner with
the reason ("same partner at both ends", "same point at both ends", "the ends
would coincide": the literal rule keeps the line as it is; "crossing beyond
the length": the partner is within L, its crossing is not; "refused by the
local rule": the move would turn the line round or shrink it to nothing), and
the ends already closed (local rule: they touch something drawn).
When more than a fifth of the moves go to far partners, a warning says so.

A progress bar is drawn on standard error when the run takes longer than
about a second and standard error is a terminal.

)";
  // The list of exit codes is shared text from common/exit_codes.h; what holds for this program
  // alone is added after it.
  text += k418::kExitCodesHelp;
  text += "For k418-corner a wrong command line is also a layer the DXF drawing does not\n"
          "have (the message lists its layers); an option for another kind of input\n"
          "than the one given (a GIS option on a DXF drawing, --layers on an exchange\n"
          "file) refuses the input (1).\n";
  return text;
}

// The first fault, --help or --version ends the reading at once, so "--help --bogus" shows the
// help and "--bogus --help" is an error. Options may then be half filled, and only Parsed::Run
// makes it fit for use. Given twice, an option with a single value keeps the last one, while the
// layer lists grow; a second input is refused.
Parsed ParseArguments(const std::vector<std::u16string>& args, Options& o, std::string& error) {
  // The two directions are kept as separate flags until all words are read: o.direction holds one
  // value, so the second option would hide the first and the clash could not be told.
  bool lengthGiven = false, extendOnly = false, trimOnly = false;
  std::vector<std::string> a8;
  // Names and values are compared and kept as UTF-8; what names a file is turned back into UTF-16
  // when it is stored.
  for (const std::u16string& a : args) a8.push_back(platform::Utf16ToUtf8(a));
  // Fetches the word after option i and moves i onto it, so the loop does not read it again as an
  // option or the input. It takes any word, even one that begins with "-": "--length --quiet"
  // fails as a bad number, not as a missing one.
  auto value = [&](size_t& i, const std::string& name, std::string& v) {
    if (i + 1 >= a8.size()) {
      error = name + " needs a value";
      return false;
    }
    v = a8[++i];
    return true;
  };
  bool optionsEnded = false;  // after "--" every word is the input
  // The size is read anew on each round because the loop itself may insert a word into a8.
  for (size_t i = 0; i < a8.size(); ++i) {
    // A copy, not a reference: the insertion below may move the strings of a8, and arg is
    // shortened without touching the list.
    std::string arg = a8[i], v;
    // Only the first "--" ends the options; a second one is an ordinary word and so becomes the
    // input.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded) {
      // An input named before the "--" counts as well, so there is one at most on the whole line.
      if (!o.inputName.empty()) {
        error = "one input drawing only, not also \"" + arg + "\"";
        return Parsed::Error;
      }
      o.inputName = arg;
      platform::Utf8ToUtf16(arg, o.input);
      continue;
    }
    // --name=value is --name value.
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0 && arg.find('=') != std::string::npos) {
      // "--length=0.6" has its first "=" at 8: "0.6" is inserted as the next word and arg becomes
      // "--length", which then fetches its value as usual. Later signs stay in the value, so
      // "--where=class = 'road'" keeps "class = 'road'". One-dash forms are not split: "-o=x" is
      // an unknown option.
      const size_t eq = arg.find('=');
      a8.insert(a8.begin() + static_cast<std::ptrdiff_t>(i) + 1, arg.substr(eq + 1));
      arg = arg.substr(0, eq);
    }
    if (arg == "-h" || arg == "--help") return Parsed::Help;
    if (arg == "--version") return Parsed::Version;
    if (arg == "--length") {
      if (!value(i, arg, v)) return Parsed::Error;
      // The order matters: o.length is compared only after it was parsed. Zero and negative
      // lengths fall below the minimum, and 1e-10 itself is accepted.
      if (!ParseLength(v, o.length) || o.length < kMinLength) {
        error = "--length needs a finite number of at least 1e-10, not \"" + v + "\"";
        return Parsed::Error;
      }
      lengthGiven = true;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(i, arg, v)) return Parsed::Error;
      // An empty value leaves outputName empty and so counts as no -o at all in the check of where
      // the result goes.
      o.outputName = v;
      platform::Utf8ToUtf16(v, o.output);
    } else if (arg == "--report") {
      if (!value(i, arg, v)) return Parsed::Error;
      o.reportName = v;
      platform::Utf8ToUtf16(v, o.report);
    } else if (arg == "--page") {
      if (!value(i, arg, v)) return Parsed::Error;
      o.pageName = v;
      platform::Utf8ToUtf16(v, o.page);
    } else if (arg == "--review") {
      if (!value(i, arg, v)) return Parsed::Error;
      o.reviewName = v;
      platform::Utf8ToUtf16(v, o.review);
    } else if (arg == "--apply") {
      if (!value(i, arg, v)) return Parsed::Error;
      o.applyName = v;
      platform::Utf8ToUtf16(v, o.apply);
    } else if (arg == "--rule") {
      if (!value(i, arg, v)) return Parsed::Error;
      // Without --rule the field stays Rule::Default, which is neither of these two: the choice
      // then depends on the kind of input, which is not known yet.
      if (v == "local") {
        o.rule = Rule::Local;
      } else if (v == "literal") {
        o.rule = Rule::Literal;
      } else {
        error = "--rule is local or literal, not \"" + v + "\"";
        return Parsed::Error;
      }
    } else if (arg == "--layers" || arg == "--partner-layers") {
      if (!value(i, arg, v)) return Parsed::Error;
      // The names are added to what is there: "--layers A,B --layers C" gives A, B and C. Names
      // given twice stay twice in the list.
      std::vector<std::string>& list = arg == "--layers" ? o.layers : o.partnerLayers;
      for (const std::string& name : SplitList(v)) list.push_back(name);
    } else if (arg == "--partner-layer" || arg == "--layer" || arg == "--where" || arg == "-f" ||
               arg == "--format") {
      if (!value(i, arg, v)) return Parsed::Error;
      // An empty string in these fields means that the option was not given, so an empty value
      // would be taken for the default without a word.
      if (v.empty()) {
        error = arg + " needs a value that is not empty";
        return Parsed::Error;
      }
      // The singular option adds to the same list as --partner-layers. The other names set one
      // string each, and -f and --format are what is left for the driver at the end of the choice.
      if (arg == "--partner-layer") {
        o.partnerLayers.push_back(v);  // one name, which may hold commas
      } else {
        (arg == "--layer" ? o.layer : arg == "--where" ? o.where : o.driver) = v;
      }
    } else if (arg == "--mark-layer") {
      if (!value(i, arg, v)) return Parsed::Error;
      // An empty markLayer stands for no marks, so an empty name would quietly switch them off.
      if (v.empty()) {
        error = arg + " needs a value that is not empty";
        return Parsed::Error;
      }
      o.markLayer = v;
    } else if (arg == "--output-layer") {
      if (!value(i, arg, v)) return Parsed::Error;
      if (v.empty()) {
        error = arg + " needs a value that is not empty";
        return Parsed::Error;
      }
      o.outputLayer = v;
    } else if (arg == "--moves-layer" || arg == "--moves-layer-name") {
      if (!value(i, arg, v)) return Parsed::Error;
      if (v.empty()) {
        error = arg + " needs a value that is not empty";
        return Parsed::Error;
      }
      // The two fields are easily mixed up: movesLayerName is the dataset as typed, which
      // WriteMovesLayer puts before its error messages, and movesName is the layer's name, read
      // there only when a dataset was given.
      if (arg == "--moves-layer") {
        o.movesLayerName = v;
        platform::Utf8ToUtf16(v, o.movesLayer);
      } else {
        o.movesName = v;
      }
    } else if (arg == "--node") {
      o.node = true;
    } else if (arg == "--allow-degrees") {
      o.allowDegrees = true;
    } else if (arg == "--closed-within") {
      if (!value(i, arg, v)) return Parsed::Error;
      // Zero is allowed here, unlike for --length. A negative number is refused because in this
      // field it tells the engine to derive the distance from the drawing.
      if (!ParseLength(v, o.closedWithin) || o.closedWithin < 0) {
        error = "--closed-within needs a distance of at least 0, not \"" + v + "\"";
        return Parsed::Error;
      }
    } else if (arg == "--threads") {
      if (!value(i, arg, v)) return Parsed::Error;
      // from_chars stops at the first character that is no digit, so "4x" is caught by the end
      // pointer; a number too big for int32_t sets ec, and "+4" is refused as it knows no plus
      // sign. Zero is refused since it means every processor.
      const auto r = std::from_chars(v.data(), v.data() + v.size(), o.threads);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || o.threads < 1) {
        error = "--threads needs a whole number of at least 1, not \"" + v + "\"";
        return Parsed::Error;
      }
    } else if (arg == "--extend-only") {
      extendOnly = true;
    } else if (arg == "--trim-only") {
      trimOnly = true;
    } else if (arg == "--polylines") {
      o.polylines = true;
    } else if (arg == "--blocks") {
      o.blocks = true;
    } else if (arg == "--in-place") {
      o.inPlace = true;
    } else if (arg == "--dry-run") {
      o.dryRun = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--progress") {
      o.progress = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A single "-" is too short for this branch and is taken as the name of the input. A
      // negative number after an option does not come here either, as value() has already consumed
      // it.
      error = "unknown option " + arg + " (see --help)";
      return Parsed::Error;
    } else if (o.inputName.empty()) {
      o.inputName = arg;
      platform::Utf8ToUtf16(arg, o.input);
    } else {
      error = "one input drawing only, not also \"" + arg + "\"";
      return Parsed::Error;
    }
  }
  // From here on the whole line has been read, so the checks hold in whatever order the options
  // came. An empty word given as the input also ends here, since it leaves inputName empty.
  if (o.inputName.empty()) {
    error = "no input drawing (see --help)";
    return Parsed::Error;
  }
  if (!lengthGiven) {
    error = "--length is required: the farthest an end may move, in drawing units";
    return Parsed::Error;
  }
  if (extendOnly && trimOnly) {
    error = "--extend-only and --trim-only together leave nothing to do";
    return Parsed::Error;
  }
  // At most one of the two flags is set by now; with neither, ends move both ways.
  o.direction = extendOnly ? corner::LocalDirection::ExtendOnly
                : trimOnly ? corner::LocalDirection::TrimOnly
                           : corner::LocalDirection::Both;
  // Only a rule named on the command line can be checked here and below: Rule::Default passes,
  // even where the input later calls for the literal rule.
  if (o.rule == Rule::Literal && o.direction != corner::LocalDirection::Both) {
    error = "--extend-only and --trim-only belong to the local rule; the literal rule does both";
    return Parsed::Error;
  }
  if (o.rule == Rule::Literal && o.polylines) {
    error = "--polylines belongs to the local rule; the literal rule moves both ends of a line";
    return Parsed::Error;
  }
  // The moves inside blocks are not in the reviewed file, so nobody could have accepted or
  // rejected them.
  if (!o.applyName.empty() && o.blocks) {
    error = "--apply takes the moves of model space that a reviewed moves.csv lists; it excludes --blocks";
    return Parsed::Error;
  }
  // Each term counts as 0 or 1, the "!" applying to empty() alone: "-o a.dxf --dry-run" gives 1 +
  // 0 + 1 = 2 and is refused, and exactly 1 is right.
  const int writes = !o.outputName.empty() + o.inPlace + o.dryRun;
  if (writes == 0) {
    error = "say where the result goes: -o OUTPUT, --in-place or --dry-run";
    return Parsed::Error;
  }
  if (writes > 1) {
    error = "-o, --in-place and --dry-run exclude each other";
    return Parsed::Error;
  }
  return Parsed::Run;
}

}  // namespace cli
