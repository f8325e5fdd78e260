#include "quarn/tree/PaintedCopies.h"

#include <cstdio>
#include <new>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/math/TransformComponents.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/scene/TreeParms.h"
#include "quarn/tree/3dTree.h"

namespace {

// A value in [0, 1) from 23 random bits of the framework's generator.
float PaintedCopyDraw()
{
    return CRandom::real_(CRandom::gs);
}

bool PaintedCopyInstances(uint32_t type)
{
    return type == FourCC("tmsh") || type == FourCC("tmin") || type == FourCC("tree") || type == FourCC("trin");
}

} // namespace

bool CollectPainterSources(SPainterSources& record, C3dObject* group, std::vector<SPainterEntry>& list)
{
    if (!group)
        return true;
    const uint32_t n = group->CountChildren(false);
    for (uint32_t i = 0; i < n; ++i) {
        C3dObject* child = group->GetChild(i);
        if (!child || child->Owner() != group->Owner())
            continue;
        if (child->TypeCode() == FourCC("grou")) {
            if (!CollectPainterSources(record, child, list))
                return false;
            continue;
        }
        try {
            SPainterSource source;
            source.object = child;
            child->WorldOrigin(source.origin);
            source.index = int32_t(record.table.size());
            record.table.push_back(source);
            SPainterEntry entry;
            entry.weight = 1.0f;
            entry.source = child;
            list.push_back(entry);
        } catch (const std::bad_alloc&) {
            return false;
        }
        ++record.sourceCount;
        ++record.entryCount;
    }
    return true;
}

int32_t ChoosePainterEntry(const std::vector<SPainterEntry>& entries, float u)
{
    float sum = 0.0f;
    for (size_t i = 0; i < entries.size(); ++i) {
        sum += entries[i].weight;
        if (u <= sum)
            return int32_t(i);
    }
    return -1;
}

C3dObject* CopyPainterEntryObject(bool instance, const SPainterEntry& entry, C3dBaseSys* database)
{
    C3dObject* source = entry.source;
    if (!source)
        return nullptr;
    C3dObject* copy = nullptr;
    if (instance && PaintedCopyInstances(source->TypeCode())) {
        copy = source->CreateInstance(database, true);
    } else {
        // An instance (a tree instance answers its master without the flag) is copied from its
        // master.
        C3dObject* master = source->InstanceMaster();
        C3dObject* original = master ? master : source;
        copy = original->Duplicate(database, true, true, true, false, false);
        auto* tree = dynamic_cast<C3dTree*>(copy);
        auto* sourceTree = dynamic_cast<C3dTree*>(original);
        if (tree && sourceTree && sourceTree->Parms()) {
            // The copy grows a tree of its own from the same parameters.
            C3dTreeParms parms;
            parms.Assign(*sourceTree->Parms());
            if (tree->Generate(&parms) != kNoErr || tree->RebuildGrid() != kNoErr ||
                tree->SetMeshMaterial(sourceTree->LeafMaterial()) != kNoErr) {
                DisposeObject(copy);
                return nullptr;
            }
        }
    }
    if (!copy)
        return nullptr;
    // Cut to the name's field: a long source name loses its end, never the prefix.
    char name[C3dBase::kNameSize];
    std::snprintf(name, sizeof name, "Copy of %s", source->Name() ? source->Name() : "");
    copy->SetName(name);
    return copy;
}

C3dObject* MakePaintedCopy(const std::vector<SPainterEntry>& entries, bool instance, C3dBaseSys* database,
                           std::vector<C3dObject*>& made)
{
    const int32_t chosen = ChoosePainterEntry(entries, PaintedCopyDraw());
    if (chosen < 0)
        return nullptr;
    const SPainterEntry& entry = entries[size_t(chosen)];
    C3dObject* copy = CopyPainterEntryObject(instance, entry, database);
    if (!copy)
        return nullptr;
    try {
        made.push_back(copy);
    } catch (const std::bad_alloc&) {
        DisposeObject(copy);
        return nullptr;
    }
    // A uniform scale between the entry's two values.
    const float v = PaintedCopyDraw();
    const double s = double((1.0f - v) * entry.scale2 + v * entry.scale1);
    STransformComponents scale;
    scale.Init();
    scale.Rotation = w3dCQuatL();
    scale.Scale = C3dVector(s, s, s);
    C34Matrix transform;
    BuildTransformMatrix(transform, scale);
    C3dObjectTransform& t = copy->GetTransform();
    t.validBits = 0;
    t.mainMatrix.PostMultiply(transform);
    C3dVector origin;
    copy->WorldOrigin(origin);
    copy->PlaceAtWorldPosition(C3dVector(origin.x * s, origin.y * s, origin.z * s), false, false);
    // A turn about the vertical between the entry's two angles.
    const float w = PaintedCopyDraw();
    const float angle = (1.0f - w) * entry.angle2 + w * entry.angle1;
    w3dCQuatL turn;
    turn.SetAxisAngle(C3dVector(0.0, 1.0, 0.0), angle);
    t.validBits = 0;
    RotateMatrixByQuaternion(t.mainMatrix, turn);
    return copy;
}
