// TTrassantAutomation: the component through which the system talks to the
// host. One wrapper per entry of the host's interface, expanded from the entry
// table; every property read is checked by the failed-call report.
#pragma once

#include "host/Trassant_tlb.h"
#include "platform/com/OleServer.h"

namespace Trassant_tlb {

// The source name the failed-call reports quote.
inline constexpr char kTrassantOcxSource[] = "Trassant_OCX";

// The report line of the read entry `number`: 320 + 7 per read and 5 per write
// before it in the table (methods do not count). 0 for an entry that is not a read.
constexpr int ReadReportLine(int number) {
    int reads = 0, writes = 0;
#define TRASSANT_PROP_RO(n, name, type)                                                            \
    if (n == number) return 320 + 7 * reads + 5 * writes;                                          \
    ++reads;
#define TRASSANT_PROP_RW(n, name, type)                                                            \
    if (n == number) return 320 + 7 * reads + 5 * writes;                                          \
    ++reads, ++writes;
#define TRASSANT_METHOD(n, name, arity, params)
#include "host/Trassant_tlb.def"
    return 0;
}

// The report line of a write or a method, which is reported only when the host
// is gone: past every read's line, so that each line names one entry.
constexpr int CallReportLine(int number) {
    return 2000 + number;
}

class TTrassantAutomation : public TOleServer {
public:
    explicit TTrassantAutomation(TComponent* AOwner);
    ~TTrassantAutomation() override;

    // The held interface; connects first when none is held. Raises
    // EOleSysError when there is still none (the host refused the interface
    // and the report was answered No).
    ITrassantAutomationPtr& GetDefaultInterface();

    void Connect() override;
    void ConnectTo(ITrassantAutomationPtr intf);
    void Disconnect() override;
    void BeforeDestruction() override;

    // Property reads return the value (a BSTR and a VARIANT belong to the
    // caller); writes and methods return the host's HRESULT unchecked.
#define TRASSANT_PROP_RO(number, name, type) type get_##name();
#define TRASSANT_PROP_RW(number, name, type)                                                       \
    type get_##name();                                                                             \
    HRESULT set_##name(type Value);
#define TRASSANT_METHOD(number, name, arity, params) HRESULT name(TRASSANT_PARAMS(arity, params));
#include "host/Trassant_tlb.def"

    const TNotifyEvent& OnChangeCarsLists() const {
        return FOnChangeCarsLists;
    }
    void SetOnChangeCarsLists(TNotifyEvent e) {
        FOnChangeCarsLists = std::move(e);
    }
    const TNotifyEvent& OnReceiveOnlineData() const {
        return FOnReceiveOnlineData;
    }
    void SetOnReceiveOnlineData(TNotifyEvent e) {
        FOnReceiveOnlineData = std::move(e);
    }
    const TNotifyEvent& OnCloseServer() const {
        return FOnCloseServer;
    }
    void SetOnCloseServer(TNotifyEvent e) {
        FOnCloseServer = std::move(e);
    }
    const TNotifyEvent& OnChangeParameters() const {
        return FOnChangeParameters;
    }
    void SetOnChangeParameters(TNotifyEvent e) {
        FOnChangeParameters = std::move(e);
    }
    const TNotifyEvent& OnEndComputing() const {
        return FOnEndComputing;
    }
    void SetOnEndComputing(TNotifyEvent e) {
        FOnEndComputing = std::move(e);
    }

protected:
    void InitServerData() override;
    void InvokeEvent(DISPID DispID, TVariantArray& Params) override;
    // The held interface's IUnknown (counted; the caller releases it), or null
    // when none is held.
    IUnknown* GetDunk();

private:
    // The check of every call's status. A read's failure goes to the
    // failed-call report; a write's or a method's only when the host is gone.
    // A host that is gone is asked about once: the answer Yes raises the
    // report's EOleException, No and Cancel raise EHostGone, and so does,
    // without a box, every later call that fails because it is gone.
    HRESULT CheckCall(HRESULT hr, const char* expression, int line, bool read);

    ITrassantAutomationPtr m_DefaultIntf;
    // The user has been asked about the host's going.
    bool FHostGoneAsked = false;
    TNotifyEvent FOnChangeCarsLists;
    TNotifyEvent FOnReceiveOnlineData;
    TNotifyEvent FOnCloseServer;
    TNotifyEvent FOnChangeParameters;
    TNotifyEvent FOnEndComputing;
};

} // namespace Trassant_tlb
