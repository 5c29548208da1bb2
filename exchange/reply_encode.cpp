// Encoding the reply lines for the file: CR LF after each line, UTF-8 or the
// ANSI code page, in chunks of lines handed on in order; a large reply is
// encoded by two threads, each taking every other chunk and handing it on in
// its turn.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "exchange/reply_lines.h"
#include "platform/platform.h"

namespace {

// Line break after every reply line, the last one included.
constexpr std::string_view kLineBreak = "\r\n";
// Lines encoded per chunk.
constexpr size_t kChunkLines = 8192;
// From this many lines on a second thread encodes every other chunk.
constexpr size_t kTwoThreadLines = 8 * kChunkLines;

// Encodes chunks of lines into bytes. ASCII characters are the same bytes in
// either encoding and are copied as they stand; only the runs of other
// characters go through the conversion (which maps each character on its
// own, so converting the runs one by one gives the bytes of converting the
// whole text).
class ChunkEncoder {
 public:
  ChunkEncoder(const TReplyLines& lines, bool utf8) : lines_(lines), utf8_(utf8) {}

  void Encode(size_t first, size_t last, std::string& out) {
    out.clear();
    lines_.Visit(
        first, last, [&](std::string_view a) { out.append(a).append(kLineBreak); },
        [&](std::u16string_view w) {
          Wide(w, out);
          out.append(kLineBreak);
        });
  }

 private:
  void Wide(std::u16string_view w, std::string& out) {
    size_t i = 0;
    while (i < w.size()) {
      size_t j = i;
      while (j < w.size() && w[j] < 0x80) out.push_back(static_cast<char>(w[j++]));
      if (j == w.size()) break;
      i = j;
      while (j < w.size() && w[j] >= 0x80) ++j;
      run_.assign(w.substr(i, j - i));
      out += utf8_ ? platform::Utf16ToUtf8(run_) : platform::Utf16ToAnsi(run_);
      i = j;
    }
  }

  const TReplyLines& lines_;
  bool utf8_;
  std::u16string run_;
};

}  // namespace

void EncodeReplyLines(const TReplyLines& lines, size_t count, bool utf8,
                      const std::function<void(std::string_view)>& sink) {
  const size_t chunks = (count + kChunkLines - 1) / kChunkLines;
  size_t threads = count < kTwoThreadLines ? 1 : 2;

  // Each thread encodes every other chunk and hands it on when its turn
  // comes, so one thread writes while the other encodes.
  std::mutex m;
  std::condition_variable turnChanged;
  size_t turn = 0;  // the chunk to be handed on next
  bool failed = false;
  std::exception_ptr failure;
  auto run = [&](size_t firstChunk) {
    ChunkEncoder encoder(lines, utf8);
    std::string bytes;
    try {
      for (size_t k = firstChunk; k < chunks; k += threads) {
        const size_t first = k * kChunkLines;
        encoder.Encode(first, std::min(count, first + kChunkLines), bytes);
        {
          std::unique_lock<std::mutex> lock(m);
          turnChanged.wait(lock, [&] { return failed || turn == k; });
          if (failed) return;
        }
        sink(bytes);
        std::lock_guard<std::mutex> lock(m);
        ++turn;
        turnChanged.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(m);
      if (!failed) failure = std::current_exception();
      failed = true;
      turnChanged.notify_all();
    }
  };
  std::thread second;
  if (threads == 2) {
    try {
      second = std::thread(run, 1);
    } catch (const std::system_error&) {
      threads = 1;  // no second thread to be had: every chunk on this one
    }
  }
  run(0);
  if (second.joinable()) second.join();
  if (failure != nullptr) std::rethrow_exception(failure);
}
