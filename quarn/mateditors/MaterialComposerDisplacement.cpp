// The Material Composer's displacement: while the displacement channel is driven by a texture,
// the selected objects and the preview's object render through displaced triangle caches that
// carry a copy of the working material; a constant displacement takes the caches' mark away.

#include "quarn/mateditors/MaterialComposer.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/ComposerSettings.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/tree/3dTree.h"

namespace {

// The range the terrain's ray accelerators are rebuilt for after a displacement change.
constexpr double kDisplacementTerrainFloor = -0.00001;
constexpr double kDisplacementTerrainCeiling = 1.00001;

bool DisplacementChannelTextured(const C3dMaterial& material)
{
    for (CBaseTexture* texture : material.ChannelTextures(kMatDisplace))
        if (texture)
            return true;
    return false;
}

// An existing cache takes the amount and a copy of the material; false without a cache.
bool DisplacementUpdateCache(C3dObject& object, float amount, const C3dMaterial& material)
{
    STriangleCache* cache = object.TriangleCache();
    if (!cache)
        return false;
    cache->SetScale(amount);
    (void)cache->SetSource(&material, &object);
    return true;
}

// The object's cache, built when missing, takes the amount, a copy of the material and (Shift)
// the next subdivision level; the object then renders through it.
void DisplacementAttachCache(C3dObject& object, float amount, const C3dMaterial& material, bool stepLevel)
{
    if (!object.TriangleCache())
        object.BuildStaticGeometry(amount);
    STriangleCache* cache = object.TriangleCache();
    if (!cache)
        return;
    cache->SetScale(amount);
    (void)cache->SetSource(&material, &object);
    if (stepLevel)
        SetTriangleCacheMode(*cache, cache->mode + 1);
    C3dObject::SetStateFlags(C3dObject::kRendersThroughCache, &object, true);
}

// A terrain displaces through its own grid: it is marked changed and its ray accelerators are
// rebuilt over the held elevations.
void DisplacementRefreshTerrain(C3dHeightField& terrain)
{
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, &terrain, true);
    C3dHeightField::CMemHolder holder(true, &terrain);
    if (!holder.IsHeld())
        return;
    terrain.RefreshGridPointers();
    terrain.BuildRayAccelerators(1, kDisplacementTerrainFloor, kDisplacementTerrainCeiling);
}

// The tree's cache, built when missing, takes the amount and the working material with the
// tree's leaf object as source; the tree is marked displaced.
void DisplacementAttachTreeCache(C3dTree& tree, float amount, const C3dMaterial& material)
{
    if (!tree.TriangleCache())
        tree.BuildStaticGeometry(amount);
    STriangleCache* cache = tree.TriangleCache();
    if (!cache)
        return;
    cache->SetScale(amount);
    C3dObject* leaf = tree.LeafMeshObject();
    (void)cache->SetSource(&material, leaf ? static_cast<C3dObject*>(leaf) : &tree);
    C3dObject::SetStateFlags(C3dObject::kRendersThroughCache, &tree, true);
}

bool DisplacementIsGroupOfDisplaced(const C3dObject& object)
{
    return dynamic_cast<const C3dGroup*>(&object) && (object.AttributeFlags() & C3dGroup::kAnswersRayTests);
}

} // namespace

void ClearTreeDisplacement(C3dTree& tree)
{
    const bool marked = (tree.StateFlags() & C3dObject::kRendersThroughCache) != 0;
    if (!tree.TriangleCache() && !marked)
        return;
    tree.SetTriangleCache(nullptr);
    C3dObject::SetStateFlags(C3dObject::kRendersThroughCache, &tree, false);
    // The leaf object the leaves render through forgets its displacement too.
    if (C3dObject* leaf = tree.LeafMeshObject(); leaf && leaf->IsValid()) {
        C3dObject::SetStateFlags(C3dObject::kRendersThroughCache, leaf, false);
        leaf->SetTriangleCache(nullptr);
    }
}

int32_t CMaterialComposer::RefreshDisplacement(int32_t mode, bool keep)
{
    const std::vector<C3dObject*> selection = Selection_();
    C3dObject* shown = preview.Previewed();
    if (mode != 0) {
        if (!DisplacementChannelTextured(working_))
            return kNoErr;
        const float amount = working_.ValueChannel(kMatDisplace).constantA;
        const bool stepLevel = !keep && ShiftHeld();
        bool terrainChanged = false;
        for (C3dObject* object : selection) {
            if (DisplacementIsGroupOfDisplaced(*object)) {
                for (uint32_t i = 0; i < object->CountChildren(false); ++i) {
                    C3dObject* child = object->GetChild(i);
                    if (!child || dynamic_cast<C3dGroup*>(child))
                        continue;
                    if (keep)
                        DisplacementUpdateCache(*child, amount, working_);
                    else
                        DisplacementAttachCache(*child, amount, working_, stepLevel);
                }
            }
            if (auto* terrain = dynamic_cast<C3dHeightField*>(object)) {
                if (!terrainChanged && ApplyToSelection(false) != kNoErr)
                    continue;
                terrainChanged = true;
                DisplacementRefreshTerrain(*terrain);
                continue;
            }
            // A tree whose leaf material is edited displaces its leaves: its cache carries the
            // working material with the leaf object as the source. Its wood is not displaced.
            if (auto* tree = dynamic_cast<C3dTree*>(object)) {
                if (treeMaterialSelector == 1)
                    DisplacementAttachTreeCache(*tree, amount, working_);
                continue;
            }
            if (keep && DisplacementUpdateCache(*object, amount, working_))
                continue;
            DisplacementAttachCache(*object, amount, working_, stepLevel);
        }
        // The preview's object once per refresh, whatever the number of selected objects, so
        // that a Shift refresh steps its level once.
        if (shown) {
            if (auto* terrain = dynamic_cast<C3dHeightField*>(shown))
                DisplacementRefreshTerrain(*terrain);
            else if (!(keep && DisplacementUpdateCache(*shown, amount, working_)))
                DisplacementAttachCache(*shown, amount, working_, stepLevel);
        }
        preview.ApplyPreviewShape(selection.empty() ? nullptr : selection.front());
    } else {
        for (C3dObject* object : selection) {
            if (auto* tree = dynamic_cast<C3dTree*>(object); tree && treeMaterialSelector == 1)
                ClearTreeDisplacement(*tree);
            C3dObject::SetStateFlags(C3dObject::kRendersThroughCache, object, false);
            // The members a displaced group gave caches lose them too, or they would keep
            // rendering displaced after the displacement was turned off.
            if (DisplacementIsGroupOfDisplaced(*object))
                for (uint32_t i = 0; i < object->CountChildren(false); ++i)
                    if (C3dObject* child = object->GetChild(i); child && !dynamic_cast<C3dGroup*>(child))
                        C3dObject::SetStateFlags(C3dObject::kRendersThroughCache, child, false);
        }
        if (shown)
            C3dObject::SetStateFlags(C3dObject::kRendersThroughCache, shown, false);
    }
    RestartComposerPreview();
    return kNoErr;
}
