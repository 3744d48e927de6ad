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

#include "Host.h"
#include "Reference.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr double kPi = 3.14159265358979323846;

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

enum Case {
    Sweeping,
    Clip08,
    FreqAudio,
    SyncAudio,
    PlainCos,
    ControlRate,
    Vibrato,
    ClipLfo,
    ClipEnv,
    AllMoving,
    FmAbove,
    DenseSync
};
const char* const kCaseNames[] = { "a_sweeping", "b_clip08",  "c_freqAudio", "d_syncAudio", "e_plainCos",  "f_controlRate",
                                   "g_vibrato",  "h_clipLfo", "i_clipEnv",   "j_allMoving", "k_fmAbove",   "m_denseSync" };

// Precomputed audio inputs, long enough that blocks do not repeat soon.
constexpr int kSignalLength = 48000 * 4;

const std::vector<float>& lfo() { // 0.25 Hz, exponential over 100 to 1000 Hz
    static const std::vector<float> v = [] {
        std::vector<float> s(kSignalLength);
        for (int i = 0; i < kSignalLength; ++i)
            s[i] = (float)(100.0 * std::pow(10.0, 0.5 + 0.5 * std::sin(2.0 * kPi * 0.25 * i / kRate)));
        return s;
    }();
    return v;
}

std::vector<float> impulseTrain(double freq) { // a single 1 per period
    std::vector<float> s(kSignalLength, 0.f);
    double phase = 0.0;
    for (int i = 0; i < kSignalLength; ++i) {
        phase += freq / kRate;
        if (phase >= 1.0) {
            phase -= 1.0;
            s[i] = 1.f;
        }
    }
    return s;
}
const std::vector<float>& impulses() {
    static const std::vector<float> v = impulseTrain(97.0);
    return v;
}
const std::vector<float>& denseImpulses() {
    static const std::vector<float> v = impulseTrain(900.0);
    return v;
}

const std::vector<float>& fm() { // 3 Hz, 3000 to 4000 Hz: above sineFreq throughout
    static const std::vector<float> v = [] {
        std::vector<float> s(kSignalLength);
        for (int i = 0; i < kSignalLength; ++i)
            s[i] = (float)(3500.0 + 500.0 * std::sin(2.0 * kPi * 3.0 * i / kRate));
        return s;
    }();
    return v;
}

// The control inputs that move, for block b at time t: a 5 Hz vibrato of +-5 Hz around
// 220 Hz; clip swept from 0 to 1 and back by a 0.2 Hz triangle; a percussive envelope on
// clip four times a second; all three at once (skew from a 0.3 Hz sine of +-0.5).
void setControls(Case c, long b, host::TestUnit& unit) {
    const double t = b * kBlock / kRate;
    const double vibrato = 220.0 + 5.0 * std::sin(2.0 * kPi * 5.0 * t);
    const double x = std::fmod(0.2 * t, 1.0), triangle = x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x;
    const double since = std::fmod(t, 0.25); // Decay2's shape, 10 ms rise, 200 ms decay
    const double envelope = (std::exp(-since / 0.2) - std::exp(-since / 0.01)) * (0.2 / (0.2 - 0.01));
    if (c == Vibrato || c == AllMoving)
        unit.set(0, (float)vibrato);
    if (c == ClipLfo || c == AllMoving)
        unit.set(1, (float)triangle);
    if (c == ClipEnv)
        unit.set(1, (float)envelope);
    if (c == AllMoving)
        unit.set(2, (float)(0.5 * std::sin(2.0 * kPi * 0.3 * t)));
}

template <bool Reference> void BM_Zelvor(benchmark::State& state) {
    const Case c = static_cast<Case>(state.range(0));
    host::UnitConfig config;
    config.sampleRate = kRate;
    config.blockSize = kBlock;
    config.controlRateUnit = c == ControlRate;
    if (c == FreqAudio || c == FmAbove)
        config.rates[0] = host::InRate::Audio;
    if (c == SyncAudio || c == DenseSync)
        config.rates[3] = host::InRate::Audio;
    host::TestUnit unit(config);
    unit.set(0, c == PlainCos ? 4000.f : 220.f);
    unit.set(1, c == Clip08 ? 0.8f : c == Vibrato ? 0.3f : c == DenseSync ? 0.2f : 0.f);
    unit.set(2, c == ClipEnv ? 0.2f : 0.f);
    unit.set(3, 0.f);
    unit.set(4, 10.f);
    unit.set(5, 0.f);
    if (c == FreqAudio)
        unit.in(0)[0] = lfo()[0];
    if (c == FmAbove)
        unit.in(0)[0] = fm()[0];
    unit.construct();
    Unit* u = unit.unit();
    UnitCalcFunc next = Reference ? reinterpret_cast<UnitCalcFunc>(&referenceNext) : u->mCalcFunc;
    const int n = c == ControlRate ? 1 : kBlock;
    const std::vector<float>* signal = c == FreqAudio  ? &lfo()
                                       : c == FmAbove  ? &fm()
                                       : c == SyncAudio ? &impulses()
                                       : c == DenseSync ? &denseImpulses()
                                                        : nullptr;
    float* in = (c == FreqAudio || c == FmAbove) ? unit.in(0) : (c == SyncAudio || c == DenseSync) ? unit.in(3) : nullptr;
    const bool moving = c == Vibrato || c == ClipLfo || c == ClipEnv || c == AllMoving;
    int at = 0;
    long block = 0;
    for (auto _ : state) {
        if (signal) {
            std::copy(signal->begin() + at, signal->begin() + at + n, in);
            at = (at + n) % (kSignalLength - kBlock);
        }
        if (moving)
            setControls(c, block++, unit);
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
