#include "hostserver/linux/TrassantServer.h"

#include <condition_variable>
#include <deque>
#include <thread>

#include "hostserver/linux/TrassantBusInterface.h"
#include "hostserver/linux/TrassantStub.h"
#include "platform/com/linux/BusServer.h"

namespace Trassant_tlb {

// One client's object and its calls, served in order on a thread of its own.
class TrassantClientLine {
public:
    explicit TrassantClientLine(TrassantClient client)
        : impl_(client.impl), stop_(std::move(client.stop)) {
        thread_ = std::thread([this] { Serve(); });
    }
    ~TrassantClientLine() {
        Close();
        thread_.join();
    }
    ITrassantAutomation* Impl() const { return impl_; }
    // From the serving thread, whatever runs on the line's.
    void StopWork(TrassantClientStop what) {
        if (stop_) stop_(what);
    }
    void Post(std::function<void()> work) {
        std::lock_guard lock(m_);
        queue_.push_back(std::move(work));
        cv_.notify_one();
    }
    // No more calls: what is queued is served, then the object is released
    // (on this line's thread, so a computation it waits for holds up nobody).
    void Close() {
        std::lock_guard lock(m_);
        closed_ = true;
        cv_.notify_one();
    }
    bool Done() {
        std::lock_guard lock(m_);
        return done_;
    }

private:
    void Serve() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [this] { return closed_ || !queue_.empty(); });
                if (queue_.empty()) break;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
        }
        impl_->Release();
        std::lock_guard lock(m_);
        done_ = true;
    }

    ITrassantAutomation* impl_;
    std::function<void(TrassantClientStop)> stop_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool closed_ = false, done_ = false;
    std::thread thread_;
};

TrassantServer::TrassantServer(ITrassantAutomation* impl, std::string busName) : impl_(impl) {
    if (impl_) impl_->AddRef();
    server_ = std::make_unique<combus::BusServer>(
        std::move(busName), kTrassantObjectPath, kTrassantInterface,
        [this](combus::BusRequest& r) { return DispatchTrassant(impl_, r); });
    server_->SetIntrospection(TrassantBusInterfaceXml());
}

TrassantServer::TrassantServer(TrassantClientFactory newClient, std::string busName)
    : newClient_(std::move(newClient)) {
    server_ = std::make_unique<combus::BusServer>(
        std::move(busName), kTrassantObjectPath, kTrassantInterface,
        [this](combus::BusRequest& r) { return DispatchToClient(r); });
    server_->SetOnPeerGone([this](const std::string& name) { ClientGone(name); });
    server_->SetOnStopping([this](int level) { Stopping(level); });
    server_->SetIntrospection(TrassantBusInterfaceXml());
}

TrassantServer::~TrassantServer() {
    // The lines finish their calls first: their replies go through the server.
    {
        std::lock_guard lock(clientsM_);
        clients_.clear();
        leaving_.clear();
    }
    server_.reset();
    if (impl_) impl_->Release();
}

bool TrassantServer::DispatchToClient(combus::BusRequest& r) {
    // Stopping: every call gets its answer, none is served.
    if (stopping_) return RefuseTrassant(r, CO_E_SERVER_STOPPING);
    const char* sender = r.Sender();
    const std::string name = sender ? sender : "";
    TrassantClientLine* line;
    {
        std::lock_guard lock(clientsM_);
        auto it = clients_.find(name);
        if (it == clients_.end()) {
            TrassantClient client = newClient_();
            if (!client.impl) return false;
            it = clients_.emplace(name, std::make_unique<TrassantClientLine>(std::move(client)))
                     .first;
        }
        line = it->second.get();
    }
    TrassantWork work;
    if (!PrepareTrassant(line->Impl(), r, &work)) return false;
    if (!work) return true; // malformed: answered already
    const combus::BusCallToken token = r.Defer();
    combus::BusServer* server = server_.get();
    line->Post([work = std::move(work), token, server] {
        combus::BusDeferredReply reply(*server, token);
        work(reply);
    });
    return true;
}

void TrassantServer::ClientGone(const std::string& name) {
    std::lock_guard lock(clientsM_);
    // Lines that have finished are joined at once; the others next time.
    std::erase_if(leaving_, [](const auto& line) { return line->Done(); });
    const auto it = clients_.find(name);
    if (it == clients_.end()) return;
    // Nobody waits for its results now: a computation ends, and a file under
    // way is given up, its older file kept.
    it->second->StopWork(TrassantClientStop::Everything);
    it->second->Close();
    leaving_.push_back(std::move(it->second));
    clients_.erase(it);
}

std::size_t TrassantServer::Clients() const {
    std::lock_guard lock(clientsM_);
    return clients_.size();
}

void TrassantServer::HearTheBus() {
    server_->HearPending();
}

HRESULT TrassantServer::Start() {
    return server_->Start();
}
int TrassantServer::Run() {
    const int r = server_->Run();
    // The bus went away (a session ended, a bus killed with the terminal's
    // Ctrl+C): every client has left with it, and none can be told of a file
    // finished now, so what is under way is given up as for a client that
    // left: temporaries removed, older files kept.
    if (r == 1) Stopping(2);
    return r;
}

void TrassantServer::Stopping(int level) {
    stopping_ = true;
    const TrassantClientStop what =
        level >= 2 ? TrassantClientStop::Everything : TrassantClientStop::Computing;
    std::lock_guard lock(clientsM_);
    for (auto& [name, line] : clients_)
        line->StopWork(what);
    for (auto& line : leaving_)
        line->StopWork(what);
}

void TrassantServer::SetIdleExit(std::chrono::milliseconds after, std::function<bool()> working) {
    server_->SetIdleExit(after, std::move(working));
}
void TrassantServer::Stop() {
    server_->Stop();
}
void TrassantServer::Notify(DISPID dispid) {
    server_->Emit(kTrassantNotify, dispid);
}

} // namespace Trassant_tlb
