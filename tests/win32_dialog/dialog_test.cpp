// The Win32 dialog as the system lays it out at the DPI it runs at (wine's
// LogPixels in CI): the client area, every control where the scaled table puts
// it and inside its parent, every text whole in its control, the font's size;
// then the same after the system says the DPI changed (WM_DPICHANGED). Needs
// a display: without one the tests skip, unless K418_EXPECT_DPI names the DPI
// the run must have (the Windows stage sets it). The program carries k418.exe's
// manifest, so that it is as DPI-aware as the tool.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/Form1Dialog.h"
#include "platform/ui.h"
#include "platform/ui_layout.h"

namespace {

using ui::layout::Rect;
using ui::layout::Scale;
using ui::layout::ScaledRect;

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// The back end's child-window identifiers: the control's index plus this.
constexpr int kControlIdBase = 100;
// A check box's square and the gap before its text, at 96 dpi.
constexpr int kCheckBoxGlyph = 16;

class NoEvents : public ui::WindowEvents {
 public:
  void OnShow() override {}
  void OnClose() override {}
  void OnClick(int32_t) override {}
};

std::string Name(const ui::ControlDesc& c) { return std::string(c.name.begin(), c.name.end()); }

int ExpectedDpi() {
  const char* v = std::getenv("K418_EXPECT_DPI");
  return v != nullptr ? std::atoi(v) : 0;
}

int DpiOf(HWND hwnd) {
  using DpiForWindow = UINT(WINAPI*)(HWND);
  const FARPROC f = GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
  if (f != nullptr) return static_cast<int>(reinterpret_cast<DpiForWindow>(reinterpret_cast<void (*)()>(f))(hwnd));
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

class Win32Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Initialize();
    window_ = ui::CreateMainWindow(form1::Dialog(), events_);
    main_ = FindWindowW(L"k418.MainWindow", nullptr);
    if (main_ == nullptr) {
      if (ExpectedDpi() != 0) FAIL() << "the dialog's window could not be made (no display?)";
      GTEST_SKIP() << "no window could be made (no display): set K418_EXPECT_DPI to require one";
    }
  }
  void TearDown() override { window_.reset(); }

  HWND Control(int32_t index) const {
    const ui::ControlDesc& c = form1::Dialog().controls[index];
    HWND parent = c.parent < 0 ? main_ : Control(c.parent);
    return GetDlgItem(parent, kControlIdBase + index);
  }

  // Checks the whole layout for `dpi`.
  void CheckLayout(int dpi) const {
    const ui::DialogDesc& d = form1::Dialog();
    RECT client;
    GetClientRect(main_, &client);
    EXPECT_EQ(client.right, Scale(d.clientWidth, dpi)) << "client width at " << dpi << " dpi";
    EXPECT_EQ(client.bottom, Scale(d.clientHeight, dpi)) << "client height at " << dpi << " dpi";
    for (size_t i = 0; i < d.controlCount; ++i) {
      const ui::ControlDesc& c = d.controls[i];
      HWND h = Control(static_cast<int32_t>(i));
      ASSERT_NE(h, nullptr) << Name(c);
      HWND parent = GetParent(h);
      RECT r, room;
      GetWindowRect(h, &r);
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
      GetClientRect(parent, &room);
      const Rect want = ScaledRect(c, dpi);
      EXPECT_EQ(r.left, want.left) << Name(c) << " at " << dpi << " dpi";
      EXPECT_EQ(r.top, want.top) << Name(c) << " at " << dpi << " dpi";
      EXPECT_EQ(r.bottom - r.top, want.Height()) << Name(c) << " at " << dpi << " dpi";
      EXPECT_GE(r.right - r.left, want.Width()) << Name(c) << " at " << dpi << " dpi";  // labels may grow to their text
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= room.right && r.bottom <= room.bottom)
          << Name(c) << " leaves its parent at " << dpi << " dpi";
      CheckText(h, c, dpi);
    }
  }

  // The control's text (or, for the edit box, one line of it) fits its client area.
  void CheckText(HWND h, const ui::ControlDesc& c, int dpi) const {
    if (c.kind == ui::ControlKind::Panel) return;  // no text, no font
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << Name(c);
    LOGFONTW lf = {};
    GetObjectW(font, sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, -ui::layout::ScaledFontHeight(form1::Dialog(), dpi)) << Name(c);
    const std::wstring text = c.kind == ui::ControlKind::Edit ? std::wstring(L"12345678")
                                                               : std::wstring(c.text.begin(), c.text.end());
    if (text.empty()) return;
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, font);
    RECT need = {0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    RECT box;
    GetClientRect(h, &box);
    // Buttons draw their text inside a frame and a focus rectangle, a check
    // box beside its box.
    int margin = 0;
    if (c.kind == ui::ControlKind::Button) margin = 2 * Scale(3, dpi);
    if (c.kind == ui::ControlKind::CheckBox) margin = Scale(kCheckBoxGlyph, dpi);
    EXPECT_LE(need.right - need.left, box.right - margin) << Name(c) << "'s text is cut at " << dpi << " dpi";
    EXPECT_LE(need.bottom - need.top, box.bottom) << Name(c) << "'s text is cut at " << dpi << " dpi";
  }

  NoEvents events_;
  std::unique_ptr<ui::Window> window_;
  HWND main_ = nullptr;
};

TEST_F(Win32Dialog, LaidOutForTheSystemsDpi) {
  const int dpi = DpiOf(main_);
  if (ExpectedDpi() != 0) {
    EXPECT_EQ(dpi, ExpectedDpi());
  }
  CheckLayout(dpi);
}

TEST_F(Win32Dialog, LaidOutAgainWhenTheDpiChanges) {
  const int start = DpiOf(main_);
  for (int dpi : {start == 192 ? 144 : 192, 96, start}) {
    RECT suggested;
    GetWindowRect(main_, &suggested);
    SendMessageW(main_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    // The frame is the one the system gives that client area at that DPI; the
    // client area itself follows only when the system really runs at it.
    RECT frame = {0, 0, Scale(form1::Dialog().clientWidth, dpi), Scale(form1::Dialog().clientHeight, dpi)};
    using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    const FARPROC f = GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi");
    if (f == nullptr) GTEST_SKIP() << "no AdjustWindowRectExForDpi: a system without per-monitor DPI";
    reinterpret_cast<AdjustForDpi>(reinterpret_cast<void (*)()>(f))(
        &frame, static_cast<DWORD>(GetWindowLongW(main_, GWL_STYLE)), FALSE,
        static_cast<DWORD>(GetWindowLongW(main_, GWL_EXSTYLE)), static_cast<UINT>(dpi));
    RECT now;
    GetWindowRect(main_, &now);
    EXPECT_EQ(now.left, suggested.left) << dpi;
    EXPECT_EQ(now.top, suggested.top) << dpi;
    EXPECT_EQ(now.right - now.left, frame.right - frame.left) << dpi;
    EXPECT_EQ(now.bottom - now.top, frame.bottom - frame.top) << dpi;
    if (dpi == start) {
      CheckLayout(dpi);
      continue;
    }
    // Every control and font at the new DPI (the client area aside).
    const ui::DialogDesc& d = form1::Dialog();
    for (size_t i = 0; i < d.controlCount; ++i) {
      const ui::ControlDesc& c = d.controls[i];
      HWND h = Control(static_cast<int32_t>(i));
      RECT r;
      GetWindowRect(h, &r);
      MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
      const Rect want = ScaledRect(c, dpi);
      EXPECT_EQ(r.left, want.left) << Name(c) << " at " << dpi << " dpi";
      EXPECT_EQ(r.top, want.top) << Name(c) << " at " << dpi << " dpi";
      EXPECT_EQ(r.bottom - r.top, want.Height()) << Name(c) << " at " << dpi << " dpi";
      EXPECT_GE(r.right - r.left, want.Width()) << Name(c) << " at " << dpi << " dpi";
      CheckText(h, c, dpi);
    }
  }
}

}  // namespace
