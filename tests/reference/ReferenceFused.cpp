// The literal loop with the AVX2 copy's cosine, and the choice of the literal loop that
// matches the copy the built library runs. Built without the AVX2 flags: only
// FusedCosine.cpp has them, and it runs only where the processor has AVX2 and FMA.
#include "CosineForms.h"
#include "Reference.h"

void referenceNextFused(Zelvor* unit, int inNumSamples) {
    literalNext(unit, inNumSamples, fusedCosineForm() ? &fusedCosPiOut : &plainCosPiOut);
}

bool referenceFusedBuilt() { return fusedCosineForm(); }

UnitCalcFunc referenceForLibrary() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (fusedCosineForm() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return reinterpret_cast<UnitCalcFunc>(&referenceNextFused);
#elif defined(__aarch64__) // the baseline copy there is the fused one
    return reinterpret_cast<UnitCalcFunc>(&referenceNextFused);
#endif
    return reinterpret_cast<UnitCalcFunc>(&referenceNext);
}
