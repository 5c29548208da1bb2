// Writing numbers: Dbl2Chars (the reply's formatter, into a byte buffer) and
// Dbl2Str (the same text as a UTF-16 string), beside the library roundings
// that give the same digits, on the values a reply holds.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/MyFunc.h"

namespace {

constexpr size_t kValues = 4096;  // a power of two, cycled through

// 0: computed coordinates (all 17 digits, as moved ends are);
// 1: coordinates with three decimals (as drawings are typed);
// 2: small and large magnitudes written in exponent form.
const std::vector<double>& Values(int64_t kind) {
  static std::vector<double> sets[3];
  std::vector<double>& v = sets[kind];
  if (v.empty()) {
    std::mt19937_64 rng(418);
    std::uniform_real_distribution<double> coord(-50000.0, 50000.0);
    for (size_t i = 0; i < kValues; ++i) {
      const double c = coord(rng);
      v.push_back(kind == 0 ? c : kind == 1 ? std::round(c * 1000) / 1000 : c * 1e-12);
    }
  }
  return v;
}

void BM_Dbl2Chars(benchmark::State& state) {
  const std::vector<double>& v = Values(state.range(0));
  char buf[kNumberTextMax];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Dbl2Chars(v[i++ & (kValues - 1)], buf));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Dbl2Chars)->Arg(0)->Arg(1)->Arg(2)->ArgName("kind");

void BM_Dbl2Str(benchmark::State& state) {
  const std::vector<double>& v = Values(state.range(0));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Dbl2Str(v[i++ & (kValues - 1)]));
}
BENCHMARK(BM_Dbl2Str)->Arg(0)->Arg(1)->Arg(2)->ArgName("kind");

// What Dbl2Str adds to Dbl2Chars, alone: the std::u16string of a number's
// text (computed coordinates take 16 to 18 characters, more than the string
// holds without an allocation), made from its bytes as Dbl2Str makes it.
void BM_U16StringOfANumber(benchmark::State& state) {
  const std::vector<double>& v = Values(0);
  std::vector<std::string> texts;
  char buf[kNumberTextMax];
  for (const double x : v) texts.emplace_back(buf, Dbl2Chars(x, buf));
  size_t i = 0;
  for (auto _ : state) {
    const std::string& t = texts[i++ & (kValues - 1)];
    benchmark::DoNotOptimize(std::u16string(t.begin(), t.end()));
  }
}
BENCHMARK(BM_U16StringOfANumber);

// The library's rounding to 15 digits alone, without the layout.
void BM_ToCharsScientific14(benchmark::State& state) {
  const std::vector<double>& v = Values(state.range(0));
  char buf[64];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        std::to_chars(buf, buf + sizeof buf, v[i++ & (kValues - 1)], std::chars_format::scientific, 14).ptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ToCharsScientific14)->Arg(0)->Arg(1)->Arg(2)->ArgName("kind");

void BM_PrintfE14(benchmark::State& state) {
  const std::vector<double>& v = Values(state.range(0));
  char buf[64];
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.14e", v[i++ & (kValues - 1)]));
}
BENCHMARK(BM_PrintfE14)->Arg(0)->Arg(1)->ArgName("kind");

}  // namespace
