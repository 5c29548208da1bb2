// The Win32 window back end: plain USER32/GDI32 windows built from the
// program's dialog description. The main window is an ordinary top-level
// window (own task-bar button) whose message loop gives it the keyboard
// behaviour of a dialog box: Tab between controls, Enter for the default
// button, Escape for the cancel button, Alt + access key for buttons.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <imm.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/ui.h"
#include "platform/ui_closing.h"
#include "platform/ui_layout.h"

// Messages of per-monitor DPI awareness (Windows 8.1 and 10 1703), for headers
// that are set for an older system.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

namespace ui {
namespace {

// Window styles of the main window: single fixed border, caption, system
// menu (with close) and minimise; no sizing border, no maximise button.
constexpr DWORD kMainStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// Own task-bar button; Tab and access keys reach into the panels.
constexpr DWORD kMainExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

constexpr wchar_t kMainClass[] = L"k418.MainWindow";
constexpr wchar_t kPanelClass[] = L"k418.Panel";

// Child-window identifiers are the control's index plus this offset, which
// keeps them clear of IDOK and IDCANCEL (the dialog keys' commands).
constexpr int kControlIdBase = 100;

std::u16string g_title;
HWND g_mainWindow = nullptr;

bool Win32EscapeDown() { return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0; }

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::u16string FromWide(const wchar_t* text, size_t length) { return std::u16string(text, text + length); }

COLORREF ToColorRef(Rgb c) { return RGB(c.r, c.g, c.b); }

// ---------------------------------------------------------------------------
// DPI. The manifest makes the program aware of each monitor's DPI: the window
// lays the dialog out at its monitor's DPI (ui_layout.h) and again when it is
// moved to a monitor with another one. The functions that tell a window's DPI
// came with Windows 10 (1607); they are looked up at run time so that the
// program still starts on older systems, which have one DPI for all monitors.

template <typename Function>
Function User32Function(const char* name) {
  const FARPROC address = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
  // Through void (*)(), the one function pointer type every other converts to.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

struct DpiFunctions {
  UINT(WINAPI* dpiForWindow)(HWND) = User32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  BOOL(WINAPI* adjustWindowRectExForDpi)(LPRECT, DWORD, BOOL, DWORD, UINT) =
      User32Function<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
};

const DpiFunctions& Dpi() {
  static const DpiFunctions functions;
  return functions;
}

// The DPI of the system (the primary monitor's, for a DPI-aware program).
int32_t SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : layout::kDesignDpi;
}

// The DPI of the monitor a window is on.
int32_t WindowDpi(HWND hwnd) {
  if (Dpi().dpiForWindow != nullptr) {
    const UINT dpi = Dpi().dpiForWindow(hwnd);
    if (dpi > 0) return static_cast<int32_t>(dpi);
  }
  return SystemDpi();
}

// The work areas of all monitors (the screen without task bars), the primary first.
std::vector<layout::Rect> WorkAreas() {
  std::vector<layout::Rect> areas;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        MONITORINFO mi = {};
        mi.cbSize = sizeof mi;
        if (!GetMonitorInfoW(monitor, &mi)) return TRUE;
        auto& list = *reinterpret_cast<std::vector<layout::Rect>*>(data);
        const layout::Rect area{mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom};
        if (mi.dwFlags & MONITORINFOF_PRIMARY) {
          list.insert(list.begin(), area);
        } else {
          list.push_back(area);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&areas));
  return areas;
}

// The access key of a text: the character after a single '&', upper-cased;
// 0 when there is none ("&&" stands for a literal '&').
wchar_t AccessKey(std::u16string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(CharUpperW(
        reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(static_cast<wchar_t>(text[i + 1]))))));
  }
  return 0;
}

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

bool RegisterClasses() {
  static bool registered = false;
  if (registered) return true;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  if (wc.hIcon == nullptr) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.lpszClassName = kMainClass;
  if (!RegisterClassExW(&wc)) return false;
  wc.lpfnWndProc = PanelProc;
  wc.hIcon = nullptr;
  wc.lpszClassName = kPanelClass;
  if (!RegisterClassExW(&wc)) return false;
  registered = true;
  return true;
}

class Win32Window : public Window {
 public:
  Win32Window(const DialogDesc& desc, WindowEvents& events) : desc_(desc), events_(events), close_(events) {
    background_ = CreateSolidBrush(ToColorRef(desc.background));
    Build();
  }

  ~Win32Window() override {
    if (hwnd_ != nullptr && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    if (g_mainWindow == hwnd_) g_mainWindow = nullptr;
    FreeFont(font_, ownsFont_);
    if (background_ != nullptr) DeleteObject(background_);
  }

  // --- ui::Window ---------------------------------------------------------

  std::u16string GetText(int32_t control) const override {
    HWND h = Handle(control);
    if (h == nullptr) return std::u16string();
    const int length = GetWindowTextLengthW(h);
    if (length <= 0) return std::u16string();
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(h, buffer.data(), length + 1);
    return FromWide(buffer.data(), static_cast<size_t>(std::max(got, 0)));
  }

  void SetText(int32_t control, const std::u16string& text) override {
    HWND h = Handle(control);
    if (h != nullptr) SetWindowTextW(h, Wide(text).c_str());
  }

  bool Checked(int32_t control) const override {
    HWND h = Handle(control);
    if (h == nullptr || desc_.controls[control].kind != ControlKind::CheckBox) return false;
    return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }

  void SetChecked(int32_t control, bool checked) override {
    HWND h = Handle(control);
    if (h == nullptr || desc_.controls[control].kind != ControlKind::CheckBox) return;
    SendMessageW(h, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }

  void RepaintNow(int32_t control) override {
    HWND h = Handle(control);
    if (h == nullptr) return;
    // Paint now, not when the message loop next runs (the batch keeps it busy).
    InvalidateRect(h, nullptr, TRUE);
    UpdateWindow(h);
  }

  int32_t Left() const override { return Origin().x; }
  int32_t Top() const override { return Origin().y; }

  void SetLeft(int32_t left) override { MoveTo(left, Top()); }
  void SetTop(int32_t top) override { MoveTo(Left(), top); }

  void Close() override {
    if (!close_.Close()) return;
    if (hwnd_ != nullptr && IsWindow(hwnd_)) {
      ShowWindow(hwnd_, SW_HIDE);
      DestroyWindow(hwnd_);  // WM_DESTROY ends the message loop
    }
  }

  bool Pump() override {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // for the message loop, once this run is over
        break;
      }
      // The dialog keys as usual: Escape presses Cancel, which stops the run.
      if (PreTranslate(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Whatever is still invalid (a label whose text was set) is painted now.
    if (hwnd_ != nullptr && IsWindow(hwnd_)) RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return close_.stopRequested() || Win32EscapeDown();
  }

  // --- back end -----------------------------------------------------------

  HWND Hwnd() const { return hwnd_; }

  void Show() {
    events_.OnShow();
    if (hwnd_ == nullptr || close_.closing()) return;  // closed from OnShow: never shown
    PlaceOnScreen();
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    FocusFirst();
    UpdateWindow(hwnd_);
  }

  // A window message of the message loop that the dialog keyboard handles
  // (true: it was handled and must not be dispatched).
  bool PreTranslate(MSG& msg) {
    if (hwnd_ == nullptr || !IsWindow(hwnd_)) return false;
    if (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd)) return false;
    if (msg.message == WM_SYSCHAR) {
      // Alt + an access key presses its button or toggles its check box.
      const wchar_t key = static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(
          CharUpperW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(static_cast<wchar_t>(msg.wParam))))));
      for (size_t i = 0; i < desc_.controlCount; ++i) {
        const ControlDesc& c = desc_.controls[i];
        const bool pressable = c.kind == ControlKind::Button || c.kind == ControlKind::CheckBox;
        if (pressable && key != 0 && AccessKey(c.text) == key && IsWindowEnabled(controls_[i])) {
          SetFocus(controls_[i]);
          if (c.kind == ControlKind::CheckBox) {
            SendMessageW(controls_[i], BM_CLICK, 0, 0);  // an automatic check box toggles itself
          } else {
            Click(static_cast<int32_t>(i));
          }
          return true;
        }
      }
    }
    return IsDialogMessageW(hwnd_, &msg) != 0;
  }

  LRESULT HandleMain(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_COMMAND:
        if (OnCommand(wParam, lParam)) return 0;
        break;
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
        return ColorChild(reinterpret_cast<HDC>(wParam));
      case DM_GETDEFID:
        if (defaultButton_ >= 0) return MAKELRESULT(kControlIdBase + defaultButton_, DC_HASDEFID);
        return 0;
      case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
          HWND focus = GetFocus();
          if (focus != nullptr && IsChild(hwnd, focus)) lastFocus_ = focus;
        } else if (lastFocus_ != nullptr && IsWindow(lastFocus_)) {
          SetFocus(lastFocus_);
          return 0;
        }
        break;
      case WM_SETFOCUS:
        if (lastFocus_ != nullptr && IsWindow(lastFocus_)) {
          SetFocus(lastFocus_);
        } else {
          FocusFirst();
        }
        return 0;
      case WM_GETDPISCALEDSIZE: {  // about to move to a monitor of another DPI: our size there
        const SIZE frame = FrameSize(LOWORD(wParam));
        *reinterpret_cast<SIZE*>(lParam) = frame;
        return TRUE;
      }
      case WM_DPICHANGED:  // moved to a monitor of another DPI (or its DPI was changed)
        Rescale(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
      case WM_CLOSE:  // title-bar button, system menu, Alt+F4; during a long run: stop it
        Close();
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }

  LRESULT HandlePanel(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_COMMAND:
        if (OnCommand(wParam, lParam)) return 0;
        break;
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN:
        return ColorChild(reinterpret_cast<HDC>(wParam));
      case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, background_);
        return 1;
      }
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        DrawEdge(dc, &rc, BDR_RAISEDINNER, BF_RECT);  // the panel's one-pixel raised bevel
        EndPaint(hwnd, &ps);
        return 0;
      }
      default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }

 private:
  void Build() {
    controls_.assign(desc_.controlCount, nullptr);
    if (!RegisterClasses()) return;
    dpi_ = SystemDpi();
    const SIZE frame = FrameSize(dpi_);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const std::wstring caption = Wide(desc_.caption);
    hwnd_ = CreateWindowExW(kMainExStyle, kMainClass, caption.c_str(), kMainStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            frame.cx, frame.cy, nullptr, nullptr, instance, this);
    if (hwnd_ == nullptr) return;
    g_mainWindow = hwnd_;
    // The monitor the window was put on may have another DPI than the system.
    const int32_t dpi = WindowDpi(hwnd_);
    if (dpi != dpi_) {
      dpi_ = dpi;
      const SIZE there = FrameSize(dpi_);
      SetWindowPos(hwnd_, nullptr, 0, 0, there.cx, there.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    MakeFont();
    // Children in tab order, parents before their children: the creation
    // order is the Z order, which is the order Tab walks.
    CreateChildren(-1, hwnd_);
    for (size_t i = 0; i < desc_.controlCount; ++i) {
      const ControlDesc& c = desc_.controls[i];
      if (c.kind == ControlKind::Button && c.isDefault && defaultButton_ < 0) defaultButton_ = static_cast<int32_t>(i);
      if (c.kind == ControlKind::Button && c.isCancel && cancelButton_ < 0) cancelButton_ = static_cast<int32_t>(i);
    }
  }

  void CreateChildren(int32_t parent, HWND parentHwnd) {
    std::vector<int32_t> order;
    for (size_t i = 0; i < desc_.controlCount; ++i) {
      if (desc_.controls[i].parent == parent) order.push_back(static_cast<int32_t>(i));
    }
    std::stable_sort(order.begin(), order.end(),
                     [this](int32_t a, int32_t b) { return desc_.controls[a].tabOrder < desc_.controls[b].tabOrder; });
    for (int32_t index : order) {
      HWND h = CreateControl(index, parentHwnd);
      controls_[static_cast<size_t>(index)] = h;
      if (h != nullptr && desc_.controls[index].kind == ControlKind::Panel) CreateChildren(index, h);
    }
  }

  HWND CreateControl(int32_t index, HWND parent) {
    const ControlDesc& c = desc_.controls[index];
    const wchar_t* cls = nullptr;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    switch (c.kind) {
      case ControlKind::Panel:
        cls = kPanelClass;
        style |= WS_CLIPCHILDREN;
        exStyle |= WS_EX_CONTROLPARENT;
        break;
      case ControlKind::Label:
        cls = WC_STATICW;
        // A label is one line: it is never wrapped (a centred one is wide enough).
        style |= (c.align == TextAlign::Center ? SS_CENTER : SS_LEFTNOWORDWRAP);
        break;
      case ControlKind::Edit:
        cls = WC_EDITW;
        style |= WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
        exStyle |= WS_EX_CLIENTEDGE;
        break;
      case ControlKind::Button:
        cls = WC_BUTTONW;
        style |= WS_TABSTOP | (c.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        break;
      case ControlKind::CheckBox:
        cls = WC_BUTTONW;
        style |= WS_TABSTOP | BS_AUTOCHECKBOX;
        break;
    }
    const std::wstring text = c.kind == ControlKind::Edit ? std::wstring() : Wide(c.text);
    const layout::Rect r = layout::ScaledRect(c, dpi_);
    HWND h = CreateWindowExW(exStyle, cls, text.c_str(), style, r.left, r.top, r.Width(), r.Height(), parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlIdBase + index)),
                             GetModuleHandleW(nullptr), this);
    if (h == nullptr) return nullptr;
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    if (c.kind == ControlKind::Label && c.align == TextAlign::Left) FitLabel(h, parent, c, r);
    if (c.kind == ControlKind::Edit) {
      if (c.maxLength > 0) SendMessageW(h, EM_LIMITTEXT, static_cast<WPARAM>(c.maxLength), 0);
      // No input context: the input method editor stays off while it has the focus.
      if (c.imeOff) ImmAssociateContextEx(h, nullptr, 0);
    }
    return h;
  }

  // A left-aligned label whose text is wider than its box `r` in the face the
  // system really drew (font substitution differs between systems) grows to
  // the right, as far as its parent allows, so that no text is cut off.
  void FitLabel(HWND label, HWND parent, const ControlDesc& c, const layout::Rect& r) {
    const std::wstring text = Wide(c.text);
    if (text.empty()) return;
    HDC dc = GetDC(label);
    if (dc == nullptr) return;
    HGDIOBJ old = SelectObject(dc, font_);
    RECT need = {0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    RECT room;
    GetClientRect(parent, &room);
    const int width = std::min<int>(need.right - need.left, room.right - r.left);
    if (width > r.Width()) SetWindowPos(label, nullptr, 0, 0, width, r.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The dialog's font at the window's DPI (the stock font if it cannot be made).
  void MakeFont() {
    LOGFONTW lf = {};
    lf.lfHeight = -layout::ScaledFontHeight(desc_, dpi_);  // negative: character height without internal leading
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const std::wstring face = Wide(desc_.fontName);
    lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
    font_ = CreateFontIndirectW(&lf);
    ownsFont_ = font_ != nullptr;
    if (!ownsFont_) font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }

  static void FreeFont(HFONT font, bool owned) {
    if (owned && font != nullptr) DeleteObject(font);
  }

  // The window's outer size for the dialog's client area at `dpi`.
  SIZE FrameSize(int32_t dpi) const {
    const layout::Point client = layout::ScaledClientSize(desc_, dpi);
    RECT rc = {0, 0, client.x, client.y};
    if (Dpi().adjustWindowRectExForDpi != nullptr) {
      Dpi().adjustWindowRectExForDpi(&rc, kMainStyle, FALSE, kMainExStyle, static_cast<UINT>(dpi));
    } else {
      AdjustWindowRectEx(&rc, kMainStyle, FALSE, kMainExStyle);
    }
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
  }

  // Lays the window out again at `dpi`: font, every control, the frame; the
  // frame goes to `suggested`'s corner (the system's choice) when there is one.
  void Rescale(int32_t dpi, const RECT* suggested) {
    if (dpi <= 0 || hwnd_ == nullptr) return;
    if (dpi != dpi_) {
      dpi_ = dpi;
      const HFONT oldFont = font_;
      const bool ownedOld = ownsFont_;
      MakeFont();
      for (size_t i = 0; i < desc_.controlCount; ++i) {
        HWND h = controls_[i];
        if (h == nullptr) continue;
        const ControlDesc& c = desc_.controls[i];
        const layout::Rect r = layout::ScaledRect(c, dpi_);
        SetWindowPos(h, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        if (c.kind == ControlKind::Label && c.align == TextAlign::Left) FitLabel(h, GetParent(h), c, r);
      }
      FreeFont(oldFont, ownedOld);
    }
    const SIZE frame = FrameSize(dpi_);
    RECT now;
    GetWindowRect(hwnd_, &now);
    const RECT& at = suggested != nullptr ? *suggested : now;
    SetWindowPos(hwnd_, nullptr, at.left, at.top, frame.cx, frame.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }

  // A window whose title bar would be on no monitor's work area (a position
  // saved on a monitor that is gone, or a damaged settings file) goes to the
  // nearest place where it can be seen and moved; a reachable one stays.
  void PlaceOnScreen() {
    RECT rc;
    if (IsIconic(hwnd_) || !GetWindowRect(hwnd_, &rc)) return;
    POINT client = {0, 0};
    ClientToScreen(hwnd_, &client);  // the title bar reaches down to the client area
    const layout::Point at =
        layout::VisibleOrigin(layout::Rect{rc.left, rc.top, rc.right, rc.bottom}, client.y - rc.top, WorkAreas());
    if (at.x != rc.left || at.y != rc.top) MoveTo(at.x, at.y);
  }

  HWND Handle(int32_t control) const {
    if (control < 0 || static_cast<size_t>(control) >= controls_.size()) return nullptr;
    return controls_[static_cast<size_t>(control)];
  }

  int32_t IndexOf(HWND h) const {
    for (size_t i = 0; i < controls_.size(); ++i) {
      if (controls_[i] == h) return static_cast<int32_t>(i);
    }
    return -1;
  }

  void FocusFirst() {
    // The first control in tab order (depth first) that takes the focus.
    HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
    if (first == nullptr) return;
    SetFocus(first);
    // As when a dialog box tabs into an edit box: its text is selected, so
    // what the user types replaces it.
    if (SendMessageW(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(first, EM_SETSEL, 0, -1);
  }

  void Click(int32_t button) {
    if (button >= 0) close_.Press(button, button == cancelButton_);
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (lParam == 0 || id == IDOK || id == IDCANCEL) {
      // The dialog keys: Enter (IDOK when no default is known) and Escape.
      if (id == IDOK) {
        Click(defaultButton_);
        return true;
      }
      if (id == IDCANCEL) {
        Click(cancelButton_);
        return true;
      }
    }
    const int32_t index = id - kControlIdBase;
    if (index < 0 || static_cast<size_t>(index) >= desc_.controlCount) return false;
    if (desc_.controls[index].kind != ControlKind::Button || code != BN_CLICKED) return false;
    Click(index);
    return true;
  }

  LRESULT ColorChild(HDC dc) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, ToColorRef(desc_.background));
    return reinterpret_cast<LRESULT>(background_);
  }

  // The window's top-left corner on the screen. While minimised it is where
  // the window will be restored, not the parking place far off the screen.
  POINT Origin() const {
    POINT p = {0, 0};
    if (hwnd_ == nullptr) return p;
    if (IsIconic(hwnd_)) {
      WINDOWPLACEMENT wp = {};
      wp.length = sizeof wp;
      if (GetWindowPlacement(hwnd_, &wp)) {
        // Restored positions are in work-area coordinates.
        MONITORINFO mi = {};
        mi.cbSize = sizeof mi;
        HMONITOR monitor = MonitorFromRect(&wp.rcNormalPosition, MONITOR_DEFAULTTONEAREST);
        const bool haveMonitor = monitor != nullptr && GetMonitorInfoW(monitor, &mi);
        p.x = wp.rcNormalPosition.left + (haveMonitor ? mi.rcWork.left - mi.rcMonitor.left : 0);
        p.y = wp.rcNormalPosition.top + (haveMonitor ? mi.rcWork.top - mi.rcMonitor.top : 0);
        return p;
      }
    }
    RECT rc;
    if (GetWindowRect(hwnd_, &rc)) {
      p.x = rc.left;
      p.y = rc.top;
    }
    return p;
  }

  void MoveTo(int32_t left, int32_t top) {
    if (hwnd_ == nullptr) return;
    SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  const DialogDesc& desc_;
  WindowEvents& events_;
  CloseState close_;
  HWND hwnd_ = nullptr;
  std::vector<HWND> controls_;
  HFONT font_ = nullptr;
  bool ownsFont_ = false;
  int32_t dpi_ = layout::kDesignDpi;  // the DPI the window is laid out for
  HBRUSH background_ = nullptr;
  HWND lastFocus_ = nullptr;
  int32_t defaultButton_ = -1, cancelButton_ = -1;
};

// The Win32Window of a window (main window or panel), kept in its user data.
Win32Window* WindowOf(HWND hwnd, UINT msg, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Win32Window* w = WindowOf(hwnd, msg, lParam);
  if (w == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return w->HandleMain(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Win32Window* w = WindowOf(hwnd, msg, lParam);
  if (w == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return w->HandlePanel(hwnd, msg, wParam, lParam);
}

}  // namespace

void Initialize() {
  INITCOMMONCONTROLSEX icc = {};
  icc.dwSize = sizeof icc;
  icc.dwICC = ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&icc);
  platform::SetEscapeKeySource(&Win32EscapeDown);
}

void SetTitle(const std::u16string& title) { g_title = title; }
std::u16string Title() { return g_title; }

std::unique_ptr<Window> CreateMainWindow(const DialogDesc& desc, WindowEvents& events) {
  return std::make_unique<Win32Window>(desc, events);
}

int Run(Window& mainWindow) {
  auto& window = static_cast<Win32Window&>(mainWindow);
  window.Show();
  if (window.Hwnd() == nullptr) {
    window.Close();
    return 0;
  }
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;  // WM_QUIT, or a broken queue
    if (window.PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

void ShowMessage(const std::u16string& text) {
  const std::wstring body = Wide(text);
  const std::wstring caption = Wide(g_title);
  HWND owner = (g_mainWindow != nullptr && IsWindowVisible(g_mainWindow)) ? g_mainWindow : nullptr;
  MessageBoxW(owner, body.c_str(), caption.c_str(), MB_OK | (owner == nullptr ? MB_TASKMODAL : 0));
}

// A GUI program has no console to answer --help on: it takes no options (the
// version is in the file's properties).
ProgramInfo ThisProgram() { return {}; }

}  // namespace ui
