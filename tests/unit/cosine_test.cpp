// The cosine as the baseline copy of the sample loop computes it.
#include "Cosine.h"

namespace {

double evenPlain(double s) { return zelvor::cosPi<false>(s); }
double oddPlain(double s) { return zelvor::cosPi<true>(s); }

void lanesPlain(bool odd, const double* s, double h, uint64_t sign, double* out) {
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

} // namespace

#define ZELVOR_COSINE_SUITE Cosine
#define ZELVOR_COSINE_FORM (CosineForm { &evenPlain, &oddPlain, &lanesPlain })
#include "CosineChecks.h"
