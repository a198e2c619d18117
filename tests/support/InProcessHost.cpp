/*
 * Builds the host object that a test's clients reach: either the host core over a store, wrapped
 * in a call journal, or an object the test supplies. It registers that one object as the class
 * factory for CLSID_TrassantAutomation, so each request to the factory is counted in created_ and
 * answered by QueryInterface on the same object. The destructor revokes the registration before
 * releasing the held reference. JournalCalls reads a journal file back as its lines, each cut
 * before its value.
 */
#include "tests/support/InProcessHost.h"

#include <fstream>
#include <memory>
#include <stdexcept>

#include "hostapp/FleetStore.h"
#include "hostapp/TrassantHost.h"
#include "platform/com/Activation.h"

namespace apptest {

InProcessHost::InProcessHost(const std::string& storePath, const std::string& journalPath,
                             std::vector<hostapp::FaultRule> faults, int computeMs) {
    hostapp::HostSettings settings;
    settings.computeMs = computeMs;
    hostapp::TTrassantHost* host = hostapp::TTrassantHost::Create(
        [storePath] { return std::make_unique<hostapp::FleetStore>(storePath); }, settings);
    hostapp::JournalSettings journal;
    journal.journalPath = journalPath;
    journal.faults = std::move(faults);
    object_ = hostapp::TCallJournal::Create(host, journal);
    // Release once the host is handed to the journal, so this constructor keeps no reference of
    // its own to the host.
    host->Release();
    Register();
}

InProcessHost::InProcessHost(Trassant_tlb::ITrassantAutomation* object) : object_(object) {
    // The caller keeps its own reference; this one is balanced by the Release in the destructor.
    object_->AddRef();
    Register();
}

void InProcessHost::Register() {
    DWORD cookie = 0;
    // Any result other than S_OK throws, and cookie_ is left at 0.
    if (CoRegisterClassFactory(
            Trassant_tlb::CLSID_TrassantAutomation,
            [this](REFIID riid, void** ppv) {
                ++created_;
                return object_->QueryInterface(riid, ppv);
            },
            &cookie) != S_OK)
        throw std::runtime_error("the in-process host could not be registered");
    cookie_ = cookie;
}

InProcessHost::~InProcessHost() {
    CoRevokeClassFactory(static_cast<DWORD>(cookie_));
    object_->Release();
}

std::vector<std::string> JournalCalls(const std::string& journalPath) {
    std::vector<std::string> calls;
    std::ifstream in(journalPath);
    for (std::string line; std::getline(in, line);) {
        // Each line is cut at its first " = ": "Get(1) -> 0x0 = 5" keeps "Get(1) -> 0x0". A line
        // without one is kept whole, and a file that cannot be opened gives an empty list.
        const std::size_t value = line.find(" = ");
        calls.push_back(value == std::string::npos ? line : line.substr(0, value));
    }
    return calls;
}

} // namespace apptest
