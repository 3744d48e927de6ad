// The sample loop: ramps, soft sync, direction, the four pieces or the plain cosine,
// and the end of cycle.
//
// The same arithmetic as the plain form, sample by sample, with these savings:
//   - While the ramps rest and no glide runs, every value that depends only on the
//     inputs is worked out once (the same operands give the same bits); with freq at
//     audio rate, what depends on the frequency alone is worked out for a chunk of
//     samples at once.
//   - A position advanced by a fixed step moves, within one binade, by the same
//     rounded step every time, so a run of positions can be written down at once,
//     and a hold's length and the phase at its end can be counted instead of stepped.
//   - The cosines are computed many at a time, four lanes to a vector (Cosine.h),
//     after the positions of a chunk of 64 samples are known.
// Where the output shares its buffer with an input, a chunk's outputs are kept aside
// and copied out at its end, so that no input sample is overwritten before it is read;
// a sync reset, whose search must find this sample's output at its own index, writes
// that one sample at once.
#include "Zelvor.h"

#include "Cosine.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#    include <cpuid.h>
#    define ZELVOR_AVX2 1
#endif

// Bodies shared by the plain and the AVX2 kernels are inlined into each, so that each is
// compiled for its own instruction set.
#if defined(__GNUC__) || defined(__clang__)
#    define ZELVOR_INLINE inline __attribute__((always_inline))
#else
#    define ZELVOR_INLINE inline
#endif
// The calculation function's parts are written as lambdas over its locals; inlined, they
// leave those locals in registers (a closure made at every call costs more than a
// short block's work).
#if defined(__GNUC__) || defined(__clang__)
#    define ZELVOR_LAMBDA_INLINE __attribute__((always_inline))
#else
#    define ZELVOR_LAMBDA_INLINE
#endif

namespace {

using zelvor::cosPi;
using zelvor::cosPiIn;
using zelvor::fromBits;
using zelvor::kCosPiBound;
using zelvor::toBits;

// Samples per chunk: the stack buffers below hold one.
constexpr int kChunk = 64;
// Lanes of the vectorised kernels. List kernels take their positions in whole groups,
// the last one padded; the others write exactly the values asked for.
constexpr int kLanes = 4;
constexpr int kGroup = kLanes;
// Runs of positions are counted only for steps up to this (a quarter turn then spans 24
// samples or more); with larger steps, counting costs more than stepping.
constexpr double kRunStepMax = 1.0 / 48;
// The counting of repeated sums is used only from this size on, far above the
// subnormals, where every binade has the same 53-bit grid.
constexpr double kMinCounted = 0x1p-20;
// Runs shorter than this, or starting below kMinRunPosition (where binades are a few
// samples wide), are left to the lists.
constexpr int kMinRun = 4;
constexpr double kMinRunPosition = 1.0 / 16;
// Steps above this leave fewer than eight samples to a quarter turn: then positions go
// to the lists one at a time rather than quarter by quarter.
constexpr double kQuarterStepMax = 1.0 / 16;
// Quarters handled by the kernels: |n/2| <= 7.5 keeps |s| <= kCosPiBound.
constexpr double kMaxHalf = 7.5;

// fmin and fmax as the C library computes them (the other argument when one is NaN; the
// second when they compare equal), inline: glibc's x86-64 versions are calls.
#if defined(__x86_64__) && defined(__GLIBC__)
inline double minOf(double a, double b) { return (a < b || b != b) ? a : b; }
inline double maxOf(double a, double b) { return (a > b || b != b) ? a : b; }
#else
inline double minOf(double a, double b) { return fmin(a, b); }
inline double maxOf(double a, double b) { return fmax(a, b); }
#endif

// First sample from `start` on that is a trigger (1 or more, compared as a float), or -1.
// Groups of 16 are tested at once; the first group with a trigger is then searched.
int findTrigger(const float* sync, int start, int n) {
    int j = start;
    for (; j + 16 <= n; j += 16) {
        int any = 0;
        for (int k = 0; k < 16; ++k)
            any |= sync[j + k] >= 1.f;
        if (any)
            break;
    }
    for (; j < n; ++j)
        if (sync[j] >= 1.f)
            return j;
    return -1;
}

// ---- Cosine kernels ---------------------------------------------------------------

// m positions, all of one kernel (m a multiple of kGroup).
using ListKernel = void (*)(const double*, float*, int);

// count positions s0 + k step of one quarter, exact sums (see sweepRun), whose values go
// to v[at] onward.
struct RunSpec {
    double s0, step, half; // half: n/2 for the positions' quarter n
    uint64_t sign;
    int at, count;
    bool odd;
};
using RunsKernel = void (*)(const RunSpec*, int, float*);

#ifdef ZELVOR_VECTORS
using zelvor::Bits4;
using zelvor::Doubles4;
using zelvor::Floats4;

// Four lanes at a time, in explicit vectors so that the compiler makes exactly one
// group of each step (left to itself it unrolls into groups larger than a run).
template <bool Odd> ZELVOR_INLINE void listBody(const double* s, float* v, int m) {
    for (int k = 0; k < m; k += kGroup) {
        Doubles4 x;
        std::memcpy(&x, s + k, sizeof x);
        const Doubles4 t = x + zelvor::kRoundToHalf;
        const Doubles4 q = t - zelvor::kRoundToHalf;
        const Bits4 sign = (((Bits4)t + 1) & 2) << 62;
        Doubles4 c;
        zelvor::cosPiLanes<Odd, Doubles4, Bits4>(x, q, sign, c);
        const Floats4 f = __builtin_convertvector(c, Floats4);
        std::memcpy(v + k, &f, sizeof f);
    }
}

// The positions step along within their binade, so x + 4 step is exact as each of them
// is (see sweepRun).
template <bool Odd>
ZELVOR_INLINE void runBody(float* v, double s0, double step, int count, double h, uint64_t sign) {
    const double s1 = s0 + step, s2 = s1 + step, s3 = s2 + step;
    Doubles4 x = { s0, s1, s2, s3 };
    const double step4 = 4.0 * step;
    const Doubles4 half = { h, h, h, h };
    const Bits4 signs = { sign, sign, sign, sign };
    for (int k = 0; k < count; k += kLanes) {
        Doubles4 c;
        zelvor::cosPiLanes<Odd, Doubles4, Bits4>(x, half, signs, c);
        const Floats4 f = __builtin_convertvector(c, Floats4);
        if (k + kLanes <= count)
            std::memcpy(v + k, &f, sizeof f);
        else // the last lanes of a short group are not the run's
            std::memcpy(v + k, &f, sizeof(float) * (count - k));
        x = x + step4;
    }
}
// Positions of any quarters, consecutive samples: both kernels in every lane, each lane
// keeping the one its quarter needs.
ZELVOR_INLINE void mixedBody(const double* s, float* v, int count) {
    for (int k = 0; k < count; k += kLanes) {
        Doubles4 x;
        std::memcpy(&x, s + k, sizeof x);
        const Doubles4 t = x + zelvor::kRoundToHalf;
        const Doubles4 h = t - zelvor::kRoundToHalf;
        const Bits4 bits = (Bits4)t;
        const Bits4 sign = ((bits + 1) & 2) << 62;
        const Bits4 odd = -(bits & 1);
        Doubles4 c, sn;
        zelvor::cosPiLanes<false, Doubles4, Bits4>(x, h, sign, c);
        zelvor::cosPiLanes<true, Doubles4, Bits4>(x, h, sign, sn);
        const Floats4 f = __builtin_convertvector((Doubles4)(((Bits4)sn & odd) | ((Bits4)c & ~odd)), Floats4);
        if (k + kLanes <= count)
            std::memcpy(v + k, &f, sizeof f);
        else
            std::memcpy(v + k, &f, sizeof(float) * (count - k));
    }
}

#else
template <bool Odd> inline void listBody(const double* s, float* v, int m) {
    for (int k = 0; k < m; ++k)
        v[k] = (float)cosPi<Odd>(s[k]);
}

inline void mixedBody(const double* s, float* v, int count) {
    for (int k = 0; k < count; ++k)
        v[k] = (float)(zelvor::oddQuarter(s[k]) ? cosPi<true>(s[k]) : cosPi<false>(s[k]));
}

template <bool Odd> inline void runBody(float* v, double s0, double step, int count, double h, uint64_t sign) {
    for (int k = 0; k < count; ++k)
        v[k] = (float)cosPiIn<Odd>(s0 + k * step, h, sign);
}
#endif

ZELVOR_INLINE void runsBody(const RunSpec* runs, int count, float* v) {
    for (int r = 0; r < count; ++r) {
        const RunSpec& run = runs[r];
        if (run.odd)
            runBody<true>(v + run.at, run.s0, run.step, run.count, run.half, run.sign);
        else
            runBody<false>(v + run.at, run.s0, run.step, run.count, run.half, run.sign);
    }
}

// ---- Audio-rate frequency: the values that depend on the frequency alone ----------

// The constants of a stretch of samples with freq at audio rate and clip and skew at
// rest (mid already mirrored for the sign that the stretch keeps).
struct FollowSetup {
    double phasePerHz, minSweep, mid, sweepShare, maxSweepStep, sineFreq;
    bool negative;
};

// Per sample of the stretch: what sample() computes from freq alone.
struct FollowValues {
    double freqValue[kChunk + kLanes], absFreq[kChunk + kLanes], incr[kChunk + kLanes];
    double midpoint[kChunk + kLanes], fallWidth[kChunk + kLanes], riseWidth[kChunk + kLanes];
    double fallStep[kChunk + kLanes], riseStep[kChunk + kLanes];
};

// Fills v for the m samples of `in` and returns how many of them, from the first, have
// the stretch's sign and lie below sineFreq (the pieces; anything else ends the stretch).
using PrepareKernel = int (*)(const float*, int, const FollowSetup&, FollowValues&);

#if defined(ZELVOR_VECTORS) && defined(__x86_64__) && defined(__GLIBC__)
#    define ZELVOR_VECTOR_PREPARE 1
typedef int64_t Mask4 __attribute__((vector_size(32)));

// The same four samples at a time: every test and every choice of limit, minOf and
// maxOf as a mask, so that each lane gets the same bits as the scalar form.
ZELVOR_INLINE int prepareBody(const float* in, int m, const FollowSetup& c, FollowValues& v) {
    float buffer[kChunk + kLanes];
    std::memcpy(buffer, in, sizeof(float) * m);
    for (int k = m; k % kLanes != 0; ++k)
        buffer[k] = 0.f;
    const Doubles4 phasePerHz = { c.phasePerHz, c.phasePerHz, c.phasePerHz, c.phasePerHz };
    const Doubles4 minSweep = { c.minSweep, c.minSweep, c.minSweep, c.minSweep };
    const Doubles4 mid = { c.mid, c.mid, c.mid, c.mid };
    const Doubles4 sweepShare = { c.sweepShare, c.sweepShare, c.sweepShare, c.sweepShare };
    const Doubles4 maxStep = { c.maxSweepStep, c.maxSweepStep, c.maxSweepStep, c.maxSweepStep };
    const Doubles4 sineFreq = { c.sineFreq, c.sineFreq, c.sineFreq, c.sineFreq };
    const Doubles4 zero = { 0.0, 0.0, 0.0, 0.0 };
    const Doubles4 two = { 2.0, 2.0, 2.0, 2.0 };
    const Bits4 magnitude = { 0x7fffffffffffffffull, 0x7fffffffffffffffull, 0x7fffffffffffffffull,
                              0x7fffffffffffffffull };
    const Mask4 negative = { -(int64_t)c.negative, -(int64_t)c.negative, -(int64_t)c.negative, -(int64_t)c.negative };
    Mask4 anyOff = { 0, 0, 0, 0 };
    for (int k = 0; k < m; k += kLanes) {
        Floats4 f;
        std::memcpy(&f, buffer + k, sizeof f);
        const Doubles4 freqValue = __builtin_convertvector(f, Doubles4);
        const Doubles4 absFreq = (Doubles4)((Bits4)freqValue & magnitude);
        const Mask4 off = ((freqValue < zero) ^ negative) | (absFreq >= sineFreq);
        const Doubles4 incr = absFreq * phasePerHz;
        const Doubles4 minWidth = incr * minSweep;
        const Doubles4 upper = two - minWidth;
        const Doubles4 midpoint = ((minWidth <= mid) & (mid <= upper)) ? mid : ((mid < minWidth) ? minWidth : upper);
        const Doubles4 fallArea = midpoint * sweepShare;
        const Doubles4 fallWidth = ((fallArea > minWidth) | (minWidth != minWidth)) ? fallArea : minWidth;
        const Doubles4 riseArea = (two - midpoint) * sweepShare;
        const Doubles4 riseWidth = ((riseArea > minWidth) | (minWidth != minWidth)) ? riseArea : minWidth;
        const Doubles4 fallRatio = incr / fallWidth;
        const Doubles4 riseRatio = incr / riseWidth;
        const Doubles4 fallStep = ((fallRatio < maxStep) | (maxStep != maxStep)) ? fallRatio : maxStep;
        const Doubles4 riseStep = ((riseRatio < maxStep) | (maxStep != maxStep)) ? riseRatio : maxStep;
        std::memcpy(v.freqValue + k, &freqValue, sizeof freqValue);
        std::memcpy(v.absFreq + k, &absFreq, sizeof absFreq);
        std::memcpy(v.incr + k, &incr, sizeof incr);
        std::memcpy(v.midpoint + k, &midpoint, sizeof midpoint);
        std::memcpy(v.fallWidth + k, &fallWidth, sizeof fallWidth);
        std::memcpy(v.riseWidth + k, &riseWidth, sizeof riseWidth);
        std::memcpy(v.fallStep + k, &fallStep, sizeof fallStep);
        std::memcpy(v.riseStep + k, &riseStep, sizeof riseStep);
        anyOff |= off;
    }
    if ((anyOff[0] | anyOff[1] | anyOff[2] | anyOff[3]) == 0)
        return m;
    // Some sample ends the stretch (perhaps only a padding one): the first such.
    for (int k = 0; k < m; ++k) {
        const double freqValue = buffer[k];
        if ((freqValue < 0.0) != c.negative || fabs(freqValue) >= c.sineFreq)
            return k;
    }
    return m;
}

int prepareFollow(const float* in, int m, const FollowSetup& c, FollowValues& v) { return prepareBody(in, m, c, v); }
#else
inline int prepareScalar(const float* in, int m, const FollowSetup& c, FollowValues& v) {
    for (int k = 0; k < m; ++k) {
        const double freqValue = in[k];
        const double absFreq = fabs(freqValue);
        if ((freqValue < 0.0) != c.negative || absFreq >= c.sineFreq)
            return k;
        const double incr = absFreq * c.phasePerHz;
        const double minWidth = incr * c.minSweep;
        const double midpoint = limit(c.mid, minWidth, 2.0 - minWidth);
        const double fallWidth = maxOf(midpoint * c.sweepShare, minWidth);
        const double riseWidth = maxOf((2.0 - midpoint) * c.sweepShare, minWidth);
        v.freqValue[k] = freqValue;
        v.absFreq[k] = absFreq;
        v.incr[k] = incr;
        v.midpoint[k] = midpoint;
        v.fallWidth[k] = fallWidth;
        v.riseWidth[k] = riseWidth;
        v.fallStep[k] = minOf(incr / fallWidth, c.maxSweepStep);
        v.riseStep[k] = minOf(incr / riseWidth, c.maxSweepStep);
    }
    return m;
}

int prepareFollow(const float* in, int m, const FollowSetup& c, FollowValues& v) { return prepareScalar(in, m, c, v); }
#endif

template <bool Odd> void cosPiList(const double* s, float* v, int m) { listBody<Odd>(s, v, m); }
void cosPiRuns(const RunSpec* runs, int count, float* v) { runsBody(runs, count, v); }
void cosPiMixed(const double* s, float* v, int count) { mixedBody(s, v, count); }

#ifdef ZELVOR_AVX2
// The same, where the processor has AVX2: the same operations, so the same bits.
template <bool Odd> __attribute__((target("avx2"))) void cosPiListAvx2(const double* s, float* v, int m) {
    listBody<Odd>(s, v, m);
}
__attribute__((target("avx2"))) void cosPiRunsAvx2(const RunSpec* runs, int count, float* v) {
    runsBody(runs, count, v);
}
__attribute__((target("avx2"))) void cosPiMixedAvx2(const double* s, float* v, int count) { mixedBody(s, v, count); }
#    ifdef ZELVOR_VECTOR_PREPARE
__attribute__((target("avx2"))) int prepareFollowAvx2(const float* in, int m, const FollowSetup& c, FollowValues& v) {
    return prepareBody(in, m, c, v);
}
#    endif

bool hasAvx2() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    if (!(c & (1u << 27)) || !(c & (1u << 28))) // OSXSAVE and AVX
        return false;
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6) != 6) // the system saves the vector registers
        return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & (1u << 5)) != 0;
}
#endif

struct Kernels {
    ListKernel listEven, listOdd;
    RunsKernel runs;
    ListKernel mixed; // consecutive positions of any quarters, exactly `count` values
    PrepareKernel prepare;
};

Kernels chooseKernels() {
#ifdef ZELVOR_AVX2
    if (hasAvx2())
        return { &cosPiListAvx2<false>, &cosPiListAvx2<true>, &cosPiRunsAvx2, &cosPiMixedAvx2,
#    ifdef ZELVOR_VECTOR_PREPARE
                 &prepareFollowAvx2
#    else
                 &prepareFollow
#    endif
        };
#endif
    return { &cosPiList<false>, &cosPiList<true>, &cosPiRuns, &cosPiMixed, &prepareFollow };
}

// Chosen once, when the library is loaded.
const Kernels kernels = chooseKernels();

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
    const double estimate = (limit - x) * perStep;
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

// The next double above x, for x neither 0 nor NaN nor infinite.
inline double nextUp(double x) {
    const uint64_t u = toBits(x);
    return fromBits(x > 0.0 ? u + 1 : u - 1);
}

// A run of positions s0, s0 + step, ... while they stay below pieceEnd, within s0's
// quarter turn and within its binade, at most `room` of them, for the sample at `at`
// on: described in `run` (their cosines are computed later, all runs of a chunk
// together), with `last` the last position. Returns how many, or 0 where a run cannot
// be counted or would be too short to be worth it.
inline int sweepRun(double s0, double step, double perStep, double pieceEnd, int room, int at, RunSpec& run,
                    double& last) {
    double top, D;
    if (!(s0 >= kMinRunPosition && s0 < kCosPiBound) || room < kMinRun || !gridStep(s0, step, top, D))
        return 0;
    // Quarter q holds s from q/2 - 1/4 to q/2 + 1/4, both ends included for even q (the
    // rounding of 2 s goes to even there), both excluded for odd q.
    const double t = zelvor::quarterTurns(s0);
    const double h = zelvor::halfTurns(t);
    const bool odd = (toBits(t) & 1) != 0;
    const double edge = h + 0.25;
    double limit = odd ? edge : nextUp(edge);
    if (pieceEnd < limit)
        limit = pieceEnd;
    if (top < limit)
        limit = top;
    if (kCosPiBound < limit)
        limit = kCosPiBound;
    const int count = countBelow(s0, D, limit, room, perStep);
    if (count < kMinRun)
        return 0;
    run = RunSpec { s0, D, h, zelvor::quarterSign(t), at, count, odd };
    last = s0 + (count - 1) * D;
    return count;
}

inline bool atRest(const InputRamp& ramp) { return !ramp.buffer && ramp.step == 0.0; }

// a / b, without the division where b is 1 (the result is a, exactly).
inline double quotient(double a, double b) { return b == 1.0 ? a : a / b; }

// rampBlock, without its division where the value has not moved: (1 / n) * d is d itself
// for d = +-0 and n >= 1.
inline void updateRamp(InputRamp& ramp, const float* in, int n) {
    if (ramp.buffer) {
        ramp.buffer = in;
        return;
    }
    const double target = in[0];
    ramp.target = target;
    const double distance = target - ramp.value;
    if (n >= 1 && distance == 0.0)
        ramp.step = distance;
    else
        ramp.step = (1.0 / n) * distance;
    if (ramp.step != 0.0 && fabs(ramp.step) >= fabs(ramp.value - target)) {
        ramp.value = target;
        ramp.step = 0.0;
    }
}

} // namespace

void Zelvor_next(Zelvor* unit, int inNumSamples) {
    const int n = inNumSamples;
    // The ramps are worked on in the record itself: copying them in and out costs more
    // than it saves in a short block.
    InputRamp& freqRamp = unit->freqRamp;
    InputRamp& clipRamp = unit->clipRamp;
    InputRamp& skewRamp = unit->skewRamp;
    updateRamp(freqRamp, IN(0), n);
    updateRamp(clipRamp, IN(1), n);
    updateRamp(skewRamp, IN(2), n);

    const float* sync = IN(3);
    int syncAt = (unit->syncAudio && n >= 1) ? findTrigger(sync, 0, n) : -1;
    float* out = OUT(0);
    const bool sharedSync = unit->syncAudio && static_cast<const float*>(out) == sync;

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

    // The chunk's outputs, indexed from its first sample, and the cosines it still owes
    // one by one: positions and sample indices, by kernel.
    float value[kChunk];
    // Where this chunk's outputs go: straight to the output when it shares its buffer
    // with no input, else to `value` first.
    const bool direct = out != IN(0) && out != IN(1) && out != IN(2) && out != IN(3);
    float* dst = value;
    double evenPos[kChunk + kGroup], oddPos[kChunk + kGroup];
    int evenAt[kChunk], oddAt[kChunk];
    float evenValue[kChunk + kGroup], oddValue[kChunk + kGroup];
    int evens = 0, odds = 0;
    RunSpec runSpecs[kChunk / kMinRun];
    int runCount = 0;
    // Consecutive samples whose positions are kept in place, by sample, for the mixed
    // kernel: from mixedFrom on, mixedCount of them.
    double mixedPos[kChunk + kLanes];
    int mixedFrom = 0, mixedCount = 0;
    int start = 0;

    // A block of a few samples (a unit at control rate runs blocks of one) is not worth
    // gathering: its cosines are computed as they come.
    const bool fewSamples = n < kLanes;

    auto putCos = [&](int i, double s) ZELVOR_LAMBDA_INLINE {
        if (!(fabs(s) <= kCosPiBound)) { // far out, or NaN
            dst[i - start] = (float)cos(s * pi);
            return;
        }
        if (fewSamples) {
            dst[i - start] = (float)(zelvor::oddQuarter(s) ? cosPi<true>(s) : cosPi<false>(s));
            return;
        }
        // Both slots are written; only the right count moves on.
        const bool odd = zelvor::oddQuarter(s);
        evenPos[evens] = s;
        evenAt[evens] = i;
        oddPos[odds] = s;
        oddAt[odds] = i;
        evens += !odd;
        odds += odd;
    };

    auto flushMixed = [&]() ZELVOR_LAMBDA_INLINE {
        if (mixedCount > 0) {
            for (int k = mixedCount; k % kLanes != 0; ++k) // the lanes past the last compute a cosine of 0
                mixedPos[mixedFrom + k] = 0.0;
            kernels.mixed(mixedPos + mixedFrom, dst + mixedFrom, mixedCount);
        }
        mixedCount = 0;
    };

    // Sync reset with the output sharing the sync buffer: the search must find this
    // sample's output at its own index, so it is written now; a cosine still owed for
    // it is computed as the C library gives it.
    auto writeNow = [&](int i) ZELVOR_LAMBDA_INLINE {
        if (evens > 0 && evenAt[evens - 1] == i) {
            --evens;
            dst[i - start] = (float)cos(evenPos[evens] * pi);
        } else if (odds > 0 && oddAt[odds - 1] == i) {
            --odds;
            dst[i - start] = (float)cos(oddPos[odds] * pi);
        }
        out[i] = dst[i - start]; // a no-op when dst is the output
    };

    // Positions s0, s0 + step, ... one by one, each rounded, while they stay below
    // pieceEnd and within s0's quarter turn, at most `room` of them, for the sample at i0
    // on: their cosines owed to that quarter's list, `last` the last position. Returns
    // how many, or 0 beyond the cosine's range.
    auto stepQuarter = [&](double s0, double step, double pieceEnd, int room, int i0, double& last) ZELVOR_LAMBDA_INLINE -> int {
        const double t = zelvor::quarterTurns(s0);
        const double h = zelvor::halfTurns(t);
        if (!(fabs(h) <= kMaxHalf)) // far out, or NaN
            return 0;
        const bool odd = (toBits(t) & 1) != 0;
        const double edge = h + 0.25;
        double limit = odd ? edge : nextUp(edge);
        if (pieceEnd < limit)
            limit = pieceEnd;
        double* pos = odd ? oddPos : evenPos;
        int* at = odd ? oddAt : evenAt;
        const int c = odd ? odds : evens;
        double x = s0;
        int k = 0;
        for (;;) {
            pos[c + k] = x;
            at[c + k] = i0 + k;
            ++k;
            const double next = x + step;
            if (!(next < limit) || k >= room)
                break;
            x = next;
        }
        if (odd)
            odds = c + k;
        else
            evens = c + k;
        last = x;
        return k;
    };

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
            // Bend this sample's speed along a raised cosine toward syncFreq.
            double c = cos(syncAngle);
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
                sweep = sweep + minOf(incr / fallWidth, maxSweepStep);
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
                dst[i - start] = -1.f;
                sweep = 1.0;
            } else if (sweep < 2.0) {
                double riseWidth = maxOf((2.0 - midpoint) * sweepShare, minWidth);
                if (sweep == 1.0) // leaving the low hold part of the way in
                    sweep = 1.0 + minOf(minOf(phase - midpoint, incr) / riseWidth, maxSweepStep);
                putCos(i, sweep);
                sweep = sweep + minOf(incr / riseWidth, maxSweepStep);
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
                dst[i - start] = 1.f;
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
    };

    // Samples i to stop - 1 with the ramps at rest, no glide and no trigger to handle,
    // and no change of direction: every value but the position is the same for each of
    // them, so it is computed once, in the same operations as in sample(). Sweeps go
    // run by run, holds at once; the phase, overwritten at the end of every sweep, is
    // brought up to date only where something reads it.
    auto steady = [&](int i, int stop) ZELVOR_LAMBDA_INLINE {
        // What rampStep gives at rest: step + value, the same for every sample.
        freqRamp.value = freqRamp.step + freqRamp.value;
        clipRamp.value = clipRamp.step + clipRamp.value;
        skewRamp.value = skewRamp.step + skewRamp.value;
        const double freqValue = freqRamp.value;
        const double absFreq = fabs(freqValue);
        const double sweepShare = 1.0 - limit(clipRamp.value, 0.0, 1.0);
        double mid = 1.0 - limit(skewRamp.value, -1.0, 1.0);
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
        // Queues the cosines of sweep, sweep + step, ... for the samples from i on: one
        // counted run (when `counted`), else one quarter turn's worth stepped (at most
        // `room`), else this one sample. Returns how many, `last` the last position.
        auto sweepAhead = [&](bool counted, double step, double& per, double pieceEnd, int room,
                              double& last) ZELVOR_LAMBDA_INLINE -> int {
            int k = counted ? sweepRun(sweep, step, perStep(per, step), pieceEnd, stop - i, i - start, runSpecs[runCount], last) : 0;
            if (k > 0)
                ++runCount;
            else if (fewSamples || (k = stepQuarter(sweep, step, pieceEnd, room, i, last)) == 0) {
                putCos(i, sweep);
                last = sweep;
                k = 1;
            }
            return k;
        };

        if (absFreq >= sineFreq) {
            // Each sample: phase = sweep; sweep = sweep + incr; phase = phase + incr, so
            // phase ends every sample equal to sweep.
            const bool runs = incr <= kRunStepMax;
            if (incr > kQuarterStepMax && !fewSamples) { // a few samples per quarter: one at a time
                if (mixedCount > 0 && mixedFrom + mixedCount != i - start)
                    flushMixed();
                if (mixedCount == 0)
                    mixedFrom = i - start;
                for (; i < stop; ++i) {
                    if (fabs(sweep) <= kCosPiBound) {
                        mixedPos[i - start] = sweep;
                        ++mixedCount;
                    } else { // far out, or NaN: the run of kept positions ends here
                        flushMixed();
                        dst[i - start] = (float)cos(sweep * pi);
                        mixedFrom = i - start + 1;
                    }
                    phase = sweep;
                    sweep = sweep + incr;
                    phase = phase + incr;
                    if (sweep >= 2.0 && phase >= 2.0) {
                        phase = phase - 2.0;
                        if (phase > incr)
                            phase = incr * 0.5;
                        sweep = phase;
                    }
                }
                return;
            }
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
                    sweep = phase; // sineBelow is false here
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

        int owed = 0; // additions of incr that phase has yet to make
        auto settle = [&]() ZELVOR_LAMBDA_INLINE {
            if (owed > 0) {
                phase = advance(phase, incr, perStep(perIncr, incr), owed);
                owed = 0;
            }
        };
        auto endCycle = [&]() ZELVOR_LAMBDA_INLINE {
            phase = phase - 2.0;
            if (phase > incr)
                phase = incr * 0.5;
            sweep = sineBelow ? minOf(phase / fallWidth, maxSweepStep) : phase;
        };

        while (i < stop) {
            if (sweep < 1.0) { // falling sweep, while sweep < 1
                for (;;) {
                    double last;
                    const int k = sweepAhead(fallRuns, fallStep, perFallStep, 1.0, stop - i, last);
                    i += k;
                    sweep = last + fallStep;
                    if (sweep > 1.0) { // ended within the last sample: phase starts afresh
                        const double overshoot = (sweep - 1.0) * fallWidth;
                        phase = (fallEnd + overshoot) - incr;
                        sweep = lowHold >= overshoot ? 1.0 : 1.0 + (overshoot - lowHold) / riseWidth;
                        owed = 0;
                        phase = phase + incr;
                        if (sweep >= 2.0 && phase >= 2.0)
                            endCycle();
                        break;
                    }
                    owed += k;
                    if (!(sweep < 1.0) || i >= stop)
                        break;
                }
            } else if (sweep == 1.0 && (settle(), midpoint > phase)) { // low hold
                double after;
                const int k = stepsBelow(phase, incr, perStep(perIncr, incr), midpoint, stop - i, after);
                for (int j = 0; j < k; ++j)
                    dst[i - start + j] = -1.f;
                i += k;
                phase = after;
            } else if (sweep < 2.0) { // rising sweep, while 1 < sweep < 2
                if (sweep == 1.0) {
                    settle();
                    sweep = 1.0 + minOf(minOf(phase - midpoint, incr) / riseWidth, maxSweepStep);
                }
                for (;;) {
                    double last;
                    const int k = sweepAhead(riseRuns && sweep != 1.0, riseStep, perRiseStep, 2.0,
                                             (sweep == 1.0 && !riseMoves) ? 1 : stop - i, last);
                    i += k;
                    sweep = last + riseStep;
                    if (sweep > 2.0) {
                        const double overshoot = (sweep - 2.0) * riseWidth;
                        phase = (riseEnd + overshoot) - incr;
                        sweep = highHold >= overshoot ? 2.0 : 2.0 + (overshoot - highHold) / fallWidth;
                        owed = 0;
                        phase = phase + incr;
                        if (sweep >= 2.0 && phase >= 2.0)
                            endCycle();
                        break;
                    }
                    owed += k;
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
                dst[i - start] = 1.f;
                sweep = 2.0;
                phase = phase + incr;
                ++i;
                if (!(phase >= 2.0) && i < stop) {
                    double after;
                    const int k = stepsBelow(phase, incr, perStep(perIncr, incr), 2.0, stop - i, after);
                    for (int j = 0; j < k; ++j)
                        dst[i - start + j] = 1.f;
                    i += k;
                    phase = after;
                }
                if (phase >= 2.0)
                    endCycle();
            }
        }
        settle();
    };

    // Samples i to stop - 1 with freq at audio rate, clip and skew at rest, no glide and
    // no trigger to handle, while the frequency keeps its sign and stays below sineFreq:
    // sample() with the shape's values worked out once and the frequency's for all the
    // samples at once; each piece then goes quarter by quarter. Returns the sample at
    // which it stopped.
    auto follow = [&, &phaseOf = phase, &sweepOf = sweep](int i, int stop) ZELVOR_LAMBDA_INLINE -> int {
        clipRamp.value = clipRamp.step + clipRamp.value;
        skewRamp.value = skewRamp.step + skewRamp.value;
        const double sweepShare = 1.0 - limit(clipRamp.value, 0.0, 1.0);
        double mid = 1.0 - limit(skewRamp.value, -1.0, 1.0);
        if (wasNegative)
            mid = limit(2.0 - mid, 0.0, 2.0);
        const FollowSetup setup { phasePerHz, minSweep, mid, sweepShare, maxSweepStep, sineFreq, wasNegative };
        FollowValues fv;
        const int i0 = i;
        const int iEnd = i0 + kernels.prepare(freqRamp.buffer + i0, stop - i0, setup, fv);
        if (iEnd == i0)
            return i0;
        freqRamp.value = fv.freqValue[iEnd - 1 - i0];

        // Copies that nothing else can reach, so that they stay in registers.
        double phase = phaseOf, sweep = sweepOf;
        auto endCycle = [&](int k) ZELVOR_LAMBDA_INLINE { // no glide runs here
            phase = phase - 2.0;
            if (phase > fv.incr[k])
                phase = fv.incr[k] * 0.5;
            if (sineFreq > fv.absFreq[k])
                sweep = minOf(phase / fv.fallWidth[k], maxSweepStep);
            else
                sweep = phase;
        };
        // Positions from sample i on, each the last plus that sample's step, while they
        // stay below pieceEnd (and, rising, above 1) and in one quarter turn: their
        // cosines owed to that quarter's list. Leaves sweep at the last sample's
        // position plus its step and returns that sample, whose step H is still to come.
        auto quarterRun = [&](const double* steps, double pieceEnd, bool rising) ZELVOR_LAMBDA_INLINE -> int {
            const double t = zelvor::quarterTurns(sweep);
            const double h = zelvor::halfTurns(t);
            int k = i - i0;
            if (!(fabs(h) <= kMaxHalf)) { // far out, or NaN
                dst[i - start] = (float)cos(sweep * pi);
                sweep = sweep + steps[k];
                return i;
            }
            const bool odd = (toBits(t) & 1) != 0;
            const double edge = h + 0.25;
            double limit = odd ? edge : nextUp(edge);
            if (pieceEnd < limit)
                limit = pieceEnd;
            double* pos = odd ? oddPos : evenPos;
            int* at = odd ? oddAt : evenAt;
            int c = odd ? odds : evens;
            for (;;) {
                pos[c] = sweep;
                at[c] = i;
                ++c;
                const double next = sweep + steps[k];
                if (!(next < limit) || (rising && !(next > 1.0)) || i + 1 >= iEnd) {
                    sweep = next;
                    break;
                }
                sweep = next;
                phase = phase + fv.incr[k];
                ++i;
                ++k;
            }
            if (odd)
                odds = c;
            else
                evens = c;
            return i;
        };

        while (i < iEnd) {
            int k = i - i0;
            if (sweep < 1.0) {
                i = quarterRun(fv.fallStep, 1.0, false);
                k = i - i0;
                if (sweep > 1.0) {
                    const double overshoot = (sweep - 1.0) * fv.fallWidth[k];
                    const double holdWidth = fv.midpoint[k] - fv.fallWidth[k];
                    phase = ((fv.midpoint[k] - holdWidth) + overshoot) - fv.incr[k];
                    if (holdWidth >= overshoot)
                        sweep = 1.0;
                    else
                        sweep = 1.0 + (overshoot - holdWidth) / fv.riseWidth[k];
                }
            } else if (sweep == 1.0 && fv.midpoint[k] > phase) {
                dst[i - start] = -1.f;
            } else if (sweep < 2.0) {
                if (sweep == 1.0)
                    sweep = 1.0 + minOf(minOf(phase - fv.midpoint[k], fv.incr[k]) / fv.riseWidth[k], maxSweepStep);
                i = quarterRun(fv.riseStep, 2.0, true);
                k = i - i0;
                if (sweep > 2.0) {
                    const double overshoot = (sweep - 2.0) * fv.riseWidth[k];
                    const double holdWidth = 2.0 - (fv.riseWidth[k] + fv.midpoint[k]);
                    phase = ((2.0 - holdWidth) + overshoot) - fv.incr[k];
                    if (holdWidth >= overshoot)
                        sweep = 2.0;
                    else
                        sweep = 2.0 + (overshoot - holdWidth) / fv.fallWidth[k];
                }
            } else {
                dst[i - start] = 1.f;
                sweep = 2.0;
            }
            phase = phase + fv.incr[k];
            if (sweep >= 2.0 && phase >= 2.0)
                endCycle(k);
            ++i;
        }
        phaseOf = phase;
        sweepOf = sweep;
        return i;
    };

    for (start = 0; start < n; start += kChunk) {
        const int end = n - start < kChunk ? n : start + kChunk;
        dst = direct ? out + start : value;
        int i = start;
        while (i < end) {
            const bool calm = atRest(freqRamp) && atRest(clipRamp) && atRest(skewRamp) && syncAngle == 0.0
                && i != syncAt && ((freqRamp.step + freqRamp.value) < 0.0) == wasNegative;
            if (!calm) {
                if (freqRamp.buffer && atRest(clipRamp) && atRest(skewRamp) && syncAngle == 0.0 && i != syncAt) {
                    const int stop = (syncAt > i && syncAt < end) ? syncAt : end;
                    const int reached = follow(i, stop);
                    if (reached > i) {
                        i = reached;
                        continue;
                    }
                }
                sample(i);
                ++i;
                continue;
            }
            const int stop = (syncAt > i && syncAt < end) ? syncAt : end;
            steady(i, stop);
            i = stop;
        }

        for (int k = evens; k % kGroup != 0; ++k)
            evenPos[k] = 0.0;
        for (int k = odds; k % kGroup != 0; ++k)
            oddPos[k] = 0.0;
        if (runCount > 0)
            kernels.runs(runSpecs, runCount, dst);
        runCount = 0;
        flushMixed();
        if (evens > 0)
            kernels.listEven(evenPos, evenValue, evens);
        if (odds > 0)
            kernels.listOdd(oddPos, oddValue, odds);
        for (int k = 0; k < evens; ++k)
            dst[evenAt[k] - start] = evenValue[k];
        for (int k = 0; k < odds; ++k)
            dst[oddAt[k] - start] = oddValue[k];
        evens = 0;
        odds = 0;
        if (!direct)
            std::memcpy(out + start, value, sizeof(float) * (end - start));
    }

    unit->wasNegative = wasNegative;
    unit->phase = phase;
    unit->sweep = sweep;
    unit->syncAngle = syncAngle;
    unit->syncAngleStep = syncAngleStep;
}
