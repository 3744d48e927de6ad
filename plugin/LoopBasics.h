// What every stage of the fast calculation function shares: the chunk's size, the
// inlining that keeps each copy whole, and a few exact helpers. Like every header of the
// fast loop, its contents live in an unnamed namespace: Next.cpp and NextAvx2.cpp each
// compile their own copy, for their own instruction set, and the linker must not merge
// the two.
#pragma once

#include "Zelvor.h"

#include "Cosine.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#    include <immintrin.h>
#endif

// Everything the body calls is inlined into it, so that each copy is compiled whole for
// its own instruction set (docs/design.md says what that buys).
#if defined(__GNUC__) || defined(__clang__)
#    define ZELVOR_INLINE inline __attribute__((always_inline))
#    define ZELVOR_LAMBDA_INLINE __attribute__((always_inline))
#    define ZELVOR_NOINLINE __attribute__((noinline))
#else
#    define ZELVOR_INLINE inline
#    define ZELVOR_LAMBDA_INLINE
#    define ZELVOR_NOINLINE
#endif

namespace {

using zelvor::cosPi;
using zelvor::fromBits;
using zelvor::kCosPiBound;
using zelvor::toBits;
#ifdef ZELVOR_VECTORS
using zelvor::Bits4;
using zelvor::Doubles4;
using zelvor::Floats4;
#endif

// Samples per chunk: the buffers of the two passes hold one.
constexpr int kChunk = 64;
constexpr int kLanes = 4;

// fmin and fmax as the C library computes them (the other argument when one is NaN),
// inline where the library's are calls: glibc's on x86-64 give the second argument when
// the two compare equal, glibc's on 32-bit ARM and mingw-w64's the first
// (tests/unit/min_max_test.cpp holds each to the library's bits).
#if defined(__x86_64__) && defined(__GLIBC__)
#    define ZELVOR_MIN_MAX_INLINE 1
inline double minOf(double a, double b) { return (a < b || b != b) ? a : b; }
inline double maxOf(double a, double b) { return (a > b || b != b) ? a : b; }
#elif (defined(__arm__) && defined(__GLIBC__)) || (defined(__x86_64__) && defined(__MINGW32__))
#    define ZELVOR_MIN_MAX_INLINE 1
inline double minOf(double a, double b) { return (a <= b || b != b) ? a : b; }
inline double maxOf(double a, double b) { return (a >= b || b != b) ? a : b; }
#else
inline double minOf(double a, double b) { return fmin(a, b); }
inline double maxOf(double a, double b) { return fmax(a, b); }
#endif

// a / b, without the division where b is 1 (the result is a, exactly).
inline double quotient(double a, double b) { return b == 1.0 ? a : a / b; }

inline bool atRest(const InputRamp& ramp) { return !ramp.buffer && ramp.step == 0.0; }

// What rampStep gives for a ramp at rest: step + value, which a second time gives the
// same again (step is +-0), so once serves a whole stretch.
inline double restingValue(InputRamp& ramp) {
    ramp.value = ramp.step + ramp.value;
    return ramp.value;
}

// The unit's three shaping inputs. They are worked on in the record itself: copying them
// in and out costs more than it saves in a short block.
struct Ramps {
    InputRamp& freq;
    InputRamp& clip;
    InputRamp& skew;
};

// The constants of the unit, read once a block.
struct Constants {
    double minSweep, phasePerHz, sineFreq, maxSweepStep, syncFreq, syncStep;
};

inline Constants constantsOf(const Zelvor& unit) {
    return Constants { unit.minSweep,     unit.phasePerHz, unit.sineFreq,
                       unit.maxSweepStep, unit.syncFreq,   unit.syncStep };
}

} // namespace
