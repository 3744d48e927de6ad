// The fused form of the oscillator's cosine, built in a file of its own (FusedCosine.cpp)
// with the AVX2 copy's flags, so that the rest of the host layer runs on any processor.
#pragma once

bool fusedCosineForm();
// cos(pi * s) as the AVX2 copy gives a sample's output; only where fusedCosineForm().
double fusedCosPiOut(double s);
