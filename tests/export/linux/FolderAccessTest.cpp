// The export loop's answer to a folder it may not write in, with the system's
// access rights: a folder of mode 0555 and a run by an ordinary user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/export/ExportLoopFixture.h"

namespace {

using namespace exporttest;

// A folder that is there but takes no new files is said to be so: "could not
// be made" would send the dispatcher looking for the wrong fault.
TEST_F(ExportLoop, AFolderThatCannotBeWrittenIsSaidSo) {
    const std::string folder = dir.File("out") + "/plt";
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0555), 0);
    Serve();
    // Root may write anywhere, so the run is made by an ordinary user then.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const TExportOutcome o = Run();
        const std::string expected =
            "В папку для файлов нельзя записывать:\n" + folder + "\nОтказано в доступе.";
        const bool said = o.FolderFailed && boxes.size() == 1 && boxes[0].text == expected;
        if (!said)
            std::fprintf(stderr, "boxes: %zu, first: %s\n", boxes.size(),
                         boxes.empty() ? "" : boxes[0].text.c_str());
        ::_exit(said && ui.events.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
