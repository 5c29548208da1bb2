/*
 * Formats doubles at two precisions, escapes text for HTML and encodes bytes as base64; the
 * helpers share no state, and Point relies on Short for both coordinates.
 */
#include "view/view_text.h"

#include <charconv>
#include <cstdint>

#include "common/portable.h"

namespace view {

std::string Exact(double v) {
  // Negative zero equals 0 as well, so it gives "0" without a sign.
  if (v == 0) return "0";
  char buf[32];
  const auto r = k418::ToChars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string Short(double v) {
  if (v == 0) return "0";
  char buf[40];
  const auto r = k418::ToChars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

std::string Point(double x, double y) { return "(" + Short(x) + ", " + Short(y) + ")"; }

std::string HtmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // One pass over the input, so the & of an entity just written is not escaped again; bytes of
    // multibyte UTF-8 characters pass unchanged.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void AppendBase64(std::string& out, const void* data, size_t bytes) {
  static const char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* p = static_cast<const uint8_t*>(data);
  // Four digits per started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve(out.size() + (bytes + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes; i += 3) {
    const uint32_t v = static_cast<uint32_t>(p[i]) << 16 | static_cast<uint32_t>(p[i + 1]) << 8 | p[i + 2];
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One byte left gives two digits and "==", two give three and "=", with missing bits zero: the
  // single byte 0x4D becomes "TQ==".
  if (i < bytes) {
    uint32_t v = static_cast<uint32_t>(p[i]) << 16;
    if (i + 1 < bytes) v |= static_cast<uint32_t>(p[i + 1]) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
}

}  // namespace view
