// Temporary folders, the gpsbabel reader and the time zone check for the
// tests on Windows.
#include "tests/hostapp/HostTestSupport.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "hostapp/TimeText.h"
#include "tests/support/TempFolder.h"

namespace hostapp::test {

namespace {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& s) {
    const fs::path p = testsupport::PathOf(s);
    return p.wstring();
}

} // namespace

TempDir::TempDir() {
    static unsigned counter = 0;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path p =
            base / ("trassant-host-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(GetTickCount64()) + "-" + std::to_string(counter++));
        std::error_code error;
        if (fs::create_directory(p, error)) {
            // The system's own form, separators and all: the code under test
            // joins names to it with '\'.
            path_ = testsupport::Utf8Path(p.lexically_normal().make_preferred());
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
    std::error_code ignored;
    const fs::path p = testsupport::PathOf(path_);
    // A test may leave a file read-only; it goes all the same.
    for (auto it = fs::recursive_directory_iterator(p, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(p, ignored);
}

std::string TempDir::File(const std::string& name) const {
    return path_ + "\\" + name;
}

std::vector<std::string> TempDir::Names() const {
    return TempDirNames(path_);
}

std::vector<std::string> TempDirNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(testsupport::PathOf(folder), error))
        names.push_back(testsupport::Utf8Path(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Wine's name of a file for Linux programs; empty where the system is
// Windows itself.
std::string UnixName(const std::string& path) {
    using UnixNameFunction = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixNameFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return {};
    char* name = unixName(Wide(path).c_str());
    if (!name) return {};
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The reader's output (error output with it) and its exit code; -1 when it
// could not be started or did not end in time.
int RunReader(const std::string& program, const std::string& input, const std::string& file,
              const std::string& output, std::string& out) {
    const std::string unixFile = UnixName(file);
    if (!unixFile.empty()) {
        // Under Wine the reader is this machine's Linux program. Wine starts
        // one without a handle to wait on and without the pipes it was given,
        // so its shell leaves the output, the errors and the exit code in files
        // of a folder of ours, the code last.
        const TempDir work;
        const std::string written = UnixName(work.File("out")), code = UnixName(work.File("code"));
        const std::string script = "'" + program + "' " + input + " -f '" + unixFile + "' " +
                                   output + " >'" + written + "' 2>&1; echo $? >'" + code +
                                   ".part'; mv '" + code + ".part' '" + code + "'";
        STARTUPINFOW start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION process{};
        std::wstring line = Wide("/bin/sh -c \"" + script + "\"");
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                            nullptr, nullptr, &start, &process))
            return -1;
        if (process.hThread) CloseHandle(process.hThread);
        if (process.hProcess) CloseHandle(process.hProcess);
        const fs::path done = testsupport::PathOf(work.File("code"));
        const ULONGLONG deadline = GetTickCount64() + 60000;
        while (!fs::exists(done)) {
            if (GetTickCount64() > deadline) return -1;
            Sleep(10);
        }
        out = Slurp(testsupport::PathOf(work.File("out")));
        return std::atoi(Slurp(done).c_str());
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = writeEnd;
    start.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::wstring line = Wide("\"" + program + "\" " + input + " -f \"" + file + "\" " + output);
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &start, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return -1;
    }
    char buffer[65536];
    DWORD n = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0)
        out.append(buffer, n);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

} // namespace

ReadBack ReadWithGpsbabel(const std::string& path, bool plt) {
    ReadBack r;
    // The build names the reader it found (TRASSANT_GPSBABEL); else the one on
    // the path.
    const char* named = std::getenv("TRASSANT_GPSBABEL");
    const std::string program = named && *named ? named : "gpsbabel";
    const std::string input = std::string("-t -i ") + (plt ? "ozi,codec=UTF-8" : "kml");
    std::string out;
    const int rc = RunReader(program, input, path, "-o gpx -F -", out);
    if (rc != 0) {
        r.error = rc < 0 ? "gpsbabel (" + program + ") did not run" : "gpsbabel: " + out;
        return r;
    }
    return PointsOfGpx(out);
}

// A program cannot change the system's zone for itself: the test runs in the
// zone it asks for (its TZ, from which Wine takes the zone), and a process in
// another zone fails here, not in a comparison of times far away. Only a fixed
// offset is asked for ("UTC0", "MSK-3": hours west of Greenwich).
ScopedZone::ScopedZone(const char* tz) {
    const char* p = tz;
    while (*p && (std::isalpha(static_cast<unsigned char>(*p)) != 0))
        ++p;
    char* end = nullptr;
    const long hoursWest = std::strtol(p, &end, 10);
    if (p == tz || end == p || *end != '\0')
        throw std::invalid_argument(std::string("only a fixed offset is checked here: ") + tz);
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = GetTimeZoneInformation(&zone);
    const bool summerTime =
        kind == TIME_ZONE_ID_DAYLIGHT || (zone.DaylightDate.wMonth != 0 && zone.DaylightBias != 0);
    if (zone.Bias != hoursWest * 60 || summerTime)
        throw std::runtime_error(std::string("the test must run in the zone ") + tz +
                                 " (TZ for Wine); the process's bias is " +
                                 std::to_string(zone.Bias) + " minutes");
}

ScopedZone::~ScopedZone() = default;

} // namespace hostapp::test
