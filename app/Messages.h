// The tool's messages: every text the program shows in a message box, one row
// each in Messages.cpp, so that they are all worded in one place.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace form1 {

enum class Message : int32_t {
  AskLength,           // OK with a length below the shortest accepted one
  NoLines,             // OK while the store holds no line
  ReplyNotWritten,     // {0} the exchange file's name, {1} the reason (or nothing)
  SettingsNotWritten,  // {0} the settings file's name, {1} the reason (or nothing)
  TooLarge,            // the selection does not fit into the memory available
  // Reasons, inserted as {1} above.
  ReasonDenied,    // no permission to write there
  ReasonDiskFull,  // no space left
  kMessageCount
};

// The text of a message, with "{0}", "{1}" ... replaced by `args` in order.
std::u16string MessageText(Message id, std::initializer_list<std::u16string_view> args = {});

}  // namespace form1
