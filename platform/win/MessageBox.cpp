#include "platform/win/MessageBox.h"

#include <mutex>

// The answerer, which any thread may ask for while a test or the export
// command sets or clears it; each system's MessageBoxA asks first.

namespace {

std::mutex answererMutex;
MessageBoxAnswerer currentAnswerer;

} // namespace

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    std::lock_guard<std::mutex> lock(answererMutex);
    currentAnswerer = std::move(answerer);
}

MessageBoxAnswerer CurrentMessageBoxAnswerer() {
    std::lock_guard<std::mutex> lock(answererMutex);
    return currentAnswerer;
}
