#pragma once
// A run of the OBJ reader on a hand-written file through a recording host.

#include <cstdio>
#include <string>

#include "plugins/common/tests/PlugInTestSupport.h"
#include "plugins/common/tests/RecordingHost.h"
#include "plugins/objloader/ObjReader.h"

using ObjTempFolder = PlugInTestFolder;

inline int32_t ObjImportRun(SRecordingHost& host, const std::string& path, int32_t mode = kObjByGroupAndMaterial)
{
    PluginFileTypeRecord record{};
    std::snprintf(record.path, sizeof(record.path), "%s", path.c_str());
    return ReadObjFile(&host.table, &record, mode);
}
