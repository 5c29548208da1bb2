// TForm1 in process, on a recording stand-in for the window layer: what the
// program does when its files cannot be written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/Form1Dialog.h"
#include "app/Unit1.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "platform/ui.h"
#include "tests/util/test_util.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The stand-in window layer this test program links instead of a back end.

namespace {

std::vector<std::u16string> g_messages;

class RecordingWindow : public ui::Window {
 public:
  RecordingWindow(const ui::DialogDesc& desc, ui::WindowEvents& events)
      : events_(events), texts_(desc.controlCount) {}
  std::u16string GetText(int32_t c) const override { return texts_[static_cast<size_t>(c)]; }
  void SetText(int32_t c, const std::u16string& t) override { texts_[static_cast<size_t>(c)] = t; }
  void RepaintNow(int32_t c) override {
    if (onRepaint) onRepaint(texts_[static_cast<size_t>(c)]);
  }
  bool Checked(int32_t c) const override { return c == form1::Check1 && checked_; }
  void SetChecked(int32_t c, bool v) override {
    if (c == form1::Check1) checked_ = v;
  }
  int32_t Left() const override { return left_; }
  int32_t Top() const override { return top_; }
  void SetLeft(int32_t v) override { left_ = v; }
  void SetTop(int32_t v) override { top_ = v; }
  void Close() override {
    if (closed_) return;
    closed_ = true;
    events_.OnClose();
  }
  bool Pump() override { return onPump ? onPump(texts_[form1::LabelM]) : false; }
  void Show() { events_.OnShow(); }
  void Click(int32_t c) { events_.OnClick(c); }

  // What the test does on a repaint (with the label's text) and on a Pump
  // (with the status line's text; its result is the stop request).
  std::function<void(const std::u16string&)> onRepaint;
  std::function<bool(const std::u16string&)> onPump;

 private:
  ui::WindowEvents& events_;
  std::vector<std::u16string> texts_;
  int32_t left_ = 0, top_ = 0;
  bool checked_ = false;
  bool closed_ = false;
};

}  // namespace

namespace ui {
void Initialize() {}
void SetTitle(const std::u16string&) {}
std::u16string Title() { return u""; }
std::unique_ptr<Window> CreateMainWindow(const DialogDesc& desc, WindowEvents& events) {
  return std::make_unique<RecordingWindow>(desc, events);
}
int Run(Window& w) {
  static_cast<RecordingWindow&>(w).Show();
  return 0;
}
void ShowMessage(const std::u16string& text) { g_messages.push_back(text); }
}  // namespace ui

namespace {

using testutil::ReadBytes;
using testutil::WriteBytes;

class FormFiles : public testing::Test {
 protected:
  void SetUp() override { g_messages.clear(); }
  void TearDown() override { platform::InjectWriteFailureAfter(-1); }

  // The form of a program "k418" in the scratch folder, shown.
  std::unique_ptr<TForm1> ShowForm() {
    auto form = std::make_unique<TForm1>((dir_ / "k418").u16string());
    static_cast<RecordingWindow&>(form->Window()).Show();
    return form;
  }
  static RecordingWindow& Win(TForm1& f) { return static_cast<RecordingWindow&>(f.Window()); }

  testutil::TempDir scratch_{"k418-form"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(FormFiles, ShowReadsBesideTheExecutableAndFillsTheEditBox) {
  WriteBytes(dir_ / "k418.dat", "\xEF\xBB\xBF" "3\r\n4\r\n-0.5\r\n");
  WriteBytes(dir_ / "JWC_TEMP.TXT", "0 0 1 1\r\n");
  auto form = ShowForm();
  EXPECT_EQ(Win(*form).Left(), 3);
  EXPECT_EQ(Win(*form).Top(), 4);
  EXPECT_EQ(Win(*form).GetText(form1::Edit1), u"0.5");
  EXPECT_EQ(Win(*form).GetText(form1::LabelM), u"");
  ASSERT_TRUE(form->JG);
  EXPECT_EQ(form->JG->EntLineN, 1);
}

// A settings file that cannot be written is not left behind: the old one
// goes too, and the next start falls back to the defaults. The user is told.
TEST_F(FormFiles, SettingsThatCannotBeWrittenAreDeleted) {
  WriteBytes(dir_ / "k418.dat", "\xEF\xBB\xBF" "3\r\n4\r\n2\r\n");
  auto form = ShowForm();
  platform::InjectWriteFailureAfter(0);
  Win(*form).Click(form1::Button2);
  EXPECT_FALSE(form->JG);
  EXPECT_FALSE(fs::exists(dir_ / "k418.dat"));
  EXPECT_EQ(g_messages, std::vector<std::u16string>{
                            u"設定を k418.dat に保存できません：ディスクの空き容量が足りません"});
}

// A reply that cannot be written leaves no exchange file (the host must not
// take its own selection for a reply), and the user is told before the window
// closes; the settings are still written.
TEST_F(FormFiles, ReplyThatCannotBeWrittenLeavesNoExchangeFile) {
  WriteBytes(dir_ / "JWC_TEMP.TXT", ReadBytes(fs::path(K418_TEST_DATA_DIR) / "app/square/input.txt"));
  auto form = ShowForm();
  Win(*form).SetText(form1::Edit1, u"1");
  platform::InjectWriteFailureAfter(0);
  Win(*form).Click(form1::Button1);
  EXPECT_EQ(Win(*form).GetText(form1::LabelM), u"処理線データ数：4");
  EXPECT_FALSE(fs::exists(dir_ / "JWC_TEMP.TXT"));
  EXPECT_EQ(ReadBytes(dir_ / "k418.dat"), "\xEF\xBB\xBF" "50\r\n50\r\n1\r\n0\r\n");
  EXPECT_EQ(g_messages,
            std::vector<std::u16string>{u"処理結果を JWC_TEMP.TXT に書き込めません：ディスクの空き容量が足りません"});
}

// While the selection is written back, the window is kept alive as well: a
// stop request then ends the write-back as Escape does (no deletion, no
// entity; only the closing layer commands).
TEST_F(FormFiles, StopRequestDuringTheWriteBackDropsDeletionAndEntities) {
  WriteBytes(dir_ / "JWC_TEMP.TXT", ReadBytes(fs::path(K418_TEST_DATA_DIR) / "app/square/input.txt"));
  auto form = ShowForm();
  RecordingWindow& w = Win(*form);
  std::vector<std::u16string> pumpedWith;
  // The final status line is repainted just before the write-back: waiting
  // there makes the window's events due when the write-back begins.
  w.onRepaint = [](const std::u16string& text) {
    if (text.rfind(u"処理線データ数", 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(120));
  };
  w.onPump = [&](const std::u16string& status) {
    pumpedWith.push_back(status);
    return status.rfind(u"処理線データ数", 0) == 0;  // only a stop during the write-back
  };
  w.SetText(form1::Edit1, u"1");
  w.Click(form1::Button1);
  ASSERT_FALSE(pumpedWith.empty());
  EXPECT_EQ(pumpedWith.back(), u"処理線データ数：4");
  EXPECT_EQ(ReadBytes(dir_ / "JWC_TEMP.TXT"), "lg0\r\nly0\r\n");
  EXPECT_EQ(ReadBytes(dir_ / "k418.dat"), "\xEF\xBB\xBF" "50\r\n50\r\n1\r\n0\r\n");
}

}  // namespace
