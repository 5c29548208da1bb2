// The process on POSIX systems, for command-line programs: arguments, the
// terminal, the processors (kept apart from platform_posix.cpp so that only
// programs that ask for them link them).
#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include "platform/platform.h"

namespace platform {

bool CommandLineArguments(int argc, char** argv, std::vector<std::u16string>& args) {
  args.clear();
  for (int i = 1; i < argc; ++i) {
    std::u16string a;
    if (!Utf8ToUtf16(argv[i], a)) return false;
    args.push_back(std::move(a));
  }
  return true;
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int32_t AvailableProcessors() {
#if defined(__EMSCRIPTEN__)
  return 1;  // the page's WebAssembly build runs on one thread, without threads
#else
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int32_t>(n) : 1;
#endif
}

}  // namespace platform
