// The Escape key query. The window back end installs its live key-state
// function; without one the key is never down.
#include "platform/platform.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<EscapeKeySource> g_escapeSource{nullptr};
}  // namespace

bool EscapeKeyDown() {
  const EscapeKeySource source = g_escapeSource.load(std::memory_order_acquire);
  return source != nullptr && source();
}

EscapeKeySource SetEscapeKeySource(EscapeKeySource source) {
  return g_escapeSource.exchange(source, std::memory_order_acq_rel);
}

}  // namespace platform
