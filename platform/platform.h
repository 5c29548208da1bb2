// The small platform layer: files, code pages, the executable's path and the
// Escape key. One implementation file per operating system; CMake links one.
// Paths and texts are UTF-16 here; each back end converts to what its OS wants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------
// Text encodings. These are the only conversions in the system.

// How a loaded text file was encoded, as told by its byte-order mark.
enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// Where a conversion met bytes it cannot decode: the first byte of the
// sequence and the sequence's length (the bytes that belong to it, at most 4).
struct DecodeFault {
  size_t at = 0;
  size_t length = 0;
};

// Strict UTF-8 -> UTF-16. Rejects malformed input (overlongs, surrogates,
// truncated sequences, values above U+10FFFF); `out` is then unspecified and
// `fault`, when given, tells where.
bool Utf8ToUtf16(std::string_view bytes, std::u16string& out, DecodeFault* fault = nullptr);
// UTF-16 -> UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);

// The ANSI code page: the system's on Windows; elsewhere code page 932 as
// the Windows conversions give it (cp932_table.inc, generated from them).
// Decoding fails on a byte sequence the code page cannot decode (a lead byte
// without its trail byte, an unassigned pair); `fault` tells where.
bool AnsiToUtf16(const std::string& bytes, std::u16string& out, DecodeFault* fault = nullptr);
// Encoding never fails: each code unit the code page lacks, a surrogate too,
// becomes the code page's default character ('?' in code page 932), with no
// best fit.
std::string Utf16ToAnsi(const std::u16string& text);
// The number of the ANSI code page (932 where the platform has none).
unsigned AnsiCodePage();

// ---------------------------------------------------------------------------
// Files.

// Full path of the running executable.
std::u16string ExecutablePath();

// True when `path` names an existing file (not a directory), links followed.
bool FileExists(const std::u16string& path);
// Deletes a file; false on any failure (missing, denied, bad path).
bool RemoveFile(const std::u16string& path);

// Why a file could not be read.
enum class ReadError {
  None,
  Denied,    // the file is there but this user may not read it
  NotAFile,  // a folder, a device, a pipe or a socket: input that may never end
  Missing,   // no such file (nor its folder)
  Failed,    // opening or reading failed otherwise
};

// What a message says of a file that could not be read, after its name and
// ": " ("no such file").
std::string_view ReadErrorText(ReadError why);

// Reads a whole regular file into memory. Anything else is refused as
// NotAFile without waiting for it (a pipe without writer is opened without
// blocking). False when it cannot be opened or read; `error`, when given,
// tells why.
bool ReadFileBytes(const std::u16string& path, std::string& bytes, ReadError* error = nullptr);

// A large file's bytes, read whole, may be given back to the system while
// they are not needed and read again into the same place (views into them
// stay valid). SetAsideBytes is false when it gave nothing back (a file below
// kSetAsideAtLeast, or a system without the means): the bytes are as they
// were. After true their contents are undefined until ReadFileBytesAgain
// puts the file back, which is false (the contents still undefined) when the
// file is no longer the one set aside: another size, modification time or
// file, or unreadable.
inline constexpr size_t kSetAsideAtLeast = size_t{32} << 20;  // below it a second read saves too little
struct FileStamp {
  uint64_t size = 0, device = 0, inode = 0;
  int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
};
bool SetAsideBytes(const std::u16string& path, std::string& bytes, FileStamp& stamp);
bool ReadFileBytesAgain(const std::u16string& path, std::string& bytes, const FileStamp& stamp);
// Hands memory freed inside the process back to the system where its
// allocator keeps it otherwise (a large structure of many small pieces, let
// go); nothing where the allocator does so itself.
void ReturnFreedMemory();

// Why a text file could not be loaded, and where.
struct TextLoadError {
  enum class Cause {
    None,
    Denied,       // the file may not be read
    ReadFailed,   // opening or reading failed otherwise
    BadSequence,  // bytes the encoding cannot decode
    OddUtf16,     // UTF-16 by its mark, but an odd number of bytes
  };
  Cause cause = Cause::None;
  TextEncoding encoding = TextEncoding::Ansi;  // the encoding the mark chose
  // Decoding faults: the line (1-based; CR LF, CR and LF end a line) and the
  // byte within that line (1-based, the mark not counted) where the bytes that
  // cannot be decoded begin, and those bytes (the leftover byte for OddUtf16).
  uint64_t line = 0;
  uint64_t column = 0;
  std::string bytes;
};

// Loads a text file, choosing the encoding by byte-order mark (EF BB BF UTF-8,
// FF FE UTF-16LE, FE FF UTF-16BE; none: ANSI code page). The mark is not part
// of `text`. False when the file cannot be opened, read or decoded; `error`,
// when given, tells why and where.
bool LoadTextFile(const std::u16string& path, std::u16string& text, TextEncoding& encoding,
                  TextLoadError* error = nullptr);

// Reads a text file as LoadTextFile does and hands its text to `consume`
// piece by piece, each piece whole lines (it ends just after a line break,
// the last piece at the end of the text), so that a large file never exists
// as UTF-16 all at once. The whole text is checked before the first piece:
// when it cannot be decoded, nothing is handed on. `consume` returns false
// to stop early; it may take the piece's storage (swap it for a string of
// its own, which is then reused). False when the file cannot be opened, read
// or decoded; `error`, when given, tells why and where.
using TextPieceConsumer = std::function<bool(std::u16string& piece)>;
bool ReadTextFile(const std::u16string& path, TextEncoding& encoding, const TextPieceConsumer& consume,
                  TextLoadError* error = nullptr);
// Why a file could not be written, as far as the user can act on it.
enum class WriteFailure : uint8_t {
  None,      // it was written
  Denied,    // no permission: read-only folder or file, write-protected medium
  DiskFull,  // no space left on the medium (or the user's quota is used up)
  NoFolder,  // the folder it would go in does not exist
  IsFolder,  // the name is that of a folder
  Other,     // anything else: a bad path, an I/O error
};

// The reason in a few English words ("no permission", "its folder does not
// exist"), for the command-line programs' messages.
std::string_view WriteFailureText(WriteFailure why);

// Writes `bytes` to `path` atomically: a temporary file in the same folder is
// written and flushed, then renamed over the target in one step. On failure
// the temporary file is removed and false is returned, with the reason in
// `why` when given; the target is untouched.
bool WriteFileAtomic(const std::u16string& path, const std::string& bytes,
                     WriteFailure* why = nullptr);

// WriteFileAtomic of bytes made piece by piece: `produce` hands each piece,
// in order, to the sink it is given, and the pieces are written as they come
// (a large file need not exist in memory at once). After a failed write the
// sink takes no more; the target changes only when every piece was written
// and flushed.
using ByteSink = std::function<void(std::string_view piece)>;
bool WriteFileAtomic(const std::u16string& path, const std::function<void(const ByteSink& sink)>& produce,
                     WriteFailure* why = nullptr);

// Puts a file that another library wrote (a file of a GDAL dataset) in the
// place of `to`: `from` gets the mode, owner and group of a `to` that exists
// (as far as this process may give them), is flushed to the disk, then
// renamed over `to` in one step, and the folder is synced. False on failure; both names are then as
// they were.
bool ReplaceFileDurably(const std::u16string& from, const std::u16string& to);

// Saves text atomically, as UTF-8 with byte-order mark or in the ANSI code page.
bool SaveTextFile(const std::u16string& path, const std::u16string& text, bool utf8WithBom,
                  WriteFailure* why = nullptr);

// Removes the temporary files that WriteFileAtomic left beside `path` when its
// process was killed between creating and renaming them: only files named
// exactly as its temporaries for `path`, and only those whose writing process
// no longer runs. With `withEndings`, also such names followed by an ending
// (those made from TempNameBeside). Returns how many were removed.
int RemoveStaleTempFiles(const std::u16string& path, bool withEndings = false);

// For a writer whose library names its own files (a dataset of several files,
// a journal beside it): a new name beside `path` (links followed) of the
// pattern of WriteFileAtomic's temporaries, this process's, to which the
// library's files add their endings (".gpkg", ".gpkg-journal", ".shx": a dot,
// then letters, digits, dots, dashes and underscores). RemoveStaleTempFiles(
// path, true) removes them once their writer has ended. Empty for a path that
// has no native form.
std::u16string TempNameBeside(const std::u16string& path);

// The file that writing `path` replaces: where a symbolic link (or a chain of
// them) leads, so that the link stays and its target is edited; a path that
// is no link is itself. Empty for a path that has no native form.
std::u16string LinkTarget(const std::u16string& path);

// ---------------------------------------------------------------------------
// The process, for command-line programs.

// The program's arguments after its name, as UTF-16: from the UTF-8 of argv
// (POSIX) or from the wide command line (Windows, where argv is in the ANSI
// code page). False when an argument is not valid UTF-8.
bool CommandLineArguments(int argc, char** argv, std::vector<std::u16string>& args);
// True when standard error is a terminal (a progress bar is drawn only there).
bool StandardErrorIsTerminal();
// The processors this process may run on (at least 1).
int32_t AvailableProcessors();

// ---------------------------------------------------------------------------
// Keyboard.

// True while the Escape key is held down at the moment of asking. Answered by
// the window back end the program is built with (see SetEscapeKeySource).
bool EscapeKeyDown();
// The window back end installs its live key-state query here; nullptr restores
// the default, which always answers false. Returns the source it replaces, so
// that a program may answer for a while and then put the back end's back.
using EscapeKeySource = bool (*)();
EscapeKeySource SetEscapeKeySource(EscapeKeySource source);

}  // namespace platform
