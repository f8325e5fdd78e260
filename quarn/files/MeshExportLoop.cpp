#include "quarn/files/MeshExportLoop.h"

#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/files/MeshExportRecord.h"
#include "quarn/geometry/3dTriangleMesh.h"

int32_t ExportMeshesThroughPlugIn(const std::vector<C3dTriangleMesh*>& meshes, CMeshExportTarget& target)
{
    if (meshes.empty())
        return kNoErr;
    std::unique_ptr<PluginExportRecord> record(new (std::nothrow) PluginExportRecord());
    if (!record)
        return kErrOutOfMemory;
    const size_t count = meshes.size();
    for (size_t i = 0; i < count; ++i) {
        PluginMeshArrays arrays{};
        std::memset(static_cast<void*>(record.get()), 0, sizeof(PluginExportRecord));
        record->data = &arrays;
        record->partFlags = (i == 0 ? kExportFirstPart : 0) | (i + 1 == count ? kExportLastPart : 0);
        record->partCount = int32_t(count);
        int32_t result = FillMeshExportRecord(meshes[i], *record);
        if (!result) {
            if (i > 0)
                target.BetweenParts();
            result = target.BeginExport("Exporting mesh as ", *record, i == 0);
        }
        if (!result)
            result = target.ExportObject(*record);
        if (!result)
            result = target.EndExport(*record, i + 1 == count);
        FreeMeshExportArrays(arrays);
        if (result)
            return result;
    }
    return kNoErr;
}
