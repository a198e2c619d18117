#include "tests/app/HostOutOfReach.h"

#include <windows.h>

#include "host/Trassant_tlb.h"
#include "platform/com/Guid.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Files.h"

namespace apptest {

namespace {

bool ClassRegistered() {
    const std::string key = "CLSID\\" + GuidToString(Trassant_tlb::CLSID_TrassantAutomation);
    HKEY found = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &found) != ERROR_SUCCESS)
        return false;
    RegCloseKey(found);
    return true;
}

// The build's host, beside the test, with one option; its exit code, or -1.
long RunHost(const char* option) {
    const std::u16string line =
        FromUtf8("\"" + ExtractFileDir(GetModuleFileName()) + "\\trassant-host.exe\" " + option);
    std::wstring command(line.begin(), line.end());
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &start, &process))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

} // namespace

// The host is reached only through its class's registration. A registration
// left by an earlier run of the host (as an installation leaves one) is taken
// away by the host itself for the scope and made again after it.
HostOutOfReach::HostOutOfReach(const std::string&) {
    if (!ClassRegistered()) return;
    if (RunHost("/UnregServer") != 0 || ClassRegistered()) {
        failure_ = "the host's class stays registered after trassant-host.exe /UnregServer";
        return;
    }
    restore_ = true;
}

HostOutOfReach::~HostOutOfReach() {
    if (restore_) RunHost("/RegServer");
}

} // namespace apptest
