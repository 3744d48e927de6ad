// The AVX2 copy's four-lane chunk cosines for cosine_wide_test.cpp, built (where the
// compiler targets x86-64) with -mavx2 -mfma as that copy is.
#include <cstdint>

#if (defined(__AVX2__) && defined(__FMA__)) || defined(__aarch64__)
#    define ZELVOR_FMA 1
#    include "CosineBatch.h"

bool fusedChunkCosinesBuilt() { return true; }
void fusedChunkCosines(const double* pos, float* value, uint32_t owed, int groups) {
    cosinesNarrow(pos, value, owed, groups);
}
#else
bool fusedChunkCosinesBuilt() { return false; }
void fusedChunkCosines(const double*, float*, uint32_t, int) {}
#endif
