/*
 * Starts the program that has this one's name, another extension and the same folder.
 * RunProgramBeside swaps the extension on the path GetModuleFileNameW gives, quotes that path and
 * appends the arguments, such as the text OwnArguments leaves after this process's own name.
 */
#include "platform/win/windows/ProgramBeside.h"

#include <windows.h>

std::wstring OwnArguments() {
    const wchar_t* line = GetCommandLineW();
    // The program's name: up to the closing quote, or to the first blank.
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

int RunProgramBeside(const wchar_t* extension, const std::wstring& arguments, bool wait) {
    std::wstring program(MAX_PATH, L'\0');
    // A result as long as the buffer means the path may have been cut, so the buffer doubles (260,
    // 520, ...) until the path fits with room to spare.
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (n == 0) return -1;
        if (n < program.size()) {
            program.resize(n);
            break;
        }
        program.resize(program.size() * 2);
    }
    const std::size_t dot = program.find_last_of(L'.');
    const std::size_t slash = program.find_last_of(L"\\/");
    // Only a dot after the last separator starts an extension: C:\a.b\prog becomes
    // C:\a.b\prog.exe, and so does C:\a.b\prog.com.
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
        program.resize(dot);
    program += extension;
    // The quotes keep a path with blanks as one word; CreateProcessW may write into its command
    // line, hence the mutable string.
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    // Stays 0 when not waiting.
    DWORD code = 0;
    if (wait) {
        // Ctrl+C and Ctrl+Break reach both programs of the console; the one
        // started here decides what they mean.
        SetConsoleCtrlHandler(nullptr, TRUE);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
    }
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
