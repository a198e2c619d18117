// trassant-host: the stand-in host application. Serves the automation object
// on the session bus under the host's bus name until the bus goes away, the
// process is told to stop (SIGTERM, SIGINT), or nobody has called for the idle
// time (--idle-exit). The bus starts it on demand from its service file.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/linux/TrassantTransport.h"
#include "hostapp/CallJournal.h"
#include "hostapp/HostOptions.h"
#include "hostapp/HostStart.h"
#include "hostapp/HostStore.h"
#include "hostapp/TrassantHost.h"
#include "hostserver/linux/TrassantServer.h"
#include "platform/com/HResult.h"

int main(int argc, char** argv) {
    using namespace hostapp;

    // Started by the bus (activation names the starter's bus): the host serves
    // the session, not the terminal in which somebody ran `dbus-run-session --
    // trassant-export ...`, so it leaves that terminal's process group and
    // session. A Ctrl+C typed there is for the command alone; the host ends
    // by its own rules (idle time, SIGTERM, its bus gone).
    if (std::getenv("DBUS_STARTER_BUS_TYPE") || std::getenv("DBUS_STARTER_ADDRESS")) ::setsid();

    std::vector<std::string> args;
    if (!CollectHostArgs(argc, argv, args)) return 2;
    HostOptions options;
    if (const int rc = ReadHostOptions(args, options); rc >= 0) return rc;

#if defined(__GLIBC__)
    // A computation's points are one block of megabytes, freed when its
    // client leaves or computes again. Blocks of a megabyte or more come from
    // the system and go back to it when freed: left to the allocator's moving
    // threshold, they would be carved from per-thread arenas whose tops it
    // never trims, and a host that served a few hundred clients would keep
    // their size resident for good. What smaller blocks leave behind is
    // trimmed when a client's results go (TrassantHost.cpp).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif

    // SIGTERM and SIGINT are taken by a thread of their own, which stops the
    // server (the second one gives up the files being written); every other
    // thread keeps them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) must fail the one write, not kill the host.
    signal(SIGXFSZ, SIG_IGN);

    // The store is opened before the bus name is taken: a host that cannot
    // serve it must not hold the name and fail every call until the session
    // ends. Making the demo fleet takes a second or two, well within the
    // time the bus gives an activated service. The demo store is made or
    // replaced only while no other host serves it (its lock, held until the
    // end): a second host that finds the name taken has changed no file.
    DemoStoreLock demoLock;
    TTrassantHost* host = nullptr;
    TCallJournal* journal = StartHostCore(options, demoLock, &host);
    if (!journal) return 2;
    auto notifier = std::make_shared<EndNotifier<Trassant_tlb::TrassantServer>>();
    host->SetOnEndComputing([notifier] { (*notifier)(); });

    int rc = 0;
    {
        // Each client of the bus gets its own selection and computation over
        // the one store, journalled in the one journal.
        Trassant_tlb::TrassantServer server(
            [host, journal] { return NewServedClient(host, journal); });
        // A file is made final only once the bus's news is heard: a host
        // stopped (SIGSTOP) while it wrote must not, when it goes on, replace
        // the older file of a client that left meanwhile.
        host->SetBeforeKeepingFile([&server] {
            server.HearTheBus();
            return true;
        });
        // The first object answers for every client's computations and
        // writes: they share its core.
        server.SetIdleExit(std::chrono::seconds(options.idleExitSeconds),
                           [host] { return host->Working(); });
        const HRESULT hr = server.Start();
        if (FAILED(hr)) {
            std::fprintf(stderr,
                         hr == CO_E_SERVER_EXEC_FAILURE
                             ? "trassant-host: имя %s на шине уже занято другой программой\n"
                             : "trassant-host: нет сеансовой шины D-Bus (%s)\n",
                         Trassant_tlb::TrassantBusName().c_str());
            journal->Release();
            return 1;
        }
        {
            std::lock_guard lock(notifier->m);
            notifier->server = &server;
        }
        std::atomic<bool> served{false};
        std::thread signals([&server, &served, stopSignals] {
            for (;;) {
                int sig = 0;
                sigwait(&stopSignals, &sig);
                if (served) return;
                server.Stop();
            }
        });
        // 0 when stopped, 1 when the bus went away, 2 when it left for
        // idleness: each ends the host cleanly, the store closed below.
        server.Run();
        {
            std::lock_guard lock(notifier->m);
            notifier->server = nullptr;
        }
        served = true;
        pthread_kill(signals.native_handle(), SIGTERM); // wakes it if no signal came
        signals.join();
    }
    // The server is gone and with it every client's line.
    host->SetBeforeKeepingFile({});
    journal->Release(); // and with it the first object, which holds the store
    return rc;
}
