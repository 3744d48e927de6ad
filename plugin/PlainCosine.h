// The plain cosine (|freq| at or above sineFreq): a position stepped by incr, wrapped at
// the cycle's end, its cosine the output. Where a binade holds too few samples to count
// runs, the positions are stepped four at a time in registers while the group before
// has its cosines computed, so that the chained additions run beside the polynomials
// (two at a time where the cosine pass works in pairs, as measured best there).
#pragma once

#include "CosineBatch.h"
#include "CountedRuns.h"
#include "Pieces.h"

namespace {

// The plain cosine's positions from `sweep` on, into p up to end, for a step below 1 (its
// callers' test); returns the position after the last.
ZELVOR_INLINE double plainCycles(double* p, double* end, double sweep, double incr) {
    while (p < end) {
        *p++ = sweep;
        sweep = plainStep<true>(sweep, incr);
    }
    return sweep;
}

#ifdef ZELVOR_VECTORS
#    ifdef ZELVOR_TWO_LANES
// Two lanes, one register, where the cosine pass works in pairs (cosinePair). Measured
// each way: the x86-64 baseline steps a pair while the pair before has its cosines
// computed, so that the chained additions run beside the polynomials, and sorts a pair by
// its quarters' kinds; 64-bit ARM, judged by its instructions, runs each pair's cosines
// right after its steps, with no copy of the pair between the two, and every pair through
// the mixed kernel, without a branch on the kinds (at these steps a quarter ends every
// few samples).
#        ifdef __aarch64__
constexpr bool kPlainAhead = false, kPlainSorted = false;
#        else
constexpr bool kPlainAhead = true, kPlainSorted = true;
#        endif

// Two of the plain cosine's positions from `sweep` on, as a vector into x and, if keep,
// into p.
ZELVOR_INLINE void plainPair(double* p, double& sweep, double incr, Doubles2& x, bool keep) {
    double s[2];
    for (int j = 0; j < 2; ++j) {
        s[j] = sweep;
        sweep = plainStep<true>(sweep, incr);
    }
    if (keep)
        std::memcpy(p, s, sizeof s);
    x = Doubles2 { s[0], s[1] };
}

// The plain cosine's positions from `sweep` on for the chunk's samples k0 to k1 - 1, as
// plainCycles steps them, and the cosines of the groups of four that lie wholly among
// them, into value, a pair at a time. Returns the position after the last; the groups
// left owing cosines (the first and last, when partly outside) are added to owed.
// Without keep, the positions of the groups whose cosines are done are not stored.
ZELVOR_INLINE double plainCosines(double* pos, float* value, int k0, int k1, double sweep, double incr,
                                  uint32_t& owed, bool keep = true) {
    const int first = (k0 + kLanes - 1) & ~(kLanes - 1), last = k1 & ~(kLanes - 1); // whole groups
    if (first < last) {
        sweep = plainCycles(pos + k0, pos + first, sweep, incr);
        if (kPlainAhead) {
            Doubles2 x, next;
            plainPair(pos + first, sweep, incr, x, keep);
            for (int k = first + 2; k < last; k += 2) {
                plainPair(pos + k, sweep, incr, next, keep);
                cosinePair<kPlainSorted>(x, value, k - 2);
                x = next;
            }
            cosinePair<kPlainSorted>(x, value, last - 2);
        } else {
            for (int g = first; g < last; g += kLanes)
                for (int k = g; k < g + kLanes; k += 2) {
                    Doubles2 x;
                    plainPair(pos + k, sweep, incr, x, keep);
                    cosinePair<kPlainSorted>(x, value, k);
                }
        }
        sweep = plainCycles(pos + last, pos + k1, sweep, incr);
    } else {
        sweep = plainCycles(pos + k0, pos + k1, sweep, incr);
    }
    if (k0 < first)
        owed |= 1u << (unsigned(k0) / kLanes);
    if (last < k1)
        owed |= 1u << (unsigned(last) / kLanes);
    return sweep;
}
#    else
// Four of the plain cosine's positions from `sweep` on, into p and, as a vector, into x.
ZELVOR_INLINE void plainGroup(double* p, double& sweep, double incr, Doubles4& x) {
    double s[kLanes];
    for (int j = 0; j < kLanes; ++j) {
        s[j] = sweep;
        sweep = plainStep<true>(sweep, incr);
    }
    std::memcpy(p, s, sizeof s);
    x = Doubles4 { s[0], s[1], s[2], s[3] };
}

// The plain cosine's positions from `sweep` on for the chunk's samples k0 to k1 - 1, as
// plainCycles steps them, and the cosines of the groups of four that lie wholly among
// them, into value, each group's while the next group's positions are stepped: the
// additions that chain one position to the next then run beside the cosines, whose
// arguments stay in registers. Returns the position after the last; the groups left
// owing cosines (the first and last, when partly outside) are added to owed.
ZELVOR_INLINE double plainCosines(double* pos, float* value, int k0, int k1, double sweep, double incr,
                                  uint32_t& owed) {
    const int first = (k0 + kLanes - 1) & ~(kLanes - 1), last = k1 & ~(kLanes - 1); // whole groups
    if (first < last) {
        sweep = plainCycles(pos + k0, pos + first, sweep, incr);
        Doubles4 x, next;
        plainGroup(pos + first, sweep, incr, x);
        for (int k = first + kLanes; k < last; k += kLanes) {
            plainGroup(pos + k, sweep, incr, next);
            cosineLanes(x, value, k - kLanes);
            x = next;
        }
        cosineLanes(x, value, last - kLanes);
        sweep = plainCycles(pos + last, pos + k1, sweep, incr);
    } else {
        sweep = plainCycles(pos + k0, pos + k1, sweep, incr);
    }
    if (k0 < first)
        owed |= 1u << (unsigned(k0) / kLanes);
    if (last < k1)
        owed |= 1u << (unsigned(last) / kLanes);
    return sweep;
}
#    endif

// A whole block of the plain cosine with every input at rest and a step too large for
// counted runs (the usual case above sineFreq): straight into the output, without the
// chunks' bookkeeping. Returns the position after the last.
ZELVOR_NOINLINE double plainBlock(float* out, int n, double sweep, double incr) {
    alignas(32) double pos[kChunk + kLanes];
    for (int start = 0; start < n; start += kChunk) {
        const int length = n - start < kChunk ? n - start : kChunk;
        uint32_t owed = 0;
#    ifdef ZELVOR_TWO_LANES
        sweep = plainCosines(pos, out + start, 0, length, sweep, incr, owed, false); // only the last group's kept
#    else
        sweep = plainCosines(pos, out + start, 0, length, sweep, incr, owed);
#    endif
        for (int k = length & ~(kLanes - 1); k < length; ++k) // the last group, in part
            out[start + k] = (float)cosPiOne(pos[k]);
    }
    return sweep;
}

// The block's shortcut: a whole block of the plain cosine with every input at rest, no
// glide and no trigger (with sync at audio rate, the search has read every sync sample),
// and a step too large for counted runs goes through plainBlock. Returns whether it did.
ZELVOR_INLINE bool plainBlockAtRest(Zelvor* unit, const Ramps& ramps, bool trigger, float* out, int n) {
    if (!(n >= kLanes && !trigger && unit->syncAngle == 0.0 && atRest(ramps.freq) && atRest(ramps.clip)
          && atRest(ramps.skew) && ((ramps.freq.step + ramps.freq.value) < 0.0) == unit->wasNegative))
        return false;
    const double absFreq = fabs(ramps.freq.step + ramps.freq.value);
    const double incr = absFreq * unit->phasePerHz;
    if (!(absFreq >= unit->sineFreq && incr > kRunStepMax && incr < 1.0 && fabs(unit->sweep) <= kCosPiBound))
        return false;
    restingValue(ramps.freq);
    restingValue(ramps.clip);
    restingValue(ramps.skew);
    unit->sweep = plainBlock(out, n, unit->sweep, incr);
    unit->phase = unit->sweep;
    return true;
}
#endif

} // namespace
