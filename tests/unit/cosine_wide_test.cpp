// The AVX2 copy's eight-lane chunk cosines (for processors with AVX-512) against its
// four-lane ones, bit for bit: the same operations in every lane must give the same
// floats, for every mix of groups owed and every mix of quarters within eight lanes.
// Skipped where the processor does not run them (the library then never does either).
#include <gtest/gtest.h>

#include "CosineWide.h"

#include <cstdint>
#include <cstring>
#include <random>

bool fusedChunkCosinesBuilt();
void fusedChunkCosines(const double* pos, float* value, uint32_t owed, int groups);

namespace {

constexpr int kChunk = 64, kLanes = 4;

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// A position as the chunk holds them: a sweep's (within the kernel's reach, often near
// the ends of quarter turns, where neighbouring lanes change kind), a hold's 0 or 1.
double positionFrom(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> any(-7.75, 7.75), near(-1e-12, 1e-12);
    std::uniform_int_distribution<int> quarter(-31, 31), kind(0, 9);
    switch (kind(rng)) {
    case 0: return 0.0;
    case 1: return 1.0;
    case 2:
    case 3:
    case 4: return quarter(rng) * 0.25 + near(rng);
    default: return any(rng);
    }
}

TEST(CosineWide, EightLanesGiveTheBitsOfFour) {
    if (!(fusedChunkCosinesBuilt() && zelvorWideCosines))
        GTEST_SKIP() << "the processor does not run the eight-lane cosines";
    std::mt19937_64 rng(0x77de);
    std::uniform_int_distribution<uint32_t> mask(0, 0xffffu);
    std::uniform_int_distribution<int> groupCount(1, kChunk / kLanes), pattern(0, 3);
    alignas(64) double pos[kChunk + kLanes];
    float four[kChunk + kLanes], eight[kChunk + kLanes];
    for (int trial = 0; trial < 20000; ++trial) {
        const int groups = groupCount(rng);
        const uint32_t all = (2u << (groups - 1)) - 1;
        const int p = pattern(rng); // whole chunks owing every group are the usual case
        const uint32_t owed = p == 0 ? all : p == 1 ? (all & ~(1u << (rng() % groups))) : (mask(rng) & all);
        const double run = positionFrom(rng), step = std::uniform_real_distribution<double>(0.0, 0.3)(rng);
        for (int k = 0; k < groups * kLanes; ++k) // now a sweep's run of positions, now scattered ones
            pos[k] = (trial & 1) ? positionFrom(rng) : run + k * step;
        for (int k = 0; k < groups * kLanes; ++k)
            if (!(pos[k] >= -7.75 && pos[k] <= 7.75))
                pos[k] = 0.0; // the chunk gives the kernel nothing beyond its reach
        for (int k = 0; k < kChunk + kLanes; ++k)
            four[k] = eight[k] = -2.f; // untouched where no cosine is owed
        fusedChunkCosines(pos, four, owed, groups);
        zelvorCosinesWide(pos, eight, owed, groups);
        for (int k = 0; k < kChunk + kLanes; ++k)
            ASSERT_EQ(bitsOf(four[k]), bitsOf(eight[k]))
                << "trial " << trial << ", sample " << k << " at " << pos[k < kChunk ? k : 0] << ", owed "
                << std::hex << owed;
    }
}

} // namespace
