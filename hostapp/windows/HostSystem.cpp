// rand_s (the system's random source) is declared only for those who ask
// before the first include of stdlib.h.
#define _CRT_RAND_S
#include <stdlib.h>

#include "hostapp/HostSystem.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include <windows.h>

#include <shlobj.h>

#include "hostapp/FleetStore.h"
#include "platform/win/windows/WideText.h"

namespace hostapp::sys {

namespace {

// Maps GetLastError to the nearest errno, so callers see the values the POSIX calls give. Codes
// not listed become EIO. It always returns false, so "ok ? true : Fail()" both sets errno and
// yields the failure.
bool Fail() {
    switch (GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        errno = EACCES;
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        errno = ENOENT;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_WRITE_PROTECT:
        errno = EROFS;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        errno = ENAMETOOLONG;
        break;
    default:
        errno = EIO;
        break;
    }
    return false;
}

// That is 11644473600 seconds from 1601 to 1970, times 10^7 steps per second.
constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000LL; // 1970 as a FILETIME

// The zone's rules of the given year (summer time has moved over the years).
TIME_ZONE_INFORMATION ZoneOf(WORD year) {
    TIME_ZONE_INFORMATION zone{};
    // If the year's rules cannot be read, the current rules stand in.
    if (!GetTimeZoneInformationForYear(year, nullptr, &zone)) GetTimeZoneInformation(&zone);
    return zone;
}

} // namespace

const char PathDelim = '\\';

std::size_t LastDelim(const std::string& path) {
    // Windows accepts '/' as well as '\', so either ends a folder name.
    return path.find_last_of("\\/");
}

bool IsFullPath(const std::string& path) {
    const auto delim = [](char c) { return c == '\\' || c == '/'; };
    // "C:\x" and "C:/x" are full; "C:x" is relative to that drive's current folder and "\x" to the
    // current drive, so both are not full.
    if (path.size() >= 3 && path[1] == ':' && delim(path[2])) return true;
    // Two leading delimiters: a UNC path such as "\\server\share".
    return path.size() >= 2 && delim(path[0]) && delim(path[1]);
}

// The mode is ignored: the file is made readable and writable. _O_NOINHERIT keeps it from child
// processes, and _O_EXCL fails if the name exists.
int CreateExclusive(const std::string& path, int) {
    return _wopen(WideFromUtf8(path).c_str(),
                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

long long WriteSome(int fd, const char* data, std::size_t size) {
    // _write takes an unsigned count and returns int, so the count is capped. Example: a 3 GiB
    // buffer writes at most INT_MAX bytes in one call.
    return _write(fd, data, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
}

int SyncFile(int fd) {
    return _commit(fd);
}

int OpenLockFile(const std::string& path) {
    return _wopen(WideFromUtf8(path).c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

bool TryLockFile(int fd, bool exclusive) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    // Windows does not change a held lock's kind: it is let go first, which
    // leaves a moment in which another host may take it.
    OVERLAPPED at{};
    // Its result is ignored: with no lock held it simply fails. Only byte 0 is locked, with length
    // 1.
    UnlockFileEx(h, 0, 1, 0, &at);
    // A fresh OVERLAPPED again gives offset 0 for LockFileEx.
    at = OVERLAPPED{};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(h, flags, 0, 1, 0, &at)) return true;
    // Every refusal reads as EAGAIN, whatever the reason.
    errno = EAGAIN;
    return false;
}

int CloseFile(int fd) {
    return _close(fd);
}

void SyncPath(const std::string& path) {
    // With only FILE_SHARE_READ, the open fails while another handle writes or deletes the file,
    // and nothing is flushed then.
    const HANDLE h = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    FlushFileBuffers(h);
    CloseHandle(h);
}

// A rename is written through to the disk (RenameReplacing), folder and all.
void SyncFolder(const std::string&) {}

std::FILE* OpenAppend(const std::string& path) {
    // "N" keeps the handle from child processes; "b" writes bytes untranslated.
    return _wfopen(WideFromUtf8(path).c_str(), L"abN");
}

bool RemoveFile(const std::string& path) {
    return DeleteFileW(WideFromUtf8(path).c_str()) ? true : Fail();
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    // MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
    return MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? true
               : Fail();
}

bool RenameNotReplacing(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING an existing target fails the move, which Fail reports as
    // EEXIST.
    return MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(), MOVEFILE_WRITE_THROUGH)
               ? true
               : Fail();
}

bool PathExists(const std::string& path) {
    // Any failure, access denied included, reads as absent, with errno set.
    return GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES ? true
                                                                                     : Fail();
}

bool MakeFolder(const std::string& path) {
    // A drive ("C:") cannot be made, and need not be.
    if (GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    if (CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr)) return true;
    // Another maker may have made it between the check and the creation.
    return GetLastError() == ERROR_ALREADY_EXISTS ? true : Fail();
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    // The "\*" pattern lists every entry; names come back converted to UTF-8, and an unreadable
    // folder gives an empty list.
    const HANDLE h = FindFirstFileW((WideFromUtf8(folder) + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = Utf8FromWide(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

long ProcessId() {
    return static_cast<long>(GetCurrentProcessId());
}

bool ProcessGone(long pid) {
    const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    // Any other refusal, such as access denied, leaves the process possibly alive.
    if (!h) return GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    // A process object stays signalled after its exit while handles are open, so a zero wait tells
    // an ended process from a live one.
    const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

std::uint64_t RandomBits() {
    unsigned high = 0, low = 0;
    rand_s(&high);
    rand_s(&low);
    // Two 32-bit draws form the high and low halves.
    return static_cast<std::uint64_t>(high) << 32 | low;
}

std::string DataFolder() {
    // The user's local application data, as the environment names it (tests
    // name a folder of their own), else as the system knows it.
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local)
        return Utf8FromWide(local) + "\\trassant-host";
    PWSTR known = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known))) {
        // The returned buffer is freed even on failure.
        CoTaskMemFree(known);
        throw StoreError("не найдена папка данных приложений пользователя (LOCALAPPDATA)");
    }
    const std::string folder = Utf8FromWide(known) + "\\trassant-host";
    CoTaskMemFree(known);
    return folder;
}

std::tm LocalTimeOf(std::time_t t) {
    // Example: t = 0 gives exactly kUnixEpochIn100ns, that is 1970-01-01 00:00 UTC.
    const std::int64_t ticks = static_cast<std::int64_t>(t) * 10000000 + kUnixEpochIn100ns;
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{}, local{};
    FileTimeToSystemTime(&ft, &utc);
    // Rules of the UTC year; near New Year the local date may fall in the next or the previous
    // year.
    TIME_ZONE_INFORMATION zone = ZoneOf(utc.wYear);
    // If conversion fails, UTC stands in for local time.
    if (!SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) local = utc;
    std::tm tm{};
    tm.tm_year = local.wYear - 1900;
    tm.tm_mon = local.wMonth - 1;
    tm.tm_mday = local.wDay;
    tm.tm_hour = local.wHour;
    tm.tm_min = local.wMinute;
    tm.tm_sec = local.wSecond;
    tm.tm_wday = local.wDayOfWeek;
    // -1: whether summer time applies is not told.
    tm.tm_isdst = -1;
    return tm;
}

bool UtcOfLocal(std::tm local, std::time_t* t) {
    SYSTEMTIME lt{};
    // The fields are copied without carrying, so an out-of-range field such as day 32 fails the
    // conversion below.
    lt.wYear = static_cast<WORD>(local.tm_year + 1900);
    lt.wMonth = static_cast<WORD>(local.tm_mon + 1);
    lt.wDay = static_cast<WORD>(local.tm_mday);
    lt.wHour = static_cast<WORD>(local.tm_hour);
    lt.wMinute = static_cast<WORD>(local.tm_min);
    lt.wSecond = static_cast<WORD>(local.tm_sec);
    SYSTEMTIME utc{};
    TIME_ZONE_INFORMATION zone = ZoneOf(lt.wYear);
    if (!TzSpecificLocalTimeToSystemTime(&zone, &lt, &utc)) {
        *t = static_cast<std::time_t>(-1);
        return false;
    }
    FILETIME ft{};
    if (!SystemTimeToFileTime(&utc, &ft)) {
        *t = static_cast<std::time_t>(-1);
        return false;
    }
    const std::int64_t ticks =
        static_cast<std::int64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
    *t = static_cast<std::time_t>((ticks - kUnixEpochIn100ns) / 10000000);
    return true;
}

} // namespace hostapp::sys
