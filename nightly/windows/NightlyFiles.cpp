/*
 * Windows side of the nightly file helpers, with the same contracts as the Linux side. It maps
 * Win32 errors to errno so that the shared callers can test errno and build their messages. Writes
 * go to a temporary that is flushed and then moved over the target with MoveFileExW. The lock is
 * an exclusive LockFileEx range on the file's first byte, kept while the handle is open. Paths
 * come in as UTF-8 and are converted to UTF-16 for the W calls.
 */
#include "nightly/NightlyFiles.h"

#include <algorithm>
#include <cerrno>

#include <windows.h>
#include <shlobj.h>

#include "WideText.h"

namespace nightly {

const char* const kLineEnd = "\r\n";
const char* const kStateSubfolder = "\\Trassant\\trassant-export";

namespace {

// The errno for the last system error, as the platform's file functions set it.
int ErrnoOfLastError() {
    // ENOENT matters most: ReadDaysRecord treats it as "no record yet". Any code not listed here
    // becomes EIO.
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    default:
        return EIO;
    }
}

// It returns false so that callers can write "return Fail();".
bool Fail() {
    errno = ErrnoOfLastError();
    return false;
}

} // namespace

std::string UserStateBase() {
    // The user's local application data, as the environment names it (tests
    // name a folder of their own), else as the system knows it.
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local) return Utf8FromWide(local);
    // CoTaskMemFree runs whether or not the lookup succeeded, and freeing a null pointer does
    // nothing.
    PWSTR known = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)))
        folder = Utf8FromWide(known);
    CoTaskMemFree(known);
    return folder;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    // The wide share modes let the file be read while another process has it open to write, or to
    // replace it by a move.
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail();
    content.clear();
    char buffer[65536];
    DWORD n = 0;
    BOOL ok;
    // The loop ends on an error or on a zero-byte read, which is the end of the file.
    while ((ok = ::ReadFile(file, buffer, sizeof buffer, &n, nullptr)) && n > 0)
        content.append(buffer, n);
    // errno is set from the read's error before CloseHandle can change the last error.
    if (!ok) Fail();
    CloseHandle(file);
    return ok != FALSE;
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
    const std::wstring tmp = WideFromUtf8(path + ".tmp-" + std::to_string(GetCurrentProcessId()));
    // Share mode 0 keeps others out of the temporary while it is written. CREATE_ALWAYS truncates
    // a leftover one from an earlier run of the same process id.
    const HANDLE file = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail();
    bool ok = true;
    for (std::size_t done = 0; ok && done < content.size();) {
        DWORD n = 0;
        // Chunks are at most 1 MiB, so each size fits a DWORD; 3.5 MiB of content takes four
        // writes.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
        ok = ::WriteFile(file, content.data() + done, chunk, &n, nullptr) != FALSE;
        done += n;
    }
    if (ok) ok = FlushFileBuffers(file) != FALSE;
    // The error is captured before CloseHandle, which could replace the last error.
    int error = ok ? 0 : ErrnoOfLastError();
    CloseHandle(file);
    // REPLACE_EXISTING lets the temporary take the record's place. WRITE_THROUGH makes the call
    // return only once the move is on disk.
    if (ok && !MoveFileExW(tmp.c_str(), WideFromUtf8(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = ErrnoOfLastError();
    }
    if (!ok) {
        // Deleting the temporary on any failure leaves the old record as it was.
        DeleteFileW(tmp.c_str());
        errno = error;
    }
    return ok;
}

namespace {
struct THandleLock final : TSystemLock {
    explicit THandleLock(HANDLE h) : handle(h) {}
    ~THandleLock() override { CloseHandle(handle); } // the lock goes with the handle
    HANDLE handle;
};
} // namespace

std::unique_ptr<TSystemLock> TrySystemLock(const std::string& path, bool& busy) {
    busy = false;
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Fail() sets errno, and the comma expression then returns null.
    if (file == INVALID_HANDLE_VALUE) return Fail(), nullptr;
    OVERLAPPED at{};
    // Locks one byte at offset 0 exclusively and fails at once instead of waiting.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        // These two codes mean another holder; other codes are real failures. SetLastError puts
        // back the lock's code, which CloseHandle may have changed, so that Fail maps the right
        // error.
        busy = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
        SetLastError(error);
        Fail();
        return nullptr;
    }
    return std::make_unique<THandleLock>(file);
}

unsigned long ProcessNumber() {
    return GetCurrentProcessId();
}

} // namespace nightly
