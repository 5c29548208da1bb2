// Code page 932 from the committed table of the Windows conversions
// (cp932_table.inc). The table is data, not derived from any other
// converter, so that a file reads and a reply writes to the same bytes as
// on Windows: 0x80 is U+0080, U+00A5 and the other best-fit-only characters
// become the default character, U+F8F0-U+F8F3 write A0, FD, FE, FF.
#include "platform/codepage932.h"

#include <array>
#include <cstdint>
#include <utility>

namespace platform::cp932 {
namespace {

// Table values that are no code unit (code page 932 decodes to neither).
constexpr uint16_t kLead = 0xFFFF;     // kSingle: a lead byte, see kPair
constexpr uint16_t kInvalid = 0xFFFE;  // no character

#include "platform/cp932_table.inc"

// The code page's default character, written for what it cannot represent.
constexpr char kDefaultChar = '?';
// Encoding table value of a code unit without a mapping (no lead byte is 0xFF).
constexpr uint16_t kUnmapped = 0xFFFF;

// kPair's row of each lead byte, -1 for other bytes.
constexpr std::array<int16_t, 256> kLeadRow = [] {
  std::array<int16_t, 256> row{};
  row.fill(-1);
  for (size_t i = 0; i < sizeof kLeadBytes; ++i) row[kLeadBytes[i]] = static_cast<int16_t>(i);
  return row;
}();

// The encoding of every BMP code unit: a single byte (below 0x100), lead and
// trail byte (lead * 256 + trail), or kUnmapped. Each code unit takes its
// first decoding in byte order unless kEncodeChoice says otherwise.
struct EncodeTable {
  std::array<uint16_t, 0x10000> bytes;
  EncodeTable() {
    bytes.fill(kUnmapped);
    for (int b = 0; b < 256; ++b) {
      const uint16_t u = kSingle[b];
      if (u < kInvalid && bytes[u] == kUnmapped) bytes[u] = static_cast<uint16_t>(b);
    }
    for (size_t i = 0; i < sizeof kLeadBytes; ++i) {
      for (int t = 0; t < 256; ++t) {
        const uint16_t u = kPair[i][t];
        if (u < kInvalid && bytes[u] == kUnmapped) bytes[u] = static_cast<uint16_t>(kLeadBytes[i] << 8 | t);
      }
    }
    for (const EncodeChoice& c : kEncodeChoice) {
      if (c.bytes == nullptr) continue;
      const auto* b = reinterpret_cast<const unsigned char*>(c.bytes);
      bytes[c.unit] = b[0] == 0 ? kUnmapped : b[1] == 0 ? b[0] : static_cast<uint16_t>(b[0] << 8 | b[1]);
    }
  }
};

const EncodeTable& Encoding() {
  static const EncodeTable table;
  return table;
}

}  // namespace

bool Decode(const std::string& bytes, std::u16string& out, DecodeFault* fault) {
  const size_t n = bytes.size();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::u16string text(n, u'\0');  // never more code units than bytes
  size_t w = 0;
  for (size_t i = 0; i < n;) {
    const uint16_t u = kSingle[p[i]];
    if (u < kInvalid) {
      text[w++] = u;
      ++i;
      continue;
    }
    if (u == kLead && i + 1 < n) {
      const uint16_t v = kPair[kLeadRow[p[i]]][p[i + 1]];
      if (v < kInvalid) {
        text[w++] = v;
        i += 2;
        continue;
      }
    }
    if (fault != nullptr) *fault = {i, u == kLead && i + 1 < n ? size_t{2} : size_t{1}};
    return false;
  }
  text.resize(w);
  out = std::move(text);
  return true;
}

std::string Encode(const std::u16string& text) {
  const EncodeTable& table = Encoding();
  std::string out(text.size() * 2, '\0');
  size_t w = 0;
  for (const char16_t c : text) {
    const uint16_t v = table.bytes[c];
    if (v == kUnmapped) {
      out[w++] = kDefaultChar;
    } else if (v < 0x100) {
      out[w++] = static_cast<char>(v);
    } else {
      out[w++] = static_cast<char>(v >> 8);
      out[w++] = static_cast<char>(v & 0xFF);
    }
  }
  out.resize(w);
  return out;
}

}  // namespace platform::cp932
