// The cases of the host-layer benchmarks (HostBench.cpp, HostAB.cpp): the configurations
// of the server benchmark's score, each a unit fed block after block with the same
// inputs: resting ones, an audio-rate input's precomputed signal, or the control inputs
// that move.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "Host.h"

namespace cases {

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr double kPi = 3.14159265358979323846;

enum Case {
    Sweeping,
    Clip08,
    FreqAudio,
    SyncAudio,
    PlainCos,
    ControlRate,
    Vibrato,
    ClipLfo,
    ClipEnv,
    AllMoving,
    FmAbove,
    FmSpan,
    DenseSync,
    kCases
};
inline const char* const kCaseNames[] = { "a_sweeping", "b_clip08",    "c_freqAudio", "d_syncAudio", "e_plainCos",
                                          "f_controlRate", "g_vibrato", "h_clipLfo", "i_clipEnv", "j_allMoving",
                                          "k_fmAbove",  "l_fmSpan",    "m_denseSync" };

// Precomputed audio inputs, long enough that blocks do not repeat soon.
constexpr int kSignalLength = 48000 * 4;

inline std::vector<float> signalOf(double (*f)(double t)) {
    std::vector<float> s(kSignalLength);
    for (int i = 0; i < kSignalLength; ++i)
        s[i] = (float)f(i / kRate);
    return s;
}
inline const std::vector<float>& lfo() { // 0.25 Hz, exponential over 100 to 1000 Hz
    static const std::vector<float> v =
        signalOf([](double t) { return 100.0 * std::pow(10.0, 0.5 + 0.5 * std::sin(2.0 * kPi * 0.25 * t)); });
    return v;
}
inline const std::vector<float>& fmAbove() { // 3 Hz, 3000 to 4000 Hz: above sineFreq throughout
    static const std::vector<float> v = signalOf([](double t) { return 3500.0 + 500.0 * std::sin(2.0 * kPi * 3.0 * t); });
    return v;
}
inline const std::vector<float>& fmSpan() { // 3 Hz, 1000 to 4000 Hz: across sineFreq
    static const std::vector<float> v = signalOf([](double t) { return 2500.0 + 1500.0 * std::sin(2.0 * kPi * 3.0 * t); });
    return v;
}

inline std::vector<float> impulseTrain(double freq) { // a single 1 per period
    std::vector<float> s(kSignalLength, 0.f);
    double phase = 0.0;
    for (int i = 0; i < kSignalLength; ++i) {
        phase += freq / kRate;
        if (phase >= 1.0) {
            phase -= 1.0;
            s[i] = 1.f;
        }
    }
    return s;
}
inline const std::vector<float>& impulses() {
    static const std::vector<float> v = impulseTrain(97.0);
    return v;
}
inline const std::vector<float>& denseImpulses() {
    static const std::vector<float> v = impulseTrain(900.0);
    return v;
}

// The control inputs that move, for block b: a 5 Hz vibrato of +-5 Hz around 220 Hz;
// clip swept from 0 to 1 and back by a 0.2 Hz triangle; a percussive envelope on clip
// four times a second (Decay2's shape: 10 ms and 200 ms to -60 dB); all three at once
// (skew from a 0.3 Hz sine of +-0.5).
inline void setControls(Case c, long b, host::TestUnit& unit) {
    const double t = b * kBlock / kRate;
    const double vibrato = 220.0 + 5.0 * std::sin(2.0 * kPi * 5.0 * t);
    const double x = std::fmod(0.2 * t, 1.0), triangle = x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x;
    const double since = std::fmod(t, 0.25), sixty = std::log(1000.0);
    const double envelope = std::exp(-sixty * since / 0.2) - std::exp(-sixty * since / 0.01);
    if (c == Vibrato || c == AllMoving)
        unit.set(0, (float)vibrato);
    if (c == ClipLfo || c == AllMoving)
        unit.set(1, (float)triangle);
    if (c == ClipEnv)
        unit.set(1, (float)envelope);
    if (c == AllMoving)
        unit.set(2, (float)(0.5 * std::sin(2.0 * kPi * 0.3 * t)));
}

inline host::UnitConfig configOf(Case c) {
    host::UnitConfig config;
    config.sampleRate = kRate;
    config.blockSize = kBlock;
    config.controlRateUnit = c == ControlRate;
    if (c == FreqAudio || c == FmAbove || c == FmSpan)
        config.rates[0] = host::InRate::Audio;
    if (c == SyncAudio || c == DenseSync)
        config.rates[3] = host::InRate::Audio;
    return config;
}

// A case's unit, constructed, and its inputs for one block after another.
class CaseUnit {
public:
    CaseUnit(Case c, const host::Registered& registered): case_(c), unit_(configOf(c), registered) {
        unit_.set(0, c == PlainCos ? 4000.f : 220.f);
        unit_.set(1, c == Clip08 ? 0.8f : c == Vibrato ? 0.3f : c == DenseSync ? 0.2f : 0.f);
        unit_.set(2, c == ClipEnv ? 0.2f : 0.f);
        unit_.set(3, 0.f);
        unit_.set(4, 10.f);
        unit_.set(5, 0.f);
        signal_ = c == FreqAudio   ? &lfo()
                  : c == FmAbove   ? &fmAbove()
                  : c == FmSpan    ? &fmSpan()
                  : c == SyncAudio ? &impulses()
                  : c == DenseSync ? &denseImpulses()
                                   : nullptr;
        in_ = configOf(c).rates[0] == host::InRate::Audio ? unit_.in(0) : signal_ ? unit_.in(3) : nullptr;
        if (in_ == unit_.in(0))
            in_[0] = (*signal_)[0];
        if (c == Vibrato || c == ClipLfo || c == ClipEnv || c == AllMoving)
            setControls(c, 0, unit_);
        unit_.construct();
    }
    // The next block's inputs into the unit.
    void feed() {
        if (signal_) {
            std::copy(signal_->begin() + at_, signal_->begin() + at_ + kBlock, in_);
            at_ = (at_ + kBlock) % (kSignalLength - kBlock);
        }
        if (case_ == Vibrato || case_ == ClipLfo || case_ == ClipEnv || case_ == AllMoving)
            setControls(case_, block_++, unit_);
    }
    // Samples per calculation call: a unit at control rate computes one per audio block.
    int samples() const { return case_ == ControlRate ? 1 : kBlock; }
    Unit* unit() { return unit_.unit(); }
    const float* out() const { return unit_.out(); }

private:
    Case case_;
    host::TestUnit unit_;
    const std::vector<float>* signal_ = nullptr;
    float* in_ = nullptr;
    int at_ = 0;
    long block_ = 0;
};

} // namespace cases
