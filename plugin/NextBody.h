// The calculation function's body: the road of a block. Included by Next.cpp (the
// baseline) and NextAvx2.cpp (built for AVX2 with fused multiply-adds); the copy to run
// is chosen when the library loads. docs/design.md maps the stages to their files and
// says what each guarantees.
//
// The arithmetic is the plain form's, sample by sample (SampleStep.h). A block goes in
// chunks of 64 samples, each in two passes: the first works out every sample's piece,
// position and state in stretches (Steady.h, Follow.h, or one sample at a time) and puts
// what it outputs into the chunk (Chunk.h); the second computes the owed cosines four
// lanes at a time and writes the chunk's outputs (Chunk::flush), after all its inputs
// have been read.
#pragma once

#include "Chunk.h"
#include "Follow.h"
#include "PlainCosine.h"
#include "SampleStep.h"
#include "Steady.h"
#include "Sync.h"

#include <type_traits>

namespace {

// A glide with the ramps at rest (the caller checks, and that the frequency is a number
// of the sign so far), or a trigger at i that starts one: the inputs' values once, then
// the glide's samples. A trigger that starts none is left to the per-sample step (the
// returned sample is then i).
ZELVOR_INLINE int glideAtRest(int i, int end, const Ramps& ramps, const Constants& k, bool negative, Cycle& c,
                              Glide& glide, SyncSearch& sync, Chunk& chunk, float* out) {
    if (!gliding(glide)) { // i is the trigger's sample
        const double triggerFreq = fabs(ramps.freq.step + ramps.freq.value);
        if (!startsGlide(glide, c, triggerFreq, k))
            return i;
        startGlide(glide, k);
    }
    const double absFreq = fabs(restingValue(ramps.freq));
    const double sweepShare = sweepShareOf(restingValue(ramps.clip));
    double mid = midOf(restingValue(ramps.skew));
    if (negative)
        mid = mirroredMid(mid);
    return glideSteps(i, end, absFreq, mid, sweepShare, k, c, glide, sync, chunk, out);
}

// Whether the three ramps rest, the frequency a finite number of the sign so far: what
// the steady stretch and the glide's stretch ask of the inputs.
ZELVOR_INLINE bool rampsRest(const Ramps& ramps, bool wasNegative) {
    const double freqRests = ramps.freq.step + ramps.freq.value;
    return atRest(ramps.freq) && atRest(ramps.clip) && atRest(ramps.skew) && isFinite(freqRests)
           && (freqRests < 0.0) == wasNegative;
}

// Whether the whole block is one steady stretch: the ramps at rest, no glide and no
// trigger.
ZELVOR_INLINE bool blockAtRest(const Zelvor* unit, const Ramps& ramps, const SyncSearch& sync) {
    return sync.at < 0 && unit->syncAngle == 0.0 && rampsRest(ramps, unit->wasNegative);
}

// Such a block, in a function of its own, so that its code is laid out and its registers
// allotted for it alone: while it shared one function with the moving inputs' stretches,
// changes to those moved the cases at rest by up to 12 per cent in the server's renders,
// with the same instructions (docs/design.md).
ZELVOR_NOINLINE void steadyBlock(Zelvor* unit, const Ramps& ramps, float* out, int n) {
    const Constants k = constantsOf(*unit);
    Cycle c { unit->phase, unit->sweep };
    ChunkBuffers buffers;
    Chunk chunk(buffers);
    for (chunk.start = 0; chunk.start < n; chunk.start += kChunk) {
        const int end = n - chunk.start < kChunk ? n : chunk.start + kChunk;
        steady(chunk.start, end, ramps, k, unit->wasNegative, c, chunk);
        chunk.flush(out, end);
    }
    unit->phase = c.phase;
    unit->sweep = c.sweep;
}

// A steady stretch of a block that is not all at rest. On ARM64 in a function of its own,
// for the same reason: inlined into the road, its set-up shuffled the registers of the
// road's live values (some 50 moves a stretch), and the cosine pass and the follow loops
// took more for it. On x86-64 and 32-bit ARM the call costs more than it saves, the sync
// train the most (docs/performance.md).
// Apart, it also keeps its set-up for the block's later stretches where the block rests
// (inlined, the kept struct cost more than it saved: docs/performance.md).
#if defined(__aarch64__)
#    define ZELVOR_STRETCH_APART ZELVOR_NOINLINE
constexpr bool kStretchApart = true;
#else
#    define ZELVOR_STRETCH_APART ZELVOR_INLINE
constexpr bool kStretchApart = false;
#endif
struct NoKept {};

using StretchKept = std::conditional_t<kStretchApart, SteadyKept, NoKept>;
inline SteadyKept* keptFor(SteadyKept& kept, bool blockRests) { return blockRests ? &kept : nullptr; }
inline SteadyKept* keptFor(NoKept&, bool) { return nullptr; }
ZELVOR_STRETCH_APART void steadyStretch(int i, int stop, const Ramps& ramps, const Constants& k, bool negative,
                                        Cycle& c, Chunk& chunk, SteadyKept* kept) {
    steady<kStretchApart>(i, stop, ramps, k, negative, c, chunk, kept);
}

// The glide's table: the record's, looked up when the unit was made; the x86-64 baseline
// copy looks it up each block instead (a few comparisons), which measured faster there in
// paired renders (the 900 Hz train 2.7 and 3.6 per cent, sync at 97 Hz 0.3 and 2.5: the
// road's registers; docs/performance.md).
#if defined(__x86_64__) && !defined(__AVX2__)
constexpr bool kGlideTableKept = false;
#else
constexpr bool kGlideTableKept = true;
#endif

// The road of a block. Few: a block of fewer than kLanes samples (a unit at control
// rate runs blocks of one), which costs less sample by sample than with a stretch's
// constants worked out.
template <bool Few> ZELVOR_INLINE void runBlock(Zelvor* unit, int n) {
    const Ramps ramps { unit->freqRamp, unit->clipRamp, unit->skewRamp };
    rampBlock(ramps.freq, IN(0), n);
    rampBlock(ramps.clip, IN(1), n);
    rampBlock(ramps.skew, IN(2), n);
    float* const out = OUT(0);
    SyncSearch sync = syncSearchOf(unit, out, n);
#ifdef ZELVOR_VECTORS
    if (!Few && plainBlockAtRest(unit, ramps, sync.at >= 0, out, n))
        return;
#endif
    if (!Few && blockAtRest(unit, ramps, sync)) {
        steadyBlock(unit, ramps, out, n);
        return;
    }

    const Constants k = constantsOf(*unit);
    bool wasNegative = unit->wasNegative;
    Cycle c { unit->phase, unit->sweep };
    // (the record's table is null without sync at audio rate; so asked in the few samples'
    // copy, its registers stay as they were: 0.2 instructions less for Zelvor.kr on ARM64)
    Glide glide { unit->syncAngle, unit->syncAngleStep, NAN,
                  !kGlideTableKept ? (unit->syncAudio ? zelvor::glideCosinesFor(k.syncStep) : nullptr)
                  : (Few && !unit->syncAudio) ? nullptr
                                              : unit->glideCosines,
                  0 };
    ChunkBuffers buffers;
    Chunk chunk(buffers);
    // Ramps that rest at the block's start rest to its end, and a frequency at rest keeps
    // its sign: then every stretch of the block may take them so (a sync train's glides
    // and steady stretches alternate several times a block).
    const bool blockRests = !Few && rampsRest(ramps, wasNegative);
    StretchKept kept; // the steady stretches' set-up, where the block rests
    for (chunk.start = 0; chunk.start < n; chunk.start += kChunk) {
        const int end = n - chunk.start < kChunk ? n : chunk.start + kChunk;
        int i = chunk.start;
        if (Few)
            for (; i < end; ++i)
                sampleStep(i, ramps, k, c, glide, wasNegative, sync, chunk, out);
        // The rule of the road: sample i goes to the one stretch whose needs it meets, which
        // takes from i as far as they hold and returns the sample it reached; a stretch that
        // cannot take sample i at all returns i, and the per-sample step takes that sample
        // (the loop's last lines), so every turn moves on by a sample at least.
        //   stretch       needs                                  up to          returns i where
        //   steady        rest, unbent                           stop           never
        //   glide         rest, a glide or a trigger at i        its sync reset the trigger starts no glide
        //   follow        unbent, clip and skew at rest, freq    stop           freq's first sample is not one
        //                 moving (followInput, followRamp)                      it takes (other sign, not finite)
        //   moving shape  unbent, clip or skew moving            stop           as follow; without
        //                 (followShapes; one lane: shapeSteps)                  kShapesFollowed (one lane),
        //                                                                       shapeSteps to stop, never i
        //   per-sample    anything else                          one sample     -
        // rest: the ramps at rest, the frequency finite and of the sign so far (rampsRest);
        // unbent: no glide runs and no trigger lies at i; stop: the next trigger, or end.
        while (i < end) {
            const bool unbent = !gliding(glide) && i != sync.at; // no glide, no trigger to handle
            const bool shapeRests = unbent && atRest(ramps.clip) && atRest(ramps.skew);
            const int stop = (sync.at > i && sync.at < end) ? sync.at : end;
            const bool rest = blockRests || rampsRest(ramps, wasNegative);
            if (unbent && rest) { // steady
                steadyStretch(i, stop, ramps, k, wasNegative, c, chunk, keptFor(kept, blockRests));
                i = stop;
                continue;
            }
            if (!unbent && rest) { // glide
                const int reached = glideAtRest(i, end, ramps, k, wasNegative, c, glide, sync, chunk, out);
                if (reached > i) {
                    i = reached;
                    continue;
                }
            }
            if (shapeRests && (ramps.freq.buffer || !atRest(ramps.freq))) { // follow
                const int reached = ramps.freq.buffer ? followInput(i, stop, ramps, k, wasNegative, c, chunk)
                                                      : followRamp(i, stop, ramps, k, wasNegative, c, chunk);
                if (reached > i) {
                    i = reached;
                    continue;
                }
            } else if (unbent && !shapeRests) { // moving shape
                if (!kShapesFollowed) { // the moving shape's own stretch of the per-sample step, to its end
                    i = shapeSteps(i, stop, ramps, k, c, wasNegative, chunk);
                    continue;
                }
                const int reached = followShapes(i, stop, ramps, k, wasNegative, c, chunk);
                if (reached > i) {
                    i = reached;
                    continue;
                }
            }
            sampleStep(i, ramps, k, c, glide, wasNegative, sync, chunk, out); // per-sample, or what no stretch took
            ++i;
        }
        if (Few)
            chunk.flushFew(out, end);
        else
            chunk.flush(out, end);
    }

    unit->wasNegative = wasNegative;
    unit->phase = c.phase;
    unit->sweep = c.sweep;
    unit->syncAngle = glide.angle;
    unit->syncAngleStep = glide.angleStep;
}

// Blocks of a few samples in a function of their own: the registers are then theirs
// alone (measured: docs/design.md).
ZELVOR_NOINLINE void fewSamples(Zelvor* unit, int n) { runBlock<true>(unit, n); }

ZELVOR_INLINE void nextBody(Zelvor* unit, int n) {
    if (n < kLanes)
        fewSamples(unit, n);
    else
        runBlock<false>(unit, n);
}

} // namespace
