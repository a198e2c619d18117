// The temporaries a host leaves when it is killed in the middle of a file: a
// later host tells their makers dead by the names, and removes them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "hostapp/AtomicFile.h"
#include "hostapp/TemporaryMakers.h"
#include "platform/com/HResult.h"
#include "tests/hostapp/HostTestSupport.h"

namespace hostapp {
namespace {

using test::TempDir;

// A temporary's name says who made it, so a later host can tell that its
// maker is dead.
TEST(Temporaries, TheNameSaysWhoMadeIt) {
    const auto self = ThisProcessAsMaker();
    ASSERT_TRUE(self.has_value()) << "no /proc here";
    EXPECT_EQ(self->pid, ::getpid());
    const std::string name = TemporaryFileName(*self, 0x0123456789abcdefull);
    EXPECT_EQ(name.rfind(".trassant-", 0), 0u);
    const auto back = MakerOfTemporary(name);
    ASSERT_TRUE(back.has_value()) << name;
    EXPECT_EQ(back->machine, self->machine);
    EXPECT_EQ(back->boot, self->boot);
    EXPECT_EQ(back->pidNamespace, self->pidNamespace);
    EXPECT_EQ(back->pid, self->pid);
    EXPECT_EQ(back->started, self->started);
    EXPECT_FALSE(MakerIsDead(*back, *self));
    for (const char* other :
         {".trassant-0123456789abcdef.tmp", ".trassant-notes.tmp", "t.plt", ".trassant-.tmp",
          ".trassant-1-2-3-4-5-6.tmp", ".trassant-0000000g-0000000000000001-1-1-1-0000000000000001.tmp"})
        EXPECT_FALSE(MakerOfTemporary(other).has_value()) << other;
}

TEST(Temporaries, ThoseOfDeadHostsAreRemovedTheOthersStay) {
    TempDir dir;
    const auto self = ThisProcessAsMaker();
    ASSERT_TRUE(self.has_value()) << "no /proc here";
    // A host killed in the middle of a write: its temporary stays behind.
    const pid_t killed = ::fork();
    if (killed == 0) {
        AtomicFile f(dir.File("t.plt"));
        f.Append("half a track");
        std::_Exit(0); // no destructor, no clean-up: as kill -9 leaves it
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_EQ(dir.Names().size(), 1u);
    const std::string killedName = dir.Names()[0];
    ASSERT_EQ(MakerOfTemporary(killedName).value_or(TemporaryMaker{}).pid, killed);

    auto plant = [&](TemporaryMaker m) {
        const std::string name = TemporaryFileName(m, 42);
        std::fclose(std::fopen(dir.File(name).c_str(), "w"));
        return name;
    };
    TemporaryMaker reused = *self; // this pid, but a process started later
    reused.started += 1;
    TemporaryMaker earlierBoot = *self;
    earlierBoot.boot ^= 1;
    TemporaryMaker otherMachine = *self;
    otherMachine.machine ^= 1;
    otherMachine.pid = killed;
    TemporaryMaker otherNamespace = *self;
    otherNamespace.pidNamespace ^= 1;
    otherNamespace.pid = killed;
    plant(reused);
    plant(earlierBoot);
    std::vector<std::string> stay = {plant(*self), plant(otherMachine), plant(otherNamespace),
                                     ".trassant-0123456789abcdef.tmp", "t.plt"};
    for (const auto& name : {stay[3], stay[4]})
        std::fclose(std::fopen(dir.File(name).c_str(), "w"));
    std::sort(stay.begin(), stay.end());

    EXPECT_EQ(RemoveDeadTemporaries(dir.Path()), 3u);
    EXPECT_EQ(dir.Names(), stay);
    // An export into the folder looks for them too.
    const pid_t again = ::fork();
    if (again == 0) {
        AtomicFile f(dir.File("u.plt"));
        f.Append("half a track");
        std::_Exit(0);
    }
    ASSERT_EQ(::waitpid(again, &status, 0), again);
    EXPECT_EQ(dir.Names().size(), stay.size() + 1);
    ASSERT_EQ(WriteFileAtomically(dir.File("t.plt"), "whole"), S_OK);
    EXPECT_EQ(dir.Names(), stay);
}

} // namespace
} // namespace hostapp
