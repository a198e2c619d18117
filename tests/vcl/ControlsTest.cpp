#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/vcl/Testing.h"

namespace {

using vcltest::Key;

struct Bounds {
    int left, top, width, height;
    bool operator==(const Bounds&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Bounds& b) {
    return os << b.left << "," << b.top << "," << b.width << "," << b.height;
}
Bounds BoundsOf(const TControl* c) {
    return {c->Left(), c->Top(), c->Width(), c->Height()};
}

TEST(Anchors, KeepTheDistancesToTheAnchoredEdgesWhenTheParentIsResized) {
    TForm form(nullptr);
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    struct Case {
        TAnchors anchors;
        Bounds grown;  // client 260 x 140
        Bounds shrunk; // client 180 x 90
    } cases[] = {
        {akLeft | akTop, {10, 10, 50, 20}, {10, 10, 50, 20}},
        {akTop | akRight, {70, 10, 50, 20}, {-10, 10, 50, 20}},
        {akLeft | akBottom, {10, 50, 50, 20}, {10, 0, 50, 20}},
        {akRight | akBottom, {70, 50, 50, 20}, {-10, 0, 50, 20}},
        {akLeft | akTop | akRight | akBottom, {10, 10, 110, 60}, {10, 10, 30, 10}},
        {akLeft | akRight, {10, 30, 110, 20}, {10, 5, 30, 20}}, // no vertical anchor: centred
    };
    std::vector<TControl*> controls;
    for (const Case& c : cases) {
        auto* p = new TPanel(&form);
        p->SetParent(&form);
        p->SetBounds(10, 10, 50, 20);
        p->SetAnchors(c.anchors);
        controls.push_back(p);
    }
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    vcltest::ResizeClient(&form, 260, 140);
    for (std::size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ(BoundsOf(controls[i]), cases[i].grown) << "case " << i;
    vcltest::ResizeClient(&form, 180, 90);
    for (std::size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ(BoundsOf(controls[i]), cases[i].shrunk) << "case " << i;
}

TEST(Anchors, ChildrenOfAResizedGroupFollowTheirOwnAnchorsAndMinimumSizesHold) {
    TForm form(nullptr);
    form.SetClientWidth(300);
    form.SetClientHeight(200);
    auto* box = new TGroupBox(&form);
    box->SetParent(&form);
    box->SetBounds(10, 10, 200, 100);
    box->SetAnchors(akLeft | akTop | akRight | akBottom);
    box->SetConstraints({150, 80, 0, 0});
    auto* button = new TButton(&form);
    button->SetParent(box);
    button->SetBounds(120, 70, 70, 20);
    button->SetAnchors(akRight | akBottom);
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    vcltest::ResizeClient(&form, 400, 250);
    EXPECT_EQ(BoundsOf(box), (Bounds{10, 10, 300, 150}));
    EXPECT_EQ(BoundsOf(button), (Bounds{220, 120, 70, 20}));
    vcltest::ResizeClient(&form, 100, 100); // the box stops at its minimum
    EXPECT_EQ(BoundsOf(box), (Bounds{10, 10, 150, 80}));
    EXPECT_EQ(BoundsOf(button), (Bounds{70, 50, 70, 20}));
}

// The minimum is an outer size; how much of it is frame is the window
// system's (the design's metrics: 8 x 33).
TEST(Form, MinimumOuterSizeAndClientSize) {
    TForm form(nullptr);
    form.SetClientWidth(502);
    form.SetClientHeight(457);
    const int frameWidth = form.Width() - form.ClientWidth();
    const int frameHeight = form.Height() - form.ClientHeight();
    form.SetConstraints({510, 490, 0, 0});
    // A frame thinner than the design's makes the minimum outer size add to
    // the client area.
    EXPECT_EQ(form.ClientWidth(), std::max(502, 510 - frameWidth));
    EXPECT_EQ(form.ClientHeight(), std::max(457, 490 - frameHeight));
    EXPECT_EQ(form.Width(), std::max(510, 502 + frameWidth));
    EXPECT_EQ(form.Height(), std::max(490, 457 + frameHeight));
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    const int minClientWidth = 510 - frameWidth, minClientHeight = 490 - frameHeight;
    vcltest::ResizeClient(&form, 300, 200);
    EXPECT_EQ(form.ClientWidth(), minClientWidth);
    EXPECT_EQ(form.ClientHeight(), minClientHeight);
    form.SetBounds(form.Left(), form.Top(), 400, 400);
    EXPECT_EQ(form.Width(), 510);
    EXPECT_EQ(form.Height(), 490);
    vcltest::ResizeClient(&form, 700, 600);
    EXPECT_EQ(form.Width(), 700 + frameWidth);
    EXPECT_EQ(form.Height(), 600 + frameHeight);
    // Made smaller from outside, as on an X server without a window manager:
    // the window goes back to its minimum.
    vcltest::ResizeFromOutside(&form, 300, 200);
    EXPECT_EQ(form.ClientWidth(), minClientWidth);
    EXPECT_EQ(form.ClientHeight(), minClientHeight);
}

// A parent's radio buttons are one stop, their checked one; a control inside a
// group box has the focus itself, not the box or the form.
TEST(Form, TabGoesThroughTheControlsInTabOrderAcrossGroups) {
    TForm form(nullptr);
    auto* a = new TButton(&form);
    auto* box = new TGroupBox(&form);
    auto* b = new TCheckBox(&form);
    auto* first = new TRadioButton(&form);
    auto* second = new TRadioButton(&form);
    auto* c = new TButton(&form);
    a->SetParent(&form);
    box->SetParent(&form);
    b->SetParent(box);
    // Checked before the other joins its group, as a form made in order does.
    first->SetParent(box);
    first->SetBounds(10, 40, 80, 17);
    first->SetChecked(true);
    second->SetParent(box);
    second->SetBounds(10, 60, 80, 17);
    c->SetParent(&form);
    // c first, then the group (with b), then a
    c->SetTabOrder(0);
    box->SetTabOrder(1);
    a->SetTabOrder(2);
    EXPECT_EQ(c->TabOrder(), 0);
    EXPECT_EQ(box->TabOrder(), 1);
    EXPECT_EQ(a->TabOrder(), 2);
    EXPECT_EQ(b->TabOrder(), 0);
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    c->SetFocus();
    vcltest::ProcessEvents();
    ASSERT_TRUE(c->Focused());
    vcltest::PressKey(c, Key::Tab);
    EXPECT_TRUE(b->Focused());
    EXPECT_FALSE(box->Focused());
    EXPECT_FALSE(form.Focused());
    vcltest::PressKey(b, Key::Tab);
    EXPECT_TRUE(first->Focused());
    vcltest::PressKey(first, Key::Tab);
    EXPECT_TRUE(a->Focused()) << "the unchecked radio button is passed";
}

TEST(Form, ShowModalEndsWithTheButtonsModalResultOrByKeys) {
    struct Case {
        const char* how;
        TModalResult expected;
    } cases[] = {{"click ok", mrOk}, {"enter", mrOk}, {"escape", mrCancel}, {"close", mrCancel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TForm dialog(Application);
        dialog.SetBorderStyle(bsDialog);
        auto* edit = new TCheckBox(&dialog); // has the focus; Enter/Esc go to the form
        edit->SetParent(&dialog);
        auto* ok = new TButton(&dialog);
        ok->SetParent(&dialog);
        ok->SetBounds(10, 40, 75, 25);
        ok->SetDefault(true);
        ok->SetModalResult(mrOk);
        auto* cancel = new TButton(&dialog);
        cancel->SetParent(&dialog);
        cancel->SetBounds(100, 40, 75, 25);
        cancel->SetCancel(true);
        cancel->SetModalResult(mrCancel);
        int okClicks = 0;
        ok->OnClick = [&](TObject*) { ++okClicks; };
        const std::string how = c.how;
        vcltest::WhenLoopRuns([&, how] {
            edit->SetFocus();
            if (how == "click ok")
                vcltest::ClickControl(ok);
            else if (how == "enter")
                vcltest::PressKey(edit, Key::Return);
            else if (how == "escape")
                vcltest::PressKey(edit, Key::Escape);
            else
                dialog.Close();
        });
        EXPECT_EQ(dialog.ShowModal(), c.expected);
        EXPECT_FALSE(dialog.Visible());
        EXPECT_EQ(okClicks, c.expected == mrOk ? 1 : 0);
    }
}

// The radio buttons of one parent are one group, whoever checks one (the user
// or the program); another parent's are a group of their own.
TEST(RadioButton, CheckingOneUnchecksTheOthersOfItsParentOnly) {
    TForm form(nullptr);
    auto* box = new TGroupBox(&form);
    box->SetParent(&form);
    box->SetBounds(8, 8, 200, 60);
    auto* plt = new TRadioButton(&form);
    plt->SetParent(box);
    plt->SetBounds(10, 20, 60, 17);
    plt->SetCaption(u"PLT");
    auto* kml = new TRadioButton(&form);
    kml->SetParent(box);
    kml->SetBounds(100, 20, 60, 17);
    kml->SetCaption(u"KML");
    auto* other = new TRadioButton(&form);
    other->SetParent(&form);
    other->SetBounds(8, 80, 100, 17);
    other->SetCaption(u"Другая группа");
    int clicks = 0;
    kml->OnClick = [&](TObject*) { ++clicks; };
    plt->SetChecked(true);
    other->SetChecked(true);
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    vcltest::ClickControl(kml);
    EXPECT_TRUE(kml->Checked());
    EXPECT_FALSE(plt->Checked());
    EXPECT_TRUE(other->Checked());
    EXPECT_EQ(clicks, 1);
    plt->SetChecked(true);
    EXPECT_FALSE(kml->Checked());
    EXPECT_TRUE(other->Checked());
    EXPECT_EQ(clicks, 1); // the program's check is no click
}

// Tab enters a group of radio buttons once, at its checked one (arrows are
// for moving within the group).
TEST(RadioButton, TabEntersTheGroupAtItsCheckedButtonOnly) {
    TForm form(nullptr);
    auto* before = new TButton(&form);
    before->SetParent(&form);
    before->SetBounds(8, 8, 75, 25);
    auto* box = new TGroupBox(&form);
    box->SetParent(&form);
    box->SetBounds(8, 40, 200, 60);
    auto* plt = new TRadioButton(&form);
    plt->SetParent(box);
    plt->SetBounds(10, 20, 60, 17);
    auto* kml = new TRadioButton(&form);
    kml->SetParent(box);
    kml->SetBounds(100, 20, 60, 17);
    auto* after = new TButton(&form);
    after->SetParent(&form);
    after->SetBounds(8, 110, 75, 25);
    before->SetTabOrder(0);
    box->SetTabOrder(1);
    after->SetTabOrder(2);
    plt->SetChecked(true);
    kml->SetChecked(true);
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    before->SetFocus();
    vcltest::ProcessEvents();
    vcltest::PressKey(before, Key::Tab);
    EXPECT_TRUE(kml->Focused());
    vcltest::PressKey(kml, Key::Tab);
    EXPECT_TRUE(after->Focused()) << "the unchecked button is no stop";
}

TEST(ComboBox, OnChangeRunsForTheUsersChangeOnly) {
    TForm form(nullptr);
    auto* combo = new TComboBox(&form);
    combo->SetParent(&form);
    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    for (const char16_t* s : {u"Произвольный", u"С начала суток", u"С начала недели"})
        combo->Items().Add(s);
    combo->SetItemIndex(0);
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    combo->SetFocus();
    vcltest::PressKey(combo, Key::Down);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), u"С начала суток");
    combo->SetItemIndex(2);
    EXPECT_EQ(changes, 1);
}

// A date picker and a time picker ("H:mm") on a form of their own.
struct Pickers {
    TForm form{nullptr};
    TDateTimePicker* date = Make(dtkDate, u"");
    TDateTimePicker* time = Make(dtkTime, u"H:mm");
    TDateTimePicker* Make(TDateTimeKind kind, const char16_t* format) {
        auto* p = new TDateTimePicker(&form);
        p->SetParent(&form);
        p->SetKind(kind);
        if (*format) p->SetFormat(format);
        return p;
    }
};

TEST(DateTimePicker, DateAndTimeReplaceOnlyTheirOwnPart) {
    Pickers p;
    TDateTimePicker *date = p.date, *time = p.time;
    TForm& form = p.form;

    date->SetDateTime(EncodeDateTime(2010, 4, 14, 0, 0, 0, 0));
    date->SetDate(EncodeDateTime(2010, 4, 1, 15, 30, 0, 0)); // only the day is taken
    EXPECT_DOUBLE_EQ(date->DateTime(), EncodeDate(2010, 4, 1));
    EXPECT_EQ(date->Text(), u"01.04.2010");

    time->SetDateTime(EncodeDateTime(2010, 4, 14, 0, 0, 0, 0));
    time->SetTime(EncodeTime(7, 5, 0, 0));
    EXPECT_DOUBLE_EQ(time->DateTime(), EncodeDateTime(2010, 4, 14, 7, 5, 0, 0));
    EXPECT_DOUBLE_EQ(time->Time(), EncodeTime(7, 5, 0, 0));
    EXPECT_EQ(time->Text(), u"7:05");

    // The user types a time: the hidden date stays as it was.
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    time->SetFocus();
    vcltest::PressKey(time, Key::Up); // the hour section: 8:05
    EXPECT_DOUBLE_EQ(time->DateTime(), EncodeDateTime(2010, 4, 14, 8, 5, 0, 0));
}

// Left and Right select whole parts (round from the last to the first and back),
// Up and Down change only the selected part, round within its own range.
TEST(DateTimePicker, LeftAndRightChooseThePartUpAndDownChangeIt) {
    Pickers p;
    TDateTimePicker *date = p.date, *time = p.time;
    TForm& form = p.form;
    struct Step {
        Key key;
        TDateTime expected; // the picker's value after the key
    };
    const auto At = [](int h, int m) { return EncodeDateTime(2010, 4, 14, h, m, 0, 0); };
    struct Case {
        TDateTimePicker* picker;
        TDateTime start;
        std::vector<Step> steps; // from the first part, selected when focused
    } cases[] = {
        // Date and time by turns, so each case moves the focus and starts on
        // the first part.
        {date,
         EncodeDate(2010, 4, 14),
         {
             {Key::Up, EncodeDate(2010, 4, 15)},
             {Key::Right, EncodeDate(2010, 4, 15)}, // month
             {Key::Up, EncodeDate(2010, 5, 15)},
             {Key::Right, EncodeDate(2010, 5, 15)}, // year
             {Key::Down, EncodeDate(2009, 5, 15)},
             {Key::Right, EncodeDate(2009, 5, 15)}, // round to the day
             {Key::Down, EncodeDate(2009, 5, 14)},
             {Key::Left, EncodeDate(2009, 5, 14)}, // back round to the year
             {Key::Up, EncodeDate(2010, 5, 14)},
             {Key::Left, EncodeDate(2010, 5, 14)}, // month
             {Key::Down, EncodeDate(2010, 4, 14)},
         }},
        {time,
         At(7, 5),
         {
             {Key::Up, At(8, 5)},
             {Key::Right, At(8, 5)}, // minutes
             {Key::Up, At(8, 6)},
             {Key::Right, At(8, 6)}, // round to the hour
             {Key::Down, At(7, 6)},
             {Key::Left, At(7, 6)}, // back round to minutes
             {Key::Down, At(7, 5)},
         }},
        {date,
         EncodeDate(2010, 12, 31),
         {
             {Key::Up, EncodeDate(2010, 12, 1)}, // the day goes round, the month stays
             {Key::Down, EncodeDate(2010, 12, 31)},
             {Key::Right, EncodeDate(2010, 12, 31)},
             {Key::Up, EncodeDate(2010, 1, 31)}, // the month goes round, the year stays
             {Key::Down, EncodeDate(2010, 12, 31)},
         }},
        {time,
         At(0, 0),
         {
             {Key::Down, At(23, 0)}, // the hour goes round, the date stays
             {Key::Right, At(23, 0)},
             {Key::Down, At(23, 59)},
             {Key::Up, At(23, 0)},
         }},
    };
    ASSERT_TRUE(vcltest::ShowAndActivate(&form));
    for (const Case& c : cases) {
        c.picker->SetDateTime(c.start);
        SCOPED_TRACE(ToUtf8(c.picker->Text()));
        int changes = 0;
        c.picker->OnChange = [&](TObject*) { ++changes; };
        c.picker->SetFocus();
        vcltest::ProcessEvents();
        ASSERT_TRUE(c.picker->Focused());
        int edits = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            ASSERT_TRUE(vcltest::PressKeyOnFocus(s.key));
            EXPECT_DOUBLE_EQ(c.picker->DateTime(), s.expected) << "step " << i;
            EXPECT_TRUE(c.picker->Focused()) << "step " << i;
            if (s.key == Key::Up || s.key == Key::Down) ++edits;
        }
        EXPECT_EQ(changes, edits); // moving between parts changes nothing
        c.picker->OnChange = nullptr;
    }
}

// Alt+Down drops the calendar of a date picker down; Escape closes it and
// leaves the date as it was.
TEST(DateTimePicker, AltDownDropsTheCalendarDown) {
    TForm form(nullptr);
    auto* date = new TDateTimePicker(&form);
    date->SetParent(&form);
    date->SetDateTime(EncodeDate(2010, 4, 14));
    ASSERT_TRUE(vcltest::ShowAndActivate(&form));
    date->SetFocus();
    vcltest::ProcessEvents();
    ASSERT_FALSE(vcltest::PopupShown());
    vcltest::PressKey(date, Key::AltDown);
    EXPECT_TRUE(vcltest::PopupShown());
    ASSERT_TRUE(vcltest::PressKeyOnFocus(Key::Escape));
    EXPECT_FALSE(vcltest::PopupShown());
    EXPECT_DOUBLE_EQ(date->DateTime(), EncodeDate(2010, 4, 14));
}

TEST(Label, SizesToItsTextAndARightAlignedOneKeepsItsRightEdge) {
    TForm form(nullptr);
    auto* left = new TLabel(&form);
    left->SetParent(&form);
    left->SetBounds(10, 10, 0, 0);
    left->SetCaption(u"Группа:");
    const int w = left->Width();
    EXPECT_GT(w, 10);
    left->SetCaption(u"Группа: длинное имя");
    EXPECT_EQ(left->Left(), 10);
    EXPECT_GT(left->Width(), w);

    auto* right = new TLabel(&form);
    right->SetParent(&form);
    right->SetAlignment(taRightJustify);
    right->SetCaption(u"Версия 1.0.0");
    right->SetLeft(330 - right->Width());
    right->SetCaption(u"Версия 10.20.300");
    EXPECT_EQ(right->Left() + right->Width(), 330);
}

TEST(Label, MouseEventsAndClick) {
    TForm form(nullptr);
    auto* link = new TLabel(&form);
    link->SetParent(&form);
    link->SetCaption(u"www.example.ru");
    link->SetCursor(crHandPoint);
    std::vector<std::string> events;
    link->OnMouseEnter = [&](TObject*) { events.push_back("enter"); };
    link->OnMouseLeave = [&](TObject*) { events.push_back("leave"); };
    link->OnClick = [&](TObject* s) { events.push_back(s == link ? "click" : "click from?"); };
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    vcltest::ClickControl(link);
    EXPECT_EQ(std::count(events.begin(), events.end(), "click"), 1);
    events.clear();
    vcltest::HoverControl(link, true);
    vcltest::HoverControl(link, false);
    EXPECT_EQ(events, (std::vector<std::string>{"enter", "leave"}));
}

TEST(Font, ControlsTakeTheFormsFontUntilGivenTheirOwn) {
    TForm form(nullptr);
    form.Font().SetName(u"Tahoma");
    form.Font().SetSize(8);
    EXPECT_EQ(form.Font().Height(), -11);
    auto* box = new TGroupBox(&form);
    box->SetParent(&form);
    auto* label = new TLabel(&form);
    label->SetParent(box);
    EXPECT_TRUE(label->ParentFont());
    EXPECT_EQ(label->Font().Height(), -11);
    form.Font().SetHeight(-13);
    EXPECT_EQ(label->Font().Height(), -13);
    label->Font().SetStyle(fsBold);
    EXPECT_FALSE(label->ParentFont());
    form.Font().SetHeight(-11);
    EXPECT_EQ(label->Font().Height(), -13);
    // Tahoma is not installed here: the fallback must still draw Cyrillic.
    EXPECT_TRUE(vcltest::DrawsCyrillic(box));
}

} // namespace
