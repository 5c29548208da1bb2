/*
 * Builds a message by using its Message value directly as a table index and filling in numbered
 * placeholders, with compile-time checks that tie the table's length and order to the enum.
 */
#include "app/Messages.h"

#include <iterator>

namespace form1 {
namespace {

struct MessageRow {
  Message id;
  std::u16string_view text;
};

// Indexed by Message.
constexpr MessageRow kMessages[] = {
    {Message::AskLength, u"コーナー処理を行う最大長さを入力して下さい"},
    {Message::NoLines, u"線データが選択されていません"},
    {Message::ReplyNotWritten, u"処理結果を{0}に書き込めませんでした{1}"},
    {Message::SettingsNotWritten, u"設定を{0}に保存できませんでした{1}"},
    {Message::TooLarge, u"メモリーが足りないため、選択されたデータを処理できません"},
    {Message::ReasonDenied, u"（書き込みが許可されていません）"},
    {Message::ReasonDiskFull, u"（ディスクの空き容量が足りません）"},
};
// Needed beside RowsInOrder, which would still pass if rows were missing at the end.
static_assert(std::size(kMessages) == static_cast<size_t>(Message::kMessageCount));

constexpr bool RowsInOrder() {
  for (size_t i = 0; i < std::size(kMessages); ++i) {
    if (static_cast<size_t>(kMessages[i].id) != i) return false;
  }
  return true;
}
static_assert(RowsInOrder(), "kMessages rows must follow the order of Message");

}  // namespace

// The id must name a real row; kMessageCount would index past the table.
std::u16string MessageText(Message id, std::initializer_list<std::u16string_view> args) {
  const std::u16string_view text = kMessages[static_cast<size_t>(id)].text;
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // "{N}" with one digit N stands for the Nth argument.
    if (text[i] == u'{' && i + 2 < text.size() && text[i + 2] == u'}' && text[i + 1] >= u'0' &&
        text[i + 1] <= u'9') {
      const size_t n = static_cast<size_t>(text[i + 1] - u'0');
      // A placeholder without an argument vanishes: "{1}" with one argument adds nothing. Inserted
      // text is not scanned again, so braces inside an argument stay.
      if (n < args.size()) out += *(args.begin() + n);
      // Together with the loop's own increment this skips all three characters.
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace form1
