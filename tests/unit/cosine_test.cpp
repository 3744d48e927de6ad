// The cosine as the baseline build of the plug-in computes it.
#define ZELVOR_COSINE_SUITE Cosine
#include "CosineChecks.h"
