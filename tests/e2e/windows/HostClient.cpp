// A client of trassant-host in a process of its own, for the tests that end
// it without warning (as a crash or a kill would) and look at what the host
// does about it. It asks COM for the class, as the module's worker does.
//
//   e2e_host_client list
//       reads the number of groups and ends (exit code: the number, or 100
//       when the read failed)
//   e2e_host_client compute EVENT BEGIN END
//       starts device 1234's computation over the period, sets the named
//       event, and waits to be ended
//   e2e_host_client export EVENT BEGIN END FILE
//       computes, sets the event once the computation has ended, exports to
//       FILE and ends (exit code 0 when the export answered S_OK)
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include "host/Trassant_tlb.h"
#include "platform/com/Bstr.h"
#include "platform/rtl/Strings.h"

namespace {

using Trassant_tlb::ITrassantAutomation;

int Serve(int argc, char** argv, ITrassantAutomation* host) {
    const std::string mode = argv[1];
    if (mode == "list") {
        LONG groups = 0;
        return SUCCEEDED(host->get_GroupsNum(&groups)) ? groups : 100;
    }
    if (argc < 5) return 2;
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (!event) return 3;
    TBstr group(u"a.grp"), begin(FromUtf8(argv[3])), end(FromUtf8(argv[4])), channel(u"");
    if (FAILED(host->StartComputing(group.get(), 1234, begin.get(), end.get(), channel.get(), 0)))
        return 4;
    if (mode == "compute") {
        SetEvent(event);
        Sleep(INFINITE);
    }
    if (mode != "export" || argc < 6) return 2;
    for (LONG busy = 1; busy;) {
        if (FAILED(host->get_ComputingBusy(&busy))) return 5;
        if (busy) Sleep(20);
    }
    SetEvent(event);
    TBstr file(FromUtf8(argv[5]));
    const HRESULT hr = host->ExportTrackToFile(file.get(), 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0);
    std::printf("%08X\n", static_cast<unsigned>(hr));
    return hr == S_OK ? 0 : 6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_host_client list|compute|export ...\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 7;
    ITrassantAutomation* host = nullptr;
    int rc = 8;
    const HRESULT hr =
        CoCreateInstance(Trassant_tlb::CLSID_TrassantAutomation, nullptr, CLSCTX_LOCAL_SERVER,
                         Trassant_tlb::IID_ITrassantAutomation, reinterpret_cast<void**>(&host));
    if (SUCCEEDED(hr)) {
        rc = Serve(argc, argv, host);
        host->Release();
    } else {
        std::fprintf(stderr, "e2e_host_client: no host (%08X)\n", static_cast<unsigned>(hr));
    }
    CoUninitialize();
    return rc;
}
