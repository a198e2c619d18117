/*
 * On Linux, DebugBreak raises SIGTRAP in the process itself, and IsDebuggerPresent reads the
 * TracerPid line of /proc/self/status.
 */
#include "platform/win/DebugBreak.h"

#include <csignal>
#include <fstream>
#include <string>

void DebugBreak() {
    std::raise(SIGTRAP);
}

bool IsDebuggerPresent() {
    // The kernel names the tracing process in TracerPid; 0 means none.
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = "TracerPid:";
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        for (std::size_t i = key.size(); i < line.size(); ++i) {
            const char c = line[i];
            if (c == ' ' || c == '\t') continue;
            // Only the first non-blank character is looked at; "0" means no tracer.
            return c != '0';
        }
        return false;
    }
    // A file that cannot be read, or has no TracerPid line, answers false.
    return false;
}
