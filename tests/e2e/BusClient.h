// A client of the host on a thread of its own: its own apartment, so its own
// bus connection and unique name, as a second window or a script would be.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "host/Trassant_tlb.h"
#include "platform/com/HResult.h"

namespace e2e {

class BusClient {
public:
    // A proxy for the object that busName serves.
    explicit BusClient(std::string busName);
    // Releases the proxy and closes the connection: the client leaves the bus.
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    // What making the proxy answered.
    HRESULT Created() const { return created_; }
    // Runs f(host) on the client's thread and waits for its result.
    template <class F> auto Run(F f) {
        using R = decltype(f(static_cast<Trassant_tlb::ITrassantAutomation*>(nullptr)));
        std::packaged_task<R()> task([this, &f] { return f(host_); });
        auto result = task.get_future();
        Post([&task] { task(); });
        return result.get();
    }

private:
    void Post(std::function<void()> job);
    void Serve();

    Trassant_tlb::ITrassantAutomation* host_ = nullptr;
    HRESULT created_ = E_FAIL;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool closing_ = false;
    std::thread thread_;
};

} // namespace e2e
