// k418-host: the substitute host for trials. Plays the host's part of the
// exchange with a tool on a drawing, then writes the resulting drawing, a
// report and pictures of the drawing before and after.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cmake/k418_version.h"
#include "common/exit_codes.h"
#include "common/MyFunc.h"
#include "formats/dxf_input.h"
#include "platform/platform.h"
#include "tools/host_exchange.h"
#include "tools/host_picture.h"
#include "tools/host_process.h"
#include "tools/host_report.h"
#include "tools/host_text.h"
#include "tools/host_view.h"
#include "view/picture_marks.h"

namespace fs = std::filesystem;

namespace {

// The picture of the busiest area shows a square of this many lengths, or
// this part of the drawing's extent when that is more.
constexpr double kBusiestLengths = 40;
constexpr double kBusiestParts = 64;

// The dialog's edit box takes at most this many characters.
constexpr size_t kEditBoxMaxChars = 8;

const char* const kUsage =
    "usage: k418-host [options] DRAWING\n"
    "\n"
    "Plays the host's part for a tool: writes the selection of DRAWING (a file in the\n"
    "exchange syntax) into JWC_TEMP.TXT beside the tool, starts the tool, carries out its\n"
    "reply, and writes the resulting drawing, a report and pictures before and after.\n"
    "A DXF drawing is refused: k418-corner reads it.\n"
    "\n"
    "options:\n"
    "  --length L           the maximum length: typed into k418-headless, or preset in the\n"
    "                       dialog of k418 / k418.exe (default: the dialog's own, the\n"
    "                       length kept in the tool's .dat file beside it, else 1)\n"
    "  --rule literal|local\n"
    "                       the tool's rule: local ticks its check box (typed into\n"
    "                       k418-headless, or preset in the dialog); default literal\n"
    "  --dialog             start the real dialog k418 (the user presses OK); the default\n"
    "                       is k418-headless\n"
    "  --tool PATH          the tool to start; *.exe runs under wine, *headless* is fed\n"
    "                       on its input, anything else shows its dialog\n"
    "  --window X1 Y1 X2 Y2\n"
    "                       select only the entities lying inside this rectangle\n"
    "  --out DIR            where the results go (default: k418-out/NAME)\n"
    "  --encoding utf8|ansi\n"
    "                       encoding of the exchange file (default: the drawing's)\n"
    "  --timeout SECONDS    stop the tool after this long (default: 300 headless, none else)\n"
    "  --no-png             write the SVG pictures only\n"
    "  --keep-scratch       keep the tool's scratch folder and say where it is\n"
    "  --wine PROGRAM       the wine program (default: wine)\n"
    "  --help, --version    this text; the version\n";

int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "k418-host: " << problem << "\n\n";
  std::cerr << kUsage;
  return k418::kExitUsage;
}

// strtod stops at the first character it cannot use, so "1.5mm" leaves end before the terminator
// and is refused. The empty string needs its own test, since there end is at the terminator at
// once. strtod also reads "inf" and "nan", which isfinite turns away. v is overwritten even when
// the result is false.
bool ParseNumber(const std::string& s, double& v) {
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == '\0' && std::isfinite(v);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// What the command line asks for.
struct Args {
  // ParseArguments fills these from the command line. out and tool may still be empty afterwards;
  // Prepare gives them their defaults and copies the tool into opt, which is what RunTrial gets.
  host::TrialOptions opt;
  fs::path drawing, out, tool;
  bool dialog = false, png = true;
};

// Reads the command line into `a`; returns the exit code when the program
// ends here (help, or a problem with the arguments), -1 to go on.
int ParseArguments(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&](std::string& v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << "\n" << k418::kExitCodesHelp;
      return k418::kExitDone;
    } else if (arg == "--version") {
      std::cout << "k418-host " << k418::kVersion << "\n";
      return k418::kExitDone;
    } else if (arg == "--length") {
      double l;
      if (!next(v) || !ParseNumber(v, l)) return Usage("--length needs a number");
      a.opt.length = l;
    } else if (arg == "--rule") {
      if (!next(v) || (v != "literal" && v != "local")) return Usage("--rule is literal or local");
      a.opt.localRule = v == "local";
    } else if (arg == "--dialog") {
      a.dialog = true;
    } else if (arg == "--tool") {
      if (!next(v)) return Usage("--tool needs a path");
      a.tool = v;
    } else if (arg == "--window") {
      double c[4];
      for (double& x : c)
        if (!next(v) || !ParseNumber(v, x)) return Usage("--window needs four numbers");
      a.opt.window = host::Rect(c[0], c[1], c[2], c[3]);
    } else if (arg == "--out") {
      if (!next(v)) return Usage("--out needs a folder");
      a.out = v;
    } else if (arg == "--encoding") {
      if (!next(v) || (v != "utf8" && v != "ansi")) return Usage("--encoding is utf8 or ansi");
      a.opt.exchangeUtf8 = v == "utf8";
    } else if (arg == "--timeout") {
      if (!next(v) || !ParseNumber(v, a.opt.timeoutSeconds) || a.opt.timeoutSeconds < 0)
        return Usage("--timeout needs a number of seconds");
    } else if (arg == "--no-png") {
      a.png = false;
    } else if (arg == "--keep-scratch") {
      a.opt.keepScratch = true;
    } else if (arg == "--wine") {
      if (!next(v)) return Usage("--wine needs a program");
      a.opt.wine = v;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (a.drawing.empty()) {
      a.drawing = arg;
    } else {
      return Usage("one drawing only");
    }
  }
  if (a.drawing.empty()) return Usage("no drawing given");
  return -1;
}

// Refuses a drawing that cannot be read (saying why: no such file, no
// permission, a folder ...) or is plainly no exchange file (a DXF drawing,
// which k418-corner reads), before any folder is made; returns the exit code
// when the program ends here, -1 to go on.
int CheckDrawing(const Args& a) {
  std::string bytes;
  platform::ReadError why = platform::ReadError::Failed;
  if (!platform::ReadFileBytes(a.drawing.u16string(), bytes, &why)) {
    std::cerr << "k418-host: " << a.drawing.string() << ": " << platform::ReadErrorText(why) << "\n";
    return k418::kExitRefused;
  }
  if (!formats::LooksLikeDxf(bytes)) return -1;
  std::cerr << "k418-host: " << a.drawing.string()
            << ": a DXF drawing, not the host's exchange file; run k418-corner on a DXF\n";
  return k418::kExitRefused;
}

// Chooses the tool and the results folder; returns the exit code when the
// program ends here, -1 to go on.
int Prepare(Args& a) {
  const fs::path own = fs::path(host::U8(platform::ExecutablePath())).parent_path();
  if (a.tool.empty()) a.tool = own / (a.dialog ? "k418" : "k418-headless");
  a.opt.tool = a.tool;
  a.opt.kind = host::ToolKindOf(a.tool);
  if (a.opt.length && host::U8(Dbl2Str(std::fabs(*a.opt.length))).size() > kEditBoxMaxChars)
    return Usage("--length: the dialog takes at most 8 characters");
  if (a.opt.kind != host::ToolKind::Headless && !host::DisplayAvailable())
    std::cerr << "k418-host: no display is set; the dialog of " << a.tool.filename().string()
              << " may not open\n";
  if (a.out.empty()) a.out = fs::path("k418-out") / a.drawing.stem();
  std::error_code ec;
  fs::create_directories(a.out, ec);
  if (!fs::is_directory(a.out, ec)) {
    std::cerr << "k418-host: cannot make the folder " << a.out.string() << "\n";
    return k418::kExitRefused;
  }
  if (a.opt.keepScratch) a.opt.scratchParent = a.out;
  return -1;
}

// The length the tool used, when known.
std::optional<double> LengthUsed(const Args& a, const host::Trial& trial) {
  // The trial's own length comes first because the user can change the preset one in the dialog.
  // Empty when neither is known, which WriteMoves and WritePictures both allow for.
  return trial.lengthUsed ? trial.lengthUsed : a.opt.length;
}

// The moves of a replaced selection classified (partners from the host's own
// run of the engine), as a table (moves.csv) and a page (moves.html); each
// file written joins `files`. Without moves, no table or page of an earlier
// run stays beside this run's report.
bool WriteMoves(const Args& a, const host::Trial& trial, host::TrialView& tv,
                std::vector<std::string>& files) {
  std::error_code ec;
  const std::optional<double> used = LengthUsed(a, trial);
  if (trial.replyKind != host::ReplyKind::Replace || !used) {
    fs::remove(a.out / host::kMovesCsvName, ec);
    fs::remove(a.out / "moves.html", ec);
    return true;
  }
  const std::string name = a.drawing.filename().string();
  tv = host::BuildTrialView(trial, *used, name, trial.localRuleUsed);
  view::PageOptions page;
  page.title = name + " - " + a.tool.filename().string() + " (length " + host::Num(*used) +
               (trial.localRuleUsed ? ", local rule" : "") + ")";
  page.units = trial.drawing->Zusun ? "mm on paper" : "drawing units";
  page.note = tv.reconciliation.Summary();
  bool ok = host::WriteFile(a.out / host::kMovesCsvName, tv.report->Csv());
  ok &= host::WriteFile(a.out / "moves.html", tv.report->Html(page));
  files.push_back(host::kMovesCsvName);
  files.push_back("moves.html");
  return ok;
}

// The pictures before and after and of the area with the most moves, with
// their titles and notes; each file written joins `files`. False when one
// could not be written.
bool WritePictures(const Args& a, const host::Trial& trial, const host::TrialView& tv,
                   std::vector<std::string>& files) {
  bool ok = true;
  host::Bounds view = host::DrawingBounds(*trial.drawing);
  view.Add(host::DrawingBounds(*trial.result));
  const std::string name = a.drawing.filename().string();
  const std::string toolName = a.tool.filename().string();
  const auto& ends = trial.changes.ends;
  const std::optional<double> used = LengthUsed(a, trial);
  const std::string lengthText = (used ? "length " + host::Num(*used) : std::string("the dialog's length")) +
                                 (trial.localRuleUsed ? ", local rule" : "");
  const std::vector<view::EndRow> rows = tv.report ? tv.report->Rows() : host::RowsOf(ends);
  const size_t movedRows = tv.report ? tv.report->Counts().Moved() : ends.size();
  host::PictureOptions before, after;
  before.view = after.view = view;
  before.window = after.window = a.opt.window;
  before.paperUnits = after.paperUnits = trial.drawing->Zusun;
  before.side = host::PictureSide::Before;
  before.title = name + " - before " + toolName;
  before.note = std::to_string(trial.drawing->EntN) + " entities, " +
                std::to_string(trial.selectedCount) + " selected" +
                (movedRows == 0 ? "" : "; red rings: where the " + std::to_string(movedRows) +
                                           " line ends that the tool moved were");
  after.side = host::PictureSide::After;
  after.title = name + " - after " + toolName + " (" + lengthText + ")";
  after.note = trial.replyKind == host::ReplyKind::Replace
                   ? std::to_string(trial.changes.changed) + " lines changed, " +
                         std::to_string(movedRows) + " ends moved; rings: where they went, by class"
                   : std::string("reply: ") + host::ReplyKindText(trial.replyKind);
  // One more picture zoomed on the area with the most moves, so that single
  // corners can be judged.
  host::PictureOptions busiest = after;
  std::optional<view::Window> area;
  if (tv.report) {
    const view::MoveReport& r = *tv.report;
    area = view::BusiestWindow(rows, std::max(kBusiestLengths * r.Length(), r.Extent() / kBusiestParts));
  }
  // Never more than the drawing: the window is moved inside it, and cut to it
  // where it is wider (a small drawing's is all of it).
  if (area && !view.empty) {
    const auto fit = [](double& lo, double& hi, double from, double to) {
      if (hi - lo >= to - from) {
        lo = from;
        hi = to;
      } else if (lo < from) {
        hi += from - lo;
        lo = from;
      } else if (hi > to) {
        lo -= hi - to;
        hi = to;
      }
    };
    fit(area->x1, area->x2, view.x1, view.x2);
    fit(area->y1, area->y2, view.y1, view.y2);
  }
  if (area) {
    busiest.view = host::Rect(area->x1, area->y1, area->x2, area->y2);
    busiest.window.reset();
    busiest.title = name + " - the area with the most moves (" + lengthText + ")";
    busiest.note = std::to_string(area->moves) + " moved ends in " + host::Pt(area->x1, area->y1) +
                   " - " + host::Pt(area->x2, area->y2) + "; rings: where they went, by class";
  }
  std::vector<std::tuple<const host::PictureOptions*, const TJGdata*, const char*>> pictures = {
      {&before, trial.drawing.get(), "before"}, {&after, trial.result.get(), "after"}};
  if (area) pictures.emplace_back(&busiest, trial.result.get(), "busiest");
  std::error_code ec;
  fs::remove(a.out / "busiest.svg", ec);
  fs::remove(a.out / "busiest.png", ec);
  for (const auto& [options, d, stem] : pictures) {
    const fs::path svg = a.out / (std::string(stem) + ".svg");
    ok &= host::WriteFile(svg, host::RenderSvg(*d, rows, *options));
    files.push_back(svg.filename().string());
    if (a.png) {
      std::string err;
      const fs::path p = a.out / (std::string(stem) + ".png");
      if (host::SvgToPng(svg, p, err)) {
        files.push_back(p.filename().string());
      } else {
        std::cerr << "k418-host: no PNG: " << err << "\n";
        ok = false;
      }
    }
  }
  return ok;
}

// How the report names the drawing, the tool and the answer it was given.
host::ReportInfo ReportInfoOf(const Args& a, std::vector<std::string> files) {
  host::ReportInfo info;
  info.drawingName = a.drawing.filename().string();
  info.toolName = a.tool.filename().string();
  const std::string ticked = a.opt.localRule ? "the rule's check box ticked, " : "";
  if (a.opt.kind == host::ToolKind::Headless)
    info.answer = a.opt.length ? "length " + host::Num(*a.opt.length) + " typed, " + ticked + "OK pressed"
                               : ticked + "OK pressed with the dialog's length";
  else if (a.opt.length || a.opt.localRule)
    info.answer = "dialog preset to length " + host::Num(a.opt.length.value_or(1)) +
                  (a.opt.localRule ? " with the rule's check box ticked" : "");
  else
    info.answer = "answered by the user";
  info.files = std::move(files);
  return info;
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  if (const int code = ParseArguments(argc, argv, a); code >= 0) return code;
  if (const int code = CheckDrawing(a); code >= 0) return code;
  if (const int code = Prepare(a); code >= 0) return code;

  const auto start = std::chrono::steady_clock::now();
  host::Trial trial;
  if (a.opt.kind != host::ToolKind::Headless)
    std::cout << "k418-host: starting " << a.tool.filename().string() << ": "
              << (a.opt.length || a.opt.localRule
                      ? "its dialog shows the length " + host::Num(a.opt.length.value_or(1)) +
                            (a.opt.localRule ? " and the rule's check box ticked; press OK (or change them first)"
                                             : "; press OK (or change the length first)")
                      : std::string("enter the length in its dialog and press OK"))
              << "\n";
  if (!host::RunTrial(a.drawing, a.opt, trial)) {
    std::cerr << "k418-host: " << trial.error << "\n";
    return k418::kExitRefused;
  }
  const double toolSeconds = Seconds(start);

  // The resulting drawing, the exchange as it went, the reply when the tool left one.
  bool ok = true;
  std::error_code ec;
  ok &= host::WriteFile(a.out / "exchange.txt", trial.sentBytes);
  const bool replied = trial.replyKind != host::ReplyKind::NoReply &&
                       trial.replyKind != host::ReplyKind::Missing;
  if (replied) ok &= host::WriteFile(a.out / "reply.txt", trial.replyBytes);
  else fs::remove(a.out / "reply.txt", ec);
  ok &= host::SaveDrawing(*trial.result, a.out / "result.txt");
  std::vector<std::string> files = {"result.txt", "exchange.txt"};
  if (replied) files.push_back("reply.txt");

  host::TrialView trialView;
  ok &= WriteMoves(a, trial, trialView, files);

  const auto drawStart = std::chrono::steady_clock::now();
  ok &= WritePictures(a, trial, trialView, files);
  const double drawSeconds = Seconds(drawStart);

  files.push_back("report.txt");
  host::ReportInfo info = ReportInfoOf(a, files);
  if (trialView.report) info.view = &trialView;
  const std::string report = host::FormatReport(trial, a.opt, info);
  ok &= host::WriteFile(a.out / "report.txt", report);

  std::cout << report;
  std::cout << "\nk418-host: tool and exchange " << host::Fixed(toolSeconds, 2) << " s, pictures "
            << host::Fixed(drawSeconds, 2) << " s\n";
  if (a.opt.keepScratch) std::cout << "k418-host: the tool ran in " << trial.scratch.string() << "\n";
  std::cout << "k418-host: results in " << fs::absolute(a.out).lexically_normal().string() << "\n";
  if (!ok) {
    std::cerr << "k418-host: some results could not be written\n";
    return k418::kExitRefused;
  }
  return k418::kExitDone;
}
