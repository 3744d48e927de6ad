// Where the oscillator starts: the initPhase input (0 to 2, four equal quarters: falling
// sweep, low hold, rising sweep, high hold) turned into phase and sweep from the first
// input samples, seen through the constructor's output and the record it leaves.
//
// The constructor runs one sample after placing the unit, so the record shows the start
// position advanced by that sample. The expected state is built here in two steps, both
// written out in this file from the start rules (each quarter of initPhase mapped onto its
// piece's width) and not taken from the plug-in's code: startPosition() places the unit,
// firstSample() runs the one piece the start lies in. The table's numbers, worked out by
// hand from the widths named above it (to six decimals where they are not exact), are
// checked against startPosition(); the unit is checked
// exactly against firstSample(startPosition()). At freq 0 nothing moves, which shows the
// start position in the record directly (InitPhase.StandsStillAtZeroFrequency).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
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
constexpr double kSampleRate = 48000.0;
constexpr double kSixDecimals = 5e-7; // the worked values are rounded to six decimals

// x when lo <= x <= hi, lo below lo, hi otherwise (NaN included).
double limitRule(double x, double lo, double hi) {
    if (lo <= x && x <= hi)
        return x;
    if (x < lo)
        return lo;
    return hi;
}

// The first samples of the inputs, and the minSweep the constructor settles on.
struct Inputs {
    float freq, clip, skew, initPhase;
    double minSweep;
    double sampleRate = kSampleRate;
};

struct State {
    double phase, sweep;
};

// The start position: phase and sweep before the first sample.
State startPosition(const Inputs& in) {
    double e = in.initPhase;
    if (e == 0.0)
        return { 0.0, 0.0 }; // either zero: the top of the falling sweep, nothing computed
    if (e < 0.0 || e > 2.0 || std::isnan(e))
        e = 1.25;
    const double phasePerHz = 2.0 / in.sampleRate;
    const double absFreq = std::fabs(double(in.freq));
    const double sweepShare = 1.0 - limitRule(in.clip, 0.0, 1.0);
    const double mid = 1.0 - limitRule(in.skew, -1.0, 1.0); // never mirrored here
    const double minWidth = (phasePerHz * absFreq) * in.minSweep;
    const double midpoint = limitRule(mid, minWidth, 2.0 - minWidth);
    const double fallWidth = std::fmax(midpoint * sweepShare, minWidth);
    const double riseWidth = std::fmax((2.0 - midpoint) * sweepShare, minWidth);
    if (e < 0.5) {
        const double t = 2.0 * e;
        return { fallWidth * t, t };
    }
    if (e < 1.0) {
        const double t = 2.0 * (e - 0.5);
        return { fallWidth + (midpoint - fallWidth) * t, 1.0 };
    }
    if (e < 1.5) {
        const double t = 2.0 * (e - 1.0);
        return { riseWidth * t + midpoint, 1.0 + t };
    }
    const double t = 2.0 * (e - 1.5);
    const double s = riseWidth + midpoint;
    return { (2.0 - s) * t + s, 2.0 };
}

struct FirstSample {
    State state;
    double output; // before narrowing to float
};

// The sample loop's first sample from `start`, for the inputs held steady. It covers the
// pieces a start can lie in and the end of cycle; a start whose first sample would carry
// a sweep past its end is outside it and fails the test that asks.
FirstSample firstSample(const Inputs& in, State start) {
    const double phasePerHz = 2.0 / in.sampleRate;
    const double sineFreq = in.sampleRate / (2.0 * in.minSweep);
    const double maxSweepStep = 1.0 / in.minSweep;
    const double freqValue = in.freq;
    const double absFreq = std::fabs(freqValue);
    const double sweepShare = 1.0 - limitRule(in.clip, 0.0, 1.0);
    double mid = 1.0 - limitRule(in.skew, -1.0, 1.0);
    // The constructor took the direction from this same sample: no mirror of the position,
    // but a negative frequency runs with the mirrored mid.
    if (freqValue < 0.0)
        mid = limitRule(2.0 - mid, 0.0, 2.0);
    const double incr = absFreq * phasePerHz;

    double phase = start.phase;
    double sweep = start.sweep;
    double output;
    if (absFreq >= sineFreq) { // plain cosine
        output = host::trueCos(sweep * kPi);
        phase = sweep;
        sweep = sweep + incr;
    } else {
        const double minWidth = incr * in.minSweep;
        const double midpoint = limitRule(mid, minWidth, 2.0 - minWidth);
        if (sweep < 1.0) { // falling sweep
            const double fallWidth = std::fmax(midpoint * sweepShare, minWidth);
            output = host::trueCos(kPi * sweep);
            sweep = sweep + std::fmin(incr / fallWidth, maxSweepStep);
            if (sweep > 1.0)
                ADD_FAILURE() << "this start leaves the falling sweep in its first sample";
        } else if (sweep == 1.0 && midpoint > phase) { // low hold
            output = -1.0;
        } else if (sweep < 2.0) { // rising sweep
            const double riseWidth = std::fmax((2.0 - midpoint) * sweepShare, minWidth);
            if (sweep == 1.0)
                sweep = 1.0 + std::fmin(std::fmin(phase - midpoint, incr) / riseWidth, maxSweepStep);
            output = host::trueCos(sweep * kPi);
            sweep = sweep + std::fmin(incr / riseWidth, maxSweepStep);
            if (sweep > 2.0)
                ADD_FAILURE() << "this start leaves the rising sweep in its first sample";
        } else { // high hold
            output = 1.0;
            sweep = 2.0;
        }
    }
    phase = phase + incr;
    if (sweep >= 2.0 && phase >= 2.0) { // end of cycle (no sync glide at construction)
        phase = phase - 2.0;
        if (phase > incr)
            phase = incr * 0.5;
        if (sineFreq > absFreq) {
            const double minWidth = incr * in.minSweep;
            const double midpoint = limitRule(mid, minWidth, 2.0 - minWidth);
            sweep = std::fmin(phase / std::fmax(midpoint * sweepShare, minWidth), maxSweepStep);
        } else {
            sweep = phase;
        }
    }
    return { { phase, sweep }, output };
}

UnitConfig configFor(double sampleRate = kSampleRate) {
    UnitConfig config;
    config.sampleRate = sampleRate;
    return config;
}

void setInputs(TestUnit& unit, const Inputs& in, float minSweepInput) {
    unit.set(0, in.freq);
    unit.set(1, in.clip);
    unit.set(2, in.skew);
    unit.set(3, 0.f);
    unit.set(4, minSweepInput);
    unit.set(5, in.initPhase);
}

// Constructs a unit from `in` and checks its first output and record against the
// expected first sample.
void expectFirstSample(TestUnit& unit, const Inputs& in) {
    const FirstSample want = firstSample(in, startPosition(in));
    const Zelvor* z = unit.state();
    EXPECT_EQ(unit.constructorOutput(), float(want.output));
    EXPECT_EQ(z->phase, want.state.phase);
    EXPECT_EQ(z->sweep, want.state.sweep);
    EXPECT_EQ(z->wasNegative, in.freq < 0.f);
    EXPECT_TRUE(unit.guardsIntact());
}

// ---- The table of start positions, at 48 kHz with minSweep 10 -------------------------

struct Case {
    const char* name;
    float freq, clip, skew, initPhase;
    double phase, sweep; // start position, worked out by hand from the widths
    float output;        // first output, the cosine of that position (or the hold's value)
    bool exactPhase;     // that phase is exact, not rounded to six decimals
    bool exactSweep = true; // false where e is not a whole number of eighths
};

// 480 Hz: minWidth 0.2. Set A: clip 0.5, skew 0.2 (sweepShare 0.5, midpoint 0.8, fallWidth
// 0.4, riseWidth 0.6). Set B: clip 0.9, skew -0.5 (midpoint 1.5, both widths minWidth).
const float kSmall = 0.0001f;
const Case kCases[] = {
    // The four quarters.
    { "A_fall", 480, 0.5f, 0.2f, 0.25f, 0.2, 0.5, 0.f, false },
    { "A_lowHold", 480, 0.5f, 0.2f, 0.75f, 0.6, 1.0, -1.f, false },
    { "A_rise", 480, 0.5f, 0.2f, 1.25f, 1.1, 1.5, 0.f, false },
    { "A_highHold", 480, 0.5f, 0.2f, 1.75f, 1.7, 2.0, 1.f, false },
    { "B_fall", 480, 0.9f, -0.5f, 0.25f, 0.1, 0.5, 0.f, false },
    { "B_lowHold", 480, 0.9f, -0.5f, 0.75f, 0.85, 1.0, -1.f, false },
    { "B_rise", 480, 0.9f, -0.5f, 1.25f, 1.6, 1.5, 0.f, false },
    { "B_highHold", 480, 0.9f, -0.5f, 1.75f, 1.85, 2.0, 1.f, false },
    // Landmarks: start of the low hold, of the rising sweep (taken at once, output -1), of
    // the high hold; and the end of the cycle, exactly 2, which the first sample ends.
    { "A_lowHoldStart", 480, 0.5f, 0.2f, 0.5f, 0.4, 1.0, -1.f, false },
    { "A_riseStart", 480, 0.5f, 0.2f, 1.0f, 0.8, 1.0, -1.f, false },
    { "A_highHoldStart", 480, 0.5f, 0.2f, 1.5f, 1.4, 2.0, 1.f, false },
    { "A_cycleEnd", 480, 0.5f, 0.2f, 2.0f, 2.0, 2.0, 1.f, true },
    { "B_cycleEnd", 480, 0.9f, -0.5f, 2.0f, 2.0, 2.0, 1.f, true },
    { "B_lowHoldStart", 480, 0.9f, -0.5f, 0.5f, 0.2, 1.0, -1.f, false },
    { "B_riseStart", 480, 0.9f, -0.5f, 1.0f, 1.5, 1.0, -1.f, false },
    { "B_highHoldStart", 480, 0.9f, -0.5f, 1.5f, 1.7, 2.0, 1.f, false },
    // t of 0.2 and 0.8 in each quarter, from the quarter table by hand.
    { "A_fall02", 480, 0.5f, 0.2f, 0.1f, 0.08, 0.2, 0.809017f, false, false },
    { "A_fall08", 480, 0.5f, 0.2f, 0.4f, 0.32, 0.8, -0.809017f, false, false },
    { "A_lowHold02", 480, 0.5f, 0.2f, 0.6f, 0.48, 1.0, -1.f, false },
    { "A_lowHold08", 480, 0.5f, 0.2f, 0.9f, 0.72, 1.0, -1.f, false },
    { "A_rise02", 480, 0.5f, 0.2f, 1.1f, 0.92, 1.2, -0.809017f, false, false },
    { "A_rise08", 480, 0.5f, 0.2f, 1.4f, 1.28, 1.8, 0.809017f, false, false },
    { "A_highHold02", 480, 0.5f, 0.2f, 1.6f, 1.52, 2.0, 1.f, false },
    { "A_highHold08", 480, 0.5f, 0.2f, 1.9f, 1.88, 2.0, 1.f, false },
    { "B_fall02", 480, 0.9f, -0.5f, 0.1f, 0.04, 0.2, 0.809017f, false, false },
    { "B_fall08", 480, 0.9f, -0.5f, 0.4f, 0.16, 0.8, -0.809017f, false, false },
    { "B_lowHold02", 480, 0.9f, -0.5f, 0.6f, 0.46, 1.0, -1.f, false },
    { "B_lowHold08", 480, 0.9f, -0.5f, 0.9f, 1.24, 1.0, -1.f, false },
    { "B_rise02", 480, 0.9f, -0.5f, 1.1f, 1.54, 1.2, -0.809017f, false, false },
    { "B_rise08", 480, 0.9f, -0.5f, 1.4f, 1.66, 1.8, 0.809017f, false, false },
    { "B_highHold02", 480, 0.9f, -0.5f, 1.6f, 1.76, 2.0, 1.f, false },
    { "B_highHold08", 480, 0.9f, -0.5f, 1.9f, 1.94, 2.0, 1.f, false },
    // Just past the start: phase 2 e fallWidth, sweep 2 e, output just below 1.
    { "A_tiny", 480, 0.5f, 0.2f, kSmall, 2.0 * 0.0001 * 0.4, 2.0 * 0.0001, 1.f, false, false },
    // Out of range or not a number: the middle of the rising sweep, as 1.25.
    { "A_belowZero", 480, 0.5f, 0.2f, -0.1f, 1.1, 1.5, 0.f, false },
    { "A_tinyNegative", 480, 0.5f, 0.2f, -FLT_MIN, 1.1, 1.5, 0.f, false },
    { "A_aboveTwo", 480, 0.5f, 0.2f, 2.5f, 1.1, 1.5, 0.f, false },
    { "A_justAboveTwo", 480, 0.5f, 0.2f, std::nextafter(2.f, 3.f), 1.1, 1.5, 0.f, false },
    { "A_largest", 480, 0.5f, 0.2f, FLT_MAX, 1.1, 1.5, 0.f, false },
    { "A_nan", 480, 0.5f, 0.2f, kNaN, 1.1, 1.5, 0.f, false },
    { "A_negativeNan", 480, 0.5f, 0.2f, -kNaN, 1.1, 1.5, 0.f, false },
    { "A_plusInf", 480, 0.5f, 0.2f, kInf, 1.1, 1.5, 0.f, false },
    { "A_minusInf", 480, 0.5f, 0.2f, -kInf, 1.1, 1.5, 0.f, false },
    // A negative first frequency: the same start (mid is not mirrored for it), then the
    // first sample runs with the mirrored mid.
    { "A_fall_neg", -480, 0.5f, 0.2f, 0.25f, 0.2, 0.5, 0.f, false },
    { "A_lowHold_neg", -480, 0.5f, 0.2f, 0.75f, 0.6, 1.0, -1.f, false },
    { "A_rise_neg", -480, 0.5f, 0.2f, 1.25f, 1.1, 1.5, 0.f, false },
    { "A_highHold_neg", -480, 0.5f, 0.2f, 1.75f, 1.7, 2.0, 1.f, false },
    { "A_riseStart_neg", -480, 0.5f, 0.2f, 1.0f, 0.8, 1.0, -1.f, false },
    { "A_cycleEnd_neg", -480, 0.5f, 0.2f, 2.0f, 2.0, 2.0, 1.f, true },
    { "A_nan_neg", -480, 0.5f, 0.2f, kNaN, 1.1, 1.5, 0.f, false },
    { "B_fall_neg", -480, 0.9f, -0.5f, 0.25f, 0.1, 0.5, 0.f, false },
    // Mirrored, mid is 0.5: the low hold is over at phase 0.85 and the rising sweep starts
    // one whole step (0.1) in, at cos(1.1 pi).
    { "B_lowHold_neg", -480, 0.9f, -0.5f, 0.75f, 0.85, 1.0, -0.951057f, false },
    { "B_rise_neg", -480, 0.9f, -0.5f, 1.25f, 1.6, 1.5, 0.f, false },
    { "B_highHold_neg", -480, 0.9f, -0.5f, 1.75f, 1.85, 2.0, 1.f, false },
    // clip 0: holds of no width. The low-hold quarter is the start of the rising sweep
    // (midpoint), the high-hold quarter the end of the cycle (exactly 2).
    { "C0_lowHoldStart", 480, 0.f, 0.2f, 0.5f, 0.8, 1.0, -1.f, false },
    { "C0_lowHold", 480, 0.f, 0.2f, 0.75f, 0.8, 1.0, -1.f, false },
    { "C0_lowHoldEnd", 480, 0.f, 0.2f, 0.99f, 0.8, 1.0, -1.f, false },
    { "C0_highHoldStart", 480, 0.f, 0.2f, 1.5f, 2.0, 2.0, 1.f, true },
    { "C0_highHold", 480, 0.f, 0.2f, 1.75f, 2.0, 2.0, 1.f, true },
    { "C0_cycleEnd", 480, 0.f, 0.2f, 2.0f, 2.0, 2.0, 1.f, true },
    // Plain cosine: 3000 Hz is above sineFreq (2400); minWidth, midpoint and both widths
    // 1.25. Only sweep counts: the low-hold quarter starts at the trough, the high-hold
    // quarter at the crest.
    { "P_fall", 3000, 0.5f, 0.f, 0.25f, 0.625, 0.5, 0.f, false },
    { "P_lowHold", 3000, 0.5f, 0.f, 0.75f, 1.25, 1.0, -1.f, false },
    { "P_lowHoldEarly", 3000, 0.5f, 0.f, 0.6f, 1.25, 1.0, -1.f, false },
    { "P_rise", 3000, 0.5f, 0.f, 1.25f, 1.875, 1.5, 0.f, false },
    { "P_highHold", 3000, 0.5f, 0.f, 1.75f, 2.25, 2.0, 1.f, false },
    { "P_highHoldEarly", 3000, 0.5f, 0.f, 1.6f, 2.4, 2.0, 1.f, false },
    // initPhase zero of either sign: the top of the falling sweep.
    { "A_zero", 480, 0.5f, 0.2f, 0.f, 0.0, 0.0, 1.f, true },
    { "A_negativeZero", 480, 0.5f, 0.2f, -0.f, 0.0, 0.0, 1.f, true },
    { "P_zero", 3000, 0.5f, 0.f, 0.f, 0.0, 0.0, 1.f, true },
    // A NaN clip is clip 1 (sweepShare 0, both widths minWidth 0.2, midpoint 0.8); a NaN
    // skew is skew 1 (mid 0, midpoint minWidth 0.2, fallWidth 0.2, riseWidth 0.9).
    { "NanClip_fall", 480, kNaN, 0.2f, 0.25f, 0.1, 0.5, 0.f, false },
    { "NanClip_lowHold", 480, kNaN, 0.2f, 0.75f, 0.5, 1.0, -1.f, false },
    { "NanClip_rise", 480, -kNaN, 0.2f, 1.25f, 0.9, 1.5, 0.f, false },
    { "NanClip_highHold", 480, kNaN, 0.2f, 1.75f, 1.5, 2.0, 1.f, false },
    { "NanSkew_fall", 480, 0.5f, kNaN, 0.25f, 0.1, 0.5, 0.f, false },
    { "NanSkew_lowHold", 480, 0.5f, kNaN, 0.75f, 0.2, 1.0, -1.f, false },
    { "NanSkew_rise", 480, 0.5f, -kNaN, 1.25f, 0.65, 1.5, 0.f, false },
    { "NanSkew_highHold", 480, 0.5f, kNaN, 1.75f, 1.55, 2.0, 1.f, false },
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class InitPhaseTable : public ::testing::TestWithParam<Case> {};

TEST_P(InitPhaseTable, StartAndFirstSample) {
    const Case& c = GetParam();
    const Inputs in { c.freq, c.clip, c.skew, c.initPhase, 10.0 };

    // The rules written out here give the numbers worked out by hand.
    const State start = startPosition(in);
    if (c.exactPhase)
        EXPECT_EQ(start.phase, c.phase);
    else
        EXPECT_NEAR(start.phase, c.phase, kSixDecimals);
    if (c.exactSweep)
        EXPECT_EQ(start.sweep, c.sweep);
    else
        EXPECT_NEAR(start.sweep, c.sweep, kSixDecimals);

    TestUnit unit(configFor());
    setInputs(unit, in, 10.f);
    unit.construct();
    EXPECT_NEAR(unit.constructorOutput(), c.output, kSixDecimals);
    expectFirstSample(unit, in);
}

INSTANTIATE_TEST_SUITE_P(Worked, InitPhaseTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ---- Single properties -----------------------------------------------------------------

// At freq 0 no piece moves (incr 0, every width above 0), so the record after the first
// sample is the start position itself. With set A minWidth does not bind at 480 Hz, so the
// start is the same as there.
TEST(InitPhase, StandsStillAtZeroFrequency) {
    struct Still {
        float clip, initPhase;
        double phase, sweep;
    };
    const Still cases[] = {
        { 0.5f, 0.25f, 0.2, 0.5 }, { 0.5f, 0.5f, 0.4, 1.0 },  { 0.5f, 0.75f, 0.6, 1.0 },
        { 0.5f, 1.0f, 0.8, 1.0 },  { 0.5f, 1.25f, 1.1, 1.5 }, { 0.5f, 1.5f, 1.4, 2.0 },
        { 0.5f, 1.75f, 1.7, 2.0 }, { 0.5f, kNaN, 1.1, 1.5 },  { 0.5f, -kInf, 1.1, 1.5 },
        { 0.f, 0.75f, 0.8, 1.0 },
    };
    for (const Still& s : cases) {
        SCOPED_TRACE(testing::Message() << "clip " << s.clip << ", initPhase " << s.initPhase);
        TestUnit unit(configFor());
        setInputs(unit, Inputs { 0.f, s.clip, 0.2f, s.initPhase, 10.0 }, 10.f);
        unit.construct();
        EXPECT_NEAR(unit.state()->phase, s.phase, kSixDecimals);
        EXPECT_EQ(unit.state()->sweep, s.sweep);
        EXPECT_EQ(unit.constructorOutput(), float(host::trueCos(kPi * s.sweep)));
    }
}

// The end of the cycle (initPhase 2, or the high-hold quarter with clip 0) is exactly 2,
// for S = riseWidth + midpoint below and above 1 in (2 - S) + S. At freq 0 the first sample
// ends the cycle only from a phase of 2 or more. At 65536 Hz and 512 Hz the advance is
// exactly 2^-6, and 2 + 2^-6 - 2 leaves exactly 2^-6 only from a phase of at most 2 (from
// above, the new cycle would start at half an advance).
TEST(InitPhase, CycleEndIsExactlyTwo) {
    struct End {
        float clip, skew, initPhase;
    };
    const End cases[] = {
        { 0.5f, 0.2f, 2.f }, { 0.9f, -0.5f, 2.f }, { 0.9f, 0.9f, 2.f }, { 0.1f, -0.7f, 2.f },
        { 0.f, 0.2f, 1.5f }, { 0.f, 0.9f, 1.75f }, { 0.f, -0.9f, 1.9f },
    };
    const double exactIncr = 1.0 / 64.0;
    for (const End& c : cases) {
        SCOPED_TRACE(testing::Message() << "clip " << c.clip << ", skew " << c.skew << ", initPhase " << c.initPhase);
        TestUnit still(configFor());
        setInputs(still, Inputs { 0.f, c.clip, c.skew, c.initPhase, 10.0 }, 10.f);
        still.construct();
        EXPECT_EQ(still.constructorOutput(), 1.f);
        EXPECT_EQ(still.state()->phase, 0.0);
        EXPECT_EQ(still.state()->sweep, 0.0);

        const Inputs moving { 512.f, c.clip, c.skew, c.initPhase, 10.0, 65536.0 };
        TestUnit unit(configFor(moving.sampleRate));
        setInputs(unit, moving, 10.f);
        unit.construct();
        EXPECT_EQ(unit.constructorOutput(), 1.f);
        EXPECT_EQ(unit.state()->phase, exactIncr);
        EXPECT_LT(unit.state()->sweep, 1.0); // the next falling sweep has begun
        expectFirstSample(unit, moving);
    }
}

TEST(InitPhase, TinyValueStartsJustBelowTheTop) {
    TestUnit unit(configFor());
    setInputs(unit, Inputs { 480.f, 0.5f, 0.2f, kSmall, 10.0 }, 10.f);
    unit.construct();
    EXPECT_LT(unit.constructorOutput(), 1.f);
    EXPECT_GT(unit.constructorOutput(), 0.9999f);
}

// A negative first frequency starts where the positive one does; only what follows the
// start differs, through the mirrored mid.
TEST(InitPhase, NegativeFrequencyStartsAtThePositiveOnesPosition) {
    for (float e : { 0.25f, 0.75f, 1.25f, 1.75f, 2.f, kNaN }) {
        SCOPED_TRACE(testing::Message() << "initPhase " << e);
        TestUnit up(configFor()), down(configFor());
        setInputs(up, Inputs { 480.f, 0.5f, 0.2f, e, 10.0 }, 10.f);
        setInputs(down, Inputs { -480.f, 0.5f, 0.2f, e, 10.0 }, 10.f);
        up.construct();
        down.construct();
        EXPECT_FALSE(up.state()->wasNegative);
        EXPECT_TRUE(down.state()->wasNegative);
        // Same start, same first output; phase advances by the same incr in either direction.
        EXPECT_EQ(down.constructorOutput(), up.constructorOutput());
        EXPECT_EQ(down.state()->phase, up.state()->phase);
    }
}

// A NaN clip or skew is the upper end of its range: the same start and first sample as
// clip 1 or skew 1, and not those of the lower end.
TEST(InitPhase, NanClipOrSkewIsTheUpperEnd) {
    for (float e : { 0.25f, 0.75f, 1.25f, 1.75f }) {
        for (float nan : { kNaN, -kNaN }) {
            struct Pair {
                const char* what;
                Inputs withNan, upper, lower;
            };
            const Pair pairs[] = {
                { "clip", { 480, nan, 0.2f, e, 10.0 }, { 480, 1.f, 0.2f, e, 10.0 }, { 480, 0.f, 0.2f, e, 10.0 } },
                { "skew", { 480, 0.5f, nan, e, 10.0 }, { 480, 0.5f, 1.f, e, 10.0 }, { 480, 0.5f, -1.f, e, 10.0 } },
            };
            for (const Pair& p : pairs) {
                SCOPED_TRACE(testing::Message() << "NaN " << p.what << ", initPhase " << e);
                TestUnit a(configFor()), b(configFor()), c(configFor());
                setInputs(a, p.withNan, 10.f);
                setInputs(b, p.upper, 10.f);
                setInputs(c, p.lower, 10.f);
                a.construct();
                b.construct();
                c.construct();
                EXPECT_EQ(host::bits(a.state()->phase), host::bits(b.state()->phase));
                EXPECT_EQ(host::bits(a.state()->sweep), host::bits(b.state()->sweep));
                EXPECT_EQ(host::bits(a.constructorOutput()), host::bits(b.constructorOutput()));
                EXPECT_NE(a.state()->phase, c.state()->phase);
                expectFirstSample(a, p.withNan);
            }
        }
    }
}

// The start comes from the raw first samples of freq, clip, skew and initPhase, whatever
// their rates: an audio-rate input's ramp holds nothing yet when the start is placed. Set B
// makes minWidth bind, so a freq read as 0 would move every start.
TEST(InitPhase, ReadsTheRawFirstSamplesAtAnyRate) {
    const InRate rates[] = { InRate::Scalar, InRate::Control, InRate::Audio };
    for (InRate freqRate : rates)
        for (InRate shapeRate : rates)
            for (InRate initRate : rates)
                for (float e : { 0.25f, 0.75f, 1.25f, 1.75f }) {
                    SCOPED_TRACE(testing::Message() << "rates " << int(freqRate) << int(shapeRate) << int(initRate)
                                                    << ", initPhase " << e);
                    UnitConfig config = configFor();
                    config.rates[0] = freqRate;
                    config.rates[1] = shapeRate;
                    config.rates[2] = shapeRate;
                    config.rates[5] = initRate;
                    TestUnit unit(config);
                    const Inputs in { 480.f, 0.9f, -0.5f, e, 10.0 };
                    setInputs(unit, in, 10.f);
                    // Later samples of an audio input play no part in the start.
                    const float later[6] = { 1000.f, 0.f, 1.f, 0.f, 0.f, 0.1f };
                    for (int k : { 0, 1, 2, 5 })
                        if (config.rates[k] == InRate::Audio)
                            for (int j = 1; j < config.capacity; ++j)
                                unit.in(k)[j] = later[k];
                    unit.construct();
                    expectFirstSample(unit, in);
                }
}

// The start uses the minSweep the constructor settled on, not the raw input: 99.5 becomes
// 100, and an input below 4 draws a value in [5, 10) from the synth's generator. clip 1
// makes the falling sweep minWidth wide, so the start shows minSweep directly.
TEST(InitPhase, UsesTheSettledMinSweep) {
    UnitConfig config = configFor();
    RGen rgen;
    rgen.init(config.seed);
    const double drawn = limitRule(rgen.drand() * 5.0 + 5.0, 5.0, 10.0);
    struct Settled {
        float input;
        double minSweep;
        float freq;
    };
    const Settled cases[] = { { 99.5f, 100.0, 100.f }, { 150.f, 100.0, 100.f }, { 0.f, drawn, 480.f }, { 3.9f, drawn, 480.f } };
    for (const Settled& s : cases) {
        for (float e : { 0.25f, 0.75f, 1.25f, 1.75f }) {
            SCOPED_TRACE(testing::Message() << "minSweep input " << s.input << ", initPhase " << e);
            TestUnit unit(config);
            const Inputs in { s.freq, 1.f, 0.2f, e, s.minSweep };
            setInputs(unit, in, s.input);
            unit.construct();
            ASSERT_EQ(unit.state()->minSweep, s.minSweep);
            expectFirstSample(unit, in);
        }
    }
}

// In the plain-cosine range the first sample replaces phase by sweep, and the two move
// together from then on.
TEST(InitPhase, PlainCosinePhaseFollowsSweep) {
    for (float e : { 0.25f, 0.6f, 0.75f, 1.25f, 1.6f, 1.75f, 2.f }) {
        SCOPED_TRACE(testing::Message() << "initPhase " << e);
        TestUnit unit(configFor());
        setInputs(unit, Inputs { 3000.f, 0.5f, 0.f, e, 10.0 }, 10.f);
        unit.construct();
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(unit.state()->phase, unit.state()->sweep) << "after sample " << i;
            unit.run(1);
        }
    }
}

} // namespace
