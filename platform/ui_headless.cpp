// The headless window back end: the user is standard input and the display is
// standard output, one UTF-8 line each, so that tests can drive the program.
// The lines are listed in ThisProgram() below (what --help prints).
// Anything else on input is reported on standard error and ignored.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/ui.h"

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
      : desc_(desc), events_(events), texts_(desc.controlCount) {
    for (size_t i = 0; i < desc.controlCount; ++i) {
      const ControlDesc& c = desc.controls[i];
      if (c.kind == ControlKind::Label || c.kind == ControlKind::Button) {
        texts_[i] = std::u16string(c.text);
      }
      if (c.kind == ControlKind::Edit && edit_ < 0) edit_ = static_cast<int32_t>(i);
      if (c.kind == ControlKind::Button && c.isDefault) defaultButton_ = static_cast<int32_t>(i);
      if (c.kind == ControlKind::Button && c.isCancel) cancelButton_ = static_cast<int32_t>(i);
    }
  }

  std::u16string GetText(int32_t control) const override {
    return Valid(control) ? texts_[static_cast<size_t>(control)] : std::u16string();
  }
  void SetText(int32_t control, const std::u16string& text) override {
    if (Valid(control)) texts_[static_cast<size_t>(control)] = text;
  }
  void RepaintNow(int32_t control) override {
    if (Valid(control) && desc_.controls[control].kind == ControlKind::Label && !closed_) {
      WriteLine(u"status " + texts_[static_cast<size_t>(control)]);
    }
  }

  int32_t Left() const override { return left_; }
  int32_t Top() const override { return top_; }
  void SetLeft(int32_t left) override { left_ = left; }
  void SetTop(int32_t top) override { top_ = top; }

  void Close() override {
    if (closing_) return;
    closing_ = true;
    events_.OnClose();
    closed_ = true;
  }

  // Shows the window and plays the input until the window has closed.
  void RunInput() {
    events_.OnShow();
    if (!closed_) {  // not closed from OnShow
      std::u16string edit = edit_ >= 0 ? texts_[static_cast<size_t>(edit_)] : std::u16string();
      WriteLine(u"show " + Number(left_) + u" " + Number(top_) + u" " + edit);
    }
    std::string raw;
    while (!closed_) {
      if (!std::getline(std::cin, raw)) {
        Close();
        break;
      }
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      Perform(raw);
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

  void Press(int32_t button) {
    if (button >= 0) events_.OnClick(button);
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
      if (edit_ >= 0) {
        texts_[static_cast<size_t>(edit_)] = CutToLength(text, desc_.controls[edit_].maxLength);
      }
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
  std::vector<std::u16string> texts_;
  int32_t edit_ = -1, defaultButton_ = -1, cancelButton_ = -1;
  int32_t left_ = 0, top_ = 0;
  bool closing_ = false, closed_ = false;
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
          "    ok           presses OK\n"
          "    cancel       presses Cancel\n"
          "    close        the title bar's close button\n"
          "    esc down, esc up\n"
          "                 the Escape key held down or let go\n"
          "    The end of the input closes the window like the title bar's button.\n"
          "\n"
          "OUTPUT (standard output)\n"
          "    show LEFT TOP TEXT   the window is shown at LEFT, TOP with TEXT in the edit box\n"
          "                         (not when it closed while being shown)\n"
          "    message TEXT         a message box\n"
          "    status TEXT          the status line repainted during the batch\n"
          "    closed               the window has closed\n"};
}

}  // namespace ui
