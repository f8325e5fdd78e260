#include "imagegate/api/ImLink.h"

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"

namespace {

bool gImLinkStarted = false;

} // namespace

int32_t CImLink::Initialize()
{
    if (gImLinkStarted)
        return kNoErr;
    gImLinkStarted = true;
    ReadLibraryStrings();
    return kNoErr;
}

int32_t CImLink::Terminate()
{
    gImLinkStarted = false;
    return kNoErr;
}

bool CImLink::IsStarted()
{
    return gImLinkStarted;
}
