// The literal loop with a given cosine for its outputs, and the two copies' cosines for
// it: the baseline's (ReferenceNext.cpp) and the fused one of the AVX2 copy, built in a
// file of its own (FusedCosine.cpp) with that copy's flags, so that the rest of the host
// layer runs on any processor. ReferenceFused.cpp puts them together.
#pragma once

struct Zelvor;

// One block of the literal loop; cosPiOut(s) gives a sample's output at position s.
void literalNext(Zelvor* unit, int inNumSamples, double (*cosPiOut)(double));

// cos(pi * s) as the baseline copy gives a sample's output: the kernel where it reaches,
// the C library beyond.
double plainCosPiOut(double s);

// Whether the fused form is built (x86-64 with GCC or clang), and cos(pi * s) as the AVX2
// copy gives a sample's output; the latter only where the processor has AVX2 and FMA.
bool fusedCosineForm();
double fusedCosPiOut(double s);
