/*
 * Hands tracking, animation, material, flags and family from a replaced object to its replacement,
 * in the sequence ConvertObjectInto lays down. It leaves at the first step that reports an error,
 * except for naming, whose result is dropped. The two helpers settle the material: one picks the
 * types whose material is left alone, the other makes a copy, through gConversionServices when a
 * copier is set there.
 */
#include "quarn/scene/ObjectConversion.h"

#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dObject.h"

SConversionServices gConversionServices;

namespace {
constexpr uint32_t kConvertTransformChannels = 6;  // channels 0 to 6

bool ConvertKeepsOwnMaterial(const C3dObject* object)
{
    const uint32_t type = object->TypeCode();
    return type == FourCC("tree") || type == FourCC("trin");
}

C3dAnimBase* ConvertCopyOfMaterial(const C3dAnimBase* material)
{
    if (gConversionServices.copyMaterial)
        return gConversionServices.copyMaterial(material);
    C3dAnimBase* copy = C3dObject::sMaterialCreator ? C3dObject::sMaterialCreator() : nullptr;
    // A nonzero result from CopyValuesTo means failure: the copy is disposed of, and the null
    // answer becomes kErrOutOfMemory in ConvertObjectInto. A null material skips the copying and
    // yields a plain default one.
    if (copy && material && material->CopyValuesTo(copy)) {
        DisposeObject(copy);
        return nullptr;
    }
    return copy;
}
} // namespace

int32_t ConvertObjectInto(C3dObject* oldObject, C3dObject* newObject)
{
    if (!oldObject || !newObject)
        return kErrInvalidParameter;
    if (int32_t err = oldObject->PassTrackTargetTo(newObject))
        return err;
    // The trackers table shrinks as each tracker is re-aimed: walk a copy.
    std::vector<C3dObject*> trackers;
    for (uint32_t i = 0; i < oldObject->TrackerCount(); ++i)
        trackers.push_back(oldObject->GetTracker(i));
    for (C3dObject* tracker : trackers)
        tracker->SetTrackTarget(newObject);

    const int32_t copied = ObjectsHaveSameKind(oldObject, newObject)
                               ? oldObject->CopyTimelinesTo(newObject)
                               : oldObject->CopyChannelTimelines(newObject, 0, kConvertTransformChannels);
    if (copied)
        return copied;
    newObject->BindTimelines();

    if (gConversionServices.nameByType)
        (void)gConversionServices.nameByType(newObject);

    const uint32_t light = FourCC("lght");
    // This looks at the new object's own kStone attribute, since the old object's attribute flags
    // are copied over only further down. Moving that copy up would change which branch is taken.
    const bool stoneMesh = newObject->TypeCode() == FourCC("tmsh") &&
                           C3dObject::TestAttributeFlag(newObject, C3dObject::kStone);
    if (stoneMesh) {
        newObject->SetMaterial(oldObject->Material());
    } else if ((oldObject->FamilyCode() == light) != (newObject->FamilyCode() == light)) {
        // A light's material and a body's do not mean the same: the new object gets a copy.
        C3dAnimBase* copy = ConvertCopyOfMaterial(oldObject->Material());
        if (!copy)
            return kErrOutOfMemory;
        if (!ConvertKeepsOwnMaterial(newObject))
            newObject->SetMaterial(copy);
        else
            DisposeObject(copy);
    } else if (!ConvertKeepsOwnMaterial(newObject)) {
        newObject->SetMaterial(oldObject->Material());
    }

    // Clearing every bit first makes the result an exact copy: new flags 0x5 and old flags 0x2 end
    // as 0x2, where setting alone would leave 0x7.
    C3dObject::SetObjectFlags(0xFFFFFFFF, newObject, false);
    C3dObject::SetObjectFlags(oldObject->Flags(), newObject, true);
    C3dObject::SetAttributeFlag(0xFFFFFFFF, newObject, false);
    C3dObject::SetAttributeFlag(oldObject->AttributeFlags(), newObject, true);
    newObject->SetFamily(oldObject->GetFamily());
    return kNoErr;
}
