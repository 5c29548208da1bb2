// The small platform layer: files, code pages, the executable's path and the
// Escape key. One implementation file per operating system; CMake links one.
// Paths and texts are UTF-16 here; each back end converts to what its OS wants.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// ---------------------------------------------------------------------------
// Text encodings. These are the only conversions in the system.

// How a loaded text file was encoded, as told by its byte-order mark.
enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// Strict UTF-8 -> UTF-16. Rejects malformed input (overlongs, surrogates,
// truncated sequences, values above U+10FFFF); `out` is then unspecified.
bool Utf8ToUtf16(std::string_view bytes, std::u16string& out);
// UTF-16 -> UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);

// The ANSI code page: the system's on Windows, code page 932 elsewhere.
// Decoding fails on a byte sequence the code page cannot decode.
bool AnsiToUtf16(const std::string& bytes, std::u16string& out);
// Encoding never fails: a character the code page lacks becomes '?'
// (Windows: the code page's default character).
std::string Utf16ToAnsi(const std::u16string& text);

// ---------------------------------------------------------------------------
// Files.

// Full path of the running executable.
std::u16string ExecutablePath();

// True when `path` names an existing file (not a directory), links followed.
bool FileExists(const std::u16string& path);
// Deletes a file; false on any failure (missing, denied, bad path).
bool RemoveFile(const std::u16string& path);

// Reads a whole file into memory. False when it cannot be opened or read.
bool ReadFileBytes(const std::u16string& path, std::string& bytes);

// Loads a text file, choosing the encoding by byte-order mark (EF BB BF UTF-8,
// FF FE UTF-16LE, FE FF UTF-16BE; none: ANSI code page). The mark is not part
// of `text`. False when the file cannot be opened, read or decoded.
bool LoadTextFile(const std::u16string& path, std::u16string& text, TextEncoding& encoding);

// Reads a text file as LoadTextFile does and hands its text to `consume`
// piece by piece, each piece whole lines (it ends just after a line break,
// the last piece at the end of the text), so that a large file never exists
// as UTF-16 all at once. The whole text is checked before the first piece:
// when it cannot be decoded, nothing is handed on. `consume` returns false
// to stop early. False when the file cannot be opened, read or decoded.
using TextPieceConsumer = std::function<bool(std::u16string_view piece)>;
bool ReadTextFile(const std::u16string& path, TextEncoding& encoding, const TextPieceConsumer& consume);

// Writes `bytes` to `path` atomically: a temporary file in the same folder is
// written and flushed, then renamed over the target in one step. On failure
// the temporary file is removed and false is returned; the target is untouched.
bool WriteFileAtomic(const std::u16string& path, const std::string& bytes);

// Saves text atomically, as UTF-8 with byte-order mark or in the ANSI code page.
bool SaveTextFile(const std::u16string& path, const std::u16string& text, bool utf8WithBom);

// ---------------------------------------------------------------------------
// Keyboard.

// True while the Escape key is held down at the moment of asking. Answered by
// the window back end the program is built with (see SetEscapeKeySource).
bool EscapeKeyDown();
// The window back end installs its live key-state query here; nullptr restores
// the default, which always answers false.
void SetEscapeKeySource(bool (*source)());

// ---------------------------------------------------------------------------
// Fault injection for tests of the atomic writer.

// After `bytes` more bytes have been written by WriteFileAtomic, the next
// write fails as a full disk would. A negative value switches it off.
void InjectWriteFailureAfter(int64_t bytes);

}  // namespace platform
