// The automation types of the desktop platform (HRESULT, GUID, BSTR, VARIANT,
// IUnknown, IDispatch ...) and the HRESULT codes: the system's own on Windows,
// this layer's declarations of them on Linux. The build puts the backend's
// folder (platform/com/linux or platform/com/windows) on the include path.
#pragma once

#include <ComApi.h>
