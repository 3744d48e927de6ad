// The calculation function in its plain, literal form: one sample at a time, every value
// computed afresh. Kept as the reference that the fast Zelvor_next is tested against; a
// fix to the behaviour goes into both. Its outputs' cosines are those of the copy it is
// compared with (the kernel's accuracy is the cosine tests' to check), so that the
// comparison can ask for every bit; the glide's cosine is the C library's, as in the unit.
#include "Reference.h"

#include "CosineForms.h"

#include "Cosine.h"

double plainCosPiOut(double s) {
    if (!(fabs(s) <= zelvor::kCosPiBound))
        return cos(s * pi);
    return zelvor::oddQuarter(s) ? zelvor::cosPi<true>(s) : zelvor::cosPi<false>(s);
}

namespace {

// First sample from `start` on that is a trigger (1 or more, compared as a float), or -1.
int findTrigger(const float* sync, int start, int n) {
    for (int j = start; j < n; ++j)
        if (sync[j] >= 1.f)
            return j;
    return -1;
}

} // namespace

void literalNext(Zelvor* unit, int inNumSamples, double (*cosPiOut)(double)) {
    const int n = inNumSamples;
    InputRamp freqRamp = unit->freqRamp;
    InputRamp clipRamp = unit->clipRamp;
    InputRamp skewRamp = unit->skewRamp;
    rampBlock(freqRamp, IN(0), n);
    rampBlock(clipRamp, IN(1), n);
    rampBlock(skewRamp, IN(2), n);

    // The output may share its buffer with any input, sync included: each sample's
    // inputs are read before its output is written.
    const float* sync = IN(3);
    int syncAt = (unit->syncAudio && n >= 1) ? findTrigger(sync, 0, n) : -1;
    float* out = OUT(0);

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

    for (int i = 0; i < n; ++i) {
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
        double output;
        if (absFreq >= sineFreq) {
            output = cosPiOut(sweep);
            phase = sweep;
            sweep = sweep + incr;
        } else {
            double minWidth = incr * minSweep;
            double midpoint = limit(mid, minWidth, 2.0 - minWidth);
            if (sweep < 1.0) {
                double fallWidth = fmax(midpoint * sweepShare, minWidth);
                output = cosPiOut(sweep);
                sweep = sweep + fmin(incr / fallWidth, maxSweepStep);
                if (sweep > 1.0) {
                    double overshoot = (sweep - 1.0) * fallWidth;
                    double holdWidth = midpoint - fallWidth;
                    phase = ((midpoint - holdWidth) + overshoot) - incr;
                    if (holdWidth >= overshoot)
                        sweep = 1.0;
                    else // past the whole low hold: on into the rising sweep
                        sweep = 1.0 + (overshoot - holdWidth) / fmax((2.0 - midpoint) * sweepShare, minWidth);
                }
            } else if (sweep == 1.0 && midpoint > phase) {
                output = -1.0;
                sweep = 1.0;
            } else if (sweep < 2.0) {
                double riseWidth = fmax((2.0 - midpoint) * sweepShare, minWidth);
                if (sweep == 1.0) // leaving the low hold part of the way in
                    sweep = 1.0 + fmin(fmin(phase - midpoint, incr) / riseWidth, maxSweepStep);
                output = cosPiOut(sweep);
                sweep = sweep + fmin(incr / riseWidth, maxSweepStep);
                if (sweep > 2.0) {
                    double overshoot = (sweep - 2.0) * riseWidth;
                    double holdWidth = 2.0 - (riseWidth + midpoint);
                    phase = ((2.0 - holdWidth) + overshoot) - incr;
                    if (holdWidth >= overshoot)
                        sweep = 2.0;
                    else // past the whole high hold: only the end of cycle follows
                        sweep = 2.0 + (overshoot - holdWidth) / fmax(midpoint * sweepShare, minWidth);
                }
            } else {
                output = 1.0;
                sweep = 2.0;
            }
        }
        out[i] = (float)output;

        phase = phase + incr;
        if (sweep >= 2.0 && phase >= 2.0) {
            if (syncAngle == 0.0) {
                phase = phase - 2.0;
                if (phase > incr)
                    phase = incr * 0.5;
                // A step of a cycle or more (|freq| at the sample rate or above) would leave
                // the phase past the end for good: the next cycle starts at its beginning.
                if (phase >= 2.0)
                    phase = 0.0;
                if (sineFreq > absFreq) {
                    double minWidth = incr * minSweep;
                    double midpoint = limit(mid, minWidth, 2.0 - minWidth);
                    sweep = fmin(phase / fmax(midpoint * sweepShare, minWidth), maxSweepStep);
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
                syncAt = findTrigger(sync, i, n);
            }
        }
        restartIfLost(phase, sweep); // a NaN or an infinity must not stop the cycle for good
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

void referenceNext(Zelvor* unit, int inNumSamples) { literalNext(unit, inNumSamples, &plainCosPiOut); }
