// A decorator over ITrassantAutomation for tests and diagnosis, expanded from
// the entry table: it writes one journal line per call (entry, arguments,
// HRESULT, and the value of a successful read), fails chosen entries with a
// chosen HRESULT, and can end the process on the N-th call as a crash would.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/Trassant_tlb.h"
#include "platform/com/ComObject.h"

namespace hostapp {

struct FaultRule {
    std::string entry;     // "get_TripsNum", "set_TripIndex", "StartComputing"
    HRESULT hr = 0;        // what the entry answers instead
    std::uint64_t nth = 0; // only its N-th call (from 1); 0: every call
};

struct JournalSettings {
    std::string journalPath; // empty: no journal
    std::vector<FaultRule> faults;
    // Die on this call (counting every entry from 1) before it is served, so it
    // gets no reply, as when the host crashes; 0: never.
    std::uint64_t exitOnCall = 0;
    // Never answer these calls (their hr is not used): the call is held for
    // as long as the host runs, as a host stuck in a modal dialog or its own
    // work holds it.
    std::vector<FaultRule> hangs;
};

// Characters of a text argument or value a journal line keeps.
inline constexpr std::size_t kJournalTextLimit = 200;

// Whether the table has an entry of that name.
bool IsEntryName(const std::string& name);

class TCallJournal final : public TComObject<Trassant_tlb::ITrassantAutomation> {
public:
    // One reference, holding one of inner's. Throws std::runtime_error when the
    // journal cannot be opened.
    static TCallJournal* Create(Trassant_tlb::ITrassantAutomation* inner,
                                const JournalSettings& settings);
    // A decorator over another object (another client's) that writes to the
    // same journal and counts calls with this one, so --fail ...@N and
    // --exit-after count the host's calls, whoever makes them.
    TCallJournal* Wrap(Trassant_tlb::ITrassantAutomation* inner);

    // Not TComObject's answer: the inner object decides which interfaces
    // there are, and callers keep talking to the decorator.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, UINT* argErr) override;

#define TRASSANT_PROP_RO(number, name, type) HRESULT get_##name(type* Value) override;
#define TRASSANT_PROP_RW(number, name, type)                                                       \
    HRESULT get_##name(type* Value) override;                                                      \
    HRESULT set_##name(type Value) override;
#define TRASSANT_METHOD(number, name, arity, params)                                               \
    HRESULT name(TRASSANT_PARAMS(arity, params)) override;
#include "host/Trassant_tlb.def"

private:
    struct Shared {
        JournalSettings settings;
        std::mutex m;
        std::FILE* journal = nullptr;
        std::uint64_t calls = 0;
        std::map<std::string, std::uint64_t> entryCalls;
        ~Shared() {
            if (journal) std::fclose(journal);
        }
    };
    TCallJournal(Trassant_tlb::ITrassantAutomation* inner, std::shared_ptr<Shared> shared);
    ~TCallJournal() override;

    // Counts the call, dies or hangs if told to, and answers an injected
    // failure when a rule matches; otherwise S_OK and the caller serves the entry.
    bool Injected(const char* entry, HRESULT* hr);
    void Log(const char* entry, const std::string& args, HRESULT hr, bool injected,
             const std::string& value);
    bool Journaling() const {
        return shared_->journal != nullptr;
    }

    Trassant_tlb::ITrassantAutomation* inner_;
    std::shared_ptr<Shared> shared_;
};

} // namespace hostapp
