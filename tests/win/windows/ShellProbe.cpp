// Started by the ShellExecuteA test: writes the arguments it was given and the
// folder it runs in (UTF-8, each ended by a NUL) to "record" in that folder,
// through a temporary name, so the test never reads half a record.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "platform/win/windows/WideText.h"

int main() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    wchar_t folder[MAX_PATH * 4];
    if (!args || !GetCurrentDirectoryW(MAX_PATH * 4, folder)) return 1;
    std::string record = Utf8FromWide(folder);
    record += '\0';
    for (int i = 1; i < count; ++i) {
        record += Utf8FromWide(args[i]);
        record += '\0';
    }
    const HANDLE file = CreateFileW(L"record.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written,
                              nullptr);
    CloseHandle(file);
    return ok && MoveFileExW(L"record.tmp", L"record", MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
