#include "hostapp/HostStart.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace hostapp {

TCallJournal* StartHostCore(const HostOptions& options, DemoStoreLock& lock, TTrassantHost** core) {
    CivilDay today = LocalToday();
    if (!options.today.empty()) ParseDayText(options.today, &today);
    auto given = std::make_shared<std::unique_ptr<FleetStore>>();
    try {
        std::string note;
        *given = OpenHostStore(options.dbPath, today, &note, &lock);
        if (!note.empty()) std::fprintf(stderr, "trassant-host: %s\n", note.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trassant-host: %s\n", e.what());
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
        std::fprintf(stderr, "trassant-host: %s\n", e.what());
        host->Release();
        return nullptr;
    }
    host->Release(); // the journal holds it now
    *core = host;
    return journal;
}

} // namespace hostapp
