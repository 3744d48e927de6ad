// The shape's inputs and widths, as the sample loop computes them for a sample and the
// constructor for its start: kept apart from the loop's kernels, so that the constructor
// is built without them.
#pragma once

#include "Exact.h"

namespace {

// The shape's inputs: clip as the sweeps' share of the cycle, skew as the midpoint it
// asks for (mirrored for a negative frequency).
// (The Within forms: for a clip or skew known to lie in [0, 1] or [-1, 1], which limit
// gives back as it stands.)
ZELVOR_INLINE double sweepShareWithin(double clip) { return 1.0 - clip; }
ZELVOR_INLINE double sweepShareOf(double clip) { return sweepShareWithin(limit(clip, 0.0, 1.0)); }
ZELVOR_INLINE double midWithin(double skew) { return 1.0 - skew; }
ZELVOR_INLINE double midOf(double skew) { return midWithin(limit(skew, -1.0, 1.0)); }

// The shape's widths for a sample that advances incr: the sweeps' shortest width, the
// midpoint kept that far from the ends, and each sweep's width (at least the shortest).
ZELVOR_INLINE double shortestWidth(double incr, double minSweep) { return incr * minSweep; }
ZELVOR_INLINE double midpointOf(double mid, double minWidth) { return limit(mid, minWidth, 2.0 - minWidth); }
ZELVOR_INLINE double fallWidthOf(double midpoint, double sweepShare, double minWidth) {
    return maxOf(midpoint * sweepShare, minWidth);
}
ZELVOR_INLINE double riseWidthOf(double midpoint, double sweepShare, double minWidth) {
    return maxOf((2.0 - midpoint) * sweepShare, minWidth);
}

} // namespace
