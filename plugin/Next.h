// The copies of the calculation function's body, for choosing among them.
#pragma once

#include "Zelvor.h"

using ZelvorNextFunc = void (*)(Zelvor*, int);

// The body built for AVX2 with fused multiply-adds, or null where this build has none.
ZelvorNextFunc zelvorNextAvx2Fma();
