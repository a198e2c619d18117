// Connection points: how an object hands its notifications to advised sinks.
#pragma once

#include <vector>

#include "platform/com/Types.h"

// A ready connection point for one dispatch event interface, for objects of
// this process (the bus proxy, test doubles). It lives inside its container and
// shares the container's reference count. Single-threaded, like its apartment.
class TConnectionPoint final : public IConnectionPoint {
public:
    TConnectionPoint(IUnknown* container, IConnectionPointContainer* cpc, REFIID eventIID);
    TConnectionPoint(const TConnectionPoint&) = delete;
    TConnectionPoint& operator=(const TConnectionPoint&) = delete;
    ~TConnectionPoint();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetConnectionInterface(IID* piid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppcpc) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

    // Calls Invoke(dispid) with no arguments on every sink advised now. A sink
    // that unadvises (or advises another) from inside its call is handled.
    void Fire(DISPID dispid);
    std::size_t SinkCount() const { return sinks_.size(); }
    // Releases every sink (the container is going away).
    void UnadviseAll();

    // Called when the first sink arrives and when the last one leaves, so that
    // the bus proxy subscribes to the host's notifications only while needed.
    // When onFirstSink fails, the sink is not kept and Advise returns that
    // failure; the next Advise tries again.
    HRESULT (*onFirstSink)(void* ctx) = nullptr;
    void (*onNoSinks)(void* ctx) = nullptr;
    void* hookCtx = nullptr;

private:
    struct Sink {
        DWORD cookie;
        IDispatch* disp;
    };
    IUnknown* container_;
    IConnectionPointContainer* cpc_;
    IID iid_;
    std::vector<Sink> sinks_;
    DWORD nextCookie_ = 1;
};
