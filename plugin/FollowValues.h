// The audio-rate frequency's values for a follow stretch (Follow.h): what the per-sample
// step computes from the frequency alone (incr, the sweeps' steps, and the widths where
// the shortest sweep moves them), for a whole stretch at once. Two kernels with the same
// interface: prepareBody (and prepareShapes, for a shape in motion), four lanes wide in
// the AVX2 copy, two in the x86-64 baseline (SSE2) and on 64-bit ARM (NEON), and one
// without vectors (32-bit ARM, MSVC), and directValues, which settles whether a shape of
// unit widths can have its steps worked out as the loop goes.
#pragma once

#include "Pieces.h"
#include "RampValues.h"

#include <type_traits>

#if defined(__aarch64__) && defined(ZELVOR_GNU)
#    include <arm_neon.h>
#endif


namespace {

// The constants of a stretch of samples with freq at audio rate and clip and skew at
// rest (mid already mirrored for the sign that the stretch keeps), and the widths that
// the shape gives wherever the frequency's shortest sweep is narrower than all of them.
struct FollowSetup {
    double phasePerHz, minSweep, mid, sweepShare, maxSweepStep, sineFreq;
    bool negative;
    double fallArea, riseArea; // mid * sweepShare, (2 - mid) * sweepShare
};

// Per sample of the stretch: what the per-sample step computes from freq alone. Where `fixed`, every
// sample's midpoint, fallWidth and riseWidth are mid, fallArea and riseArea, and those
// arrays are not filled; riseStep then is fallStep where the two areas are equal.
struct FollowValues {
    double incr[kChunk + kLanes], fallStep[kChunk + kLanes], riseStep[kChunk + kLanes];
    double midpoint[kChunk + kLanes], fallWidth[kChunk + kLanes], riseWidth[kChunk + kLanes];
    bool fixed;
    const double* riseSteps;
    // Every sample's incr is the same (a frequency at rest), and so, with skew at rest
    // too, every sample's midpoint: the holds' lengths can then be counted.
    bool sameIncr = false, sameMidpoint = false;
};

// prepareBody fills v for the m samples of `in` (an input's floats or a moving ramp's
// doubles) and returns how many of them, from the first, have the stretch's sign and are
// numbers below sineFreq (the pieces; anything else, NaN included, ends the stretch and
// goes another way). The shape's widths
// are taken as they stand while every sample's shortest sweep lies below them (then
// limit and maxOf give them back unchanged); otherwise each sample's are computed. Four
// lanes at a time in the AVX2 copy and two in the x86-64 baseline and on 64-bit ARM, where
// minOf and maxOf are the masks below; sample by sample without vectors (docs/design.md).
// Whether the shape's widths stand for a sample whose shortest sweep is minWidth: it lies
// below them all, so that limit and maxOf give them back unchanged. Along the shortest
// sweeps, which follow the frequency's magnitudes in order, these tests hold or fail
// together, so the extremes of the magnitudes settle them for a whole stretch.
ZELVOR_INLINE bool widthsHold(const FollowSetup& c, double minWidth) {
    return minWidth <= c.mid && c.mid <= 2.0 - minWidth && c.fallArea > minWidth && c.riseArea > minWidth;
}

// Whether the stretch takes every one of a moving ramp's m values (rampValues: they move
// one way, so that each lies between the first and the last): both ends of its sign and
// numbers below sineFreq.
inline bool rampEndsTaken(const double* in, int m, const FollowSetup& c) {
    auto takes = [&c](double x) { return (x < 0.0) == c.negative && fabs(x) < c.sineFreq; };
    return takes(in[0]) && takes(in[m - 1]);
}

// The midpoint of a sample with the frequency freq and the skew skew, as the per-sample
// step has it (mirrored for the stretch's negative sign).
inline double fixedMidpoint(double freq, double skew, const FollowSetup& c) {
    double mid = midOf(skew);
    if (c.negative)
        mid = mirroredMid(mid);
    return midpointOf(mid, shortestWidth(fabs(freq) * c.phasePerHz, c.minSweep));
}

// The kernels, in lanes: with AVX2, in SSE2 in the x86-64 baseline, on 64-bit ARM in NEON,
// and one lane elsewhere (32-bit ARM, MSVC). The processor's minimum and maximum stand here
// for minOf and maxOf, the C library's fmin and fmax (or their inline form): on the
// operands they are given, every library tried gives the same bits
// (tests/unit/min_max_test.cpp, docs/design.md).
#if defined(ZELVOR_VECTORS) && defined(__AVX2__)
#    define ZELVOR_FOUR_LANES 1
#elif !defined(ZELVOR_VECTORS) || !(defined(__x86_64__) || defined(__aarch64__))
#    define ZELVOR_ONE_LANE 1
#endif

// The kernels' lanes: four in one AVX register; two in one SSE2 register (the x86-64
// baseline) or one NEON register (64-bit ARM): as four they would be two registers, which
// GCC moves through memory and whose masks it takes apart lane by lane; one, a double and
// a comparison's bool, without vectors. ZELVOR_LANES(x) is x in every lane, as an
// initializer.
#ifdef ZELVOR_FOUR_LANES
constexpr int kFollowLanes = 4;
typedef Doubles4 DoublesL;
typedef Bits4 BitsL;
typedef Floats4 FloatsL;
typedef int64_t MaskL __attribute__((vector_size(32)));
#    define ZELVOR_LANES(x) { x, x, x, x }
#elif !defined(ZELVOR_ONE_LANE)
constexpr int kFollowLanes = 2;
typedef double DoublesL __attribute__((vector_size(16)));
typedef uint64_t BitsL __attribute__((vector_size(16)));
typedef int64_t MaskL __attribute__((vector_size(16)));
#    define ZELVOR_LANES(x) { x, x }
#else
constexpr int kFollowLanes = 1;
typedef double DoublesL;
typedef bool MaskL;
#    define ZELVOR_LANES(x) (x)
#endif

inline DoublesL allL(double x) { return DoublesL ZELVOR_LANES(x); }

// Two comparisons' masks and'ed; whether no lane is set; whether every lane is; a mask's
// complement; |x|. The processor's minimum and maximum, lane by lane: b where either is
// NaN or the two compare equal. (Macros: as functions, they would change how the AVX2
// copy's body is compiled as a whole.)
#ifdef ZELVOR_FOUR_LANES
#    define ZELVOR_BOTHL(a, b) ((a) & (b))
#    define ZELVOR_NONEL(m) (_mm256_testz_si256((__m256i)(m), (__m256i)(m)) != 0)
#    define ZELVOR_EVERYL(m) (_mm256_movemask_pd((__m256d)(m)) == 15)
#    define ZELVOR_MINL(a, b) ((DoublesL)_mm256_min_pd((__m256d)(a), (__m256d)(b)))
#    define ZELVOR_MAXL(a, b) ((DoublesL)_mm256_max_pd((__m256d)(a), (__m256d)(b)))
#elif defined(ZELVOR_ONE_LANE)
// The processor's rule in one lane.
inline double minL(double a, double b) { return a < b ? a : b; }
inline double maxL(double a, double b) { return a > b ? a : b; }
#    define ZELVOR_BOTHL(a, b) ((a) && (b))
#    define ZELVOR_NONEL(m) (!(m))
#    define ZELVOR_EVERYL(m) (m)
#    define ZELVOR_MINL(a, b) minL(a, b)
#    define ZELVOR_MAXL(a, b) maxL(a, b)
#elif defined(__x86_64__) // SSE2's minpd and maxpd have vminpd's rule
// (Masks and'ed in SSE2's own instruction: GCC's & of two comparisons takes them apart lane
// by lane there.)
#    define ZELVOR_BOTHL(a, b) ((MaskL)_mm_and_pd((__m128d)(a), (__m128d)(b)))
#    define ZELVOR_NONEL(m) (_mm_movemask_pd((__m128d)(m)) == 0)
#    define ZELVOR_EVERYL(m) (_mm_movemask_pd((__m128d)(m)) == 3)
#    define ZELVOR_MINL(a, b) ((DoublesL)_mm_min_pd((__m128d)(a), (__m128d)(b)))
#    define ZELVOR_MAXL(a, b) ((DoublesL)_mm_max_pd((__m128d)(a), (__m128d)(b)))
#else
// x < y ? a : b, lane by lane: NEON's comparison and select.
ZELVOR_INLINE DoublesL lessL(const DoublesL& x, const DoublesL& y, const DoublesL& a, const DoublesL& b) {
    return (DoublesL)vbslq_f64(vcltq_f64((float64x2_t)x, (float64x2_t)y), (float64x2_t)a, (float64x2_t)b);
}
#    define ZELVOR_BOTHL(a, b) ((a) & (b))
#    define ZELVOR_NONEL(m) (((m)[0] | (m)[1]) == 0)
#    define ZELVOR_EVERYL(m) (((m)[0] & (m)[1]) != 0)
#    define ZELVOR_MINL(a, b) lessL(a, b, a, b)
#    define ZELVOR_MAXL(a, b) lessL(b, a, a, b)
#endif
#ifdef ZELVOR_ONE_LANE // (fabs: a double's bits would go through the integer registers on 32-bit ARM)
#    define ZELVOR_NOTL(m) (!(m))
#    define ZELVOR_ABSL(x) fabs(x)
#else
#    define ZELVOR_NOTL(m) (~(m))
#    define ZELVOR_ABSL(x) ((DoublesL)((BitsL)(x) & BitsL ZELVOR_LANES(0x7fffffffffffffffull)))
#endif
inline bool noneL(const MaskL& m) { return ZELVOR_NONEL(m); }

// A lane's worth of the frequency's samples, widened: an input's floats, or a moving ramp's doubles.
inline DoublesL widenL(const float* at) {
#ifdef ZELVOR_FOUR_LANES
    FloatsL f;
    std::memcpy(&f, at, sizeof f);
    return __builtin_convertvector(f, DoublesL);
#elif defined(ZELVOR_ONE_LANE)
    return *at;
#elif defined(__x86_64__) // one load of two floats and cvtps2pd
    return (DoublesL)_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i*)at)));
#else // one load and one widening (GCC makes two halves of the vectors' conversion)
    return (DoublesL)vcvt_f64_f32(vld1_f32(at));
#endif
}
inline DoublesL widenL(const double* at) {
    DoublesL d;
    std::memcpy(&d, at, sizeof d);
    return d;
}

// minOf(quotient(incr, width), maxSweepStep) lane by lane, a / 1 being a. Where
// maxSweepStep is a number, minOf is the processor's minimum (the second operand for a
// NaN first one).
// Bounded: every ratio is known to lie below maxSweepStep (shapesBounded).
template <bool Bounded = false>
ZELVOR_INLINE DoublesL stepOfL(const DoublesL& incr, const DoublesL& width, bool unit, const FollowSetup& c) {
    const DoublesL ratio = unit ? incr : incr / width;
    return Bounded || c.maxSweepStep != c.maxSweepStep ? ratio : ZELVOR_MINL(ratio, allL(c.maxSweepStep));
}

// What the frequency's samples tell of the stretch: whether any ends it (the other sign,
// or at or above sineFreq) or is NaN, and the extremes of their magnitudes.
struct Survey {
    MaskL anyOff, anyNaN;
    DoublesL lowest, highest;
};

// Each sample's incr and its sweeps' steps across the shape's widths, and the survey.
// UnitWidths: a shape whose two widths are 1 (clip 0, skew 0), in a loop of its own.
// Surveyed: the survey too (a moving ramp's values need none: their ends tell).
template <bool UnitWidths, bool Surveyed, typename Sample>
ZELVOR_INLINE void prepareShapeSteps(const Sample* buffer, int m, const FollowSetup& c, FollowValues& v, Survey& s) {
    const DoublesL phasePerHz = allL(c.phasePerHz), sineFreq = allL(c.sineFreq), zero = allL(0.0);
    const DoublesL fallArea = allL(c.fallArea), riseArea = allL(c.riseArea);
    const bool unitFall = c.fallArea == 1.0, unitRise = c.riseArea == 1.0;
    const bool same = toBits(c.fallArea) == toBits(c.riseArea);
    const MaskL negative = ZELVOR_LANES(-(int64_t)c.negative);
    for (int k = 0; k < m; k += kFollowLanes) {
        const DoublesL freqValue = widenL(buffer + k);
        const DoublesL absFreq = ZELVOR_ABSL(freqValue);
        if (Surveyed) {
            s.anyOff |= ((freqValue < zero) ^ negative) | (absFreq >= sineFreq);
            s.lowest = ZELVOR_MINL(absFreq, s.lowest);
            s.highest = ZELVOR_MAXL(absFreq, s.highest);
            s.anyNaN |= absFreq != absFreq;
        }
        const DoublesL incr = absFreq * phasePerHz;
        std::memcpy(v.incr + k, &incr, sizeof incr);
        if constexpr (UnitWidths) {
            const DoublesL fallStep = stepOfL(incr, fallArea, true, c);
            std::memcpy(v.fallStep + k, &fallStep, sizeof fallStep);
        } else {
            const DoublesL fallStep = stepOfL(incr, fallArea, unitFall, c);
            std::memcpy(v.fallStep + k, &fallStep, sizeof fallStep);
            if (!same) {
                const DoublesL riseStep = stepOfL(incr, riseArea, unitRise, c);
                std::memcpy(v.riseStep + k, &riseStep, sizeof riseStep);
            }
        }
    }
    v.riseSteps = same ? v.fallStep : v.riseStep;
}

// limit, lane by lane.
inline DoublesL limitL(const DoublesL& x, const DoublesL& lo, const DoublesL& hi) {
    return ((lo <= x) & (x <= hi)) ? x : ((x < lo) ? lo : hi);
}
// limit(x, lo, hi) for bounds lo < hi, hi not zero, in two instructions: the larger of lo
// and x (x where they compare equal, so -0 stays -0; x where it is NaN), then the smaller
// of that and hi (hi for a NaN).
inline DoublesL clampL(const DoublesL& x, const DoublesL& lo, const DoublesL& hi) {
    return ZELVOR_MINL(ZELVOR_MAXL(lo, x), hi);
}

// maxOf, lane by lane, where b is a number (the shortest sweep of a number's incr): the processor's
// maximum, which gives b where they compare equal, as maxOf does.
inline DoublesL maxOfNumberL(const DoublesL& a, const DoublesL& b) {
    return ZELVOR_MAXL(a, b);
}

// The widths and steps of the lanes' samples from k, as the per-sample step
// computes each sample's from its incr, mid and sweepShare, into v. SkipUnit: no division
// where every lane's two widths are 1 (x / 1 is x, so the bits are the same either way; the test
// pays where widths of 1 are common, a fixed shape of clip 0 and skew 0).
// putWidths takes the shortest sweep and the midpoint worked out (the same for a whole
// stretch where freq and skew rest); putSampleWidths works them out from incr and mid.
// Halves: a midpoint of 1 (skew 0) in every lane, where 2 - midpoint is the midpoint, so
// that the two widths and steps are one (the rising step is then read from fallStep).
// Bounded: every width is known to be wider than the shortest sweep and every step below
// maxSweepStep (shapesBounded), so that maxOf and minOf would give back the first operand.
// Midpoints: the midpoints stored too (not for a fixed point's, which FixedPointValues hold).
// Widths: the widths stored too (not where ShapeValues work them out at the pieces' ends).
template <bool SkipUnit, bool Halves = false, bool Bounded = false, bool Midpoints = true, bool Widths = true>
ZELVOR_INLINE void putWidths(const DoublesL& incr, const DoublesL& minWidth, const DoublesL& midpoint,
                             const DoublesL& sweepShare, const FollowSetup& c, FollowValues& v, int k) {
    const DoublesL two = allL(2.0), one = allL(1.0);
    auto widthOf = [&minWidth](const DoublesL& area)
        ZELVOR_LAMBDA_INLINE { return Bounded ? area : maxOfNumberL(area, minWidth); };
    // (a NaN incr ends the stretch at its sample, so its lanes' widths are never read)
    const DoublesL fallWidth = widthOf(midpoint * sweepShare);
    if (Midpoints)
        std::memcpy(v.midpoint + k, &midpoint, sizeof midpoint);
    if (Widths)
        std::memcpy(v.fallWidth + k, &fallWidth, sizeof fallWidth);
    if (Halves) {
        const DoublesL fallStep = stepOfL<Bounded>(incr, fallWidth, false, c);
        std::memcpy(v.riseWidth + k, &fallWidth, sizeof fallWidth);
        std::memcpy(v.fallStep + k, &fallStep, sizeof fallStep);
        return;
    }
    const DoublesL riseWidth = widthOf((two - midpoint) * sweepShare);
    const bool unitWidths =
        SkipUnit && ZELVOR_EVERYL(ZELVOR_BOTHL(fallWidth == one, riseWidth == one));
    const DoublesL fallStep = stepOfL<Bounded>(incr, fallWidth, unitWidths, c);
    const DoublesL riseStep = stepOfL<Bounded>(incr, riseWidth, unitWidths, c);
    if (Widths)
        std::memcpy(v.riseWidth + k, &riseWidth, sizeof riseWidth);
    std::memcpy(v.fallStep + k, &fallStep, sizeof fallStep);
    std::memcpy(v.riseStep + k, &riseStep, sizeof riseStep);
}

inline DoublesL shortestWidthL(const DoublesL& incr, const FollowSetup& c) { return incr * allL(c.minSweep); }
inline DoublesL midpointL(const DoublesL& mid, const DoublesL& minWidth) {
    return limitL(mid, minWidth, allL(2.0) - minWidth);
}

template <bool SkipUnit>
ZELVOR_INLINE void putSampleWidths(const DoublesL& incr, const DoublesL& mid, const DoublesL& sweepShare,
                                   const FollowSetup& c, FollowValues& v, int k) {
    const DoublesL minWidth = shortestWidthL(incr, c);
    putWidths<SkipUnit>(incr, minWidth, midpointL(mid, minWidth), sweepShare, c, v, k);
}

// Each sample's own widths and steps, from its incr, where the shape's do not hold for
// all of them.
ZELVOR_INLINE void prepareSampleWidths(int m, const FollowSetup& c, FollowValues& v) {
    const DoublesL mid = allL(c.mid), sweepShare = allL(c.sweepShare);
    for (int k = 0; k < m; k += kFollowLanes) {
        DoublesL incr;
        std::memcpy(&incr, v.incr + k, sizeof incr);
        putSampleWidths<true>(incr, mid, sweepShare, c, v, k);
    }
    v.riseSteps = v.riseStep;
}

#ifndef ZELVOR_FOUR_LANES
// plainSurvey's lanes where there are two or one (Follow.h): its incrs, a lane's worth at
// a time. In two lanes the lanes it does not take are gathered for every whole pair and
// tested once at the end (a stretch that ends early is rare, and its pairs after the end
// are then surveyed for nothing): it returns the pairs' end if it takes them all, else 0.
// In one, it stops at the first sample it does not take and returns where that is. The
// caller goes on from there sample by sample, the incrs before it written.
template <typename Sample>
ZELVOR_INLINE int plainSurveyLanes(const Sample* freqs, int m, const Constants& k, bool negative, double* incrs) {
    const DoublesL sineFreq = allL(k.sineFreq), phasePerHz = allL(k.phasePerHz), zero = allL(0.0), one = allL(1.0);
    const MaskL sign = ZELVOR_LANES(-(int64_t)negative);
    MaskL anyOff = ZELVOR_LANES(0);
    int j = 0;
    for (; j + kFollowLanes <= m; j += kFollowLanes) {
        const DoublesL freqValue = widenL(freqs + j);
        const DoublesL absFreq = ZELVOR_ABSL(freqValue);
        const DoublesL incr = absFreq * phasePerHz;
        const MaskL off =
            ((MaskL)(freqValue < zero) ^ sign) | ZELVOR_NOTL(ZELVOR_BOTHL(absFreq >= sineFreq, incr < one));
        std::memcpy(incrs + j, &incr, sizeof incr);
        if (kFollowLanes == 1 && !noneL(off))
            break;
        anyOff |= off;
    }
    return noneL(anyOff) ? j : 0;
}
#endif

// A moving ramp's values (rampValues) in an array padded with zeros to a whole group.
struct RampRun {
    const double* values;
};

template <bool Surveyed, typename Sample>
ZELVOR_INLINE void prepareSteps(const Sample* buffer, int m, const FollowSetup& c, FollowValues& v, Survey& s) {
    if (c.fallArea == 1.0 && toBits(c.fallArea) == toBits(c.riseArea))
        prepareShapeSteps<true, Surveyed>(buffer, m, c, v, s);
    else
        prepareShapeSteps<false, Surveyed>(buffer, m, c, v, s);
}

// Whether the shape's widths hold for every sample, from the extremes of the magnitudes;
// otherwise each sample's are worked out.
ZELVOR_INLINE void settleWidths(double low, double high, bool numbers, int m, const FollowSetup& c, FollowValues& v) {
    v.fixed = numbers && widthsHold(c, (low * c.phasePerHz) * c.minSweep)
              && widthsHold(c, (high * c.phasePerHz) * c.minSweep);
    if (!v.fixed)
        prepareSampleWidths(m, c, v);
}

template <typename Sample>
ZELVOR_INLINE int prepareBody(const Sample* in, int m, const FollowSetup& c, FollowValues& v) {
    Sample buffer[kChunk + kLanes];
    std::memcpy(buffer, in, sizeof(Sample) * m);
    for (int k = m; k % kLanes != 0; ++k)
        buffer[k] = 0;
    Survey s { ZELVOR_LANES(0), ZELVOR_LANES(0), allL(HUGE_VAL), allL(0.0) };
    prepareSteps<true>(buffer, m, c, v, s);
#ifdef ZELVOR_FOUR_LANES
    const double low = minOf(minOf(s.lowest[0], s.lowest[1]), minOf(s.lowest[2], s.lowest[3]));
    const double high = maxOf(maxOf(s.highest[0], s.highest[1]), maxOf(s.highest[2], s.highest[3]));
    settleWidths(low, high, noneL(s.anyNaN), m, c, v);
    const bool taken = noneL(s.anyOff | s.anyNaN);
#else // (the masks read before settleWidths: read after it, they were kept in memory
      // through the survey's loop in the baseline copy, a chain of loads and stores)
#    ifdef ZELVOR_ONE_LANE
    const double low = s.lowest, high = s.highest;
#    else
    const double low = minOf(s.lowest[0], s.lowest[1]), high = maxOf(s.highest[0], s.highest[1]);
#    endif
    const bool numbers = noneL(s.anyNaN), taken = noneL(s.anyOff | s.anyNaN);
    settleWidths(low, high, numbers, m, c, v);
#endif
    if (taken)
        return m;
    // Some sample ends the stretch (perhaps only a padding one): the first such.
    for (int k = 0; k < m; ++k) {
        const double freqValue = buffer[k];
        if ((freqValue < 0.0) != c.negative || !(fabs(freqValue) < c.sineFreq))
            return k;
    }
    return m;
}

// A moving ramp's values: read where they are, the survey from their ends where those
// settle it (every value then lies between them), which is most often.
ZELVOR_INLINE int prepareBody(RampRun run, int m, const FollowSetup& c, FollowValues& v) {
    if (!rampEndsTaken(run.values, m, c))
        return prepareBody(run.values, m, c, v);
    Survey unused;
    prepareSteps<false>(run.values, m, c, v, unused);
    const double first = fabs(run.values[0]), last = fabs(run.values[m - 1]);
    settleWidths(first < last ? first : last, first < last ? last : first, true, m, c, v);
    return m;
}


// prepareBody for a shape in motion: the m samples' clip and skew (as their ramps give
// them, indexed as freqs) as well as their frequencies, so that each sample's widths and
// steps are its own, as the per-sample step computes them. Returns how many samples, from
// the first, have the stretch's sign and are numbers below sineFreq. The arrays hold a
// whole group of four past m (the caller pads them).
// (NextBody.h's choice.) In one lane the moving shape's own stretch of the per-sample step
// (shapeSteps, SampleStep.h) costs less on 32-bit ARM: its resting inputs' values once, its
// holds counted where freq and skew rest.
constexpr bool kShapesFollowed = kFollowLanes > 1;

// The lanes' frequency and skew as the per-sample step takes them: absFreq and mid
// (mirrored for a negative frequency); `off` gets the lanes that end the stretch.
// Bounded: every skew is known to lie within -1 and 1 (shapesBounded), where the limits
// give it back, and so every mid within 0 and 2.
template <bool Surveyed = true, bool Bounded = false>
ZELVOR_INLINE void freqAndMid(const DoublesL& freqValue, const DoublesL& skew, const FollowSetup& c, DoublesL& absFreq,
                              DoublesL& mid, MaskL& off, bool negativeFreq) {
    const DoublesL zero = allL(0.0), one = allL(1.0), two = allL(2.0);
    const MaskL negative = ZELVOR_LANES(-(int64_t)negativeFreq);
    absFreq = ZELVOR_ABSL(freqValue);
    if (Surveyed)
        off |= ((freqValue < zero) ^ negative) | ZELVOR_NOTL(absFreq < allL(c.sineFreq));
    mid = one - (Bounded ? skew : clampL(skew, allL(-1.0), one));
    if (negativeFreq)
        mid = Bounded ? two - mid : clampL(two - mid, zero, two);
}

// Whether prepareShapes may take every sample's limits, maxOf and minOf as giving back
// their first operand (Bounded), the stretch's values of each input lying between its
// first and last (rampValues: moving one way; for a fixed point, freq and skew rest and
// their first values stand for all): every clip and skew within its limits, every
// midpoint at least the shortest sweep from 0 and 2, every width wider than the shortest
// sweep and every step below maxSweepStep. The extremes settle it for all the samples
// between them: each operation on the way is monotone in its operands, whose signs are
// known, and so is its rounding. Here the smallest midpoint and share and the largest
// incr and shortest sweep bound every sample's (the shortest sweep grows with the incr,
// minSweep >= 0).
// Returns kBounded where all of them hold, kInputsBounded where the inputs' limits and
// the midpoint's hold but a width may come to the shortest sweep (clip near 1: maxOf and
// minOf are then worked out), else kUnbounded.
enum ShapeBounds { kUnbounded, kInputsBounded, kBounded };
inline ShapeBounds shapesBounded(const double* freqs, const double* clips, const double* skews, int m,
                                 bool fixedPoint, const FollowSetup& c) {
    auto lowHigh = [m](const double* x, double& lo, double& hi) {
        lo = x[0] < x[m - 1] ? x[0] : x[m - 1];
        hi = x[0] < x[m - 1] ? x[m - 1] : x[0];
    };
    double clipLo, clipHi, skewLo, skewHi, freqLo, freqHi;
    lowHigh(clips, clipLo, clipHi);
    if (fixedPoint)
        skewLo = skewHi = skews[0], freqLo = freqHi = freqs[0];
    else
        lowHigh(skews, skewLo, skewHi), lowHigh(freqs, freqLo, freqHi);
    if (!(clipLo >= 0.0 && clipHi <= 1.0 && skewLo >= -1.0 && skewHi <= 1.0 && c.phasePerHz >= 0.0
          && c.minSweep >= 0.0))
        return kUnbounded;
    const double shareLo = 1.0 - clipHi;
    double midLo = 1.0 - skewHi, midHi = 1.0 - skewLo;
    if (c.negative) {
        const double lo = 2.0 - midHi;
        midHi = 2.0 - midLo;
        midLo = lo;
    }
    const double absHi = fabs(freqLo) < fabs(freqHi) ? fabs(freqHi) : fabs(freqLo);
    const double incrHi = absHi * c.phasePerHz, minWidthHi = incrHi * c.minSweep;
    const double fallLo = midLo * shareLo, riseLo = (2.0 - midHi) * shareLo;
    const bool stepsBelow = c.maxSweepStep != c.maxSweepStep
                            || (incrHi / fallLo < c.maxSweepStep && incrHi / riseLo < c.maxSweepStep);
    if (!(minWidthHi <= midLo && midHi <= 2.0 - minWidthHi))
        return kUnbounded;
    return fallLo > minWidthHi && riseLo > minWidthHi && stepsBelow ? kBounded : kInputsBounded;
}

// Whether a moving shape within its limits leaves its widths to ShapeValues (below): in
// two lanes; four store them for less than the AVX2 copy's follow loop then pays.
#ifdef ZELVOR_FOUR_LANES
constexpr bool kWidthsAtEnds = false;
#else
constexpr bool kWidthsAtEnds = true;
#endif
// Whether a bounded fixed point leaves its widths and steps to FixedShapeValues (below): in
// the x86-64 baseline's two lanes; on ARM64 the other cases' follow loops then counted more.
#if defined(__x86_64__) && !defined(ZELVOR_FOUR_LANES) && !defined(ZELVOR_ONE_LANE)
constexpr bool kFixedShapesAtReads = true;
#else
constexpr bool kFixedShapesAtReads = false;
#endif

// Whether the inputs' moving ramps leave their first groups unwritten where prepareShapes
// counts them itself (CountedLead), for a moving shape within its limits: on ARM64, their
// stores and loads gone; the x86-64 copies read them from the arrays.
#if defined(__aarch64__) && !defined(ZELVOR_ONE_LANE)
constexpr bool kCountedRamps = true;
#else
constexpr bool kCountedRamps = false;
#endif

// The first `groups` samples' freq, clip and skew as their ramps give them, counted rather
// than read: x + (k + 1) D for sample k, in each one binade and exact (RampValues.h).
struct CountedLead {
    const LeadingRun &freq, &clip, &skew;
    int groups; // a multiple of four
};

// FixedPoint: freq and skew rest (every sample's incr, shortest sweep and midpoint are the
// first's, and freqs and skews need hold only their first group), so that only the
// sweeps' widths and steps are worked out sample by sample. FreqSurveyed: freqs are a
// moving ramp's values whose ends the caller found taken (rampEndsTaken), so that none
// of them ends the stretch. Bounds: what shapesBounded found (where not kUnbounded,
// FreqSurveyed too or a fixed point).
template <bool FixedPoint, bool Halves = false, bool FreqSurveyed = false, ShapeBounds Bounds = kUnbounded>
ZELVOR_INLINE int prepareShapes(const double* freqs, const double* clips, const double* skews, int m,
                                const FollowSetup& c, FollowValues& v, const CountedLead* lead = nullptr) {
    (void)lead; // (read only where kCountedRamps)
    constexpr bool Inputs = Bounds != kUnbounded, Bounded = Bounds == kBounded;
    const DoublesL zero = allL(0.0), one = allL(1.0);
    MaskL anyOff = ZELVOR_LANES(0);
    DoublesL absFreq, mid, incr, minWidth, midpoint;
    if (FixedPoint) {
        freqAndMid(widenL(freqs), widenL(skews), c, absFreq, mid, anyOff, c.negative);
        incr = absFreq * allL(c.phasePerHz);
        minWidth = shortestWidthL(incr, c);
        midpoint = midpointL(mid, minWidth);
        std::memcpy(v.incr, &incr, sizeof incr); // the first group's alone (FixedPointValues)
        std::memcpy(v.midpoint, &midpoint, sizeof midpoint);
    }
    // A group of four a turn (on ARM two registers' lanes, the loop's count and the
    // arrays' addresses once for both): the arrays hold whole groups.
    // (a bounded fixed point's widths and steps are worked out where read: FixedShapeValues)
    constexpr bool stored = !(FixedPoint && Bounded && kFixedShapesAtReads);
    // The lanes' samples from k, their inputs' values as given; negative: the stretch's
    // sign.
    auto lanes = [&](int k, const DoublesL& freqValue, const DoublesL& clip, const DoublesL& skew, auto negative)
        ZELVOR_LAMBDA_INLINE {
        if (!FixedPoint) {
            freqAndMid<!FreqSurveyed, Inputs>(freqValue, skew, c, absFreq, mid, anyOff, negative);
            incr = absFreq * allL(c.phasePerHz);
            if (!Bounded) // (bounded, the shortest sweep changes nothing)
                minWidth = shortestWidthL(incr, c);
            midpoint = Inputs ? mid : midpointL(mid, minWidth);
        }
        const DoublesL sweepShare = one - (Inputs ? clip : clampL(clip, zero, one));
        if (!FixedPoint)
            std::memcpy(v.incr + k, &incr, sizeof incr);
        constexpr bool widths = FixedPoint || !Inputs || !kWidthsAtEnds; // (else ShapeValues work them out)
        putWidths<false, Halves, Bounded, !FixedPoint, widths>(incr, minWidth, midpoint, sweepShare, c, v, k);
    };
    int group = 0;
#if !defined(ZELVOR_ONE_LANE) && !defined(ZELVOR_FOUR_LANES)
    // The groups whose inputs are counted (CountedLead), two registers a ramp as putRun's,
    // in a loop for each sign (GCC tests the sign in every group otherwise).
    auto counted = [&](auto negative) ZELVOR_LAMBDA_INLINE {
        const LeadingRun &f = lead->freq, &cl = lead->clip, &s = lead->skew;
        const DoublesL low = { 1.0, 2.0 }, high = { 3.0, 4.0 };
        DoublesL freq0 = f.x + low * f.D, freq1 = f.x + high * f.D;
        DoublesL clip0 = cl.x + low * cl.D, clip1 = cl.x + high * cl.D;
        DoublesL skew0 = s.x + low * s.D, skew1 = s.x + high * s.D;
        const DoublesL freqSteps = allL(4.0 * f.D), clipSteps = allL(4.0 * cl.D), skewSteps = allL(4.0 * s.D);
        for (; group < lead->groups; group += kLanes) {
            lanes(group, freq0, clip0, skew0, negative);
            lanes(group + kFollowLanes, freq1, clip1, skew1, negative);
            freq0 += freqSteps;
            freq1 += freqSteps;
            clip0 += clipSteps;
            clip1 += clipSteps;
            skew0 += skewSteps;
            skew1 += skewSteps;
        }
    };
    if constexpr (kCountedRamps && Inputs && !FixedPoint) {
        if (lead && lead->groups > 0) { // (then every run's x and D are set)
            if (c.negative)
                counted(std::true_type());
            else
                counted(std::false_type());
        }
    }
#endif
    for (; stored && group < m; group += kLanes)
        for (int k = group; k < group + kLanes; k += kFollowLanes)
            lanes(k, widenL(freqs + k), widenL(clips + k), widenL(skews + k), c.negative);
    v.fixed = false;
    v.riseSteps = Halves ? v.fallStep : v.riseStep;
    if (noneL(anyOff))
        return m;
    if (FixedPoint) // one frequency for all (the arrays hold only its first group)
        return ((freqs[0] < 0.0) != c.negative || !(fabs(freqs[0]) < c.sineFreq)) ? 0 : m;
    for (int k = 0; k < m; ++k) // the first sample that ends the stretch, if before m
        if ((freqs[k] < 0.0) != c.negative || !(fabs(freqs[k]) < c.sineFreq))
            return k;
    return m;
}

// The values of the stretch's samples as the per-sample step computes them, from prepareBody's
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
    bool sameIncr() const { return v.sameIncr; }
    bool sameMidpoint() const { return v.sameMidpoint; }
};

// The same for a moving shape whose inputs lie within their limits (prepareShapes<false>
// with Bounds kBounded or kInputsBounded): the widths, read only at the pieces' ends, are
// worked out there from the sample's midpoint and clip, as the kernel works them out
// (Bounded: the areas; otherwise maxOf of each and the shortest sweep), rather than
// stored for every sample.
template <bool Bounded>
struct ShapeValues {
    const FollowValues& v;
    const double* clips;
    const FollowSetup& c;
    const CountedLead& lead; // the clips of its first groups, counted
    double incr(int k) const { return v.incr[k]; }
    double fallStep(int k, double) const { return v.fallStep[k]; }
    double riseStep(int k, double) const { return v.riseSteps[k]; }
    double midpoint(int k) const { return v.midpoint[k]; }
    double fallWidth(int k) const { return widthOf(v.midpoint[k] * (1.0 - clip(k)), k); }
    double riseWidth(int k) const { return widthOf((2.0 - v.midpoint[k]) * (1.0 - clip(k)), k); }
    double clip(int k) const { return kCountedRamps && k < lead.groups ? lead.clip.at(k) : clips[k]; }
    bool sameIncr() const { return v.sameIncr; }
    bool sameMidpoint() const { return false; }
    // maxOfNumberL's rule in one lane: the area where it is the larger, else the shortest sweep
    double widthOf(double area, int k) const {
        if (Bounded)
            return area;
        const double minWidth = v.incr[k] * c.minSweep;
        return area > minWidth ? area : minWidth;
    }
};

// The same for a fixed point (prepareShapes<true>): freq and skew at rest, every sample's
// incr and midpoint are the first's, held here (the arrays hold only their first group).
struct FixedPointValues {
    const FollowValues& v;
    const double sameIncrs, sameMidpoints;
    explicit FixedPointValues(const FollowValues& values)
        : v(values), sameIncrs(values.incr[0]), sameMidpoints(values.midpoint[0]) {}
    double incr(int) const { return sameIncrs; }
    double fallStep(int k, double) const { return v.fallStep[k]; }
    double riseStep(int k, double) const { return v.riseSteps[k]; }
    double midpoint(int) const { return sameMidpoints; }
    double fallWidth(int k) const { return v.fallWidth[k]; }
    double riseWidth(int k) const { return v.riseWidth[k]; }
    bool sameIncr() const { return true; }
    bool sameMidpoint() const { return true; }
};

// The same for a fixed point whose shapes lie within their limits (prepareShapes<true> with
// Bounds kBounded, two lanes): each sample's widths and steps are worked out where the loop
// reads them, in a sweep's samples and at the pieces' ends, not in a hold's, with the
// kernel's operations (areas for widths, incr / width for steps) so that the bits are its
// (kFixedShapesAtReads).
// Halves: a midpoint of 1, the two widths and steps one.
template <bool Halves>
struct FixedShapeValues {
    const double* clips;
    const double sameIncrs, sameMidpoints;
    FixedShapeValues(const FollowValues& values, const double* clipValues)
        : clips(clipValues), sameIncrs(values.incr[0]), sameMidpoints(values.midpoint[0]) {}
    double incr(int) const { return sameIncrs; }
    double fallStep(int k, double) const { return sameIncrs / fallWidth(k); }
    double riseStep(int k, double) const { return sameIncrs / riseWidth(k); }
    double midpoint(int) const { return sameMidpoints; }
    double fallWidth(int k) const { return sameMidpoints * (1.0 - clips[k]); }
    double riseWidth(int k) const { return Halves ? fallWidth(k) : (2.0 - sameMidpoints) * (1.0 - clips[k]); }
    bool sameIncr() const { return true; }
    bool sameMidpoint() const { return true; }
    // The steps of samples k and k + 1 in one register, lane by lane the operations above:
    // one division for two (a sweep's samples wait on their divisions, not their sums).
    template <bool Rising> DoublesL stepPair(int k) const {
        const DoublesL share = allL(1.0) - widenL(clips + k);
        return allL(sameIncrs) / (allL(Rising && !Halves ? 2.0 - sameMidpoints : sameMidpoints) * share);
    }
};
// Whether a Values gives two samples' steps at once (stepPair): FixedShapeValues, in the
// x86-64 baseline's two lanes.
template <class Values> constexpr bool kStepPairs = false;
template <bool Halves> constexpr bool kStepPairs<FixedShapeValues<Halves>> = kFixedShapesAtReads;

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
    bool sameIncr() const { return false; }
    bool sameMidpoint() const { return false; }
};

// Whether DirectValues serve all m samples of `in`: widths of 1, a maxSweepStep that is
// a number, and every sample a number of the stretch's sign below sineFreq whose widths
// are the shape's (settled, as in prepareBody, by the extremes of the magnitudes).
#ifdef ZELVOR_FOUR_LANES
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
    const bool signs = c.negative ? most < 0.f : !(least < 0.f);
    return m >= 1 && signs && (double)hi < c.sineFreq && widthsHold(c, ((double)lo * c.phasePerHz) * c.minSweep)
           && widthsHold(c, ((double)hi * c.phasePerHz) * c.minSweep);
}
#else
#    ifndef ZELVOR_ONE_LANE
// Four floats to a register, in SSE2 (the x86-64 baseline) or NEON (64-bit ARM): their
// minimum and maximum, whether any lane of a mask is set, a register's least and
// greatest. The two processors' rules for a NaN or two zeros differ, and nothing here
// depends on them: a NaN anywhere answers no, and only magnitudes and the signs' tests
// are read.
typedef float FloatsF __attribute__((vector_size(16)));
typedef int32_t MaskF __attribute__((vector_size(16)));
#        ifdef __aarch64__
inline FloatsF minF(FloatsF a, FloatsF b) { return (FloatsF)vminq_f32((float32x4_t)a, (float32x4_t)b); }
inline FloatsF maxF(FloatsF a, FloatsF b) { return (FloatsF)vmaxq_f32((float32x4_t)a, (float32x4_t)b); }
inline FloatsF absF(FloatsF f) { return (FloatsF)vabsq_f32((float32x4_t)f); }
inline bool anyF(MaskF m) { return vmaxvq_u32((uint32x4_t)m) != 0; }
inline float leastF(FloatsF f) { return vminvq_f32((float32x4_t)f); }
inline float greatestF(FloatsF f) { return vmaxvq_f32((float32x4_t)f); }
#        else
inline FloatsF minF(FloatsF a, FloatsF b) { return (FloatsF)_mm_min_ps((__m128)a, (__m128)b); }
inline FloatsF maxF(FloatsF a, FloatsF b) { return (FloatsF)_mm_max_ps((__m128)a, (__m128)b); }
inline FloatsF absF(FloatsF f) { return (FloatsF)((MaskF)f & 0x7fffffff); }
inline bool anyF(MaskF m) { return _mm_movemask_ps((__m128)m) != 0; }
inline float leastF(FloatsF f) { return minOf(minOf(f[0], f[1]), minOf(f[2], f[3])); }
inline float greatestF(FloatsF f) { return maxOf(maxOf(f[0], f[1]), maxOf(f[2], f[3])); }
#        endif
#    endif

// (Without vectors, the loop over the samples one by one alone.)
inline bool directValues(const float* in, int m, const FollowSetup& c) {
    if (!(c.mid == 1.0 && c.fallArea == 1.0 && c.riseArea == 1.0 && c.maxSweepStep == c.maxSweepStep))
        return false;
    // The values' extremes alone: the magnitudes' follow from them where all have the
    // stretch's sign. NEON's minimum and maximum give NaN where either operand is NaN, so
    // that a NaN anywhere leaves one in both; SSE2's keep one operand, so that a NaN is
    // looked for beside them.
    int k = 0;
    float least = HUGE_VALF, most = -HUGE_VALF;
#    ifndef ZELVOR_ONE_LANE
#        ifdef __aarch64__
    constexpr bool kNaNCarried = true;
#        else
    constexpr bool kNaNCarried = false;
#        endif
    FloatsF lowest = { HUGE_VALF, HUGE_VALF, HUGE_VALF, HUGE_VALF }, highest = -lowest;
    MaskF nan = { 0, 0, 0, 0 };
    for (; k + 4 <= m; k += 4) {
        FloatsF f;
        std::memcpy(&f, in + k, sizeof f);
        lowest = minF(f, lowest);
        highest = maxF(f, highest);
        if (!kNaNCarried)
            nan |= f != f;
    }
    least = leastF(lowest);
    most = greatestF(highest);
    if (kNaNCarried ? least != least : anyF(nan))
        return false;
#    endif
    for (; k < m; ++k) {
        const float f = in[k];
        if (f != f)
            return false;
        least = f < least ? f : least;
        most = f > most ? f : most;
    }
    const bool signs = c.negative ? most < 0.f : !(least < 0.f);
    const float lo = c.negative ? -most : least, hi = c.negative ? -least : most; // (-0 for 0 weighs the same below)
    return m >= 1 && signs && (double)hi < c.sineFreq && widthsHold(c, ((double)lo * c.phasePerHz) * c.minSweep)
           && widthsHold(c, ((double)hi * c.phasePerHz) * c.minSweep);
}
#endif

} // namespace
