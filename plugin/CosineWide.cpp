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
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 27))) // OSXSAVE
        return false;
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 0xe6) != 0xe6) // the system saves the vector, mask and upper registers
        return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    const bool has = (b & (1u << 16)) && (b & (1u << 17)) && (b & (1u << 31)); // F, DQ, VL
    return has && (amd || (intel && (d & (1u << 23)))); // AVX512-FP16
}

} // namespace

const bool zelvorWideCosines = wideAtFullClock();

void zelvorCosinesWide(const double* pos, float* value, uint32_t owed, int groups) {
    int g = 0;
    for (; g + 2 <= groups; g += 2) { // two groups at a time where both owe
        const uint32_t pair = (owed >> g) & 3u;
        if (pair == 3u) {
            cosineLanes8(pos, value, g * kLanes);
        } else if (pair != 0u) {
            const int k = (g + (pair == 2u)) * kLanes;
            Doubles4 x;
            std::memcpy(&x, pos + k, sizeof x);
            cosineLanes(x, value, k);
        }
    }
    if (g < groups && ((owed >> g) & 1u)) {
        Doubles4 x;
        std::memcpy(&x, pos + g * kLanes, sizeof x);
        cosineLanes(x, value, g * kLanes);
    }
}
#else
const bool zelvorWideCosines = false;
void zelvorCosinesWide(const double*, float*, uint32_t, int) {}
#endif
