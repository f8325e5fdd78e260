#include "quarn/files/ObjectExport.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/MeshFillers.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr int32_t kObjectExportFormatRequest = 6;
constexpr int32_t kObjectExportLevel = 32;

// What a group's export sends: its meshes, then its primitives by kind.
constexpr uint32_t kObjectExportKinds[] = {FourCC("tmsh"), FourCC("cube"), FourCC("sphr"), FourCC("cone"),
                                           FourCC("toru"), FourCC("pyra"), FourCC("cylr"), FourCC("sqre")};

// Begins the first part under the group's name and puts the mesh's name back afterwards.
class CGroupNamedExport : public CMeshExportTarget {
public:
    CGroupNamedExport(CMeshExportTarget& target, const char* groupName) : target_(target), groupName_(groupName) {}
    int32_t BeginExport(const char* title, PluginExportRecord& record, bool showSaveDialog) override
    {
        if (!showSaveDialog || !groupName_)
            return target_.BeginExport(title, record, showSaveDialog);
        const std::string meshName(record.name, strnlen(record.name, sizeof(record.name)));
        std::strncpy(record.name, groupName_, sizeof(record.name) - 1);
        record.name[sizeof(record.name) - 1] = 0;
        const int32_t result = target_.BeginExport(title, record, showSaveDialog);
        std::strncpy(record.name, meshName.c_str(), sizeof(record.name) - 1);
        record.name[sizeof(record.name) - 1] = 0;
        return result;
    }
    int32_t ExportObject(PluginExportRecord& record) override { return target_.ExportObject(record); }
    int32_t EndExport(PluginExportRecord& record, bool last) override { return target_.EndExport(record, last); }
    void BetweenParts() override { target_.BetweenParts(); }

private:
    CMeshExportTarget& target_;
    const char* groupName_;
};

int32_t ObjectExportCode(int32_t code)
{
    return code == kPluginStatusNotReported ? kStatusReserved27 : code;
}

} // namespace

int32_t ExportMeshesThroughPlugIn(C3dObject* object, CObjectExportPlugins& plugins)
{
    if (!object)
        return kNoErr;
    std::vector<C3dTriangleMesh*> meshes;
    // The group's primitives go as temporary meshes, which never join the document.
    std::vector<std::unique_ptr<C3dTriangleMesh>> made;
    const bool group = dynamic_cast<C3dGroup*>(object) != nullptr;
    if (group) {
        for (const uint32_t type : kObjectExportKinds) {
            CDynTable<C3dObject*> members(CDynParms(0, 32));
            if (C3dObject::CollectSubObjects(object, FourCC("3dob"), type, members, false))
                return kErrOutOfMemory;
            for (uint32_t i = 0; i < members.Used(); ++i) {
                C3dObject* member = *members.Item_(i);
                if (auto* mesh = dynamic_cast<C3dTriangleMesh*>(member)) {
                    meshes.push_back(mesh);
                    continue;
                }
                std::unique_ptr<C3dTriangleMesh> copy(new (std::nothrow) C3dTriangleMesh());
                if (!copy)
                    return kErrOutOfMemory;
                if (const int32_t err = TessellateInto(member, copy.get()); err == kErrOutOfMemory)
                    return err;
                else if (err == kNoErr) {
                    meshes.push_back(copy.get());
                    made.push_back(std::move(copy));
                }
            }
        }
        if (meshes.empty())
            return kStatusNothingToChange;
    } else if (auto* mesh = dynamic_cast<C3dTriangleMesh*>(object)) {
        meshes.push_back(mesh);
    }
    return ExportMeshListThroughPlugIn(meshes, plugins, group ? object->Name() : nullptr);
}

int32_t ExportMeshListThroughPlugIn(const std::vector<C3dTriangleMesh*>& meshes, CObjectExportPlugins& plugins,
                                    const char* firstName)
{
    if (meshes.empty())
        return kNoErr;
    int32_t result = plugins.Load(".vlb");
    if (!result)
        result = plugins.FindFormats(kObjectExportFormatRequest);
    if (!result) {
        CGroupNamedExport target(plugins, firstName);
        result = ExportMeshesThroughPlugIn(meshes, target);
    }
    plugins.UnloadAll();
    return ObjectExportCode(result);
}

int32_t TessellateInto(C3dObject* object, C3dTriangleMesh* target)
{
    if (!object || !target)
        return kErrInvalidParameter;
    std::vector<C3dVector> points, texCoords;
    std::vector<SMeshBuilder> polygons;
    // Shapes answer differently whether they added polygons: what counts is that they did.
    object->Tessellate(points, texCoords, polygons, kObjectExportLevel);
    if (polygons.empty())
        return kErrInvalidFormat;
    if (int32_t err = FillMeshFromTessellation(*target, points, texCoords, polygons))
        return err;

    target->SetName(object->Name());
    C3dObject::SetObjectFlags(0xFFFFFFFF, target, false);
    C3dObject::SetObjectFlags(object->Flags(), target, true);
    C3dObject::SetAttributeFlag(0xFFFFFFFF, target, false);
    C3dObject::SetAttributeFlag(object->AttributeFlags(), target, true);
    C3dObject::SetStateFlags(0xFFFFFFFF, target, false);
    C3dObject::SetStateFlags(object->StateFlags(), target, true);
    target->SetFamily(object->GetFamily());

    if (C3dAnimBase* material = object->Material()) {
        if (!target->Material()) {
            C3dAnimBase* fresh = C3dObject::sMaterialCreator ? C3dObject::sMaterialCreator() : nullptr;
            if (!fresh)
                return kErrOutOfMemory;
            target->SetMaterial(fresh);
        }
        if (int32_t err = material->CopyValuesTo(target->Material()))
            return err;
    }
    return kNoErr;
}
