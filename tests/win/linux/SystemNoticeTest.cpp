/*
 * Tests ShowSystemNotice on Linux against a notification service that the test runs on the user
 * bus itself. FakeNotifications takes the org.freedesktop.Notifications name and serves Notify on
 * its own thread. Each call's arguments are stored under a mutex, and the first test reads them
 * back after the notice returns. ScopedEnv redirects or removes the bus environment variables, so
 * the second test can check that a bus with no service, an unreachable bus and a missing session
 * each give false. Ready must be true before notices are sent. The destructor stops the thread
 * before closing the bus.
 */
#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/SystemNotice.h"

// The desktop notification as a notification service on the session bus gets
// it (a service of the test's own on the test's private bus), and a session
// with no service or no bus at all, where the notice says false and nothing
// else happens.

namespace {

struct Received {
    std::string appName, appIcon, summary, body, desktopEntry;
    // These defaults (99, -1, -99) differ from every value the test expects, so a field Notify
    // never fills fails the comparison instead of passing by accident.
    std::uint32_t replacesId = 99;
    std::vector<std::string> actions;
    int urgency = -1;
    std::int32_t expireTimeout = -99;
};

// org.freedesktop.Notifications on the session bus, on a thread of its own.
class FakeNotifications {
public:
    FakeNotifications() {
        // On any failure ready_ stays false and no thread starts, so the test's Ready assertion
        // stops it there.
        if (sd_bus_open_user(&bus_) < 0) return;
        // The signature lists the arguments in the order Notify reads them: app name, replaces id,
        // icon, summary, body, actions, hints and timeout. The reply is one uint32.
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &FakeNotifications::Notify,
                          SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END};
        // The vtable's userdata is this, which arrives in Notify as self.
        if (sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/Notifications",
                                     "org.freedesktop.Notifications", vtable, this) < 0 ||
            sd_bus_request_name(bus_, "org.freedesktop.Notifications", 0) < 0)
            return;
        ready_ = true;
        thread_ = std::thread([this] {
            while (!stop_) {
                // A positive result means more work may be queued, so the loop processes again at
                // once. Otherwise it waits at most 50 ms (the value is in microseconds), so a set
                // stop_ is seen within that bound.
                if (sd_bus_process(bus_, nullptr) > 0) continue;
                sd_bus_wait(bus_, 50'000);
            }
        });
    }
    ~FakeNotifications() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        // Runs only after the join, so the thread never touches a closed bus.
        sd_bus_flush_close_unref(bus_);
    }
    bool Ready() const { return ready_; }
    // Returns a copy under the lock, because Notify appends from the bus thread.
    std::vector<Received> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    static int Notify(sd_bus_message* m, void* self, sd_bus_error*) {
        Received r;
        const char *app, *icon, *summary, *body;
        if (sd_bus_message_read(m, "susss", &app, &r.replacesId, &icon, &summary, &body) < 0) return -EINVAL;
        r.appName = app;
        r.appIcon = icon;
        r.summary = summary;
        r.body = body;
        char** actions = nullptr;
        // read_strv allocates the array and each string; both are freed here once copied.
        if (sd_bus_message_read_strv(m, &actions) < 0) return -EINVAL;
        for (char** a = actions; a && *a; ++a) {
            r.actions.push_back(*a);
            free(*a);
        }
        free(actions);
        if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return -EINVAL;
        // Each dict entry is entered, its key read, and its variant either read or skipped, so the
        // reader ends up at the next entry. Hints other than urgency and desktop-entry are
        // skipped.
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key;
            sd_bus_message_read(m, "s", &key);
            const std::string name = key;
            if (name == "urgency") {
                std::uint8_t u;
                if (sd_bus_message_read(m, "v", "y", &u) >= 0) r.urgency = u;
            } else if (name == "desktop-entry") {
                const char* entry;
                if (sd_bus_message_read(m, "v", "s", &entry) >= 0) r.desktopEntry = entry;
            } else {
                sd_bus_message_skip(m, "v");
            }
            sd_bus_message_exit_container(m);
        }
        sd_bus_message_exit_container(m);
        sd_bus_message_read(m, "i", &r.expireTimeout);
        auto* fake = static_cast<FakeNotifications*>(self);
        {
            std::lock_guard<std::mutex> lock(fake->mutex_);
            fake->calls_.push_back(r);
        }
        // Every call is answered with notification id 7.
        return sd_bus_reply_method_return(m, "u", std::uint32_t{7});
    }

    sd_bus* bus_ = nullptr;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Received> calls_;
};

// The environment variable set for a scope, and put back after it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Remembers whether the variable existed, so the destructor can restore it or remove it. A
        // null value unsets it for the scope.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

} // namespace

TEST(SystemNotice, TheNotificationServiceGetsTheTextsTheIconAndAnUrgency) {
    // The test takes the well-known notification name, so it needs a session bus address, meant to
    // be a private bus.
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "runs on a private session bus";
    FakeNotifications service;
    ASSERT_TRUE(service.Ready());
    EXPECT_TRUE(ShowSystemNotice({"Ночная выгрузка треков", "Треки за 11.12.2026-13.12.2026 не выгружены."}));
    const std::vector<Received> calls = service.Calls();
    ASSERT_EQ(calls.size(), 1u);
    const Received& r = calls[0];
    EXPECT_EQ(r.summary, "Ночная выгрузка треков");
    EXPECT_EQ(r.body, "Треки за 11.12.2026-13.12.2026 не выгружены.");
    EXPECT_EQ(r.appName, "Трассант");
    EXPECT_EQ(r.appIcon, "trassant-export") << "the icon theme's name of the program's icon";
    EXPECT_EQ(r.desktopEntry, "trassant-export");
    EXPECT_EQ(r.replacesId, 0u);
    EXPECT_TRUE(r.actions.empty());
    EXPECT_EQ(r.urgency, 2) << "critical: kept until the user has seen it";
    EXPECT_EQ(r.expireTimeout, 0);
}

// Nowhere to show it: false, at once, and nothing thrown.
TEST(SystemNotice, WithoutAServiceOrABusTheNoticeSaysFalse) {
    // No FakeNotifications exists in this test, so nothing here claims the notification name on
    // the bus.
    EXPECT_FALSE(ShowSystemNotice({"Ночная выгрузка треков", "нет службы уведомлений"}))
        << "a bus with no notification service";
    {
        // An address naming a socket that does not exist makes the connection fail.
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/trassant-test-bus");
        EXPECT_FALSE(ShowSystemNotice({"Ночная выгрузка треков", "нет шины"}));
    }
    {
        // With both variables unset, no session bus address can be found.
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", nullptr);
        ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
        EXPECT_FALSE(ShowSystemNotice({"Ночная выгрузка треков", "нет сеанса"}));
    }
}
