// The calculation function: the body of NextBody.h and the stages it includes, compiled
// here for the architecture's baseline and in NextAvx2.cpp for processors with AVX2 and
// FMA, the copy chosen once, when the library is loaded.
#include "NextBody.h"

#include "Next.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#    include <cpuid.h>
#endif

namespace {

void nextBaseline(Zelvor* unit, int n) { nextBody(unit, n); }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
bool hasAvx2Fma() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    if (!(c & (1u << 12)) || !(c & (1u << 27)) || !(c & (1u << 28))) // FMA, OSXSAVE, AVX
        return false;
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6) != 6) // the system saves the vector registers
        return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & (1u << 5)) != 0; // AVX2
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
