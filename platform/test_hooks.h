// The product's test hooks, all in one place. They are compiled into every
// build, so that the tests drive the code that ships; only tests and
// benchmarks set them, nothing in the product does, and each is off until
// set. The other seam is the store's friend TJGdataTestAccess
// (tests/exchange/test_access.h), which reads and sets its private state.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

struct TestHooks {
  // WriteFileAtomic (platform_posix.cpp, platform_win32.cpp): after this many
  // more bytes have been written, the next write fails once, as a full disk
  // would. Negative: off.
  std::atomic<int64_t> writeFailAfter{-1};
};

// The hooks the product reads.
inline TestHooks testHooks;

// Fails the next write after `bytes` more bytes (see writeFailAfter).
inline void InjectWriteFailureAfter(int64_t bytes) {
  testHooks.writeFailAfter.store(bytes < 0 ? -1 : bytes);
}

}  // namespace platform
