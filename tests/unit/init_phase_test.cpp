// Where the oscillator starts: the initPhase input (0 to 2, four equal quarters: falling
// sweep, low hold, rising sweep, high hold) turned into phase and sweep from the first
// input samples, seen through the constructor's output and the record it leaves.
//
// The constructor runs one sample after placing the unit, so the record shows the start
// position advanced by that sample. Every expectation here is a number worked out by hand
// from the start rules (each quarter of initPhase mapped onto its piece's width) and the
// first sample's piece, written as a literal with the widths it came from: the start, then
// the record after the first sample. Where the inputs make every width and step a short
// binary fraction (InitPhaseExact) the numbers are exact and checked to the bit; the table
// of the usual values (InitPhaseTable) is checked to six decimals. At freq 0 nothing moves,
// which shows the start position in the record directly (InitPhase.StandsStillAtZeroFrequency).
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

// Constructs a unit from `in` and checks its record after the first sample against
// worked values, to six decimals.
void expectAfterFirstSample(TestUnit& unit, double phase, double sweep) {
    EXPECT_NEAR(unit.state()->phase, phase, kSixDecimals);
    EXPECT_NEAR(unit.state()->sweep, sweep, kSixDecimals);
    EXPECT_TRUE(unit.guardsIntact());
}

// ---- The table of start positions, at 48 kHz with minSweep 10 -------------------------

struct Case {
    const char* name;
    float freq, clip, skew, initPhase;
    double phase, sweep; // start position, worked out by hand from the widths
    // The record after the first sample: phase + incr (0.02 at 480 Hz, 0.125 at 3000 Hz),
    // and sweep moved on by incr / width in a sweep (0.05 in set A's falling sweep, 1/30 in
    // its rising one, the cap 0.1 in set B's), unchanged in a hold; at the cycle's end
    // 2 + 0.02 rounds up, the carry is above incr, and the new cycle starts half an advance
    // in (phase 0.01, sweep 0.01 / fallWidth). In the plain cosine phase takes sweep first.
    double phaseAfter, sweepAfter;
    float output; // first output, the cosine of that position (or the hold's value)
};

// 480 Hz: minWidth 0.2. Set A: clip 0.5, skew 0.2 (sweepShare 0.5, midpoint 0.8, fallWidth
// 0.4, riseWidth 0.6). Set B: clip 0.9, skew -0.5 (midpoint 1.5, both widths minWidth).
const float kSmall = 0.0001f;
const Case kCases[] = {
    // The four quarters.
    { "A_fall", 480, 0.5f, 0.2f, 0.25f, 0.2, 0.5, 0.22, 0.55, 0.f },
    { "A_lowHold", 480, 0.5f, 0.2f, 0.75f, 0.6, 1.0, 0.62, 1.0, -1.f },
    { "A_rise", 480, 0.5f, 0.2f, 1.25f, 1.1, 1.5, 1.12, 1.533333, 0.f },
    { "A_highHold", 480, 0.5f, 0.2f, 1.75f, 1.7, 2.0, 1.72, 2.0, 1.f },
    { "B_fall", 480, 0.9f, -0.5f, 0.25f, 0.1, 0.5, 0.12, 0.6, 0.f },
    { "B_lowHold", 480, 0.9f, -0.5f, 0.75f, 0.85, 1.0, 0.87, 1.0, -1.f },
    { "B_rise", 480, 0.9f, -0.5f, 1.25f, 1.6, 1.5, 1.62, 1.6, 0.f },
    { "B_highHold", 480, 0.9f, -0.5f, 1.75f, 1.85, 2.0, 1.87, 2.0, 1.f },
    // Landmarks: start of the low hold, of the rising sweep (taken at once, output -1), of
    // the high hold; and the end of the cycle, exactly 2, which the first sample ends.
    { "A_lowHoldStart", 480, 0.5f, 0.2f, 0.5f, 0.4, 1.0, 0.42, 1.0, -1.f },
    { "A_riseStart", 480, 0.5f, 0.2f, 1.0f, 0.8, 1.0, 0.82, 1.033333, -1.f },
    { "A_highHoldStart", 480, 0.5f, 0.2f, 1.5f, 1.4, 2.0, 1.42, 2.0, 1.f },
    { "A_cycleEnd", 480, 0.5f, 0.2f, 2.0f, 2.0, 2.0, 0.01, 0.025, 1.f },
    { "B_cycleEnd", 480, 0.9f, -0.5f, 2.0f, 2.0, 2.0, 0.01, 0.05, 1.f },
    { "B_lowHoldStart", 480, 0.9f, -0.5f, 0.5f, 0.2, 1.0, 0.22, 1.0, -1.f },
    { "B_riseStart", 480, 0.9f, -0.5f, 1.0f, 1.5, 1.0, 1.52, 1.1, -1.f },
    { "B_highHoldStart", 480, 0.9f, -0.5f, 1.5f, 1.7, 2.0, 1.72, 2.0, 1.f },
    // t of 0.2 and 0.8 in each quarter, from the quarter table by hand.
    { "A_fall02", 480, 0.5f, 0.2f, 0.1f, 0.08, 0.2, 0.1, 0.25, 0.809017f },
    { "A_fall08", 480, 0.5f, 0.2f, 0.4f, 0.32, 0.8, 0.34, 0.85, -0.809017f },
    { "A_lowHold02", 480, 0.5f, 0.2f, 0.6f, 0.48, 1.0, 0.5, 1.0, -1.f },
    { "A_lowHold08", 480, 0.5f, 0.2f, 0.9f, 0.72, 1.0, 0.74, 1.0, -1.f },
    { "A_rise02", 480, 0.5f, 0.2f, 1.1f, 0.92, 1.2, 0.94, 1.233333, -0.809017f },
    { "A_rise08", 480, 0.5f, 0.2f, 1.4f, 1.28, 1.8, 1.3, 1.833333, 0.809017f },
    { "A_highHold02", 480, 0.5f, 0.2f, 1.6f, 1.52, 2.0, 1.54, 2.0, 1.f },
    { "A_highHold08", 480, 0.5f, 0.2f, 1.9f, 1.88, 2.0, 1.9, 2.0, 1.f },
    { "B_fall02", 480, 0.9f, -0.5f, 0.1f, 0.04, 0.2, 0.06, 0.3, 0.809017f },
    { "B_fall08", 480, 0.9f, -0.5f, 0.4f, 0.16, 0.8, 0.18, 0.9, -0.809017f },
    { "B_lowHold02", 480, 0.9f, -0.5f, 0.6f, 0.46, 1.0, 0.48, 1.0, -1.f },
    { "B_lowHold08", 480, 0.9f, -0.5f, 0.9f, 1.24, 1.0, 1.26, 1.0, -1.f },
    { "B_rise02", 480, 0.9f, -0.5f, 1.1f, 1.54, 1.2, 1.56, 1.3, -0.809017f },
    { "B_rise08", 480, 0.9f, -0.5f, 1.4f, 1.66, 1.8, 1.68, 1.9, 0.809017f },
    { "B_highHold02", 480, 0.9f, -0.5f, 1.6f, 1.76, 2.0, 1.78, 2.0, 1.f },
    { "B_highHold08", 480, 0.9f, -0.5f, 1.9f, 1.94, 2.0, 1.96, 2.0, 1.f },
    // Just past the start: phase 2 e fallWidth, sweep 2 e, output just below 1.
    { "A_tiny", 480, 0.5f, 0.2f, kSmall, 2.0 * 0.0001 * 0.4, 2.0 * 0.0001, 0.02008, 0.0502, 1.f },
    // Out of range or not a number: the middle of the rising sweep, as 1.25.
    { "A_belowZero", 480, 0.5f, 0.2f, -0.1f, 1.1, 1.5, 1.12, 1.533333, 0.f },
    { "A_tinyNegative", 480, 0.5f, 0.2f, -FLT_MIN, 1.1, 1.5, 1.12, 1.533333, 0.f },
    { "A_aboveTwo", 480, 0.5f, 0.2f, 2.5f, 1.1, 1.5, 1.12, 1.533333, 0.f },
    { "A_justAboveTwo", 480, 0.5f, 0.2f, std::nextafter(2.f, 3.f), 1.1, 1.5, 1.12, 1.533333, 0.f },
    { "A_largest", 480, 0.5f, 0.2f, FLT_MAX, 1.1, 1.5, 1.12, 1.533333, 0.f },
    { "A_nan", 480, 0.5f, 0.2f, kNaN, 1.1, 1.5, 1.12, 1.533333, 0.f },
    { "A_negativeNan", 480, 0.5f, 0.2f, -kNaN, 1.1, 1.5, 1.12, 1.533333, 0.f },
    { "A_plusInf", 480, 0.5f, 0.2f, kInf, 1.1, 1.5, 1.12, 1.533333, 0.f },
    { "A_minusInf", 480, 0.5f, 0.2f, -kInf, 1.1, 1.5, 1.12, 1.533333, 0.f },
    // A negative first frequency: the same start (mid is not mirrored for it), then the
    // first sample runs with the mirrored mid.
    { "A_fall_neg", -480, 0.5f, 0.2f, 0.25f, 0.2, 0.5, 0.22, 0.533333, 0.f },
    { "A_lowHold_neg", -480, 0.5f, 0.2f, 0.75f, 0.6, 1.0, 0.62, 1.0, -1.f },
    { "A_rise_neg", -480, 0.5f, 0.2f, 1.25f, 1.1, 1.5, 1.12, 1.55, 0.f },
    { "A_highHold_neg", -480, 0.5f, 0.2f, 1.75f, 1.7, 2.0, 1.72, 2.0, 1.f },
    { "A_riseStart_neg", -480, 0.5f, 0.2f, 1.0f, 0.8, 1.0, 0.82, 1.0, -1.f },
    { "A_cycleEnd_neg", -480, 0.5f, 0.2f, 2.0f, 2.0, 2.0, 0.01, 0.016667, 1.f },
    { "A_nan_neg", -480, 0.5f, 0.2f, kNaN, 1.1, 1.5, 1.12, 1.55, 0.f },
    { "B_fall_neg", -480, 0.9f, -0.5f, 0.25f, 0.1, 0.5, 0.12, 0.6, 0.f },
    // Mirrored, mid is 0.5: the low hold is over at phase 0.85 and the rising sweep starts
    // one whole step (0.1) in, at cos(1.1 pi).
    { "B_lowHold_neg", -480, 0.9f, -0.5f, 0.75f, 0.85, 1.0, 0.87, 1.2, -0.951057f },
    { "B_rise_neg", -480, 0.9f, -0.5f, 1.25f, 1.6, 1.5, 1.62, 1.6, 0.f },
    { "B_highHold_neg", -480, 0.9f, -0.5f, 1.75f, 1.85, 2.0, 1.87, 2.0, 1.f },
    // clip 0: holds of no width. The low-hold quarter is the start of the rising sweep
    // (midpoint), the high-hold quarter the end of the cycle (exactly 2).
    { "C0_lowHoldStart", 480, 0.f, 0.2f, 0.5f, 0.8, 1.0, 0.82, 1.016667, -1.f },
    { "C0_lowHold", 480, 0.f, 0.2f, 0.75f, 0.8, 1.0, 0.82, 1.016667, -1.f },
    { "C0_lowHoldEnd", 480, 0.f, 0.2f, 0.99f, 0.8, 1.0, 0.82, 1.016667, -1.f },
    { "C0_highHoldStart", 480, 0.f, 0.2f, 1.5f, 2.0, 2.0, 0.01, 0.0125, 1.f },
    { "C0_highHold", 480, 0.f, 0.2f, 1.75f, 2.0, 2.0, 0.01, 0.0125, 1.f },
    { "C0_cycleEnd", 480, 0.f, 0.2f, 2.0f, 2.0, 2.0, 0.01, 0.0125, 1.f },
    // Plain cosine: 3000 Hz is above sineFreq (2400); minWidth, midpoint and both widths
    // 1.25. Only sweep counts: the low-hold quarter starts at the trough, the high-hold
    // quarter at the crest.
    { "P_fall", 3000, 0.5f, 0.f, 0.25f, 0.625, 0.5, 0.625, 0.625, 0.f },
    { "P_lowHold", 3000, 0.5f, 0.f, 0.75f, 1.25, 1.0, 1.125, 1.125, -1.f },
    { "P_lowHoldEarly", 3000, 0.5f, 0.f, 0.6f, 1.25, 1.0, 1.125, 1.125, -1.f },
    { "P_rise", 3000, 0.5f, 0.f, 1.25f, 1.875, 1.5, 1.625, 1.625, 0.f },
    { "P_highHold", 3000, 0.5f, 0.f, 1.75f, 2.25, 2.0, 0.125, 0.125, 1.f },
    { "P_highHoldEarly", 3000, 0.5f, 0.f, 1.6f, 2.4, 2.0, 0.125, 0.125, 1.f },
    // initPhase zero of either sign: the top of the falling sweep.
    { "A_zero", 480, 0.5f, 0.2f, 0.f, 0.0, 0.0, 0.02, 0.05, 1.f },
    { "A_negativeZero", 480, 0.5f, 0.2f, -0.f, 0.0, 0.0, 0.02, 0.05, 1.f },
    { "P_zero", 3000, 0.5f, 0.f, 0.f, 0.0, 0.0, 0.125, 0.125, 1.f },
    // A NaN clip is clip 1 (sweepShare 0, both widths minWidth 0.2, midpoint 0.8); a NaN
    // skew is skew 1 (mid 0, midpoint minWidth 0.2, fallWidth 0.2, riseWidth 0.9).
    { "NanClip_fall", 480, kNaN, 0.2f, 0.25f, 0.1, 0.5, 0.12, 0.6, 0.f },
    { "NanClip_lowHold", 480, kNaN, 0.2f, 0.75f, 0.5, 1.0, 0.52, 1.0, -1.f },
    { "NanClip_rise", 480, -kNaN, 0.2f, 1.25f, 0.9, 1.5, 0.92, 1.6, 0.f },
    { "NanClip_highHold", 480, kNaN, 0.2f, 1.75f, 1.5, 2.0, 1.52, 2.0, 1.f },
    { "NanSkew_fall", 480, 0.5f, kNaN, 0.25f, 0.1, 0.5, 0.12, 0.6, 0.f },
    { "NanSkew_lowHold", 480, 0.5f, kNaN, 0.75f, 0.2, 1.0, 0.22, 1.022222, -1.f },
    { "NanSkew_rise", 480, 0.5f, -kNaN, 1.25f, 0.65, 1.5, 0.67, 1.522222, 0.f },
    { "NanSkew_highHold", 480, 0.5f, kNaN, 1.75f, 1.55, 2.0, 1.57, 2.0, 1.f },
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class InitPhaseTable : public ::testing::TestWithParam<Case> {};

TEST_P(InitPhaseTable, StartAndFirstSample) {
    const Case& c = GetParam();
    TestUnit unit(configFor());
    setInputs(unit, Inputs { c.freq, c.clip, c.skew, c.initPhase, 10.0 }, 10.f);
    unit.construct();
    EXPECT_NEAR(unit.constructorOutput(), c.output, kSixDecimals);
    expectAfterFirstSample(unit, c.phaseAfter, c.sweepAfter);
    EXPECT_EQ(unit.state()->wasNegative, c.freq < 0.f);
}

INSTANTIATE_TEST_SUITE_P(Worked, InitPhaseTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ---- Exact start positions, at 65536 Hz with minSweep 8 ---------------------------------
// There the advance per Hz is 2^-15 and every width, start and step below is a short
// binary fraction, so the worked numbers are exact and the record must hold them to the
// bit. Set X: 1024 Hz (incr 1/32, minWidth 1/4), clip 0.5, skew 0: midpoint 1, both sweeps
// 1/2 wide, a sweep moves by 1/16 a sample. Set Y: 2048 Hz (incr 1/16, minWidth 1/2, which
// binds both widths), clip 0.75, skew 0.5: midpoint 1/2, no low hold, the high hold from 1
// to 2, a sweep moves by the cap 1/8. Plain: 8192 Hz, twice sineFreq (4096): incr 1/4,
// minWidth 2, so midpoint and both widths are 2. At freq 0 nothing moves (minWidth 0, set
// X's widths): the record is the start itself.

struct Exact {
    const char* name;
    float freq, clip, skew, initPhase;
    double phase, sweep; // after the first sample (the start, and how, in the comment)
    float output;        // first output, to six decimals
};

const Exact kExact[] = {
    // start (1/8, 1/4); falling sweep: cos(pi / 4)
    { "X_fallEighth", 1024, 0.5f, 0.f, 0.125f, 0.15625, 0.3125, 0.707107f },
    { "X_fall", 1024, 0.5f, 0.f, 0.25f, 0.28125, 0.5625, 0.f },            // start (1/4, 1/2)
    { "X_lowHold", 1024, 0.5f, 0.f, 0.75f, 0.78125, 1.0, -1.f },           // (1/2 + 1/2 * 1/2, 1)
    { "X_riseStart", 1024, 0.5f, 0.f, 1.f, 1.03125, 1.0625, -1.f },        // (1, 1): rises 0 in
    { "X_rise", 1024, 0.5f, 0.f, 1.25f, 1.28125, 1.5625, 0.f },            // (1/2 * 1/2 + 1, 3/2)
    { "X_highHold", 1024, 0.5f, 0.f, 1.75f, 1.78125, 2.0, 1.f },           // (1/2 * 1/2 + 3/2, 2)
    // start (2 - 1/64, 2): 2 + 1/64 - 2 is not above incr, the new cycle starts there
    { "X_nearEnd", 1024, 0.5f, 0.f, 1.984375f, 0.015625, 0.03125, 1.f },
    { "X_cycleEnd", 1024, 0.5f, 0.f, 2.f, 0.03125, 0.0625, 1.f },          // (2, 2): carry 1/32
    { "X_outOfRange", 1024, 0.5f, 0.f, 3.f, 1.28125, 1.5625, 0.f },        // as 1.25
    { "Y_fall", 2048, 0.75f, 0.5f, 0.25f, 0.3125, 0.625, 0.f },            // (1/4, 1/2)
    { "Y_lowHold", 2048, 0.75f, 0.5f, 0.75f, 0.5625, 1.125, -1.f },        // (1/2, 1): rises at once
    { "Y_rise", 2048, 0.75f, 0.5f, 1.25f, 0.8125, 1.625, 0.f },            // (1/2 * 1/2 + 1/2, 3/2)
    { "Y_highHoldStart", 2048, 0.75f, 0.5f, 1.5f, 1.0625, 2.0, 1.f },      // (1, 2)
    { "Y_highHold", 2048, 0.75f, 0.5f, 1.75f, 1.5625, 2.0, 1.f },          // (1 * 1/2 + 1, 2)
    // negative: the same start; the mirrored mid 1.5 makes midpoint 3/2, so (1/2, 1) holds
    { "Y_lowHold_neg", -2048, 0.75f, 0.5f, 0.75f, 0.5625, 1.0, -1.f },
    { "Y_rise_neg", -2048, 0.75f, 0.5f, 1.25f, 0.8125, 1.625, 0.f },       // riseWidth still 1/2
    // the plain cosine: phase takes sweep, then both move by 1/4
    { "P_fall", 8192, 0.5f, 0.f, 0.25f, 0.75, 0.75, 0.f },                 // start (1, 1/2)
    { "P_lowHold", 8192, 0.5f, 0.f, 0.75f, 1.25, 1.25, -1.f },             // (2, 1)
    { "P_rise", 8192, 0.5f, 0.f, 1.25f, 1.75, 1.75, 0.f },                 // (3, 3/2)
    { "P_highHold", 8192, 0.5f, 0.f, 1.75f, 0.25, 0.25, 1.f },             // (3, 2): 9/4 wraps to 1/4
    { "Z_fallEighth", 0, 0.5f, 0.f, 0.125f, 0.125, 0.25, 0.707107f },
    { "Z_fall", 0, 0.5f, 0.f, 0.25f, 0.25, 0.5, 0.f },
    { "Z_lowHold", 0, 0.5f, 0.f, 0.75f, 0.75, 1.0, -1.f },
    { "Z_rise", 0, 0.5f, 0.f, 1.25f, 1.25, 1.5, 0.f },
    { "Z_highHold", 0, 0.5f, 0.f, 1.75f, 1.75, 2.0, 1.f },
    { "Z_cycleEnd", 0, 0.5f, 0.f, 2.f, 0.0, 0.0, 1.f },                    // (2, 2) ends at once
};

void PrintTo(const Exact& c, std::ostream* os) { *os << c.name; }

class InitPhaseExact : public ::testing::TestWithParam<Exact> {};

TEST_P(InitPhaseExact, RecordToTheBit) {
    const Exact& c = GetParam();
    TestUnit unit(configFor(65536.0));
    setInputs(unit, Inputs { c.freq, c.clip, c.skew, c.initPhase, 8.0, 65536.0 }, 8.f);
    unit.construct();
    EXPECT_EQ(host::bits(unit.state()->phase), host::bits(c.phase)) << unit.state()->phase;
    EXPECT_EQ(host::bits(unit.state()->sweep), host::bits(c.sweep)) << unit.state()->sweep;
    EXPECT_NEAR(unit.constructorOutput(), c.output, kSixDecimals);
}

INSTANTIATE_TEST_SUITE_P(Worked, InitPhaseExact, ::testing::ValuesIn(kExact),
                         [](const ::testing::TestParamInfo<Exact>& info) { return std::string(info.param.name); });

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

// The same at float inputs whose sums round: the start to the bit, each value worked in
// double arithmetic in the quarter table's order (t = 2 (e - start of the quarter); then
// fallWidth + (midpoint - fallWidth) t in the low hold, riseWidth t + midpoint in the
// rising sweep, (2 - S) t + S in the high hold), with midpoint 1 - skew (minWidth 0).
// A regrouping of any of them changes some of these bits.
TEST(InitPhase, StartsToTheBitAtZeroFrequency) {
    struct Still {
        float clip, skew, initPhase;
        double phase, sweep;
    };
    const Still cases[] = {
        { 0.5f, 0.2f, 0.1f, 0x1.47ae14b851eb8p-4, 0x1.99999a0000000p-3 },
        { 0.5f, 0.2f, 0.3f, 0x1.eb851fe147ae0p-3, 0x1.3333340000000p-1 },
        { 0.3f, 0.2f, 0.7f, 0x1.4fdf3aed0e55fp-1, 0x1.0000000000000p+0 },
        { 0.3f, -0.35f, 0.7f, 0x1.1b6459b4bc6a7p+0, 0x1.0000000000000p+0 },
        { 0.5f, 0.2f, 0.9f, 0x1.70a3d64f5c290p-1, 0x1.0000000000000p+0 },
        { 0.5f, 0.2f, 1.1f, 0x1.d70a3e4f5c290p-1, 0x1.3333340000000p+0 },
        { 0.3f, -0.35f, 1.3f, 0x1.9f7cecb439582p+0, 0x1.9999980000000p+0 },
        { 0.7f, 0.2f, 1.6f, 0x1.53f7cfaf1a9f9p+0, 0x1.0000000000000p+1 },
        { 0.7f, 0.2f, 1.9f, 0x1.d4fdf314bc6aap+0, 0x1.0000000000000p+1 },
        { 0.3f, -0.35f, 1.7f, 0x1.e20c49f1a9fc2p+0, 0x1.0000000000000p+1 },
    };
    for (const Still& s : cases) {
        SCOPED_TRACE(testing::Message() << "clip " << s.clip << ", skew " << s.skew << ", initPhase " << s.initPhase);
        TestUnit unit(configFor());
        setInputs(unit, Inputs { 0.f, s.clip, s.skew, s.initPhase, 10.0 }, 10.f);
        unit.construct();
        EXPECT_EQ(host::bits(unit.state()->phase), host::bits(s.phase)) << unit.state()->phase;
        EXPECT_EQ(host::bits(unit.state()->sweep), host::bits(s.sweep)) << unit.state()->sweep;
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
        double sweep; // 2^-6 / fallWidth, the cap 0.1 where fallWidth is minWidth (10 * 2^-6)
    };
    const End cases[] = {
        { 0.5f, 0.2f, 2.f, 0.015625 / 0.4 },        // midpoint 0.8, fallWidth 0.8 * 0.5
        { 0.9f, -0.5f, 2.f, 0.1 },                  // 1.5 * 0.1 is below minWidth
        { 0.9f, 0.9f, 2.f, 0.1 },                   // midpoint minWidth, fallWidth too
        { 0.1f, -0.7f, 2.f, 0.015625 / 1.53 },      // midpoint 1.7, fallWidth 1.7 * 0.9
        { 0.f, 0.2f, 1.5f, 0.015625 / 0.8 },        // fallWidth midpoint 0.8
        { 0.f, 0.9f, 1.75f, 0.1 },                  // midpoint minWidth
        { 0.f, -0.9f, 1.9f, 0.015625 / 1.84375 },   // midpoint 2 - minWidth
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
        EXPECT_NEAR(unit.state()->sweep, c.sweep, 1e-9); // the next falling sweep has begun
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
            }
        }
    }
}

// The start comes from the raw first samples of freq, clip, skew and initPhase, whatever
// their rates: an audio-rate input's ramp holds nothing yet when the start is placed. Set B
// makes minWidth bind, so a freq read as 0 would move every start.
struct Worked {
    float initPhase;
    double phase, sweep; // after the first sample
};
// Set B at 480 Hz, from the table's rows B_fall to B_highHold.
const Worked kSetBAfter[] = { { 0.25f, 0.12, 0.6 }, { 0.75f, 0.87, 1.0 }, { 1.25f, 1.62, 1.6 }, { 1.75f, 1.87, 2.0 } };

TEST(InitPhase, ReadsTheRawFirstSamplesAtAnyRate) {
    const InRate rates[] = { InRate::Scalar, InRate::Control, InRate::Audio };
    for (InRate freqRate : rates)
        for (InRate shapeRate : rates)
            for (InRate initRate : rates)
                for (const Worked& w : kSetBAfter) {
                    const float e = w.initPhase;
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
                    expectAfterFirstSample(unit, w.phase, w.sweep);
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
    // Worked by hand for minSweep m and an advance i = freq / 24000: both widths are
    // minWidth w = i m, midpoint stays 0.8 (w is at most 5/12), each sweep moves by i / w =
    // 1 / m, and the quarters start at phase 0, w + (0.8 - w) / 2, 0.8 + w / 2 and
    // (2 - (w + 0.8)) / 2 + w + 0.8: after the first sample, phase = base + w / 2 + i.
    struct Quarter {
        float initPhase;
        double base, sweep; // sweep after the first sample, without the 1 / m of a sweep
        bool sweeping;
    };
    const Quarter quarters[] = { { 0.25f, 0.0, 0.5, true }, { 0.75f, 0.4, 1.0, false },
                                 { 1.25f, 0.8, 1.5, true }, { 1.75f, 1.4, 2.0, false } };
    for (const Settled& s : cases) {
        for (const Quarter& q : quarters) {
            SCOPED_TRACE(testing::Message() << "minSweep input " << s.input << ", initPhase " << q.initPhase);
            TestUnit unit(config);
            setInputs(unit, Inputs { s.freq, 1.f, 0.2f, q.initPhase, s.minSweep }, s.input);
            unit.construct();
            ASSERT_EQ(unit.state()->minSweep, s.minSweep);
            const double i = s.freq / 24000.0, w = i * s.minSweep;
            expectAfterFirstSample(unit, q.base + w / 2 + i, q.sweep + (q.sweeping ? 1.0 / s.minSweep : 0.0));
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
