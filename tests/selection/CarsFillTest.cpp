// The vehicle list fill through the window, against the host core in the test
// process (its call journal shows what the fill asked) and against no host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Main.h"
#include "host/Trassant_ocx.h"
#include "hostapp/FleetStore.h"
#include "platform/com/Apartment.h"
#include "platform/com/HResult.h"
#include "platform/com/OleErrors.h"
#include "selection/CarsFill.h"
#include "tests/app/HostOutOfReach.h"
#include "tests/hostapp/HostTestSupport.h"
#include "tests/support/AnsweredBoxes.h"
#include "tests/support/InProcessHost.h"
#include "tests/support/vcl/Testing.h"

namespace {

struct CarSpec {
    std::int32_t device;
    const char* model;
    const char* number;
};
struct GroupSpec {
    const char* name;
    const char* fileName;
    std::vector<CarSpec> cars;
};
using Fleet = std::vector<GroupSpec>;

void WriteStore(const std::string& path, const Fleet& fleet) {
    hostapp::FleetWriter w(path);
    for (const GroupSpec& g : fleet) {
        const auto id = w.AddGroup({0, g.name, g.fileName, std::string("адрес ") + g.name,
                                    std::string("контакты ") + g.name});
        for (const CarSpec& c : g.cars)
            w.AddVehicle({c.device, id, c.model, c.number, "псевдоним", "+7900", "маршрут",
                          "водители", "точки.chp"});
    }
    w.Commit();
}

// The calls the fill must make for a fleet, in order.
std::vector<std::string> ExpectedCalls(const Fleet& fleet) {
    const std::string ok = " -> 0x00000000";
    std::vector<std::string> calls{"get_GroupsNum()" + ok};
    for (std::size_t i = 0; i < fleet.size(); ++i) {
        calls.push_back("set_GroupIndex(" + std::to_string(i + 1) + ")" + ok);
        for (const char* e : {"get_GroupFileName", "get_GroupName", "get_GroupCarsNum"})
            calls.push_back(std::string(e) + "()" + ok);
        for (std::size_t j = 0; j < fleet[i].cars.size(); ++j) {
            calls.push_back("set_CarIndex(" + std::to_string(j + 1) + ")" + ok);
            calls.push_back("get_CarModel()" + ok);
            calls.push_back(
                std::string(*fleet[i].cars[j].model ? "get_CarNumber" : "get_CarDevice") + "()" +
                ok);
            for (const char* e :
                 {"get_CarNumber", "get_CarRoute", "get_CarDrivers", "get_CarAlias",
                  "get_CarTelNum", "get_CarCheckPointsFile", "get_GroupName", "get_GroupAddress",
                  "get_GroupContacts", "get_GroupFileName", "get_CarModel", "get_CarDevice"})
                calls.push_back(std::string(e) + "()" + ok);
        }
    }
    return calls;
}

struct FillTest : testing::Test, testsupport::AnsweredBoxes {
    hostapp::test::TempDir dir;
    std::unique_ptr<apptest::InProcessHost> host;
    TObjectPtr<TFormReport> form;
    std::vector<TCursor> cursorsInBoxes;

    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        onBox = [this](const MessageBoxRequest&) { cursorsInBoxes.push_back(Screen->Cursor()); };
        form.reset(new TFormReport(Application));
    }
    void TearDown() override {
        form.reset();
        FreeFillResults();
        host.reset();
        CoUninitialize();
    }
    // Each host its own store and journal: the window's client of the last
    // fill may still hold the last host's store open (which Windows does not
    // let go of while it is).
    void Serve(const Fleet& fleet, std::vector<hostapp::FaultRule> faults = {}) {
        const std::string n = std::to_string(++hosts);
        WriteStore(dir.File("fleet" + n + ".sqlite"), fleet);
        journal = dir.File("journal" + n + ".txt");
        host = std::make_unique<apptest::InProcessHost>(dir.File("fleet" + n + ".sqlite"), journal,
                                                        faults);
    }
    std::vector<std::string> Calls() { return apptest::JournalCalls(journal); }
    int hosts = 0;
    std::string journal;
    // The list as text: "#" before a header (with its toggle), "." before an
    // unticked vehicle, "x" before a ticked one.
    std::vector<std::string> Items() {
        std::vector<std::string> items;
        TCheckListBox* l = form->cblCarsList;
        for (int i = 0; i < l->Count(); ++i) {
            const std::string text = ToUtf8(l->Items().Strings(i));
            if (l->Header(i))
                items.push_back("#" + std::to_string(l->Objects(i)) + text);
            else
                items.push_back((l->Checked(i) ? "x" : ".") + text);
        }
        return items;
    }
    std::vector<std::string> FileNames() {
        std::vector<std::string> names;
        for (int i = 0; GroupFileNames && i < GroupFileNames->Count(); ++i)
            names.push_back(ToUtf8(GroupFileNames->Strings(i)));
        return names;
    }
};

TEST_F(FillTest, CallsInOrderHeadersInTheHostsOrderVehiclesSortedBeneath) {
    struct Case {
        const char* name;
        Fleet fleet;
        std::vector<std::string> items;
        std::vector<std::string> fileNames;
    } cases[] = {
        {"no groups", {}, {}, {}},
        {"an empty group between two",
         {{"Яхты", "y.grp", {{5, "Ява", ""}}},
          {"Пустая", "e.grp", {}},
          {"Автобусы", "a.grp", {{7, "", "Н001"}}}},
         {"#1Яхты", ".Ява", "#1Пустая", "#1Автобусы", ".00007"},
         {"y.grp", "e.grp", "a.grp"}},
        {"two groups of two",
         {{"Грузовые", "t.grp", {{1234567, "", ""}, {42, "газель", "А1"}}},
          {"Автобусы", "b.grp", {{3, "ПАЗ-3205", "А123ВС"}, {4, "Volvo", ""}}}},
         {"#1Грузовые", ".1234567", ".газель - А1", "#1Автобусы", ".Volvo", ".ПАЗ-3205 - А123ВС"},
         {"t.grp", "b.grp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.fleet);
        form->ListCarsFill();
        EXPECT_EQ(Calls(), ExpectedCalls(c.fleet));
        EXPECT_EQ(Items(), c.items);
        EXPECT_EQ(FileNames(), c.fileNames);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Screen->Cursor(), crDefault);
        // A second fill replaces everything (the old records and client are freed).
        form->ListCarsFill();
        EXPECT_EQ(Items(), c.items);
        EXPECT_EQ(FileNames(), c.fileNames);
        host.reset();
    }
}

TEST_F(FillTest, EachVehicleCarriesItsRecordAfterTheSort) {
    Serve({{"Автобусы", "a.grp", {{1, "Б", "2"}, {2, "Б", "2"}, {3, "А", ""}}}});
    form->ListCarsFill();
    ASSERT_EQ(Items(), (std::vector<std::string>{"#1Автобусы", ".А", ".Б - 2", ".Б - 2"}));
    // B, B, A: the second B's record is on the first B item.
    const TCarsParams* r = CarRecord(*form->cblCarsList, 2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Device, 2);
    EXPECT_EQ(CarRecord(*form->cblCarsList, 3)->Device, 1);
    EXPECT_EQ(CarRecord(*form->cblCarsList, 1)->Device, 3);
    EXPECT_EQ(CarRecord(*form->cblCarsList, 0), nullptr);
    const std::u16string fields[] = {r->Model,           r->Number,       r->Route,
                                     r->Drivers,         r->Alias,        r->TelNum,
                                     r->CheckPointsFile, r->GroupName,    r->GroupAddress,
                                     r->GroupContacts,   r->GroupFileName};
    const std::u16string expected[] = {
        u"Б",         u"2",        u"маршрут",        u"водители",          u"псевдоним", u"+7900",
        u"точки.chp", u"Автобусы", u"адрес Автобусы", u"контакты Автобусы", u"a.grp"};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        EXPECT_EQ(fields[i], expected[i]) << i;
}

// The fifth model read is the second group's first vehicle's text.
TEST_F(FillTest, AReadFailingInTheSecondGroup) {
    const Fleet fleet{{"Автобусы", "a.grp", {{1, "ПАЗ", "А1"}, {2, "ЛиАЗ", ""}}},
                      {"Грузовые", "b.grp", {{3, "КамАЗ", "В3"}, {4, "МАЗ", ""}}},
                      {"Третья", "c.grp", {}}};
    const hostapp::FaultRule fault{"get_CarModel", E_FAIL, 5};

    // Yes: the walk ends there; the first group stays, the second's header and
    // file name stay, its vehicles (read so far) do not.
    answer = IDYES;
    Serve(fleet, {fault});
    EXPECT_THROW(form->ListCarsFill(), EOleException);
    EXPECT_EQ(Items(),
              (std::vector<std::string>{"#1Автобусы", ".ЛиАЗ", ".ПАЗ - А1", "#1Грузовые"}));
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"a.grp", "b.grp"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(cursorsInBoxes[0], crHourGlass) << "the fill shows the busy cursor";
    EXPECT_EQ(Screen->Cursor(), crDefault) << "and gives it back when it fails";
    EXPECT_EQ(Calls().back(), "get_CarModel() -> 0x80004005 injected");

    // No: the walk goes on with the empty model, so the device is shown.
    host.reset();
    boxes.clear();
    answer = IDNO;
    Serve(fleet, {fault});
    form->ListCarsFill();
    EXPECT_EQ(Items(), (std::vector<std::string>{"#1Автобусы", ".ЛиАЗ", ".ПАЗ - А1", "#1Грузовые",
                                                 ".00003", ".МАЗ", "#1Третья"}));
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"a.grp", "b.grp", "c.grp"}));
    EXPECT_EQ(boxes.size(), 1u);
    // The record's own model read was served.
    EXPECT_EQ(CarRecord(*form->cblCarsList, 4)->Model, u"КамАЗ");
}

TEST_F(FillTest, AClientThatCannotBeMadeIsReportedAndTheListStaysEmpty) {
    Serve({{"Автобусы", "a.grp", {{1, "ПАЗ", ""}}}});
    form->cblCarsList->Items().Add(u"старый");
    FillCarsList(
        *form->cblCarsList, Application, [](TComponent*) -> Trassant_tlb::TTrassantAutomation* {
            throw EOleSysError(std::string_view("Класс не зарегистрирован"), REGDB_E_CLASSNOTREG);
        });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Ошибка запуска программы Трассант:\nКласс не зарегистрирован");
    EXPECT_EQ(boxes[0].caption, "Ошибка");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK)); // one OK button, no icon
    EXPECT_EQ(form->cblCarsList->Count(), 0);
    EXPECT_EQ(host->Created(), 0) << "no host was asked";
}

// No host anywhere: the window says so in its own words, then the system's and
// what to check, and stays usable with an empty list; "Выгрузить" then fills
// the list first, as soon as the host is there, and says the same while not.
TEST_F(FillTest, AHostThatCannotBeReachedIsToldAndTheNextExportFillsTheList) {
    GroupFileNames = new TStringList;
    GroupFileNames->Add(u"от прошлого заполнения");
    const auto expectUnreachableBox = [this] {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
        EXPECT_EQ(boxes[0].caption, "Ошибка");
        EXPECT_EQ(boxes[0].text.rfind("Программа Трассант недоступна: ", 0), 0u) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("\nСообщение системы (0x"), std::string::npos)
            << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("\nПроверьте:\n"), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].text.find("ClassID"), std::string::npos) << boxes[0].text;
        EXPECT_EQ(form->cblCarsList->Count(), 0);
        EXPECT_EQ(Screen->Cursor(), crDefault);
        EXPECT_TRUE(form->btnCreate->Enabled());
        EXPECT_EQ(ExportThread, nullptr);
    };
    {
        const apptest::HostOutOfReach noHost(dir.Path());
        ASSERT_EQ(noHost.Failure(), "");
        ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
        expectUnreachableBox();
        EXPECT_EQ(FileNames(), std::vector<std::string>{"от прошлого заполнения"});
        EXPECT_TRUE(form->Visible());

        // Still no host: the press says the same again, and starts nothing.
        boxes.clear();
        vcltest::ClickControl(form->btnCreate);
        expectUnreachableBox();
    }
    // The host is there now: the press fills the list, and nothing else.
    boxes.clear();
    Serve({{"Автобусы", "a.grp", {{1, "ПАЗ", "А1"}}}});
    vcltest::ClickControl(form->btnCreate);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Items(), (std::vector<std::string>{"#1Автобусы", ".ПАЗ - А1"}));
    EXPECT_EQ(ExportThread, nullptr);
}

// The filled list answers the mouse as the user meets it: a click on any
// header's row ticks that group, and a click on a vehicle's box ticks it.
TEST_F(FillTest, AClickOnEachHeaderOfAFilledListTicksItsGroup) {
    Serve({{"Автобусы", "a.grp", {{1, "ПАЗ", "А1"}, {2, "ЛиАЗ", ""}}},
           {"Пустая", "e.grp", {}},
           {"Грузовые", "b.grp", {{3, "КамАЗ", "В3"}}},
           {"Коммунальная служба", "k.grp", {{4, "УАЗ", ""}, {5, "Лада", ""}}}});
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    ASSERT_EQ(Items(), (std::vector<std::string>{"#1Автобусы", ".ЛиАЗ", ".ПАЗ - А1", "#1Пустая",
                                                 "#1Грузовые", ".КамАЗ - В3",
                                                 "#1Коммунальная служба", ".Лада", ".УАЗ"}));
    vcltest::ClickItem(form->cblCarsList, 6);
    vcltest::ClickItem(form->cblCarsList, 0);
    // Ticking a vehicle's box right after a header click leaves the header's
    // group as it is.
    vcltest::ClickItemCheckBox(form->cblCarsList, 5);
    EXPECT_EQ(form->cblCarsList->ItemIndex(), 5);
    EXPECT_EQ(Items(), (std::vector<std::string>{"#0Автобусы", "xЛиАЗ", "xПАЗ - А1", "#1Пустая",
                                                 "#1Грузовые", "xКамАЗ - В3",
                                                 "#0Коммунальная служба", "xЛада", "xУАЗ"}));
}

} // namespace
