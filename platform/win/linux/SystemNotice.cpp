#include "platform/win/SystemNotice.h"

#include <systemd/sd-bus.h>

#include <cstdint>

// A desktop notification through the desktop's notification service: the
// method Notify of org.freedesktop.Notifications on the user's session bus
// (DBUS_SESSION_BUS_ADDRESS, else the bus in XDG_RUNTIME_DIR). A session
// without a bus, or a bus without a notification service (no desktop logged
// on), answers the call with an error: the notice then says false.

namespace {

// The call's bound: a notification service answers at once, and a run at
// night must not hang on a bus that does not.
constexpr std::uint64_t kCallBoundMicroseconds = 5'000'000;

// The menu entry's name (the icon theme's name of the program's icon, and the
// entry the desktop groups the notice under).
const char* const kProgramName = "trassant-export";

} // namespace

bool ShowSystemNotice(const TSystemNotice& notice) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return false;
    sd_bus_set_method_call_timeout(bus, kCallBoundMicroseconds);
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout.
    int r = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.Notifications",
                                           "/org/freedesktop/Notifications",
                                           "org.freedesktop.Notifications", "Notify");
    if (r >= 0)
        r = sd_bus_message_append(call, "susssas", "Трассант", std::uint32_t{0}, kProgramName,
                                  notice.Title.c_str(), notice.Text.c_str(), 0);
    // A failed night is kept on the screen until the user has seen it
    // (critical urgency: no expiry), with the program's menu entry.
    if (r >= 0)
        r = sd_bus_message_append(call, "a{sv}", 2, "urgency", "y", std::uint8_t{2},
                                  "desktop-entry", "s", kProgramName);
    if (r >= 0) r = sd_bus_message_append(call, "i", std::int32_t{0});
    if (r >= 0) r = sd_bus_call(bus, call, 0, &error, &reply);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_flush_close_unref(bus);
    return r >= 0;
}
