// The Escape key query. The window back end installs its live key-state
// function; without one the key is never down.
#include "platform/platform.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool (*)()> g_escapeSource{nullptr};
}  // namespace

bool EscapeKeyDown() {
  bool (*source)() = g_escapeSource.load(std::memory_order_acquire);
  return source != nullptr && source();
}

void SetEscapeKeySource(bool (*source)()) { g_escapeSource.store(source, std::memory_order_release); }

}  // namespace platform
