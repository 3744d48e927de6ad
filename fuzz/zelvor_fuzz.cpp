// libFuzzer target: one unit instance per input, built by the host layer from arbitrary
// bytes (rates, sample rate, block lengths, hostile input streams, a shared output/sync
// buffer), with the checks below made after the constructor and after every block.
//
// Under libFuzzer the plug-in sources are compiled into this binary rather than dlopened
// from the built library, so that the coverage instrumentation that guides the fuzzer
// reaches them. Built with driver.cpp instead (ZELVOR_FUZZ_BUILT_LIBRARY), on any
// platform, the same checks run over the built library.
//
// Input layout (read front to back; bytes past the end read as 0, so every input is a case):
//   flags, sample-rate choice, block-size choice, input rates (2 bytes), random seed,
//   the six inputs' values at construction, then blocks: a length and, for each of the
//   four running inputs, how it changes for that block.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "Host.h"
#include "Reference.h"

using host::InRate;

#ifndef M_PI // not in the C++ standard: MSVC and mingw-w64 leave it out
#    define M_PI 3.14159265358979323846
#endif

extern "C" void load(InterfaceTable* table);

namespace {

constexpr int kCapacity = 4096;        // longest block
constexpr int kMaxBlocks = 256;        // per input
constexpr long kMaxSamples = 1L << 16; // per input, so that each run stays quick

[[noreturn]] void fail(const char* what, int block, int sample, double a, double b) {
    std::fprintf(stderr, "zelvor_fuzz: %s (block %d, sample %d: %.17g vs %.17g)\n", what, block, sample, a, b);
    std::abort();
}

#define CHECK(cond, what, block, sample, a, b)                                                                     \
    do {                                                                                                           \
        if (!(cond))                                                                                               \
            fail(what, block, sample, a, b);                                                                       \
    } while (0)

float fromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// The same double, or NaN on both sides (payloads may differ after arithmetic).
bool same(double a, double b) { return host::bits(a) == host::bits(b) || (std::isnan(a) && std::isnan(b)); }

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size): p_(data), end_(data + size) {}
    bool empty() const { return p_ >= end_; }
    uint8_t u8() { return p_ < end_ ? *p_++ : 0; }
    uint16_t u16() {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

const float kInteresting[] = {
    0.f, 1.f, -1.f, 0.5f, -0.5f, 2.f, -2.f, 0.25f, 0.75f, 1.25f, 1.5f, 1.75f, 0.0001f, 0.9999f,
    0x1.fffffep-1f,   // largest float below 1: no trigger
    0x1.000002p+1f,   // smallest float above 2: out of initPhase's range
    3.9f, 4.f, 4.5f, 99.f, 99.5f, 100.f, 150.f, 5.f, 8.f, 10.f, -5.f, 0.1f,
    100.f, 440.f, -440.f, 480.f, 1000.f, -1000.f, 3000.f, 8000.f, 22050.f, 24000.f, 48000.f, -48000.f, 96000.f,
    // threshold and sync frequencies at 48 kHz for minSweep 4, 5, 10 and 100
    6000.f, 4800.f, 2400.f, 240.f, 11541.56f, 9941.36f, 6948.71f, 3474.36f, -2400.f, -6948.71f,
};

// Frequencies this instance treats specially: its plain-cosine threshold and the sync
// frequency, with both signs. Known once the instance exists.
struct Landmarks {
    double values[4] = { 0, 0, 0, 0 };
};

// One input value: ordinary numbers of several scales mixed with NaN, infinities, -0,
// denormals, huge values and the instance's own landmarks.
float value(Bytes& in, const Landmarks& marks) {
    const uint8_t kind = in.u8();
    const uint32_t sign = (kind & 0x80) ? 0x80000000u : 0u;
    switch (kind & 0x0f) {
    case 0:
        return std::numeric_limits<float>::quiet_NaN();
    case 1: // NaN with a payload of its own, either sign, quiet or signalling
        return fromBits(sign | 0x7f800000u | ((in.u32() & 0x7fffffu) | 1u));
    case 2:
        return std::numeric_limits<float>::infinity();
    case 3:
        return -std::numeric_limits<float>::infinity();
    case 4:
        return 0.f;
    case 5:
        return -0.f;
    case 6: // denormal
        return fromBits(sign | ((in.u32() & 0x7fffffu) | 1u));
    case 7:
        return sign ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    case 8: { // huge
        float x = std::pow(10.f, 20 + in.u8() % 19);
        return sign ? -x : x;
    }
    case 9:
        return kInteresting[in.u8() % (sizeof kInteresting / sizeof kInteresting[0])];
    case 10:
        return fromBits(in.u32());
    case 11: { // a landmark, nudged by a few float steps either way
        float x = static_cast<float>(marks.values[in.u8() % 4]);
        int steps = static_cast<int8_t>(in.u8()) % 4;
        for (; steps > 0; --steps)
            x = std::nextafter(x, std::numeric_limits<float>::infinity());
        for (; steps < 0; ++steps)
            x = std::nextafter(x, -std::numeric_limits<float>::infinity());
        return x;
    }
    default: { // ordinary: a 16-bit integer at one of four scales
        static const float scales[4] = { 1.f / 32768.f, 0.01f, 1.f, 10.f };
        return static_cast<int16_t>(in.u16()) * scales[in.u8() % 4];
    }
    }
}

// New contents for samples [0, n) of an audio input.
void fillAudio(Bytes& in, const Landmarks& marks, float* buf, int n, bool isSync) {
    const int mode = in.u8() % (isSync ? 10 : 8);
    switch (mode) {
    case 0: // as it was: the last block's values, or the output of the last block in a shared buffer
        return;
    case 1: {
        const float v = value(in, marks);
        for (int i = 0; i < n; ++i)
            buf[i] = v;
        return;
    }
    case 2: // every sample its own value
        for (int i = 0; i < n; ++i)
            buf[i] = value(in, marks);
        return;
    case 3: { // a straight line, e.g. a frequency crossing zero or a threshold
        const double a = value(in, marks), b = value(in, marks);
        for (int i = 0; i < n; ++i)
            buf[i] = static_cast<float>(a + (b - a) * i / n);
        return;
    }
    case 4: { // a steady value with a few odd samples
        const float v = value(in, marks);
        for (int i = 0; i < n; ++i)
            buf[i] = v;
        const int spots = in.u8() % 9;
        for (int s = 0; s < spots && n > 0; ++s) {
            const int at = in.u16() % n;
            buf[at] = value(in, marks);
        }
        return;
    }
    case 5: { // a sine around a centre
        const double centre = value(in, marks), depth = value(in, marks);
        const double period = 1 + in.u16();
        for (int i = 0; i < n; ++i)
            buf[i] = static_cast<float>(centre + depth * std::sin(2 * M_PI * i / period));
        return;
    }
    case 6: { // two values taking turns
        const float a = value(in, marks), b = value(in, marks);
        const int period = 1 + in.u8();
        for (int i = 0; i < n; ++i)
            buf[i] = (i / period) % 2 ? b : a;
        return;
    }
    case 7: { // a short pattern repeated
        float pattern[8];
        const int len = 1 + in.u8() % 8;
        for (int j = 0; j < len; ++j)
            pattern[j] = value(in, marks);
        for (int i = 0; i < n; ++i)
            buf[i] = pattern[i % len];
        return;
    }
    case 8: { // impulses: one sample of `level` every `period` samples
        const int period = 1 + in.u8();
        const int offset = in.u8();
        const float level = (in.u8() & 1) ? value(in, marks) : 1.f;
        for (int i = 0; i < n; ++i)
            buf[i] = ((i + offset) % period) == 0 ? level : 0.f;
        return;
    }
    default: { // triggers chosen sample by sample, eight to a byte
        uint8_t byte = 0;
        for (int i = 0; i < n; ++i) {
            if (i % 8 == 0)
                byte = in.u8();
            buf[i] = (byte >> (i % 8)) & 1 ? 1.f : 0.f;
        }
        return;
    }
    }
}

// x moved by a small part of itself (or of 1 near zero), the kind of step from block
// to block that a slow control signal takes: ramps whose values stay in one binade for
// many samples, or cross a binade's end within a block.
float nudged(Bytes& in, float x) {
    const double scale = std::ldexp(1.0, -(4 + in.u8() % 24));
    const double base = std::fabs(x) > 1e-3f && std::isfinite(x) ? std::fabs(x) : 1.0;
    return static_cast<float>(x + static_cast<int8_t>(in.u8()) * scale * base);
}

int blockLength(Bytes& in) {
    static const int small[16] = { std::numeric_limits<int>::min(), -65536, -2, -1, 0, 0, 1, 1,
                                   2, 3, 4, 5, 7, 8, 9, 10 };
    static const int common[14] = { 1, 64, 64, 64, 32, 128, 256, 63, 65, 2, 16, 100, 512, 1024 };
    const uint8_t b = in.u8();
    if (b < 16)
        return small[b];
    if (b < 160)
        return common[(b - 16) % 14];
    return in.u16() % (kCapacity + 1);
}

double sampleRate(Bytes& in) {
    static const double rates[16] = { 48000, 44100, 96000, 192000, 22050, 8000, 11025, 32000,
                                      88200, 176400, 384000, 768000, 1000, 100, 1, 16000 };
    const uint8_t b = in.u8();
    if (b < 224)
        return rates[b % 16];
    const double sr = std::fabs(static_cast<double>(fromBits(in.u32())));
    return (sr >= 1e-3 && sr <= 1e9) ? sr : 48000;
}

// A control-rate ramp as the unit must carry it, computed here on its own: once per block
// the new target and a step of (1 / n) * (target - value), jumping to the target when that
// step is not a finite number (a NaN or an infinity on either side) and snapping when one
// step covers the distance; then per sample value + step, snapping the same way. So a NaN
// or infinite control value lasts one block, and the same infinity twice stays itself.
struct RampModel {
    double target = 0, value = 0, step = 0;

    void block(double t, int n) {
        target = t;
        step = (1.0 / n) * (t - value);
        if (!std::isfinite(step) || (step != 0.0 && std::fabs(step) >= std::fabs(value - t))) {
            value = t;
            step = 0.0;
        }
        for (int i = 0; i < n; ++i) {
            const double x = step + value;
            value = x;
            if (step != 0.0 && std::fabs(step) >= std::fabs(x - target)) {
                value = target;
                step = 0.0;
            }
        }
    }
};

// Whatever the inputs, every output is a cosine or a hold: a number in [-1, 1].
void checkOutputs(const float* out, int n, int block) {
    for (int i = 0; i < n; ++i) {
        const float x = out[i];
        CHECK(x >= -1.f && x <= 1.f, "output not a number in [-1, 1]", block, i, x, 0);
    }
}

class Session {
public:
    Session(const uint8_t* data, size_t size): in_(data, size) {}

    void run() {
        const uint8_t flags = in_.u8();
        host::UnitConfig config;
        config.controlRateUnit = flags & 1;
        config.sampleRate = sampleRate(in_);
        config.blockSize = 1 << (in_.u8() % 13);
        const uint16_t rateBits = in_.u16();
        for (int k = 0; k < 6; ++k)
            config.rates[k] = static_cast<InRate>(((rateBits >> (2 * k)) & 3) % 3);
        config.shareSyncWithOutput = (flags & 2) != 0;
        if (config.shareSyncWithOutput)
            config.rates[3] = InRate::Audio;
        config.seed = in_.u32();
        config.capacity = kCapacity;

        host::TestUnit unit(config, registered());
        for (int k = 0; k < 6; ++k)
            unit.set(k, value(in_, marks_));
        construct(unit);

        long samples = 0;
        for (int block = 0; block < kMaxBlocks && samples < kMaxSamples && !in_.empty(); ++block) {
            const int n = blockLength(in_);
            for (int k = 0; k < 4; ++k) {
                if (config.rates[k] == InRate::Audio) {
                    if (n > 0)
                        fillAudio(in_, marks_, unit.in(k), n, k == 3);
                } else {
                    const uint8_t how = in_.u8();
                    if (how & 1)
                        unit.set(k, value(in_, marks_));
                    else if (how & 2) // a slow move, as an LFO or an envelope makes
                        unit.set(k, nudged(in_, unit.in(k)[0]));
                }
            }
            runBlock(unit, n, block);
            samples += n > 0 ? n : 1;
        }
        ordinaryTail(unit);
    }

private:
    static const host::Registered& registered() {
#ifdef ZELVOR_FUZZ_BUILT_LIBRARY
        // The driver of our own (driver.cpp) checks the built scsynth library, as the unit
        // tests open it.
        return host::zelvor();
#else
        static const host::Registered r = [] {
            host::FakeTable table;
            load(table.table());
            if (table.calls.size() != 1)
                std::abort();
            return host::Registered { table.calls[0].size, table.calls[0].ctor };
        }();
        return r;
#endif
    }

    // Whatever came before, once the inputs are ordinary for a while (a cycle of 1000
    // samples, below sineFreq for every minSweep; clip 0.3, skew -0.2, no trigger) the unit
    // cycles again: both ends of the cycle within two periods, after a few blocks for the
    // ramps to land.
    void ordinaryTail(host::TestUnit& unit) {
        const float ordinary[4] = { static_cast<float>(unit.unit()->mRate->mSampleRate / 1000.0), 0.3f, -0.2f, 0.f };
        const int n = unit.config().controlRateUnit ? 1 : 64;
        const long settle = 4 * n, period = 1000;
        float low = 1.f, high = -1.f;
        int block = kMaxBlocks;
        for (long t = 0; t < settle + 2 * period; t += n, ++block) {
            for (int k = 0; k < 4; ++k)
                unit.set(k, ordinary[k]);
            runBlock(unit, n, block);
            for (int i = 0; i < n && t >= settle; ++i) {
                low = std::fmin(low, unit.out()[i]);
                high = std::fmax(high, unit.out()[i]);
            }
        }
        CHECK(low < -0.99f && high > 0.99f, "not cycling again once the inputs are ordinary", block, 0, low, high);
    }

    void construct(host::TestUnit& unit) {
        const host::UnitConfig& config = unit.config();
        const double minSweepIn = unit.in(4)[0];

        unit.construct();
        Zelvor* z = unit.state();
        for (int k = 0; k < 3; ++k) {
            if (config.rates[k] == InRate::Audio)
                continue;
            models_[k].value = unit.in(k)[0];
            models_[k].block(unit.in(k)[0], 1); // the constructor's one-sample block
        }
        CHECK(unit.guardsIntact(), "constructor wrote outside its one sample", -1, 0, 0, 0);

        // minSweep: below 4 a draw in [5, 10), above 99 or NaN 100, otherwise as given.
        if (minSweepIn < 4.0)
            CHECK(z->minSweep >= 5.0 && z->minSweep < 10.0, "minSweep replacement", -1, 0, z->minSweep, minSweepIn);
        else if (!(minSweepIn <= 99.0))
            CHECK(z->minSweep == 100.0, "minSweep above 99 or NaN", -1, 0, z->minSweep, minSweepIn);
        else
            CHECK(same(z->minSweep, minSweepIn), "minSweep kept", -1, 0, z->minSweep, minSweepIn);

        const double sr = unit.unit()->mRate->mSampleRate;
        const double ms = z->minSweep;
        CHECK(same(z->phasePerHz, 2.0 / sr), "phasePerHz", -1, 0, z->phasePerHz, 2.0 / sr);
        CHECK(same(z->sineFreq, sr / (2.0 * ms)), "sineFreq", -1, 0, z->sineFreq, sr / (2.0 * ms));
        CHECK(same(z->maxSweepStep, 1.0 / ms), "maxSweepStep", -1, 0, z->maxSweepStep, 1.0 / ms);
        CHECK(same(z->syncFreq, sr / (3.0 * std::log(ms))), "syncFreq", -1, 0, z->syncFreq, 0);
        CHECK(same(z->syncStep, 1.0 / std::log(ms)), "syncStep", -1, 0, z->syncStep, 0);
        CHECK(z->syncAudio == (config.rates[3] == InRate::Audio), "syncAudio", -1, 0, z->syncAudio, 0);
        const InputRamp* ramps[3] = { &z->freqRamp, &z->clipRamp, &z->skewRamp };
        for (int k = 0; k < 3; ++k) {
            const bool audio = config.rates[k] == InRate::Audio;
            CHECK((ramps[k]->buffer != nullptr) == audio, "ramp mode", -1, k, 0, 0);
        }

        std::memcpy(constants_, &z->minSweep, sizeof constants_);
        syncAudio_ = z->syncAudio;
        std::memcpy(&header_, unit.unit(), sizeof header_);
        marks_.values[0] = z->sineFreq;
        marks_.values[1] = z->syncFreq;
        marks_.values[2] = -z->sineFreq;
        marks_.values[3] = -z->syncFreq;

        checkOutputs(unit.out(), 1, -1);
        checkState(unit, -1);
    }

    void runBlock(host::TestUnit& unit, int n, int block) {
        const host::UnitConfig& config = unit.config();
        Zelvor* z = unit.state();

        // Copies of everything the block must leave alone.
        for (int k = 0; k < 6; ++k) {
            const int len = config.rates[k] == InRate::Audio ? kCapacity : 1;
            inputs_[k].assign(unit.in(k), unit.in(k) + len);
        }
        const Zelvor before = *z;
        for (int k = 0; k < 3; ++k)
            if (config.rates[k] != InRate::Audio)
                models_[k].block(unit.in(k)[0], n);

        unit.run(n);

        CHECK(unit.guardsIntact(), "write outside the block", block, n, 0, 0);
        CHECK(std::memcmp(&header_, unit.unit(), sizeof header_) == 0, "unit header changed", block, 0, 0, 0);
        for (int k = 0; k < 6; ++k) {
            const int len = config.rates[k] == InRate::Audio ? kCapacity : 1;
            // A shared sync buffer is the output: samples [0, n) are the block's output.
            const int from = (k == 3 && config.shareSyncWithOutput) ? (n > 0 ? n : 0) : 0;
            if (std::memcmp(unit.in(k) + from, inputs_[k].data() + from, (len - from) * sizeof(float)) == 0)
                continue;
            for (int i = from; i < len; ++i)
                CHECK(host::bits(unit.in(k)[i]) == host::bits(inputs_[k][i]), "input buffer written", block, i,
                      unit.in(k)[i], inputs_[k][i]);
        }

        checkRamps(unit, before, n, block);
        checkAgainstReference(unit, before, n, block);
        if (n <= 0) {
            // Nothing written (the guards and the shared-buffer check above), nothing moved.
            CHECK(host::bits(z->phase) == host::bits(before.phase), "phase moved in an empty block", block, n, z->phase,
                  before.phase);
            CHECK(host::bits(z->sweep) == host::bits(before.sweep), "sweep moved in an empty block", block, n, z->sweep,
                  before.sweep);
            CHECK(z->wasNegative == before.wasNegative, "direction changed in an empty block", block, n, 0, 0);
            CHECK(host::bits(z->syncAngle) == host::bits(before.syncAngle), "glide moved in an empty block", block, n,
                  z->syncAngle, before.syncAngle);
            CHECK(host::bits(z->syncAngleStep) == host::bits(before.syncAngleStep), "glide step changed in an empty block",
                  block, n, z->syncAngleStep, before.syncAngleStep);
        } else {
            checkOutputs(unit.out(), n, block);
            // The direction is that of the last sample's frequency, which the ramp keeps.
            CHECK(z->wasNegative == (z->freqRamp.value < 0.0), "wasNegative", block, n - 1, z->freqRamp.value, 0);
        }
        checkState(unit, block);
    }

    // The literal loop, run on copies of the record and the inputs as they were before the
    // block (a shared sync buffer shared the same way), must end in the same state to the
    // bit and write the same output, to the bit (its cosines are those of the copy that runs).
    void checkAgainstReference(host::TestUnit& unit, const Zelvor& before, int n, int block) {
        Zelvor twin = before;
        std::vector<float> ins[6];
        float* inBufs[6];
        for (int k = 0; k < 6; ++k) {
            ins[k] = inputs_[k];
            inBufs[k] = ins[k].data();
        }
        std::vector<float> outBuf(kCapacity, 0.f);
        float* outBufs[1] = { unit.config().shareSyncWithOutput ? inBufs[3] : outBuf.data() };
        twin.mInBuf = inBufs;
        twin.mOutBuf = outBufs;
        // the literal loop with the cosine of the copy that runs here
        static const auto literal = reinterpret_cast<void (*)(Zelvor*, int)>(referenceForLibrary());
        literal(&twin, n);

        const Zelvor* z = unit.state();
        CHECK(same(z->phase, twin.phase), "phase differs from the literal loop", block, n, z->phase, twin.phase);
        CHECK(same(z->sweep, twin.sweep), "sweep differs from the literal loop", block, n, z->sweep, twin.sweep);
        CHECK(same(z->syncAngle, twin.syncAngle), "syncAngle differs from the literal loop", block, n, z->syncAngle,
              twin.syncAngle);
        CHECK(same(z->syncAngleStep, twin.syncAngleStep), "syncAngleStep differs from the literal loop", block, n,
              z->syncAngleStep, twin.syncAngleStep);
        CHECK(z->wasNegative == twin.wasNegative, "wasNegative differs from the literal loop", block, n, 0, 0);
        const InputRamp* mine[3] = { &z->freqRamp, &z->clipRamp, &z->skewRamp };
        const InputRamp* theirs[3] = { &twin.freqRamp, &twin.clipRamp, &twin.skewRamp };
        for (int k = 0; k < 3; ++k) {
            CHECK(same(mine[k]->value, theirs[k]->value), "ramp value differs from the literal loop", block, k,
                  mine[k]->value, theirs[k]->value);
            CHECK(same(mine[k]->target, theirs[k]->target), "ramp target differs from the literal loop", block, k,
                  mine[k]->target, theirs[k]->target);
            CHECK(same(mine[k]->step, theirs[k]->step), "ramp step differs from the literal loop", block, k,
                  mine[k]->step, theirs[k]->step);
        }
        for (int i = 0; i < n; ++i) {
            const float a = unit.out()[i], b = outBufs[0][i];
            CHECK(same(a, b), "output differs from the literal loop", block, i, a, b);
        }
    }

    // The ramps: buffer mode follows the buffer; ramp mode lands on its target by the end of
    // every block, a NaN target included (then the value is that NaN).
    void checkRamps(host::TestUnit& unit, const Zelvor& before, int n, int block) {
        Zelvor* z = unit.state();
        const InputRamp* now[3] = { &z->freqRamp, &z->clipRamp, &z->skewRamp };
        const InputRamp* was[3] = { &before.freqRamp, &before.clipRamp, &before.skewRamp };
        for (int k = 0; k < 3; ++k) {
            const InputRamp& r = *now[k];
            if (unit.config().rates[k] == InRate::Audio) {
                CHECK(r.buffer == unit.in(k), "ramp buffer", block, k, 0, 0);
                CHECK(host::bits(r.target) == 0 && host::bits(r.step) == 0, "buffer-mode ramp moved", block, k, r.target,
                      r.step);
                if (n > 0) {
                    const double last = unit.in(k)[n - 1];
                    CHECK(same(r.value, last), "buffer-mode ramp value", block, k, r.value, last);
                } else {
                    CHECK(host::bits(r.value) == host::bits(was[k]->value), "buffer-mode ramp value in an empty block",
                          block, k, r.value, was[k]->value);
                }
                continue;
            }
            const double target = unit.in(k)[0];
            CHECK(r.buffer == nullptr, "ramp gained a buffer", block, k, 0, 0);
            CHECK(same(r.target, target), "ramp target", block, k, r.target, target);
            // (A change between +0 and -0 is a step of 0: the value keeps its own zero.)
            const bool landed = (r.value == r.target || same(r.value, r.target)) && r.step == 0.0;
            if (n > 0)
                CHECK(landed, "ramp did not land on its target", block, k, r.value, r.target);
            else
                CHECK(landed || host::bits(r.value) == host::bits(was[k]->value), "ramp moved in an empty block", block,
                      k, r.value, was[k]->value);
            const RampModel& m = models_[k];
            CHECK(same(r.value, m.value), "ramp value differs from the model", block, k, r.value, m.value);
            CHECK(same(r.step, m.step), "ramp step differs from the model", block, k, r.step, m.step);
        }
    }

    // What holds between any two blocks.
    void checkState(host::TestUnit& unit, int block) {
        Zelvor* z = unit.state();
        CHECK(std::memcmp(constants_, &z->minSweep, sizeof constants_) == 0, "constants changed", block, 0, 0, 0);
        CHECK(z->syncAudio == syncAudio_, "syncAudio changed", block, 0, 0, 0);
        CHECK(std::isfinite(z->phase) && std::isfinite(z->sweep), "position not a finite number", block, 0, z->phase,
              z->sweep);
        if (!z->syncAudio) {
            CHECK(z->syncAngle == 0.0 && z->syncAngleStep == 0.0, "glide without an audio-rate sync", block, 0,
                  z->syncAngle, z->syncAngleStep);
        } else {
            // idle (0, 0), gliding (angle from half a step up to pi, syncStep) or capped (pi, 0)
            const double a = z->syncAngle, s = z->syncAngleStep;
            const bool idle = a == 0.0 && s == 0.0;
            const bool gliding = host::bits(s) == host::bits(z->syncStep) && a >= z->syncStep * 0.5 && a <= pi;
            const bool capped = a == pi && s == 0.0;
            CHECK(idle || gliding || capped, "glide state", block, 0, a, s);
        }
    }

    Bytes in_;
    Landmarks marks_;
    double constants_[6];
    bool syncAudio_ = false;
    Unit header_;
    std::vector<float> inputs_[6];
    RampModel models_[3]; // used for the ramps in ramp mode
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session(data, size).run();
    return 0;
}
