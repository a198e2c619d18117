#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/ExportWindow.h"
#include "app/Main.h"
#include "hostapp/FleetStore.h"
#include "platform/com/Apartment.h"
#include "platform/com/HResult.h"
#include "platform/rtl/DateTime.h"
#include "platform/win/Files.h"
#include "selection/CarsFill.h"
#include "tests/hostapp/HostTestSupport.h"
#include "tests/support/InProcessHost.h"
#include "tests/support/vcl/Accessible.h"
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

// The window's own behaviour, with an in-process host whose fleet is empty:
// showing the window fills the list from it.
struct MainWindow : testing::Test {
    hostapp::test::TempDir dir;
    std::unique_ptr<apptest::InProcessHost> host;
    TObjectPtr<TFormReport> form;
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        hostapp::FleetWriter(dir.File("empty.sqlite")).Commit();
        host = std::make_unique<apptest::InProcessHost>(dir.File("empty.sqlite"), "");
        SetClock([] { return EncodeDateTime(2010, 4, 14, 13, 45, 10, 0); });
        form.reset(new TFormReport(Application));
    }
    void TearDown() override {
        form.reset();
        FreeFillResults();
        host.reset();
        SetClock(nullptr);
        CoUninitialize();
    }

    TCheckListBox* list() { return form->cblCarsList; }
    // A list as the fill leaves it: "#" starts a header, whose toggle is 1.
    void Fill(std::initializer_list<const char16_t*> items) {
        list()->Clear();
        for (const char16_t* s : items) {
            const bool header = s[0] == u'#';
            const int i = list()->Items().Add(header ? s + 1 : s);
            if (header) {
                list()->SetHeader(i, true);
                list()->SetObjects(i, 1);
            }
        }
    }
    std::string Checks() {
        std::string s;
        for (int i = 0; i < list()->Count(); ++i)
            s += list()->Header(i) ? '#' : list()->Checked(i) ? 'x' : '.';
        return s;
    }
};

TEST_F(MainWindow, EveryControlStartsWhereTheDesignPutsIt) {
    const TAnchors L = akLeft, T = akTop, R = akRight, B = akBottom;
    TWinControl* window = form.get();
    struct Row {
        TControl* control;
        const char16_t* name;
        TWinControl* parent;
        Bounds bounds; // width and height -1: a label sized by its text
        TAnchors anchors;
        int tab; // -1: not a windowed control
        const char16_t* caption;
    } rows[] = {
        {form->cblCarsList, u"cblCarsList", window, {8, 8, 281, 418}, L | T | R | B, 3, u""},
        {form->btnCheckAll, u"btnCheckAll", window, {8, 430, 90, 21}, L | B, 6, u"Выбрать все"},
        {form->btnDecheckAll, u"btnDecheckAll", window, {107, 430, 90, 21}, L | B, 7, u"Снять все"},
        {form->GroupBox1, u"GroupBox1", window, {295, 8, 201, 128}, T | R, 0, u"Выбор периода"},
        {form->cmbPeriodTime,
         u"cmbPeriodTime",
         form->GroupBox1,
         {16, 16, 165, 21},
         L | T,
         0,
         u"Произвольный"},
        {form->Label2, u"Label2", form->GroupBox1, {16, 50, -1, -1}, L | T, -1, u"с"},
        {form->DateBegin, u"DateBegin", form->GroupBox1, {35, 46, 81, 21}, L | T, 1, nullptr},
        {form->TimeBegin, u"TimeBegin", form->GroupBox1, {125, 46, 56, 21}, L | T, 2, u"0:00"},
        {form->Label3, u"Label3", form->GroupBox1, {16, 77, -1, -1}, L | T, -1, u"по"},
        {form->DateEnd, u"DateEnd", form->GroupBox1, {35, 74, 81, 21}, L | T, 3, nullptr},
        {form->TimeEnd, u"TimeEnd", form->GroupBox1, {125, 74, 56, 21}, L | T, 4, u"0:00"},
        {form->chbTripsSeparate,
         u"chbTripsSeparate",
         form->GroupBox1,
         {16, 104, 129, 17},
         L | T,
         5,
         u"Разбивать на рейсы"},
        {form->GroupBox2,
         u"GroupBox2",
         window,
         {295, 142, 201, 49},
         T | R,
         4,
         u"Формат выгружаемых файлов"},
        {form->rbtPLT, u"rbtPLT", form->GroupBox2, {43, 20, 76, 17}, L | T, 0, u"PLT"},
        {form->rbtKML, u"rbtKML", form->GroupBox2, {115, 20, 76, 17}, L | T, 1, u"KML"},
        {form->btnCreate, u"btnCreate", window, {345, 200, 97, 31}, T | R, 5, u"Выгрузить"},
        {form->GroupBox4, u"GroupBox4", window, {295, 294, 201, 116}, R | B, 2, u""},
        {form->Label6, u"Label6", form->GroupBox4, {16, 10, -1, -1}, L | T, -1, u"Группа:"},
        {form->lblGroup, u"lblGroup", form->GroupBox4, {62, 10, -1, -1}, L | T, -1, u""},
        {form->Label7, u"Label7", form->GroupBox4, {16, 30, -1, -1}, L | T, -1, u"ТС:"},
        {form->lblTS, u"lblTS", form->GroupBox4, {62, 30, -1, -1}, L | T, -1, u""},
        {form->ProgressBarOne,
         u"ProgressBarOne",
         form->GroupBox4,
         {16, 53, 170, 12},
         L | T,
         1,
         u""},
        {form->Label1, u"Label1", form->GroupBox4, {16, 72, -1, -1}, L | T, -1, u"Выполнено:"},
        {form->lblProgress, u"lblProgress", form->GroupBox4, {86, 72, -1, -1}, L | T, -1, u""},
        {form->ProgressBarAll,
         u"ProgressBarAll",
         form->GroupBox4,
         {16, 91, 170, 12},
         L | T,
         0,
         u""},
        {form->btnAbout, u"btnAbout", window, {345, 426, 97, 25}, R | B, 1, u"О программе"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(ToUtf8(r.name));
        ASSERT_NE(r.control, nullptr);
        EXPECT_EQ(r.control->Name(), r.name);
        EXPECT_EQ(r.control->Owner(), form.get());
        EXPECT_EQ(r.control->Parent(), r.parent);
        Bounds expected = r.bounds;
        if (expected.width < 0) { // labels: the top left is designed, the size is the text's
            expected.width = r.control->Width();
            expected.height = r.control->Height();
            EXPECT_GT(expected.height, 0);
            EXPECT_EQ(expected.width > 0, r.caption[0] != 0);
        }
        EXPECT_EQ(BoundsOf(r.control), expected);
        EXPECT_EQ(r.control->Anchors(), r.anchors);
        if (r.tab >= 0) {
            auto* w = dynamic_cast<TWinControl*>(r.control);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->TabOrder(), r.tab);
        }
        if (r.caption && r.control != form->cblCarsList) {
            EXPECT_EQ(ToUtf8(r.control->Caption()), ToUtf8(r.caption));
        }
        EXPECT_TRUE(r.control->Enabled());
    }
    EXPECT_EQ(form->cblCarsList->ItemHeight(), 13);
    EXPECT_FALSE(form->cblCarsList->Sorted());
    EXPECT_EQ(form->cblCarsList->Constraints().MinWidth, 250);
    EXPECT_EQ(form->cblCarsList->Constraints().MinHeight, 400);
}

// The client area is the design's 502 x 457 within the minimum outer size of
// 510 x 490; a frame thinner than the design's 8 x 33 (the window system's)
// leaves the client area that minimum less the frame.
TEST_F(MainWindow, WindowSettings) {
    EXPECT_EQ(form->Caption(), u"Трассант: Модуль выгрузки треков v.1.0");
    const int frameWidth = form->Width() - form->ClientWidth();
    const int frameHeight = form->Height() - form->ClientHeight();
    EXPECT_EQ(form->ClientWidth(), std::max(502, 510 - frameWidth));
    EXPECT_EQ(form->ClientHeight(), std::max(457, 490 - frameHeight));
    EXPECT_EQ(form->Constraints().MinWidth, 510);
    EXPECT_EQ(form->Constraints().MinHeight, 490);
    EXPECT_EQ(form->Position(), poScreenCenter);
    EXPECT_EQ(form->Font().Name(), u"Tahoma");
    EXPECT_EQ(form->Font().Height(), -11);
    EXPECT_EQ(form->Font().Size(), 8);
    EXPECT_TRUE(vcltest::DrawsCyrillic(form->GroupBox1));
    EXPECT_TRUE(vcltest::DrawsCyrillic(form->btnCheckAll));
}

// A PNG picture's size and its colours as a decoder takes them: bits per
// pixel of the image it gives (8 for a palette of up to 256 colours, 32 for
// 8-bit RGBA, 64 for 16-bit RGBA; anything else as its channels add up).
struct PngImage {
    bool ok = false;
    unsigned width = 0, height = 0;
    int bits = 0;
};
PngImage ReadPng(const std::string& bytes) {
    PngImage image;
    const auto u32 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) << 24 |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 3]));
    };
    if (bytes.size() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return image;
    image.width = u32(16);
    image.height = u32(20);
    const int depth = static_cast<unsigned char>(bytes[24]);
    const int colourType = static_cast<unsigned char>(bytes[25]);
    std::size_t paletteSize = 0;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::size_t length = u32(at);
        if (bytes.compare(at + 4, 4, "PLTE") == 0) paletteSize = length / 3;
        at += 12 + length;
    }
    const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    if (colourType == 3)
        image.bits = depth <= 8 && paletteSize <= 256 ? 8 : 0;
    else if (colourType < 7)
        image.bits = depth * channels[colourType];
    image.ok = true;
    return image;
}

// The window's icon holds each size in 256 colours and in 32-bit colour, read
// back from the pictures themselves (a 16-bit-per-channel file reads as 64 bits).
TEST_F(MainWindow, TheIconHasEverySizeIn256ColoursAndIn32BitColour) {
    std::set<std::pair<int, int>> present; // size, bits per pixel
    for (const UnicodeString& file : form->Icon().ImageFiles()) {
        SCOPED_TRACE(ToUtf8(file));
        const PngImage image = ReadPng(vcltest::PictureBytes(file));
        ASSERT_TRUE(image.ok);
        TPicture decoded; // the layer reads it as a picture, at the same size
        ASSERT_NO_THROW(decoded.LoadFromFile(file));
        EXPECT_EQ(decoded.Width(), static_cast<int>(image.width));
        EXPECT_EQ(decoded.Height(), static_cast<int>(image.height));
        EXPECT_EQ(image.width, image.height);
        present.insert({static_cast<int>(image.width), image.bits});
    }
    const std::set<std::pair<int, int>> expected = {{48, 8}, {48, 32}, {32, 8}, {32, 32},
                                                    {24, 8}, {24, 32}, {16, 8}, {16, 32}};
    EXPECT_EQ(present, expected);
    EXPECT_EQ(form->Icon().ImageFiles().size(), expected.size()); // no size twice in one depth
}

TEST_F(MainWindow, AfterShowingEverythingHoldsItsStartValuesAndTheDatesAreToday) {
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    const TDateTime today = EncodeDate(2010, 4, 14);
    EXPECT_DOUBLE_EQ(form->DateBegin->DateTime(), today); // the date, at 0:00
    EXPECT_DOUBLE_EQ(form->DateEnd->DateTime(), today);
    EXPECT_EQ(form->DateBegin->Text(), u"14.04.2010");
    EXPECT_DOUBLE_EQ(form->TimeBegin->Time(), 0.0);
    EXPECT_DOUBLE_EQ(form->TimeEnd->Time(), 0.0);
    EXPECT_EQ(form->TimeBegin->Text(), u"0:00");
    EXPECT_EQ(form->cmbPeriodTime->ItemIndex(), 0);
    const char16_t* items[] = {
        u"Произвольный",        u"С начала суток",       u"С начала недели",    u"С начала месяца",
        u"За предыдущие сутки", u"За предыдущюю неделю", u"За предыдущий месяц"};
    ASSERT_EQ(form->cmbPeriodTime->Items().Count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(form->cmbPeriodTime->Items().Strings(i), items[i]);
    EXPECT_TRUE(form->rbtPLT->Checked());
    EXPECT_FALSE(form->rbtKML->Checked());
    EXPECT_FALSE(form->chbTripsSeparate->Checked());
    for (TProgressBar* bar : {form->ProgressBarOne, form->ProgressBarAll}) {
        EXPECT_EQ(bar->Min(), 0);
        EXPECT_EQ(bar->Max(), 100);
        EXPECT_EQ(bar->Position(), 0);
    }
    for (TLabel* l : {form->lblGroup, form->lblTS, form->lblProgress})
        EXPECT_EQ(l->Caption(), u"");
    EXPECT_EQ(form->lblProgress->Alignment(), taCenter);
    EXPECT_EQ(list()->Count(), 0);

    // Showing keeps the pickers' time of day: only the date is set.
    form->Hide();
    form->TimeBegin->SetTime(EncodeTime(8, 30, 0, 0));
    form->DateBegin->SetDateTime(EncodeDateTime(2010, 1, 1, 0, 0, 0, 0));
    SetClock([] { return EncodeDateTime(2010, 4, 15, 0, 0, 1, 0); });
    form->Show();
    EXPECT_DOUBLE_EQ(form->DateBegin->DateTime(), EncodeDate(2010, 4, 15));
    EXPECT_DOUBLE_EQ(form->TimeBegin->Time(), EncodeTime(8, 30, 0, 0));
}

TEST_F(MainWindow, AHeaderClickTicksItsGroupThenUnticksItAndStopsAtTheNextHeader) {
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    Fill({u"#Автобусы", u"А 001", u"А 002", u"#Пустая", u"#Грузовые", u"Б 003", u"Б 004"});
    struct Step {
        int click;          // index of the item clicked with the mouse
        const char* checks; // the list afterwards
    } steps[] = {
        {0, "#xx##.."}, // first header: its group only, stops at the next header
        {6, "#xx##.."}, // a vehicle: nothing but selection
        {4, "#xx##xx"}, // last header: walks to the end
        {3, "#xx##xx"}, // empty group: nothing ticked
        {0, "#..##xx"}, // second click on the first header: unticks
        {0, "#xx##xx"}, // the same header, already selected, again
    };
    for (const Step& s : steps) {
        vcltest::ClickItem(list(), s.click);
        EXPECT_EQ(Checks(), s.checks) << "after clicking " << s.click;
    }
    EXPECT_EQ(list()->Objects(3), 0); // the empty group's toggle flipped all the same
    EXPECT_EQ(list()->Objects(4), 0);
}

TEST_F(MainWindow, TwoHeaderClicksLeaveTheGroupUntickedWhateverItWasBefore) {
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    Fill({u"#Автобусы", u"А 001", u"А 002", u"А 003"});
    list()->SetChecked(2, true);
    vcltest::ClickItem(list(), 0);
    EXPECT_EQ(Checks(), "#xxx");
    list()->SetChecked(1, false); // the user unticks one in between
    vcltest::ClickItem(list(), 0);
    EXPECT_EQ(Checks(), "#...");
}

TEST_F(MainWindow, MovingOntoAHeaderWithTheKeyboardCountsAsAClick) {
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    Fill({u"#Автобусы", u"А 001", u"#Грузовые", u"Б 003"});
    vcltest::ClickItem(list(), 1);
    EXPECT_EQ(Checks(), "#.#.");
    vcltest::PressKey(list(), Key::Down); // onto the second header
    EXPECT_EQ(Checks(), "#.#x");
    vcltest::PressKey(list(), Key::Up);   // a vehicle: nothing
    vcltest::PressKey(list(), Key::Home); // the first header
    EXPECT_EQ(Checks(), "#x#x");
    vcltest::PressKey(list(), Key::Home); // no move, no click
    EXPECT_EQ(Checks(), "#x#x");
}

TEST_F(MainWindow, CheckAllAndUncheckAllTouchOnlyVehiclesAndTheCountFollows) {
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    // An empty list: nothing happens, nothing fails.
    vcltest::ClickControl(form->btnCheckAll);
    vcltest::ClickControl(form->btnDecheckAll);
    EXPECT_EQ(form->CheckedTSCount(), 0);

    Fill({u"#Автобусы", u"А 001", u"А 002", u"#Пустая", u"#Грузовые", u"Б 003"});
    EXPECT_EQ(form->CheckedTSCount(), 0);
    vcltest::ClickControl(form->btnCheckAll);
    EXPECT_EQ(Checks(), "#xx##x");
    EXPECT_EQ(form->CheckedTSCount(), 3);
    for (int h : {0, 3, 4}) {
        EXPECT_FALSE(list()->Checked(h));
        EXPECT_EQ(list()->Objects(h), 1); // toggles untouched
    }
    list()->SetChecked(3, true); // a header's own state never counts
    EXPECT_EQ(form->CheckedTSCount(), 3);
    vcltest::ClickControl(form->btnDecheckAll);
    EXPECT_EQ(Checks(), "#..##.");
    EXPECT_EQ(form->CheckedTSCount(), 0);
    vcltest::ClickItemCheckBox(list(), 5);
    EXPECT_EQ(form->CheckedTSCount(), 1);
}

// The stops Tab should visit, read from the controls: each parent's windowed
// controls by their tab order, a control with children entered rather than
// stopped at (a group box that holds no tab stop, such as the progress box, is
// passed over), and of a parent's radio buttons only the checked one, as the
// platform makes a radio group one stop.
void CollectTabStops(const TWinControl* parent, std::vector<TWinControl*>& stops) {
    std::vector<TWinControl*> children;
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i))) children.push_back(w);
    std::sort(children.begin(), children.end(), [](const TWinControl* a, const TWinControl* b) {
        return a->TabOrder() < b->TabOrder();
    });
    for (TWinControl* w : children) {
        if (w->ControlCount() > 0) {
            CollectTabStops(w, stops);
            continue;
        }
        auto* radio = dynamic_cast<TRadioButton*>(w);
        if (w->TabStop() && w->Enabled() && w->Visible() && (!radio || radio->Checked()))
            stops.push_back(w);
    }
}

std::string FocusedName(const TForm* form) {
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(form->Components(i)); w && w->Focused())
            return ToUtf8(w->Name());
    return "(no control)";
}

// Each date and time picker is one stop: Tab from the first control goes round
// the whole window in tab order and comes back to it, Shift+Tab the other way.
TEST_F(MainWindow, TabAndShiftTabGoRoundTheWindowInTabOrder) {
    std::vector<TWinControl*> stops;
    CollectTabStops(form.get(), stops);
    // The design table above holds every tab order; here the four pickers must
    // be stops of their own for the walk to say anything about them.
    for (TWinControl* picker : {form->DateBegin, form->TimeBegin, form->DateEnd, form->TimeEnd})
        ASSERT_EQ(std::count(stops.begin(), stops.end(), picker), 1) << ToUtf8(picker->Name());

    ASSERT_TRUE(vcltest::ShowAndActivate(form.get()));
    struct Direction {
        const char* name;
        Key key;
        bool forward;
    } directions[] = {{"Tab", Key::Tab, true}, {"Shift+Tab", Key::ShiftTab, false}};
    for (const Direction& d : directions) {
        SCOPED_TRACE(d.name);
        stops.front()->SetFocus();
        vcltest::ProcessEvents();
        ASSERT_TRUE(stops.front()->Focused());
        const std::size_t n = stops.size();
        for (std::size_t press = 1; press <= n; ++press) {
            ASSERT_TRUE(vcltest::PressKeyOnFocus(d.key));
            const std::size_t at = d.forward ? press % n : (n - press % n) % n;
            EXPECT_EQ(FocusedName(form.get()), ToUtf8(stops[at]->Name())) << "press " << press;
        }
    }
}

// A screen reader's user hears each control by a name that says what it is
// for, read through the system's accessibility as the reader reads it; the
// captions shown are the design's. The progress bars say what they measure,
// and the labels beside them what is under way.
TEST_F(MainWindow, EveryControlHasANameAListenerUnderstands) {
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    Fill({u"#Грузовые перевозки", u"ГАЗ-3302 - А123ВС"});
    struct Named {
        TControl* control;
        const char* name;
    };
    const Named named[] = {
        {form->cblCarsList, "Список ТС"},
        {form->btnCheckAll, "Выбрать все"},
        {form->btnDecheckAll, "Снять все"},
        {form->cmbPeriodTime, "Выбор периода"},
        {form->DateBegin, "Начало периода, дата"},
        {form->TimeBegin, "Начало периода, время"},
        {form->DateEnd, "Конец периода, дата"},
        {form->TimeEnd, "Конец периода, время"},
        {form->chbTripsSeparate, "Разбивать на рейсы"},
        {form->rbtPLT, "Формат файлов PLT"},
        {form->rbtKML, "Формат файлов KML"},
        {form->btnCreate, "Выгрузить"},
        {form->ProgressBarOne, "Выгрузка ТС"},
        {form->ProgressBarAll, "Выполнено"},
        {form->btnAbout, "О программе"},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(ToUtf8(n.control->Name()));
        EXPECT_EQ(vcltest::ReadAccessible(n.control).name, n.name);
    }
    EXPECT_EQ(form->rbtPLT->Caption(), u"PLT");
    const vcltest::AccessibleNode list = vcltest::ReadAccessible(form->cblCarsList);
    ASSERT_EQ(list.children.size(), 2u);
    EXPECT_EQ(list.children[0].name, "Группа Грузовые перевозки");
    EXPECT_FALSE(list.children[0].checkable);
    EXPECT_TRUE(list.children[1].checkable);

    form->lblTS->SetCaption(u"ГАЗ-3302 - А123ВС");
    form->lblProgress->SetCaption(u"3 из 8");
    NameProgressBars(form.get());
    EXPECT_EQ(vcltest::ReadAccessible(form->ProgressBarOne).name, "Выгрузка ТС: ГАЗ-3302 - А123ВС");
    EXPECT_EQ(vcltest::ReadAccessible(form->ProgressBarAll).name, "Выполнено, ТС: 3 из 8");
}

// Sizes are the client area's; the design's start (502 x 457 at its frame) is
// where the controls stand at first, and they move from there.
TEST_F(MainWindow, ResizingMovesTheControlsByTheirAnchorsAndStopsAtTheMinimum) {
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    const int startWidth = form->ClientWidth(), startHeight = form->ClientHeight();
    const int minWidth = 510 - (form->Width() - startWidth);
    const int minHeight = 490 - (form->Height() - startHeight);
    struct Case {
        int clientWidth, clientHeight;
    } sizes[] = {{602, 557}, {802, 500}, {502, 457}};
    for (const Case& s : sizes) {
        vcltest::ResizeClient(form.get(), s.clientWidth, s.clientHeight);
        EXPECT_EQ(form->ClientWidth(), std::max(s.clientWidth, minWidth));
        EXPECT_EQ(form->ClientHeight(), std::max(s.clientHeight, minHeight));
        const int dw = form->ClientWidth() - startWidth, dh = form->ClientHeight() - startHeight;
        SCOPED_TRACE(testing::Message() << dw << " x " << dh);
        EXPECT_EQ(BoundsOf(form->cblCarsList), (Bounds{8, 8, 281 + dw, 418 + dh}));
        EXPECT_EQ(BoundsOf(form->btnCheckAll), (Bounds{8, 430 + dh, 90, 21}));
        EXPECT_EQ(BoundsOf(form->btnDecheckAll), (Bounds{107, 430 + dh, 90, 21}));
        EXPECT_EQ(BoundsOf(form->GroupBox1), (Bounds{295 + dw, 8, 201, 128}));
        EXPECT_EQ(BoundsOf(form->GroupBox2), (Bounds{295 + dw, 142, 201, 49}));
        EXPECT_EQ(BoundsOf(form->btnCreate), (Bounds{345 + dw, 200, 97, 31}));
        EXPECT_EQ(BoundsOf(form->GroupBox4), (Bounds{295 + dw, 294 + dh, 201, 116}));
        EXPECT_EQ(BoundsOf(form->btnAbout), (Bounds{345 + dw, 426 + dh, 97, 25}));
        // Children keep their places inside their boxes.
        EXPECT_EQ(BoundsOf(form->cmbPeriodTime), (Bounds{16, 16, 165, 21}));
        EXPECT_EQ(BoundsOf(form->ProgressBarAll), (Bounds{16, 91, 170, 12}));
    }
    // Smaller than the minimum: the window stops at 510 x 490 outside, where
    // the controls stood at first (502 x 457 inside at the design's frame).
    vcltest::ResizeClient(form.get(), 300, 250);
    EXPECT_EQ(form->Width(), 510);
    EXPECT_EQ(form->Height(), 490);
    EXPECT_EQ(form->ClientWidth(), startWidth);
    EXPECT_EQ(form->ClientHeight(), startHeight);
    EXPECT_EQ(BoundsOf(form->cblCarsList), (Bounds{8, 8, 281, 418}));
    // The list itself never goes below 250 x 400.
    form->cblCarsList->SetBounds(8, 8, 100, 100);
    EXPECT_EQ(BoundsOf(form->cblCarsList), (Bounds{8, 8, 250, 400}));
}

TEST_F(MainWindow, APictureOfTheShownWindowIsSavedForAPersonToLookAt) {
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    Fill({u"#Автобусы", u"ЛиАЗ 5256 А 001 АА", u"ПАЗ 3205 А 002 АА", u"#Грузовые",
          u"КамАЗ 65115 Б 003 ВВ"});
    list()->SetChecked(1, true);
    vcltest::ProcessEvents();
    // The build's folder: the one the test's own program is in is its bin.
    const std::string path = ExtractFileDir(ExtractFileDir(GetModuleFileName())) + PathDelim +
                             "screenshots" + PathDelim + "main-window.png";
    EXPECT_TRUE(vcltest::SaveWindowPicture(form.get(), path)) << path;
}

// The presets through the window (today is Wednesday 14.04.2010 here): the
// times go to 0:00 first, whatever the user had set, then the dates follow.
TEST_F(MainWindow, APresetResetsTheTimesAndFillsTheDates) {
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    struct Step {
        int index;
        TDateTime timeBegin, timeEnd; // set by the user before the pick
        TDateTime begin, end;
    } steps[] = {
        {6, EncodeTime(8, 30, 0, 0), EncodeTime(17, 0, 0, 0), EncodeDate(2010, 3, 1),
         EncodeDate(2010, 4, 1)},
        {0, EncodeTime(9, 15, 0, 0), 0.0, EncodeDate(2010, 4, 14), EncodeDate(2010, 4, 14)},
        {2, 0.0, EncodeTime(23, 59, 0, 0), EncodeDate(2010, 4, 12), EncodeDate(2010, 4, 15)},
    };
    for (const Step& s : steps) {
        form->TimeBegin->SetTime(s.timeBegin);
        form->TimeEnd->SetTime(s.timeEnd);
        form->cmbPeriodTime->SetItemIndex(s.index);
        form->cmbPeriodTime->OnChange(form->cmbPeriodTime);
        EXPECT_DOUBLE_EQ(form->DateBegin->DateTime(), s.begin) << s.index;
        EXPECT_DOUBLE_EQ(form->DateEnd->DateTime(), s.end) << s.index;
        EXPECT_DOUBLE_EQ(form->TimeBegin->Time(), 0.0) << s.index;
        EXPECT_DOUBLE_EQ(form->TimeEnd->Time(), 0.0) << s.index;
    }
    // The user's own pick by keyboard runs the same handler: one down from
    // "С начала недели" is "С начала месяца".
    form->cmbPeriodTime->SetFocus();
    vcltest::PressKey(form->cmbPeriodTime, Key::Down);
    EXPECT_EQ(form->cmbPeriodTime->ItemIndex(), 3);
    EXPECT_DOUBLE_EQ(form->DateBegin->DateTime(), EncodeDate(2010, 4, 1));
    EXPECT_DOUBLE_EQ(form->DateEnd->DateTime(), EncodeDate(2010, 4, 15));
    // Editing a picker leaves the preset list as it is.
    form->DateBegin->SetDate(EncodeDate(2010, 4, 2));
    EXPECT_EQ(form->cmbPeriodTime->ItemIndex(), 3);
}

} // namespace
