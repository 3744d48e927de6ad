// The fused cosine's kernels for cosine_fma_test.cpp, built (where the compiler targets
// x86-64) with -mavx2 -mfma as the AVX2 copy of the sample loop is.
#include <cstdint>
#include <cstring>

#if defined(__AVX2__) && defined(__FMA__)
#    define ZELVOR_FMA 1
#    include "Cosine.h"

bool fusedCosineBuilt() { return true; }
double fusedCosPiEven(double s) { return zelvor::cosPi<false>(s); }
double fusedCosPiOdd(double s) { return zelvor::cosPi<true>(s); }

void fusedCosPiLanes(bool odd, const double* s, double h, uint64_t sign, double* out) {
    zelvor::Doubles4 x, v;
    std::memcpy(&x, s, sizeof x);
    const zelvor::Doubles4 half = { h, h, h, h };
    const zelvor::Bits4 signs = { sign, sign, sign, sign };
    if (odd)
        zelvor::cosPiLanes<true, zelvor::Doubles4, zelvor::Bits4>(x, half, signs, v);
    else
        zelvor::cosPiLanes<false, zelvor::Doubles4, zelvor::Bits4>(x, half, signs, v);
    std::memcpy(out, &v, sizeof v);
}
#else
bool fusedCosineBuilt() { return false; }
double fusedCosPiEven(double) { return 0.0; }
double fusedCosPiOdd(double) { return 0.0; }
void fusedCosPiLanes(bool, const double*, double, uint64_t, double*) {}
#endif
