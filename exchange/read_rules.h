// One reading pass over the host's exchange file: the field table of the
// current line and the command table that turns a line into settings, reader
// state or an entity record. Internal to reader.cpp and entity_lines.cpp.
#pragma once

#include <cmath>
#include <cstdint>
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

  // Applies the first command of the command table (reader.cpp) that takes
  // the split line; a line of four other fields is a plain line.
  void Apply();

  std::u16string_view F(int32_t k) const { return fl_[k]; }
  double Num(int32_t k) {
    // A number worked out ahead is the same FieldNumber of the same field.
    if (ahead_ != nullptr && k >= 0 && k < fl_.n && !std::isnan(ahead_[k])) return ahead_[k];
    return jwc_read::FieldNumber(fl_[k], scratch_);
  }
  int32_t Int(int32_t k) { return jwc_read::FieldInteger(fl_[k], scratch_); }
  int32_t IntOf(std::u16string_view s) { return jwc_read::FieldInteger(s, scratch_); }

  // One row of the command table: field 0 is matched against `word`, the
  // line's field count must lie in [minFields, maxFields], and then
  // `apply(arg)` reads the line.
  enum class Match : uint8_t {
    Equal,     // field 0 is the word
    Prefix,    // field 0 begins with the word
    TextWord,  // field 0 is one of kTextWords; arg is its text code
  };
  struct Command {
    std::u16string_view word;
    Match match;
    int32_t minFields, maxFields;
    void (TJGReader::*apply)(int32_t arg);
    int32_t arg;
  };
  static const Command* FindCommand(std::u16string_view w, int32_t n, int32_t& arg);

  // Header lines (reader.cpp): the drawing's settings.
  void AxisAngle(int32_t);
  void LayerGroupScales(int32_t);
  void SheetSize(int32_t);
  void TextKindValues(int32_t which);
  void PaperUnits(int32_t);
  void Area(int32_t);
  void RgbTable(int32_t);

  // State lines (reader.cpp): what the following entities take.
  void LayerGroupName(int32_t);
  void LayerNameLine(int32_t);
  void SetLayerGroup(int32_t);
  void SetLayer(int32_t);
  void SetPenColour(int32_t);
  void SetLineType(int32_t);
  void SetLineWidth(int32_t);
  void SetFont(int32_t);
  void SetTextKind(int32_t);
  void SetTextValue(int32_t);
  void SetMark(int32_t bit);
  void SetPointColour(int32_t);
  void PolylineStart(int32_t);
  void DimensionStart(int32_t);
  void GroupsEnd(int32_t);
  void NumberedPoint(int32_t);
  void NextPointNumber(int32_t);
  void LayerName(std::u16string& target);

  // Entity lines (entity_lines.cpp).
  void Circle(int32_t);
  void Arc(int32_t);
  void TextLine(int32_t code);
  void Text(int32_t code);
  void Dimension();
  void Point(int32_t);
  void Marker(int32_t);
  void Block(int32_t);
  void Solid(int32_t);
  template <class Kind>
  void RoundSolid(int32_t);
  void PlainLine();
  void Solid2(double x1, double y1, double x2, double y2);
  void Solid3(double x1, double y1, double x2, double y2, double x3, double y3);
  void FillText(TJwwEntText& t, int32_t no);
  // A new record of the kind with its index entry and the working attributes.
  template <class Kind>
  typename Kind::Record& Add();

  // After an entity: its marks and point number are used up, groups end.
  void EndEntity();

  TJGdata& g_;
  Fields fl_;
  std::u16string scratch_;  // numbers that need Str2Dbl/Str2Int on a string
  const double* ahead_ = nullptr;  // the current line's numbers worked out ahead, if any
};
