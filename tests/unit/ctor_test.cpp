// Construction through the built library: the minimum sweep (kept, capped, or drawn once
// from the owning graph's generator), the constants derived from it, the direction of
// the first frequency, and a record that the host hands over full of garbage (0xa5).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "Host.h"
#include "TrueCosine.h"

namespace {

using host::InRate;
using host::TestUnit;
using host::UnitConfig;

const double kPi = std::acos(-1.0);
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

bool sameGenerator(const RGen& a, const RGen& b) { return a.s1 == b.s1 && a.s2 == b.s2 && a.s3 == b.s3; }

unsigned char byteOf(const bool& b) {
    unsigned char c;
    std::memcpy(&c, &b, 1);
    return c;
}

void setInputs(TestUnit& u, float freq, float clip, float skew, float minSweep, float initPhase = 0.f) {
    u.set(0, freq);
    u.set(1, clip);
    u.set(2, skew);
    u.set(3, 0.f);
    u.set(4, minSweep);
    u.set(5, initPhase);
}

// ---------------------------------------------------------------------------------------
// minSweep

enum class Choice { Draw, Kept, Hundred };

struct MinSweepCase {
    float input;
    Choice choice;
};

const MinSweepCase kMinSweepCases[] = {
    { 3.9f, Choice::Draw },  { 4.f, Choice::Kept },     { 4.5f, Choice::Kept },   { 99.f, Choice::Kept },
    { 57.25f, Choice::Kept }, { 99.5f, Choice::Hundred }, { 150.f, Choice::Hundred }, { kInf, Choice::Hundred },
    { 0.f, Choice::Draw },   { -0.f, Choice::Draw },    { -5.f, Choice::Draw },   { -kInf, Choice::Draw },
    { kNaN, Choice::Hundred }, // as limit takes NaN: not below 4, so above 99
};

struct Rate {
    InRate rate;
    const char* name;
};
void PrintTo(const Rate& r, std::ostream* os) { *os << r.name; }

class MinSweep : public ::testing::TestWithParam<Rate> {};

TEST_P(MinSweep, KeptCappedOrDrawnOnce) {
    for (const MinSweepCase& c : kMinSweepCases) {
        SCOPED_TRACE("minSweep input " + std::to_string(c.input));
        UnitConfig config;
        config.rates[4] = GetParam().rate;
        TestUnit u(config);
        setInputs(u, 440.f, 0.f, 0.f, c.input);
        const RGen before = u.rgen(); // the draw the constructor will make, if it makes one
        u.construct();
        const double m = u.state()->minSweep;
        switch (c.choice) {
        case Choice::Draw: {
            RGen predicted = before;
            const double r = predicted.drand();
            EXPECT_EQ(m, r * 5.0 + 5.0);
            EXPECT_GE(m, 5.0);
            EXPECT_LT(m, 10.0);
            EXPECT_TRUE(sameGenerator(u.rgen(), predicted)) << "exactly one draw";
            break;
        }
        case Choice::Kept:
            EXPECT_EQ(m, static_cast<double>(c.input));
            EXPECT_TRUE(sameGenerator(u.rgen(), before)) << "no draw";
            break;
        case Choice::Hundred:
            EXPECT_EQ(m, 100.0);
            EXPECT_TRUE(sameGenerator(u.rgen(), before)) << "no draw";
            EXPECT_EQ(u.state()->sineFreq, 240.0);
            EXPECT_EQ(u.state()->maxSweepStep, 0.01);
            EXPECT_EQ(u.state()->syncStep, 1.0 / std::log(100.0));
            break;
        }
        EXPECT_TRUE(u.guardsIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(AnyRate, MinSweep,
                         ::testing::Values(Rate { InRate::Scalar, "Scalar" }, Rate { InRate::Control, "Control" },
                                           Rate { InRate::Audio, "Audio" }),
                         [](const ::testing::TestParamInfo<Rate>& info) { return std::string(info.param.name); });

// Different seeds draw different values, each predicted from the generator's copy.
TEST(MinSweepDraw, FollowsTheGraphsGenerator) {
    double previous = -1.0;
    for (uint32 seed : { 1u, 2u, 77u, 123456u, 4000000000u }) {
        UnitConfig config;
        config.seed = seed;
        TestUnit u(config);
        setInputs(u, 440.f, 0.f, 0.f, 1.f);
        RGen predicted = u.rgen();
        u.construct();
        EXPECT_EQ(u.state()->minSweep, predicted.drand() * 5.0 + 5.0) << "seed " << seed;
        EXPECT_NE(u.state()->minSweep, previous);
        previous = u.state()->minSweep;
    }
}

TEST(MinSweepDraw, DrawOfZeroGivesFive) {
    TestUnit u(UnitConfig {});
    setInputs(u, 440.f, 0.f, 0.f, 3.9f);
    u.rgen().s1 = u.rgen().s2 = u.rgen().s3 = 0; // a state whose every draw is 0
    RGen check = u.rgen();
    ASSERT_EQ(check.drand(), 0.0);
    u.construct();
    EXPECT_EQ(u.state()->minSweep, 5.0);
}

TEST(MinSweepDraw, LargestDrawStaysBelowTen) {
    TestUnit u(UnitConfig {});
    setInputs(u, 440.f, 0.f, 0.f, 2.f);
    // A generator state whose next 32 random bits are all ones (found by solving the
    // generator's linear recurrence), so that the draw is 1 - 2^-32.
    u.rgen().s1 = 0xfffbeu;
    u.rgen().s2 = 0x4000u;
    u.rgen().s3 = 0u;
    RGen check = u.rgen();
    ASSERT_EQ(check.drand(), 1.0 - std::ldexp(1.0, -32));
    u.construct();
    EXPECT_LT(u.state()->minSweep, 10.0);
    EXPECT_GT(u.state()->minSweep, 10.0 - 1e-8);
}

// ---------------------------------------------------------------------------------------
// Derived constants

TEST(Constants, At48kWithMinSweep10) {
    TestUnit u(UnitConfig {});
    setInputs(u, 440.f, 0.f, 0.f, 10.f);
    u.construct();
    const Zelvor* z = u.state();
    EXPECT_EQ(z->minSweep, 10.0);
    EXPECT_EQ(z->phasePerHz, 1.0 / 24000.0);
    EXPECT_EQ(z->sineFreq, 2400.0);
    EXPECT_EQ(z->maxSweepStep, 0.1);
    EXPECT_DOUBLE_EQ(z->syncStep, 1.0 / std::log(10.0));
    EXPECT_NEAR(z->syncStep, 0.434, 5e-4);
    EXPECT_DOUBLE_EQ(z->syncFreq, 16000.0 / std::log(10.0));
    EXPECT_NEAR(z->syncFreq, 6948.7, 0.05);
}

// The worked table at 48 kHz, to the places it gives.
TEST(Constants, TableAt48k) {
    struct Row {
        float minSweep;
        double sineFreq, syncStep, syncFreq;
    };
    const Row rows[] = {
        { 4.f, 6000.0, 0.7213, 11541.56 },
        { 5.f, 4800.0, 0.6213, 9941.36 },
        { 10.f, 2400.0, 0.4343, 6948.71 },
        { 100.f, 240.0, 0.2171, 3474.36 },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("minSweep " + std::to_string(r.minSweep));
        TestUnit u(UnitConfig {});
        setInputs(u, 440.f, 0.f, 0.f, r.minSweep);
        u.construct();
        EXPECT_EQ(u.state()->sineFreq, r.sineFreq);
        EXPECT_EQ(u.state()->maxSweepStep, 1.0 / r.minSweep);
        EXPECT_NEAR(u.state()->syncStep, r.syncStep, 5e-5);
        EXPECT_NEAR(u.state()->syncFreq, r.syncFreq, 5e-3);
    }
}

// The constants follow the unit's own sample rate.
TEST(Constants, FollowTheSampleRate) {
    for (double sr : { 44100.0, 96000.0, 1000.0 }) {
        UnitConfig config;
        config.sampleRate = sr;
        TestUnit u(config);
        setInputs(u, 100.f, 0.f, 0.f, 8.f);
        u.construct();
        EXPECT_EQ(u.state()->phasePerHz, 2.0 / sr);
        EXPECT_EQ(u.state()->sineFreq, sr / 16.0);
        EXPECT_EQ(u.state()->maxSweepStep, 0.125);
        EXPECT_DOUBLE_EQ(u.state()->syncFreq, sr / (3.0 * std::log(8.0)));
    }
}

// ---------------------------------------------------------------------------------------
// Direction of the first frequency

TEST(FirstFrequency, SetsWasNegativeOnlyBelowZero) {
    struct Case {
        float freq;
        bool negative;
    };
    const Case cases[] = { { -440.f, true }, { -1.f, true }, { 0.f, false }, { -0.f, false }, { kNaN, false },
                           { 440.f, false } };
    for (InRate rate : { InRate::Control, InRate::Audio }) {
        for (const Case& c : cases) {
            SCOPED_TRACE("freq " + std::to_string(c.freq) + (rate == InRate::Audio ? " audio" : " control"));
            UnitConfig config;
            config.rates[0] = rate;
            TestUnit u(config);
            setInputs(u, c.freq, 0.f, 0.f, 10.f);
            u.construct();
            EXPECT_EQ(byteOf(u.state()->wasNegative), c.negative ? 1 : 0);
            // A wrong start direction would mirror the first sample into the high hold
            // (sweep 2); a right one runs the falling sweep from its top.
            EXPECT_EQ(u.constructorOutput(), 1.f);
            EXPECT_GE(u.state()->sweep, 0.0);
            EXPECT_LT(u.state()->sweep, 1.0);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Every field, from a record of garbage

TEST(Construction, SetsEveryField) {
    for (bool syncAudio : { false, true }) {
        SCOPED_TRACE(syncAudio ? "sync at audio rate" : "sync at control rate");
        UnitConfig config;
        config.rates[0] = InRate::Control;
        config.rates[1] = InRate::Scalar;
        config.rates[2] = InRate::Audio;
        config.rates[3] = syncAudio ? InRate::Audio : InRate::Control;
        TestUnit u(config);
        setInputs(u, 440.f, 0.25f, 0.f, 10.f);
        for (int i = 0; i < config.capacity; ++i)
            u.in(2)[i] = 0.f;
        {
            // the host's record really is garbage before the constructor
            const unsigned char* raw = reinterpret_cast<const unsigned char*>(u.state()) + sizeof(Unit);
            ASSERT_EQ(raw[0], 0xa5);
        }
        u.construct();
        const Zelvor* z = u.state();

        EXPECT_EQ(z->freqRamp.buffer, nullptr);
        EXPECT_EQ(z->freqRamp.value, 440.0);
        EXPECT_EQ(z->freqRamp.target, 440.0);
        EXPECT_EQ(z->freqRamp.step, 0.0);
        EXPECT_EQ(z->clipRamp.buffer, nullptr);
        EXPECT_EQ(z->clipRamp.value, 0.25);
        EXPECT_EQ(z->clipRamp.target, 0.25);
        EXPECT_EQ(z->clipRamp.step, 0.0);
        EXPECT_EQ(z->skewRamp.buffer, u.in(2));
        EXPECT_EQ(z->skewRamp.value, 0.0);
        EXPECT_EQ(z->skewRamp.target, 0.0) << "buffer mode keeps target at 0";
        EXPECT_EQ(z->skewRamp.step, 0.0) << "buffer mode keeps step at 0";

        EXPECT_EQ(byteOf(z->syncAudio), syncAudio ? 1 : 0);
        EXPECT_EQ(byteOf(z->wasNegative), 0);
        EXPECT_EQ(z->syncAngle, 0.0);
        EXPECT_EQ(z->syncAngleStep, 0.0);
        EXPECT_EQ(z->minSweep, 10.0);
        EXPECT_EQ(z->phasePerHz, 1.0 / 24000.0);
        EXPECT_EQ(z->sineFreq, 2400.0);
        EXPECT_EQ(z->maxSweepStep, 0.1);
        EXPECT_DOUBLE_EQ(z->syncFreq, 16000.0 / std::log(10.0));
        EXPECT_DOUBLE_EQ(z->syncStep, 1.0 / std::log(10.0));

        // From phase 0 and sweep 0, one sample of the falling sweep (midpoint 1, width 0.75).
        const double incr = 440.0 * (1.0 / 24000.0);
        EXPECT_DOUBLE_EQ(z->phase, incr);
        EXPECT_DOUBLE_EQ(z->sweep, incr / 0.75);
        EXPECT_EQ(u.constructorOutput(), 1.f);
        EXPECT_NE(u.unit()->mCalcFunc, nullptr);
        EXPECT_TRUE(u.guardsIntact()) << "the constructor's call writes one sample";

        // the installed function carries on from there
        u.run(4);
        EXPECT_TRUE(u.guardsIntact());
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(u.out()[i], static_cast<float>(host::trueCos(kPi * (i + 1) * incr / 0.75)));
    }
}

// initPhase zero of either sign starts at the top of the falling sweep.
TEST(Construction, InitPhaseZeroStartsTheCycle) {
    for (float initPhase : { 0.f, -0.f }) {
        for (InRate rate : { InRate::Scalar, InRate::Control, InRate::Audio }) {
            UnitConfig config;
            config.rates[5] = rate;
            TestUnit u(config);
            setInputs(u, 1200.f, 0.5f, 0.f, 10.f, initPhase);
            u.construct();
            // one sample: phase 0 + incr; sweep 0 + incr / (midpoint 1 * sweepShare 0.5),
            // with the width at least minWidth = incr * 10
            const double incr = 1200.0 * (1.0 / 24000.0);
            EXPECT_DOUBLE_EQ(u.state()->phase, incr);
            EXPECT_DOUBLE_EQ(u.state()->sweep, incr / 0.5);
            EXPECT_EQ(u.constructorOutput(), 1.f);
        }
    }
}

// A first frequency that is not a number, or infinite, leaves no position that is not a
// number: whatever initPhase asks for, the cycle starts at its beginning, and the
// constructor's sample (its frequency as bad) restarts it there again.
TEST(Construction, NonFiniteFirstFrequencyStartsTheCycle) {
    for (float freq : { kNaN, kInf, -kInf }) {
        for (InRate rate : { InRate::Control, InRate::Audio }) {
            for (float initPhase : { 0.f, 0.3f, 0.75f, 1.25f, 1.9f, kNaN }) {
                SCOPED_TRACE("freq " + std::to_string(freq) + ", initPhase " + std::to_string(initPhase)
                             + (rate == InRate::Audio ? ", audio rate" : ", control rate"));
                UnitConfig config;
                config.rates[0] = rate;
                TestUnit u(config);
                setInputs(u, freq, 0.4f, 0.3f, 10.f, initPhase);
                u.construct();
                EXPECT_EQ(u.constructorOutput(), 1.f);
                EXPECT_EQ(u.state()->phase, 0.0);
                EXPECT_EQ(u.state()->sweep, 0.0);
            }
        }
    }
}

// The constructor's one-sample call makes the first output and advances by one sample: the
// host's first block continues where a unit run as one longer block would be.
TEST(Construction, FirstBlockContinuesTheConstructorsSample) {
    UnitConfig config;
    config.rates[0] = InRate::Audio;
    TestUnit a(config), b(config);
    for (TestUnit* u : { &a, &b })
        setInputs(*u, 700.f, 0.3f, -0.2f, 6.f);
    a.construct();
    b.construct();
    // b: rewind to the start and run 65 samples as one block
    b.state()->phase = 0.0;
    b.state()->sweep = 0.0;
    b.run(65);
    a.run(64);
    EXPECT_EQ(host::bits(a.constructorOutput()), host::bits(b.out()[0]));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(host::bits(a.out()[i]), host::bits(b.out()[i + 1])) << "sample " << i;
    EXPECT_EQ(a.state()->phase, b.state()->phase);
    EXPECT_EQ(a.state()->sweep, b.state()->sweep);
}

} // namespace
