// The window of trassant-export.exe on a real display, as a dispatcher meets
// it: read back through Win32 from this program (another process, as any tool
// that reads windows does), driven by mouse clicks at the control table's
// positions and by keys through the system's input, against trassant-host.exe
// registered for the user and started by COM. The program is copied into a
// folder of the test's own, so its plt/ and kml/ folders are the test's.
//
// Run by window_under_x.sh: a prefix that draws on an X server of its own.
// TRASSANT_WINDOW_PICTURES names the folder for the pictures of the window
// and of About.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <objidl.h>
#include <tlhelp32.h>

#include <gdiplus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/Trassant_tlb.h"
#include "hostapp/DemoFleet.h"
#include "hostapp/TimeText.h"
#include "platform/vcl/windows/Win32.h"
#include "platform/win/Files.h"
#include "platform/win/windows/WideText.h"
#include "tests/e2e/windows/HostGone.h"
#include "tests/e2e/windows/WindowDriver.h"
#include "tests/e2e/windows/HostProcesses.h"
#include "tests/hostapp/HostFixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Numbers.h"
#include "tests/support/vcl/windows/AccessibleWindow.h"
#include "tests/support/windows/RegisteredServer.h"

namespace {

namespace fs = std::filesystem;
using namespace e2etest;
using testsupport::TempFolder;

const wchar_t kTitle[] = L"Трассант: Модуль выгрузки треков v.1.0";
const wchar_t kAboutTitle[] = L"О программе";

// A program started with the given command line; ended at the latest with the test.
class Process {
public:
    explicit Process(const std::wstring& commandLine) {
        std::wstring line = commandLine;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                            &info_))
            info_ = {};
    }
    ~Process() {
        if (info_.hProcess) {
            if (Running()) {
                TerminateProcess(info_.hProcess, 99);
                WaitForSingleObject(info_.hProcess, 10000);
            }
            CloseHandle(info_.hThread);
            CloseHandle(info_.hProcess);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return info_.hProcess != nullptr; }
    DWORD Id() const { return info_.dwProcessId; }
    bool Running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
    // The exit code once it has ended within the bounds; STILL_ACTIVE otherwise.
    DWORD Wait(int ms = 60000) const {
        WaitForSingleObject(info_.hProcess, static_cast<DWORD>(ms));
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION info_{};
};

std::wstring Quoted(const std::string& path) {
    return L"\"" + Wide(path) + L"\"";
}

// ---- Reading the program's own controls --------------------------------------

// A picker's value, read through the program's own memory: the picker's
// messages carry a pointer, which the system does not carry between programs.
SYSTEMTIME PickerValue(HWND picker) {
    SYSTEMTIME value{};
    DWORD process = 0;
    GetWindowThreadProcessId(picker, &process);
    HANDLE h =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process);
    if (!h) return value;
    void* remote = VirtualAllocEx(h, nullptr, sizeof value, MEM_COMMIT, PAGE_READWRITE);
    if (remote) {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(remote),
                                SMTO_ABORTIFHUNG, 5000, &result) &&
            result == GDT_VALID)
            ReadProcessMemory(h, remote, &value, sizeof value, nullptr);
        VirtualFreeEx(h, remote, 0, MEM_RELEASE);
    }
    CloseHandle(h);
    return value;
}

std::string DayOf(const SYSTEMTIME& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u.%02u.%04u", t.wDay, t.wMonth, t.wYear);
    return text;
}

std::string ClockOf(const SYSTEMTIME& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%u:%02u", t.wHour, t.wMinute);
    return text;
}

struct ListItem {
    std::string text;
    bool header;
    bool checked;
};

std::vector<ListItem> ListItems(HWND list) {
    std::vector<ListItem> items;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
        const LRESULT flags = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
        items.push_back(
            {Utf8(text), (flags & vcl::ItemHeaderFlag) != 0, (flags & vcl::ItemCheckedFlag) != 0});
    }
    return items;
}

// ---- The control table ------------------------------------------------------

struct Control {
    const char* name;
    const wchar_t* windowClass;
    const char* parent; // nullptr: the form
    RECT place;         // left, top, width, height; a label's size is its text's
    const wchar_t* text;
};

const Control kControls[] = {
    {"cblCarsList", L"ListBox", nullptr, {8, 8, 281, 418}, nullptr},
    {"btnCheckAll", L"Button", nullptr, {8, 430, 90, 21}, L"Выбрать все"},
    {"btnDecheckAll", L"Button", nullptr, {107, 430, 90, 21}, L"Снять все"},
    {"GroupBox1", L"TrassantGroupBox", nullptr, {295, 8, 201, 128}, L"Выбор периода"},
    {"cmbPeriodTime", L"ComboBox", "GroupBox1", {16, 16, 165, 21}, L"Произвольный"},
    {"Label2", L"TrassantLabel", "GroupBox1", {16, 50, -1, -1}, L"с"},
    {"DateBegin", L"SysDateTimePick32", "GroupBox1", {35, 46, 81, 21}, nullptr},
    {"TimeBegin", L"SysDateTimePick32", "GroupBox1", {125, 46, 56, 21}, nullptr},
    {"Label3", L"TrassantLabel", "GroupBox1", {16, 77, -1, -1}, L"по"},
    {"DateEnd", L"SysDateTimePick32", "GroupBox1", {35, 74, 81, 21}, nullptr},
    {"TimeEnd", L"SysDateTimePick32", "GroupBox1", {125, 74, 56, 21}, nullptr},
    {"chbTripsSeparate", L"Button", "GroupBox1", {16, 104, 129, 17}, L"Разбивать на рейсы"},
    {"GroupBox2", L"TrassantGroupBox", nullptr, {295, 142, 201, 49}, L"Формат выгружаемых файлов"},
    {"rbtPLT", L"Button", "GroupBox2", {43, 20, 76, 17}, L"PLT"},
    {"rbtKML", L"Button", "GroupBox2", {115, 20, 76, 17}, L"KML"},
    {"btnCreate", L"Button", nullptr, {345, 200, 97, 31}, L"Выгрузить"},
    {"GroupBox4", L"TrassantGroupBox", nullptr, {295, 294, 201, 116}, L""},
    {"Label6", L"TrassantLabel", "GroupBox4", {16, 10, -1, -1}, L"Группа:"},
    {"lblGroup", L"TrassantLabel", "GroupBox4", {62, 10, -1, -1}, L""},
    {"Label7", L"TrassantLabel", "GroupBox4", {16, 30, -1, -1}, L"ТС:"},
    {"lblTS", L"TrassantLabel", "GroupBox4", {62, 30, -1, -1}, L""},
    {"ProgressBarOne", L"msctls_progress32", "GroupBox4", {16, 53, 170, 12}, nullptr},
    {"Label1", L"TrassantLabel", "GroupBox4", {16, 72, -1, -1}, L"Выполнено:"},
    {"lblProgress", L"TrassantLabel", "GroupBox4", {86, 72, -1, -1}, L""},
    {"ProgressBarAll", L"msctls_progress32", "GroupBox4", {16, 91, 170, 12}, nullptr},
    {"btnAbout", L"Button", nullptr, {345, 426, 97, 25}, L"О программе"},
};

// ---- The fixture --------------------------------------------------------------

std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code e;
    for (const auto& entry : fs::directory_iterator(folder, e))
        if (entry.is_regular_file()) names.insert(testsupport::Utf8Path(entry.path().filename()));
    return names;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Ends every trassant-host.exe of this prefix.
void EndHosts() {
    HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W p{};
    p.dwSize = sizeof p;
    for (BOOL more = Process32FirstW(all, &p); more; more = Process32NextW(all, &p)) {
        if (lstrcmpiW(p.szExeFile, L"trassant-host.exe") != 0) continue;
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p.th32ProcessID)) {
            TerminateProcess(h, 99);
            WaitForSingleObject(h, 10000);
            CloseHandle(h);
        }
    }
    CloseHandle(all);
}

// The control that has the keyboard's focus in the program's window.
HWND Focused(HWND form) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &info);
    return info.hwndFocus;
}

constexpr char kHost[] = "trassant-host.exe";

class WindowOnScreen : public testsupport::RegisteredServerTest<kHost> {
protected:
    void SetUp() override {
        RegisteredServerTest::SetUp();
        ASSERT_TRUE(e2etest::NoHostRunning()) << "a host of an earlier test is still there";
        // Nor one that lingers a moment after its last client: it would take
        // this test's window, with the earlier test's options.
        ASSERT_TRUE(WaitFor([] { return e2etest::HostProcesses().empty(); }, 30000))
            << "a host of an earlier test did not end";
        // The store: three groups (one empty); device 1234 drove two trips
        // yesterday, the day the preset "За предыдущие сутки" picks.
        const std::int64_t today =
            hostapp::DaysFromCivil(Today().wYear, Today().wMonth, Today().wDay);
        hostapp::test::MakeSmallStore(store_,
                                      hostapp::test::TwoTrips(hostapp::LocalDayStart(today - 1)));
        fs::copy_file(testsupport::PathOf(testsupport::ProgramBeside("trassant-export.exe")),
                      testsupport::PathOf(program_));
        SetHostOptions("");
    }
    void TearDown() override {
        // A window left open is closed as a user would; one that does not
        // end is ended, and so is a host it leaves behind, so that the next
        // test starts clean (COM under Wine does not notice a client killed).
        if (window_ && window_->Running()) {
            PostMessageW(form_, WM_CLOSE, 0, 0);
            EXPECT_EQ(window_->Wait(), 0u) << "the window did not end when closed";
        }
        window_.reset();
        SetEnvironmentVariableW(L"TRASSANT_HOST_ARGS", nullptr);
        if (!e2etest::NoHostRunning()) {
            ADD_FAILURE() << "the host outlived the window";
            EndHosts();
        }
        RegisteredServerTest::TearDown();
    }

    static SYSTEMTIME Today() {
        SYSTEMTIME t{};
        GetLocalTime(&t);
        return t;
    }

    // The options of the host COM starts for the programs started next.
    // With no store, the host's own: the demo fleet.
    void SetHostOptions(const std::string& options) {
        const std::string args = (store_.empty() ? "" : "--db \"" + store_ + "\" ") + options;
        SetEnvironmentVariableW(L"TRASSANT_HOST_ARGS", Wide(args).c_str());
    }

    // Starts the window; the host COM starts for it takes these options.
    void Start(const std::string& hostOptions = "") {
        SetHostOptions(hostOptions);
        window_ = std::make_unique<Process>(Quoted(program_));
        ASSERT_TRUE(window_->Started());
        ASSERT_TRUE(WaitFor([&] { return (form_ = TopWindow(window_->Id(), kTitle)) != nullptr; }))
            << "the window did not open";
        // The list is filled while the window shows.
        ASSERT_TRUE(WaitFor([&] { return Locate() && !ListItems(At("cblCarsList")).empty(); }))
            << "the vehicle list was not filled";
    }

    // Finds every control of the table: the child of its parent of its class
    // at its designed place. False until each is there.
    bool Locate() {
        controls_.clear();
        for (const Control& c : kControls) {
            HWND parent = c.parent ? controls_[c.parent] : form_;
            if (!parent) return false;
            HWND found = nullptr;
            for (HWND child : Children(parent)) {
                const RECT r = InParent(child);
                if (ClassOf(child) == c.windowClass && r.left == c.place.left &&
                    r.top == c.place.top) {
                    found = child;
                    break;
                }
            }
            if (!found) return false;
            controls_[c.name] = found;
        }
        return true;
    }

    HWND At(const std::string& name) { return controls_.at(name); }

    // The table's name of the control with the keyboard's focus ("?" for
    // none); a picker's or a combo box's focus may be on a part of its own.
    std::string FocusedName() {
        HWND f = Focused(form_);
        while (f && f != form_) {
            for (const auto& [name, w] : controls_)
                if (w == f) return name;
            f = GetParent(f);
        }
        return "?";
    }

    // The screen point of a list row (the table's item height, 13), at the
    // given distance from the row's left edge.
    POINT Row(int index, int x) {
        const POINT origin = ClientOrigin(At("cblCarsList"));
        return POINT{origin.x + x, origin.y + index * 13 + 6};
    }

    // Ends a run started by a click on "Выгрузить": the button says so again
    // and the list takes clicks again.
    bool RunOver() {
        return Text(At("btnCreate")) == L"Выгрузить" && IsWindowEnabled(At("cblCarsList"));
    }

    fs::path PltFolder() const { return testsupport::PathOf(folder_.Utf8() + "\\plt"); }

    // The preset "За предыдущие сутки", picked with the mouse in the dropped
    // list: the period a run needs (at start-up it is empty).
    void PickYesterday() {
        Click(Centre(At("cmbPeriodTime")));
        HWND dropped = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            dropped =
                TopWindowWhere(window_->Id(), [](HWND w) { return ClassOf(w) == L"ComboLBox"; });
            return dropped != nullptr;
        })) << "the list of periods did not drop";
        RECT row{};
        SendMessageW(dropped, LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&row));
        POINT at{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
        ClientToScreen(dropped, &at);
        Click(at);
        ASSERT_TRUE(
            WaitFor([&] { return Utf8(Text(At("cmbPeriodTime"))) == "За предыдущие сутки"; }));
    }

    TempFolder folder_{"window"};
    std::string store_ = folder_.Utf8() + "\\парк.sqlite";
    std::string program_ = folder_.Utf8() + "\\trassant-export.exe";
    std::unique_ptr<Process> window_;
    HWND form_ = nullptr;
    std::map<std::string, HWND> controls_;
};

TEST_F(WindowOnScreen, ShowsTheFleetWithEveryControlInItsPlaceAndAbout) {
    Start();
    // The designed client size, unless the window would then be lower than
    // its minimum outer height (490) with this system's frame.
    RECT client{}, outer{};
    GetClientRect(form_, &client);
    GetWindowRect(form_, &outer);
    const int frame = (outer.bottom - outer.top) - client.bottom;
    EXPECT_EQ(client.right, 502);
    EXPECT_EQ(client.bottom, std::max(457, 490 - frame));
    for (const Control& c : kControls) {
        SCOPED_TRACE(c.name);
        HWND w = At(c.name);
        const RECT r = InParent(w);
        if (c.place.right >= 0) {
            EXPECT_EQ(r.right - r.left, c.place.right);
            EXPECT_EQ(r.bottom - r.top, c.place.bottom);
        } else {
            EXPECT_GT(r.bottom - r.top, 0) << "a label is as high as its text";
        }
        if (c.text) {
            EXPECT_EQ(Utf8(Text(w)), Utf8(c.text));
        }
        EXPECT_TRUE(IsWindowEnabled(w));
    }

    // The store's fleet: each group a header, its vehicles under it.
    const std::vector<ListItem> items = ListItems(At("cblCarsList"));
    std::vector<std::string> texts;
    for (const ListItem& i : items)
        texts.push_back((i.header ? "# " : "") + i.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"# Автобусы", "00042", "ПАЗ-3205 - А123ВС77",
                                               "# Пустая", "# Грузовые", "КамАЗ <\"Мега\"> & Co"}));
    for (const ListItem& i : items)
        EXPECT_FALSE(i.checked) << i.text;
    EXPECT_EQ(SendMessageW(At("cblCarsList"), LB_GETITEMHEIGHT, 0, 0), 13);

    // The period: today to today, 0:00 to 0:00, in the Russian forms.
    const std::string today = DayOf(Today());
    EXPECT_EQ(DayOf(PickerValue(At("DateBegin"))), today);
    EXPECT_EQ(DayOf(PickerValue(At("DateEnd"))), today);
    EXPECT_EQ(ClockOf(PickerValue(At("TimeBegin"))), "0:00");
    EXPECT_EQ(ClockOf(PickerValue(At("TimeEnd"))), "0:00");
    EXPECT_EQ(SendMessageW(At("cmbPeriodTime"), CB_GETCOUNT, 0, 0), 7);
    EXPECT_EQ(SendMessageW(At("rbtPLT"), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(At("rbtKML"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(At("chbTripsSeparate"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SavePicture(form_, "window");

    // About, from its button; OK closes it.
    Click(Centre(At("btnAbout")));
    HWND about = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (about = TopWindow(window_->Id(), kAboutTitle)) != nullptr; }))
        << "About did not open";
    std::set<std::string> texts2;
    std::function<void(HWND)> collect = [&](HWND parent) {
        for (HWND c : Children(parent)) {
            texts2.insert(Utf8(Text(c)));
            collect(c);
        }
    };
    collect(about);
    EXPECT_TRUE(texts2.count("Версия 1.0.0")) << "the version from the program's own block";
    EXPECT_TRUE(texts2.count("© Трассант, 2010. Все права защищены."));
    EXPECT_FALSE(IsWindowEnabled(form_)) << "About is modal";
    SavePicture(about, "about");
    const POINT aboutClient = ClientOrigin(about);
    Click(POINT{aboutClient.x + 247 + 40, aboutClient.y + 216 + 12}); // OK
    EXPECT_TRUE(WaitFor([&] { return TopWindow(window_->Id(), kAboutTitle) == nullptr; }));
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(form_) != FALSE; }));

    // The program ends when its window is closed.
    PostMessageW(form_, WM_CLOSE, 0, 0);
    EXPECT_EQ(window_->Wait(), 0u);
}

// With no store named, the host serves the demo fleet it makes on its first
// start: every group a header, in the host's order, its vehicles under it.
TEST_F(WindowOnScreen, ShowsTheHostsDemoFleet) {
    store_.clear();
    Start();
    std::vector<std::string> headers;
    int vehicles = 0;
    for (const ListItem& i : ListItems(At("cblCarsList"))) {
        if (i.header)
            headers.push_back(i.text);
        else
            ++vehicles;
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"Пассажирские перевозки", "Грузовые перевозки",
                                                 "Коммунальная служба", "Резерв"}));
    EXPECT_EQ(vehicles, 12);
    SavePicture(form_, "window-demo-fleet");
}

TEST_F(WindowOnScreen, AHeaderTicksItsGroupAPresetFillsThePeriodAndTheRunWritesTheFiles) {
    // The command's files for the same settings, to compare with.
    TempFolder expected("command");
    ASSERT_EQ(testsupport::RunProgram(program_, ("--export --group Автобусы --period yesterday "
                                                 "--format plt --out \"" +
                                                 expected.Utf8() + "\"")
                                                    .c_str()),
              0u);
    const std::set<std::string> names = FilesIn(expected.Path() / "plt");
    ASSERT_FALSE(names.empty());

    Start();
    HWND list = At("cblCarsList");
    // A click on the group's header row ticks its vehicles; the others stay.
    Click(Row(0, 60));
    ASSERT_TRUE(WaitFor([&] {
        const auto items = ListItems(list);
        return items.size() == 6 && items[1].checked && items[2].checked;
    })) << "the header did not tick its group";
    EXPECT_FALSE(ListItems(list)[5].checked);

    // The preset "За предыдущие сутки", picked with the mouse in the dropped list.
    PickYesterday();
    if (HasFatalFailure()) return;
    SYSTEMTIME yesterday = Today();
    {
        FILETIME f;
        SystemTimeToFileTime(&yesterday, &f);
        ULARGE_INTEGER u{{f.dwLowDateTime, f.dwHighDateTime}};
        u.QuadPart -= 864000000000ULL;
        f = {u.LowPart, u.HighPart};
        FileTimeToSystemTime(&f, &yesterday);
    }
    EXPECT_EQ(DayOf(PickerValue(At("DateBegin"))), DayOf(yesterday));
    EXPECT_EQ(DayOf(PickerValue(At("DateEnd"))), DayOf(Today()));
    EXPECT_EQ(ClockOf(PickerValue(At("TimeBegin"))), "0:00");
    EXPECT_EQ(ClockOf(PickerValue(At("TimeEnd"))), "0:00");

    // "Выгрузить": the same files, byte for byte, as the command's.
    Click(Centre(At("btnCreate")));
    ASSERT_TRUE(WaitFor([&] { return FilesIn(PltFolder()) == names && RunOver(); }))
        << "the run did not write the command's files";
    for (const std::string& name : names)
        EXPECT_EQ(Bytes(PltFolder() / testsupport::PathOf(name)),
                  Bytes(expected.Path() / "plt" / testsupport::PathOf(name)))
            << name;
    EXPECT_EQ(SendMessageW(At("ProgressBarAll"), PBM_GETPOS, 0, 0), 0) << "put back after the run";
    SavePicture(form_, "window-after-run");
}

// The host that filled the list leaves when idle while the window keeps its
// reference; the run's worker connects anew, has COM start another host and
// writes the files, with no box about the host that went.
TEST_F(WindowOnScreen, TheWindowExportsAfterItsHostLeftWhenIdle) {
    Start("--idle-exit 2");
    std::vector<DWORD> first;
    ASSERT_TRUE(WaitFor([&] { return !(first = e2etest::HostProcesses()).empty(); }));
    HANDLE host = OpenProcess(SYNCHRONIZE, FALSE, first[0]);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(WaitForSingleObject(host, 30000), WAIT_OBJECT_0) << "the idle host stayed";
    CloseHandle(host);

    Click(Row(0, 60)); // the group "Автобусы"
    ASSERT_TRUE(WaitFor([&] {
        const auto items = ListItems(At("cblCarsList"));
        return items.size() == 6 && items[1].checked && items[2].checked;
    })) << "the header did not tick its group";
    PickYesterday();
    if (HasFatalFailure()) return;
    Click(Centre(At("btnCreate")));
    ASSERT_TRUE(WaitFor([&] { return !FilesIn(PltFolder()).empty() && RunOver(); }))
        << "the run wrote no file";
    EXPECT_EQ(TopWindowWhere(window_->Id(), [](HWND w) { return ClassOf(w) == L"#32770"; }),
              nullptr)
        << "a box was shown";
}

TEST_F(WindowOnScreen, TheKeysWalkTheControlsInTabOrderAndTickInTheList) {
    Start();
    // The window is the active one once clicked where no control is.
    const POINT client = ClientOrigin(form_);
    Click(POINT{client.x + 300, client.y + 250});
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == form_; }));
    // Tab goes round the tab stops in each parent's order; of the radio
    // buttons only the ticked one takes the focus.
    const char* order[] = {"cmbPeriodTime", "DateBegin",        "TimeBegin",   "DateEnd",
                           "TimeEnd",       "chbTripsSeparate", "btnAbout",    "cblCarsList",
                           "rbtPLT",        "btnCreate",        "btnCheckAll", "btnDecheckAll",
                           "cmbPeriodTime"};
    auto focusedName = [&] { return FocusedName(); };
    ASSERT_TRUE(WaitFor([&] { return focusedName() != "?"; })) << "no control has the focus";
    // Wherever the focus starts, one round of Tab visits every stop in order.
    const std::string first = focusedName();
    auto start = std::find_if(std::begin(order), std::end(order) - 1,
                              [&](const char* n) { return first == n; });
    ASSERT_NE(start, std::end(order) - 1) << "the focus starts on " << first;
    std::vector<std::string> visited{first}, expected;
    const std::size_t stops = std::size(order) - 1;
    const std::size_t from = static_cast<std::size_t>(start - std::begin(order));
    for (std::size_t i = 0; i <= stops; ++i)
        expected.push_back(order[(from + i) % stops]);
    for (std::size_t i = 0; i < stops; ++i) {
        Press(VK_TAB);
        visited.push_back(focusedName());
    }
    EXPECT_EQ(visited, expected);

    // In the list: Down selects the first row, a header, which ticks its
    // group as a click would; on a vehicle the space bar ticks and unticks it.
    while (focusedName() != "cblCarsList") {
        Press(VK_TAB);
        if (visited.size() > 40) FAIL() << "the list never took the focus";
        visited.push_back(focusedName());
    }
    HWND list = At("cblCarsList");
    Press(VK_DOWN);
    ASSERT_TRUE(WaitFor([&] {
        const auto items = ListItems(list);
        return items[1].checked && items[2].checked;
    })) << "the header's group was not ticked from the keyboard";
    Press(VK_DOWN);
    Press(VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return !ListItems(list)[1].checked; }));
    EXPECT_TRUE(ListItems(list)[2].checked);
    EXPECT_FALSE(ListItems(list)[5].checked);
}

// The tree a screen reader reads of the window, from this program as from
// another one: each control by its name and role, the list's rows by their
// names, checks and default actions. Printed for a person to read.
std::string Dump(const vcltest::AccessibleNode& node, int depth = 0) {
    std::string line = std::string(static_cast<std::size_t>(depth) * 2, ' ') + node.role + " \"" +
                       node.name + "\"";
    if (!node.description.empty()) line += " (" + node.description + ")";
    if (node.checked) line += " [checked]";
    if (node.focused) line += " [focused]";
    if (!node.defaultAction.empty()) line += " {" + node.defaultAction + "}";
    line += "\n";
    for (const vcltest::AccessibleNode& child : node.children)
        line += Dump(child, depth + 1);
    return line;
}

// A whole export with the keyboard alone, as a screen reader's user makes
// it: a preset, trips, a group ticked from its header, KML, "Выгрузить";
// then another run given up with "Отмена". What the keys change, the tree a
// screen reader reads says.
TEST_F(WindowOnScreen, AWholeExportWithTheKeysAloneAsAScreenReaderReadsIt) {
    Start("--compute-ms 400");
    HWND list = At("cblCarsList");
    std::string tree;
    for (const Control& c : kControls)
        tree += c.name + std::string(": ") + Dump(vcltest::ReadAccessibleWindow(At(c.name)));
    std::cout << tree;
    const vcltest::AccessibleNode before = vcltest::ReadAccessibleWindow(list);
    EXPECT_EQ(before.role, "list");
    EXPECT_EQ(before.name, "Список ТС");
    ASSERT_EQ(before.children.size(), 6u);
    struct Row {
        const char* role;
        const char* name;
        const char* action;
    };
    const Row rows[] = {{"list item", "Группа Автобусы", "Отметить группу"},
                        {"check box", "00042", "Отметить"},
                        {"check box", "ПАЗ-3205 - А123ВС77", "Отметить"},
                        {"list item", "Группа Пустая", "Отметить группу"},
                        {"list item", "Группа Грузовые", "Отметить группу"},
                        {"check box", "КамАЗ <\"Мега\"> & Co", "Отметить"}};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(before.children[i].role, rows[i].role);
        EXPECT_EQ(before.children[i].name, rows[i].name);
        EXPECT_EQ(before.children[i].defaultAction, rows[i].action);
        EXPECT_FALSE(before.children[i].checked);
    }
    for (const auto& [control, name] :
         {std::pair{"DateBegin", "Начало периода, дата"}, {"TimeBegin", "Начало периода, время"},
          {"DateEnd", "Конец периода, дата"}, {"TimeEnd", "Конец периода, время"},
          {"cmbPeriodTime", "Выбор периода"}, {"rbtKML", "Формат файлов KML"},
          {"ProgressBarAll", "Выполнено"}})
        EXPECT_EQ(vcltest::ReadAccessibleWindow(At(control)).name, name) << control;

    // The window is brought forward (a click where no control is); from
    // then on, keys alone.
    const POINT client = ClientOrigin(form_);
    Click(POINT{client.x + 300, client.y + 250});
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == form_ && FocusedName() != "?"; }));
    for (int presses = 0; FocusedName() != "cmbPeriodTime"; ++presses) {
        ASSERT_LT(presses, 20) << "Tab never reached the period's list";
        Press(VK_TAB);
    }
    for (int i = 0; i < 4; ++i)
        Press(VK_DOWN);
    ASSERT_TRUE(WaitFor([&] { return Utf8(Text(At("cmbPeriodTime"))) == "За предыдущие сутки"; }))
        << "Down did not pick the preset";
    for (int i = 0; i < 5; ++i)
        Press(VK_TAB);
    EXPECT_EQ(FocusedName(), "chbTripsSeparate");
    Press(VK_SPACE);
    EXPECT_TRUE(WaitFor([&] {
        return SendMessageW(At("chbTripsSeparate"), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }));
    Press(VK_TAB);
    Press(VK_TAB);
    EXPECT_EQ(FocusedName(), "cblCarsList");
    // The first row, a header, has the focus; the space bar on it ticks its
    // group, as a click on it does.
    Press(VK_SPACE);
    ASSERT_TRUE(WaitFor([&] {
        const vcltest::AccessibleNode read = vcltest::ReadAccessibleWindow(list);
        return read.children.size() == 6 && read.children[1].checked &&
               read.children[2].checked && read.children[0].focused;
    })) << Dump(vcltest::ReadAccessibleWindow(list));
    const vcltest::AccessibleNode ticked = vcltest::ReadAccessibleWindow(list);
    EXPECT_EQ(ticked.children[0].defaultAction, "Снять отметку группы");
    EXPECT_EQ(ticked.children[1].defaultAction, "Снять отметку");
    EXPECT_FALSE(ticked.children[5].checked);
    Press(VK_TAB);
    EXPECT_EQ(FocusedName(), "rbtPLT");
    Press(VK_RIGHT);
    EXPECT_TRUE(WaitFor([&] {
        return SendMessageW(At("rbtKML"), BM_GETCHECK, 0, 0) == BST_CHECKED &&
               SendMessageW(At("rbtPLT"), BM_GETCHECK, 0, 0) == BST_UNCHECKED;
    }));
    EXPECT_EQ(FocusedName(), "rbtKML");
    Press(VK_TAB);
    EXPECT_EQ(FocusedName(), "btnCreate");
    Press(VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return Text(At("btnCreate")) == L"Отмена"; })) << "no run started";
    std::cout << "ProgressBarAll under way: \""
              << vcltest::ReadAccessibleWindow(At("ProgressBarAll")).name << "\"\n";
    const fs::path kmlFolder = testsupport::PathOf(folder_.Utf8() + "\\kml");
    ASSERT_TRUE(WaitFor([&] { return RunOver(); })) << "the run did not end";
    const std::set<std::string> written = FilesIn(kmlFolder);
    EXPECT_FALSE(written.empty()) << "the run wrote no KML file";
    // Split into trips: the two trips of device 1234 yesterday, each a file.
    const auto trip = [&](const char* end) {
        return std::any_of(written.begin(), written.end(), [&](const std::string& n) {
            return n.rfind("1234__", 0) == 0 && n.size() > 6 &&
                   n.compare(n.size() - std::strlen(end), std::strlen(end), end) == 0;
        });
    };
    EXPECT_TRUE(trip("__1.kml") && trip("__2.kml")) << written.size() << " files";
    EXPECT_TRUE(FilesIn(PltFolder()).empty());
    // Another run, given up with the space bar on "Отмена".
    Press(VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return Text(At("btnCreate")) == L"Отмена"; }));
    Press(VK_SPACE);
    EXPECT_TRUE(WaitFor([&] { return RunOver(); }, 10000)) << "Отмена did not end the run";
    EXPECT_EQ(vcltest::ReadAccessibleWindow(At("ProgressBarAll")).name, "Выполнено");
}

TEST_F(WindowOnScreen, CancelStopsASlowRun) {
    // Each computation takes the host 3 s; the calls are written down.
    const std::string journal = folder_.Utf8() + "\\журнал.txt";
    Start("--compute-ms 3000 --journal \"" + journal + "\"");
    Click(Centre(At("btnCheckAll")));
    HWND list = At("cblCarsList");
    ASSERT_TRUE(WaitFor([&] {
        for (const ListItem& i : ListItems(list))
            if (!i.header && !i.checked) return false;
        return true;
    })) << "Выбрать все did not tick every vehicle";
    PickYesterday();

    Click(Centre(At("btnCreate")));
    ASSERT_TRUE(WaitFor([&] { return Text(At("btnCreate")) == L"Отмена"; }))
        << "the run did not start";
    for (const char* name : {"cblCarsList", "cmbPeriodTime", "DateBegin", "TimeEnd",
                             "chbTripsSeparate", "rbtPLT", "rbtKML"})
        EXPECT_FALSE(IsWindowEnabled(At(name))) << name << " is greyed during a run";
    // Once the first vehicle's computation is under way (a loaded machine may
    // take a while to get there).
    ASSERT_TRUE(WaitFor([&] {
        return hostapp::test::ReadFile(journal).find("StartComputing(") != std::string::npos;
    })) << "the run did not reach the host";
    Click(Centre(At("btnCreate")));
    ASSERT_TRUE(WaitFor([&] { return RunOver(); })) << "the run did not stop";
    // The run stopped in its first vehicle's computation: the other two were
    // never asked for.
    const std::string calls = hostapp::test::ReadFile(journal);
    std::size_t computations = 0;
    for (std::size_t at = calls.find("StartComputing("); at != std::string::npos;
         at = calls.find("StartComputing(", at + 1))
        ++computations;
    EXPECT_EQ(computations, 1u) << calls;
    EXPECT_TRUE(IsWindowEnabled(At("btnCreate")));

    PostMessageW(form_, WM_CLOSE, 0, 0);
    EXPECT_EQ(window_->Wait(), 0u);
}

TEST_F(WindowOnScreen, ClosingTheWindowDuringARunEndsTheProgramCleanly) {
    Start("--compute-ms 3000");
    Click(Row(0, 60)); // the first group
    ASSERT_TRUE(WaitFor([&] { return ListItems(At("cblCarsList"))[1].checked; }));
    PickYesterday();
    Click(Centre(At("btnCreate")));
    ASSERT_TRUE(WaitFor([&] { return Text(At("btnCreate")) == L"Отмена"; }))
        << "the run did not start";
    // Alt+F4, as a user closes the window.
    Press(VK_F4, VK_MENU);
    EXPECT_EQ(window_->Wait(), 0u) << "the program did not end cleanly";
    for (const std::string& name : FilesIn(PltFolder()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "a temporary was left: " << name;
}

// The calls of a host's journal, each by its entry's name, in order.
std::vector<std::string> JournalEntries(const std::string& journal) {
    std::vector<std::string> entries;
    std::istringstream lines(hostapp::test::ReadFile(journal));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t paren = line.find('(');
        if (paren != std::string::npos && paren > 0) entries.push_back(line.substr(0, paren));
    }
    return entries;
}

// The host dies in the middle of a run (as in a crash: a call it never
// answers, its process gone). The failed-call report comes once, whatever the
// answer; then, with the window idle, one box says how far the run got, and
// its counts are those of the files on disk.
TEST_F(WindowOnScreen, AHostThatDiesInMidRunIsAskedAboutOnceAndTheRunSaysHowFarItGot) {
    const std::string journal = folder_.Utf8() + "\\журнал.txt";
    const auto runAll = [this] {
        Click(Centre(At("btnCheckAll")));
        ASSERT_TRUE(WaitFor([&] {
            for (const ListItem& i : ListItems(At("cblCarsList")))
                if (!i.header && !i.checked) return false;
            return true;
        })) << "Выбрать все did not tick every vehicle";
        Click(Centre(At("chbTripsSeparate")));
        PickYesterday();
        Click(Centre(At("btnCreate")));
    };
    const auto closeWindow = [this] {
        PostMessageW(form_, WM_CLOSE, 0, 0);
        EXPECT_EQ(window_->Wait(), 0u);
        window_.reset();
        ASSERT_TRUE(WaitFor([] { return e2etest::HostProcesses().empty(); }))
            << "the host did not end";
    };
    const auto clearFiles = [this] {
        std::error_code e;
        for (const std::string& name : FilesIn(PltFolder()))
            fs::remove(PltFolder() / testsupport::PathOf(name), e);
    };
    // A whole run first, to know its calls.
    Start("--journal \"" + journal + "\"");
    runAll();
    ASSERT_TRUE(WaitFor([&] { return RunOver() && !FilesIn(PltFolder()).empty(); }));
    closeWindow();
    std::size_t fillCalls = 0, runCalls = 0;
    bool inRun = false;
    for (const std::string& entry : JournalEntries(journal)) {
        inRun = inRun || entry == "WaitForInitializing";
        if (!inRun)
            ++fillCalls;
        else if (entry != "get_ComputingBusy" && entry != "get_ComputingPercents")
            ++runCalls;
    }
    ASSERT_GT(runCalls, 8u);
    // The number of polls varies from run to run; so counted without them,
    // the death falls inside the run every time.
    const std::size_t dieOn = fillCalls + 1 + runCalls - 2;
    clearFiles();

    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        Start("--exit-after " + std::to_string(dieOn));
        runAll();
        HWND report = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (report = MessageBoxOf(window_->Id(), L"HRCHECK: ")); }))
            << "no report came";
        const std::string reportText = Utf8(MessageBoxText(report));
        EXPECT_NE(reportText.find("Trassant_OCX"), std::string::npos) << reportText;
        AnswerMessageBox(report, answer);
        // The next box is the run's, once the window is idle; no second report.
        HWND summary = nullptr;
        int reports = 0;
        ASSERT_TRUE(WaitFor([&] {
            if (HWND again = MessageBoxOf(window_->Id(), L"HRCHECK: "); again && again != report) {
                ++reports;
                AnswerMessageBox(again, IDNO);
                report = again;
            }
            return (summary = MessageBoxOf(window_->Id(), L"Ошибка")) != nullptr;
        })) << "the run's end was not told";
        EXPECT_EQ(reports, 0) << "asked again about a host that is gone";
        EXPECT_TRUE(RunOver()) << "the box came before the window was idle";
        const std::string text = Utf8(MessageBoxText(summary));
        const std::string line = "Выгрузка остановлена ошибкой программы Трассант: ТС ";
        ASSERT_EQ(text.rfind(line, 0), 0u) << text;
        // "n из N, записано файлов: k."
        const std::vector<int> counts =
            testsupport::NumbersOf(text.substr(line.size(), text.find('.') - line.size()));
        ASSERT_EQ(counts.size(), 3u) << text;
        const int reached = counts[0], chosen = counts[1], written = counts[2];
        EXPECT_EQ(chosen, 3);
        EXPECT_GT(reached, 0);
        EXPECT_LE(reached, 3);
        EXPECT_NE(text.find("Программа Трассант закрылась, или связь с ней прервалась:"),
                  std::string::npos)
            << text;
        // What the box counts is on disk, whole, and nothing beside it.
        const std::set<std::string> files = FilesIn(PltFolder());
        EXPECT_EQ(static_cast<int>(files.size()), written) << text;
        for (const std::string& name : files)
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << "a temporary was left: " << name;
        SavePicture(summary, answer == IDYES ? "host-died-yes" : "host-died-no");
        AnswerMessageBox(summary, IDOK);
        EXPECT_TRUE(WaitFor([&] { return MessageBoxes(window_->Id()).empty(); }, 10000));
        Sleep(500);
        EXPECT_TRUE(MessageBoxes(window_->Id()).empty()) << "a further box came";
        closeWindow();
        clearFiles();
    }
}

// Last of the window tests: under Wine, a host ended while it hangs in a call
// can hold up the next activation of the class for longer than a test waits.
//
// The host stops answering in the middle of a run: it never answers the run's
// first ExportTrackToFile, as a host stuck in a modal dialog or in its own
// work. "Отмена" gives the window back idle within a second, with no box and
// the earlier file under its own name; no second run starts while that one is
// held. The close box then ends the program within a few seconds, with exit
// code 0, and nothing is beside the earlier file.
//
// Wine has no call cancellation (its CoCancelCall is a stub), so here the
// window's bounded wait and leaving the run are what is tested; on Windows
// the system gives the call up, and the run ends at once.
TEST_F(WindowOnScreen, CancelAndCloseAreObeyedWhileTheHostIsSilent) {
    const auto startRun = [this] {
        Click(Row(0, 60)); // the first group
        ASSERT_TRUE(WaitFor([&] { return ListItems(At("cblCarsList"))[1].checked; }));
        PickYesterday();
        Click(Centre(At("btnCreate")));
    };
    // An earlier run's files.
    Start();
    startRun();
    ASSERT_TRUE(WaitFor([&] { return RunOver() && !FilesIn(PltFolder()).empty(); }));
    const std::set<std::string> files = FilesIn(PltFolder());
    std::map<std::string, std::string> bytes;
    for (const std::string& name : files)
        bytes[name] = Bytes(PltFolder() / testsupport::PathOf(name));
    const auto expectFilesAsBefore = [&] {
        EXPECT_EQ(FilesIn(PltFolder()), files) << "nothing beside the earlier files";
        for (const std::string& name : files)
            EXPECT_EQ(Bytes(PltFolder() / testsupport::PathOf(name)), bytes[name]) << name;
    };
    PostMessageW(form_, WM_CLOSE, 0, 0);
    ASSERT_EQ(window_->Wait(), 0u);
    // That host gone altogether: one that lingers a moment after its last
    // client would take the next window, with its own options.
    ASSERT_TRUE(WaitFor([] { return e2etest::HostProcesses().empty(); }))
        << "the first host did not end";

    const std::string journal = folder_.Utf8() + "\\журнал.txt";
    Start("--journal \"" + journal + "\" --hang-on ExportTrackToFile");
    startRun();
    ASSERT_TRUE(WaitFor([&] {
        return hostapp::test::ReadFile(journal).find("ExportTrackToFile -> hang") !=
               std::string::npos;
    })) << "the run did not reach the host's silence";
    auto t0 = std::chrono::steady_clock::now();
    const auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - t0)
            .count();
    };
    Click(Centre(At("btnCreate")));
    EXPECT_TRUE(WaitFor([&] { return RunOver(); }, 5000)) << "the window stayed busy";
    EXPECT_LT(elapsedMs(), 1500) << "idle within a second of the press";
    EXPECT_EQ(TopWindowWhere(window_->Id(), [](HWND w) { return ClassOf(w) == L"#32770"; }),
              nullptr)
        << "a cancelled run ends without a box";
    expectFilesAsBefore();
    if (!IsWindowEnabled(At("btnCreate"))) {
        // Held by the host: a press starts nothing.
        Click(Centre(At("btnCreate")));
        Sleep(300);
        EXPECT_TRUE(RunOver());
        EXPECT_EQ(hostapp::test::ReadFile(journal).find("WaitForInitializing", 
                      hostapp::test::ReadFile(journal).find("ExportTrackToFile -> hang")),
                  std::string::npos)
            << "a second run started beside the held one";
    }

    t0 = std::chrono::steady_clock::now();
    Press(VK_F4, VK_MENU); // Alt+F4, as a user closes the window
    EXPECT_EQ(window_->Wait(15000), 0u) << "the program did not end";
    EXPECT_LT(elapsedMs(), 8000) << "ended within its bound";
    // The silent host never answers: it is ended, as its user would.
    EndHosts();
    window_.reset();
    expectFilesAsBefore();
}

// The program file's own icon, the one the shell shows for it: 48, 32, 24 and
// 16 pixels, each in 256 colours and in 32-bit colour, and each one the
// system can make an icon of.
TEST(ProgramFile, CarriesItsIconInEverySizeAndDepth) {
    const std::wstring program = Wide(testsupport::ProgramBeside("trassant-export.exe"));
    HMODULE file = LoadLibraryExW(program.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(file, nullptr);
    HRSRC group = FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_NE(group, nullptr) << "no icon group";
    const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(file, group)));
    ASSERT_NE(dir, nullptr);
    // GRPICONDIR: reserved, type, count; then 14-byte entries.
    WORD count = 0;
    std::memcpy(&count, dir + 4, 2);
    std::set<std::pair<int, int>> images;
    for (WORD i = 0; i < count; ++i) {
        const BYTE* e = dir + 6 + 14 * i;
        WORD bits = 0, id = 0;
        std::memcpy(&bits, e + 6, 2);
        std::memcpy(&id, e + 12, 2);
        images.insert({e[0], bits});
        HRSRC image = FindResourceW(file, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)); // RT_ICON
        ASSERT_NE(image, nullptr) << "image " << id;
        HICON icon = CreateIconFromResourceEx(
            static_cast<BYTE*>(LockResource(LoadResource(file, image))),
            SizeofResource(file, image), TRUE, 0x00030000, e[0], e[1], LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << "image " << id << " is no icon the system reads";
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP b{};
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof b, &b);
        EXPECT_EQ(b.bmWidth, e[0]) << "image " << id;
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    EXPECT_EQ(images,
              (std::set<std::pair<int, int>>{
                  {16, 8}, {16, 32}, {24, 8}, {24, 32}, {32, 8}, {32, 32}, {48, 8}, {48, 32}}));
    FreeLibrary(file);
}

} // namespace
