/*
 * Applies flag changes, flag tests, change notices and timeline deletion to an object together
 * with its descendants or its ancestors. Two templates do most of the walking: one visits a whole
 * subtree, the other stops at the first object that passes a test. Each public function accepts a
 * null object and then does nothing, or answers false or 0.
 */
#include "quarn/scene/3dObject.h"

namespace {

// The object comes before its children. The child count is read once per object, so visit must not
// add or remove children.
template <class Visit> void VisitTreeFromLast(C3dObject* o, Visit visit)
{
    visit(o);
    for (uint32_t i = o->CountChildren(false); i-- > 0;)
        if (C3dObject* child = o->GetChild(i))
            VisitTreeFromLast(child, visit);
}

template <class Test> bool AnyInTree(const C3dObject* o, bool downwards, Test test)
{
    if (test(o))
        return true;
    if (!downwards) {
        for (const C3dObject* up = o->Parent(); up; up = up->Parent())
            if (test(up))
                return true;
        return false;
    }
    for (uint32_t i = o->CountChildren(false); i-- > 0;)
        if (const C3dObject* child = o->GetChild(i); child && AnyInTree(child, true, test))
            return true;
    return false;
}

} // namespace

void C3dObject::SetObjectFlagsInTree(C3dObject* o, uint32_t bits, bool on, bool downwards)
{
    if (!o)
        return;
    if (downwards) {
        VisitTreeFromLast(o, [&](C3dObject* x) { SetObjectFlags(bits, x, on); });
        return;
    }
    for (C3dObject* x = o; x; x = x->Parent())
        SetObjectFlags(bits, x, on);
}

// One shared bit is enough: bits 0x6 match an object that has just 0x2, and bits 0 match nothing.
bool C3dObject::TestFlagsInTree(const C3dObject* o, uint32_t bits, bool downwards)
{
    return o && AnyInTree(o, downwards, [bits](const C3dObject* x) { return (x->flags_ & bits) != 0; });
}

bool C3dObject::TestAttributeFlagsInTree(const C3dObject* o, uint32_t bits, bool downwards)
{
    return o && AnyInTree(o, downwards, [bits](const C3dObject* x) { return (x->attributeFlags_ & bits) != 0; });
}

void C3dObject::NotifyTreeChanged(C3dObject* o)
{
    if (!o)
        return;
    // An object without a companion gets no notice, but its children are still visited; each
    // notice draws its own serial.
    VisitTreeFromLast(o, [](C3dObject* x) {
        if (x->Companion())
            x->NotifyChanged(NextSerial(), 7);
    });
}

int32_t C3dObject::DeleteTimelinesInTree(C3dObject* o)
{
    if (!o)
        return 0;
    // An error does not stop the walk, and the first one is returned: if the object gives 0 and
    // its children 3 and 5, the result is 3.
    int32_t result = o->DeleteAllTimelines(true);
    // Children from the first to the last.
    for (uint32_t i = 0; i < o->CountChildren(false); ++i)
        if (C3dObject* child = o->GetChild(i))
            if (const int32_t err = DeleteTimelinesInTree(child); err && !result)
                result = err;
    return result;
}
