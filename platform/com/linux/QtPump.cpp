/*
 * Runs a bus connection from the Qt event loop: read and write notifiers on its socket and a
 * single-shot timer all call the connection's Drain. Rearm sets the write notifier and the timer
 * to what the bus wants next. Enable turns all three off, and turns them back on with the write
 * notifier only if output is wanted. Both do nothing once the application object has deleted the
 * holder.
 */
#include "platform/com/linux/QtPump.h"

#include <poll.h>
#include <time.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/com/linux/BusConnection.h"

namespace combus {

QtPump::QtPump(Connection& c) : c_(c) {
    holder_ = new QObject(QCoreApplication::instance());
    const int fd = sd_bus_get_fd(c_.Bus());
    read_ = new QSocketNotifier(fd, QSocketNotifier::Read, holder_);
    write_ = new QSocketNotifier(fd, QSocketNotifier::Write, holder_);
    write_->setEnabled(false);
    timer_ = new QTimer(holder_);
    timer_->setSingleShot(true);
    QObject::connect(read_, &QSocketNotifier::activated, holder_, [this] { c_.Drain(); });
    QObject::connect(write_, &QSocketNotifier::activated, holder_, [this] { c_.Drain(); });
    QObject::connect(timer_, &QTimer::timeout, holder_, [this] { c_.Drain(); });
    Rearm();
}

// The QPointer is null if the application object already deleted the holder, and deleting null
// does nothing.
QtPump::~QtPump() { delete holder_.data(); }

void QtPump::Enable(bool on) {
    if (!holder_) return;
    enabled_ = on;
    read_->setEnabled(on);
    write_->setEnabled(on && writeWanted_);
    if (!on) timer_->stop();
}

void QtPump::Rearm() {
    if (!holder_ || !enabled_ || !c_.Bus()) return;
    sd_bus* bus = c_.Bus();
    const int events = sd_bus_get_events(bus);
    writeWanted_ = events > 0 && (events & POLLOUT);
    write_->setEnabled(writeWanted_);
    std::uint64_t until = 0;
    if (sd_bus_get_timeout(bus, &until) < 0 || until == UINT64_MAX) {
        timer_->stop();
        return;
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t now = std::uint64_t(ts.tv_sec) * 1000000u + std::uint64_t(ts.tv_nsec) / 1000u;
    // The bus deadline is absolute monotonic microseconds and is rounded up here: 1500 µs away
    // waits 2 ms, and a deadline already passed waits 0.
    const std::uint64_t ms = until > now ? (until - now + 999) / 1000 : 0;
    timer_->start(int(ms > 3600000 ? 3600000 : ms));
}

} // namespace combus
