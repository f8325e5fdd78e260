#include "quarn/shell/ConvertCommands.h"

#include <new>
#include <utility>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/edit/ConvertToMeshAction.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/BooleanKernel.h"
#include "quarn/geometry/MeshFillers.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/GroupCommands.h"

namespace {

// Main flag of every object the conversion makes.
constexpr uint32_t kConvertMadeMainFlag = 0x2;
constexpr int32_t kConvertMeshNameTemplate = 10;

// The polygons of one mesh to make.
struct SConvertMeshSource {
    C3dObject* owner = nullptr;
    uint8_t filled = 0;
    std::vector<SMeshBuilder> polygons;
};

void ConvertDiscardMesh(C3dObject* mesh)
{
    if (C3dBaseSys* owner = mesh->Owner())
        (void)owner->Remove(mesh, true, false);
    else
        DisposeObject(mesh);
}

C3dObject* ConvertMakeMesh(const SConvertMeshSource& source, CCreateCommandHost& host, CConvertToMeshAction& action)
{
    C3dObject* made = nullptr;
    if (CreateTriangleMesh(made, host.Database()) != kNoErr || !made)
        return nullptr;
    auto* mesh = static_cast<C3dTriangleMesh*>(made);
    if (FillMeshFromPieces(*mesh, source.polygons) != kNoErr) {
        ConvertDiscardMesh(mesh);
        return nullptr;
    }
    C3dObject* owner = source.owner;
    if (owner && owner->Material())
        mesh->SetMaterial(owner->Material());
    host.ReapplyPlacement(C3dVector(0, 0, 0), mesh);
    C3dObject::SetAttributeFlag(C3dTriangleMesh::kSolid, mesh, source.filled != 0);
    C3dObject::SetAttributeFlag(C3dGroup::kConversionResult, mesh, true);
    C3dObject::SetStateFlags(C3dGroup::kMadeByConversion, mesh, true);
    if (owner) {
        mesh->SetFamily(owner->GetFamily());
        mesh->sourceObject = owner;
        mesh->sourceObjectId = owner->Serial();
    }
    C3dObject::SetObjectFlags(kConvertMadeMainFlag, mesh, true);
    (void)host.NameNewObject(kConvertMeshNameTemplate, mesh);
    (void)action.RecordObject(mesh);
    (void)host.MarkModified(1);
    host.NotifyObjectInfoChanged(2);
    return mesh;
}

}  // namespace

C3dObject* MakeObjectsFromBooleanResult(const SBooleanPiece& result, CCreateCommandHost& host,
                                        CConvertToMeshAction& action)
{
    if (result.polygons.empty())
        return nullptr;
    // One mesh per (owner, filled) pair; the list grows with the pairs.
    std::vector<SConvertMeshSource> sources;
    try {
        for (const SMeshBuilder& polygon : result.polygons) {
            SConvertMeshSource* into = nullptr;
            for (SConvertMeshSource& s : sources)
                if (s.owner == polygon.owner && s.filled == polygon.filled) {
                    into = &s;
                    break;
                }
            if (!into) {
                sources.emplace_back();
                into = &sources.back();
                into->owner = polygon.owner;
                into->filled = polygon.filled;
            }
            into->polygons.push_back(polygon);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::vector<C3dObject*> meshes;
    for (const SConvertMeshSource& source : sources) {
        C3dObject* mesh = ConvertMakeMesh(source, host, action);
        if (!mesh)
            return nullptr;
        meshes.push_back(mesh);
    }
    if (meshes.size() == 1) {
        action.SetConvertedObject(meshes[0]);
        C3dObject::SetAttributeFlag(C3dObject::kHidden, meshes[0], false);
        return meshes[0];
    }
    C3dObject* made = nullptr;
    if (CreateGroup(made, host.Database()) != kNoErr || !made)
        return nullptr;
    auto* group = static_cast<C3dGroup*>(made);
    C3dObject::SetAttributeFlag(C3dGroup::kConversionResult, group, true);
    group->SetFamily(0);
    C3dObject::SetObjectFlags(kConvertMadeMainFlag, group, true);
    if (PlaceGroupAtObjectsCentre(group, meshes, false) != kNoErr)
        return nullptr;
    group->SetLoading(true);
    for (C3dObject* mesh : meshes) {
        if (mesh->LinkToParent(group, true, false) != kNoErr) {
            group->SetLoading(false);
            return nullptr;
        }
        C3dObject::SetAttributeFlag(C3dObject::kHidden, mesh, false);
    }
    group->SetLoading(false);
    group->SetMembersComplete(true);
    C3dObject::SetStateFlags(C3dGroup::kMadeByConversion | C3dGroup::kMadeMeshGroup, group, true);
    group->MarkDirty();
    (void)host.ObjectCreated(group);
    if (action.RecordGroup(group) != kNoErr)
        return nullptr;
    if (host.NameObjectByType(group) != kNoErr)
        return nullptr;
    (void)host.MarkModified(1);
    host.NotifyObjectInfoChanged(2);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, group, false);
    return group;
}

int32_t ConvertSelectedGroups(CCreateCommandHost& host)
{
    CCreateBusyPointer busy(host);
    std::vector<C3dObject*> selected;
    if (host.SelectedObjects(selected) != kNoErr)
        return kNoErr;
    std::vector<C3dGroup*> groups;
    for (C3dObject* object : selected)
        if (object->TypeCode() == FourCC("grou"))
            groups.push_back(static_cast<C3dGroup*>(object));
    for (C3dGroup* group : groups) {
        (void)group->ComputeBooleanResult(host.TessellationSetting());
        auto* action = new (std::nothrow) CConvertToMeshAction(host.Database(), host.Document(), group);
        if (!action || !action->IsValid()) {
            delete action;
            continue;
        }
        C3dObject* made = MakeObjectsFromBooleanResult(group->BooleanResult(), host, *action);
        host.InvalidateViews();
        if (made) {
            group->SetLoading(true);
            (void)made->LinkToParent(group, true, false);
            C3dObject::SetAttributeFlag(C3dObject::kHidden, made, false);
            // The group now holds its converted object (as redo leaves it).
            C3dObject::SetAttributeFlag(C3dObject::kHidden, group, true);
            group->MarkDirty();
            group->SetLoading(false);
            group->SetMembersComplete(true);
        }
        if (!(group->Flags() & C3dObject::kSelected))
            (void)host.ObjectCreated(group);
        group->SetConverted(true);
        CConvertToMeshAction::HideConvertedObjectsOfMembers(group, true);
        C3dObject::SetStateFlags(C3dGroup::kShownConverted, group, true);
        // Posted even when nothing could be made: the members stay hidden and undo shows them.
        (void)host.PostAction(action);
    }
    return kNoErr;
}
