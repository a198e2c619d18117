#include "platform/win/MessageBox.h"

#include <string>

#include "platform/win/windows/WideText.h"

// MessageBoxA is this function in every unit of the program (WinApi.h): every
// box, from any thread and any unit, reaches the answerer with its exact text,
// caption and flags while one is set, and no window is made (the export
// command has no screen to show one on, and a test has nobody to press its
// buttons). Otherwise it is the system's box, given the texts in UTF-16.

int LayerMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (MessageBoxAnswerer a = CurrentMessageBoxAnswerer())
        // A box without a caption is titled "Ошибка" by the system.
        return a(MessageBoxRequest{text ? text : "", caption ? caption : "Ошибка", type});
    const std::wstring wideText = WideFromUtf8(text ? text : "");
    const std::wstring wideCaption = caption ? WideFromUtf8(caption) : std::wstring();
    return MessageBoxW(owner, wideText.c_str(), caption ? wideCaption.c_str() : nullptr, type);
}
