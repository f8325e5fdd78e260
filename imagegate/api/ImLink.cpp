#include "imagegate/api/ImLink.h"

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/util/PathPrefs.h"

namespace {

bool gImLinkStarted = false;

} // namespace

int32_t CImLink::Initialize()
{
    if (gImLinkStarted)
        return kNoErr;
    gImLinkStarted = true;
    ReadLibraryStrings();
    uint8_t* stored = nullptr;
    uint32_t size = 0;
    if (ReadPathPreferences(stored, size) == kNoErr) {
        (void)ApplyPathPreferences(stored, size);
        FreePathPreferences(stored);
    } else {
        (void)ApplyPathPreferences(nullptr, 0);
    }
    InitializeFormatRegistry();
    return kNoErr;
}

int32_t CImLink::Terminate()
{
    if (!gImLinkStarted)
        return kNoErr;
    (void)WritePathPreferences();
    gImLinkStarted = false;
    return kNoErr;
}

bool CImLink::IsStarted()
{
    return gImLinkStarted;
}
