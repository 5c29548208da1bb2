// Candidate scans; see literal_scan.h. Each candidate's point is computed
// exactly as CrossLineLine does, its distance exactly as Dist2P does.
#include "corner/literal_scan.h"

#include <algorithm>
#include <atomic>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Set only for x86-64 under GCC or Clang, because the kernels below rely on their target
// attribute, __builtin_ctz and __builtin_cpu_supports. In other builds the scalar loops are all
// there is.
#define K418_CORNER_X86 1
#include <immintrin.h>
#endif

namespace corner {
namespace {

// Scalar loops and the lanes that pass a vector filter both end here, so the point that counts
// comes from one piece of scalar code whichever kernel ran.
inline void OneLine(const LineQuery& q, EndBest& e, double mb, double cb, int32_t id) {
  OfferLine(q, e, mb, cb, id);
}
inline void OneVertical(const LineQuery& q, EndBest& e, double bx1, int32_t id) {
  OfferVerticalLine(q, e, bx1, id);
}
// Takes the candidate's first end instead of its intercept: (ax1 - bx1) * mb + by1 rounds
// differently from mb * ax1 + cb, and the result must match CrossLineLine to the last bit.
inline void OneFromVertical(const LineQuery& q, EndBest& e, double mb, double bx1, double by1,
                            int32_t id) {
  OfferLineFromVertical(q, e, mb, bx1, by1, id);
}

// A run of candidates for one end (eb null) or for both ends of the query
// (each candidate offered to the first end, then to the second): one kernel
// of each kind serves both, the one-end form compiled without the second.
template <bool kBoth>
void LinesScalar(const LineQuery& q, EndBest& ea, EndBest* eb, const double* mb, const double* cb,
                 const int32_t* id, size_t n) {
  // Also finishes the zero to three candidates a vector kernel leaves over; n = 0 offers nothing.
  for (size_t j = 0; j < n; ++j) {
    OneLine(q, ea, mb[j], cb[j], id[j]);
    // The one-end form passes eb as null, so the dereference must stay inside if constexpr.
    if constexpr (kBoth) OneLine(q, *eb, mb[j], cb[j], id[j]);
  }
}

// Here the query is slanted and the candidates vertical, so a candidate is fully given by its x.
template <bool kBoth>
void VerticalScalar(const LineQuery& q, EndBest& ea, EndBest* eb, const double* bx1, const int32_t* id,
                    size_t n) {
  for (size_t j = 0; j < n; ++j) {
    OneVertical(q, ea, bx1[j], id[j]);
    if constexpr (kBoth) OneVertical(q, *eb, bx1[j], id[j]);
  }
}

template <bool kBoth>
void FromVerticalScalar(const LineQuery& q, EndBest& ea, EndBest* eb, const double* mb, const double* bx1,
                        const double* by1, const int32_t* id, size_t n) {
  for (size_t j = 0; j < n; ++j) {
    OneFromVertical(q, ea, mb[j], bx1[j], by1[j], id[j]);
    if constexpr (kBoth) OneFromVertical(q, *eb, mb[j], bx1[j], by1[j], id[j]);
  }
}

// The candidate's point from its first end as the drawing has it now.
inline void OneFromDrawing(const LineQuery& q, EndBest& e, double mb, int32_t id, const Segment* lines) {
  // Asked before the segment is read, so a skipped id costs no access to the drawing. An id that
  // is not skipped must be a valid index into lines.
  if (q.Skips(id)) return;
  const Segment& s = lines[static_cast<size_t>(id)];
  // The slope comes from the prepared array and the end from the drawing, so mb must still be the
  // slope of lines[id].
  OfferLineFromVertical(q, e, mb, LoadShared(s.x1), LoadShared(s.y1), id);
}

// Whether the crossing mb ax1 + cb may lie within e's filter (see kInterceptRel).
inline bool MayPass(const LineQuery& q, const EndBest& e, double mb, double cb, double mag) {
  // The slack covers the rounding between this intercept form and the point computed from the
  // first end, so it grows with the terms that are added. With mb = 2, ax1 = 100 and mag = 1000 it
  // is kInterceptRel * (2 * 1100 + 1000), that is 3200 * kInterceptRel, plus kInterceptAbs.
  const double slack = kInterceptRel * (std::fabs(mb) * (std::fabs(q.ax1) + mag) + mag) + kInterceptAbs;
  const double dx = q.ax1 - e.ex;
  // The clamp matters because t is squared: a gap of 0.5 with a slack of 0.7 would give -0.2,
  // which squares to a positive 0.04 and could reject a candidate that may lie level with the end.
  const double t = std::max(0.0, std::fabs(mb * q.ax1 + cb - e.ey) - slack);
  // The filter is a squared distance, widened here for the rounding of the sum. Letting a
  // candidate through needlessly costs one exact offer, while rejecting one wrongly would lose a
  // nearest point.
  return dx * dx + t * t <= e.filter * (1 + kInterceptRel) + kFilterAbs;
}

// The filter is read from e again for each candidate, so a filter narrowed by one offer already
// applies to the next.
void ScanByInterceptScalar(const LineQuery& q, EndBest& e, const double* mb, const double* cb,
                           const int32_t* id, size_t n, double mag, const Segment* lines) {
  for (size_t j = 0; j < n; ++j) {
    if (MayPass(q, e, mb[j], cb[j], mag)) OneFromDrawing(q, e, mb[j], id[j], lines);
  }
}

// Each end has its own test, so a candidate near one end only is read from the drawing and offered
// just for that end.
void ScanByIntercept2Scalar(const LineQuery& q, EndBest& ea, EndBest& eb, const double* mb, const double* cb,
                            const int32_t* id, size_t n, double mag, const Segment* lines) {
  for (size_t j = 0; j < n; ++j) {
    if (MayPass(q, ea, mb[j], cb[j], mag)) OneFromDrawing(q, ea, mb[j], id[j], lines);
    if (MayPass(q, eb, mb[j], cb[j], mag)) OneFromDrawing(q, eb, mb[j], id[j], lines);
  }
}

#ifdef K418_CORNER_X86
// Four candidates at a time: the same operations as the scalar rule
// (separate multiplies and adds, no fused multiply-add), used only to find
// the lanes whose squared distance passes the filter; with both ends a lane
// passes when either end's filter passes. The one-end form is compiled
// without the second end's part.
template <bool kBoth>
__attribute__((target("avx2"))) void LinesAvx2(const LineQuery& q, EndBest& ea, EndBest* eb, const double* mb,
                                               const double* cb, const int32_t* id, size_t n) {
  const __m256d ma = _mm256_set1_pd(q.ma), ca = _mm256_set1_pd(q.ca);
  const __m256d ax = _mm256_set1_pd(ea.ex), ay = _mm256_set1_pd(ea.ey);
  // Without a second end eb is null; the zeros merely fill registers that the one-end form does
  // not use.
  const __m256d bx = _mm256_set1_pd(kBoth ? eb->ex : 0), by = _mm256_set1_pd(kBoth ? eb->ey : 0);
  const __m256d tol = _mm256_set1_pd(kEqualTol);
  // All bits but the sign: and-ing with it gives the absolute value, as -3.0 becomes 3.0.
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  __m256d fa = _mm256_set1_pd(ea.filter), fb = _mm256_set1_pd(kBoth ? eb->filter : 0);
  size_t j = 0;
  // Only full groups of four are loaded, so nothing past the arrays is read. With n = 10 the
  // groups start at 0 and 4, and candidates 8 and 9 go to the scalar tail.
  for (; j + 4 <= n; j += 4) {
    const __m256d den = _mm256_sub_pd(ma, _mm256_loadu_pd(mb + j));
    // The exact opposite of the parallel test in CrossSlanted, where a difference equal to
    // kEqualTol still counts as parallel. The division below runs in parallel lanes too, and this
    // mask discards whatever it yields there.
    const __m256d notParallel = _mm256_cmp_pd(_mm256_and_pd(den, absMask), tol, _CMP_GT_OQ);
    const __m256d x = _mm256_div_pd(_mm256_sub_pd(_mm256_loadu_pd(cb + j), ca), den);
    const __m256d y = _mm256_add_pd(_mm256_mul_pd(ma, x), ca);
    const __m256d dxa = _mm256_sub_pd(x, ax), dya = _mm256_sub_pd(y, ay);
    const __m256d sa = _mm256_add_pd(_mm256_mul_pd(dxa, dxa), _mm256_mul_pd(dya, dya));
    // Equality must pass: a point exactly as far as the best may still win the tie by its order
    // (Ranks). The ordered comparison drops lanes whose distance is NaN.
    __m256d pass = _mm256_cmp_pd(sa, fa, _CMP_LE_OQ);
    if constexpr (kBoth) {
      const __m256d dxb = _mm256_sub_pd(x, bx), dyb = _mm256_sub_pd(y, by);
      const __m256d sb = _mm256_add_pd(_mm256_mul_pd(dxb, dxb), _mm256_mul_pd(dyb, dyb));
      pass = _mm256_or_pd(pass, _mm256_cmp_pd(sb, fb, _CMP_LE_OQ));
    }
    int bits = _mm256_movemask_pd(_mm256_and_pd(notParallel, pass));
    if (bits == 0) continue;
    while (bits) {
      // Takes the lowest set lane first and then clears it, so offers keep the array's order: bits
      // 1010 give lane 1, then lane 3.
      const int k = __builtin_ctz(static_cast<unsigned>(bits));
      bits &= bits - 1;
      // The lane is computed afresh in scalar code; the vector values serve only to choose it.
      // With two ends, both get the offer even if only one filter passed.
      OneLine(q, ea, mb[j + k], cb[j + k], id[j + k]);
      if constexpr (kBoth) OneLine(q, *eb, mb[j + k], cb[j + k], id[j + k]);
    }
    // Offers may have narrowed the filters, so the registers are reloaded for the next group. The
    // rest of the current group was chosen with the older values, which at worst causes extra
    // offers.
    fa = _mm256_set1_pd(ea.filter);
    if constexpr (kBoth) fb = _mm256_set1_pd(eb->filter);
  }
  LinesScalar<kBoth>(q, ea, eb, mb + j, cb + j, id + j, n - j);
}

template <bool kBoth>
__attribute__((target("avx2"))) void VerticalAvx2(const LineQuery& q, EndBest& ea, EndBest* eb, const double* bx1,
                                                  const int32_t* id, size_t n) {
  const __m256d ma = _mm256_set1_pd(q.ma), ax1 = _mm256_set1_pd(q.ax1), ay1 = _mm256_set1_pd(q.ay1);
  const __m256d ax = _mm256_set1_pd(ea.ex), ay = _mm256_set1_pd(ea.ey);
  const __m256d bx = _mm256_set1_pd(kBoth ? eb->ex : 0), by = _mm256_set1_pd(kBoth ? eb->ey : 0);
  __m256d fa = _mm256_set1_pd(ea.filter), fb = _mm256_set1_pd(kBoth ? eb->filter : 0);
  size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m256d x = _mm256_loadu_pd(bx1 + j);
    // Same order of operations as CrossVerticalY, so the filter sees the distance the exact rule
    // would compute. No parallel test is needed, since a slanted line always meets a vertical one.
    const __m256d y = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(x, ax1), ma), ay1);
    const __m256d dxa = _mm256_sub_pd(x, ax), dya = _mm256_sub_pd(y, ay);
    const __m256d sa = _mm256_add_pd(_mm256_mul_pd(dxa, dxa), _mm256_mul_pd(dya, dya));
    __m256d pass = _mm256_cmp_pd(sa, fa, _CMP_LE_OQ);
    if constexpr (kBoth) {
      const __m256d dxb = _mm256_sub_pd(x, bx), dyb = _mm256_sub_pd(y, by);
      const __m256d sb = _mm256_add_pd(_mm256_mul_pd(dxb, dxb), _mm256_mul_pd(dyb, dyb));
      pass = _mm256_or_pd(pass, _mm256_cmp_pd(sb, fb, _CMP_LE_OQ));
    }
    int bits = _mm256_movemask_pd(pass);
    // Most of the gain lies in this skip: a group with no lane in reach makes no scalar call and
    // leaves the filters as they are.
    if (bits == 0) continue;
    while (bits) {
      const int k = __builtin_ctz(static_cast<unsigned>(bits));
      bits &= bits - 1;
      OneVertical(q, ea, bx1[j + k], id[j + k]);
      if constexpr (kBoth) OneVertical(q, *eb, bx1[j + k], id[j + k]);
    }
    fa = _mm256_set1_pd(ea.filter);
    if constexpr (kBoth) fb = _mm256_set1_pd(eb->filter);
  }
  // The pointers advance by j together so that each x stays paired with its id.
  VerticalScalar<kBoth>(q, ea, eb, bx1 + j, id + j, n - j);
}

template <bool kBoth>
__attribute__((target("avx2"))) void FromVerticalAvx2(const LineQuery& q, EndBest& ea, EndBest* eb,
                                                      const double* mb, const double* bx1, const double* by1,
                                                      const int32_t* id, size_t n) {
  const __m256d ax1 = _mm256_set1_pd(q.ax1);
  // x is ax1 for every candidate: its part of each squared distance is fixed.
  const __m256d dxa = _mm256_sub_pd(ax1, _mm256_set1_pd(ea.ex));
  // In the one-end form this is computed from a zero and never compared.
  const __m256d dxb = _mm256_sub_pd(ax1, _mm256_set1_pd(kBoth ? eb->ex : 0));
  const __m256d dxxa = _mm256_mul_pd(dxa, dxa), dxxb = _mm256_mul_pd(dxb, dxb);
  const __m256d ay = _mm256_set1_pd(ea.ey), by = _mm256_set1_pd(kBoth ? eb->ey : 0);
  __m256d fa = _mm256_set1_pd(ea.filter), fb = _mm256_set1_pd(kBoth ? eb->filter : 0);
  size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    // CrossFromVerticalY's operations in its order; the first end's x and y must come from the
    // same candidate as the slope in each lane.
    const __m256d y = _mm256_add_pd(
        _mm256_mul_pd(_mm256_sub_pd(ax1, _mm256_loadu_pd(bx1 + j)), _mm256_loadu_pd(mb + j)),
        _mm256_loadu_pd(by1 + j));
    const __m256d dya = _mm256_sub_pd(y, ay);
    // Only the y part varies by lane; adding it to the fixed x part gives the same squared
    // distance as computing both anew.
    __m256d pass = _mm256_cmp_pd(_mm256_add_pd(dxxa, _mm256_mul_pd(dya, dya)), fa, _CMP_LE_OQ);
    if constexpr (kBoth) {
      const __m256d dyb = _mm256_sub_pd(y, by);
      pass = _mm256_or_pd(pass, _mm256_cmp_pd(_mm256_add_pd(dxxb, _mm256_mul_pd(dyb, dyb)), fb, _CMP_LE_OQ));
    }
    int bits = _mm256_movemask_pd(pass);
    if (bits == 0) continue;
    while (bits) {
      const int k = __builtin_ctz(static_cast<unsigned>(bits));
      bits &= bits - 1;
      OneFromVertical(q, ea, mb[j + k], bx1[j + k], by1[j + k], id[j + k]);
      if constexpr (kBoth) OneFromVertical(q, *eb, mb[j + k], bx1[j + k], by1[j + k], id[j + k]);
    }
    fa = _mm256_set1_pd(ea.filter);
    if constexpr (kBoth) fb = _mm256_set1_pd(eb->filter);
  }
  FromVerticalScalar<kBoth>(q, ea, eb, mb + j, bx1 + j, by1 + j, id + j, n - j);
}

// MayPass for four candidates (the same operations) and two ends.
__attribute__((target("avx2"))) void ScanByIntercept2Avx2(const LineQuery& q, EndBest& ea, EndBest* eb,
                                                          const double* mb, const double* cb,
                                                          const int32_t* id, size_t n, double mag,
                                                          const Segment* lines) {
  const __m256d ax1 = _mm256_set1_pd(q.ax1);
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  const __m256d rel = _mm256_set1_pd(kInterceptRel), absSlack = _mm256_set1_pd(kInterceptAbs);
  // The parts of the slack that do not depend on the candidate, |ax1| + mag and mag, are prepared
  // once.
  const __m256d reach = _mm256_set1_pd(std::fabs(q.ax1) + mag), magv = _mm256_set1_pd(mag);
  const __m256d zero = _mm256_setzero_pd(), widen = _mm256_set1_pd(1 + kInterceptRel);
  const __m256d fabsv = _mm256_set1_pd(kFilterAbs);
  // One end or two is settled at run time here. With eb null, b stands for ea, so the second test
  // repeats the first and the loop needs no branch until it offers.
  EndBest& b = eb ? *eb : ea;
  const double dxa = q.ax1 - ea.ex, dxb = q.ax1 - b.ex;
  const __m256d dxxa = _mm256_set1_pd(dxa * dxa), dxxb = _mm256_set1_pd(dxb * dxb);
  const __m256d aey = _mm256_set1_pd(ea.ey), bey = _mm256_set1_pd(b.ey);
  // The widening of MayPass is applied to the filter once here, not in each group.
  __m256d fa = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(ea.filter), widen), fabsv);
  __m256d fb = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(b.filter), widen), fabsv);
  size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m256d m = _mm256_loadu_pd(mb + j);
    const __m256d y = _mm256_add_pd(_mm256_mul_pd(m, ax1), _mm256_loadu_pd(cb + j));
    const __m256d slack =
        _mm256_add_pd(_mm256_mul_pd(rel, _mm256_add_pd(_mm256_mul_pd(_mm256_and_pd(m, absMask), reach), magv)),
                      absSlack);
    // Zero is the lower bound as in MayPass, so a gap smaller than the slack counts as none.
    const __m256d ta = _mm256_max_pd(zero, _mm256_sub_pd(_mm256_and_pd(_mm256_sub_pd(y, aey), absMask), slack));
    const __m256d tb = _mm256_max_pd(zero, _mm256_sub_pd(_mm256_and_pd(_mm256_sub_pd(y, bey), absMask), slack));
    const __m256d sa = _mm256_add_pd(dxxa, _mm256_mul_pd(ta, ta));
    const __m256d sb = _mm256_add_pd(dxxb, _mm256_mul_pd(tb, tb));
    int bits = _mm256_movemask_pd(_mm256_or_pd(_mm256_cmp_pd(sa, fa, _CMP_LE_OQ), _mm256_cmp_pd(sb, fb, _CMP_LE_OQ)));
    if (bits == 0) continue;
    while (bits) {
      const int k = __builtin_ctz(static_cast<unsigned>(bits));
      bits &= bits - 1;
      // A lane that passed for either end goes to both, where the scalar loop tests each end
      // apart; the extra offer is made with the exact point, not the approximate one.
      OneFromDrawing(q, ea, mb[j + k], id[j + k], lines);
      if (eb) OneFromDrawing(q, *eb, mb[j + k], id[j + k], lines);
    }
    // Narrowed filters must be widened again; using them bare would drop candidates that lie
    // within the slack. With one end, both registers follow ea.
    fa = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(ea.filter), widen), fabsv);
    fb = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(b.filter), widen), fabsv);
  }
  // The leftover candidates, with the ends tested one by one; eb is checked first because it may
  // be null.
  for (; j < n; ++j) {
    if (MayPass(q, ea, mb[j], cb[j], mag)) OneFromDrawing(q, ea, mb[j], id[j], lines);
    if (eb && MayPass(q, *eb, mb[j], cb[j], mag)) OneFromDrawing(q, *eb, mb[j], id[j], lines);
  }
}

// Whether the machine has the vector kernels, settled once at start-up.
const bool kMachineHasAvx2 = [] {
  // Fills in the processor data that __builtin_cpu_supports reads, so this initialiser does not
  // depend on other start-up code having run.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#else
// Keeps MachineHasVectorScan available in builds without the kernels, where it answers false.
constexpr bool kMachineHasAvx2 = false;
#endif

}  // namespace

// A static initialiser in another source file that calls this before the constant is set reads
// false, which is the scalar answer.
bool MachineHasVectorScan() { return kMachineHasAvx2; }

// Each scan: the vector kernel where the query asks for it, else the scalar one.
void ScanLines(const LineQuery& q, EndBest& e, const double* mb, const double* cb, const int32_t* id, size_t n) {
  // Counts the whole run, including candidates the filter rejects or the query skips, so the
  // figure is the same for both kernels.
  e.examined += n;
#ifdef K418_CORNER_X86
  // Only the query's flag is tested, not the processor: setting vectorScan on a machine without
  // AVX2 would run instructions it does not have. In builds without the kernels the flag has no
  // effect.
  if (q.vectorScan) return LinesAvx2<false>(q, e, nullptr, mb, cb, id, n);
#endif
  LinesScalar<false>(q, e, nullptr, mb, cb, id, n);
}

void ScanVerticalLines(const LineQuery& q, EndBest& e, const double* bx1, const int32_t* id, size_t n) {
  e.examined += n;
#ifdef K418_CORNER_X86
  if (q.vectorScan) return VerticalAvx2<false>(q, e, nullptr, bx1, id, n);
#endif
  VerticalScalar<false>(q, e, nullptr, bx1, id, n);
}

void ScanLinesFromVertical(const LineQuery& q, EndBest& e, const double* mb, const double* bx1,
                           const double* by1, const int32_t* id, size_t n) {
  e.examined += n;
#ifdef K418_CORNER_X86
  if (q.vectorScan) return FromVerticalAvx2<false>(q, e, nullptr, mb, bx1, by1, id, n);
#endif
  FromVerticalScalar<false>(q, e, nullptr, mb, bx1, by1, id, n);
}

void ScanLines2(const LineQuery& q, EndBest& ea, EndBest& eb, const double* mb, const double* cb,
                const int32_t* id, size_t n) {
  // Each candidate is counted once, on the first end, although it serves both; adding up the two
  // ends' counts therefore does not double it.
  ea.examined += n;
#ifdef K418_CORNER_X86
  if (q.vectorScan) return LinesAvx2<true>(q, ea, &eb, mb, cb, id, n);
#endif
  LinesScalar<true>(q, ea, &eb, mb, cb, id, n);
}

void ScanVerticalLines2(const LineQuery& q, EndBest& ea, EndBest& eb, const double* bx1, const int32_t* id,
                        size_t n) {
  ea.examined += n;
#ifdef K418_CORNER_X86
  if (q.vectorScan) return VerticalAvx2<true>(q, ea, &eb, bx1, id, n);
#endif
  VerticalScalar<true>(q, ea, &eb, bx1, id, n);
}

void ScanLinesFromVertical2(const LineQuery& q, EndBest& ea, EndBest& eb, const double* mb, const double* bx1,
                            const double* by1, const int32_t* id, size_t n) {
  ea.examined += n;
#ifdef K418_CORNER_X86
  if (q.vectorScan) return FromVerticalAvx2<true>(q, ea, &eb, mb, bx1, by1, id, n);
#endif
  FromVerticalScalar<true>(q, ea, &eb, mb, bx1, by1, id, n);
}

}  // namespace corner

namespace corner {

// Works in two stages: slope and intercept alone decide whether a candidate may matter, and only
// then is its segment read for the exact point. This spares the access to lines for distant
// candidates.
void ScanLinesFromVerticalByIntercept(const LineQuery& q, EndBest& e, const double* mb, const double* cb,
                                      const int32_t* id, size_t n, double mag, const Segment* lines) {
  e.examined += n;
#ifdef K418_CORNER_X86
  // The null second end selects the one-end behaviour of the shared kernel.
  if (q.vectorScan) return ScanByIntercept2Avx2(q, e, nullptr, mb, cb, id, n, mag, lines);
#endif
  ScanByInterceptScalar(q, e, mb, cb, id, n, mag, lines);
}

void ScanLinesFromVerticalByIntercept2(const LineQuery& q, EndBest& ea, EndBest& eb, const double* mb,
                                       const double* cb, const int32_t* id, size_t n, double mag,
                                       const Segment* lines) {
  // As in the other two-end scans, the run is counted on the first end alone.
  ea.examined += n;
#ifdef K418_CORNER_X86
  if (q.vectorScan) return ScanByIntercept2Avx2(q, ea, &eb, mb, cb, id, n, mag, lines);
#endif
  ScanByIntercept2Scalar(q, ea, eb, mb, cb, id, n, mag, lines);
}

}  // namespace corner
