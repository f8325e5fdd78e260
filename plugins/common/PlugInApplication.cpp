/*
 * Forwards three services to functions looked up by name in the running process, or to a table set
 * by SetPlugInApplication. The lookup happens on first use and its result is shared by all
 * callers, without a lock. Each service may be missing on its own, so every wrapper tests its
 * pointer and has its own fallback.
 */
#include "plugins/common/PlugInApplication.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

bool gPlugInApplicationResolved = false;
SPlugInApplication gPlugInApplication = {};

const SPlugInApplication& PlugInApplicationServices()
{
    if (!gPlugInApplicationResolved) {
        // Set even when nothing is found, so a missing function is not looked up again until the
        // services are reset.
        gPlugInApplicationResolved = true;
        gPlugInApplication.shiftDown = reinterpret_cast<int32_t (*)()>(dlsym(RTLD_DEFAULT, "QuarnApplShiftDown"));
        gPlugInApplication.notifyError =
            reinterpret_cast<void (*)(const char*)>(dlsym(RTLD_DEFAULT, "QuarnApplNotifyError"));
        gPlugInApplication.getFile = reinterpret_cast<int32_t (*)(char*, size_t, const char*, const char*, const char*)>(
            dlsym(RTLD_DEFAULT, "QuarnApplGetFile"));
    }
    return gPlugInApplication;
}

} // namespace

bool PlugInShiftDown()
{
    const SPlugInApplication& services = PlugInApplicationServices();
    return services.shiftDown && services.shiftDown() != 0;
}

void PlugInNotifyError(const char* text)
{
    const SPlugInApplication& services = PlugInApplicationServices();
    if (services.notifyError)
        services.notifyError(text ? text : "");
    else
        std::fprintf(stderr, "%s\n", text ? text : "");
}

int32_t PlugInGetFile(char* path, size_t size, const char* filter, const char* title, const char* defaultName)
{
    const SPlugInApplication& services = PlugInApplicationServices();
    if (!services.getFile || !path || size == 0)
        return 6;
    return services.getFile(path, size, filter, title, defaultName);
}

void SetPlugInApplication(const SPlugInApplication* services)
{
    // A table given here counts as resolved, which keeps the lookup from overwriting it; its null
    // members stay null.
    gPlugInApplicationResolved = services != nullptr;
    gPlugInApplication = services ? *services : SPlugInApplication{};
}
