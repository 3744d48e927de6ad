// The kernels of Cosine.h as plain functions, for the checks of CosineChecks.h: the form
// is whichever Cosine.h the including file was built with (fused where ZELVOR_FMA is
// defined), and the functions are the including file's own.
#pragma once

#include <cstdint>
#include <cstring>

#include "Cosine.h"

namespace {

double cosPiEvenKernel(double s) { return zelvor::cosPi<false>(s); }
double cosPiOddKernel(double s) { return zelvor::cosPi<true>(s); }

// Four lanes of one quarter: h and sign as the quarter's.
void cosPiLanesKernel(bool odd, const double* s, double h, uint64_t sign, double* out) {
#ifdef ZELVOR_VECTORS
    zelvor::Doubles4 x, v;
    std::memcpy(&x, s, sizeof x);
    const zelvor::Doubles4 half = { h, h, h, h };
    const zelvor::Bits4 signs = { sign, sign, sign, sign };
    if (odd)
        zelvor::cosPiLanes<true, zelvor::Doubles4, zelvor::Bits4>(x, half, signs, v);
    else
        zelvor::cosPiLanes<false, zelvor::Doubles4, zelvor::Bits4>(x, half, signs, v);
    std::memcpy(out, &v, sizeof v);
#else
    for (int j = 0; j < 4; ++j)
        out[j] = odd ? zelvor::cosPiIn<true>(s[j], h, sign) : zelvor::cosPiIn<false>(s[j], h, sign);
#endif
}

// Four lanes in quarters of both kinds, as the sample loop computes such a group where it
// has one polynomial with each lane's coefficients: the AVX2 copy, and two pairs of lanes,
// each pair so, on 64-bit ARM (fused) and in the x86-64 baseline (not fused); the plain
// form elsewhere runs both kernels there.
#ifdef ZELVOR_TWO_LANES
void cosPiMixedKernel(const double* s, double* out) {
    for (int pair = 0; pair < 4; pair += 2) {
        zelvor::Doubles2 x, r, y, v;
        std::memcpy(&x, s + pair, sizeof x);
        const zelvor::Doubles2 t = x + zelvor::kRoundToHalf;
        zelvor::reduceQuarter(x, t - zelvor::kRoundToHalf, r, y);
        const zelvor::Bits2 bits = (zelvor::Bits2)t, odd = bits & 1;
        zelvor::cosPiMixedReduced2(r, y, ((bits + 1) & 2) << 62, -odd, (int)(odd[0] | (odd[1] << 1)), v);
        std::memcpy(out + pair, &v, sizeof v);
    }
}
#elif defined(ZELVOR_FMA)
void cosPiMixedKernel(const double* s, double* out) {
    zelvor::Doubles4 x, r, y, v;
    std::memcpy(&x, s, sizeof x);
    const zelvor::Doubles4 t = x + zelvor::kRoundToHalf;
    zelvor::reduceQuarter(x, t - zelvor::kRoundToHalf, r, y);
    const zelvor::Bits4 bits = (zelvor::Bits4)t;
    int odds = 0; // a bit for each odd lane
    for (int j = 0; j < 4; ++j)
        odds |= (int)(bits[j] & 1) << j;
    zelvor::cosPiMixedReduced(r, y, ((bits + 1) & 2) << 62, (zelvor::Doubles4)(bits << 63), odds, v);
    std::memcpy(out, &v, sizeof v);
}
#endif

} // namespace
