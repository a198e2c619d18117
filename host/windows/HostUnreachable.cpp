/*
 * Builds the Windows message for an unreachable host: a reason picked from the HRESULT, the
 * system's text with its code in hex, and fixed advice to check the host's registration and the
 * program it names.
 */
#include "host/HostUnreachable.h"

#include <cstdio>

#include "platform/com/HResult.h"
#include "platform/com/OleErrors.h"

namespace {

// Formats as 0x and eight upper-case hex digits, as the Linux build does.
std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

} // namespace

// Windows starts the host from its class's registration: what to check is
// that registration and the program it names.
std::string HostUnreachableText(HRESULT hr) {
    std::string why;
    if (hr == REGDB_E_CLASSNOTREG)
        why = "её сервер автоматизации не зарегистрирован";
    else if (hr == CO_E_SERVER_EXEC_FAILURE)
        why = "система не смогла запустить её сервер автоматизации";
    else
        why = "она не отвечает";
    // An empty system text is replaced by a fixed phrase.
    std::string system = SysErrorMessage(hr);
    if (system.empty()) system = "нет описания";
    return "Программа Трассант недоступна: " + why + ".\n" + "Сообщение системы (" + Hex(hr) +
           "): " + system + "\n" + "Проверьте:\n" +
           "  - установлена ли программа Трассант и зарегистрирован ли её сервер автоматизации\n"
           "    (заменитель: trassant-host /RegServer);\n"
           "  - запускается ли программа, названная в регистрации, сама по себе\n";
}
