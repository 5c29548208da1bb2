// mkdtemp for the Windows build of the tests (see posix_compat.h).
#include "tests/win32/posix_compat.h"

#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

extern "C" char* mkdtemp(char* tmpl) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const size_t n = tmpl != nullptr ? std::strlen(tmpl) : 0;
  if (n < 6 || std::strcmp(tmpl + n - 6, "XXXXXX") != 0) return nullptr;
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = n - 6; i < n; ++i) tmpl[i] = kChars[rd() % (sizeof kChars - 1)];
    std::error_code ec;
    // False (and no error) when the name is taken: try another.
    if (std::filesystem::create_directory(tmpl, ec)) return tmpl;
    if (ec) return nullptr;
  }
  return nullptr;
}
