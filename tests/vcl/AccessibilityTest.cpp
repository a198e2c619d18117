// What a screen reader reads of the controls, through the system's own
// accessibility (both systems): the check list's rows by their names, which
// of them are vehicles with a check and which are group headers, the checks
// as they change whichever way they are ticked, the row with the focus; and
// the names the program gives controls whose captions say too little.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <set>
#include <string>

#include "platform/rtl/Strings.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/vcl/Accessible.h"
#include "tests/vcl/CheckListFixture.h"

namespace {

using vcltest::AccessibleNode;
using vcltest::Key;
using vcltest::ReadAccessible;

// The fixture's list as the program fills it: two named groups whose headers
// tick and untick their group in turn, as the main window's do.
struct AccessibleList : CheckList {
    void SetUp() override {
        CheckList::SetUp();
        list->Items().SetStrings(0, u"Грузовые перевозки");
        list->Items().SetStrings(3, u"Автобусы");
        list->SetObjects(0, 1);
        list->SetObjects(3, 1);
        list->SetAccessibleName(u"Список ТС");
        list->HeaderTicksGroup = [this](int i) { return list->Objects(i) != 0; };
        list->OnClick = [this](TObject*) {
            const int at = list->ItemIndex();
            if (at < 0 || !list->Header(at)) return;
            const bool tick = list->Objects(at) != 0;
            for (int i = at + 1; i < list->Count() && !list->Header(i); ++i)
                list->SetChecked(i, tick);
            list->SetObjects(at, tick ? 0 : 1);
        };
    }
    // The rows read as checked.
    std::set<int> CheckedRows() {
        std::set<int> rows;
        const AccessibleNode read = ReadAccessible(list);
        for (std::size_t i = 0; i < read.children.size(); ++i)
            if (read.children[i].checked) rows.insert(static_cast<int>(i));
        return rows;
    }
};

TEST_F(AccessibleList, TellsItsRowsVehiclesWithAChecksAndHeadersAsGroups) {
    const AccessibleNode read = ReadAccessible(list);
    EXPECT_EQ(read.role, "list");
    EXPECT_EQ(read.name, "Список ТС");
    ASSERT_EQ(read.children.size(), 5u);
    struct Row {
        const char* name;
        bool header;
    };
    const Row rows[] = {{"Группа Грузовые перевозки", true},
                        {"А 001", false},
                        {"А 002", false},
                        {"Группа Автобусы", true},
                        {"Б 003", false}};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const AccessibleNode& row = read.children[i];
        EXPECT_EQ(row.name, rows[i].name);
        EXPECT_EQ(row.checkable, !rows[i].header);
        EXPECT_FALSE(row.checked);
        // A header says what activating it does; a vehicle needs no words.
        EXPECT_EQ(row.description.empty(), !rows[i].header) << row.description;
        EXPECT_NE(row.role, "");
    }
    // A row that stops being a header reads as a vehicle again.
    list->SetHeader(3, false);
    const AccessibleNode after = ReadAccessible(list).children.at(3);
    EXPECT_EQ(after.name, "Автобусы");
    EXPECT_TRUE(after.checkable);
    EXPECT_EQ(after.description, "");
}

// Whichever way a row is ticked, the reader reads the check that the list holds.
TEST_F(AccessibleList, ChecksReadBackAfterEveryWayOfTicking) {
    struct Step {
        const char* what;
        std::function<void()> act;
        std::set<int> checked;
    };
    const Step steps[] = {
        {"a click on a vehicle's box", [&] { vcltest::ClickItemCheckBox(list, 1); }, {1}},
        {"the space bar on a vehicle",
         [&] {
             list->SetItemIndex(2);
             list->SetFocus();
             vcltest::PressKey(list, Key::Space);
         },
         {1, 2}},
        {"a click on a header", [&] { vcltest::ClickItem(list, 3); }, {1, 2, 4}},
        {"the space bar on a header (unticks the group it ticked)",
         [&] {
             list->SetFocus();
             vcltest::PressKey(list, Key::Space);
         },
         {1, 2}},
        {"the program's own untick (\"Снять все\")",
         [&] {
             for (int i = 0; i < list->Count(); ++i)
                 if (!list->Header(i)) list->SetChecked(i, false);
         },
         {}},
        {"the space bar on the first header",
         [&] {
             list->SetItemIndex(0);
             vcltest::PressKey(list, Key::Space);
         },
         {1, 2}},
        {"the program's own tick (\"Выбрать все\")",
         [&] {
             for (int i = 0; i < list->Count(); ++i)
                 if (!list->Header(i)) list->SetChecked(i, true);
         },
         {1, 2, 4}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        vcltest::ProcessEvents();
        EXPECT_EQ(CheckedRows(), step.checked);
        for (int i : step.checked)
            EXPECT_TRUE(list->Checked(i));
    }
}

TEST_F(AccessibleList, TheRowWithTheFocusIsTheOneTheKeysMovedTo) {
    ASSERT_TRUE(vcltest::WaitUntilActive(&form));
    list->SetItemIndex(1);
    list->SetFocus();
    vcltest::ProcessEvents();
    struct Move {
        Key key;
        int row;
    };
    for (const Move m : {Move{Key::Down, 2}, Move{Key::End, 4}, Move{Key::Up, 3},
                         Move{Key::Home, 0}, Move{Key::PageDown, 4}}) {
        SCOPED_TRACE(m.row);
        vcltest::PressKey(list, m.key);
        const AccessibleNode read = ReadAccessible(list);
        ASSERT_EQ(read.children.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(read.children[static_cast<std::size_t>(i)].focused, i == m.row) << i;
            EXPECT_EQ(read.children[static_cast<std::size_t>(i)].selected, i == m.row) << i;
        }
    }
}

// A control the program names is read by that name, and by the new one when
// it changes; the captions shown stay as they were.
TEST(AccessibleNames, AreWhatTheProgramNamesAControlOrItsCaption) {
    TForm form(nullptr);
    form.SetClientWidth(300);
    form.SetClientHeight(200);
    auto* picker = new TDateTimePicker(&form);
    // A combo box in the group box that says what it chooses (on Linux a
    // screen reader names it by its group).
    auto* group = new TGroupBox(&form);
    group->SetParent(&form);
    group->SetBounds(160, 8, 130, 60);
    group->SetCaption(u"Выбор периода");
    auto* combo = new TComboBox(&form);
    combo->Items().Add(u"Произвольный");
    combo->SetItemIndex(0);
    auto* bar = new TProgressBar(&form);
    auto* box = new TCheckBox(&form);
    box->SetCaption(u"Разбивать на рейсы");
    auto* radio = new TRadioButton(&form);
    radio->SetCaption(u"KML");
    auto* button = new TButton(&form);
    button->SetCaption(u"Выгрузить");
    auto* label = new TLabel(&form);
    label->SetCaption(u"Выполнено:");
    int top = 0;
    for (TControl* c : std::initializer_list<TControl*>{picker, bar, box, radio, button, label}) {
        c->SetParent(&form);
        c->SetBounds(8, top += 24, 150, 21);
    }
    combo->SetParent(group);
    combo->SetBounds(8, 20, 110, 21);
    picker->SetAccessibleName(u"Начало периода, дата");
    combo->SetAccessibleName(u"Выбор периода");
    bar->SetAccessibleName(u"Выполнено");
    radio->SetAccessibleName(u"Формат файлов KML");
    ASSERT_TRUE(vcltest::ShowAndWait(&form));

    struct Named {
        TControl* control;
        const char* name;
    };
    for (const Named& n : {Named{picker, "Начало периода, дата"}, Named{combo, "Выбор периода"},
                           Named{bar, "Выполнено"}, Named{radio, "Формат файлов KML"},
                           Named{box, "Разбивать на рейсы"}, Named{button, "Выгрузить"},
                           Named{label, "Выполнено:"}}) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(ReadAccessible(n.control).name, n.name);
    }
    // (The roles of the system's own buttons are the system's: Wine, which
    // has no object for buttons, says "client".)
    EXPECT_EQ(ReadAccessible(label).role, "label");
    EXPECT_EQ(radio->Caption(), u"KML");

    bar->SetAccessibleName(u"Выполнено, ТС: 3 из 8");
    EXPECT_EQ(ReadAccessible(bar).name, "Выполнено, ТС: 3 из 8");
    // Without a name of its own, the caption again.
    radio->SetAccessibleName(u"");
    EXPECT_EQ(ReadAccessible(radio).name, "KML");
}

} // namespace
