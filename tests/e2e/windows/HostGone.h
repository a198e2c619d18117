// The Windows end-to-end tests of the host COM starts.
#pragma once

#include <chrono>

#include "host/Trassant_tlb.h"
#include "platform/com/Types.h"

namespace e2etest {

// A host ends a moment after its last client has gone; until then the
// component of the next test would find it running (with another test's
// options). True once no host of the class runs.
inline bool NoHostRunning() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        IUnknown* running = nullptr;
        if (GetActiveObject(Trassant_tlb::CLSID_TrassantAutomation, nullptr, &running) != S_OK)
            return true;
        running->Release();
        if (std::chrono::steady_clock::now() > deadline) return false;
        Sleep(20);
    }
}

} // namespace e2etest
