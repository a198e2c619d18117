// The window of trassant-export.exe at the display scale the system is set
// to (100, 125, 150 or 200 %: TRASSANT_DPI names the DPI the run set): every
// control of the main window and of About at its designed place and size
// times DPI / 96, its text whole in a font of the design made at that DPI,
// the list's rows as high as designed times the scale, and the mouse at the
// scaled places of the control table hitting a header row, a check box and
// the buttons. Read and driven from this program, as another program would.
//
// Run by window_scales_under_x.sh once per DPI, in the window test's prefix
// on an X server of its own. TRASSANT_WINDOW_PICTURES names the folder for
// the pictures of the window and of About at each DPI.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/vcl/windows/Win32.h"
#include "platform/win/windows/WideText.h"
#include "tests/e2e/windows/HostGone.h"
#include "tests/e2e/windows/WindowDriver.h"
#include "hostapp/FleetStore.h"
#include "tests/hostapp/HostFixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/windows/RegisteredServer.h"

namespace {

namespace fs = std::filesystem;
using namespace e2etest;
using testsupport::TempFolder;

const wchar_t kTitle[] = L"Трассант: Модуль выгрузки треков v.1.0";
const wchar_t kAboutTitle[] = L"О программе";

// The DPI the run set for the user, which every program of the run is at.
int RunDpi() {
    const char* dpi = std::getenv("TRASSANT_DPI");
    return dpi && *dpi ? std::atoi(dpi) : 96;
}

int Scaled(int design) {
    return MulDiv(design, RunDpi(), 96);
}

std::vector<LRESULT> ItemFlags(HWND list) {
    std::vector<LRESULT> flags;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        flags.push_back(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    return flags;
}

bool Ticked(HWND list, int index) {
    const std::vector<LRESULT> flags = ItemFlags(list);
    return index < static_cast<int>(flags.size()) && (flags[index] & vcl::ItemCheckedFlag);
}

// The screen point at designed client coordinates of a window, scaled.
POINT At(HWND w, int x, int y) {
    const POINT origin = ClientOrigin(w);
    return POINT{origin.x + Scaled(x), origin.y + Scaled(y)};
}

// A font of the design (face, height at 96 DPI, bold) made at the run's DPI,
// and the extent of a text in it.
SIZE TextExtent(const std::wstring& text, const wchar_t* face, int height, bool bold = false) {
    LOGFONTW lf{};
    lf.lfHeight = Scaled(height);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&lf);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    size.cy = tm.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return size;
}


// ---- The control tables, in designed units ---------------------------------

struct Control {
    const char* name;
    const wchar_t* windowClass;
    const char* parent; // nullptr: the form
    RECT place;         // left, top, width, height; -1: a label's size is its text's
    const wchar_t* text;
    // The room the control leaves its text beside what it draws itself (a
    // check box's box, a drop-down list's button), designed.
    int besideText;
};

const Control kMain[] = {
    {"cblCarsList", L"ListBox", nullptr, {8, 8, 281, 418}, nullptr, 0},
    {"btnCheckAll", L"Button", nullptr, {8, 430, 90, 21}, L"Выбрать все", 4},
    {"btnDecheckAll", L"Button", nullptr, {107, 430, 90, 21}, L"Снять все", 4},
    {"GroupBox1", L"TrassantGroupBox", nullptr, {295, 8, 201, 128}, L"Выбор периода", 20},
    {"cmbPeriodTime", L"ComboBox", "GroupBox1", {16, 16, 165, 21}, L"Произвольный", 20},
    {"Label2", L"TrassantLabel", "GroupBox1", {16, 50, -1, -1}, L"с", 0},
    {"DateBegin", L"SysDateTimePick32", "GroupBox1", {35, 46, 81, 21}, nullptr, 0},
    {"TimeBegin", L"SysDateTimePick32", "GroupBox1", {125, 46, 56, 21}, nullptr, 0},
    {"Label3", L"TrassantLabel", "GroupBox1", {16, 77, -1, -1}, L"по", 0},
    {"DateEnd", L"SysDateTimePick32", "GroupBox1", {35, 74, 81, 21}, nullptr, 0},
    {"TimeEnd", L"SysDateTimePick32", "GroupBox1", {125, 74, 56, 21}, nullptr, 0},
    {"chbTripsSeparate", L"Button", "GroupBox1", {16, 104, 129, 17}, L"Разбивать на рейсы", 17},
    {"GroupBox2", L"TrassantGroupBox", nullptr, {295, 142, 201, 49}, L"Формат выгружаемых файлов",
     20},
    {"rbtPLT", L"Button", "GroupBox2", {43, 20, 76, 17}, L"PLT", 17},
    {"rbtKML", L"Button", "GroupBox2", {115, 20, 76, 17}, L"KML", 17},
    {"btnCreate", L"Button", nullptr, {345, 200, 97, 31}, L"Выгрузить", 4},
    {"GroupBox4", L"TrassantGroupBox", nullptr, {295, 294, 201, 116}, nullptr, 0},
    {"Label6", L"TrassantLabel", "GroupBox4", {16, 10, -1, -1}, L"Группа:", 0},
    {"Label7", L"TrassantLabel", "GroupBox4", {16, 30, -1, -1}, L"ТС:", 0},
    {"ProgressBarOne", L"msctls_progress32", "GroupBox4", {16, 53, 170, 12}, nullptr, 0},
    {"Label1", L"TrassantLabel", "GroupBox4", {16, 72, -1, -1}, L"Выполнено:", 0},
    {"ProgressBarAll", L"msctls_progress32", "GroupBox4", {16, 91, 170, 12}, nullptr, 0},
    {"btnAbout", L"Button", nullptr, {345, 426, 97, 25}, L"О программе", 4},
};

// About's, with each label's font of the design (face, height, bold).
struct AboutControl {
    const char* name;
    const wchar_t* windowClass;
    const char* parent;
    RECT place;
    const wchar_t* face;
    int height;
    bool bold;
};

const AboutControl kAbout[] = {
    {"Panel1", L"TrassantPanel", nullptr, {0, 0, 339, 82}, nullptr, 0, false},
    {"Panel", L"TrassantPanel", nullptr, {0, 82, 339, 128}, nullptr, 0, false},
    {"OKButton", L"Button", nullptr, {247, 216, 80, 25}, L"Tahoma", -11, false},
    {"Image1", L"TrassantImage", "Panel1", {2, 9, 53, 54}, nullptr, 0, false},
    {"ProductNameLabel", L"TrassantLabel", "Panel1", {56, 9, -1, -1}, L"Impact", -29, false},
    {"VersionNumberLabel", L"TrassantLabel", "Panel1", {59, 40, -1, -1}, L"MS Sans Serif", -11,
     true},
    {"CopyRightLabel", L"TrassantLabel", "Panel", {8, 8, -1, -1}, L"Tahoma", -11, false},
    {"OrvelLabel", L"TrassantLabel", "Panel", {8, 40, -1, -1}, L"MS Sans Serif", -11, false},
    {"Label2", L"TrassantLabel", "Panel", {8, 68, -1, -1}, L"Tahoma", -11, false},
    {"EM1Label", L"TrassantLabel", "Panel", {44, 68, -1, -1}, L"MS Sans Serif", -11, false},
};

// Finds each control of a table: the child of its parent of its class at its
// designed place times the scale (within a pixel). False until all are there.
template <class Table>
bool Locate(HWND form, const Table& table, std::map<std::string, HWND>& found) {
    found.clear();
    for (const auto& c : table) {
        HWND parent = c.parent ? found[c.parent] : form;
        if (!parent) return false;
        HWND match = nullptr;
        for (HWND child : Children(parent)) {
            const RECT r = InParent(child);
            if (ClassOf(child) == c.windowClass && std::abs(r.left - Scaled(c.place.left)) <= 1 &&
                std::abs(r.top - Scaled(c.place.top)) <= 1) {
                match = child;
                break;
            }
        }
        if (!match) return false;
        found[c.name] = match;
    }
    return true;
}

constexpr char kHost[] = "trassant-host.exe";

class WindowAtScale : public testsupport::RegisteredServerTest<kHost> {
protected:
    void SetUp() override {
        RegisteredServerTest::SetUp();
        ASSERT_TRUE(e2etest::NoHostRunning()) << "a host of an earlier test is still there";
        hostapp::test::MakeSmallStore(store_, {});
        fs::copy_file(testsupport::PathOf(testsupport::ProgramBeside("trassant-export.exe")),
                      testsupport::PathOf(program_));
        SetEnvironmentVariableW(L"TRASSANT_HOST_ARGS",
                                WideFromUtf8("--db \"" + store_ + "\"").c_str());
    }
    void TearDown() override {
        if (info_.hProcess) {
            if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
                PostMessageW(form_, WM_CLOSE, 0, 0);
                if (WaitForSingleObject(info_.hProcess, 60000) != WAIT_OBJECT_0) {
                    ADD_FAILURE() << "the window did not end when closed";
                    TerminateProcess(info_.hProcess, 99);
                }
            }
            CloseHandle(info_.hThread);
            CloseHandle(info_.hProcess);
        }
        SetEnvironmentVariableW(L"TRASSANT_HOST_ARGS", nullptr);
        EXPECT_TRUE(WaitFor([] { return e2etest::NoHostRunning(); }))
            << "the host outlived the window";
        RegisteredServerTest::TearDown();
    }

    void Start() {
        std::wstring line = L"\"" + WideFromUtf8(program_) + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &si, &info_));
        ASSERT_TRUE(WaitFor([&] { return (form_ = TopWindow(info_.dwProcessId, kTitle)) != nullptr; }))
            << "the window did not open";
        ASSERT_TRUE(WaitFor([&] {
            return Locate(form_, kMain, controls_) && !ItemFlags(controls_["cblCarsList"]).empty();
        })) << "the controls are not at their scaled places, or the list was not filled";
    }

    TempFolder folder_{"window-scale"};
    std::string store_ = folder_.Utf8() + "\\парк.sqlite";
    std::string program_ = folder_.Utf8() + "\\trassant-export.exe";
    PROCESS_INFORMATION info_{};
    HWND form_ = nullptr;
    std::map<std::string, HWND> controls_;
};

TEST_F(WindowAtScale, EveryControlIsAtItsDesignTimesTheScaleWithItsTextWholeAndTheMouseHitsIt) {
    const int dpi = RunDpi();
    ASSERT_EQ(static_cast<int>(GetDpiForSystem()), dpi) << "the prefix is not at the run's DPI";
    Start();
    SCOPED_TRACE(testing::Message() << dpi << " DPI");

    // The client area: the designed width times the scale; the height too,
    // unless the designed minimum outer height (490) times the scale needs more.
    RECT client{}, outer{};
    GetClientRect(form_, &client);
    GetWindowRect(form_, &outer);
    EXPECT_GE(client.right, Scaled(502) - 1);
    EXPECT_LE(client.right, std::max(Scaled(502), Scaled(510) - static_cast<int>(
                                                      outer.right - outer.left - client.right)) + 1);
    EXPECT_GE(client.bottom, Scaled(457) - 1);
    EXPECT_GE(outer.bottom - outer.top, Scaled(490) - 1);
    const int frame = static_cast<int>(outer.bottom - outer.top - client.bottom);
    EXPECT_LE(client.bottom, std::max(Scaled(457), Scaled(490) - frame) + 1);
    EXPECT_TRUE(GetWindowLongW(form_, GWL_STYLE) & WS_THICKFRAME) << "resizable";
    EXPECT_TRUE(GetWindowLongW(form_, GWL_STYLE) & WS_MAXIMIZEBOX) << "can be maximised";

    const SIZE line = TextExtent(L"Ж", L"Tahoma", -11);
    for (const Control& c : kMain) {
        SCOPED_TRACE(c.name);
        HWND w = controls_.at(c.name);
        const RECT r = InParent(w);
        RECT inside{};
        GetClientRect(w, &inside);
        if (c.place.right >= 0) {
            EXPECT_NEAR(r.right - r.left, Scaled(c.place.right), 1);
            if (ClassOf(w) != L"ComboBox") { // as high as its font makes it
                EXPECT_NEAR(r.bottom - r.top, Scaled(c.place.bottom), 1);
            }
        } else {
            // A label is as high as a line of the design's font at this DPI.
            EXPECT_GE(r.bottom - r.top, line.cy) << "the label's font is not at the scale";
        }
        if (c.text && *c.text) {
            EXPECT_EQ(Text(w), std::wstring(c.text));
            const SIZE text = TextExtent(c.text, L"Tahoma", -11);
            EXPECT_LE(text.cx, inside.right - Scaled(c.besideText))
                << Utf8(c.text) << " is cut: " << text.cx << " pixels of text in "
                << inside.right << " less " << Scaled(c.besideText);
        }
    }
    // The list's rows are the design's 13 times the scale.
    HWND list = controls_.at("cblCarsList");
    EXPECT_NEAR(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), Scaled(13), 1);
    RECT row{};
    SendMessageW(list, LB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&row));
    EXPECT_NEAR(row.top, 5 * Scaled(13), 5);
    SavePicture(form_, "window-" + std::to_string(dpi));

    // The mouse at the control table's places times the scale: a header row
    // ticks its group; a vehicle's check box (designed 2 to 15 across its
    // row) ticks the vehicle; the buttons press.
    Click(At(list, 60, 6));
    ASSERT_TRUE(WaitFor([&] { return Ticked(list, 1) && Ticked(list, 2); }))
        << "the header's row was not hit";
    EXPECT_FALSE(Ticked(list, 5));
    const int rowHeight = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    POINT box = At(list, 8, 0);
    box.y += 5 * rowHeight + rowHeight / 2;
    Click(box);
    ASSERT_TRUE(WaitFor([&] { return Ticked(list, 5); })) << "the vehicle's check box was not hit";
    Click(At(form_, 107 + 45, 430 + 10)); // Снять все
    ASSERT_TRUE(WaitFor([&] { return !Ticked(list, 1) && !Ticked(list, 5); }))
        << "Снять все was not hit";
    Click(At(form_, 8 + 45, 430 + 10)); // Выбрать все
    ASSERT_TRUE(WaitFor([&] { return Ticked(list, 1) && Ticked(list, 2) && Ticked(list, 5); }))
        << "Выбрать все was not hit";

    // About, from its button's scaled place: as designed times the scale.
    Click(At(form_, 345 + 48, 426 + 12));
    HWND about = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (about = TopWindow(info_.dwProcessId, kAboutTitle)) != nullptr; }))
        << "About did not open";
    std::map<std::string, HWND> aboutControls;
    ASSERT_TRUE(WaitFor([&] { return Locate(about, kAbout, aboutControls); }, 10000))
        << "About's controls are not at their scaled places";
    RECT aboutClient{};
    GetClientRect(about, &aboutClient);
    EXPECT_NEAR(aboutClient.right, Scaled(339), 1);
    EXPECT_NEAR(aboutClient.bottom, Scaled(248), 1);
    EXPECT_FALSE(GetWindowLongW(about, GWL_STYLE) & WS_THICKFRAME) << "a fixed dialog border";
    for (const AboutControl& c : kAbout) {
        SCOPED_TRACE(c.name);
        HWND w = aboutControls.at(c.name);
        const RECT r = InParent(w);
        if (c.place.right >= 0) {
            EXPECT_NEAR(r.right - r.left, Scaled(c.place.right), 1);
            EXPECT_NEAR(r.bottom - r.top, Scaled(c.place.bottom), 1);
        }
        if (c.face) {
            const std::wstring text = Text(w);
            const SIZE size = TextExtent(text, c.face, c.height, c.bold);
            RECT inside{};
            GetClientRect(w, &inside);
            EXPECT_LE(size.cx, inside.right - (ClassOf(w) == L"Button" ? Scaled(4) : 0))
                << Utf8(text) << " is cut";
            EXPECT_LE(size.cy, inside.bottom) << Utf8(text) << " is cut";
        }
    }
    // The version's label keeps its right edge at the designed 330.
    int versions = 0;
    for (HWND w : Children(aboutControls.at("Panel1"))) {
        const std::wstring text = Text(w);
        if (wcsncmp(text.c_str(), L"Версия ", 7) != 0) continue;
        ++versions;
        EXPECT_NEAR(InParent(w).right, Scaled(330), 1);
    }
    EXPECT_EQ(versions, 1) << "About's version";
    SavePicture(about, "about-" + std::to_string(dpi));
    Click(At(about, 247 + 40, 216 + 12)); // OK
    EXPECT_TRUE(WaitFor([&] { return TopWindow(info_.dwProcessId, kAboutTitle) == nullptr; }))
        << "OK was not hit";
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(form_) != FALSE; }));

    // Resized as the user drags it larger: the list grows with the window,
    // keeping its distances to the window's edges.
    const RECT before = InParent(list);
    SetWindowPos(form_, nullptr, 0, 0, outer.right - outer.left + Scaled(100),
                 outer.bottom - outer.top + Scaled(40), SWP_NOMOVE | SWP_NOZORDER);
    RECT grown{}, r{};
    EXPECT_TRUE(WaitFor(
        [&] {
            GetClientRect(form_, &grown);
            r = InParent(list);
            return grown.right == client.right + Scaled(100) &&
                   std::abs((r.right - r.left) - (before.right - before.left) - Scaled(100)) <=
                       2 &&
                   std::abs((r.bottom - r.top) - (before.bottom - before.top) - Scaled(40)) <= 2;
        },
        10000))
        << "the list did not grow with the window: " << r.right - r.left << " x "
        << r.bottom - r.top << " in " << grown.right << " x " << grown.bottom;
    EXPECT_TRUE(Ticked(list, 5)) << "the ticks stay";

    PostMessageW(form_, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(info_.hProcess, 60000), WAIT_OBJECT_0);
}

// A run over a group named in 100 characters and a vehicle whose text is 200
// long, the host slow to compute it: while the progress box shows them, each
// value ends at the box's inner edge (inside its two-line frame), its text
// whole in the label and shortened as it is drawn, and each caption ends
// before its value, which keeps the design's place.
TEST_F(WindowAtScale, LongProgressTextsStayInsideTheirBox) {
    const int dpi = RunDpi();
    SCOPED_TRACE(testing::Message() << dpi << " DPI");
    std::wstring group, vehicle;
    for (int i = 0; i < 10; ++i)
        group += L"Перевозки ";
    for (int i = 0; i < 20; ++i)
        vehicle += L"ПАЗ-3205 А";
    fs::remove(testsupport::PathOf(store_));
    {
        hostapp::FleetWriter w(store_);
        const auto id = w.AddGroup({0, Utf8(group), "long.grp", "", ""});
        w.AddVehicle({1234, id, Utf8(vehicle), "", "", "", "", "", ""});
        w.Commit();
    }
    SetEnvironmentVariableW(L"TRASSANT_HOST_ARGS",
                            WideFromUtf8("--db \"" + store_ + "\" --compute-ms 60000").c_str());
    Start();
    // The vehicle ticked, the previous day picked in the dropped list, the run started.
    HWND list = controls_.at("cblCarsList");
    Click(At(form_, 8 + 45, 430 + 10)); // Выбрать все
    ASSERT_TRUE(WaitFor([&] { return Ticked(list, 1); }));
    HWND combo = controls_.at("cmbPeriodTime");
    Click(Centre(combo));
    HWND dropped = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        return (dropped = TopWindowWhere(info_.dwProcessId,
                                         [](HWND w) { return ClassOf(w) == L"ComboLBox"; }));
    }));
    RECT row{};
    SendMessageW(dropped, LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&row));
    POINT at{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
    ClientToScreen(dropped, &at);
    Click(at);
    ASSERT_TRUE(WaitFor([&] { return Text(combo) == L"За предыдущие сутки"; }));
    Click(At(form_, 345 + 48, 200 + 15)); // Выгрузить

    HWND box = controls_.at("GroupBox4");
    std::map<std::string, HWND> values;
    ASSERT_TRUE(WaitFor([&] {
        values.clear();
        for (HWND child : Children(box)) {
            const std::wstring text = Text(child);
            if (ClassOf(child) != L"TrassantLabel") continue;
            if (text == group) values["lblGroup"] = child;
            if (text == vehicle) values["lblTS"] = child;
            if (text == L"1 из 1") values["lblProgress"] = child;
        }
        return values.size() == 3;
    })) << "the run did not show its vehicle";
    RECT inside{};
    GetClientRect(box, &inside);
    const int frame = 2; // the etched edge, two lines of pixels at every scale
    const struct {
        const char* caption;
        const char* value;
        int valueLeft; // designed
        bool cut;
    } rows[] = {{"Label6", "lblGroup", 62, true},
                {"Label7", "lblTS", 62, true},
                {"Label1", "lblProgress", 86, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        const RECT caption = InParent(controls_.at(r.caption));
        const RECT value = InParent(values.at(r.value));
        EXPECT_NEAR(value.left, Scaled(r.valueLeft), 1) << "the value keeps the design's place";
        EXPECT_LE(caption.right, value.left) << "the caption runs into its value";
        EXPECT_LE(value.right, inside.right - frame + 1) << "the value runs past the box's frame";
        if (r.cut) {
            EXPECT_GE(value.right, inside.right - frame - Scaled(2) - 1)
                << "cut before the box's inner edge";
        }
    }
    SavePicture(form_, "window-long-texts-" + std::to_string(dpi));
    Click(At(form_, 345 + 48, 200 + 15)); // Отмена
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(list) != FALSE; }, 30000));
}

} // namespace

namespace {

// The program tells the system it scales itself on every display (per
// monitor, version 2; per system where that is unknown): otherwise Windows
// draws it at 96 DPI and stretches the picture, blurred.
TEST(ProgramFile, DeclaresThatItScalesItselfOnEveryDisplay) {
    const std::wstring program = WideFromUtf8(testsupport::ProgramBeside("trassant-export.exe"));
    HMODULE file = LoadLibraryExW(program.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(file, nullptr);
    HRSRC found = FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_NE(found, nullptr) << "no manifest";
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(file, found)));
    const std::string manifest(bytes, SizeofResource(file, found));
    FreeLibrary(file);
    EXPECT_NE(manifest.find(">True/PM</dpiAware>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos)
        << manifest;
}

} // namespace
