// The cosine with fused multiply-adds, as the AVX2 copy of the sample loop computes it.
// Its kernels are built for AVX2 and FMA in fused/CosineFused.cpp; this file is not, so
// that a processor without them only skips these tests.
#include <cstdint>

bool fusedCosineBuilt();
double fusedCosPiEven(double s);
double fusedCosPiOdd(double s);
void fusedCosPiLanes(bool odd, const double* s, double h, uint64_t sign, double* out);

#define ZELVOR_COSINE_SUITE CosineFused
#define ZELVOR_COSINE_FORM (CosineForm { &fusedCosPiEven, &fusedCosPiOdd, &fusedCosPiLanes })
#define ZELVOR_COSINE_SKIP                                                                                             \
    !(fusedCosineBuilt() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
#include "CosineChecks.h"
