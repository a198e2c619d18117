// What the module says when the host cannot be reached or started at all (the
// window in its box, the command on its error stream): the platform's words
// for it ("Класс не зарегистрирован") tell a dispatcher nothing about what to
// do, so they come second, after the module's own, and are followed by what
// to check on this machine.
#pragma once

#include <string>

#include "platform/com/Types.h"

// The lines, each ending with a line break; the command puts its name before
// the first. `hr` is the failure of the connection to the host.
std::string HostUnreachableText(HRESULT hr);

// The program a D-Bus service file starts (Linux, where the session bus starts
// the host from such a file): the first word of its Exec=, with
// the file's escapes and quotes undone. Empty when the text has no Exec=.
std::string ServiceFileProgram(const std::string& serviceFile);
