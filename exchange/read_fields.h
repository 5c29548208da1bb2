// Line splitting of the host's exchange file, and numbers read from fields.
// Internal to the reader (reader.cpp, entity_lines.cpp) and its tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jwc_read {

// Size of the field table of one line. Fields beyond the 400th are dropped:
// the line keeps its first 400 fields and n never exceeds 400.
inline constexpr int32_t kMaxFields = 400;

// The fields of one line. A field is a view into the line, except the field
// that held a dropped double quote after some characters, which is a view
// into `joined`. The views live as long as the line and this object.
struct LineFields {
  std::array<std::u16string_view, kMaxFields> f{};
  int32_t n = 0;         // field count: index of the last field plus one
  std::u16string joined;  // characters before a dropped quote + rest of the line

  // Field k, empty for every k at or beyond n (and for a negative k).
  std::u16string_view operator[](int32_t k) const {
    return (k >= 0 && k < n && k < kMaxFields) ? f[static_cast<size_t>(k)] : std::u16string_view();
  }
};

// Cuts `line` into fields by the lexical rules of the exchange file:
// - splitting is on at the start; a blank or tab ends a non-empty field;
// - the first double quote switches splitting off and is dropped;
// - the first equals sign is kept and switches splitting off;
// - with splitting off the rest of the line goes to the current field;
// - every other code unit, half-width or not (control characters, lone or
//   paired surrogates, half-width katakana), joins the current field.
// Half-width katakana are taken in every mode, so no character of the line
// is lost. `out` is reused from line to line; only the fields of the new
// line are set, the rest read as empty through operator[].
void SplitLine(std::u16string_view line, LineFields& out);

// Splits the first line of `text`, which ends at CR, LF or NUL (not taken
// into the line) or at the end of the text, and returns its length.
size_t SplitNextLine(std::u16string_view text, LineFields& out);

// A field kept as its place in a text (or in a list of joined fields), so
// that the text may be moved.
struct FieldPlace {
  uint32_t at = 0;      // first code unit in the text, or the index in the joined fields
  uint32_t size = 0;
  bool joined = false;  // the field of a dropped quote after some characters
};
// Where SplitNextLine appends the places of a line's fields: the text they
// count from, the lists, and the line's field count n.
struct FieldPlaces {
  const char16_t* base = nullptr;
  std::vector<FieldPlace>* fields = nullptr;
  std::vector<std::u16string>* joined = nullptr;
  uint32_t count = 0;
};
size_t SplitNextLine(std::u16string_view text, FieldPlaces& out);

// Cuts `text` into lines (they end at CR LF, a lone CR or a lone LF; a final
// break adds no line), splits each line that is not empty into `fields` and
// calls onLine() for it, in order. False when a NUL ended the text.
template <class Out, class OnLine>
bool ForEachLine(std::u16string_view text, Out& fields, OnLine&& onLine) {
  const char16_t* p = text.data();
  const size_t len = text.size();
  size_t pos = 0;
  while (pos < len) {
    const size_t lineLen = SplitNextLine(std::u16string_view(p + pos, len - pos), fields);
    if (lineLen != 0) onLine();
    pos += lineLen;
    if (pos >= len) break;
    if (p[pos] == u'\0') return false;
    pos += (p[pos] == u'\r' && pos + 1 < len && p[pos + 1] == u'\n') ? 2 : 1;
  }
  return true;
}

// Str2Dbl and Str2Int of a field, with the same results and without building
// a string for the common plain forms. `scratch` is reused for the others.
double FieldNumber(std::u16string_view s, std::u16string& scratch);
int32_t FieldInteger(std::u16string_view s, std::u16string& scratch);

}  // namespace jwc_read
