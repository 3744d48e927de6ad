// Soft sync: the search for triggers (a kernel, kTriggerGroup samples tested at once, in
// each instruction set's own compares), the glide that a trigger starts, bending the
// speed toward syncFreq along a raised cosine, and the reset that ends it.
#pragma once

#include "GlideCosines.h"
#include "Pieces.h"

#if defined(__aarch64__) && defined(ZELVOR_GNU)
#    include <arm_neon.h>
#endif

namespace {

// Which of the kTriggerGroup samples from `at` are triggers (NaN is not), one bit each,
// the first sample's lowest.
#if defined(__AVX2__) && defined(ZELVOR_GNU)
constexpr int kTriggerGroup = 32;
constexpr int kTriggerBits = 1; // bits a sample
// The same for eight samples.
inline unsigned triggerBits8(const float* at) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(at), _mm256_set1_ps(1.f), _CMP_GE_OQ)));
}
inline unsigned triggerBits(const float* at) {
    unsigned bits = 0;
    for (int q = 0; q < 4; ++q)
        bits |= triggerBits8(at + 8 * q) << (8 * q);
    return bits;
}
#elif defined(__x86_64__) && defined(ZELVOR_GNU)
constexpr int kTriggerGroup = 16;
constexpr int kTriggerBits = 1;
inline unsigned triggerBits(const float* at) {
    const __m128 one = _mm_set1_ps(1.f);
    unsigned bits = 0;
    for (int q = 0; q < 4; ++q)
        bits |= static_cast<unsigned>(_mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(at + 4 * q), one))) << (4 * q);
    return bits;
}
#elif defined(__aarch64__) && defined(ZELVOR_GNU)
constexpr int kTriggerGroup = 16;
constexpr int kTriggerBits = 4;
// Four bits a sample here: the compares narrowed to a byte each, then to four bits
// (fewer instructions than weighing each lane).
inline uint64_t triggerBits(const float* at) {
    const float32x4_t one = vdupq_n_f32(1.f);
    const uint16x8_t low = vcombine_u16(vmovn_u32(vcgeq_f32(vld1q_f32(at), one)),
                                        vmovn_u32(vcgeq_f32(vld1q_f32(at + 4), one)));
    const uint16x8_t high = vcombine_u16(vmovn_u32(vcgeq_f32(vld1q_f32(at + 8), one)),
                                         vmovn_u32(vcgeq_f32(vld1q_f32(at + 12), one)));
    const uint8x16_t bytes = vcombine_u8(vmovn_u16(low), vmovn_u16(high));
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(bytes), 4)), 0);
}
#else
constexpr int kTriggerGroup = 16;
constexpr int kTriggerBits = 1;
inline unsigned triggerBits(const float* at) {
    unsigned bits = 0;
    for (int k = 0; k < kTriggerGroup; ++k)
        bits |= static_cast<unsigned>(at[k] >= 1.f) << k;
    return bits;
}
#endif

// The index of the lowest set bit of bits (not 0).
inline int lowestBit(unsigned bits) {
#ifdef ZELVOR_GNU
    return __builtin_ctz(bits);
#else
    int k = 0;
    while (!(bits & 1u)) {
        bits >>= 1;
        ++k;
    }
    return k;
#endif
}
#if defined(__aarch64__) && defined(ZELVOR_GNU)
inline int lowestBit(uint64_t bits) { return __builtin_ctzll(bits); }
#endif

// First sample from `start` on that is a trigger (1 or more, compared as a float), or -1.
// Groups of kTriggerGroup are tested at once, the first trigger of a group found from
// its bits.
ZELVOR_INLINE int findTrigger(const float* sync, int start, int n) {
    int j = start;
    for (; j + kTriggerGroup <= n; j += kTriggerGroup)
        if (const auto bits = triggerBits(sync + j))
            return j + lowestBit(bits) / kTriggerBits;
#if defined(__AVX2__) && defined(ZELVOR_GNU)
    for (; j + 8 <= n; j += 8) // the rest of a block, eight at a time
        if (const unsigned bits = triggerBits8(sync + j))
            return j + lowestBit(bits);
#else
    // The rest of a block as the group that ends with it, its samples before j left out:
    // a sync reset searches from within a block, most often to its end.
    if (j < n && n >= kTriggerGroup) {
        const auto bits = triggerBits(sync + (n - kTriggerGroup)) >> ((j - (n - kTriggerGroup)) * kTriggerBits);
        return bits ? j + lowestBit(bits) / kTriggerBits : -1;
    }
#endif
    for (; j < n; ++j)
        if (sync[j] >= 1.f)
            return j;
    return -1;
}

// The sync input as the block reads it: the next trigger to handle (-1: none), and
// whether the output buffer is the sync buffer, so that a reset must write its sample's
// output before searching on (the search must find it at its own index).
struct SyncSearch {
    const float* buffer;
    int n;
    int at;
    bool shared;
};

ZELVOR_INLINE SyncSearch syncSearchOf(const Zelvor* unit, const float* out, int n) {
    const float* sync = IN(3);
    const bool audio = unit->syncAudio;
    return SyncSearch { sync, n, (audio && n >= 1) ? findTrigger(sync, 0, n) : -1,
                        audio && static_cast<const float*>(out) == sync };
}

// The glide: its angle (0 while idle, never above pi) and step, as the unit keeps them,
// cos(pi) once a glide of this block has needed it (NaN until then), and the kept
// cosines of its other angles (null: none kept).
struct Glide {
    double angle;
    double angleStep;
    double cappedCos;
    const zelvor::GlideCosines* cosines;
    int nextCosine; // where in `cosines` the next angle is looked for first
};

ZELVOR_INLINE bool gliding(const Glide& g) { return g.angle != 0.0; }

// Whether a trigger at this sample starts a glide: none runs, the position is not the
// high hold (there the cycle just ends), and the speed is not too fast to be bent toward
// syncFreq.
ZELVOR_INLINE bool startsGlide(const Glide& g, const Cycle& c, double absFreq, const Constants& k) {
    return g.angle == 0.0 && c.sweep != 2.0 && !(absFreq > k.syncFreq);
}

ZELVOR_INLINE void startGlide(Glide& g, const Constants& k) {
    g.angleStep = k.syncStep;
    g.angle = k.syncStep * 0.5;
}

// A trigger at this sample (absFreq its frequency's magnitude). A running glide ignores it.
ZELVOR_INLINE void takeTrigger(Glide& g, Cycle& c, double absFreq, const Constants& k) {
    if (startsGlide(g, c, absFreq, k)) {
        startGlide(g, k);
    } else if (g.angle == 0.0 && c.sweep == 2.0) {
        c.phase = 2.0; // already at +1: end the cycle in this sample
    }
}

// A speed absFreq bent by `share` of the way to syncFreq, `toward` (syncFreq - absFreq)
// away: the raised cosine's share (glideShare of the glide's cosine).
ZELVOR_INLINE double bentBy(double absFreq, double share, double toward) { return absFreq + share * toward; }

ZELVOR_INLINE double bentSpeed(double absFreq, double c, double toward) {
    return bentBy(absFreq, zelvor::glideShare(c), toward);
}

// This sample's speed bent along a raised cosine toward syncFreq, the glide's angle moved
// on. The cosine is the C library's, kept once for all glides (GlideCosines.h); once
// capped, the angle stays at pi, whose cosine is asked of the C library once a block.
ZELVOR_INLINE double glide(Glide& g, double absFreq, const Constants& k) {
    double c;
    if (g.angle == pi) {
        if (!(g.cappedCos == g.cappedCos))
            g.cappedCos = cos(g.angle);
        c = g.cappedCos;
    } else {
        c = zelvor::glideCosine(g.cosines, g.angle, g.nextCosine);
    }
    g.angle = g.angle + g.angleStep;
    absFreq = bentSpeed(absFreq, c, k.syncFreq - absFreq);
    if (g.angle > pi) {
        g.angle = pi;
        g.angleStep = 0.0;
    }
    return absFreq;
}

// A glide's shares of the bend for its next samples at once, for a frequency at rest:
// the cosines of its angles follow one another in the kept table (its angles are the
// glide's own sums), and once capped they are cos(pi). `first` is the table's index of the
// glide's angle and `count` the table's angles (0 for a capped glide); shares[j] is the
// share of the run's sample j, for up to kCappedShares samples; ok is false where the angle
// is none of the table's (or there is no table).
struct GlideRun {
    bool ok;
    int first, count;
    const double* shares;
};

ZELVOR_INLINE GlideRun glideRun(const Glide& g, const Constants& k) {
    const zelvor::GlideCosines* const t = g.cosines;
    if (!t)
        return GlideRun { false, 0, 0, nullptr };
    if (g.angle == pi)
        return GlideRun { true, 0, 0, t->share + t->count };
    const int first = zelvor::angleIndex(t, g.angle, g.nextCosine);
    // a table that ended at its size rather than past pi cannot say where the cap comes
    if (first < 0 || !(g.angleStep == k.syncStep) || t->count >= zelvor::kGlideAngles)
        return GlideRun { false, 0, 0, nullptr };
    return GlideRun { true, first, t->count, t->share + first };
}

// The glide's state after `taken` samples of a run (no reset among them), as glide()
// leaves it.
ZELVOR_INLINE void glideTaken(Glide& g, const GlideRun& run, int taken) {
    const int at = run.first + taken;
    if (at < run.count) {
        g.angle = g.cosines->angle[at];
        g.nextCosine = at;
    } else if (taken > 0) {
        g.angle = pi;
        g.angleStep = 0.0;
    }
}

// The end of a cycle during a glide: the new cycle starts exactly at its beginning, and
// the glide ends.
ZELVOR_INLINE void syncReset(Cycle& c, Glide& g) {
    c.phase = 0.0;
    c.sweep = 0.0;
    g.angleStep = 0.0;
    g.angle = 0.0;
}

} // namespace
