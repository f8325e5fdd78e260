#include "quarn/mateditors/MaterialComposer.h"

#include <random>

#include "quarn/material/Material.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/scene/3dObject.h"
#include "quarn/tree/3dTree.h"

CMaterialComposer::~CMaterialComposer()
{
    ReleaseSaved_();
    for (int32_t slot = 0; slot < kSlots; ++slot)
        SetSlotElementTexture(slot, nullptr);
}

void CMaterialComposer::SetSlotElementTexture(int32_t slot, CBaseTexture* texture)
{
    if (slot < 0 || slot >= kSlots || slots_[slot] == texture)
        return;
    if (texture)
        MaterialTextureOps().Reference(texture);
    CBaseTexture* old = slots_[slot];
    slots_[slot] = texture;
    if (old)
        MaterialTextureOps().Release(old);
}

uint32_t CMaterialComposer::Random32()
{
    static std::mt19937 generator{std::random_device{}()};
    return uint32_t(generator());
}

// ---- Materials shown live on the selection ------------------------------------------------------

namespace {

bool ComposerIsGroup(const C3dObject* o) { return o->TypeCode() == FourCC("grou"); }
bool ComposerIsCamera(const C3dObject* o) { return o->FamilyCode() == FourCC("camr"); }
// The tree a tree or tree instance stands for; null for other objects.
C3dTree* ComposerTreeOf(C3dObject* o)
{
    if (o->TypeCode() == FourCC("trin"))
        o = o->InstanceMaster();
    return o && o->TypeCode() == FourCC("tree") ? dynamic_cast<C3dTree*>(o) : nullptr;
}

void ComposerRelease(C3dAnimBase* material)
{
    if (material && material->Unreference())
        DisposeObject(material);
}

} // namespace

void CMaterialComposer::Keep_(C3dObject* object)
{
    if (!object || ComposerIsCamera(object))
        return;
    if (ComposerIsGroup(object)) {
        for (uint32_t i = 0; i < object->CountChildren(false); ++i)
            Keep_(object->GetChild(i));
        return;
    }
    C3dAnimBase* kept = nullptr;
    if (C3dTree* tree = ComposerTreeOf(object)) {
        kept = treePart == 1 ? tree->LeafMaterial() : tree->Material();
        if (kept)
            kept->Reference();
        if (treePart == 0)
            tree->SetMaterial(material_);
        else if (treePart == 1)
            (void)tree->SetMeshMaterial(material_);
    } else {
        kept = object->Material();
        if (kept)
            kept->Reference();
        object->SetMaterial(material_);
    }
    saved_.push_back(kept);
}

void CMaterialComposer::ApplyToSelection()
{
    ReleaseSaved_();
    std::vector<C3dObject*> selection;
    SelectionObjects(selection);
    for (C3dObject* object : selection)
        Keep_(object);
}

void CMaterialComposer::Restore_(C3dObject* object)
{
    if (!object || ComposerIsCamera(object))
        return;
    if (ComposerIsGroup(object)) {
        for (uint32_t i = object->CountChildren(false); i-- > 0;)
            Restore_(object->GetChild(i));
        return;
    }
    if (saved_.empty())
        return;
    C3dAnimBase* kept = saved_.back();
    if (C3dTree* tree = ComposerTreeOf(object)) {
        if (treePart == 0)
            tree->SetMaterial(kept);
        else if (treePart == 1)
            (void)tree->SetMeshMaterial(kept);
    } else {
        object->SetMaterial(kept);
    }
    saved_.pop_back();
    ComposerRelease(kept);
}

bool CMaterialComposer::RestoreSavedMaterials(C3dObject* object)
{
    if (saved_.empty())
        return false;
    if (object) {
        for (uint32_t i = object->CountChildren(false); i-- > 0;)
            Restore_(object->GetChild(i));
        return true;
    }
    std::vector<C3dObject*> selection;
    SelectionObjects(selection);
    for (size_t i = selection.size(); i-- > 0;)
        Restore_(selection[i]);
    ReleaseSaved_();
    return true;
}

void CMaterialComposer::ReleaseSaved_()
{
    for (C3dAnimBase* material : saved_)
        ComposerRelease(material);
    saved_.clear();
}
