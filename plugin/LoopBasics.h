// What every stage of the fast calculation function shares: the chunk's size, the
// inlining that keeps each copy whole, and a few exact helpers. Like every header of the
// fast loop, its contents live in an unnamed namespace: Next.cpp and NextAvx2.cpp each
// compile their own copy, for their own instruction set, and the linker must not merge
// the two.
#pragma once

#include "Exact.h"

#include "Cosine.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(ZELVOR_GNU)
#    include <immintrin.h>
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
