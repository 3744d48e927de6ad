// cos(pi * s) for the sweep positions s that the oscillator produces, written so that a
// loop of them vectorises: no branches, no tables, the same operations in every lane.
// The argument is pi * s rounded to a double, exactly as the plain expression gives it,
// and the result stays within one unit in the last place of the true cosine of that
// double. Positions beyond kCosPiBound (and NaN) are left to the C library's cos.
#pragma once

#include <cstdint>
#include <cstring>

namespace zelvor {

// |s| up to this is handled here: at most 16 quarter turns, |pi * s| below 24.4.
constexpr double kCosPiBound = 7.75;

constexpr double kPi = 0x1.921fb54442d18p+1; // the double nearest pi, as acos(-1)
// pi/2 in three parts: the first two have 33 significant bits, so that their products
// with a quarter-turn count below 2^20 are exact; the third carries the next 53 bits.
constexpr double kPio2Hi = 0x1.921fb54400000p+0;
constexpr double kPio2Mid = 0x1.0b4611a600000p-34;
constexpr double kPio2Lo = 0x1.3198a2e037073p-69;
// Adding 1.5 * 2^52 rounds a double of magnitude below 2^51 to the nearest integer,
// whose low bits then stand in the low bits of the sum.
constexpr double kRoundToInt = 0x1.8p52;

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

// 1.5 * 2^52 + n, with n the whole number of quarter turns nearest to pi * s. Its low
// bit tells which kernel cos(pi * s) needs (cosPiEven or cosPiOdd), so that a caller
// can sort positions before it runs the vectorised loops.
inline double quarterTurns(double s) { return (s + s) + kRoundToInt; }
inline bool oddQuarter(double s) { return (toBits(quarterTurns(s)) & 1) != 0; }

// cos(pi * s) for |s| <= kCosPiBound; Odd must be oddQuarter(s). Needs round-to-nearest
// and no contraction of a * b + c into one rounding.
template <bool Odd> inline double cosPi(double s) {
    // x = n pi/2 + (r + y): r is exact; y is what the last subtraction rounded away,
    // less the third part of pi/2.
    const double x = s * kPi;
    const double t = quarterTurns(s);
    const double n = t - kRoundToInt;
    const double a = x - n * kPio2Hi; // exact: n * kPio2Hi is exact and close to x
    const double b = n * kPio2Mid;    // exact
    const double r = a - b;
    const double y = ((a - r) - b) - n * kPio2Lo;
    // n mod 4: 0 cos r, 1 -sin r, 2 -cos r, 3 sin r.
    const uint64_t signBit = ((toBits(t) + 1) & 2) << 62;

    // The polynomial in Estrin's form: shorter chains than Horner's, which is what
    // bounds a loop of these.
    const double z = r * r;
    const double z2 = z * z;
    const double hz = 0.5 * z;
    double v;
    if (Odd) {
        const double p = (kS1 + z * kS2) + z2 * ((kS3 + z * kS4) + z2 * (kS5 + z * kS6));
        // sin(r + y) ~ sin r + y (1 - z/2)
        v = r + ((r * z) * p + (y - hz * y));
    } else {
        const double p = (kC1 + z * kC2) + z2 * ((kC3 + z * kC4) + z2 * (kC5 + z * kC6));
        // 1 - z/2 as its rounded value w and the exact remainder e, so that only the
        // last addition rounds at full size; cos(r + y) ~ cos r - r y.
        const double w = 1.0 - hz;
        const double e = (1.0 - w) - hz;
        v = w + (z2 * p + (e - r * y));
    }
    return fromBits(toBits(v) ^ signBit);
}

} // namespace zelvor
