#pragma once
// Exporting a set of triangle meshes through an object export plug-in, one part per mesh: the
// record is filled for each mesh in turn and marked as the first part, the last part, both (a
// single mesh) or neither.

#include <cstdint>
#include <vector>

#include "quarn/files/PluginAbi.h"

class C3dTriangleMesh;

// The plug-in side of an export: the export of one part begins (with the save dialog for the
// first part only), the object is exported, the export ends (last: the last part). Each answers
// 0 or the plug-in's error.
class CMeshExportTarget {
public:
    virtual ~CMeshExportTarget() = default;
    virtual int32_t BeginExport(const char* title, PluginExportRecord& record, bool showSaveDialog) = 0;
    virtual int32_t ExportObject(PluginExportRecord& record) = 0;
    virtual int32_t EndExport(PluginExportRecord& record, bool last) = 0;
    // Between parts the pending paint messages are handled.
    virtual void BetweenParts() {}
};

// Bits of the record's part flags.
constexpr int32_t kExportFirstPart = 1;
constexpr int32_t kExportLastPart = 2;

// Exports the meshes in order; each mesh's arrays are freed after its part. The first error (a
// record fill or a plug-in step) ends the export and is returned; 0 when all went through.
int32_t ExportMeshesThroughPlugIn(const std::vector<C3dTriangleMesh*>& meshes, CMeshExportTarget& target);
