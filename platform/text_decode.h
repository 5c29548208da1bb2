// Decoding inside the platform layer: the pieces of a text file
// (text_files.cpp) are decoded by the one UTF-8 conversion (encoding.cpp).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace platform::detail {

// True when `bytes` are strict UTF-8, as Utf8ToUtf16 accepts them; `fault`,
// when given, locates the first sequence that is not.
bool CheckUtf8(std::string_view bytes, DecodeFault* fault = nullptr);
// Strict UTF-8 into `out`, which has room for bytes.size() code units (never
// more are needed). Returns the number of code units, SIZE_MAX when `bytes`
// are not strict UTF-8.
size_t DecodeUtf8(std::string_view bytes, char16_t* out);
// The offset of the first byte above 0x7F from `from` on, or bytes.size().
size_t FindNonAscii(std::string_view bytes, size_t from);
// The same, widening the ASCII bytes from `from` up to it into `out` (room
// for bytes.size() - from code units).
size_t WidenAsciiRun(std::string_view bytes, size_t from, char16_t* out);

}  // namespace platform::detail
