// The true cosine that other tests check against (host/TrueCosine.h): correctly rounded
// values worked out independently with 400-bit arithmetic, among them the hard ones
// near the zeros, where a cosine off in its reduction is off in every bit; and, where
// long double is wider than double, agreement with it to its own precision.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Host.h"
#include "TrueCosine.h"

namespace {

struct Known {
    double x, cos;
};

const Known kKnown[] = {
    { 0x0.0p+0, 0x1.0000000000000p+0 },
    { 0x1.5798ee2308c3ap-27, 0x1.0000000000000p+0 },    // 1e-8
    { 0x1.999999999999ap-4, 0x1.fd712f9a817c1p-1 },     // 0.1
    { 0x1.921fb54442d18p-1, 0x1.6a09e667f3bcdp-1 },     // pi/4
    { 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54 },    // pi/2
    { 0x1.921fb54442d18p+1, -0x1.0000000000000p+0 },    // pi
    { 0x1.2d97c7f3321d2p+2, -0x1.a79394c9e8a0ap-53 },   // 3 pi/2
    { 0x1.f6a7a2955385ep+2, 0x1.60fafbfd97309p-52 },    // 5 pi/2
    { 0x1.858eb79a20bafp+4, 0x1.6a09e667f3bc1p-1 },     // 7.75 pi, the kernel's bound
    { -0x1.1475cc9eedf00p+4, -0x1.6111d218effa2p-49 },  // -5.5 pi
    { 0x1.858eb79a20bafp+5, -0x1.08c7a80bddc93p-48 },   // 15.5 pi
    { 0x1.8000000000000p+4, 0x1.b25bfb50a609ap-2 },     // 24
    { 0x1.c463abeccb2bcp+3, -0x1.6128a83448c3cp-50 },   // the double after 4.5 pi
    { 0x1.6300000000000p+8, -0x1.fffffffc18e4cp-1 },    // 355, near 113 pi
    { 0x1.e848000000000p+19, 0x1.df9df9906d32cp-1 },    // 1e6
};

TEST(TrueCosine, GivesTheCorrectlyRoundedValues) {
    for (const Known& k : kKnown) {
        EXPECT_EQ(host::bits(host::trueCos(k.x)), host::bits(k.cos)) << std::hexfloat << k.x;
        EXPECT_EQ(host::bits(host::trueCos(-k.x)), host::bits(k.cos)) << std::hexfloat << -k.x;
    }
}

// Whether the C library's long double cosine is good to 61 bits near the zeros in the
// range the tests use: at the doubles nearest the odd multiples of pi/2, against
// +-(k pi/2 - x), worked out from pi/2 in parts (sin d is d there, to 2^-100).
bool longDoubleCosineIsAccurate() {
    if (std::numeric_limits<long double>::digits < 64)
        return false;
    const long double p0 = 0x1.921fb54442d18p+0, p1 = 0x1.1a62633145c07p-54, p2 = -0x1.f1976b7ed8fbcp-110;
    for (int k = 1; k < 32; k += 2) {
        const double x = k * 0x1.921fb54442d18p+0;
        const long double d = ((k * p0 - x) + k * p1) + k * p2; // k pi/2 - x
        const long double expected = (k / 2) % 2 ? -d : d;
        if (!(std::fabs(std::cos(static_cast<long double>(x)) - expected) <= std::ldexp(std::fabs(d), -61)))
            return false;
    }
    return true;
}

// Only as good as that long double cosine: where it is no wider than double, or off near
// the zeros (the x87 instruction, as mingw's is), there is nothing to check against.
TEST(TrueCosine, AgreesWithLongDoubleToItsPrecision) {
    if (!longDoubleCosineIsAccurate())
        GTEST_SKIP() << "this C library has no long double cosine accurate to 61 bits";
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> any(-25.0, 25.0);
    const double halfPi = 0x1.921fb54442d18p+0;
    for (int i = 0; i < 200000; ++i) {
        double x = any(rng);
        if (i % 2) { // the neighbours of the multiples of pi/2
            const double towards = i % 4 == 1 ? 100.0 : -100.0;
            x = halfPi * std::nearbyint(x / halfPi);
            for (int j = i % 7; j > 0; --j)
                x = std::nextafter(x, towards);
        }
        const host::DoubleDouble c = host::cosDoubleDouble(x);
        const long double t = std::cos(static_cast<long double>(x));
        const long double e = std::fabs((static_cast<long double>(c.hi) - t) + c.lo);
        ASSERT_LE(e, std::ldexp(std::fabs(t), -61)) << std::hexfloat << x;
    }
}

} // namespace
