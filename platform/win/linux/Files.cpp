/*
 * The Linux side of the file functions: thin wrappers over POSIX calls, each answering success and
 * leaving errno as the failing call set it.
 */
#include "platform/win/Files.h"
#include "platform/win/FolderMaking.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

const char PathDelim = '/';

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string GetModuleFileName() {
    // readlink writes no NUL and cuts a longer path at 4096 bytes. Failure gives an empty string.
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return std::string();
    path.resize(static_cast<std::size_t>(n));
    return path;
}

// For example, "/usr/bin/x" gives "/usr/bin", "/x" gives "/", and "x" gives an empty string.
std::string ExtractFileDir(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links. Anything that exists and is not a directory counts as a file.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int MakeFolder(const std::string& path) {
    // The process umask narrows 0777.
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

bool DirectoryWritable(const std::string& path) {
    // Search permission (X_OK) is asked for too, because making a file in a folder needs it as
    // well as write permission.
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool DeleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
    // rename replaces an existing newName in one step.
    return ::rename(oldName.c_str(), newName.c_str()) == 0;
}
