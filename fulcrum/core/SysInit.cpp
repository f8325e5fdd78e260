#include "fulcrum/core/SysInit.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/WindowsEnv.h"
#include "platform/Clock.h"

#include <atomic>
#include <cfenv>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

std::atomic<uint32_t> gReadyMarker{0};
platform::ModuleHandle gModule = 0;

// Clears the status flags and masks every floating-point exception, the denormal one too.
void MaskFloatingPoint()
{
    std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x1F80u);
#endif
}

// Library load and unload: the library's resources are searched from load to unload.
__attribute__((constructor)) void FulcrumLoad_()
{
    gModule = platform::ModuleOfAddress(reinterpret_cast<const void*>(&FulcrumLoad_));
    CWindowsEnv::AddResReference(gModule);
}

__attribute__((destructor)) void FulcrumUnload_()
{
    CWindowsEnv::RemoveResReference(gModule);
    gModule = 0;
}

} // namespace

int32_t FulcrumSysInitialize_(int32_t, unsigned char dontNotify, unsigned char keepFloatingPoint)
{
    CRandom::gs.SetSeed(platform::MilliSecondClock());
    if (!keepFloatingPoint)
        MaskFloatingPoint();
    gFulcrumDontNotify_ = dontNotify;
    gReadyMarker.store(kFulcrumReadyMarker);
    return 0;
}

int32_t FulcrumSysTerminate_()
{
    gReadyMarker.store(0);
    return 0;
}

unsigned char FulcrumIsReady_()
{
    return gReadyMarker.load() == kFulcrumReadyMarker;
}

int32_t FulcrumOSVersion_()
{
    return 0;
}

void FulcrumBeep_() {}

platform::ModuleHandle FulcrumModule_()
{
    return gModule;
}
