// What the processor and the system offer, for choosing a copy or a kernel when the
// library loads (x86-64 with GCC or clang; elsewhere nothing is offered), and the choice
// of the calculation function's copy, which the tests make by the same rule.
#pragma once

// Every 64-bit ARM processor has fused multiply-adds: there the baseline copy's cosine
// uses them, as the AVX2 copy's does.
#if defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#    define ZELVOR_BASELINE_FMA 1
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#    include <cpuid.h>

namespace zelvor {
// Internal to each file that asks, as those are built for different instruction sets.
namespace {

// Leaf 7's feature bits (EBX, EDX), or false where the processor has no leaf 7.
inline bool cpuidLeaf7(unsigned& b, unsigned& d) {
    unsigned a, c;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0;
}

// Whether the system saves every register state in `states` (bits of XCR0: 6 for the
// vector registers, 0xe6 for AVX-512's as well) and the processor has the features in
// `leaf1` (bits of leaf 1's ECX, beside OSXSAVE, which the test needs).
inline bool systemSaves(unsigned states, unsigned leaf1) {
    unsigned a, b, c, d;
    const unsigned osxsave = 1u << 27;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & (leaf1 | osxsave)) != (leaf1 | osxsave))
        return false;
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & states) == states;
}

inline bool hasAvx2Fma() {
    unsigned b, d;
    return systemSaves(6, (1u << 12) | (1u << 28)) // the vector registers; FMA, AVX
           && cpuidLeaf7(b, d) && (b & (1u << 5)); // AVX2
}

} // namespace
} // namespace zelvor
#else
namespace zelvor {
namespace {
inline bool hasAvx2Fma() { return false; }
} // namespace
} // namespace zelvor
#endif

namespace zelvor {
namespace {

// The copy of the calculation function that runs here: the AVX2 copy where the build has
// it and the processor has AVX2 and FMA, the baseline elsewhere.
enum class Copy { baseline, avx2 };
inline Copy copyFor(bool avx2Built) { return avx2Built && hasAvx2Fma() ? Copy::avx2 : Copy::baseline; }

// Whether a copy's cosine is the fused one (fused multiply-adds), whose last bits differ.
#ifdef ZELVOR_BASELINE_FMA
constexpr bool kBaselineFused = true;
#else
constexpr bool kBaselineFused = false;
#endif
inline bool fusedCosine(Copy copy) { return copy == Copy::avx2 || kBaselineFused; }

} // namespace
} // namespace zelvor
