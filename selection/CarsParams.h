// TCarsParams: what the host told about one vehicle and its group when the list
// was filled. Each vehicle item of the list owns one; the export reads Device.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"

class TCarsParams {
public:
    TCarsParams(std::int32_t device, UnicodeString model, UnicodeString number, UnicodeString route,
                UnicodeString drivers, UnicodeString alias, UnicodeString telNum,
                UnicodeString checkPointsFile, UnicodeString groupName, UnicodeString groupAddress,
                UnicodeString groupContacts, UnicodeString groupFileName);

    std::int32_t Device;
    UnicodeString Model;
    UnicodeString Number;
    UnicodeString Route;
    UnicodeString Drivers;
    UnicodeString Alias;
    UnicodeString TelNum;
    UnicodeString CheckPointsFile;
    UnicodeString GroupName;
    UnicodeString GroupAddress;
    UnicodeString GroupContacts;
    UnicodeString GroupFileName;
};
