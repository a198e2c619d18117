// What the module passes to ExportTrackToFile after the file name (p2 to p10).
// They choose options of the host's own exporter, and their meaning is the
// host's: the module always passes these values, so that the PLT and KML files
// differ only by the file name's extension. The stand-in host reads none of them.
#pragma once

#include "platform/com/Types.h"

namespace Trassant_tlb {

struct TExportTrackArgs {
    LONG p2;
    const char16_t* p3; // empty text
    const char16_t* p4; // empty text
    LONG p5, p6, p7, p8, p9, p10;
};

inline constexpr TExportTrackArgs kExportTrackArgs{1, u"", u"", 0, 0, -1, 0, 1, 1};

} // namespace Trassant_tlb
