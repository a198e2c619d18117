// TTrassantAutomation against the real trassant-host on a private bus: making
// the component starts nothing, the first wrapped read starts the host, and a
// read the host fails shows the report with the expected text.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/Trassant_ocx.h"
#include "host/linux/TrassantTransport.h"
#include "platform/com/Apartment.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/com/OleErrors.h"
#include "platform/win/MessageBox.h"
#include "tests/e2e/HostProcess.h"
#include "tests/hostapp/HostTestSupport.h"

namespace {

using namespace Trassant_tlb;

constexpr char kAnswers[] = "\nPress [Y]es to terminate,[N]o to continue and [C]ancel to Debug";

// Asked of the bus itself, so the answer does not depend on our own layer.
bool hostNameHasOwner() {
    return e2e::NameHasOwner("--session");
}

std::u16string localDayText(int daysBack) {
    const std::time_t t = std::time(nullptr) - std::time_t(daysBack) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d 00:00:00", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900);
    return FromUtf8(buf);
}

TEST(OcxOnTheBus, ConstructionStartsNothingAFailedReadShowsTheReport) {
    hostapp::test::TempDir dir;
    ASSERT_FALSE(hostNameHasOwner()) << "the bus is not cold";
    // The bus starts the host with the bus's environment: give it a data folder
    // of this test's and the fault to inject.
    ASSERT_TRUE(
        e2e::SetHostEnvironment("--session", dir.File("data"), "--fail get_GroupsNum=0x80004005"));

    std::vector<MessageBoxRequest> boxes;
    int answer = IDNO;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        boxes.push_back(r);
        return answer;
    });
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        TComponent owner(nullptr);
        auto* c = new TTrassantAutomation(&owner);
        EXPECT_FALSE(hostNameHasOwner()) << "construction must not start the host";

        // Answered No: the read returns its starting value.
        EXPECT_EQ(c->get_GroupsNum(), 0);
        EXPECT_TRUE(hostNameHasOwner()) << "the first call starts the host";
        ASSERT_EQ(boxes.size(), 1u);
        const std::string report = "'GetDefaultInterface()->get_GroupsNum((long*)&Value)': "
                                   "Неопознанная ошибка @ Trassant_OCX/327";
        EXPECT_EQ(boxes[0].text, report + kAnswers);
        EXPECT_EQ(boxes[0].caption, "HRCHECK: ");
        EXPECT_NE(c->EventsConnection(), 0u) << "the host offers its notifications";

        // Other reads are served.
        TBstr version;
        *version.out() = c->get_CurrentVersion();
        EXPECT_FALSE(version.Text().empty());
        EXPECT_EQ(boxes.size(), 1u);

        // The host's end-of-computing notification reaches the component's event.
        int ended = 0;
        c->SetOnEndComputing([&](TObject* sender) {
            EXPECT_EQ(sender, c);
            ++ended;
        });
        EXPECT_EQ(c->set_GroupIndex(1), S_OK);
        TBstr fileName;
        *fileName.out() = c->get_GroupFileName();
        EXPECT_EQ(c->set_CarIndex(1), S_OK);
        const LONG device = c->get_CarDevice();
        TBstr begin(localDayText(1)), end(localDayText(0)), gsm(u"GSM");
        EXPECT_EQ(c->StartComputing(fileName.get(), device, begin.get(), end.get(), gsm.get(), 1),
                  S_OK);
        for (int i = 0; i < 300 && c->get_ComputingBusy(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int i = 0; i < 250 && ended == 0; ++i) {
            CoProcessPendingMessages();
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(boxes.size(), 1u);

        // Answered Yes: the report's exception.
        answer = IDYES;
        try {
            c->get_GroupsNum();
            ADD_FAILURE() << "Yes must raise";
        } catch (const EOleException& e) {
            EXPECT_EQ(std::string(e.what()), report);
            EXPECT_EQ(e.ErrorCode(), E_FAIL);
        }
        // The owner frees the component, which unsubscribes over the bus.
    }
    CoUninitialize();
    SetMessageBoxAnswerer(nullptr);
}

} // namespace
