// The cost of the correctly rounded sin, cos and atan2 (math/exact_math)
// against the C library's (glibc on Linux), side by side in one benchmark on
// the arguments the tool meets (tests/reference/math_args): counters
// exact_ns and libc_ns per call, x_libc their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "math/exact_math.h"
#include "tests/reference/math_args.h"

namespace {

constexpr size_t kArgs = 1 << 16;

template <typename F>
double NanosPerCall(size_t calls, F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
         static_cast<double>(calls);
}

template <typename Exact, typename Libc>
void SideBySide(benchmark::State& state, size_t calls, Exact exact, Libc libc) {
  double exactNs = 0, libcNs = 0;
  int rounds = 0;
  for (auto _ : state) {
    exactNs += NanosPerCall(calls, exact);
    libcNs += NanosPerCall(calls, libc);
    ++rounds;
  }
  state.counters["exact_ns"] = exactNs / rounds;
  state.counters["libc_ns"] = libcNs / rounds;
  state.counters["x_libc"] = exactNs / libcNs;
}

void BM_MathSinCos(benchmark::State& state) {
  const std::vector<double> args = SinCosArgs(kArgs, 1);
  double sink = 0;
  SideBySide(
      state, 2 * args.size(),
      [&] {
        for (double x : args) sink += math::ExactSin(x) + math::ExactCos(x);
      },
      [&] {
        for (double x : args) sink += std::sin(x) + std::cos(x);
      });
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_MathSinCos)->Unit(benchmark::kMillisecond);

void BM_MathAtan2(benchmark::State& state) {
  const auto args = Atan2Args(kArgs, 2);
  double sink = 0;
  SideBySide(
      state, args.size(),
      [&] {
        for (const auto& a : args) sink += math::ExactAtan2(a[0], a[1]);
      },
      [&] {
        for (const auto& a : args) sink += std::atan2(a[0], a[1]);
      });
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_MathAtan2)->Unit(benchmark::kMillisecond);

}  // namespace
