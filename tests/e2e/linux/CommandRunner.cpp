/*
 * Starts the export command as a child process on Linux and reports what it did. TCommandHost
 * keeps the case's folder and a private bus. The constructor already makes a bus, so Start always
 * has an address to hand over, and SetHostArgs swaps in a fresh bus. Start launches the binary
 * with a small environment and sends stdout and stderr to name.out and name.err. It wraps the pid
 * in TLinuxCommand, which polls the output file, sends SIGTERM to stop, and collects the exit code
 * and both files.
 */
#include "tests/e2e/CommandRunner.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/e2e/HostProcess.h"
#include "tests/hostapp/HostFixtures.h"
#include "tests/support/linux/ChildProcess.h"

namespace e2e {

namespace {

class TLinuxCommand final : public TRunningCommand {
public:
    TLinuxCommand(pid_t pid, std::string outFile, std::string errFile)
        : pid_(pid), outFile_(std::move(outFile)), errFile_(std::move(errFile)) {}
    bool WaitForOutput(const std::string& text, int seconds) override {
        // There are seconds*50 checks 20 ms apart, so 5 seconds gives 250 reads of the whole file,
        // plus however long each read takes.
        for (int i = 0; i < seconds * 50; ++i) {
            if (hostapp::test::ReadFile(outFile_).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // SIGTERM only asks the command to end, so Wait is still needed to reap it and read its files.
    void Stop() override { ::kill(pid_, SIGTERM); }
    TCommandResult Wait() override {
        TCommandResult r;
        // A pid of 0 counts as no process and gives -1; otherwise ExitStatus waits with a limit of
        // 180.
        r.code = pid_ ? ExitStatus(pid_, 180) : -1;
        r.out = hostapp::test::ReadFile(outFile_);
        r.err = hostapp::test::ReadFile(errFile_);
        return r;
    }

private:
    pid_t pid_;
    std::string outFile_, errFile_;
};

} // namespace

struct TCommandHost::Impl {
    std::string folder;
    std::unique_ptr<OwnBus> bus;
};

TCommandHost::TCommandHost(std::string folder) : impl_(new Impl{std::move(folder), nullptr}) {
    SetHostArgs("");
}

TCommandHost::~TCommandHost() = default;

void TCommandHost::SetHostArgs(const std::string& args) {
    // A bus of its own for each set of options: the host on the old one goes with it.
    impl_->bus.reset();
    impl_->bus = std::make_unique<OwnBus>();
    // The host gets its data folder inside the case's folder and these options.
    SetHostEnvironment(impl_->bus->Option(), impl_->folder + "/data", args);
}

std::string TCommandHost::StateFolder() const {
    return impl_->folder + "/state/trassant-export";
}

const char* TCommandHost::Delim() {
    return "/";
}

bool TCommandHost::StopIsOrderly() {
    return true;
}

std::unique_ptr<TRunningCommand> TCommandHost::Start(const std::vector<std::string>& args,
                                                     const std::string& name) {
    testsupport::ChildStart start;
    start.argv = {BuildDir() + "/bin/trassant-export"};
    start.argv.insert(start.argv.end(), args.begin(), args.end());
    // Without TMPDIR the child gets /tmp.
    const char* tmp = std::getenv("TMPDIR");
    // A scheduler's environment: no display, the user's bus and folders.
    start.environment = {"DBUS_SESSION_BUS_ADDRESS=" + impl_->bus->Address(),
                         std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : ""),
                         std::string("TMPDIR=") + (tmp ? tmp : "/tmp"), "LANG=C.UTF-8",
                         "HOME=" + impl_->folder, "XDG_STATE_HOME=" + impl_->folder + "/state"};
    start.outFile = impl_->folder + "/" + name + ".out";
    start.errFile = impl_->folder + "/" + name + ".err";
    const pid_t pid = testsupport::StartChild(start);
    // A failed start still yields a command, whose Wait then reports -1.
    return std::make_unique<TLinuxCommand>(pid, start.outFile, start.errFile);
}

} // namespace e2e
