// The groups of an ASCII DXF file: a group-code line, then a value line; LF
// or CR LF line ends, blanks around codes and numbers. The scanner keeps where
// each value's text sits in the file, so a writer can replace exactly those
// bytes and copy every other byte as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace formats::dxf {

struct Group {
  int32_t code = 0;
  std::string_view value;  // the value line without its line end
  uint64_t valueOffset = 0;  // where `value` starts in the file
  uint64_t line = 0;         // 1-based line number of the group-code line
  uint64_t codeOffset = 0;   // where the group-code line starts in the file
};

class GroupScanner {
 public:
  explicit GroupScanner(std::string_view bytes);

  // The next group; false at the end of the bytes or on a damaged group
  // (then error() says why and errorLine() where).
  bool Next(Group& g);
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  const std::string& error() const { return error_; }
  uint64_t errorLine() const { return errorLine_; }
  uint64_t lastLine() const { return line_; }

 private:
  bool ReadLine(std::string_view& text, uint64_t& offset);

  std::string_view bytes_;
  size_t pos_ = 0;
  uint64_t line_ = 0;
  std::string error_;
  uint64_t errorLine_ = 0;
};

// The text of a number inside a value line: without the blanks around it.
std::string_view NumberText(std::string_view value, size_t* lead = nullptr);

// Reads a real or an integer value (blanks around it allowed, a leading '+'
// too); false when the text is no number.
bool ParseReal(std::string_view value, double& out);
bool ParseInt(std::string_view value, int64_t& out);

// The shortest decimal text that reads back as exactly `v`, in plain
// (non-exponent) form with at least one digit after the point ("10.0",
// "0.0000001"); negative zero is written "0.0".
std::string FormatReal(double v);
// The same text appended to `out`.
void AppendReal(double v, std::string& out);

}  // namespace formats::dxf
