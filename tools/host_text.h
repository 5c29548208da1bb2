// Small text helpers of the substitute host: UTF-8 output of the system's
// UTF-16 texts and numbers, fixed-point numbers for pictures, XML escaping.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// UTF-16 -> UTF-8 (through the platform layer's one conversion).
std::string U8(const std::u16string& s);
// UTF-8 -> UTF-16; malformed input gives an empty text.
std::u16string U16(const std::string& s);
// A file-system path as the platform layer's UTF-16 path.
std::u16string PathU16(const std::filesystem::path& p);

// A real number as the exchange file writes it (15 significant digits).
std::string Num(double d);
// A point as "(x, y)" with Num.
std::string Pt(double x, double y);
// A real number with at most `decimals` decimals, trailing zeros dropped,
// locale independent; used for picture coordinates.
std::string Fixed(double d, int decimals);

// Escapes &, <, >, " and ' for XML text and attribute values, and drops the
// characters XML 1.0 does not allow (controls other than tab, CR, LF).
std::string XmlEscape(const std::string& utf8);

// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::filesystem::path& p, std::string& bytes);
// Writes a whole file atomically (platform layer); false on failure.
bool WriteFile(const std::filesystem::path& p, const std::string& bytes);

}  // namespace host
