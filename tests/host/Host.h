// A small stand-in for the server: a recording InterfaceTable, the built plug-in
// libraries opened with the system's loader (dlopen, or LoadLibrary on Windows), and units built the way scsynth builds them (header,
// wires, rate record, owning graph with its random generator, unzeroed record).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Zelvor.h"

namespace host {

enum class InRate { Scalar, Control, Audio };

// One call of fDefineUnit, as the table saw it.
struct DefineCall {
    std::string name;
    size_t size;
    UnitCtorFunc ctor;
    UnitDtorFunc dtor;
    uint32 flags;
};

// An InterfaceTable whose fDefineUnit records its arguments and answers `defineResult`.
// Every other entry is null, so a plug-in that reaches for one crashes the test.
class FakeTable {
public:
    explicit FakeTable(bool defineResult = true);
    ~FakeTable();
    FakeTable(const FakeTable&) = delete;
    FakeTable& operator=(const FakeTable&) = delete;

    InterfaceTable* table() { return &table_; }
    std::vector<DefineCall> calls;
    bool defineResult;

private:
    InterfaceTable table_;
};

// A built plug-in library, opened with the system's loader; closed when destroyed.
class Plugin {
public:
    explicit Plugin(const std::string& path);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    int apiVersion() const { return apiVersion_(); }
    int serverType() const { return serverType_(); }
    void load(InterfaceTable* table) const { load_(table); }
    const std::string& path() const { return path_; }

    static const std::string& scsynthPath();
    static const std::string& supernovaPath();

private:
    std::string path_;
    void* handle_;
    int (*apiVersion_)();
    int (*serverType_)();
    void (*load_)(InterfaceTable*);
};

// The unit as the scsynth library registers it, loaded once per test process.
struct Registered {
    size_t size;
    UnitCtorFunc ctor;
};
const Registered& zelvor();
const Registered& zelvorSupernova();
// The unit as an opened library registers it (its load called with a FakeTable); throws
// unless it registers exactly one.
Registered registeredBy(const Plugin& plugin);

// The floating-point mode the servers compute in: denormals flushed to zero, on read and
// on write (where the processor has the flags).
void serversFloatMode();

struct UnitConfig {
    double sampleRate = 48000.0; // the server's audio rate
    int blockSize = 64;          // the server's block; a control-rate unit runs blocks of 1
    bool controlRateUnit = false;
    // freq, clip, skew, sync, minSweep, initPhase
    InRate rates[6] = { InRate::Control, InRate::Control, InRate::Control,
                        InRate::Scalar,  InRate::Scalar,  InRate::Scalar };
    uint32 seed = 12345;            // of the owning graph's random generator
    bool shareSyncWithOutput = false; // output 0 gets input 3's buffer (input 3 at audio rate)
    int shareWithOutput = -1;         // output 0 gets this shaping input's buffer (0 to 2, at audio rate)
    int capacity = 4096;            // samples per audio buffer: the longest block a test may run
};

// One instance. Set its inputs, construct() it, then run() blocks. Every audio buffer
// holds `capacity` samples; the output buffer is fenced by guard regions on both sides.
class TestUnit {
public:
    explicit TestUnit(const UnitConfig& config, const Registered& registered = zelvor());
    ~TestUnit();
    TestUnit(const TestUnit&) = delete;
    TestUnit& operator=(const TestUnit&) = delete;

    // The value of a control or scalar input, or every sample of an audio input.
    void set(int k, float value);
    // The samples of an audio input (capacity long); sample 0 of any other input.
    float* in(int k);

    void construct();
    // One block of n samples; the guards are checked afterwards (see guardsIntact).
    void run(int n);
    const float* out() const { return outBuf_; }
    std::vector<float> outVector(int n) const { return std::vector<float>(outBuf_, outBuf_ + n); }
    // True when no call has written outside [0, n) of the output buffer.
    bool guardsIntact() const { return guardsIntact_; }
    // The output value of the constructor's own one-sample call.
    float constructorOutput() const { return ctorOutput_; }

    Zelvor* state() { return reinterpret_cast<Zelvor*>(record_.data()); }
    Unit* unit() { return reinterpret_cast<Unit*>(record_.data()); }
    RGen& rgen() { return rgen_; }
    const UnitConfig& config() const { return config_; }

private:
    void fillGuards();
    bool checkGuards(int n) const;

    UnitConfig config_;
    Registered registered_;
    std::vector<unsigned char> record_;
    Rate rate_;
    RGen rgen_;
    Graph graph_;
    Wire wires_[6];
    Wire outWire_;
    Wire* inputs_[6];
    Wire* outputs_[1];
    float* inBufs_[6];
    float* outBufs_[1];
    std::vector<float> storage_[6];
    std::vector<float> outStorage_;
    float* outBuf_;
    bool guardsIntact_ = true;
    float ctorOutput_ = 0.f;
};

// The path of a file in one form for comparisons: absolute, links resolved (on Windows,
// with forward slashes and in lower case).
std::string canonicalPath(const std::string& path);
// The canonical path of the loaded library that holds the code at `address`, or "".
std::string libraryOf(const void* address);

// Bits of a float, for exact comparisons that tell NaN payloads and -0 apart.
uint32_t bits(float x);
uint64_t bits(double x);

} // namespace host
