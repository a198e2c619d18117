// The host's processes as another program sees them: which run, what they
// hold (memory, threads, handles), and a client program of the tests started
// beside this one.
#pragma once

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/Files.h"

namespace e2etest {

// The ids of the running trassant-host.exe processes.
inline std::vector<DWORD> HostProcesses() {
    std::vector<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        if (lstrcmpiW(e.szExeFile, L"trassant-host.exe") == 0) ids.push_back(e.th32ProcessID);
    CloseHandle(snap);
    return ids;
}

struct ProcessFigures {
    double privateMb = 0;    // committed memory of its own (Wine 8: always 0)
    double workingSetMb = 0; // resident
    DWORD threads = 0;
    DWORD handles = 0;
};

// The handles `pid` holds, from the system's table of every process's
// handles (Wine answers GetProcessHandleCount for another process with 0).
inline bool HandleCountOf(DWORD pid, DWORD& count) {
    struct Entry {
        USHORT process;
        USHORT backTrace;
        UCHAR type;
        UCHAR attributes;
        USHORT value;
        PVOID object;
        ULONG access;
    };
    struct Table {
        ULONG count;
        Entry entries[1];
    };
    using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return false;
    constexpr ULONG kSystemHandleInformation = 16;
    constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
    std::vector<char> buffer(1 << 20);
    LONG status;
    while ((status = query(kSystemHandleInformation, buffer.data(),
                           static_cast<ULONG>(buffer.size()), nullptr)) == kLengthMismatch &&
           buffer.size() < (256u << 20))
        buffer.resize(buffer.size() * 2);
    if (status != 0) return false;
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    count = 0;
    for (ULONG i = 0; i < table->count; ++i)
        if (table->entries[i].process == pid) ++count;
    return true;
}

inline bool FiguresOf(DWORD pid, ProcessFigures& out) {
    HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!p) return false;
    PROCESS_MEMORY_COUNTERS_EX m{};
    m.cb = sizeof m;
    const bool ok = GetProcessMemoryInfo(p, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&m), m.cb) &&
                    HandleCountOf(pid, out.handles);
    CloseHandle(p);
    if (!ok) return false;
    out.privateMb = static_cast<double>(m.PrivateUsage) / (1 << 20);
    out.workingSetMb = static_cast<double>(m.WorkingSetSize) / (1 << 20);
    out.threads = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return false;
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t))
        if (t.th32OwnerProcessID == pid) ++out.threads;
    CloseHandle(snap);
    return true;
}

inline std::string FiguresText(const ProcessFigures& f) {
    char text[160];
    std::snprintf(text, sizeof text, "%.1f MB private, %.1f MB resident, %lu threads, %lu handles",
                  f.privateMb, f.workingSetMb, static_cast<unsigned long>(f.threads),
                  static_cast<unsigned long>(f.handles));
    return text;
}

// A program built beside this one, started with `arguments` (UTF-8); its
// process handle, or nullptr.
inline HANDLE StartBeside(const char* program, const std::string& arguments) {
    std::string line =
        "\"" + ExtractFileDir(GetModuleFileName()) + "\\" + program + "\" " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// The exit code once the process has ended within `ms`; STILL_ACTIVE if not.
inline DWORD ExitCodeWithin(HANDLE process, DWORD ms) {
    if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    return code;
}

} // namespace e2etest
