// What each system's file functions give the shared folder making
// (Files.cpp): one folder made in an existing parent.
#pragma once

#include <string>

// Makes the one folder; 0, or the errno of the failure (EEXIST when something
// already stands there).
int MakeFolder(const std::string& path);
