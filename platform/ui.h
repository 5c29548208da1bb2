// The window layer: one application with one fixed-size dialog, built from a
// declarative description that the program supplies. One implementation file
// per back end (Win32, FLTK, headless); CMake links exactly one into a program.
// No OS or toolkit header is visible here. Texts are UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

// ---------------------------------------------------------------------------
// The dialog description. The program owns the table; every back end builds
// its window from it and repeats none of the layout.

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

enum class ControlKind : uint8_t {
  Panel,   // a plain container drawn with a one-pixel raised bevel
  Label,   // static text, no focus; may be repainted at once (RepaintNow)
  Edit,    // single-line edit box
  Button,  // push button; a click raises WindowEvents::OnClick
  CheckBox,  // check box with its text to the right; a click, Space or its
             // access key toggles it (no event: the program reads Checked)
};

enum class TextAlign : uint8_t { Left, Center };

// One control. Its identifier is its index in DialogDesc::controls.
struct ControlDesc {
  std::u16string_view name;  // the program's name of the control, e.g. u"Edit1"
  ControlKind kind = ControlKind::Label;
  int32_t parent = -1;       // index of the parent panel, -1 for the window itself
  int32_t left = 0, top = 0;     // within the parent's client area, pixels
  int32_t width = 0, height = 0; // pixels
  // Label, button and check box text. '&' marks the next character as the
  // access key (Alt + that key presses a button or toggles a check box);
  // "&&" stands for one '&'.
  std::u16string_view text;
  TextAlign align = TextAlign::Left;  // labels only
  int32_t tabOrder = 0;     // position in the tab order among its siblings, 0 first
  int32_t maxLength = 0;    // edit boxes: most UTF-16 code units the user may enter, 0 no limit
  bool imeOff = false;      // edit boxes: the input method editor is off while focused
  bool isDefault = false;   // buttons: Enter presses it
  bool isCancel = false;    // buttons: Escape presses it
};

// The whole dialog. Coordinates are pixels at 96 dots per inch, not rescaled.
// The window is not resizable; it has a system menu with close and a minimise
// button, no maximise button, and its own task-bar button.
// The focus starts on the first focusable control in tab order (depth first:
// a panel's children follow the panel).
struct DialogDesc {
  std::u16string_view caption;
  int32_t clientWidth = 0, clientHeight = 0;
  // Background of the window, its panels and its labels; edit boxes and
  // buttons use the system's colours. Text uses the window-text colour.
  Rgb background;
  std::u16string_view fontName;  // requested face; a back end may substitute a
                                 // face that covers the texts' characters
  int32_t fontHeight = 0;        // character height in pixels (without internal leading)
  const ControlDesc* controls = nullptr;
  size_t controlCount = 0;
};

// ---------------------------------------------------------------------------
// Events of the main window, implemented by the program.

class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // Raised once, just before the window becomes visible. A position set here
  // (SetLeft/SetTop) is where the window appears. Window::Close called here
  // closes the window (OnClose runs) before it is ever shown.
  virtual void OnShow() = 0;
  // Raised exactly once, for every way of closing: Window::Close, the title
  // bar's close button, the system menu, Alt+F4, or the end of the headless
  // input. The window is still alive and may repaint labels; when the handler
  // returns the window is hidden and the message loop ends.
  virtual void OnClose() = 0;
  // A push button was pressed (click, Enter on the default button, Escape on
  // the cancel button, its access key). `control` is the button's index.
  virtual void OnClick(int32_t control) = 0;
};

// ---------------------------------------------------------------------------
// The main window.

class Window {
 public:
  virtual ~Window() = default;

  // Text of an edit box or a label (without access-key processing for edits).
  // Setting an edit box's text is not limited by maxLength, as with the OS's
  // own edit boxes; only what the user types is.
  virtual std::u16string GetText(int32_t control) const = 0;
  virtual void SetText(int32_t control, const std::u16string& text) = 0;
  // Repaints a label at once, without processing any other event. The
  // headless back end reports each such repaint (see ui_headless.cpp).
  virtual void RepaintNow(int32_t control) = 0;

  // Whether a check box is checked (false for any other control). A check box
  // starts unchecked; set it before showing (in OnShow) to open it checked.
  virtual bool Checked(int32_t control) const = 0;
  virtual void SetChecked(int32_t control, bool checked) = 0;

  // The window's top-left corner in screen pixels. Set before showing (in
  // OnShow), it is where the window appears; read at close, it is where the
  // user left it. A value read back reopens the window at the same place.
  virtual int32_t Left() const = 0;
  virtual int32_t Top() const = 0;
  virtual void SetLeft(int32_t left) = 0;
  virtual void SetTop(int32_t top) = 0;

  // Closes the window: raises OnClose (synchronously, once; later calls do
  // nothing), then hides the window so that the message loop ends.
  virtual void Close() = 0;

  // Keeps the window alive during a long run inside OnClose: handles the
  // paint and input events waiting now, without blocking (a label whose text
  // was set is painted). The window is closing, so no OnClick is raised;
  // instead the cancel button (or Escape, which presses it) and the close
  // button ask to stop the run. Returns true once such a request has come
  // since the window began closing, or while the Escape key is held down.
  // Call it every few tens of milliseconds; each call costs a little.
  virtual bool Pump() = 0;
};

// ---------------------------------------------------------------------------
// The application.

// Prepares the back end and installs the Escape key's live held state into
// platform::SetEscapeKeySource. Call once, first.
void Initialize();

// The application title: the caption of message boxes and the task-bar text.
void SetTitle(const std::u16string& title);
std::u16string Title();

// Creates the (not yet visible) main window. `desc` and `events` must outlive it.
std::unique_ptr<Window> CreateMainWindow(const DialogDesc& desc, WindowEvents& events);

// Shows the main window (OnShow first) and runs the message loop until the
// window has closed. Returns the process exit status (0).
int Run(Window& mainWindow);

// A modal message box: `text`, the application title as caption, one OK button.
void ShowMessage(const std::u16string& text);

// ---------------------------------------------------------------------------
// The command line. The host starts the tool without arguments; a program
// whose back end has a console also answers --help and --version.

struct ProgramInfo {
  const char* name = nullptr;   // the program's name, e.g. "k418-headless"; nullptr when the
                                // program has no console (it then takes no options at all)
  const char* summary = "";     // what the NAME line says after the name
  const char* usage = "";       // man-style section: how the user drives this back end
};
ProgramInfo ThisProgram();

}  // namespace ui
