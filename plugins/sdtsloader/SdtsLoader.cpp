// The SDTS terrain import plug-in: its entry point over the import.

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/sdtsloader/SdtsImport.h"
#include "quarn/files/PluginAbi.h"

namespace {

// The string count is a compile-time constant in its own source file, so it is already set when
// this table is initialized, whatever the link order. The file test and the import are handed over
// as function pointers.
const SImportPlugInFormat kSdtsLoaderFormat = {kSdtsStrings, size_t(kSdtsStringCount), SdtsProbeFile, kPlugNo,
                                               ImportSdtsFile};

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t VLIMPORTOBJECTPLUGINENTRY(uint32_t selector,
                                                                                  PluginHostTable* host, void* data)
{
    return SingleFormatImportEntry(kSdtsLoaderFormat, selector, host, data);
}

QUARN_PLUGIN_RECORD_SIZES()
