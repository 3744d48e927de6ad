// What the processor and the system offer, for choosing a copy or a kernel when the
// library loads (x86-64 with GCC or clang; elsewhere nothing is offered).
#pragma once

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

} // namespace
} // namespace zelvor
#endif
