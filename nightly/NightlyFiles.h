// What the record and the log need of each system (nightly/<system>/): the
// user's state folder, a file read and written whole, a lock between
// processes, the line end a text editor of the system expects.
#pragma once

#include <memory>
#include <string>

namespace nightly {

// "\n" on Linux, "\r\n" on Windows (Notepad of older Windows shows LF as one line).
extern const char* const kLineEnd;

// The system's folder for a program's per-user state, without our own part
// appended; empty when the environment names none.
std::string UserStateBase();
// What NightlyStateFolder appends to UserStateBase ("/trassant-export",
// "\\Trassant\\trassant-export").
extern const char* const kStateSubfolder;

// The file's bytes; false (errno set) when it could not be read; a missing
// file is ENOENT.
bool ReadWholeFile(const std::string& path, std::string& content);

// `content` into `path` whole or not at all: a temporary beside it, written,
// flushed to the disk, renamed over it. False (errno set) on failure; the
// temporary is then gone and the file as it was.
bool WriteWholeFile(const std::string& path, const std::string& content);

// An exclusive lock on a lock file (made when missing, left in place), let go
// when the object goes or the process ends. Null with busy set when another
// holder has it; null with errno set when the file could not be made.
struct TSystemLock {
    virtual ~TSystemLock() = default;
};
std::unique_ptr<TSystemLock> TrySystemLock(const std::string& path, bool& busy);

// This process's number, for names that must not meet another process's.
unsigned long ProcessNumber();

} // namespace nightly
