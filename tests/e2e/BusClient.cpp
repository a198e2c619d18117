/*
 * Runs a client's apartment on a thread of its own: the constructor's thread makes the proxy, then
 * serves posted jobs until the destructor sets closing_. Post and Serve share the job queue under
 * m_, and only that thread touches host_ after creation.
 */
#include "tests/e2e/BusClient.h"

#include "host/linux/TrassantTransport.h"
#include "platform/com/Apartment.h"
#include "platform/com/HResult.h"

namespace e2e {

BusClient::BusClient(std::string busName) {
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, busName = std::move(busName), &ready] {
        CoInitialize(nullptr);
        created_ = Trassant_tlb::CreateTrassantProxy(busName.c_str(),
                                                     Trassant_tlb::IID_ITrassantAutomation,
                                                     reinterpret_cast<void**>(&host_));
        ready.set_value();
        Serve();
        if (host_) host_->Release();
        CoUninitialize();
    });
    // Blocks until created_ and host_ are set, since `ready` is a local the thread may use only
    // until then.
    started.wait();
}

BusClient::~BusClient() {
    {
        std::lock_guard lock(m_);
        closing_ = true;
        cv_.notify_one();
    }
    thread_.join();
}

void BusClient::Post(std::function<void()> job) {
    std::lock_guard lock(m_);
    jobs_.push_back(std::move(job));
    cv_.notify_one();
}

void BusClient::Serve() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_);
            cv_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            // Queued jobs still run after closing; it returns only once the queue is empty.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs outside the lock so Post is never held up by a job.
        job();
    }
}

} // namespace e2e
