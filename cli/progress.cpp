/*
 * Keeps one line of progress up to date from two sides: the run reports through Stage and Update,
 * and an optional thread redraws in between. Both go through Draw under mu_, which also guards the
 * observer, so callbacks run with the lock held and must not call back into the object. After
 * Finish nothing more is drawn.
 */
#include "cli/progress.h"

#include <algorithm>
#include <utility>

namespace cli {
namespace {

// A run shorter than this shows no bar at all.
constexpr auto kQuietStart = std::chrono::milliseconds(1000);
// The bar is redrawn at most this often.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarCells = 30;

}  // namespace

Progress::Progress(bool enabled, std::function<void(const std::string&)> draw,
                   std::function<Clock::time_point()> now, bool ticking)
    : enabled_(enabled), draw_(std::move(draw)), now_(std::move(now)) {
  start_ = last_ = now_();
  if (enabled_ && ticking) {
    ticker_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mu_);
      while (!finished_) {
        wake_.wait_for(lock, kRedrawEvery);
        if (!finished_) Draw(false);
      }
    });
  }
}

Progress::~Progress() { Finish(); }

void Progress::Stage(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  stage_ = name;
  done_ = total_ = 0;
  if (observer_) observer_(stage_, 0, 0);
  Draw(true);
}

void Progress::Update(int64_t done, int64_t total) {
  std::lock_guard<std::mutex> lock(mu_);
  done_ = done;
  total_ = total;
  if (observer_) observer_(stage_, done, total);
  Draw(false);
}

void Progress::Observe(std::function<void(const std::string&, int64_t, int64_t)> observer) {
  std::lock_guard<std::mutex> lock(mu_);
  observer_ = std::move(observer);
}

void Progress::Draw(bool force) {
  if (!enabled_ || finished_) return;
  const Clock::time_point t = now_();
  if (t - start_ < kQuietStart) return;
  if (!force && drawn_ && t - last_ < kRedrawEvery) return;
  last_ = t;
  std::string line = "\rk418-corner: " + stage_;
  if (total_ > 0) {
    const int64_t pct = std::clamp<int64_t>(done_ * 100 / total_, 0, 100);
    // For 1 of 3, pct is 33 and 33 * 30 / 100 fills 9 of the 30 cells.
    const int cells = static_cast<int>(pct * kBarCells / 100);
    line += " [" + std::string(static_cast<size_t>(cells), '#') +
            std::string(static_cast<size_t>(kBarCells - cells), ' ') + "] " + std::to_string(pct) + "%";
  }
  if (drawn_ && line == shown_) return;  // nothing new to show
  shown_ = line;
  const size_t width = line.size() - 1;
  // Blanks cover what a longer line left behind, as "\r" only moves the cursor back.
  if (width < width_) line += std::string(width_ - width, ' ');
  width_ = std::max(width_, width);
  draw_(line);
  drawn_ = true;
}

void Progress::Finish() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (finished_) return;
    finished_ = true;
    if (drawn_) draw_("\r" + std::string(width_, ' ') + "\r");
    drawn_ = false;
  }
  // The lock is released first: the ticker needs mu_ to wake, see finished_ and end, so joining
  // under it would hang.
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
}

}  // namespace cli
