// ZelvorBenchClock: a benchmark-only unit that writes the time at which the server
// computes each block, so that one non-real-time render can be timed piece by piece.
// Two outputs, constant over a block: whole milliseconds since the instance was
// built, and the nanoseconds within that millisecond (both exact in a float).
#include <SC_PlugIn.h>

#include <time.h>

static InterfaceTable* ft;

struct ZelvorBenchClock : public Unit {
    long long start;
};

static long long nowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

static void ZelvorBenchClock_next(ZelvorBenchClock* unit, int n) {
    const long long ns = nowNs() - unit->start;
    const float ms = static_cast<float>(ns / 1000000);
    const float rest = static_cast<float>(ns % 1000000);
    float* a = OUT(0);
    float* b = OUT(1);
    for (int i = 0; i < n; ++i) {
        a[i] = ms;
        b[i] = rest;
    }
}

static void ZelvorBenchClock_Ctor(ZelvorBenchClock* unit) {
    unit->start = nowNs();
    SETCALC(ZelvorBenchClock_next);
    ZelvorBenchClock_next(unit, 1);
}

PluginLoad(ZelvorBenchClock) {
    ft = inTable;
    DefineSimpleUnit(ZelvorBenchClock);
}
