#include "platform/com/linux/CallCancel.h"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "platform/com/HResult.h"

namespace combus {
namespace {

// A thread that allows its calls to be given up, and the call it waits for.
struct Waiter {
    int fd = -1;        // the call's socket while a call is under way
    bool cancelled = false;
};

// Threads and their calls, looked up by CoCancelCall from any thread. The
// socket is shut down under this lock, and a call ends its registration under
// it, so a socket is never shut down after its call has let it go.
std::mutex gMutex;
std::unordered_map<DWORD, Waiter> gWaiters;

} // namespace

CancellableCall::CancellableCall(int fd) {
    std::lock_guard<std::mutex> lock(gMutex);
    const auto it = gWaiters.find(GetCurrentThreadId());
    if (it == gWaiters.end()) return;
    it->second.fd = fd;
    it->second.cancelled = false;
    registered_ = true;
}

CancellableCall::~CancellableCall() {
    End();
}

bool CancellableCall::End() {
    if (!registered_) return false;
    registered_ = false;
    std::lock_guard<std::mutex> lock(gMutex);
    const auto it = gWaiters.find(GetCurrentThreadId());
    if (it == gWaiters.end()) return false;
    it->second.fd = -1;
    return it->second.cancelled;
}

} // namespace combus

DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

HRESULT CoEnableCallCancellation(void*) {
    std::lock_guard<std::mutex> lock(combus::gMutex);
    combus::gWaiters.try_emplace(GetCurrentThreadId());
    return S_OK;
}

HRESULT CoDisableCallCancellation(void*) {
    std::lock_guard<std::mutex> lock(combus::gMutex);
    combus::gWaiters.erase(GetCurrentThreadId());
    return S_OK;
}

HRESULT CoCancelCall(DWORD threadId, ULONG) {
    std::lock_guard<std::mutex> lock(combus::gMutex);
    const auto it = combus::gWaiters.find(threadId == 0 ? GetCurrentThreadId() : threadId);
    if (it == combus::gWaiters.end()) return CO_E_CANCEL_DISABLED;
    if (it->second.fd < 0) return RPC_E_CALL_COMPLETE;
    it->second.cancelled = true;
    // Both ways: the waiting sd_bus_call wakes with the socket hung up.
    ::shutdown(it->second.fd, SHUT_RDWR);
    return S_OK;
}
