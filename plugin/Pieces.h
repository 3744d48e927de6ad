// The cycle's four pieces (falling sweep, low hold, rising sweep, high hold) and the
// plain cosine: the formulas at the pieces' ends and at the cycle's end, each written
// once. The per-sample step (SampleStep.h), the steady stretch (Steady.h) and the
// audio-rate follow loop (Follow.h) all call these, so that a change to the waveform is
// one edit here (and one in the literal loop, tests/reference).
#pragma once

#include "LoopBasics.h"
#include "Shape.h"

namespace {

// Where the oscillator stands: phase runs 0 to 2 through the cycle; sweep is the
// position in the sweeps (below 1 falling, 1 the low hold, 1 to 2 rising, 2 the high
// hold), whose cosine is the output.
struct Cycle {
    double phase;
    double sweep;
};

// The direction: a change of the frequency's sign mirrors the position, so that the
// output value carries on; mid is mirrored for a negative frequency.
ZELVOR_INLINE void followSign(Cycle& c, bool& wasNegative, bool negative) {
    if (negative != wasNegative) {
        c.phase = 1.5 - c.phase;
        if (c.phase < 0.0)
            c.phase = c.phase + 2.0;
        c.sweep = 2.0 - c.sweep;
    }
    wasNegative = negative;
}
ZELVOR_INLINE double mirroredMid(double mid) { return limit(2.0 - mid, 0.0, 2.0); }

// A sweep's step a sample: incr across its width, never more than 1 / minSweep.
ZELVOR_INLINE double sweepStep(double incr, double width, double maxSweepStep) {
    return minOf(quotient(incr, width), maxSweepStep);
}

// A sweep that passed its end (1 falling, 2 rising) within the sample just stepped, by
// (sweep - end) of its width: the phase is set from the overshoot, as from phaseAtEnd,
// less the incr that the end of the sample adds back; the hold that follows (holdWidth
// of phase) is entered, or, where the overshoot covers it, skipped into the next sweep
// (nextWidth wide).
ZELVOR_INLINE void passSweepEnd(Cycle& c, double end, double width, double phaseAtEnd, double holdWidth,
                                double nextWidth, double incr) {
    const double overshoot = (c.sweep - end) * width;
    c.phase = (phaseAtEnd + overshoot) - incr;
    c.sweep = holdWidth >= overshoot ? end : end + (overshoot - holdWidth) / nextWidth;
}

// The falling sweep past 1: into the low hold, or past the whole of it into the rising
// sweep.
ZELVOR_INLINE void endFall(Cycle& c, double incr, double midpoint, double fallWidth, double riseWidth) {
    const double holdWidth = midpoint - fallWidth;
    passSweepEnd(c, 1.0, fallWidth, midpoint - holdWidth, holdWidth, riseWidth, incr);
}

// The rising sweep past 2: into the high hold, or past the whole of it (only the end of
// the cycle follows).
ZELVOR_INLINE void endRise(Cycle& c, double incr, double midpoint, double riseWidth, double fallWidth) {
    const double holdWidth = 2.0 - (riseWidth + midpoint);
    passSweepEnd(c, 2.0, riseWidth, 2.0 - holdWidth, holdWidth, fallWidth, incr);
}

// Whether the sample stays in the low hold: there, until the phase reaches the midpoint.
ZELVOR_INLINE bool inLowHold(const Cycle& c, double midpoint) { return c.sweep == 1.0 && midpoint > c.phase; }

// The rising sweep's first position after the low hold, which the sample leaves part of
// the way in.
ZELVOR_INLINE double leaveLowHold(const Cycle& c, double incr, double midpoint, double riseWidth,
                                  double maxSweepStep) {
    return 1.0 + minOf(minOf(c.phase - midpoint, incr) / riseWidth, maxSweepStep);
}

// A stretch's samples, piece after piece while it has samples left (more): each sample's
// piece chosen from its position, the falling sweep below 1, the low hold at 1 while the
// phase stays below the midpoint (staysLow: inLowHold, as the stretch knows the phase and
// the midpoint), the rising sweep up to 2, the high hold at 2. A piece takes as many
// samples as the stretch lets it, with what the stretch knows to be fixed for them (the
// widths, the steps, whether the phase is owed), then next() ends the turn. OneTurn: one
// piece only (the per-sample step's one sample), the loop gone before GCC sees it. Every
// stretch chooses so. The loop is part of the template: GCC lays out a choice that it
// inlines into a loop otherwise than one written in it (up to 1.2 per cent more
// instructions a sample on 32-bit ARM).
template <bool OneTurn = false, class Stretch> ZELVOR_INLINE void takePieces(const Cycle& c, Stretch& s) {
    while (s.more()) {
        if (c.sweep < 1.0)
            s.fall();
        else if (c.sweep == 1.0 && s.staysLow())
            s.lowHold();
        else if (c.sweep < 2.0)
            s.rise();
        else
            s.highHold();
        if (OneTurn)
            break;
        s.next();
    }
}

// Whether the cycle ends with this sample (checked after its phase has moved by incr).
ZELVOR_INLINE bool cycleEnds(const Cycle& c) { return c.sweep >= 2.0 && c.phase >= 2.0; }

// A phase (or the plain cosine's position) past 2 carried into the next cycle: what lies
// beyond 2, or half a step where that is more than a step (after a jump). For a step below
// a cycle (incr < 2) this is the whole wrap: what it leaves is below the step.
ZELVOR_INLINE double carryPast(double phase, double incr) {
    phase = phase - 2.0;
    if (phase > incr)
        phase = incr * 0.5;
    return phase;
}

// The wrap for any step. A step of a cycle or more (|freq| at the sample rate or above)
// would leave the carry past 2 still, where a change of sign mirrors it further out and a
// huge step no longer moves it: the output would stand still for good. The next cycle
// then starts at its beginning instead.
ZELVOR_INLINE double wrapPhase(double phase, double incr) {
    phase = carryPast(phase, incr);
    if (phase >= 2.0)
        phase = 0.0;
    return phase;
}

// The next cycle's first position in the falling sweep, the phase's share of its width.
ZELVOR_INLINE double cycleStart(double phase, double fallWidth, double maxSweepStep) {
    return minOf(phase / fallWidth, maxSweepStep);
}

// The end of a cycle, the sample's phase past 2: the phase carried into the next cycle,
// and the sweep at that cycle's start, where the pieces run (sineFreq above the
// frequency) the phase's share of the falling sweep's width (fallWidth(), asked only
// then), in the plain cosine (and where sineFreq is NaN) the phase itself.
template <typename FallWidth>
ZELVOR_INLINE void startNextCycle(Cycle& c, double incr, bool pieces, FallWidth fallWidth, double maxSweepStep) {
    c.phase = wrapPhase(c.phase, incr);
    c.sweep = pieces ? cycleStart(c.phase, fallWidth(), maxSweepStep) : c.phase;
}

// The plain cosine's move by incr, and whether its cycle ends with it (at 2 or past): the
// whole step for a caller whose cycle ends otherwise (a glide's, in the sync reset), and
// the start of plainStep's.
ZELVOR_INLINE bool plainMoves(double& sweep, double incr) {
    sweep = sweep + incr;
    return sweep >= 2.0;
}

// The plain cosine's position after `sweep`, the cycle's end included (the plain cosine's
// phase is its position). SmallStep: the caller knows incr to be below a cycle (its
// stepped loops take steps below 1), where the carry alone is the wrap: a test less in the
// chain of additions that sets their pace (the 4000 Hz case 3 per cent in paired renders).
template <bool SmallStep = false>
ZELVOR_INLINE double plainStep(double sweep, double incr) {
    if (plainMoves(sweep, incr))
        sweep = SmallStep ? carryPast(sweep, incr) : wrapPhase(sweep, incr);
    return sweep;
}

} // namespace
