// Internal to platform/com: drives an apartment's bus connection from the Qt
// event loop of the thread that owns it, so the host's notifications reach
// advised sinks while the window waits for input.
#pragma once

#include <QPointer>

class QObject;
class QSocketNotifier;
class QTimer;

namespace combus {

class Connection;

class QtPump {
public:
    explicit QtPump(Connection& c);
    ~QtPump();
    QtPump(const QtPump&) = delete;
    QtPump& operator=(const QtPump&) = delete;

    // Follows what the connection wants now: write readiness and the next
    // timeout (0 when messages are already queued).
    void Rearm();
    // Off while the connection dispatches, so a nested event loop (a modal box
    // shown by a sink) does not spin on a readable socket it may not read.
    void Enable(bool on);

private:
    Connection& c_;
    // Owned by the application object, so it goes with it even if the
    // apartment outlives the event loop.
    QPointer<QObject> holder_;
    QSocketNotifier* read_ = nullptr;
    QSocketNotifier* write_ = nullptr;
    QTimer* timer_ = nullptr;
    bool writeWanted_ = false;
    bool enabled_ = true;
};

} // namespace combus
