// The sample loop: ramps, soft sync, direction, the four pieces or the plain cosine,
// and the end of cycle.
//
// The loop runs in two passes over chunks of the block. The first steps the position
// sample by sample, in exactly the arithmetic of the plain form; it writes the holds'
// values at once and collects the positions whose cosine is wanted. The second computes
// those cosines together in loops that vectorise (Cosine.h) and writes them out. While
// the ramps rest and no glide runs, everything that depends only on the inputs is
// worked out once and reused, which gives the same bits as working it out per sample.
#include "Zelvor.h"

#include "Cosine.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#    include <cpuid.h>
#    define ZELVOR_AVX2 1
#endif

namespace {

using zelvor::cosPi;
using zelvor::kCosPiBound;

// Samples per pass: the stack arrays below hold one chunk.
constexpr int kChunk = 64;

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

// cos(pi * s) for positions that all need the same kernel, in groups of kGroup: the
// caller pads the last group, so that no lane is left to a slow scalar tail.
using CosBlock = void (*)(const double*, float*, int);
constexpr int kGroup = 8;

template <bool Odd> void cosPiBlock(const double* __restrict s, float* __restrict v, int m) {
    for (int k = 0; k < m; k += kGroup)
        for (int j = 0; j < kGroup; ++j)
            v[k + j] = (float)cosPi<Odd>(s[k + j]);
}

#ifdef ZELVOR_AVX2
// The same loop for four doubles at a time, used where the processor has AVX2. Same
// operations, so the same bits.
template <bool Odd> __attribute__((target("avx2"))) void cosPiBlockAvx2(const double* __restrict s,
                                                                         float* __restrict v, int m) {
    for (int k = 0; k < m; k += kGroup)
        for (int j = 0; j < kGroup; ++j)
            v[k + j] = (float)cosPi<Odd>(s[k + j]);
}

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
    CosBlock even, odd;
};

Kernels chooseKernels() {
#ifdef ZELVOR_AVX2
    if (hasAvx2())
        return { &cosPiBlockAvx2<false>, &cosPiBlockAvx2<true> };
#endif
    return { &cosPiBlock<false>, &cosPiBlock<true> };
}

// Chosen once, when the library is loaded.
const Kernels kernels = chooseKernels();

inline bool atRest(const InputRamp& ramp) { return !ramp.buffer && ramp.step == 0.0; }

// The quarter turns that the vectorised cosine covers: |q| <= 15 means |s| <= kCosPiBound.
constexpr double kMaxQuarter = 15.0;

// The next double above x, for x neither 0 nor NaN nor infinite.
inline double nextUp(double x) {
    const uint64_t u = zelvor::toBits(x);
    return zelvor::fromBits(x > 0.0 ? u + 1 : u - 1);
}

} // namespace

void Zelvor_next(Zelvor* unit, int inNumSamples) {
    const int n = inNumSamples;
    InputRamp freqRamp = unit->freqRamp;
    InputRamp clipRamp = unit->clipRamp;
    InputRamp skewRamp = unit->skewRamp;
    rampBlock(freqRamp, IN(0), n);
    rampBlock(clipRamp, IN(1), n);
    rampBlock(skewRamp, IN(2), n);

    // The output may share its buffer with any input, sync included: each sample's
    // inputs are read before its output is written, and a sync reset's search finds
    // this sample's output at its own index.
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

    // The cosines that the chunk still owes: positions and output indices, by kernel.
    double evenPos[kChunk + kGroup], oddPos[kChunk + kGroup];
    int evenAt[kChunk], oddAt[kChunk];
    float evenValue[kChunk + kGroup], oddValue[kChunk + kGroup];
    int evens = 0, odds = 0;

    auto putCos = [&](int i, double s) {
        if (!(fabs(s) <= kCosPiBound)) { // far out, or NaN
            out[i] = (float)cos(s * pi);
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

    // Sync reset with the output sharing the sync buffer: the search must see this
    // sample's output, so a cosine still owed for it is computed now, as the C
    // library gives it.
    auto settleOwed = [&](int i) {
        if (evens > 0 && evenAt[evens - 1] == i) {
            --evens;
            out[i] = (float)cos(evenPos[evens] * pi);
        } else if (odds > 0 && oddAt[odds - 1] == i) {
            --odds;
            out[i] = (float)cos(oddPos[odds] * pi);
        }
    };

    // One sample in the plain form, every value computed afresh.
    auto sample = [&](int i) {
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
                out[i] = -1.f;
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
                out[i] = 1.f;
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
                    settleOwed(i);
                syncAt = findTrigger(sync, i, n);
            }
        }
    };

    // A run of positions within one quarter turn (pi * s between two odd multiples of
    // pi/4), all owed to that quarter's list, up to `limit`: the quarter's end or the
    // piece's, whichever comes first. Beyond the cosine's range `pos` is null and each
    // cosine is computed as it comes.
    struct Run {
        double limit;
        bool inRange; // else beyond the cosine's range: each one is computed at once
        bool odd;
    };
    auto runFrom = [&](double s, double pieceEnd, Run& run) {
        const double t = zelvor::quarterTurns(s);
        const double q = t - zelvor::kRoundToInt;
        run.inRange = fabs(q) <= kMaxQuarter; // false for NaN too
        if (!run.inRange) {
            run.limit = pieceEnd;
            run.odd = false;
            return;
        }
        // Quarter q holds s from q/2 - 1/4 to q/2 + 1/4, both ends included for even q
        // (the rounding of 2 s goes to even), both excluded for odd q.
        run.odd = (zelvor::toBits(t) & 1) != 0;
        const double edge = q * 0.5 + 0.25;
        const double quarterEnd = run.odd ? edge : nextUp(edge);
        run.limit = quarterEnd < pieceEnd ? quarterEnd : pieceEnd;
    };

    // Samples i to stop - 1 with the ramps at rest, no glide and no trigger to handle,
    // and no change of direction: every value but the position is the same for each
    // of them, so it is computed once, in the same operations as in sample(). Each piece
    // then runs in loops of its own, one per quarter turn, whose exit test is the test
    // that ends the piece; the sample that leaves a loop finishes its step H after it.
    auto steady = [&](int i, int stop) {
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
        Run run;

        if (absFreq >= sineFreq) {
            while (i < stop) {
                // G1, then H, which ends the cycle once sweep (and with it phase) reaches 2
                runFrom(sweep, 2.0, run);
                if (run.inRange) {
                    double* pos = run.odd ? oddPos : evenPos;
                    int* at = run.odd ? oddAt : evenAt;
                    int c = run.odd ? odds : evens;
                    for (;;) {
                        pos[c] = sweep;
                        at[c] = i;
                        ++c;
                        phase = sweep;
                        sweep = sweep + incr;
                        ++i;
                        if (!(sweep < run.limit) || i >= stop)
                            break;
                        phase = phase + incr;
                    }
                    if (run.odd)
                        odds = c;
                    else
                        evens = c;
                } else {
                    for (;;) {
                        out[i] = (float)cos(sweep * pi);
                        phase = sweep;
                        sweep = sweep + incr;
                        ++i;
                        if (!(sweep < run.limit) || i >= stop)
                            break;
                        phase = phase + incr;
                    }
                }
                phase = phase + incr;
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
        const double fallStep = minOf(incr / fallWidth, maxSweepStep);
        const double riseStep = minOf(incr / riseWidth, maxSweepStep);
        const double lowHold = midpoint - fallWidth;
        const double fallEnd = midpoint - lowHold;
        const double highHold = 2.0 - (riseWidth + midpoint);
        const double riseEnd = 2.0 - highHold;
        // A rising sweep stays one only while each step leaves sweep above 1, which a
        // step of at least one ulp of [1, 2) guarantees; with smaller steps every sample
        // goes through the choice of piece again.
        const bool riseMoves = riseStep >= 0x1p-52;

        auto endCycle = [&] {
            phase = phase - 2.0;
            if (phase > incr)
                phase = incr * 0.5;
            sweep = sineBelow ? minOf(phase / fallWidth, maxSweepStep) : phase;
        };

        while (i < stop) {
            if (sweep < 1.0) { // falling sweep: goes on while sweep < 1
                runFrom(sweep, 1.0, run);
                if (run.inRange) {
                    double* pos = run.odd ? oddPos : evenPos;
                    int* at = run.odd ? oddAt : evenAt;
                    int c = run.odd ? odds : evens;
                    for (;;) {
                        pos[c] = sweep;
                        at[c] = i;
                        ++c;
                        sweep = sweep + fallStep;
                        ++i;
                        if (!(sweep < run.limit) || i >= stop)
                            break;
                        phase = phase + incr;
                    }
                    if (run.odd)
                        odds = c;
                    else
                        evens = c;
                } else {
                    for (;;) {
                        out[i] = (float)cos(pi * sweep);
                        sweep = sweep + fallStep;
                        ++i;
                        if (!(sweep < run.limit) || i >= stop)
                            break;
                        phase = phase + incr;
                    }
                }
                if (sweep > 1.0) {
                    const double overshoot = (sweep - 1.0) * fallWidth;
                    phase = (fallEnd + overshoot) - incr;
                    sweep = lowHold >= overshoot ? 1.0 : 1.0 + (overshoot - lowHold) / riseWidth;
                }
                phase = phase + incr;
                if (sweep >= 2.0 && phase >= 2.0)
                    endCycle();
            } else if (sweep == 1.0 && midpoint > phase) {
                do { // low hold; sweep stays 1, so the cycle cannot end here
                    out[i] = -1.f;
                    phase = phase + incr;
                    ++i;
                } while (i < stop && midpoint > phase);
            } else if (sweep < 2.0) { // rising sweep: goes on while 1 < sweep < 2
                if (sweep == 1.0)
                    sweep = 1.0 + minOf(minOf(phase - midpoint, incr) / riseWidth, maxSweepStep);
                runFrom(sweep, 2.0, run);
                if (!riseMoves)
                    run.limit = -HUGE_VAL; // one sample only
                if (run.inRange) {
                    double* pos = run.odd ? oddPos : evenPos;
                    int* at = run.odd ? oddAt : evenAt;
                    int c = run.odd ? odds : evens;
                    for (;;) {
                        pos[c] = sweep;
                        at[c] = i;
                        ++c;
                        sweep = sweep + riseStep;
                        ++i;
                        if (!(sweep < run.limit) || i >= stop)
                            break;
                        phase = phase + incr;
                    }
                    if (run.odd)
                        odds = c;
                    else
                        evens = c;
                } else {
                    for (;;) {
                        out[i] = (float)cos(sweep * pi);
                        sweep = sweep + riseStep;
                        ++i;
                        if (!(sweep < run.limit) || i >= stop)
                            break;
                        phase = phase + incr;
                    }
                }
                if (sweep > 2.0) {
                    const double overshoot = (sweep - 2.0) * riseWidth;
                    phase = (riseEnd + overshoot) - incr;
                    sweep = highHold >= overshoot ? 2.0 : 2.0 + (overshoot - highHold) / fallWidth;
                }
                phase = phase + incr;
                if (sweep >= 2.0 && phase >= 2.0)
                    endCycle();
            } else {
                do { // high hold, until phase reaches 2
                    out[i] = 1.f;
                    sweep = 2.0;
                    phase = phase + incr;
                    ++i;
                    if (phase >= 2.0) {
                        endCycle();
                        break;
                    }
                } while (i < stop);
            }
        }
    };

    for (int start = 0; start < n; start += kChunk) {
        const int end = n - start < kChunk ? n : start + kChunk;
        int i = start;
        while (i < end) {
            const bool calm = atRest(freqRamp) && atRest(clipRamp) && atRest(skewRamp) && syncAngle == 0.0
                && i != syncAt && ((freqRamp.step + freqRamp.value) < 0.0) == wasNegative;
            if (!calm) {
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
        kernels.even(evenPos, evenValue, evens);
        kernels.odd(oddPos, oddValue, odds);
        for (int k = 0; k < evens; ++k)
            out[evenAt[k]] = evenValue[k];
        for (int k = 0; k < odds; ++k)
            out[oddAt[k]] = oddValue[k];
        evens = 0;
        odds = 0;
    }

    unit->freqRamp = freqRamp;
    unit->clipRamp = clipRamp;
    unit->skewRamp = skewRamp;
    unit->wasNegative = wasNegative;
    unit->phase = phase;
    unit->sweep = sweep;
    unit->syncAngle = syncAngle;
    unit->syncAngleStep = syncAngleStep;
}
