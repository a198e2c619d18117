/*
 * Starts a child with posix_spawn, or with posix_spawnp when PATH is to be searched. Argv and
 * environment are turned into null-terminated pointer arrays. In the child, standard output and
 * error are opened, created or truncated, on the given files, and the child can be put in a
 * process group of its own. The pid is returned, or 0 when argv is empty or the spawn fails.
 */
#include "tests/support/linux/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>

namespace testsupport {

namespace {

// The pointers borrow the strings' buffers, so texts must outlive the spawn; the trailing nullptr
// ends the array as exec expects.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& t : texts)
        pointers.push_back(const_cast<char*>(t.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

pid_t StartChild(const ChildStart& start) {
    if (start.argv.empty()) return 0;
    const std::vector<char*> argv = Pointers(start.argv);
    const std::vector<char*> envp = Pointers(start.environment);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, start.outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, start.errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (start.ownGroup) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child's own pid its process group id.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    pid_t pid = 0;
    const int spawned =
        start.searchPath
            ? ::posix_spawnp(&pid, argv[0], &files, &attr, argv.data(), envp.data())
            : ::posix_spawn(&pid, argv[0], &files, &attr, argv.data(), envp.data());
    // Attributes and file actions are freed whether or not the spawn succeeded.
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    return spawned == 0 ? pid : 0;
}

} // namespace testsupport
