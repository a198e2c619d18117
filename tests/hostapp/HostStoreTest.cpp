// The host's store as the automation object opens it: a store that cannot be
// opened fails every call, never a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "hostapp/HostStore.h"
#include "hostapp/TrassantHost.h"
#include "platform/com/HResult.h"
#include "tests/hostapp/HostTestSupport.h"

namespace hostapp {
namespace {

using test::TempDir;

TEST(HostStore, AStoreThatCannotBeOpenedFailsEveryCallOfIt) {
    TempDir dir;
    EXPECT_THROW(OpenHostStore(dir.File("missing.sqlite"), {2010, 4, 1}), StoreError);
    const std::string notAStore = dir.File("junk.sqlite");
    {
        FILE* f = std::fopen(notAStore.c_str(), "w");
        std::fputs("junk", f);
        std::fclose(f);
    }
    TTrassantHost* h =
        TTrassantHost::Create([notAStore] { return std::make_unique<FleetStore>(notAStore); });
    EXPECT_EQ(h->WaitForInitializing(), E_FAIL);
    LONG n = 0;
    EXPECT_EQ(h->get_GroupsNum(&n), E_FAIL);
    EXPECT_FALSE(h->InitError().empty());
    h->Release();
}

} // namespace
} // namespace hostapp
