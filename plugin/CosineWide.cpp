// The eight-lane cosines of CosineWide.h. This file is compiled with -mavx2 -mfma and
// AVX-512 (F, DQ, VL) on x86-64; elsewhere it holds a stub that is never chosen.
#include "CosineWide.h"

#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512VL__) && defined(__FMA__)
#    define ZELVOR_FMA 1
#    include "CosineBatch.h"

#    include "Cpu.h"

namespace {

bool wideAtFullClock() {
    unsigned a, b, c, d;
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return false;
    const bool amd = b == 0x68747541u && d == 0x69746e65u && c == 0x444d4163u; // "AuthenticAMD"
    const bool intel = b == 0x756e6547u && d == 0x49656e69u && c == 0x6c65746eu; // "GenuineIntel"
    // the vector, mask and upper registers saved; F, DQ and VL; at full clock, AVX512-FP16 on Intel
    return zelvor::systemSaves(0xe6, 0) && zelvor::cpuidLeaf7(b, d) && (b & (1u << 16)) && (b & (1u << 17))
           && (b & (1u << 31)) && (amd || (intel && (d & (1u << 23))));
}

} // namespace

const bool zelvorWideCosines = wideAtFullClock();

void zelvorCosinesWide(const double* pos, float* value, uint32_t owed, int groups) {
    auto alone = [pos, value](int g) { // a group whose neighbour owes none: four lanes
        Doubles4 x;
        std::memcpy(&x, pos + g * kLanes, sizeof x);
        cosineLanes(x, value, g * kLanes);
    };
    int g = 0;
    for (; g + 2 <= groups; g += 2) { // two groups at a time where both owe
        const uint32_t pair = (owed >> g) & 3u;
        if (pair == 3u)
            cosineLanes8(pos, value, g * kLanes);
        else if (pair != 0u)
            alone(g + (pair == 2u));
    }
    if (g < groups && ((owed >> g) & 1u))
        alone(g);
}
#else
const bool zelvorWideCosines = false;
void zelvorCosinesWide(const double*, float*, uint32_t, int) {}
#endif
