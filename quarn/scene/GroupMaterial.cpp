/*
 * Walks the group's children by index, sets the material on each one that exists and is not
 * hidden, and calls itself for a child whose type code is 'grou'.
 */
#include "quarn/scene/GroupMaterial.h"

#include "fulcrum/core/FcTypes.h"
#include "quarn/scene/3dObject.h"

int32_t ApplyMaterialToGroupMembers(C3dObject* group, C3dAnimBase* material)
{
    if (!group)
        return 0;
    const uint32_t n = group->CountChildren(false);
    for (uint32_t i = 0; i < n; ++i) {
        C3dObject* child = group->GetChild(i);
        if (!child || C3dObject::TestAttributeFlag(child, C3dObject::kHidden))
            continue;
        child->SetMaterial(material);
        if (child->TypeCode() == FourCC("grou"))
            ApplyMaterialToGroupMembers(child, material);
    }
    return 0;
}
