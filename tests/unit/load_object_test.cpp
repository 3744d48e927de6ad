// What the built libraries hide: the process-wide table pointer that load keeps, and the
// identity of the registered constructor. The plug-in's sources are compiled into this
// test directly (as the scsynth build, without SUPERNOVA) so that both can be seen.
#include <gtest/gtest.h>

#include "Host.h"

#include "Load.cpp"
#include "Ctor.cpp"
#include "Next.cpp"
#include "NextAvx2.cpp" // without the AVX2 flags: no second copy
#include "GlideCosines.cpp"

namespace {

TEST(LoadObject, KeepsTheTableAndRegistersTheConstructor) {
    interfaceTable = nullptr;
    host::FakeTable table;
    load(table.table());
    EXPECT_EQ(interfaceTable, table.table());
    ASSERT_EQ(table.calls.size(), 1u);
    EXPECT_EQ(table.calls[0].name, "Zelvor");
    EXPECT_EQ(table.calls[0].size, sizeof(Zelvor));
    EXPECT_EQ(table.calls[0].ctor, reinterpret_cast<UnitCtorFunc>(&Zelvor_Ctor));
    EXPECT_EQ(table.calls[0].dtor, nullptr);
    EXPECT_EQ(table.calls[0].flags, 0u);
}

TEST(LoadObject, KeepsTheTableWhenTheDefinitionFails) {
    interfaceTable = nullptr;
    host::FakeTable refusing(false);
    load(refusing.table());
    EXPECT_EQ(interfaceTable, refusing.table());
    EXPECT_EQ(refusing.calls.size(), 1u);
}

TEST(LoadObject, EntryPoints) {
    EXPECT_EQ(api_version(), 3);
    EXPECT_EQ(server_type(), 0);
}

// The constructor installs Zelvor_next itself.
TEST(LoadObject, ConstructorInstallsTheCalculationFunction) {
    host::UnitConfig config;
    host::TestUnit u(config, host::Registered { sizeof(Zelvor), reinterpret_cast<UnitCtorFunc>(&Zelvor_Ctor) });
    u.set(0, 440.f);
    u.set(4, 10.f);
    u.construct();
    EXPECT_EQ(u.unit()->mCalcFunc, reinterpret_cast<UnitCalcFunc>(&Zelvor_next));
}

} // namespace
