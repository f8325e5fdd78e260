#include "fulcrum/core/HostServices.h"

#include "fulcrum/core/ResultCodes.h"

#include <cstdio>

namespace {

SHostServices gServices;

} // namespace

const SHostServices& HostServices()
{
    return gServices;
}

void SetHostServices(const SHostServices& services)
{
    gServices = services;
}

CSpoolEnv* HostScratchSpool()
{
    return gServices.scratchSpool ? gServices.scratchSpool() : nullptr;
}

CSpoolEnv* HostDiscardSpool()
{
    return gServices.discardSpool ? gServices.discardSpool() : nullptr;
}

CResourceEnv* HostResources()
{
    return gServices.resources ? gServices.resources() : nullptr;
}

CMemRecover* HostMemRecover()
{
    return gServices.memRecover ? gServices.memRecover() : nullptr;
}

bool HostPresent()
{
    return gServices.present && gServices.present();
}

bool HostReady()
{
    return gServices.ready && gServices.ready();
}

void HostTell(int32_t code)
{
    if (gServices.tell)
        gServices.tell(code);
}

void HostNotifyError(const char* text)
{
    if (gServices.notifyError)
        gServices.notifyError(text);
}

void HostNotifyFatal(const char* text)
{
    if (gServices.notifyFatal)
        gServices.notifyFatal(text);
    else
        std::fprintf(stderr, "%s\n", text ? text : "");
}

void HostSetPointerBusy(bool busy)
{
    if (gServices.setPointerBusy)
        gServices.setPointerBusy(busy);
}

bool HostPointerBusy()
{
    return gServices.pointerBusy && gServices.pointerBusy();
}

void HostRevealPointer()
{
    if (gServices.revealPointer)
        gServices.revealPointer();
}

int32_t HostResolve(EHostFolder folder, const char* path, CFileSp& out)
{
    return gServices.resolve ? gServices.resolve(folder, path, out) : kErrUnexpectedStatus;
}
