// The literal sample loop, for comparing the fast calculation function against.
#pragma once

#include "Zelvor.h"

// Same contract as Zelvor_next: one block of n samples on the unit record. A sample's
// cosine is the oscillator's own (Cosine.h) where its kernel reaches, the C library's
// beyond, as each copy of the calculation function computes it: referenceNext as the
// baseline copy, referenceNextFused as the AVX2 copy (with fused multiply-adds).
void referenceNext(Zelvor* unit, int inNumSamples);
void referenceNextFused(Zelvor* unit, int inNumSamples);

// Whether referenceNextFused is built (x86-64 with GCC or clang); where not, it is
// referenceNext.
bool referenceFusedBuilt();

// The literal loop whose cosines are those of the copy that the built library runs on
// this processor (it picks the AVX2 copy where the processor has AVX2 and FMA).
UnitCalcFunc referenceForLibrary();
