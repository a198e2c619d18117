// The export loop against the host core in the test process: the host calls per
// vehicle (from the host's call journal), the files, the front end's updates in
// order, the four cancellation points, and the mends around the files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "export/OleThread.h"
#include "export/TrackFiles.h"
#include "host/HostGone.h"
#include "host/TrassantNotImpl.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/com/OleErrors.h"
#include "platform/win/FormatMessage.h"
#include "tests/export/ExportLoopFixture.h"
#include "tests/support/DispatchStub.h"
#include "tests/support/vcl/Testing.h"

namespace {

using namespace exporttest;

TEST_F(ExportLoop, EachTickedVehicleInListOrderWithItsGroupsFileName) {
    Serve();
    const TExportOutcome o = Run();
    const std::string folder = dir.File("out") + PathDelim + "plt" + PathDelim;
    const std::string ok = " -> 0x00000000";
    const std::string period = "\"01.04.2010 00:00:00\", \"02.04.2010 00:00:00\", \"GSM\", 1)";
    const std::string fixed = ", 1, \"\", \"\", 0, 0, -1, 0, 1, 1)";
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{
                  "SetGroupIndexByFileName(\"a.grp\")" + ok,
                  "SetCarIndexByDevice(1234)" + ok,
                  "StartComputing(\"a.grp\", 1234, " + period + ok,
                  "get_TripsNum()" + ok,
                  "set_TripIndex(1)" + ok,
                  "ExportTrackToFile(\"" + Journaled(folder + Plt(1234, "1")) + "\"" + fixed + ok,
                  "set_TripIndex(2)" + ok,
                  "ExportTrackToFile(\"" + Journaled(folder + Plt(1234, "2")) + "\"" + fixed + ok,
                  "SetGroupIndexByFileName(\"a.grp\")" + ok,
                  "SetCarIndexByDevice(42)" + ok,
                  "StartComputing(\"a.grp\", 42, " + period + ok,
                  "get_TripsNum()" + ok,
                  // After an empty group: the third header's entry.
                  "SetGroupIndexByFileName(\"c.grp\")" + ok,
                  "SetCarIndexByDevice(777)" + ok,
                  "StartComputing(\"c.grp\", 777, " + period + ok,
                  "get_TripsNum()" + ok,
              }));
    EXPECT_EQ(ui.Steps(), (std::vector<std::string>{
                              "show Автобусы | ПАЗ-3205 - А123ВС77 | 1 из 3",
                              "file " + Plt(1234, "1"), "file " + Plt(1234, "2"), "all 33",
                              // No data: no file, but the vehicle counts as done.
                              "show Автобусы | 00042 | 2 из 3", "all 66",
                              "show Грузовые | КамАЗ | 3 из 3", "all 100"}));
    EXPECT_EQ(o.Vehicles, 3);
    EXPECT_EQ(o.FilesWritten, 2);
    EXPECT_EQ(o.FilesFailed, 0);
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{Plt(1234, "1"), Plt(1234, "2")}));
    for (const char* trip : {"1", "2"}) {
        const hostapp::test::ReadBack back =
            hostapp::test::ReadWithGpsbabel(folder + Plt(1234, trip), true);
        EXPECT_TRUE(back.ok) << back.error;
        EXPECT_FALSE(back.times.empty());
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ExportLoop, UnsplitKmlIsOneFileNumberedZeroAndARunReplacesTheFilesOfTheLast) {
    ui.kml = true;
    ui.trips = false;
    ui.items.resize(2); // Автобусы, ПАЗ
    Serve();
    Run();
    const std::string name = "1234__2010.04.01_00-00-00__2010.04.02_00-00-00__0.kml";
    const std::string file = dir.File("out") + PathDelim + "kml" + PathDelim + name;
    EXPECT_EQ(ui.files, std::vector<std::string>{name});
    const hostapp::test::ReadBack first = hostapp::test::ReadWithGpsbabel(file, false);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.times.size(), TwoTrips().size());

    // The same export again replaces it, and leaves nothing beside it.
    WriteText(file.c_str(), "старое");
    Run();
    EXPECT_EQ(hostapp::test::ReadWithGpsbabel(file, false).times.size(), TwoTrips().size());
    EXPECT_EQ(Listing(dir.File("out") + PathDelim + "kml"), std::vector<std::string>{name});
}

} // namespace

namespace {

// A failed export never costs an earlier file of the same name: it is kept
// aside while the host writes, and put back when the host wrote nothing.
TEST_F(ExportLoop, AFailedExportKeepsTheEarlierFile) {
    ui.items.resize(2);
    ui.trips = false;
    const std::string folder = dir.File("out") + PathDelim + "plt";
    ASSERT_TRUE(std::filesystem::create_directories(testsupport::PathOf(folder)));
    WriteText(folder + PathDelim + Plt(1234, "0"), "хороший файл");
    Serve({{"ExportTrackToFile", E_FAIL, 0}});
    const TExportOutcome o = Run();
    EXPECT_EQ(o.FilesFailed, 1);
    EXPECT_EQ(hostapp::test::ReadFile(folder + PathDelim + Plt(1234, "0")), "хороший файл");
    EXPECT_EQ(Listing(folder), std::vector<std::string>{Plt(1234, "0")});
    EXPECT_EQ(ui.Steps().back(), "all 100") << "the run goes on";
}

// A stand-in host of the test's own, which serves only what it overrides.
struct OwnHost : testsupport::NoDispatch<Trassant_tlb::TrassantAutomationNotImpl> {
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch &&
            riid != Trassant_tlb::IID_ITrassantAutomation)
            return E_NOINTERFACE;
        *ppv = static_cast<Trassant_tlb::ITrassantAutomation*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; } // the test's own object

    std::atomic<ULONG> refs{1};

protected:
    ~OwnHost() = default; // a test's local object, never deleted through a pointer
};

// A host that clears the file it is asked for and then fails to write it (one
// that opens its target for writing first would): it finds the earlier file
// out of its way, and the file is back after the run.
struct ClearingHost final : OwnHost {
    std::string folder;
    std::vector<std::string> seenAtCall; // the folder when the host was asked

    HRESULT SetGroupIndexByFileName(BSTR) override { return S_OK; }
    HRESULT SetCarIndexByDevice(LONG) override { return S_OK; }
    HRESULT StartComputing(BSTR, LONG, BSTR, BSTR, BSTR, LONG) override { return S_OK; }
    HRESULT get_ComputingBusy(LONG* busy) override {
        *busy = 0;
        return S_OK;
    }
    HRESULT get_TripsNum(LONG* trips) override {
        *trips = 1;
        return S_OK;
    }
    HRESULT set_TripIndex(LONG) override { return S_OK; }
    HRESULT ExportTrackToFile(BSTR name, LONG, BSTR, BSTR, LONG, LONG, LONG, LONG, LONG,
                              LONG) override {
        seenAtCall = Listing(folder);
        std::error_code ignored;
        std::filesystem::remove(testsupport::PathOf(ToUtf8(TextFromBstr(name))), ignored);
        return E_FAIL;
    }
};

TEST_F(ExportLoop, AHostThatClearsTheFileAndFailsCostsNoEarlierFile) {
    ui.items.resize(2);
    ui.trips = false;
    const std::string folder = dir.File("out") + PathDelim + "plt";
    ASSERT_TRUE(std::filesystem::create_directories(testsupport::PathOf(folder)));
    WriteText(folder + PathDelim + Plt(1234, "0"), "хороший файл");
    ClearingHost clearing;
    clearing.folder = folder;
    host = std::make_unique<apptest::InProcessHost>(&clearing);
    client.reset(new TTrassantAutomation(nullptr));
    const TExportOutcome o = Run();
    client.reset();
    host.reset();
    EXPECT_EQ(o.FilesFailed, 1);
    EXPECT_EQ(std::count(clearing.seenAtCall.begin(), clearing.seenAtCall.end(), Plt(1234, "0")), 0)
        << testing::PrintToString(clearing.seenAtCall);
    EXPECT_EQ(hostapp::test::ReadFile(folder + PathDelim + Plt(1234, "0")), "хороший файл");
    EXPECT_EQ(Listing(folder), std::vector<std::string>{Plt(1234, "0")});
    EXPECT_EQ(clearing.refs, 1u) << "every reference the run took is given back";
}

// What a run counts of the files it asked for, and what it says of the failed
// ones, for each way the host can answer; a run that ends early keeps the
// counts of what it did before. The reason is the system's text for the
// host's status (FormatMessageA: Windows's own, the layer's table on Linux),
// its code where the system has none.
TEST_F(ExportLoop, CountsOfTheFilesAskedFor) {
    constexpr HRESULT kDiskFull = MakeHResult(0x80070070);
    const std::string folder = dir.File("out") + PathDelim + "plt" + PathDelim;
    struct Case {
        const char* name;
        std::vector<hostapp::FaultRule> faults;
        std::size_t items; // the first n items of the list
        std::function<bool(const RecordingFrontEnd&)> stop;
        bool throws;
        int written, failed;
        std::string text; // the end of run's message; the folder is put in front of the file
    } cases[] = {
        {"all written", {}, 6, nullptr, false, 2, 0, ""},
        {"one refused among several",
         {{"ExportTrackToFile", kDiskFull, 2}},
         6,
         nullptr,
         false,
         1,
         1,
         "Не удалось записать файлов: 1 из 2.\n" + Plt(1234, "2") + "\n" + SystemText(kDiskFull)},
        {"all refused",
         {{"ExportTrackToFile", E_ACCESSDENIED, 0}},
         6,
         nullptr,
         false,
         0,
         2,
         "Не удалось записать файлов: 2 из 2.\n" + Plt(1234, "1") + "\n" +
             SystemText(E_ACCESSDENIED)},
        {"a call without answer",
         {{"ExportTrackToFile", RPC_E_TIMEOUT, 1}},
         6,
         nullptr,
         false,
         1,
         1,
         "Не удалось записать файлов: 1 из 2.\n" + Plt(1234, "1") + "\n" +
             SystemText(RPC_E_TIMEOUT)},
        {"cancelled after a failure",
         {{"ExportTrackToFile", kDiskFull, 1}},
         6,
         [](auto& u) { return !u.files.empty(); },
         false,
         0,
         1,
         "Не удалось записать файлов: 1 из 1.\n" + Plt(1234, "1") + "\n" + SystemText(kDiskFull)},
        {"ended by a failed read after a failure",
         {{"ExportTrackToFile", kDiskFull, 1}, {"get_TripsNum", E_FAIL, 2}},
         6,
         nullptr,
         true,
         1,
         1,
         "Не удалось записать файлов: 1 из 2.\n" + Plt(1234, "1") + "\n" + SystemText(kDiskFull)},
        {"no trips", {}, 3, nullptr, false, 0, 0, ""},
        {"a status the system has no text for",
         {{"ExportTrackToFile", MakeHResult(0x80041234), 0}},
         2,
         nullptr,
         false,
         0,
         2,
         "Не удалось записать файлов: 2 из 2.\n" + Plt(1234, "1") + "\nКод ошибки 0x80041234"},
    };
    answer = IDYES;
    const std::vector<TExportItem> list = ui.items;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.events.clear();
        ui.files.clear();
        ui.items.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(c.items));
        if (c.items == 3) ui.items.erase(ui.items.begin() + 1); // 42 alone: no data that day
        ui.terminated = [this, &c] { return c.stop && c.stop(ui); };
        Serve(c.faults);
        TExportOutcome o;
        try {
            ExportVehicles(*client, ui, EncodeDate(2010, 4, 1), EncodeDate(2010, 4, 2),
                           static_cast<std::int32_t>(ui.items.size()), o);
            EXPECT_FALSE(c.throws);
        } catch (const EOleException&) {
            EXPECT_TRUE(c.throws);
        }
        EXPECT_EQ(o.FilesWritten, c.written);
        EXPECT_EQ(o.FilesFailed, c.failed);
        EXPECT_EQ(o.Cancelled, c.stop != nullptr);
        std::string text = c.text;
        if (!text.empty()) text.insert(text.find('\n') + 1, folder);
        EXPECT_EQ(FailedFilesText(o), text);
        client.reset();
        host.reset();
        for (const std::string& f : Listing(folder))
            std::filesystem::remove(testsupport::PathOf(folder + f));
    }
}

// A file whose call a stop cut off (the call given up, or the host gone with
// the same Ctrl+C) is not a failure: it is counted as not written because of
// the stop, and the older file of the name stays. A failure of the host's own
// during a stop stays a failure. (A host gone ends the run at that call, with
// the client's one report, which the command does not print during a stop.)
TEST_F(ExportLoop, AFileTheStopKeptFromBeingWrittenIsNoFailure) {
    constexpr HRESULT kDisconnected = MakeHResult(0x80010108);
    constexpr HRESULT kDiskFull = MakeHResult(0x80070070);
    const std::string folder = dir.File("out") + PathDelim + "plt";
    const std::string file = folder + PathDelim + Plt(1234, "0");
    const struct {
        const char* name;
        HRESULT hr;
        int stopped, failed;
    } cases[] = {
        {"the call cut off by the stop", kDisconnected, 1, 0},
        {"the host's own failure during the stop", kDiskFull, 0, 1},
    };
    ui.items.resize(2);
    ui.trips = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(std::filesystem::create_directories(testsupport::PathOf(folder)));
        WriteText(file, "прежний файл");
        std::remove(dir.File("journal.txt").c_str());
        // The stop comes while the export call is under way: it is seen once
        // the host has answered it.
        ui.terminated = [this] {
            for (const std::string& call : apptest::JournalCalls(dir.File("journal.txt")))
                if (call.rfind("ExportTrackToFile", 0) == 0) return true;
            return false;
        };
        ui.events.clear();
        Serve({{"ExportTrackToFile", c.hr, 1}});
        TExportOutcome o;
        try {
            ExportVehicles(*client, ui, EncodeDate(2010, 4, 1), EncodeDate(2010, 4, 2),
                           static_cast<std::int32_t>(ui.items.size()), o);
            EXPECT_FALSE(HostGone(c.hr));
        } catch (const EHostGone&) {
            EXPECT_TRUE(HostGone(c.hr));
        }
        client.reset();
        host.reset();
        EXPECT_EQ(o.FilesWritten, 0);
        EXPECT_EQ(o.FilesStopped, c.stopped);
        EXPECT_EQ(o.FilesFailed, c.failed);
        EXPECT_EQ(FailedFilesText(o).empty(), c.failed == 0);
        EXPECT_EQ(std::count(ui.events.begin(), ui.events.end(), "failed " + Plt(1234, "0")),
                  c.failed);
        EXPECT_EQ(hostapp::test::ReadFile(file), "прежний файл");
        EXPECT_EQ(Listing(folder), std::vector<std::string>{Plt(1234, "0")});
        std::filesystem::remove_all(testsupport::PathOf(folder));
    }
}

TEST_F(ExportLoop, AFolderThatCannotBeMadeIsSaidOnceAndTheRunEndsBeforeTheFirstVehicle) {
    WriteText(dir.File("out"), "не папка"); // the root is a file
    Serve();
    const TExportOutcome o = Run();
    EXPECT_TRUE(o.FolderFailed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Ошибка");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(boxes[0].text, "Не удалось создать папку для файлов:\n" + dir.File("out") +
                                 PathDelim + "plt\nЧасть пути не является папкой.");
    EXPECT_TRUE(ui.events.empty());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ExportLoop, WithEveryTickGoneTheOverallBarStays) {
    ui.items.resize(2);
    ui.checkedCountOverride = 0;
    Serve();
    Run();
    EXPECT_EQ(ui.Steps(),
              (std::vector<std::string>{"show Автобусы | ПАЗ-3205 - А123ВС77 | 1 из 0",
                                        "file " + Plt(1234, "1"), "file " + Plt(1234, "2")}));
}

// The loop's three cancellation points, each with what has and has not happened.
TEST_F(ExportLoop, CancellationPoints) {
    struct Case {
        const char* name;
        // Whether the run is to stop, from what the front end has seen so far.
        std::function<bool(const RecordingFrontEnd&)> stop;
        int computeMs;
        std::vector<std::string> steps;
        std::vector<std::string> files;
        std::optional<bool> polled; // ProgressBarOne was set (when it is certain)
    } cases[] = {
        {"before the first item", [](auto&) { return true; }, 0, {}, {}, false},
        {"before the next item",
         [](auto& u) { return u.events.size() && u.events.back() == "all 33"; },
         0,
         {"show Автобусы | ПАЗ-3205 - А123ВС77 | 1 из 3", "file " + Plt(1234, "1"),
          "file " + Plt(1234, "2"), "all 33"},
         {Plt(1234, "1"), Plt(1234, "2")},
         {}},
        {"while the host computes",
         [](auto& u) { return !u.events.empty(); },
         1500,
         {"show Автобусы | ПАЗ-3205 - А123ВС77 | 1 из 3"},
         {},
         false},
        {"before the next trip",
         [](auto& u) { return !u.files.empty(); },
         0,
         {"show Автобусы | ПАЗ-3205 - А123ВС77 | 1 из 3", "file " + Plt(1234, "1")},
         {Plt(1234, "1")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.events.clear();
        ui.files.clear();
        ui.terminated = [this, &c] { return c.stop(ui); };
        std::remove(dir.File("journal.txt").c_str());
        Serve({}, c.computeMs);
        const TExportOutcome o = Run();
        EXPECT_TRUE(o.Cancelled);
        EXPECT_EQ(ui.Steps(), c.steps);
        const std::string folder = dir.File("out") + PathDelim + "plt";
        EXPECT_EQ(Listing(folder), c.files) << "the folder is made even when nothing is written";
        bool polled = false;
        for (const std::string& e : ui.events)
            polled |= e.rfind("one ", 0) == 0;
        if (c.polled) {
            EXPECT_EQ(polled, *c.polled);
        }
        for (const std::string& f : c.files)
            std::filesystem::remove(testsupport::PathOf(folder + PathDelim + f));
        client.reset();
        host.reset();
    }
}

// A host read that fails and is answered Yes ends the run with the report's exception.
TEST_F(ExportLoop, AFailedReadAnsweredYesEndsTheRun) {
    answer = IDYES;
    Serve({{"get_TripsNum", E_FAIL, 1}});
    EXPECT_THROW(Run(), EOleException);
    EXPECT_EQ(ui.Steps(), std::vector<std::string>{"show Автобусы | ПАЗ-3205 - А123ВС77 | 1 из 3"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("get_TripsNum"), std::string::npos);
}

// A host that goes in the middle of a run: it serves (each vehicle two trips,
// each file written at once) until a given call, and from that call on it
// answers every call as a host that is gone does.
struct DyingHost final : OwnHost {
    std::string diesAt; // "get_ComputingBusy" or "ExportTrackToFile"
    int diesAtCall = 0; // that entry's n-th call, from 1
    HRESULT goneWith = RPC_E_DISCONNECTED;
    int calls = 0;
    bool gone = false;

    // False once the host is gone, or when this call is the one it goes at.
    bool Serves(const char* entry) {
        if (!gone && entry == diesAt && ++calls == diesAtCall) gone = true;
        return !gone;
    }
    HRESULT SetGroupIndexByFileName(BSTR) override { return Serves("") ? S_OK : goneWith; }
    HRESULT SetCarIndexByDevice(LONG) override { return Serves("") ? S_OK : goneWith; }
    HRESULT StartComputing(BSTR, LONG, BSTR, BSTR, BSTR, LONG) override {
        return Serves("") ? S_OK : goneWith;
    }
    HRESULT get_ComputingBusy(LONG* busy) override {
        *busy = 0;
        return Serves("get_ComputingBusy") ? S_OK : goneWith;
    }
    HRESULT get_TripsNum(LONG* trips) override {
        *trips = 2;
        return Serves("") ? S_OK : goneWith;
    }
    HRESULT set_TripIndex(LONG) override { return Serves("") ? S_OK : goneWith; }
    HRESULT ExportTrackToFile(BSTR name, LONG, BSTR, BSTR, LONG, LONG, LONG, LONG, LONG,
                              LONG) override {
        if (!Serves("ExportTrackToFile")) return goneWith;
        WriteText(ToUtf8(TextFromBstr(name)), "трек");
        return S_OK;
    }
};

// A host that goes in the middle of a run is asked about once: answered Yes
// the run ends there, answered No the next call that finds it gone ends it
// without a second box. Either way the counts are those of the files on disk,
// and a file the host was writing when it went costs no older file of its name.
TEST_F(ExportLoop, AHostThatGoesInMidRunIsAskedAboutOnceAndTheCountsAreTheDisks) {
    const std::string folder = dir.File("out") + PathDelim + "plt";
    struct Case {
        const char* name;
        const char* diesAt;
        int diesAtCall;
        HRESULT goneWith;
        int answer;
        const char* reportQuotes;
        int vehicles, written, stopped;
    } cases[] = {
        {"computing the second vehicle, Yes", "get_ComputingBusy", 2, RPC_E_DISCONNECTED, IDYES,
         "get_ComputingBusy", 2, 2, 0},
        {"computing the second vehicle, No", "get_ComputingBusy", 2, RPC_E_SERVER_UNAVAILABLE,
         IDNO, "get_ComputingBusy", 2, 2, 0},
        {"writing the second vehicle's second file, Yes", "ExportTrackToFile", 4,
         RPC_E_CALL_FAILED, IDYES, "ExportTrackToFile", 2, 3, 1},
        {"writing the second vehicle's second file, No", "ExportTrackToFile", 4,
         MakeHResult(0x800401FD), IDNO, "ExportTrackToFile", 2, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        answer = c.answer;
        ui.events.clear();
        ui.files.clear();
        std::filesystem::remove_all(testsupport::PathOf(folder));
        ASSERT_TRUE(std::filesystem::create_directories(testsupport::PathOf(folder)));
        // An older file of the name the host goes while writing.
        WriteText(folder + PathDelim + Plt(42, "2"), "прежний файл");
        DyingHost dying;
        dying.diesAt = c.diesAt;
        dying.diesAtCall = c.diesAtCall;
        dying.goneWith = c.goneWith;
        host = std::make_unique<apptest::InProcessHost>(&dying);
        client.reset(new TTrassantAutomation(nullptr));
        TExportOutcome o;
        try {
            ExportVehicles(*client, ui, EncodeDate(2010, 4, 1), EncodeDate(2010, 4, 2),
                           static_cast<std::int32_t>(ui.items.size()), o);
            ADD_FAILURE() << "the run went on to its end";
        } catch (const EHostGone& e) {
            EXPECT_EQ(c.answer, IDNO) << "raised without a box after Yes";
            EXPECT_EQ(e.ErrorCode(), c.goneWith);
        } catch (const EOleException& e) {
            EXPECT_EQ(c.answer, IDYES);
            EXPECT_EQ(e.ErrorCode(), c.goneWith);
        }
        client.reset();
        host.reset();
        ASSERT_EQ(boxes.size(), 1u) << "asked once";
        EXPECT_EQ(boxes[0].caption, "HRCHECK: ");
        EXPECT_NE(boxes[0].text.find(c.reportQuotes), std::string::npos) << boxes[0].text;
        EXPECT_EQ(o.Vehicles, c.vehicles);
        EXPECT_EQ(o.FilesWritten, c.written);
        EXPECT_EQ(o.FilesStopped, c.stopped);
        EXPECT_EQ(o.FilesFailed, 0) << "a host gone is no failure of a file";
        // What is on disk is what was counted, and the older file is whole.
        std::vector<std::string> expected{Plt(1234, "1"), Plt(1234, "2"), Plt(42, "2")};
        if (c.written == 3) expected.insert(expected.begin() + 2, Plt(42, "1"));
        EXPECT_EQ(Listing(folder), expected);
        EXPECT_EQ(hostapp::test::ReadFile(folder + PathDelim + Plt(42, "2")), "прежний файл");
        EXPECT_NE(ui.Steps().back().rfind("all ", 0), 0u)
            << "the overall bar advanced for the vehicle the host went in";
    }
}

// A host still there that fails a read of each vehicle, answered No each time:
// a report per failed read, and the run goes on to its end.
TEST_F(ExportLoop, AHostStillThereIsAskedAtEachFailedRead) {
    answer = IDNO;
    Serve({{"get_TripsNum", E_FAIL, 0}});
    const TExportOutcome o = Run();
    EXPECT_EQ(o.Vehicles, 3);
    EXPECT_EQ(boxes.size(), 3u);
    for (const MessageBoxRequest& b : boxes)
        EXPECT_NE(b.text.find("get_TripsNum"), std::string::npos) << b.text;
}

// The worker's frame: its own apartment and client, WaitForInitializing first,
// then the first cancellation point; on every way out the client is freed and
// OnTerminate runs once on the main thread.
struct ThreadFrontEnd : RecordingFrontEnd {
    TThread* thread = nullptr;
    bool Terminated() override { return thread->Terminated(); }
};

bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end) {
        vcltest::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

TEST_F(ExportLoop, TheWorkersFrame) {
    struct Case {
        const char* name;
        bool cancelFirst;
        std::vector<hostapp::FaultRule> faults;
        int files;
        bool settingsRead;
    } cases[] = {
        {"to the end", false, {}, 2, true},
        {"cancelled while the host initialises", true, {}, 0, false},
        {"a failed read answered Yes", false, {{"get_TripsNum", E_FAIL, 1}}, 0, true},
    };
    answer = IDYES;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(dir.File("journal.txt").c_str());
        host = std::make_unique<apptest::InProcessHost>(dir.File("fleet.sqlite"),
                                                        dir.File("journal.txt"), c.faults);
        auto* thread = new TOleThread(true);
        auto frontEnd = std::make_unique<ThreadFrontEnd>();
        frontEnd->items = ui.items;
        const std::string root = dir.File(std::string("run-") + std::to_string(&c - cases));
        frontEnd->root = root;
        frontEnd->thread = thread;
        ThreadFrontEnd* seen = frontEnd.get(); // gone with the thread
        thread->FrontEnd = std::move(frontEnd);
        int terminations = 0;
        bool clientFreed = false;
        std::vector<std::string> events;
        thread->OnTerminate = [&](TObject* sender) {
            ++terminations;
            auto* t = static_cast<TOleThread*>(sender);
            clientFreed = t->Automation == nullptr;
            events = seen->events;
        };
        thread->FreeOnTerminate = true;
        if (c.cancelFirst) thread->Terminate();
        thread->Resume();
        ASSERT_TRUE(PumpUntil([&] { return terminations > 0; }));
        vcltest::ProcessEvents();
        EXPECT_EQ(terminations, 1);
        EXPECT_TRUE(clientFreed);
        const std::vector<std::string> calls = apptest::JournalCalls(dir.File("journal.txt"));
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "WaitForInitializing() -> 0x00000000");
        EXPECT_EQ(!events.empty() && events.front() == "settings", c.settingsRead);
        EXPECT_EQ(static_cast<int>(Listing(root + PathDelim + "plt").size()), c.files)
            << testing::PrintToString(events);
        if (c.cancelFirst) {
            EXPECT_EQ(calls.size(), 1u);
            EXPECT_FALSE(DirectoryExists(root)) << "no folder is made";
        }
        host.reset();
    }
}

} // namespace
