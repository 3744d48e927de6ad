// The cosine with fused multiply-adds, as the AVX2 copy of the sample loop computes it,
// and the 64-bit ARM copy. Its kernels are built for AVX2 and FMA in fused/CosineFused.cpp;
// this file is not, so that a processor without them only skips these tests.
#include <cstdint>

bool fusedCosineBuilt();
double fusedCosPiEven(double s);
double fusedCosPiOdd(double s);
void fusedCosPiLanes(bool odd, const double* s, double h, uint64_t sign, double* out);
void fusedCosPiMixed(const double* s, double* out);

#define ZELVOR_COSINE_SUITE CosineFused
#define ZELVOR_COSINE_FORM (CosineForm { &fusedCosPiEven, &fusedCosPiOdd, &fusedCosPiLanes })
// The fused form exists only in x86-64 and 64-bit ARM builds (elsewhere fusedCosineBuilt()
// is false); every 64-bit ARM processor has the fused multiply-adds.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#    define ZELVOR_CPU_RUNS_FUSED (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
#elif defined(__aarch64__)
#    define ZELVOR_CPU_RUNS_FUSED true
#else
#    define ZELVOR_CPU_RUNS_FUSED false
#endif
#define ZELVOR_COSINE_SKIP !(fusedCosineBuilt() && ZELVOR_CPU_RUNS_FUSED)
#define ZELVOR_COSINE_MIXED fusedCosPiMixed
#include "CosineChecks.h"
