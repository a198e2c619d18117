// trassant-host: the stand-in host application on Windows. A COM local server
// of CLSID_TrassantAutomation: COM starts it with -Embedding on a client's
// first call, and it ends when its last client has gone, when nobody has
// called for the idle time (--idle-exit), or at Ctrl+C or the end of the
// session (HostStops.h). /RegServer and /UnregServer register it for the
// current user, with the type library it carries.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include "hostapp/CallJournal.h"
#include "hostapp/HostOptions.h"
#include "hostapp/HostStart.h"
#include "hostapp/HostStore.h"
#include "hostapp/TrassantHost.h"
#include "hostapp/windows/HostStops.h"
#include "hostserver/windows/TrassantLocalServer.h"
#include "platform/com/HResult.h"
#include "platform/win/Console.h"
#include "platform/win/Files.h"

int main(int argc, char** argv) {
    using namespace hostapp;
    // A program without a console of its own speaks through the one it was
    // started from, when there is one, in that console's own wide output.
    UseStartingConsole();
    SetHostMessageWriter(WriteConsoleText);

    // COM's and the installer's switches; the rest are the host's options.
    bool embedded = false, registering = false, unregistering = false;
    std::vector<std::string> args;
    if (!CollectHostArgs(argc, argv, args, [&](const std::string& arg) {
            if (Trassant_tlb::IsServerSwitch(arg, "Embedding"))
                embedded = true;
            else if (Trassant_tlb::IsServerSwitch(arg, "RegServer"))
                registering = true;
            else if (Trassant_tlb::IsServerSwitch(arg, "UnregServer"))
                unregistering = true;
            else
                return false;
            return true;
        }))
        return 2;

    if (registering || unregistering) {
        const std::string program = GetModuleFileName();
        const HRESULT hr = registering ? Trassant_tlb::RegisterTrassantServer(
                                             program, Trassant_tlb::CLSID_TrassantAutomation)
                                       : Trassant_tlb::UnregisterTrassantServer(
                                             program, Trassant_tlb::CLSID_TrassantAutomation);
        // One line that says what was done, as a console user of a
        // registering program looks for (nothing shows it without a console).
        char code[16];
        std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
        if (FAILED(hr)) {
            WriteConsoleText(2, std::string("trassant-host: не удалось ") +
                                    (registering ? "зарегистрировать" : "снять с регистрации") +
                                    " сервер автоматизации (код " + code + ")\n");
            return 1;
        }
        std::string store;
        try {
            store = DefaultStorePath();
        } catch (...) {
            store = "%LOCALAPPDATA%\\trassant-host\\fleet.sqlite";
        }
        WriteConsoleText(
            1, registering
                   ? "trassant-host: сервер автоматизации " + program +
                         " зарегистрирован для текущего пользователя "
                         "(HKEY_CURRENT_USER\\Software\\Classes); данные: " +
                         store + "\n"
                   : "trassant-host: регистрация сервера автоматизации " + program +
                         " для текущего пользователя снята; данные остаются: " + store + "\n");
        return 0;
    }

    HostOptions options;
    if (const int rc = ReadHostOptions(args, options); rc >= 0) return rc;

    // The store is opened before the class is offered: a host that cannot
    // serve it must not take clients and fail their every call. The demo
    // store's lock is held, shared, while the host serves, so a second host
    // never makes the store anew under it.
    DemoStoreLock demoLock;
    TTrassantHost* host = nullptr;
    TCallJournal* journal = StartHostCore(options, demoLock, &host);
    if (!journal) return 2;
    auto notifier = std::make_shared<EndNotifier<Trassant_tlb::TrassantLocalServer>>();
    host->SetOnEndComputing([notifier] { (*notifier)(); });
    // A file is made final only for a client still there: a host held up
    // while it wrote must not, when it goes on, replace the older file of a
    // client that ended or gave the call up meanwhile.
    host->SetBeforeKeepingFile(Trassant_tlb::TrassantCallStillWanted);

    // Calls arrive on COM's threads, each client's in order, so one client's
    // long computation or export never holds up another's reads.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        journal->Release();
        return 1;
    }
    int rc = 0;
    {
        // Each client gets its own selection and computation over the one
        // store, journalled in the one journal.
        Trassant_tlb::TrassantLocalServer server(
            [host, journal] { return NewServedClient(host, journal); },
            Trassant_tlb::CLSID_TrassantAutomation, embedded);
        // The first object answers for every client's computations and
        // writes: they share its core.
        server.SetIdleExit(std::chrono::seconds(options.idleExitSeconds),
                           [host] { return host->Working(); });
        const HRESULT hr = server.Start();
        if (FAILED(hr)) {
            char code[16];
            std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
            WriteConsoleText(2, std::string("trassant-host: не удалось предоставить объект "
                                            "автоматизации (") +
                                    code +
                                    "); зарегистрирован ли сервер (trassant-host /RegServer)?\n");
            rc = 1;
        } else {
            {
                std::lock_guard lock(notifier->m);
                notifier->server = &server;
            }
            WatchForStops(server);
            server.Run();
            StopWatchingForStops();
            std::lock_guard lock(notifier->m);
            notifier->server = nullptr;
        }
    }
    journal->Release(); // and with it the first object, which holds the store
    CoUninitialize();
    return rc;
}
