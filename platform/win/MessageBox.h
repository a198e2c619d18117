// MessageBoxA and its flags: one function of the layer on both systems, which
// shows the system's box on Windows and, on Linux, a Qt message box with the
// same buttons, icons and answers. Narrow texts are UTF-8.
#pragma once

#include <functional>
#include <string>

#include <WinApi.h>

// The seam for tests and for programs without a screen (the export command):
// while an answerer is set, every box the program asks for goes to it instead
// of the screen, from whichever thread, and its return value is the button
// pressed.
struct MessageBoxRequest {
    std::string text;
    std::string caption;
    UINT type;
};
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);
// The answerer set now; empty when none is.
MessageBoxAnswerer CurrentMessageBoxAnswerer();
