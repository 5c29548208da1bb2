#include "app/Unit1.h"

#include <cmath>
#include <vector>

#include "app/Form1Dialog.h"
#include "common/MyFunc.h"
#include "platform/platform.h"

TForm1* Form1 = nullptr;

namespace {

// Shortest maximum length OK accepts.
constexpr double kMinLength = 1e-10;
// The status line shows progress at the 1st, 51st, 101st ... changed line.
constexpr int32_t kProgressStep = 50;

constexpr int32_t kDefaultLeft = 50;
constexpr int32_t kDefaultTop = 50;
constexpr double kDefaultLength = 1.0;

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

}  // namespace

TForm1::TForm1(std::u16string exePath)
    : exePath_(std::move(exePath)), window_(ui::CreateMainWindow(form1::Dialog(), *this)) {}

TForm1::~TForm1() = default;

void TForm1::OnClick(int32_t control) {
  if (control == form1::Button1) Button1Click();
  if (control == form1::Button2) Button2Click();
}

void TForm1::OpenDatFile() {
  window_->SetLeft(kDefaultLeft);
  window_->SetTop(kDefaultTop);
  ll = kDefaultLength;
  if (!FileExist(DatFile)) return;
  std::u16string text;
  platform::TextEncoding encoding;
  if (!platform::LoadTextFile(DatFile, text, encoding)) return;
  const std::vector<std::u16string> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) window_->SetLeft(Str2Int(lines[i]));
    if (i == 1) window_->SetTop(Str2Int(lines[i]));
    if (i == 2) ll = std::fabs(Str2Dbl(lines[i]));
  }
}

void TForm1::SaveDatFile() {
  const std::u16string text = Int2Str(window_->Left()) + u"\r\n" + Int2Str(window_->Top()) +
                              u"\r\n" + Dbl2Str(ll) + u"\r\n";
  if (!platform::SaveTextFile(DatFile, text, true)) {
    if (FileExist(DatFile)) FileDelete(DatFile);
  }
}

void TForm1::FormShow() {
  AppPath = FolderOf(exePath_);
  DatFile = ChangeExtension(exePath_, u".dat");
  OpenDatFile();
  window_->SetText(form1::LabelM, u"");
  OKflag = false;
  JG = std::make_unique<TJGdata>();
  JG->OpenTempFile(AppPath + u"JWC_TEMP.TXT");
  JG->S_Init();
  window_->SetText(form1::Edit1, Dbl2Str(ll));
}

void TForm1::Button1Click() {
  ll = std::fabs(Str2Dbl(window_->GetText(form1::Edit1)));
  if (ll < kMinLength) {
    ui::ShowMessage(u"コーナー処理を行う最大長さを入力して下さい");
    return;
  }
  if (JG->EntLineN == 0) {
    ui::ShowMessage(u"線データが選択されていません");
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
  if (!corner_) corner_ = std::make_unique<TCornerSearch>(*JG, ll);
  return corner_->LineCorner(index);
}

void TForm1::FormClose() {
  if (OKflag && JG) {
    int32_t changed = 0;
    const int32_t n = JG->EntLineN;
    for (int32_t j = 0; j < n; ++j) {
      if (!LineCorner(j)) continue;
      ++changed;
      if (changed % kProgressStep == 1) {
        window_->SetText(form1::LabelM, u"処理中です（" + Int2Str(changed) + u"/" +
                                            Int2Str(JG->EntLineN) + u")");
        window_->RepaintNow(form1::LabelM);
      }
    }
    corner_.reset();
    window_->SetText(form1::LabelM, u"処理線データ数：" + Int2Str(changed));
    window_->RepaintNow(form1::LabelM);
    JG->SendMem(u"hd");
    JG->S_EntAll(-1, -1, -1, -1, -1, -1, -1, 0);
    JG->SaveTempFile(AppPath + u"JWC_TEMP.TXT");
  }
  JG.reset();
  SaveDatFile();
}
