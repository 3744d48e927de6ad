#include "TrueCosine.h"

#include <cmath>

namespace host {

namespace {

// The exact sum and product of two doubles as double-doubles (Knuth's two-sum,
// Dekker's product with Veltkamp's split): no fused multiply-add needed.
DoubleDouble twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return { s, (a - (s - bb)) + (b - bb) };
}

DoubleDouble quickTwoSum(double a, double b) { // |a| >= |b|
    const double s = a + b;
    return { s, b - (s - a) };
}

void split(double a, double& hi, double& lo) {
    const double t = 134217729.0 * a; // 2^27 + 1
    hi = t - (t - a);
    lo = a - hi;
}

DoubleDouble twoProduct(double a, double b) {
    const double p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    return { p, ((ah * bh - p) + ah * bl + al * bh) + al * bl };
}

DoubleDouble add(DoubleDouble a, DoubleDouble b) {
    DoubleDouble s = twoSum(a.hi, b.hi);
    const DoubleDouble t = twoSum(a.lo, b.lo);
    s = quickTwoSum(s.hi, s.lo + t.hi);
    return quickTwoSum(s.hi, s.lo + t.lo);
}

DoubleDouble mul(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble p = twoProduct(a.hi, b.hi);
    return quickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DoubleDouble negate(DoubleDouble a) { return { -a.hi, -a.lo }; }

// pi/2 in four parts, each the double nearest to what the previous ones leave
// (pi/2 to within 3e-66).
constexpr double kHalfPi[4] = { 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54, -0x1.f1976b7ed8fbcp-110,
                                0x1.4cf98e804177dp-164 };

// 1/n! as double-doubles for n up to 29, each from the one before by one division
// (exact to about 2^-104).
struct Factorials {
    DoubleDouble inverse[30];
    Factorials() {
        inverse[0] = { 1.0, 0.0 };
        for (int n = 1; n < 30; ++n) {
            // a / n: the quotient's double, then the remainder's correction
            const DoubleDouble& a = inverse[n - 1];
            const double q = a.hi / n;
            const DoubleDouble p = twoProduct(q, n);
            const double r = ((a.hi - p.hi) - p.lo + a.lo) / n;
            inverse[n] = quickTwoSum(q, r);
        }
    }
};

const Factorials& factorials() {
    static const Factorials f;
    return f;
}

// The Taylor series of cos (odd = false) or sin (odd = true) at r, |r| <= pi/4: the terms
// past r^29 / 29! are below 2^-107 of the sum.
DoubleDouble series(DoubleDouble r, bool odd) {
    const DoubleDouble* inv = factorials().inverse;
    const DoubleDouble r2 = mul(r, r);
    const int top = odd ? 29 : 28;
    DoubleDouble sum = inv[top];
    for (int n = top - 2; n >= 0; n -= 2) {
        sum = mul(sum, r2);
        sum = add((n / 2) % 2 ? negate(inv[n]) : inv[n], sum);
    }
    return odd ? mul(sum, r) : sum;
}

} // namespace

DoubleDouble cosDoubleDouble(double x) {
    // x - k pi/2 for the nearest whole k: each product of k with a part of pi/2 exact,
    // the first subtraction exact (x and k pi/2 are within a factor of two).
    const double k = std::nearbyint(x / kHalfPi[0]);
    DoubleDouble r = { x, 0.0 };
    if (k != 0) {
        const DoubleDouble p0 = twoProduct(k, kHalfPi[0]);
        r = twoSum(x - p0.hi, -p0.lo);
        for (int i = 1; i < 3; ++i)
            r = add(r, negate(twoProduct(k, kHalfPi[i])));
        r = add(r, { -k * kHalfPi[3], 0.0 });
    }
    // cos(r + k pi/2) by the quarter k lands in
    const long quarter = static_cast<long>(std::fmod(k, 4.0) + 4.0) % 4;
    switch (quarter) {
    case 0:
        return series(r, false);
    case 1:
        return negate(series(r, true));
    case 2:
        return negate(series(r, false));
    default:
        return series(r, true);
    }
}

double trueCos(double x) {
    const DoubleDouble c = cosDoubleDouble(x);
    return c.hi + c.lo;
}

} // namespace host
