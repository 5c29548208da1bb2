// Loading and saving whole files: the byte-order mark chooses the encoding of
// a text on load; saving writes UTF-8 with a mark or the ANSI code page.
// A loaded text is decoded in pieces of whole lines, so that a large file is
// held as its bytes and one piece of UTF-16 at a time.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "platform/text_decode.h"

namespace platform {

namespace {

const char kUtf8Bom[] = "\xEF\xBB\xBF";

bool HasPrefix(const std::string& bytes, const char* prefix, size_t len) {
  return bytes.size() >= len && bytes.compare(0, len, prefix, len) == 0;
}

// Bytes of text decoded at a time: a piece ends after the first line break
// from here on (and so holds whole lines), or at the end of the text.
constexpr size_t kPieceBytes = size_t{1} << 16;

// The text of a file after its byte-order mark, and how it is encoded.
struct EncodedText {
  std::string_view bytes;
  TextEncoding encoding = TextEncoding::Ansi;

  size_t Unit() const {
    return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE ? 2 : 1;
  }
  // The code unit at byte offset i (a whole unit of this encoding).
  unsigned UnitAt(size_t i) const {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + i;
    if (encoding == TextEncoding::Utf16LE) return p[0] | (p[1] << 8);
    if (encoding == TextEncoding::Utf16BE) return (p[0] << 8) | p[1];
    return p[0];
  }

  // The end of the piece that starts at `pos`: just after the first line
  // break (LF, or CR where no LF follows) at or beyond pos + kPieceBytes,
  // or the end of the text. A line break is a whole code unit in every
  // encoding (in UTF-8 and the code pages no byte of another character
  // looks like it), so no character is cut.
  size_t PieceEnd(size_t pos) const {
    const size_t n = bytes.size();
    if (n - pos <= kPieceBytes) return n;
    const size_t unit = Unit();
    size_t from = pos + kPieceBytes;
    from -= (from - pos) % unit;
    if (unit == 1) {
      const void* lf = std::memchr(bytes.data() + from, '\n', n - from);
      if (lf != nullptr) return static_cast<size_t>(static_cast<const char*>(lf) - bytes.data()) + 1;
      const void* cr = std::memchr(bytes.data() + from, '\r', n - from);
      return cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - bytes.data()) + 1 : n;
    }
    for (size_t i = from; i + 2 <= n; i += 2)
      if (UnitAt(i) == u'\n' || UnitAt(i) == u'\r') return i + 2;
    return n;
  }
};

// The ANSI code page's text of one piece into `out` (replacing it). Lines of
// ASCII bytes (the same characters in every code page) are copied as they
// stand; each run of lines with other bytes goes through the code page's
// conversion in one call. Lines are cut at LF, which is never part of a
// character of another code (the conversion maps characters one by one).
// `fault` is placed within the piece. Without `out` the piece is only
// checked: the ASCII lines need nothing, the others are converted.
bool DecodeAnsiPiece(std::string_view b, std::u16string* out, std::string& scratch,
                     std::u16string& converted, DecodeFault* fault) {
  const size_t n = b.size();
  // A code page gives at most one code unit per byte: room for all.
  if (out != nullptr) out->resize(n);
  size_t w = 0;  // code units written
  auto lineEnd = [&](size_t from) {
    const size_t lf = b.find('\n', from);
    return lf == std::string_view::npos ? n : lf + 1;
  };
  size_t i = 0;
  while (i < n) {
    // The ASCII bytes from here on, widened as they are found.
    const size_t other =
        out != nullptr ? detail::WidenAsciiRun(b, i, out->data() + w) : detail::FindNonAscii(b, i);
    w += other - i;
    if (other == n) break;
    // The line of that byte goes to the conversion from its start, with the
    // lines right after it that hold other bytes too (as many as make about
    // a piece).
    const size_t lf = other == i ? std::string_view::npos : b.rfind('\n', other - 1);
    const size_t start = lf == std::string_view::npos || lf < i ? i : lf + 1;
    w -= other - start;
    size_t end = lineEnd(other);
    while (end < n && end - start < kPieceBytes) {
      const size_t next = lineEnd(end);
      if (detail::FindNonAscii(b.substr(0, next), end) == next) break;
      end = next;
    }
    scratch.assign(b.substr(start, end - start));
    if (!AnsiToUtf16(scratch, converted, fault)) {
      if (fault != nullptr) fault->at += start;
      return false;
    }
    if (out != nullptr) {
      std::copy(converted.begin(), converted.end(), out->begin() + static_cast<ptrdiff_t>(w));
      w += converted.size();
    }
    i = end;
  }
  if (out != nullptr) out->resize(w);
  return true;
}

// Decodes one piece into `out` (replacing it). False when it cannot be decoded.
class PieceDecoder {
 public:
  explicit PieceDecoder(TextEncoding encoding) : encoding_(encoding) {}

  bool Decode(std::string_view b, std::u16string& out, DecodeFault* fault = nullptr) {
    switch (encoding_) {
      case TextEncoding::Utf8: {
        out.resize(b.size());
        const size_t units = detail::DecodeUtf8(b, out.data());
        if (units == SIZE_MAX) return false;
        out.resize(units);
        return true;
      }
      case TextEncoding::Utf16LE:
      case TextEncoding::Utf16BE: {
        const bool big = encoding_ == TextEncoding::Utf16BE;
        const auto* p = reinterpret_cast<const unsigned char*>(b.data());
        out.resize(b.size() / 2);
        for (size_t i = 0; i < out.size(); ++i)
          out[i] = static_cast<char16_t>(big ? (p[2 * i] << 8) | p[2 * i + 1]
                                             : (p[2 * i + 1] << 8) | p[2 * i]);
        return true;
      }
      case TextEncoding::Ansi:
        return DecodeAnsiPiece(b, &out, scratch_, converted_, fault);
    }
    return false;
  }

 private:
  TextEncoding encoding_;
  std::string scratch_;
  std::u16string converted_;
};

// The line and the byte within it of text offset `at` (both 1-based). Lines
// end at CR LF, CR or LF, counted in code units of the text's encoding.
void LocateFault(const EncodedText& t, size_t at, TextLoadError& error) {
  const size_t unit = t.Unit();
  uint64_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i + unit <= at; i += unit) {
    const unsigned c = t.UnitAt(i);
    if (c == '\n' || (c == '\r' && !(i + 2 * unit <= at && t.UnitAt(i + unit) == '\n'))) {
      ++line;
      lineStart = i + unit;
    }
  }
  error.line = line;
  error.column = at - lineStart + 1;
}

// True when the whole text decodes; otherwise `why` tells where it does not.
// UTF-16 code units are always units (unpaired surrogates are kept); only an
// odd byte count cannot be UTF-16.
bool Decodable(const EncodedText& t, TextLoadError& why) {
  DecodeFault fault;
  bool ok = true;
  switch (t.encoding) {
    case TextEncoding::Utf8:
      ok = detail::CheckUtf8(t.bytes, &fault);
      break;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
      if (t.bytes.size() % 2 == 0) return true;
      why.cause = TextLoadError::Cause::OddUtf16;
      LocateFault(t, t.bytes.size() - 1, why);
      why.bytes = std::string(t.bytes.substr(t.bytes.size() - 1));
      return false;
    case TextEncoding::Ansi: {
      std::string scratch;
      std::u16string converted;
      ok = DecodeAnsiPiece(t.bytes, nullptr, scratch, converted, &fault);
      break;
    }
  }
  if (ok) return true;
  why.cause = TextLoadError::Cause::BadSequence;
  LocateFault(t, fault.at, why);
  why.bytes = std::string(t.bytes.substr(fault.at, fault.length));
  return false;
}

}  // namespace

bool ReadTextFile(const std::u16string& path, TextEncoding& encoding, const TextPieceConsumer& consume,
                  TextLoadError* error) {
  TextLoadError why;
  const auto fail = [&] {
    if (error != nullptr) *error = std::move(why);
    return false;
  };
  std::string bytes;
  ReadError readError = ReadError::Failed;
  if (!ReadFileBytes(path, bytes, &readError)) {
    why.cause = readError == ReadError::Denied ? TextLoadError::Cause::Denied : TextLoadError::Cause::ReadFailed;
    return fail();
  }
  EncodedText t;
  size_t start = 0;  // the text's first byte, after the mark
  if (HasPrefix(bytes, kUtf8Bom, 3)) {
    t.encoding = TextEncoding::Utf8;
    start = 3;
  } else if (HasPrefix(bytes, "\xFF\xFE", 2)) {
    t.encoding = TextEncoding::Utf16LE;
    start = 2;
  } else if (HasPrefix(bytes, "\xFE\xFF", 2)) {
    t.encoding = TextEncoding::Utf16BE;
    start = 2;
  }
  why.encoding = t.encoding;
  t.bytes = std::string_view(bytes).substr(start);
  if (!Decodable(t, why)) return fail();
  encoding = t.encoding;
  if (error != nullptr) *error = TextLoadError{};

  PieceDecoder d(t.encoding);
  std::u16string piece;
  for (size_t pos = 0; pos < t.bytes.size();) {
    const size_t end = t.PieceEnd(pos);
    d.Decode(t.bytes.substr(pos, end - pos), piece);  // it decodes: checked above
    if (!consume(piece)) break;
    pos = end;
  }
  return true;
}

bool LoadTextFile(const std::u16string& path, std::u16string& text, TextEncoding& encoding,
                  TextLoadError* error) {
  std::u16string whole;
  TextEncoding enc = TextEncoding::Ansi;
  const auto append = [&](std::u16string_view piece) {
    whole += piece;
    return true;
  };
  if (!ReadTextFile(path, enc, append, error)) return false;
  text = std::move(whole);
  encoding = enc;
  return true;
}

std::string_view ReadErrorText(ReadError why) {
  switch (why) {
    case ReadError::Missing:
      return "no such file";
    case ReadError::Denied:
      return "cannot be read (no permission)";
    case ReadError::NotAFile:
      return "not a file (a folder, a device or a pipe)";
    case ReadError::None:
    case ReadError::Failed:
      break;
  }
  return "cannot be read (a read error)";
}

std::string_view WriteFailureText(WriteFailure why) {
  switch (why) {
    case WriteFailure::Denied:
      return "no permission";
    case WriteFailure::DiskFull:
      return "the disk is full";
    case WriteFailure::NoFolder:
      return "its folder does not exist";
    case WriteFailure::IsFolder:
      return "it is a folder";
    case WriteFailure::None:
    case WriteFailure::Other:
      break;
  }
  return "a name the system refuses, or an input/output error";
}

// The bytes at once: one piece. Each OS file writes the pieces.
bool WriteFileAtomic(const std::u16string& path, const std::string& bytes, WriteFailure* why) {
  return WriteFileAtomic(path, [&](const ByteSink& sink) { sink(bytes); }, why);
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
