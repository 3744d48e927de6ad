// The comparison with the literal loop once more, with the plug-in's sources compiled in
// without the AVX2 flags: the calculation function is then the baseline copy alone, the
// one that processors without AVX2 and FMA (and other architectures) run.
#include <gtest/gtest.h>

#include "Host.h"

#include "Load.cpp"
#include "Ctor.cpp"
#include "Next.cpp"
#include "NextAvx2.cpp" // without the AVX2 flags: no second copy
#include "GlideCosines.cpp"

namespace {
const host::Registered kBaseline { sizeof(Zelvor), reinterpret_cast<UnitCtorFunc>(&Zelvor_Ctor) };
} // namespace

#define ZELVOR_REFERENCE_FAST_UNIT kBaseline
#define ZELVOR_REFERENCE_LITERAL reinterpret_cast<UnitCalcFunc>(&referenceNext) // the baseline's cosine
#include "reference_test.cpp"
