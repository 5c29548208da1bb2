// Reading ahead on a second thread: split pieces handed over in a ring.
#include "exchange/read_ahead.h"

#include <array>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace jwc_read {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Split pieces that may wait for the reading thread.
constexpr size_t kPiecesAhead = 3;

}  // namespace

void SplitPiece::Split(std::u16string& piece, bool withNumbers, std::u16string& numberScratch) {
  text.swap(piece);
  lines.clear();
  fields.clear();
  numbers.clear();
  joined.clear();
  FieldPlaces places{text.data(), &fields, &joined, 0};
  endsText = !ForEachLine(text, places, [&] {
    const size_t first = fields.size() - places.count;
    lines.push_back(Line{static_cast<uint32_t>(first), places.count});
    if (!withNumbers) return;
    // (An empty line leaves an empty field behind that no line uses.)
    numbers.resize(first, std::numeric_limits<double>::quiet_NaN());
    for (size_t k = first; k < fields.size(); ++k) {
      const FieldPlace& p = fields[k];
      const std::u16string_view f =
          p.joined ? std::u16string_view(joined[p.at]) : std::u16string_view(text.data() + p.at, p.size);
      // Only a field that begins like a number can be one (a blank may
      // begin one after a quote, which the reader rarely meets).
      const char16_t c = f.empty() ? u'x' : f[0];
      const bool numeric = IsDigit(c) || c == u'-' || c == u'+' || c == u'.';
      numbers.push_back(numeric ? FieldNumber(f, numberScratch) : std::numeric_limits<double>::quiet_NaN());
    }
  });
}

void SplitPiece::Fields(size_t i, LineFields& out) const {
  const Line& l = lines[i];
  out.n = static_cast<int32_t>(l.count);
  for (uint32_t k = 0; k < l.count; ++k) {
    const FieldPlace& f = fields[l.first + k];
    out.f[k] = f.joined ? std::u16string_view(joined[f.at]) : std::u16string_view(text.data() + f.at, f.size);
  }
}

bool ReadPiecesAhead(const std::function<bool(const PieceConsumer& consume)>& decode,
                     const std::function<bool(const SplitPiece& piece)>& read) {
  struct Slot {
    SplitPiece piece;
    bool full = false;
  };
  std::array<Slot, kPiecesAhead> ring;
  std::mutex m;
  std::condition_variable changed;
  size_t made = 0;       // pieces split so far
  bool stop = false;     // the reading thread wants no more
  bool finished = false;  // decode has returned
  bool decoded = false;   // and its result
  std::exception_ptr failure;

  auto splitAhead = [&] {
    std::u16string numberScratch;
    bool result = false;
    std::exception_ptr error;
    try {
      result = decode([&](std::u16string& text) {
        Slot& s = ring[made % kPiecesAhead];
        {
          std::unique_lock<std::mutex> lock(m);
          changed.wait(lock, [&] { return stop || !s.full; });
          if (stop) return false;
        }
        s.piece.Split(text, made % 2 == 0, numberScratch);
        std::lock_guard<std::mutex> lock(m);
        s.full = true;
        ++made;
        changed.notify_all();
        return !s.piece.endsText;
      });
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(m);
    decoded = result;
    failure = error;
    finished = true;
    changed.notify_all();
  };
  std::thread ahead;
  try {
    ahead = std::thread(splitAhead);
  } catch (const std::system_error&) {
    // No second thread to be had (too little memory for its stack): the
    // same work, one piece after the other, on this thread.
    SplitPiece& piece = ring[0].piece;
    std::u16string numberScratch;
    return decode([&](std::u16string& text) {
      piece.Split(text, true, numberScratch);
      return read(piece);
    });
  }

  auto halt = [&] {
    {
      std::lock_guard<std::mutex> lock(m);
      stop = true;
      changed.notify_all();
    }
    ahead.join();
  };
  try {
    for (size_t k = 0;; ++k) {
      Slot& s = ring[k % kPiecesAhead];
      {
        std::unique_lock<std::mutex> lock(m);
        changed.wait(lock, [&] { return s.full || (finished && made <= k); });
        if (!s.full) break;  // no more pieces
      }
      const bool more = read(s.piece);
      std::lock_guard<std::mutex> lock(m);
      s.full = false;
      changed.notify_all();
      if (!more) {
        stop = true;
        break;
      }
    }
  } catch (...) {
    halt();
    throw;
  }
  halt();
  if (failure != nullptr) std::rethrow_exception(failure);
  return decoded;
}

}  // namespace jwc_read
