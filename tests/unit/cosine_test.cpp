// The cosine as the baseline copy of the sample loop computes it.
#include "CosineKernels.h"

#define ZELVOR_COSINE_SUITE Cosine
#define ZELVOR_COSINE_FORM (CosineForm { &cosPiEvenKernel, &cosPiOddKernel, &cosPiLanesKernel })
#ifdef ZELVOR_TWO_LANES // the x86-64 baseline's pairs of both kinds
#    define ZELVOR_COSINE_MIXED cosPiMixedKernel
#endif
#include "CosineChecks.h"
