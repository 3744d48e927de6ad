// The fused cosine's kernels for cosine_fma_test.cpp, built (where the compiler targets
// x86-64) with -mavx2 -mfma as the AVX2 copy of the sample loop is.
#include <cstdint>

#if (defined(__AVX2__) && defined(__FMA__)) || defined(__aarch64__)
#    define ZELVOR_FMA 1
#    include "../CosineKernels.h"

bool fusedCosineBuilt() { return true; }
double fusedCosPiEven(double s) { return cosPiEvenKernel(s); }
double fusedCosPiOdd(double s) { return cosPiOddKernel(s); }
void fusedCosPiLanes(bool odd, const double* s, double h, uint64_t sign, double* out) {
    cosPiLanesKernel(odd, s, h, sign, out);
}
void fusedCosPiMixed(const double* s, double* out) { cosPiMixedKernel(s, out); }
#else
bool fusedCosineBuilt() { return false; }
double fusedCosPiEven(double) { return 0.0; }
double fusedCosPiOdd(double) { return 0.0; }
void fusedCosPiLanes(bool, const double*, double, uint64_t, double*) {}
void fusedCosPiMixed(const double*, double*) {}
#endif
