// OpenTempFile and ReadTempLine (first cut: reading arrives next).
#include "JwwGaibu.h"

bool TJGdata::OpenTempFile(const std::u16string&) {
  MojiCode = false;
  return false;
}

void TJGdata::ReadTempLine(const std::u16string&) {}
