// k418-stress: the tool under hostile input and under kills, as a test stage
// (scripts/stages/35-stress.sh) rather than a unit test: it runs the real
// k418-headless many times and measures time and memory of each run.
//
//   k418-stress hostile CORPUS_DIR   every CORPUS_DIR/*.txt and the generated
//                                    large cases: each must end within
//                                    kCaseSeconds with a reply or a
//                                    documented message (no lines, or an
//                                    unreadable file), its peak memory
//                                    below kRssPerByte times the file size
//   k418-stress kills N              N runs on a drawing with a 5 MB reply,
//                                    each killed at a random moment of its
//                                    write-back: the host's file is the old
//                                    or the complete new one (its mode kept),
//                                    and the next start removes every
//                                    temporary file left
//   k418-stress corner CORPUS_DIR    k418-corner on every case of the tables
//                                    CORPUS_DIR/*.tsv and on the cases made
//                                    here (inputs that never end, out of
//                                    memory, modes and links, leftovers of
//                                    killed runs): each must end within
//                                    kCaseSeconds with its exit code and
//                                    first line, its peak memory below
//                                    kRssPerByte times the input's size plus
//                                    kCornerFixedMB above a run on a tiny
//                                    drawing
//
// A table row of CORPUS_DIR/*.tsv is one case, three fields split by tabs:
//   FILE  EXIT  FIRST-LINE
// FILE is a file of CORPUS_DIR, run as `k418-corner --length 1 --dry-run
// FILE`; EXIT its exit code; FIRST-LINE the first line it prints (standard
// output, then standard error), the file's path written @FILE@. Lines that
// start with # and empty lines are comments.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Each hostile case must end within this many seconds ...
constexpr double kCaseSeconds = 10;
// ... and its peak resident memory, above that of a run on an empty
// selection, stay below this many bytes per byte of the host's file.
constexpr double kRssPerByte = 40;
// Files from this size on are held to that bound (below it the program's own
// memory outweighs what any file adds).
constexpr size_t kRssFromBytes = 64 << 10;
// A run that has not ended by then is killed and counts as hanging.
constexpr int kHangSeconds = 60;

const char kExchange[] = "JWC_TEMP.TXT";
const char kSettingsName[] = "k418-headless.dat";
const char kBom[] = "\xEF\xBB\xBF";
const char kNoLines[] = "message 線データが選択されていません\n";
// The start of the message for an exchange file that cannot be read.
const char kUnreadable[] = "message JWC_TEMP.TXT を読み込めません：";
const char kFinal[] = "status 処理線データ数：";

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A folder of its own for the program, with its standard streams beside it.
class Folder {
 public:
  explicit Folder(const fs::path& program) {
    std::string tmpl = (fs::temp_directory_path() / "k418-stress-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::exit(2);
    }
    root_ = tmpl;
    dir_ = root_ / "tool";
    fs::create_directory(dir_);
    exe_ = dir_ / "k418-headless";
    std::error_code ec;
    fs::create_hard_link(program, exe_, ec);
    if (ec) fs::copy_file(program, exe_);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const fs::path& Dir() const { return dir_; }
  const fs::path& Exe() const { return exe_; }
  fs::path Stream(const char* name) const { return root_ / name; }

  // Names in the tool's folder besides the program.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path() != exe_) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path root_, dir_, exe_;
};

struct RunResult {
  int status = -1;        // exit status, 128 + signal when killed
  double seconds = 0;     // wall time
  long peakRssKb = 0;     // peak resident set of the program
  std::string display;    // its standard output
};

// Waits for the child `pid`, started at `start`: its exit status (128 +
// signal when killed), wall time and peak resident set.
void WaitFor(pid_t pid, Clock::time_point start, int& status, double& seconds, long& peakRssKb) {
  int raw = 0;
  rusage usage{};
  ::wait4(pid, &raw, 0, &usage);
  seconds = std::chrono::duration<double>(Clock::now() - start).count();
  peakRssKb = usage.ru_maxrss;
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Runs the program to its end with `input` as standard input and its
// standard output in a file.
RunResult RunProgram(const Folder& f, const std::string& input) {
  WriteBytes(f.Stream("stdin.txt"), input);
  // The child is a copy of this process until it starts the program, and its
  // peak memory counts that copy: give back what the last case used first.
  ::malloc_trim(0);
  RunResult r;
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(f.Stream("stdin.txt").c_str(), O_RDONLY);
    const int out = ::open(f.Stream("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::alarm(kHangSeconds);  // a hang ends as SIGALRM
    ::execl(f.Exe().c_str(), f.Exe().c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  WaitFor(pid, start, r.status, r.seconds, r.peakRssKb);
  r.display = ReadBytes(f.Stream("stdout.txt"));
  return r;
}

// ---------------------------------------------------------------------------
// Hostile input.

// A case makes its bytes when it runs: the large ones are not all held at once,
// and the runner stays small, so that the program it starts (a copy of it
// until exec) is measured alone.
struct Case {
  std::string name;
  std::function<std::string()> bytes;
};

const std::string kSquare = "lg0\r\nly0\r\nlc1\r\nlt1\r\n0.5 0 9.5 0\r\n10 0.5 10 9.5\r\n9.5 10 0.5 10\r\n0 9.5 0 0.5\r\n";

std::string Repeat(const std::string& unit, size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// The large cases, made here rather than kept in the repository.
std::vector<Case> GeneratedCases() {
  constexpr size_t kTenMB = 10u << 20;
  std::vector<Case> cases;
  cases.push_back({"line-10MB-digits", [] { return kSquare + std::string(kTenMB, '7') + "\r\n"; }});
  cases.push_back({"line-10MB-blanks-in-a-line-entity",
                   [] { return kSquare + "11" + std::string(kTenMB, ' ') + "0 12 0\r\n"; }});
  cases.push_back({"line-10MB-text-utf8", [] {
                     return std::string(kBom) + kSquare + "ch 0 0 1 0 \"" + Repeat("文字", kTenMB / 6) + "\r\n";
                   }});
  cases.push_back({"line-10MB-quotes", [] { return kSquare + "ch 1 1 1 0 \"" + std::string(kTenMB, '"') + "\r\n"; }});
  cases.push_back({"fields-10k-per-line", [] {
                     std::string line;
                     for (int k = 0; k < 10000; ++k) line += std::to_string(k % 97) + " ";
                     return kSquare + Repeat("ci " + line + "\r\n", 200) + Repeat("sl " + line + "\r\n", 200) +
                            Repeat(line + "\r\n", 200);
                   }});
  cases.push_back({"separators-1M-blanks", [] {
                     return kSquare + "ci" + std::string(1000000, ' ') + "5" + std::string(1000000, '\t') + "5 " +
                            std::string(1000000, ' ') + "2\r\n";
                   }});
  cases.push_back({"separators-1M-line-breaks", [] {
                     return Repeat("\r\n", 1000000) + kSquare + Repeat("\r", 1000000) + Repeat("\n", 1000000) +
                            "20 20 30 30\r\n";
                   }});
  cases.push_back({"separators-1M-blank-lines", [] { return kSquare + Repeat(" \t \r\n", 1000000); }});
  cases.push_back({"polylines-100k-nested", [] { return Repeat("pl\r\n", 100000) + kSquare + Repeat("#\r\n", 100000); }});
  // 200,000 lines on top of each other, as polylines without their end.
  cases.push_back({"lines-200k-coinciding-polylines-unterminated",
                   [] { return kSquare + Repeat("pl\r\n0 0 1 0\r\n1 0 1 1\r\n", 100000); }});
  // Every polyline in a place of its own.
  cases.push_back({"polylines-100k-unterminated", [] {
                     std::string out = kSquare;
                     char line[128];
                     for (int i = 0; i < 100000; ++i) {
                       const int x = (i % 300) * 3, y = (i / 300) * 3;
                       std::snprintf(line, sizeof line, "pl\r\n%d %d %d %d\r\n%d %d %d %d\r\n", x, y, x + 1, y,
                                     x + 1, y, x + 1, y + 1);
                       out += line;
                     }
                     return out;
                   }});
  cases.push_back({"state-lines-1M",
                   [] { return kSquare + Repeat("z1\r\nz3\r\nlgf\r\nly9\r\nlc10 16777215\r\n", 200000); }});
  // A NUL ends the text: what follows it is never read.
  cases.push_back({"nul-after-the-lines",
                   [] { return kSquare + std::string("\0", 1) + Repeat("0 0 1 1\r\n", 1000000); }});
  return cases;
}

std::vector<Case> CorpusCases(const fs::path& dir) {
  std::vector<Case> cases;
  for (const auto& e : fs::directory_iterator(dir)) {
    const fs::path file = e.path();
    if (file.extension() == ".txt") cases.push_back({file.stem().string(), [file] { return ReadBytes(file); }});
  }
  std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
  return cases;
}

int Hostile(const fs::path& program, const fs::path& corpus) {
  // What an empty selection costs: the program's own memory.
  long baseKb = 0;
  {
    Folder f(program);
    baseKb = RunProgram(f, "type 1\nok\n").peakRssKb;
  }
  std::vector<Case> cases = CorpusCases(corpus);
  for (Case& c : GeneratedCases()) cases.push_back(std::move(c));
  std::printf("%-44s %10s %8s %9s %8s  %s\n", "case", "bytes", "seconds", "peak MB", "x size", "outcome");
  int failed = 0;
  for (const Case& c : cases) {
    Folder f(program);
    size_t size = 0;
    {
      const std::string bytes = c.bytes();
      size = bytes.size();
      WriteBytes(f.Dir() / kExchange, bytes);
      WriteBytes(f.Stream("host.txt"), bytes);
    }
    const RunResult r = RunProgram(f, "type 1\nok\n");
    const double perByte = size == 0 ? 0 : (r.peakRssKb - baseKb) * 1024.0 / static_cast<double>(size);
    std::string outcome, fault;
    const bool replied = r.display.find(kFinal) != std::string::npos;
    if (r.status != 0) {
      fault = "exit status " + std::to_string(r.status);
    } else if (r.display.size() < 7 || r.display.compare(r.display.size() - 7, 7, "closed\n") != 0) {
      fault = "did not close";
    } else if (replied) {
      outcome = "reply";
      const std::string start = ReadBytes(f.Dir() / kExchange).substr(0, 7);
      if (!StartsWith(start, "hd\r\n") && !StartsWith(start, std::string(kBom) + "hd\r\n")) fault = "no \"hd\" reply";
    } else if (r.display.find(kNoLines) != std::string::npos || r.display.find(kUnreadable) != std::string::npos) {
      outcome = r.display.find(kNoLines) != std::string::npos ? "message: no lines" : "message: unreadable";
      if (ReadBytes(f.Dir() / kExchange) != ReadBytes(f.Stream("host.txt"))) fault = "host's file changed";
    } else {
      fault = "neither reply nor message";
    }
      if (fault.empty() && f.Files() != std::vector<std::string>{kExchange, kSettingsName}) fault = "files left behind";
    if (fault.empty() && r.seconds > kCaseSeconds) fault = "too slow";
    if (fault.empty() && size >= kRssFromBytes && perByte > kRssPerByte) fault = "too much memory";
    std::printf("%-44s %10zu %8.2f %9.1f %8.1f  %s%s\n", c.name.c_str(), size, r.seconds,
                r.peakRssKb / 1024.0, perByte, fault.empty() ? outcome.c_str() : "FAILED: ", fault.c_str());
    if (!fault.empty()) {
      ++failed;
      std::fprintf(stderr, "%s: %s\n%.2000s\n", c.name.c_str(), fault.c_str(), r.display.c_str());
    }
  }
  std::printf("hostile input: %zu cases, %d failed (empty selection: %.1f MB peak)\n", cases.size(), failed,
              baseKb / 1024.0);
  return failed == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Kills during the write-back.

// The square and many texts: the batch is quick (texts are no partners),
// and the reply is about as large as the drawing.
std::string TextsDrawing(int count) {
  std::string out = kSquare;
  char line[160];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "ch %d %d 1 0 \"text number %d of the drawing\r\n", (i % 1000) * 7,
                  (i / 1000) * 3, i);
    out += line;
  }
  return out;
}

// Starts the program reading `input`; its standard output is a pipe.
pid_t Spawn(const Folder& f, const std::string& input, int& outFd) {
  WriteBytes(f.Stream("stdin.txt"), input);
  int p[2];
  if (::pipe(p) != 0) std::exit(2);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(f.Stream("stdin.txt").c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::dup2(p[1], 1);
    ::close(p[0]);
    ::close(p[1]);
    ::execl(f.Exe().c_str(), f.Exe().c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(p[1]);
  outFd = p[0];
  return pid;
}

// Reads the output until it holds `text`; false at its end.
bool ReadUntil(int fd, std::string& seen, const std::string& text) {
  char chunk[4096];
  while (seen.find(text) == std::string::npos) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) return false;
    seen.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

int Kills(const fs::path& program, int rounds) {
  const std::string host = TextsDrawing(110000);  // about 5 MB, and a reply of the same size
  Folder f(program);
  const fs::path exchange = f.Dir() / kExchange;

  // One whole run: the complete reply, and how long the write-back takes
  // (from the final status line to the end of the program). The host's file
  // is the user's alone, and its reply stays so.
  WriteBytes(exchange, host);
  fs::permissions(exchange, fs::perms::owner_read | fs::perms::owner_write);
  int fd = -1;
  pid_t pid = Spawn(f, "type 1\nok\n", fd);
  std::string seen;
  ReadUntil(fd, seen, kFinal);
  const Clock::time_point writing = Clock::now();
  ReadUntil(fd, seen, "closed\n");
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fd);
  const double writeBack = std::chrono::duration<double>(Clock::now() - writing).count();
  const std::string reply = ReadBytes(exchange);
  if (!StartsWith(reply, "hd\r\n")) {
    std::fprintf(stderr, "the whole run gave no reply\n");
    return 1;
  }
  if (fs::status(exchange).permissions() != (fs::perms::owner_read | fs::perms::owner_write)) {
    std::fprintf(stderr, "the reply did not keep the mode 0600 of the host's file\n");
    return 1;
  }
  std::printf("drawing %zu bytes, reply %zu bytes, write-back %.0f ms\n", host.size(), reply.size(),
              writeBack * 1000);

  std::mt19937 rng(418);
  std::uniform_real_distribution<double> delay(0, writeBack * 1.1);
  int sawOld = 0, sawNew = 0, leftovers = 0, settingsLeftovers = 0, failed = 0;
  for (int round = 0; round < rounds; ++round) {
    WriteBytes(exchange, host);
    pid = Spawn(f, "type 1\nok\n", fd);
    seen.clear();
    ReadUntil(fd, seen, kFinal);
    std::this_thread::sleep_for(std::chrono::duration<double>(delay(rng)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ::close(fd);
    const std::string now = ReadBytes(exchange);
    if (now == host) {
      ++sawOld;
    } else if (now == reply) {
      ++sawNew;
    } else {
      ++failed;
      std::fprintf(stderr, "round %d: the host's file is neither the old nor the new one (%zu bytes)\n", round,
                   now.size());
    }
    // Temporary files the kill left: of the reply, and of the settings file
    // (a kill while the settings are written), which stay.
    for (const std::string& name : f.Files()) {
      if (StartsWith(name, std::string(kExchange) + ".tmp.")) ++leftovers;
      if (StartsWith(name, std::string(kSettingsName) + ".tmp.")) {
        ++settingsLeftovers;
        fs::remove(f.Dir() / name);
      }
    }

    // The next start (the user cancels) removes what the killed run left.
    const RunResult next = RunProgram(f, "cancel\n");
    std::vector<std::string> after = f.Files();
    if (next.status != 0 || after != std::vector<std::string>{kExchange, kSettingsName} ||
        ReadBytes(exchange) != now) {
      ++failed;
      std::fprintf(stderr, "round %d: the next start left %zu files (status %d)\n", round, after.size(),
                   next.status);
    }
  }
  std::printf("kills: %d tried, host's file old %d / complete reply %d / torn %d; %d temporary replies left by "
              "the kills, 0 after the next start; %d temporary settings files left%s\n",
              rounds, sawOld, sawNew, rounds - sawOld - sawNew, leftovers, settingsLeftovers,
              failed ? " (FAILED)" : "");
  return failed == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------
// k418-corner under hostile input.

// Memory a k418-corner case may use above a run on a tiny drawing, besides
// kRssPerByte per byte of its input.
constexpr double kCornerFixedMB = 8;
// The address space of the out-of-memory cases: enough to start the program
// and read its input, far too little to process it.
constexpr rlim_t kStarvedAddressSpace = rlim_t{400} << 20;
// A process id above any the system gives (the writer of a leftover that has
// ended).
const char kEndedPid[] = "99999999";

struct CornerRun {
  int status = -1;
  double seconds = 0;
  long peakRssKb = 0;
  std::string out, err;
};

// Runs k418-corner with `args` in `dir`, its address space limited to
// `addressLimit` bytes (0: not limited).
CornerRun RunCorner(const fs::path& program, const fs::path& dir, const std::vector<std::string>& args,
                    rlim_t addressLimit = 0) {
  ::malloc_trim(0);
  CornerRun r;
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open((dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (addressLimit > 0) {
      const rlimit limit{addressLimit, addressLimit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::alarm(kHangSeconds);  // a hang ends as SIGALRM
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  WaitFor(pid, start, r.status, r.seconds, r.peakRssKb);
  r.out = ReadBytes(dir / "stdout.txt");
  r.err = ReadBytes(dir / "stderr.txt");
  fs::remove(dir / "stdout.txt");
  fs::remove(dir / "stderr.txt");
  return r;
}

// A case: what it prepares in its own folder (the arguments and the input,
// whose size bounds the memory), the exit code and first line it must give
// (@DIR@ stands for the folder), and what must hold of the folder after it
// ("" when all does, else the fault).
struct CornerCase {
  std::string name;
  std::function<std::vector<std::string>(const fs::path& dir, fs::path& input)> prepare;
  int exit = 0;
  std::string said;
  std::function<std::string(const fs::path& dir)> check;
  rlim_t addressLimit = 0;
};

// An ASCII DXF of `walls` walls, in pairs that would meet at a corner but
// stop a quarter short of it: every end near the corner moves.
std::string WallsDxf(int walls) {
  std::string out = "0\nSECTION\n2\nENTITIES\n";
  char entity[200];
  for (int i = 0; i < walls / 2; ++i) {
    const int x = (i % 1000) * 3, y = (i / 1000) * 3;
    std::snprintf(entity, sizeof entity,
                  "0\nLINE\n8\n0\n10\n%d.25\n20\n%d\n11\n%d\n21\n%d\n0\nLINE\n8\n0\n10\n%d\n20\n%d.25\n11\n%d\n21\n%d\n",
                  x, y, x + 2, y, x, y, x, y + 2);
    out += entity;
  }
  return out + "0\nENDSEC\n0\nEOF\n";
}

unsigned ModeOf(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0;
}

std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The folder must hold exactly `names` afterwards.
std::function<std::string(const fs::path&)> Holds(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return [names](const fs::path& dir) {
    const std::vector<std::string> now = NamesIn(dir);
    if (now == names) return std::string();
    std::string fault = "the folder holds";
    for (const std::string& n : now) fault += " " + n;
    return fault;
  };
}

const char kNotAFile[] = ": not a file (a folder, a device or a pipe)";
const char kOutOfMemory[] = ": not enough memory to process it; nothing written";

// A GeoJSON layer in EPSG:3857 of two lines: one zigzag of `vertices`
// vertices, and one that stops half a unit short of the zigzag's first
// vertex (so that both ends near it move).
std::string ZigzagGeoJson(int vertices) {
  std::string out =
      "{\"type\":\"FeatureCollection\",\"crs\":{\"type\":\"name\",\"properties\":{\"name\":"
      "\"urn:ogc:def:crs:EPSG::3857\"}},\"features\":[{\"type\":\"Feature\",\"properties\":{\"id\":1},"
      "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
  char vertex[64];
  for (int i = 0; i < vertices; ++i) {
    std::snprintf(vertex, sizeof vertex, "%s[%.9f,%.9f]", i ? "," : "", 1000.123456789 + i * 0.5,
                  2000.987654321 + (i % 2) * 0.5);
    out += vertex;
  }
  out += "]}},{\"type\":\"Feature\",\"properties\":{\"id\":2},\"geometry\":{\"type\":\"LineString\","
         "\"coordinates\":[[999.623456789,1999.5],[999.623456789,2010]]}}]}\n";
  return out;
}

std::vector<CornerCase> MadeCornerCases() {
  std::vector<CornerCase> cases;
  // Inputs that never end, or that block a reader waiting for them.
  for (const char* device : {"/dev/zero", "/dev/urandom"}) {
    cases.push_back({std::string("input-") + (device + 5),
                     [device](const fs::path&, fs::path&) {
                       return std::vector<std::string>{"--length", "1", device, "-o", "out.dxf"};
                     },
                     1, "k418-corner: " + std::string(device) + kNotAFile, Holds({})});
  }
  cases.push_back({"input-fifo-without-writer",
                   [](const fs::path& dir, fs::path&) {
                     ::mkfifo((dir / "pipe.dxf").c_str(), 0600);
                     return std::vector<std::string>{"--length", "1", "pipe.dxf", "-o", "out.dxf"};
                   },
                   1, std::string("k418-corner: pipe.dxf") + kNotAFile, Holds({"pipe.dxf"})});
  cases.push_back({"input-folder",
                   [](const fs::path& dir, fs::path&) {
                     fs::create_directory(dir / "plan.dxf");
                     return std::vector<std::string>{"--length", "1", "plan.dxf", "-o", "out.dxf"};
                   },
                   1, std::string("k418-corner: plan.dxf") + kNotAFile, Holds({"plan.dxf"})});
  // Out of memory: one line naming the file, nothing written.
  cases.push_back({"out-of-memory-dxf-1M-walls",
                   [](const fs::path& dir, fs::path& input) {
                     input = dir / "walls.dxf";
                     WriteBytes(input, WallsDxf(1000000));
                     return std::vector<std::string>{"--length", "1", "walls.dxf", "-o", "out.dxf", "--report",
                                                     "moves.csv"};
                   },
                   1, std::string("k418-corner: walls.dxf") + kOutOfMemory, Holds({"walls.dxf"}),
                   kStarvedAddressSpace});
  cases.push_back({"out-of-memory-exchange-file-2M-lines",
                   [](const fs::path& dir, fs::path& input) {
                     input = dir / "JWC_TEMP.TXT";
                     std::string lines = kSquare;
                     char line[64];
                     for (int i = 0; i < 2000000; ++i) {
                       std::snprintf(line, sizeof line, "%d.5 %d %d.5 %d\r\n", i % 2000, i / 2000, i % 2000, i / 2000 + 1);
                       lines += line;
                     }
                     WriteBytes(input, lines);
                     return std::vector<std::string>{"--length", "1", "JWC_TEMP.TXT", "-o", "out.txt"};
                   },
                   1, std::string("k418-corner: JWC_TEMP.TXT") + kOutOfMemory, Holds({"JWC_TEMP.TXT"}),
                   kStarvedAddressSpace});
  // Modes and links: the file replaced keeps its mode (and owner), a link
  // stays a link and its target is edited.
  cases.push_back({"in-place-mode-0600-through-a-link",
                   [](const fs::path& dir, fs::path& input) {
                     input = dir / "plan.dxf";
                     WriteBytes(input, WallsDxf(1000));
                     fs::permissions(input, fs::perms::owner_read | fs::perms::owner_write);
                     if (::geteuid() == 0 && ::chown(input.c_str(), 65534, 65534) != 0) std::perror("chown");
                     fs::create_symlink("plan.dxf", dir / "link.dxf");
                     return std::vector<std::string>{"--length", "1", "--in-place", "--quiet", "link.dxf"};
                   },
                   0, "",
                   [](const fs::path& dir) -> std::string {
                     if (!fs::is_symlink(dir / "link.dxf")) return "the link was replaced by a file";
                     if (ModeOf(dir / "plan.dxf") != 0600) return "mode " + std::to_string(ModeOf(dir / "plan.dxf"));
                     struct stat st;
                     if (::geteuid() == 0 && (::stat((dir / "plan.dxf").c_str(), &st) != 0 || st.st_uid != 65534 ||
                                              st.st_gid != 65534)) {
                       return "the owner or group changed";
                     }
                     if (ReadBytes(dir / "plan.dxf") == WallsDxf(1000)) return "the target was not edited";
                     return Holds({"link.dxf", "plan.dxf"})(dir);
                   }});
  cases.push_back({"output-over-a-read-only-file",
                   [](const fs::path& dir, fs::path& input) {
                     input = dir / "plan.dxf";
                     WriteBytes(input, WallsDxf(1000));
                     WriteBytes(dir / "out.dxf", "older\n");
                     fs::permissions(dir / "out.dxf", fs::perms::owner_read | fs::perms::group_read |
                                                          fs::perms::others_read);
                     return std::vector<std::string>{"--length", "1", "--quiet", "plan.dxf", "-o", "out.dxf"};
                   },
                   // Refused, though root (or the rename) could replace it.
                   1, "k418-corner: out.dxf: read-only, not replaced (chmod u+w it, or write elsewhere with -o); "
                      "nothing written",
                   [](const fs::path& dir) -> std::string {
                     if (ModeOf(dir / "out.dxf") != 0444) return "mode " + std::to_string(ModeOf(dir / "out.dxf"));
                     if (ReadBytes(dir / "out.dxf") != "older\n") return "the read-only file was replaced";
                     return Holds({"out.dxf", "plan.dxf"})(dir);
                   }});
  // Leftovers of killed runs beside the outputs: removed at start, only
  // those of exactly the pattern whose writer has ended.
  cases.push_back({"leftovers-of-killed-runs",
                   [](const fs::path& dir, fs::path& input) {
                     input = dir / "plan.dxf";
                     WriteBytes(input, WallsDxf(1000));
                     for (const std::string& name :
                          {std::string("out.dxf.tmp.") + kEndedPid + ".0", std::string("plan.dxf.tmp.") + kEndedPid + ".3",
                           std::string("moves.csv.tmp.") + kEndedPid + ".1", std::string("out.dxf.tmp.") + kEndedPid + ".0.bak",
                           std::string("out.dxf.tmp.1.0"), std::string("other.dxf.tmp.") + kEndedPid + ".0"}) {
                       WriteBytes(dir / name, "half");
                     }
                     return std::vector<std::string>{"--length", "1", "--quiet", "plan.dxf", "-o", "out.dxf",
                                                     "--report", "moves.csv"};
                   },
                   0, "",
                   // plan.dxf's leftover stays: the input is not written;
                   // process 1 still runs.
                   Holds({"moves.csv", "out.dxf", "plan.dxf", std::string("plan.dxf.tmp.") + kEndedPid + ".3",
                          std::string("out.dxf.tmp.") + kEndedPid + ".0.bak", "out.dxf.tmp.1.0",
                          std::string("other.dxf.tmp.") + kEndedPid + ".0"})});
  // GIS: a line of very many vertices, written whole (GDAL's reader holds
  // the parsed text; bounded by the file's size).
  cases.push_back({"gis-geojson-200k-vertices",
                   [](const fs::path& dir, fs::path& input) {
                     input = dir / "walls.geojson";
                     WriteBytes(input, ZigzagGeoJson(200000));
                     return std::vector<std::string>{"--length", "1", "--quiet", "walls.geojson", "-o",
                                                     "out.geojson"};
                   },
                   0, "",
                   [](const fs::path& dir) -> std::string {
                     const std::string out = ReadBytes(dir / "out.geojson");
                     const size_t vertices = static_cast<size_t>(std::count(out.begin(), out.end(), '[')) - 3;  // the features' and two lines'
                     if (vertices != 200002) return "the output has " + std::to_string(vertices) + " vertices";
                     return Holds({"out.geojson", "walls.geojson"})(dir);
                   }});
  // A killed GeoPackage run's dataset and journal, and a Shapefile's side
  // files: removed at start when their writer has ended; the replaced
  // GeoPackage keeps its mode.
  cases.push_back({"gis-leftovers-of-killed-runs",
                   [](const fs::path& dir, fs::path& input) {
                     input = dir / "walls.geojson";
                     WriteBytes(input, ZigzagGeoJson(100));
                     for (const std::string& name :
                          {std::string("out.gpkg.tmp.") + kEndedPid + ".0.gpkg",
                           std::string("out.gpkg.tmp.") + kEndedPid + ".0.gpkg-journal",
                           std::string("out.gpkg.tmp.1.0.gpkg"), std::string("out.gpkg.tmp.") + kEndedPid + ".0 copy",
                           std::string("walls.geojson.tmp.") + kEndedPid + ".2.geojson"}) {
                       WriteBytes(dir / name, "half");
                     }
                     WriteBytes(dir / "out.gpkg", "older");
                     ::chmod((dir / "out.gpkg").c_str(), 0600);
                     return std::vector<std::string>{"--length", "1", "--quiet", "walls.geojson", "-o",
                                                     "out.gpkg", "-f", "GPKG"};
                   },
                   0, "",
                   [](const fs::path& dir) -> std::string {
                     if (ModeOf(dir / "out.gpkg") != 0600) return "mode " + std::to_string(ModeOf(dir / "out.gpkg"));
                     // The input's leftover stays: the input is not written;
                     // process 1 still runs.
                     return Holds({"out.gpkg", "out.gpkg.tmp.1.0.gpkg",
                                   std::string("out.gpkg.tmp.") + kEndedPid + ".0 copy", "walls.geojson",
                                   std::string("walls.geojson.tmp.") + kEndedPid + ".2.geojson"})(dir);
                   }});
  return cases;
}

// The cases of the tables CORPUS_DIR/*.tsv.
std::vector<CornerCase> TableCornerCases(const fs::path& corpus) {
  std::vector<fs::path> tables;
  for (const auto& e : fs::directory_iterator(corpus)) {
    if (e.path().extension() == ".tsv") tables.push_back(e.path());
  }
  std::sort(tables.begin(), tables.end());
  std::vector<CornerCase> cases;
  for (const fs::path& table : tables) {
    std::istringstream rows(ReadBytes(table));
    for (std::string row; std::getline(rows, row);) {
      if (row.empty() || row[0] == '#') continue;
      const size_t tab1 = row.find('\t'), tab2 = tab1 == std::string::npos ? tab1 : row.find('\t', tab1 + 1);
      if (tab2 == std::string::npos) {
        std::fprintf(stderr, "%s: a row without three fields: %s\n", table.string().c_str(), row.c_str());
        std::exit(2);
      }
      const fs::path file = fs::absolute(corpus / row.substr(0, tab1));
      std::string said = row.substr(tab2 + 1);
      for (size_t at = said.find("@FILE@"); at != std::string::npos; at = said.find("@FILE@"))
        said.replace(at, 6, file.string());
      cases.push_back({row.substr(0, tab1),
                       [file](const fs::path&, fs::path& input) {
                         input = file;
                         return std::vector<std::string>{"--length", "1", "--dry-run", file.string()};
                       },
                       std::atoi(row.substr(tab1 + 1, tab2 - tab1 - 1).c_str()), said, Holds({})});
    }
  }
  return cases;
}

int Corner(const fs::path& corpus) {
  const fs::path program = fs::path(K418_BIN_DIR) / "k418-corner";
  std::string tmpl = (fs::temp_directory_path() / "k418-stress-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path root = tmpl;
  // What a tiny drawing costs: the program's own memory.
  long baseKb = 0;
  {
    const fs::path dir = root / "base";
    fs::create_directory(dir);
    WriteBytes(dir / "plan.dxf", WallsDxf(4));
    baseKb = RunCorner(program, dir, {"--length", "1", "--dry-run", "plan.dxf"}).peakRssKb;
  }
  // A GIS case (named gis-) starts GDAL and its drivers: its base is a tiny layer.
  long gisBaseKb = 0;
  {
    const fs::path dir = root / "gis-base";
    fs::create_directory(dir);
    WriteBytes(dir / "plan.geojson", ZigzagGeoJson(4));
    gisBaseKb = RunCorner(program, dir, {"--length", "1", "--dry-run", "plan.geojson"}).peakRssKb;
  }
  std::vector<CornerCase> cases = TableCornerCases(corpus);
  for (CornerCase& c : MadeCornerCases()) cases.push_back(std::move(c));
  std::printf("%-44s %10s %8s %9s %8s  %s\n", "case", "bytes", "seconds", "peak MB", "x size", "outcome");
  int failed = 0, index = 0;
  for (const CornerCase& c : cases) {
    const fs::path dir = root / std::to_string(index++);
    fs::create_directory(dir);
    fs::path input;
    const std::vector<std::string> args = c.prepare(dir, input);
    std::error_code ec;
    const uintmax_t size = input.empty() ? 0 : fs::file_size(input, ec);
    const CornerRun r = RunCorner(program, dir, args, c.addressLimit);
    const long base = c.name.rfind("gis-", 0) == 0 ? gisBaseKb : baseKb;
    const std::string both = r.out + r.err;
    const std::string said = both.substr(0, both.find('\n'));
    const double perByte = size == 0 ? 0 : (r.peakRssKb - base) * 1024.0 / static_cast<double>(size);
    const double allowedKb = kRssPerByte * static_cast<double>(size) / 1024.0 + kCornerFixedMB * 1024.0;
    std::string fault;
    if (r.status != c.exit) {
      fault = "exit status " + std::to_string(r.status) + " instead of " + std::to_string(c.exit);
    } else if (said != c.said) {
      fault = "said \"" + said + "\"";
    } else if (c.check) {
      fault = c.check(dir);
    }
    if (fault.empty() && r.seconds > kCaseSeconds) fault = "too slow";
    // A starved run's memory is the limit's business.
    if (fault.empty() && c.addressLimit == 0 && static_cast<double>(r.peakRssKb - base) > allowedKb) {
      fault = "too much memory";
    }
    const std::string outcome = "exit " + std::to_string(r.status) + (said.empty() ? "" : ": " + said);
    // Bytes per byte only where the file outweighs the program's own memory.
    const std::string perByteText = size >= kRssFromBytes ? std::to_string(perByte).substr(0, 6) : "-";
    std::printf("%-44s %10ju %8.2f %9.1f %8s  %s%s\n", c.name.c_str(), size, r.seconds, r.peakRssKb / 1024.0,
                perByteText.c_str(), fault.empty() ? "" : "FAILED: ",
                fault.empty() ? outcome.substr(0, 90).c_str() : fault.c_str());
    if (!fault.empty()) {
      ++failed;
      std::fprintf(stderr, "%s: %s\n%.2000s\n", c.name.c_str(), fault.c_str(), both.c_str());
    }
    fs::remove_all(dir, ec);
  }
  fs::remove_all(root);
  std::printf("k418-corner hostile input: %zu cases, %d failed (tiny drawing: %.1f MB peak, tiny GIS layer: %.1f MB)\n",
              cases.size(), failed, baseKb / 1024.0, gisBaseKb / 1024.0);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path program = fs::path(K418_BIN_DIR) / "k418-headless";
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hostile" && argc == 3) return Hostile(program, argv[2]);
  if (mode == "kills" && argc == 3) return Kills(program, std::atoi(argv[2]));
  if (mode == "corner" && argc == 3) return Corner(argv[2]);
  std::fprintf(stderr, "usage: k418-stress hostile CORPUS_DIR | kills N | corner CORPUS_DIR\n");
  return 2;
}
