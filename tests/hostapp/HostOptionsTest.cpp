// trassant-host's options, from the command line and from TRASSANT_HOST_ARGS.
#include <gtest/gtest.h>

#include "hostapp/HostOptions.h"
#include "tests/hostapp/HostTestSupport.h"

namespace hostapp {
namespace {

TEST(HostOptions, ParsesEveryOption) {
    std::vector<std::string> args;
    std::string error;
    // The single quotes keep the space inside the path, and options come both as "--name value"
    // and as "--name=value".
    ASSERT_TRUE(SplitArgsText("--db '/tmp/my fleet.sqlite' --fail=StartComputing=0x80004005@3 "
                              "--fail set_TripIndex=-2147024809 --compute-ms 250 "
                              "--exit-after=40 --journal /tmp/j.txt --hang-on get_ComputingBusy@2 "
                              "--hang-on=ExportTrackToFile",
                              args, error));
    HostOptions o;
    // A fault is entry=HRESULT@nth, and the HRESULT may be hex or signed decimal: 0x80004005 must
    // give E_FAIL and -2147024809 must give E_INVALIDARG.
    ASSERT_TRUE(ParseHostOptions(args, o, error)) << error;
    EXPECT_EQ(o.dbPath, "/tmp/my fleet.sqlite");
    EXPECT_EQ(o.computeMs, 250);
    EXPECT_EQ(o.journal.exitOnCall, 40u);
    EXPECT_EQ(o.journal.journalPath, "/tmp/j.txt");
    ASSERT_EQ(o.journal.faults.size(), 2u);
    EXPECT_EQ(o.journal.faults[0].entry, "StartComputing");
    EXPECT_EQ(o.journal.faults[0].hr, E_FAIL);
    EXPECT_EQ(o.journal.faults[0].nth, 3u);
    EXPECT_EQ(o.journal.faults[1].hr, E_INVALIDARG);
    // Without an @ suffix the call count is 0.
    EXPECT_EQ(o.journal.faults[1].nth, 0u);
    ASSERT_EQ(o.journal.hangs.size(), 2u);
    EXPECT_EQ(o.journal.hangs[0].entry, "get_ComputingBusy");
    EXPECT_EQ(o.journal.hangs[0].nth, 2u);
    EXPECT_EQ(o.journal.hangs[1].entry, "ExportTrackToFile");
    EXPECT_EQ(o.journal.hangs[1].nth, 0u);
    // Options that are not given keep their defaults: an idle exit of 600 seconds and an empty
    // today.
    EXPECT_EQ(o.idleExitSeconds, 600); // the default
    EXPECT_EQ(o.today, "");

    HostOptions idle;
    // An idle exit of 0 is accepted; today is kept as its dd.mm.yyyy text, and 29.02.2028 is a
    // real leap day.
    ASSERT_TRUE(ParseHostOptions({"--idle-exit", "0", "--today=29.02.2028"}, idle, error)) << error;
    EXPECT_EQ(idle.idleExitSeconds, 0);
    CivilDay day;
    ASSERT_TRUE(ParseDayText(idle.today, &day));
    EXPECT_EQ(day.year, 2028);
    EXPECT_EQ(day.month, 2);
    EXPECT_EQ(day.day, 29);
    ASSERT_TRUE(ParseHostOptions({"--idle-exit=2"}, idle, error)) << error;
    EXPECT_EQ(idle.idleExitSeconds, 2);
}

TEST(HostOptions, RejectsWhatItCannotUse) {
    // Refused: unknown or valueless options, a negative or non-numeric count, exit-after 0, a
    // fault without an HRESULT, short entry names, an HRESULT past 32 bits or given by name, @0,
    // an idle exit that overflows, and a day not in two-digit dd.mm.yyyy or not in the calendar
    // (2027 is not a leap year).
    const std::vector<std::vector<std::string>> bad = {
        {"--dbx", "a"},
        {"--db"},
        {"--compute-ms", "-5"},
        {"--compute-ms", "fast"},
        {"--exit-after", "0"},
        {"--fail", "get_GroupsNum"},
        {"--fail", "GroupsNum=0x80004005"}, // entries go by their full names
        {"--fail", "get_GroupsNum=0x1ffffffff"},
        {"--fail", "get_GroupsNum=E_FAIL"},
        {"--fail", "get_GroupsNum=0x80004005@0"},
        {"--hang-on", "ComputingBusy"},
        {"--hang-on", "get_ComputingBusy@0"},
        {"--hang-on"},
        {"--idle-exit", "-1"},
        {"--idle-exit", "soon"},
        {"--idle-exit", "99999999999"},
        {"--idle-exit"},
        {"--today", "2026-12-11"},
        {"--today", "29.02.2027"},
        {"--today", "1.1.2027"},
    };
    for (const auto& args : bad) {
        HostOptions o;
        std::string error;
        // Every refusal must also leave a message in error.
        EXPECT_FALSE(ParseHostOptions(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
    std::vector<std::string> out;
    std::string error;
    // A quote that is never closed fails the split.
    EXPECT_FALSE(SplitArgsText("--db 'open", out, error));
}

} // namespace
} // namespace hostapp
