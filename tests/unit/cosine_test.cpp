// The cosine as the baseline copy of the sample loop computes it.
#include "CosineKernels.h"

#define ZELVOR_COSINE_SUITE Cosine
#define ZELVOR_COSINE_FORM (CosineForm { &cosPiEvenKernel, &cosPiOddKernel, &cosPiLanesKernel })
#include "CosineChecks.h"
