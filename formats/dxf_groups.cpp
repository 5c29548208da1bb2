/*
 * Walks the bytes of a DXF text as pairs of lines and converts numbers from and to text.
 * GroupScanner::Next calls ReadLine for the code and again for the value, both calls advancing the
 * shared position and line count. Values are views into the caller's bytes, which must therefore
 * outlive the scanner and its groups. ParseReal and ParseInt turn such a value into a number, and
 * AppendReal writes a real back as text.
 */
#include "formats/dxf_groups.h"

#include <charconv>
#include <cstring>

#include "common/portable.h"

namespace formats::dxf {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

GroupScanner::GroupScanner(std::string_view bytes) : bytes_(bytes) {
  // A UTF-8 byte-order mark before the first group is no part of it.
  if (bytes_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

bool GroupScanner::ReadLine(std::string_view& text, uint64_t& offset) {
  if (pos_ >= bytes_.size()) return false;
  // DXF lines are short: a plain loop finds their ends faster than memchr.
  const size_t size = bytes_.size();
  size_t end = pos_;
  while (end < size && bytes_[end] != '\n') ++end;
  offset = pos_;
  pos_ = end < size ? end + 1 : end;
  if (end > offset && bytes_[end - 1] == '\r') --end;
  text = bytes_.substr(offset, end - offset);
  ++line_;
  return true;
}

bool GroupScanner::Next(Group& g) {
  std::string_view codeText;
  uint64_t codeOffset;
  // Running out of bytes here is the normal end: error_ stays empty, which tells it from a damaged
  // group.
  if (!ReadLine(codeText, codeOffset)) return false;
  g.line = line_;
  g.codeOffset = codeOffset;
  // Group codes are small integers with blanks around them: read by hand,
  // they are a good part of every file.
  int64_t code = 0;
  size_t i = 0, n = codeText.size();
  while (i < n && IsBlank(codeText[i])) ++i;
  while (n > i && IsBlank(codeText[n - 1])) --n;
  const bool negative = i < n && codeText[i] == '-';
  if (negative) ++i;
  // At most six characters keep the sum small; the range test below then refuses a code such as
  // 99999. A blank code line leaves digits false and is refused too.
  bool digits = i < n && n - i <= 6;
  for (; digits && i < n; ++i) {
    const char c = codeText[i];
    digits = c >= '0' && c <= '9';
    code = code * 10 + (c - '0');
  }
  if (negative) code = -code;
  if (!digits || code < -32768 || code > 32767) {
    error_ = "a group code was expected, not \"" + std::string(codeText.substr(0, 40)) + "\"";
    errorLine_ = line_;
    return false;
  }
  g.code = static_cast<int32_t>(code);
  if (!ReadLine(g.value, g.valueOffset)) {
    error_ = "the file ends after a group code, without its value (truncated?)";
    errorLine_ = line_;
    return false;
  }
  return true;
}

std::string_view NumberText(std::string_view value, size_t* lead) {
  size_t b = 0, e = value.size();
  while (b < e && IsBlank(value[b])) ++b;
  while (e > b && IsBlank(value[e - 1])) --e;
  // Added to a group's valueOffset, this gives the file position of the number itself.
  if (lead) *lead = b;
  return value.substr(b, e - b);
}

bool ParseReal(std::string_view value, double& out) {
  std::string_view t = NumberText(value);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  const auto r = k418::FromChars(t.data(), t.data() + t.size(), out);
  // The whole text must be used up, so "1.5x" is no number.
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool ParseInt(std::string_view value, int64_t& out) {
  std::string_view t = NumberText(value);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

void AppendReal(double v, std::string& out) {
  if (v == 0) {
    out += "0.0";
    return;
  }
  char buf[400];
  const auto r = k418::ToCharsFixed(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
  // A whole number without a point gets one here, "10" becoming "10.0". The search ends at r.ptr
  // because the rest of buf is unset.
  if (std::memchr(buf, '.', static_cast<size_t>(r.ptr - buf)) == nullptr) out += ".0";
}

std::string FormatReal(double v) {
  std::string s;
  AppendReal(v, s);
  return s;
}

}  // namespace formats::dxf
