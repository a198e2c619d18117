// TOleServer: the base of the components that drive an automation server. It
// keeps the server record, the connect kind, and the event sink through which
// the server's notifications reach InvokeEvent.
#pragma once

#include <atomic>
#include <vector>

#include "platform/com/Types.h"
#include "platform/rtl/Classes.h"

enum TConnectKind {
    ckRunningOrNew,
    ckNewInstance,
    ckRunningInstance,
    ckRemote,
    ckAttachToInterface
};

// Names the server and counts the live components that use it. One record
// serves every instance of a component class, on every thread, so the count
// is atomic.
struct TServerData {
    CLSID ClassID{};
    IID IntfIID{};
    IID EventIID{};
    void* LicenseKey = nullptr;
    int Version = 0;
    std::atomic<int> InstanceCount{0};
};
using PServerData = TServerData*;

// A notification's arguments, first argument first.
using TVariantArray = std::vector<VARIANT>;

class TServerEventDispatch;

// The virtual operations are declared in their table order: InitServerData,
// GetServer, InvokeEvent, Connect, Disconnect.
class TOleServer : public TComponent {
public:
    explicit TOleServer(TComponent* AOwner);
    ~TOleServer() override;

protected:
    // Fills the record and points FServerData at it.
    virtual void InitServerData() = 0;
    // The server object, by connect kind, as a counted IUnknown the caller
    // releases. Raises EOleSysError when it cannot be had.
    virtual IUnknown* GetServer();
    // Called by the sink for every notification.
    virtual void InvokeEvent(DISPID DispID, TVariantArray& Params);

public:
    virtual void Connect() = 0;
    // The base holds no interface of its own, so here there is nothing to
    // drop; components that hold one override it.
    virtual void Disconnect();

    TConnectKind ConnectKind() const { return connectKind_; }
    void SetConnectKind(TConnectKind kind) { connectKind_ = kind; }
    bool AutoConnect() const { return autoConnect_; }
    void SetAutoConnect(bool value) { autoConnect_ = value; }
    const UnicodeString& RemoteMachineName() const { return remoteMachineName_; }
    void SetRemoteMachineName(const UnicodeString& name) { remoteMachineName_ = name; }

    PServerData ServerData() const { return FServerData; }
    // The subscription cookie; 0 when not subscribed.
    DWORD EventsConnection() const { return eventsConnection_; }
    // The sink the server calls; it lives as long as the component (and is
    // detached from it when the component goes).
    IDispatch* EventDispatch() const;

protected:
    // Finishes the base's construction: InitServerData and the instance count.
    // A base constructor cannot reach the derived InitServerData, so the
    // component's constructor calls this first.
    void InitServer();
    // Subscribes the sink to the object's connection point for the record's
    // event interface; a missing container or point, or a refusal, leaves the
    // component unsubscribed.
    void ConnectEvents(IUnknown* obj);
    // Unsubscribes; the cookie goes back to 0 when the point agrees.
    void DisconnectEvents(IUnknown* obj);

    PServerData FServerData = nullptr;

private:
    friend class TServerEventDispatch;

    TServerEventDispatch* eventDispatch_ = nullptr;
    DWORD eventsConnection_ = 0;
    TConnectKind connectKind_ = ckRunningOrNew;
    bool autoConnect_ = false;
    bool counted_ = false;
    UnicodeString remoteMachineName_;
};
