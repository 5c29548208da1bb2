// k418-host: the substitute host for trials. Plays the host's part of the
// exchange with a tool on a drawing, then writes the resulting drawing, a
// report and pictures of the drawing before and after.
#include <chrono>
#include <cmath>
#include <tuple>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "cmake/k418_version.h"
#include "common/MyFunc.h"
#include "platform/platform.h"
#include "tools/host_exchange.h"
#include "tools/host_picture.h"
#include "tools/host_process.h"
#include "tools/host_report.h"
#include "tools/host_text.h"

namespace fs = std::filesystem;

namespace {

// The dialog's edit box takes at most this many characters.
constexpr size_t kEditBoxMaxChars = 8;

const char* const kUsage =
    "usage: k418-host [options] DRAWING\n"
    "\n"
    "Plays the host's part for a tool: writes the selection of DRAWING (a file in the\n"
    "exchange syntax) into JWC_TEMP.TXT beside the tool, starts the tool, carries out its\n"
    "reply, and writes the resulting drawing, a report and pictures before and after.\n"
    "\n"
    "options:\n"
    "  --length L           the maximum length: typed into k418-headless, or preset in the\n"
    "                       dialog of k418 / k418.exe\n"
    "  --dialog             start the real dialog k418 (the user presses OK); the default\n"
    "                       is k418-headless\n"
    "  --tool PATH          the tool to start; *.exe runs under wine, *headless* is fed\n"
    "                       on its input, anything else shows its dialog\n"
    "  --window X1 Y1 X2 Y2 select only the entities lying inside this rectangle\n"
    "  --out DIR            where the results go (default: k418-out/NAME)\n"
    "  --encoding utf8|ansi encoding of the exchange file (default: the drawing's)\n"
    "  --timeout SECONDS    stop the tool after this long (default: 300 headless, none else)\n"
    "  --no-png             write the SVG pictures only\n"
    "  --keep-scratch       keep the tool's scratch folder and say where it is\n"
    "  --wine PROGRAM       the wine program (default: wine)\n"
    "  --help, --version    this text; the version\n";

int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "k418-host: " << problem << "\n\n";
  std::cerr << kUsage;
  return 1;
}

bool ParseNumber(const std::string& s, double& v) {
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == '\0' && std::isfinite(v);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  host::TrialOptions opt;
  fs::path drawing, out, tool;
  bool dialog = false, png = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&](std::string& v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--version") {
      std::cout << "k418-host " << k418::kVersion << "\n";
      return 0;
    } else if (a == "--length") {
      double l;
      if (!next(v) || !ParseNumber(v, l)) return Usage("--length needs a number");
      opt.length = l;
    } else if (a == "--dialog") {
      dialog = true;
    } else if (a == "--tool") {
      if (!next(v)) return Usage("--tool needs a path");
      tool = v;
    } else if (a == "--window") {
      double c[4];
      for (double& x : c)
        if (!next(v) || !ParseNumber(v, x)) return Usage("--window needs four numbers");
      opt.window = host::Rect(c[0], c[1], c[2], c[3]);
    } else if (a == "--out") {
      if (!next(v)) return Usage("--out needs a folder");
      out = v;
    } else if (a == "--encoding") {
      if (!next(v) || (v != "utf8" && v != "ansi")) return Usage("--encoding is utf8 or ansi");
      opt.exchangeUtf8 = v == "utf8";
    } else if (a == "--timeout") {
      if (!next(v) || !ParseNumber(v, opt.timeoutSeconds) || opt.timeoutSeconds < 0)
        return Usage("--timeout needs a number of seconds");
    } else if (a == "--no-png") {
      png = false;
    } else if (a == "--keep-scratch") {
      opt.keepScratch = true;
    } else if (a == "--wine") {
      if (!next(v)) return Usage("--wine needs a program");
      opt.wine = v;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (drawing.empty()) {
      drawing = a;
    } else {
      return Usage("one drawing only");
    }
  }
  if (drawing.empty()) return Usage("no drawing given");

  const fs::path own = fs::path(host::U8(platform::ExecutablePath())).parent_path();
  if (tool.empty()) tool = own / (dialog ? "k418" : "k418-headless");
  opt.tool = tool;
  opt.kind = host::ToolKindOf(tool);
  if (opt.length && host::U8(Dbl2Str(std::fabs(*opt.length))).size() > kEditBoxMaxChars)
    return Usage("--length: the dialog takes at most 8 characters");
  if (opt.kind != host::ToolKind::Headless && !host::DisplayAvailable())
    std::cerr << "k418-host: no display is set; the dialog of " << tool.filename().string()
              << " may not open\n";
  if (out.empty()) out = fs::path("k418-out") / drawing.stem();
  std::error_code ec;
  fs::create_directories(out, ec);
  if (!fs::is_directory(out, ec)) {
    std::cerr << "k418-host: cannot make the folder " << out.string() << "\n";
    return 2;
  }
  if (opt.keepScratch) opt.scratchParent = out;

  const auto start = std::chrono::steady_clock::now();
  host::Trial trial;
  if (opt.kind != host::ToolKind::Headless)
    std::cout << "k418-host: starting " << tool.filename().string() << ": "
              << (opt.length ? "its dialog shows the length " + host::Num(*opt.length) +
                                   "; press OK (or change the length first)"
                             : std::string("enter the length in its dialog and press OK"))
              << "\n";
  if (!host::RunTrial(drawing, opt, trial)) {
    std::cerr << "k418-host: " << trial.error << "\n";
    return 2;
  }
  const double toolSeconds = Seconds(start);

  // The resulting drawing, the exchange as it went, the report.
  bool ok = true;
  ok &= host::WriteFile(out / "exchange.txt", trial.sentBytes);
  // The reply, when the tool left one.
  const bool replied = trial.replyKind != host::ReplyKind::NoReply &&
                       trial.replyKind != host::ReplyKind::Missing;
  if (replied) ok &= host::WriteFile(out / "reply.txt", trial.replyBytes);
  else fs::remove(out / "reply.txt", ec);
  ok &= host::SaveDrawing(*trial.result, out / "result.txt");

  const auto drawStart = std::chrono::steady_clock::now();
  host::Bounds view = host::DrawingBounds(*trial.drawing);
  view.Add(host::DrawingBounds(*trial.result));
  const std::string name = drawing.filename().string();
  const auto& ends = trial.changes.ends;
  const std::optional<double> used = trial.lengthUsed ? trial.lengthUsed : opt.length;
  const std::string lengthText = used ? "length " + host::Num(*used) : "the dialog's length";
  host::PictureOptions before, after;
  before.view = after.view = view;
  before.window = after.window = opt.window;
  before.paperUnits = after.paperUnits = trial.drawing->Zusun;
  before.side = host::PictureSide::Before;
  before.title = name + " - before " + tool.filename().string();
  before.note = std::to_string(trial.drawing->EntN) + " entities, " +
                std::to_string(trial.selectedCount) + " selected" +
                (ends.empty() ? "" : "; red rings: the " + std::to_string(ends.size()) +
                                          " line ends that the tool moved");
  after.side = host::PictureSide::After;
  after.title = name + " - after " + tool.filename().string() + " (" + lengthText + ")";
  after.note = trial.replyKind == host::ReplyKind::Replace
                   ? std::to_string(trial.changes.changed) + " lines changed, " +
                         std::to_string(ends.size()) + " ends moved; green rings: where they went"
                   : std::string("reply: ") + host::ReplyKindText(trial.replyKind);
  std::vector<std::string> files = {"result.txt", "exchange.txt"};
  if (replied) files.push_back("reply.txt");
  for (const auto& [options, d, stem] :
       {std::tuple{&before, trial.drawing.get(), "before"},
        std::tuple{&after, trial.result.get(), "after"}}) {
    const fs::path svg = out / (std::string(stem) + ".svg");
    ok &= host::WriteFile(svg, host::RenderSvg(*d, ends, *options));
    files.push_back(svg.filename().string());
    if (png) {
      std::string err;
      const fs::path p = out / (std::string(stem) + ".png");
      if (host::SvgToPng(svg, p, err)) {
        files.push_back(p.filename().string());
      } else {
        std::cerr << "k418-host: no PNG: " << err << "\n";
        ok = false;
      }
    }
  }
  const double drawSeconds = Seconds(drawStart);

  host::ReportInfo info;
  info.drawingName = name;
  info.toolName = tool.filename().string();
  if (opt.kind == host::ToolKind::Headless)
    info.answer = opt.length ? "length " + host::Num(*opt.length) + " typed, OK pressed"
                             : "OK pressed with the dialog's length";
  else
    info.answer = opt.length ? "dialog preset to length " + host::Num(*opt.length)
                             : "answered by the user";
  files.push_back("report.txt");
  info.files = files;
  const std::string report = host::FormatReport(trial, opt, info);
  ok &= host::WriteFile(out / "report.txt", report);

  std::cout << report;
  std::cout << "\nk418-host: tool and exchange " << host::Fixed(toolSeconds, 2) << " s, pictures "
            << host::Fixed(drawSeconds, 2) << " s\n";
  if (opt.keepScratch) std::cout << "k418-host: the tool ran in " << trial.scratch.string() << "\n";
  std::cout << "k418-host: results in " << fs::absolute(out).lexically_normal().string() << "\n";
  if (!ok) {
    std::cerr << "k418-host: some results could not be written\n";
    return 2;
  }
  return 0;
}
