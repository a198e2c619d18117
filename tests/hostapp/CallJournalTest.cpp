// The test options of trassant-host: the journal decorator and fault injection.
#include <gtest/gtest.h>

#include "host/TrassantNotImpl.h"
#include "hostapp/CallJournal.h"
#include "hostapp/HostOptions.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "tests/hostapp/HostTestSupport.h"
#include "tests/support/DispatchStub.h"

namespace hostapp {
namespace {

// Answers GroupsNum 3 and counts what reaches it.
struct Inner final : testsupport::NoDispatch<Trassant_tlb::TrassantAutomationNotImpl> {
    // refs starts at 1 for the test's own reference. Release never deletes because the object
    // lives on the stack, and QueryInterface hands out itself for any IID.
    ~Inner() = default;
    int calls = 0;
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void** ppv) override { return *ppv = this, ++refs, S_OK; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT get_GroupsNum(LONG* v) override { return ++calls, *v = 3, S_OK; }
    HRESULT get_GroupName(BSTR* v) override {
        return ++calls, *v = BstrFromText(u"Резерв \"1\""), S_OK;
    }
    HRESULT SetGroupIndexByFileName(BSTR) override { return ++calls, S_OK; }
};

// The fault {name, code, 2} fails only the second call to that name. That call never reaches the
// inner object (calls stays at 2 after three reads) and leaves the out value untouched.
// StartComputing is not overridden, so the base answers E_NOTIMPL (0x80004001), and that result is
// journaled too.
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
    // Back to 1 after Release shows the journal dropped every reference it took on the inner
    // object.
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
    // Texts are cut after 200 UTF-16 characters: "а" plus 199 "x" is kept and "жжж" is dropped.
    // The noted length is 1 + 199 + 3 + 1000000 = 1000203. Exactly 200 "ё" is kept whole with no
    // length note, even though it is 400 bytes in UTF-8.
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

// exitOnCall = 2 ends the process with code 70 at the second call. If that call were served
// instead, _Exit(0) would exit with 0 and the expectation would fail.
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

} // namespace
} // namespace hostapp
