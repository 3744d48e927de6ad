// Construction: input modes, the minimum sweep, the derived constants and the start
// position, then one sample so that the first output exists before the first block.
#include "Shape.h"
#include "GlideCosines.h"

// Where initPhase (0 to 2, four equal quarters: falling sweep, low hold, rising sweep,
// high hold) lies in the cycle that the inputs' first values shape. The widths are
// the sample loop's (Shape.h), except that a negative frequency is not mirrored.
static void Zelvor_initialPosition(Zelvor* unit) {
    double e = IN0(5);
    if (!(e >= 0.0 && e <= 2.0))
        e = 1.25; // out of range or NaN: the middle of the rising sweep

    const double incr = fabs((double)IN0(0)) * unit->phasePerHz;
    const double sweepShare = sweepShareOf(IN0(1));
    const double minWidth = shortestWidth(incr, unit->minSweep);
    const double midpoint = midpointOf(midOf(IN0(2)), minWidth);
    const double fallWidth = fallWidthOf(midpoint, sweepShare, minWidth);
    const double riseWidth = riseWidthOf(midpoint, sweepShare, minWidth);

    if (e < 0.5) {
        double t = 2.0 * e;
        unit->phase = fallWidth * t;
        unit->sweep = t;
    } else if (e < 1.0) {
        double t = 2.0 * (e - 0.5);
        unit->phase = fallWidth + (midpoint - fallWidth) * t;
        unit->sweep = 1.0;
    } else if (e < 1.5) {
        double t = 2.0 * (e - 1.0);
        unit->phase = riseWidth * t + midpoint;
        unit->sweep = 1.0 + t;
    } else {
        double t = 2.0 * (e - 1.5);
        double riseEnd = riseWidth + midpoint;
        unit->phase = (2.0 - riseEnd) * t + riseEnd;
        unit->sweep = 2.0;
    }
}

void Zelvor_Ctor(Zelvor* unit) {
    // scsynth hands over the record uninitialised: every field is set here.
    InputRamp* ramps[3] = { &unit->freqRamp, &unit->clipRamp, &unit->skewRamp };
    for (int k = 0; k < 3; ++k) {
        InputRamp& ramp = *ramps[k];
        ramp.buffer = nullptr;
        ramp.target = 0.0;
        ramp.value = 0.0;
        ramp.step = 0.0;
        if (INRATE(k) == calc_FullRate)
            ramp.buffer = IN(k);
        else
            ramp.value = IN0(k);
    }

    double sampleRate = unit->mRate->mSampleRate;

    unit->syncAngleStep = 0.0;
    unit->syncAngle = 0.0;
    unit->syncAudio = INRATE(3) == calc_FullRate;
    unit->wasNegative = IN0(0) < 0.f;

    double minSweep = IN0(4);
    if (minSweep < 4.0) {
        double r = unit->mParent->mRGen->drand();
        minSweep = limit(r * 5.0 + 5.0, 5.0, 10.0);
    } else if (!(minSweep <= 99.0)) { // above 99, or NaN: a NaN would make every constant NaN
        minSweep = 100.0;
    }
    unit->minSweep = minSweep;

    unit->phasePerHz = 2.0 / sampleRate;
    unit->sineFreq = sampleRate / (2.0 * minSweep);
    unit->maxSweepStep = 1.0 / minSweep;
    double logMinSweep = log(minSweep);
    unit->syncFreq = sampleRate / (3.0 * logMinSweep);
    unit->syncStep = 1.0 / logMinSweep;
    unit->glideCosines = unit->syncAudio ? zelvor::glideCosinesFor(unit->syncStep) : nullptr;

    unit->phase = 0.0;
    unit->sweep = 0.0;
    if (IN0(5) != 0.f) // either zero starts at the top of the falling sweep; NaN does not
        Zelvor_initialPosition(unit);
    restartIfLost(unit->phase, unit->sweep); // a NaN or infinite first freq

    unit->mCalcFunc = (UnitCalcFunc)&Zelvor_next;
    Zelvor_next(unit, 1);
}
