#pragma once
// The calls a client makes before and after any other use of the framework.

#include "platform/ModuleResources.h"

#include <cstdint>

// The ready marker while the framework is initialised.
inline constexpr uint32_t kFulcrumReadyMarker = 180150000;  // 0x0ABCDEF0

extern "C" {

// Masks the floating-point exceptions (unless keepFloatingPoint), seeds the framework's
// random generator from the millisecond clock, sets the don't-notify flag and marks the
// framework ready. The first argument is not used. Always 0.
int32_t FulcrumSysInitialize_(int32_t, unsigned char dontNotify, unsigned char keepFloatingPoint);
// Clears the ready marker; always 0.
int32_t FulcrumSysTerminate_();
unsigned char FulcrumIsReady_();
int32_t FulcrumOSVersion_();
// The system beep; there is none here.
void FulcrumBeep_();

}

// The framework library's own module, registered for resources from load to unload.
platform::ModuleHandle FulcrumModule_();
