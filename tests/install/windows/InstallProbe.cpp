// The Windows install test's eyes and hands inside Wine (test_install_windows.sh):
//
//   install_probe link FILE.lnk         the shortcut as the shell reads it
//                                        (IShellLink), a "name=value" line each
//   install_probe run COMMAND ARGUMENTS  starts COMMAND with ARGUMENTS as one
//                                        command line, as Task Scheduler starts
//                                        a task's action, and gives its exit code
//
// Output is UTF-8 with LF line ends, for the shell script to compare.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "platform/win/windows/WideText.h"

namespace {

void Line(const char* name, const wchar_t* value) {
    const std::string text = std::string(name) + "=" + Utf8FromWide(value) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int Link(const wchar_t* file) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    IShellLinkW* link = nullptr;
    IPersistFile* persist = nullptr;
    int rc = 1;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IShellLinkW, reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(persist->Load(file, STGM_READ))) {
        wchar_t text[4 * MAX_PATH] = L"";
        int icon = -1;
        int show = 0;
        // The target as the shell resolves it from the link's item list, in
        // UTF-16: the link's "raw" path is also kept in the writer's ANSI code
        // page, which is not this program's (UTF-8).
        if (SUCCEEDED(link->GetPath(text, 4 * MAX_PATH, nullptr, 0))) Line("path", text);
        text[0] = 0;
        if (SUCCEEDED(link->GetArguments(text, 4 * MAX_PATH))) Line("arguments", text);
        text[0] = 0;
        if (SUCCEEDED(link->GetWorkingDirectory(text, 4 * MAX_PATH))) Line("workdir", text);
        text[0] = 0;
        if (SUCCEEDED(link->GetIconLocation(text, 4 * MAX_PATH, &icon))) {
            Line("icon", text);
            std::printf("iconindex=%d\n", icon);
        }
        text[0] = 0;
        if (SUCCEEDED(link->GetDescription(text, 4 * MAX_PATH))) Line("description", text);
        if (SUCCEEDED(link->GetShowCmd(&show))) std::printf("show=%d\n", show);
        rc = 0;
    }
    if (persist) persist->Release();
    if (link) link->Release();
    CoUninitialize();
    return rc;
}

int Run(const wchar_t* command, const wchar_t* arguments) {
    std::wstring line = L"\"" + std::wstring(command) + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(command, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        std::fprintf(stderr, "CreateProcess failed: %lu\n", GetLastError());
        return 125;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 125;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

} // namespace

int main() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) return 2;
    const std::wstring what = count > 1 ? args[1] : L"";
    if (what == L"link" && count == 3) return Link(args[2]);
    if (what == L"run" && count == 4) return Run(args[2], args[3]);
    std::fputs("usage: install_probe link FILE.lnk | run COMMAND ARGUMENTS\n", stderr);
    return 2;
}
