// cos(pi * s) for the sweep positions s that the oscillator produces, written so that a
// loop of them vectorises: no branches, no tables, the same operations in every lane.
// The argument is pi * s rounded to a double, exactly as the plain expression gives it,
// and the result stays within one unit in the last place of the true cosine of that
// double. Positions beyond kCosPiBound (and NaN) are left to the C library's cos.
//
// Compiled with ZELVOR_FMA defined (and FMA instructions enabled), the same evaluation
// uses fused multiply-adds where they save an operation and keep the error bound; the
// two forms live in namespaces of their own, so that a program may hold both. With
// AVX-512 as well, the fused form has eight lanes too (the same operations in each lane,
// so the same bits), in a namespace of its own again.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(ZELVOR_FMA) && defined(__AVX512F__)
#    include <immintrin.h>
#    define ZELVOR_KERNEL_NS wide
#elif defined(ZELVOR_FMA)
#    if defined(__x86_64__)
#        include <immintrin.h>
#    else
#        include <arm_neon.h>
#    endif
#    define ZELVOR_KERNEL_NS fused
#else
#    define ZELVOR_KERNEL_NS plain
#endif

namespace zelvor {
inline namespace ZELVOR_KERNEL_NS {

// |s| up to this is handled here: at most 16 quarter turns, |pi * s| below 24.4.
constexpr double kCosPiBound = 7.75;

constexpr double kPi = 0x1.921fb54442d18p+1; // the double nearest pi, as acos(-1)
// pi in three parts: the first two have 33 significant bits, so that their products
// with a half-integer of magnitude below 2^19 are exact; the third carries the next 53
// bits. (Twice the parts of pi/2, which is how they were cut.)
constexpr double kPiHi = 0x1.921fb54400000p+1;
constexpr double kPiMid = 0x1.0b4611a600000p-33;
constexpr double kPiLo = 0x1.3198a2e037073p-68;
// Adding 1.5 * 2^51 rounds a double of magnitude below 2^50 to the nearest multiple of
// 1/2 (ties to even), whose count of halves then stands in the low bits of the sum.
constexpr double kRoundToHalf = 0x1.8p51;

// Minimax polynomials for sin and cos on [-pi/4, pi/4] (the classic coefficients):
// sin r = r + r z (S1 + z S2 + ... + z^5 S6), cos r = 1 - z/2 + z^2 (C1 + ... + z^5 C6), z = r^2.
constexpr double kS1 = -1.66666666666666324348e-01;
constexpr double kS2 = 8.33333333332248946124e-03;
constexpr double kS3 = -1.98412698298579493134e-04;
constexpr double kS4 = 2.75573137070700676789e-06;
constexpr double kS5 = -2.50507602534068634195e-08;
constexpr double kS6 = 1.58969099521155010221e-10;
constexpr double kC1 = 4.16666666666666019037e-02;
constexpr double kC2 = -1.38888888888741095749e-03;
constexpr double kC3 = 2.48015872894767294178e-05;
constexpr double kC4 = -2.75573143513906633035e-07;
constexpr double kC5 = 2.08757232129817482790e-09;
constexpr double kC6 = -1.13596475577881948265e-11;

inline uint64_t toBits(double x) {
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline double fromBits(uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// With n the whole number of quarter turns nearest to pi * s (round-half-even(2 s)):
// quarterTurns gives 1.5 * 2^51 + n/2, whose low bits count n; halfTurns the n/2 it
// holds; quarterSign the sign bit that n mod 4 calls for (0 cos r, 1 -sin r, 2 -cos r,
// 3 sin r).
inline double quarterTurns(double s) { return s + kRoundToHalf; }
inline bool oddQuarter(double s) { return (toBits(quarterTurns(s)) & 1) != 0; }
inline double halfTurns(double t) { return t - kRoundToHalf; }
inline uint64_t quarterSign(double t) { return ((toBits(t) + 1) & 2) << 62; }

// v with its sign bit flipped where signBit has it. (On 32-bit ARM a negation, which
// flips the sign bit alone: there a double's bits would go through memory to the integer
// registers and back.)
#ifdef __arm__
inline void flipSign(double& v, uint64_t signBit) { v = signBit != 0 ? -v : v; }
#else
inline void flipSign(double& v, uint64_t signBit) { v = fromBits(toBits(v) ^ signBit); }
#endif

// GCC's and clang's extensions (vectors, the intrinsics' headers, builtins) wherever the
// compiler has them. ZELVOR_PLAIN leaves them out: the sources as a compiler without them
// (MSVC) sees them, so that GCC can build and test that form.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(ZELVOR_PLAIN)
#    define ZELVOR_GNU 1
#endif

// (Not on 32-bit ARM, which has no vectors of doubles: there four lanes are four of
// everything, with their moves, and the plain form costs less.)
#if defined(ZELVOR_GNU) && !defined(__arm__)
#    define ZELVOR_VECTORS 1
// The mixed-quarter kernels, inlined whole wherever called: left to GCC's choice, the one
// written once for every width changed the code around its calls (on ARM64 a few cases
// took more instructions); inlined whole, none took more.
#    define ZELVOR_MIXED_INLINE inline __attribute__((always_inline))
// Four lanes, whatever the instruction set makes of them (two SSE2 or NEON registers,
// one AVX register).
typedef double Doubles4 __attribute__((vector_size(32)));
typedef uint64_t Bits4 __attribute__((vector_size(32)));
typedef float Floats4 __attribute__((vector_size(16)));

inline void flipSign(Doubles4& v, const Bits4& signBit) { v = (Doubles4)((Bits4)v ^ signBit); }
// Two lanes, one NEON or SSE2 register: the cosine's own width on 64-bit ARM (the fused
// form, which is the one ARM builds) and in the x86-64 baseline (SSE2, not fused), where
// a vector of four is two registers that the compiler moves through memory between
// operations.
#    if (defined(__aarch64__) && defined(ZELVOR_FMA)) || (defined(__SSE2__) && !defined(__AVX__))
#        define ZELVOR_TWO_LANES 1
#    endif
typedef double Doubles2 __attribute__((vector_size(16)));
typedef uint64_t Bits2 __attribute__((vector_size(16)));
typedef float Floats2 __attribute__((vector_size(8)));
inline void flipSign(Doubles2& v, const Bits2& signBit) { v = (Doubles2)((Bits2)v ^ signBit); }
#    ifdef __AVX512F__
typedef double Doubles8 __attribute__((vector_size(64)));
typedef uint64_t Bits8 __attribute__((vector_size(64)));
typedef float Floats8 __attribute__((vector_size(32)));
inline void flipSign(Doubles8& v, const Bits8& signBit) { v = (Doubles8)((Bits8)v ^ signBit); }
#    endif
#endif

#ifdef ZELVOR_FMA
// A constant as a double or as a vector of four.
inline double lift(double k, double) { return k; }
inline Doubles4 lift(double k, Doubles4) { return Doubles4 { k, k, k, k }; }
inline Doubles4 lift(const Doubles4& k, Doubles4) { return k; }

// a * b + c, rounded once.
inline double fmaOf(double a, double b, double c) { return __builtin_fma(a, b, c); }
#    if defined(__AVX2__)
inline Doubles4 fmaOf(const Doubles4& a, const Doubles4& b, const Doubles4& c) {
    return (Doubles4)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
}
#    else // 64-bit ARM: a NEON register holds two lanes
inline Doubles4 fmaOf(const Doubles4& a, const Doubles4& b, const Doubles4& c) {
    float64x2_t x[2], y[2], z[2];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    std::memcpy(z, &c, sizeof z);
    z[0] = vfmaq_f64(z[0], x[0], y[0]);
    z[1] = vfmaq_f64(z[1], x[1], y[1]);
    Doubles4 v;
    std::memcpy(&v, z, sizeof v);
    return v;
}
#    endif
#    ifdef ZELVOR_TWO_LANES
inline Doubles2 lift(double k, Doubles2) { return Doubles2 { k, k }; }
inline Doubles2 lift(const Doubles2& k, Doubles2) { return k; }
inline Doubles2 fmaOf(const Doubles2& a, const Doubles2& b, const Doubles2& c) {
    return (Doubles2)vfmaq_f64((float64x2_t)c, (float64x2_t)a, (float64x2_t)b);
}
#    endif
#    ifdef __AVX512F__
inline Doubles8 lift(double k, Doubles8) { return Doubles8 { k, k, k, k, k, k, k, k }; }
inline Doubles8 lift(const Doubles8& k, Doubles8) { return k; }
inline Doubles8 fmaOf(const Doubles8& a, const Doubles8& b, const Doubles8& c) {
    return (Doubles8)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
}
#    endif
#endif

// The argument reduced: pi * s (rounded, as the plain expression gives it) is n pi/2 +
// (r + y) for s's quarter n, given h = n/2 (|n| <= 16); r is exact, y is what the last
// subtraction rounded away, less the third part of pi.
template <class D> inline void reduceQuarter(const D& s, const D& h, D& r, D& y) {
    const D x = s * kPi;
#ifdef ZELVOR_FMA
    const D a = fmaOf(-h, lift(kPiHi, D()), x); // exact: h * kPiHi is exact and close to x
#else
    const D a = x - h * kPiHi;
#endif
    const D b = h * kPiMid; // exact
    r = a - b;
#ifdef ZELVOR_FMA
    y = fmaOf(-h, lift(kPiLo, D()), (a - r) - b);
#else
    y = ((a - r) - b) - h * kPiLo;
#endif
}

// c1 + z c2 + ... + z^5 c6 in Estrin's form, as flat as it goes: short chains are what
// bound a loop of these. The coefficients are numbers, or lanes of them. (Results go
// out through references, as vectors are not returned where the baseline lacks AVX.)
template <class D, class K>
inline void estrin(const D& z, const D& z2, const D& z4, const K& c1, const K& c2, const K& c3, const K& c4,
                   const K& c5, const K& c6, D& p) {
#ifdef ZELVOR_FMA
    p = fmaOf(z4, fmaOf(z, lift(c6, D()), lift(c5, D())),
              fmaOf(z2, fmaOf(z, lift(c4, D()), lift(c3, D())), fmaOf(z, lift(c2, D()), lift(c1, D()))));
#else
    p = ((c1 + z * c2) + z2 * (c3 + z * c4)) + z4 * (c5 + z * c6);
#endif
}

// The last steps: v = a + (b p + rest), with p the quarter's polynomial in z = r^2.
// An odd quarter has a = r, b = r z and sin(r + y) ~ sin r + y (1 - z/2); an even one
// a = w, b = z^2 and cos(r + y) ~ cos r - r y, with 1 - z/2 as its rounded value w and
// the exact remainder, so that only the last addition rounds at full size.
template <class D> inline void oddRest(const D& y, const D& z, D& rest) {
    const D hz = 0.5 * z;
#ifdef ZELVOR_FMA
    rest = fmaOf(-hz, y, y);
#else
    rest = y - hz * y;
#endif
}
template <class D> inline void evenRest(const D& r, const D& y, const D& z, D& w, D& rest) {
#ifdef ZELVOR_FMA
    // z/2 is exact, so each of these rounds once, as the plain form's subtractions do.
    w = fmaOf(z, lift(-0.5, D()), lift(1.0, D()));
    rest = fmaOf(-r, y, fmaOf(z, lift(-0.5, D()), 1.0 - w));
#else
    const D hz = 0.5 * z;
    w = 1.0 - hz;
    rest = ((1.0 - w) - hz) - r * y;
#endif
}
template <class D> inline void lastSum(const D& a, const D& b, const D& p, const D& rest, D& v) {
#ifdef ZELVOR_FMA
    v = a + fmaOf(b, p, rest);
#else
    v = a + (b * p + rest);
#endif
}

// cos(pi * s) from its reduced argument r + y and the sign bit that its quarter n calls
// for, with Odd telling whether n is odd. The same operations for every s of a quarter;
// D is double, or a vector of doubles with U the vector of their bits, so that four of
// them can be computed at once. Needs round-to-nearest and no contraction of a * b + c
// into one rounding other than the fused ones written here.
template <bool Odd, class D, class U> inline void cosPiReduced(const D& r, const D& y, const U& signBit, D& v) {
    const D z = r * r;
    const D z2 = z * z;
    const D z4 = z2 * z2;
    D p, rest;
    if (Odd) {
        estrin(z, z2, z4, kS1, kS2, kS3, kS4, kS5, kS6, p);
        oddRest(y, z, rest);
        lastSum(r, r * z, p, rest, v);
    } else {
        D w;
        estrin(z, z2, z4, kC1, kC2, kC3, kC4, kC5, kC6, p);
        evenRest(r, y, z, w, rest);
        lastSum(w, z2, p, rest, v);
    }
    flipSign(v, signBit);
}

// The polynomials' coefficients, row by row: cos's in the even quarters, sin's in the odd.
inline constexpr double kCosRows[6] = { kC1, kC2, kC3, kC4, kC5, kC6 };
inline constexpr double kSinRows[6] = { kS1, kS2, kS3, kS4, kS5, kS6 };

#ifdef ZELVOR_VECTORS
// cosPiReduced for lanes whose quarters differ: one polynomial, each lane with its own
// kind's coefficients (row j from coefficient(j)) and last steps (pick(cosPart, sinPart)
// keeps each lane's own), so each lane goes through the operations of its kind and gets
// its bits. Only the forms of the coefficients and picks differ from width to width.
template <class D, class U, class Coefficient, class Pick>
ZELVOR_MIXED_INLINE void cosPiMixedSteps(const D& r, const D& y, const U& signBit, const Coefficient& coefficient,
                                         const Pick& pick, D& v) {
    const D z = r * r;
    const D z2 = z * z;
    const D z4 = z2 * z2;
    D p, w, even, odd;
    estrin(z, z2, z4, coefficient(0), coefficient(1), coefficient(2), coefficient(3), coefficient(4),
           coefficient(5), p);
    evenRest(r, y, z, w, even);
    oddRest(y, z, odd);
    lastSum(pick(w, r), pick(z2, r * z), p, pick(even, odd), v);
    flipSign(v, signBit);
}
#endif

// The polynomial's coefficients for `Lanes` lanes, each its own kind's (sin where bit j of
// the index marks lane j odd, cos elsewhere), for every mix of kinds: a load in place of
// a blend for each, which leaves the arithmetic units to the arithmetic. (Rows of more
// than six leave room, so that a row's place is its index shifted.)
template <int Lanes, int Rows = 6> struct MixedCoefficients {
    double c[1 << Lanes][Rows][Lanes];
    constexpr MixedCoefficients() : c() {
        for (int odds = 0; odds < (1 << Lanes); ++odds)
            for (int j = 0; j < 6; ++j)
                for (int lane = 0; lane < Lanes; ++lane)
                    c[odds][j][lane] = ((odds >> lane) & 1) ? kSinRows[j] : kCosRows[j];
    }
};

#if defined(ZELVOR_FMA) && defined(__AVX2__)
// The table for four lanes.
alignas(64) inline constexpr MixedCoefficients<4> kMixedCoefficients {};

// The mixed polynomial for four lanes, the lanes of odd quarters marked by the sign bit
// of oddTop and by the bits of odds.
ZELVOR_MIXED_INLINE void cosPiMixedReduced(const Doubles4& r, const Doubles4& y, const Bits4& signBit,
                                           const Doubles4& oddTop, int odds, Doubles4& v) {
    typedef Doubles4 D;
    const double(*k)[4] = kMixedCoefficients.c[odds];
    const __m256d m = (__m256d)oddTop;
    auto pick = [m](const D& cosPart, const D& sinPart) {
        return (D)_mm256_blendv_pd((__m256d)cosPart, (__m256d)sinPart, m);
    };
    auto coefficient = [k](int j) { return (D)_mm256_load_pd(k[j]); };
    cosPiMixedSteps(r, y, signBit, coefficient, pick, v);
}
#endif

#ifdef ZELVOR_TWO_LANES
// The same for two lanes, the odd one marked by every bit of its lane of oddMask and by
// its bit in odds: each lane's coefficients from the table (of 128-byte rows), its last
// steps picked by the mask.
alignas(64) inline constexpr MixedCoefficients<2, 8> kMixedCoefficients2 {};

// Row j of a mix of kinds in that table, two lanes read from memory.
struct CoefficientRows2 {
    const double (*k)[2];
    Doubles2 operator()(int j) const {
        Doubles2 c;
        std::memcpy(&c, k[j], sizeof c);
        return c;
    }
};

ZELVOR_MIXED_INLINE void cosPiMixedReduced2(const Doubles2& r, const Doubles2& y, const Bits2& signBit,
                                            const Bits2& oddMask, int odds, Doubles2& v) {
    typedef Doubles2 D;
    auto pick = [oddMask](const D& cosPart, const D& sinPart) {
        return (D)(((Bits2)sinPart & oddMask) | ((Bits2)cosPart & ~oddMask));
    };
    cosPiMixedSteps(r, y, signBit, CoefficientRows2 { kMixedCoefficients2.c[odds] }, pick, v);
}
#endif

#if defined(ZELVOR_FMA) && defined(__AVX512F__)
// The same for eight lanes, the odd ones marked in `odd`: each lane's coefficients and
// last steps picked by the mask, so each lane goes through its kind's operations.
ZELVOR_MIXED_INLINE void cosPiMixedReduced8(const Doubles8& r, const Doubles8& y, const Bits8& signBit,
                                            __mmask8 odd, Doubles8& v) {
    typedef Doubles8 D;
    auto pick = [odd](const D& cosPart, const D& sinPart) {
        return (D)_mm512_mask_blend_pd(odd, (__m512d)cosPart, (__m512d)sinPart);
    };
    auto coefficient = [&pick](int j) { return pick(lift(kCosRows[j], D()), lift(kSinRows[j], D())); };
    cosPiMixedSteps(r, y, signBit, coefficient, pick, v);
}
#endif

// cos(pi * s) given h = n/2 for s's quarter n and its sign bit.
template <bool Odd, class D, class U> inline void cosPiLanes(const D& s, const D& h, const U& signBit, D& v) {
    D r, y;
    reduceQuarter(s, h, r, y);
    cosPiReduced<Odd, D, U>(r, y, signBit, v);
}

template <bool Odd> inline double cosPiIn(double s, double h, uint64_t signBit) {
    double v;
    cosPiLanes<Odd, double, uint64_t>(s, h, signBit, v);
    return v;
}


// cos(pi * s) for |s| <= kCosPiBound; Odd must be oddQuarter(s).
template <bool Odd> inline double cosPi(double s) {
    const double t = quarterTurns(s);
    return cosPiIn<Odd>(s, halfTurns(t), quarterSign(t));
}

} // namespace ZELVOR_KERNEL_NS
} // namespace zelvor
