// One trial of a tool, played as the host plays it: write the selection with
// the drawing's settings into "JWC_TEMP.TXT" beside the tool, start the tool,
// wait for it, read its reply from the same file and carry it out on the
// drawing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "tools/host_drawing.h"
#include "tools/host_process.h"

namespace host {

// The name of the exchange file beside the tool.
inline constexpr const char* kExchangeFileName = "JWC_TEMP.TXT";

// How the tool is started and answered.
enum class ToolKind {
  Dialog,    // the real dialog: the user types the length and presses OK
  Headless,  // k418-headless: the host types the length and presses OK on its input
  Wine,      // a Windows build, started with wine; the user answers its dialog
};
// By the tool's file name: "*.exe" under wine, "*headless*" headless, else the dialog.
ToolKind ToolKindOf(const std::filesystem::path& tool);

struct TrialOptions {
  std::filesystem::path tool;          // the tool's executable
  ToolKind kind = ToolKind::Headless;
  std::optional<double> length;        // typed (headless) or preset in the dialog
  bool localRule = false;              // the tool's rule check box ticked (headless) or preset ticked
  std::optional<Bounds> window;        // select the entities inside it; none: all
  std::optional<bool> exchangeUtf8;    // encoding of the exchange file; none: the drawing's
  double timeoutSeconds = 0;           // 0: wait as long as the tool runs
  std::filesystem::path scratchParent; // where the tool's scratch folder is made
  bool keepScratch = false;
  std::string wine = "wine";
};

// What the tool left in the exchange file.
enum class ReplyKind {
  NoReply,  // the file is as the host wrote it (cancelled, or nothing to process)
  Missing,  // the file is gone (the tool could not write its reply)
  Nothing,  // "hq": nothing to do
  Replace,  // "hd": delete the selection, then draw what follows
  Add,      // commands without "hd": draw what follows
};
const char* ReplyKindText(ReplyKind k);
// Classifies the exchange file after the tool's run, given what the host wrote.
ReplyKind ClassifyReply(const std::string& sentBytes, bool exists, const std::string& replyBytes);

// One end point of a line that the tool moved.
struct MovedEnd {
  int32_t line = 0;  // position among the selection's lines, 0-based
  int side = 1;      // 1: first end (x1, y1), 2: second end (x2, y2)
  double fromX = 0, fromY = 0, toX = 0, toY = 0;
  double distance = 0;
};

struct LineChanges {
  bool paired = false;  // the reply holds as many lines as were sent, in the same order
  int32_t sent = 0, returned = 0, changed = 0;
  std::vector<MovedEnd> ends;
  int32_t EndsOnSide(int side) const;
  const MovedEnd* Largest() const;
};
// Pairs the lines the tool was given with those it returned, in order.
LineChanges CompareLines(const TJGdata& sent, const TJGdata& reply);

// The resulting drawing: the drawing's settings; its entities, less the
// selected ones when the reply deletes them; then the reply's entities.
void ApplyReply(const TJGdata& drawing, const std::vector<bool>& selected, ReplyKind kind,
                const TJGdata* reply, TJGdata& result);

struct Trial {
  std::unique_ptr<TJGdata> drawing = std::make_unique<TJGdata>();
  std::unique_ptr<TJGdata> sent = std::make_unique<TJGdata>();    // the exchange file as the tool reads it
  std::unique_ptr<TJGdata> reply = std::make_unique<TJGdata>();   // the reply's commands, read
  std::unique_ptr<TJGdata> result = std::make_unique<TJGdata>();  // the drawing after the reply
  int32_t leftOut = 0;  // entities of the drawing file that cannot be written (see Writable)
  std::vector<bool> selected;
  int32_t selectedCount = 0;
  std::string sentBytes, replyBytes;
  ReplyKind replyKind = ReplyKind::NoReply;
  ProcessResult tool;
  std::optional<double> lengthUsed;  // the length the tool kept in its settings file
  bool localRuleUsed = false;        // the tool kept its rule check box ticked (the local rule ran)
  std::vector<std::string> toolSaid;  // the headless tool's "message" lines and its last "status"
  LineChanges changes;
  std::filesystem::path scratch;  // the tool's folder for this run (kept on request)
  std::string error;  // why the trial could not run; empty when it ran
};

// Loads the drawing (already in trial.drawing when `drawingFile` is empty)
// and plays one exchange. False, with trial.error, when it could not run.
bool RunTrial(const std::filesystem::path& drawingFile, const TrialOptions& opt, Trial& trial);

}  // namespace host
