// One reading pass over the host's exchange file: the field table of the
// current line and the command table that turns a line into settings, reader
// state or an entity record. Internal to reader.cpp and entity_lines.cpp.
#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/read_ahead.h"
#include "exchange/read_fields.h"

class TJGReader {
 public:
  explicit TJGReader(TJGdata& g) : g_(g) {}

  // Reads a text: cuts it into lines and reads each in order. False when a
  // NUL ended the text. A text in several pieces (each of whole lines) is
  // read piece by piece, the next only while this gives true.
  bool ReadAll(std::u16string_view text);
  // Reads a piece already cut into lines and fields (with their numbers),
  // as ReadAll reads its text. False when a NUL ended the text.
  bool ReadSplit(const jwc_read::SplitPiece& piece);
  // Splits one line and applies the first command whose condition holds.
  void Line(std::u16string_view line);

 private:
  using Fields = jwc_read::LineFields;

  // Applies the first command whose condition holds to the split line.
  void Apply();

  std::u16string_view F(int32_t k) const { return fl_[k]; }
  double Num(int32_t k) {
    // A number worked out ahead is the same FieldNumber of the same field.
    if (ahead_ != nullptr && k >= 0 && k < fl_.n && !std::isnan(ahead_[k])) return ahead_[k];
    return jwc_read::FieldNumber(fl_[k], scratch_);
  }
  int32_t Int(int32_t k) { return jwc_read::FieldInteger(fl_[k], scratch_); }
  int32_t IntOf(std::u16string_view s) { return jwc_read::FieldInteger(s, scratch_); }

  // Header and state lines (reader.cpp): headers, layers, attributes,
  // grouping, points.
  bool HeaderLine(std::u16string_view w, int32_t n);
  bool StateLine(std::u16string_view w, int32_t n);
  void LayerName(std::u16string& target);
  void NumberedPoint();
  void NextPointNumber();

  // Entity lines (entity_lines.cpp).
  bool EntityLine(std::u16string_view w, int32_t n);
  void Circle();
  void Arc();
  void Text(int32_t no);
  void Dimension();
  void Point();
  void Marker();
  void Block();
  void Solid(int32_t n);
  template <class S>
  void RoundSolid(std::vector<S>& list, int32_t& counter, int32_t yn);
  void PlainLine();
  void Solid2(double x1, double y1, double x2, double y2);
  void Solid3(double x1, double y1, double x2, double y2, double x3, double y3);
  void FillText(TJwwEntText& t, int32_t no);

  // After an entity: its marks and point number are used up, groups end.
  void EndEntity();

  TJGdata& g_;
  Fields fl_;
  std::u16string scratch_;  // numbers that need Str2Dbl/Str2Int on a string
  const double* ahead_ = nullptr;  // the current line's numbers worked out ahead, if any
};
