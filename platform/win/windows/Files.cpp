/*
 * Gives the program's file helpers on Windows over the wide ("W") system calls: each takes a UTF-8
 * path, turns it into UTF-16 with WideFromUtf8, and on failure turns the system's last error into
 * an errno value through ErrnoOf. Fail reads GetLastError, so it must run straight after the call
 * that failed. MakeFolder returns the errno value instead of setting errno. Utf8FromWide is the
 * way back for texts the system hands out.
 */
#include "platform/win/Files.h"
#include "platform/win/FolderMaking.h"

#include <atomic>
#include <cerrno>
#include <cwchar>
#include <string>

#include "platform/win/windows/WideText.h"

const char PathDelim = '\\';

std::wstring WideFromUtf8(const std::string& s) {
    if (s.empty()) return {};
    // The first call, with no output buffer, only counts the UTF-16 units. The second fills a
    // string of exactly that size. The length is passed explicitly, so no terminating NUL is
    // counted or written.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::string Utf8FromWide(const wchar_t* s, std::size_t length) {
    if (length == 0) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

// `s` must be NUL-terminated and not null, since wcslen reads up to the NUL.
std::string Utf8FromWide(const wchar_t* s) {
    return Utf8FromWide(s, wcslen(s));
}

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The file functions promise errno, the one reason both systems share.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_NO_SYSTEM_RESOURCES:
        return EAGAIN;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    // Any error not listed above becomes EIO.
    default:
        return EIO;
    }
}

bool Fail() {
    errno = ErrnoOf(GetLastError());
    return false;
}

DWORD AttributesOf(const std::string& path) {
    return GetFileAttributesW(WideFromUtf8(path).c_str());
}

} // namespace

std::string GetModuleFileName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A null module asks for the running program's own file.
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::string();
        // A path cut to the buffer fills it exactly: try again with more room.
        if (n < path.size()) return Utf8FromWide(path.data(), n);
        // The buffer doubles 260, 520, … 16640, 33280. If the path is still cut at 33280 units,
        // the loop gives up with an empty string.
        if (path.size() >= 32768) return std::string();
        path.resize(path.size() * 2);
    }
}

std::string ExtractFileDir(const std::string& path) {
    // Either separator counts. "C:\dir\f.txt" gives "C:\dir", and "f.txt" or "C:f" gives "".
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return std::string();
    // A root keeps its separator: "C:\x" is in "C:\", "\x" in "\".
    if (slash == 0) return path.substr(0, 1);
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

bool FileExists(const std::string& path) {
    const DWORD a = AttributesOf(path);
    // INVALID_FILE_ATTRIBUTES stands for a missing path and for any failure to read the
    // attributes, so both checks say false then.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    const DWORD a = AttributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int MakeFolder(const std::string& path) {
    if (CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr)) return 0;
    const DWORD error = GetLastError();
    // An existing entry gives EEXIST whether it is a folder or a file.
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : ErrnoOf(error);
}

bool DirectoryWritable(const std::string& path) {
    // Windows decides by the folder's access list, which no attribute shows:
    // the one sure answer is a file made there (and gone again on its close).
    static std::atomic<unsigned> counter{0};
    std::string base = path;
    if (!base.empty() && !IsSeparator(base.back())) base += PathDelim;
    // The name joins the process id with a counter that all threads share, so probes made at the
    // same time get different names. CREATE_NEW refuses a leftover file with ERROR_FILE_EXISTS,
    // and the next number is tried. After 16 such clashes the answer is EEXIST.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string probe = base + ".trassant-probe-" +
                                  std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(counter++);
        const HANDLE h = CreateFileW(
            WideFromUtf8(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        // Any other error, such as access denied, is the answer itself, with errno set from it.
        if (GetLastError() != ERROR_FILE_EXISTS) return Fail();
    }
    errno = EEXIST;
    return false;
}

bool DeleteFile(const std::string& path) {
    return DeleteFileW(WideFromUtf8(path).c_str()) ? true : Fail();
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
    // MOVEFILE_REPLACE_EXISTING lets an existing newName be replaced in the same call.
    return MoveFileExW(WideFromUtf8(oldName).c_str(), WideFromUtf8(newName).c_str(),
                       MOVEFILE_REPLACE_EXISTING)
               ? true
               : Fail();
}
