// Internal to platform/com: how a thread's outgoing bus call is given up by
// another thread (CoCancelCall). A call waits in sd-bus on its connection's
// socket, which only its own thread may touch; what another thread may do is
// shut the socket down, which wakes that wait at once and ends the connection.
#pragma once

namespace combus {

// For the length of one blocking call on the calling thread's connection:
// the socket another thread may shut down to give the call up.
class CancellableCall {
public:
    explicit CancellableCall(int fd);
    ~CancellableCall();
    CancellableCall(const CancellableCall&) = delete;
    CancellableCall& operator=(const CancellableCall&) = delete;

    // Ends the call's registration (no shutdown can come after it) and says
    // whether the call was given up. Before the socket may be closed.
    bool End();

private:
    bool registered_ = false;
};

} // namespace combus
