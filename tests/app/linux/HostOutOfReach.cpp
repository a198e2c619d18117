#include "tests/app/HostOutOfReach.h"

#include <cstdlib>

namespace apptest {

// The bus the host would be started by is a socket that does not exist.
HostOutOfReach::HostOutOfReach(const std::string& folder) {
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder + "/no-bus").c_str(), 1);
}

HostOutOfReach::~HostOutOfReach() {
    if (saved_)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace apptest
