#include "app/Unit1.h"

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Form1Dialog.h"
#include "common/MyFunc.h"
#include "exchange/file_queries.h"
#include "platform/platform.h"

namespace {

// Shortest maximum length OK accepts.
constexpr double kMinLength = 1e-10;
// The status line shows progress at the 1st, 51st, 101st ... changed line.
constexpr int32_t kProgressStep = 50;

constexpr int32_t kDefaultLeft = 50;
constexpr int32_t kDefaultTop = 50;
constexpr double kDefaultLength = 1.0;
constexpr bool kDefaultLocalRule = false;  // the check box starts unchecked: the literal rule

// The exchange file, in the executable's folder.
constexpr char16_t kExchangeFile[] = u"JWC_TEMP.TXT";

// During the batch the window handles its paint and input events at least
// this often (well within the tenth of a second it may wait at most) ...
constexpr auto kPumpInterval = std::chrono::milliseconds(50);
// ... and the status line's count of changed lines is brought up to date at
// least this often (well within half a second).
constexpr auto kStatusInterval = std::chrono::milliseconds(250);

// ---------------------------------------------------------------------------
// The tool's messages, one row each. "{name}" stands for a value the message
// is shown with (see MessageText).

enum class Message {
  AskLength,   // OK with a length below kMinLength
  NoLines,     // OK with an exchange file that holds no line
  NoExchangeFile,  // OK without an exchange file in the tool's folder
  ReadDenied,  // the exchange file is there but may not be read
  ReadFailed,  // the exchange file is there but cannot be opened or read
  BadAnsi,     // bytes of a file without mark that the ANSI code page cannot decode
  BadUtf8,     // bytes after the UTF-8 mark that are not UTF-8
  OddUtf16,    // UTF-16 by its mark, with an odd number of bytes
  ReplyNotWritten,     // the reply could not replace the exchange file
  SettingsNotWritten,  // the settings file could not be written
  WriteDenied,         // {reason} of the two above: no permission
  WriteDiskFull,       // {reason}: no space left
  WriteFailed,         // {reason}: anything else
  TooLarge,            // the selection does not fit into the memory available
};

struct MessageRow {
  Message id;
  std::u16string_view text;
};

constexpr MessageRow kMessages[] = {
    {Message::AskLength, u"コーナー処理を行う最大長さを入力して下さい"},
    {Message::NoLines, u"線データが選択されていません"},
    {Message::NoExchangeFile,
     u"{folder} に {file} がありません：このツールは CAD プログラムから、このフォルダーを作業フォルダーにして起動して下さい"},
    {Message::ReadDenied, u"{file} を読み込めません：読み取りが許可されていません"},
    {Message::ReadFailed, u"{file} を読み込めません：ファイルを読み取れません"},
    {Message::BadAnsi, u"{file} を読み込めません：{line} 行目 {byte} バイト目の {bytes} は{code}の文字ではありません"},
    {Message::BadUtf8, u"{file} を読み込めません：{line} 行目 {byte} バイト目の {bytes} は UTF-8 の文字ではありません"},
    {Message::OddUtf16,
     u"{file} を読み込めません：UTF-16 のファイルのバイト数が奇数です（{line} 行目 {byte} バイト目の {bytes} が余ります）"},
    {Message::ReplyNotWritten, u"処理結果を {file} に書き込めません：{reason}"},
    {Message::SettingsNotWritten, u"設定を {file} に保存できません：{reason}"},
    {Message::WriteDenied, u"書き込みが許可されていません"},
    {Message::WriteDiskFull, u"ディスクの空き容量が足りません"},
    {Message::WriteFailed, u"ファイルを書き込めません"},
    {Message::TooLarge, u"メモリーが足りないため、選択されたデータを処理できません"},
};

using MessageValues = std::initializer_list<std::pair<std::u16string_view, std::u16string>>;

// The text of message `id` with each "{name}" replaced by its value.
std::u16string MessageText(Message id, MessageValues values = {}) {
  std::u16string text;
  for (const MessageRow& row : kMessages) {
    if (row.id == id) text = row.text;
  }
  for (const auto& [name, value] : values) {
    const std::u16string key = u"{" + std::u16string(name) + u"}";
    for (size_t at = text.find(key); at != std::u16string::npos; at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

// Bytes as the messages show them: "0x81 0x0D".
std::u16string HexBytes(const std::string& bytes) {
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string s;
  for (const unsigned char b : bytes) {
    if (!s.empty()) s += u' ';
    s += u"0x";
    s += kDigits[b >> 4];
    s += kDigits[b & 0xF];
  }
  return s;
}

std::u16string Number(uint64_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// The message for an exchange file that is there but cannot be read, telling
// why and, for bytes that cannot be decoded, where.
std::u16string UnreadableMessage(const platform::TextLoadError& e) {
  using Cause = platform::TextLoadError::Cause;
  const MessageValues where = {{u"file", kExchangeFile},
                               {u"line", Number(e.line)},
                               {u"byte", Number(e.column)},
                               {u"bytes", HexBytes(e.bytes)}};
  switch (e.cause) {
    case Cause::Denied:
      return MessageText(Message::ReadDenied, {{u"file", kExchangeFile}});
    case Cause::OddUtf16:
      return MessageText(Message::OddUtf16, where);
    case Cause::BadSequence:
      if (e.encoding == platform::TextEncoding::Utf8) return MessageText(Message::BadUtf8, where);
      {
        const unsigned cp = platform::AnsiCodePage();
        const std::u16string code = cp == 932 ? u"シフト JIS " : u"コードページ " + Number(cp) + u" ";
        return MessageText(Message::BadAnsi, {{u"file", kExchangeFile},
                                              {u"line", Number(e.line)},
                                              {u"byte", Number(e.column)},
                                              {u"bytes", HexBytes(e.bytes)},
                                              {u"code", code}});
      }
    case Cause::None:
    case Cause::ReadFailed:
      break;
  }
  return MessageText(Message::ReadFailed, {{u"file", kExchangeFile}});
}

// The message for a file that could not be written: `what` names the file's
// role (reply or settings), `why` the reason.
std::u16string NotWrittenMessage(Message what, const std::u16string& file, platform::WriteFailure why) {
  Message reason = Message::WriteFailed;
  if (why == platform::WriteFailure::Denied) reason = Message::WriteDenied;
  if (why == platform::WriteFailure::DiskFull) reason = Message::WriteDiskFull;
  return MessageText(what, {{u"file", file}, {u"reason", MessageText(reason)}});
}

bool IsPathDelimiter(char16_t c) { return c == u'/' || c == u'\\'; }

// The folder of `path`, ending with its delimiter ("" when there is none).
std::u16string FolderOf(const std::u16string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsPathDelimiter(path[i - 1])) return path.substr(0, i);
  }
  return std::u16string();
}

// `path` with the file name's extension replaced (or added) by `ext`.
std::u16string ChangeExtension(const std::u16string& path, const std::u16string& ext) {
  for (size_t i = path.size(); i > 0; --i) {
    const char16_t c = path[i - 1];
    if (IsPathDelimiter(c)) break;
    if (c == u'.') return path.substr(0, i - 1) + ext;
  }
  return path + ext;
}

// Cuts text into lines at CR LF, CR or LF; a final break ends the last line.
std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The file name of a path: what follows its last delimiter.
std::u16string FileNameOf(const std::u16string& path) { return path.substr(FolderOf(path).size()); }

// Runs `step`; true when it ran out of memory (std::bad_alloc, or a size
// beyond what a container can hold). Nothing else is caught.
template <class Step>
bool RanOutOfMemory(Step&& step) {
  try {
    step();
    return false;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::length_error&) {
    return true;
  }
}

// The form whose window PumpingEscape keeps alive, and the back end's own
// Escape key query, while the selection is written back.
TForm1* g_pumpingForm = nullptr;
platform::EscapeKeySource g_backEndEscape = nullptr;

// Answers the Escape key query with TForm1::PumpingEscape while it lives.
class PumpingEscapeScope {
 public:
  PumpingEscapeScope(TForm1& form, platform::EscapeKeySource pumping) {
    g_pumpingForm = &form;
    g_backEndEscape = platform::SetEscapeKeySource(pumping);
  }
  ~PumpingEscapeScope() {
    platform::SetEscapeKeySource(g_backEndEscape);
    g_backEndEscape = nullptr;
    g_pumpingForm = nullptr;
  }
  PumpingEscapeScope(const PumpingEscapeScope&) = delete;
  PumpingEscapeScope& operator=(const PumpingEscapeScope&) = delete;
};

}  // namespace

TForm1::TForm1(std::u16string exePath)
    : exePath_(std::move(exePath)), window_(ui::CreateMainWindow(form1::Dialog(), *this)) {}

TForm1::~TForm1() = default;

void TForm1::OnClick(int32_t control) {
  const bool outOfMemory = RanOutOfMemory([&] {
    if (control == form1::Button1) Button1Click();
    if (control == form1::Button2) Button2Click();
  });
  if (outOfMemory) CloseForMemory();
}

void TForm1::CloseForMemory() {
  corner_.reset();
  local_.reset();
  JG.reset();
  OKflag = false;
  RanOutOfMemory([] { ui::ShowMessage(MessageText(Message::TooLarge)); });
  window_->Close();
}


void TForm1::OpenDatFile() {
  window_->SetLeft(kDefaultLeft);
  window_->SetTop(kDefaultTop);
  ll = kDefaultLength;
  localRule_ = kDefaultLocalRule;
  window_->SetChecked(form1::Check1, localRule_);
  if (!FileExist(DatFile)) return;
  std::u16string text;
  platform::TextEncoding encoding;
  if (!platform::LoadTextFile(DatFile, text, encoding)) return;
  const std::vector<std::u16string> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) window_->SetLeft(Str2Int(lines[i]));
    if (i == 1) window_->SetTop(Str2Int(lines[i]));
    if (i == 2) ll = std::fabs(Str2Dbl(lines[i]));
    // The fourth line, "1" or "0", came with the check box: a file of three
    // lines reads as unchecked, and a program without the box ignores it.
    if (i == 3) localRule_ = Str2Int(lines[i]) != 0;
  }
  window_->SetChecked(form1::Check1, localRule_);
}

void TForm1::SaveDatFile() {
  const std::u16string text = Int2Str(window_->Left()) + u"\r\n" + Int2Str(window_->Top()) +
                              u"\r\n" + Dbl2Str(ll) + u"\r\n" + (localRule_ ? u"1" : u"0") + u"\r\n";
  platform::WriteFailure why = platform::WriteFailure::Other;
  if (!platform::SaveTextFile(DatFile, text, true, &why)) {
    if (FileExist(DatFile)) FileDelete(DatFile);
    ui::ShowMessage(NotWrittenMessage(Message::SettingsNotWritten, FileNameOf(DatFile), why));
  }
}

void TForm1::FormShow() {
  AppPath = FolderOf(exePath_);
  DatFile = ChangeExtension(exePath_, u".dat");
  platform::TextLoadError unreadable;
  const bool outOfMemory = RanOutOfMemory([&] {
    // Reply files that a killed run left half written are of no use to anyone.
    platform::RemoveStaleTempFiles(AppPath + kExchangeFile);
    OpenDatFile();
    window_->SetText(form1::LabelM, u"");
    OKflag = false;
    JG = std::make_unique<TJGdata>();
    exchangeMissing_ = !FileExist(AppPath + kExchangeFile);
    JG->OpenTempFile(AppPath + kExchangeFile, &unreadable);
    JG->S_Init();
    window_->SetText(form1::Edit1, Dbl2Str(ll));
  });
  // The dialog then never appears.
  if (outOfMemory) {
    CloseForMemory();
    return;
  }
  // An exchange file that is there but cannot be read is told at once, and
  // the tool ends without a reply: there is nothing to process, and the
  // host's file stays as it is. (A missing one is an empty selection: OK
  // tells where the file was looked for.)
  if (unreadable.cause != platform::TextLoadError::Cause::None) {
    ui::ShowMessage(UnreadableMessage(unreadable));
    window_->Close();
  }
}

void TForm1::Button1Click() {
  ll = std::fabs(Str2Dbl(window_->GetText(form1::Edit1)));
  localRule_ = window_->Checked(form1::Check1);
  if (ll < kMinLength) {
    ui::ShowMessage(MessageText(Message::AskLength));
    return;
  }
  if (!JG || JG->EntLineN == 0) {
    // Without the file the tool was started by hand, or registered with the
    // CAD program under another working folder: say where it looked.
    ui::ShowMessage(exchangeMissing_
                        ? MessageText(Message::NoExchangeFile, {{u"folder", AppPath}, {u"file", kExchangeFile}})
                        : MessageText(Message::NoLines));
    window_->Close();
    return;
  }
  OKflag = true;
  window_->Close();
}

void TForm1::Button2Click() {
  OKflag = false;
  window_->Close();
}

bool TForm1::LineCorner(int32_t index) {
  if (local_) return local_->LineCorner(index);
  if (!corner_) corner_ = std::make_unique<TCornerSearch>(*JG, ll);
  return corner_->LineCorner(index);
}

void TForm1::ShowProgress(int32_t changed) {
  window_->SetText(form1::LabelM,
                   u"処理中です（" + Int2Str(changed) + u"/" + Int2Str(JG->EntLineN) + u")");
  shownCount_ = changed;
}

bool TForm1::KeepAlive(int32_t changed) {
  const Clock::time_point now = Clock::now();
  nextPump_ = now + kPumpInterval;
  if (changed != shownCount_ && now >= nextStatus_) {
    ShowProgress(changed);  // painted by the Pump below
    nextStatus_ = now + kStatusInterval;
  }
  return window_->Pump();
}

bool TForm1::PumpingEscape() {
  TForm1* form = g_pumpingForm;
  if (form != nullptr && Clock::now() >= form->nextPump_) {
    form->nextPump_ = Clock::now() + kPumpInterval;
    if (form->window_->Pump()) return true;
  }
  return g_backEndEscape != nullptr && g_backEndEscape();
}

void TForm1::FormClose() {
  bool outOfMemory = false;
  if (OKflag && JG) {
    outOfMemory = RanOutOfMemory([&] {
      int32_t changed = 0;
      bool stopped = false;
      shownCount_ = 0;
      nextPump_ = Clock::now() + kPumpInterval;
      nextStatus_ = Clock::now() + kStatusInterval;
      if (localRule_) {
        // Every line decided first, the window kept alive meanwhile; the loop
        // below then writes the lines back in index order.
        local_ = std::make_unique<TLocalCorners>(*JG, ll);
        local_->DecideAll([&](int64_t, int64_t) {
          if (Clock::now() >= nextPump_ && KeepAlive(0)) stopped = true;
        });
        if (stopped) {
          local_.reset();
          return;
        }
      }
      const int32_t n = JG->EntLineN;
      for (int32_t j = 0; j < n; ++j) {
        if (LineCorner(j)) {
          ++changed;
          if (changed % kProgressStep == 1) {
            ShowProgress(changed);
            window_->RepaintNow(form1::LabelM);
          }
        }
        // One clock reading per line; the window's events every kPumpInterval.
        if (Clock::now() >= nextPump_ && KeepAlive(changed)) {
          stopped = true;  // Escape, Cancel or the close button: nothing is written
          break;
        }
      }
      corner_.reset();
      local_.reset();
      if (stopped) return;
      window_->SetText(form1::LabelM, u"処理線データ数：" + Int2Str(changed));
      window_->RepaintNow(form1::LabelM);
      JG->SendMem(u"hd");
      {
        const PumpingEscapeScope pumping(*this, &TForm1::PumpingEscape);
        JG->S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
      }
      platform::WriteFailure why = platform::WriteFailure::Other;
      if (!JG->SaveTempFile(AppPath + kExchangeFile, &why)) {
        ui::ShowMessage(NotWrittenMessage(Message::ReplyNotWritten, kExchangeFile, why));
      }
    });
  }
  // The reply is built in full before it replaces the host's file: running
  // out of memory on the way leaves that file as the host wrote it.
  corner_.reset();
  local_.reset();
  JG.reset();
  // With the store freed this needs little; should even that fail, the
  // settings stay as they were and the window closes all the same.
  RanOutOfMemory([&] {
    if (outOfMemory) ui::ShowMessage(MessageText(Message::TooLarge));
    SaveDatFile();
  });
}
