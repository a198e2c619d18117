/*
 * Runs the host's start-up steps in order. CollectHostArgs gathers words from the environment and
 * then the command line, ReadHostOptions parses them and decides whether to serve, StartHostCore
 * opens the store and builds the core and its journal, and NewServedClient wraps each client in
 * that journal. Every message goes through one replaceable writer.
 */
#include "hostapp/HostStart.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace hostapp {
namespace {

void WriteBytes(int stream, const std::string& text) {
    std::FILE* to = stream == 1 ? stdout : stderr;
    std::fputs(text.c_str(), to);
    std::fflush(to);
}

// Process-wide; SetHostMessageWriter(nullptr) puts the default back.
void (*hostWriter)(int, const std::string&) = WriteBytes;

void Say(int stream, const std::string& text) {
    hostWriter(stream, text);
}

} // namespace

void SetHostMessageWriter(void (*write)(int stream, const std::string& text)) {
    hostWriter = write ? write : WriteBytes;
}

bool CollectHostArgs(int argc, char** argv, std::vector<std::string>& args,
                     const std::function<bool(const std::string&)>& systemSwitch) {
    // An empty variable is treated as unset.
    if (const char* env = std::getenv(kHostArgsVariable); env && *env) {
        std::string error;
        if (!SplitArgsText(env, args, error)) {
            Say(2, "trassant-host: " + error + "\n");
            return false;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // argv[0] is skipped, and any word the switch claims is left out.
        if (!systemSwitch || !systemSwitch(arg)) args.push_back(arg);
    }
    return true;
}

int ReadHostOptions(const std::vector<std::string>& args, HostOptions& options) {
    std::string error;
    if (!ParseHostOptions(args, options, error)) {
        Say(2, "trassant-host: " + error + "\n" + kHostUsage);
        return 2;
    }
    if (options.help) {
        Say(1, kHostUsage);
        return 0;
    }
    return -1;
}

TCallJournal* StartHostCore(const HostOptions& options, DemoStoreLock& lock, TTrassantHost** core) {
    CivilDay today = LocalToday();
    // If the text does not parse, today keeps the local day, since ParseDayText writes only on
    // success.
    if (!options.today.empty()) ParseDayText(options.today, &today);
    // The store sits behind a shared pointer so the copied lambda can still move it out: the first
    // factory call gets it, and any later call gets an empty pointer.
    auto given = std::make_shared<std::unique_ptr<FleetStore>>();
    try {
        std::string note;
        *given = OpenHostStore(options.dbPath, today, &note, &lock);
        if (!note.empty()) Say(2, "trassant-host: " + note + "\n");
    } catch (const std::exception& e) {
        Say(2, std::string("trassant-host: ") + e.what() + "\n");
        return nullptr;
    }
    HostSettings settings;
    settings.computeMs = options.computeMs;
    TTrassantHost* host = TTrassantHost::Create(
        [given]() -> std::unique_ptr<FleetStore> { return std::move(*given); }, settings);
    TCallJournal* journal = nullptr;
    try {
        journal = TCallJournal::Create(host, options.journal);
    } catch (const std::exception& e) {
        Say(2, std::string("trassant-host: ") + e.what() + "\n");
        // The journal failed, so the caller's reference to the core is dropped.
        host->Release();
        return nullptr;
    }
    host->Release(); // the journal holds it now
    *core = host;
    return journal;
}

Trassant_tlb::TrassantClient NewServedClient(TTrassantHost* host, TCallJournal* journal) {
    TTrassantHost* client = host->NewClient();
    TCallJournal* served = journal->Wrap(client);
    // The stop handle is captured by value, so it outlives the client reference released below;
    // Everything abandons writes, and any other value only cancels computing.
    auto stop = [s = client->Stop()](Trassant_tlb::TrassantClientStop what) {
        if (what == Trassant_tlb::TrassantClientStop::Everything)
            s->AbandonWrites();
        else
            s->CancelComputing();
    };
    client->Release(); // the journal holds it now
    return {served, stop};
}

} // namespace hostapp
