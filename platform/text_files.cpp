// Loading and saving whole text files: the byte-order mark chooses the
// encoding on load; saving writes UTF-8 with a mark or the ANSI code page.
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

}  // namespace

bool LoadTextFile(const std::u16string& path, std::u16string& text, TextEncoding& encoding) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return false;
  std::u16string decoded;
  bool ok;
  TextEncoding enc;
  if (HasPrefix(bytes, kUtf8Bom, 3)) {
    enc = TextEncoding::Utf8;
    bytes.erase(0, 3);  // in place: large files are not copied
    ok = Utf8ToUtf16(bytes, decoded);
  } else if (HasPrefix(bytes, "\xFF\xFE", 2)) {
    enc = TextEncoding::Utf16LE;
    ok = DecodeUtf16(bytes, 2, false, decoded);
  } else if (HasPrefix(bytes, "\xFE\xFF", 2)) {
    enc = TextEncoding::Utf16BE;
    ok = DecodeUtf16(bytes, 2, true, decoded);
  } else {
    enc = TextEncoding::Ansi;
    ok = AnsiToUtf16(bytes, decoded);
  }
  if (!ok) return false;
  text = std::move(decoded);
  encoding = enc;
  return true;
}

bool SaveTextFile(const std::u16string& path, const std::u16string& text, bool utf8WithBom) {
  if (utf8WithBom) {
    std::string bytes(kUtf8Bom, 3);
    bytes += Utf16ToUtf8(text);
    return WriteFileAtomic(path, bytes);
  }
  return WriteFileAtomic(path, Utf16ToAnsi(text));
}

}  // namespace platform
