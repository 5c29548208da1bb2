// Starting another program and waiting for it: the only place of the host
// that calls the operating system for processes. Arguments are passed as an
// argument vector, never through a shell.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

struct ProcessRequest {
  std::vector<std::string> argv;         // argv[0] is the program; without '/' it is looked up on PATH
  std::optional<std::string> stdinText;  // fed on standard input, then closed; none: /dev/null
  bool captureStdout = false;            // else standard output is the host's own
  bool captureStderr = false;            // else standard error is the host's own
  double timeoutSeconds = 0;             // 0: wait as long as it takes
};

struct ProcessResult {
  bool started = false;     // false: the program could not be started (see error)
  bool timedOut = false;    // killed after the timeout
  int exitCode = -1;        // exit status when it exited normally
  int signal = 0;           // the signal that ended it, 0 when it exited
  std::string out, err;     // captured output
  std::string error;        // why it could not be started
  bool Succeeded() const { return started && !timedOut && signal == 0 && exitCode == 0; }
  std::string Describe() const;  // "exit 0", "killed by signal 9", "timed out after ...", ...
};

ProcessResult RunProcess(const ProcessRequest& request);

// True when a display is there for a windowed program (DISPLAY or
// WAYLAND_DISPLAY set).
bool DisplayAvailable();

}  // namespace host
