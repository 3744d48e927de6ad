// The counted runs (plugin/CountedRuns.h) against what they stand for: repeated
// addition, one rounding a step. Positions at the ends of binades (where the grid of
// doubles doubles), steps that are ties on a binade's grid (half-way between two
// doubles, where each sum rounds to even and so depends on the position) or one double
// either side of a tie, steps of whole grid units, and steps too small to move.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "CountedRuns.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

uint64_t bitsOf(double x) { return toBits(x); }

// x after `count` roundings of x + d.
double repeated(double x, double d, int count) {
    for (int k = 0; k < count; ++k)
        x = x + d;
    return x;
}

// The places: just inside and just outside the ends of binades from the smallest counted
// one up to the sweeps' end, and a few in the middle of one.
std::vector<double> places() {
    std::vector<double> xs;
    for (int e = -20; e <= 2; ++e) {
        const double edge = std::ldexp(1.0, e);
        for (double x : { edge, std::nextafter(edge, 0.0), std::nextafter(edge, 10.0) })
            xs.push_back(x);
        double below = edge; // a few grid steps under the edge, where sums cross it
        for (int k = 0; k < 3; ++k)
            below = std::nextafter(below, 0.0);
        xs.push_back(below);
        xs.push_back(edge * 1.37);
    }
    return xs;
}

// The steps at x: whole units of x's grid, ties of it (an odd number of half units) and
// the doubles on either side of a tie, a half unit alone (a tie that rounds to x), a
// step below half a unit (no move), 0, and ordinary steps from the oscillator.
std::vector<double> stepsAt(double x) {
    const double top = binadeTop(x);
    const double unit = top * 0x1p-53;
    std::vector<double> ds = { 0.0, unit, 3 * unit, 1000 * unit, 0.5 * unit, 0.25 * unit, 1.0 / 218.18, 1.0 / 64,
                               1.0 / 4096, 0x1p-30 + 0x1p-53 };
    for (double tie : { 1.5 * unit, 7.5 * unit, 100.5 * unit, 0.5 * unit }) {
        ds.push_back(tie);
        ds.push_back(std::nextafter(tie, 0.0));
        ds.push_back(std::nextafter(tie, 1.0));
    }
    return ds;
}

// Whether d is a tie on x's grid: x + d lies half-way between two doubles.
bool isTie(double x, double d) {
    const double top = binadeTop(x);
    const double unit = top * 0x1p-53;
    const double r = std::fmod(d, unit);
    return r == 0.5 * unit;
}

TEST(CountedRuns, BinadeTopIsTheNextPowerOfTwo) {
    for (double x : places())
        EXPECT_EQ(binadeTop(x), std::ldexp(1.0, std::ilogb(x) + 1)) << x;
}

// Where gridStep answers yes, every position of the binade that a sum keeps inside it
// moves by exactly D; where it answers no, the step is a tie, or the position is below
// the counted sizes, or the sum leaves the binade, or the step is not a number >= 0.
TEST(CountedRuns, GridStepIsTheRoundedStepEverywhereInTheBinade) {
    long yes = 0, ties = 0;
    for (double x : places()) {
        for (double d : stepsAt(x)) {
            double top = 0, D = 0;
            const bool ok = gridStep(x, d, top, D);
            const bool leaves = !(x + d < binadeTop(x));
            const bool tie = isTie(x, d);
            ties += tie;
            EXPECT_EQ(ok, x >= kMinCounted && !leaves && !tie) << x << " + " << d;
            if (!ok)
                continue;
            ++yes;
            EXPECT_EQ(top, binadeTop(x));
            // every position of the binade from its bottom to the last one a sum keeps in
            const double bottom = top * 0.5;
            for (double y : { bottom, std::nextafter(bottom, top), x, std::nextafter(x, top), bottom * 1.5,
                              std::nextafter(top - D, 0.0), top - D })
                if (y >= bottom && y + D < top)
                    EXPECT_EQ(bitsOf(y + d), bitsOf(y + D)) << y << " + " << d << " (grid step " << D << ")";
        }
    }
    EXPECT_GT(yes, 300);
    EXPECT_GT(ties, 100);
}

TEST(CountedRuns, GridStepRefusesWhatCannotBeCounted) {
    double top, D;
    EXPECT_FALSE(gridStep(kMinCounted * 0.5, 1e-9, top, D)); // below the counted sizes
    EXPECT_FALSE(gridStep(1e-310, 1e-320, top, D));          // subnormal
    EXPECT_FALSE(gridStep(0.5, -1e-6, top, D));              // backward
    EXPECT_FALSE(gridStep(0.5, kNaN, top, D));
    EXPECT_FALSE(gridStep(kNaN, 1e-6, top, D));
    EXPECT_FALSE(gridStep(0.75, 0.25, top, D)); // lands on the binade's top
    EXPECT_FALSE(gridStep(1.5, 0x1p-53, top, D)); // half a unit of [1, 2): a tie
    EXPECT_FALSE(gridStep(1.5, 3 * 0x1p-53, top, D));
    EXPECT_TRUE(gridStep(0.75, 0x1p-53, top, D)); // the same step is exact in [1/2, 1)
    EXPECT_EQ(D, 0x1p-53);
}

// countBelow against counting the sums one by one, whatever the first guess.
TEST(CountedRuns, CountBelowCountsTheSumsBelowTheLimit) {
    std::mt19937_64 rng(7);
    long checked = 0;
    for (double x : places()) {
        if (x < kMinCounted)
            continue;
        const double top = binadeTop(x);
        for (double d : stepsAt(x)) {
            double t, D;
            if (!gridStep(x, d, t, D))
                continue;
            for (double limit : { top, x, std::nextafter(x, top), x + 5 * D, x + 5.5 * D,
                                  std::nextafter(x + 17 * D, 0.0), top - D, std::nextafter(top, 0.0) }) {
                if (!(limit <= top))
                    continue;
                for (int cap : { 0, 1, 4, 64, 1024 }) {
                    int expected = 0;
                    while (expected < cap && x + expected * D < limit)
                        ++expected;
                    const double exact = D > 0 ? 1.0 / D : 0.0;
                    for (double guess : { exact, 0.0, 2 * exact, 0.5 * exact, 1e30, kNaN,
                                          std::uniform_real_distribution<double>(0, 2 * exact)(rng) })
                        ASSERT_EQ(countBelow(x, D, limit, cap, guess), expected)
                            << x << " step " << D << " below " << limit << " cap " << cap << " guess " << guess;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 5000);
}

// advance against the additions made one by one, across binades' ends and with ties
// (which counting must step across).
TEST(CountedRuns, AdvanceIsRepeatedAddition) {
    long checked = 0;
    for (double x : places()) {
        for (double d : stepsAt(x)) {
            if (!(d > 0.0) || d > 0.01)
                continue;
            for (int count : { 0, 1, 2, 3, 17, 64, 1000, 20000 }) {
                const double perStep = 1.0 / d;
                ASSERT_EQ(bitsOf(advance(x, d, perStep, count)), bitsOf(repeated(x, d, count)))
                    << x << " + " << count << " x " << d;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 2000);
}

// stepsBelow against the sums made one by one: how many positions lie below the limit
// (at most cap), and the position after the last one.
TEST(CountedRuns, StepsBelowIsRepeatedAddition) {
    long checked = 0;
    for (double x : places()) {
        for (double d : stepsAt(x)) {
            if (d > 0.01)
                continue;
            for (double reach : { 0.0, 1.0, 10.0, 1000.0, 1e6 }) {
                const double limits[] = { x + reach * d, binadeTop(x), 2.0, std::nextafter(binadeTop(x), 0.0) };
                for (double limit : limits) {
                    for (int cap : { 1, 5, 64, 1500 }) {
                        int expected = 0;
                        double y = x;
                        while (expected < cap && y < limit) {
                            y = y + d;
                            ++expected;
                        }
                        double after = kNaN;
                        const int k = stepsBelow(x, d, d > 0 ? 1.0 / d : 0.0, limit, cap, after);
                        ASSERT_EQ(k, expected) << x << " step " << d << " below " << limit << " cap " << cap;
                        ASSERT_EQ(bitsOf(after), bitsOf(y)) << x << " step " << d << " below " << limit;
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 10000);
}

// sweepRun: its positions s0 + j D are the repeated sums; the run is as long as the
// sums stay below the piece's end, the binade and the kernel's reach, up to `room`;
// or 0 where a run may not start (too low, too short, a tie, beyond the kernel).
TEST(CountedRuns, SweepRunIsTheRepeatedSumsOfOneBinade) {
    long runs = 0, refused = 0;
    for (double s0 : places()) {
        for (double step : stepsAt(s0)) {
            for (double pieceEnd : { 1.0, 2.0 }) {
                for (int room : { 1, 3, 4, 5, 64 }) {
                    double D = kNaN;
                    const int count = sweepRun(s0, step, step > 0 ? 1.0 / step : 0.0, pieceEnd, room, D);
                    double top, grid;
                    const bool counted = s0 >= runStart(step) && s0 < kCosPiBound && room >= kMinRun
                                         && gridStep(s0, step, top, grid);
                    if (!counted) {
                        ASSERT_EQ(count, 0) << s0 << " step " << step;
                        ++refused;
                        continue;
                    }
                    double limit = std::fmin(std::fmin(pieceEnd, top), kCosPiBound);
                    int expected = 0;
                    double y = s0;
                    while (expected < room && y < limit) {
                        ASSERT_EQ(bitsOf(y), bitsOf(s0 + expected * grid));
                        y = y + step;
                        ++expected;
                    }
                    if (expected < kMinRun) {
                        ASSERT_EQ(count, 0) << s0 << " step " << step << " (a short run)";
                        ++refused;
                        continue;
                    }
                    ASSERT_EQ(count, expected) << s0 << " step " << step << " end " << pieceEnd << " room " << room;
                    ASSERT_EQ(bitsOf(D), bitsOf(grid));
                    for (int j = 0; j < count; ++j)
                        ASSERT_EQ(bitsOf(s0 + j * D), bitsOf(repeated(s0, step, j))) << s0 << " step " << step << " j " << j;
                    ++runs;
                }
            }
        }
    }
    EXPECT_GT(runs, 200);
    EXPECT_GT(refused, 200);
}

// The step sizes where runs begin: from 1/16 on, or from 1/4 for steps above 1/128.
TEST(CountedRuns, RunsStartWhereBinadesHoldEnoughSamples) {
    EXPECT_EQ(runStart(1.0 / 128), kMinRunPosition);
    EXPECT_EQ(runStart(std::nextafter(1.0 / 128, 1.0)), 0.25);
    EXPECT_EQ(runStart(1.0 / 4096), kMinRunPosition);
    double D;
    EXPECT_EQ(sweepRun(std::nextafter(kMinRunPosition, 0.0), 1e-5, 1e5, 1.0, 64, D), 0);
    EXPECT_GT(sweepRun(kMinRunPosition, 1e-5, 1e5, 1.0, 64, D), 0);
    EXPECT_EQ(sweepRun(0.2, 0.01, 100, 1.0, 64, D), 0); // below 1/4 for a step above 1/128
}

} // namespace
