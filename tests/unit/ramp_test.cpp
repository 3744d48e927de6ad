// The input ramps: how freq, clip and skew reach each sample. Checked on rampBlock and
// rampStep directly, then through the built library, where every ramped value shows in
// the falling sweep's advance and the ramp's final state shows in the record.
//
// Library cases run at a sample rate of 2048 Hz, where the phase advance per Hz is 2^-10:
// with clip and skew in the falling sweep (midpoint = 1 - skew, sweepShare = 1 - clip) the
// sweep advances by freq * 2^-10 / ((1 - skew) * (1 - clip)) per sample, and the output is
// cos(pi * sweep). A wrong per-sample value moves every later output.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "Host.h"
#include "TrueCosine.h"

namespace {

using host::InRate;
using host::TestUnit;
using host::UnitConfig;

const double kPi = std::acos(-1.0);
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------------------
// rampBlock / rampStep in ramp mode

// What rampBlock leaves before the first sample.
enum class AtBlock {
    Moving,  // value still the old one, step (to - from) / n
    AtRest,  // nothing to do: step 0
    Snapped, // the step reached the target, or was not a finite number: value = to, step 0
};

struct RampCase {
    const char* what;
    double from;  // the ramp's value before the block
    float to;     // the block's control value
    int n;
    AtBlock atBlock;
    std::vector<double> expected; // the value of every sample; NaN where NaN is expected
};

const RampCase kRampCases[] = {
    { "1 to 2 in blocks of 4", 1.0, 2.f, 4, AtBlock::Moving, { 1.25, 1.5, 2.0, 2.0 } },
    { "1 to 2 in blocks of 2", 1.0, 2.f, 2, AtBlock::Moving, { 2.0, 2.0 } },
    { "1 to 2 in blocks of 1", 1.0, 2.f, 1, AtBlock::Snapped, { 2.0 } },
    { "2 to 1 in blocks of 4", 2.0, 1.f, 4, AtBlock::Moving, { 1.75, 1.5, 1.0, 1.0 } },
    { "0 to 0.5 in blocks of 4", 0.0, 0.5f, 4, AtBlock::Moving, { 0.125, 0.25, 0.5, 0.5 } },
    { "unchanged", 3.0, 3.f, 4, AtBlock::AtRest, { 3.0, 3.0, 3.0, 3.0 } },
    { "finite to +inf snaps", 1.0, INFINITY, 4, AtBlock::Snapped, { kInf, kInf, kInf, kInf } },
    { "+inf to -inf snaps", kInf, -INFINITY, 4, AtBlock::Snapped, { -kInf, -kInf, -kInf, -kInf } },
    { "-inf to finite snaps", -kInf, 1.f, 4, AtBlock::Snapped, { 1.0, 1.0, 1.0, 1.0 } },
    { "the same infinity twice stays that infinity", kInf, INFINITY, 4, AtBlock::Snapped, { kInf, kInf, kInf, kInf } },
    { "NaN target: the ramp jumps to it", 1.0, NAN, 4, AtBlock::Snapped, { kNaN, kNaN, kNaN, kNaN } },
    { "NaN value jumps to the next target", kNaN, 1.f, 4, AtBlock::Snapped, { 1.0, 1.0, 1.0, 1.0 } },
    { "NaN value jumps in a block of 1", kNaN, -2.f, 1, AtBlock::Snapped, { -2.0 } },
    { "empty block, unchanged value: (1 / 0) * 0 is NaN, so it jumps", 3.0, 3.f, 0, AtBlock::Snapped, {} },
    { "empty block, new value: an infinite step jumps", 3.0, 5.f, 0, AtBlock::Snapped, {} },
};

TEST(RampHeader, ValuesPerSample) {
    for (const RampCase& c : kRampCases) {
        SCOPED_TRACE(c.what);
        InputRamp ramp { nullptr, 0.0, c.from, 0.0 };
        const float in[1] = { c.to };
        rampBlock(ramp, in, c.n);
        EXPECT_EQ(host::bits(ramp.target), host::bits(static_cast<double>(c.to)));
        switch (c.atBlock) {
        case AtBlock::Moving:
            EXPECT_EQ(ramp.value, c.from);
            EXPECT_EQ(ramp.step, (1.0 / c.n) * (static_cast<double>(c.to) - c.from));
            break;
        case AtBlock::AtRest:
            EXPECT_EQ(ramp.value, c.from);
            EXPECT_EQ(host::bits(ramp.step), host::bits(0.0));
            break;
        case AtBlock::Snapped:
            EXPECT_EQ(host::bits(ramp.value), host::bits(static_cast<double>(c.to)));
            EXPECT_EQ(host::bits(ramp.step), host::bits(0.0));
            break;
        }
        for (int i = 0; i < c.n; ++i) {
            const double v = rampStep(ramp, i);
            if (std::isnan(c.expected[i])) {
                EXPECT_TRUE(std::isnan(v)) << "sample " << i << " gave " << v;
                EXPECT_TRUE(std::isnan(ramp.value));
            } else {
                EXPECT_EQ(v, c.expected[i]) << "sample " << i;
                EXPECT_EQ(ramp.value, v) << "sample " << i;
            }
        }
        EXPECT_EQ(host::bits(ramp.value), host::bits(static_cast<double>(c.to)));
        EXPECT_EQ(host::bits(ramp.step), host::bits(0.0)) << "at rest after the block";
    }
}

// A NaN control value lasts its own block: the next block's value is taken at once, and
// from then on the ramp moves exactly as one that never saw the NaN.
TEST(RampHeader, NaNLastsOneBlock) {
    const float values[] = { 1.f, 0.f, -5.f, INFINITY, -INFINITY };
    for (float x : values) {
        for (int n : { 1, 4 }) {
            SCOPED_TRACE("then " + std::to_string(x) + ", blocks of " + std::to_string(n));
            InputRamp ramp { nullptr, 0.0, 1.0, 0.0 };
            const float nan[1] = { NAN };
            rampBlock(ramp, nan, n);
            for (int i = 0; i < n; ++i)
                EXPECT_TRUE(std::isnan(rampStep(ramp, i)));
            const float in[1] = { x };
            rampBlock(ramp, in, n);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(rampStep(ramp, i), static_cast<double>(x)) << "sample " << i;
            // then on to 2, as a ramp that has held x all along
            InputRamp twin { nullptr, 0.0, static_cast<double>(x), 0.0 };
            const float two[1] = { 2.f };
            rampBlock(ramp, two, n);
            rampBlock(twin, two, n);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(host::bits(rampStep(ramp, i)), host::bits(rampStep(twin, i))) << "sample " << i;
        }
    }
}

// Whatever the values, every block lands exactly on its target by its last sample, at
// the next-to-last sample or the last, moving toward the target in equal steps before.
TEST(RampHeader, LandsOnTheTargetByTheLastSample) {
    int checked = 0;
    for (int a = -7; a <= 7; ++a) {
        for (int b = -7; b <= 7; ++b) {
            for (int n : { 2, 3, 4, 7, 16, 64, 1000 }) {
                const double from = a * 0.37 + 0.011 * b;
                const float to = static_cast<float>(b * 1.9 - 0.3 * a);
                InputRamp ramp { nullptr, 0.0, from, 0.0 };
                const float in[1] = { to };
                rampBlock(ramp, in, n);
                if (from == static_cast<double>(to))
                    continue;
                const double s = (static_cast<double>(to) - from) / n;
                int landed = -1;
                for (int i = 0; i < n; ++i) {
                    const double v = rampStep(ramp, i);
                    if (landed < 0 && v == static_cast<double>(to))
                        landed = i;
                    if (landed < 0) {
                        EXPECT_NEAR(v, from + (i + 1) * s, 1e-9 * (1.0 + std::fabs(from) + std::fabs(to)));
                    } else {
                        EXPECT_EQ(v, static_cast<double>(to)) << "after landing, sample " << i;
                    }
                }
                EXPECT_TRUE(landed == n - 2 || landed == n - 1)
                    << from << " to " << to << " in " << n << " landed at " << landed;
                EXPECT_EQ(ramp.step, 0.0);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

// The step is the reciprocal of the block's length times the distance: two roundings,
// which for lengths that are not powers of two can land one place away from the
// distance divided by the length. Each step below was worked out that way (1/n to the
// nearest double, times the distance to the float target, to the nearest double) and
// is one place away from the quotient, so the two forms cannot both pass.
TEST(RampHeader, StepIsTheReciprocalTimesTheDistance) {
    struct Case {
        double from;
        float to;
        int n;
        double step; // (1.0 / n) * (to - from)
    };
    const Case cases[] = {
        { 0.0, 0.3f, 3, 0x1.99999aaaaaaaap-4 },   // the quotient ends ...aab
        { 0.0, 0.3f, 6, 0x1.99999aaaaaaaap-5 },   // ...aab
        { 0.0, 0.3f, 7, 0x1.5f15f24924924p-5 },   // ...925
        { 0.0, 0.1f, 7, 0x1.d41d424924924p-7 },   // ...925
        { 0.2, 0.5f, 7, 0x1.5f15f15f15f15p-5 },   // ...f16
        { 0.0, 0.7f, 100, 0x1.cac0828f5c290p-8 }, // ...28f
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " in blocks of " + std::to_string(c.n));
        const double distance = static_cast<double>(c.to) - c.from;
        ASSERT_NE(c.step, distance / c.n) << "the case must tell the two forms apart";
        InputRamp ramp { nullptr, 0.0, c.from, 0.0 };
        const float in[1] = { c.to };
        rampBlock(ramp, in, c.n);
        EXPECT_EQ(host::bits(ramp.step), host::bits(c.step));
        EXPECT_EQ(rampStep(ramp, 0), c.from + c.step) << "the first sample is one step on";
    }
}

TEST(RampHeader, BufferModeReadsEverySample) {
    const float first[4] = { 9.f, 9.f, 9.f, 9.f };
    const float block[4] = { 0.5f, -3.f, NAN, 1e30f };
    InputRamp ramp { first, 0.0, 0.0, 0.0 };
    rampBlock(ramp, block, 4);
    EXPECT_EQ(ramp.buffer, block);
    for (int i = 0; i < 4; ++i) {
        const double v = rampStep(ramp, i);
        EXPECT_EQ(host::bits(v), host::bits(static_cast<double>(block[i])));
        EXPECT_EQ(host::bits(ramp.value), host::bits(v));
        EXPECT_EQ(ramp.target, 0.0);
        EXPECT_EQ(ramp.step, 0.0);
    }
}

// ---------------------------------------------------------------------------------------
// Through the library

constexpr double kSampleRate = 2048.0;
const double kPhasePerHz = std::ldexp(1.0, -10);

// The falling sweep's advance for one sample's input values.
double advance(double freq, double clip, double skew) {
    return (freq * kPhasePerHz) / ((1.0 - skew) * (1.0 - clip));
}

const char* const kInputName[3] = { "freq", "clip", "skew" };
const float kRest[3] = { 1.f, 0.f, 0.f }; // the other inputs' steady values

UnitConfig rampConfig(int k, InRate rate) {
    UnitConfig config;
    config.sampleRate = kSampleRate;
    for (int j = 0; j < 3; ++j)
        config.rates[j] = InRate::Control;
    config.rates[k] = rate;
    return config;
}

void setUp(TestUnit& u, int k, float value) {
    for (int j = 0; j < 3; ++j)
        u.set(j, j == k ? value : kRest[j]);
    u.set(4, 10.f);
    u.set(5, 0.f);
}

// Runs one block and checks each output against cos(pi * sweep), the sweep advancing
// from where the record has it by the given per-sample values of input k.
void expectBlock(TestUnit& u, int k, const std::vector<double>& values) {
    const int n = static_cast<int>(values.size());
    double sweep = u.state()->sweep;
    u.run(n);
    ASSERT_TRUE(u.guardsIntact());
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(u.out()[i], static_cast<float>(host::trueCos(kPi * sweep))) << kInputName[k] << " sample " << i;
        double in[3] = { kRest[0], kRest[1], kRest[2] };
        in[k] = values[i];
        sweep += advance(in[0], in[1], in[2]);
    }
    EXPECT_EQ(u.state()->sweep, sweep) << kInputName[k] << ": the sweep after the block";
}

InputRamp& rampOf(TestUnit& u, int k) {
    InputRamp* ramps[3] = { &u.state()->freqRamp, &u.state()->clipRamp, &u.state()->skewRamp };
    return *ramps[k];
}

struct LibraryRampCase {
    int input;
    float from, to;
    int n;
    std::vector<double> expected;
};

const LibraryRampCase kLibraryRampCases[] = {
    { 0, 1.f, 2.f, 4, { 1.25, 1.5, 2.0, 2.0 } },
    { 0, 1.f, 2.f, 2, { 2.0, 2.0 } },
    { 0, 1.f, 2.f, 1, { 2.0 } },
    { 0, 2.f, 1.f, 8, { 1.875, 1.75, 1.625, 1.5, 1.375, 1.25, 1.0, 1.0 } },
    // blocks that are not powers of two, where the step (1/n) * distance is one place
    // away from the quotient distance / n: each value the one before plus the step,
    // rounded, until the landing
    { 0, 1.f, 2.2f, 7, { 0x1.2be2be4924924p+0, 0x1.57c57c9249248p+0, 0x1.83a83adb6db6cp+0, 0x1.af8af92492490p+0,
                         0x1.db6db76db6db4p+0, 0x1.03a83adb6db6cp+1, 0x1.19999a0000000p+1 } },
    { 0, 1.f, 2.2f, 3, { 0x1.666666aaaaaaap+0, 0x1.cccccd5555554p+0, 0x1.19999a0000000p+1 } },
    { 0, 0.5f, 1.7f, 7, { 0x1.57c57c9249249p-1, 0x1.af8af92492492p-1, 0x1.03a83adb6db6ep+0, 0x1.2f8af92492492p+0,
                          0x1.5b6db76db6db6p+0, 0x1.875075b6db6dap+0, 0x1.b333340000000p+0 } },
    { 1, 0.f, 0.5f, 4, { 0.125, 0.25, 0.5, 0.5 } },
    { 1, 0.5f, 0.f, 2, { 0.0, 0.0 } },
    { 2, 0.f, 0.5f, 4, { 0.125, 0.25, 0.5, 0.5 } },
    { 2, 0.f, -0.5f, 4, { -0.125, -0.25, -0.5, -0.5 } },
};

struct Rate {
    InRate rate;
    const char* name;
};
void PrintTo(const Rate& r, std::ostream* os) { *os << r.name; }

class LibraryRamp : public ::testing::TestWithParam<Rate> {};

// A control value that changes between blocks is ramped across the next block, lands on
// the new value, rests there, and the following blocks use it unchanged with step 0.
TEST_P(LibraryRamp, ControlValueStepsBetweenBlocks) {
    for (const LibraryRampCase& c : kLibraryRampCases) {
        SCOPED_TRACE(std::string(kInputName[c.input]) + " " + std::to_string(c.from) + " to "
                     + std::to_string(c.to) + " in blocks of " + std::to_string(c.n));
        TestUnit u(rampConfig(c.input, GetParam().rate));
        setUp(u, c.input, c.from);
        u.construct();
        // the constructor's sample used the first value
        double in[3] = { kRest[0], kRest[1], kRest[2] };
        in[c.input] = c.from;
        EXPECT_EQ(u.state()->sweep, advance(in[0], in[1], in[2]));
        EXPECT_EQ(rampOf(u, c.input).step, 0.0);

        u.set(c.input, c.to);
        expectBlock(u, c.input, c.expected);
        const InputRamp& r = rampOf(u, c.input);
        EXPECT_EQ(r.buffer, nullptr);
        EXPECT_EQ(r.value, static_cast<double>(c.to));
        EXPECT_EQ(r.target, static_cast<double>(c.to));
        EXPECT_EQ(r.step, 0.0);

        // unchanged from here on: at rest, every sample uses the value
        for (int block = 0; block < 3; ++block) {
            expectBlock(u, c.input, std::vector<double>(c.n, c.to));
            EXPECT_EQ(rampOf(u, c.input).step, 0.0);
            EXPECT_EQ(rampOf(u, c.input).value, static_cast<double>(c.to));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ControlAndScalar, LibraryRamp,
                         ::testing::Values(Rate { InRate::Control, "Control" }, Rate { InRate::Scalar, "Scalar" }),
                         [](const ::testing::TestParamInfo<Rate>& info) { return std::string(info.param.name); });

// An audio-rate input is used sample for sample, with no smoothing; its ramp keeps only
// the last sample read.
TEST(LibraryRampAudio, UsedSampleForSample) {
    const std::vector<double> samples[3] = {
        { 1.0, 4.0, 2.0, 8.0, 0.5, 3.0 },
        { 0.0, 0.5, 0.25, 0.75, 0.0, 0.5 },
        { 0.0, 0.5, -0.5, 0.25, -0.75, 0.5 },
    };
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(kInputName[k]);
        TestUnit u(rampConfig(k, InRate::Audio));
        setUp(u, k, static_cast<float>(samples[k][0]));
        u.construct();
        for (int block = 0; block < 3; ++block) {
            for (size_t i = 0; i < samples[k].size(); ++i)
                u.in(k)[i] = static_cast<float>(samples[k][(i + block) % samples[k].size()]);
            std::vector<double> values;
            for (size_t i = 0; i < samples[k].size(); ++i)
                values.push_back(u.in(k)[i]);
            expectBlock(u, k, values);
            const InputRamp& r = rampOf(u, k);
            EXPECT_EQ(r.buffer, u.in(k));
            EXPECT_EQ(r.value, values.back());
            EXPECT_EQ(r.target, 0.0);
            EXPECT_EQ(r.step, 0.0);
        }
    }
}

// Infinite and NaN control values, as the record shows them: an infinite step snaps at the
// block start, the same infinity read twice turns NaN, and NaN never leaves.
TEST(LibraryRampBadValues, InfinityAndNaN) {
    struct Case {
        const char* what;
        float atConstruction;
        std::vector<float> blocks; // the control value of each following block
        std::vector<double> value; // the ramp's value after each block (NaN: NaN)
        std::vector<double> step;  // its step after each block
    };
    const Case cases[] = {
        { "finite to +inf snaps", 0.f, { INFINITY }, { kInf }, { 0.0 } },
        { "finite to -inf snaps", 0.f, { -INFINITY }, { -kInf }, { 0.0 } },
        { "the same infinity for two blocks stays it", 0.f, { INFINITY, INFINITY, 0.5f }, { kInf, kInf, 0.5 }, { 0.0, 0.0, 0.0 } },
        { "opposite infinities snap", 0.f, { -INFINITY, INFINITY, -INFINITY }, { -kInf, kInf, -kInf }, { 0.0, 0.0, 0.0 } },
        { "infinite at construction", INFINITY, { INFINITY, 0.5f }, { kInf, 0.5 }, { 0.0, 0.0 } },
        { "NaN lasts one block", 0.f, { NAN, 0.5f, 0.25f }, { kNaN, 0.5, 0.25 }, { 0.0, 0.0, 0.0 } },
        { "NaN at construction", NAN, { 0.f }, { 0.0 }, { 0.0 } },
    };
    for (const Case& c : cases) {
        for (int n : { 1, 4 }) {
            SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(n));
            TestUnit u(rampConfig(1, InRate::Control));
            setUp(u, 1, c.atConstruction);
            u.construct();
            EXPECT_EQ(host::bits(u.state()->clipRamp.value), host::bits(static_cast<double>(c.atConstruction)))
                << "the constructor's sample keeps the first value";
            for (size_t b = 0; b < c.blocks.size(); ++b) {
                u.set(1, c.blocks[b]);
                u.run(n);
                const InputRamp& r = u.state()->clipRamp;
                EXPECT_EQ(host::bits(r.target), host::bits(static_cast<double>(c.blocks[b])));
                if (std::isnan(c.value[b]))
                    EXPECT_TRUE(std::isnan(r.value)) << "block " << b;
                else
                    EXPECT_EQ(r.value, c.value[b]) << "block " << b;
                EXPECT_EQ(r.step, c.step[b]) << "block " << b;
                for (int i = 0; i < n; ++i)
                    EXPECT_LE(std::fabs(u.out()[i]), 1.f) << "clip is limited wherever it is used";
            }
            EXPECT_TRUE(u.guardsIntact());
        }
    }
}

} // namespace
