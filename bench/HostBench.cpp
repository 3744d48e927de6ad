// Benchmarks of the calculation function over the host layer: the built scsynth library's
// Zelvor_next and the literal reference, in the configurations of the server benchmark,
// next to two loops that show what a sample costs elsewhere: the C library's cos per
// sample, and a table-lookup sine like the server's SinOsc. At the end a table gives
// every case in ns per sample and as a ratio to the table sine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Cases.h"
#include "Host.h"
#include "Reference.h"

namespace {

using namespace cases;

// ---- reference loops -------------------------------------------------------------

void BM_LibmCos(benchmark::State& state) {
    std::vector<float> out(kBlock);
    const double incr = 2.0 * 220.0 / kRate;
    double x = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            out[i] = (float)std::cos(kPi * x);
            x += incr;
            if (x >= 2.0)
                x -= 2.0;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_LibmCos);

// 8192 points of one sine cycle, read with a 32-bit fixed-point phase whose top 13
// bits index the table and whose next bits interpolate linearly, as SinOsc does.
struct SineTable {
    static constexpr int kSize = 8192;
    float value[kSize + 1];
    SineTable() {
        for (int i = 0; i <= kSize; ++i)
            value[i] = (float)std::sin(2.0 * kPi * i / kSize);
    }
};

void BM_TableSine(benchmark::State& state) {
    static const SineTable table;
    std::vector<float> out(kBlock);
    const uint32_t incr = (uint32_t)(220.0 / kRate * 4294967296.0);
    uint32_t phase = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            const uint32_t index = phase >> 19;
            const float frac = (float)(phase & 0x7ffff) * (1.f / 524288.f);
            const float a = table.value[index];
            out[i] = a + frac * (table.value[index + 1] - a);
            phase += incr;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_TableSine);

// ---- the unit ----------------------------------------------------------------------

template <bool Reference> void BM_Zelvor(benchmark::State& state) {
    const Case c = static_cast<Case>(state.range(0));
    CaseUnit unit(c, host::zelvor());
    Unit* u = unit.unit();
    UnitCalcFunc next = Reference ? reinterpret_cast<UnitCalcFunc>(&referenceNext) : u->mCalcFunc;
    const int n = unit.samples();
    for (auto _ : state) {
        unit.feed();
        next(u, n);
        benchmark::DoNotOptimize(unit.out()[0]);
    }
    // A unit at control rate computes one value per audio block: its cost is counted per
    // audio sample, as for the others.
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(kCaseNames[c]);
}
BENCHMARK_TEMPLATE(BM_Zelvor, false)->DenseRange(Sweeping, DenseSync)->Name("Zelvor_next");
BENCHMARK_TEMPLATE(BM_Zelvor, true)->DenseRange(Sweeping, DenseSync)->Name("referenceNext");

// The console table, then a summary in ns per sample and as a ratio to the table sine:
// the median of the repetitions where there are several, cases in the order registered.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median")
                continue;
            auto items = run.counters.find("items_per_second");
            if (items == run.counters.end() || items->second.value <= 0)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.report_label.empty())
                name = run.run_name.function_name + " " + run.report_label;
            // a median, once there is one, stands for its repetitions
            if (!aggregate && medians_.count(name))
                continue;
            if (aggregate)
                medians_.insert(name);
            nsPerSample_[name] = 1e9 / items->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto sine = nsPerSample_.find("BM_TableSine");
        if (sine == nsPerSample_.end())
            return;
        std::printf("\n%-36s %10s %10s\n", "per (audio) sample", "ns", "/table");
        for (const auto& entry : order())
            if (nsPerSample_.count(entry))
                std::printf("%-36s %10.3f %10.2f\n", entry.c_str(), nsPerSample_[entry], nsPerSample_[entry] / sine->second);
    }

private:
    static std::vector<std::string> order() {
        std::vector<std::string> names = { "BM_TableSine", "BM_LibmCos" };
        for (const char* f : { "Zelvor_next", "referenceNext" })
            for (const char* c : kCaseNames)
                names.push_back(std::string(f) + " " + c);
        return names;
    }
    std::map<std::string, double> nsPerSample_;
    std::set<std::string> medians_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
