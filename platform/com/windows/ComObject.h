// A class object over a function, for the Windows side's own objects that the
// system's COM holds. Not on Linux, where the layer's own COM keeps these.
#pragma once

#include <functional>

#include "platform/com/Activation.h"
#include "platform/com/ComObject.h"

// A class object (one reference) whose instances `make` makes; no aggregation.
// `lockServer`, when given, hears IClassFactory::LockServer: a local server
// counts the locks with its clients, by which it knows when to end.
IClassFactory* NewClassFactory(ClassFactoryFn make,
                               std::function<void(bool lock)> lockServer = nullptr);
