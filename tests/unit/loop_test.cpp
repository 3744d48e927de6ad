// The sample loop through the built library: the four pieces and how one gives way to the
// next, overshoot past a piece, the plain cosine, changes of direction, a stopped
// oscillator, the cycle rate, a unit at control rate, short and empty blocks, bad inputs.
//
// Expected values are worked by hand or follow from the shape of a cycle, not from the
// loop itself. Where exact numbers are wanted the sample rate is a power of two, so that
// the phase advance per sample is exact: at 65536 Hz, 512 Hz advances the phase by 2^-6
// per sample and one cycle (2 in cycle units) takes 128 samples.
//
// A unit run in blocks of 1 shows every sample's phase and sweep in its record; trace()
// does that. Audio-rate inputs then take their per-sample values from buffer index 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Host.h"
#include "TrueCosine.h"

namespace {

using host::InRate;
using host::TestUnit;
using host::UnitConfig;

const double kPi = std::acos(-1.0);
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kDenormal = 1e-40f;
constexpr double kTight = 1e-12;

struct Inputs {
    double sampleRate = 48000.0;
    float freq = 440.f, clip = 0.f, skew = 0.f, minSweep = 10.f;
    InRate freqRate = InRate::Control;
    InRate clipRate = InRate::Control;
    InRate skewRate = InRate::Control;
    bool controlRateUnit = false;
};

// The exact setting: 65536 Hz, 512 Hz, minSweep 8.
Inputs exact(float clip, float skew) {
    Inputs s;
    s.sampleRate = 65536.0;
    s.freq = 512.f;
    s.minSweep = 8.f;
    s.clip = clip;
    s.skew = skew;
    return s;
}

std::unique_ptr<TestUnit> make(const Inputs& s) {
    UnitConfig c;
    c.sampleRate = s.sampleRate;
    c.controlRateUnit = s.controlRateUnit;
    c.rates[0] = s.freqRate;
    c.rates[1] = s.clipRate;
    c.rates[2] = s.skewRate;
    auto u = std::make_unique<TestUnit>(c);
    u->set(0, s.freq);
    u->set(1, s.clip);
    u->set(2, s.skew);
    u->set(3, 0.f);
    u->set(4, s.minSweep);
    u->set(5, 0.f);
    u->construct();
    return u;
}

void place(TestUnit& u, double phase, double sweep) {
    u.state()->phase = phase;
    u.state()->sweep = sweep;
}

// Outputs of `count` samples run in blocks of `block`.
std::vector<float> play(TestUnit& u, int count, int block = 64) {
    std::vector<float> out;
    while (static_cast<int>(out.size()) < count) {
        const int n = std::min(block, count - static_cast<int>(out.size()));
        u.run(n);
        out.insert(out.end(), u.out(), u.out() + n);
    }
    EXPECT_TRUE(u.guardsIntact());
    return out;
}

struct Sample {
    double phaseBefore, sweepBefore;
    float out;
    double phaseAfter, sweepAfter;
    bool wasNegative;
};

// `count` samples in blocks of 1; freqAt, when given, sets the audio-rate freq of each.
std::vector<Sample> trace(TestUnit& u, int count, const std::function<float(int)>& freqAt = nullptr) {
    std::vector<Sample> t;
    for (int i = 0; i < count; ++i) {
        if (freqAt)
            u.in(0)[0] = freqAt(i);
        Sample s;
        s.phaseBefore = u.state()->phase;
        s.sweepBefore = u.state()->sweep;
        u.run(1);
        s.out = u.out()[0];
        s.phaseAfter = u.state()->phase;
        s.sweepAfter = u.state()->sweep;
        s.wasNegative = u.state()->wasNegative;
        t.push_back(s);
    }
    EXPECT_TRUE(u.guardsIntact());
    return t;
}

bool inLowHold(const Sample& s) { return s.sweepBefore == 1.0 && s.sweepAfter == 1.0 && s.out == -1.f; }
bool inHighHold(const Sample& s) { return s.sweepBefore >= 2.0 && s.out == 1.f; }

// ---------------------------------------------------------------------------------------
// The four pieces

// clip 1: both sweeps take minSweep samples (8 here); the holds fill the rest of the
// cycle, the low hold up to midpoint = 1 - skew, the high hold up to 2.
TEST(Pieces, ClipOneSweepsTakeMinSweepSamples) {
    struct Case {
        float skew;
        int low, high; // samples of each hold per 128-sample cycle
    };
    const Case cases[] = { { 0.f, 56, 56 }, { 0.5f, 24, 88 }, { -0.5f, 88, 24 }, { 0.75f, 8, 104 } };
    for (const Case& c : cases) {
        std::vector<float> cycle;
        for (int k = 0; k < 8; ++k)
            cycle.push_back(static_cast<float>(host::trueCos(kPi * (k / 8.0))));
        cycle.insert(cycle.end(), c.low, -1.f);
        for (int k = 0; k < 8; ++k)
            cycle.push_back(static_cast<float>(host::trueCos(kPi * (1.0 + k / 8.0))));
        cycle.insert(cycle.end(), c.high, 1.f);
        ASSERT_EQ(cycle.size(), 128u);

        for (int block : { 64, 1, 384, 37 }) {
            SCOPED_TRACE("skew " + std::to_string(c.skew) + ", blocks of " + std::to_string(block));
            auto u = make(exact(1.f, c.skew));
            place(*u, 0.0, 0.0);
            const std::vector<float> out = play(*u, 3 * 128, block);
            for (int i = 0; i < 3 * 128; ++i)
                ASSERT_EQ(out[i], cycle[i % 128]) << "sample " << i;
            EXPECT_EQ(u->state()->phase, 0.0) << "three whole cycles";
            EXPECT_EQ(u->state()->sweep, 0.0);
        }
    }
}

// clip 0 and skew 0: the two sweeps fill the cycle, each 64 samples: cos(pi * phase).
TEST(Pieces, ClipZeroIsTwoHalfCosines) {
    auto u = make(exact(0.f, 0.f));
    place(*u, 0.0, 0.0);
    const std::vector<float> out = play(*u, 3 * 128);
    for (int i = 0; i < 3 * 128; ++i)
        ASSERT_EQ(out[i], static_cast<float>(host::trueCos(kPi * ((i % 128) / 64.0)))) << "sample " << i;
}

// clip 0: no sample falls in a hold, whatever the skew; each sweep passes straight into
// the next. skew 1 and -1 make one sweep as short as allowed, 1 / minSweep per sample.
TEST(Pieces, ClipZeroNoSampleInAHold) {
    for (float skew : { 0.f, 0.5f, -0.5f, 0.3f, -0.7f, 0.75f, 1.f, -1.f, 0.99f }) {
        SCOPED_TRACE("skew " + std::to_string(skew));
        auto u = make(exact(0.f, skew));
        place(*u, 0.0, 0.0);
        const std::vector<Sample> t = trace(*u, 3 * 128 + 64);
        int cycles = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            EXPECT_FALSE(inLowHold(t[i])) << "sample " << i;
            EXPECT_FALSE(inHighHold(t[i])) << "sample " << i;
            if (t[i].phaseAfter < t[i].phaseBefore - 1.0)
                ++cycles;
        }
        EXPECT_EQ(cycles, 3);
    }
}

TEST(Pieces, SkewOneFallsInMinSweepSamples) {
    auto u = make(exact(0.f, 1.f));
    place(*u, 0.0, 0.0);
    const std::vector<Sample> t = trace(*u, 128);
    // midpoint = minWidth = 8 * 2^-6 = 0.125: eight falling samples, then at once the rise
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(t[k].out, static_cast<float>(host::trueCos(kPi * (k / 8.0)))) << "sample " << k;
        EXPECT_EQ(t[k].sweepAfter, (k + 1) / 8.0);
    }
    EXPECT_EQ(t[8].sweepBefore, 1.0);
    EXPECT_EQ(t[8].phaseBefore, 0.125);
    EXPECT_GT(t[8].sweepAfter, 1.0) << "the rising sweep starts with no low hold";
    for (int k = 9; k < 127; ++k)
        EXPECT_GT(t[k].out, t[k - 1].out) << "rising through the rest of the cycle, sample " << k;
}

TEST(Pieces, SkewMinusOneRisesInMinSweepSamples) {
    auto u = make(exact(0.f, -1.f));
    place(*u, 0.0, 0.0);
    const std::vector<Sample> t = trace(*u, 3 * 128);
    int rising = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const Sample& s = t[i];
        if (s.sweepBefore > 1.0 && s.sweepBefore < 2.0 && s.sweepAfter > 1.0 && s.sweepAfter < 2.0) {
            EXPECT_NEAR(s.sweepAfter - s.sweepBefore, 0.125, kTight) << "sample " << i;
            ++rising;
        }
        EXPECT_FALSE(inHighHold(s)) << "sample " << i;
    }
    EXPECT_GE(rising, 3 * 6);
}

// The sweep decides the piece: a rising sweep whose phase has run past 2 (the shape moved
// under it) plays on to its end; its end sets the phase back onto the shape (2 - the high
// hold's width, 0.5), the high hold follows, and only then does the cycle end.
TEST(Pieces, RisingSweepPlaysOnPastPhaseTwo) {
    Inputs s;
    s.freq = 1200.f; // incr 0.05
    s.clip = 0.5f;   // rising sweep 0.5 wide: 0.1 per sample; high hold 1.5 to 2
    auto u = make(s);
    const double incr = 1200.0 * u->state()->phasePerHz;
    place(*u, 1.99, 1.5);
    const std::vector<Sample> t = trace(*u, 20);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("sample " + std::to_string(k));
        EXPECT_EQ(t[k].out, static_cast<float>(host::trueCos(kPi * t[k].sweepBefore)));
        EXPECT_NEAR(t[k].sweepAfter, 1.5 + 0.1 * (k + 1), kTight);
        EXPECT_NEAR(t[k].phaseAfter, 1.99 + incr * (k + 1), kTight);
    }
    EXPECT_EQ(t[4].sweepAfter, 2.0) << "the rising sweep ends at its fifth sample";
    EXPECT_NEAR(t[4].phaseAfter, 1.5, 1e-9);
    int end = -1;
    for (int k = 5; k < 20 && end < 0; ++k) {
        if (t[k].phaseAfter < 1.0)
            end = k;
        EXPECT_EQ(t[k].out, 1.f) << "high hold, sample " << k;
    }
    EXPECT_TRUE(end == 13 || end == 14) << "the cycle ends after the high hold's ten samples, at " << end;
}

// ---------------------------------------------------------------------------------------
// Overshoot: a sweep that ends within a sample leaves phase where the shape has it (the
// phase simply advances by incr), and goes on into the hold, or past a hold that is
// narrower than the overshoot straight into the next piece.
//
// 48 kHz, minSweep 4, 4500 Hz (incr 0.1875), clip 0.125, skew 0: midpoint 1, both sweeps
// 0.875 wide, both holds 0.125 wide.
TEST(Overshoot, IntoTheNextPiece) {
    const double width = 0.875, hold = 0.125;
    struct Case {
        const char* what;
        double sweep; // start, on the shape: phase follows from it
        bool falling;
    };
    const Case cases[] = {
        { "falling sweep into the low hold", 0.9, true },
        { "falling sweep past the low hold", 0.99, true },
        { "rising sweep into the high hold", 1.9, false },
        { "rising sweep past the high hold", 1.99, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Inputs s;
        s.minSweep = 4.f;
        s.freq = 4500.f;
        s.clip = 0.125f;
        auto u = make(s);
        const double incr = 4500.0 * u->state()->phasePerHz;
        ASSERT_NEAR(incr, 0.1875, kTight);
        const double phase = c.falling ? c.sweep * width : 1.0 + (c.sweep - 1.0) * width;
        place(*u, phase, c.sweep);
        const std::vector<Sample> t = trace(*u, 2);
        EXPECT_FLOAT_EQ(t[0].out, static_cast<float>(host::trueCos(kPi * c.sweep)));
        const double ideal = phase + incr; // where the phase lies on the shape
        const double overshoot = ideal - (c.falling ? width : 1.0 + width);
        ASSERT_GT(overshoot, 0.0);
        if (overshoot <= hold) {
            EXPECT_NEAR(t[0].phaseAfter, ideal, kTight);
            EXPECT_EQ(t[0].sweepAfter, c.falling ? 1.0 : 2.0);
            EXPECT_EQ(t[1].out, c.falling ? -1.f : 1.f) << "the next sample is in the hold";
        } else if (c.falling) {
            EXPECT_NEAR(t[0].phaseAfter, ideal, kTight);
            // on into the rising sweep, as far in as the phase is past midpoint
            EXPECT_NEAR(t[0].sweepAfter, 1.0 + (ideal - 1.0) / width, kTight);
            EXPECT_GT(t[1].out, -1.f) << "no sample in the low hold";
            EXPECT_FLOAT_EQ(t[1].out, static_cast<float>(host::trueCos(kPi * t[0].sweepAfter)));
        } else {
            // past the high hold the cycle ends in this very sample
            EXPECT_NEAR(t[0].phaseAfter, ideal - 2.0, kTight);
            EXPECT_NEAR(t[0].sweepAfter, (ideal - 2.0) / width, kTight) << "the next falling sweep, part of the way in";
            EXPECT_LT(t[1].out, 1.f) << "no sample in the high hold";
            EXPECT_FLOAT_EQ(t[1].out, static_cast<float>(host::trueCos(kPi * t[0].sweepAfter)));
        }
    }
}

// A rising sweep that starts far past midpoint, and an end of cycle far past 2, start no
// more than one sample's advance in.
TEST(Overshoot, EntriesAreLimitedToOneSample) {
    Inputs s;
    s.freq = 600.f; // incr 0.025, minWidth 0.25
    s.clip = 0.5f;  // both sweeps 0.5 wide; low hold 0.5 to 1, high hold 1.5 to 2
    auto u = make(s);
    const double incr = 600.0 * u->state()->phasePerHz;

    place(*u, 1.3, 1.0); // "low hold", but phase is already well past midpoint 1
    std::vector<Sample> t = trace(*u, 1);
    EXPECT_FLOAT_EQ(t[0].out, static_cast<float>(host::trueCos(kPi * (1.0 + incr / 0.5))));
    EXPECT_NEAR(t[0].sweepAfter, 1.0 + 2.0 * (incr / 0.5), kTight);

    place(*u, 2.5, 2.0); // high hold, phase far past the end of the cycle
    t = trace(*u, 1);
    EXPECT_EQ(t[0].out, 1.f);
    EXPECT_EQ(t[0].phaseAfter, incr * 0.5) << "half a sample's advance into the new cycle";
    EXPECT_NEAR(t[0].sweepAfter, incr * 0.5 / 0.5, kTight);
}

// ---------------------------------------------------------------------------------------
// The plain cosine

// At sineFreq (2400 Hz at 48 kHz with minSweep 10) the output is cos(pi * k * 0.1) from
// sweep 0, through several cycles; clip and skew have no effect, phase follows sweep.
TEST(PlainCosine, AtSineFreq) {
    std::vector<float> reference;
    for (float clip : { 0.f, 0.9f, 1.f }) {
        for (float skew : { 0.f, -0.7f, 1.f }) {
            SCOPED_TRACE("clip " + std::to_string(clip) + " skew " + std::to_string(skew));
            Inputs s;
            s.freq = 2400.f;
            s.clip = clip;
            s.skew = skew;
            auto u = make(s);
            place(*u, 0.0, 0.0);
            const std::vector<Sample> t = trace(*u, 60);
            std::vector<float> out;
            for (int k = 0; k < 60; ++k) {
                EXPECT_NEAR(t[k].out, host::trueCos(kPi * k * 0.1), 1e-6) << "sample " << k;
                EXPECT_EQ(t[k].phaseAfter, t[k].sweepAfter) << "sample " << k;
                out.push_back(t[k].out);
            }
            if (reference.empty())
                reference = out;
            for (int k = 0; k < 60; ++k)
                EXPECT_EQ(host::bits(out[k]), host::bits(reference[k])) << "sample " << k;
        }
    }
}

// The choice is made at every sample: at or above sineFreq phase takes the value of sweep;
// below, phase goes its own way.
TEST(PlainCosine, Threshold) {
    struct Case {
        float freq;
        bool plain;
    };
    const Case cases[] = { { 2400.f, true }, { 2399.99f, false }, { 5000.f, true }, { 100.f, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE("freq " + std::to_string(c.freq));
        Inputs s;
        s.freq = c.freq;
        s.clip = 0.5f;
        auto u = make(s);
        const double incr = c.freq * u->state()->phasePerHz;
        place(*u, 0.3, 0.5); // off the shape on purpose
        const std::vector<Sample> t = trace(*u, 1);
        EXPECT_NEAR(t[0].out, host::trueCos(kPi * 0.5), 1e-7) << "cos(pi * sweep) either way";
        if (c.plain) {
            EXPECT_EQ(t[0].sweepAfter, 0.5 + incr);
            EXPECT_EQ(t[0].phaseAfter, t[0].sweepAfter);
        } else {
            EXPECT_NEAR(t[0].phaseAfter, 0.3 + incr, kTight);
        }
    }
}

// A frequency that crosses sineFreq within a block switches at the first sample on the
// other side, and the output carries on from the cosine of the present sweep.
TEST(PlainCosine, CrossingWithinABlock) {
    std::vector<float> freqs;
    auto add = [&](float f, int n) { freqs.insert(freqs.end(), n, f); };
    add(2000.f, 6);
    add(2400.f, 6);
    add(2000.f, 6);
    add(3000.f, 3);
    add(1000.f, 6);
    add(2500.f, 4);
    const int n = static_cast<int>(freqs.size());

    Inputs s;
    s.freqRate = InRate::Audio;
    s.freq = 2000.f;
    s.clip = 0.5f;
    auto traced = make(s);
    place(*traced, 0.0, 0.0);
    const std::vector<Sample> t = trace(*traced, n, [&](int i) { return freqs[i]; });

    for (int i = 0; i < n; ++i) {
        const bool plain = freqs[i] >= 2400.f;
        SCOPED_TRACE("sample " + std::to_string(i) + ", freq " + std::to_string(freqs[i]));
        // no hold in this run: every output is the cosine of the sweep it starts from
        EXPECT_EQ(t[i].out, static_cast<float>(host::trueCos(kPi * t[i].sweepBefore)));
        if (plain) {
            EXPECT_EQ(t[i].phaseAfter, t[i].sweepAfter);
            if (t[i].sweepAfter > t[i].sweepBefore)
                EXPECT_EQ(t[i].sweepAfter, t[i].sweepBefore + freqs[i] * traced->state()->phasePerHz);
        }
        if (i > 0 && !plain && freqs[i - 1] >= 2400.f)
            EXPECT_EQ(t[i].phaseBefore, t[i].sweepBefore) << "leaving the plain cosine, phase equals sweep";
    }
    int ends = 0;
    for (const Sample& x : t)
        ends += x.sweepAfter < x.sweepBefore - 1.0;
    EXPECT_EQ(ends, 1) << "the run goes through one end of cycle";

    // the same as one block
    auto whole = make(s);
    place(*whole, 0.0, 0.0);
    for (int i = 0; i < n; ++i)
        whole->in(0)[i] = freqs[i];
    whole->run(n);
    EXPECT_TRUE(whole->guardsIntact());
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(host::bits(whole->out()[i]), host::bits(t[i].out)) << "sample " << i;
    EXPECT_EQ(whole->state()->phase, traced->state()->phase);
    EXPECT_EQ(whole->state()->sweep, traced->state()->sweep);
}

// ---------------------------------------------------------------------------------------
// Changes of direction

// A change of sign mirrors the position: phase to 1.5 - phase (wrapped into 0..2), sweep to
// 2 - sweep, which keeps the output value. A frequency of 1e-30 Hz makes the advance
// negligible, so the record shows the mirrored position itself.
TEST(Direction, MirrorAtAChangeOfSign) {
    struct Case {
        const char* what;
        double phase, sweep;
        double mirroredPhase, sweepAfter;
        float out;
    };
    const Case cases[] = {
        { "falling sweep to rising", 0.25, 0.3, 1.25, 1.7, static_cast<float>(host::trueCos(kPi * 0.3)) },
        { "rising sweep to falling", 1.75, 1.5, 1.75, 0.5, static_cast<float>(host::trueCos(kPi * 0.5)) },
        { "high hold to the top of the falling sweep", 1.9, 2.0, 1.6, 0.0, 1.f },
        { "low hold stays", 0.6, 1.0, 0.9, 1.0, -1.f },
        { "sweep above 2 becomes negative", 1.95, 2.05, 1.55, -0.05, static_cast<float>(host::trueCos(kPi * 0.05)) },
        { "negative sweep selects the high hold", 0.05, -0.1, 1.45, 2.0, 1.f },
        { "start of the cycle", 0.0, 0.0, 1.5, 2.0, 1.f },
    };
    for (float sign : { -1.f, 1.f }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (sign < 0 ? ", turning negative" : ", turning positive"));
            Inputs s;
            s.freqRate = InRate::Audio;
            s.freq = -sign * 1e-30f;
            auto u = make(s);
            ASSERT_EQ(u->state()->wasNegative, sign > 0);
            place(*u, c.phase, c.sweep);
            u->set(0, sign * 1e-30f);
            const std::vector<Sample> t = trace(*u, 1);
            EXPECT_EQ(t[0].wasNegative, sign < 0);
            EXPECT_NEAR(t[0].phaseAfter, c.mirroredPhase, kTight);
            EXPECT_NEAR(t[0].sweepAfter, c.sweepAfter, kTight);
            EXPECT_NEAR(t[0].out, c.out, 1e-6) << "the output value carries on";
        }
    }
}

// The mirror reverses the slope: a falling sweep turned negative rises from the same value.
TEST(Direction, SlopeReverses) {
    for (float f : { 1000.f, -1000.f }) {
        Inputs s;
        s.freqRate = InRate::Audio;
        s.freq = 1000.f;
        auto u = make(s);
        place(*u, 0.3, 0.3); // falling sweep, on the shape (width 1)
        u->set(0, f);
        const std::vector<float> out = play(*u, 8);
        EXPECT_FLOAT_EQ(out[0], static_cast<float>(host::trueCos(kPi * 0.3)));
        for (int i = 1; i < 8; ++i) {
            if (f > 0)
                EXPECT_LT(out[i], out[i - 1]) << "still falling, sample " << i;
            else
                EXPECT_GT(out[i], out[i - 1]) << "rising after the change of sign, sample " << i;
        }
    }
}

// A steady negative frequency gives exactly the output of the positive one with skew
// negated (skews chosen so that 1 - skew and 2 - (1 + skew) are the same double).
TEST(Direction, NegativeEqualsPositiveWithSkewNegated) {
    struct Case {
        float freq, clip, skew;
    };
    const Case cases[] = { { 440.f, 0.f, 0.25f },  { 440.f, 0.5f, -0.5f }, { 1000.f, 0.8f, 0.75f },
                           { 3000.f, 0.3f, 0.f },  { 200.f, 0.9f, 1.f },   { 700.f, 0.1f, -1.f },
                           { 2399.f, 0.6f, 0.5f }, { 5000.f, 0.4f, 0.5f } };
    for (const Case& c : cases) {
        SCOPED_TRACE("freq " + std::to_string(c.freq) + " clip " + std::to_string(c.clip) + " skew "
                     + std::to_string(c.skew));
        Inputs pos, neg;
        pos.freq = c.freq;
        pos.clip = neg.clip = c.clip;
        pos.skew = c.skew;
        neg.freq = -c.freq;
        neg.skew = -c.skew;
        auto a = make(pos);
        auto b = make(neg);
        EXPECT_EQ(host::bits(a->constructorOutput()), host::bits(b->constructorOutput()));
        const std::vector<float> oa = play(*a, 4800), ob = play(*b, 4800);
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ(host::bits(oa[i]), host::bits(ob[i])) << "sample " << i;
    }
}

// ---------------------------------------------------------------------------------------
// freq 0

// A piece whose width is above 0 stands still: output and position keep their values.
TEST(ZeroFrequency, StandsStill) {
    struct Case {
        const char* what;
        double phase, sweep;
        float out;
    };
    const Case cases[] = {
        { "falling sweep", 0.15, 0.3, static_cast<float>(host::trueCos(kPi * 0.3)) },
        { "low hold", 0.7, 1.0, -1.f },
        { "rising sweep", 1.2, 1.4, static_cast<float>(host::trueCos(kPi * 1.4)) },
        { "high hold", 1.8, 2.0, 1.f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Inputs s;
        s.freq = 0.f;
        s.clip = 0.5f; // widths 0.5, holds 0.5
        auto u = make(s);
        place(*u, c.phase, c.sweep);
        const std::vector<float> out = play(*u, 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(out[i], c.out) << "sample " << i;
        EXPECT_EQ(u->state()->phase, c.phase);
        EXPECT_EQ(u->state()->sweep, c.sweep);
    }
}

// A sweep of width 0 at freq 0 still advances by 1 / minSweep per sample (its quotient is
// 0 / 0), and the pieces that follow are passed by the same rules. minSweep 8, from sweep
// 0.3 and phase 0.1: cos(pi * 0.3), cos(pi * 0.425), ... in steps of 0.125, six samples;
// then, with the phase standing at 0:
// - clip 1, skew 0 (midpoint 1): the low hold, for good;
// - clip 1, skew -1 (midpoint 2): the low hold, for good;
// - clip 1, skew 1 (midpoint 0, both sweeps of width 0): no low hold; the rising sweep
//   from 1.125 in steps of 0.125 up to 2, then the high hold, for good;
// - clip 0.5, skew 1 (midpoint 0, rising width 1): the rising sweep stands at its start, -1.
TEST(ZeroFrequency, WidthZeroSweepStillAdvances) {
    struct Case {
        float clip, skew;
        int rising; // samples of the rising sweep after the falling one
        float rest; // the output from then on
    };
    const Case cases[] = { { 1.f, 0.f, 0, -1.f }, { 1.f, -1.f, 0, -1.f }, { 1.f, 1.f, 7, 1.f }, { 0.5f, 1.f, 0, -1.f } };
    for (const Case& c : cases) {
        SCOPED_TRACE("clip " + std::to_string(c.clip) + " skew " + std::to_string(c.skew));
        Inputs s;
        s.freq = 0.f;
        s.clip = c.clip;
        s.skew = c.skew;
        s.minSweep = 8.f;
        auto u = make(s);
        place(*u, 0.1, 0.3);
        const std::vector<float> out = play(*u, 64);
        for (int k = 0; k < 6; ++k)
            EXPECT_FLOAT_EQ(out[k], static_cast<float>(host::trueCos(kPi * (0.3 + 0.125 * k)))) << "sample " << k;
        for (int j = 0; j < c.rising; ++j)
            EXPECT_EQ(out[6 + j], static_cast<float>(host::trueCos(kPi * (1.125 + 0.125 * j)))) << "sample " << 6 + j;
        for (int k = 6 + c.rising; k < 64; ++k)
            ASSERT_EQ(out[k], c.rest) << "sample " << k;
        const std::vector<float> more = play(*u, 256);
        for (float x : more)
            ASSERT_EQ(x, c.rest);
    }
}

// ---------------------------------------------------------------------------------------
// Cycle rate: a steady f gives f cycles per second, whatever the shape.

TEST(CycleRate, FCyclesPerSecond) {
    struct Case {
        double sampleRate;
        float freq, clip, skew;
        int samplesPerCycle;
    };
    const Case cases[] = {
        { 48000.0, 1000.f, 0.3f, 0.2f, 48 }, { 48000.0, 1000.f, 0.f, 0.f, 48 },  { 44100.0, 441.f, 0.7f, -0.4f, 100 },
        { 48000.0, 100.f, 0.9f, -0.7f, 480 }, { 48000.0, -1000.f, 0.5f, 0.5f, 48 }, { 48000.0, 2400.f, 0.f, 0.f, 20 },
        { 48000.0, 4800.f, 0.5f, 0.5f, 10 },  { 48000.0, 2000.f, 1.f, 1.f, 24 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("freq " + std::to_string(c.freq) + " at " + std::to_string(c.sampleRate));
        Inputs s;
        s.sampleRate = c.sampleRate;
        s.freq = c.freq;
        s.clip = c.clip;
        s.skew = c.skew;
        auto u = make(s);
        const int cycles = 40;
        const std::vector<Sample> t = trace(*u, cycles * c.samplesPerCycle + c.samplesPerCycle / 2);
        std::vector<int> ends;
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i].phaseAfter < t[i].phaseBefore - 1.0)
                ends.push_back(static_cast<int>(i));
        ASSERT_EQ(static_cast<int>(ends.size()), cycles);
        for (size_t j = 1; j < ends.size(); ++j)
            EXPECT_NEAR(ends[j] - ends[j - 1], c.samplesPerCycle, 1) << "cycle " << j;
        EXPECT_NEAR(ends.back() - ends.front(), (cycles - 1) * c.samplesPerCycle, 1);
    }
}

// ---------------------------------------------------------------------------------------
// A unit at control rate sees the control rate as its sample rate and runs blocks of 1.

TEST(ControlRateUnit, RunsAtTheControlRate) {
    Inputs s;
    s.controlRateUnit = true; // 48000 / 64 = 750 Hz
    s.freq = 15.f;            // 50 blocks per cycle
    s.clip = 0.2f;
    s.skew = 0.1f;
    auto u = make(s);
    EXPECT_EQ(u->state()->phasePerHz, 2.0 / 750.0);
    EXPECT_EQ(u->state()->sineFreq, 750.0 / 20.0);
    const std::vector<Sample> t = trace(*u, 10 * 50 + 25);
    int ends = 0;
    for (const Sample& x : t)
        if (x.phaseAfter < x.phaseBefore - 1.0)
            ++ends;
    EXPECT_EQ(ends, 10);

    // a control value that changes between blocks of 1 is used at once
    u->set(0, 30.f);
    const double before = u->state()->phase;
    u->run(1);
    EXPECT_TRUE(u->guardsIntact()) << "one sample per block";
    const double moved = u->state()->phase - before;
    if (moved > 0) // unless the sample ended a sweep or the cycle
        EXPECT_NEAR(moved, 30.0 * (2.0 / 750.0), kTight);
    EXPECT_EQ(u->state()->freqRamp.value, 30.0);
    EXPECT_EQ(u->state()->freqRamp.step, 0.0);
}

// ---------------------------------------------------------------------------------------
// Block lengths

// n <= 0 writes nothing and changes nothing but the ramps' block update: the control value
// is taken as the target, and the ramp jumps to it where its step is not a finite number
// (at n = 0: infinite for a changed value, NaN for an unchanged one).
TEST(BlockLength, ZeroAndNegative) {
    for (int n : { 0, -1, -64 }) {
        for (bool changed : { false, true }) {
            SCOPED_TRACE("n " + std::to_string(n) + (changed ? ", freq changed" : ", freq unchanged"));
            Inputs s;
            s.clip = 0.25f;
            s.skew = 0.1f;
            s.skewRate = InRate::Audio;
            auto u = make(s);
            play(*u, 100);
            const Zelvor before = *u->state();
            if (changed)
                u->set(0, 880.f);
            u->run(n);
            EXPECT_TRUE(u->guardsIntact()) << "nothing written";
            const Zelvor& z = *u->state();
            EXPECT_EQ(host::bits(z.phase), host::bits(before.phase));
            EXPECT_EQ(host::bits(z.sweep), host::bits(before.sweep));
            EXPECT_EQ(z.wasNegative, before.wasNegative);
            EXPECT_EQ(z.syncAngle, 0.0);
            // the block update: step (1 / n) * (T - value), which snaps when it covers the distance
            const double target = changed ? 880.0 : 440.0;
            const double step = (1.0 / n) * (target - 440.0);
            const bool snaps = !std::isfinite(step) || (step != 0.0 && std::fabs(step) >= std::fabs(440.0 - target));
            EXPECT_EQ(z.freqRamp.target, target);
            EXPECT_EQ(z.freqRamp.value, snaps ? target : 440.0);
            EXPECT_EQ(z.freqRamp.step, snaps ? 0.0 : step);
            if (n == 0)
                EXPECT_TRUE(snaps);
            if (n == -1)
                EXPECT_EQ(snaps, changed);
            EXPECT_EQ(z.clipRamp.value, 0.25);
            EXPECT_EQ(z.skewRamp.buffer, u->in(2));
            EXPECT_EQ(z.skewRamp.value, before.skewRamp.value);
        }
    }
}

// After an empty block the unit goes on as if it had not been called.
TEST(BlockLength, EmptyBlockLeavesNoTrace) {
    Inputs s;
    s.freq = 330.f;
    s.clip = 0.4f;
    s.skew = -0.3f;
    auto a = make(s);
    auto b = make(s);
    play(*a, 77);
    play(*b, 77);
    b->run(0);
    b->run(-5);
    const std::vector<float> oa = play(*a, 1000), ob = play(*b, 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(host::bits(oa[i]), host::bits(ob[i])) << "sample " << i;
}

// Blocks of 1 give the same samples as longer blocks when the inputs are steady, and each
// writes exactly one sample.
TEST(BlockLength, OneSampleBlocks) {
    Inputs s;
    s.freq = 900.f;
    s.clip = 0.35f;
    s.skew = 0.6f;
    auto a = make(s);
    auto b = make(s);
    const std::vector<float> oa = play(*a, 700, 1), ob = play(*b, 700, 700);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(host::bits(oa[i]), host::bits(ob[i])) << "sample " << i;
    EXPECT_TRUE(a->guardsIntact());
}

// ---------------------------------------------------------------------------------------
// Bad inputs

// A frequency that is not a number, or infinite, for one audio sample or one control
// block, wherever the cycle stands: the bad samples' outputs are numbers, the cycle then
// restarts at its beginning, and from there the unit follows the shape exactly as one
// placed at the start of a cycle does, below sineFreq and above it.
TEST(BadInput, NonFiniteFrequencyRestartsTheCycle) {
    struct Case {
        const char* what;
        InRate rate;
        float bad;
        double phase, sweep; // where the bad sample finds the cycle
        double firstOut;     // the bad sample's output: its position's own value
    };
    const double fallEnd = host::trueCos(kPi * 0.95), riseEnd = host::trueCos(kPi * 1.95);
    const Case cases[] = {
        { "NaN sample in the high hold", InRate::Audio, kNaN, 1.8, 2.0, 1.0 },
        { "NaN sample in a falling sweep", InRate::Audio, kNaN, 0.15, 0.3, host::trueCos(kPi * 0.3) },
        { "NaN sample at the end of the falling sweep", InRate::Audio, kNaN, 0.475, 0.95, fallEnd },
        { "NaN sample at the end of the rising sweep", InRate::Audio, kNaN, 1.975, 1.95, riseEnd },
        { "NaN sample in the low hold (starts the rising sweep)", InRate::Audio, kNaN, 0.7, 1.0, host::trueCos(kPi * 1.1) },
        { "infinite sample in a rising sweep", InRate::Audio, kInf, 1.2, 1.4, host::trueCos(kPi * 1.4) },
        { "minus infinite sample in a falling sweep", InRate::Audio, -kInf, 0.15, 0.3, host::trueCos(kPi * 0.3) },
        { "NaN control block in the high hold", InRate::Control, kNaN, 1.8, 2.0, 1.0 },
        { "NaN control block in a sweep", InRate::Control, kNaN, 1.2, 1.4, host::trueCos(kPi * 1.4) },
        { "the same infinity for two control blocks", InRate::Control, kInf, 0.15, 0.3, host::trueCos(kPi * 0.3) },
    };
    for (const Case& c : cases) {
        for (float after : { 440.f, 3000.f }) { // then below sineFreq (2400 Hz), or above it
            SCOPED_TRACE(std::string(c.what) + ", then " + std::to_string(after) + " Hz");
            Inputs s;
            s.freqRate = c.rate;
            s.clip = 0.5f;
            auto u = make(s);
            place(*u, c.phase, c.sweep);
            const int badSamples = c.rate == InRate::Audio ? 1 : 64 * (std::isinf(c.bad) ? 2 : 1);
            std::vector<float> bad;
            if (c.rate == InRate::Audio) {
                u->in(0)[0] = c.bad;
                u->run(1);
                bad.push_back(u->out()[0]);
            } else {
                u->set(0, c.bad);
                bad = play(*u, badSamples);
            }
            EXPECT_FLOAT_EQ(bad[0], static_cast<float>(c.firstOut));
            for (int i = 1; i < badSamples; ++i)
                ASSERT_EQ(bad[i], 1.f) << "bad sample " << i << ": each restarts at the top of the cycle";
            EXPECT_EQ(u->state()->phase, 0.0);
            EXPECT_EQ(u->state()->sweep, 0.0);

            s.freq = after;
            auto fresh = make(s);
            place(*fresh, 0.0, 0.0);
            fresh->state()->wasNegative = u->state()->wasNegative; // -inf is negative: the mirror follows
            u->set(0, after);
            const std::vector<float> ou = play(*u, 4096), of = play(*fresh, 4096);
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ(host::bits(ou[i]), host::bits(of[i])) << "sample " << i;
            EXPECT_LT(*std::min_element(ou.begin(), ou.end()), -0.99f) << "cycling again";
        }
    }
}

// A NaN frequency for good holds the output at +1: every sample restarts the cycle, whose
// first value is cos(0).
TEST(BadInput, NaNFrequencyForGood) {
    for (InRate rate : { InRate::Control, InRate::Audio }) {
        Inputs s;
        s.freqRate = rate;
        s.freq = kNaN;
        s.clip = 0.3f;
        auto u = make(s);
        const std::vector<float> out = play(*u, 4096);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(out[i], 1.f) << "sample " << i;
        EXPECT_EQ(u->state()->phase, 0.0);
        EXPECT_EQ(u->state()->sweep, 0.0);
    }
}

// -0 and denormals act as zero; -0 is not negative.
TEST(BadInput, NegativeZeroAndDenormalsActAsZero) {
    struct Placement {
        double phase, sweep;
    };
    const Placement places[] = { { 0.15, 0.3 }, { 0.7, 1.0 }, { 1.2, 1.4 }, { 1.8, 2.0 } };
    const float values[] = { -0.f, kDenormal, -kDenormal };
    for (int k = 0; k < 3; ++k) {
        for (float v : values) {
            for (const Placement& p : places) {
                SCOPED_TRACE("input " + std::to_string(k) + " = " + std::to_string(v) + " at sweep "
                             + std::to_string(p.sweep));
                Inputs zero, odd;
                zero.freq = zero.clip = zero.skew = 0.f;
                odd.freq = odd.clip = odd.skew = 0.f;
                zero.freqRate = odd.freqRate = InRate::Audio;
                zero.clipRate = odd.clipRate = InRate::Audio;
                if (k == 0)
                    odd.freq = v;
                else if (k == 1)
                    odd.clip = v;
                else
                    odd.skew = v;
                auto a = make(zero);
                auto b = make(odd);
                EXPECT_EQ(b->state()->wasNegative, k == 0 && v < 0.f);
                place(*a, p.phase, p.sweep);
                place(*b, p.phase, p.sweep);
                const std::vector<float> oa = play(*a, 128), ob = play(*b, 128);
                for (int i = 0; i < 128; ++i)
                    ASSERT_EQ(host::bits(oa[i]), host::bits(ob[i])) << "sample " << i;
            }
        }
    }
    // negative zero is not negative: no mirror, no change of direction
    Inputs s;
    s.freq = -0.f;
    auto u = make(s);
    EXPECT_FALSE(u->state()->wasNegative);
    place(*u, 0.15, 0.3);
    const std::vector<Sample> t = trace(*u, 4);
    for (const Sample& x : t) {
        EXPECT_FALSE(x.wasNegative);
        EXPECT_EQ(x.sweepAfter, 0.3);
    }
}

// clip and skew beyond their ranges, infinite or NaN, act as the value that limit gives:
// NaN counts as the top of the range, and a control value that is infinite at
// construction stays that infinity.
TEST(BadInput, ClipAndSkewOutOfRange) {
    struct Case {
        int input;
        InRate rate;
        float bad, as;
    };
    const Case cases[] = {
        { 1, InRate::Control, 2.f, 1.f },    { 1, InRate::Control, -1.f, 0.f },   { 1, InRate::Control, kNaN, 1.f },
        { 1, InRate::Control, kInf, 1.f },   { 1, InRate::Control, -kInf, 0.f },  { 1, InRate::Audio, -kInf, 0.f },
        { 1, InRate::Audio, kInf, 1.f },     { 1, InRate::Audio, kNaN, 1.f },     { 1, InRate::Audio, 7.f, 1.f },
        { 1, InRate::Audio, -0.5f, 0.f },    { 1, InRate::Scalar, 1e30f, 1.f },   { 2, InRate::Control, 3.f, 1.f },
        { 2, InRate::Control, -3.f, -1.f },  { 2, InRate::Control, kNaN, 1.f },   { 2, InRate::Control, -kInf, -1.f },
        { 2, InRate::Audio, -kInf, -1.f },   { 2, InRate::Audio, kInf, 1.f },     { 2, InRate::Audio, kNaN, 1.f },
        { 2, InRate::Audio, -2.f, -1.f },    { 2, InRate::Scalar, -FLT_MAX, -1.f },
    };
    for (const Case& c : cases) {
        for (float freq : { 440.f, -440.f }) {
            SCOPED_TRACE(std::string(c.input == 1 ? "clip " : "skew ") + std::to_string(c.bad) + " as "
                         + std::to_string(c.as) + ", freq " + std::to_string(freq));
            Inputs bad, good;
            bad.freq = good.freq = freq;
            bad.clip = good.clip = 0.3f;
            bad.skew = good.skew = 0.2f;
            if (c.input == 1) {
                bad.clipRate = good.clipRate = c.rate;
                bad.clip = c.bad;
                good.clip = c.as;
            } else {
                bad.skewRate = good.skewRate = c.rate;
                bad.skew = c.bad;
                good.skew = c.as;
            }
            auto a = make(bad);
            auto b = make(good);
            EXPECT_EQ(host::bits(a->constructorOutput()), host::bits(b->constructorOutput()));
            const std::vector<float> oa = play(*a, 2000), ob = play(*b, 2000);
            for (int i = 0; i < 2000; ++i)
                ASSERT_EQ(host::bits(oa[i]), host::bits(ob[i])) << "sample " << i;
        }
    }
}

// Whatever comes in, nothing is written outside the block, every output is a number in
// [-1, 1], and once the inputs are ordinary again the unit cycles again.
TEST(BadInput, NothingBreaks) {
    const float nasty[] = { kNaN, kInf, -kInf, -0.f, kDenormal, -kDenormal, 1e30f, -1e30f, FLT_MAX, 0.f, 1.f, 24000.f };
    const int blocks[] = { 64, 1, 0, -3, 4096, 17 };
    for (int k = 0; k < 5; ++k) {
        for (InRate rate : { InRate::Audio, InRate::Control }) {
            for (float v : nasty) {
                UnitConfig c;
                c.rates[0] = c.rates[1] = c.rates[2] = InRate::Control;
                c.rates[k] = rate;
                TestUnit u(c);
                u.set(0, 440.f);
                u.set(1, 0.3f);
                u.set(2, -0.2f);
                u.set(4, 10.f);
                u.set(k, v);
                if (rate == InRate::Audio)
                    for (int i = 1; i < c.capacity; i += 3)
                        u.in(k)[i] = (i % 2) ? -v : 300.f; // mixed with ordinary values
                u.construct();
                for (int n : blocks) {
                    u.run(n);
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE(u.out()[i] >= -1.f && u.out()[i] <= 1.f)
                            << "input " << k << " = " << v << ", sample " << i << ": " << u.out()[i];
                    if (k < 3 && rate == InRate::Control)
                        u.set(k, (n % 2) ? v : 0.5f);
                }
                EXPECT_TRUE(u.guardsIntact()) << "input " << k << " = " << v;
                // back to ordinary inputs (but for minSweep and initPhase, read once): two
                // blocks for the ramps to land, then at least one whole 440 Hz cycle (a plain
                // cosine where a bad minSweep became 100)
                const float ordinary[4] = { 440.f, 0.3f, -0.2f, 0.f };
                for (int j = 0; j < 4; ++j)
                    u.set(j, ordinary[j]);
                u.run(64);
                u.run(64);
                float low = 1.f, high = -1.f;
                for (int b = 0; b < 3; ++b) {
                    u.run(64);
                    for (int i = 0; i < 64; ++i) {
                        low = std::min(low, u.out()[i]);
                        high = std::max(high, u.out()[i]);
                    }
                }
                EXPECT_LT(low, -0.99f) << "input " << k << " = " << v << ": cycling again";
                EXPECT_GT(high, 0.99f) << "input " << k << " = " << v << ": cycling again";
            }
        }
    }
}

} // namespace
