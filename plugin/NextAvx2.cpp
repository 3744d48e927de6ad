// The sample loop built for processors with AVX2 and FMA (this file is compiled with
// -mavx2 -mfma on x86-64): the same steps as the baseline, with four lanes to a register
// and the cosine's fused multiply-adds. Next.cpp runs it only where the processor has
// both.
#include "Next.h"

#if defined(__AVX2__) && defined(__FMA__)
#    define ZELVOR_FMA 1
#    include "NextBody.h"

namespace {
void nextAvx2Fma(Zelvor* unit, int n) { nextBody(unit, n); }
} // namespace

ZelvorNextFunc zelvorNextAvx2Fma() { return &nextAvx2Fma; }
#else
ZelvorNextFunc zelvorNextAvx2Fma() { return nullptr; }
#endif
