// The glide's cosines, kept. Every glide of a unit passes through the same angles
// (syncStep / 2, then syncStep more each sample by repeated addition, up to pi), and its
// cosine must be the C library's: so each angle's cosine is asked of the C library once,
// and kept for every unit that has the same syncStep (which depends on minSweep alone).
#pragma once

namespace zelvor {

// Angles of a glide below pi: at most pi ln(100) + 1, under 16.
constexpr int kGlideAngles = 16;
// The capped glide's share kept after the angles' as often as this: a run of the glide's
// samples up to this long reads its shares in a row, capped or not.
constexpr int kCappedShares = 16;

struct GlideCosines {
    double step;                 // the syncStep they were made for
    double perStep;              // 1 / step
    int count;                   // angles kept
    double angle[kGlideAngles];  // (k + 1/2) syncStep, as the glide's additions give it
    double cosine[kGlideAngles]; // cos(angle[k]) of the C library
    double share[kGlideAngles + kCappedShares]; // (1 - cosine[k]) * 0.5, then cos(pi)'s
};

// The table for syncStep, made on first use and then shared (safely between threads);
// null where none can be kept (then the glide asks the C library itself).
const GlideCosines* glideCosinesFor(double syncStep);

// The lookups below are compiled into every copy of the calculation function, each with
// its own instruction set: internal to each, so that the linker can never hand one copy's
// code to another (an AVX2 body in the baseline copy would fault where AVX2 is missing).
namespace {

// The share of the way to syncFreq that a glide's sample bends by, from its angle's cosine c.
inline double glideShare(double c) { return (1.0 - c) * 0.5; }

// The index of `angle` in the table, or -1 where it is none of its angles: the one at
// `next` first (a glide's angles come in order), then the one its size points at.
inline int angleIndex(const GlideCosines* table, double angle, int next) {
    if (!table)
        return -1;
    if (next < table->count && table->angle[next] == angle)
        return next;
    const double at = angle * table->perStep; // about k + 1/2 for the k-th angle
    if (at >= 0.0 && at < kGlideAngles) {
        const int k = static_cast<int>(at);
        if (k < table->count && table->angle[k] == angle)
            return k;
    }
    return -1;
}

// cos(angle) as the C library gives it, from the table where the angle is one of its own;
// next is left at the angle after it.
inline double glideCosine(const GlideCosines* table, double angle, int& next) {
    const int k = angleIndex(table, angle, next);
    if (k < 0)
        return cos(angle);
    next = k + 1;
    return table->cosine[k];
}

} // namespace
} // namespace zelvor
