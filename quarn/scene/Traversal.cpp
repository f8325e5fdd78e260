/*
 * Walks object trees depth first, parent before children, while a visitor gathers something from
 * each object. WalkTable starts at the parentless objects, and VisitTree keeps one matrix per
 * level on the stack around Visit and its recursion. The two bounds visitors use the object's own
 * world matrix instead of the stack's top. Their results stay in their members and are not reset
 * by a walk, so a second walk adds to the first.
 */
#include "quarn/scene/Traversal.h"

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/math/BoxTransform.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"

CTraversal::CTraversal(CMatrixStack& stack, bool leavesOnly) : stack_(stack), leavesOnly_(leavesOnly ? 1 : 0)
{
    stack_.ResetToIdentity();
}

int32_t CTraversal::WalkTable(C3dBaseSpoolTable& table)
{
    if (!stack_.ResetToIdentity())
        return kErrOutOfMemory;
    for (uint32_t i = 0; i < table.Used(); ++i) {
        auto* object = dynamic_cast<C3dObject*>(*table[i]);
        if (!object || object->Parent())
            continue;
        if (int32_t err = VisitTree(object))
            return err;
    }
    return kNoErr;
}

int32_t CTraversal::VisitTree(C3dObject* object)
{
    const C34Matrix top = stack_.Top();
    if (!stack_.Push(&top))
        return kErrOutOfMemory;
    // The pushed copy still maps the parent's space to the root; putting the object's matrix in
    // front makes it map the object's space.
    stack_.Top().PreMultiply(object->GetTransform().GetCombinedMatrix());
    int32_t result = Visit(object);
    if (result == kNoErr && !leavesOnly_)
        for (uint32_t i = 0; i < object->CountChildren(false) && result == kNoErr; ++i)
            result = VisitTree(object->GetChild(i));
    // Popped after a failed visit too, so the next sibling starts from the parent's matrix.
    stack_.Pop();
    return result;
}

int32_t CWorldBoundsTraversal::Visit(C3dObject* object)
{
    SBoundingBox world;
    TransformBounds(object->LocalBounds(), world, object->GetWorldMatrix());
    if (hasBounds) {
        ExtendBoundsByBox(world, box);
    } else {
        box = world;
        hasBounds = 1;
    }
    return kNoErr;
}

int32_t CSelectedBoundsTraversal::Visit(C3dObject* object)
{
    if (!(object->Flags() & C3dObject::kSelected) || object->FamilyCode() == FourCC("camr"))
        return kNoErr;
    ++count;
    // The object's geometry in the reference object's space.
    auto relative = [this, object](SBoundingBox& into) {
        C34Matrix m;
        m.SetProduct(object->GetWorldMatrix(), reference->GetInverseWorldMatrix());
        object->ExtendBounds(into, m);
    };
    if (!hasBounds) {
        if (mode == kWorldAligned) {
            box = object->WorldBounds();
            toWorld = C34Matrix();
        } else if (mode == kFrameAligned) {
            box = object->FrameBounds();
            toWorld = object->FrameMatrix();
        } else if (mode == kRelative && reference) {
            relative(box);
            toWorld = reference->GetWorldMatrix();
        } else {
            return kNoErr;
        }
        hasBounds = 1;
        return kNoErr;
    }
    // From the second object on, the stored box is first taken to world space, which drops the
    // first object's frame orientation.
    if (mode == kWorldAligned || mode == kFrameAligned) {
        SBoundingBox world;
        TransformBounds(box, world, toWorld);
        ExtendBoundsByBox(object->WorldBounds(), world);
        box = world;
        toWorld = C34Matrix();
    } else if (mode == kRelative && reference) {
        SBoundingBox more{};
        relative(more);
        ExtendBoundsByBox(more, box);
    }
    return kNoErr;
}
