// A program of the build started as a child process the way a shell would run
// it: exactly the environment given, its standard output and error in files.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct ChildStart {
    // argv[0] is the program: a path, or with searchPath a name looked up on PATH.
    std::vector<std::string> argv;
    std::vector<std::string> environment; // the whole environment, "NAME=value"
    std::string outFile, errFile;         // made or emptied
    // In a process group of its own, as a shell puts the command it runs in the
    // foreground: the group a terminal's Ctrl+C goes to.
    bool ownGroup = false;
    bool searchPath = false;
};

// The child's process id, or 0 when it could not be started.
pid_t StartChild(const ChildStart& start);

} // namespace testsupport
