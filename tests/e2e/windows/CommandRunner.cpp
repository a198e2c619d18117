#include "tests/e2e/CommandRunner.h"

#include <windows.h>

#include <algorithm>

#include "WideText.h"
#include "platform/win/Files.h"
#include "tests/e2e/windows/HostProcesses.h"
#include "tests/hostapp/HostFixtures.h"
#include "tests/support/windows/RegisteredServer.h"

namespace e2e {

namespace {

// A handle the command's output goes to, inherited by it.
HANDLE OutputFile(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Words joined into a command line as the C runtime splits it again.
std::wstring CommandLine(const std::string& program, const std::vector<std::string>& args) {
    std::wstring line = L"\"" + WideFromUtf8(program) + L"\"";
    for (const std::string& a : args) {
        std::wstring w = WideFromUtf8(a), quoted = L" \"";
        std::size_t slashes = 0;
        for (wchar_t c : w) {
            if (c == L'\\') {
                ++slashes;
                continue;
            }
            quoted.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
            slashes = 0;
            quoted += c;
        }
        quoted.append(slashes * 2, L'\\');
        line += quoted + L"\"";
    }
    return line;
}

std::string WithoutCr(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// A host started for an earlier command leaves a moment after it; until then
// it would serve the next one with its own options. (Its processes are
// looked for: this test's thread has no apartment to ask COM in.)
void WaitForNoHost() {
    for (int i = 0; i < 30 * 50 && !e2etest::HostProcesses().empty(); ++i)
        Sleep(20);
}

class TWindowsCommand final : public TRunningCommand {
public:
    TWindowsCommand(HANDLE process, std::string outFile, std::string errFile)
        : process_(process), outFile_(std::move(outFile)), errFile_(std::move(errFile)) {}
    ~TWindowsCommand() override {
        if (process_) CloseHandle(process_);
    }
    bool WaitForOutput(const std::string& text, int seconds) override {
        for (int i = 0; i < seconds * 50; ++i) {
            if (hostapp::test::ReadFile(outFile_).find(text) != std::string::npos) return true;
            if (process_ && WaitForSingleObject(process_, 20) == WAIT_OBJECT_0)
                return hostapp::test::ReadFile(outFile_).find(text) != std::string::npos;
        }
        return false;
    }
    void Stop() override {
        if (process_) TerminateProcess(process_, 143);
    }
    TCommandResult Wait() override {
        TCommandResult r;
        if (process_) {
            if (WaitForSingleObject(process_, 180000) != WAIT_OBJECT_0) {
                TerminateProcess(process_, 1);
                WaitForSingleObject(process_, 10000);
            } else {
                DWORD code = 0;
                GetExitCodeProcess(process_, &code);
                r.code = static_cast<int>(code);
            }
        }
        // The command ends its lines with CR LF on Windows; the cases read lines.
        r.out = WithoutCr(hostapp::test::ReadFile(outFile_));
        r.err = WithoutCr(hostapp::test::ReadFile(errFile_));
        return r;
    }

private:
    HANDLE process_;
    std::string outFile_, errFile_;
};

} // namespace

struct TCommandHost::Impl {
    std::string folder;
};

// The host is registered in the prefix for the case and let go after it,
// as the other tests that start it by COM do (they take turns: RESOURCE_LOCK).
TCommandHost::TCommandHost(std::string folder) : impl_(new Impl{std::move(folder)}) {
    testsupport::RunProgram(testsupport::ProgramBeside("trassant-host.exe"), "/RegServer");
    // The user's local data (the command's state, the host's demo fleet) in the case's folder.
    SetEnvironmentVariableW(L"LOCALAPPDATA", WideFromUtf8(impl_->folder + "\\local").c_str());
    SetHostArgs("");
}

TCommandHost::~TCommandHost() {
    WaitForNoHost();
    testsupport::RunProgram(testsupport::ProgramBeside("trassant-host.exe"), "/UnregServer");
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    SetEnvironmentVariableW(L"TRASSANT_HOST_ARGS", nullptr);
}

void TCommandHost::SetHostArgs(const std::string& args) {
    WaitForNoHost();
    SetEnvironmentVariableW(L"TRASSANT_HOST_ARGS", WideFromUtf8(args).c_str());
}

std::string TCommandHost::StateFolder() const {
    return impl_->folder + "\\local\\Trassant\\trassant-export";
}

const char* TCommandHost::Delim() {
    return "\\";
}

bool TCommandHost::StopIsOrderly() {
    return false;
}

std::unique_ptr<TRunningCommand> TCommandHost::Start(const std::vector<std::string>& args,
                                                     const std::string& name) {
    const std::string outFile = impl_->folder + "\\" + name + ".out";
    const std::string errFile = impl_->folder + "\\" + name + ".err";
    const HANDLE out = OutputFile(outFile), err = OutputFile(errFile);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION process{};
    // The console program, as a scheduled task's command line names it.
    std::wstring line = CommandLine(testsupport::ProgramBeside("trassant-export.com"), args);
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &start, &process);
    CloseHandle(out);
    CloseHandle(err);
    if (started) CloseHandle(process.hThread);
    return std::make_unique<TWindowsCommand>(started ? process.hProcess : nullptr, outFile, errFile);
}

} // namespace e2e
