// The kept tables of the glide's cosines. A few slots for the whole process, each filled
// once by whichever unit first needs it and never changed after: a slot is claimed with
// a compare-and-swap, filled, then published. A unit passes over a slot being filled (two
// units that first need the same step at once may each fill one, with the same contents);
// one that finds none free (many different minSweeps) asks the C library itself for that
// block.
#include "Zelvor.h"

#include "GlideCosines.h"

#include <atomic>
#include <cstring>

namespace zelvor {
namespace {

constexpr int kSlots = 8;
enum : int { kFree = 0, kFilling = 1, kReady = 2 };

GlideCosines tables[kSlots];
std::atomic<int> states[kSlots];

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void fill(GlideCosines& t, double syncStep) {
    t.step = syncStep;
    t.perStep = 1.0 / syncStep;
    t.count = 0;
    // The angles as takeTrigger and the glide's step make them: syncStep * 0.5, then
    // + syncStep each sample, while not above pi (beyond, the glide is capped at pi).
    for (double a = syncStep * 0.5; a <= pi && t.count < kGlideAngles; a = a + syncStep) {
        t.angle[t.count] = a;
        t.cosine[t.count] = cos(a);
        t.share[t.count] = glideShare(t.cosine[t.count]);
        ++t.count;
    }
    for (int k = t.count; k < kGlideAngles + kCappedShares; ++k) // capped, at pi
        t.share[k] = glideShare(cos(pi));
}

} // namespace

const GlideCosines* glideCosinesFor(double syncStep) {
    if (!(syncStep > 0.0))
        return nullptr;
    for (int s = 0; s < kSlots; ++s) {
        int state = states[s].load(std::memory_order_acquire);
        if (state == kReady) {
            if (sameBits(tables[s].step, syncStep))
                return &tables[s];
            continue;
        }
        if (state == kFree && states[s].compare_exchange_strong(state, kFilling, std::memory_order_acquire)) {
            fill(tables[s], syncStep);
            states[s].store(kReady, std::memory_order_release);
            return &tables[s];
        }
    }
    return nullptr;
}

} // namespace zelvor
