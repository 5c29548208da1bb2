// The FLTK window back end (Linux, X11). The dialog is built from the
// program's description; the texts are drawn with a Japanese-capable face,
// since FLTK 1.3 has no per-glyph font fallback.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/ui.h"
#include "platform/ui_closing.h"
#include "platform/ui_layout.h"

namespace ui {
namespace {

// The face used for every text: covers Latin and Japanese (fonts-ipafont-gothic).
// FLTK reads the first character of a face name as its style: ' ' is regular
// (a bare "IPAGothic" would be read as italic "PAGothic").
constexpr const char* kFaceName = " IPAGothic";
// Font slot the face is registered in.
constexpr Fl_Font kFace = FL_FREE_FONT;
// Label of the message box's one button.
constexpr const char* kMessageButton = "OK";
// A window's position is its client area's; the window manager's frame around
// it is not known before the window is shown. Placing a window on a screen
// assumes the frame FLTK itself assumes when it keeps a window on its screen:
// a title bar of 20 pixels above the client area and 1-pixel borders.
constexpr int kAssumedTitleBar = 20;
constexpr int kAssumedBorder = 1;

std::string g_titleUtf8;
std::u16string g_title;
int g_fontHeight = 13;

bool FltkEscapeDown() { return Fl::get_key(FL_Escape) != 0; }

std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(std::u16string(text)); }

std::u16string Utf16(const char* text) {
  std::u16string out;
  if (text && !platform::Utf8ToUtf16(text, out)) out.clear();
  return out;
}

// A push button that also answers Enter (default button, or itself when
// focused) and Escape (cancel button), besides its '&' access key.
class DialogButton : public Fl_Button {
 public:
  DialogButton(int x, int y, int w, int h, bool isDefault, bool isCancel)
      : Fl_Button(x, y, w, h), isDefault_(isDefault), isCancel_(isCancel) {}

  int handle(int event) override {
    const int key = Fl::event_key();
    const bool enter = key == FL_Enter || key == FL_KP_Enter;
    if (event == FL_KEYBOARD && Fl::focus() == this && enter) {
      do_callback();
      return 1;
    }
    if (event == FL_SHORTCUT) {
      if ((isDefault_ && enter && !FocusIsOtherButton()) || (isCancel_ && key == FL_Escape)) {
        do_callback();
        return 1;
      }
    }
    return Fl_Button::handle(event);
  }

 private:
  bool FocusIsOtherButton() const {
    Fl_Widget* f = Fl::focus();
    return f && f != this && dynamic_cast<DialogButton*>(f) != nullptr;
  }

  bool isDefault_, isCancel_;
};

// A panel. Enter is the default button's: FLTK's own group moves the focus
// to its next control on an Enter that none of its children takes, which
// would keep it from the button (the edit box and the check box share the
// upper panel).
class DialogPanel : public Fl_Group {
 public:
  DialogPanel(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {}

  int handle(int event) override {
    const int key = Fl::event_key();
    if (event == FL_SHORTCUT && (key == FL_Enter || key == FL_KP_Enter)) {
      for (int i = children(); i--;) {
        Fl_Widget* o = child(i);
        if (o->takesevents() && o->handle(FL_SHORTCUT)) return 1;
      }
      return 0;
    }
    return Fl_Group::handle(event);
  }
};

// The top-level window; a position set before showing is honoured.
class DialogWindow : public Fl_Window {
 public:
  DialogWindow(int w, int h) : Fl_Window(w, h) {}
  void MoveTo(int x, int y) {
    position(x, y);
    force_position(1);
  }
};

class FltkWindow;

struct ClickTarget {
  FltkWindow* window;
  int32_t control;
};

class FltkWindow : public Window {
 public:
  FltkWindow(const DialogDesc& desc, WindowEvents& events)
      : desc_(desc), events_(events), close_(events), widgets_(desc.controlCount, nullptr),
        labels_(desc.controlCount), targets_(desc.controlCount) {
    const Fl_Color background = fl_rgb_color(desc.background.r, desc.background.g,
                                             desc.background.b);
    window_ = new DialogWindow(desc.clientWidth, desc.clientHeight);
    window_->end();
    captionUtf8_ = Utf8(desc.caption);
    window_->label(captionUtf8_.c_str());
    window_->color(background);
    window_->size_range(desc.clientWidth, desc.clientHeight, desc.clientWidth,
                        desc.clientHeight);
    window_->callback(&FltkWindow::OnWindowClose, this);
    Build(-1, window_, 0, 0, background);
  }

  ~FltkWindow() override { delete window_; }

  std::u16string GetText(int32_t control) const override {
    if (!Valid(control) || !widgets_[control]) return std::u16string();
    if (desc_.controls[control].kind == ControlKind::Edit) {
      return Utf16(static_cast<Fl_Input*>(widgets_[control])->value());
    }
    return Utf16(labels_[control].c_str());
  }

  void SetText(int32_t control, const std::u16string& text) override {
    if (!Valid(control) || !widgets_[control]) return;
    if (desc_.controls[control].kind == ControlKind::Edit) {
      static_cast<Fl_Input*>(widgets_[control])->value(Utf8(text).c_str());
      return;
    }
    labels_[control] = Utf8(text);
    widgets_[control]->label(labels_[control].c_str());
    widgets_[control]->redraw();
  }

  bool Checked(int32_t control) const override {
    if (!Valid(control) || !widgets_[control] || desc_.controls[control].kind != ControlKind::CheckBox) return false;
    return static_cast<Fl_Check_Button*>(widgets_[control])->value() != 0;
  }
  void SetChecked(int32_t control, bool checked) override {
    if (!Valid(control) || !widgets_[control] || desc_.controls[control].kind != ControlKind::CheckBox) return;
    static_cast<Fl_Check_Button*>(widgets_[control])->value(checked ? 1 : 0);
  }

  void RepaintNow(int32_t control) override {
    if (!Valid(control) || !widgets_[control] || !window_->shown()) return;
    widgets_[control]->redraw();
    // Draws what is damaged and sends it to the X server; no event is handled.
    Fl::flush();
  }

  int32_t Left() const override { return window_->x(); }
  int32_t Top() const override { return window_->y(); }
  void SetLeft(int32_t left) override { window_->MoveTo(left, window_->y()); }
  void SetTop(int32_t top) override { window_->MoveTo(window_->x(), top); }

  void Close() override {
    if (close_.Close()) window_->hide();
  }

  bool Pump() override {
    // Handles what is waiting (input, exposure) and draws what is damaged,
    // the label whose text was set among it; never waits.
    Fl::check();
    return close_.stopRequested() || FltkEscapeDown();
  }

  void Show() {
    events_.OnShow();
    if (close_.closing()) return;  // closed from OnShow: never shown
    PlaceOnScreen();
    window_->show();
    if (Fl_Widget* first = FirstFocusable(-1)) {
      first->take_focus();
      // As the Windows edit box does when the dialog opens: its text is
      // selected, so that what the user types replaces it.
      if (auto* input = dynamic_cast<Fl_Input*>(first)) input->position(input->size(), 0);
    }
  }

 private:
  bool Valid(int32_t control) const {
    return control >= 0 && static_cast<size_t>(control) < desc_.controlCount;
  }

  // A window that would open where its title bar is on no screen's work area
  // (a position saved on a screen that is gone, or a damaged settings file)
  // goes to the nearest place where it can be seen, on the nearest screen; a
  // reachable one stays. (FLTK then still moves a window that does not fit
  // wholly on its screen, as it always does.)
  void PlaceOnScreen() {
    std::vector<layout::Rect> areas;
    for (int n = 0; n < Fl::screen_count(); ++n) {
      int x = 0, y = 0, w = 0, h = 0;
      Fl::screen_work_area(x, y, w, h, n);
      areas.push_back(layout::Rect{x, y, x + w, y + h});
    }
    const layout::Rect frame{window_->x() - kAssumedBorder, window_->y() - kAssumedTitleBar,
                             window_->x() + window_->w() + kAssumedBorder,
                             window_->y() + window_->h() + kAssumedBorder};
    const layout::Point at = layout::VisibleOrigin(frame, kAssumedTitleBar, areas);
    if (at.x != frame.left || at.y != frame.top) {
      window_->MoveTo(at.x + kAssumedBorder, at.y + kAssumedTitleBar);
    }
  }

  // The children of `parent`, in tab order.
  std::vector<int32_t> Children(int32_t parent) const {
    std::vector<int32_t> list;
    for (size_t i = 0; i < desc_.controlCount; ++i) {
      if (desc_.controls[i].parent == parent) list.push_back(static_cast<int32_t>(i));
    }
    std::stable_sort(list.begin(), list.end(), [this](int32_t a, int32_t b) {
      return desc_.controls[a].tabOrder < desc_.controls[b].tabOrder;
    });
    return list;
  }

  Fl_Widget* FirstFocusable(int32_t parent) const {
    for (int32_t i : Children(parent)) {
      const ControlKind kind = desc_.controls[i].kind;
      if (kind == ControlKind::Edit || kind == ControlKind::Button || kind == ControlKind::CheckBox) {
        return widgets_[i];
      }
      if (kind == ControlKind::Panel) {
        if (Fl_Widget* w = FirstFocusable(i)) return w;
      }
    }
    return nullptr;
  }

  // Creates the children of `parent` (FLTK positions are window coordinates;
  // the group's order is the tab order).
  void Build(int32_t parent, Fl_Group* group, int ox, int oy, Fl_Color background) {
    for (int32_t i : Children(parent)) {
      const ControlDesc& c = desc_.controls[i];
      const int x = ox + c.left, y = oy + c.top;
      labels_[i] = Utf8(c.text);
      Fl_Widget* w = nullptr;
      switch (c.kind) {
        case ControlKind::Panel: {
          auto* g = new DialogPanel(x, y, c.width, c.height);
          g->end();
          g->box(FL_THIN_UP_BOX);
          g->color(background);
          group->add(g);
          widgets_[i] = g;
          Build(i, g, x, y, background);
          continue;
        }
        case ControlKind::Label: {
          auto* b = new Fl_Box(x, y, c.width, c.height);
          b->box(FL_FLAT_BOX);
          b->color(background);
          // Not clipped: a text wider than its box in this face stays whole,
          // as a label sized to its text would show it.
          b->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP |
                   (c.align == TextAlign::Center ? 0 : FL_ALIGN_LEFT));
          w = b;
          break;
        }
        case ControlKind::Edit: {
          auto* in = new Fl_Input(x, y, c.width, c.height);
          if (c.maxLength > 0) in->maximum_size(c.maxLength);
          in->textfont(kFace);
          in->textsize(g_fontHeight);
          w = in;
          break;
        }
        case ControlKind::CheckBox: {
          // Toggled by a click, Space when focused, or Alt + its access key.
          auto* b = new Fl_Check_Button(x, y, c.width, c.height);
          b->color(background);
          b->down_box(FL_DOWN_BOX);
          w = b;
          break;
        }
        case ControlKind::Button: {
          auto* b = new DialogButton(x, y, c.width, c.height, c.isDefault, c.isCancel);
          targets_[i] = ClickTarget{this, i};
          b->callback(&FltkWindow::OnButton, &targets_[i]);
          w = b;
          break;
        }
      }
      if (c.kind != ControlKind::Edit) w->label(labels_[i].c_str());
      w->labelfont(kFace);
      w->labelsize(g_fontHeight);
      group->add(w);
      widgets_[i] = w;
    }
  }

  static void OnButton(Fl_Widget*, void* data) {
    auto* target = static_cast<ClickTarget*>(data);
    FltkWindow* w = target->window;
    w->close_.Press(target->control, w->desc_.controls[target->control].isCancel);
  }

  // The title bar's close button (and the window manager's other ways).
  static void OnWindowClose(Fl_Widget*, void* data) { static_cast<FltkWindow*>(data)->Close(); }

  const DialogDesc& desc_;
  WindowEvents& events_;
  CloseState close_;
  DialogWindow* window_ = nullptr;
  std::string captionUtf8_;
  std::vector<Fl_Widget*> widgets_;
  std::vector<std::string> labels_;  // UTF-8 label storage (FLTK keeps pointers)
  std::vector<ClickTarget> targets_;
};

}  // namespace

void Initialize() {
  Fl::set_font(kFace, kFaceName);
  fl_message_font(kFace, g_fontHeight);
  fl_close = kMessageButton;
  platform::SetEscapeKeySource(&FltkEscapeDown);
}

void SetTitle(const std::u16string& title) {
  g_title = title;
  g_titleUtf8 = Utf8(title);
}

std::u16string Title() { return g_title; }

std::unique_ptr<Window> CreateMainWindow(const DialogDesc& desc, WindowEvents& events) {
  if (desc.fontHeight > 0) g_fontHeight = desc.fontHeight;
  fl_message_font(kFace, g_fontHeight);
  return std::make_unique<FltkWindow>(desc, events);
}

int Run(Window& mainWindow) {
  static_cast<FltkWindow&>(mainWindow).Show();
  Fl::run();
  return 0;
}

void ShowMessage(const std::u16string& text) {
  fl_message_title(g_titleUtf8.c_str());
  fl_message("%s", Utf8(text).c_str());
}

ProgramInfo ThisProgram() {
  return {"k418", "the tool's dialog (X11)",
          "THE DIALOG\n"
          "    The window opens where it was last closed, with the last length selected:\n"
          "    typing replaces it. Enter presses OK, Escape Cancel; Alt+Y and Alt+N too.\n"};
}

}  // namespace ui
