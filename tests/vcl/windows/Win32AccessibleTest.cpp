// What the Windows backend tells assistive technology beyond what both
// backends read alike: the rows' default actions, and doing them; the
// events a screen reader follows the list by (SetWinEventHook, as it
// listens); the roles of the layer's own drawn windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleacc.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/vcl/StdCtrls.h"
#include "tests/support/vcl/Accessible.h"
#include "tests/vcl/CheckListFixture.h"

namespace {

using vcltest::AccessibleNode;
using vcltest::ReadAccessible;

// The list's object as a screen reader gets it; released with the test.
struct ListObject {
    IAccessible* a = nullptr;
    explicit ListObject(HWND w) {
        CoInitialize(nullptr);
        AccessibleObjectFromWindow(w, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&a));
    }
    ~ListObject() {
        if (a) a->Release();
        CoUninitialize();
    }
    static VARIANT Child(LONG id) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = id;
        return v;
    }
};

struct Win32AccessibleList : CheckList {
    void SetUp() override {
        CheckList::SetUp();
        list->SetObjects(0, 1);
        list->SetObjects(3, 1);
        list->HeaderTicksGroup = [this](int i) { return list->Objects(i) != 0; };
        list->OnClick = [this](TObject*) {
            ++clicks;
            const int at = list->ItemIndex();
            if (at < 0 || !list->Header(at)) return;
            const bool tick = list->Objects(at) != 0;
            for (int i = at + 1; i < list->Count() && !list->Header(i); ++i)
                list->SetChecked(i, tick);
            list->SetObjects(at, tick ? 0 : 1);
        };
    }
    std::vector<std::string> Actions() {
        std::vector<std::string> actions;
        for (const AccessibleNode& row : ReadAccessible(list).children)
            actions.push_back(row.defaultAction);
        return actions;
    }
};

TEST_F(Win32AccessibleList, EachRowsDefaultActionSaysAndDoesWhatAClickDoes) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Actions(), (V{"Отметить группу", "Отметить", "Отметить", "Отметить группу",
                            "Отметить"}));
    const AccessibleNode read = ReadAccessible(list);
    EXPECT_EQ(read.children.at(0).role, "list item");
    EXPECT_EQ(read.children.at(1).role, "check box");

    ListObject object(list->Handle());
    ASSERT_TRUE(object.a);
    // A vehicle: ticked, and selected as by a click on its box.
    ASSERT_EQ(object.a->accDoDefaultAction(ListObject::Child(2)), S_OK);
    vcltest::ProcessEvents();
    EXPECT_TRUE(list->Checked(1));
    EXPECT_EQ(list->ItemIndex(), 1);
    // A header: the list's click, which ticks its group here.
    ASSERT_EQ(object.a->accDoDefaultAction(ListObject::Child(4)), S_OK);
    vcltest::ProcessEvents();
    EXPECT_TRUE(list->Checked(4));
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_EQ(Actions(), (V{"Отметить группу", "Снять отметку", "Отметить",
                            "Снять отметку группы", "Снять отметку"}));
    // A row that is not there.
    EXPECT_EQ(object.a->accDoDefaultAction(ListObject::Child(6)), E_INVALIDARG);
    LONG count = 0;
    EXPECT_EQ(object.a->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 5);
    // Where a row is on the screen, a reader finds it again there.
    LONG x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(object.a->accLocation(&x, &y, &w, &h, ListObject::Child(5)), S_OK);
    VARIANT hit;
    VariantInit(&hit);
    ASSERT_EQ(object.a->accHitTest(x + w / 2, y + h / 2, &hit), S_OK);
    EXPECT_EQ(hit.vt, VT_I4);
    EXPECT_EQ(hit.lVal, 5);
}

// The events a screen reader follows the list by, heard as it hears them.
std::vector<std::tuple<DWORD, LONG>>* heard = nullptr;
HWND heardFrom = nullptr;
void CALLBACK Hear(HWINEVENTHOOK, DWORD event, HWND w, LONG object, LONG child, DWORD, DWORD) {
    if (heard && w == heardFrom && object == OBJID_CLIENT) heard->emplace_back(event, child);
}

TEST_F(Win32AccessibleList, EveryChangeOfACheckAndOfTheFocusedRowIsAnnounced) {
    std::vector<std::tuple<DWORD, LONG>> events;
    heard = &events;
    heardFrom = list->Handle();
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_STATECHANGE, nullptr,
                                         Hear, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_TRUE(hook);
    const auto StateChanges = [&] {
        std::set<LONG> rows;
        for (auto [event, child] : events)
            if (event == EVENT_OBJECT_STATECHANGE) rows.insert(child);
        return rows;
    };
    const auto Heard = [&](DWORD wanted, LONG child) {
        for (auto [event, c] : events)
            if (event == wanted && c == child) return true;
        return false;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::set<LONG> changed; // child ids: row + 1
    };
    const Step steps[] = {
        {"a click on a box", [&] { vcltest::ClickItemCheckBox(list, 1); }, {2}},
        {"the space bar",
         [&] {
             list->SetFocus();
             vcltest::PressKey(list, vcltest::Key::Space);
         },
         {2}},
        {"a header's click", [&] { vcltest::ClickItem(list, 0); }, {2, 3}},
        {"the space bar on a header", [&] { vcltest::PressKey(list, vcltest::Key::Space); },
         {2, 3}},
        {"\"Выбрать все\"",
         [&] {
             for (int i = 0; i < list->Count(); ++i)
                 if (!list->Header(i)) list->SetChecked(i, true);
         },
         {2, 3, 5}},
        {"\"Снять все\"",
         [&] {
             for (int i = 0; i < list->Count(); ++i)
                 if (!list->Header(i)) list->SetChecked(i, false);
         },
         {2, 3, 5}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        events.clear();
        step.act();
        vcltest::ProcessEvents();
        EXPECT_EQ(StateChanges(), step.changed);
    }
    // The focus moved by a key: the row it came to has the focus and is
    // selected.
    ASSERT_TRUE(vcltest::WaitUntilActive(&form));
    list->SetFocus();
    events.clear();
    vcltest::PressKey(list, vcltest::Key::Down);
    vcltest::ProcessEvents();
    EXPECT_TRUE(Heard(EVENT_OBJECT_FOCUS, 2));
    EXPECT_TRUE(Heard(EVENT_OBJECT_SELECTION, 2));
    UnhookWinEvent(hook);
    heard = nullptr;
}

// The layer's own windows: a label is text to read, one that opens
// something when clicked is a link, whose default action clicks it; a group
// box groups the controls in it.
TEST(Win32Accessible, DrawnWindowsTellWhatTheyAre) {
    TForm form(nullptr);
    form.SetClientWidth(300);
    form.SetClientHeight(200);
    auto* group = new TGroupBox(&form);
    group->SetParent(&form);
    group->SetBounds(8, 8, 200, 100);
    group->SetCaption(u"Выбор периода");
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetBounds(8, 120, 0, 0);
    label->SetCaption(u"e-mail:");
    auto* link = new TLabel(&form);
    link->SetParent(&form);
    link->SetBounds(60, 120, 0, 0);
    link->SetCaption(u"support@example.org");
    link->SetCursor(crHandPoint);
    int clicked = 0;
    link->OnClick = [&](TObject*) { ++clicked; };
    link->SetAccessibleName(u"Написать в поддержку: support@example.org");
    ASSERT_TRUE(vcltest::ShowAndWait(&form));

    const AccessibleNode g = ReadAccessible(group), l = ReadAccessible(label),
                         k = ReadAccessible(link);
    EXPECT_EQ(g.role, "grouping");
    EXPECT_EQ(g.name, "Выбор периода");
    EXPECT_EQ(l.role, "label");
    EXPECT_EQ(l.name, "e-mail:");
    EXPECT_EQ(k.role, "link");
    EXPECT_EQ(k.name, "Написать в поддержку: support@example.org");
    EXPECT_EQ(k.defaultAction, "Открыть");
    ListObject object(link->Handle());
    ASSERT_TRUE(object.a);
    ASSERT_EQ(object.a->accDoDefaultAction(ListObject::Child(CHILDID_SELF)), S_OK);
    vcltest::ProcessEvents();
    EXPECT_EQ(clicked, 1);
}

} // namespace
