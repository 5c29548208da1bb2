// The look-ahead of the literal search: a second thread searches the lines
// after the one being processed, each against the line index as it stands
// (which is left unchanged while it does), and the processing thread takes
// each line's result in index order once it has confirmed it against the
// lines moved since (literal.cpp). This class only organises the work: which
// line the worker searches next, where its results wait, when it stops.
//
// The processing thread takes line j (Take): either the worker's result for
// it, or nullptr when it is to search j itself. Lines are handed out in runs:
// when the processing thread reaches a line the worker has not taken, it
// keeps the next kOwnRun lines for itself and the worker goes on after them,
// so that neither waits for the other except at the seams. The worker is
// never more than kRing lines ahead. Pause and Resume hold the worker
// between two lines while the index is brought up to date.
//
// The worker searches only; it never changes the drawing, never touches the
// caller's window or store, and an abort is simply the caller no longer
// asking: the destructor stops and joins the worker within one line's search.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "corner/corner.h"
#include "corner/literal_scan.h"

namespace corner {

// One line searched ahead: each end's best as the search left it, against
// the drawing as it stood when the index was last brought up to date.
struct Speculation {
  enum class Kind : uint8_t {
    None,     // not searched ahead (a line the full scan settles)
    Unmoved,  // no end can move: both searched within the length only
    Decide,   // each end's nearest point, for the rules of the decision
  };
  Kind kind = Kind::None;
  uint64_t snapshot = 0;  // moves logged before the index it was searched against
  Segment line;           // the line as it was searched
  EndBest a, b;           // its ends' bests
};

class LookAhead {
 public:
  // work(line, result): searches `line` into `result`; wanted(line): whether
  // the caller will process `line` at all (others are not searched ahead).
  // threaded: a second thread, else the work is done ahead on the calling
  // thread itself, a few lines at a time (deterministic, for the tests).
  LookAhead(int32_t lines, std::function<void(int32_t, Speculation&)> work, std::function<bool(int32_t)> wanted,
            bool threaded);
  ~LookAhead();
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;

  // The worker's result for line j, or nullptr: search it yourself. The
  // result stays valid until the next call. Lines are asked for in
  // increasing order (lines may be left out); going back starts over.
  const Speculation* Take(int32_t j);
  // Hold the worker between two lines / let it go on.
  void Pause();
  void Resume();
  // Parked, the worker takes no lines and every Take is nullptr (results
  // not yet taken are dropped); unparked, it goes on after the last line
  // asked for.
  void Park(bool parked);
  bool Parked() const { return parked_; }
  bool Threaded() const { return threaded_; }

 private:
  static constexpr int32_t kRing = 64;    // results the worker may hold
  static constexpr int32_t kOwnRun = 16;  // lines the processing thread keeps at a seam
  static constexpr int32_t kInlineRun = 8;  // lines searched ahead at once without a thread
  static constexpr int32_t kLead = 2;       // the worker takes no line before the processed one + kLead
  static constexpr int32_t kShowEvery = 8;  // lines between two stores of at_ when nothing else asks for one

  struct alignas(64) Slot {
    std::atomic<int32_t> done{-1};  // the line whose result this is, once complete
    Speculation result;
  };

  void Run();
  void Restart(int32_t j);  // drop every result, go on from j (the calls went back, parking)
  void Idle();              // the worker has nothing to do for now
  bool CanTake(int32_t c) const;  // whether the worker may take line c now
  void Wake();                    // wakes a sleeping worker
  void Show(int32_t j);           // tells the worker that line j is being processed

  const int32_t lines_;
  std::function<void(int32_t, Speculation&)> work_;
  std::function<bool(int32_t)> wanted_;
  bool threaded_;
  bool parked_ = false;
  std::unique_ptr<Slot[]> ring_;
  int32_t expected_ = 0;        // the lowest line the next Take may ask for without a restart
  int32_t ownFrom_ = 0, ownTo_ = 0;  // the processing thread's own run
  int32_t claimSeen_ = 0;            // claim_ as the processing thread last saw it
  int32_t atShown_ = 0;              // at_ as the processing thread last stored it
  // On cache lines of their own: what the worker writes at every line, what
  // the processing thread writes at every line, what either writes rarely.
  alignas(64) std::atomic<int32_t> claim_{0};  // the next line the worker takes
  std::atomic<bool> busy_{false};
  alignas(64) std::atomic<int32_t> at_{0};     // the line being processed (or one a little before)
  alignas(64) std::atomic<uint32_t> gen_{0};   // restarts so far
  std::atomic<bool> pause_{false}, stop_{false}, sleeping_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace corner
