// The file functions both systems share, over each system's own (linux/ and
// windows/Files.cpp).
#include "platform/win/Files.h"

#include <cerrno>

#include "platform/win/FolderMaking.h"

bool ForceDirectories(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (DirectoryExists(path)) return true;
    const std::string parent = ExtractFileDir(path);
    if (!parent.empty() && parent != path && !ForceDirectories(parent)) return false;
    int error = MakeFolder(path);
    if (error == 0) return true;
    if (DirectoryExists(path)) return true; // made meanwhile by someone else
    if (error == EEXIST) error = ENOTDIR;   // a file stands where the folder goes
    errno = error;
    return false;
}
