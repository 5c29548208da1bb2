// The reply buffer: appending lines, preparing the reply state, saving.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "common/MyFunc.h"
#include "exchange/file_queries.h"
#include "exchange/JwwGaibu.h"
#include "platform/platform.h"

namespace {

// Line break after every reply line, the last one included.
constexpr std::string_view kLineBreak = "\r\n";
// The reply of an empty buffer: nothing to do for the host.
constexpr std::string_view kEmptyReply = "hq";
// The UTF-8 byte-order mark (U+FEFF) that begins a UTF-8 reply.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The reply file's bytes, in order and in pieces: every line plus CR LF, or
// "hq" for an empty buffer; UTF-8 with its mark, or the ANSI code page.
void ReplyPieces(const TReplyLines& t_Mem, int32_t t_MemN, bool utf8,
                 const std::function<void(std::string_view)>& sink) {
  const size_t lines = std::min(static_cast<size_t>(t_MemN > 0 ? t_MemN : 0), t_Mem.size());
  if (utf8) sink(kUtf8ByteOrderMark);
  if (lines == 0) {
    sink(kEmptyReply);
    sink(kLineBreak);
  }
  EncodeReplyLines(t_Mem, lines, utf8, sink);
}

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
  w_Flg = ForceFlags{};
  w_Set = WorkingSettings{};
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

void TJGdata::AppendTextLine(std::u16string_view word, std::initializer_list<double> values,
                             const std::u16string& text) {
  // Text words are ASCII.
  char ascii[TReplyLines::kMaxWord];
  const size_t wordLen = std::min(word.size(), sizeof ascii);
  for (size_t k = 0; k < wordLen; ++k) ascii[k] = static_cast<char>(word[k]);
  char head[TReplyLines::kNumberLineMax];
  const size_t n = TReplyLines::FormatNumbers(head, std::string_view(ascii, wordLen), values.begin(),
                                              values.size(), nullptr);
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

std::string TJGdata::ReplyBytes() const {
  std::string bytes;
  ReplyPieces(t_Mem, t_MemN, MojiCode, [&](std::string_view piece) { bytes += piece; });
  return bytes;
}

bool TJGdata::SaveTempFile(const std::u16string& fn, platform::WriteFailure* why) {
  // The reply is written piece by piece: its bytes never exist in memory at once.
  if (platform::WriteFileAtomic(
          fn, [&](const platform::ByteSink& sink) { ReplyPieces(t_Mem, t_MemN, MojiCode, sink); }, why))
    return true;
  // No reply may remain: the host would otherwise read its own file back as
  // the reply. A failure to delete is ignored.
  if (FileExist(fn)) FileDelete(fn);
  return false;
}
