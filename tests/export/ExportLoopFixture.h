// The export loop against the host core in the test process: the host's call
// journal, a front end that records what the loop tells it, the small store.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/ExportFrontEnd.h"
#include "export/ExportLoop.h"
#include "host/Trassant_ocx.h"
#include "hostapp/FleetStore.h"
#include "platform/com/Apartment.h"
#include "platform/win/Files.h"
#include "tests/hostapp/HostTestSupport.h"
#include "tests/support/AnsweredBoxes.h"
#include "tests/support/InProcessHost.h"
#include "tests/support/SystemText.h"
#include "tests/support/TempFolder.h"

namespace exporttest {

using hostapp::test::TempDir;
using Trassant_tlb::TTrassantAutomation;

inline constexpr hostapp::UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC

// 08:00-08:30 driving, 08:30-09:00 standing, 09:00-09:30 driving: two trips.
inline std::vector<hostapp::Position> TwoTrips() {
    return hostapp::test::TwoTrips(kDay);
}

// A front end that records what the loop tells it; its list mirrors the small
// store: "Автобусы" (1234 with two trips, 42 without data), "Пустая", "Грузовые" (777).
struct RecordingFrontEnd : IExportFrontEnd {
    // The list the loop reads by index through Item. Header entries are group rows, and the others
    // are vehicles whose Checked flag decides whether they are exported.
    std::vector<TExportItem> items;
    // Looked up by position with at(), so a k past the third name throws std::out_of_range instead
    // of reading beyond the vector.
    std::vector<UnicodeString> groupFileNames{u"a.grp", u"empty.grp", u"c.grp"};
    bool kml = false, trips = true;
    std::string root;
    // Each front-end call in the order the loop made it. files keeps only the bare names from
    // FileExported, whether written or failed.
    std::vector<std::string> events;
    std::vector<std::string> files;
    // By default this never stops the run. Tests replace it to stop from what events or files
    // already show.
    std::function<bool()> terminated = [] { return false; };
    // A negative value means the count is taken from items. Zero or more is returned as it stands,
    // so a test can report no ticks while items still has some.
    int checkedCountOverride = -1;

    TSettingsRead ReadSettings() override {
        events.push_back("settings");
        // The count handed back is the current size of items, so a test that resizes items also
        // limits how far the loop reads.
        return {EncodeDate(2010, 4, 1), 0.0, EncodeDate(2010, 4, 2), 0.0,
                static_cast<std::int32_t>(items.size())};
    }
    bool FormatKml() override { return kml; }
    bool TripsSeparate() override { return trips; }
    TExportItem Item(std::int32_t i) override { return items.at(static_cast<std::size_t>(i)); }
    UnicodeString GroupFileName(std::int32_t k) override {
        return groupFileNames.at(static_cast<std::size_t>(k));
    }
    std::int32_t CheckedCount() override {
        // With the list from SetUp, headers are skipped and 1234, 42 and 777 are ticked. That
        // gives 3, which is why the shown progress reads "1 из 3".
        if (checkedCountOverride >= 0) return checkedCountOverride;
        return static_cast<std::int32_t>(std::count_if(
            items.begin(), items.end(), [](auto& i) { return !i.Header && i.Checked; }));
    }
    std::string OutputRoot() override { return root; }
    bool Terminated() override { return terminated(); }
    void ShowVehicle(const UnicodeString& g, const UnicodeString& v,
                     const UnicodeString& p) override {
        events.push_back("show " + ToUtf8(g) + " | " + ToUtf8(v) + " | " + ToUtf8(p));
    }
    void SetVehiclePercent(std::int32_t p) override {
        events.push_back("one " + std::to_string(p));
    }
    void SetOverallPercent(std::int32_t p) override {
        events.push_back("all " + std::to_string(p));
    }
    void FileExported(const std::string& path, bool written) override {
        // If the path has no delimiter, find_last_of gives npos, npos + 1 wraps to 0, and the
        // whole path is kept as the name.
        const std::string name = path.substr(path.find_last_of(PathDelim) + 1);
        events.push_back((written ? "file " : "failed ") + name);
        files.push_back(name);
    }
    // The events without the per-poll percentages.
    std::vector<std::string> Steps() const {
        std::vector<std::string> out;
        for (const std::string& e : events)
            if (e.rfind("one ", 0) != 0) out.push_back(e);
        return out;
    }
};

// What a folder holds, hidden files included, sorted.
inline std::vector<std::string> Listing(const std::string& folder) {
    return hostapp::test::TempDirNames(folder);
}

inline void WriteText(const std::string& path, const char* text) {
    // The stream is opened in binary and truncates any existing file, so the text lands byte for
    // byte with no newline translation.
    std::ofstream(testsupport::PathOf(path), std::ios::binary) << text;
}

using testsupport::SystemText;

// A text as the call journal quotes it.
inline std::string Journaled(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A backslash goes before each quote and backslash, so a\b"c becomes a\\b\"c. This lets
        // Windows paths be compared with the journal's quoted arguments.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

struct ExportLoop : testing::Test, testsupport::AnsweredBoxes {
    hostapp::test::ScopedZone zone{"UTC0"};
    TempDir dir;
    std::unique_ptr<apptest::InProcessHost> host;
    std::unique_ptr<TTrassantAutomation> client;
    RecordingFrontEnd ui;

    void SetUp() override {
        // COM is initialised before any client is made. CoUninitialize in TearDown pairs with this
        // call.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        hostapp::test::MakeSmallStore(dir.File("fleet.sqlite"), TwoTrips());
        ui.root = dir.File("out");
        // The empty header still takes a group file name slot. That is why 777, under the third
        // header, is matched with "c.grp".
        ui.items = {{true, true, u"Автобусы", 0},  {false, true, u"ПАЗ-3205 - А123ВС77", 1234},
                    {false, true, u"00042", 42},   {true, false, u"Пустая", 0},
                    {true, false, u"Грузовые", 0}, {false, true, u"КамАЗ", 777}};
    }
    void TearDown() override {
        // The client is released first, then the host, and both before CoUninitialize, so no
        // interface outlives the apartment.
        client.reset();
        host.reset();
        CoUninitialize();
    }
    // Each call builds a new host over the same store and journal, with the given fault rules and
    // compute delay, and then a new client.
    void Serve(std::vector<hostapp::FaultRule> faults = {}, int computeMs = 0) {
        host = std::make_unique<apptest::InProcessHost>(dir.File("fleet.sqlite"),
                                                        dir.File("journal.txt"), faults, computeMs);
        client.reset(new TTrassantAutomation(nullptr));
    }
    TExportOutcome Run() {
        TExportOutcome o;
        ExportVehicles(*client, ui, EncodeDate(2010, 4, 1), EncodeDate(2010, 4, 2),
                       static_cast<std::int32_t>(ui.items.size()), o);
        return o;
    }
    // The journal without the polls.
    std::vector<std::string> Calls() {
        std::vector<std::string> out;
        // The polls are dropped because how many of them happen depends on timing, while the
        // remaining calls are deterministic.
        for (const std::string& c : apptest::JournalCalls(dir.File("journal.txt")))
            if (c.rfind("get_ComputingBusy", 0) != 0 && c.rfind("get_ComputingPercents", 0) != 0)
                out.push_back(c);
        return out;
    }
    // For example, Plt(1234, "1") gives "1234__2010.04.01_00-00-00__2010.04.02_00-00-00__1.plt".
    std::string Plt(std::int32_t device, const char* trip) {
        return std::to_string(device) + "__2010.04.01_00-00-00__2010.04.02_00-00-00__" + trip +
               ".plt";
    }
};

} // namespace exporttest
