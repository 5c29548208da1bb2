// The reply buffer: appending lines, preparing the reply state, saving.
#include <cstddef>
#include <utility>

#include "JwwGaibu.h"
#include "MyFunc.h"
#include "platform.h"

namespace {

// Line break after every reply line, the last one included.
constexpr char16_t kLineBreak[] = u"\r\n";
constexpr size_t kLineBreakLen = 2;
// The reply of an empty buffer: nothing to do for the host.
constexpr char16_t kEmptyReply[] = u"hq";
// U+FEFF encodes as the UTF-8 byte-order mark EF BB BF.
constexpr char16_t kByteOrderMark = u'\uFEFF';

}  // namespace

void TJGdata::AppendLine(std::u16string&& s) {
  ++t_MemN;
  GrowList(t_Mem, t_MemN);
  t_Mem[static_cast<size_t>(t_MemN) - 1] = std::move(s);
}

void TJGdata::SendMem(const std::u16string& s) { AppendLine(std::u16string(s)); }

void TJGdata::S_Init() {
  w_FlgLGrp = w_FlgLay = w_FlgCol = w_FlgLtp = w_FlgWid = true;
  w_FlgMjs = w_FlgMbs = w_FlgFont = w_FlgPCol = w_FlgSCol = true;
  w_LGrp = 0;
  w_Lay = 0;
  w_Col = 1;
  w_Ltp = 1;
  w_Wid = 0;
  w_Mjs = 1;
  w_MjsW = 2.0;
  w_MjsH = 2.0;
  w_MjsD = 0.0;
  w_MjsC = 1;
  w_Mbs = 0;
  w_Font = u"<\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF>";  // "<ＭＳ ゴシック>"
  w_PtCol = 1;
  w_SlCol = 0;
}

void TJGdata::AppendText(std::u16string& line, const std::u16string& text) {
  const size_t start = line.size();
  line += text;
  for (size_t i = start; i < line.size(); ++i) {
    const char16_t c = line[i];
    if (c == u'\r' || c == u'\n' || c == u'\0') line[i] = u' ';
  }
}

void TJGdata::S_Comment(const std::u16string& s) {
  std::u16string line = u"h#";
  AppendText(line, s);
  AppendLine(std::move(line));
}

bool TJGdata::SaveTempFile(const std::u16string& fn) {
  // Join the whole reply once: every line plus CR LF, or "hq" for an empty buffer.
  std::u16string text;
  const size_t lines = static_cast<size_t>(t_MemN > 0 ? t_MemN : 0);
  size_t total = 1 + sizeof(kEmptyReply) / sizeof(char16_t) + kLineBreakLen;
  for (size_t i = 0; i < lines; ++i) total += t_Mem[i].size() + kLineBreakLen;
  text.reserve(total);
  if (MojiCode) text.push_back(kByteOrderMark);
  if (lines == 0) {
    text.append(kEmptyReply).append(kLineBreak);
  } else {
    for (size_t i = 0; i < lines; ++i) text.append(t_Mem[i]).append(kLineBreak);
  }

  const std::string bytes = MojiCode ? platform::Utf16ToUtf8(text) : platform::Utf16ToAnsi(text);
  text = std::u16string();  // release the joined text before the write

  if (platform::WriteFileAtomic(fn, bytes)) return true;
  // No reply may remain: the host would otherwise read its own file back as
  // the reply. A failure to delete is ignored.
  if (FileExist(fn)) FileDelete(fn);
  return false;
}
