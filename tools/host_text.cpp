/*
 * Thin wrappers that turn the program's UTF-16 texts, numbers and paths into UTF-8 and back, plus
 * formatting for pictures and XML. File access goes through the platform layer after PathU16 has
 * converted the path.
 */
#include "tools/host_text.h"

#include <charconv>
#include <cmath>

#include "common/MyFunc.h"
#include "platform/platform.h"

namespace host {

std::string U8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

std::u16string U16(const std::string& s) {
  std::u16string out;
  if (!platform::Utf8ToUtf16(s, out)) out.clear();
  return out;
}

std::u16string PathU16(const std::filesystem::path& p) { return U16(p.string()); }

std::string Num(double d) { return U8(Dbl2Str(d)); }

std::string Pt(double x, double y) { return "(" + Num(x) + ", " + Num(y) + ")"; }

// With 2 decimals, 2.5 becomes "2.50" and then "2.5", and -0.001 becomes "-0.00", "-0" and finally
// "0". The test for a point keeps the zeros of a whole number such as "100".
std::string Fixed(double d, int decimals) {
  if (!std::isfinite(d)) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, decimals);
  std::string s(buf, res.ptr);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

std::string XmlEscape(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // The unsigned copy matters: where char is signed, UTF-8 bytes from 0x80 up would compare
        // below 0x20 and be dropped.
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out += c;
    }
  }
  return out;
}

bool ReadFile(const std::filesystem::path& p, std::string& bytes) {
  return platform::ReadFileBytes(PathU16(p), bytes);
}

bool WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  return platform::WriteFileAtomic(PathU16(p), bytes);
}

}  // namespace host
