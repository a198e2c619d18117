// The temporaries a host leaves when it is ended in the middle of a file
// (TerminateProcess, a crash, the task manager): a later host removes those
// of makers that are surely gone, on this machine, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include "hostapp/AtomicFile.h"
#include "hostapp/TemporaryMakers.h"
#include "tests/hostapp/HostFixtures.h"
#include "tests/hostapp/HostTestSupport.h"
#include "tests/hostapp/windows/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace hostapp {
namespace {

using testsupport::TempFolder;

bool MakeFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    return f && std::fclose(f) == 0;
}

TEST(WindowsTemporaries, ThisProcessIsAMakerThatCanBeTold) {
    const auto self = ThisProcessAsMaker();
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(self->pid, static_cast<std::int64_t>(GetCurrentProcessId()));
    EXPECT_NE(self->started, 0u);
    // The fields Windows has no use for are 0: Linux hosts never judge such a
    // maker, whatever the machine's digest.
    EXPECT_EQ(self->boot, 0u);
    EXPECT_EQ(self->pidNamespace, 0u);
    const auto back = MakerOfTemporary(TemporaryFileName(*self, 0x0123456789abcdefull));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->started, self->started);
    EXPECT_FALSE(MakerIsDead(*back, *self));
}

TEST(WindowsTemporaries, ThoseOfDeadMakersGoTheOthersStay) {
    const auto self = ThisProcessAsMaker();
    ASSERT_TRUE(self.has_value());
    // A maker gone for good, and one that has ended while a handle still
    // holds its process object (its id is not free yet).
    test::ChildProcess gone(false), held(false), live(true);
    ASSERT_TRUE(gone.Started() && held.Started() && live.Started());
    gone.WaitForEnd();
    gone.LetGo();
    held.WaitForEnd();
    const auto maker = [&](DWORD pid, std::uint64_t started) {
        TemporaryMaker m = *self;
        m.pid = pid;
        m.started = started;
        return m;
    };
    TemporaryMaker otherMachine = maker(gone.Id(), gone.Created());
    otherMachine.machine ^= 1;
    TemporaryMaker linuxHost = maker(gone.Id(), gone.Created()); // a digest alike by chance
    linuxHost.boot = 0x5eed;
    linuxHost.pidNamespace = 4026531836;

    enum Kind { File, Folder };
    struct Case {
        const char* what;
        std::string name;
        Kind kind;
        bool stays;
    };
    const Case cases[] = {
        {"an ended process's", TemporaryFileName(maker(gone.Id(), gone.Created()), 1), File, false},
        {"an ended process's, still held open",
         TemporaryFileName(maker(held.Id(), held.Created()), 2), File, false},
        {"this process's own", TemporaryFileName(*self, 3), File, true},
        {"a process's at work", TemporaryFileName(maker(live.Id(), live.Created()), 4), File, true},
        {"this id's, made by an earlier process of it",
         TemporaryFileName(maker(self->pid, self->started - 10000000), 5), File, false},
        {"another id's, made by a later process of it",
         TemporaryFileName(maker(live.Id(), live.Created() + 1), 6), File, false},
        {"another machine's", TemporaryFileName(otherMachine, 7), File, true},
        {"a Linux host's", TemporaryFileName(linuxHost, 8), File, true},
        {"a folder of a dead maker's name", TemporaryFileName(maker(gone.Id(), gone.Created()), 9),
         Folder, true},
        {"a name that only looks like one", ".trassant-0123456789abcdef.tmp", File, true},
        {"a dead maker's name, another ending",
         TemporaryFileName(maker(gone.Id(), gone.Created()), 10) + ".bak", File, true},
        {"a track", "t.plt", File, true},
    };
    TempFolder folder("temporaries");
    std::vector<std::string> stay;
    std::size_t dead = 0;
    for (const Case& c : cases) {
        const std::string path = folder.Utf8() + "\\" + c.name;
        ASSERT_TRUE(c.kind == File ? MakeFile(path) : CreateDirectoryA(path.c_str(), nullptr))
            << c.what;
        if (c.stays)
            stay.push_back(c.name);
        else
            ++dead;
    }
    std::sort(stay.begin(), stay.end());

    EXPECT_EQ(RemoveDeadTemporaries(folder.Utf8()), dead);
    const std::vector<std::string> left = hostapp::test::TempDirNames(folder.Utf8());
    for (const Case& c : cases) {
        const bool there = std::find(left.begin(), left.end(), c.name) != left.end();
        EXPECT_EQ(there, c.stays) << c.what << ": " << c.name;
    }
    EXPECT_EQ(left, stay);
}

// The first file a host writes into a folder looks for them there: a folder
// named by its full path, the way the host's clients name it.
TEST(WindowsTemporaries, AnExportIntoTheFolderRemovesADeadMakersTemporary) {
    const auto self = ThisProcessAsMaker();
    ASSERT_TRUE(self.has_value());
    test::ChildProcess gone(false);
    ASSERT_TRUE(gone.Started());
    gone.WaitForEnd();
    gone.LetGo();
    TemporaryMaker dead = *self;
    dead.pid = gone.Id();
    dead.started = gone.Created();

    TempFolder folder("export");
    const std::string leftover = TemporaryFileName(dead, 42);
    ASSERT_TRUE(MakeFile(folder.Utf8() + "\\" + leftover));
    ASSERT_EQ(hostapp::test::TempDirNames(folder.Utf8()), std::vector<std::string>{leftover});
    EXPECT_EQ(WriteFileAtomically(folder.Utf8() + "\\трек.plt", "точки\n"), S_OK);
    EXPECT_EQ(hostapp::test::TempDirNames(folder.Utf8()), std::vector<std::string>{"трек.plt"});
    EXPECT_EQ(test::ReadFile(folder.Utf8() + "\\трек.plt"), "точки\n");
}

} // namespace
} // namespace hostapp
