// The libraries' face to the server, on both built libraries loaded with dlopen: the
// three entry points, the one registration that load makes, what the dynamic symbol table
// exports and which libraries the loader must find.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Host.h"

namespace {

using host::FakeTable;
using host::InRate;
using host::Plugin;
using host::TestUnit;
using host::UnitConfig;

struct Library {
    const char* name;
    const std::string& (*path)();
    const host::Registered& (*registered)();
    int serverType;
};

const Library kLibraries[] = {
    { "scsynth", &Plugin::scsynthPath, &host::zelvor, 0 },
    { "supernova", &Plugin::supernovaPath, &host::zelvorSupernova, 1 },
};

void PrintTo(const Library& lib, std::ostream* os) { *os << lib.name; }

std::string realPath(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

// The library that holds the code at `address`.
std::string libraryOf(const void* address) {
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return "";
    return realPath(info.dli_fname);
}

// Runs a command, returning its standard output; fails the test if it does not exit 0.
std::string run(const std::string& command) {
    std::string output;
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0)
        output.append(buf, got);
    EXPECT_EQ(pclose(p), 0) << command;
    return output;
}

class Entry : public ::testing::TestWithParam<Library> {
protected:
    const Library& lib() const { return GetParam(); }
};

TEST_P(Entry, ApiVersionIsThree) {
    Plugin p(lib().path());
    EXPECT_EQ(p.apiVersion(), 3);
    EXPECT_EQ(p.apiVersion(), sc_api_version);
}

TEST_P(Entry, ServerTypeNamesTheServer) {
    Plugin p(lib().path());
    EXPECT_EQ(p.serverType(), lib().serverType);
    EXPECT_EQ(p.serverType(), lib().serverType == 0 ? sc_server_scsynth : sc_server_supernova);
}

TEST_P(Entry, LoadRegistersTheUnitOnce) {
    Plugin p(lib().path());
    FakeTable table;
    p.load(table.table());
    ASSERT_EQ(table.calls.size(), 1u);
    const host::DefineCall& call = table.calls[0];
    EXPECT_EQ(call.name, "Zelvor");
    EXPECT_EQ(call.size, sizeof(Zelvor));
    ASSERT_NE(call.ctor, nullptr);
    EXPECT_EQ(libraryOf(reinterpret_cast<const void*>(call.ctor)), realPath(lib().path()))
        << "the constructor is the library's own";
    EXPECT_EQ(call.dtor, nullptr);
    EXPECT_EQ(call.flags, 0u);

    // a second load (another table) registers once again, and only once
    FakeTable again;
    p.load(again.table());
    EXPECT_EQ(again.calls.size(), 1u);
    EXPECT_EQ(table.calls.size(), 1u);
}

TEST_P(Entry, LoadReturnsWhenTheDefinitionFails) {
    Plugin p(lib().path());
    FakeTable refusing(false);
    p.load(refusing.table());
    EXPECT_EQ(refusing.calls.size(), 1u);
    // still usable afterwards: api_version and server_type touch nothing load set
    EXPECT_EQ(p.apiVersion(), 3);
    EXPECT_EQ(p.serverType(), lib().serverType);
}

// The registered constructor builds a working unit and installs the library's own
// calculation function.
TEST_P(Entry, RegisteredConstructorMakesAUnit) {
    UnitConfig config;
    TestUnit u(config, lib().registered());
    u.set(0, 440.f);
    u.set(1, 0.5f);
    u.set(2, 0.f);
    u.set(4, 10.f);
    u.construct();
    ASSERT_NE(u.unit()->mCalcFunc, nullptr);
    EXPECT_EQ(libraryOf(reinterpret_cast<const void*>(u.unit()->mCalcFunc)), realPath(lib().path()));
    EXPECT_EQ(u.constructorOutput(), 1.f);
    u.run(64);
    EXPECT_TRUE(u.guardsIntact());
    EXPECT_GT(u.state()->phase, 0.0);
}

INSTANTIATE_TEST_SUITE_P(BothLibraries, Entry, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<Library>& info) { return std::string(info.param.name); });

// The two builds differ in name and server type only: the same inputs give the same bits.
TEST(BothLibraries, ComputeTheSame) {
    UnitConfig config;
    config.rates[0] = InRate::Audio;
    config.rates[2] = InRate::Audio;
    TestUnit a(config, host::zelvor());
    TestUnit b(config, host::zelvorSupernova());
    for (TestUnit* u : { &a, &b }) {
        for (int i = 0; i < 512; ++i) {
            u->in(0)[i] = static_cast<float>(300.0 * std::sin(i * 0.01) + 50.0 * std::cos(i * 0.003));
            u->in(2)[i] = static_cast<float>(0.9 * std::sin(i * 0.02));
        }
        u->set(1, 0.4f);
        u->set(4, 7.5f);
        u->construct();
    }
    EXPECT_EQ(host::bits(a.constructorOutput()), host::bits(b.constructorOutput()));
    for (int block = 0; block < 4; ++block) {
        a.run(512);
        b.run(512);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(host::bits(a.out()[i]), host::bits(b.out()[i])) << "block " << block << " sample " << i;
    }
    EXPECT_EQ(a.state()->phase, b.state()->phase);
    EXPECT_EQ(a.state()->sweep, b.state()->sweep);
}

// The dynamic symbol table holds the three entry points and nothing else of ours, and the
// loader needs nothing but the C runtime and its math library.
TEST(Linkage, ExportsOnlyTheEntryPoints) {
    for (const Library& lib : kLibraries) {
        SCOPED_TRACE(lib.name);
        const std::string out = run("nm -D --defined-only '" + lib.path() + "'");
        std::set<std::string> names;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::vector<std::string> f;
            std::string w;
            while (fields >> w)
                f.push_back(w);
            if (f.size() >= 2)
                names.insert(f.back());
        }
        EXPECT_EQ(names, (std::set<std::string> { "api_version", "load", "server_type" })) << out;
    }
}

TEST(Linkage, NeedsOnlyLibcAndLibm) {
    for (const Library& lib : kLibraries) {
        SCOPED_TRACE(lib.name);
        const std::string out = run("readelf -d '" + lib.path() + "'");
        ASSERT_NE(out.find("Dynamic section"), std::string::npos) << out;
        std::istringstream lines(out);
        std::string line;
        int needed = 0;
        while (std::getline(lines, line)) {
            if (line.find("(NEEDED)") == std::string::npos)
                continue;
            const size_t open = line.find('['), close = line.find(']');
            ASSERT_NE(open, std::string::npos) << line;
            const std::string name = line.substr(open + 1, close - open - 1);
            EXPECT_TRUE(name == "libc.so.6" || name == "libm.so.6") << "needs " << name;
            ++needed;
        }
        EXPECT_GE(needed, 1) << "cos and log come from libm";
        EXPECT_EQ(out.find("libstdc++"), std::string::npos);
        EXPECT_EQ(out.find("libgcc_s"), std::string::npos);
    }
}

} // namespace
