// Host services: the format list of the open plug-in set, for plug-ins that delegate.

#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/pluginhost/PlugInErrors.h"
#include "quarn/pluginhost/PlugInServiceTables.h"
#include "quarn/pluginhost/VLPlugin.h"

namespace {

int32_t HostFindFormats(PluginFileTypeRecord* record, int32_t selector)
{
    if (!record)
        return kPlugErrNullArg;
    // The framework's own error codes mean nothing to a plug-in, so this service and the two call
    // services translate their result on the way out.
    return FrameworkErrorToPlugin(FindFormats(record, selector));
}

int32_t HostCallFormatPlugIn(int32_t selector, void* record, int32_t index)
{
    if (!record)
        return kPlugErrNullArg;
    // The plug-in's argument order differs from the framework's: the index comes last here and
    // goes first there. The closing false is what separates this service from
    // HostCallFormatDelegate, which passes true.
    return FrameworkErrorToPlugin(CallFormatPlugIn(index, selector, record, false));
}

int32_t HostCallFormatDelegate(int32_t selector, void* record, int32_t index)
{
    if (!record)
        return kPlugErrNullArg;
    return FrameworkErrorToPlugin(CallFormatPlugIn(index, selector, record, true));
}

int32_t HostGetFormatInfo(SIOFormatItem* out, int32_t index)
{
    if (!out)
        return kPlugErrNullArg;
    std::vector<SIOFormatItem>* list = PlugInFormatList();
    // The negative test must come before the cast, since -1 as size_t would be a huge number. With
    // three formats, index 2 is the last one answered.
    if (!list || index < 0 || size_t(index) >= list->size())
        return kPlugErrNotFound;
    *out = (*list)[size_t(index)];
    return kPlugOk;
}

int32_t HostCountFormats(int32_t* count)
{
    if (!count)
        return kPlugErrNullArg;
    // An absent list counts as zero formats and still succeeds.
    std::vector<SIOFormatItem>* list = PlugInFormatList();
    *count = list ? int32_t(list->size()) : 0;
    return kPlugOk;
}

} // namespace

void FillFormatServices(PluginHostTable& t)
{
    t.HostFindFormats = HostFindFormats;
    t.HostCallFormatPlugIn = HostCallFormatPlugIn;
    t.HostCallFormatDelegate = HostCallFormatDelegate;
    t.HostGetFormatInfo = HostGetFormatInfo;
    t.HostCountFormats = HostCountFormats;
}
