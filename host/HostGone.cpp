#include "host/HostGone.h"

#include <cstdint>

#include "host/FailedCallReport.h"

bool HostGone(HRESULT hr) {
    switch (static_cast<std::uint32_t>(hr)) {
    case 0x800706BA: // the server is unavailable (Linux: the host's name has no owner)
    case 0x800706BE: // the remote call failed (the server ended during it)
    case 0x80010108: // disconnected (Linux: the peer left, or our bus connection broke)
    case 0x800401FD: // the object is no longer connected to its server
    case 0x80010007: // the server died
    case 0x80010012: // the server died, and the call may not have been made
    case 0x80080008: // the server is stopping: it serves no later call
        return true;
    default:
        return false;
    }
}

std::string HostCallFailedText(HRESULT hr) {
    const std::string system = Trassant_tlb::SystemErrorMessage(hr);
    if (HostGone(hr))
        return "Программа Трассант закрылась, или связь с ней прервалась:\n" + system;
    return "Программа Трассант ответила ошибкой на запрос модуля:\n" + system;
}
