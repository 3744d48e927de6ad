// One sample in the plain form, every value computed afresh: the literal loop's step
// (tests/reference/ReferenceNext.cpp) with its output put into the chunk. The stretches
// (Steady.h, Follow.h) are this step with what does not change computed once.
#pragma once

#include "Chunk.h"
#include "Pieces.h"
#include "RampValues.h"
#include "Sync.h"

namespace {

// The four pieces' step of sample i, its output into the chunk, given the sample's
// shortest width and midpoint.
ZELVOR_INLINE void pieceStepAt(int i, Cycle& c, double incr, double minWidth, double midpoint, double sweepShare,
                               const Constants& k, Chunk& chunk) {
    if (c.sweep < 1.0) {
        const double fallWidth = fallWidthOf(midpoint, sweepShare, minWidth);
        chunk.putCos(i, c.sweep);
        c.sweep = c.sweep + sweepStep(incr, fallWidth, k.maxSweepStep);
        if (c.sweep > 1.0)
            endFall(c, incr, midpoint, fallWidth, riseWidthOf(midpoint, sweepShare, minWidth));
    } else if (inLowHold(c, midpoint)) {
        chunk.putHold(i, 1, -1.f);
        c.sweep = 1.0;
    } else if (c.sweep < 2.0) {
        const double riseWidth = riseWidthOf(midpoint, sweepShare, minWidth);
        if (c.sweep == 1.0)
            c.sweep = leaveLowHold(c, incr, midpoint, riseWidth, k.maxSweepStep);
        chunk.putCos(i, c.sweep);
        c.sweep = c.sweep + sweepStep(incr, riseWidth, k.maxSweepStep);
        if (c.sweep > 2.0)
            endRise(c, incr, midpoint, riseWidth, fallWidthOf(midpoint, sweepShare, minWidth));
    } else {
        chunk.putHold(i, 1, 1.f);
        c.sweep = 2.0;
    }
}

// The same from the sample's mid.
ZELVOR_INLINE void pieceStep(int i, Cycle& c, double incr, double mid, double sweepShare, const Constants& k,
                             Chunk& chunk) {
    const double minWidth = shortestWidth(incr, k.minSweep);
    pieceStepAt(i, c, incr, minWidth, midpointOf(mid, minWidth), sweepShare, k, chunk);
}

// The output of sample i, the plain cosine's or the pieces', and the position moved on
// (all but the phase's advance by incr).
ZELVOR_INLINE void outputStep(int i, Cycle& c, double absFreq, double incr, double mid, double sweepShare,
                              const Constants& k, Chunk& chunk) {
    if (absFreq >= k.sineFreq) {
        chunk.putCos(i, c.sweep);
        c.phase = c.sweep;
        c.sweep = c.sweep + incr;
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
// frequency's magnitude before the bend) and the bends of up to kGlideRun samples at once
// (glideBends; sample by sample where it cannot); a trigger is ignored while a glide
// runs. Ends after the sample whose sync reset ends the glide, or at end. Returns the
// next sample.
constexpr int kGlideRun = 16;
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
    while (i < end) {
        double bent[kGlideRun];
        const int m = end - i < kGlideRun ? end - i : kGlideRun;
        const GlideRun run = glideBends(glideState, absFreq, k, m, bent);
        if (!run.ok) {
            if (bentStep(glide(glideState, absFreq, k)))
                break;
            continue;
        }
        for (int j = 0; j < m;) {
            if (!(bent[j] >= k.sineFreq && isFinite(c.sweep))) {
                if (bentStep(bent[j]))
                    return i;
                ++j;
                continue;
            }
            // The samples bent to the plain cosine, in a loop of their own: phase = sweep,
            // then both move by incr, so the cycle ends where the sweep reaches 2, and a
            // finite sweep stays finite (no restart to check).
            do {
                chunk.putCos(i, c.sweep);
                c.sweep = c.sweep + bent[j] * k.phasePerHz;
                c.phase = c.sweep;
                ++j;
                if (c.sweep >= 2.0) {
                    glideEnds(i, c, glideState, sync, chunk, out);
                    return i + 1;
                }
                ++i;
            } while (j < m && bent[j] >= k.sineFreq);
        }
        glideTaken(glideState, run, m);
    }
    return i;
}

// Samples i to stop - 1 of a shape in motion, no glide and no trigger to handle: the
// per-sample step with each moving ramp's values for the stretch (freqs, clips, skews,
// from rampValues, as rampStep gives them) and what the inputs at rest give worked out
// once: with freq at rest (freqAtRest) its magnitude, its sign (taken at the first
// sample) and its step, and with skew at rest too (skewAtRest) the midpoint.
template <bool FreqMoves, bool SkewMoves>
ZELVOR_INLINE void shapeRun(int i, int stop, const double* freqs, const double* clips, const double* skews,
                            double freqAtRest, double skewAtRest, const Constants& k, Cycle& c, bool& wasNegative,
                            Chunk& chunk) {
    const double restingMid = midOf(skewAtRest), mirroredRestingMid = mirroredMid(restingMid);
    double absFreq = fabs(freqAtRest), incr = absFreq * k.phasePerHz;
    double minWidth = shortestWidth(incr, k.minSweep), midpoint = 0.0;
    if (!FreqMoves) {
        followSign(c, wasNegative, freqAtRest < 0.0);
        midpoint = midpointOf(wasNegative ? mirroredRestingMid : restingMid, minWidth);
    }
    // The end of the sample, as the per-sample step has it without a glide.
    auto endSample = [&](double sweepShare) ZELVOR_LAMBDA_INLINE {
        c.phase = c.phase + incr;
        if (cycleEnds(c))
            startNextCycle(c, incr, k.sineFreq > absFreq,
                           [&]() ZELVOR_LAMBDA_INLINE { return fallWidthOf(midpoint, sweepShare, minWidth); },
                           k.maxSweepStep);
        restartIfLost(c.phase, c.sweep);
    };
    if (!FreqMoves && absFreq >= k.sineFreq) { // the plain cosine: the shape is not read
        for (; i < stop; ++i) {
            outputStep(i, c, absFreq, incr, 0.0, 0.0, k, chunk);
            endSample(0.0);
        }
        return;
    }
    for (int j = 0; i < stop; ++i, ++j) {
        const double sweepShare = sweepShareOf(clips[j]);
        if (FreqMoves) {
            const double freqValue = freqs[j];
            absFreq = fabs(freqValue);
            followSign(c, wasNegative, freqValue < 0.0);
            incr = absFreq * k.phasePerHz;
        }
        if (FreqMoves && absFreq >= k.sineFreq) {
            outputStep(i, c, absFreq, incr, 0.0, sweepShare, k, chunk);
        } else {
            if (FreqMoves || SkewMoves) {
                double mid = SkewMoves ? midOf(skews[j]) : restingMid;
                if (wasNegative)
                    mid = SkewMoves ? mirroredMid(mid) : mirroredRestingMid;
                minWidth = shortestWidth(incr, k.minSweep);
                midpoint = midpointOf(mid, minWidth);
            }
            pieceStepAt(i, c, incr, minWidth, midpoint, sweepShare, k, chunk);
        }
        endSample(sweepShare);
    }
}

// Samples i to stop - 1 of a shape in motion (clip or skew moving), no glide and no
// trigger to handle: the ramps' values for all of them, then shapeRun. Returns stop.
ZELVOR_INLINE int shapeSteps(int i, int stop, const Ramps& ramps, const Constants& k, Cycle& c, bool& wasNegative,
                             Chunk& chunk) {
    double freqs[kChunk], clips[kChunk], skews[kChunk];
    const int m = stop - i;
    const bool freqMoves = !atRest(ramps.freq), skewMoves = !atRest(ramps.skew);
    double freq = 0.0, skew = 0.0;
    if (freqMoves)
        rampValues(ramps.freq, i, m, freqs);
    else
        freq = restingValue(ramps.freq);
    rampValues(ramps.clip, i, m, clips);
    if (skewMoves)
        rampValues(ramps.skew, i, m, skews);
    else
        skew = restingValue(ramps.skew);
    if (freqMoves && skewMoves)
        shapeRun<true, true>(i, stop, freqs, clips, skews, freq, skew, k, c, wasNegative, chunk);
    else if (freqMoves)
        shapeRun<true, false>(i, stop, freqs, clips, skews, freq, skew, k, c, wasNegative, chunk);
    else if (skewMoves)
        shapeRun<false, true>(i, stop, freqs, clips, skews, freq, skew, k, c, wasNegative, chunk);
    else
        shapeRun<false, false>(i, stop, freqs, clips, skews, freq, skew, k, c, wasNegative, chunk);
    return stop;
}

} // namespace
