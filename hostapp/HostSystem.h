// What the host's core asks of the system, each platform its own way
// (hostapp/linux, hostapp/windows): files made exclusively, written, synced
// and renamed; folders; the local wall clock; processes. Paths are UTF-8.
// A failure leaves the reason in errno, the one both systems share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace hostapp::sys {

// The separator of a path's parts.
extern const char PathDelim;
// The position of the last separator in `path`, or npos.
std::size_t LastDelim(const std::string& path);
// A full path, not one taken from a current folder: "/..." on Linux; "C:\...",
// "C:/..." or "\\server\..." on Windows.
bool IsFullPath(const std::string& path);

// A new file opened for writing; -1 (errno) when the name exists or the file
// cannot be made. Never follows a link planted under the name.
int CreateExclusive(const std::string& path, int mode = 0666);
// Writes some of the bytes; how many, or -1 (errno; EINTR to try again).
long long WriteSome(int fd, const char* data, std::size_t size);
// On the disk before the call returns; 0, or -1 (errno).
int SyncFile(int fd);
int CloseFile(int fd);
// Flushes a file that is not open here, as far as the system lets us.
void SyncPath(const std::string& path);
// After a rename: the folder's new entry on the disk too, where the system
// keeps folders apart from their files.
void SyncFolder(const std::string& folder);

// A lock file, made when missing; -1 (errno) when it cannot be opened. Its lock
// goes with CloseFile.
int OpenLockFile(const std::string& path);
// Takes the file's lock without waiting: alone, or shared with other holders
// (from alone to shared with nobody taking it in between, where the system
// can). false with errno EAGAIN when another holder keeps it from us.
bool TryLockFile(int fd, bool exclusive);

// For a journal: appends, no other program inherits it.
std::FILE* OpenAppend(const std::string& path);

bool RemoveFile(const std::string& path);
// Replaces `to` if it exists.
bool RenameReplacing(const std::string& from, const std::string& to);
// false with errno EEXIST when `to` exists.
bool RenameNotReplacing(const std::string& from, const std::string& to);
bool PathExists(const std::string& path);
// One folder (its parent must exist); true when made or already there.
bool MakeFolder(const std::string& path);
// The names in a folder, without "." and "..".
std::vector<std::string> FolderNames(const std::string& folder);

long ProcessId();
// True when no process of this id runs any more.
bool ProcessGone(long pid);
// From the system's source of random numbers.
std::uint64_t RandomBits();

// The host's folder for its demo fleet.
std::string DataFolder();

// The local wall clock of the host's time zone: UTC seconds to its parts, and
// a local day and time to UTC seconds (summer time by the zone's rules).
std::tm LocalTimeOf(std::time_t t);
// false when the local time is not one the zone can give.
bool UtcOfLocal(std::tm local, std::time_t* t);

} // namespace hostapp::sys
