// A control-rate ramp's values for a stretch of samples at once: the doubles that
// rampStep gives sample after sample, without the chain of additions one sample after
// another. Within a binade a ramp's values are x + k D exactly (CountedRuns.h says why),
// four at a time; the snap to the target is found afterwards, since every value after
// it is the target. Pure of the ramp's record until the end, where it is left as the
// last sample leaves it.
#pragma once

#include "CountedRuns.h"

#include <cfloat>

namespace {

// The spacing D of x + s, x + 2s, ... on the grid of x's binade, for as long as they stay
// strictly inside it, between lo and hi (x's sign included); false where that cannot be
// relied on: x small or not a number, the first sum already at or past the binade's
// ends, or s a tie.
inline bool rampGrid(double x, double s, double& lo, double& hi, double& D) {
    const double a = fabs(x);
    if (!(a >= kMinCounted && a < DBL_MAX))
        return false;
    const double top = binadeTop(a);
    lo = x > 0.0 ? 0.5 * top : -top;
    hi = x > 0.0 ? top : -0.5 * top;
    const double next = x + s;
    if (!(next > lo && next < hi))
        return false;
    D = next - x; // exact: both lie on the binade's grid
    return fabs(s - D) != top * 0x1p-54;
}

#ifdef ZELVOR_VECTORS
inline void store4(double* at, const Doubles4& v) { std::memcpy(at, &v, sizeof v); }
#endif

// How many of x + D, x + 2 D, ... (at most room) lie strictly between lo and hi, x
// itself lying there: a guess from the distance left, settled by the exact tests (the
// values move one way).
inline int runLength(double x, double D, double lo, double hi, int room) {
    if (D == 0.0)
        return room;
    auto inside = [=](int j) { const double v = x + j * D; return v > lo && v < hi; };
    if (inside(room)) // the values move one way: all of them (most often, the whole stretch)
        return room;
    const double guess = ((D > 0.0 ? hi : lo) - x) / D;
    int j = guess < room ? static_cast<int>(guess) : room;
    while (j < room && inside(j + 1))
        ++j;
    while (j > 0 && !inside(j))
        --j;
    return j;
}

// out[0 .. j - 1] = x + D, ..., x + j D, each exact as every sum on the way (they lie
// within one binade). With two lanes to a register the last group of four is written
// whole, perhaps past j: those places belong to later values, which rampChain writes
// again, or to the padding past the stretch (out holds a whole group past it).
ZELVOR_INLINE void putRun(double x, double D, int j, double* out) {
    int k = 0;
#ifdef ZELVOR_TWO_LANES
    // Two registers of two a turn, each lane's sums those of the four lanes below (as one
    // vector of four GCC moved them through memory every turn).
    typedef zelvor::Doubles2 Doubles2;
    Doubles2 low = x + Doubles2 { 1.0, 2.0 } * D, high = x + Doubles2 { 3.0, 4.0 } * D;
    const Doubles2 fourSteps = { 4.0 * D, 4.0 * D };
    // Two groups a turn while a second one is due (the loop's count and test once for
    // both), the same chain of sums; the last group of four alone.
    for (; k + kLanes < j; k += 2 * kLanes) {
        std::memcpy(out + k, &low, sizeof low);
        std::memcpy(out + k + 2, &high, sizeof high);
        low += fourSteps;
        high += fourSteps;
        std::memcpy(out + k + 4, &low, sizeof low);
        std::memcpy(out + k + 6, &high, sizeof high);
        low += fourSteps;
        high += fourSteps;
    }
    if (k < j) {
        std::memcpy(out + k, &low, sizeof low);
        std::memcpy(out + k + 2, &high, sizeof high);
    }
#elif defined(ZELVOR_VECTORS)
    // Two groups a turn, each its own chain of sums (one chain waited on every addition).
    Doubles4 low = x + Doubles4 { 1.0, 2.0, 3.0, 4.0 } * D, high = x + Doubles4 { 5.0, 6.0, 7.0, 8.0 } * D;
    const Doubles4 eight = { 8.0 * D, 8.0 * D, 8.0 * D, 8.0 * D };
    for (; k + 2 * kLanes <= j; k += 2 * kLanes) {
        store4(out + k, low);
        store4(out + k + kLanes, high);
        low += eight;
        high += eight;
    }
    if (k + kLanes <= j) {
        store4(out + k, low);
        k += kLanes;
    }
    for (; k < j; ++k)
        out[k] = x + (k + 1) * D;
#else
    // One addition a value: every sum on the way is exact, so these are the same values
    // (without vectors, the product and its conversion cost more than the chain).
    for (double v = x; k < j; ++k) {
        v = v + D;
        out[k] = v;
    }
#endif
}

// out[0 .. m - 1] = x.
ZELVOR_INLINE void putSame(double x, int m, double* out) {
    int k = 0;
#ifdef ZELVOR_VECTORS
    const Doubles4 v = { x, x, x, x };
    for (; k + kLanes <= m; k += kLanes)
        store4(out + k, v);
#endif
    for (; k < m; ++k)
        out[k] = x;
}

// A ramp's values where the stretch is one run of them and its first groups are left to
// be counted where they are read (the shapes' kernel on ARM64): out[k] = x + (k + 1) D,
// exact as putRun's, for k < left, a multiple of four short of the snap and of the last
// value; out[0] is written all the same, for the stretch's tests of its ends.
struct LeadingRun {
    double x, D; // (read only where left > 0)
    int left = 0;
    double at(int k) const { return x + (k + 1) * D; }
    double operator[](int k) const { return at(k); }
};

// out[from .. left - 1] as putRun writes them: the values of run left unwritten.
ZELVOR_INLINE void putLeft(const LeadingRun& run, int from, double* out) {
    if (from < run.left)
        putRun(run.x + from * run.D, run.D, run.left - from, out + from);
}

// x + s rounded, m times, each sum into out: counted while the binade holds them, one by
// one across its ends.
ZELVOR_INLINE void rampChain(double x, double s, int m, double* out) {
    int k = 0;
    while (k < m) {
        double lo, hi, D;
        if (rampGrid(x, s, lo, hi, D)) {
            const int j = runLength(x, D, lo, hi, m - k);
            putRun(x, D, j, out + k);
            if (j > 0) {
                k += j;
                x = out[k - 1];
                continue;
            }
        }
        x = s + x;
        out[k++] = x;
    }
}

// The first of the m values in out close enough to the target t to snap to it, or m.
// For a ramp more than a step from t and stepping toward it (as rampBlock leaves every
// moving ramp) the values move one way, toward t, and none passes t before it comes
// within a step of it: so "within reach, or past t" holds from the first snap on and not
// before, and a guess from the distance, moved while the tests say, finds it. A stretch before its block's end does not reach it at all, as its last value shows.
// (out: the values in an array, or a LeadingRun's.)
template <class Values>
ZELVOR_INLINE int firstSnap(Values out, int m, double step, double t) {
    const double reach = fabs(step);
    auto snapped = [=](double x) ZELVOR_LAMBDA_INLINE { return reach >= fabs(x - t) || (step > 0.0 ? x > t : x < t); };
    if (!snapped(out[m - 1]))
        return m;
    // The steps left from the first value, about its distance over a step, as a first
    // guess; the tests settle it.
    const double guess = fabs(t - out[0]) / reach;
    int k = guess < m - 1 ? static_cast<int>(guess) : m - 1;
    while (k > 0 && snapped(out[k - 1]))
        --k;
    while (!snapped(out[k]))
        ++k;
    return k;
}

// The snap at out[k], k < m, gives the target; the ramp then rests, and each later sample
// gives 0 + target (+0 for a target of -0).
ZELVOR_INLINE void putSnap(InputRamp& ramp, int k, int m, double* out) {
    out[k] = ramp.target;
    ramp.step = 0.0;
    ramp.value = k + 1 < m ? ramp.step + ramp.target : ramp.target;
    putSame(ramp.value, m - k - 1, out + k + 1);
}

// The values that rampStep(ramp, i), ..., rampStep(ramp, i + m - 1) give, into out
// (m >= 1, room for a group of four past m), and the ramp as they leave it. Returns
// whether they move one way (then every one of them lies between the first and the
// last): a ramp at rest, or one stepping toward its target, as rampBlock leaves every
// moving ramp.
ZELVOR_INLINE bool rampValues(InputRamp& ramp, int i, int m, double* out) {
    if (ramp.buffer) {
        for (int k = 0; k < m; ++k)
            out[k] = ramp.buffer[i + k];
        ramp.value = out[m - 1];
        return false;
    }
    if (ramp.step == 0.0) {
        const double x = ramp.step + ramp.value; // the same each sample (step is +-0)
        putSame(x, m, out);
        ramp.value = x;
        return true;
    }
    rampChain(ramp.value, ramp.step, m, out);
    const double reach = fabs(ramp.step), t = ramp.target;
    int k = 0;
    const bool toward = reach < fabs(ramp.value - t) && (ramp.step > 0.0) == (t > ramp.value);
    if (toward) {
        k = firstSnap(out, m, ramp.step, t); // as rampBlock leaves every moving ramp
    } else {
        while (k < m && !(reach >= fabs(out[k] - t)))
            ++k;
    }
    if (k == m) { // the sums of one step, rounded, move one way
        ramp.value = out[m - 1];
        return true;
    }
    putSnap(ramp, k, m, out);
    return toward; // the target lies ahead of every value before it
}

// rampValues where the ramp steps toward its target in one run for the whole stretch (most
// often): the snap found from the run's own values, and only the groups from the snap's
// (or the last) on written, the first groups left to lead.
ZELVOR_INLINE bool rampValuesCounted(InputRamp& ramp, int i, int m, double* out, LeadingRun& lead) {
    const double reach = fabs(ramp.step), t = ramp.target;
    double lo, hi, D;
    if (ramp.buffer || ramp.step == 0.0 || !(reach < fabs(ramp.value - t) && (ramp.step > 0.0) == (t > ramp.value))
        || !rampGrid(ramp.value, ramp.step, lo, hi, D) || runLength(ramp.value, D, lo, hi, m) != m)
        return rampValues(ramp, i, m, out);
    const LeadingRun run { ramp.value, D, m };
    const int k = firstSnap(run, m, ramp.step, t);
    lead = LeadingRun { ramp.value, D, (k < m - 1 ? k : m - 1) / kLanes * kLanes };
    out[0] = run.at(0);
    putLeft(run, lead.left, out);
    if (k == m)
        ramp.value = out[m - 1];
    else
        putSnap(ramp, k, m, out);
    return true;
}

} // namespace
