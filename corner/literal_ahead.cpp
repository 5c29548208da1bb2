// The look-ahead's organisation; see literal_ahead.h.
//
// Who owns a line: every line below claim_ was taken by the worker, except
// the processing thread's own run [ownFrom_, ownTo_); a line at or above
// claim_ is nobody's yet. The worker takes one line at a time (claim_ + 1),
// but never the line right after the one being processed: the processing
// thread, having waited there for the worker's last result, takes a run at
// once (claim_ to the run's end), and both search at the same time again. A result
// goes to slot line % kRing and is published by storing the line in `done`.
// The worker holds busy_ while it reads the index; Pause waits until it lets
// go, and the worker looks at pause_ after taking busy_ (both sequentially
// consistent), so the index is never changed under a search. A restart
// (calls out of order) bumps gen_, which voids a line the worker took before.
#include "corner/literal_ahead.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace corner {
namespace {

using Clock = std::chrono::steady_clock;

// A waiting thread spins this long before it yields its core (the other
// thread is about to let it go on: a line's search takes microseconds);
// the processing thread yields this often for a result the worker is still
// searching before it searches the line itself (the worker may have lost
// its core); an idle worker sleeps this long before it looks again.
constexpr auto kSpinTime = std::chrono::microseconds(200);
constexpr int kResultYields = 100;
constexpr auto kIdleSleep = std::chrono::milliseconds(2);

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// Waits until ready(): spinning for kSpinTime, then yielding, at most
// `yields` times when yields >= 0. Returns ready().
template <class Ready>
bool Await(Ready&& ready, int yields = -1) {
  if (ready()) return true;
  const Clock::time_point until = Clock::now() + kSpinTime;
  for (uint32_t n = 1;; ++n) {
    if (ready()) return true;
    CpuRelax();
    if (n % 64 == 0 && Clock::now() >= until) break;
  }
  for (int n = 0; yields < 0 || n < yields; ++n) {
    if (ready()) return true;
    std::this_thread::yield();
  }
  return ready();
}

}  // namespace

LookAhead::LookAhead(int32_t lines, std::function<void(int32_t, Speculation&)> work,
                     std::function<bool(int32_t)> wanted, bool threaded)
    : lines_(lines),
      work_(std::move(work)),
      wanted_(std::move(wanted)),
      threaded_(threaded),
      ring_(std::make_unique<Slot[]>(kRing)) {
  if (threaded_) thread_ = std::thread(&LookAhead::Run, this);
}

LookAhead::~LookAhead() {
  if (!threaded_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true, std::memory_order_seq_cst);
    pause_.store(false, std::memory_order_seq_cst);
  }
  wake_.notify_all();
  thread_.join();
}

const Speculation* LookAhead::Take(int32_t j) {
  if (!threaded_) {
    if (j < expected_) {
      for (int32_t k = 0; k < kRing; ++k) ring_[k].done.store(-1, std::memory_order_relaxed);
    }
    expected_ = j + 1;
    if (ring_[j % kRing].done.load(std::memory_order_relaxed) != j) {
      const int32_t to = std::min(lines_, j + kInlineRun);
      for (int32_t k = j; k < to; ++k) {
        Slot& s = ring_[k % kRing];
        s.result = Speculation{};
        if (wanted_(k)) work_(k, s.result);
        s.done.store(k, std::memory_order_relaxed);
      }
    }
    return &ring_[j % kRing].result;
  }

  if (parked_) {
    expected_ = j + 1;
    return nullptr;
  }
  if (j < expected_) Restart(j);
  expected_ = j + 1;
  // Where the processing thread is matters to the worker when it comes
  // close (below, the line the worker is searching, or a run); otherwise
  // now and then, for the ring. (A worker that missed a store while going
  // to sleep wakes by itself within kIdleSleep; it sleeps only after the
  // processing thread stood still for kSpinTime.)
  if (j - atShown_ >= kShowEvery) Show(j);
  if (j >= ownFrom_ && j < ownTo_) return nullptr;
  // claim_ only grows between restarts: a line below a value seen before is
  // the worker's without looking again.
  int32_t c = j < claimSeen_ ? claimSeen_ : claim_.load(std::memory_order_acquire);
  claimSeen_ = c;
  for (;;) {
    if (j < c) {  // the worker took it: its result is complete or on its way
      Slot& s = ring_[j % kRing];
      if (s.done.load(std::memory_order_acquire) == j) return &s.result;
      Show(j);
      if (!Await([&] { return s.done.load(std::memory_order_acquire) == j; }, kResultYields)) {
        return nullptr;  // its late result is never read
      }
      return &s.result;
    }
    const int32_t to = std::min(lines_, j + kOwnRun);
    if (claim_.compare_exchange_weak(c, to, std::memory_order_acq_rel)) {
      ownFrom_ = j, ownTo_ = to;
      claimSeen_ = to;
      Show(j);
      return nullptr;
    }
  }
}

void LookAhead::Show(int32_t j) {
  atShown_ = j;
  at_.store(j, std::memory_order_release);
  if (sleeping_.load(std::memory_order_relaxed)) Wake();
}

void LookAhead::Wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_.notify_one();
}

void LookAhead::Pause() {
  if (!threaded_) return;
  pause_.store(true, std::memory_order_seq_cst);
  Await([&] { return !busy_.load(std::memory_order_seq_cst); });
}

void LookAhead::Resume() {
  if (!threaded_) return;
  pause_.store(false, std::memory_order_seq_cst);
  if (sleeping_.load(std::memory_order_seq_cst)) Wake();
}

void LookAhead::Park(bool parked) {
  if (!threaded_ || parked == parked_) return;
  parked_ = parked;
  // Parked, every line is the processing thread's; unparked, it takes a run
  // at the next line and the worker goes on after it.
  Restart(parked ? lines_ : expected_);
}

void LookAhead::Restart(int32_t j) {
  Pause();
  gen_.fetch_add(1, std::memory_order_seq_cst);
  for (int32_t k = 0; k < kRing; ++k) ring_[k].done.store(-1, std::memory_order_relaxed);
  claim_.store(j, std::memory_order_seq_cst);
  at_.store(j, std::memory_order_seq_cst);
  ownFrom_ = ownTo_ = 0;
  claimSeen_ = j;
  atShown_ = j;
  Resume();
}

bool LookAhead::CanTake(int32_t c) const {
  const int32_t ahead = c - at_.load(std::memory_order_acquire);
  return c < lines_ && ahead >= kLead && ahead < kRing;
}

void LookAhead::Idle() {
  // Look again for a while (the processing thread is about to take a run,
  // or to use a result), then sleep until woken.
  auto ready = [&] {
    return CanTake(claim_.load(std::memory_order_acquire)) || stop_.load(std::memory_order_acquire) ||
           pause_.load(std::memory_order_acquire);
  };
  if (Await(ready, 0)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  sleeping_.store(true, std::memory_order_seq_cst);
  if (!CanTake(claim_.load(std::memory_order_seq_cst)) && !stop_.load(std::memory_order_seq_cst) &&
      !pause_.load(std::memory_order_seq_cst)) {
    wake_.wait_for(lock, kIdleSleep);
  }
  sleeping_.store(false, std::memory_order_seq_cst);
}

void LookAhead::Run() {
  while (!stop_.load(std::memory_order_acquire)) {
    if (pause_.load(std::memory_order_acquire)) {
      Await([&] { return !pause_.load(std::memory_order_acquire) || stop_.load(std::memory_order_acquire); });
      continue;
    }
    const uint32_t g = gen_.load(std::memory_order_acquire);
    int32_t c = claim_.load(std::memory_order_acquire);
    if (!CanTake(c)) {
      Idle();
      continue;
    }
    if (!claim_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) continue;
    // Line c is ours, unless a restart voids it before the search begins.
    bool ours = true;
    for (;;) {
      busy_.store(true, std::memory_order_seq_cst);
      if (gen_.load(std::memory_order_seq_cst) != g) {
        ours = false;
        break;
      }
      if (!pause_.load(std::memory_order_seq_cst)) break;
      busy_.store(false, std::memory_order_seq_cst);
      Await([&] { return !pause_.load(std::memory_order_acquire) || stop_.load(std::memory_order_acquire); });
      if (stop_.load(std::memory_order_acquire)) return;
    }
    bool failed = false;
    if (ours) {
      Slot& s = ring_[c % kRing];
      s.result = Speculation{};
      try {
        if (wanted_(c)) work_(c, s.result);
      } catch (...) {
        // Out of memory, say: the line is left to the processing thread,
        // and so is every line from here on.
        s.result = Speculation{};
        failed = true;
      }
      s.done.store(c, std::memory_order_release);
    }
    busy_.store(false, std::memory_order_seq_cst);
    if (failed) return;
  }
}

}  // namespace corner
