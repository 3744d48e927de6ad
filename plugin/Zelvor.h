// Zelvor: an oscillator whose cycle is a falling half-cosine, a low hold, a rising
// half-cosine and a high hold, shaped live by freq, clip and skew, with soft sync.
#pragma once

// The outputs are exact to the bit, the same on every platform: no fast math, and no
// a * b + c fused into one rounding. CMakeLists.txt asks for that; these lines keep
// another build setup from losing it silently. (A clang build with -ffp-contract=fast
// ignores the pragma and cannot be detected: the reference tests catch it.)
#if defined(__FAST_MATH__) || defined(_M_FP_FAST)
#    error "Zelvor must not be built with fast math (-ffast-math, -Ofast, /fp:fast): its outputs would change"
#endif
#if (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__ > 0) || defined(__ASSOCIATIVE_MATH__) \
    || defined(__RECIPROCAL_MATH__) || defined(__NO_SIGNED_ZEROS__) || (defined(__GCC_IEC_559) && __GCC_IEC_559 == 0)
#    error "Zelvor must be built with IEEE arithmetic: no -ffinite-math-only, -fassociative-math, -freciprocal-math or -fno-signed-zeros"
#endif
#if defined(__clang__)
#    pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#    pragma GCC optimize("fp-contract=off")
#elif defined(_MSC_VER)
#    pragma fp_contract(off)
#endif

#include <SC_PlugIn.h>

#include <float.h>
#include <math.h>

namespace zelvor {
struct GlideCosines;
}

// One shaping input (freq, clip or skew) carried from block to block. An audio-rate
// input is read sample by sample from `buffer`; any other input is ramped linearly
// from its last value to the block's new value.
struct InputRamp {
    const float* buffer; // the input's samples at audio rate, else null
    double target;       // control value read at the start of this block
    double value;        // the input's value for the current sample
    double step;         // added to value per sample; 0 at rest
};

struct Zelvor : public Unit {
    InputRamp freqRamp;
    InputRamp clipRamp;
    InputRamp skewRamp;
    bool syncAudio;   // input 3 runs at audio rate; only then is it read
    bool wasNegative; // the previous sample's frequency was below zero
    double phase;     // position in the cycle, 0 to 2
    double sweep;     // position in the sweeps: <1 falling, 1 low hold, 1..2 rising, 2 high hold
    double syncAngle; // angle of the soft-sync glide; 0 while idle, never above pi
    double syncAngleStep;
    double minSweep;     // shortest sweep in samples
    double phasePerHz;   // 2 / sample rate
    double sineFreq;     // at or above this |freq| the output is a plain cosine
    double maxSweepStep; // 1 / minSweep
    double syncFreq;     // the frequency the glide bends toward
    double syncStep;     // the glide's angle step
    // The kept cosines of the glide's angles for syncStep, looked up once (null: none, or
    // sync not at audio rate; the glide then asks the C library).
    const zelvor::GlideCosines* glideCosines;
};

extern "C" {
void Zelvor_Ctor(Zelvor* unit);
void Zelvor_next(Zelvor* unit, int inNumSamples);
}

// The table the server handed to load(); set once for the life of the process.
extern InterfaceTable* interfaceTable;

// Whether x is a finite number. Written here rather than taken from <cmath>: an unoptimised
// build emits std::isfinite as a shared weak function, and the copy built for AVX2 could
// then be the one the baseline copy calls (docs/design.md, "Two copies, small kernels").
static inline bool isFinite(double x) { return fabs(x) <= DBL_MAX; }

// x when lo <= x <= hi; lo when x < lo; hi otherwise, NaN included.
static inline double limit(double x, double lo, double hi) {
    if (lo <= x && x <= hi)
        return x;
    if (x < lo)
        return lo;
    return hi;
}

// Once per block, before the first sample.
static inline void rampBlock(InputRamp& ramp, const float* in, int n) {
    if (ramp.buffer) {
        ramp.buffer = in;
        return;
    }
    const double target = in[0];
    ramp.target = target;
    const double distance = target - ramp.value;
    if (n >= 1 && distance == 0.0) { // at rest: (1 / n) * +-0 is the same +-0, which never snaps
        ramp.step = distance;
        return;
    }
    ramp.step = (1.0 / n) * distance;
    // A step that is not a finite number (a NaN or an infinity on either side) would carry
    // into every later value: the ramp jumps instead, so a bad value lasts one block at
    // most. A finite step snaps when it covers the distance left.
    if (!isFinite(ramp.step) || (ramp.step != 0.0 && fabs(ramp.step) >= fabs(ramp.value - target))) {
        ramp.value = target;
        ramp.step = 0.0;
    }
}

// Once per sample: the input's value for sample i.
static inline double rampStep(InputRamp& ramp, int i) {
    if (ramp.buffer) {
        ramp.value = ramp.buffer[i];
        return ramp.value;
    }
    double x = ramp.step + ramp.value;
    ramp.value = x;
    if (ramp.step != 0.0 && fabs(ramp.step) >= fabs(x - ramp.target)) {
        ramp.value = ramp.target;
        ramp.step = 0.0;
        return ramp.target;
    }
    return x;
}

// A position that is not a finite number would stay so for good (no test on it ever holds
// again): the cycle restarts at its beginning instead, so that a transient bad input
// costs its own samples' place in the cycle and nothing after.
static inline void restartIfLost(double& phase, double& sweep) {
    if (!(isFinite(phase) && isFinite(sweep))) {
        phase = 0.0;
        sweep = 0.0;
    }
}
