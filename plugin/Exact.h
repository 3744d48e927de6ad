// The fast calculation function's inlining, and the exact helpers that every part of the
// unit shares, the constructor included: nothing here depends on the instruction set
// that a copy is built for (Cosine.h, which does, is LoopBasics.h's).
#pragma once

#include "Zelvor.h"

// Everything the body calls is inlined into it, so that each copy is compiled whole for
// its own instruction set (docs/design.md says what that buys).
#if defined(__GNUC__) || defined(__clang__)
#    define ZELVOR_INLINE inline __attribute__((always_inline))
#    define ZELVOR_LAMBDA_INLINE __attribute__((always_inline))
#    define ZELVOR_NOINLINE __attribute__((noinline))
#else
#    define ZELVOR_INLINE inline
#    define ZELVOR_LAMBDA_INLINE
#    define ZELVOR_NOINLINE
#endif

namespace {

// fmin and fmax as the C library computes them (the other argument when one is NaN),
// inline where the library's are calls: glibc's on x86-64 give the second argument when
// the two compare equal, glibc's on 32-bit ARM and mingw-w64's the first
// (tests/unit/min_max_test.cpp holds each to the library's bits).
#if defined(__x86_64__) && defined(__GLIBC__)
#    define ZELVOR_MIN_MAX_INLINE 1
inline double minOf(double a, double b) { return (a < b || b != b) ? a : b; }
inline double maxOf(double a, double b) { return (a > b || b != b) ? a : b; }
#elif (defined(__arm__) && defined(__GLIBC__)) || (defined(__x86_64__) && defined(__MINGW32__))
#    define ZELVOR_MIN_MAX_INLINE 1
inline double minOf(double a, double b) { return (a <= b || b != b) ? a : b; }
inline double maxOf(double a, double b) { return (a >= b || b != b) ? a : b; }
#else
inline double minOf(double a, double b) { return fmin(a, b); }
inline double maxOf(double a, double b) { return fmax(a, b); }
#endif

// a / b, without the division where b is 1 (the result is a, exactly).
inline double quotient(double a, double b) { return b == 1.0 ? a : a / b; }

} // namespace
