#pragma once
// Objects leave the program as triangle meshes through the object export plug-ins: one mesh,
// or every mesh of a group, sent in one export run; any other object is first tessellated
// into a temporary mesh.

#include <cstdint>
#include <vector>

#include "quarn/files/MeshExportLoop.h"

class C3dObject;
class C3dTriangleMesh;

// The plug-in host as the export sees it: the part steps of CMeshExportTarget, and the loading
// of the plug-ins and of their formats.
class CObjectExportPlugins : public CMeshExportTarget {
public:
    // Loads the plug-ins of the extension from the plug-in folder: 0 or the loader's error.
    virtual int32_t Load(const char* extension) = 0;
    virtual void UnloadAll() = 0;
    // Refills the host's format list from the loaded plug-ins for the request: 0, or 15 when the
    // plug-in system has no format list.
    virtual int32_t FindFormats(int32_t request) = 0;
};

// The plug-in status of an export that is not reported, and the code it becomes.
constexpr int32_t kPluginStatusNotReported = 10022;

// Sends the triangle mesh, or every visible mesh and primitive member of the group at any depth
// (the primitives as temporary meshes of their surfaces), to an object export plug-in
// (extension ".vlb") as one scene; the first mesh of a group begins under the group's name.
// Another object loads no plug-in and answers 0; a group with nothing to send answers 25. The
// plug-ins are unloaded on every path after loading. 0, 9 out of memory, or the first failing
// step's code (10022 answered as 27).
int32_t ExportMeshesThroughPlugIn(C3dObject* object, CObjectExportPlugins& plugins);
// The meshes in order through the plug-ins loaded for the run, the first begun under firstName
// when one is given; the same codes. Nothing is loaded for an empty list.
int32_t ExportMeshListThroughPlugIn(const std::vector<C3dTriangleMesh*>& meshes, CObjectExportPlugins& plugins,
                                    const char* firstName);

// Fills target with the object's surface (tessellated at level 32, already in world space, so
// the target keeps its identity placement) and gives it the object's name, flag words, family
// and a copy of its material. 0, 2 when the object has no surface, 9 out of memory, or the
// material copy's error.
int32_t TessellateInto(C3dObject* object, C3dTriangleMesh* target);
