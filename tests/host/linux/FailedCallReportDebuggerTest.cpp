// The failed-call report's Cancel under a debugger (Linux: the test traces a
// child as a debugger would).
#include <csignal>
#include <string>
#include <vector>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/FailedCallReport.h"
#include "platform/com/HResult.h"
#include "tests/support/AnsweredBoxes.h"

namespace {

using namespace Trassant_tlb;

class Answered : public ::testing::Test, public testsupport::AnsweredBoxes {};

// Cancel under a debugger: the report stops in it, and once resumed returns
// the HRESULT as No does. The child is traced by this test as a debugger would.
TEST_F(Answered, CancelBreaksIntoAnAttachedDebuggerThenReturns) {
    answer = IDCANCEL;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(42);
        raise(SIGSTOP);
        const HRESULT hr = ReportFailedCall(E_FAIL, "e", "Trassant_OCX", 320);
        _exit(hr == E_FAIL && boxes.size() == 1 ? 7 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 42) GTEST_SKIP() << "ptrace not allowed here";
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "Cancel under a debugger must break";
    EXPECT_EQ(WSTOPSIG(status), SIGTRAP);
    ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

} // namespace
