// Candidate scans; see literal_scan.h. Each candidate's point is computed
// exactly as CrossLineLine does, its distance exactly as Dist2P does.
#include "corner/literal_scan.h"

#include <atomic>

#include "platform/test_hooks.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Guards both the AVX2 kernels and the calls to them, so any other compiler or processor builds
// only the scalar loops.
#define K418_CORNER_X86 1
#include <immintrin.h>
#endif

namespace corner {
namespace {

// The scalar loops and the vector kernels both end in these wrappers, so a candidate picked out by
// a vector filter still goes through the same rule as in a scalar scan.
inline void OneLine(const LineQuery& q, EndBest& e, double mb, double cb, int32_t id) {
  OfferLine(q, e, mb, cb, id);
}
inline void OneVertical(const LineQuery& q, EndBest& e, double bx1, int32_t id) {
  OfferVerticalLine(q, e, bx1, id);
}
inline void OneFromVertical(const LineQuery& q, EndBest& e, double mb, double bx1, double by1,
                            int32_t id) {
  OfferLineFromVertical(q, e, mb, bx1, by1, id);
}

void ScanLinesScalar(const LineQuery& q, EndBest& e, const double* mb, const double* cb,
                     const int32_t* id, size_t n) {
  for (size_t j = 0; j < n; ++j) OneLine(q, e, mb[j], cb[j], id[j]);
}

void ScanVerticalScalar(const LineQuery& q, EndBest& e, const double* bx1, const int32_t* id,
                        size_t n) {
  for (size_t j = 0; j < n; ++j) OneVertical(q, e, bx1[j], id[j]);
}

void ScanFromVerticalScalar(const LineQuery& q, EndBest& e, const double* mb, const double* bx1,
                            const double* by1, const int32_t* id, size_t n) {
  for (size_t j = 0; j < n; ++j) OneFromVertical(q, e, mb[j], bx1[j], by1[j], id[j]);
}

#ifdef K418_CORNER_X86
// Four candidates at a time: the same operations as the scalar rule
// (separate multiplies and adds, no fused multiply-add), used only to find
// the lanes whose squared distance passes the filter.
__attribute__((target("avx2"))) void ScanLinesAvx2(const LineQuery& q, EndBest& e,
                                                   const double* mb, const double* cb,
                                                   const int32_t* id, size_t n) {
  // The query and the end's position are spread over the lanes once and count as fixed for the
  // whole scan; only e.filter is read again.
  const __m256d ma = _mm256_set1_pd(q.ma), ca = _mm256_set1_pd(q.ca);
  const __m256d ex = _mm256_set1_pd(e.ex), ey = _mm256_set1_pd(e.ey);
  const __m256d tol = _mm256_set1_pd(kEqualTol);
  // Clears the sign bit, which gives |den| in the parallel test.
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  __m256d filter = _mm256_set1_pd(e.filter);
  size_t j = 0;
  // With n = 10 the blocks start at 0 and 4, and candidates 8 and 9 are left to the scalar loop at
  // the end.
  for (; j + 4 <= n; j += 4) {
    // With ma = 2, ca = 1 and a candidate mb = 0, cb = 5, den is 2, x = (5 - 1) / 2 = 2 and y = 2
    // * 2 + 1 = 5.
    const __m256d den = _mm256_sub_pd(ma, _mm256_loadu_pd(mb + j));
    const __m256d notParallel = _mm256_cmp_pd(_mm256_and_pd(den, absMask), tol, _CMP_GT_OQ);
    const __m256d x = _mm256_div_pd(_mm256_sub_pd(_mm256_loadu_pd(cb + j), ca), den);
    const __m256d y = _mm256_add_pd(_mm256_mul_pd(ma, x), ca);
    const __m256d dx = _mm256_sub_pd(x, ex), dy = _mm256_sub_pd(y, ey);
    const __m256d s = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
    // Nearly parallel lanes are divided too, but the mask discards their result. The comparison
    // keeps equality, so a point exactly at the filter still reaches the scalar rule; a NaN
    // distance fails it.
    int bits = _mm256_movemask_pd(_mm256_and_pd(notParallel, _mm256_cmp_pd(s, filter, _CMP_LE_OQ)));
    if (bits == 0) continue;
    while (bits) {
      // Takes the lowest set bit first, so lanes are offered in array order as in the scalar loop:
      // bits 1010 give lane 1, then lane 3.
      const int b = __builtin_ctz(static_cast<unsigned>(bits));
      bits &= bits - 1;
      OneLine(q, e, mb[j + b], cb[j + b], id[j + b]);
    }
    // An offer may have changed e.filter. Blocks without a hit skip this, since they leave e
    // untouched.
    filter = _mm256_set1_pd(e.filter);
  }
  for (; j < n; ++j) OneLine(q, e, mb[j], cb[j], id[j]);
}

__attribute__((target("avx2"))) void ScanVerticalAvx2(const LineQuery& q, EndBest& e,
                                                      const double* bx1, const int32_t* id,
                                                      size_t n) {
  const __m256d ma = _mm256_set1_pd(q.ma), ax1 = _mm256_set1_pd(q.ax1),
                ay1 = _mm256_set1_pd(q.ay1);
  const __m256d ex = _mm256_set1_pd(e.ex), ey = _mm256_set1_pd(e.ey);
  __m256d filter = _mm256_set1_pd(e.filter);
  size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m256d x = _mm256_loadu_pd(bx1 + j);
    // Mirrors the point-slope form, since ma * x + ca could round differently. With ma = 0.5, ax1
    // = 2, ay1 = 1 and x = 6, y is 3. Nothing is divided, so no parallel test is needed.
    const __m256d y = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(x, ax1), ma), ay1);
    const __m256d dx = _mm256_sub_pd(x, ex), dy = _mm256_sub_pd(y, ey);
    const __m256d s = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
    int bits = _mm256_movemask_pd(_mm256_cmp_pd(s, filter, _CMP_LE_OQ));
    if (bits == 0) continue;
    while (bits) {
      const int b = __builtin_ctz(static_cast<unsigned>(bits));
      bits &= bits - 1;
      OneVertical(q, e, bx1[j + b], id[j + b]);
    }
    filter = _mm256_set1_pd(e.filter);
  }
  for (; j < n; ++j) OneVertical(q, e, bx1[j], id[j]);
}

__attribute__((target("avx2"))) void ScanFromVerticalAvx2(const LineQuery& q, EndBest& e,
                                                          const double* mb, const double* bx1,
                                                          const double* by1, const int32_t* id,
                                                          size_t n) {
  const __m256d ax1 = _mm256_set1_pd(q.ax1);
  const __m256d ex = _mm256_set1_pd(e.ex), ey = _mm256_set1_pd(e.ey);
  // x is ax1 for every candidate: its part of the squared distance is fixed.
  const __m256d dx = _mm256_sub_pd(ax1, ex);
  // With ax1 = 7 and ex = 3 this is 16, so under a filter of 9 no lane can pass, whatever its y.
  const __m256d dxx = _mm256_mul_pd(dx, dx);
  __m256d filter = _mm256_set1_pd(e.filter);
  size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    // The candidate's height at ax1: bx1 = 5, by1 = 1 and mb = 2 give y = (7 - 5) * 2 + 1 = 5 at
    // ax1 = 7.
    const __m256d y = _mm256_add_pd(
        _mm256_mul_pd(_mm256_sub_pd(ax1, _mm256_loadu_pd(bx1 + j)), _mm256_loadu_pd(mb + j)),
        _mm256_loadu_pd(by1 + j));
    const __m256d dy = _mm256_sub_pd(y, ey);
    const __m256d s = _mm256_add_pd(dxx, _mm256_mul_pd(dy, dy));
    int bits = _mm256_movemask_pd(_mm256_cmp_pd(s, filter, _CMP_LE_OQ));
    if (bits == 0) continue;
    while (bits) {
      const int b = __builtin_ctz(static_cast<unsigned>(bits));
      bits &= bits - 1;
      OneFromVertical(q, e, mb[j + b], bx1[j + b], by1[j + b], id[j + b]);
    }
    filter = _mm256_set1_pd(e.filter);
  }
  for (; j < n; ++j) OneFromVertical(q, e, mb[j], bx1[j], by1[j], id[j]);
}

// Whether the machine has the vector kernels, settled once at start-up.
const bool kMachineHasAvx2 = [] {
  // Needed because this runs during static initialization, possibly before the processor data is
  // set up. A scan from an earlier initializer would see false and take the scalar loop.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#else
constexpr bool kMachineHasAvx2 = false;
#endif

}  // namespace

// The hook is read on every call, so a change takes effect at the next scan. Relaxed order is
// enough because the flag publishes no other data.
bool VectorScan() {
  return kMachineHasAvx2 && !platform::testHooks.scalarScan.load(std::memory_order_relaxed);
}

// The arrays run in parallel with n entries each. All n count as examined, including those the
// filter drops, so the amount added here is the same for either kernel.
void ScanLines(const LineQuery& q, EndBest& e, const double* mb, const double* cb,
               const int32_t* id, size_t n) {
  e.examined += n;
#ifdef K418_CORNER_X86
  // This test must come before the kernel is entered, as AVX2 instructions fault on a machine
  // without them.
  if (VectorScan()) return ScanLinesAvx2(q, e, mb, cb, id, n);
#endif
  ScanLinesScalar(q, e, mb, cb, id, n);
}

void ScanVerticalLines(const LineQuery& q, EndBest& e, const double* bx1, const int32_t* id,
                       size_t n) {
  e.examined += n;
#ifdef K418_CORNER_X86
  if (VectorScan()) return ScanVerticalAvx2(q, e, bx1, id, n);
#endif
  ScanVerticalScalar(q, e, bx1, id, n);
}

// For a vertical query line. No flag for vertical candidates is passed, so the caller must supply
// only lines with a valid slope in mb.
void ScanLinesFromVertical(const LineQuery& q, EndBest& e, const double* mb, const double* bx1,
                           const double* by1, const int32_t* id, size_t n) {
  e.examined += n;
#ifdef K418_CORNER_X86
  if (VectorScan()) return ScanFromVerticalAvx2(q, e, mb, bx1, by1, id, n);
#endif
  ScanFromVerticalScalar(q, e, mb, bx1, by1, id, n);
}

}  // namespace corner
