#include "cli/progress.h"

#include <algorithm>

namespace cli {
namespace {

// A run shorter than this shows no bar at all.
constexpr auto kQuietStart = std::chrono::milliseconds(1000);
// The bar is redrawn at most this often.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarCells = 30;

}  // namespace

Progress::Progress(bool enabled, std::function<void(const std::string&)> draw,
                   std::function<Clock::time_point()> now)
    : enabled_(enabled), draw_(std::move(draw)), now_(std::move(now)) {
  start_ = last_ = now_();
}

Progress::~Progress() { Finish(); }

void Progress::Stage(const std::string& name) {
  stage_ = name;
  done_ = total_ = 0;
  Draw(true);
}

void Progress::Update(int64_t done, int64_t total) {
  done_ = done;
  total_ = total;
  Draw(false);
}

void Progress::Draw(bool force) {
  if (!enabled_) return;
  const Clock::time_point t = now_();
  if (t - start_ < kQuietStart) return;
  if (!force && drawn_ && t - last_ < kRedrawEvery) return;
  last_ = t;
  std::string line = "\rk418-corner: " + stage_;
  if (total_ > 0) {
    const int64_t pct = std::clamp<int64_t>(done_ * 100 / total_, 0, 100);
    const int cells = static_cast<int>(pct * kBarCells / 100);
    line += " [" + std::string(static_cast<size_t>(cells), '#') +
            std::string(static_cast<size_t>(kBarCells - cells), ' ') + "] " + std::to_string(pct) + "%";
  }
  const size_t width = line.size() - 1;
  if (width < width_) line += std::string(width_ - width, ' ');
  width_ = std::max(width_, width);
  draw_(line);
  drawn_ = true;
}

void Progress::Finish() {
  if (!drawn_) return;
  draw_("\r" + std::string(width_, ' ') + "\r");
  drawn_ = false;
}

}  // namespace cli
