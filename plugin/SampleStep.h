// One sample in the plain form, every value computed afresh: the literal loop's step
// (tests/reference/ReferenceNext.cpp) with its output put into the chunk. The stretches
// (Steady.h, Follow.h) are this step with what does not change computed once.
#pragma once

#include "Chunk.h"
#include "Pieces.h"
#include "RampValues.h"
#include "Sync.h"

namespace {

// A hold's sample: the low hold's -1 at sweep 1, or the high hold's +1 at sweep 2.
ZELVOR_INLINE void holdSample(int i, bool low, Cycle& c, Chunk& chunk) {
    chunk.putHold(i, 1, low ? -1.f : 1.f);
    c.sweep = low ? 1.0 : 2.0;
}

// What a piece's step made of a sample: a step within its piece (a hold's sample, or a
// sweep's step short of its end or to it), a sweep past its end, or a hold's samples
// counted to its end, theirs made too.
enum class Stepped { within, pastEnd, counted };

// The four pieces of sample i, in one turn of takePieces, its output into the chunk,
// given the sample's shortest width and midpoint: share() gives its sweeps' share (asked
// only in a sweep), hold(low) puts a hold's output (holdSample, or the hold's samples
// counted to its end) and says which it did; each width is worked out where its piece
// asks for it.
template <class Share, class Hold> struct SamplePieces {
    const int i;
    Cycle& c;
    const double incr, minWidth, midpoint;
    const Share& share;
    const Hold& hold;
    const Constants& k;
    Chunk& chunk;
    Stepped stepped = Stepped::within;

    ZELVOR_INLINE bool more() const { return true; } // the one turn
    ZELVOR_INLINE void fall() {
        const double sweepShare = share();
        const double fallWidth = fallWidthOf(midpoint, sweepShare, minWidth);
        chunk.putCos(i, c.sweep);
        c.sweep = c.sweep + sweepStep(incr, fallWidth, k.maxSweepStep);
        if (c.sweep > 1.0) {
            endFall(c, incr, midpoint, fallWidth, riseWidthOf(midpoint, sweepShare, minWidth));
            stepped = Stepped::pastEnd;
        }
    }
    ZELVOR_INLINE bool staysLow() const { return inLowHold(c, midpoint); }
    ZELVOR_INLINE void lowHold() { stepped = hold(true); }
    ZELVOR_INLINE void rise() {
        const double sweepShare = share();
        const double riseWidth = riseWidthOf(midpoint, sweepShare, minWidth);
        if (c.sweep == 1.0)
            c.sweep = leaveLowHold(c, incr, midpoint, riseWidth, k.maxSweepStep);
        chunk.putCos(i, c.sweep);
        c.sweep = c.sweep + sweepStep(incr, riseWidth, k.maxSweepStep);
        if (c.sweep > 2.0) {
            endRise(c, incr, midpoint, riseWidth, fallWidthOf(midpoint, sweepShare, minWidth));
            stepped = Stepped::pastEnd;
        }
    }
    ZELVOR_INLINE void highHold() { stepped = hold(false); }
    ZELVOR_INLINE void next() {}
};

template <class Share, class Hold>
ZELVOR_INLINE Stepped pieceStepAt(int i, Cycle& c, double incr, double minWidth, double midpoint, const Share& share,
                                  const Hold& hold, const Constants& k, Chunk& chunk) {
    SamplePieces<Share, Hold> pieces { i, c, incr, minWidth, midpoint, share, hold, k, chunk };
    takePieces<true>(c, pieces);
    return pieces.stepped;
}

// The same from the sample's mid and sweeps' share.
ZELVOR_INLINE void pieceStep(int i, Cycle& c, double incr, double mid, double sweepShare, const Constants& k,
                             Chunk& chunk) {
    const double minWidth = shortestWidth(incr, k.minSweep);
    pieceStepAt(
        i, c, incr, minWidth, midpointOf(mid, minWidth), [sweepShare]() ZELVOR_LAMBDA_INLINE { return sweepShare; },
        [&](bool low) ZELVOR_LAMBDA_INLINE {
            holdSample(i, low, c, chunk);
            return Stepped::within;
        },
        k, chunk);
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
            auto fallWidth = [&]() ZELVOR_LAMBDA_INLINE {
                const double minWidth = shortestWidth(incr, k.minSweep);
                return fallWidthOf(midpointOf(mid, minWidth), sweepShare, minWidth);
            };
            startNextCycle(c, incr, k.sineFreq > absFreq, fallWidth, k.maxSweepStep);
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

// What a moving shape's stretch takes from its inputs (shapeSteps): the moving ramps'
// values for its samples (freqs, and from clip and skew the clips in [0, 1] that
// sweepShareOf limits them to and the mids that midOf gives, unmirrored), the values of
// freq and skew where they rest, and what holds for every sample: the frequency keeps
// one sign (signKept), and the midpoint is the mid (midpointHeld: every mid lies at least
// every shortest width from the ends).
struct ShapeInputs {
    const double* freqs;
    const double* clips;
    const double* mids;
    double freq, skew;
    bool signKept, midpointHeld;
    bool incrsFinite; // every sample's incr is a number >= 0 and finite
};

// Samples i to stop - 1 of a shape in motion, no glide and no trigger to handle: the
// per-sample step with the inputs' values from `in` and what they give worked out once
// where it is the same for every sample. With freq and skew at rest, the step and the
// midpoint, and the holds' samples counted to their ends (only the sweeps read clip).
template <bool FreqMoves, bool SkewMoves>
ZELVOR_INLINE void shapeRun(int i, int stop, const ShapeInputs& in, const Constants& k, Cycle& c, bool& wasNegative,
                            Chunk& chunk) {
    constexpr bool sameSteps = !FreqMoves && !SkewMoves;
    const int first = i;
    const double restingMid = midOf(in.skew), mirroredRestingMid = mirroredMid(restingMid);
    double absFreq = fabs(in.freq), incr = absFreq * k.phasePerHz;
    double minWidth = shortestWidth(incr, k.minSweep), midpoint = 0.0;
    if (in.signKept) // then from the first sample on
        followSign(c, wasNegative, (FreqMoves ? in.freqs[0] : in.freq) < 0.0);
    if (sameSteps)
        midpoint = midpointOf(wasNegative ? mirroredRestingMid : restingMid, minWidth);
    auto sweepShare = [&]() ZELVOR_LAMBDA_INLINE { return sweepShareWithin(in.clips[i - first]); };
    auto nextFallWidth = [&]() ZELVOR_LAMBDA_INLINE { return fallWidthOf(midpoint, sweepShare(), minWidth); };
    // Finite positions stay finite through a sample of the plain cosine or within a
    // piece (a hold's, or a sweep's short of its end), where every step (incr, or at most
    // maxSweepStep) is a finite number >= 0; from finite positions at the start, such
    // samples need no restart.
    const bool stepsKeep = in.incrsFinite && isFinite(k.maxSweepStep) && isFinite(c.phase) && isFinite(c.sweep);
    // The end of the sample, as the per-sample step has it without a glide (kept: the
    // sample keeps finite positions finite).
    auto endSample = [&](bool kept) ZELVOR_LAMBDA_INLINE {
        c.phase = c.phase + incr;
        if (cycleEnds(c)) {
            startNextCycle(c, incr, k.sineFreq > absFreq, nextFallWidth, k.maxSweepStep);
            kept = false;
        }
        if (!kept)
            restartIfLost(c.phase, c.sweep);
    };
    // A hold's sample, or, with the same step and midpoint for every sample, the hold
    // counted up to the sample whose phase reaches its end (the midpoint; 2, where the
    // cycle ends), where its phases are finite numbers (then so is each sum).
    const bool countHolds = sameSteps && isFinite(incr);
    double perIncr = 0.0; // a first guess for the counting, when first wanted
    auto hold = [&](bool low) ZELVOR_LAMBDA_INLINE {
        if (!(countHolds && (low || c.sweep >= 2.0) && isFinite(c.phase))) {
            holdSample(i, low, c, chunk);
            return Stepped::within;
        }
        double after;
        const int j = stepsBelow(c.phase + incr, incr, guessPerStep(perIncr, incr), low ? midpoint : 2.0,
                                 stop - 1 - i, after);
        chunk.putHold(i, j + 1, low ? -1.f : 1.f);
        c.sweep = low ? 1.0 : 2.0;
        i += j;
        c.phase = after;
        if (cycleEnds(c)) {
            startNextCycle(c, incr, k.sineFreq > absFreq, nextFallWidth, k.maxSweepStep);
            restartIfLost(c.phase, c.sweep);
        }
        return Stepped::counted;
    };
    if (!FreqMoves && absFreq >= k.sineFreq) { // the plain cosine: the shape is not read
        for (; i < stop; ++i) {
            outputStep(i, c, absFreq, incr, 0.0, 0.0, k, chunk);
            endSample(stepsKeep);
        }
        return;
    }
    for (; i < stop; ++i) {
        if (FreqMoves) {
            const double freqValue = in.freqs[i - first];
            absFreq = fabs(freqValue);
            if (!in.signKept)
                followSign(c, wasNegative, freqValue < 0.0);
            incr = absFreq * k.phasePerHz;
            if (absFreq >= k.sineFreq) {
                outputStep(i, c, absFreq, incr, 0.0, 0.0, k, chunk);
                endSample(stepsKeep);
                continue;
            }
            minWidth = shortestWidth(incr, k.minSweep);
        }
        if (!sameSteps) {
            double mid = wasNegative ? mirroredRestingMid : restingMid;
            if (SkewMoves) {
                mid = in.mids[i - first];
                if (wasNegative)
                    mid = mirroredMid(mid);
            }
            midpoint = in.midpointHeld ? mid : midpointOf(mid, minWidth);
        }
        const Stepped stepped = pieceStepAt(i, c, incr, minWidth, midpoint, sweepShare, hold, k, chunk);
        if (stepped != Stepped::counted)
            endSample(stepsKeep && stepped == Stepped::within);
    }
}

// Whether lo <= x <= hi.
inline bool within(double x, double lo, double hi) { return lo <= x && x <= hi; }

// Samples i to stop - 1 of a shape in motion (clip or skew moving), no glide and no
// trigger to handle: the ramps' values for all of them, what holds for all of them
// (settled from the ends of values that move one way, between which every other lies),
// then shapeRun. Returns stop.
ZELVOR_INLINE int shapeSteps(int i, int stop, const Ramps& ramps, const Constants& k, Cycle& c, bool& wasNegative,
                             Chunk& chunk) {
    double freqs[kChunk], clips[kChunk], mids[kChunk];
    const int m = stop - i;
    const bool freqMoves = !atRest(ramps.freq), skewMoves = !atRest(ramps.skew);
    ShapeInputs in { freqs, clips, mids, 0.0, 0.0, true, false, false };
    bool freqOneWay = true;
    if (freqMoves)
        freqOneWay = rampValues(ramps.freq, i, m, freqs);
    else
        in.freq = restingValue(ramps.freq);
    const double freqFirst = freqMoves ? freqs[0] : in.freq, freqLast = freqMoves ? freqs[m - 1] : in.freq;
    in.signKept = freqOneWay && (freqFirst < 0.0) == (freqLast < 0.0);
    const double top = fabs(freqFirst) > fabs(freqLast) ? fabs(freqFirst) : fabs(freqLast); // where one way
    in.incrsFinite = freqOneWay && k.phasePerHz >= 0.0 && isFinite(top * k.phasePerHz);

    if (!(rampValues(ramps.clip, i, m, clips) && within(clips[0], 0.0, 1.0) && within(clips[m - 1], 0.0, 1.0)))
        for (int j = 0; j < m; ++j)
            clips[j] = limit(clips[j], 0.0, 1.0);

    bool skewOneWay = true;
    if (skewMoves) {
        skewOneWay = rampValues(ramps.skew, i, m, mids);
        if (skewOneWay && within(mids[0], -1.0, 1.0) && within(mids[m - 1], -1.0, 1.0))
            for (int j = 0; j < m; ++j)
                mids[j] = midWithin(mids[j]);
        else
            for (int j = 0; j < m; ++j)
                mids[j] = midOf(mids[j]);
    } else {
        in.skew = restingValue(ramps.skew);
    }
    if (freqMoves || skewMoves) {
        // The largest shortest width, from the largest magnitude (the shortest widths
        // follow the magnitudes in order, for phasePerHz >= 0), against the mids' extremes.
        const double widest = shortestWidth(top * k.phasePerHz, k.minSweep);
        double midA = skewMoves ? mids[0] : midOf(in.skew), midB = skewMoves ? mids[m - 1] : midA;
        if (freqFirst < 0.0) {
            midA = mirroredMid(midA);
            midB = mirroredMid(midB);
        }
        const double midLow = midA < midB ? midA : midB, midHigh = midA < midB ? midB : midA;
        in.midpointHeld = freqOneWay && in.signKept && skewOneWay && k.phasePerHz >= 0.0 && widest <= midLow
                          && midHigh <= 2.0 - widest;
    }
    if (freqMoves && skewMoves)
        shapeRun<true, true>(i, stop, in, k, c, wasNegative, chunk);
    else if (freqMoves)
        shapeRun<true, false>(i, stop, in, k, c, wasNegative, chunk);
    else if (skewMoves)
        shapeRun<false, true>(i, stop, in, k, c, wasNegative, chunk);
    else
        shapeRun<false, false>(i, stop, in, k, c, wasNegative, chunk);
    return stop;
}

} // namespace
