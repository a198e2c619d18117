// The test options of trassant-host: the journal decorator, fault injection
// and option parsing (from the command line and from TRASSANT_HOST_ARGS).
#include <gtest/gtest.h>

#include "host/TrassantNotImpl.h"
#include "hostapp/CallJournal.h"
#include "hostapp/HostOptions.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "tests/hostapp/HostTestSupport.h"

namespace hostapp {
namespace {

// Answers GroupsNum 3 and counts what reaches it.
struct Inner final : Trassant_tlb::TrassantAutomationNotImpl {
    ~Inner() = default;
    int calls = 0;
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void** ppv) override { return *ppv = this, ++refs, S_OK; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT get_GroupsNum(LONG* v) override { return ++calls, *v = 3, S_OK; }
    HRESULT get_GroupName(BSTR* v) override {
        return ++calls, *v = BstrFromText(u"Резерв \"1\""), S_OK;
    }
    HRESULT SetGroupIndexByFileName(BSTR) override { return ++calls, S_OK; }
};

TEST(CallJournal, WritesALinePerCallAndFailsTheChosenCall) {
    test::TempDir dir;
    Inner inner;
    JournalSettings s;
    s.journalPath = dir.File("journal.txt");
    s.faults.push_back({"get_GroupsNum", MakeHResult(0x80004005), 2});
    TCallJournal* j = TCallJournal::Create(&inner, s);
    LONG n = 0;
    EXPECT_EQ(j->get_GroupsNum(&n), S_OK);
    EXPECT_EQ(n, 3);
    n = 0;
    EXPECT_EQ(j->get_GroupsNum(&n), E_FAIL); // the second call only
    EXPECT_EQ(n, 0);
    EXPECT_EQ(j->get_GroupsNum(&n), S_OK);
    EXPECT_EQ(inner.calls, 2);
    TBstr name;
    EXPECT_EQ(j->get_GroupName(name.out()), S_OK);
    EXPECT_EQ(j->SetGroupIndexByFileName(TBstr(u"a.grp").get()), S_OK);
    EXPECT_EQ(j->StartComputing(nullptr, 5, nullptr, nullptr, nullptr, 1), E_NOTIMPL);
    j->Release();
    EXPECT_EQ(inner.refs, 1u);
    EXPECT_EQ(test::ReadFile(s.journalPath),
              "get_GroupsNum() -> 0x00000000 = 3\n"
              "get_GroupsNum() -> 0x80004005 injected\n"
              "get_GroupsNum() -> 0x00000000 = 3\n"
              "get_GroupName() -> 0x00000000 = \"Резерв \\\"1\\\"\"\n"
              "SetGroupIndexByFileName(\"a.grp\") -> 0x00000000\n"
              "StartComputing(null, 5, null, null, null, 1) -> 0x80004001\n");
}

// A call with a huge text adds a line of a few hundred bytes, not megabytes;
// the text is cut at a whole character and its length is noted.
TEST(CallJournal, KeepsTheStartOfALongTextAndItsLength) {
    test::TempDir dir;
    Inner inner;
    JournalSettings s;
    s.journalPath = dir.File("journal.txt");
    TCallJournal* j = TCallJournal::Create(&inner, s);
    const std::u16string huge =
        u"а" + std::u16string(199, u'x') + u"жжж" + std::u16string(1000000, u'y');
    EXPECT_EQ(j->SetGroupIndexByFileName(TBstr(huge).get()), S_OK);
    const std::u16string exact(200, u'ё');
    EXPECT_EQ(j->SetGroupIndexByFileName(TBstr(exact).get()), S_OK);
    j->Release();
    std::string first200 = "а" + std::string(199, 'x'), yo200;
    for (int i = 0; i < 200; ++i)
        yo200 += "ё";
    EXPECT_EQ(test::ReadFile(s.journalPath), "SetGroupIndexByFileName(\"" + first200 +
                                                 "\"... (1000203 characters)) -> 0x00000000\n"
                                                 "SetGroupIndexByFileName(\"" +
                                                 yo200 + "\") -> 0x00000000\n");
}

TEST(CallJournal, ExitOnCallEndsTheProcessWithoutServingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Inner inner;
    JournalSettings s;
    s.exitOnCall = 2;
    EXPECT_EXIT(
        {
            TCallJournal* j = TCallJournal::Create(&inner, s);
            LONG n;
            j->get_GroupsNum(&n);
            j->get_GroupsNum(&n);
            std::_Exit(0); // not reached
        },
        ::testing::ExitedWithCode(70), "");
}

TEST(HostOptions, ParsesEveryOption) {
    std::vector<std::string> args;
    std::string error;
    ASSERT_TRUE(SplitArgsText("--db '/tmp/my fleet.sqlite' --fail=StartComputing=0x80004005@3 "
                              "--fail set_TripIndex=-2147024809 --compute-ms 250 "
                              "--exit-after=40 --journal /tmp/j.txt --hang-on get_ComputingBusy@2 "
                              "--hang-on=ExportTrackToFile",
                              args, error));
    HostOptions o;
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
    EXPECT_EQ(o.journal.faults[1].nth, 0u);
    ASSERT_EQ(o.journal.hangs.size(), 2u);
    EXPECT_EQ(o.journal.hangs[0].entry, "get_ComputingBusy");
    EXPECT_EQ(o.journal.hangs[0].nth, 2u);
    EXPECT_EQ(o.journal.hangs[1].entry, "ExportTrackToFile");
    EXPECT_EQ(o.journal.hangs[1].nth, 0u);
    EXPECT_EQ(o.idleExitSeconds, 600); // the default
    EXPECT_EQ(o.today, "");

    HostOptions idle;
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
        EXPECT_FALSE(ParseHostOptions(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
    std::vector<std::string> out;
    std::string error;
    EXPECT_FALSE(SplitArgsText("--db 'open", out, error));
}

} // namespace
} // namespace hostapp
