// Checks of the cosine of Cosine.h, shared by the tests of its two forms: the plain one
// (cosine_test.cpp) and the fused one (cosine_fma_test.cpp, whose kernels are built for
// AVX2 and FMA in a file of their own). The including file defines ZELVOR_COSINE_SUITE,
// the suite's name, and ZELVOR_COSINE_FORM, the CosineForm to check; where the
// processor may not run that form, ZELVOR_COSINE_SKIP, a condition for skipping; and
// where the form has a kernel for groups of both kinds, ZELVOR_COSINE_MIXED, its name.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

#include "Cosine.h"
#include "Host.h"
#include "TrueCosine.h"

#ifndef ZELVOR_COSINE_SKIP
#    define ZELVOR_COSINE_SKIP false
#endif
#define ZELVOR_COSINE_SKIP_HERE()                                                                                    \
    if (ZELVOR_COSINE_SKIP)                                                                                          \
    GTEST_SKIP() << "the processor lacks the instructions of this form"

namespace {

using host::bits;

// The kernels of one form: cos(pi * s) for an even and for an odd quarter, and four lanes
// of one quarter (h and sign as the quarter's, out the four results).
struct CosineForm {
    double (*even)(double s);
    double (*odd)(double s);
    void (*lanes)(bool odd, const double* s, double h, uint64_t sign, double* out);
};

// One unit in the last place of a double of magnitude |v|.
double ulpOf(double v) {
    int e;
    std::frexp(v, &e);
    return std::ldexp(1.0, e - 53);
}

double cosPiFast(double s) { return zelvor::oddQuarter(s) ? ZELVOR_COSINE_FORM.odd(s) : ZELVOR_COSINE_FORM.even(s); }

struct CosineStats {
    double worstTrue = 0, worstTrueAt = 0;       // against the true cosine, in ulps
    double worstRounded = 0, worstRoundedAt = 0; // against it correctly rounded, in ulps
    long count = 0, doublesOff = 0, floatsOff = 0, libmOff = 0;

    void check(double s) {
        const double x = s * zelvor::kPi;
        const double f = cosPiFast(s);
        const host::DoubleDouble t = host::cosDoubleDouble(x);
        const double c = t.hi + t.lo; // correctly rounded
        const double u = ulpOf(c);
        // f - t.hi is exact wherever the error is below an ulp (the two within a factor
        // of two of each other)
        const double eTrue = std::fabs((f - t.hi) - t.lo) / u;
        const double eRounded = std::fabs(f - c) / u;
        if (!(eTrue <= worstTrue)) {
            worstTrue = eTrue;
            worstTrueAt = s;
        }
        if (!(eRounded <= worstRounded)) {
            worstRounded = eRounded;
            worstRoundedAt = s;
        }
        ++count;
        doublesOff += f != c;
        floatsOff += static_cast<float>(f) != static_cast<float>(c);
        libmOff += std::cos(x) != c; // for the record: how far this platform's C library is
    }
};

TEST(ZELVOR_COSINE_SUITE, UsesThePiOfTheLoop) {
    ZELVOR_COSINE_SKIP_HERE();
    EXPECT_EQ(bits(zelvor::kPi), bits(std::acos(-1.0)));
    EXPECT_EQ(bits(zelvor::kPi), bits(static_cast<double>(pi)));
}

// Dense sampling of the whole range the cosine serves, and the places where it is
// hardest: arguments near multiples of pi/2 (results near 0 where the reduction must be
// exact, and near +-1), the switches between kernels at odd multiples of pi/4, tiny
// positions and the ends of the range.
TEST(ZELVOR_COSINE_SUITE, WithinOneUlpOfTheTrueCosineOverItsRange) {
    ZELVOR_COSINE_SKIP_HERE();
    CosineStats st;
    const double bound = zelvor::kCosPiBound;
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> any(-bound, bound);
    for (int i = 0; i < 3000000; ++i)
        st.check(any(rng));
    for (int i = 0; i <= 2000000; ++i) // an even grid, both ends included
        st.check(-bound + (2.0 * bound) * i / 2000000);
    for (int k = -2 * static_cast<int>(bound); k <= 2 * static_cast<int>(bound); ++k) {
        for (double centre : { 0.5 * k, 0.5 * k + 0.25 }) {
            if (std::fabs(centre) > bound)
                continue;
            double up = centre, down = centre;
            for (int j = 0; j < 3000; ++j) {
                st.check(up);
                st.check(down);
                up = std::nextafter(up, 100.0);
                down = std::nextafter(down, -100.0);
            }
            for (double d = 1e-3; d > 1e-17; d *= 0.5) { // approaching the centre
                st.check(centre + d);
                st.check(centre - d);
            }
        }
    }
    for (double s : { 0.0, -0.0, 1e-300, -1e-300, 4.9e-324, 1e-20, 1e-8, bound, -bound,
                      std::nextafter(bound, 0.0), std::nextafter(-bound, 0.0) })
        st.check(s);

    std::printf("[ cosine   ] %ld arguments: largest error %.4f ulp of the true cosine (at s = %a); "
                "largest difference from the correctly rounded cosine %.4f ulp (at s = %a); doubles "
                "differing from it %.3g%%, floats differing %ld; the C library's cos differs from it in "
                "%.3g%%\n",
                st.count, st.worstTrue, st.worstTrueAt, st.worstRounded, st.worstRoundedAt,
                100.0 * st.doublesOff / st.count, st.floatsOff, 100.0 * st.libmOff / st.count);
    EXPECT_LT(st.worstTrue, 1.0) << "at s = " << st.worstTrueAt;
    EXPECT_LE(st.worstRounded, 1.0) << "at s = " << st.worstRoundedAt;
}

// The kernel choice: every position in range gets the kernel its quarter needs, and the
// other kernel would be wrong there (so a wrong choice cannot pass unseen).
TEST(ZELVOR_COSINE_SUITE, KernelChoiceFollowsTheQuarter) {
    ZELVOR_COSINE_SKIP_HERE();
    const double s[] = { 0.1, 0.3, 0.6, 0.9, 1.1, 1.4, 1.6, 1.9, -0.3, -0.6, -1.4, 7.6 };
    for (double v : s) {
        const double c = host::trueCos(v * zelvor::kPi);
        const bool odd = zelvor::oddQuarter(v);
        const double right = odd ? ZELVOR_COSINE_FORM.odd(v) : ZELVOR_COSINE_FORM.even(v);
        const double wrong = odd ? ZELVOR_COSINE_FORM.even(v) : ZELVOR_COSINE_FORM.odd(v);
        EXPECT_NEAR(right, c, 1e-15) << v;
        EXPECT_GT(std::fabs(wrong - c), 1e-3) << v;
    }
}

// The plug-in computes its cosines four lanes at a time, given each group's quarter:
// the same operations as the scalar form above, so the same bits, lane by lane.
TEST(ZELVOR_COSINE_SUITE, FourLanesGiveTheBitsOfOne) {
    ZELVOR_COSINE_SKIP_HERE();
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> any(-zelvor::kCosPiBound, zelvor::kCosPiBound);
    for (int i = 0; i < 200000; ++i) {
        double s[4], lanes[4];
        for (int j = 0; j < 4; ++j)
            s[j] = any(rng);
        for (int j = 0; j < 4; ++j) { // one quarter for all four lanes
            const double t = zelvor::quarterTurns(s[j]);
            ZELVOR_COSINE_FORM.lanes(zelvor::oddQuarter(s[j]), s, zelvor::halfTurns(t), zelvor::quarterSign(t), lanes);
            ASSERT_EQ(bits(lanes[j]), bits(cosPiFast(s[j]))) << s[j];
        }
    }
}

#ifdef ZELVOR_COSINE_MIXED
// A group whose quarters differ runs one polynomial with each lane's own coefficients
// (ZELVOR_COSINE_MIXED, where the form has such a kernel): each lane must still get the
// bits of its own kind's kernel, whose accuracy the checks above measure.
TEST(ZELVOR_COSINE_SUITE, MixedGroupsGiveEachLaneTheBitsOfItsKind) {
    ZELVOR_COSINE_SKIP_HERE();
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> any(-zelvor::kCosPiBound, zelvor::kCosPiBound);
    std::uniform_real_distribution<double> near(-0.02, 0.02);
    int groups = 0;
    for (int i = 0; i < 400000; ++i) {
        double s[4], lanes[4];
        // half the groups straddle one quarter's end, as a sweep's do
        const double edge = 0.25 + 0.5 * std::floor(any(rng));
        for (int j = 0; j < 4; ++j)
            s[j] = i % 2 ? any(rng) : edge + near(rng);
        int odd = 0;
        for (int j = 0; j < 4; ++j)
            odd += zelvor::oddQuarter(s[j]);
        if (odd == 0 || odd == 4)
            continue;
        ++groups;
        ZELVOR_COSINE_MIXED(s, lanes);
        for (int j = 0; j < 4; ++j)
            ASSERT_EQ(bits(lanes[j]), bits(cosPiFast(s[j]))) << s[j];
    }
    EXPECT_GT(groups, 100000);
}
#endif

} // namespace
