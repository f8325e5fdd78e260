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

void HostHidePointer()
{
    if (gServices.hidePointer)
        gServices.hidePointer();
}

void HostShowPointer()
{
    if (gServices.showPointer)
        gServices.showPointer();
}

void HostSetPointerLoc(const C2iVector& point)
{
    if (gServices.setPointerLoc)
        gServices.setPointerLoc(point);
}

C2iVector HostPointerLoc()
{
    return gServices.pointerLoc ? gServices.pointerLoc() : C2iVector(0, 0);
}

bool HostTrackMouseDown(C2iVector& out)
{
    return gServices.trackMouseDown && gServices.trackMouseDown(out);
}

bool HostKeyHeld(EHostKey key)
{
    return gServices.keyHeld && gServices.keyHeld(key);
}

bool HostVirtualKeyHeld(uint32_t virtualKey)
{
    return gServices.virtualKeyHeld && gServices.virtualKeyHeld(virtualKey);
}

bool HostButtonStillDown()
{
    return gServices.buttonStillDown && gServices.buttonStillDown();
}

bool HostEventsWaiting(EHostEvents kind)
{
    return gServices.eventsWaiting && gServices.eventsWaiting(kind);
}

void HostFlushEvents()
{
    if (gServices.flushEvents)
        gServices.flushEvents();
}

bool HostFileDialogs()
{
    return gServices.fileDialogs && gServices.fileDialogs();
}

intptr_t HostAppWindow()
{
    return gServices.appWindow ? gServices.appWindow() : 0;
}

int32_t HostGetFile(CFileSp& out, CFileSp& folder, const char* filter, const char* title, const char* defaultName,
                    int32_t* filterIndex)
{
    return gServices.getFile ? gServices.getFile(out, folder, filter, title, defaultName, filterIndex)
                             : kErrUnexpectedStatus;
}

int32_t HostPutFile(CFileSp& out, bool& replaces, CFileSp& folder, const char* filter, const char* title,
                    const char* defaultName)
{
    return gServices.putFile ? gServices.putFile(out, replaces, folder, filter, title, defaultName)
                             : kErrUnexpectedStatus;
}

int32_t HostReadPersisted(const char* type, const char* name, CMemBlock*& out)
{
    return gServices.readPersisted ? gServices.readPersisted(type, name, out) : kErrUnexpectedStatus;
}

int32_t HostWritePersisted(const char* type, const char* name, const CMemBlock& block)
{
    return gServices.writePersisted ? gServices.writePersisted(type, name, block) : kErrUnexpectedStatus;
}

int32_t HostResolve(EHostFolder folder, const char* path, CFileSp& out)
{
    return gServices.resolve ? gServices.resolve(folder, path, out) : kErrUnexpectedStatus;
}
