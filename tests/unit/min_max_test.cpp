// The C library's fmin and fmax against the processor's minimum and maximum as the
// vector kernels of the follow stretch use them (FollowValues.h): the second operand
// where either is NaN or the two compare equal, the form `(a < b || b != b) ? a : b`.
// Those kernels run with any library whose fmin and fmax agree with that form on the
// operands they are given: magnitudes and products of them (never -0), the widths (at
// least +0), a positive maxSweepStep, and a NaN only ever against a number. Two operands
// that compare equal with other bits (+0 and -0) or two NaNs they never see, and the
// libraries differ there (mingw-w64's and 32-bit ARM glibc's fmin give the first of two
// zeros, 64-bit ARM's orders -0 below +0), so these pairs are left out.
//
// Where the fast loop writes fmin and fmax inline (minOf and maxOf, LoopBasics.h), those
// must give the library's bits for every pair of operands but signalling NaNs, which the
// unit never holds (a float widened is quiet, and so is every NaN arithmetic makes), and
// but two NaNs, of which glibc's x86-64 versions return one or the other depending on the
// processor they were chosen for (on one without AVX, the second): there only a NaN is
// asked for, as the unit never tells one NaN from another.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "LoopBasics.h"

namespace {

double processorMin(double a, double b) { return (a < b || b != b) ? a : b; }
double processorMax(double a, double b) { return (a > b || b != b) ? a : b; }

// Called through a pointer the compiler cannot see through, so that the library's own
// functions run, not the compiler's folding of them.
double (*volatile libraryMin)(double, double) = std::fmin;
double (*volatile libraryMax)(double, double) = std::fmax;

const double values[] = {
    0.0, -0.0, fromBits(1), DBL_MIN, 0.01, 0.25, 1.0, 2.0, 1e300, DBL_MAX, HUGE_VAL, -1.0, -HUGE_VAL,
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    fromBits(0x7ff8000000000123ull), // a quiet NaN with a payload
};

TEST(MinMax, LibraryAgreesWithTheProcessorFormOnTheKernelsOperands) {
    int compared = 0;
    for (double a : values)
        for (double b : values) {
            if ((a == b && toBits(a) != toBits(b)) || (a != a && b != b))
                continue;
            ++compared;
            EXPECT_EQ(toBits(libraryMin(a, b)), toBits(processorMin(a, b))) << "fmin(" << a << ", " << b << ")";
            EXPECT_EQ(toBits(libraryMax(a, b)), toBits(processorMax(a, b))) << "fmax(" << a << ", " << b << ")";
        }
    EXPECT_EQ(compared, 16 * 16 - 2 - 3 * 3);
}

TEST(MinMax, InlineFormGivesTheLibrarysBits) {
#ifndef ZELVOR_MIN_MAX_INLINE
    GTEST_SKIP() << "minOf and maxOf are the library's own here";
#endif
    for (double a : values)
        for (double b : values) {
            if (a != a && b != b) {
                EXPECT_TRUE(std::isnan(minOf(a, b)) && std::isnan(maxOf(a, b))) << a << ", " << b;
                continue;
            }
            EXPECT_EQ(toBits(minOf(a, b)), toBits(libraryMin(a, b))) << "fmin(" << a << ", " << b << ")";
            EXPECT_EQ(toBits(maxOf(a, b)), toBits(libraryMax(a, b))) << "fmax(" << a << ", " << b << ")";
        }
}

} // namespace
