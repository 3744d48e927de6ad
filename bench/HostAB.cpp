// Two builds of the scsynth library in one process, case by case: each case's units
// (one set per library, the same inputs) run in turn over short slices of blocks,
// hundreds of times, and the median of the paired ratios is printed. The machine's
// drift, which moves separate runs by tens of per cent, falls on both sides of a pair
// alike; two copies of one library come out within a per cent or two. A quick check
// beside scripts/bench-ab.sh (the real server), which judges a change.
//
//   zelvor_host_ab OLD.so NEW.so [case ...]      (cases by name, e.g. g_vibrato; all if none)
//
// Environment: ZB_SLICES (pairs of slices, 200), ZB_UNITS (units per side, 4).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Cases.h"
#include "Host.h"

namespace {

using namespace cases;

// One library's units of a case.
struct Side {
    std::vector<std::unique_ptr<CaseUnit>> units;
    Side(Case c, const host::Registered& registered, int count) {
        for (int u = 0; u < count; ++u)
            units.push_back(std::make_unique<CaseUnit>(c, registered));
    }
    // ns per audio sample over `blocks` blocks of every unit.
    double run(int blocks) {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
            for (auto& unit : units) {
                unit->feed();
                unit->unit()->mCalcFunc(unit->unit(), unit->samples());
            }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        return took.count() / (double(blocks) * kBlock * units.size());
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int envOr(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OLD.so NEW.so [case ...]\n", argv[0]);
        return 2;
    }
    host::serversFloatMode();
    try {
        const host::Plugin oldPlugin(argv[1]), newPlugin(argv[2]);
        const host::Registered oldUnit = host::registeredBy(oldPlugin), newUnit = host::registeredBy(newPlugin);
        const int slices = envOr("ZB_SLICES", 200), count = envOr("ZB_UNITS", 4);
        const int blocks = std::max(1, 200 / count); // a slice: about 0.1 ms
        std::printf("%-16s %10s %10s %10s\n", "case", "old ns", "new ns", "change");
        for (int c = 0; c < kCases; ++c) {
            bool wanted = argc == 3;
            for (int a = 3; a < argc; ++a)
                wanted = wanted || std::strcmp(argv[a], kCaseNames[c]) == 0;
            if (!wanted)
                continue;
            Side before(Case(c), oldUnit, count), after(Case(c), newUnit, count);
            before.run(blocks);
            after.run(blocks);
            std::vector<double> olds, news, ratios;
            for (int s = 0; s < slices; ++s) { // each side first in every other pair
                double x, y;
                if (s % 2) {
                    x = before.run(blocks);
                    y = after.run(blocks);
                } else {
                    y = after.run(blocks);
                    x = before.run(blocks);
                }
                olds.push_back(x);
                news.push_back(y);
                ratios.push_back(y / x);
            }
            std::printf("%-16s %10.3f %10.3f %+9.1f %%\n", kCaseNames[c], median(olds), median(news),
                        100.0 * (median(ratios) - 1.0));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelvor_host_ab: %s\n", e.what());
        return 1;
    }
    return 0;
}
