// The headless window back end: the user is standard input and the display is
// standard output, one UTF-8 line each, so that tests can drive the program.
// The lines are listed in ThisProgram() below (what --help prints).
// Anything else on input is reported on standard error and ignored.
//
// While the window is closing (a long batch), Pump reads the input lines that
// have arrived, without waiting: "cancel" and "close" ask to stop the run,
// "esc down" holds the Escape key; "type", "check", "uncheck" and "ok" are
// ignored, and so is
// the end of the input (a file given as input ends at once).
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <errno.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/ui.h"
#include "platform/ui_closing.h"

namespace ui {
namespace {

std::u16string g_title;
bool g_escapeDown = false;

bool HeadlessEscapeDown() { return g_escapeDown; }

void WriteLine(const std::u16string& text) {
  const std::string line = platform::Utf16ToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Standard input as lines, read either waiting for the next one or taking
// only what has already arrived.
class InputLines {
 public:
  // The next line, waiting for it; false at the end of the input.
  bool Next(std::string& line) {
    while (!TakeLine(line)) {
      if (ended_) return TakeRest(line);
      Fill();
    }
    return true;
  }

  // The next line if it has arrived in full; never waits.
  bool Poll(std::string& line) {
    while (!TakeLine(line)) {
      if (ended_ || !Waiting()) return false;
      Fill();
    }
    return true;
  }

 private:
  static constexpr size_t kReadSize = 4096;  // bytes asked for per read

  bool TakeLine(std::string& line) {
    const size_t end = buffer_.find('\n');
    if (end == std::string::npos) return false;
    line.assign(buffer_, 0, end);
    buffer_.erase(0, end + 1);
    return true;
  }

  // A last line without its line break.
  bool TakeRest(std::string& line) {
    if (buffer_.empty()) return false;
    line = std::move(buffer_);
    buffer_.clear();
    return true;
  }

#ifdef _WIN32
  // True when a read would not wait: a file, or a pipe holding data (or
  // closed, which the read reports as the end).
  bool Waiting() const {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    switch (GetFileType(in)) {
      case FILE_TYPE_DISK:
        return true;
      case FILE_TYPE_PIPE: {
        DWORD available = 0;
        if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) return true;
        return available > 0;
      }
      default:
        return false;  // a console: only read when the program waits anyway
    }
  }

  void Fill() {
    char chunk[kReadSize];
    DWORD got = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), chunk, sizeof chunk, &got, nullptr) || got == 0) {
      ended_ = true;
      return;
    }
    buffer_.append(chunk, got);
  }
#else
  bool Waiting() const {
    pollfd p = {0, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;  // data, the end of the input, or an error
  }

  void Fill() {
    char chunk[kReadSize];
    ssize_t got;
    do {
      got = ::read(0, chunk, sizeof chunk);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      ended_ = true;
      return;
    }
    buffer_.append(chunk, static_cast<size_t>(got));
  }
#endif

  std::string buffer_;
  bool ended_ = false;
};

// What the edit box keeps of typed text: at most `maxLength` code units,
// never half of a surrogate pair.
std::u16string CutToLength(std::u16string text, int32_t maxLength) {
  if (maxLength <= 0 || text.size() <= static_cast<size_t>(maxLength)) return text;
  text.resize(static_cast<size_t>(maxLength));
  if (IsHighSurrogate(text.back())) text.pop_back();
  return text;
}

class HeadlessWindow : public Window {
 public:
  HeadlessWindow(const DialogDesc& desc, WindowEvents& events)
      : desc_(desc), events_(events), close_(events), texts_(desc.controlCount), checked_(desc.controlCount, false) {
    for (size_t i = 0; i < desc.controlCount; ++i) {
      const ControlDesc& c = desc.controls[i];
      if (c.kind == ControlKind::Label || c.kind == ControlKind::Button) {
        texts_[i] = std::u16string(c.text);
      }
      if (c.kind == ControlKind::Edit && edit_ < 0) edit_ = static_cast<int32_t>(i);
      if (c.kind == ControlKind::CheckBox && checkBox_ < 0) checkBox_ = static_cast<int32_t>(i);
      if (c.kind == ControlKind::Button && c.isDefault) defaultButton_ = static_cast<int32_t>(i);
      if (c.kind == ControlKind::Button && c.isCancel) cancelButton_ = static_cast<int32_t>(i);
    }
    shown_ = texts_;
  }

  std::u16string GetText(int32_t control) const override {
    return Valid(control) ? texts_[static_cast<size_t>(control)] : std::u16string();
  }
  void SetText(int32_t control, const std::u16string& text) override {
    if (Valid(control)) texts_[static_cast<size_t>(control)] = text;
  }
  void RepaintNow(int32_t control) override {
    if (Valid(control) && desc_.controls[control].kind == ControlKind::Label && !close_.closed()) {
      WriteLine(u"status " + texts_[static_cast<size_t>(control)]);
      shown_[static_cast<size_t>(control)] = texts_[static_cast<size_t>(control)];
    }
  }

  bool Checked(int32_t control) const override {
    return Valid(control) && desc_.controls[control].kind == ControlKind::CheckBox &&
           checked_[static_cast<size_t>(control)];
  }
  void SetChecked(int32_t control, bool checked) override {
    if (Valid(control) && desc_.controls[control].kind == ControlKind::CheckBox) {
      checked_[static_cast<size_t>(control)] = checked;
    }
  }

  int32_t Left() const override { return left_; }
  int32_t Top() const override { return top_; }
  void SetLeft(int32_t left) override { left_ = left; }
  void SetTop(int32_t top) override { top_ = top; }

  void Close() override { close_.Close(); }

  bool Pump() override {
    std::string raw;
    while (!close_.closed() && input_.Poll(raw)) Perform(Trimmed(raw));
    // Labels whose text changed since they were last shown are painted.
    for (size_t i = 0; i < desc_.controlCount; ++i) {
      if (desc_.controls[i].kind != ControlKind::Label || texts_[i] == shown_[i] || close_.closed()) continue;
      WriteLine(u"paint " + texts_[i]);
      shown_[i] = texts_[i];
    }
    return close_.stopRequested() || g_escapeDown;
  }

  // Shows the window and plays the input until the window has closed.
  void RunInput() {
    shown_ = texts_;
    events_.OnShow();
    if (!close_.closed()) {  // not closed from OnShow
      std::u16string edit = edit_ >= 0 ? texts_[static_cast<size_t>(edit_)] : std::u16string();
      WriteLine(u"show " + Number(left_) + u" " + Number(top_) + u" " + edit);
      if (Checked(checkBox_)) WriteLine(u"checked");
    }
    std::string raw;
    while (!close_.closed()) {
      if (!input_.Next(raw)) {
        Close();
        break;
      }
      Perform(Trimmed(raw));
    }
    WriteLine(u"closed");
  }

 private:
  bool Valid(int32_t control) const {
    return control >= 0 && static_cast<size_t>(control) < desc_.controlCount;
  }

  static std::u16string Number(int32_t v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
  }

  static std::string Trimmed(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  void Press(int32_t button) {
    if (button >= 0) close_.Press(button, button == cancelButton_);
  }

  void Perform(const std::string& line) {
    const std::string typePrefix = "type ";
    if (line.rfind(typePrefix, 0) == 0 || line == "type") {
      std::u16string text;
      const std::string bytes = line.size() > typePrefix.size() ? line.substr(typePrefix.size()) : "";
      if (!platform::Utf8ToUtf16(bytes, text)) {
        std::fprintf(stderr, "k418-headless: input is not UTF-8: %s\n", line.c_str());
        return;
      }
      if (edit_ >= 0 && !close_.closing()) {
        texts_[static_cast<size_t>(edit_)] = CutToLength(text, desc_.controls[edit_].maxLength);
      }
    } else if (line == "check" || line == "uncheck") {
      if (!close_.closing()) SetChecked(checkBox_, line == "check");
    } else if (line == "ok") {
      Press(defaultButton_);
    } else if (line == "cancel") {
      Press(cancelButton_);
    } else if (line == "close") {
      Close();
    } else if (line == "esc down") {
      g_escapeDown = true;
    } else if (line == "esc up") {
      g_escapeDown = false;
    } else {
      std::fprintf(stderr, "k418-headless: unknown input: %s\n", line.c_str());
    }
  }

  const DialogDesc& desc_;
  WindowEvents& events_;
  CloseState close_;
  std::vector<std::u16string> texts_;
  std::vector<std::u16string> shown_;  // labels' texts as last written out
  std::vector<bool> checked_;          // check boxes' states
  InputLines input_;
  int32_t edit_ = -1, checkBox_ = -1, defaultButton_ = -1, cancelButton_ = -1;
  int32_t left_ = 0, top_ = 0;
};

}  // namespace

void Initialize() { platform::SetEscapeKeySource(&HeadlessEscapeDown); }

void SetTitle(const std::u16string& title) { g_title = title; }
std::u16string Title() { return g_title; }

std::unique_ptr<Window> CreateMainWindow(const DialogDesc& desc, WindowEvents& events) {
  return std::make_unique<HeadlessWindow>(desc, events);
}

int Run(Window& mainWindow) {
  static_cast<HeadlessWindow&>(mainWindow).RunInput();
  return 0;
}

void ShowMessage(const std::u16string& text) { WriteLine(u"message " + text); }

ProgramInfo ThisProgram() {
  return {"k418-headless", "the tool with its dialog played on standard input and output",
          "INPUT (standard input, one UTF-8 line each)\n"
          "    type TEXT    the edit box's text becomes TEXT (cut to the box's limit)\n"
          "    check, uncheck\n"
          "                 the check box ticked or cleared\n"
          "    ok           presses OK\n"
          "    cancel       presses Cancel\n"
          "    close        the title bar's close button\n"
          "    esc down, esc up\n"
          "                 the Escape key held down or let go\n"
          "    The end of the input closes the window like the title bar's button.\n"
          "    During a long batch the lines that have arrived are read as it goes: cancel,\n"
          "    close and esc down stop it; the others, and the end of the input, are ignored.\n"
          "\n"
          "OUTPUT (standard output)\n"
          "    show LEFT TOP TEXT   the window is shown at LEFT, TOP with TEXT in the edit box\n"
          "                         (not when it closed while being shown)\n"
          "    checked              after show: the check box is ticked\n"
          "    message TEXT         a message box\n"
          "    status TEXT          the status line repainted during the batch\n"
          "    paint TEXT           the status line's count brought up to date in a long batch\n"
          "    closed               the window has closed\n"};
}

}  // namespace ui
