// The literal loop with the AVX2 copy's cosine, and the choice of the literal loop that
// matches the copy the built library runs. Built without the AVX2 flags: only
// FusedCosine.cpp has them, and it runs only where the processor has AVX2 and FMA.
#include "CosineForms.h"
#include "Cpu.h"
#include "Reference.h"

void referenceNextFused(Zelvor* unit, int inNumSamples) {
    literalNext(unit, inNumSamples, fusedCosineForm() ? &fusedCosPiOut : &plainCosPiOut);
}

bool referenceFusedBuilt() { return fusedCosineForm(); }

// The library's AVX2 copy is built where the fused form is (the same flags, the same
// compilers); the library's rule then says which copy runs.
UnitCalcFunc referenceForLibrary() {
    const zelvor::Copy copy = zelvor::copyFor(fusedCosineForm());
    return reinterpret_cast<UnitCalcFunc>(zelvor::fusedCosine(copy) ? &referenceNextFused : &referenceNext);
}
