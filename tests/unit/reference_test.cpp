// The fast calculation function against the literal one (tests/reference), and the
// oscillator's own cosine against the true cosine.
//
// Pairs of units get the same inputs, block after block; one runs the built library's
// Zelvor_next, the other the literal loop with the cosine of the copy that the library
// runs. After every block the state and every output must be the same to the bit (any
// NaN matching any NaN).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Host.h"
#include "Reference.h"

// The library whose calculation function is compared with the literal loop: the built
// scsynth library, unless the including file names another.
#ifndef ZELVOR_REFERENCE_FAST_UNIT
#    define ZELVOR_REFERENCE_FAST_UNIT host::zelvor()
#endif
// The literal loop it is compared with: the one whose cosines are those of the copy that
// library runs.
#ifndef ZELVOR_REFERENCE_LITERAL
#    define ZELVOR_REFERENCE_LITERAL referenceForLibrary()
#endif

namespace {

using host::bits;
using host::InRate;
using host::TestUnit;
using host::UnitConfig;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// ---------------------------------------------------------------------------------------
// Random streams

struct StreamStats {
    long samples = 0;
    long blocks = 0;
};

class Pair {
public:
    Pair(const UnitConfig& config): fast_(config, ZELVOR_REFERENCE_FAST_UNIT), ref_(config) {}

    TestUnit& fast() { return fast_; }
    TestUnit& ref() { return ref_; }

    // Same value on both; audio inputs get every sample.
    void set(int k, float v) {
        fast_.set(k, v);
        ref_.set(k, v);
    }

    // The six inputs' values at construction (sync 0), then construct both.
    void construct(float freq, float clip, float skew, float minSweep = 10.f, float initPhase = 0.f) {
        const float values[6] = { freq, clip, skew, 0.f, minSweep, initPhase };
        for (int k = 0; k < 6; ++k)
            set(k, values[k]);
        construct();
    }

    void construct() {
        fast_.construct();
        ref_.construct();
        ref_.unit()->mCalcFunc = ZELVOR_REFERENCE_LITERAL;
    }

    // Runs one block on both and compares; false (with the reason) at the first difference.
    bool runAndCompare(int n, StreamStats& stats, std::string& why) {
        fast_.run(n);
        ref_.run(n);
        ++stats.blocks;
        if (!fast_.guardsIntact()) {
            why = "the fast function wrote outside the block";
            return false;
        }
        if (!sameState(why))
            return false;
        for (int i = 0; i < n; ++i) {
            const float a = fast_.out()[i], b = ref_.out()[i];
            ++stats.samples;
            if (bits(a) == bits(b) || (a != a && b != b)) // any NaN matches any NaN (see sameState)
                continue;
            char buf[160];
            std::snprintf(buf, sizeof buf, "output %d of %d: %.9g (%08x) against %.9g (%08x)", i, n, a, bits(a), b,
                          bits(b));
            why = buf;
            return false;
        }
        return true;
    }

private:
    bool sameState(std::string& why) {
        const Zelvor* a = fast_.state();
        const Zelvor* b = ref_.state();
        struct Field {
            const char* name;
            double x, y;
        };
        const Field fields[] = {
            { "phase", a->phase, b->phase },
            { "sweep", a->sweep, b->sweep },
            { "syncAngle", a->syncAngle, b->syncAngle },
            { "syncAngleStep", a->syncAngleStep, b->syncAngleStep },
            { "freqRamp.target", a->freqRamp.target, b->freqRamp.target },
            { "freqRamp.value", a->freqRamp.value, b->freqRamp.value },
            { "freqRamp.step", a->freqRamp.step, b->freqRamp.step },
            { "clipRamp.target", a->clipRamp.target, b->clipRamp.target },
            { "clipRamp.value", a->clipRamp.value, b->clipRamp.value },
            { "clipRamp.step", a->clipRamp.step, b->clipRamp.step },
            { "skewRamp.target", a->skewRamp.target, b->skewRamp.target },
            { "skewRamp.value", a->skewRamp.value, b->skewRamp.value },
            { "skewRamp.step", a->skewRamp.step, b->skewRamp.step },
        };
        // Bits, except that any NaN matches any NaN: which of two NaN operands an
        // operation passes on (and so its sign and payload) follows the order in which
        // the compiler put the operands, not the arithmetic.
        for (const Field& f : fields)
            if (bits(f.x) != bits(f.y) && !(f.x != f.x && f.y != f.y)) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "%s: %a against %a", f.name, f.x, f.y);
                why = buf;
                return false;
            }
        if (a->wasNegative != b->wasNegative) {
            why = "wasNegative";
            return false;
        }
        const InputRamp* ra[] = { &a->freqRamp, &a->clipRamp, &a->skewRamp };
        const InputRamp* rb[] = { &b->freqRamp, &b->clipRamp, &b->skewRamp };
        for (int k = 0; k < 3; ++k)
            if ((ra[k]->buffer == nullptr) != (rb[k]->buffer == nullptr)) {
                why = "a ramp's mode";
                return false;
            }
        return true;
    }

    TestUnit fast_;
    TestUnit ref_;
};

// Values for freq, clip and skew: ordinary ones around the interesting thresholds, and
// now and then a bad one.
class InputSource {
public:
    explicit InputSource(uint64_t seed): rng_(seed) {}

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    float special() {
        const float v[] = { kNaN, kInf, -kInf, -0.f, 0.f, 1e30f, -1e30f, 1e-40f, -1e-40f, 1.f, -1.f, 2.f };
        return v[below(sizeof v / sizeof v[0])];
    }

    float freq() {
        if (chance(0.01))
            return special();
        switch (below(6)) {
        case 0: return uniform(0.f, 200.f);
        case 1: return uniform(-200.f, 200.f);
        case 2: return uniform(100.f, 3000.f);    // across sineFreq for most minSweep values
        case 3: return uniform(-8000.f, 8000.f);  // across syncFreq
        case 4: return uniform(20000.f, 200000.f); // far into the plain cosine
        default: return 0.f;
        }
    }
    float clip() {
        if (chance(0.01))
            return special();
        switch (below(4)) {
        case 0: return 0.f;
        case 1: return 1.f;
        default: return uniform(-0.2f, 1.2f);
        }
    }
    float skew() {
        if (chance(0.01))
            return special();
        switch (below(4)) {
        case 0: return 0.f;
        case 1: return below(2) ? 1.f : -1.f;
        default: return uniform(-1.3f, 1.3f);
        }
    }
    float value(int k) { return k == 0 ? freq() : k == 1 ? clip() : skew(); }

    float minSweep() {
        const float v[] = { 4.f, 5.f, 10.f, 37.5f, 100.f, 3.f, 150.f };
        return chance(0.7) ? v[below(7)] : uniform(4.f, 99.f);
    }
    float initPhase() { return chance(0.3) ? 0.f : uniform(-0.2f, 2.2f); }

    InRate rate() {
        const InRate r[] = { InRate::Scalar, InRate::Control, InRate::Audio };
        return r[below(3)];
    }

    // A block of an audio-rate shaping input: held, ramped or jumping.
    void fillShaping(int k, float* buf, int n) {
        const int kind = below(4);
        float v = value(k);
        const float slope = uniform(-5.f, 5.f);
        for (int i = 0; i < n; ++i) {
            if (kind == 1)
                v = value(k);
            else if (kind == 2)
                v += slope;
            else if (kind == 3 && chance(0.05))
                v = value(k);
            buf[i] = v;
        }
    }

    // A block of the sync input: mostly quiet, with single triggers, runs of triggers, the
    // largest float below 1, NaN and infinity.
    void fillSync(float* buf, int n) {
        const double density = below(3) == 0 ? 0.2 : 0.01;
        const bool held = chance(0.05);
        for (int i = 0; i < n; ++i) {
            float v = 0.f;
            if (held || chance(density)) {
                const float t[] = { 1.f, 1.f, 1.f, 2.f, kInf, 0.99999994f, kNaN, -1.f };
                v = t[below(8)];
            }
            buf[i] = v;
        }
    }

    int blockLength() {
        switch (below(8)) {
        case 0: return below(2);            // 0 or 1
        case 1: return 1 + below(16);       // short
        case 2: return 1024;                // the longest
        case 3: return below(1025);         // anything up to it
        default: return 64;                 // the usual
        }
    }

private:
    std::mt19937_64 rng_;
};

struct StreamCase {
    const char* name;
    bool controlRateUnit;
    bool syncAudio;     // sync at audio rate (else at a random other rate)
    bool shareSync;     // the output buffer is the sync buffer
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class ReferenceStream : public ::testing::TestWithParam<StreamCase> {};

// Many instances with random rates, inputs and block lengths; every block compared.
TEST_P(ReferenceStream, StateAndOutputBitIdentical) {
    const StreamCase& c = GetParam();
    const int instances = 150;
    const int blocksEach = 120;
    StreamStats stats;
    InputSource src(0x5eed0000u + (c.controlRateUnit ? 1 : 0) + (c.syncAudio ? 2 : 0) + (c.shareSync ? 4 : 0));

    for (int inst = 0; inst < instances; ++inst) {
        UnitConfig config;
        config.sampleRate = src.chance(0.5) ? 48000.0 : 44100.0;
        config.controlRateUnit = c.controlRateUnit;
        config.seed = 1000 + inst;
        for (int k = 0; k < 3; ++k)
            config.rates[k] = src.rate();
        config.rates[3] = c.syncAudio ? InRate::Audio : (src.chance(0.5) ? InRate::Control : InRate::Scalar);
        config.rates[4] = InRate::Scalar;
        config.rates[5] = InRate::Scalar;
        config.shareSyncWithOutput = c.shareSync;
        Pair pair(config);

        for (int k = 0; k < 3; ++k)
            pair.set(k, src.value(k));
        pair.set(3, c.syncAudio ? 0.f : 1.f); // a sync input at another rate is never read
        pair.set(4, src.minSweep());
        pair.set(5, src.initPhase());
        if (c.syncAudio && src.chance(0.3))
            pair.set(3, 1.f); // a trigger at construction
        pair.construct();

        for (int b = 0; b < blocksEach; ++b) {
            const int n = c.controlRateUnit ? 1 : src.blockLength();
            for (int k = 0; k < 3; ++k) {
                if (config.rates[k] == InRate::Audio) {
                    src.fillShaping(k, pair.fast().in(k), n > 0 ? n : 1);
                    std::memcpy(pair.ref().in(k), pair.fast().in(k), sizeof(float) * (n > 0 ? n : 1));
                } else if (src.chance(config.rates[k] == InRate::Control ? 0.3 : 0.0)) {
                    pair.set(k, src.value(k));
                }
            }
            if (c.syncAudio) {
                src.fillSync(pair.fast().in(3), n > 0 ? n : 1);
                std::memcpy(pair.ref().in(3), pair.fast().in(3), sizeof(float) * (n > 0 ? n : 1));
            }
            std::string why;
            if (!pair.runAndCompare(n, stats, why)) {
                FAIL() << "instance " << inst << ", block " << b << " (n " << n << "): " << why;
            }
        }
    }
    std::printf("[ stream   ] %s: %ld blocks, %ld samples\n", c.name, stats.blocks, stats.samples);
    EXPECT_GT(stats.samples, 0);
}

const StreamCase kStreams[] = {
    { "audio rate, no sync", false, false, false },
    { "audio rate, sync", false, true, false },
    { "audio rate, sync sharing the output buffer", false, true, true },
    { "control rate", true, false, false },
    { "control rate, sync", true, true, false },
};

INSTANTIATE_TEST_SUITE_P(Streams, ReferenceStream, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             std::string s;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     s += *p;
                             return s;
                         });

// ---------------------------------------------------------------------------------------
// Fixed scenarios that a random stream reaches only by luck.

// Control-rate inputs that move from block to block, as users move them.
enum class Motion {
    None,
    Vibrato,      // freq +- 5 Hz at 5 Hz
    ClipLfo,      // clip from a triangle over 0 to 1 at 2 Hz
    ClipEnvelope, // clip from a percussive envelope four times a second
    AllMoving,    // the vibrato, the triangle on clip, and skew from a 3 Hz sine over +-0.5
};

struct Scenario {
    const char* name;
    float freq, clip, skew, minSweep, initPhase;
    InRate freqRate;
    bool syncAudio, shareSync;
    int blocks, n;
    double syncEvery;   // a trigger every so many samples (0: none)
    float depth = 0.5f; // of the audio-rate frequency's slow wobble (0: held at freq)
    Motion motion = Motion::None;
};

const double kTwoPi = 2.0 * std::acos(-1.0);

// The control values of block b of a scenario whose inputs move (at 48 kHz).
void moveInputs(const Scenario& s, int b, Pair& pair) {
    const double t = static_cast<double>(b) * s.n / 48000.0;
    const double tri = std::fabs(std::fmod(2.0 * t, 1.0) * 2.0 - 1.0);
    const double tau = std::fmod(t, 0.25);
    switch (s.motion) {
    case Motion::None: return;
    case Motion::Vibrato: pair.set(0, static_cast<float>(s.freq + 5.0 * std::sin(kTwoPi * 5.0 * t))); return;
    case Motion::ClipLfo: pair.set(1, static_cast<float>(tri)); return;
    case Motion::ClipEnvelope:
        pair.set(1, static_cast<float>(std::exp(-tau / 0.1) * (1.0 - std::exp(-tau / 0.005))));
        return;
    case Motion::AllMoving:
        pair.set(0, static_cast<float>(s.freq + 5.0 * std::sin(kTwoPi * 5.0 * t)));
        pair.set(1, static_cast<float>(tri));
        pair.set(2, static_cast<float>(0.5 * std::sin(kTwoPi * 3.0 * t)));
        return;
    }
}

void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

class ReferenceScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(ReferenceScenario, Matches) {
    const Scenario& s = GetParam();
    UnitConfig config;
    config.rates[0] = s.freqRate;
    if (s.syncAudio)
        config.rates[3] = InRate::Audio;
    config.shareSyncWithOutput = s.shareSync;
    Pair pair(config);
    pair.construct(s.freq, s.clip, s.skew, s.minSweep, s.initPhase);
    StreamStats stats;
    long t = 0;
    for (int b = 0; b < s.blocks; ++b) {
        if (s.syncAudio) {
            for (int i = 0; i < s.n; ++i, ++t)
                pair.fast().in(3)[i] = (s.syncEvery > 0 && std::fmod((double)t, s.syncEvery) < 1.0) ? 1.f : 0.f;
            std::memcpy(pair.ref().in(3), pair.fast().in(3), sizeof(float) * s.n);
        }
        moveInputs(s, b, pair);
        if (s.freqRate == InRate::Audio)
            for (int i = 0; i < s.n; ++i)
                pair.fast().in(0)[i] = pair.ref().in(0)[i] = s.freq * (1.f + s.depth * std::sin(0.001f * (b * s.n + i)));
        std::string why;
        ASSERT_TRUE(pair.runAndCompare(s.n, stats, why)) << "block " << b << ": " << why;
    }
}

const Scenario kScenarios[] = {
    // the benchmark's cases
    { "Sweeping", 220.f, 0.f, 0.f, 10.f, 0.f, InRate::Control, false, false, 400, 64, 0 },
    { "MostlyHolding", 220.f, 0.8f, 0.f, 10.f, 0.f, InRate::Control, false, false, 400, 64, 0 },
    { "FreqAudio", 500.f, 0.3f, 0.4f, 10.f, 0.5f, InRate::Audio, false, false, 400, 64, 0 },
    { "FreqAudioUnitWidths", 500.f, 0.f, 0.f, 10.f, 0.f, InRate::Audio, false, false, 400, 64, 0 },
    { "Synced", 220.f, 0.f, 0.f, 10.f, 0.f, InRate::Control, true, false, 400, 64, 48000.0 / 97 },
    { "PlainCosine", 4000.f, 0.f, 0.f, 10.f, 0.f, InRate::Control, false, false, 400, 64, 0 },
    // glides cut the plain cosine into stretches that start and end inside groups of four
    { "PlainCosineSynced", 4000.f, 0.f, 0.f, 10.f, 0.f, InRate::Control, true, false, 200, 64, 37 },
    { "PlainCosineSharedSync", 3000.f, 0.f, 0.f, 10.f, 0.3f, InRate::Control, true, true, 200, 64, 29 },
    // a stopped oscillator restarted by every trigger, its output on the sync buffer:
    // each reset's search finds the output +1 of the rest at its own index
    { "StoppedSharedSync", 0.f, 0.f, 0.f, 10.f, 0.f, InRate::Control, true, true, 200, 64, 23 },
    { "HoldsSharedSync", 300.f, 0.9f, -0.5f, 10.f, 1.6f, InRate::Control, true, true, 200, 64, 37 },
    { "SweepsSharedSync", 3000.f, 0.f, 0.3f, 4.f, 0.3f, InRate::Control, true, true, 200, 128, 11 },
    { "LongBlocks", 1234.f, 0.25f, -0.75f, 37.f, 1.1f, InRate::Control, true, false, 50, 1024, 700 },
    { "NegativeFreq", -700.f, 0.5f, 0.2f, 10.f, 0.7f, InRate::Control, true, false, 200, 64, 300 },
    // an audio-rate frequency held at sineFreq (48 kHz / 20): a plain cosine, although
    // its shortest sweep rounds to just below 1; and one float step below it, sweeping
    { "FreqAudioAtSineFreq", 2400.f, 0.f, 0.f, 10.f, 0.f, InRate::Audio, false, false, 50, 64, 0, 0.f },
    { "FreqAudioBelowSineFreq", 2399.9998f, 0.f, 0.f, 10.f, 0.f, InRate::Audio, false, false, 50, 64, 0, 0.f },
    // control-rate frequencies at rest at sineFreq (48 kHz / 20), where the steady stretch
    // must take the plain cosine, and one float step either side, with and without
    // triggers (the glides cut the stretch short and start it again within blocks)
    { "SteadyAtSineFreq", 2400.f, 0.5f, 0.f, 10.f, 0.f, InRate::Control, false, false, 200, 64, 0 },
    { "SteadyAtSineFreqSynced", 2400.f, 0.5f, 0.f, 10.f, 0.f, InRate::Control, true, false, 200, 64, 37 },
    { "SteadyBelowSineFreq", 2399.9998f, 0.5f, 0.f, 10.f, 0.f, InRate::Control, false, false, 200, 64, 0 },
    { "SteadyBelowSineFreqSynced", 2399.9998f, 0.5f, 0.f, 10.f, 0.f, InRate::Control, true, false, 200, 64, 37 },
    { "SteadyAboveSineFreq", 2400.0002f, 0.5f, 0.f, 10.f, 0.f, InRate::Control, false, false, 200, 64, 0 },
    { "SteadyAboveSineFreqSynced", 2400.0002f, 0.5f, 0.f, 10.f, 0.f, InRate::Control, true, false, 200, 64, 37 },
    // a NaN minSweep makes sineFreq NaN: the pieces run, and every end of cycle takes
    // sweep = phase, steady or following an audio-rate frequency
    { "NaNMinSweep", 300.f, 0.f, 0.2f, std::numeric_limits<float>::quiet_NaN(), 0.f, InRate::Control, false, false,
      100, 64, 0 },
    { "NaNMinSweepFreqAudio", 300.f, 0.4f, 0.2f, std::numeric_limits<float>::quiet_NaN(), 0.f, InRate::Audio, false,
      false, 100, 64, 0 },
    // the benchmark's inputs in motion
    { "Vibrato", 220.f, 0.3f, 0.f, 10.f, 0.f, InRate::Control, false, false, 400, 64, 0, 0.f, Motion::Vibrato },
    { "ClipLfo", 220.f, 0.f, 0.f, 10.f, 0.f, InRate::Control, false, false, 400, 64, 0, 0.f, Motion::ClipLfo },
    { "ClipLfoSkewedNegative", -220.f, 0.f, 0.3f, 10.f, 0.4f, InRate::Control, false, false, 400, 64, 0, 0.f,
      Motion::ClipLfo },
    { "ClipEnvelope", 220.f, 0.f, 0.2f, 10.f, 0.f, InRate::Control, false, false, 400, 64, 0, 0.f,
      Motion::ClipEnvelope },
    { "AllMoving", 220.f, 0.f, 0.f, 10.f, 0.f, InRate::Control, false, false, 400, 64, 0, 0.f, Motion::AllMoving },
    { "AllMovingSynced", 220.f, 0.f, 0.f, 10.f, 0.f, InRate::Control, true, false, 400, 64, 48000.0 / 300, 0.f,
      Motion::AllMoving },
    { "FmAbove", 3500.f, 0.f, 0.f, 10.f, 0.f, InRate::Audio, false, false, 400, 64, 0, 0.14f },
    { "FmSpan", 2500.f, 0.f, 0.f, 10.f, 0.f, InRate::Audio, false, false, 400, 64, 0, 0.6f },
    { "DenseSync", 220.f, 0.2f, 0.f, 10.f, 0.f, InRate::Control, true, false, 400, 64, 48000.0 / 900 },
    { "DenseSyncSharedOutput", 220.f, 0.2f, 0.1f, 10.f, 0.f, InRate::Control, true, true, 400, 64, 48000.0 / 900 },
};

INSTANTIATE_TEST_SUITE_P(Scenarios, ReferenceScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// Control-rate ramps between two values, block after block (a to b, b to a, ...), whose
// ends lie at or just across the limits the shape's values are bounded by: clip's 0 and
// 1, skew's -1 and 1, a sweep's width at the shortest sweep (clip near 1, a long
// minSweep), the frequency's sign and sineFreq. A stretch whose ends lie inside them takes
// every sample's values so; one across them works each sample's out.
struct RampEnds {
    const char* name;
    float freq[2], clip[2], skew[2];
    float minSweep;
};

void PrintTo(const RampEnds& c, std::ostream* os) { *os << c.name; }

class ReferenceRampEnds : public ::testing::TestWithParam<RampEnds> {};

TEST_P(ReferenceRampEnds, Matches) {
    const RampEnds& r = GetParam();
    Pair pair{ UnitConfig{} };
    pair.construct(r.freq[0], r.clip[0], r.skew[0], r.minSweep);
    StreamStats stats;
    const int blockLengths[] = { 64, 64, 17, 64, 3, 64, 128 };
    for (int b = 0; b < 120; ++b) {
        const int end = (b + 1) % 2;
        pair.set(0, r.freq[end]);
        pair.set(1, r.clip[end]);
        pair.set(2, r.skew[end]);
        std::string why;
        const int n = blockLengths[b % 7];
        ASSERT_TRUE(pair.runAndCompare(n, stats, why)) << "block " << b << " of " << n << ": " << why;
    }
}

const RampEnds kRampEnds[] = {
    // freq and skew at rest, clip moving
    { "ClipInside", { 220.f, 220.f }, { 0.1f, 0.7f }, { 0.2f, 0.2f }, 10.f },
    { "ClipToOne", { 220.f, 220.f }, { 0.4f, 1.f }, { 0.2f, 0.2f }, 10.f },
    { "ClipPastOne", { 220.f, 220.f }, { 0.6f, 1.05f }, { -0.3f, -0.3f }, 10.f },
    { "ClipToZero", { 220.f, 220.f }, { 0.f, 0.5f }, { 0.f, 0.f }, 10.f },
    { "ClipBelowZero", { 220.f, 220.f }, { -0.1f, 0.5f }, { 0.f, 0.f }, 10.f },
    { "ClipToNegativeZero", { 330.f, 330.f }, { -0.f, 0.6f }, { 0.4f, 0.4f }, 10.f },
    { "WidthAtShortest", { 300.f, 300.f }, { 0.5f, 0.95f }, { 0.1f, 0.1f }, 37.5f },
    { "SkewAtOne", { 220.f, 220.f }, { 0.2f, 0.6f }, { 1.f, 1.f }, 10.f },
    { "SkewPastOneNegative", { -440.f, -440.f }, { 0.2f, 0.6f }, { 1.2f, 1.2f }, 10.f },
    // freq at rest on sineFreq (48000 / (2 * 10)) exactly: the plain cosine, the shape unread
    { "ClipAtSineFreq", { 2400.f, 2400.f }, { 0.1f, 0.7f }, { 0.2f, 0.2f }, 10.f },
    // all three moving
    { "AllInside", { 200.f, 260.f }, { 0.1f, 0.6f }, { -0.4f, 0.5f }, 10.f },
    { "AllInsideNegative", { -200.f, -260.f }, { 0.1f, 0.6f }, { -0.4f, 0.5f }, 10.f },
    { "SkewToOne", { 200.f, 240.f }, { 0.2f, 0.3f }, { 0.5f, 1.f }, 10.f },
    { "SkewPastMinusOne", { 200.f, 240.f }, { 0.2f, 0.3f }, { -1.1f, -0.2f }, 10.f },
    { "SkewNearEndsWide", { 900.f, 1200.f }, { 0.f, 0.3f }, { -0.98f, 0.98f }, 10.f },
    { "ClipPastOneMoving", { 150.f, 300.f }, { 0.8f, 1.2f }, { 0.3f, -0.3f }, 10.f },
    { "WidthAtShortestMoving", { 300.f, 500.f }, { 0.7f, 0.9f }, { 0.6f, -0.6f }, 37.5f },
    { "AcrossSineFreq", { 2000.f, 2800.f }, { 0.1f, 0.4f }, { 0.f, 0.3f }, 10.f },
    { "AcrossZeroFreq", { -100.f, 150.f }, { 0.1f, 0.4f }, { 0.f, 0.3f }, 10.f },
};

INSTANTIATE_TEST_SUITE_P(Ends, ReferenceRampEnds, ::testing::ValuesIn(kRampEnds),
                         [](const ::testing::TestParamInfo<RampEnds>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Positions placed where repeated sums change their rounding: at the ends of binades (the
// grid of doubles doubles there), at the ends of quarter turns (where the cosine changes
// kernel), and with steps that are ties on a binade's grid (half-way between two doubles,
// where each sum rounds to even and so depends on the position). A sample rate of 65536
// makes the phase advance per Hz 2^-15, so that a float frequency gives an exact step.

struct Placement {
    const char* name;
    float freq, clip, skew;
    double phase, sweep;
    float minSweep = 10.f;
    InRate freqRate = InRate::Control; // at audio rate, the follow loop's pieces take the samples
};

void PrintTo(const Placement& c, std::ostream* os) { *os << c.name; }

class ReferencePlaced : public ::testing::TestWithParam<Placement> {};

TEST_P(ReferencePlaced, Matches) {
    const Placement& p = GetParam();
    const int blockLengths[] = { 64, 1, 17, 1024, 3, 64 };
    for (int shift = -40; shift <= 40; shift += 4) { // a few ulps either side of the place
        UnitConfig config;
        config.sampleRate = 65536.0;
        config.rates[0] = p.freqRate;
        Pair pair(config);
        pair.construct(p.freq, p.clip, p.skew, p.minSweep);
        double sweep = p.sweep, phase = p.phase;
        for (int k = 0; k < std::abs(shift); ++k) {
            sweep = std::nextafter(sweep, shift < 0 ? -10.0 : 10.0);
            phase = std::nextafter(phase, shift < 0 ? -10.0 : 10.0);
        }
        for (TestUnit* u : { &pair.fast(), &pair.ref() }) {
            u->state()->sweep = sweep;
            u->state()->phase = phase;
        }
        StreamStats stats;
        for (int n : blockLengths) {
            std::string why;
            ASSERT_TRUE(pair.runAndCompare(n, stats, why)) << "shift " << shift << ", block of " << n << ": " << why;
        }
    }
}

// 2^-15 + 2^-38 Hz: a step of 2^-30 + 2^-53, a tie on the grid of [1, 2) and exact below.
const float kTieFreq = 0x1.000002p-15f;
// 2^-15 + 2^-37 Hz: a step of 2^-30 + 2^-52, exact on the grid of [1, 2).
const float kGridFreq = 0x1.000004p-15f;

const Placement kPlacements[] = {
    { "FallingIntoHalf", 440.f, 0.f, 0.f, 0.4, 0.5 },
    { "FallingIntoQuarter", 440.f, 0.f, 0.f, 0.2, 0.25 },
    { "FallingAtThreeQuarters", 440.f, 0.3f, 0.2f, 0.6, 0.75 },
    { "FallingEnd", 440.f, 0.f, 0.f, 0.99, 1.0 - 1e-12 },
    { "RisingStart", 440.f, 0.5f, 0.f, 1.0, 1.0 },
    { "RisingAtFiveQuarters", 440.f, 0.f, 0.f, 1.25, 1.25 },
    { "RisingAtSevenQuarters", 300.f, 0.2f, -0.3f, 1.7, 1.75 },
    { "RisingEnd", 440.f, 0.f, 0.f, 1.99, 2.0 - 1e-12 },
    // no high hold (skew -0.5): 64 exact steps take sweep and phase to 2 at the same
    // sample, the last of the first block, whose state then shows how the cycle ended
    { "RisingEndsWithCycle", 128.f, 0.f, -0.5f, 1.75, 1.5 },
    { "LowHoldEnd", 440.f, 0.8f, 0.f, 1.0 - 1e-9, 1.0 },
    // a rising step of less than an ulp of [1, 2), the low hold left on the block's last
    // sample at a sweep that stays 1 (the phase one ulp a sample onto the midpoint, 1)
    { "LeavesLowHoldOnLastSample", 0x1.8p-39f, 0.5f, 0.f, 1.0 - 63 * 0x1p-53, 1.0 },
    { "HighHoldEnd", 440.f, 0.8f, 0.f, 2.0 - 1e-9, 2.0 },
    { "HighHoldTie", kTieFreq, 0.9f, 0.f, 1.5, 2.0 },
    // freq at audio rate (each sample's incr its own), the high hold's phase landing on 2
    // exactly, at the second sample of a pair, ten steps of 2^-29 + 2^-52 on (exact below
    // 2, a tie above it, so that a sample held too long shows in the carry)
    { "FollowHighHoldOntoTwo", 0x1.000002p-14f, 0.8f, 0.f, 2.0 - 10 * (0x1p-29 + 0x1p-52), 2.0, 10.f,
      InRate::Audio },
    { "LowHoldTie", kTieFreq, 0.9f, 0.f, 1.2, 1.0 },
    { "RisingTie", kTieFreq, 0.f, 0.f, 1.5, 1.5 },
    { "RisingGrid", kGridFreq, 0.f, 0.f, 1.5, 1.5 },
    { "FallingTieFree", kTieFreq, 0.f, 0.f, 0.7, 0.7 },
    { "PlainNearTwo", 20000.f, 0.f, 0.f, 1.9, 1.999 },
    { "PlainQuarters", 3500.f, 0.f, 0.f, 0.75, 0.75 },
    { "TinyPositions", 0.01f, 0.f, 0.f, 1e-7, 1e-7 },
    { "Subnormal", 0.001f, 0.f, 0.f, 1e-310, 1e-310 },
    { "FarOut", 440.f, 0.f, 0.f, 1e6, -1e6 },
    // freq at audio rate from beyond the kernel's reach, falling sample by sample in steps
    // of exactly a quarter (clip 1, minSweep 4): on to the chunk's end, or onto 1, where
    // the next sample chooses its piece afresh
    { "FollowFarOutToChunkEnd", 440.f, 1.f, 0.f, 0.5, -24.0, 4.f, InRate::Audio },
    { "FollowFarOutOntoOne", 440.f, 1.f, 0.f, 0.5, -8.0, 4.f, InRate::Audio },
    { "NegativeSweep", 440.f, 0.f, 0.f, 0.1, -0.4 },
};

INSTANTIATE_TEST_SUITE_P(Places, ReferencePlaced, ::testing::ValuesIn(kPlacements),
                         [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The output on the freq, clip or skew buffer, as both servers give it to the unit when that
// input's wire is needed no more: each sample's output overwrites the input's sample once
// read. Compared with the literal loop on buffers of its own.

TEST(ReferenceSharedBuffer, OutputOnEachShapingInput) {
    const char* const names[3] = { "freq", "clip", "skew" };
    for (int k = 0; k < 3; ++k) {
        for (int n : { 64, 7, 1, 256 }) {
            SCOPED_TRACE(std::string("output on ") + names[k] + "'s buffer, blocks of " + std::to_string(n));
            UnitConfig config;
            for (int j = 0; j < 3; ++j)
                config.rates[j] = j == k ? InRate::Audio : InRate::Control;
            config.rates[3] = k == 0 ? InRate::Audio : InRate::Scalar;
            UnitConfig shared = config;
            shared.shareWithOutput = k;
            TestUnit fast(shared, ZELVOR_REFERENCE_FAST_UNIT);
            TestUnit ref(config);
            InputSource src(0xa11a5u + 16 * k + n);
            const float first[3] = { 300.f, 0.4f, -0.2f };
            for (TestUnit* u : { &fast, &ref }) {
                for (int j = 0; j < 3; ++j)
                    u->set(j, first[j]);
                u->set(3, 0.f);
                u->set(4, 10.f);
                u->set(5, 0.3f);
                u->construct();
            }
            ref.unit()->mCalcFunc = ZELVOR_REFERENCE_LITERAL;
            for (int b = 0; b < 60; ++b) {
                src.fillShaping(k, ref.in(k), n);
                std::memcpy(fast.in(k), ref.in(k), sizeof(float) * n);
                for (int j = 0; j < 3; ++j)
                    if (j != k && src.chance(0.5)) {
                        const float v = src.value(j);
                        fast.set(j, v);
                        ref.set(j, v);
                    }
                if (k == 0) { // a sync at audio rate too, on its own buffer
                    src.fillSync(ref.in(3), n);
                    std::memcpy(fast.in(3), ref.in(3), sizeof(float) * n);
                }
                fast.run(n);
                ref.run(n);
                for (int i = 0; i < n; ++i) {
                    const float a = fast.out()[i], r = ref.out()[i];
                    ASSERT_TRUE(bits(a) == bits(r) || (a != a && r != r)) << "block " << b << ", sample " << i << ": "
                                                                          << a << " against " << r;
                }
                const double p = fast.state()->phase, q = ref.state()->phase;
                const double s = fast.state()->sweep, t = ref.state()->sweep;
                ASSERT_TRUE((bits(p) == bits(q) || (p != p && q != q)) && (bits(s) == bits(t) || (s != s && t != t)))
                    << "block " << b << ": the position";
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Directed cases for paths that every cycle of some patch takes, and that a random stream
// reaches only now and then.

// An audio-rate frequency at `base` with a single sample of `spike` every `every`
// samples. A spike of 10^6 Hz leaves the position near 40 (a step of about 42 wraps
// once), so that the next sample's cosine is beyond the oscillator's kernel and comes
// from the C library, in a chunk whose other samples all owe their cosines to the kernel.
struct Spikes {
    const char* name;
    float base, spike;
    int every;
    float clip, skew;
    int n;
};

void PrintTo(const Spikes& c, std::ostream* os) { *os << c.name; }

class ReferenceSpikes : public ::testing::TestWithParam<Spikes> {};

TEST_P(ReferenceSpikes, Matches) {
    const Spikes& c = GetParam();
    UnitConfig config;
    config.rates[0] = InRate::Audio;
    Pair pair(config);
    pair.construct(c.base, c.clip, c.skew);
    StreamStats stats;
    long t = 0;
    for (int b = 0; b < 40; ++b) {
        for (int i = 0; i < c.n; ++i, ++t)
            pair.fast().in(0)[i] = pair.ref().in(0)[i] = t % c.every == c.every - 1 ? c.spike : c.base;
        std::string why;
        ASSERT_TRUE(pair.runAndCompare(c.n, stats, why)) << "block " << b << ": " << why;
    }
}

const Spikes kSpikes[] = {
    { "PlainCosineFarOut", 3000.f, 1e6f, 29, 0.f, 0.f, 64 },
    { "PlainCosineFarOutLongBlocks", 3000.f, 1e6f, 29, 0.f, 0.f, 1024 },
    { "PlainCosineFarOutNegative", -3000.f, -1e6f, 37, 0.f, 0.f, 64 },
    { "PlainCosineNaN", 3000.f, kNaN, 29, 0.f, 0.f, 64 },
    { "PlainCosineInfinite", 3000.f, kInf, 29, 0.f, 0.f, 64 },
    { "SweepsFarOut", 500.f, 1e6f, 29, 0.f, 0.2f, 64 },
    { "HoldsFarOut", 500.f, 1e6f, 53, 0.8f, 0.f, 64 },
};

INSTANTIATE_TEST_SUITE_P(Spikes, ReferenceSpikes, ::testing::ValuesIn(kSpikes),
                         [](const ::testing::TestParamInfo<Spikes>& info) { return std::string(info.param.name); });

// Glides at many frequencies, stopped to above syncFreq, each bend's rounding showing in
// the position: one trigger at sample 3 of the first block and one every 50 samples on,
// the state compared after every block of 1 (the sample-by-sample glide) or of 64 (the
// bends worked out ahead, for a frequency at rest).
TEST(ReferenceGlide, BentSpeedAtManyFrequencies) {
    for (float minSweep : { 4.f, 10.f, 37.5f, 100.f }) {
        for (int n : { 1, 64 }) {
            for (int f = 0; f < 60; ++f) {
                const float freq = f * 123.457f * (f % 3 == 2 ? -1.f : 1.f);
                SCOPED_TRACE("minSweep " + std::to_string(minSweep) + ", freq " + std::to_string(freq)
                             + ", blocks of " + std::to_string(n));
                UnitConfig config;
                config.rates[3] = InRate::Audio;
                Pair pair(config);
                pair.construct(freq, f % 2 ? 0.f : 0.3f, f % 4 < 2 ? 0.f : -0.2f, minSweep);
                StreamStats stats;
                for (int t = 0; t < 640; t += n) {
                    for (int i = 0; i < n; ++i)
                        pair.fast().in(3)[i] = pair.ref().in(3)[i] = (t + i) % 50 == 3 ? 1.f : 0.f;
                    std::string why;
                    ASSERT_TRUE(pair.runAndCompare(n, stats, why)) << "sample " << t << ": " << why;
                }
            }
        }
    }
}

// A trigger on a position that no cycle of ordinary inputs reaches at a sample's start:
// sweep above 2 (a rising sweep's overshoot left unfinished by the phase's rounding) or
// NaN starts a glide, as anything but the high hold's exact 2 does; just below 2, and at 2,
// for comparison.
TEST(ReferenceGlide, TriggerAtTheSweepsEnd) {
    const double sweeps[] = { std::nextafter(2.0, 0.0), 2.0, std::nextafter(2.0, 3.0), 2.25, 3.0,
                              std::numeric_limits<double>::quiet_NaN() };
    for (double sweep : sweeps) {
        for (double phase : { 1.5, 1.99 }) {
            for (float freq : { 440.f, 3000.f, 0.f }) {
                SCOPED_TRACE("sweep " + std::to_string(sweep) + ", phase " + std::to_string(phase) + ", freq "
                             + std::to_string(freq));
                UnitConfig config;
                config.rates[3] = InRate::Audio;
                Pair pair(config);
                pair.construct(freq, 0.f, 0.f);
                for (TestUnit* u : { &pair.fast(), &pair.ref() }) {
                    u->state()->sweep = sweep;
                    u->state()->phase = phase;
                    u->in(3)[0] = 1.f;
                }
                StreamStats stats;
                std::string why;
                ASSERT_TRUE(pair.runAndCompare(1, stats, why)) << why;
                pair.fast().in(3)[0] = pair.ref().in(3)[0] = 0.f;
                for (int n : { 1, 16, 64 })
                    ASSERT_TRUE(pair.runAndCompare(n, stats, why)) << "block of " << n << ": " << why;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Finite frequencies far beyond any audio use (a bug in a patch, a division by a near-zero,
// an envelope that overshoots): a step of a cycle or more. Once the inputs are ordinary
// again, the unit cycles again at once, bit for bit as the literal loop: none of these may
// leave the output standing still, or running a cycle that takes minutes to come back.

// How the huge values come.
struct HugeWay {
    const char* name;
    InRate freqRate;
    bool controlRateUnit;
    bool syncTrain;  // a trigger every 37 samples until the inputs are ordinary again
    bool signChange; // the value, then its negation, as long again
    bool shapeToo;   // clip and skew huge as well (+v and -v)
};

void PrintTo(const HugeWay& c, std::ostream* os) { *os << c.name; }

class ReferenceHuge : public ::testing::TestWithParam<HugeWay> {};

TEST_P(ReferenceHuge, CyclesAgainAtOnce) {
    const HugeWay& w = GetParam();
    // Held as many samples (audio rate) or blocks (control rate; a control-rate unit's
    // block is one sample).
    const float values[] = { 48000.f, -48000.f, 96000.f, 1e5f, -1e8f, -1e10f, 1e12f, -3.4e18f, -2.2e20f,
                             1e20f,   3.4e38f,  -FLT_MAX };
    const int holds[] = { 1, 3, 10, 640 };
    for (float v : values) {
        for (int hold : holds) {
            if (w.freqRate != InRate::Audio && hold > 10)
                continue;
            SCOPED_TRACE(std::to_string(v) + " Hz held " + std::to_string(hold));
            UnitConfig config;
            config.rates[0] = w.freqRate;
            config.controlRateUnit = w.controlRateUnit;
            if (w.syncTrain)
                config.rates[3] = InRate::Audio;
            const int n = w.controlRateUnit ? 1 : 64;
            const double rate = w.controlRateUnit ? config.sampleRate / 64 : config.sampleRate;
            const float ordinary = w.controlRateUnit ? 20.f : 220.f;
            Pair pair(config);
            pair.construct(ordinary, 0.3f, -0.2f);
            StreamStats stats;
            long t = 0; // samples so far
            const long hugeFrom = 3 * n;
            const long hugeSamples = (w.signChange ? 2 : 1) * long(hold) * (w.freqRate == InRate::Audio ? 1 : n);
            const long ordinaryFrom = hugeFrom + hugeSamples + (w.freqRate == InRate::Audio ? 0 : 2 * n); // ramps land
            const long period = long(rate / ordinary + 1.0);
            float low = 1.f, high = -1.f;
            for (; t < ordinaryFrom + 3 * period + n; t += n) {
                // this block's inputs: ordinary, or the huge value (its negation in the second half)
                auto freqAt = [&](long s) -> float {
                    if (s < hugeFrom || s >= hugeFrom + hugeSamples)
                        return ordinary;
                    return (w.signChange && s >= hugeFrom + hugeSamples / 2) ? -v : v;
                };
                const bool huge = freqAt(t) != ordinary;
                if (w.freqRate == InRate::Audio) {
                    for (int i = 0; i < n; ++i)
                        pair.fast().in(0)[i] = pair.ref().in(0)[i] = freqAt(t + i);
                } else {
                    pair.set(0, freqAt(t));
                }
                if (w.shapeToo) {
                    pair.set(1, huge ? v : 0.3f);
                    pair.set(2, huge ? -v : -0.2f);
                }
                if (w.syncTrain) {
                    for (int i = 0; i < n; ++i)
                        pair.fast().in(3)[i] = pair.ref().in(3)[i] = (t + i) % 37 == 0 && t + i < ordinaryFrom ? 1.f : 0.f;
                }
                std::string why;
                ASSERT_TRUE(pair.runAndCompare(n, stats, why)) << "sample " << t << ": " << why;
                // within the first two periods of ordinary input (the cycle under way, then
                // a whole one), both ends of the cycle are reached; and again in the third
                for (int i = 0; i < n; ++i) {
                    const long s = t + i - ordinaryFrom;
                    if (s < 0)
                        continue;
                    low = std::min(low, pair.fast().out()[i]);
                    high = std::max(high, pair.fast().out()[i]);
                    if (s == 2 * period - 1 || s == 3 * period - 1) {
                        EXPECT_TRUE(low < -0.99f && high > 0.99f)
                            << "not cycling by sample " << s << " of ordinary input: " << low << " to " << high;
                        low = 1.f;
                        high = -1.f;
                    }
                }
            }
        }
    }
}

const HugeWay kHugeWays[] = {
    { "AudioRate", InRate::Audio, false, false, false, false },
    { "AudioRateSignChange", InRate::Audio, false, false, true, false },
    { "AudioRateSynced", InRate::Audio, false, true, false, false },
    { "AudioRateSignChangeSynced", InRate::Audio, false, true, true, false },
    { "AudioRateShape", InRate::Audio, false, false, true, true },
    { "ControlRate", InRate::Control, false, false, false, false },
    { "ControlRateSignChange", InRate::Control, false, false, true, false },
    { "ControlRateSynced", InRate::Control, false, true, true, false },
    { "ControlRateShape", InRate::Control, false, false, true, true },
    { "ControlRateUnit", InRate::Control, true, false, true, false },
};

INSTANTIATE_TEST_SUITE_P(Huge, ReferenceHuge, ::testing::ValuesIn(kHugeWays),
                         [](const ::testing::TestParamInfo<HugeWay>& info) { return std::string(info.param.name); });

} // namespace
