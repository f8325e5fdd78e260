// The DXF object import plug-in: its entry point over the import driver.

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/dxfloader/DxfImport.h"
#include "plugins/dxfloader/DxfReader.h"
#include "quarn/files/PluginAbi.h"

namespace {

const SImportPlugInFormat kDxfLoaderFormat = {kDxfStrings, size_t(kDxfStringCount), DxfProbeFile, 0, ImportDxfFile};

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t VLIMPORTOBJECTPLUGINENTRY(uint32_t selector,
                                                                                  PluginHostTable* host, void* data)
{
    return SingleFormatImportEntry(kDxfLoaderFormat, selector, host, data);
}

QUARN_PLUGIN_RECORD_SIZES()
