// What both OS files accept after a temporary file's own name when a library
// names its files from it: an ending such as ".gpkg", ".gpkg-journal" or
// ".shx" (a dot, then letters, digits, dots, dashes and underscores).
#pragma once

#include <cstddef>

namespace platform {

template <class String>
bool IsTempEnding(const String& name, size_t pos) {
  if (pos >= name.size() || name[pos] != '.') return false;
  for (size_t i = pos + 1; i < name.size(); ++i) {
    const auto c = name[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace platform
