/*
 * Loads built plug-in libraries, captures what they register, and builds units by hand so that
 * tests can run them block by block. Registration flows from zelvor() or zelvorSupernova() through
 * a Plugin into registeredBy, whose FakeTable collects the unit's size and constructor through
 * recordDefine. TestUnit then uses that size for its record and wires the header to buffers it
 * owns itself. construct() has to come before run(), because the calculation function is null
 * until the unit's constructor sets it.
 */
#include "Host.h"

#ifdef _WIN32
#    define WIN32_LEAN_AND_MEAN
#    ifndef NOMINMAX
#        define NOMINMAX
#    endif
#    include <windows.h>
#else
#    include <dlfcn.h>
#    include <limits.h>
#    include <stdlib.h>
#endif

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#    include <pmmintrin.h>
#    include <xmmintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {

// Guard samples on each side of the output: with a capacity of 4096 the storage holds 4224 floats
// and output sample 0 is at index 64.
constexpr int kGuard = 64;
constexpr uint32_t kGuardBits = 0x7fc0dead; // a NaN with a payload nobody computes

// fDefineUnit is a plain function pointer with no context argument, so recordDefine finds its
// table here. The latest FakeTable constructed is the one that records, and it must still be alive
// while a plug-in's load runs.
FakeTable* currentTable = nullptr;

bool recordDefine(const char* name, size_t size, UnitCtorFunc ctor, UnitDtorFunc dtor, uint32 flags) {
    currentTable->calls.push_back(DefineCall { name, size, ctor, dtor, flags });
    return currentTable->defineResult;
}

// The system's loader behind one interface: dlopen and dlsym, or LoadLibrary and
// GetProcAddress.
#ifdef _WIN32
std::string windowsPath(std::string p) {
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

void* openLibrary(const std::string& path) {
    HMODULE h = LoadLibraryA(windowsPath(path).c_str());
    if (!h)
        throw std::runtime_error("LoadLibrary failed: " + path + ": error " + std::to_string(GetLastError()));
    return reinterpret_cast<void*>(h);
}

void* librarySymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* openLibrary(const std::string& path) {
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a test;
    // RTLD_LOCAL keeps the equally named entry points of several plug-ins apart.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
    return h;
}

void* librarySymbol(void* handle, const char* name) { return dlsym(handle, name); }

void closeLibrary(void* handle) { dlclose(handle); }
#endif

// Turns a missing symbol into an exception, so callers never hold a null pointer. The cast to F is
// unchecked: the caller must name the function's true type.
template <typename F> F symbol(void* handle, const char* name, const std::string& path) {
    void* p = librarySymbol(handle, name);
    if (!p)
        throw std::runtime_error(path + ": no symbol " + name);
    return reinterpret_cast<F>(p);
}

float guardValue() {
    float f;
    std::memcpy(&f, &kGuardBits, sizeof f);
    return f;
}

// The constructor pointer in the result points into the library's code, so the Plugin is kept open
// instead of closing on return.
Registered loadRegistered(const std::string& path) {
    static std::vector<std::unique_ptr<Plugin>> kept; // units must outlive every test
    kept.push_back(std::make_unique<Plugin>(path));
    return registeredBy(*kept.back());
}

} // namespace

Registered registeredBy(const Plugin& plugin) {
    FakeTable table;
    plugin.load(table.table());
    if (table.calls.size() != 1)
        throw std::runtime_error(plugin.path() + ": load did not register exactly one unit");
    return Registered { table.calls[0].size, table.calls[0].ctor };
}

// The flags belong to the calling thread, so each thread that computes has to call this itself.
void serversFloatMode() {
#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#endif
}

FakeTable::FakeTable(bool result): defineResult(result) {
    // Clear first, then set the one entry: the other order would wipe the recorder.
    std::memset(&table_, 0, sizeof table_);
    table_.fDefineUnit = &recordDefine;
    currentTable = this;
}

FakeTable::~FakeTable() {
    // Destroying an older table must not unhook a newer one that has taken its place.
    if (currentTable == this)
        currentTable = nullptr;
}

Plugin::Plugin(const std::string& path): path_(path) {
    handle_ = openLibrary(path);
    apiVersion_ = symbol<int (*)()>(handle_, "api_version", path);
    serverType_ = symbol<int (*)()>(handle_, "server_type", path);
    load_ = symbol<void (*)(InterfaceTable*)>(handle_, "load", path);
}

Plugin::~Plugin() { closeLibrary(handle_); }

const std::string& Plugin::scsynthPath() {
    static const std::string p = ZELVOR_SCSYNTH_LIBRARY;
    return p;
}

const std::string& Plugin::supernovaPath() {
    static const std::string p = ZELVOR_SUPERNOVA_LIBRARY;
    return p;
}

const Registered& zelvor() {
    static const Registered r = loadRegistered(Plugin::scsynthPath());
    return r;
}

const Registered& zelvorSupernova() {
    static const Registered r = loadRegistered(Plugin::supernovaPath());
    return r;
}

TestUnit::TestUnit(const UnitConfig& config, const Registered& registered): config_(config), registered_(registered) {
    // scsynth leaves the record as it finds it: start from garbage, not zeros.
    record_.assign(registered_.size, 0xa5);

    const int bufLength = config_.controlRateUnit ? 1 : config_.blockSize;
    std::memset(&rate_, 0, sizeof rate_);
    // A control-rate unit computes one sample per block: 48000 Hz with blocks of 64 gives it a
    // sample rate of 750 Hz. mBufRate comes out as 750 in both cases.
    rate_.mSampleRate = config_.controlRateUnit ? config_.sampleRate / config_.blockSize : config_.sampleRate;
    rate_.mSampleDur = 1.0 / rate_.mSampleRate;
    rate_.mBufLength = bufLength;
    rate_.mBufDuration = bufLength / rate_.mSampleRate;
    rate_.mBufRate = 1.0 / rate_.mBufDuration;
    rate_.mSlopeFactor = 1.0 / bufLength;
    rate_.mRadiansPerSample = 2.0 * pi / rate_.mSampleRate;

    rgen_.init(config_.seed);
    std::memset(&graph_, 0, sizeof graph_);
    graph_.mRGen = &rgen_;

    // A control or scalar wire's buffer is its own mScalarValue, so set() and in() reach the same
    // float. These pointers lead into this object, which therefore must not move.
    for (int k = 0; k < 6; ++k) {
        Wire& w = wires_[k];
        std::memset(&w, 0, sizeof w);
        switch (config_.rates[k]) {
        case InRate::Audio:
            w.mCalcRate = calc_FullRate;
            storage_[k].assign(config_.capacity, 0.f);
            w.mBuffer = storage_[k].data();
            break;
        case InRate::Control:
            w.mCalcRate = calc_BufRate;
            w.mBuffer = &w.mScalarValue;
            break;
        case InRate::Scalar:
            w.mCalcRate = calc_ScalarRate;
            w.mBuffer = &w.mScalarValue;
            break;
        }
        inputs_[k] = &w;
        inBufs_[k] = w.mBuffer;
    }

    // Sync sharing wins if both options are set. With either one outStorage_ stays empty, which is
    // how fillGuards and checkGuards know that there are no guards.
    if (config_.shareSyncWithOutput) {
        if (config_.rates[3] != InRate::Audio)
            throw std::logic_error("a shared output buffer needs sync at audio rate");
        outBuf_ = inBufs_[3];
    } else if (config_.shareWithOutput >= 0) {
        if (config_.shareWithOutput > 2 || config_.rates[config_.shareWithOutput] != InRate::Audio)
            throw std::logic_error("a shared output buffer needs freq, clip or skew at audio rate");
        outBuf_ = inBufs_[config_.shareWithOutput];
    } else {
        outStorage_.assign(config_.capacity + 2 * kGuard, 0.f);
        outBuf_ = outStorage_.data() + kGuard;
    }
    std::memset(&outWire_, 0, sizeof outWire_);
    outWire_.mCalcRate = config_.controlRateUnit ? calc_BufRate : calc_FullRate;
    outWire_.mBuffer = outBuf_;
    outputs_[0] = &outWire_;
    outBufs_[0] = outBuf_;

    Unit* u = unit();
    u->mWorld = nullptr; // the unit has no business with the world
    u->mUnitDef = nullptr;
    u->mParent = &graph_;
    u->mNumInputs = 6;
    u->mNumOutputs = 1;
    u->mCalcRate = config_.controlRateUnit ? calc_BufRate : calc_FullRate;
    u->mSpecialIndex = 0;
    u->mParentIndex = 0;
    u->mDone = 0;
    u->mInput = inputs_;
    u->mOutput = outputs_;
    u->mRate = &rate_;
    u->mExtensions = nullptr;
    u->mInBuf = inBufs_;
    u->mOutBuf = outBufs_;
    u->mCalcFunc = nullptr;
    u->mBufLength = bufLength;
}

TestUnit::~TestUnit() = default;

// Fills the whole capacity rather than one block, so the value holds for any length later passed
// to run().
void TestUnit::set(int k, float value) {
    if (config_.rates[k] == InRate::Audio)
        std::fill(storage_[k].begin(), storage_[k].end(), value);
    else
        wires_[k].mScalarValue = value;
}

float* TestUnit::in(int k) { return inBufs_[k]; }

// The sample area is filled too, so writes past a short block show up, and a sample the unit skips
// reads as the guard NaN.
void TestUnit::fillGuards() {
    if (outStorage_.empty())
        return;
    const float g = guardValue();
    std::fill(outStorage_.begin(), outStorage_.end(), g);
}

// For n = 16 and a capacity of 4096, storage indices 64 to 79 are free to change and all others
// must still hold the guard. With n zero or negative, no sample may have changed.
bool TestUnit::checkGuards(int n) const {
    if (outStorage_.empty())
        return true;
    const int written = n > 0 ? n : 0;
    for (int j = 0; j < static_cast<int>(outStorage_.size()); ++j) {
        const int index = j - kGuard;
        if (index >= 0 && index < written)
            continue;
        // Compared as bits, since a NaN is unequal even to itself.
        if (bits(outStorage_[j]) != kGuardBits)
            return false;
    }
    return true;
}

void TestUnit::construct() {
    fillGuards();
    registered_.ctor(unit());
    // Once false, the flag stays false, so one check at the end of a test covers every call.
    guardsIntact_ = guardsIntact_ && checkGuards(1);
    // Kept now because the next run() overwrites the buffer.
    ctorOutput_ = outBuf_[0];
}

void TestUnit::run(int n) {
    fillGuards();
    // Called through the header, so the function the constructor chose is the one that runs. n
    // must not exceed the capacity.
    unit()->mCalcFunc(unit(), n);
    guardsIntact_ = guardsIntact_ && checkGuards(n);
}

#ifdef _WIN32
std::string canonicalPath(const std::string& path) {
    char buf[MAX_PATH];
    const DWORD n = GetFullPathNameA(windowsPath(path).c_str(), MAX_PATH, buf, nullptr);
    // The call returns 0 on failure and the needed size when the buffer is too short; both fall
    // back to the path as given, which still gets its slashes and case evened out.
    std::string p = n > 0 && n < MAX_PATH ? std::string(buf, n) : path;
    std::replace(p.begin(), p.end(), '\\', '/');
    for (char& c : p) // the file system ignores case
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p;
}

std::string libraryOf(const void* address) {
    HMODULE module;
    // The address flag makes the call take a code address instead of a module name, and the other
    // leaves the reference count alone, so no FreeLibrary is owed.
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExA(flags, static_cast<LPCSTR>(address), &module))
        return "";
    char buf[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, buf, MAX_PATH);
    return n > 0 && n < MAX_PATH ? canonicalPath(std::string(buf, n)) : "";
}
#else
std::string canonicalPath(const std::string& path) {
    char buf[PATH_MAX];
    // realpath fails for a path that does not exist; the input then comes back unchanged.
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string libraryOf(const void* address) {
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return "";
    // The loader may report the name as it was opened, relative or through a link, hence the
    // canonical form.
    return canonicalPath(info.dli_fname);
}
#endif

// Example: 0.f and -0.f compare equal, but their bits are 0 and 0x80000000.
uint32_t bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

uint64_t bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

} // namespace host
