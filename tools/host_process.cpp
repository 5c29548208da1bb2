/*
 * Starts a child program with posix_spawn, feeds it text and collects its output until it has
 * ended and the captured pipes are closed, or a timeout passes. RunProcess does the work in one
 * loop that polls the pipes and checks the child without blocking. A descriptor of -1 means closed
 * throughout, so CloseFd can be called repeatedly and the loop can tell what is still open.
 * SIGPIPE handling is changed for the whole process while the loop runs and put back afterwards.
 */
#include "tools/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace host {
namespace {

// How often the wait loop looks at the child when nothing else happens.
constexpr int kPollIntervalMs = 50;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

// The order of the tests matters: a child stopped by the timeout also carries signal 9 from
// SIGKILL, so timedOut must be asked before signal.
std::string ProcessResult::Describe() const {
  if (!started) return "could not be started: " + error;
  if (timedOut) return "timed out and was stopped";
  if (signal != 0) return "ended by signal " + std::to_string(signal);
  return "exit " + std::to_string(exitCode);
}

ProcessResult RunProcess(const ProcessRequest& request) {
  ProcessResult res;
  if (request.argv.empty()) {
    res.error = "no program";
    return res;
  }
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  // The message is built before the pipes are closed, because close may overwrite errno. Pipes not
  // yet created hold -1 and are skipped.
  auto fail = [&](const char* what) {
    res.error = std::string(what) + ": " + std::strerror(errno);
    for (int* p : {inPipe, outPipe, errPipe}) {
      CloseFd(p[0]);
      CloseFd(p[1]);
    }
    return res;
  };
  // Without O_CLOEXEC the child would keep its own copy of the write end of its input and never
  // see end of file. The dup2 copies made for the child do not carry the flag.
  if (request.stdinText && pipe2(inPipe, O_CLOEXEC) != 0) return fail("pipe");
  if (request.captureStdout && pipe2(outPipe, O_CLOEXEC) != 0) return fail("pipe");
  if (request.captureStderr && pipe2(errPipe, O_CLOEXEC) != 0) return fail("pipe");

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (request.stdinText)
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (request.captureStdout) posix_spawn_file_actions_adddup2(&fa, outPipe[1], STDOUT_FILENO);
  if (request.captureStderr) posix_spawn_file_actions_adddup2(&fa, errPipe[1], STDERR_FILENO);

  std::vector<char*> argv;
  for (const std::string& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const bool onPath = request.argv[0].find('/') == std::string::npos;
  const int rc = onPath ? posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ)
                        : posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    // posix_spawn returns its error code instead of setting errno, while fail reads errno.
    errno = rc;
    return fail(request.argv[0].c_str());
  }
  res.started = true;
  // The host must drop the child's ends: while it held a write end itself, read would never report
  // end of file.
  CloseFd(inPipe[0]);
  CloseFd(outPipe[1]);
  CloseFd(errPipe[1]);

  // Feed the input while reading the output, so that neither side blocks.
  std::string input = request.stdinText.value_or("");
  size_t written = 0;
  // POLLOUT promises only some room, so a blocking write of a large input could still hang the
  // loop.
  if (inPipe[1] >= 0) fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
  if (inPipe[1] >= 0 && input.empty()) CloseFd(inPipe[1]);

  // A child that stops reading must not kill the host with SIGPIPE.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  // Set after the spawn, because an ignored signal stays ignored across exec and the child would
  // inherit it.
  sigaction(SIGPIPE, &ignore, &previous);

  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(request.timeoutSeconds * 1000));
  int status = 0;
  bool exited = false;
  while (true) {
    std::vector<pollfd> fds;
    if (inPipe[1] >= 0) fds.push_back({inPipe[1], POLLOUT, 0});
    if (outPipe[0] >= 0) fds.push_back({outPipe[0], POLLIN, 0});
    if (errPipe[0] >= 0) fds.push_back({errPipe[0], POLLIN, 0});
    if (fds.empty() && exited) break;
    poll(fds.data(), fds.size(), kPollIntervalMs);
    for (const pollfd& p : fds) {
      // A hang-up or error also sets revents, so the read or write below meets it and closes the
      // descriptor.
      if (p.revents == 0) continue;
      if (p.fd == inPipe[1]) {
        const ssize_t n = write(inPipe[1], input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        // On a real error such as EPIPE the rest of the input is given up by marking it written,
        // which closes the pipe on the next line.
        if (n < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
        if (written >= input.size()) CloseFd(inPipe[1]);
        continue;
      }
      char buf[65536];
      const ssize_t n = read(p.fd, buf, sizeof buf);
      std::string& sink = p.fd == outPipe[0] ? res.out : res.err;
      if (n > 0) {
        sink.append(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        if (p.fd == outPipe[0]) CloseFd(outPipe[0]);
        else CloseFd(errPipe[0]);
      }
    }
    if (!exited) {
      const pid_t w = waitpid(pid, &status, WNOHANG);
      if (w == pid) {
        exited = true;
        CloseFd(inPipe[1]);
      }
    }
    if (exited && outPipe[0] < 0 && errPipe[0] < 0) break;
    // This also ends the wait when the child has exited but another process still holds an output
    // pipe; timedOut then stays false.
    if (request.timeoutSeconds > 0 && std::chrono::steady_clock::now() > deadline) {
      if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        exited = true;
        res.timedOut = true;
      }
      CloseFd(inPipe[1]);
      CloseFd(outPipe[0]);
      CloseFd(errPipe[0]);
      break;
    }
  }
  sigaction(SIGPIPE, &previous, nullptr);
  if (WIFEXITED(status)) res.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) res.signal = WTERMSIG(status);
  return res;
}

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace host
