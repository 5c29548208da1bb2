// The process on Windows, for command-line programs: arguments from the wide
// command line, the console, the processors (kept apart from
// platform_win32.cpp so that only programs that ask for them import shell32).
#include <windows.h>
#include <shellapi.h>

#include "platform/platform.h"

namespace platform {

bool CommandLineArguments(int, char**, std::vector<std::u16string>& args) {
  args.clear();
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return false;
  for (int i = 1; i < n; ++i) {
    const std::wstring a(wide[i]);
    args.emplace_back(a.begin(), a.end());
  }
  LocalFree(wide);
  return true;
}

bool StandardErrorIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int32_t AvailableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  int32_t n = 0;
  for (; process; process &= process - 1) ++n;
  return n;
}

}  // namespace platform
