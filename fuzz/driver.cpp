// A driver of our own for the fuzz target (zelvor_fuzz.cpp), for where libFuzzer is not:
// the cross builds, under qemu-user and wine, and any compiler. It replays the inputs it is
// given (files, or folders of them), then, for a time or a count, inputs made from them by
// a fixed-seed generator: bit flips, bytes changed, inserted and erased, pieces copied and
// spliced, and values the unit must survive written in. No coverage guides it; the same
// seed gives the same inputs in the same order on every platform.
//
//   zelvor_fuzz_run [-seed=N] [-max_total_time=S] [-runs=N] [-timeout=S] [-artifact_prefix=P]
//                   FILE|DIR...
//
// With neither -max_total_time nor -runs, only the given inputs run (a replay). An input
// that fails a check (the target aborts), crashes, or runs longer than -timeout (20 s, as
// scripts/fuzz.sh gives libFuzzer) is printed in hex and written to
// P + "crash-<seed>-<number>"; given back as a FILE, it fails again.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Input = std::vector<uint8_t>;

constexpr size_t kMaxLength = 4096;

// What a failure reports: the input running now, its name, and the file to write it to
// (none for an input read from a file); and when it started, for the watchdog.
const Input* current = nullptr;
std::string currentName;
std::string artifactPath;
using Clock = std::chrono::steady_clock;
std::atomic<Clock::rep> startedAt { 0 };
std::atomic<bool> running { false };

void writeInput(const Input& input, const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
    }
}

void report(const char* why) {
    if (current) {
        std::fprintf(stderr, "zelvor_fuzz_run: input %s failed (%s), %zu bytes:\n", currentName.c_str(), why,
                     current->size());
        for (size_t i = 0; i < current->size(); ++i)
            std::fprintf(stderr, "%02x%s", (*current)[i], (i % 32 == 31 || i + 1 == current->size()) ? "\n" : "");
        if (!artifactPath.empty()) {
            writeInput(*current, artifactPath);
            std::fprintf(stderr, "zelvor_fuzz_run: written to %s\n", artifactPath.c_str());
        }
        std::fprintf(stderr, "zelvor_fuzz_run: replay with: zelvor_fuzz_run %s\n",
                     (artifactPath.empty() ? currentName : artifactPath).c_str());
        std::fflush(stderr);
    }
}

void onCrash(int sig) {
    std::signal(sig, SIG_DFL);
    char why[32];
    std::snprintf(why, sizeof why, "signal %d", sig);
    report(why);
    std::raise(sig);
}

// Ends the program when one input has run for longer than `limit` seconds: a hang.
void watch(double limit) {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (!running.load())
            continue;
        const Clock::duration ran = Clock::now().time_since_epoch() - Clock::duration(startedAt.load());
        if (std::chrono::duration<double>(ran).count() > limit && running.load()) {
            report("still running after the timeout");
            std::_Exit(1);
        }
    }
}

void run(const Input& input, const std::string& name, const std::string& artifact) {
    current = &input;
    currentName = name;
    artifactPath = artifact;
    startedAt = Clock::now().time_since_epoch().count();
    running = true;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    running = false;
    current = nullptr;
}

// splitmix64: small, and the same numbers everywhere.
class Random {
public:
    explicit Random(uint64_t seed): s_(seed) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    // 0 <= result < n (n > 0)
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }

private:
    uint64_t s_;
};

// Bit patterns of floats the unit must survive: NaNs of both signs, quiet and signalling,
// infinities, the largest and huge values, both zeros, denormals, the smallest normal,
// sample rates and ordinary values.
const uint32_t kFloats[] = {
    0x7fc00000, 0xffc00000, 0x7fa00001, 0x7f800001, 0x7f800000, 0xff800000, 0x7f7fffff, 0xff7fffff,
    0x7e967699, 0xf0ad78ec, 0x00000000, 0x80000000, 0x00000001, 0x807fffff, 0x007fffff, 0x00800000,
    0x473b8000, 0x472c4400, 0x47bb8000, 0x3f800000, 0xbf800000, 0x3f000000, 0x40000000, 0x3a83126f,
};
// Single bytes with a meaning in the input layout (value kinds, block-length forms,
// sample-rate choices) and at the ends of their ranges.
const uint8_t kBytes[] = { 0, 1, 2, 3, 5, 6, 7, 10, 11, 15, 16, 159, 160, 200, 223, 224, 0x7f, 0x80, 0xff };
// Two-byte values: block lengths and offsets at their ends.
const uint16_t kShorts[] = { 0, 1, 2, 63, 64, 65, 1024, 4095, 4096, 4097, 0x7fff, 0x8000, 0xffff };

void put(Input& x, size_t at, const uint8_t* bytes, size_t n, bool insert) {
    if (insert)
        x.insert(x.begin() + static_cast<std::ptrdiff_t>(at), bytes, bytes + n);
    else
        for (size_t i = 0; i < n && at + i < x.size(); ++i)
            x[at + i] = bytes[i];
}

// One change to x; `pool` gives the pieces to splice in.
void mutate(Input& x, const std::vector<Input>& pool, Random& r) {
    // Where: anywhere, or (one time in four) in the front, where the layout keeps the
    // instance's settings.
    const size_t len = x.size();
    const size_t at = len == 0 ? 0 : r.below(4) == 0 ? r.below(len < 16 ? len : 16) : r.below(len);
    const bool insert = r.below(2) == 0;
    switch (r.below(10)) {
    case 0:
        if (len)
            x[at] ^= static_cast<uint8_t>(1u << r.below(8));
        return;
    case 1:
        if (len)
            x[at] = static_cast<uint8_t>(r.next());
        return;
    case 2: {
        const uint8_t b = kBytes[r.below(sizeof kBytes)];
        put(x, at, &b, 1, insert || !len);
        return;
    }
    case 3: { // a float, bare or as an input layout's raw value (kind 10)
        const uint32_t v = kFloats[r.below(sizeof kFloats / sizeof kFloats[0])];
        uint8_t bytes[5] = { 10, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24) };
        const bool tagged = r.below(2) == 0;
        put(x, at, bytes + (tagged ? 0 : 1), tagged ? 5 : 4, insert);
        return;
    }
    case 4: {
        const uint16_t v = kShorts[r.below(sizeof kShorts / sizeof kShorts[0])];
        const uint8_t bytes[2] = { uint8_t(v), uint8_t(v >> 8) };
        put(x, at, bytes, 2, insert);
        return;
    }
    case 5: { // random bytes
        uint8_t bytes[8];
        const size_t n = 1 + r.below(8);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<uint8_t>(r.next());
        put(x, at, bytes, n, insert);
        return;
    }
    case 6: { // erase
        const size_t n = 1 + r.below(16);
        if (at < len)
            x.erase(x.begin() + static_cast<std::ptrdiff_t>(at),
                    x.begin() + static_cast<std::ptrdiff_t>(at + n < len ? at + n : len));
        return;
    }
    case 7: { // a piece of itself, again elsewhere
        if (!len)
            return;
        const size_t from = r.below(len), n = 1 + r.below(len - from < 64 ? len - from : 64);
        const Input piece(x.begin() + static_cast<std::ptrdiff_t>(from), x.begin() + static_cast<std::ptrdiff_t>(from + n));
        put(x, at, piece.data(), n, insert);
        return;
    }
    case 8: { // a piece of another input
        const Input& y = pool[r.below(pool.size())];
        if (y.empty())
            return;
        const size_t from = r.below(y.size()), n = 1 + r.below(y.size() - from < 64 ? y.size() - from : 64);
        put(x, at, y.data() + from, n, insert);
        return;
    }
    default: { // splice: the front of this one, the back of another
        const Input& y = pool[r.below(pool.size())];
        const size_t from = y.empty() ? 0 : r.below(y.size());
        x.resize(at);
        x.insert(x.end(), y.begin() + static_cast<std::ptrdiff_t>(from), y.end());
        return;
    }
    }
}

Input readFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "zelvor_fuzz_run: cannot read %s\n", path.string().c_str());
        std::exit(2);
    }
    return Input(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Named {
    std::string name;
    Input input;
};

// The files named, and those in the folders named, each folder's in the order of their names.
std::vector<Named> readInputs(const std::vector<std::string>& args) {
    std::vector<Named> out;
    for (const std::string& arg : args) {
        const std::filesystem::path p(arg);
        if (!std::filesystem::is_directory(p)) {
            out.push_back({ arg, readFile(p) });
            continue;
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(p))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& f : files)
            out.push_back({ f.string(), readFile(f) });
    }
    return out;
}

bool option(const char* arg, const char* name, std::string& value) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    value = arg + n + 1;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    uint64_t seed = 1;
    double seconds = 0, timeout = 20;
    unsigned long long runs = 0;
    std::string prefix;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::string v;
        if (option(argv[i], "-seed", v))
            seed = std::strtoull(v.c_str(), nullptr, 10);
        else if (option(argv[i], "-max_total_time", v))
            seconds = std::strtod(v.c_str(), nullptr);
        else if (option(argv[i], "-runs", v))
            runs = std::strtoull(v.c_str(), nullptr, 10);
        else if (option(argv[i], "-timeout", v))
            timeout = std::strtod(v.c_str(), nullptr);
        else if (option(argv[i], "-artifact_prefix", v))
            prefix = v;
        else if (argv[i][0] == '-') {
            std::fprintf(stderr, "zelvor_fuzz_run: unknown option %s\n", argv[i]);
            return 2;
        } else
            paths.push_back(argv[i]);
    }
    const std::vector<Named> given = readInputs(paths);
    std::printf("zelvor_fuzz_run: %zu inputs given, seed %llu, %g s, %llu runs\n", given.size(),
                static_cast<unsigned long long>(seed), seconds, runs);
    std::fflush(stdout);
    for (int sig : { SIGABRT, SIGSEGV, SIGFPE, SIGILL })
        std::signal(sig, onCrash);
    std::thread(watch, timeout).detach();

    const auto start = std::chrono::steady_clock::now();
    for (const Named& g : given)
        run(g.input, g.name, "");

    std::vector<Input> pool;
    for (const Named& g : given)
        pool.push_back(g.input);
    if (pool.empty())
        pool.push_back(Input());
    Random r(seed);
    Input x;
    unsigned long long made = 0;
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // Until the first of the two limits given.
    const bool generate = runs > 0 || seconds > 0;
    while (generate && (runs == 0 || made < runs) && (seconds <= 0 || elapsed() < seconds)) {
        // From a given input, or (one time in four) further from the last one made.
        if (made == 0 || r.below(4) != 0)
            x = pool[r.below(pool.size())];
        for (size_t k = 1 + r.below(8); k > 0; --k)
            mutate(x, pool, r);
        if (x.size() > kMaxLength)
            x.resize(kMaxLength);
        ++made;
        const std::string name = std::to_string(seed) + "-" + std::to_string(made);
        run(x, "#" + name, prefix + "crash-" + name);
    }
    std::printf("zelvor_fuzz_run: %zu given and %llu made inputs passed in %.1f s\n", given.size(), made, elapsed());
    return 0;
}
