/*
 * Serves one ITrassantAutomation on the bus, holding a reference to it for its lifetime; the bus
 * server hands each call to DispatchTrassant with it.
 */
#include "host/TrassantServer.h"

#include "host/TrassantStub.h"
#include "platform/com/BusServer.h"

namespace Trassant_tlb {

TrassantServer::TrassantServer(ITrassantAutomation* impl, std::string busName) : impl_(impl) {
    if (impl_) impl_->AddRef();
    server_ = std::make_unique<combus::BusServer>(
        std::move(busName), kTrassantObjectPath, kTrassantInterface,
        [this](combus::BusRequest& r) { return DispatchTrassant(impl_, r); });
}

TrassantServer::~TrassantServer() {
    // The server is reset first, so that no dispatch can reach impl_ after its release.
    server_.reset();
    if (impl_) impl_->Release();
}

HRESULT TrassantServer::Start() { return server_->Start(); }
int TrassantServer::Run() { return server_->Run(); }
void TrassantServer::Stop() { server_->Stop(); }
void TrassantServer::Notify(DISPID dispid) { server_->Emit(kTrassantNotify, dispid); }

} // namespace Trassant_tlb
