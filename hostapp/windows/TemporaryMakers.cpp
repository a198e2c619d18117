// Who made a temporary file, Windows's way. The machine is the digest of its
// MachineGuid (the computer's name where that cannot be read); the process is
// its id and its creation time (a FILETIME, 100 ns steps since 1601), which
// together name one process for good: an id is taken again only by a process
// created later, and a restart of the machine ends every process. So there is
// nothing for the boot and the process id namespace to add: Windows has one
// process id space per machine, and both fields are 0. That also keeps the
// two systems' hosts apart on a shared folder: a Linux host never takes a
// maker of boot 0 for a dead one, and a Windows host never judges a maker of
// another boot or namespace than its own.
#include <windows.h>

#include <aclapi.h>

#include <string>
#include <vector>

#include "hostapp/TemporaryMakers.h"
#include "platform/win/windows/WideText.h"

namespace hostapp {

namespace {

// The same digest as Linux's, over another text: the two never compare equal
// but by chance, and the boot field tells them apart even then.
std::uint32_t Fnv1a32(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (const char c : text)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// Set when Windows is installed and readable by every user; copied machines
// that were not prepared for copying share it, as Linux's machine-id.
std::string MachineGuid() {
    wchar_t guid[64] = {};
    DWORD size = sizeof guid;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, guid, &size) != ERROR_SUCCESS)
        return std::string();
    return Utf8FromWide(guid);
}

std::string ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? Utf8FromWide(name, size) : std::string();
}

std::uint64_t Ticks(const FILETIME& t) {
    return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// 0 when the system does not tell.
std::uint64_t CreationTime(HANDLE process) {
    FILETIME created, exited, kernel, user;
    return GetProcessTimes(process, &created, &exited, &kernel, &user) ? Ticks(created) : 0;
}

// A SID of the current process's token (TokenUser or TokenOwner), copied.
std::vector<BYTE> TokenSid(TOKEN_INFORMATION_CLASS which) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    std::vector<BYTE> info(256);
    DWORD size = 0;
    bool ok =
        GetTokenInformation(token, which, info.data(), static_cast<DWORD>(info.size()), &size);
    if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        info.resize(size);
        ok = GetTokenInformation(token, which, info.data(), size, &size);
    }
    CloseHandle(token);
    if (!ok) return {};
    const PSID sid = which == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                        : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
    if (!sid || !IsValidSid(sid)) return {};
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

// Whether the open file is this user's. A file is owned by whom the token
// names as the owner of what it makes: the user, or the Administrators group
// for an administrator's elevated process. Either is ours. Another user's
// processes cannot be opened to be told alive or dead, and their files are
// not ours to remove.
bool OwnedByUs(HANDLE file) {
    static const std::vector<BYTE> user = TokenSid(TokenUser);
    static const std::vector<BYTE> owner = TokenSid(TokenOwner);
    PSID fileOwner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &fileOwner, nullptr,
                        nullptr, nullptr, &sd) != ERROR_SUCCESS)
        return false;
    const auto is = [&](const std::vector<BYTE>& sid) {
        return !sid.empty() && EqualSid(fileOwner, const_cast<BYTE*>(sid.data()));
    };
    const bool ours = fileOwner && (is(user) || is(owner));
    LocalFree(sd);
    return ours;
}

// Removes the temporary if it is a plain file of ours. It is opened as
// itself (a link or another reparse point is not followed, a folder does
// not open), checked, and removed through the same handle, so what was
// checked is what goes even if the name is changed meanwhile.
bool RemoveIfOurPlainFile(const std::wstring& path) {
    const HANDLE h = CreateFileW(path.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool removed = false;
    if (GetFileInformationByHandle(h, &info) &&
        !(info.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) &&
        OwnedByUs(h)) {
        FILE_DISPOSITION_INFO remove{};
        remove.DeleteFile = TRUE;
        removed = SetFileInformationByHandle(h, FileDispositionInfo, &remove, sizeof remove);
    }
    CloseHandle(h);
    return removed;
}

} // namespace

std::optional<TemporaryMaker> ThisProcessAsMaker() {
    static const std::optional<TemporaryMaker> self = []() -> std::optional<TemporaryMaker> {
        std::string machine = MachineGuid();
        if (machine.empty()) machine = ComputerName();
        TemporaryMaker m;
        m.machine = Fnv1a32(machine);
        m.pid = static_cast<std::int64_t>(GetCurrentProcessId());
        m.started = CreationTime(GetCurrentProcess());
        if (machine.empty() || m.started == 0) return std::nullopt;
        return m;
    }();
    return self;
}

bool MakerIsDead(const TemporaryMaker& maker, const TemporaryMaker& self) {
    // Another machine's (a shared folder) may be alive; so may a maker that
    // was not made the Windows way.
    if (maker.machine != self.machine || maker.boot != self.boot ||
        maker.pidNamespace != self.pidNamespace || maker.started == 0)
        return false;
    const HANDLE h =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(maker.pid));
    // No process of that id; any other refusal (another user's process,
    // access denied) may be a live one.
    if (!h) return GetLastError() == ERROR_INVALID_PARAMETER;
    const std::uint64_t created = CreationTime(h);
    DWORD code = 0;
    // The same process: dead once it has ended, though someone still holds
    // it open (an exit code that reads STILL_ACTIVE counts as alive).
    const bool dead = created == maker.started
                          ? GetExitCodeProcess(h, &code) && code != STILL_ACTIVE
                          : created != 0; // the id taken again by a later process
    CloseHandle(h);
    return dead;
}

std::size_t RemoveDeadTemporaries(const std::string& folder) {
    const auto self = ThisProcessAsMaker();
    if (!self) return 0;
    std::wstring dir = WideFromUtf8(folder.empty() ? "." : folder);
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileExW((dir + L".trassant-*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return 0;
    std::size_t removed = 0;
    do {
        const auto maker = MakerOfTemporary(Utf8FromWide(found.cFileName));
        if (!maker || !MakerIsDead(*maker, *self)) continue;
        if (RemoveIfOurPlainFile(dir + found.cFileName)) ++removed;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return removed;
}

} // namespace hostapp
