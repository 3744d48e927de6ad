// The calculation function: the body of NextBody.h and the stages it includes, compiled
// here for the architecture's baseline and in NextAvx2.cpp for processors with AVX2 and
// FMA, the copy chosen once, when the library is loaded.
// The baseline copy's cosine has fused multiply-adds where every processor of the
// architecture has them (Cpu.h).
#include "Cpu.h"
#ifdef ZELVOR_BASELINE_FMA
#    define ZELVOR_FMA 1
#endif
#include "NextBody.h"

#include "Next.h"

namespace {

void nextBaseline(Zelvor* unit, int n) { nextBody(unit, n); }

ZelvorNextFunc chooseNext() {
    ZelvorNextFunc avx2 = zelvorNextAvx2Fma();
    return zelvor::copyFor(avx2 != nullptr) == zelvor::Copy::avx2 ? avx2 : &nextBaseline;
}

const ZelvorNextFunc nextChosen = chooseNext();

} // namespace

void Zelvor_next(Zelvor* unit, int inNumSamples) { nextChosen(unit, inNumSamples); }
