// What the Windows backend owes beyond the behaviour both backends share: each
// control is the system's control it stands for, read back through the
// system's own messages (as another program reads the window); the form is
// made ready before it shows; pictures come from files and from the program.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/TempFolder.h"
#include "tests/support/vcl/Testing.h"
#include "tests/support/vcl/windows/MemoryBitmap.h"

namespace {

std::wstring ClassOf(HWND w) {
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    return name;
}

std::wstring TextOf(HWND w) {
    wchar_t text[256] = {};
    GetWindowTextW(w, text, 256);
    return text;
}

LONG StyleOf(HWND w) {
    return GetWindowLongW(w, GWL_STYLE);
}

std::wstring Wide(const char16_t* s) {
    return std::wstring(s, s + std::char_traits<char16_t>::length(s));
}

// The client area of a window as it draws itself into memory.
struct Printed {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    explicit Printed(HWND w) {
        RECT r;
        GetClientRect(w, &r);
        width = r.right;
        height = r.bottom;
        const vcltest::MemoryBitmap picture(width, height);
        SendMessageW(w, WM_PRINT, reinterpret_cast<WPARAM>(picture.Dc()),
                     PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
        GdiFlush();
        const std::uint32_t* p = picture.Pixels();
        pixels.assign(p, p + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    }
    // 0x00BBGGRR, as the system's colours are.
    COLORREF At(int x, int y) const {
        const std::uint32_t p = pixels[static_cast<std::size_t>(y * width + x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

TEST(Win32Form, IsMadeReadyBeforeItShowsAndReadsAsDesigned) {
    TForm form(nullptr);
    form.SetCaption(u"Трассант: Модуль выгрузки треков v.1.0");
    form.SetClientWidth(502);
    form.SetClientHeight(457);
    form.SetConstraints({510, 490, 0, 0});
    form.SetPosition(poScreenCenter);
    form.Font().SetName(u"Tahoma");
    form.Font().SetHeight(-11);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetBounds(345, 200, 97, 31);
    bool visibleInOnShow = true;
    std::wstring captionInOnShow;
    form.OnShow = [&](TObject*) {
        visibleInOnShow = IsWindowVisible(form.Handle()) != FALSE;
        button->SetCaption(u"Выгрузить");
        captionInOnShow = TextOf(button->Handle());
    };
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    HWND w = form.Handle();
    EXPECT_FALSE(visibleInOnShow) << "OnShow runs before the window is seen";
    EXPECT_EQ(captionInOnShow, L"Выгрузить");
    EXPECT_EQ(TextOf(w), L"Трассант: Модуль выгрузки треков v.1.0");
    EXPECT_TRUE(StyleOf(w) & WS_THICKFRAME) << "sizeable";
    // Centred in the work area; the minimum outer size is the window's own.
    RECT area, r;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    GetWindowRect(w, &r);
    EXPECT_LE(std::abs((r.left + r.right) - (area.left + area.right)), 1);
    EXPECT_LE(std::abs((r.top + r.bottom) - (area.top + area.bottom)), 1);
    MINMAXINFO limits{};
    SendMessageW(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 510);
    EXPECT_EQ(limits.ptMinTrackSize.y, 490);
    // The controls have the form's font; the form is the button face colour.
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(button->Handle(), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    EXPECT_EQ(std::wstring(font.lfFaceName), L"Tahoma");
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(Printed(w).At(2, 2), GetSysColor(COLOR_BTNFACE));
    // The client area is what was designed, unless the minimum outer size
    // needs more of it (a frame thinner than the design's).
    RECT client;
    GetClientRect(w, &client);
    GetWindowRect(w, &r);
    const int frameHeight = (r.bottom - r.top) - client.bottom;
    EXPECT_EQ(client.right, 502);
    EXPECT_EQ(client.bottom, std::max(457, 490 - frameHeight));
}

TEST(Win32Controls, EachIsTheSystemsControlItStandsFor) {
    TForm form(nullptr);
    auto* list = new TCheckListBox(&form);
    auto* combo = new TComboBox(&form);
    auto* date = new TDateTimePicker(&form);
    auto* time = new TDateTimePicker(&form);
    auto* bar = new TProgressBar(&form);
    auto* button = new TButton(&form);
    auto* check = new TCheckBox(&form);
    auto* radio = new TRadioButton(&form);
    for (TControl* c :
         std::initializer_list<TControl*>{list, combo, date, time, bar, button, check, radio})
        c->SetParent(&form);
    list->SetItemHeight(13);
    time->SetKind(dtkTime);
    time->SetFormat(u"H:mm");
    date->SetDateTime(EncodeDate(2010, 4, 14));
    time->SetDateTime(EncodeDate(2010, 4, 14));
    bar->SetPosition(40);
    ASSERT_TRUE(vcltest::ShowAndWait(&form));

    struct Case {
        TControl* control;
        const wchar_t* className;
        LONG style; // all of these bits set
    } cases[] = {
        {list, L"ListBox", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_TABSTOP},
        {combo, L"ComboBox", CBS_DROPDOWNLIST | WS_TABSTOP},
        {date, L"SysDateTimePick32", DTS_SHORTDATEFORMAT | WS_TABSTOP},
        {time, L"SysDateTimePick32", DTS_TIMEFORMAT | DTS_UPDOWN | WS_TABSTOP},
        {bar, L"msctls_progress32", 0},
        {button, L"Button", BS_PUSHBUTTON | WS_TABSTOP},
        {check, L"Button", BS_AUTOCHECKBOX | WS_TABSTOP},
        {radio, L"Button", BS_RADIOBUTTON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::string(c.className, c.className + wcslen(c.className)));
        EXPECT_EQ(lstrcmpiW(ClassOf(c.control->Handle()).c_str(), c.className), 0);
        EXPECT_EQ(StyleOf(c.control->Handle()) & c.style, c.style);
        EXPECT_EQ(GetParent(c.control->Handle()), form.Handle());
    }
    EXPECT_EQ((StyleOf(button->Handle()) & BS_TYPEMASK), BS_PUSHBUTTON);
    EXPECT_FALSE(StyleOf(bar->Handle()) & WS_TABSTOP);
    // A radio button is a tab stop while it is the checked one of its group.
    EXPECT_FALSE(StyleOf(radio->Handle()) & WS_TABSTOP);
    radio->SetChecked(true);
    EXPECT_TRUE(StyleOf(radio->Handle()) & WS_TABSTOP);
    // What another program reads: the pickers' texts in the user's forms
    // (Russian: short date dd.MM.yyyy), their values, the bar's position.
    EXPECT_EQ(TextOf(date->Handle()), L"14.04.2010");
    EXPECT_EQ(TextOf(time->Handle()), L"0:00");
    SYSTEMTIME st{};
    SendMessageW(date->Handle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
    EXPECT_EQ(st.wYear, 2010);
    EXPECT_EQ(st.wMonth, 4);
    EXPECT_EQ(st.wDay, 14);
    EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETPOS, 0, 0), 40);
    EXPECT_EQ(SendMessageW(list->Handle(), LB_GETITEMHEIGHT, 0, 0), 13);
    // Version 6 of the common controls (the program's manifest asks for it;
    // Wine's says 5.81 of itself): the drop-down list knows how many items
    // it shows, which only version 6 does.
    EXPECT_EQ(SendMessageW(combo->Handle(), CB_GETMINVISIBLE, 0, 0), combo->DropDownCount());
    wchar_t loaded[MAX_PATH] = {};
    GetModuleFileNameW(GetModuleHandleW(L"comctl32.dll"), loaded, MAX_PATH);
    EXPECT_NE(std::wstring(CharLowerW(loaded)).find(L"common-controls"), std::wstring::npos)
        << "comctl32 from the side-by-side store, not the system folder";
}

// The list box keeps the texts (another program reads them with LB_GETTEXT);
// a header row has no box where a vehicle row has one.
TEST(Win32CheckList, TextsAreTheListBoxsAndOnlyVehiclesHaveABox) {
    TForm form(nullptr);
    auto* list = new TCheckListBox(&form);
    list->SetParent(&form);
    list->SetBounds(8, 8, 250, 200);
    for (const char16_t* s : {u"Автоколонна №1", u"ПАЗ-3205 А123ВС77"})
        list->Items().Add(s);
    list->SetHeader(0, true);
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    HWND w = list->Handle();
    ASSERT_EQ(SendMessageW(w, LB_GETCOUNT, 0, 0), 2);
    wchar_t text[64] = {};
    SendMessageW(w, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::wstring(text), Wide(u"ПАЗ-3205 А123ВС77"));
    const Printed picture(w);
    RECT header{}, vehicle{};
    SendMessageW(w, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&header));
    SendMessageW(w, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&vehicle));
    // A box's left edge is a line the whole height of the box, 2 pixels in
    // (a letter of a header's text there is not).
    const auto boxFrameDrawn = [&](const RECT& row) {
        const COLORREF background = picture.At(row.right - 3, (row.top + row.bottom) / 2);
        int edge = 0;
        for (int y = row.top; y < row.bottom; ++y)
            if (picture.At(row.left + 2, y) != background) ++edge;
        return edge >= row.bottom - row.top - 2;
    };
    EXPECT_FALSE(boxFrameDrawn(header));
    EXPECT_TRUE(boxFrameDrawn(vehicle));
}

// A high-contrast desktop: the system's colours changed for the length of a
// test, and put back however it ends.
class SystemColours {
public:
    SystemColours(std::initializer_list<std::pair<int, COLORREF>> colours) {
        for (auto [index, colour] : colours) {
            indexes_.push_back(index);
            saved_.push_back(GetSysColor(index));
            wanted_.push_back(colour);
        }
        SetSysColors(static_cast<int>(indexes_.size()), indexes_.data(), wanted_.data());
    }
    ~SystemColours() {
        SetSysColors(static_cast<int>(indexes_.size()), indexes_.data(), saved_.data());
    }
    SystemColours(const SystemColours&) = delete;
    SystemColours& operator=(const SystemColours&) = delete;

private:
    std::vector<int> indexes_;
    std::vector<COLORREF> saved_, wanted_;
};

// The list draws only with the desktop's colours, so a high-contrast theme
// shows it as it shows the system's own lists: rows on the window colour in
// the window text colour, the selected row in the highlight colours, headers
// in the header (tooltip) colours, a disabled list's text grey, each box
// drawn by the system.
TEST(Win32CheckList, DrawsWithTheDesktopsColoursAsAHighContrastThemeSetsThem) {
    const COLORREF window = RGB(0, 0, 0), text = RGB(255, 255, 0), highlight = RGB(0, 160, 255),
                   highlightText = RGB(255, 255, 255), grey = RGB(0, 200, 0),
                   infoBack = RGB(90, 0, 90), infoText = RGB(255, 160, 0);
    const SystemColours colours{{COLOR_WINDOW, window},
                                {COLOR_WINDOWTEXT, text},
                                {COLOR_HIGHLIGHT, highlight},
                                {COLOR_HIGHLIGHTTEXT, highlightText},
                                {COLOR_GRAYTEXT, grey},
                                {COLOR_INFOBK, infoBack},
                                {COLOR_INFOTEXT, infoText}};
    TForm form(nullptr);
    auto* list = new TCheckListBox(&form);
    list->SetParent(&form);
    list->SetBounds(8, 8, 250, 200);
    for (const char16_t* s : {u"Грузовые перевозки", u"ПАЗ-3205 А123ВС77", u"ГАЗ-3302 М456ОР"})
        list->Items().Add(s);
    list->SetHeader(0, true);
    list->SetChecked(1, true);
    list->SetItemIndex(2);
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    HWND w = list->Handle();
    const auto Row = [&](int index) {
        RECT r{};
        SendMessageW(w, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        return r;
    };
    // How many pixels of the row (past its box) are of the colour.
    const auto Count = [&](const Printed& p, const RECT& row, COLORREF colour) {
        int n = 0;
        for (int y = row.top; y < row.bottom; ++y)
            for (int x = row.left + 20; x < row.right - 2; ++x)
                if (p.At(x, y) == colour) ++n;
        return n;
    };
    {
        const Printed picture(w);
        const RECT header = Row(0), vehicle = Row(1), selected = Row(2);
        EXPECT_EQ(picture.At(header.right - 3, header.top + 1), infoBack);
        EXPECT_GT(Count(picture, header, infoText), 5);
        EXPECT_EQ(picture.At(vehicle.right - 3, vehicle.top + 1), window);
        EXPECT_GT(Count(picture, vehicle, text), 5);
        EXPECT_EQ(picture.At(selected.right - 3, selected.top + 1), highlight);
        EXPECT_GT(Count(picture, selected, highlightText), 5);
        // The ticked box is the system's drawing of one, in the desktop's
        // colours: it stands out from the row it is on.
        const RECT box{vehicle.left + 2, vehicle.top, vehicle.left + 17, vehicle.bottom};
        int marked = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (picture.At(x, y) != window) ++marked;
        EXPECT_GT(marked, 20);
    }
    list->SetEnabled(false);
    vcltest::ProcessEvents();
    const Printed greyed(w);
    EXPECT_GT(Count(greyed, Row(1), grey), 5);
    EXPECT_EQ(Count(greyed, Row(1), text), 0);
    // Disabled, no row is shown selected.
    EXPECT_EQ(greyed.At(Row(2).right - 3, Row(2).top + 1), window);
}

struct Pictures : testing::Test {
    testsupport::TempFolder folder{"pictures"};
};

// A PNG compiled into the program (":/folder/name") or in a file (any name);
// the picture shows unscaled at the top left of its box.
TEST_F(Pictures, APngFromTheProgramOrAFileIsShownUnscaled) {
    TForm form(nullptr);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 120, 80);
    panel->SetColor(clWindow);
    panel->SetBevelOuter(bvNone);
    auto* image = new TImage(&form);
    image->SetParent(panel);
    image->SetBounds(2, 9, 53, 54);
    image->Picture().LoadFromFile(u":/app/Logo.png");
    EXPECT_EQ(image->Picture().Width(), 47);
    EXPECT_EQ(image->Picture().Height(), 48);
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    const Printed picture(image->Handle());
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    int drawn = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 47; ++x)
            if (picture.At(x, y) != window) ++drawn;
    EXPECT_GT(drawn, 47 * 48 / 10);
    for (int y = 0; y < 54; ++y)
        for (int x = 47; x < 53; ++x)
            ASSERT_EQ(picture.At(x, y), window) << x << "," << y;

    // The same picture from a file with a Cyrillic name.
    HRSRC found = FindResourceW(nullptr, L"app/Logo.png", MAKEINTRESOURCEW(10));
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    const std::filesystem::path file = folder.Path() / testsupport::PathOf("Логотип.png");
    std::ofstream(file, std::ios::binary).write(bytes, SizeofResource(nullptr, found));
    TPicture fromFile;
    fromFile.LoadFromFile(
        std::u16string(reinterpret_cast<const char16_t*>(file.wstring().c_str())));
    EXPECT_EQ(fromFile.Width(), 47);
    EXPECT_EQ(fromFile.Height(), 48);
}

// A form's icon is the system's window icon, big and small, made of its
// pictures (the nearest size when none fits).
TEST_F(Pictures, AFormsIconIsItsWindowsIcon) {
    TForm form(nullptr);
    form.Icon().AddImageFile(u":/app/Logo.png");
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    for (WPARAM kind : {ICON_SMALL, ICON_BIG}) {
        auto icon = reinterpret_cast<HICON>(SendMessageW(form.Handle(), WM_GETICON, kind, 0));
        ASSERT_NE(icon, nullptr) << "kind " << kind;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP b{};
        GetObjectW(info.hbmColor, sizeof b, &b);
        EXPECT_EQ(b.bmWidth, 47);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
}

TEST_F(Pictures, WhatIsNoPictureIsSaidInRussian) {
    const std::filesystem::path text = folder.Path() / "not-a-picture.png";
    std::ofstream(text) << "no picture here";
    for (const std::u16string& name :
         {std::u16string(u":/app/Нет.png"),
          std::u16string(reinterpret_cast<const char16_t*>(text.wstring().c_str()))}) {
        TPicture picture;
        try {
            picture.LoadFromFile(name);
            ADD_FAILURE() << "must raise";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), u"Не удалось загрузить изображение: " + name);
        }
        EXPECT_TRUE(picture.Empty());
    }
}

// The busy cursor is over every window of the program, whichever control the
// mouse is on; the default gives each its own back.
TEST(Win32Screen, TheBusyCursorIsOverEveryControl) {
    TForm form(nullptr);
    auto* list = new TCheckListBox(&form);
    list->SetParent(&form);
    auto* link = new TLabel(&form);
    link->SetParent(&form);
    link->SetBounds(10, 150, 0, 0);
    link->SetCaption(u"www.example.org");
    link->SetCursor(crHandPoint);
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    const auto cursorOver = [](TControl* c) {
        SendMessageW(c->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(c->Handle()),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return GetCursor();
    };
    const HCURSOR wait = LoadCursorW(nullptr, MAKEINTRESOURCEW(32514));
    const HCURSOR hand = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(cursorOver(list), wait);
    EXPECT_EQ(cursorOver(link), wait);
    EXPECT_EQ(cursorOver(&form), wait);
    Screen->SetCursor(crDefault);
    EXPECT_NE(cursorOver(list), wait);
    EXPECT_EQ(cursorOver(link), hand);
}

// The standard error display is the system's box with the program's name as
// its title and the Cyrillic text whole (UTF-16 at the system).
TEST(Win32ErrorDisplay, IsTheSystemsBoxWithTheProgramsName) {
    vcltest::ShownBox box;
    vcltest::AnswerNextBox(IDOK, &box);
    const Exception e(u"Сервер «Трассант» недоступен.\nПовторите позже.");
    Application->ShowException(&e);
    EXPECT_TRUE(box.shown);
    EXPECT_EQ(box.title, "vcl_windows_test");
    EXPECT_EQ(box.text, "Сервер «Трассант» недоступен.\nПовторите позже.");
    EXPECT_EQ(box.icon, "error");
    EXPECT_EQ(box.buttonIds, (std::vector<int>{IDOK}));
}

} // namespace
