// The progress bar of long runs: drawn on standard error, only when it is a
// terminal and the run has taken longer than a second, redrawn a few times a
// second (also while a stage reports nothing, such as reading or writing a
// file), and wiped when the run ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace cli {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // `draw` receives each new state of the line ("\r...", and the wiping
  // blanks at the end); `enabled` false draws nothing. `ticking` redraws from
  // a thread of its own between the stages' reports (tests leave it off and
  // bring their own clock).
  Progress(bool enabled, std::function<void(const std::string&)> draw,
           std::function<Clock::time_point()> now = Clock::now, bool ticking = true);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // A new stage of the run ("reading", "searching", "writing").
  void Stage(const std::string& name);
  // How far the stage is (total 0: unknown).
  void Update(int64_t done, int64_t total);
  // `observer` is told each stage and update as it comes (none: nothing).
  void Observe(std::function<void(const std::string&, int64_t, int64_t)> observer);
  // Stops the redrawing and wipes the line if one was drawn.
  void Finish();

 private:
  void Draw(bool force);  // with mu_ held

  bool enabled_;
  std::function<void(const std::string&)> draw_;
  std::function<Clock::time_point()> now_;
  std::function<void(const std::string&, int64_t, int64_t)> observer_;
  Clock::time_point start_, last_;
  bool drawn_ = false, finished_ = false;
  std::string stage_, shown_;
  int64_t done_ = 0, total_ = 0;
  size_t width_ = 0;  // characters of the longest line drawn
  std::mutex mu_;
  std::condition_variable wake_;
  std::thread ticker_;
};

}  // namespace cli
