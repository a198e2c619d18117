// The host inside the test process: the real host core over a small store,
// behind the call journal, registered as the host's class so that every client
// the code under test makes reaches it, on any thread.
#pragma once

#include <string>
#include <vector>

#include "hostapp/CallJournal.h"
#include "host/Trassant_tlb.h"

namespace apptest {

class InProcessHost {
public:
    // One host object over the store at storePath, shared by every client;
    // each call is written to journalPath (when given).
    InProcessHost(const std::string& storePath, const std::string& journalPath,
                  std::vector<hostapp::FaultRule> faults = {}, int computeMs = 0);
    // A stand-in object of the test's own; a reference is taken.
    explicit InProcessHost(Trassant_tlb::ITrassantAutomation* object);
    ~InProcessHost();
    InProcessHost(const InProcessHost&) = delete;
    InProcessHost& operator=(const InProcessHost&) = delete;

    Trassant_tlb::ITrassantAutomation* Object() const { return object_; }
    int Created() const { return created_; }

private:
    void Register();
    Trassant_tlb::ITrassantAutomation* object_ = nullptr;
    unsigned long cookie_ = 0;
    int created_ = 0;
};

// The journal's lines without their values: "entry(args) -> 0xHRESULT".
std::vector<std::string> JournalCalls(const std::string& journalPath);

} // namespace apptest
