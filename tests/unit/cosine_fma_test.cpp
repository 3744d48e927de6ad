// The cosine with fused multiply-adds, as the AVX2 copy of the sample loop computes it
// (this file is built with -mavx2 -mfma where the compiler targets x86-64).
#if defined(__AVX2__) && defined(__FMA__)
#    define ZELVOR_FMA 1
#    define ZELVOR_COSINE_SUITE CosineFused
#    define ZELVOR_COSINE_SKIP !(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
#    include "CosineChecks.h"
#endif
