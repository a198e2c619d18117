// Sleep (the system's, platform/win/WinApi.h) and the file functions the export
// uses: the program's own path, folder creation, file tests, deletion and
// renaming, and the system's reason for a failure in Russian. Paths are UTF-8;
// PathDelim joins a folder and a name the platform's way.
#pragma once

#include <string>

#include <WinApi.h>

// The separator of a path's parts: '\\' on Windows, '/' on Linux. Either
// separator is taken in a path on Windows.
extern const char PathDelim;

// The full path of the running program's executable file.
std::string GetModuleFileName();
// The path without its last component and without a trailing separator.
std::string ExtractFileDir(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Makes the folder and any missing parents; true when it exists afterwards.
// On failure errno tells why.
bool ForceDirectories(const std::string& path);
// Whether files can be made in the folder (errno tells why not).
bool DirectoryWritable(const std::string& path);
bool DeleteFile(const std::string& path);
// Replaces newName if it exists.
bool RenameFile(const std::string& oldName, const std::string& newName);

// The system's text for an error number (errno), in Russian where we have one.
std::string SystemErrorText(int errorNumber);
