// The follow stretches: samples with clip and skew at rest, no glide and no trigger to
// handle, and a frequency that changes from sample to sample (at audio rate, or a
// control-rate ramp in motion), while it keeps its sign. Below sineFreq the pieces: the
// per-sample step with the shape's values computed once and the frequency's for all the
// samples at once (FollowValues.h); at and above it the plain cosine, each sample with its
// own step.
#pragma once

#include "Chunk.h"
#include "CountedRuns.h"
#include "FollowValues.h"
#include "Pieces.h"
#include "RampValues.h"

#include <cfloat>
#include <type_traits>

namespace {

// A sweep on from the sample at at[0] (its position written, the k-th of the stretch),
// while within its piece (below 1 falling, between 1 and 2 rising), for at most `room`
// more samples, each position into `at`, the phase moving along. Returns how many more;
// the sweep ends at the first position past them.
// Rising: a rising sweep; Forward: its steps are >= 0 or NaN, so that every position
// after the first (above 1) lies above 1 too.
template <bool Rising, bool Forward, class Values>
ZELVOR_INLINE int sweepOn(const Values& values, int k, Cycle& c, double* at, int room) {
    auto within = [](double x) ZELVOR_LAMBDA_INLINE { return Rising ? x < 2.0 && (Forward || x > 1.0) : x < 1.0; };
    auto stepOf = [&values](int j, double incr)
        ZELVOR_LAMBDA_INLINE { return Rising ? values.riseStep(j, incr) : values.fallStep(j, incr); };
    double incr = values.incr(k);
    double s = c.sweep + stepOf(k, incr);
    int j = 0;
    auto next = [&]() ZELVOR_LAMBDA_INLINE {
        c.phase = c.phase + incr;
        ++j;
        at[j] = s;
        incr = values.incr(k + j);
        s = s + stepOf(k + j, incr);
    };
    // Forward, the positions rise: four samples a turn while the fourth is within (then
    // so are the three before it), the same sums as next() makes one by one; from the
    // turn whose fourth is not, the sweep's end is near, and the loop below finds it.
    // Where the values give steps in pairs, the fourth's is taken with the third's, before
    // the test (its sample lies within the room).
    if (Forward) {
        while (j + 4 <= room) {
            const double incr1 = values.incr(k + j + 1), incr2 = values.incr(k + j + 2);
            const double incr3 = values.incr(k + j + 3);
            double step1, step2, step3, step4 = 0.0;
            if constexpr (kStepPairs<Values>) {
                const auto pair1 = values.template stepPair<Rising>(k + j + 1); // (two lanes)
                const auto pair2 = values.template stepPair<Rising>(k + j + 3);
                step1 = pair1[0], step2 = pair1[1], step3 = pair2[0], step4 = pair2[1];
            } else
                step1 = stepOf(k + j + 1, incr1), step2 = stepOf(k + j + 2, incr2), step3 = stepOf(k + j + 3, incr3);
            const double s1 = s + step1, s2 = s1 + step2;
            const double s3 = s2 + step3;
            if (!within(s3))
                break;
            c.phase = c.phase + incr;
            c.phase = c.phase + incr1;
            c.phase = c.phase + incr2;
            c.phase = c.phase + incr3;
            at[j + 1] = s;
            at[j + 2] = s1;
            at[j + 3] = s2;
            at[j + 4] = s3;
            j += 4;
            incr = values.incr(k + j);
            s = s3 + (kStepPairs<Values> ? step4 : stepOf(k + j, incr));
        }
    }
    // Two samples a turn, so that the room is tested once for both.
    for (;;) {
        if (j + 2 > room) {
            if (j < room && within(s))
                next();
            break;
        }
        if (!within(s))
            break;
        next();
        if (!within(s))
            break;
        next();
    }
    c.sweep = s;
    return j;
}

// The follow loop's pieces at sample i, the k-th of the stretch, each taking as many of
// the samples before last as it can in one go, in one turn of takePieces. A counted hold
// leaves the phase after its last sample itself (`ended`); after the others the sample
// they end on has still to move its phase by its incr, and may end its cycle.
template <class Values> struct FollowPieces {
    const Values& values;
    const int last;
    const double maxSweepStep;
    const bool forward;
    Cycle& c;
    Chunk& chunk;
    int& i;
    int k;
    double perIncr = 0.0; // a first guess for counting the holds' steps, when first wanted
    bool ended = false;

    ZELVOR_INLINE bool more() const { return true; } // the one turn
    ZELVOR_INLINE void next() {}
    ZELVOR_INLINE void endCycle(double incr) {
        startNextCycle(c, incr, true, [this]() ZELVOR_LAMBDA_INLINE { return values.fallWidth(k); }, maxSweepStep);
    }

    ZELVOR_INLINE void fall() {
        const int from = i; // this piece's first sample here
        // Sample after sample while the sweep goes on: their end of cycle cannot come, so
        // only the phase moves.
        if (chunk.putPos(i, c.sweep) && forward) {
            const int j = sweepOn<false, true>(values, k, c, chunk.at(i), last - 1 - i);
            i += j;
            k += j;
        } else {
            for (;;) {
                c.sweep = c.sweep + values.fallStep(k, values.incr(k));
                if (!(c.sweep < 1.0) || i + 1 >= last)
                    break;
                c.phase = c.phase + values.incr(k);
                ++i;
                ++k;
                chunk.putPos(i, c.sweep);
            }
        }
        chunk.markOwed(from - chunk.start, i - from + 1);
        if (c.sweep > 1.0)
            endFall(c, values.incr(k), values.midpoint(k), values.fallWidth(k), values.riseWidth(k));
    }

    ZELVOR_INLINE bool staysLow() const { return inLowHold(c, values.midpoint(k)); }

    ZELVOR_INLINE void lowHold() {
        if (values.sameMidpoint()) { // the hold's samples counted, the phase after them with them
            const double incr = values.incr(k);
            double after;
            const int j = stepsBelow(c.phase + incr, incr, guessPerStep(perIncr, incr), values.midpoint(k),
                                     last - 1 - i, after);
            chunk.putHold(i, j + 1, -1.f);
            i += j;
            c.phase = after; // no end of cycle in the low hold
            ended = true;
            return;
        }
        // Sample after sample while the next one's phase stays below its midpoint (no end
        // of cycle can come); the last one's incr is added after. Two a turn where both
        // stay below (one count and test of the room for both).
        int j = 0;
        while (i + j + 2 < last) {
            const double phase1 = c.phase + values.incr(k + j);
            if (!(values.midpoint(k + j + 1) > phase1 && values.midpoint(k + j + 2) > phase1 + values.incr(k + j + 1)))
                break;
            c.phase = phase1 + values.incr(k + j + 1);
            j += 2;
        }
        while (i + j + 1 < last && values.midpoint(k + j + 1) > c.phase + values.incr(k + j)) {
            c.phase = c.phase + values.incr(k + j);
            ++j;
        }
        chunk.putHold(i, j + 1, -1.f);
        i += j;
        k += j;
    }

    ZELVOR_INLINE void rise() {
        const int from = i;
        if (c.sweep == 1.0)
            c.sweep = leaveLowHold(c, values.incr(k), values.midpoint(k), values.riseWidth(k), maxSweepStep);
        chunk.putPos(i, c.sweep); // every position after this one lies between 1 and 2
        const int j = forward && c.sweep > 1.0 ? sweepOn<true, true>(values, k, c, chunk.at(i), last - 1 - i)
                                               : sweepOn<true, false>(values, k, c, chunk.at(i), last - 1 - i);
        i += j;
        k += j;
        chunk.markOwed(from - chunk.start, i - from + 1);
        if (c.sweep > 2.0)
            endRise(c, values.incr(k), values.midpoint(k), values.riseWidth(k), values.fallWidth(k));
    }

    ZELVOR_INLINE void highHold() {
        if (values.sameIncr()) { // counted up to the sample whose phase reaches 2
            const double incr = values.incr(k);
            double after;
            const int j = stepsBelow(c.phase + incr, incr, guessPerStep(perIncr, incr), 2.0, last - 1 - i, after);
            chunk.putHold(i, j + 1, 1.f);
            c.sweep = 2.0;
            i += j;
            k += j;
            c.phase = after;
            if (cycleEnds(c))
                endCycle(incr);
            ended = true;
            return;
        }
        // Sample after sample until the one whose phase reaches 2; forward, two a turn
        // while the second's phase stays below 2 (then so does the first's: the steps are
        // numbers >= 0 here).
        int j = 0;
        while (forward && i + j + 2 < last && !(c.phase + values.incr(k + j) + values.incr(k + j + 1) >= 2.0)) {
            c.phase = c.phase + values.incr(k + j) + values.incr(k + j + 1);
            j += 2;
        }
        while (i + j + 1 < last && !(c.phase + values.incr(k + j) >= 2.0)) {
            c.phase = c.phase + values.incr(k + j);
            ++j;
        }
        chunk.putHold(i, j + 1, 1.f);
        c.sweep = 2.0;
        i += j;
        k += j;
    }
};

// The per-sample step over the stretch's samples from i (the first is `first`) to last,
// with each sample's values from `values` (ArrayValues, ShapeValues or DirectValues). With
// steps >= 0 (`forward`; or NaN, which ends a sweep) every position of a sweep after a
// first one in range lies between it and the sweep's end, so sweepOn need not test them.
template <class Values>
ZELVOR_INLINE void followWith(const Values& values, int first, int& i, int last, double maxSweepStep, bool forward,
                              Cycle& c, Chunk& chunk) {
    FollowPieces<Values> pieces { values, last, maxSweepStep, forward, c, chunk, i, 0 };
    for (; i < last; ++i) {
        pieces.k = i - first;
        pieces.ended = false;
        takePieces<true>(c, pieces);
        if (pieces.ended)
            continue;
        c.phase = c.phase + values.incr(pieces.k);
        if (cycleEnds(c)) // no glide runs here, and the frequency is below sineFreq
            pieces.endCycle(values.incr(pieces.k));
    }
}

// Samples from i on, before stop, as a follow stretch of the pieces, as far as it goes,
// the frequency's samples from `freqs` (indexed from i: an audio-rate input's samples, or
// the values a moving ramp gives; rampRun: values that move one way, padded with zeros
// to a whole group). The caller has checked the shape's inputs and the glide; the
// frequency's sign so far is `negative`. Returns the sample at which it stopped.
template <typename Sample>
ZELVOR_INLINE int follow(int i, int stop, const Sample* freqs, const Ramps& ramps, const Constants& k, bool negative,
                         Cycle& c, Chunk& chunk, bool rampRun) {
    const double sweepShare = sweepShareOf(restingValue(ramps.clip));
    double mid = midOf(restingValue(ramps.skew));
    if (negative)
        mid = mirroredMid(mid);
    const FollowSetup setup { k.phasePerHz, k.minSweep, mid,
                              sweepShare,   k.maxSweepStep, k.sineFreq,
                              negative,     mid * sweepShare, (2.0 - mid) * sweepShare };
    const int first = i;
    const bool forward = k.phasePerHz >= 0.0; // then every step is >= 0 or NaN
    bool direct = false; // an input's samples may serve as they stand (a ramp's go through prepareBody)
    if constexpr (std::is_same_v<Sample, float>) {
        direct = directValues(freqs, stop - first, setup);
        if (direct)
            followWith(DirectValues { freqs, setup }, first, i, stop, k.maxSweepStep, forward, c, chunk);
    }
    if (!direct) {
        alignas(32) FollowValues fv;
        int prepared;
        if constexpr (std::is_same_v<Sample, double>)
            prepared = rampRun ? prepareBody(RampRun { freqs }, stop - first, setup, fv)
                               : prepareBody(freqs, stop - first, setup, fv);
        else
            prepared = prepareBody(freqs, stop - first, setup, fv);
        const int last = first + prepared;
        followWith(ArrayValues { fv, setup }, first, i, last, k.maxSweepStep, forward, c, chunk);
    }
    return i;
}

// Samples from i on, before stop, the frequency's from `freqs` as for follow(), no glide
// and no trigger to handle, while the frequency keeps its sign and stays a finite number
// at or above sineFreq: the plain cosine of the per-sample step, each sample with its own
// step (phase and sweep end every such sample equal, as in the steady stretch). The shape's
// ramps are the caller's. Returns the sample at which it stopped.
template <typename Sample>
ZELVOR_INLINE int plainFollow(int i, int stop, const Sample* freqs, const Constants& k, bool negative, Cycle& c,
                              Chunk& chunk) {
    const int first = i;
    if (k.phasePerHz >= 0.0 && fabs(c.sweep) <= kCosPiBound) {
        // Steps below 1 from a position the kernel reaches: every position stays within
        // its reach (between the first and 2 + a step), so the samples the survey lets
        // through are stepped with no test but the cycle's end.
        alignas(32) double incrs[kChunk + kLanes];
        const int m = plainSurvey(freqs, stop - i, k, negative, incrs);
        double* const at = chunk.at(i);
        double sweep = c.sweep;
        const double* step = incrs;
        for (double *to = at, *const end = at + m; to < end; ++to, ++step) { // (indexed, GCC kept two counters)
            *to = sweep;
            sweep = plainStep<true>(sweep, *step); // the survey's steps are below 1
        }
        if (m > 0) {
            chunk.owe(i, m);
            c.sweep = sweep;
            i += m;
        }
    }
    for (; i < stop; ++i) {
        const double freqValue = freqs[i - first];
        const double absFreq = fabs(freqValue);
        if ((freqValue < 0.0) != negative || !(absFreq >= k.sineFreq && absFreq <= DBL_MAX))
            break;
        chunk.putCos(i, c.sweep);
        c.sweep = plainStep(c.sweep, absFreq * k.phasePerHz);
    }
    if (i > first)
        c.phase = c.sweep;
    return i;
}

#ifdef ZELVOR_VECTORS
// A comparison's lanes, and whether any of them holds.
typedef int64_t Lanes4 __attribute__((vector_size(32)));
inline bool anyLane(const Lanes4& m) {
#    ifdef __AVX2__
    return _mm256_movemask_pd((__m256d)m) != 0;
#    else
    return (m[0] | m[1] | m[2] | m[3]) != 0;
#    endif
}
#endif

// How many of the m samples of freqs, from the first, the plain cosine's fast loop takes:
// numbers of the stretch's sign at or above sineFreq whose step incr, into incrs, is below
// 1. Four lanes at a time where the compiler has vectors.
template <typename Sample>
ZELVOR_INLINE int plainSurvey(const Sample* freqs, int m, const Constants& k, bool negative, double* incrs) {
    int j = 0;
    auto takes = [&](double freqValue, double incr) ZELVOR_LAMBDA_INLINE {
        return (freqValue < 0.0) == negative && fabs(freqValue) >= k.sineFreq && incr < 1.0;
    };
#ifndef ZELVOR_FOUR_LANES // two lanes or one (FollowValues.h)
    j = plainSurveyLanes(freqs, m, k, negative, incrs);
#else
    const Doubles4 sineFreq = { k.sineFreq, k.sineFreq, k.sineFreq, k.sineFreq };
    const Doubles4 phasePerHz = { k.phasePerHz, k.phasePerHz, k.phasePerHz, k.phasePerHz };
    const Doubles4 zero = { 0.0, 0.0, 0.0, 0.0 }, one = { 1.0, 1.0, 1.0, 1.0 };
    const Bits4 magnitude = { 0x7fffffffffffffffull, 0x7fffffffffffffffull, 0x7fffffffffffffffull,
                              0x7fffffffffffffffull };
    const Lanes4 sign = { -(int64_t)negative, -(int64_t)negative, -(int64_t)negative, -(int64_t)negative };
    for (; j + kLanes <= m; j += kLanes) {
        Doubles4 freqValue;
        for (int l = 0; l < kLanes; ++l)
            freqValue[l] = freqs[j + l];
        const Doubles4 absFreq = (Doubles4)((Bits4)freqValue & magnitude);
        const Doubles4 incr = absFreq * phasePerHz;
        const Lanes4 off = ((Lanes4)(freqValue < zero) ^ sign) | ~(Lanes4)(absFreq >= sineFreq) | ~(Lanes4)(incr < one);
        store4(incrs + j, incr);
        if (anyLane(off))
            break;
    }
#endif
    for (; j < m; ++j) {
        const double freqValue = freqs[j];
        incrs[j] = fabs(freqValue) * k.phasePerHz;
        if (!takes(freqValue, incrs[j]))
            break;
    }
    return j;
}

// A follow stretch over `freqs`, the shape at rest: the plain cosine's or the pieces', as
// its first sample asks.
template <typename Sample>
ZELVOR_INLINE int followStretch(int i, int stop, const Sample* freqs, const Ramps& ramps, const Constants& k,
                                bool negative, Cycle& c, Chunk& chunk, bool rampRun = false) {
    if (fabs((double)freqs[0]) >= k.sineFreq) {
        restingValue(ramps.clip); // what the per-sample step leaves in the resting ramps
        restingValue(ramps.skew);
        return plainFollow(i, stop, freqs, k, negative, c, chunk);
    }
    return follow(i, stop, freqs, ramps, k, negative, c, chunk, rampRun);
}

// freq at audio rate: its samples as they stand; the ramp keeps the last one read.
ZELVOR_INLINE int followInput(int i, int stop, const Ramps& ramps, const Constants& k, bool negative, Cycle& c,
                              Chunk& chunk) {
    const int reached = followStretch(i, stop, ramps.freq.buffer + i, ramps, k, negative, c, chunk);
    if (reached > i)
        ramps.freq.value = ramps.freq.buffer[reached - 1];
    return reached;
}

// A moving control-rate ramp: its values for the rest of the chunk, as rampStep gives
// them sample by sample, then followed as an audio-rate input is; the ramp then stands
// where the samples followed leave it.
ZELVOR_INLINE int followRamp(int i, int stop, const Ramps& ramps, const Constants& k, bool negative, Cycle& c,
                             Chunk& chunk) {
    alignas(32) double freqs[kChunk + kLanes];
    InputRamp ramp = ramps.freq;
    const bool oneWay = rampValues(ramp, i, stop - i, freqs);
    for (int j = stop - i; j % kLanes != 0; ++j)
        freqs[j] = 0.0;
    const int reached = followStretch(i, stop, freqs, ramps, k, negative, c, chunk, oneWay);
    if (reached > i) {
        if (reached == stop)
            ramps.freq = ramp;
        else
            for (int j = i; j < reached; ++j)
                rampStep(ramps.freq, j);
    }
    return reached;
}

// clip or skew in motion (moving ramps, or at audio rate), no glide and no trigger to
// handle: all three inputs' values for the rest of the chunk as rampStep gives them, on
// copies of the ramps, then each sample's widths and steps (prepareShapes) for the follow
// loop, or the plain cosine at and above sineFreq. Where the stretch ends early the ramps
// are stepped again up to there.
ZELVOR_INLINE int followShapes(int i, int stop, const Ramps& ramps, const Constants& k, bool negative, Cycle& c,
                               Chunk& chunk) {
    alignas(32) double freqs[kChunk + kLanes], clips[kChunk + kLanes], skews[kChunk + kLanes];
    InputRamp copies[3] = { ramps.freq, ramps.clip, ramps.skew };
    const int m = stop - i;
    // With freq and skew at rest the preparation reads their first group only (every
    // sample's value is the same).
    const bool fixedPoint = atRest(ramps.freq) && atRest(ramps.skew);
    bool freqOneWay = true, skewOneWay = true;
    // Where kCountedRamps and freq or skew moves, the ramps that are one run leave their
    // first groups unwritten (rampValuesCounted); they are written (fillFrom) wherever the
    // loop that reads them does not count them itself.
    LeadingRun freqLead, clipLead, skewLead;
    auto countedValues = [](InputRamp& ramp, int at, int n, double* out, LeadingRun& lead) ZELVOR_LAMBDA_INLINE {
        return kCountedRamps ? rampValuesCounted(ramp, at, n, out, lead) : rampValues(ramp, at, n, out);
    };
    auto fillFrom = [&](int from) ZELVOR_LAMBDA_INLINE {
        putLeft(freqLead, from, freqs);
        putLeft(clipLead, from, clips);
        putLeft(skewLead, from, skews);
    };
    if (fixedPoint) { // their first group only
        rampValues(copies[0], i, kLanes, freqs);
        rampValues(copies[2], i, kLanes, skews);
    } else {
        freqOneWay = countedValues(copies[0], i, m, freqs, freqLead);
        skewOneWay = countedValues(copies[2], i, m, skews, skewLead);
        for (int j = m; j % kLanes != 0; ++j)
            freqs[j] = skews[j] = 0.0;
    }
    bool clipOneWay;
    if (kCountedRamps && !fixedPoint)
        clipOneWay = countedValues(copies[1], i, m, clips, clipLead);
    else
        clipOneWay = rampValues(copies[1], i, m, clips);
    for (int j = m; j % kLanes != 0; ++j)
        clips[j] = 0.0;
    const int first = i;
    if (fabs(freqs[0]) >= k.sineFreq) {
        fillFrom(0);
        if (fixedPoint)
            putSame(freqs[0], m, freqs);
        i = plainFollow(i, stop, freqs, k, negative, c, chunk);
    } else {
        const FollowSetup setup { k.phasePerHz, k.minSweep, 1.0, 1.0, k.maxSweepStep, k.sineFreq, negative, 1.0, 1.0 };
        alignas(32) FollowValues fv;
        fv.sameIncr = atRest(ramps.freq);
        fv.sameMidpoint = fixedPoint;
        // The inputs' values move one way: their ends may bound every sample's shape.
        const bool oneWay = freqOneWay && skewOneWay && clipOneWay;
        int reach;
        const bool forward = k.phasePerHz >= 0.0;
        bool followed = false, fixedBounded = false, halves = false;
        if (!fv.sameMidpoint && freqOneWay && rampEndsTaken(freqs, m, setup)) {
            const ShapeBounds bounds = oneWay ? shapesBounded(freqs, clips, skews, m, false, setup) : kUnbounded;
            // Within their limits the kernel counts the first groups that all three inputs
            // leave unwritten, and ShapeValues the clips there.
            const int left = freqLead.left < skewLead.left ? freqLead.left : skewLead.left;
            const CountedLead lead { freqLead, clipLead, skewLead,
                                     bounds == kUnbounded ? 0 : left < clipLead.left ? left : clipLead.left };
            fillFrom(lead.groups);
            // Within their limits the widths are worked out where read (ShapeValues).
            if (bounds == kBounded) {
                reach = prepareShapes<false, false, true, kBounded>(freqs, clips, skews, m, setup, fv, &lead);
                if constexpr (kWidthsAtEnds) {
                    followWith(ShapeValues<true> { fv, clips, setup, lead }, first, i, first + reach, k.maxSweepStep,
                               forward, c, chunk);
                    followed = true;
                }
            } else if (bounds == kInputsBounded) {
                reach = prepareShapes<false, false, true, kInputsBounded>(freqs, clips, skews, m, setup, fv, &lead);
                if constexpr (kWidthsAtEnds) {
                    followWith(ShapeValues<false> { fv, clips, setup, lead }, first, i, first + reach, k.maxSweepStep,
                               forward, c, chunk);
                    followed = true;
                }
            } else
                reach = prepareShapes<false, false, true>(freqs, clips, skews, m, setup, fv);
        } else if (!fv.sameMidpoint) {
            fillFrom(0);
            reach = prepareShapes<false>(freqs, clips, skews, m, setup, fv);
        }
        else {
            fixedBounded = clipOneWay && shapesBounded(freqs, clips, skews, m, true, setup) == kBounded;
            halves = fixedMidpoint(freqs[0], skews[0], setup) == 1.0;
            if (halves) // skew 0: the two sweeps as wide
                reach = fixedBounded ? prepareShapes<true, true, false, kBounded>(freqs, clips, skews, m, setup, fv)
                                     : prepareShapes<true, true>(freqs, clips, skews, m, setup, fv);
            else
                reach = fixedBounded ? prepareShapes<true, false, false, kBounded>(freqs, clips, skews, m, setup, fv)
                                     : prepareShapes<true>(freqs, clips, skews, m, setup, fv);
        }
        const int last = first + reach;
        if (fv.sameMidpoint && kFixedShapesAtReads && fixedBounded && halves)
            followWith(FixedShapeValues<true> { fv, clips }, first, i, last, k.maxSweepStep, forward, c, chunk);
        else if (fv.sameMidpoint && kFixedShapesAtReads && fixedBounded)
            followWith(FixedShapeValues<false> { fv, clips }, first, i, last, k.maxSweepStep, forward, c, chunk);
        else if (fv.sameMidpoint)
            followWith(FixedPointValues { fv }, first, i, last, k.maxSweepStep, forward, c, chunk);
        else if (!followed)
            followWith(ArrayValues { fv, setup }, first, i, last, k.maxSweepStep, forward, c, chunk);
    }
    InputRamp* const live[3] = { &ramps.freq, &ramps.clip, &ramps.skew };
    for (int r = 0; r < 3; ++r) {
        if (i == stop)
            *live[r] = copies[r];
        else
            for (int j = first; j < i; ++j)
                rampStep(*live[r], j);
    }
    return i;
}

} // namespace
