// One `long` property read through the ITrassantAutomation proxy, against a
// bare D-Bus method call of the same shape (no arguments, one `i` back) on the
// same bus, in the same run. Run under a private bus:
//   dbus-run-session --config-file=build/dbus/session.conf -- build/bin/bench_transport
#include <benchmark/benchmark.h>
#include <systemd/sd-bus.h>

#include <cstdio>
#include <future>
#include <thread>

#include "host/TrassantNotImpl.h"
#include "hostserver/linux/TrassantServer.h"
#include "platform/com/Apartment.h"
#include "platform/com/HResult.h"
#include "tests/support/DispatchStub.h"

namespace {

// Two distinct bus names let the proxied server and the bare sd-bus server claim names on the same
// session bus at once, so both benchmarks use one daemon in one run.
constexpr char kProxyName[] = "org.trassant.Bench.Proxy";
constexpr char kBareName[] = "org.trassant.Bench.Bare";
constexpr char kBarePath[] = "/org/trassant/Bare";
constexpr char kBareInterface[] = "org.trassant.Bare1";

// Only get_GroupsNum is overridden. It returns the same 42 that BareGet sends and that both loops
// check, so a read that reaches the wrong handler fails instead of being timed.
struct BenchHost final : testsupport::DispatchStub<Trassant_tlb::TrassantAutomationNotImpl> {
    HRESULT get_GroupsNum(LONG* v) override {
        *v = 42;
        return S_OK;
    }
};

// Replies at once with an int32 42 and does no other work, so the time BM_BareDBusLongRead
// measures is the bus round trip alone.
int BareGet(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "i", std::int32_t(42));
}
// One method with an empty input signature and an `i` output, the same shape as the proxied
// property read.
const sd_bus_vtable kBareVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("get_GroupsNum", "", "i", BareGet, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// The bare server: sd-bus alone, on its own thread and connection.
void ServeBare(std::promise<bool>& ready, std::atomic<bool>& stop) {
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    // Each step runs only if the one before succeeded. ok is sent through the promise before the
    // loop starts, so main stops waiting even when no bus could be opened.
    bool ok = sd_bus_open_user(&bus) >= 0 &&
              sd_bus_add_object_vtable(bus, &slot, kBarePath, kBareInterface, kBareVtable, nullptr) >= 0 &&
              sd_bus_request_name(bus, kBareName, 0) >= 0;
    ready.set_value(ok);
    // A positive result from sd_bus_process means more may be queued, so it is called again at
    // once. Zero means idle, and the 100000 µs wait bounds how long a set stop goes unseen to
    // about 0.1 s.
    while (ok && !stop) {
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) break;
        if (r == 0) sd_bus_wait(bus, 100000);
    }
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus);
}

Trassant_tlb::ITrassantAutomation* gProxy = nullptr;
sd_bus* gBareClient = nullptr;

void BM_ProxyLongRead(benchmark::State& state) {
    LONG v = 0;
    for (auto _ : state) {
        // A wrong status or value marks the benchmark errored and leaves the loop, so no figure is
        // reported for a broken transport.
        if (gProxy->get_GroupsNum(&v) != S_OK || v != 42) {
            state.SkipWithError("proxy read failed");
            break;
        }
    }
}
BENCHMARK(BM_ProxyLongRead);

void BM_BareDBusLongRead(benchmark::State& state) {
    std::int32_t v = 0;
    for (auto _ : state) {
        // err and reply start empty on each iteration, and the reply is unreferenced every time,
        // so messages do not accumulate across iterations.
        sd_bus_error err = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const int r = sd_bus_call_method(gBareClient, kBareName, kBarePath, kBareInterface,
                                         "get_GroupsNum", &err, &reply, "");
        if (r < 0 || sd_bus_message_read(reply, "i", &v) < 0 || v != 42) {
            state.SkipWithError("bare call failed");
            sd_bus_error_free(&err);
            sd_bus_message_unref(reply);
            break;
        }
        sd_bus_message_unref(reply);
    }
}
BENCHMARK(BM_BareDBusLongRead);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);

    static BenchHost host;
    Trassant_tlb::TrassantServer server(&host, kProxyName);
    std::promise<HRESULT> proxyReady;
    // Start runs on the proxy thread, and its result goes through the promise before Run. When
    // Start fails, Run is skipped, so the thread ends and the join cannot wait on it.
    std::thread proxyThread([&] {
        const HRESULT hr = server.Start();
        proxyReady.set_value(hr);
        if (hr == S_OK) server.Run();
    });
    std::promise<bool> bareReady;
    std::atomic<bool> stopBare{false};
    std::thread bareThread([&] { ServeBare(bareReady, stopBare); });

    int rc = 1;
    // Both servers must have claimed their names before the client connection and the proxy are
    // made, because those address the servers by name.
    const HRESULT proxyHr = proxyReady.get_future().get();
    const bool bareOk = bareReady.get_future().get();
    CoInitialize(nullptr);
    if (proxyHr == S_OK && bareOk && sd_bus_open_user(&gBareClient) >= 0 &&
        Trassant_tlb::CreateTrassantProxy(kProxyName, Trassant_tlb::IID_ITrassantAutomation,
                                          reinterpret_cast<void**>(&gProxy)) == S_OK) {
        benchmark::RunSpecifiedBenchmarks();
        rc = 0;
    } else {
        std::fprintf(stderr, "bench_transport: no session bus to serve on\n");
    }
    // The proxy is released and COM closed before the client connection and the servers go. Both
    // stop requests come before either join.
    if (gProxy) gProxy->Release();
    CoUninitialize();
    sd_bus_flush_close_unref(gBareClient);
    server.Stop();
    stopBare = true;
    proxyThread.join();
    bareThread.join();
    benchmark::Shutdown();
    return rc;
}
