// No host anywhere for a scope, as a user without one meets it: on Linux a
// session bus that is not there, on Windows the host's class registered
// nowhere (the tests that register it take turns with this one; a
// registration found is put back afterwards).
#pragma once

#include <optional>
#include <string>

namespace apptest {

class HostOutOfReach {
public:
    // folder: a folder of the test's own, for whatever the system needs.
    explicit HostOutOfReach(const std::string& folder);
    ~HostOutOfReach();
    HostOutOfReach(const HostOutOfReach&) = delete;
    HostOutOfReach& operator=(const HostOutOfReach&) = delete;

    // Empty when the host is out of reach; else why it is not.
    const std::string& Failure() const { return failure_; }

private:
    std::optional<std::string> saved_;
    bool restore_ = false;
    std::string failure_;
};

} // namespace apptest
