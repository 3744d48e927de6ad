// The second pass's cosines eight lanes at a time, for the AVX2 copy on processors with
// AVX-512 (CosineWide.cpp, built with those instructions): the same operations in each
// lane as the four-lane kernel, so the same bits, in half the instructions.
#pragma once

#include <cstdint>

// The cosines of the chunk's groups that owe them (bit g of `owed` for group g, of
// `groups`), as cosinesNarrow (CosineBatch.h) gives them.
void zelvorCosinesWide(const double* pos, float* value, uint32_t owed, int groups);

// Whether this process uses them: set when the library loads, where the processor has
// AVX-512 (F, DQ, VL), the system saves its registers, and its 512-bit arithmetic runs at
// full clock (every AMD processor with it; Intel's from those with AVX512-FP16 on, whose
// cores no longer slow down for it, which would slow the rest of the server's graph too).
extern const bool zelvorWideCosines;
