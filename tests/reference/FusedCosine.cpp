// The oscillator's cosine as the AVX2 copy of the calculation function computes it, for
// the literal loop: built (where the compiler targets x86-64) with -mavx2 -mfma, as that
// copy is, and called only where the processor has both. Nothing else is compiled here,
// so that no code built for AVX2 can stand in for the host layer's own.
#include "CosineForms.h"

#include <cmath>

#if (defined(__AVX2__) && defined(__FMA__)) || defined(__aarch64__)
#    define ZELVOR_FMA 1
#    include "Cosine.h"

bool fusedCosineForm() { return true; }
double fusedCosPiOut(double s) {
    if (!(std::fabs(s) <= zelvor::kCosPiBound))
        return std::cos(s * zelvor::kPi); // kPi is the server's pi, acos(-1)
    return zelvor::oddQuarter(s) ? zelvor::cosPi<true>(s) : zelvor::cosPi<false>(s);
}
#else
bool fusedCosineForm() { return false; }
double fusedCosPiOut(double) { return 0.0; }
#endif
