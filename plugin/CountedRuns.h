// Repeated sums, counted: how many additions of a fixed step keep a position below a
// limit, and where they leave it, without making them one by one. Pure functions of
// their arguments; tests/unit/counted_runs_test.cpp checks them against repeated
// addition.
//
// For x in a binade [2^e, 2^(e+1)) every double there is a multiple of u = 2^(e-52), and
// x + d rounds to x + D with D the multiple of u nearest to d, the same for every x of
// the binade, as long as the sum stays below 2^(e+1) and d is not a tie (half-way
// between two multiples of u, where the rounding goes to even and so depends on x).
// Below 2^(e+1), x + k D is then exactly what k roundings of "+ d" give.
#pragma once

#include "LoopBasics.h"

#include <math.h>

namespace {

// Runs of positions are counted only for steps up to this; with larger steps a binade
// holds too few samples for counting to cost less than stepping.
constexpr double kRunStepMax = 1.0 / 64;
// The counting of repeated sums is used only from this size on, far above the
// subnormals, where every binade has the same 53-bit grid.
constexpr double kMinCounted = 0x1p-20;
// Runs shorter than this, or starting below kMinRunPosition (where binades are a few
// samples wide), are stepped.
constexpr int kMinRun = 4;
constexpr double kMinRunPosition = 1.0 / 16;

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
    const double estimate = (limit - x) * perStep + 1.0; // the count itself, for most x
    int k = estimate < cap ? static_cast<int>(estimate) : cap;
    while (k < cap && x + k * D < limit)
        ++k;
    while (k > 0 && !(x + (k - 1) * D < limit))
        --k;
    return k;
}

// x after `count` additions of d, each rounded. Below 4 d a binade holds a few steps at
// most, which cost less made than counted.
inline double advance(double x, double d, double perStep, int count) {
    while (count > 0) {
        double top, D;
        if (x >= 4.0 * d && gridStep(x, d, top, D)) {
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

// Where counted runs of a step may start: from kMinRunPosition on, or, for a step above
// 1/128, from 1/4, as the binades below then hold fewer than 16 samples each, which cost
// no more stepped than counted.
inline double runStart(double step) { return step > 1.0 / 128 ? 1.0 / 4 : kMinRunPosition; }

// A run of positions s0, s0 + step, ... while they stay below pieceEnd and within s0's
// binade, at most `room` of them: with D their exact spacing, they are s0 + k D. Returns
// how many, or 0 where a run cannot be counted or would be too short to be worth it.
inline int sweepRun(double s0, double step, double perStep, double pieceEnd, int room, double& D) {
    double top;
    if (!(s0 >= runStart(step) && s0 < kCosPiBound) || room < kMinRun || !gridStep(s0, step, top, D))
        return 0;
    double limit = pieceEnd < top ? pieceEnd : top;
    if (kCosPiBound < limit)
        limit = kCosPiBound;
    const int count = countBelow(s0, D, limit, room, perStep);
    return count < kMinRun ? 0 : count;
}

// A first guess for the counting of steps of `step` (any value will do; a good one saves
// work), worked out when first wanted and kept in `reciprocal` (0 until then).
ZELVOR_INLINE double guessPerStep(double& reciprocal, double step) {
    if (reciprocal == 0.0)
        reciprocal = 1.0 / step;
    return reciprocal;
}

} // namespace
