// Unit1: the main window TForm1 of k418 — start-up, the length dialog, the
// settings file, and the batch run with its write-back on close.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "app/CornerSearch.h"
#include "exchange/JwwGaibu.h"
#include "platform/ui.h"

class TForm1 : public ui::WindowEvents {
 public:
  // `exePath` is the executable's full path: the exchange file and the
  // settings file are looked for beside it. Creates the (hidden) window.
  explicit TForm1(std::u16string exePath);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  ui::Window& Window() { return *window_; }

  // Event handlers.
  void FormShow();
  void FormClose();
  void Button1Click();
  void Button2Click();

  // Settings file: window position, maximum length and the rule's check box.
  void OpenDatFile();
  void SaveDatFile();

  // The corner search of one stored line within ll; true when it changed.
  // With the local rule the batch has decided every line first, and this
  // writes the line's outcome back.
  bool LineCorner(int32_t index);

  // The exchange store, alive from show to close.
  std::unique_ptr<TJGdata> JG;

 private:
  void OnShow() override { FormShow(); }
  void OnClose() override { FormClose(); }
  void OnClick(int32_t control) override;

  using Clock = std::chrono::steady_clock;

  // The status line during the batch: the progress text with `changed`.
  void ShowProgress(int32_t changed);
  // Called from the batch loop once nextPump_ has passed: refreshes the
  // status line's count when it is due and lets the window handle its events.
  // True when the user asked to stop the batch.
  bool KeepAlive(int32_t changed);
  // The Escape key query while the selection is written back: keeps the
  // window alive when it is due, and answers for the Escape key (or a stop
  // request) as the back end's own query would.
  static bool PumpingEscape();
  // Memory ran out outside the batch: frees the store, says that the
  // selection is too large and closes the window (the host's file stays as it
  // is; the close handler still writes the settings).
  void CloseForMemory();

  std::u16string AppPath;  // folder of the executable, with a trailing delimiter
  std::u16string DatFile;  // the executable's path with the extension ".dat"
  bool OKflag = false;     // OK accepted a length and the store holds lines
  double ll = 0;           // maximum corner length, never negative
  bool exchangeMissing_ = false;  // no exchange file in AppPath when the window was shown
  // The check box as OK took it (or as the settings file stored it): the
  // local rule instead of the literal one.
  bool localRule_ = false;

  Clock::time_point nextPump_;    // when the batch next lets the window handle its events
  Clock::time_point nextStatus_;  // when the status line's count is next refreshed
  int32_t shownCount_ = 0;        // the count of changed lines the status line shows

  std::u16string exePath_;
  std::unique_ptr<ui::Window> window_;
  std::unique_ptr<TCornerSearch> corner_;  // one search object per batch (literal rule)
  std::unique_ptr<TLocalCorners> local_;   // the batch's decisions (local rule)
};
