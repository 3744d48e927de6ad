// The cosine with fused multiply-adds, as the AVX2 copy of the sample loop computes it,
// and the 64-bit ARM copy. Its kernels are built for AVX2 and FMA in fused/CosineFused.cpp;
// this file is not, so that a processor without them only skips these tests.
#include <cstdint>

bool fusedCosineBuilt();
double fusedCosPiEven(double s);
double fusedCosPiOdd(double s);
void fusedCosPiLanes(bool odd, const double* s, double h, uint64_t sign, double* out);
void fusedCosPiMixed(const double* s, double* out);

#define ZELVOR_COSINE_SUITE CosineFused
#define ZELVOR_COSINE_FORM (CosineForm { &fusedCosPiEven, &fusedCosPiOdd, &fusedCosPiLanes })
// The fused form exists only in x86-64 and 64-bit ARM builds (elsewhere fusedCosineBuilt()
// is false); every 64-bit ARM processor has the fused multiply-adds.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#    define ZELVOR_CPU_RUNS_FUSED (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
#elif defined(__aarch64__)
#    define ZELVOR_CPU_RUNS_FUSED true
#else
#    define ZELVOR_CPU_RUNS_FUSED false
#endif
#define ZELVOR_COSINE_SKIP !(fusedCosineBuilt() && ZELVOR_CPU_RUNS_FUSED)
#include "CosineChecks.h"

namespace {

// A group whose quarters differ runs one polynomial with each lane's own coefficients:
// each lane must still get the bits of its own kind's kernel, whose accuracy the checks
// above measure.
TEST(CosineFused, MixedGroupsGiveEachLaneTheBitsOfItsKind) {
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
        fusedCosPiMixed(s, lanes);
        for (int j = 0; j < 4; ++j)
            ASSERT_EQ(bits(lanes[j]), bits(cosPiFast(s[j]))) << s[j];
    }
    EXPECT_GT(groups, 100000);
}

} // namespace
