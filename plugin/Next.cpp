// The calculation function: the body of NextBody.h and the stages it includes, compiled
// here for the architecture's baseline and in NextAvx2.cpp for processors with AVX2 and
// FMA, the copy chosen once, when the library is loaded.
// Every 64-bit ARM processor has fused multiply-adds: there the baseline copy's cosine
// uses them, as the AVX2 copy's does.
#if defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#    define ZELVOR_FMA 1
#endif
#include "NextBody.h"

#include "Next.h"

#include "Cpu.h"

namespace {

void nextBaseline(Zelvor* unit, int n) { nextBody(unit, n); }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
bool hasAvx2Fma() {
    unsigned b, d;
    return zelvor::systemSaves(6, (1u << 12) | (1u << 28)) // the vector registers; FMA, AVX
           && zelvor::cpuidLeaf7(b, d) && (b & (1u << 5)); // AVX2
}
#else
bool hasAvx2Fma() { return false; }
#endif

ZelvorNextFunc chooseNext() {
    ZelvorNextFunc fused = zelvorNextAvx2Fma();
    return fused && hasAvx2Fma() ? fused : &nextBaseline;
}

const ZelvorNextFunc nextChosen = chooseNext();

} // namespace

void Zelvor_next(Zelvor* unit, int inNumSamples) { nextChosen(unit, inNumSamples); }
