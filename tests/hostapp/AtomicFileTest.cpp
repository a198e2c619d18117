// A file is there whole or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "hostapp/AtomicFile.h"
#include "hostapp/TrackWriters.h"
#include "platform/com/HResult.h"
#include "tests/hostapp/HostTestSupport.h"

namespace hostapp {
namespace {

using test::TempDir;

constexpr UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC

// No partial file, and no temporary one, whatever fails.
TEST(AtomicWrite, AFailureLeavesNoFile) {
    TempDir dir;
    const std::string plain = dir.File("plain.txt");
    ASSERT_EQ(WriteFileAtomically(plain, "x"), S_OK);
    // A folder that is a regular file (root may write anywhere else).
    EXPECT_EQ(WriteFileAtomically(plain + "/t.plt", "data"), MakeHResult(0x80070003));
    // A folder that does not exist.
    EXPECT_EQ(WriteFileAtomically(dir.File("none/t.plt"), "data"), MakeHResult(0x80070003));
    // The target is a folder: the temporary file is written, then cannot take its name.
    ASSERT_EQ(::mkdir(dir.File("sub.plt").c_str(), 0755), 0);
    EXPECT_TRUE(FAILED(WriteFileAtomically(dir.File("sub.plt"), "data")));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"plain.txt", "sub.plt"}));
    EXPECT_EQ(test::ReadFile(plain), "x");
}

// Names planted beside the target - under the names a host of this pid would
// have used one after another - neither fail the write nor are written through.
TEST(AtomicWrite, PlantedTemporaryNamesAreNeitherUsedNorHarmful) {
    TempDir dir;
    std::vector<std::string> planted;
    for (int n = 0; n < 2000; ++n) {
        const std::string name =
            ".trassant-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
        std::fclose(std::fopen(dir.File(name).c_str(), "w"));
        planted.push_back(name);
    }
    const std::string path = dir.File("t.plt");
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(WriteFileAtomically(path, "track " + std::to_string(i)), S_OK) << i;
    EXPECT_EQ(test::ReadFile(path), "track 19");
    planted.push_back("t.plt");
    std::sort(planted.begin(), planted.end());
    EXPECT_EQ(dir.Names(), planted);
    for (const std::string& name : planted)
        if (name != "t.plt") {
            EXPECT_EQ(test::ReadFile(dir.File(name)), "") << name;
        }
}

// A write given up (its client left, the host was told to stop twice) stops
// making text, removes its temporary and leaves the older file of the name.
TEST(AtomicWrite, AWriteGivenUpLeavesTheOlderFileAndNoTemporary) {
    TempDir dir;
    const std::string path = dir.File("t.kml");
    ASSERT_EQ(WriteFileAtomically(path, "older"), S_OK);
    std::atomic<bool> abandon{false};
    {
        AtomicFile f(path, &abandon);
        f.Append(std::string(1 << 20, 'a'));
        EXPECT_FALSE(f.Stopped());
        EXPECT_EQ(dir.Names().size(), 2u); // the target and the temporary
        abandon = true;
        EXPECT_TRUE(f.Stopped());
        f.Append("more");
        EXPECT_EQ(f.Commit(), E_ABORT);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.kml"});
    }
    EXPECT_EQ(WriteTrackFile(path, TrackFormat::Kml, {"x"}, nullptr, 0, &abandon), E_ABORT);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.kml"});
    EXPECT_EQ(test::ReadFile(path), "older");

    // Given up at the last look before the rename: the look answers no (the
    // client gave the call up), or whoever gives writes up catches up then (a
    // host resumed after a pause, its client gone meanwhile).
    const struct {
        const char* name;
        bool answer, giveUp;
        HRESULT hr;
    } looks[] = {
        {"the look answers no", false, false, E_ABORT},
        {"the look gives the write up", true, true, E_ABORT},
        {"the look lets it be", true, false, S_OK},
    };
    for (const auto& l : looks) {
        SCOPED_TRACE(l.name);
        abandon = false;
        int asked = 0;
        const auto look = [&] {
            ++asked;
            EXPECT_EQ(dir.Names().size(), 2u) << "asked before the temporary is renamed";
            if (l.giveUp) abandon = true;
            return l.answer;
        };
        EXPECT_EQ(WriteTrackFile(path, TrackFormat::Kml, {"x"}, nullptr, 0, &abandon, look), l.hr);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.kml"});
        EXPECT_EQ(test::ReadFile(path) == "older", l.hr == E_ABORT);
    }

    // A sink that takes nothing more: the writers stop making text at the
    // next piece instead of formatting the rest of a long track for nothing.
    struct Refusing final : TextSink {
        void Append(std::string_view) override { ++pieces; }
        bool Stopped() const override { return pieces > 0; }
        int pieces = 0;
    };
    const auto pts = test::LongTrack(kDay, 200000, 1);
    Refusing plt, kml;
    WritePlt(plt, {"x"}, pts.data(), pts.size());
    WriteKml(kml, {"x"}, pts.data(), pts.size());
    EXPECT_EQ(plt.pieces, 1);
    EXPECT_EQ(kml.pieces, 1);
}

TEST(AtomicWrite, ReplacesAnEarlierFileWhole) {
    TempDir dir;
    const std::string path = dir.File("t.kml");
    ASSERT_EQ(WriteFileAtomically(path, std::string(100000, 'a')), S_OK);
    ASSERT_EQ(WriteFileAtomically(path, "short"), S_OK);
    EXPECT_EQ(test::ReadFile(path), "short");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.kml"});
}

} // namespace
} // namespace hostapp
