// The sample loop: ramps, soft sync, direction, the four pieces or the plain cosine,
// and the end of cycle. Included by Next.cpp (the baseline) and NextAvx2.cpp (built
// for AVX2 with fused multiply-adds); the copy to run is chosen when the library loads.
//
// The arithmetic is the plain form's, sample by sample. A block goes in chunks of 64
// samples, each in two passes:
//   1. The positions. Every sample's piece, position and state are worked out in the
//      plain form's operations, and what it outputs is noted: a position whose cosine
//      is owed, or a value (the holds' -1 and +1, or a cosine beyond the kernel's reach,
//      computed at once). While the ramps rest and no glide runs, what depends only on
//      the inputs is computed once for the stretch (the same operands give the same
//      bits), and a position advanced by a fixed step within one binade moves by the
//      same rounded step every time, so a run of positions is written down at once, and
//      a hold's length and the phase at its end are counted instead of stepped.
//   2. The cosines, four lanes to a vector (Cosine.h), for every group of four samples
//      that owes one; a hold's sample in such a group stands at position 0 or 1, whose
//      cosines are exactly +1 and -1.
// The chunk's outputs then go to the output buffer together, after all its inputs have
// been read, so a buffer shared with an input is safe. A sync reset, whose search must
// find this sample's output in a shared sync buffer, writes that sample at once.
#pragma once

#include "Zelvor.h"

#include "Cosine.h"

#include <cfloat>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#    include <immintrin.h>
#endif

// Everything the body calls is inlined into it, so that each copy is compiled whole for
// its own instruction set.
#if defined(__GNUC__) || defined(__clang__)
#    define ZELVOR_INLINE inline __attribute__((always_inline))
#    define ZELVOR_LAMBDA_INLINE __attribute__((always_inline))
#else
#    define ZELVOR_INLINE inline
#    define ZELVOR_LAMBDA_INLINE
#endif

namespace {

using zelvor::cosPi;
using zelvor::fromBits;
using zelvor::kCosPiBound;
using zelvor::toBits;
#ifdef ZELVOR_VECTORS
using zelvor::Bits4;
using zelvor::Doubles4;
using zelvor::Floats4;
#endif

// Samples per chunk: the buffers of the two passes hold one.
constexpr int kChunk = 64;
constexpr int kLanes = 4;
// Runs of positions are counted only for steps up to this; with larger steps a binade
// holds too few samples for counting to cost less than stepping (measured: the two cost
// the same near a step of 1/64).
constexpr double kRunStepMax = 1.0 / 64;
// The counting of repeated sums is used only from this size on, far above the
// subnormals, where every binade has the same 53-bit grid.
constexpr double kMinCounted = 0x1p-20;
// Runs shorter than this, or starting below kMinRunPosition (where binades are a few
// samples wide), are stepped.
constexpr int kMinRun = 4;
constexpr double kMinRunPosition = 1.0 / 16;

// fmin and fmax as the C library computes them (the other argument when one is NaN; the
// second when they compare equal), inline: glibc's x86-64 versions are calls.
#if defined(__x86_64__) && defined(__GLIBC__)
inline double minOf(double a, double b) { return (a < b || b != b) ? a : b; }
inline double maxOf(double a, double b) { return (a > b || b != b) ? a : b; }
#else
inline double minOf(double a, double b) { return fmin(a, b); }
inline double maxOf(double a, double b) { return fmax(a, b); }
#endif

// a / b, without the division where b is 1 (the result is a, exactly).
inline double quotient(double a, double b) { return b == 1.0 ? a : a / b; }

// Whether any of the kTriggerGroup samples from `at` is a trigger (NaN is not).
#if defined(__AVX2__) && (defined(__GNUC__) || defined(__clang__))
constexpr int kTriggerGroup = 32;
inline bool anyTrigger(const float* at) {
    const __m256 one = _mm256_set1_ps(1.f);
    const __m256 a = _mm256_cmp_ps(_mm256_loadu_ps(at), one, _CMP_GE_OQ);
    const __m256 b = _mm256_cmp_ps(_mm256_loadu_ps(at + 8), one, _CMP_GE_OQ);
    const __m256 c = _mm256_cmp_ps(_mm256_loadu_ps(at + 16), one, _CMP_GE_OQ);
    const __m256 d = _mm256_cmp_ps(_mm256_loadu_ps(at + 24), one, _CMP_GE_OQ);
    const __m256 any = _mm256_or_ps(_mm256_or_ps(a, b), _mm256_or_ps(c, d));
    return !_mm256_testz_ps(any, any); // the sign bits: all set in a true lane
}
#elif defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
constexpr int kTriggerGroup = 16;
inline bool anyTrigger(const float* at) {
    const __m128 one = _mm_set1_ps(1.f);
    const __m128 a = _mm_cmpge_ps(_mm_loadu_ps(at), one), b = _mm_cmpge_ps(_mm_loadu_ps(at + 4), one);
    const __m128 c = _mm_cmpge_ps(_mm_loadu_ps(at + 8), one), d = _mm_cmpge_ps(_mm_loadu_ps(at + 12), one);
    return _mm_movemask_ps(_mm_or_ps(_mm_or_ps(a, b), _mm_or_ps(c, d))) != 0;
}
#else
constexpr int kTriggerGroup = 16;
inline bool anyTrigger(const float* at) {
    int any = 0;
    for (int k = 0; k < kTriggerGroup; ++k)
        any |= at[k] >= 1.f;
    return any != 0;
}
#endif

// First sample from `start` on that is a trigger (1 or more, compared as a float), or -1.
// Groups of kTriggerGroup are tested at once; the first group with a trigger is then
// searched.
int findTrigger(const float* sync, int start, int n) {
    int j = start;
    for (; j + kTriggerGroup <= n; j += kTriggerGroup)
        if (anyTrigger(sync + j))
            break;
    for (; j < n; ++j)
        if (sync[j] >= 1.f)
            return j;
    return -1;
}

inline bool atRest(const InputRamp& ramp) { return !ramp.buffer && ramp.step == 0.0; }

// What rampStep gives for a ramp at rest: step + value, which a second time gives the
// same again (step is +-0), so once serves a whole stretch.
inline double restingValue(InputRamp& ramp) {
    ramp.value = ramp.step + ramp.value;
    return ramp.value;
}

// cos(pi * s) of one position the kernel reaches, with the lanes' bits.
inline double cosPiOne(double s) { return zelvor::oddQuarter(s) ? cosPi<true>(s) : cosPi<false>(s); }

// ---- Repeated sums, counted ---------------------------------------------------------
//
// For x in a binade [2^e, 2^(e+1)) every double there is a multiple of u = 2^(e-52), and
// x + d rounds to x + D with D the multiple of u nearest to d, the same for every x of
// the binade, as long as the sum stays below 2^(e+1) and d is not a tie (half-way
// between two multiples of u, where the rounding goes to even and so depends on x).
// Below 2^(e+1), x + k D is then exactly what k roundings of "+ d" give.

// 2^(e+1) for a positive normal x in [2^e, 2^(e+1)).
inline double binadeTop(double x) {
    return fromBits((toBits(x) & 0x7ff0000000000000ull) + 0x0010000000000000ull);
}

// The grid step D of "+ d" at x, and the top of x's binade; false where it cannot be
// relied on: x small or not a number, d not a number >= 0, x + d leaving the binade, or
// d a tie.
inline bool gridStep(double x, double d, double& top, double& D) {
    if (!(x >= kMinCounted && d >= 0.0))
        return false;
    top = binadeTop(x);
    const double next = x + d;
    if (!(next < top))
        return false;
    D = next - x; // exact: both lie on the binade's grid
    const double half = top * 0x1p-54;
    return D == 0.0 ? d != half : fabs(d - D) != half;
}

// How many k in [0, cap) have x + k D < limit, for D >= 0 and limit at most the top of
// x's binade (every x + k D below it is exact, so every test is). perStep, about 1 / D,
// gives the first guess; the tests settle it.
inline int countBelow(double x, double D, double limit, int cap, double perStep) {
    if (!(x < limit))
        return 0;
    if (D == 0.0)
        return cap;
    const double estimate = (limit - x) * perStep + 1.0; // the count itself, for most x
    int k = estimate < cap ? static_cast<int>(estimate) : cap;
    while (k < cap && x + k * D < limit)
        ++k;
    while (k > 0 && !(x + (k - 1) * D < limit))
        --k;
    return k;
}

// x after `count` additions of d, each rounded.
inline double advance(double x, double d, double perStep, int count) {
    while (count > 0) {
        double top, D;
        if (gridStep(x, d, top, D)) {
            const int m = countBelow(x, D, top, count + 1, perStep) - 1; // steps that stay in the binade
            x = x + m * D;
            count -= m;
            if (count == 0)
                break;
        }
        x = x + d; // one step, across a binade's end or where counting cannot be used
        --count;
    }
    return x;
}

// With x_0 = x and x_(k+1) = x_k + d rounded: how many of x_0, x_1, ... (at most cap)
// come below `limit` before the first that does not; `after` gets the x that follows
// the last one counted.
inline int stepsBelow(double x, double d, double perStep, double limit, int cap, double& after) {
    int k = 0;
    while (k < cap && x < limit) {
        double top, D;
        if (gridStep(x, d, top, D)) {
            const int c = countBelow(x, D, limit < top ? limit : top, cap - k, perStep);
            x = x + (c - 1) * D;
            k += c;
        } else {
            ++k;
        }
        x = x + d;
    }
    after = x;
    return k;
}

// Where counted runs of a step may start: from kMinRunPosition on, or, for a step above
// 1/128, from 1/4, as the binades below then hold fewer than 16 samples each, which cost
// no more stepped than counted (measured: a 220 Hz sweep 3 per cent faster; 20 and 50 Hz,
// whose binades there hold more, as before).
inline double runStart(double step) { return step > 1.0 / 128 ? 1.0 / 4 : kMinRunPosition; }

// A run of positions s0, s0 + step, ... while they stay below pieceEnd and within s0's
// binade, at most `room` of them: with D their exact spacing, they are s0 + k D. Returns
// how many, or 0 where a run cannot be counted or would be too short to be worth it.
inline int sweepRun(double s0, double step, double perStep, double pieceEnd, int room, double& D) {
    double top;
    if (!(s0 >= runStart(step) && s0 < kCosPiBound) || room < kMinRun || !gridStep(s0, step, top, D))
        return 0;
    double limit = pieceEnd < top ? pieceEnd : top;
    if (kCosPiBound < limit)
        limit = kCosPiBound;
    const int count = countBelow(s0, D, limit, room, perStep);
    return count < kMinRun ? 0 : count;
}

// The plain cosine's position after `sweep`, the cycle's end included.
ZELVOR_INLINE double plainStep(double sweep, double incr) {
    sweep = sweep + incr;
    if (sweep >= 2.0) {
        sweep = sweep - 2.0;
        if (sweep > incr)
            sweep = incr * 0.5;
    }
    return sweep;
}

// The plain cosine's positions from `sweep` on, into p up to end; returns the position
// after the last.
ZELVOR_INLINE double plainCycles(double* p, double* end, double sweep, double incr) {
    while (p < end) {
        *p++ = sweep;
        sweep = plainStep(sweep, incr);
    }
    return sweep;
}

// ---- Audio-rate frequency: the values that depend on the frequency alone ----------

// The constants of a stretch of samples with freq at audio rate and clip and skew at
// rest (mid already mirrored for the sign that the stretch keeps), and the widths that
// the shape gives wherever the frequency's shortest sweep is narrower than all of them.
struct FollowSetup {
    double phasePerHz, minSweep, mid, sweepShare, maxSweepStep, sineFreq;
    bool negative;
    double fallArea, riseArea; // mid * sweepShare, (2 - mid) * sweepShare
};

// Per sample of the stretch: what sample() computes from freq alone. Where `fixed`, every
// sample's midpoint, fallWidth and riseWidth are mid, fallArea and riseArea, and those
// arrays are not filled; riseStep then is fallStep where the two areas are equal.
struct FollowValues {
    double incr[kChunk + kLanes], fallStep[kChunk + kLanes], riseStep[kChunk + kLanes];
    double midpoint[kChunk + kLanes], fallWidth[kChunk + kLanes], riseWidth[kChunk + kLanes];
    bool fixed;
    const double* riseSteps;
};

// prepareBody fills v for the m samples of `in` and returns how many of them, from the
// first, have the stretch's sign and are numbers below sineFreq (the pieces; anything
// else, NaN included, ends the stretch and goes sample by sample). The shape's widths are taken as they stand while every sample's shortest
// sweep lies below them (then limit and maxOf give them back unchanged); otherwise each
// sample's are computed. Four lanes at a time in the AVX2 copy, where minOf and maxOf are
// the masks below. The baseline's two-lane registers take those masks apart lane by
// lane: there the plain loop is faster (measured: a block in 0.44 of the time).
#if defined(ZELVOR_VECTORS) && defined(__AVX2__) && defined(__GLIBC__)
typedef int64_t Mask4 __attribute__((vector_size(32)));

inline Doubles4 all4(double x) { return Doubles4 { x, x, x, x }; }

// Whether no lane is set.
inline bool none4(const Mask4& m) { return _mm256_testz_si256((__m256i)m, (__m256i)m) != 0; }

// Four samples of the frequency, widened.
inline Doubles4 widen4(const float* at) {
    Floats4 f;
    std::memcpy(&f, at, sizeof f);
    return __builtin_convertvector(f, Doubles4);
}
inline Doubles4 widen4(const double* at) {
    Doubles4 d;
    std::memcpy(&d, at, sizeof d);
    return d;
}

template <typename Sample>
ZELVOR_INLINE int prepareBody(const Sample* in, int m, const FollowSetup& c, FollowValues& v) {
    Sample buffer[kChunk + kLanes];
    std::memcpy(buffer, in, sizeof(Sample) * m);
    for (int k = m; k % kLanes != 0; ++k)
        buffer[k] = 0;
    const Doubles4 phasePerHz = all4(c.phasePerHz), minSweep = all4(c.minSweep), mid = all4(c.mid);
    const Doubles4 maxStep = all4(c.maxSweepStep), sineFreq = all4(c.sineFreq);
    const Doubles4 zero = all4(0.0), two = all4(2.0);
    const Bits4 magnitude = { 0x7fffffffffffffffull, 0x7fffffffffffffffull, 0x7fffffffffffffffull,
                              0x7fffffffffffffffull };
    const Mask4 negative = { -(int64_t)c.negative, -(int64_t)c.negative, -(int64_t)c.negative, -(int64_t)c.negative };
    // minOf(quotient(incr, width), maxSweepStep), a / 1 being a. Where maxSweepStep is a
    // number, minOf is the processor's minimum (the second operand for a NaN first one).
    const bool maxNaN = c.maxSweepStep != c.maxSweepStep;
    auto stepOf = [&](const Doubles4& incr, const Doubles4& width, bool unit) ZELVOR_LAMBDA_INLINE {
        const Doubles4 ratio = unit ? incr : incr / width;
        return maxNaN ? ratio : (Doubles4)_mm256_min_pd((__m256d)ratio, (__m256d)maxStep);
    };
    Mask4 anyOff = { 0, 0, 0, 0 };
    // The shape's widths hold for a sample when its shortest sweep lies below them all.
    // Those tests hold or fail together along the shortest sweeps, which follow the
    // magnitudes of the frequency in order: the extremes of the magnitudes settle them.
    Doubles4 lowest = all4(HUGE_VAL), highest = all4(0.0);
    Mask4 anyNaN = { 0, 0, 0, 0 };
    {
        const Doubles4 fallArea = all4(c.fallArea), riseArea = all4(c.riseArea);
        const bool unitFall = c.fallArea == 1.0, unitRise = c.riseArea == 1.0;
        const bool same = toBits(c.fallArea) == toBits(c.riseArea);
        // The loop in two copies: one for a shape whose two widths are 1 (clip 0, skew 0).
        auto prepareAll = [&](auto unitWidths) ZELVOR_LAMBDA_INLINE {
            for (int k = 0; k < m; k += kLanes) {
                const Doubles4 freqValue = widen4(buffer + k);
                const Doubles4 absFreq = (Doubles4)((Bits4)freqValue & magnitude);
                anyOff |= ((freqValue < zero) ^ negative) | (absFreq >= sineFreq);
                lowest = (Doubles4)_mm256_min_pd((__m256d)absFreq, (__m256d)lowest);
                highest = (Doubles4)_mm256_max_pd((__m256d)absFreq, (__m256d)highest);
                anyNaN |= absFreq != absFreq;
                const Doubles4 incr = absFreq * phasePerHz;
                std::memcpy(v.incr + k, &incr, sizeof incr);
                if constexpr (decltype(unitWidths)::value) {
                    const Doubles4 fallStep = stepOf(incr, fallArea, true);
                    std::memcpy(v.fallStep + k, &fallStep, sizeof fallStep);
                } else {
                    const Doubles4 fallStep = stepOf(incr, fallArea, unitFall);
                    std::memcpy(v.fallStep + k, &fallStep, sizeof fallStep);
                    if (!same) {
                        const Doubles4 riseStep = stepOf(incr, riseArea, unitRise);
                        std::memcpy(v.riseStep + k, &riseStep, sizeof riseStep);
                    }
                }
            }
        };
        if (unitFall && same)
            prepareAll(std::true_type());
        else
            prepareAll(std::false_type());
        v.riseSteps = same ? v.fallStep : v.riseStep;
    }
    auto widthsHold = [&c](double absFreq) ZELVOR_LAMBDA_INLINE {
        const double minWidth = (absFreq * c.phasePerHz) * c.minSweep;
        return minWidth <= c.mid && c.mid <= 2.0 - minWidth && c.fallArea > minWidth && c.riseArea > minWidth;
    };
    const double low = minOf(minOf(lowest[0], lowest[1]), minOf(lowest[2], lowest[3]));
    const double high = maxOf(maxOf(highest[0], highest[1]), maxOf(highest[2], highest[3]));
    v.fixed = none4(anyNaN) && widthsHold(low) && widthsHold(high);
    if (!v.fixed) { // each sample's widths
        const Doubles4 sweepShare = all4(c.sweepShare);
        for (int k = 0; k < m; k += kLanes) {
            Doubles4 incr;
            std::memcpy(&incr, v.incr + k, sizeof incr);
            const Doubles4 minWidth = incr * minSweep;
            const Doubles4 upper = two - minWidth;
            const Doubles4 midpoint = ((minWidth <= mid) & (mid <= upper)) ? mid : ((mid < minWidth) ? minWidth : upper);
            const Doubles4 fallArea = midpoint * sweepShare;
            const Doubles4 fallWidth = ((fallArea > minWidth) | (minWidth != minWidth)) ? fallArea : minWidth;
            const Doubles4 riseArea = (two - midpoint) * sweepShare;
            const Doubles4 riseWidth = ((riseArea > minWidth) | (minWidth != minWidth)) ? riseArea : minWidth;
            const Doubles4 one = all4(1.0);
            const bool unitWidths = _mm256_movemask_pd((__m256d)((fallWidth == one) & (riseWidth == one))) == 15;
            const Doubles4 fallStep = stepOf(incr, fallWidth, unitWidths);
            const Doubles4 riseStep = stepOf(incr, riseWidth, unitWidths);
            std::memcpy(v.midpoint + k, &midpoint, sizeof midpoint);
            std::memcpy(v.fallWidth + k, &fallWidth, sizeof fallWidth);
            std::memcpy(v.riseWidth + k, &riseWidth, sizeof riseWidth);
            std::memcpy(v.fallStep + k, &fallStep, sizeof fallStep);
            std::memcpy(v.riseStep + k, &riseStep, sizeof riseStep);
        }
        v.riseSteps = v.riseStep;
    }
    if (none4(anyOff | anyNaN))
        return m;
    // Some sample ends the stretch (perhaps only a padding one): the first such.
    for (int k = 0; k < m; ++k) {
        const double freqValue = buffer[k];
        if ((freqValue < 0.0) != c.negative || !(fabs(freqValue) < c.sineFreq))
            return k;
    }
    return m;
}

#else
template <typename Sample>
ZELVOR_INLINE int prepareBody(const Sample* in, int m, const FollowSetup& c, FollowValues& v) {
    v.fixed = true;
    for (int k = 0; k < m; ++k) {
        const double freqValue = in[k];
        const double absFreq = fabs(freqValue);
        if ((freqValue < 0.0) != c.negative || !(absFreq < c.sineFreq)) {
            m = k;
            break;
        }
        const double incr = absFreq * c.phasePerHz;
        const double minWidth = incr * c.minSweep;
        v.incr[k] = incr;
        if (v.fixed && minWidth <= c.mid && c.mid <= 2.0 - minWidth && c.fallArea > minWidth && c.riseArea > minWidth) {
            v.fallStep[k] = minOf(quotient(incr, c.fallArea), c.maxSweepStep);
            v.riseStep[k] = minOf(quotient(incr, c.riseArea), c.maxSweepStep);
            continue;
        }
        if (v.fixed) { // from here on each sample's widths; those before are the shape's
            v.fixed = false;
            for (int j = 0; j < k; ++j) {
                v.midpoint[j] = c.mid;
                v.fallWidth[j] = c.fallArea;
                v.riseWidth[j] = c.riseArea;
            }
        }
        const double midpoint = limit(c.mid, minWidth, 2.0 - minWidth);
        const double fallWidth = maxOf(midpoint * c.sweepShare, minWidth);
        const double riseWidth = maxOf((2.0 - midpoint) * c.sweepShare, minWidth);
        v.midpoint[k] = midpoint;
        v.fallWidth[k] = fallWidth;
        v.riseWidth[k] = riseWidth;
        v.fallStep[k] = minOf(quotient(incr, fallWidth), c.maxSweepStep);
        v.riseStep[k] = minOf(quotient(incr, riseWidth), c.maxSweepStep);
    }
    v.riseSteps = v.riseStep;
    return m;
}
#endif

// The values of the stretch's samples as sample() computes them, from prepareBody's
// arrays; k counts from the stretch's first sample.
struct ArrayValues {
    const FollowValues& v;
    const FollowSetup& c;
    double incr(int k) const { return v.incr[k]; }
    double fallStep(int k, double) const { return v.fallStep[k]; }
    double riseStep(int k, double) const { return v.riseSteps[k]; }
    double midpoint(int k) const { return v.fixed ? c.mid : v.midpoint[k]; }
    double fallWidth(int k) const { return v.fixed ? c.fallArea : v.fallWidth[k]; }
    double riseWidth(int k) const { return v.fixed ? c.riseArea : v.riseWidth[k]; }
};

// The same straight from the frequency's samples, for a shape whose mid and widths are
// all 1 (clip 0, skew 0) where they hold for every sample and maxSweepStep is a number: the
// steps are then minOf(incr, maxSweepStep), computed as the loop goes.
struct DirectValues {
    const float* freqs;
    const FollowSetup& c;
    double incr(int k) const { return fabs((double)freqs[k]) * c.phasePerHz; }
    double fallStep(int, double incr) const { return incr < c.maxSweepStep ? incr : c.maxSweepStep; }
    double riseStep(int, double incr) const { return incr < c.maxSweepStep ? incr : c.maxSweepStep; }
    // all 1 (directValues checks), so that the compiler drops what they would divide or
    // subtract at a piece's end (x / 1 and x * 1 are x, 1 - 1 is 0)
    double midpoint(int) const { return 1.0; }
    double fallWidth(int) const { return 1.0; }
    double riseWidth(int) const { return 1.0; }
};

// Whether DirectValues serve all m samples of `in`: widths of 1, a maxSweepStep that is
// a number, and every sample a number of the stretch's sign below sineFreq whose widths
// are the shape's (settled, as in prepareBody, by the extremes of the magnitudes).
#if defined(ZELVOR_VECTORS) && defined(__AVX2__)
inline bool directValues(const float* in, int m, const FollowSetup& c) {
    if (!(c.mid == 1.0 && c.fallArea == 1.0 && c.riseArea == 1.0 && c.maxSweepStep == c.maxSweepStep))
        return false;
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    __m256 low = _mm256_set1_ps(HUGE_VALF), high = _mm256_setzero_ps();
    __m256 lowest = _mm256_set1_ps(HUGE_VALF), highest = _mm256_set1_ps(-HUGE_VALF);
    __m256 nan = _mm256_setzero_ps();
    int k = 0;
    for (; k + 8 <= m; k += 8) { // the processor's min and max keep the earlier value for a NaN
        const __m256 f = _mm256_loadu_ps(in + k);
        const __m256 a = _mm256_and_ps(f, magnitude);
        low = _mm256_min_ps(a, low);
        high = _mm256_max_ps(a, high);
        lowest = _mm256_min_ps(f, lowest);
        highest = _mm256_max_ps(f, highest);
        nan = _mm256_or_ps(nan, _mm256_cmp_ps(f, f, _CMP_UNORD_Q));
    }
    if (!_mm256_testz_ps(nan, nan))
        return false;
    float lows[8], highs[8], lowests[8], highests[8];
    _mm256_storeu_ps(lows, low);
    _mm256_storeu_ps(highs, high);
    _mm256_storeu_ps(lowests, lowest);
    _mm256_storeu_ps(highests, highest);
    float lo = HUGE_VALF, hi = 0.f, least = HUGE_VALF, most = -HUGE_VALF;
    for (int j = 0; j < 8; ++j) {
        lo = lows[j] < lo ? lows[j] : lo;
        hi = highs[j] > hi ? highs[j] : hi;
        least = lowests[j] < least ? lowests[j] : least;
        most = highests[j] > most ? highests[j] : most;
    }
    for (; k < m; ++k) {
        const float f = in[k];
        if (f != f)
            return false;
        const float a = fabsf(f);
        lo = a < lo ? a : lo;
        hi = a > hi ? a : hi;
        least = f < least ? f : least;
        most = f > most ? f : most;
    }
    auto widthsHold = [&c](double absFreq) {
        const double minWidth = (absFreq * c.phasePerHz) * c.minSweep;
        return minWidth <= c.mid && c.mid <= 2.0 - minWidth && c.fallArea > minWidth && c.riseArea > minWidth;
    };
    const bool signs = c.negative ? most < 0.f : !(least < 0.f);
    return m >= 1 && signs && (double)hi < c.sineFreq && widthsHold(lo) && widthsHold(hi);
}
#else
inline bool directValues(const float*, int, const FollowSetup&) { return false; }
#endif

#ifdef ZELVOR_VECTORS
// Lanes 2 3 0 1 and 1 0 3 2 of a Bits4: clang's shuffle, GCC's own (GCC 12 has clang's
// too, GCC 11 only its own; both give the same code).
#    if defined(__clang__)
#        define ZELVOR_SWAP_HALVES(v) __builtin_shufflevector(v, v, 2, 3, 0, 1)
#        define ZELVOR_SWAP_PAIRS(v) __builtin_shufflevector(v, v, 1, 0, 3, 2)
#    else
#        define ZELVOR_SWAP_HALVES(v) __builtin_shuffle(v, Bits4 { 2, 3, 0, 1 })
#        define ZELVOR_SWAP_PAIRS(v) __builtin_shuffle(v, Bits4 { 1, 0, 3, 2 })
#    endif

// The reduced arguments of a chunk's groups, with the quarters' bits: the cosines are
// computed in two loops, the reductions then the polynomials, each with half the
// chain of one loop doing both, so that more groups are under way at once.
struct Reduced {
    double r[kChunk + kLanes], y[kChunk + kLanes];
    uint64_t quarters[kChunk + kLanes];
};

ZELVOR_INLINE void reduceGroup(const double* pos, Reduced& reduced, int k) {
    Doubles4 x, r, y;
    std::memcpy(&x, pos + k, sizeof x);
    const Doubles4 t = x + zelvor::kRoundToHalf; // the low bits count the quarter n
    zelvor::reduceQuarter(x, t - zelvor::kRoundToHalf, r, y);
    std::memcpy(reduced.r + k, &r, sizeof r);
    std::memcpy(reduced.y + k, &y, sizeof y);
    std::memcpy(reduced.quarters + k, &t, sizeof t);
}

// Four cosines from their reduced arguments and quarters' bits, into value + k.
ZELVOR_INLINE void finishLanes(const Doubles4& r, const Doubles4& y, const Bits4& bits, float* value, int k) {
    // The result's sign bit: bit 1 of n for an even n (cos r turns at n = 2 mod 4), of
    // n + 1 for an odd one (-sin r at n = 1 mod 4); the bit below it, which a shift by 62
    // also moves up (into the exponent's top bit, 0 for any |v| <= 1), is 0 either way.
#ifdef __AVX2__
    const int odds = _mm256_movemask_pd((__m256d)(bits << 63)); // a bit for each odd lane
    const int allOdd = 15;
#else
    const Bits4 odd = bits & 1;
    const Bits4 pairs = odd + ZELVOR_SWAP_HALVES(odd);
    const uint64_t odds = (pairs + ZELVOR_SWAP_PAIRS(pairs))[0];
    const uint64_t allOdd = kLanes;
#endif
    Doubles4 c;
    if (odds == 0) {
        zelvor::cosPiReduced<false, Doubles4, Bits4>(r, y, bits << 62, c);
    } else if (odds == allOdd) {
        zelvor::cosPiReduced<true, Doubles4, Bits4>(r, y, (bits + 1) << 62, c);
    } else { // quarters of both kinds
        const Bits4 sign = ((bits + 1) & 2) << 62;
#ifdef ZELVOR_FMA
        // each lane with its own kind's coefficients
        zelvor::cosPiMixedReduced(r, y, sign, (Doubles4)(bits << 63), odds, c);
#else // both kernels, each lane keeping its own
        Doubles4 sn;
        zelvor::cosPiReduced<false, Doubles4, Bits4>(r, y, sign, c);
        zelvor::cosPiReduced<true, Doubles4, Bits4>(r, y, sign, sn);
        const Bits4 pick = -(bits & 1);
        c = (Doubles4)(((Bits4)sn & pick) | ((Bits4)c & ~pick));
#endif
    }
    const Floats4 f = __builtin_convertvector(c, Floats4);
    std::memcpy(value + k, &f, sizeof f);
}

// The group's cosines from its reduced arguments, into its outputs.
ZELVOR_INLINE void finishGroup(const Reduced& reduced, float* value, int k) {
    Doubles4 r, y;
    Bits4 bits;
    std::memcpy(&r, reduced.r + k, sizeof r);
    std::memcpy(&y, reduced.y + k, sizeof y);
    std::memcpy(&bits, reduced.quarters + k, sizeof bits);
    finishLanes(r, y, bits, value, k);
}

// The cosines of the chunk's groups that owe them (bit g of `owed` for group g, of
// `groups`): all of them in plain loops, the usual case in a sweep, else one by one.
ZELVOR_INLINE void cosines(const double* pos, float* value, uint32_t owed, int groups) {
    alignas(32) Reduced reduced;
    if (owed == (2u << (groups - 1)) - 1) {
        for (int k = 0; k < groups * kLanes; k += kLanes)
            reduceGroup(pos, reduced, k);
        for (int k = 0; k < groups * kLanes; k += kLanes)
            finishGroup(reduced, value, k);
        return;
    }
    for (uint32_t left = owed; left != 0; left &= left - 1)
        reduceGroup(pos, reduced, __builtin_ctz(left) * kLanes);
    for (uint32_t left = owed; left != 0; left &= left - 1)
        finishGroup(reduced, value, __builtin_ctz(left) * kLanes);
}

// Four cosines of the positions x, into value + k.
ZELVOR_INLINE void cosineLanes(const Doubles4& x, float* value, int k) {
    Doubles4 r, y;
    const Doubles4 t = x + zelvor::kRoundToHalf; // the low bits count the quarter n
    zelvor::reduceQuarter(x, t - zelvor::kRoundToHalf, r, y);
    finishLanes(r, y, (Bits4)t, value, k);
}

// Four of the plain cosine's positions from `sweep` on, into p and, as a vector, into x.
ZELVOR_INLINE void plainGroup(double* p, double& sweep, double incr, Doubles4& x) {
    double s[kLanes];
    for (int j = 0; j < kLanes; ++j) {
        s[j] = sweep;
        sweep = plainStep(sweep, incr);
    }
    std::memcpy(p, s, sizeof s);
    x = Doubles4 { s[0], s[1], s[2], s[3] };
}

// The plain cosine's positions from `sweep` on for the chunk's samples k0 to k1 - 1, as
// plainCycles steps them, and the cosines of the groups of four that lie wholly among
// them, into value, each group's while the next group's positions are stepped: the
// additions that chain one position to the next then run beside the cosines, whose
// arguments stay in registers. Returns the position after the last; the groups left
// owing cosines (the first and last, when partly outside) are added to owed.
ZELVOR_INLINE double plainCosines(double* pos, float* value, int k0, int k1, double sweep, double incr,
                                  uint32_t& owed) {
    const int first = (k0 + kLanes - 1) & ~(kLanes - 1), last = k1 & ~(kLanes - 1); // whole groups
    if (first < last) {
        sweep = plainCycles(pos + k0, pos + first, sweep, incr);
        Doubles4 x, next;
        plainGroup(pos + first, sweep, incr, x);
        for (int k = first + kLanes; k < last; k += kLanes) {
            plainGroup(pos + k, sweep, incr, next);
            cosineLanes(x, value, k - kLanes);
            x = next;
        }
        cosineLanes(x, value, last - kLanes);
        sweep = plainCycles(pos + last, pos + k1, sweep, incr);
    } else {
        sweep = plainCycles(pos + k0, pos + k1, sweep, incr);
    }
    if (k0 < first)
        owed |= 1u << (unsigned(k0) / kLanes);
    if (last < k1)
        owed |= 1u << (unsigned(last) / kLanes);
    return sweep;
}

// A whole block of the plain cosine with every input at rest and a step too large for
// counted runs (the usual case above sineFreq): straight into the output, without the
// chunks' bookkeeping. Returns the position after the last.
__attribute__((noinline)) double plainBlock(float* out, int n, double sweep, double incr) {
    alignas(32) double pos[kChunk + kLanes];
    for (int start = 0; start < n; start += kChunk) {
        const int length = n - start < kChunk ? n - start : kChunk;
        uint32_t owed = 0;
        sweep = plainCosines(pos, out + start, 0, length, sweep, incr, owed);
        for (int k = length & ~(kLanes - 1); k < length; ++k) // the last group, in part
            out[start + k] = (float)cosPiOne(pos[k]);
    }
    return sweep;
}

#else
// The cosines of the chunk's groups that owe them (bit g of `owed` for group g).
inline void cosines(const double* pos, float* value, uint32_t owed, int groups) {
    for (int g = 0; g < groups; ++g)
        if ((owed >> g) & 1)
            for (int j = g * kLanes; j < (g + 1) * kLanes; ++j)
                value[j] = (float)cosPiOne(pos[j]);
}
#endif

// The calculation function's body.
ZELVOR_INLINE void nextBody(Zelvor* unit, int n) {
    // The ramps are worked on in the record itself: copying them in and out costs more
    // than it saves in a short block.
    InputRamp& freqRamp = unit->freqRamp;
    InputRamp& clipRamp = unit->clipRamp;
    InputRamp& skewRamp = unit->skewRamp;
    rampBlock(freqRamp, IN(0), n);
    rampBlock(clipRamp, IN(1), n);
    rampBlock(skewRamp, IN(2), n);

    const float* sync = IN(3);
    int syncAt = (unit->syncAudio && n >= 1) ? findTrigger(sync, 0, n) : -1;
    float* out = OUT(0);
    const bool sharedSync = unit->syncAudio && static_cast<const float*>(out) == sync;

#ifdef ZELVOR_VECTORS
    if (n >= kLanes && syncAt < 0 && unit->syncAngle == 0.0 && atRest(freqRamp) && atRest(clipRamp)
        && atRest(skewRamp) && ((freqRamp.step + freqRamp.value) < 0.0) == unit->wasNegative) {
        // (with sync at audio rate and no trigger, the search has read every sync sample)
        const double absFreq = fabs(freqRamp.step + freqRamp.value);
        const double incr = absFreq * unit->phasePerHz;
        if (absFreq >= unit->sineFreq && incr > kRunStepMax && incr < 1.0 && fabs(unit->sweep) <= kCosPiBound) {
            restingValue(freqRamp);
            restingValue(clipRamp);
            restingValue(skewRamp);
            unit->sweep = plainBlock(out, n, unit->sweep, incr);
            unit->phase = unit->sweep;
            return;
        }
    }
#endif

    bool wasNegative = unit->wasNegative;
    double phase = unit->phase;
    double sweep = unit->sweep;
    double syncAngle = unit->syncAngle;
    double syncAngleStep = unit->syncAngleStep;
    const double minSweep = unit->minSweep;
    const double phasePerHz = unit->phasePerHz;
    const double sineFreq = unit->sineFreq;
    const double maxSweepStep = unit->maxSweepStep;
    const double syncFreq = unit->syncFreq;
    const double syncStep = unit->syncStep;

    // The chunk's positions and outputs, indexed from its first sample; the groups of
    // four that owe cosines; the samples whose cosine the C library gave (beyond the
    // kernel's reach), to be put back after the kernel has run over their group.
    alignas(32) double pos[kChunk + kLanes];
    alignas(32) float value[kChunk + kLanes];
    uint32_t owed = 0;
    int specialAt[kChunk];
    float specialValue[kChunk];
    int specials = 0;
    int lastCosAt = -1; // the last sample whose cosine is owed
    int start = 0;

    // The groups of samples k0 to k0 + count - 1 owe cosines (count >= 1).
    auto markOwed = [&](int k0, int count) ZELVOR_LAMBDA_INLINE {
        const unsigned first = unsigned(k0) / kLanes, last = unsigned(k0 + count - 1) / kLanes;
        owed |= (2u << last) - (1u << first);
    };
    // Sample i's cosine of s: its position, or the C library's value where the kernel
    // does not reach (far out, or NaN). Returns whether a cosine is owed.
    auto putPos = [&](int i, double s) ZELVOR_LAMBDA_INLINE -> bool {
        const int k = i - start;
        if (fabs(s) <= kCosPiBound) {
            pos[k] = s;
            return true;
        }
        const float v = (float)cos(s * pi);
        pos[k] = 0.0;
        value[k] = v;
        specialAt[specials] = k;
        specialValue[specials] = v;
        ++specials;
        return false;
    };
    auto putCos = [&](int i, double s) ZELVOR_LAMBDA_INLINE {
        if (putPos(i, s)) {
            owed |= 1u << (unsigned(i - start) / kLanes);
            lastCosAt = i;
        }
    };
    // A hold's value: its position stands for it should its group run the kernel.
    // Four at a time, the last four perhaps past the hold: those places belong to later
    // samples, which write them again. Only the hold's first and last groups can run
    // the kernel (with a sweep's samples, or from follow(), which puts one sample at a
    // time), so only theirs get positions.
    auto putHold = [&](int i, int count, float v) ZELVOR_LAMBDA_INLINE {
        const double at = v < 0.f ? 1.0 : 0.0;
        const int k0 = i - start;
#ifdef ZELVOR_VECTORS
        const Doubles4 at4 = { at, at, at, at };
        const Floats4 v4 = { v, v, v, v };
        for (int k = k0; k < k0 + count; k += kLanes)
            std::memcpy(value + k, &v4, sizeof v4);
        const int lastGroup = (k0 + count - 1) & ~(kLanes - 1);
        std::memcpy(pos + k0, &at4, sizeof at4);
        if (lastGroup > k0)
            std::memcpy(pos + lastGroup, &at4, sizeof at4);
#else
        for (int k = k0; k < k0 + count; ++k) {
            pos[k] = at;
            value[k] = v;
        }
#endif
    };
    // count positions s0 + j D, exact sums (see sweepRun), for the samples from i on.
    auto putRun = [&](int i, double s0, double D, int count) ZELVOR_LAMBDA_INLINE {
        const int k0 = i - start;
#ifdef ZELVOR_VECTORS
        // Four at a time, the last four perhaps past the run: those places belong to
        // later samples, which write them again.
        const double s1 = s0 + D, s2 = s1 + D, s3 = s2 + D;
        Doubles4 x = { s0, s1, s2, s3 };
        const double D4 = 4.0 * D;
        for (int j = 0; j < count; j += kLanes) {
            std::memcpy(pos + k0 + j, &x, sizeof x);
            x = x + D4;
        }
#else
        for (int j = 0; j < count; ++j)
            pos[k0 + j] = s0 + j * D;
#endif
        markOwed(k0, count);
        lastCosAt = i + count - 1;
    };

    // Sync reset with the output sharing the sync buffer: the search must find this
    // sample's output at its own index, so it is written now, with the lanes' bits.
    auto writeNow = [&](int i) ZELVOR_LAMBDA_INLINE {
        const int k = i - start;
        out[i] = lastCosAt == i ? (float)cosPiOne(pos[k]) : value[k];
    };

    double cappedCos = NAN; // cos(pi), once a glide has needed it in this block

    // One sample in the plain form, every value computed afresh.
    auto sample = [&](int i) ZELVOR_LAMBDA_INLINE {
        double freqValue = rampStep(freqRamp, i);
        double absFreq = fabs(freqValue);
        double sweepShare = 1.0 - limit(rampStep(clipRamp, i), 0.0, 1.0);
        double mid = 1.0 - limit(rampStep(skewRamp, i), -1.0, 1.0);

        if (i == syncAt) {
            if (syncAngle != 0.0) {
                // a glide runs: the trigger is ignored
            } else if (sweep == 2.0) {
                phase = 2.0; // already at +1: end the cycle in this sample
            } else if (absFreq > syncFreq) {
                // too fast to be bent toward syncFreq
            } else {
                syncAngleStep = syncStep;
                syncAngle = syncStep * 0.5;
            }
        }

        if (syncAngle != 0.0) {
            // Bend this sample's speed along a raised cosine toward syncFreq. Once capped,
            // the angle stays at pi, whose cosine is asked of the C library once a block.
            double c;
            if (syncAngle == pi) {
                if (!(cappedCos == cappedCos))
                    cappedCos = cos(syncAngle);
                c = cappedCos;
            } else {
                c = cos(syncAngle);
            }
            syncAngle = syncAngle + syncAngleStep;
            absFreq = absFreq + ((1.0 - c) * 0.5) * (syncFreq - absFreq);
            if (syncAngle > pi) {
                syncAngle = pi;
                syncAngleStep = 0.0;
            }
        }

        bool negative = freqValue < 0.0;
        if (negative != wasNegative) {
            // Mirror the position so that the output value carries on.
            phase = 1.5 - phase;
            if (phase < 0.0)
                phase = phase + 2.0;
            sweep = 2.0 - sweep;
        }
        wasNegative = negative;
        if (negative)
            mid = limit(2.0 - mid, 0.0, 2.0);

        double incr = absFreq * phasePerHz;
        if (absFreq >= sineFreq) {
            putCos(i, sweep);
            phase = sweep;
            sweep = sweep + incr;
        } else {
            double minWidth = incr * minSweep;
            double midpoint = limit(mid, minWidth, 2.0 - minWidth);
            if (sweep < 1.0) {
                double fallWidth = maxOf(midpoint * sweepShare, minWidth);
                putCos(i, sweep);
                sweep = sweep + minOf(quotient(incr, fallWidth), maxSweepStep);
                if (sweep > 1.0) {
                    double overshoot = (sweep - 1.0) * fallWidth;
                    double holdWidth = midpoint - fallWidth;
                    phase = ((midpoint - holdWidth) + overshoot) - incr;
                    if (holdWidth >= overshoot)
                        sweep = 1.0;
                    else // past the whole low hold: on into the rising sweep
                        sweep = 1.0 + (overshoot - holdWidth) / maxOf((2.0 - midpoint) * sweepShare, minWidth);
                }
            } else if (sweep == 1.0 && midpoint > phase) {
                putHold(i, 1, -1.f);
                sweep = 1.0;
            } else if (sweep < 2.0) {
                double riseWidth = maxOf((2.0 - midpoint) * sweepShare, minWidth);
                if (sweep == 1.0) // leaving the low hold part of the way in
                    sweep = 1.0 + minOf(minOf(phase - midpoint, incr) / riseWidth, maxSweepStep);
                putCos(i, sweep);
                sweep = sweep + minOf(quotient(incr, riseWidth), maxSweepStep);
                if (sweep > 2.0) {
                    double overshoot = (sweep - 2.0) * riseWidth;
                    double holdWidth = 2.0 - (riseWidth + midpoint);
                    phase = ((2.0 - holdWidth) + overshoot) - incr;
                    if (holdWidth >= overshoot)
                        sweep = 2.0;
                    else // past the whole high hold: only the end of cycle follows
                        sweep = 2.0 + (overshoot - holdWidth) / maxOf(midpoint * sweepShare, minWidth);
                }
            } else {
                putHold(i, 1, 1.f);
                sweep = 2.0;
            }
        }

        phase = phase + incr;
        if (sweep >= 2.0 && phase >= 2.0) {
            if (syncAngle == 0.0) {
                phase = phase - 2.0;
                if (phase > incr)
                    phase = incr * 0.5;
                if (sineFreq > absFreq) {
                    double minWidth = incr * minSweep;
                    double midpoint = limit(mid, minWidth, 2.0 - minWidth);
                    sweep = minOf(phase / maxOf(midpoint * sweepShare, minWidth), maxSweepStep);
                } else {
                    sweep = phase;
                }
            } else {
                // Sync reset: the new cycle starts exactly at its beginning. The search
                // includes this sample, whose output a shared buffer now holds.
                phase = 0.0;
                sweep = 0.0;
                syncAngleStep = 0.0;
                syncAngle = 0.0;
                if (sharedSync)
                    writeNow(i);
                syncAt = findTrigger(sync, i, n);
            }
        }
        restartIfLost(phase, sweep);
    };

    // Samples i to stop - 1 with the ramps at rest, no glide and no trigger to handle,
    // and no change of direction: every value but the position is the same for each of
    // them, so it is computed once, in the same operations as in sample(). Sweeps go
    // run by run, holds at once; the phase, overwritten at the end of every sweep, is
    // brought up to date only where something reads it.
    auto steady = [&](int i, int stop) ZELVOR_LAMBDA_INLINE {
        const double absFreq = fabs(restingValue(freqRamp));
        const double sweepShare = 1.0 - limit(restingValue(clipRamp), 0.0, 1.0);
        double mid = 1.0 - limit(restingValue(skewRamp), -1.0, 1.0);
        if (wasNegative) // == negative: the caller checked
            mid = limit(2.0 - mid, 0.0, 2.0);
        const double incr = absFreq * phasePerHz;
        const bool sineBelow = sineFreq > absFreq;
        // First guesses for the counting of steps (any value will do; a good one saves
        // work), worked out when first wanted.
        double perIncr = 0.0;
        auto perStep = [](double& reciprocal, double step) ZELVOR_LAMBDA_INLINE {
            if (reciprocal == 0.0)
                reciprocal = 1.0 / step;
            return reciprocal;
        };
        // The positions sweep, sweep + step, ... for the samples from i on, while below
        // pieceEnd, at most `room`: one counted run (when `counted`), else stepped one by
        // one until a run can be counted. Returns how many, `last` the last position.
        auto sweepAhead = [&](bool counted, double step, double& per, double pieceEnd, int room,
                              double& last) ZELVOR_LAMBDA_INLINE -> int {
            double D;
            const int k = counted ? sweepRun(sweep, step, perStep(per, step), pieceEnd, room, D) : 0;
            if (k > 0) {
                putRun(i, sweep, D, k);
                last = sweep + (k - 1) * D;
                return k;
            }
            if (!(fabs(sweep) <= kCosPiBound && step >= 0.0)) { // beyond the kernel: one sample
                putCos(i, sweep);
                last = sweep;
                return 1;
            }
            // Stepped while a run cannot be counted: up to runStart, or across what
            // stopped the count, one sample. With a step >= 0 every position lies between
            // sweep and pieceEnd <= 2.
            double until = pieceEnd;
            if (counted) {
                const double runFrom = runStart(step);
                if (sweep < runFrom)
                    until = pieceEnd < runFrom ? pieceEnd : runFrom;
                else
                    room = 1;
            }
            const int k0 = i - start;
            double* const at = pos + k0;
            double* const end = at + room;
            double* p = at;
            double x = sweep;
            *p++ = x;
            while (p < end) {
                const double next = x + step;
                if (!(next < until))
                    break;
                x = next;
                *p++ = x;
            }
            const int m = static_cast<int>(p - at);
            markOwed(k0, m);
            lastCosAt = i + m - 1;
            last = x;
            return m;
        };

        if (absFreq >= sineFreq) {
            // Each sample: phase = sweep; sweep = sweep + incr; phase = phase + incr, so
            // phase ends every sample equal to sweep.
            if (incr > kRunStepMax && incr < 1.0 && fabs(sweep) <= kCosPiBound) {
                // Too few samples a binade to count: stepped, the cycle's end in the same
                // loop. Every position stays between -kCosPiBound and 2 + incr.
#ifdef ZELVOR_VECTORS
                sweep = plainCosines(pos, value, i - start, stop - start, sweep, incr, owed);
#else
                sweep = plainCycles(pos + (i - start), pos + (stop - start), sweep, incr);
                markOwed(i - start, stop - i);
#endif
                phase = sweep;
                lastCosAt = stop - 1;
                return;
            }
            const bool runs = incr <= kRunStepMax;
            while (i < stop) {
                double last;
                const int k = sweepAhead(runs, incr, perIncr, 2.0, stop - i, last);
                i += k;
                sweep = last + incr;
                phase = sweep;
                if (sweep >= 2.0 && phase >= 2.0) {
                    phase = phase - 2.0;
                    if (phase > incr)
                        phase = incr * 0.5;
                    sweep = phase;
                }
            }
            return;
        }

        const double minWidth = incr * minSweep;
        const double midpoint = limit(mid, minWidth, 2.0 - minWidth);
        const double fallWidth = maxOf(midpoint * sweepShare, minWidth);
        const double riseWidth = maxOf((2.0 - midpoint) * sweepShare, minWidth);
        const double fallStep = minOf(quotient(incr, fallWidth), maxSweepStep);
        const double riseStep = minOf(quotient(incr, riseWidth), maxSweepStep);
        double perFallStep = 0.0, perRiseStep = 0.0;
        const double lowHold = midpoint - fallWidth;
        const double fallEnd = midpoint - lowHold;
        const double highHold = 2.0 - (riseWidth + midpoint);
        const double riseEnd = 2.0 - highHold;
        const bool fallRuns = fallStep <= kRunStepMax;
        const bool riseRuns = riseStep <= kRunStepMax;
        // A rising sweep at exactly 1 leaves it only with a step of at least one ulp of
        // [1, 2); with a smaller one the next sample chooses its piece afresh.
        const bool riseMoves = riseStep >= 0x1p-52;

        int owedSteps = 0; // additions of incr that phase has yet to make
        // A sweep that starts at the phase's bits with incr's bits as its step (clip 0 and
        // skew 0) makes the very additions that phase owes, and so ends where phase would.
        bool sweepIsPhase = false;
        auto startSweep = [&](double step) ZELVOR_LAMBDA_INLINE {
            sweepIsPhase = owedSteps == 0 && toBits(phase) == toBits(sweep) && toBits(step) == toBits(incr);
        };
        auto settle = [&]() ZELVOR_LAMBDA_INLINE {
            if (owedSteps > 0) {
                phase = sweepIsPhase ? sweep : advance(phase, incr, perStep(perIncr, incr), owedSteps);
                owedSteps = 0;
            }
        };
        auto endCycle = [&]() ZELVOR_LAMBDA_INLINE {
            phase = phase - 2.0;
            if (phase > incr)
                phase = incr * 0.5;
            sweep = sineBelow ? minOf(phase / fallWidth, maxSweepStep) : phase;
        };
        // A sweep that passed its end (1 falling, 2 rising) within the last sample: phase
        // is set from the overshoot, and the hold that follows is entered or skipped.
        auto endSweep = [&](double end, double width, double phaseAtEnd, double hold, double nextWidth)
                            ZELVOR_LAMBDA_INLINE {
            const double overshoot = (sweep - end) * width;
            phase = (phaseAtEnd + overshoot) - incr;
            sweep = hold >= overshoot ? end : end + (overshoot - hold) / nextWidth;
            owedSteps = 0;
            phase = phase + incr;
            if (sweep >= 2.0 && phase >= 2.0)
                endCycle();
        };

        while (i < stop) {
            if (sweep < 1.0) { // falling sweep, while sweep < 1
                startSweep(fallStep);
                for (;;) {
                    double last;
                    const int k = sweepAhead(fallRuns, fallStep, perFallStep, 1.0, stop - i, last);
                    i += k;
                    sweep = last + fallStep;
                    if (sweep > 1.0) { // ended within the last sample: phase starts afresh
                        endSweep(1.0, fallWidth, fallEnd, lowHold, riseWidth);
                        break;
                    }
                    owedSteps += k;
                    if (!(sweep < 1.0) || i >= stop)
                        break;
                }
            } else if (sweep == 1.0 && (settle(), midpoint > phase)) { // low hold
                double after;
                const int k = stepsBelow(phase, incr, perStep(perIncr, incr), midpoint, stop - i, after);
                putHold(i, k, -1.f);
                i += k;
                phase = after;
            } else if (sweep < 2.0) { // rising sweep, while 1 < sweep < 2
                if (sweep == 1.0) {
                    settle();
                    sweep = 1.0 + minOf(minOf(phase - midpoint, incr) / riseWidth, maxSweepStep);
                }
                startSweep(riseStep);
                for (;;) {
                    double last;
                    const int k = sweepAhead(riseRuns && sweep != 1.0, riseStep, perRiseStep, 2.0,
                                             (sweep == 1.0 && !riseMoves) ? 1 : stop - i, last);
                    i += k;
                    sweep = last + riseStep;
                    if (sweep > 2.0) {
                        endSweep(2.0, riseWidth, riseEnd, highHold, fallWidth);
                        break;
                    }
                    owedSteps += k;
                    if (sweep >= 2.0) {
                        settle();
                        if (phase >= 2.0)
                            endCycle();
                        break;
                    }
                    if (!(sweep > 1.0) || i >= stop)
                        break;
                }
            } else { // high hold, until the sample whose phase reaches 2
                settle();
                putHold(i, 1, 1.f);
                sweep = 2.0;
                phase = phase + incr;
                ++i;
                if (!(phase >= 2.0) && i < stop) {
                    double after;
                    const int k = stepsBelow(phase, incr, perStep(perIncr, incr), 2.0, stop - i, after);
                    putHold(i, k, 1.f);
                    i += k;
                    phase = after;
                }
                if (phase >= 2.0)
                    endCycle();
            }
        }
        settle();
    };

    // Samples from i on, before stop, with clip and skew at rest, no glide and no trigger
    // to handle, while the frequency keeps its sign and stays a number below sineFreq:
    // sample() with the shape's values computed once and the frequency's for all the
    // samples at once, from `freqs` (indexed from i: an audio-rate input's samples, or the
    // values a moving ramp gives). Returns the sample at which it stopped.
    auto follow = [&](int i, int stop, const auto* const freqs) ZELVOR_LAMBDA_INLINE -> int {
        const double sweepShare = 1.0 - limit(restingValue(clipRamp), 0.0, 1.0);
        double mid = 1.0 - limit(restingValue(skewRamp), -1.0, 1.0);
        if (wasNegative)
            mid = limit(2.0 - mid, 0.0, 2.0);
        const FollowSetup setup { phasePerHz,   minSweep,        mid, sweepShare, maxSweepStep, sineFreq, wasNegative,
                                  mid * sweepShare, (2.0 - mid) * sweepShare };
        const int first = i;
        const bool forward = phasePerHz >= 0.0; // then every step is >= 0 or NaN
        // The sweep on from the sample at `at`, while `within` its piece, for at most
        // `room` more samples (each position into `at`, the phase moving along): how many.
        // sweep ends at the first position past them. incrOf(j) and stepOf(j, incr) give
        // the values of the j-th sample from the first.
        auto sweepOn = [&](auto incrOf, auto stepOf, double* at, int room, auto within) ZELVOR_LAMBDA_INLINE -> int {
            double incr = incrOf(0);
            double s = sweep + stepOf(0, incr);
            int j = 0;
            auto next = [&]() ZELVOR_LAMBDA_INLINE {
                phase = phase + incr;
                ++j;
                at[j] = s;
                incr = incrOf(j);
                s = s + stepOf(j, incr);
            };
            // Two samples a turn, so that the room is tested once for both.
            for (;;) {
                if (j + 2 > room) {
                    if (j < room && within(s))
                        next();
                    break;
                }
                if (!within(s))
                    break;
                next();
                if (!within(s))
                    break;
                next();
            }
            sweep = s;
            return j;
        };
        // sample() over the stretch, with each sample's values from `values` (see
        // FollowValues and DirectValues).
        auto followWith = [&](const auto& values, int last) ZELVOR_LAMBDA_INLINE {
            for (; i < last; ++i) {
                int k = i - first;
                if (sweep < 1.0) {
                    // Sample after sample while the sweep goes on: their end of cycle cannot
                    // come, so only the phase moves. With steps >= 0 (or NaN, which ends the
                    // loop) every position after a first one in range lies between it and 1.
                    if (putPos(i, sweep) && forward) {
                        const int j = sweepOn([&values, k](int j) ZELVOR_LAMBDA_INLINE { return values.incr(k + j); },
                                              [&values, k](int j, double incr)
                                                  ZELVOR_LAMBDA_INLINE { return values.fallStep(k + j, incr); },
                                              pos + (i - start), last - 1 - i,
                                              [](double x) ZELVOR_LAMBDA_INLINE { return x < 1.0; });
                        i += j;
                        k += j;
                    } else {
                        for (;;) {
                            sweep = sweep + values.fallStep(k, values.incr(k));
                            if (!(sweep < 1.0) || i + 1 >= last)
                                break;
                            phase = phase + values.incr(k);
                            ++i;
                            ++k;
                            putPos(i, sweep);
                        }
                    }
                    if (sweep > 1.0) {
                        const double overshoot = (sweep - 1.0) * values.fallWidth(k);
                        const double holdWidth = values.midpoint(k) - values.fallWidth(k);
                        phase = ((values.midpoint(k) - holdWidth) + overshoot) - values.incr(k);
                        if (holdWidth >= overshoot)
                            sweep = 1.0;
                        else
                            sweep = 1.0 + (overshoot - holdWidth) / values.riseWidth(k);
                    }
                } else if (sweep == 1.0 && values.midpoint(k) > phase) {
                    putHold(i, 1, -1.f);
                } else if (sweep < 2.0) {
                    if (sweep == 1.0)
                        sweep = 1.0 + minOf(minOf(phase - values.midpoint(k), values.incr(k)) / values.riseWidth(k),
                                            maxSweepStep);
                    // Every position after the first lies between 1 and 2.
                    putPos(i, sweep);
                    const int j = sweepOn([&values, k](int j) ZELVOR_LAMBDA_INLINE { return values.incr(k + j); },
                                          [&values, k](int j, double incr)
                                              ZELVOR_LAMBDA_INLINE { return values.riseStep(k + j, incr); },
                                          pos + (i - start), last - 1 - i,
                                          [](double x) ZELVOR_LAMBDA_INLINE { return x < 2.0 && x > 1.0; });
                    i += j;
                    k += j;
                    if (sweep > 2.0) {
                        const double overshoot = (sweep - 2.0) * values.riseWidth(k);
                        const double holdWidth = 2.0 - (values.riseWidth(k) + values.midpoint(k));
                        phase = ((2.0 - holdWidth) + overshoot) - values.incr(k);
                        if (holdWidth >= overshoot)
                            sweep = 2.0;
                        else
                            sweep = 2.0 + (overshoot - holdWidth) / values.fallWidth(k);
                    }
                } else {
                    putHold(i, 1, 1.f);
                    sweep = 2.0;
                }
                phase = phase + values.incr(k);
                if (sweep >= 2.0 && phase >= 2.0) { // no glide runs here
                    phase = phase - 2.0;
                    if (phase > values.incr(k))
                        phase = values.incr(k) * 0.5;
                    sweep = minOf(phase / values.fallWidth(k), maxSweepStep); // below sineFreq
                }
            }
        };
        bool direct = false; // an input's samples may serve as they stand (a ramp's go through prepareBody)
        if constexpr (std::is_same_v<decltype(freqs), const float* const>) {
            direct = directValues(freqs, stop - first, setup);
            if (direct)
                followWith(DirectValues { freqs, setup }, stop);
        }
        if (!direct) {
            alignas(32) FollowValues fv;
            const int last = first + prepareBody(freqs, stop - first, setup, fv);
            followWith(ArrayValues { fv, setup }, last);
        }
        if (i > first)
            markOwed(first - start, i - first); // a hold's group computes its +-1 exactly
        return i;
    };

    // Samples from i on, before stop, with freq at audio rate, no glide and no trigger to
    // handle, while the frequency keeps its sign and stays a finite number at or above
    // sineFreq: the plain cosine of sample(), each sample with its own step (phase and
    // sweep end every such sample equal, as in steady()). Returns the sample at which it
    // stopped.
    auto plainFollow = [&](int i, int stop, const auto* const freqs) ZELVOR_LAMBDA_INLINE -> int {
        const int first = i;
        for (; i < stop; ++i) {
            const double freqValue = freqs[i - first];
            const double absFreq = fabs(freqValue);
            if ((freqValue < 0.0) != wasNegative || !(absFreq >= sineFreq && absFreq <= DBL_MAX))
                break;
            putCos(i, sweep);
            sweep = plainStep(sweep, absFreq * phasePerHz);
        }
        if (i > first) {
            phase = sweep;
            restingValue(clipRamp); // what sample() leaves in the resting ramps
            restingValue(skewRamp);
        }
        return i;
    };

    for (start = 0; start < n; start += kChunk) {
        const int end = n - start < kChunk ? n : start + kChunk;
        int i = start;
        // A block of a few samples (a unit at control rate runs blocks of one) costs
        // less sample by sample than with a stretch's constants worked out.
        if (n < kLanes) {
            for (; i < end; ++i)
                sample(i);
        }
        while (i < end) {
            const bool shapeRests = atRest(clipRamp) && atRest(skewRamp) && syncAngle == 0.0 && i != syncAt;
            const int stop = (syncAt > i && syncAt < end) ? syncAt : end;
            const double freqRests = freqRamp.step + freqRamp.value;
            if (shapeRests && atRest(freqRamp) && isfinite(freqRests) && (freqRests < 0.0) == wasNegative) {
                steady(i, stop);
                i = stop;
                continue;
            }
            if (shapeRests && freqRamp.buffer) {
                const float* const freqs = freqRamp.buffer + i;
                const int reached = fabs((double)freqs[0]) >= sineFreq ? plainFollow(i, stop, freqs) : follow(i, stop, freqs);
                if (reached > i) {
                    freqRamp.value = freqRamp.buffer[reached - 1];
                    i = reached;
                    continue;
                }
            } else if (shapeRests && !atRest(freqRamp)) {
                // A moving ramp: its values for the rest of the chunk, as rampStep gives them
                // sample by sample, then followed as an audio-rate input is.
                alignas(32) double freqs[kChunk];
                InputRamp ramp = freqRamp;
                for (int j = i; j < stop; ++j)
                    freqs[j - i] = rampStep(ramp, j);
                const int reached = fabs(freqs[0]) >= sineFreq ? plainFollow(i, stop, freqs) : follow(i, stop, freqs);
                if (reached > i) {
                    if (reached == stop)
                        freqRamp = ramp;
                    else
                        for (int j = i; j < reached; ++j)
                            rampStep(freqRamp, j);
                    i = reached;
                    continue;
                }
            }
            sample(i);
            ++i;
        }

        const int length = end - start;
        for (int k = length; k % kLanes != 0; ++k) // lanes past the chunk's end
            pos[k] = 0.0;
        if (length == kChunk && owed == 0xffffu) {
            // A whole chunk owing every cosine (a sweep, most often): straight into the
            // output.
            float* const to = out + start;
            cosines(pos, to, owed, kChunk / kLanes);
            for (int j = 0; j < specials; ++j)
                to[specialAt[j]] = specialValue[j];
        } else {
            if (length < kLanes) { // a few samples: one by one (a hold's position gives its +-1)
                if (owed != 0)
                    for (int k = 0; k < length; ++k)
                        value[k] = (float)cosPiOne(pos[k]);
            } else {
                cosines(pos, value, owed, (length + kLanes - 1) / kLanes);
            }
            for (int j = 0; j < specials; ++j)
                value[specialAt[j]] = specialValue[j];
            if (length == kChunk)
                std::memcpy(out + start, value, sizeof(float) * kChunk);
            else
                for (int k = 0; k < length; ++k)
                    out[start + k] = value[k];
        }
        owed = 0;
        specials = 0;
    }

    unit->wasNegative = wasNegative;
    unit->phase = phase;
    unit->sweep = sweep;
    unit->syncAngle = syncAngle;
    unit->syncAngleStep = syncAngleStep;
}

} // namespace
