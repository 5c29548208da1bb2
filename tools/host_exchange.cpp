/*
 * Plays the host's side of one exchange with an external tool: it writes the selected entities to
 * an exchange file in a scratch folder, runs the tool there, and builds the drawing that the host
 * would end up with. RunTrial drives the whole sequence and leaves every intermediate result in
 * the Trial. The exchange file is the state shared with the tool, which overwrites it in place, so
 * what was sent is kept as bytes and as a store before the tool starts. Afterwards ClassifyReply
 * judges the bytes, ApplyReply merges the entities and CompareLines measures what moved.
 */
#include "tools/host_exchange.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>

#include "common/MyFunc.h"
#include "platform/platform.h"
#include "tools/host_text.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// How long a headless tool may run before the host stops it.
constexpr double kHeadlessTimeoutSeconds = 300;

// Changes only ASCII letters, so the bytes of a non-ASCII file name pass unaltered and the locale
// plays no part.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Splits a text into its lines (CR LF, CR or LF), without the breaks.
std::vector<std::u16string> Lines(const std::u16string& text) {
  // Empty lines are kept, since the settings file is read by line position. "a", CR LF, CR LF, "b"
  // gives three lines, the middle one empty; a break at the very end adds no further line.
  std::vector<std::u16string> lines;
  std::u16string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.push_back(cur);
      cur.clear();
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// Strips blanks and tabs only. For a text of nothing else the first loop runs up to the end, and
// the result is empty.
std::u16string Trim(const std::u16string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
  return s.substr(a, b - a);
}

// A fresh folder below `parent` for one run of the tool.
bool MakeScratch(const fs::path& parent, fs::path& out) {
  // The error of making the parent isn't looked at here: if the parent can't be made, every
  // attempt below fails too and the function returns false.
  std::error_code ec;
  fs::create_directories(parent, ec);
  std::random_device rd;
  // The clock is mixed in because random_device is allowed to give the same sequence in every
  // process.
  std::mt19937_64 rng(rd() ^ static_cast<uint64_t>(
                                  std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << "k418-run-" << std::hex << (rng() & 0xFFFFFFFFFFull);
    const fs::path p = parent / name.str();
    // True only if this very call made the folder. A name already taken gives false and leads to
    // another try, so two runs at the same time never share a folder.
    if (fs::create_directory(p, ec)) {
      out = p;
      return true;
    }
  }
  return false;
}

// Puts the tool into the scratch folder as a real file (the tool finds its
// exchange file beside its resolved path): a hard link, else a copy.
bool PlaceTool(const fs::path& tool, const fs::path& dest, std::string& error) {
  std::error_code ec;
  // A hard link is quick but can't cross file systems, and some don't offer it; the copy covers
  // those cases.
  fs::create_hard_link(tool, dest, ec);
  if (!ec) return true;
  ec.clear();
  fs::copy_file(tool, dest, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    error = "cannot place the tool " + tool.string() + ": " + ec.message();
    return false;
  }
  fs::permissions(dest, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, ec);
  return true;
}

// The settings file the dialog restores its length from: left, top, length,
// and, for the local rule, its check box ticked.
std::string SettingsWithLength(double length, bool localRule) {
  // The byte-order mark is a literal of its own because a hex escape takes in all hex digits that
  // follow: joined to "50", the last one would be read as \xBF50.
  return "\xEF\xBB\xBF" "50\r\n50\r\n" + U8(Dbl2Str(length)) + "\r\n" + (localRule ? "1\r\n" : "");
}

// The dialog's length when the host presets only its check box.
constexpr double kDialogDefaultLength = 1;

}  // namespace

ToolKind ToolKindOf(const fs::path& tool) {
  const std::string name = Lower(tool.filename().string());
  // The ending is tested first, so a program named "headless.exe" still counts as one for Wine.
  // The size test lets the comparison start at size - 4 without wrapping around.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) return ToolKind::Wine;
  if (name.find("headless") != std::string::npos) return ToolKind::Headless;
  return ToolKind::Dialog;
}

const char* ReplyKindText(ReplyKind k) {
  switch (k) {
    case ReplyKind::NoReply: return "none (the exchange file is as the host wrote it)";
    case ReplyKind::Missing: return "none (the exchange file is gone)";
    case ReplyKind::Nothing: return "\"hq\" (nothing to do)";
    case ReplyKind::Replace: return "\"hd\" (the selection is replaced)";
    case ReplyKind::Add: return "commands without \"hd\" (entities are added)";
  }
  return "?";
}

// The bytes are compared before anything is decoded, so a tool that writes back exactly what it
// got counts as not having replied. "hd" decides wherever it stands, even after other commands.
// Without it, "hq" followed by one command is Add, and "hq" alone, an empty file or text that
// can't be decoded is Nothing.
ReplyKind ClassifyReply(const std::string& sentBytes, bool exists, const std::string& replyBytes) {
  if (!exists) return ReplyKind::Missing;
  if (replyBytes == sentBytes) return ReplyKind::NoReply;
  std::u16string text;
  // Decode as the tool wrote it: byte-order mark, else the ANSI code page.
  if (replyBytes.size() >= 3 && replyBytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    if (!platform::Utf8ToUtf16(replyBytes.substr(3), text)) text.clear();
  } else if (!platform::AnsiToUtf16(replyBytes, text)) {
    text.clear();
  }
  bool any = false;
  for (const std::u16string& raw : Lines(text)) {
    const std::u16string line = Trim(raw);
    if (line.empty()) continue;
    if (line == u"hd") return ReplyKind::Replace;
    if (line != u"hq") any = true;
  }
  return any ? ReplyKind::Add : ReplyKind::Nothing;
}

// A line moved at both ends has two entries in `ends`, so it counts once for side 1 and once for
// side 2.
int32_t LineChanges::EndsOnSide(int side) const {
  return static_cast<int32_t>(
      std::count_if(ends.begin(), ends.end(), [side](const MovedEnd& e) { return e.side == side; }));
}

// Null when no end moved. Of equal distances the first wins, and the pointer is good only while
// `ends` lives unchanged.
const MovedEnd* LineChanges::Largest() const {
  const MovedEnd* best = nullptr;
  for (const MovedEnd& e : ends)
    if (!best || e.distance > best->distance) best = &e;
  return best;
}

// Lines are paired by position alone, which has a meaning only if the tool returns as many as it
// got. With 3 sent and 2 returned, `paired` is false, and no ends or changes are listed.
LineChanges CompareLines(const TJGdata& sent, const TJGdata& reply) {
  LineChanges c;
  c.sent = sent.EntLineN;
  c.returned = reply.EntLineN;
  c.paired = c.sent == c.returned;
  if (!c.paired) return c;
  for (int32_t i = 0; i < c.sent; ++i) {
    const TJwwEntLine& a = sent.EntLine[static_cast<size_t>(i)];
    const TJwwEntLine& b = reply.EntLine[static_cast<size_t>(i)];
    bool changed = false;
    // Compared exactly, without a tolerance, so the smallest shift is listed with its distance.
    if (a.x1 != b.x1 || a.y1 != b.y1) {
      c.ends.push_back({i, 1, a.x1, a.y1, b.x1, b.y1, Dist2P(a.x1, a.y1, b.x1, b.y1)});
      changed = true;
    }
    if (a.x2 != b.x2 || a.y2 != b.y2) {
      c.ends.push_back({i, 2, a.x2, a.y2, b.x2, b.y2, Dist2P(a.x2, a.y2, b.x2, b.y2)});
      changed = true;
    }
    // Counts lines, not ends: a line with both ends moved adds two entries above but only one
    // here.
    if (changed) ++c.changed;
  }
  return c;
}

// Copies first the entities that stay, then those of the reply. With 5 entities, 2 of them
// selected and 3 in the reply, Replace gives 3 + 3 = 6 and Add gives 5 + 3 = 8. The other kinds
// give the 5 unchanged. Copies are appended, so `result` has to come in without entities.
void ApplyReply(const TJGdata& drawing, const std::vector<bool>& selected, ReplyKind kind,
                const TJGdata* reply, TJGdata& result) {
  CopySettings(drawing, result);
  const bool remove = kind == ReplyKind::Replace;
  for (int32_t i = 0; i < drawing.EntN; ++i) {
    const auto k = static_cast<size_t>(i);
    // Entities beyond the end of a short selection count as not selected and are kept.
    if (remove && k < selected.size() && selected[k]) continue;
    CopyEntity(drawing, drawing.EntNo[k], result);
  }
  if (reply && (kind == ReplyKind::Replace || kind == ReplyKind::Add))
    for (int32_t i = 0; i < reply->EntN; ++i)
      CopyEntity(*reply, reply->EntNo[static_cast<size_t>(i)], result);
}

bool RunTrial(const fs::path& drawingFile, const TrialOptions& opt, Trial& t) {
  // An empty path means that the caller has already filled t.drawing, which is then used as it is.
  if (!drawingFile.empty() && !LoadDrawing(drawingFile, *t.drawing, &t.leftOut)) {
    t.error = "cannot read the drawing " + drawingFile.string();
    return false;
  }
  std::error_code ec;
  if (!fs::is_regular_file(opt.tool, ec)) {
    t.error = "the tool " + opt.tool.string() + " is not there (build it first)";
    return false;
  }
  const TJGdata& dwg = *t.drawing;
  t.selected = opt.window ? SelectInWindow(dwg, *opt.window) : SelectAll(dwg);
  t.selectedCount = static_cast<int32_t>(std::count(t.selected.begin(), t.selected.end(), true));

  fs::path scratch;
  if (!MakeScratch(opt.scratchParent.empty() ? fs::temp_directory_path() : opt.scratchParent,
                   scratch)) {
    t.error = "cannot make a scratch folder";
    return false;
  }
  // The destructor removes the folder on every return below, early ones included. Whatever the
  // caller needs must therefore be in `t` by then, not only on disk.
  struct Cleanup {
    fs::path dir;
    bool keep;
    ~Cleanup() {
      std::error_code e;
      if (!keep) fs::remove_all(dir, e);
    }
  } cleanup{scratch, opt.keepScratch};
  // The path is recorded in any case, but after the return the folder is still there only if
  // keepScratch was set.
  t.scratch = scratch;

  const fs::path toolCopy = scratch / opt.tool.filename();
  if (!PlaceTool(opt.tool, toolCopy, t.error)) return false;
  // The settings file has the tool's own name with the ending .dat, which is why the copy keeps
  // the original file name.
  const fs::path settings = fs::path(toolCopy).replace_extension(".dat");
  // A headless tool gets its length and check box as commands on its input, so nothing is preset
  // for it in the file.
  if ((opt.length || opt.localRule) && opt.kind != ToolKind::Headless) {
    if (!WriteFile(settings, SettingsWithLength(opt.length.value_or(kDialogDefaultLength), opt.localRule))) {
      t.error = "cannot write " + settings.string();
      return false;
    }
  } else {
    const fs::path own = fs::path(opt.tool).replace_extension(".dat");
    // Without a preset the tool starts from the settings saved beside the original, if there are
    // any. A failed copy is no error: the run goes on without them.
    if (fs::is_regular_file(own, ec)) fs::copy_file(own, settings, ec);
  }

  // The selection with the drawing's settings.
  TJGdata sel;
  CopySettings(dwg, sel);
  // Has to come after CopySettings, which would put the drawing's own encoding back, and before
  // SaveDrawing, which picks the file's encoding by it.
  if (opt.exchangeUtf8) sel.MojiCode = *opt.exchangeUtf8;
  for (int32_t i = 0; i < dwg.EntN; ++i)
    if (t.selected[static_cast<size_t>(i)]) CopyEntity(dwg, dwg.EntNo[static_cast<size_t>(i)], sel);
  const fs::path exchange = scratch / kExchangeFileName;
  // The bytes are read back from disk, so that the later comparison is between two states of the
  // same file.
  if (!SaveDrawing(sel, exchange) || !ReadFile(exchange, t.sentBytes)) {
    t.error = "cannot write " + exchange.string();
    return false;
  }
  // Loaded from the file and not taken from `sel`, so the coordinates have been through the same
  // number formatting as the reply's. Otherwise digits lost in the text would show up as moved
  // ends. It must happen before the tool overwrites the file.
  t.sent->OpenTempFile(PathU16(exchange));

  ProcessRequest request;
  if (opt.kind == ToolKind::Wine) request.argv = {opt.wine, toolCopy.string()};
  else request.argv = {toolCopy.string()};
  // With the local rule and a length the input is three lines: "check", "type" with the length,
  // "ok". "ok" comes last because it sets the tool to work with what was entered before.
  if (opt.kind == ToolKind::Headless) {
    // Without a length, OK takes what the dialog shows (its last length).
    request.stdinText = std::string(opt.localRule ? "check\n" : "") +
                        (opt.length ? "type " + U8(Dbl2Str(*opt.length)) + "\n" : std::string()) + "ok\n";
    request.captureStdout = true;
    request.timeoutSeconds = opt.timeoutSeconds > 0 ? opt.timeoutSeconds : kHeadlessTimeoutSeconds;
  } else {
    // Passed on unaltered, without the 300 second default: a dialog waits for a person, who may
    // take longer.
    request.timeoutSeconds = opt.timeoutSeconds;
  }
  t.tool = RunProcess(request);
  if (!t.tool.started || t.tool.timedOut) {
    t.error = "the tool " + t.tool.Describe();
    return false;
  }
  // Every message, and the status line as the tool left it.
  std::istringstream said(t.tool.out);
  // Messages are all collected, but each status line replaces the one before, and the last is
  // added after the messages.
  std::string lastStatus;
  for (std::string line; std::getline(said, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("message ", 0) == 0) t.toolSaid.push_back(line);
    if (line.rfind("status ", 0) == 0) lastStatus = line;
  }
  if (!lastStatus.empty()) t.toolSaid.push_back(lastStatus);

  // The tool keeps the length it was given as the third line of its
  // settings, and its rule's check box as the fourth ("1": ticked).
  std::string dat;
  // Read after the run, so it shows what the tool saved, or the preset if the tool saved nothing.
  // Without a file that starts with the byte-order mark, lengthUsed and localRuleUsed keep the
  // values they had.
  if (ReadFile(settings, dat)) {
    std::u16string text;
    if (dat.compare(0, 3, "\xEF\xBB\xBF") == 0 && platform::Utf8ToUtf16(dat.substr(3), text)) {
      const std::vector<std::u16string> lines = Lines(text);
      if (lines.size() >= 3) t.lengthUsed = Str2Dbl(Trim(lines[2]));
      if (lines.size() >= 4) t.localRuleUsed = Str2Int(Trim(lines[3])) != 0;
    }
  }

  const bool exists = fs::is_regular_file(exchange, ec);
  // A file that is there but can't be read is treated as an empty reply, which is classed as
  // Nothing and leaves the drawing as it was.
  if (exists && !ReadFile(exchange, t.replyBytes)) t.replyBytes.clear();
  t.replyKind = ClassifyReply(t.sentBytes, exists, t.replyBytes);
  const bool carriesCommands = t.replyKind == ReplyKind::Replace || t.replyKind == ReplyKind::Add;
  // For the other kinds the file holds the host's own text, nothing to do, or doesn't exist, so
  // t.reply stays unfilled and ApplyReply gets a null pointer.
  if (carriesCommands) {
    // The reply's texts name the drawing's text kinds, as the host knows them.
    t.reply->Mojisyu = dwg.Mojisyu;
    t.reply->OpenTempFile(PathU16(exchange));
  }
  ApplyReply(dwg, t.selected, t.replyKind, carriesCommands ? t.reply.get() : nullptr, *t.result);
  // Only a replacement returns the sent lines in changed form; added entities have no counterpart
  // to be compared with.
  if (t.replyKind == ReplyKind::Replace) t.changes = CompareLines(*t.sent, *t.reply);
  return true;
}

}  // namespace host
