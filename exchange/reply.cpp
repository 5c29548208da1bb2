// The reply buffer: appending lines, preparing the reply state, saving.
#include <algorithm>
#include <cstddef>
#include <utility>

#include "common/MyFunc.h"
#include "exchange/JwwGaibu.h"
#include "platform/platform.h"

namespace {

// Line break after every reply line, the last one included.
constexpr char16_t kLineBreak[] = u"\r\n";
constexpr size_t kLineBreakLen = 2;
// The reply of an empty buffer: nothing to do for the host.
constexpr char16_t kEmptyReply[] = u"hq";
// U+FEFF encodes as the UTF-8 byte-order mark EF BB BF.
constexpr char16_t kByteOrderMark = u'\uFEFF';
// Code units encoded at a time while the reply is saved.
constexpr size_t kEncodeChunk = size_t{1} << 16;

}  // namespace

void TJGdata::AppendLine(std::u16string&& s) {
  ++t_MemN;
  GrowList(t_Mem, t_MemN);
  t_Mem[static_cast<size_t>(t_MemN) - 1] = std::move(s);
}

void TJGdata::SendMem(const std::u16string& s) { AppendLine(std::u16string(s)); }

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

void TJGdata::S_Comment(const std::u16string& s) {
  std::u16string line = u"h#";
  AppendText(line, s);
  AppendLine(std::move(line));
}

std::string TJGdata::ReplyBytes() const {
  // Every line plus CR LF, or "hq" for an empty buffer, encoded chunk by
  // chunk into one byte string: a chunk always ends after a whole line, so no
  // character is split, and the whole text never exists twice in memory.
  const size_t lines = std::min(static_cast<size_t>(t_MemN > 0 ? t_MemN : 0), t_Mem.size());
  size_t units = kLineBreakLen + 2;
  for (size_t i = 0; i < lines; ++i) units += t_Mem[i].size() + kLineBreakLen;
  std::string bytes;
  bytes.reserve(units + units / 8);
  std::u16string chunk;
  chunk.reserve(kEncodeChunk + kLineBreakLen);
  auto flush = [&] {
    bytes += MojiCode ? platform::Utf16ToUtf8(chunk) : platform::Utf16ToAnsi(chunk);
    chunk.clear();
  };
  if (MojiCode) chunk.push_back(kByteOrderMark);
  if (lines == 0) chunk.append(kEmptyReply).append(kLineBreak);
  for (size_t i = 0; i < lines; ++i) {
    chunk.append(t_Mem[i]).append(kLineBreak);
    if (chunk.size() >= kEncodeChunk) flush();
  }
  flush();
  return bytes;
}

bool TJGdata::SaveTempFile(const std::u16string& fn, platform::WriteFailure* why) {
  if (platform::WriteFileAtomic(fn, ReplyBytes(), why)) return true;
  // No reply may remain: the host would otherwise read its own file back as
  // the reply. A failure to delete is ignored.
  if (FileExist(fn)) FileDelete(fn);
  return false;
}
