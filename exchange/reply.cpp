// The reply buffer: appending lines, preparing the reply state, saving.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "common/MyFunc.h"
#include "exchange/JwwGaibu.h"
#include "platform/platform.h"

namespace {

// Line break after every reply line, the last one included.
constexpr std::string_view kLineBreak = "\r\n";
// The reply of an empty buffer: nothing to do for the host.
constexpr std::string_view kEmptyReply = "hq";
// The UTF-8 byte-order mark (U+FEFF) that begins a UTF-8 reply.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

void TJGdata::AppendLine(std::u16string_view s) {
  ++t_MemN;
  GrowList(t_Mem, t_MemN);
  t_Mem.Set(static_cast<size_t>(t_MemN) - 1, s);
}

void TJGdata::AppendAscii(std::string_view s) {
  ++t_MemN;
  GrowList(t_Mem, t_MemN);
  t_Mem.SetAscii(static_cast<size_t>(t_MemN) - 1, s);
}

void TJGdata::SendMem(const std::u16string& s) { AppendLine(s); }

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

void TJGdata::AppendNumbers(std::string_view word, std::initializer_list<double> values,
                            const int32_t* tail) {
  ++t_MemN;
  GrowList(t_Mem, t_MemN);
  t_Mem.SetNumbers(static_cast<size_t>(t_MemN) - 1, word, values, tail);
}

void TJGdata::AppendTextLine(std::string_view word, std::initializer_list<double> values,
                             const std::u16string& text) {
  char head[TReplyLines::kNumberLineMax];
  const size_t n = TReplyLines::FormatNumbers(head, word, values.begin(), values.size(), nullptr);
  std::u16string line(head, head + n);
  line += u" \"";
  AppendText(line, text);
  AppendLine(line);
}

void TJGdata::S_Comment(const std::u16string& s) {
  std::u16string line = u"h#";
  AppendText(line, s);
  AppendLine(std::move(line));
}

bool TJGdata::SaveTempFile(const std::u16string& fn) {
  // Every line plus CR LF, or "hq" for an empty buffer, encoded and written
  // piece by piece: the reply's bytes never exist in memory at once.
  const size_t lines = std::min(static_cast<size_t>(t_MemN > 0 ? t_MemN : 0), t_Mem.size());
  const bool written = platform::WriteFileAtomic(fn, [&](const platform::ByteSink& sink) {
    if (MojiCode) sink(kUtf8ByteOrderMark);
    if (lines == 0) {
      sink(kEmptyReply);
      sink(kLineBreak);
    }
    EncodeReplyLines(t_Mem, lines, MojiCode, sink);
  });
  if (written) return true;
  // No reply may remain: the host would otherwise read its own file back as
  // the reply. A failure to delete is ignored.
  if (FileExist(fn)) FileDelete(fn);
  return false;
}
