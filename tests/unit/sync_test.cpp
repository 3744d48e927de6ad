// Soft sync: which triggers are looked at, what a trigger does in each state, the
// raised-cosine glide toward syncFreq, and the reset that restarts the cycle at 0.
//
// Every scenario runs at 48 kHz with freq, clip and skew at control rate (unless a case
// needs freq at audio rate), sync at audio rate, initPhase 0 and a first sync sample of 0,
// and the host's first 64-sample block follows the constructor's own one-sample call.
//
// The per-sample state comes from the record: a block of k samples behaves exactly like
// the first k samples of a longer block (the ramps are at rest and the trigger search only
// ever matters for indices below k), so fresh units run through every prefix of a block
// give the state after each of its samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Host.h"
#include "TrueCosine.h"

namespace {

using host::bits;
using host::InRate;
using host::TestUnit;
using host::UnitConfig;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
const double kPi = std::acos(-1.0);
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The glide's constants, worked out here from minSweep alone.
struct GlideConstants {
    double syncStep;
    double syncFreq;
    double sineFreq;
};

GlideConstants glideConstants(double minSweep) {
    const double l = std::log(minSweep);
    return GlideConstants { 1.0 / l, kRate / (3.0 * l), kRate / (2.0 * minSweep) };
}

// Share of the bend on the k-th sample of a glide (k = 0 on the trigger sample).
double shareAt(int k, double syncStep) {
    const double angle = std::min((k + 0.5) * syncStep, kPi);
    return (1.0 - std::cos(angle)) * 0.5;
}

double incrFor(double absFreq) { return absFreq * (2.0 / kRate); }

struct Settings {
    float minSweep = 10.f;
    float freq = 100.f;
    float clip = 0.f;
    float skew = 0.f;
    float initPhase = 0.f;
    float ctorSync = 0.f; // every sync sample at construction
    bool freqAudio = false;
    bool shared = false; // output 0 writes into the sync buffer
    InRate syncRate = InRate::Audio;
    std::vector<std::vector<int>> triggers; // per host block: indices of sync samples of 1
    // Runs after the default inputs are in place; block -1 is the constructor's call.
    std::function<void(TestUnit&, int)> fill;
};

void prepare(TestUnit& u, const Settings& s, int block) {
    if (block < 0) {
        u.set(0, s.freq);
        u.set(1, s.clip);
        u.set(2, s.skew);
        u.set(3, s.ctorSync);
        u.set(4, s.minSweep);
        u.set(5, s.initPhase);
    } else if (s.syncRate == InRate::Audio) {
        float* sync = u.in(3);
        std::fill(sync, sync + u.config().capacity, 0.f);
        if (block < static_cast<int>(s.triggers.size()))
            for (int j : s.triggers[block])
                sync[j] = 1.f;
    }
    if (s.fill)
        s.fill(u, block);
}

std::unique_ptr<TestUnit> start(const Settings& s) {
    UnitConfig c;
    c.sampleRate = kRate;
    c.blockSize = kBlock;
    c.rates[0] = s.freqAudio ? InRate::Audio : InRate::Control;
    c.rates[3] = s.syncRate;
    c.shareSyncWithOutput = s.shared;
    auto u = std::make_unique<TestUnit>(c);
    prepare(*u, s, -1);
    u->construct();
    return u;
}

void runBlocks(TestUnit& u, const Settings& s, int blocks) {
    for (int b = 0; b < blocks; ++b) {
        prepare(u, s, b);
        u.run(kBlock);
    }
}

struct Snap {
    float out;
    double phase;
    double sweep;
    double syncAngle;
    double syncAngleStep;
    bool wasNegative;
};

Snap snap(TestUnit& u, float out) {
    const Zelvor* z = u.state();
    return Snap { out, z->phase, z->sweep, z->syncAngle, z->syncAngleStep, z->wasNegative };
}

// t[0]: the state after the constructor; t[j + 1]: after sample j, counted from the
// first host block on.
std::vector<Snap> trace(const Settings& s, int blocks) {
    std::vector<Snap> t;
    {
        auto u = start(s);
        t.push_back(snap(*u, u->constructorOutput()));
    }
    for (int b = 0; b < blocks; ++b) {
        for (int k = 1; k <= kBlock; ++k) {
            auto u = start(s);
            runBlocks(*u, s, b);
            prepare(*u, s, b);
            u->run(k);
            EXPECT_TRUE(u->guardsIntact());
            t.push_back(snap(*u, u->out()[k - 1]));
        }
    }
    return t;
}

// Samples (counted across blocks) at which a glide starts and at which a sync reset
// ends one, read off the record.
struct Events {
    std::vector<int> glides;
    std::vector<int> resets;
};

Events events(const std::vector<Snap>& t) {
    Events e;
    for (size_t j = 0; j + 1 < t.size(); ++j) {
        const Snap& before = t[j];
        const Snap& after = t[j + 1];
        const int i = static_cast<int>(j);
        if (before.syncAngle == 0.0 && after.syncAngle != 0.0)
            e.glides.push_back(i);
        if (before.syncAngle != 0.0 && after.syncAngle == 0.0) {
            e.resets.push_back(i);
            // The new cycle starts at its very beginning, nothing carried over.
            EXPECT_EQ(bits(after.phase), bits(0.0)) << "reset at " << i;
            EXPECT_EQ(bits(after.sweep), bits(0.0)) << "reset at " << i;
            EXPECT_EQ(bits(after.syncAngleStep), bits(0.0)) << "reset at " << i;
        }
    }
    return e;
}

std::string describe(const std::vector<Snap>& a, const std::vector<Snap>& b, size_t j) {
    return "sample " + std::to_string(static_cast<long>(j) - 1) + ": out " + std::to_string(a[j].out) + " vs " +
        std::to_string(b[j].out) + ", phase " + std::to_string(a[j].phase) + " vs " + std::to_string(b[j].phase) +
        ", syncAngle " + std::to_string(a[j].syncAngle) + " vs " + std::to_string(b[j].syncAngle);
}

// Bit for bit the same output and position, sample by sample, from index `from` of the traces.
void expectSameTrace(const std::vector<Snap>& a, const std::vector<Snap>& b, size_t from = 0) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t j = from; j < a.size(); ++j) {
        const bool same = bits(a[j].out) == bits(b[j].out) && bits(a[j].phase) == bits(b[j].phase) &&
            bits(a[j].sweep) == bits(b[j].sweep) && bits(a[j].syncAngle) == bits(b[j].syncAngle) &&
            bits(a[j].syncAngleStep) == bits(b[j].syncAngleStep);
        ASSERT_TRUE(same) << describe(a, b, j);
    }
}

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int j = from; j < to; ++j)
        v.push_back(j);
    return v;
}

// For clip 0 and skew 0 the two sweeps fill the cycle with equal widths, so the output
// over the whole cycle is cos(pi * phase), in the pieces and in the plain cosine alike.
// This follows one glide from `phase0` at its trigger sample: the output of each sample,
// the advance of phase, and the glide sample k at which phase reaches 2 (the reset).
struct GlideModel {
    std::vector<double> outs;
    std::vector<double> incrs;
    int resetK = -1;
};

GlideModel modelGlide(double minSweep, double freq, double phase0) {
    const GlideConstants g = glideConstants(minSweep);
    GlideModel m;
    double p = phase0;
    for (int k = 0; k < 1000; ++k) {
        const double absFreq = freq + shareAt(k, g.syncStep) * (g.syncFreq - freq);
        const double incr = incrFor(absFreq);
        m.outs.push_back(host::trueCos(kPi * p));
        m.incrs.push_back(incr);
        p += incr;
        if (p >= 2.0) {
            m.resetK = k;
            break;
        }
    }
    return m;
}

// ---------------------------------------------------------------------------------------

struct EventCase {
    const char* name;
    float minSweep;
    float freq;
    std::vector<std::vector<int>> triggers;
    int blocks;
    std::vector<int> glides;
    std::vector<int> resets;
};

TEST(syncEvents, GlidesAndResetsFallWhereTheTriggersSay) {
    const std::vector<int> held = range(0, kBlock);
    const EventCase cases[] = {
        // the trigger at 8 comes while the first glide runs and is never looked at
        { "several triggers", 10, 100, { { 5, 8, 30, 50 } }, 1, { 5, 30, 50 }, { 15, 40, 60 } },
        // every block starts afresh at 0; each reset lands on a trigger and ends the looking
        { "held at 1", 10, 100, { held, held, held, held }, 4, { 0, 64, 128, 192 }, { 10, 64 + 9, 128 + 9, 192 + 9 } },
        // the reset at 10 searches from 10 and finds 11
        { "trigger after the reset", 10, 100, { { 0, 11 } }, 1, { 0, 11 }, { 10, 21 } },
        // the reset at 10 finds its own sample, already handled: nothing more this block
        { "trigger at the reset", 10, 100, { { 0, 10 } }, 1, { 0 }, { 10 } },
        { "trigger at the reset, one more later", 10, 100, { { 0, 10, 20 } }, 1, { 0 }, { 10 } },
        // ... but the next block looks again from sample 0 (from the position of the held case)
        { "next block looks again", 10, 100, { { 0, 10, 20 }, { 0 } }, 2, { 0, 64 }, { 10, 64 + 9 } },
        // the stopped oscillator plays one cycle per trigger
        { "stopped, minSweep 4", 4, 0, { { 0 } }, 1, { 0 }, { 6 } },
        { "stopped, minSweep 5", 5, 0, { { 0 } }, 1, { 0 }, { 7 } },
        { "stopped, minSweep 10", 10, 0, { { 0 } }, 1, { 0 }, { 10 } },
        { "stopped, minSweep 100", 100, 0, { { 0 } }, 1, { 0 }, { 21 } },
        { "stopped, two triggers", 10, 0, { { 0, 30 } }, 1, { 0, 30 }, { 10, 40 } },
        // above syncFreq (6948.71 Hz for minSweep 10): ignored
        { "above syncFreq", 10, 8000, { { 5 } }, 1, {}, {} },
        { "negative, several triggers", 10, -100, { { 5, 8, 30, 50 } }, 1, { 5, 30, 50 }, { 15, 40, 60 } },
        { "no trigger", 10, 100, {}, 1, {}, {} },
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.minSweep = c.minSweep;
        s.freq = c.freq;
        s.triggers = c.triggers;
        const std::vector<Snap> t = trace(s, c.blocks);
        const Events e = events(t);
        EXPECT_EQ(e.glides, c.glides);
        EXPECT_EQ(e.resets, c.resets);
        for (int r : e.resets) {
            // the sample after a reset starts the new cycle at +1
            if (r + 2 < static_cast<int>(t.size()))
                EXPECT_EQ(t[r + 2].out, 1.0f) << "after the reset at " << r;
        }
        const GlideConstants g = glideConstants(c.minSweep);
        for (int start : e.glides) {
            // a glide starts at half a step and takes its first step in the same sample
            EXPECT_EQ(t[start + 1].syncAngle, g.syncStep * 0.5 + g.syncStep) << "glide at " << start;
            EXPECT_EQ(t[start + 1].syncAngleStep, g.syncStep) << "glide at " << start;
        }
    }
}

TEST(syncEvents, ResetSamplesAgreeWithAnIndependentModelOfTheGlide) {
    // The same glides as above, with the reset found by summing the bent advance here.
    struct Case {
        float minSweep;
        float freq;
        int trigger;
    } cases[] = { { 4, 0, 0 }, { 5, 0, 0 }, { 10, 0, 0 }, { 100, 0, 0 }, { 10, 100, 5 }, { 10, 100, 30 },
                  { 10, 100, 50 }, { 100, 100, 3 }, { 4, 1000, 20 } };
    for (const Case& c : cases) {
        SCOPED_TRACE("minSweep " + std::to_string(c.minSweep) + " freq " + std::to_string(c.freq) + " trigger " +
                     std::to_string(c.trigger));
        Settings s;
        s.minSweep = c.minSweep;
        s.freq = c.freq;
        s.triggers = { { c.trigger } };
        const std::vector<Snap> t = trace(s, 1);
        const GlideModel m = modelGlide(c.minSweep, c.freq, t[c.trigger].phase);
        ASSERT_GE(m.resetK, 0);
        const Events e = events(t);
        ASSERT_EQ(e.glides, std::vector<int> { c.trigger });
        EXPECT_EQ(e.resets, std::vector<int> { c.trigger + m.resetK });
        for (int k = 0; k <= m.resetK; ++k)
            EXPECT_NEAR(t[c.trigger + k + 1].out, m.outs[k], 2e-6) << "glide sample " << k;
    }
}

TEST(syncEvents, ATriggerWhileAGlideRunsChangesNothing) {
    // Triggers at 5, 8, 30, 50 and at 5, 30, 50 give the same block to the bit.
    Settings with8, without8;
    with8.triggers = { { 5, 8, 30, 50 } };
    without8.triggers = { { 5, 30, 50 } };
    expectSameTrace(trace(with8, 1), trace(without8, 1));
}

// ---------------------------------------------------------------------------------------

TEST(syncStoppedOscillator, PlaysOneCycleWithTheListedOutputs) {
    Settings s;
    s.freq = 0.f;
    s.triggers = { { 0 } };
    const std::vector<Snap> t = trace(s, 2);
    EXPECT_EQ(t[0].out, 1.0f); // at rest at the top before the trigger
    const double listed[] = { 1.0000, 0.9999, 0.9946, 0.9405, 0.7121, 0.1668,
                              -0.5803, -0.9979, -0.6641, 0.1823, 0.8880 };
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(t[i + 1].out, listed[i], 5.1e-5) << "sample " << i;
    const GlideModel m = modelGlide(10, 0, 0);
    ASSERT_EQ(m.resetK, 10);
    for (int i = 0; i <= 10; ++i)
        EXPECT_NEAR(t[i + 1].out, m.outs[i], 2e-6) << "sample " << i;
    EXPECT_EQ(events(t).resets, std::vector<int> { 10 });
    // then at rest again at +1, this block and the next (which has no trigger)
    for (int i = 11; i < 2 * kBlock; ++i) {
        EXPECT_EQ(t[i + 1].out, 1.0f) << "sample " << i;
        EXPECT_EQ(t[i + 1].phase, 0.0) << "sample " << i;
        EXPECT_EQ(t[i + 1].syncAngle, 0.0) << "sample " << i;
    }
}

TEST(syncStoppedOscillator, OtherMinSweepsFollowTheModel) {
    const struct {
        float minSweep;
        int reset;
    } cases[] = { { 4, 6 }, { 5, 7 }, { 100, 21 } };
    for (const auto& c : cases) {
        SCOPED_TRACE("minSweep " + std::to_string(c.minSweep));
        Settings s;
        s.minSweep = c.minSweep;
        s.freq = 0.f;
        s.triggers = { { 0 } };
        const std::vector<Snap> t = trace(s, 1);
        const GlideModel m = modelGlide(c.minSweep, 0, 0);
        EXPECT_EQ(m.resetK, c.reset);
        EXPECT_EQ(events(t).resets, std::vector<int> { c.reset });
        for (int i = 0; i <= c.reset; ++i)
            EXPECT_NEAR(t[i + 1].out, m.outs[i], 2e-6) << "sample " << i;
        for (int i = c.reset + 1; i < kBlock; ++i)
            EXPECT_EQ(t[i + 1].out, 1.0f) << "sample " << i;
    }
}

// ---------------------------------------------------------------------------------------

TEST(syncGlide, AngleRisesByHalfStepsAndTheBendFollowsTheRaisedCosine) {
    // With freq 0 the bent frequency is share × syncFreq, and phase advances by exactly
    // that times 2 / sample rate.
    const struct {
        float minSweep;
        int partial; // samples whose angle is still below pi
        int reset;
    } cases[] = { { 4, 4, 6 }, { 5, 5, 7 }, { 10, 7, 10 }, { 100, 14, 21 } };
    for (const auto& c : cases) {
        SCOPED_TRACE("minSweep " + std::to_string(c.minSweep));
        const GlideConstants g = glideConstants(c.minSweep);
        EXPECT_EQ(std::lround(kPi * std::log(c.minSweep)), c.partial);
        Settings s;
        s.minSweep = c.minSweep;
        s.freq = 0.f;
        s.triggers = { { 0 } };
        const std::vector<Snap> t = trace(s, 1);
        double sum = g.syncStep * 0.5; // the angle of the sample at hand
        int partial = 0;
        for (int k = 0; k < c.reset; ++k) {
            SCOPED_TRACE("glide sample " + std::to_string(k));
            const Snap& before = t[k];
            const Snap& after = t[k + 1];
            const double angle = k == 0 ? g.syncStep * 0.5 : before.syncAngle;
            const double idealAngle = std::min((k + 0.5) * g.syncStep, kPi);
            EXPECT_NEAR(angle, idealAngle, 1e-12);
            if (angle < kPi)
                ++partial;
            sum += g.syncStep;
            if (sum > kPi) { // capped
                EXPECT_EQ(after.syncAngle, kPi);
                EXPECT_EQ(after.syncAngleStep, 0.0);
                sum = kPi;
            } else {
                EXPECT_EQ(after.syncAngle, sum);
                EXPECT_NEAR(after.syncAngle, (k + 1.5) * g.syncStep, 1e-12);
                EXPECT_EQ(after.syncAngleStep, g.syncStep);
            }
            const double share = shareAt(k, g.syncStep);
            EXPECT_NEAR(after.phase - before.phase, incrFor(share * g.syncFreq), 1e-12);
        }
        EXPECT_EQ(partial, c.partial);
    }
}

TEST(syncGlide, SharesForMinSweep10) {
    const double listed[] = { 0.0117, 0.1024, 0.2669, 0.4746, 0.6871, 0.8648, 0.9748, 1, 1, 1 };
    const GlideConstants g = glideConstants(10);
    Settings s;
    s.freq = 0.f;
    s.triggers = { { 0 } };
    const std::vector<Snap> t = trace(s, 1);
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(shareAt(k, g.syncStep), listed[k], 5e-5) << "glide sample " << k;
        // the share the unit used, recovered from its advance of phase
        const double used = (t[k + 1].phase - t[k].phase) / incrFor(g.syncFreq);
        EXPECT_NEAR(used, listed[k], 5e-5) << "glide sample " << k;
    }
    // capped: the whole way to syncFreq, to within the last place of the addition
    for (int k = 7; k < 10; ++k)
        EXPECT_NEAR(t[k + 1].phase - t[k].phase, incrFor(g.syncFreq), 1e-15) << "glide sample " << k;
}

TEST(syncGlide, ARunningFrequencyIsBentTowardSyncFreq) {
    // freq 100, trigger at 5: the advance is (100 + share × (syncFreq − 100)) × 2 / SR.
    const GlideConstants g = glideConstants(10);
    Settings s;
    s.triggers = { { 5 } };
    const std::vector<Snap> t = trace(s, 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(t[i + 1].phase - t[i].phase, incrFor(100), 1e-15) << "sample " << i;
    for (int k = 0; k < 10; ++k) {
        const double absFreq = 100 + shareAt(k, g.syncStep) * (g.syncFreq - 100);
        EXPECT_NEAR(t[5 + k + 1].phase - t[5 + k].phase, incrFor(absFreq), 1e-12) << "glide sample " << k;
    }
    // after the reset at 15 the unbent 100 Hz again
    for (int i = 16; i < 30; ++i)
        EXPECT_NEAR(t[i + 1].phase - t[i].phase, incrFor(100), 1e-15) << "sample " << i;
}

TEST(syncGlide, CrossesABlockBoundaryWithTheAngleNotTheTriggerIndex) {
    const GlideConstants g = glideConstants(10);
    Settings s;
    s.triggers = { { 60 } }; // blocks 1 and 2 have no trigger at all
    const std::vector<Snap> t = trace(s, 3);
    const GlideModel m = modelGlide(10, 100, t[60].phase);
    ASSERT_GT(60 + m.resetK, kBlock - 1); // the glide does reach into the next block
    // the record carries the running glide into the next block
    double angle = g.syncStep * 0.5;
    for (int k = 60; k < kBlock; ++k)
        angle += g.syncStep;
    EXPECT_EQ(t[kBlock].syncAngle, angle);
    EXPECT_EQ(t[kBlock].syncAngleStep, g.syncStep);
    for (int k = 0; k < m.resetK; ++k) {
        const int i = 60 + k;
        EXPECT_NEAR(t[i + 1].phase - t[i].phase, m.incrs[k], 1e-12) << "sample " << i;
        EXPECT_NEAR(t[i + 1].out, m.outs[k], 2e-6) << "sample " << i;
    }
    // one glide, one reset; no block after it looks at sample 60 again
    const Events e = events(t);
    EXPECT_EQ(e.glides, std::vector<int> { 60 });
    EXPECT_EQ(e.resets, std::vector<int> { 60 + m.resetK });

    // One block of 128 samples with the same trigger gives the same samples as two of 64.
    auto u = start(s);
    prepare(*u, s, 0);
    u->run(2 * kBlock);
    for (int i = 0; i < 2 * kBlock; ++i)
        ASSERT_EQ(bits(u->out()[i]), bits(t[i + 1].out)) << "sample " << i;
}

TEST(syncGlide, ATriggerWhileGlidingOrCappedIsIgnored) {
    // A trigger late in one block leaves the glide running (or capped) at the next block's
    // sample 0; a trigger there must not restart it.
    const struct {
        const char* name;
        int trigger;
        bool capped;
    } cases[] = { { "gliding", 60, false }, { "capped", 56, true } };
    const GlideConstants g = glideConstants(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings again, quiet;
        again.triggers = { { c.trigger }, { 0, 1 } };
        quiet.triggers = { { c.trigger } };
        const std::vector<Snap> t = trace(again, 2);
        const Snap& atBoundary = t[kBlock];
        if (c.capped) {
            EXPECT_EQ(atBoundary.syncAngle, kPi);
            EXPECT_EQ(atBoundary.syncAngleStep, 0.0);
        } else {
            EXPECT_GT(atBoundary.syncAngle, 0.0);
            EXPECT_LT(atBoundary.syncAngle, kPi);
            EXPECT_EQ(atBoundary.syncAngleStep, g.syncStep);
        }
        expectSameTrace(t, trace(quiet, 2));
        const Events e = events(t);
        EXPECT_EQ(e.glides, std::vector<int> { c.trigger });
        ASSERT_EQ(e.resets.size(), 1u);
        EXPECT_GE(e.resets[0], kBlock);
    }
}

// ---------------------------------------------------------------------------------------

TEST(syncTriggerHandling, AboveSyncFreqIsIgnoredAndEndsTheLookingForTheBlock) {
    // freq at audio rate: 8000 Hz (above syncFreq 6948.71) for samples 0 to 9, then 100 Hz.
    auto fill = [](TestUnit& u, int block) {
        if (block < 0)
            return;
        float* f = u.in(0);
        for (int i = 0; i < u.config().capacity; ++i)
            f[i] = (block == 0 && i < 10) ? 8000.f : 100.f;
    };
    auto settings = [&](std::vector<std::vector<int>> triggers) {
        Settings s;
        s.freqAudio = true;
        s.freq = 8000.f;
        s.fill = fill;
        s.triggers = std::move(triggers);
        return s;
    };
    const std::vector<Snap> both = trace(settings({ { 5, 30 }, { 0 } }), 2);
    const std::vector<Snap> none = trace(settings({ {}, { 0 } }), 2);
    const std::vector<Snap> late = trace(settings({ { 30 }, { 0 } }), 2);
    ASSERT_NE(both[5].sweep, 2.0); // not the high hold: the frequency test decides
    // the trigger at 5 does nothing and the one at 30 is not looked at
    EXPECT_EQ(events(both).glides, std::vector<int> { kBlock });
    expectSameTrace(std::vector<Snap>(both.begin(), both.begin() + kBlock + 1),
                    std::vector<Snap>(none.begin(), none.begin() + kBlock + 1));
    // alone, the trigger at 30 (at 100 Hz) starts a glide
    EXPECT_EQ(events(late).glides, (std::vector<int> { 30, kBlock }));
}

TEST(syncTriggerHandling, InTheHighHoldTheCycleEndsTheOrdinaryWay) {
    // clip 0.5 gives a high hold from phase 1.5 to 2; initPhase 1.75 starts inside it.
    Settings s;
    s.clip = 0.5f;
    s.initPhase = 1.75f;
    s.triggers = { { 3, 10 }, { 0 } };
    const std::vector<Snap> t = trace(s, 2);
    const double incr = incrFor(100);
    ASSERT_EQ(t[3].sweep, 2.0);
    ASSERT_LT(t[3].phase + incr, 2.0); // without the trigger the hold would go on
    EXPECT_EQ(t[4].out, 1.0f);
    double phase = (2.0 + incr) - 2.0; // the ordinary end of cycle from phase 2
    if (phase > incr)
        phase = incr * 0.5;
    EXPECT_EQ(t[4].phase, phase);
    EXPECT_EQ(t[4].sweep, phase / 0.5); // part of the way into the falling sweep of width 0.5
    ASSERT_LT(t[10].sweep, 1.0); // sample 10 would start a glide if it were looked at
    for (int i = 0; i < kBlock; ++i) {
        EXPECT_EQ(t[i + 1].syncAngle, 0.0) << "sample " << i;
        EXPECT_EQ(t[i + 1].syncAngleStep, 0.0) << "sample " << i;
    }
    // the next block looks again
    EXPECT_EQ(events(t).glides, std::vector<int> { kBlock });
}

TEST(syncTriggerHandling, InTheHighHoldAtAChangeOfSign) {
    // freq at audio rate: +100 up to sample 2, -100 from sample 3 on; the trigger at 3.
    Settings s;
    s.clip = 0.5f;
    s.initPhase = 1.75f;
    s.freqAudio = true;
    s.triggers = { { 3, 10 } };
    s.fill = [](TestUnit& u, int block) {
        if (block < 0)
            return;
        float* f = u.in(0);
        for (int i = 0; i < u.config().capacity; ++i)
            f[i] = (block == 0 && i < 3) ? 100.f : -100.f;
    };
    const std::vector<Snap> t = trace(s, 1);
    const double incr = incrFor(100);
    ASSERT_EQ(t[3].sweep, 2.0);
    ASSERT_FALSE(t[3].wasNegative);
    EXPECT_EQ(t[4].out, 1.0f);               // cos(0): the top of the mirrored falling sweep
    EXPECT_EQ(t[4].phase, 1.5 + incr);       // phase 2 mirrored to 1.5; no end of cycle
    EXPECT_EQ(t[4].sweep, 0.0 + incr / 0.5); // sweep 2 mirrored to 0, then one step
    EXPECT_TRUE(t[4].wasNegative);
    for (int i = 0; i < kBlock; ++i)
        EXPECT_EQ(t[i + 1].syncAngle, 0.0) << "sample " << i;
}

TEST(syncTriggerHandling, ANaNFrequencyAtATriggerStartsTheGlide) {
    Settings s;
    s.freqAudio = true;
    s.triggers = { { 5 } };
    s.fill = [](TestUnit& u, int block) {
        if (block == 0)
            u.in(0)[5] = kNaN;
    };
    const std::vector<Snap> t = trace(s, 1);
    const GlideConstants g = glideConstants(10);
    EXPECT_EQ(t[5].syncAngle, 0.0);
    EXPECT_EQ(t[6].syncAngle, g.syncStep * 0.5 + g.syncStep);
    EXPECT_EQ(t[7].syncAngle, g.syncStep * 0.5 + g.syncStep + g.syncStep);
    EXPECT_EQ(t[7].syncAngleStep, g.syncStep);
}

TEST(syncTriggerHandling, NegativeFrequencyGlidesTheSameWay) {
    // A steady negative frequency is the positive one with skew negated, glide included.
    for (float skew : { 0.f, 0.25f }) {
        SCOPED_TRACE("skew " + std::to_string(skew));
        Settings neg, pos;
        neg.freq = -100.f;
        neg.skew = skew;
        pos.freq = 100.f;
        pos.skew = -skew;
        neg.triggers = pos.triggers = { { 5, 30, 50 }, { 3 } };
        const std::vector<Snap> tn = trace(neg, 2);
        const std::vector<Snap> tp = trace(pos, 2);
        expectSameTrace(tn, tp);
        for (const Snap& x : tn)
            EXPECT_TRUE(x.wasNegative);
        EXPECT_EQ(events(tn).glides.size(), 4u);
    }
}

// ---------------------------------------------------------------------------------------

TEST(syncInput, TheThresholdIsOneInSinglePrecision) {
    const struct {
        float value;
        bool trigger;
    } cases[] = {
        { 1.0f, true },
        { kInf, true },
        { std::nextafterf(1.0f, 2.0f), true },
        { std::numeric_limits<float>::max(), true },
        { std::nextafterf(1.0f, 0.0f), false },
        { kNaN, false },
        { -kNaN, false },
        { -kInf, false },
        { -1.0f, false },
        { 0.5f, false },
    };
    const GlideConstants g = glideConstants(10);
    for (const auto& c : cases) {
        SCOPED_TRACE("sync sample " + std::to_string(c.value));
        Settings s;
        s.fill = [&c](TestUnit& u, int block) {
            if (block == 0)
                u.in(3)[5] = c.value;
        };
        const std::vector<Snap> t = trace(s, 1);
        EXPECT_EQ(events(t).glides, c.trigger ? std::vector<int> { 5 } : std::vector<int> {});
        EXPECT_EQ(t[6].syncAngle, c.trigger ? g.syncStep * 1.5 : 0.0);
    }
}

TEST(syncInput, NotAtAudioRateItIsNeverRead) {
    // Against the same unit with an audio-rate sync input that never triggers: the same
    // output and the same record, block after block, through the high hold and beyond.
    const struct {
        InRate rate;
        float value;
    } cases[] = { { InRate::Control, 1.f }, { InRate::Control, 2.f }, { InRate::Control, kInf },
                  { InRate::Scalar, 1.f },  { InRate::Scalar, kInf } };
    Settings base;
    base.clip = 0.5f;
    auto quiet = start(base);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rate == InRate::Control ? "control " : "scalar ") + std::to_string(c.value));
        Settings s = base;
        s.syncRate = c.rate;
        s.ctorSync = c.value;
        auto u = start(s);
        auto reference = start(base);
        // held at audio rate, the same value does change the sound
        Settings held = base;
        held.ctorSync = c.value;
        held.fill = [&c](TestUnit& v, int block) {
            if (block >= 0)
                v.set(3, c.value);
        };
        auto heldUnit = start(held);
        EXPECT_FALSE(u->state()->syncAudio);
        EXPECT_TRUE(reference->state()->syncAudio);
        EXPECT_EQ(bits(u->constructorOutput()), bits(reference->constructorOutput()));
        bool heldDiffers = false;
        for (int b = 0; b < 10; ++b) {
            prepare(*u, s, b);
            prepare(*reference, base, b);
            prepare(*heldUnit, held, b);
            u->run(kBlock);
            reference->run(kBlock);
            heldUnit->run(kBlock);
            for (int i = 0; i < kBlock; ++i) {
                ASSERT_EQ(bits(u->out()[i]), bits(reference->out()[i])) << "block " << b << " sample " << i;
                heldDiffers = heldDiffers || bits(heldUnit->out()[i]) != bits(reference->out()[i]);
            }
            const Zelvor* x = u->state();
            const Zelvor* y = reference->state();
            const InputRamp* rx[3] = { &x->freqRamp, &x->clipRamp, &x->skewRamp };
            const InputRamp* ry[3] = { &y->freqRamp, &y->clipRamp, &y->skewRamp };
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(rx[k]->buffer, nullptr);
                EXPECT_EQ(bits(rx[k]->target), bits(ry[k]->target));
                EXPECT_EQ(bits(rx[k]->value), bits(ry[k]->value));
                EXPECT_EQ(bits(rx[k]->step), bits(ry[k]->step));
            }
            EXPECT_EQ(x->wasNegative, y->wasNegative);
            EXPECT_EQ(bits(x->phase), bits(y->phase));
            EXPECT_EQ(bits(x->sweep), bits(y->sweep));
            EXPECT_EQ(bits(x->syncAngle), bits(0.0));
            EXPECT_EQ(bits(x->syncAngleStep), bits(0.0));
        }
        EXPECT_TRUE(heldDiffers);
    }
}

// ---------------------------------------------------------------------------------------

TEST(syncSharedBuffer, SearchesSeeTheInputAtBlockStartAndTheOutputAtTheReset) {
    // Output 0 and input 3 share one buffer. The stopped oscillator writes +1 until its
    // trigger, and 0.8880 at the reset sample 10.
    struct Case {
        const char* name;
        std::vector<int> triggers;
        bool shared;
        std::vector<int> glides;
        std::vector<int> resets;
    };
    const Case cases[] = {
        // the +1 outputs of samples 0 to 4 are no triggers for the block-start search
        { "block start, shared", { 5 }, true, { 5 }, { 15 } },
        { "block start, separate", { 5 }, false, { 5 }, { 15 } },
        // the reset's output below 1 is passed over; later indices still hold the input
        { "after the reset, shared", { 0, 11 }, true, { 0, 11 }, { 10, 21 } },
        { "after the reset, separate", { 0, 11 }, false, { 0, 11 }, { 10, 21 } },
        // the trigger under the reset sample is overwritten before the search sees it
        { "at the reset, shared", { 0, 10, 20 }, true, { 0, 20 }, { 10, 30 } },
        { "at the reset, separate", { 0, 10, 20 }, false, { 0 }, { 10 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.freq = 0.f;
        s.shared = c.shared;
        s.triggers = { c.triggers };
        const std::vector<Snap> t = trace(s, 1);
        const Events e = events(t);
        EXPECT_EQ(e.glides, c.glides);
        EXPECT_EQ(e.resets, c.resets);
        EXPECT_LT(t[11].out, 1.0f); // what a shared buffer holds at 10 after the reset
    }
}

TEST(syncSharedBuffer, AnOutputOfPlusOneAtTheResetEndsTheLooking) {
    // clip 0.5, initPhase 1.49: the rising sweep is about to end. The trigger at 1 starts a
    // glide that carries the cycle into the high hold (+1) and, once the bent frequency
    // reaches the plain cosine, straight to the end of cycle at sample 4, where
    // cos(2 pi) = +1 is written. In a shared buffer that +1 is a trigger at the reset's own
    // sample, so the trigger at 6 is not looked at.
    for (bool shared : { false, true }) {
        SCOPED_TRACE(shared ? "shared" : "separate");
        Settings s;
        s.clip = 0.5f;
        s.initPhase = 1.49f;
        s.shared = shared;
        s.triggers = { { 1, 6 } };
        const std::vector<Snap> t = trace(s, 1);
        EXPECT_EQ(t[4].sweep, 2.0); // in the high hold before sample 4
        EXPECT_EQ(t[5].out, 1.0f);
        const Events e = events(t);
        ASSERT_FALSE(e.resets.empty());
        EXPECT_EQ(e.resets[0], 4);
        if (shared) {
            EXPECT_EQ(e.glides, std::vector<int> { 1 });
            EXPECT_EQ(e.resets, std::vector<int> { 4 });
        } else {
            EXPECT_EQ(e.glides, (std::vector<int> { 1, 6 }));
        }
    }
}

// ---------------------------------------------------------------------------------------

TEST(syncConstructor, AFirstSyncSampleOfOneStartsTheGlideInTheConstructorsCall) {
    const GlideConstants g = glideConstants(10);
    Settings early, earlyQuiet, late;
    early.initPhase = earlyQuiet.initPhase = late.initPhase = 0.25f;
    early.ctorSync = earlyQuiet.ctorSync = 1.f;
    early.triggers = { { 0 } };
    late.triggers = { { 0 } };
    const std::vector<Snap> t = trace(early, 1);
    EXPECT_EQ(t[0].syncAngle, g.syncStep * 0.5 + g.syncStep);
    EXPECT_EQ(t[0].syncAngleStep, g.syncStep);
    // the host's trigger at sample 0 finds the glide running and is ignored
    expectSameTrace(t, trace(earlyQuiet, 1));
    const Events e = events(t);
    EXPECT_TRUE(e.glides.empty());
    EXPECT_EQ(e.resets.size(), 1u);
    // with a first sync sample of 0 the same trigger starts the glide at sample 0
    const std::vector<Snap> tl = trace(late, 1);
    EXPECT_EQ(tl[0].syncAngle, 0.0);
    EXPECT_EQ(events(tl).glides, std::vector<int> { 0 });
}

} // namespace
