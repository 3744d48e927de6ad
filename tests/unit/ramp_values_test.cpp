// A ramp's values for a stretch at once (plugin/RampValues.h) against rampStep sample by
// sample: every value and the ramp left behind, bit for bit. Ramps that start on the
// ends of binades (where the grid of doubles doubles or halves) or cross them either way,
// cross zero, run below the counted sizes, take steps that are ties on a binade's grid or
// too small to move, snap early, late or not at all, and targets of either zero; and
// where it says its values move one way, that each lies between the first and the last.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "RampValues.h"

namespace {

uint64_t bitsOf(double x) { return toBits(x); }

// rampStep's values for samples i .. i + m - 1 and the ramp after them, beside
// rampValues', compared; and beside those of rampValuesCounted, which may leave a stretch's
// first groups to be counted (lead.at) where it is one run.
void expectSame(InputRamp ramp, int i, int m, const char* what) {
    InputRamp stepped = ramp, counted = ramp;
    std::vector<double> want(m), got(m + kLanes, 0.0);
    for (int k = 0; k < m; ++k)
        want[k] = rampStep(stepped, i + k);
    const bool oneWay = rampValues(ramp, i, m, got.data());
    for (int k = 0; k < m; ++k)
        ASSERT_EQ(bitsOf(got[k]), bitsOf(want[k]))
            << what << ": sample " << k << " of " << m << ", " << got[k] << " against " << want[k];
    // The claim the follow stretch relies on to survey a ramp from its ends alone.
    const double lo = std::fmin(want[0], want[m - 1]), hi = std::fmax(want[0], want[m - 1]);
    for (int k = 0; oneWay && k < m; ++k)
        ASSERT_TRUE(want[k] >= lo && want[k] <= hi) << what << ": sample " << k << " lies outside the ends";
    EXPECT_EQ(bitsOf(ramp.value), bitsOf(stepped.value)) << what;
    EXPECT_EQ(bitsOf(ramp.step), bitsOf(stepped.step)) << what;
    EXPECT_EQ(bitsOf(ramp.target), bitsOf(stepped.target)) << what;
    std::vector<double> written(m + kLanes, 0.0);
    LeadingRun lead;
    EXPECT_EQ(rampValuesCounted(counted, i, m, written.data(), lead), oneWay) << what;
    // Whole groups short of the last value, the first value written all the same.
    EXPECT_EQ(lead.left % kLanes, 0) << what;
    EXPECT_TRUE(lead.left == 0 || (lead.left < m && bitsOf(written[0]) == bitsOf(want[0]))) << what;
    for (int k = 0; k < m; ++k) {
        const double value = k < lead.left ? lead.at(k) : written[k];
        ASSERT_EQ(bitsOf(value), bitsOf(want[k])) << what << ", counted: sample " << k << " of " << m;
    }
    EXPECT_EQ(bitsOf(counted.value), bitsOf(stepped.value)) << what;
    EXPECT_EQ(bitsOf(counted.step), bitsOf(stepped.step)) << what;
}

// A control-rate ramp as rampBlock leaves it, from `value` toward `target` over n.
InputRamp rampFrom(double value, double target, int n) {
    InputRamp ramp { nullptr, 0.0, value, 0.0 };
    const float in = static_cast<float>(target);
    rampBlock(ramp, &in, n);
    return ramp;
}

// A ramp with a step set directly (rampBlock's steps are distance / n; these are the
// awkward ones): a target far enough never to snap within the stretch, or the one given.
InputRamp rampWith(double value, double step, double target) { return InputRamp { nullptr, target, value, step }; }

TEST(RampValues, AtRestAndAudioRate) {
    for (double v : { 0.3, -0.0, 0.0, 440.0 })
        for (double step : { 0.0, -0.0 })
            expectSame(rampWith(v, step, v), 3, 61, "at rest");
    float samples[70];
    for (int k = 0; k < 70; ++k)
        samples[k] = k % 3 == 0 ? -0.0f : 0.25f * k - 5.f;
    InputRamp audio { samples, 0.0, 1.0, 0.0 };
    expectSame(audio, 0, 64, "audio rate");
    expectSame(audio, 5, 59, "audio rate from 5");
}

TEST(RampValues, BlocksAsRampBlockSetsThem) {
    struct Case {
        double from, to;
        const char* what;
    } cases[] = {
        { 0.3, 0.31, "within a binade" },
        { 0.2, 0.7, "up across two binade ends" },
        { 0.7, 0.2, "down across two binade ends" },
        { 0.5, 0.25, "from a binade's bottom down" },
        { 0.25, 0.5, "from a binade's bottom up" },
        { -0.3, 0.4, "across zero" },
        { 0.4, -0.3, "across zero, down" },
        { -220.0, -225.0, "negative" },
        { 1e-7, 2e-7, "below the counted sizes" },
        { 220.0, 220.0 + 1e-12, "a step too small to move" },
        { 0.0, 1.0, "from zero" },
        { 1.0, 0.0, "to zero" },
        { -1.0, -0.0, "to negative zero" },
        { 3000.0, 4000.0, "audio frequencies" },
    };
    for (const Case& c : cases)
        for (int n : { 64, 17, 4, 1 }) {
            expectSame(rampFrom(c.from, c.to, n), 0, n, c.what);
            if (n > 5)
                expectSame(rampFrom(c.from, c.to, n), 5, n - 5, c.what); // a stretch from mid-block
        }
}

TEST(RampValues, StepsOnTheGridsEdges) {
    // Steps at a place's grid: whole units, ties (where each sum rounds to even, so to a
    // different neighbour at every other sample) and the doubles either side of them,
    // half a unit alone, and steps that never move the value.
    for (double x : { 0.375, 0.5, std::nextafter(0.5, 0.0), std::nextafter(0.5, 1.0), -0.75, 0x1p-20, 0x1p-21 }) {
        const double unit = std::ldexp(1.0, std::ilogb(x) - 52);
        for (double d : { unit, 3 * unit, 0.5 * unit, 0.25 * unit, 1.5 * unit, 7.5 * unit, 1000 * unit, 1e-3 }) {
            for (double step : { d, std::nextafter(d, 0.0), std::nextafter(d, 1.0) }) {
                expectSame(rampWith(x, step, x + 1000.0), 0, 64, "up");
                expectSame(rampWith(x, -step, x - 1000.0), 0, 64, "down");
            }
        }
    }
}

TEST(RampValues, SnapsWhereverTheyFall) {
    // A target k steps and a fraction away: the value snaps at the first sample within a
    // step of it, early, late, or not in the stretch; or behind it, where it never comes.
    for (double x : { 0.3, -0.3, 0.49999, 220.0 })
        for (double step : { 0.001, -0.001, 1.0 / 3 })
            for (int k : { 0, 1, 3, 4, 5, 31, 62, 63, 64, 70 })
                for (double part : { 0.0, 0.5, 0.999 }) {
                    expectSame(rampWith(x, step, x + (k + part) * step), 0, 64, "snap");
                    expectSame(rampWith(x, step, x - (k + part) * step), 0, 64, "a target behind");
                }
}

TEST(RampValues, ManyRamps) {
    std::mt19937_64 random(18);
    std::uniform_real_distribution<double> place(-2.0, 2.0), power(-30.0, 4.0);
    for (int r = 0; r < 20000; ++r) {
        const double from = place(random) * std::exp2(std::floor(power(random)));
        double to = from + place(random) * std::exp2(std::floor(power(random)));
        if (r % 7 == 0)
            to = -from;
        const int n = 1 + static_cast<int>(random() % 64);
        expectSame(rampFrom(from, to, n), 0, n, "random");
        if (HasFatalFailure())
            return;
    }
}

} // namespace
