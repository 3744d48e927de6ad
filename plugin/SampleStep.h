// One sample in the plain form, every value computed afresh: the literal loop's step
// (tests/reference/ReferenceNext.cpp) with its output put into the chunk. The stretches
// (Steady.h, Follow.h) are this step with what does not change computed once.
#pragma once

#include "Chunk.h"
#include "Pieces.h"
#include "Sync.h"

namespace {

// The four pieces of sample i, in one turn of takePieces, its output into the chunk:
// every value from the sample's own incr, midpoint and sweepShare, each width worked out
// where its piece asks for it.
struct SamplePieces {
    const int i;
    Cycle& c;
    const double incr, sweepShare, minWidth, midpoint;
    const Constants& k;
    Chunk& chunk;

    ZELVOR_INLINE bool more() const { return true; } // the one turn
    ZELVOR_INLINE void fall() {
        const double fallWidth = fallWidthOf(midpoint, sweepShare, minWidth);
        chunk.putCos(i, c.sweep);
        c.sweep = c.sweep + sweepStep(incr, fallWidth, k.maxSweepStep);
        if (c.sweep > 1.0)
            endFall(c, incr, midpoint, fallWidth, riseWidthOf(midpoint, sweepShare, minWidth));
    }
    ZELVOR_INLINE bool staysLow() const { return inLowHold(c, midpoint); }
    ZELVOR_INLINE void lowHold() {
        chunk.putHold(i, 1, -1.f);
        c.sweep = 1.0;
    }
    ZELVOR_INLINE void rise() {
        const double riseWidth = riseWidthOf(midpoint, sweepShare, minWidth);
        if (c.sweep == 1.0)
            c.sweep = leaveLowHold(c, incr, midpoint, riseWidth, k.maxSweepStep);
        chunk.putCos(i, c.sweep);
        c.sweep = c.sweep + sweepStep(incr, riseWidth, k.maxSweepStep);
        if (c.sweep > 2.0)
            endRise(c, incr, midpoint, riseWidth, fallWidthOf(midpoint, sweepShare, minWidth));
    }
    ZELVOR_INLINE void highHold() {
        chunk.putHold(i, 1, 1.f);
        c.sweep = 2.0;
    }
    ZELVOR_INLINE void next() {}
};

// The four pieces' step of sample i, its output into the chunk.
ZELVOR_INLINE void pieceStep(int i, Cycle& c, double incr, double mid, double sweepShare, const Constants& k,
                             Chunk& chunk) {
    const double minWidth = shortestWidth(incr, k.minSweep);
    SamplePieces pieces { i, c, incr, sweepShare, minWidth, midpointOf(mid, minWidth), k, chunk };
    takePieces<true>(c, pieces);
}

// The output of sample i, the plain cosine's or the pieces', and the position moved on
// (all but the phase's advance by incr).
ZELVOR_INLINE void outputStep(int i, Cycle& c, double absFreq, double incr, double mid, double sweepShare,
                              const Constants& k, Chunk& chunk) {
    if (absFreq >= k.sineFreq) {
        chunk.putCos(i, c.sweep);
        c.phase = c.sweep;
        plainMoves(c.sweep, incr); // its cycle's end the per-sample step's own (cycleEnds)
    } else {
        pieceStep(i, c, incr, mid, sweepShare, k, chunk);
    }
}

// The end of a cycle while a glide runs: the sync reset, and the search for the next
// trigger from this sample on, whose output a shared buffer must hold first.
ZELVOR_INLINE void glideEnds(int i, Cycle& c, Glide& glideState, SyncSearch& sync, Chunk& chunk, float* out) {
    syncReset(c, glideState);
    if (sync.shared)
        chunk.writeNow(out, i);
    sync.at = findTrigger(sync.buffer, i, sync.n);
}

// Sample i: the ramps' values, a trigger, a glide, the direction, the piece or the plain
// cosine, and the end of the cycle (or the sync reset that a glide's cycle ends in).
ZELVOR_INLINE void sampleStep(int i, const Ramps& ramps, const Constants& k, Cycle& c, Glide& glideState,
                              bool& wasNegative, SyncSearch& sync, Chunk& chunk, float* out) {
    const double freqValue = rampStep(ramps.freq, i);
    double absFreq = fabs(freqValue);
    const double sweepShare = sweepShareOf(rampStep(ramps.clip, i));
    double mid = midOf(rampStep(ramps.skew, i));

    if (i == sync.at)
        takeTrigger(glideState, c, absFreq, k);
    if (gliding(glideState))
        absFreq = glide(glideState, absFreq, k);

    const bool negative = freqValue < 0.0;
    followSign(c, wasNegative, negative);
    if (negative)
        mid = mirroredMid(mid);

    const double incr = absFreq * k.phasePerHz;
    outputStep(i, c, absFreq, incr, mid, sweepShare, k, chunk);

    c.phase = c.phase + incr;
    if (cycleEnds(c)) {
        if (!gliding(glideState)) {
            c.phase = wrapPhase(c.phase, incr);
            if (k.sineFreq > absFreq) {
                const double minWidth = shortestWidth(incr, k.minSweep);
                c.sweep = cycleStart(c.phase, fallWidthOf(midpointOf(mid, minWidth), sweepShare, minWidth),
                                     k.maxSweepStep);
            } else {
                c.sweep = c.phase;
            }
        } else {
            glideEnds(i, c, glideState, sync, chunk, out);
        }
    }
    restartIfLost(c.phase, c.sweep);
}

// Samples from i on while a glide runs, the ramps at rest and the direction kept (the
// caller checks): the per-sample step with the inputs' values taken once (absFreq the
// frequency's magnitude before the bend) and the shares of the bend of up to kGlideRun
// samples at once (glideRun; sample by sample where it cannot); a trigger is ignored while a glide
// runs. Ends after the sample whose sync reset ends the glide, or at end. Returns the
// next sample.
constexpr int kGlideRun = zelvor::kCappedShares;
ZELVOR_INLINE int glideSteps(int i, int end, double absFreq, double mid, double sweepShare, const Constants& k,
                             Cycle& c, Glide& glideState, SyncSearch& sync, Chunk& chunk, float* out) {
    // Sample i at the bent speed; whether its cycle ended (in the sync reset).
    auto bentStep = [&](double bent) ZELVOR_LAMBDA_INLINE {
        const double incr = bent * k.phasePerHz;
        outputStep(i, c, bent, incr, mid, sweepShare, k, chunk);
        c.phase = c.phase + incr;
        const bool ends = cycleEnds(c);
        if (ends)
            glideEnds(i, c, glideState, sync, chunk, out);
        restartIfLost(c.phase, c.sweep);
        ++i;
        return ends;
    };
    const double toward = k.syncFreq - absFreq;
    while (i < end) {
        const int m = end - i < kGlideRun ? end - i : kGlideRun;
        const GlideRun run = glideRun(glideState, k);
        if (!run.ok) {
            if (bentStep(glide(glideState, absFreq, k)))
                break;
            continue;
        }
        auto bent = [&](int j) ZELVOR_LAMBDA_INLINE { return bentBy(absFreq, run.shares[j], toward); };
        for (int j = 0; j < m;) {
            if (!(bent(j) >= k.sineFreq && fabs(c.sweep) <= kCosPiBound)) {
                if (bentStep(bent(j)))
                    return i;
                ++j;
                continue;
            }
            // The samples bent to the plain cosine, in a loop of their own: phase = sweep,
            // then both move by incr, so the cycle ends where the sweep reaches 2, and a
            // finite sweep stays finite (no restart to check). The positions rise from one
            // within the kernel's reach and stay below 2 after it: all go straight into
            // the chunk, owed at once.
            double* const at = chunk.at(i);
            double sweep = c.sweep, speed = bent(j);
            int taken = 0;
            bool ends;
            for (;;) {
                at[taken++] = sweep;
                ends = plainMoves(sweep, speed * k.phasePerHz);
                if (ends || ++j == m)
                    break;
                speed = bent(j);
                if (!(speed >= k.sineFreq))
                    break;
            }
            c.sweep = sweep;
            c.phase = sweep;
            chunk.owe(i, taken);
            i += taken;
            if (ends) {
                glideEnds(i - 1, c, glideState, sync, chunk, out);
                return i;
            }
        }
        glideTaken(glideState, run, m);
    }
    return i;
}

} // namespace
