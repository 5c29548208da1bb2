/*
 * Checks pictures and text that tests have produced: one pass over XML text, a look at the fixed
 * header fields of a PNG, and a count of substrings. The XML pass moves one index from markup to
 * markup, holds the names of open elements on a stack and returns a message at the first problem
 * it meets. The functions share no state, so they can be called in any order.
 */
#include "tests/tools/host_test_util.h"

#include <string>
#include <vector>

namespace hosttest {

std::string XmlProblem(const std::string& t) {
  std::vector<std::string> open;
  size_t i = 0, roots = 0;
  auto at = [&](const char* s) { return t.compare(i, std::char_traits<char>::length(s), s) == 0; };
  // Checks the character data from `i` up to `end`. A semicolon past `end` belongs to later text:
  // in "a &amp<b>;" `end` is 6 and the semicolon is at 9, so the result is "bad entity at 2".
  auto text = [&](size_t end) -> std::string {
    for (size_t k = i; k < end; ++k) {
      if (t[k] == '<') return "stray '<' at " + std::to_string(k);
      if (t[k] == '&') {
        const size_t semi = t.find(';', k);
        if (semi == std::string::npos || semi > end) return "bad entity at " + std::to_string(k);
        const std::string ent = t.substr(k + 1, semi - k - 1);
        if (ent != "amp" && ent != "lt" && ent != "gt" && ent != "quot" && ent != "apos" &&
            !(ent.size() > 1 && ent[0] == '#'))
          return "unknown entity &" + ent + ";";
      }
    }
    return "";
  };
  while (i < t.size()) {
    const size_t lt = t.find('<', i);
    const size_t end = lt == std::string::npos ? t.size() : lt;
    if (std::string p = text(end); !p.empty()) return p;
    // White space is allowed around the root: the search then gives npos or a position at or after
    // `end`, neither of which is less than `end`.
    if (open.empty() && t.find_first_not_of(" \t\r\n", i) < end) return "text outside the root";
    if (lt == std::string::npos) break;
    i = lt;
    if (at("<?")) {
      const size_t q = t.find("?>", i);
      if (q == std::string::npos) return "unclosed processing instruction";
      i = q + 2;
    } else if (at("<!--")) {
      const size_t q = t.find("-->", i);
      if (q == std::string::npos) return "unclosed comment";
      i = q + 3;
    } else if (at("</")) {
      const size_t gt = t.find('>', i);
      if (gt == std::string::npos) return "unclosed end tag";
      const std::string name = t.substr(i + 2, gt - i - 2);
      if (open.empty() || open.back() != name) return "end tag </" + name + "> does not match";
      open.pop_back();
      i = gt + 1;
    } else {
      size_t k = i + 1;
      while (k < t.size() && !std::isspace(static_cast<unsigned char>(t[k])) && t[k] != '>' &&
             t[k] != '/')
        ++k;
      const std::string name = t.substr(i + 1, k - i - 1);
      if (name.empty()) return "empty tag name at " + std::to_string(i);
      // Attributes: name="value" or name='value', values without '<'.
      while (true) {
        while (k < t.size() && std::isspace(static_cast<unsigned char>(t[k]))) ++k;
        if (k >= t.size()) return "unclosed tag <" + name;
        if (t[k] == '>' || (t[k] == '/' && k + 1 < t.size() && t[k + 1] == '>')) break;
        // In <a b="1"/> `k` is 3, `eq` 4 and `close` 7, so `k` moves on to 8, the slash that ends
        // the loop.
        const size_t eq = t.find('=', k);
        if (eq == std::string::npos || eq + 1 >= t.size()) return "bad attribute in <" + name;
        const char q = t[eq + 1];
        if (q != '"' && q != '\'') return "unquoted attribute in <" + name;
        const size_t close = t.find(q, eq + 2);
        if (close == std::string::npos) return "unclosed attribute in <" + name;
        const std::string value = t.substr(eq + 2, close - eq - 2);
        if (value.find('<') != std::string::npos) return "'<' in an attribute of <" + name;
        k = close + 1;
      }
      // Counted while the stack is still empty, before the push, so <a/><b/> gives 2 roots and
      // fails at the end.
      if (open.empty()) ++roots;
      // The loop above leaves `k` at '>' or at a '/' with '>' after it, so a slash here means an
      // element without content, which is not pushed.
      if (t[k] == '/') {
        i = k + 2;
      } else {
        open.push_back(name);
        i = k + 1;
      }
    }
  }
  if (!open.empty()) return "unclosed element <" + open.back() + ">";
  if (roots != 1) return "not exactly one root element";
  return "";
}

bool PngSize(const std::string& b, uint32_t& width, uint32_t& height) {
  static const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
  // 24 bytes reach the end of the height: 8 of signature, 4 of chunk length, 4 of type, 4 of
  // width, 4 of height. The length is tested first, and on false the outputs stay untouched.
  if (b.size() < 24 || b.compare(0, 8, kSignature) != 0 || b.compare(12, 4, "IHDR") != 0)
    return false;
  // Big-endian, as PNG stores numbers: 00 00 01 2C gives 300. Without the cast to unsigned char, a
  // byte from 0x80 up could be sign-extended and spoil the higher bits.
  auto be32 = [&b](size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
  };
  width = be32(16);
  height = be32(20);
  return true;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search goes on behind each match, so matches do not overlap: "aa" is found once in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

}  // namespace hosttest
