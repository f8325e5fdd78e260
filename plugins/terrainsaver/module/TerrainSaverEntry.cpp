// The terrain export plug-in's entry (".vlb"): every selector goes to the dispatcher; nothing is
// thrown across the entry.
#include "plugins/terrainsaver/TerrainExport.h"
#include "quarn/files/PluginAbi.h"

#include <new>

extern "C" __attribute__((visibility("default"))) int32_t QUARN_PLUGIN_ENTRY_EXPORT_OBJECT(uint32_t selector,
                                                                                         PluginHostTable* host,
                                                                                         void* data)
{
    try {
        return TerrainSaverDispatch(selector, host, data);
    } catch (const std::bad_alloc&) {
        return kPlugErrMemory;
    } catch (...) {
        return kPlugErrMemory;
    }
}

QUARN_PLUGIN_RECORD_SIZES()
