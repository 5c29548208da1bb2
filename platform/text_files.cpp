// Loading and saving whole text files: the byte-order mark chooses the
// encoding on load; saving writes UTF-8 with a mark or the ANSI code page.
#include <utility>

#include "platform/platform.h"

namespace platform {

namespace {

const char kUtf8Bom[] = "\xEF\xBB\xBF";

bool HasPrefix(const std::string& bytes, const char* prefix, size_t len) {
  return bytes.size() >= len && bytes.compare(0, len, prefix, len) == 0;
}

// UTF-16 code units from bytes after the mark. Unpaired surrogates are kept
// as they are (the text is a sequence of code units). An odd byte count
// cannot be UTF-16 and fails.
bool DecodeUtf16(const std::string& bytes, size_t start, bool bigEndian, std::u16string& out) {
  const size_t n = bytes.size() - start;
  if (n % 2 != 0) return false;
  out.resize(n / 2);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + start;
  for (size_t i = 0; i < n / 2; ++i) {
    const unsigned hi = bigEndian ? p[2 * i] : p[2 * i + 1];
    const unsigned lo = bigEndian ? p[2 * i + 1] : p[2 * i];
    out[i] = static_cast<char16_t>((hi << 8) | lo);
  }
  return true;
}

// The line and the byte within it of file offset `at` (both 1-based), the
// text starting at `start` (after the mark). Lines end at CR LF, CR or LF,
// counted in code units of `unit` bytes (1, or 2 for UTF-16 of that order).
void LocateFault(const std::string& bytes, size_t start, size_t at, size_t unit, bool bigEndian,
                 TextLoadError& error) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto codeAt = [&](size_t i) -> unsigned {
    if (unit == 1) return p[i];
    return bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
  };
  uint64_t line = 1;
  size_t lineStart = start;
  for (size_t i = start; i + unit <= at; i += unit) {
    const unsigned c = codeAt(i);
    if (c == '\n' || (c == '\r' && !(i + 2 * unit <= at && codeAt(i + unit) == '\n'))) {
      ++line;
      lineStart = i + unit;
    }
  }
  error.line = line;
  error.column = at - lineStart + 1;
}

}  // namespace

bool LoadTextFile(const std::u16string& path, std::u16string& text, TextEncoding& encoding,
                  TextLoadError* error) {
  TextLoadError why;
  std::string bytes;
  ReadError readError = ReadError::Failed;
  if (!ReadFileBytes(path, bytes, &readError)) {
    why.cause = readError == ReadError::Denied ? TextLoadError::Cause::Denied : TextLoadError::Cause::ReadFailed;
    if (error != nullptr) *error = std::move(why);
    return false;
  }
  std::u16string decoded;
  bool ok;
  size_t start = 0;  // the text's first byte, after the mark
  DecodeFault fault;
  if (HasPrefix(bytes, kUtf8Bom, 3)) {
    why.encoding = TextEncoding::Utf8;
    start = 3;
    bytes.erase(0, 3);  // in place: large files are not copied
    ok = Utf8ToUtf16(bytes, decoded, &fault);
    if (!ok) bytes.insert(0, kUtf8Bom, 3);  // only to tell where the fault is
    fault.at += start;
  } else if (HasPrefix(bytes, "\xFF\xFE", 2) || HasPrefix(bytes, "\xFE\xFF", 2)) {
    const bool bigEndian = bytes[0] == '\xFE';
    why.encoding = bigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
    start = 2;
    ok = DecodeUtf16(bytes, start, bigEndian, decoded);
    if (!ok) {
      why.cause = TextLoadError::Cause::OddUtf16;
      LocateFault(bytes, start, bytes.size() - 1, 2, bigEndian, why);
      why.bytes = bytes.substr(bytes.size() - 1);
    }
  } else {
    why.encoding = TextEncoding::Ansi;
    ok = AnsiToUtf16(bytes, decoded, &fault);
  }
  if (!ok) {
    if (why.cause == TextLoadError::Cause::None) {
      why.cause = TextLoadError::Cause::BadSequence;
      LocateFault(bytes, start, fault.at, 1, false, why);
      why.bytes = bytes.substr(fault.at, fault.length);
    }
    if (error != nullptr) *error = std::move(why);
    return false;
  }
  text = std::move(decoded);
  encoding = why.encoding;
  if (error != nullptr) *error = TextLoadError{};
  return true;
}

bool SaveTextFile(const std::u16string& path, const std::u16string& text, bool utf8WithBom,
                  WriteFailure* why) {
  if (utf8WithBom) {
    std::string bytes(kUtf8Bom, 3);
    bytes += Utf16ToUtf8(text);
    return WriteFileAtomic(path, bytes, why);
  }
  return WriteFileAtomic(path, Utf16ToAnsi(text), why);
}

}  // namespace platform
