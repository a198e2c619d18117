// The Windows tests of a local server that COM starts: the server's program,
// built beside the test's, is registered for the user (in the tests' Wine
// prefix) before the suite's first test and unregistered after its last; each
// test runs in an apartment of its own (InApartment). The registration is the prefix's, so
// such tests take the RESOURCE_LOCK trassant_registration (tests/host,
// tests/e2e).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/com/Types.h"
#include "platform/win/Files.h"
#include "tests/support/InApartment.h"

namespace testsupport {

// The path of a program built beside the running test.
inline std::string ProgramBeside(const char* name) {
    return ExtractFileDir(GetModuleFileName()) + "\\" + name;
}

// Runs the program with one argument and gives its exit code; 0xFFFFFFFF when
// it could not be started, and STILL_ACTIVE when it did not end within a minute.
inline DWORD RunProgram(const std::string& program, const char* argument) {
    std::string line = "\"";
    line += program;
    line += "\" ";
    line += argument;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return 0xFFFFFFFF;
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// kServer: the server program's file name, beside the test's.
template <const char* kServer>
class RegisteredServerTest : public InApartment {
protected:
    static std::string ServerProgram() { return ProgramBeside(kServer); }
    static void SetUpTestSuite() { ASSERT_EQ(RunProgram(ServerProgram(), "/RegServer"), 0u); }
    static void TearDownTestSuite() { EXPECT_EQ(RunProgram(ServerProgram(), "/UnregServer"), 0u); }
};

} // namespace testsupport
