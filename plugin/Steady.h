// The steady stretch: samples with the ramps at rest, no glide, no trigger to handle and
// no change of direction. Every value but the position is the same for each of them, so
// it is computed once, in the same operations as the per-sample step. Sweeps go run by
// run (counted where the step allows, CountedRuns.h), holds at once; the phase,
// overwritten at the end of every sweep, is brought up to date only where something
// reads it.
#pragma once

#include "Chunk.h"
#include "CountedRuns.h"
#include "Pieces.h"
#include "PlainCosine.h"

namespace {

// The phase's additions of incr made beside a sweep's samples, stepped or counted (a
// chain of its own, which costs less than counting them afterwards across the small
// binades that a cycle's start passes through): `steps` of them, one a sample.
// The phase owes every sample of a sweep the same addition, so which of them are made
// first does not matter. Off where they would not be read (SteadyPieces::phaseRead).
struct PhaseAlong {
    double phase, incr;
    bool on;
    int steps;
};

// The phase of a steady stretch of the pieces, which moves by incr every sample but is
// read only at a hold, at a sweep that ends in a sample (its phase set afresh from the
// overshoot) and at the cycle's end. The invariant: the phase that the per-sample step
// would hold is c.phase with `steps` more additions of incr, one after another; where
// sweepIsPhase, it is the sweep's position itself (a sweep that starts at the phase's
// bits with incr's bits as its step makes the very same additions).
struct OwedPhase {
    int steps = 0;
    bool sweepIsPhase = false;

    // A sweep starts from c with `step`: it is the phase where nothing is owed and it
    // starts at the phase's bits with incr's bits as its step (clip 0 and skew 0).
    ZELVOR_INLINE void startSweep(const Cycle& c, double step, double incr) {
        sweepIsPhase = steps == 0 && toBits(c.phase) == toBits(c.sweep) && toBits(step) == toBits(incr);
    }
    // k more samples, of which along made its steps.
    ZELVOR_INLINE void owe(int k, const PhaseAlong& along) { steps += k - along.steps; }
    // The phase set afresh: nothing owed.
    ZELVOR_INLINE void clear() { steps = 0; }
    // The phase brought up to date, where it is read.
    ZELVOR_INLINE void settle(Cycle& c, double incr, double& perIncr) {
        if (steps > 0) {
            c.phase = sweepIsPhase ? c.sweep : advance(c.phase, incr, guessPerStep(perIncr, incr), steps);
            steps = 0;
        }
    }
};

// Stepped positions from at[0] = x while the next stays below until, up to end, the
// phase stepped along where it is on; returns the last position.
template <bool WithPhase>
ZELVOR_INLINE double stepSweep(double*& p, double* end, double x, double step, double until, PhaseAlong& along) {
    double phase = along.phase;
    *p++ = x;
    if (WithPhase)
        phase = phase + along.incr;
    // Four a turn while the fourth stays below until (the positions rise, so the three
    // before it do too): the same sums, one test.
    while (end - p >= 4) {
        const double x1 = x + step, x2 = x1 + step, x3 = x2 + step, x4 = x3 + step;
        if (!(x4 < until))
            break;
        p[0] = x1;
        p[1] = x2;
        p[2] = x3;
        p[3] = x4;
        p += 4;
        x = x4;
        if (WithPhase) {
            phase = phase + along.incr;
            phase = phase + along.incr;
            phase = phase + along.incr;
            phase = phase + along.incr;
        }
    }
    while (p < end) {
        const double next = x + step;
        if (!(next < until))
            break;
        x = next;
        *p++ = x;
        if (WithPhase)
            phase = phase + along.incr;
    }
    along.phase = phase;
    return x;
}

// The positions sweep, sweep + step, ... for the samples from i on, while below
// pieceEnd, at most `room`: one counted run (when `counted`), else stepped one by one
// until a run can be counted; the phase along with them where it is on. Returns how
// many, `last` the last position.
ZELVOR_INLINE int sweepAhead(Chunk& chunk, int i, double sweep, bool counted, double step, double& per,
                             double pieceEnd, int room, double& last, PhaseAlong& along) {
    along.steps = 0;
    double D;
    const int k = counted ? sweepRun(sweep, step, guessPerStep(per, step), pieceEnd, room, D) : 0;
    if (k > 0) {
        chunk.putRun(i, sweep, D, k);
        last = sweep + (k - 1) * D;
        if (along.on) { // additions alone, which cost less than their count
            double phase = along.phase;
            int j = 0;
            for (; j + 4 <= k; j += 4) // four a turn, the same chain (a loop's count and test a quarter as often)
                phase = phase + along.incr + along.incr + along.incr + along.incr;
            for (; j < k; ++j)
                phase = phase + along.incr;
            along.phase = phase;
            along.steps = k;
        }
        return k;
    }
    if (!(fabs(sweep) <= kCosPiBound && step >= 0.0)) { // beyond the kernel: one sample
        chunk.putCos(i, sweep);
        last = sweep;
        return 1;
    }
    // Stepped while a run cannot be counted: up to runStart, or across what stopped the
    // count, one sample. With a step >= 0 every position lies between sweep and
    // pieceEnd <= 2.
    double until = pieceEnd;
    if (counted) {
        const double runFrom = runStart(step);
        if (sweep < runFrom)
            until = pieceEnd < runFrom ? pieceEnd : runFrom;
        else
            room = 1;
    }
    double* const at = chunk.at(i);
    double* p = at;
    last = along.on ? stepSweep<true>(p, at + room, sweep, step, until, along)
                    : stepSweep<false>(p, at + room, sweep, step, until, along);
    const int m = static_cast<int>(p - at);
    if (along.on)
        along.steps = m;
    chunk.owe(i, m);
    return m;
}

// The plain cosine's steady stretch, samples i to stop - 1. Each sample: phase = sweep;
// sweep = sweep + incr; phase = phase + incr, so phase ends every sample equal to sweep.
ZELVOR_INLINE void steadyPlain(int i, int stop, double incr, Cycle& c, Chunk& chunk) {
    if (incr > kRunStepMax && incr < 1.0 && fabs(c.sweep) <= kCosPiBound) {
        // Too few samples a binade to count: stepped, the cycle's end in the same loop.
        // Every position stays between -kCosPiBound and 2 + incr.
#ifdef ZELVOR_VECTORS
        c.sweep = plainCosines(chunk.pos, chunk.value, i - chunk.start, stop - chunk.start, c.sweep, incr, chunk.owed);
#else
        c.sweep = plainCycles(chunk.at(i), chunk.at(stop), c.sweep, incr);
        chunk.markOwed(i - chunk.start, stop - i);
#endif
        c.phase = c.sweep;
        chunk.lastCosAt = stop - 1;
        return;
    }
    const bool runs = incr <= kRunStepMax;
    double perIncr = 0.0;
    while (i < stop) {
        double last;
        PhaseAlong none { 0.0, 0.0, false, 0 }; // the plain cosine's phase is its position
        const int k = sweepAhead(chunk, i, c.sweep, runs, incr, perIncr, 2.0, stop - i, last, none);
        i += k;
        c.sweep = last;
        const bool ends = plainMoves(c.sweep, incr);
        c.phase = c.sweep; // the plain cosine's phase is its position
        if (ends)
            startNextCycle(c, incr, false, [] { return 0.0; }, 0.0);
    }
}

// What a steady stretch of the pieces keeps for all its samples.
struct SteadyShape {
    double incr, midpoint, fallWidth, riseWidth, fallStep, riseStep, maxSweepStep;
    bool sineBelow; // false only where sineFreq is NaN: then every cycle starts at sweep = phase
    bool fallRuns, riseRuns; // whether the sweeps' runs may be counted
    // A rising sweep at exactly 1 leaves it only with a step of at least one ulp of
    // [1, 2); with a smaller one the next sample chooses its piece afresh.
    bool riseMoves;
};

ZELVOR_INLINE SteadyShape steadyShape(double incr, double mid, double sweepShare, bool sineBelow, const Constants& k) {
    const double minWidth = shortestWidth(incr, k.minSweep);
    const double midpoint = midpointOf(mid, minWidth);
    const double fallWidth = fallWidthOf(midpoint, sweepShare, minWidth);
    const double riseWidth = riseWidthOf(midpoint, sweepShare, minWidth);
    const double fallStep = sweepStep(incr, fallWidth, k.maxSweepStep);
    const double riseStep = sweepStep(incr, riseWidth, k.maxSweepStep);
    SteadyShape s;
    s.incr = incr;
    s.midpoint = midpoint;
    s.fallWidth = fallWidth;
    s.riseWidth = riseWidth;
    s.fallStep = fallStep;
    s.riseStep = riseStep;
    s.maxSweepStep = k.maxSweepStep;
    s.sineBelow = sineBelow;
    s.fallRuns = fallStep <= kRunStepMax;
    s.riseRuns = riseStep <= kRunStepMax;
    s.riseMoves = riseStep >= 0x1p-52;
    return s;
}

// A steady stretch of the pieces under way, from sample i to stop: its position, its
// chunk, and the additions of incr that the phase has yet to make (owed).
struct SteadyPieces {
    const SteadyShape s;
    Cycle& c;
    Chunk& chunk;
    int i;
    const int stop;
    OwedPhase owed = {};
    // First guesses for the counting of steps, worked out when first wanted.
    double perIncr = 0.0, perFallStep = 0.0, perRiseStep = 0.0;

    ZELVOR_INLINE void run() {
        takePieces(c, *this);
        settle();
    }

    // Whether the phase is to be stepped beside the sweep: it owes the sweep's samples
    // their additions (the sweep is not the phase), and the stretch ends before the sweep
    // does, so that they will be read; a sweep that ends within the stretch sets the
    // phase afresh, and what it owed is never made.
    ZELVOR_INLINE bool phaseRead(double pieceEnd, double step) const {
        return !owed.sweepIsPhase && (stop - i) * step < pieceEnd - c.sweep;
    }
    ZELVOR_INLINE void settle() { owed.settle(c, s.incr, perIncr); }
    // takePieces' questions: whether samples are left, and the end of a turn (each piece
    // ends its samples itself).
    ZELVOR_INLINE bool more() const { return i < stop; }
    ZELVOR_INLINE void next() {}
    // Whether a sample at sweep 1 stays in the low hold, a test of the phase, which is
    // settled first (the rise that may follow reads it too).
    ZELVOR_INLINE bool staysLow() {
        settle();
        return inLowHold(c, s.midpoint);
    }
    ZELVOR_INLINE void endCycle() {
        startNextCycle(c, s.incr, s.sineBelow, [this]() ZELVOR_LAMBDA_INLINE { return s.fallWidth; }, s.maxSweepStep);
    }
    // After a sweep's end within the last sample (endFall, endRise): the phase starts
    // afresh from the overshoot, and the sample ends as every sample does.
    ZELVOR_INLINE void afterSweepEnd() {
        owed.clear();
        c.phase = c.phase + s.incr;
        if (cycleEnds(c))
            endCycle();
    }

    // The falling sweep, while sweep < 1.
    ZELVOR_INLINE void fall() {
        owed.startSweep(c, s.fallStep, s.incr);
        for (;;) {
            double last;
            PhaseAlong along { c.phase, s.incr, phaseRead(1.0, s.fallStep), 0 };
            const int k =
                sweepAhead(chunk, i, c.sweep, s.fallRuns, s.fallStep, perFallStep, 1.0, stop - i, last, along);
            c.phase = along.phase;
            i += k;
            c.sweep = last + s.fallStep;
            if (c.sweep > 1.0) {
                endFall(c, s.incr, s.midpoint, s.fallWidth, s.riseWidth);
                afterSweepEnd();
                break;
            }
            owed.owe(k, along);
            if (!(c.sweep < 1.0) || i >= stop)
                break;
        }
    }

    // The low hold (settled), its length counted.
    ZELVOR_INLINE void lowHold() {
        double after;
        const int k = stepsBelow(c.phase, s.incr, guessPerStep(perIncr, s.incr), s.midpoint, stop - i, after);
        chunk.putHold(i, k, -1.f);
        i += k;
        c.phase = after;
    }

    // The rising sweep, while 1 < sweep < 2 (entered from the low hold at 1).
    ZELVOR_INLINE void rise() {
        if (c.sweep == 1.0) {
            settle();
            c.sweep = leaveLowHold(c, s.incr, s.midpoint, s.riseWidth, s.maxSweepStep);
        }
        owed.startSweep(c, s.riseStep, s.incr);
        for (;;) {
            double last;
            PhaseAlong along { c.phase, s.incr, phaseRead(2.0, s.riseStep), 0 };
            const int k = sweepAhead(chunk, i, c.sweep, s.riseRuns && c.sweep != 1.0, s.riseStep, perRiseStep, 2.0,
                                     (c.sweep == 1.0 && !s.riseMoves) ? 1 : stop - i, last, along);
            c.phase = along.phase;
            i += k;
            c.sweep = last + s.riseStep;
            if (c.sweep > 2.0) {
                endRise(c, s.incr, s.midpoint, s.riseWidth, s.fallWidth);
                afterSweepEnd();
                break;
            }
            owed.owe(k, along);
            if (c.sweep >= 2.0) {
                settle();
                if (c.phase >= 2.0)
                    endCycle();
                break;
            }
            if (!(c.sweep > 1.0) || i >= stop)
                break;
        }
    }

    // The high hold, until the sample whose phase reaches 2, its length counted.
    ZELVOR_INLINE void highHold() {
        settle();
        chunk.putHold(i, 1, 1.f);
        c.sweep = 2.0;
        c.phase = c.phase + s.incr;
        ++i;
        if (!(c.phase >= 2.0) && i < stop) {
            double after;
            const int k = stepsBelow(c.phase, s.incr, guessPerStep(perIncr, s.incr), 2.0, stop - i, after);
            chunk.putHold(i, k, 1.f);
            i += k;
            c.phase = after;
        }
        if (c.phase >= 2.0)
            endCycle();
    }
};

// A steady stretch's set-up, kept for the later stretches of a block whose inputs rest
// throughout (a sync train's several a block); made: kept already.
struct SteadyKept {
    bool made = false, plain = false;
    SteadyShape shape; // shape.incr also for the plain cosine
};

// Samples i to stop - 1 as a steady stretch (the caller has checked that it is one; the
// frequency's sign is `negative`). Kept: its set-up taken from `kept` where made there,
// else made (and kept there, if given).
template <bool Kept = false>
ZELVOR_INLINE void steady(int i, int stop, const Ramps& ramps, const Constants& k, bool negative, Cycle& c,
                          Chunk& chunk, SteadyKept* kept = nullptr) {
    if constexpr (Kept) {
        if (kept && kept->made) {
            if (kept->plain)
                steadyPlain(i, stop, kept->shape.incr, c, chunk);
            else
                SteadyPieces { kept->shape, c, chunk, i, stop }.run();
            return;
        }
    }
    const double absFreq = fabs(restingValue(ramps.freq));
    const double sweepShare = sweepShareOf(restingValue(ramps.clip));
    double mid = midOf(restingValue(ramps.skew));
    if (negative)
        mid = mirroredMid(mid);
    const double incr = absFreq * k.phasePerHz;
    if (absFreq >= k.sineFreq) {
        if constexpr (Kept) {
            if (kept) {
                kept->made = kept->plain = true;
                kept->shape.incr = incr;
            }
        }
        steadyPlain(i, stop, incr, c, chunk);
        return;
    }
    if constexpr (Kept) {
        const SteadyShape shape = steadyShape(incr, mid, sweepShare, k.sineFreq > absFreq, k);
        if (kept) {
            kept->made = true;
            kept->plain = false;
            kept->shape = shape;
        }
        SteadyPieces { shape, c, chunk, i, stop }.run();
    } else {
        SteadyPieces pieces { steadyShape(incr, mid, sweepShare, k.sineFreq > absFreq, k), c, chunk, i, stop };
        pieces.run();
    }
}

} // namespace
