// Internal to platform/com: what an apartment keeps besides its connection.
#pragma once

#include <vector>

#include "platform/com/Types.h"

namespace combus {

struct RunningObject {
    DWORD registration;
    CLSID clsid;
    IUnknown* obj;
    bool strong;
};

// The calling apartment's running-object table; null outside an apartment.
std::vector<RunningObject>* ApartmentRunningObjects();
// Process-unique, never 0.
DWORD NewRegistration();

} // namespace combus
