// A chunk's outputs between the two passes. The first pass (the stretches, sample by
// sample or counted) puts each sample's output here: a position whose cosine is owed, or
// a value (a hold's -1 or +1, or a cosine beyond the kernel's reach, computed at once).
// flush() is the second pass: the owed cosines, four lanes at a time, then the chunk into
// the output buffer, after every input of the chunk has been read (docs/design.md).
#pragma once

#include "CosineBatch.h"

namespace {

// The storage, kept apart from the bookkeeping so that the bookkeeping can live in
// registers.
struct ChunkBuffers {
    alignas(32) double pos[kChunk + kLanes];
    alignas(32) float value[kChunk + kLanes];
    int specialAt[kChunk];
    float specialValue[kChunk];
};

// Indexed by the block's sample i; the chunk starts at sample `start`. Rules: a group of
// four samples whose bit is set in `owed` gets its four values from the kernel at pos,
// so every sample of such a group has a position there (a hold's is 0 or 1, whose
// cosines are +1 and -1 exactly, a special's 0, overwritten afterwards); the specials
// are put back after the kernel has run over their group.
struct Chunk {
    double* const pos;
    float* const value;
    int* const specialAt;
    float* const specialValue;
    int start = 0;
    uint32_t owed = 0;  // bit g: group g owes its cosines
    int specials = 0;   // samples whose cosine the C library gave
    int lastCosAt = -1; // the last sample (of the per-sample step) whose cosine is owed

    explicit Chunk(ChunkBuffers& b): pos(b.pos), value(b.value), specialAt(b.specialAt), specialValue(b.specialValue) {}

    // The place of sample i's position.
    double* at(int i) const { return pos + (i - start); }

    // The groups of chunk samples k0 to k0 + count - 1 owe cosines (count >= 1).
    ZELVOR_INLINE void markOwed(int k0, int count) {
        const unsigned first = unsigned(k0) / kLanes, last = unsigned(k0 + count - 1) / kLanes;
        owed |= (2u << last) - (1u << first);
    }

    // Samples i to i + count - 1, whose positions are written already, owe cosines.
    ZELVOR_INLINE void owe(int i, int count) {
        markOwed(i - start, count);
        lastCosAt = i + count - 1;
    }

    // Sample i's cosine of s: its position, or the C library's value where the kernel
    // does not reach (far out, or NaN). Returns whether a cosine is owed; the caller
    // marks it.
    ZELVOR_INLINE bool putPos(int i, double s) {
        const int k = i - start;
        if (fabs(s) <= kCosPiBound) {
            pos[k] = s;
            return true;
        }
        const float v = (float)cos(s * pi);
        pos[k] = 0.0;
        value[k] = v;
        specialAt[specials] = k;
        specialValue[specials] = v;
        ++specials;
        return false;
    }

    // Sample i's cosine of s, marked owed.
    ZELVOR_INLINE void putCos(int i, double s) {
        if (putPos(i, s)) {
            owed |= 1u << (unsigned(i - start) / kLanes);
            lastCosAt = i;
        }
    }

    // A hold's value v for count samples from i: its position stands for it should its
    // group run the kernel. Four at a time, the last four perhaps past the hold: those
    // places belong to later samples, which write them again. Only the hold's first and
    // last groups can run the kernel (with a sweep's samples, which mark them), so only
    // theirs get positions.
    ZELVOR_INLINE void putHold(int i, int count, float v) {
        const double hold = v < 0.f ? 1.0 : 0.0;
        const int k0 = i - start;
#ifdef ZELVOR_VECTORS
        const Doubles4 hold4 = { hold, hold, hold, hold };
        const Floats4 v4 = { v, v, v, v };
        for (int k = k0; k < k0 + count; k += kLanes)
            std::memcpy(value + k, &v4, sizeof v4);
        const int lastGroup = (k0 + count - 1) & ~(kLanes - 1);
        std::memcpy(pos + k0, &hold4, sizeof hold4);
        if (lastGroup > k0)
            std::memcpy(pos + lastGroup, &hold4, sizeof hold4);
#else
        for (int k = k0; k < k0 + count; ++k) {
            pos[k] = hold;
            value[k] = v;
        }
#endif
    }

    // count positions s0 + j D, exact sums (see sweepRun), for the samples from i on.
    ZELVOR_INLINE void putRun(int i, double s0, double D, int count) {
        const int k0 = i - start;
#ifdef ZELVOR_VECTORS
        // Four at a time, the last four perhaps past the run: those places belong to
        // later samples, which write them again.
        const double s1 = s0 + D, s2 = s1 + D, s3 = s2 + D;
#    ifdef ZELVOR_TWO_LANES
        // in two registers of two, where a vector of four would go through memory
        Doubles2 x0 = { s0, s1 }, x1 = { s2, s3 };
        const double D4 = 4.0 * D;
        for (int j = 0; j < count; j += kLanes) {
            std::memcpy(pos + k0 + j, &x0, sizeof x0);
            std::memcpy(pos + k0 + j + 2, &x1, sizeof x1);
            x0 = x0 + D4;
            x1 = x1 + D4;
        }
#    else
        Doubles4 x = { s0, s1, s2, s3 };
        const double D4 = 4.0 * D;
        for (int j = 0; j < count; j += kLanes) {
            std::memcpy(pos + k0 + j, &x, sizeof x);
            x = x + D4;
        }
#    endif
#else
        for (int j = 0; j < count; ++j)
            pos[k0 + j] = s0 + j * D;
#endif
        markOwed(k0, count);
        lastCosAt = i + count - 1;
    }

    // Sample i's output at once, with the lanes' bits: a sync reset with the output on
    // the sync buffer, whose search must find it at its own index.
    ZELVOR_INLINE void writeNow(float* out, int i) const {
        const int k = i - start;
        out[i] = lastCosAt == i ? (float)cosPiOne(pos[k]) : value[k];
    }

    // The second pass, for the chunk's samples up to end: the owed cosines, the specials
    // put back, all into the output. Leaves the chunk empty.
    ZELVOR_INLINE void flush(float* out, int end) {
        const int length = end - start;
        for (int k = length; k % kLanes != 0; ++k) // lanes past the chunk's end
            pos[k] = 0.0;
        if (length == kChunk && owed == 0xffffu) {
            // A whole chunk owing every cosine (a sweep, most often): straight into the
            // output.
            float* const to = out + start;
            cosines(pos, to, owed, kChunk / kLanes);
            for (int j = 0; j < specials; ++j)
                to[specialAt[j]] = specialValue[j];
        } else if (length < kLanes) {
            flushFew(out, end);
        } else {
            cosines(pos, value, owed, (length + kLanes - 1) / kLanes);
            for (int j = 0; j < specials; ++j)
                value[specialAt[j]] = specialValue[j];
            if (length == kChunk)
                std::memcpy(out + start, value, sizeof(float) * kChunk);
            else
                for (int k = 0; k < length; ++k)
                    out[start + k] = value[k];
        }
        owed = 0;
        specials = 0;
    }

    // The same for a chunk of fewer than kLanes samples: one by one (a hold's position
    // gives its +-1).
    ZELVOR_INLINE void flushFew(float* out, int end) {
        const int length = end - start;
        if (owed != 0)
            for (int k = 0; k < length; ++k)
                value[k] = (float)cosPiOne(pos[k]);
        for (int j = 0; j < specials; ++j)
            value[specialAt[j]] = specialValue[j];
        for (int k = 0; k < length; ++k)
            out[start + k] = value[k];
        owed = 0;
        specials = 0;
    }
};

} // namespace
