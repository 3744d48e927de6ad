// The libraries' face to the server, on both built libraries loaded with the system's
// loader: the three entry points and the one registration that load makes. (What the
// files export and which libraries they need: tests/linkage.)
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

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
    EXPECT_EQ(host::libraryOf(reinterpret_cast<const void*>(call.ctor)), host::canonicalPath(lib().path()))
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
    EXPECT_EQ(host::libraryOf(reinterpret_cast<const void*>(u.unit()->mCalcFunc)), host::canonicalPath(lib().path()));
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

} // namespace
