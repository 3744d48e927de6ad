// The second pass: the cosines a chunk owes, four lanes to a vector, or two where a
// register holds two doubles (Cosine.h's kernels on GCC and clang, where vectors are
// written portably; lane by lane otherwise).
// The instruction sets differ here only in finishLanes, which counts the group's odd
// quarters and, in the AVX2 copy, mixes the kinds' coefficients in one polynomial, and
// in the AVX2 copy's eight-lane kernel for processors with AVX-512 (CosineWide.h).
#pragma once

#include "CosineWide.h"
#include "LoopBasics.h"

#if defined(__SSE2__) && !defined(__AVX__)
#    include <emmintrin.h>
#endif

namespace {

// cos(pi * s) of one position the kernel reaches, with the lanes' bits.
inline double cosPiOne(double s) { return zelvor::oddQuarter(s) ? cosPi<true>(s) : cosPi<false>(s); }

#ifdef ZELVOR_VECTORS
// Lanes 2 3 0 1 and 1 0 3 2 of a Bits4: clang's shuffle, GCC's own (GCC 12 has clang's
// too, GCC 11 only its own; both give the same code).
#    if defined(__clang__)
#        define ZELVOR_SWAP_HALVES(v) __builtin_shufflevector(v, v, 2, 3, 0, 1)
#        define ZELVOR_SWAP_PAIRS(v) __builtin_shufflevector(v, v, 1, 0, 3, 2)
#    else
#        define ZELVOR_SWAP_HALVES(v) __builtin_shuffle(v, Bits4 { 2, 3, 0, 1 })
#        define ZELVOR_SWAP_PAIRS(v) __builtin_shuffle(v, Bits4 { 1, 0, 3, 2 })
#    endif

// The lanes of one vector D of positions pos + k reduced into the arrays of `reduced`
// (a chunk's Reduced or ReducedPairs), with the quarters' bits, for the second of two
// loops to finish.
template <class D, class Arrays> ZELVOR_INLINE void reduceLanes(const double* pos, Arrays& reduced, int k) {
    D x, r, y;
    std::memcpy(&x, pos + k, sizeof x);
    const D t = x + zelvor::kRoundToHalf; // the low bits count the quarter n
    zelvor::reduceQuarter(x, t - zelvor::kRoundToHalf, r, y);
    std::memcpy(reduced.r + k, &r, sizeof r);
    std::memcpy(reduced.y + k, &y, sizeof y);
    std::memcpy(reduced.quarters + k, &t, sizeof t);
}

#    ifdef ZELVOR_TWO_LANES
using zelvor::Bits2;
using zelvor::Doubles2;

// 64-bit ARM and the x86-64 baseline: two lanes at a time, one NEON or SSE2 register
// each (a vector of four would be two registers, which GCC moves through memory).

// cos(pi * s) of a pair whose lanes are of one kind. On 64-bit ARM the kind's coefficients
// (row 0 of the mixed table: both cos; 3: both sin) are read from memory through an
// address that GCC is not to see through. Seen, it folds them into constants: the cos
// ones held in registers, each addend copied before the fused multiply-add that
// overwrites it, the sin ones, for want of registers, each loaded from an address of its
// own. Read, they come two to a load, and an addend's load takes the place of its copy.
template <bool Odd>
ZELVOR_INLINE void pairOfKind(const Doubles2& r, const Doubles2& y, const Bits2& signBit, Doubles2& c) {
#        ifdef __aarch64__
    const double(*k)[2] = zelvor::kMixedCoefficients2.c[Odd ? 3 : 0];
    __asm__("" : "+r"(k));
    // the mixed kernel's steps with every pick fixed: the kind's own operations alone
    auto pick = [](const Doubles2& cosPart, const Doubles2& sinPart) { return Odd ? sinPart : cosPart; };
    zelvor::cosPiMixedSteps(r, y, signBit, zelvor::CoefficientRows2 { k }, pick, c);
#        else
    zelvor::cosPiReduced<Odd, Doubles2, Bits2>(r, y, signBit, c);
#        endif
}

// Two cosines from their reduced arguments and quarters' bits, into c (the signs as
// finishLanes works them out for four), given the lanes' kinds: bits 0 and Apart of
// `kinds` set for an odd lane, the others clear.
template <bool Sorted, int Apart>
ZELVOR_INLINE void pairOfKinds(const Doubles2& r, const Doubles2& y, const Bits2& bits, uint64_t kinds, Doubles2& c) {
    if (Sorted && kinds == 0)
        pairOfKind<false>(r, y, bits << 62, c);
    else if (Sorted && kinds == (1u | uint64_t(1) << Apart))
        pairOfKind<true>(r, y, (bits + 1) << 62, c);
    else { // each lane its own kind (a bit for each odd one)
#        ifdef __aarch64__
        const Bits2 odd = (Bits2)((bits & 1) != 0); // one instruction in NEON
        // (unsorted, from the mask in two more; else from the kinds already at hand)
        const int odds = Sorted ? int((kinds | (kinds >> (Apart - 1))) & 3)
                                : int(vaddvq_u64((uint64x2_t)(odd & Bits2 { 1, 2 })));
#        else
        const Bits2 odd = -(bits & 1);
        const int odds = int(kinds);
#        endif
        // the sign bit of n + 1 for an odd lane, of n for an even one, as above
        zelvor::cosPiMixedReduced2(r, y, (bits - odd) << 62, odd, odds, c);
    }
}

// The same, the kinds worked out here.
template <bool Sorted = true>
ZELVOR_INLINE void pairValues(const Doubles2& r, const Doubles2& y, const Bits2& bits, Doubles2& c) {
#        ifdef __aarch64__
    // the lanes' low halves in one word, so that bits 0 and 32 tell the lanes' kinds
    const uint64_t kinds = vget_lane_u64(vreinterpret_u64_u32(vmovn_u64((uint64x2_t)bits)), 0) & 0x100000001u;
    pairOfKinds<Sorted, 32>(r, y, bits, kinds, c);
#        else // bits 0 and 1
    const uint64_t kinds = unsigned(_mm_movemask_pd((__m128d)(bits << 63)));
    pairOfKinds<Sorted, 1>(r, y, bits, kinds, c);
#        endif
}

template <bool Sorted = true>
ZELVOR_INLINE void finishPair(const Doubles2& r, const Doubles2& y, const Bits2& bits, float* value, int k) {
    Doubles2 c;
    pairValues<Sorted>(r, y, bits, c);
    const zelvor::Floats2 f = __builtin_convertvector(c, zelvor::Floats2);
    std::memcpy(value + k, &f, sizeof f);
}

// Two cosines of the positions x, into value + k.
template <bool Sorted = true> ZELVOR_INLINE void cosinePair(const Doubles2& x, float* value, int k) {
    Doubles2 r, y;
    const Doubles2 t = x + zelvor::kRoundToHalf; // the low bits count the quarter n
    zelvor::reduceQuarter(x, t - zelvor::kRoundToHalf, r, y);
    finishPair<Sorted>(r, y, (Bits2)t, value, k);
}

ZELVOR_INLINE void cosinePairAt(const double* pos, float* value, int k) {
    Doubles2 x;
    std::memcpy(&x, pos + k, sizeof x);
    cosinePair(x, value, k);
}

#        ifdef __aarch64__
// A group's four cosines, into value + k: whether all four lanes are even tested at once
// (a slow sweep's groups lie within one quarter but for a few), the pairs of other groups
// sorted from the same bits, and both pairs narrowed into one register, one store. (All
// four odd tested at once as well cost the fast FM cases' groups, most of which straddle
// two quarters, more than it saved.)
ZELVOR_INLINE void cosineGroupAt(const double* pos, float* value, int k) {
    Doubles2 x0, x1, r0, y0, r1, y1, lo, hi;
    std::memcpy(&x0, pos + k, sizeof x0);
    std::memcpy(&x1, pos + k + 2, sizeof x1);
    const Doubles2 t0 = x0 + zelvor::kRoundToHalf, t1 = x1 + zelvor::kRoundToHalf; // the low bits count n
    zelvor::reduceQuarter(x0, t0 - zelvor::kRoundToHalf, r0, y0);
    zelvor::reduceQuarter(x1, t1 - zelvor::kRoundToHalf, r1, y1);
    const Bits2 b0 = (Bits2)t0, b1 = (Bits2)t1;
    // the four lanes' low 16 bits in one word, so that bits 0, 16, 32 and 48 tell the kinds
    const uint16x4_t low = vmovn_u32(vuzp1q_u32((uint32x4_t)b0, (uint32x4_t)b1));
    const uint64_t kinds = vget_lane_u64(vreinterpret_u64_u16(low), 0) & 0x0001000100010001u;
    if (kinds == 0) {
        pairOfKind<false>(r0, y0, b0 << 62, lo);
        pairOfKind<false>(r1, y1, b1 << 62, hi);
    } else {
        pairOfKinds<true, 16>(r0, y0, b0, kinds & 0x10001u, lo);
        pairOfKinds<true, 16>(r1, y1, b1, kinds >> 32, hi);
    }
    const float32x4_t f = vcvt_high_f32_f64(vcvt_f32_f64((float64x2_t)lo), (float64x2_t)hi);
    std::memcpy(value + k, &f, sizeof f);
}
#        endif

#        ifndef __aarch64__
// The reduced arguments of a chunk's pairs, with the quarters' bits, for the x86-64
// baseline's two loops over a chunk whose every group owes its cosines: the reductions,
// then the polynomials, so that more pairs are under way at once, as with four lanes.
// (On 64-bit ARM the stores and loads between the two cost more instructions than they
// save; a chunk that owes some groups only goes one pass in both.)
struct ReducedPairs {
    double r[kChunk], y[kChunk];
    uint64_t quarters[kChunk];
};

ZELVOR_INLINE void finishPairAt(const ReducedPairs& reduced, float* value, int k) {
    Doubles2 r, y;
    Bits2 bits;
    std::memcpy(&r, reduced.r + k, sizeof r);
    std::memcpy(&y, reduced.y + k, sizeof y);
    std::memcpy(&bits, reduced.quarters + k, sizeof bits);
    finishPair(r, y, bits, value, k);
}

// The two loops over a chunk whose every group owes its cosines. Out of line: inlined
// into every flush, it measured 6 per cent slower in the stretches around it (the
// control-rate vibrato, in the host layer's A/B).
ZELVOR_NOINLINE void cosinesOwed(const double* pos, float* value, int groups) {
    alignas(16) ReducedPairs reduced;
    for (int k = 0; k < groups * kLanes; k += 2)
        reduceLanes<Doubles2>(pos, reduced, k);
    for (int k = 0; k < groups * kLanes; k += 2)
        finishPairAt(reduced, value, k);
}
#        endif

// The cosines of the chunk's groups that owe them (bit g of `owed` for group g, of
// `groups`): all of them in plain loops, the usual case in a sweep, else one by one.
ZELVOR_INLINE void cosinesNarrow(const double* pos, float* value, uint32_t owed, int groups) {
    if (owed == (2u << (groups - 1)) - 1) {
#        ifdef __aarch64__
        for (int k = 0; k < groups * kLanes; k += kLanes)
            cosineGroupAt(pos, value, k);
#        else
        cosinesOwed(pos, value, groups);
#        endif
        return;
    }
    for (uint32_t left = owed; left != 0; left &= left - 1) {
        const int k = __builtin_ctz(left) * kLanes;
#        ifdef __aarch64__
        cosineGroupAt(pos, value, k);
#        else
        cosinePairAt(pos, value, k);
        cosinePairAt(pos, value, k + 2);
#        endif
    }
}
#    else
// The reduced arguments of a chunk's groups, with the quarters' bits: the cosines are
// computed in two loops, the reductions then the polynomials, each with half the
// chain of one loop doing both, so that more groups are under way at once.
struct Reduced {
    double r[kChunk + kLanes], y[kChunk + kLanes];
    uint64_t quarters[kChunk + kLanes];
};

ZELVOR_INLINE void reduceGroup(const double* pos, Reduced& reduced, int k) { reduceLanes<Doubles4>(pos, reduced, k); }

// Four cosines from their reduced arguments and quarters' bits, into value + k.
ZELVOR_INLINE void finishLanes(const Doubles4& r, const Doubles4& y, const Bits4& bits, float* value, int k) {
    // The result's sign bit: bit 1 of n for an even n (cos r turns at n = 2 mod 4), of
    // n + 1 for an odd one (-sin r at n = 1 mod 4); the bit below it, which a shift by 62
    // also moves up (into the exponent's top bit, 0 for any |v| <= 1), is 0 either way.
#ifdef __AVX2__
    const int odds = _mm256_movemask_pd((__m256d)(bits << 63)); // a bit for each odd lane
    const int allOdd = 15;
#else
    const Bits4 odd = bits & 1;
    const Bits4 pairs = odd + ZELVOR_SWAP_HALVES(odd);
    const uint64_t odds = (pairs + ZELVOR_SWAP_PAIRS(pairs))[0];
    const uint64_t allOdd = kLanes;
#endif
    Doubles4 c;
    if (odds == 0) {
        zelvor::cosPiReduced<false, Doubles4, Bits4>(r, y, bits << 62, c);
    } else if (odds == allOdd) {
        zelvor::cosPiReduced<true, Doubles4, Bits4>(r, y, (bits + 1) << 62, c);
    } else { // quarters of both kinds
        const Bits4 sign = ((bits + 1) & 2) << 62;
#ifdef ZELVOR_FMA
        // each lane with its own kind's coefficients
        zelvor::cosPiMixedReduced(r, y, sign, (Doubles4)(bits << 63), odds, c);
#else // both kernels, each lane keeping its own
        Doubles4 sn;
        zelvor::cosPiReduced<false, Doubles4, Bits4>(r, y, sign, c);
        zelvor::cosPiReduced<true, Doubles4, Bits4>(r, y, sign, sn);
        const Bits4 pick = -(bits & 1);
        c = (Doubles4)(((Bits4)sn & pick) | ((Bits4)c & ~pick));
#endif
    }
    const Floats4 f = __builtin_convertvector(c, Floats4);
    std::memcpy(value + k, &f, sizeof f);
}

// The group's cosines from its reduced arguments, into its outputs.
ZELVOR_INLINE void finishGroup(const Reduced& reduced, float* value, int k) {
    Doubles4 r, y;
    Bits4 bits;
    std::memcpy(&r, reduced.r + k, sizeof r);
    std::memcpy(&y, reduced.y + k, sizeof y);
    std::memcpy(&bits, reduced.quarters + k, sizeof bits);
    finishLanes(r, y, bits, value, k);
}

// Four cosines of the positions x, into value + k.
ZELVOR_INLINE void cosineLanes(const Doubles4& x, float* value, int k) {
    Doubles4 r, y;
    const Doubles4 t = x + zelvor::kRoundToHalf; // the low bits count the quarter n
    zelvor::reduceQuarter(x, t - zelvor::kRoundToHalf, r, y);
    finishLanes(r, y, (Bits4)t, value, k);
}

// The cosines of the chunk's groups that owe them (bit g of `owed` for group g, of
// `groups`): all of them in plain loops, the usual case in a sweep, else one by one.
ZELVOR_INLINE void cosinesNarrow(const double* pos, float* value, uint32_t owed, int groups) {
    alignas(32) Reduced reduced;
    if (owed == (2u << (groups - 1)) - 1) {
        for (int k = 0; k < groups * kLanes; k += kLanes)
            reduceGroup(pos, reduced, k);
        for (int k = 0; k < groups * kLanes; k += kLanes)
            finishGroup(reduced, value, k);
        return;
    }
    for (uint32_t left = owed; left != 0; left &= left - 1)
        reduceGroup(pos, reduced, __builtin_ctz(left) * kLanes);
    for (uint32_t left = owed; left != 0; left &= left - 1)
        finishGroup(reduced, value, __builtin_ctz(left) * kLanes);
}

#    endif

#    if defined(ZELVOR_FMA) && defined(__AVX512F__)
// Eight cosines of the positions at pos + k, into value + k (CosineWide.cpp).
ZELVOR_INLINE void cosineLanes8(const double* pos, float* value, int k) {
    using zelvor::Bits8;
    using zelvor::Doubles8;
    Doubles8 x, r, y, c;
    std::memcpy(&x, pos + k, sizeof x);
    const Doubles8 t = x + zelvor::kRoundToHalf; // the low bits count the quarter n
    zelvor::reduceQuarter(x, t - zelvor::kRoundToHalf, r, y);
    const Bits8 bits = (Bits8)t;
    const __mmask8 odds = _mm512_test_epi64_mask((__m512i)bits, _mm512_set1_epi64(1));
    if (odds == 0)
        zelvor::cosPiReduced<false, Doubles8, Bits8>(r, y, bits << 62, c);
    else if (odds == 0xff)
        zelvor::cosPiReduced<true, Doubles8, Bits8>(r, y, (bits + 1) << 62, c);
    else
        zelvor::cosPiMixedReduced8(r, y, ((bits + 1) & 2) << 62, odds, c);
    const zelvor::Floats8 f = __builtin_convertvector(c, zelvor::Floats8);
    std::memcpy(value + k, &f, sizeof f);
}
#    endif

// The chunk's owed cosines: eight lanes at a time where the processor has AVX-512 and
// this is the fused copy (CosineWide.h), else four.
ZELVOR_INLINE void cosines(const double* pos, float* value, uint32_t owed, int groups) {
#    if defined(ZELVOR_FMA) && defined(__x86_64__) && !defined(__AVX512F__)
    if (zelvorWideCosines) {
        zelvorCosinesWide(pos, value, owed, groups);
        return;
    }
#    endif
    cosinesNarrow(pos, value, owed, groups);
}

#else
// The cosines of count positions from pos, into value, in one loop.
inline void cosineRun(const double* pos, float* value, int count) {
    for (const double* const end = pos + count; pos < end; ++pos, ++value)
        *value = (float)cosPiOne(*pos);
}

// The cosines of the chunk's groups that owe them (bit g of `owed` for group g): each run
// of neighbouring groups in one loop, whose constants are then loaded once a run rather
// than once a group (a whole chunk is most often one run).
inline void cosinesNarrow(const double* pos, float* value, uint32_t owed, int groups) {
    for (int g = 0; g < groups;) {
        if (!((owed >> g) & 1)) {
            ++g;
            continue;
        }
        int h = g + 1;
        while (h < groups && ((owed >> h) & 1))
            ++h;
        cosineRun(pos + g * kLanes, value + g * kLanes, (h - g) * kLanes);
        g = h;
    }
}
inline void cosines(const double* pos, float* value, uint32_t owed, int groups) {
    cosinesNarrow(pos, value, owed, groups);
}
#endif

} // namespace
