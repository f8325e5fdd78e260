/*
 * Keeps the object tree and each object's placement. FrameMatrix multiplies an object's main
 * matrix by its parent's frame, adjusts the result for the link limits and caches it under
 * validBits; SetFrameMatrix solves the same rule backwards, and relinking, aiming and sizing rest
 * on it. Code that changes a placement has to clear validBits, also those of descendants whose
 * frames move, and then call NotifyChanged. Interface work is passed to a companion object, with a
 * neutral answer when there is none. Duplicate and CreateInstance build further objects from an
 * existing one and dispose of them if a step fails.
 */
#include "quarn/scene/3dObject.h"
#include "quarn/anim/LocationEval.h"
#include "quarn/scene/WorldKeys.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/PathGeometry.h"

uint32_t C3dObject::sSerialCounter = 1;

namespace {
C3dObjectUI* NewPlainCompanion()
{
    return NewOrNull_<C3dObjectUI>();
}

// Indexed by channel number, so the order has to match the cases in CreateChannelTimeline: entry 3
// is "Obj_eOrient", and channel 3 is the rotation timeline.
const char* const kObject3dChannelNames[C3dObject::kChannelCount] = {
    "Obj_eUnused", "Obj_ePathT", "Obj_ePosition", "Obj_eOrient", "Obj_eScale", "Obj_eShear", "Obj_eOrigin"};

// The parent's frame without what the link limits keep from the child, built into a matrix.
C34Matrix FilteredParentFrame(C3dObject& parent, uint32_t flags, bool sanitize)
{
    // This is a copy, so the resets below do not reach the parent's own parts.
    STransformComponents p = parent.GetTransform().GetFrameComponents();
    if (flags & C3dObject::kLinkNoRotation)
        p.Rotation = w3dCQuatL();
    // Withholding scale withholds shear as well; kLinkNoShear alone drops the shear and keeps the
    // scale.
    if (flags & C3dObject::kLinkNoScale) {
        p.Scale.Set(1.0, 1.0, 1.0);
        p.ShearYX = p.ShearZX = p.ShearZY = 0.0;
    }
    if (flags & C3dObject::kLinkNoShear)
        p.ShearYX = p.ShearZX = p.ShearZY = 0.0;
    // The rotation is tested by the sum of its four parts, since one NaN or infinity makes the sum
    // non-finite, and it is then dropped whole. Scale and shear are mended value by value.
    if (sanitize) {
        // A flat parent frame decomposes into non-finite parts; they would make the child's
        // frame singular too.
        if (!std::isfinite(p.Rotation.x + p.Rotation.y + p.Rotation.z + p.Rotation.w))
            p.Rotation = w3dCQuatL();
        for (double* v : {&p.Scale.x, &p.Scale.y, &p.Scale.z})
            if (!std::isfinite(*v))
                *v = 0.0;
        for (double* v : {&p.ShearYX, &p.ShearZX, &p.ShearZY})
            if (!std::isfinite(*v))
                *v = 0.0;
        SanitizeComponents(p, 1e-6, 10000.0);
    }
    C34Matrix out;
    return BuildTransformMatrix(out, p);
}

// Points are row vectors: the translation is the fourth row, and in a product the left matrix
// applies first.
void SetTranslation(C34Matrix& m, const C3dVector& v)
{
    m.m[3][0] = v.x;
    m.m[3][1] = v.y;
    m.m[3][2] = v.z;
}

C3dVector Translation(const C34Matrix& m)
{
    return C3dVector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// The array reference accepts just a four-letter code with its terminator; a null object is of no
// type.
bool IsType(const C3dObject* o, const char (&code)[5])
{
    return o && o->TypeCode() == FourCC(code);
}

// The field must have room for kTextSize bytes. Longer text is cut to kTextSize - 1 characters,
// null gives an empty string, and memmove allows text to lie inside the field itself. The result
// counts the terminator: "abc" gives 4.
uint32_t CopyText(char* field, const char* text)
{
    const size_t n = text ? strnlen(text, C3dObject::kTextSize - 1) : 0;
    if (n)
        std::memmove(field, text, n);
    field[n] = 0;
    return uint32_t(n + 1);
}
} // namespace

C3dObjectUICreator C3dObject::sDefaultCompanionCreator = NewPlainCompanion;
C3dObject::CMaterialCreator C3dObject::sMaterialCreator = nullptr;

C3dObject::C3dObject(C3dObjectUICreator companionCreator)
    : transform_(this), serial_(NextSerial()), companionCreator_(companionCreator)
{
    companion_ = CreateCompanion();
    companionAttached_ = companion_ && companion_->Attach(this);
    // Without an attached companion the object keeps neither the initial flags nor a reset
    // transform.
    if (!companionAttached_)
        return;
    flags_ = kInitialFlags;
    transform_.Reset();
}

C3dObject::~C3dObject()
{
    // The object's ties are cut while its members are still usable: cache, load link, material,
    // parent, children, tracking. The companion goes last because calls made on this object during
    // the unlinking can still be forwarded to it.
    SetTriangleCache(nullptr);
    DropLoadLink();
    SetMaterial(nullptr);
    if (parent_)
        parent_->RemoveChild(this, true);
    UnlinkChildren(true);
    if (trackTarget_)
        SetTrackTarget(nullptr);
    if (trackers_) {
        // Each tracker's pointer back to this object is cleared before the table goes, so none is
        // left pointing at a destroyed target.
        for (uint32_t i = 0; i < trackers_->Used(); ++i)
            (*(*trackers_)[i])->trackTarget_ = nullptr;
        delete trackers_;
        trackers_ = nullptr;
    }
    if (companion_) {
        companion_->Detach();
        delete companion_;
        companion_ = nullptr;
    }
}

void C3dObject::DropLoadLink()
{
    delete loadLink_;
    loadLink_ = nullptr;
    C3dAnimBase::DropLoadLink();
}

void C3dObject::SetLoadLink(C3dObjectLink* link)
{
    // Setting the link that is already held must not delete it, hence the comparison.
    if (link != loadLink_)
        DropLoadLink();
    loadLink_ = link;
}

C3dObjectUI* C3dObject::CreateCompanion()
{
    C3dObjectUICreator creator = companionCreator_ ? companionCreator_ : sDefaultCompanionCreator;
    return creator ? creator() : nullptr;
}

int32_t C3dObject::CopyValuesTo(C3dBase* other) const
{
    auto* target = dynamic_cast<C3dObject*>(other);
    if (!target)
        return kErrUnexpectedType;
    target->SetName(Name());
    CopyTransformBlock(target->transform_, transform_);
    target->flags_ = flags_;
    target->attributeFlags_ = attributeFlags_;
    target->stateFlags_ = stateFlags_;
    target->family_ = family_;
    target->familyAux_ = familyAux_;
    // The boxes travel together with flags_, whose stale bits describe them, so the target
    // recomputes exactly what the source would have had to.
    target->worldBounds_ = worldBounds_;
    target->frameBounds_ = frameBounds_;
    // Values are copied between two separate materials; a shared one would be copied onto itself.
    // The material pointer, children, track target and timelines are not copied here.
    if (material_ && target->material_ && material_ != target->material_)
        return material_->CopyValuesTo(target->material_);
    return kNoErr;
}

int32_t C3dObject::CreateChannelTimeline(uint32_t channel)
{
    if (int32_t err = C3dAnimBase::CreateChannelTimeline(channel))
        return err;
    w3dCTimelineList& list = Timelines();
    STransformComponents& main = transform_.mainComponents;
    switch (channel) {
    case 1:
        // Channels 1 and 2 exclude each other: an object with kFollowPath is placed by its path
        // parameter, any other by its position. Asking for the one that does not apply makes no
        // timeline and is no error.
        return (flags_ & kFollowPath) ? list.AddFloatTimeline(1, &pathParameter_, SharedLerpEval<float>()) : kNoErr;
    case 2:
        return (flags_ & kFollowPath) ? kNoErr : list.AddLocationTimeline(2, &main.Position);
    case 3:
        return list.AddQuaternionTimeline(3, &main.Rotation, SharedSlerpEval());
    case 4:
        return list.AddVectorLTimeline(4, &main.Scale, SharedLerpEval<C3dVector>());
    case 5:
        // The shear parts are three separate doubles, so the vector timeline works on
        // shearChannel_, and the two Sync functions carry the values across.
        return list.AddVectorLTimeline(5, &shearChannel_, SharedLerpEval<C3dVector>());
    case 6:
        return list.AddLocationTimeline(6, &transform_.originComponents.Position);
    default:
        return kNoErr;
    }
}

void C3dObject::BindTimelines()
{
    // Points the timelines at this object's own values, as Duplicate needs after copying them.
    // Channels and targets must agree with CreateChannelTimeline. A channel without a timeline, or
    // with one of another type, fails the cast and is skipped.
    w3dCTimelineList& list = Timelines();
    STransformComponents& main = transform_.mainComponents;
    if (auto* t = dynamic_cast<w3dCFloatTimeline*>(list.Timeline(1)))
        t->BindValue(&pathParameter_);
    if (auto* t = dynamic_cast<w3dLocationTimeline*>(list.Timeline(2)))
        t->BindValue(&main.Position);
    if (auto* t = dynamic_cast<w3dCQuaternionTimeline*>(list.Timeline(3)))
        t->BindValue(&main.Rotation);
    if (auto* t = dynamic_cast<w3dCVectorLTimeline*>(list.Timeline(4)))
        t->BindValue(&main.Scale);
    if (auto* t = dynamic_cast<w3dCVectorLTimeline*>(list.Timeline(5)))
        t->BindValue(&shearChannel_);
    if (auto* t = dynamic_cast<w3dLocationTimeline*>(list.Timeline(6)))
        t->BindValue(&transform_.originComponents.Position);
}

const char* C3dObject::ChannelResourceType(uint32_t channel)
{
    // The index is not checked: channel must be below kChannelCount.
    return kObject3dChannelNames[channel];
}

// The order is x for YX, y for ZX and z for ZY, and SyncShearFromChannel_ relies on the same one.
void C3dObject::SyncShearToChannel_()
{
    const STransformComponents& c = transform_.mainComponents;
    shearChannel_.Set(c.ShearYX, c.ShearZX, c.ShearZY);
}

void C3dObject::SyncShearFromChannel_()
{
    STransformComponents& c = transform_.mainComponents;
    c.ShearYX = shearChannel_.x;
    c.ShearZX = shearChannel_.y;
    c.ShearZY = shearChannel_.z;
}

int32_t C3dObject::ShowHandles()
{
    return companion_ ? companion_->ShowHandles() : kNoErr;
}

int32_t C3dObject::HideHandles()
{
    return companion_ ? companion_->HideHandles() : kNoErr;
}

bool C3dObject::DrawTrajectory2D(C3dDraw& view, bool drawHandles)
{
    // With no companion the trajectory drawings answer true, as if they had finished, whereas
    // IsSelectedInGroup answers false.
    return !companion_ || companion_->DrawTrajectory2D(view, drawHandles);
}

int32_t C3dObject::DrawOrigin(C3dDraw& view)
{
    return companion_ ? companion_->DrawOrigin(view) : kNoErr;
}

int32_t C3dObject::NotifyChanged(uint32_t serial, uint32_t what)
{
    return companion_ ? companion_->NotifyChanged(serial, what) : kNoErr;
}

int32_t C3dObject::NotifyParent()
{
    return companion_ ? companion_->NotifyParent() : kNoErr;
}

C3dObject* C3dObject::ReleaseTrackers()
{
    return companion_ ? companion_->ReleaseTrackers() : this;
}

bool C3dObject::IsSelectedInGroup() const
{
    return companion_ && companion_->IsSelectedInGroup();
}

int32_t C3dObject::AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force)
{
    return companion_ ? companion_->AutoRecordKeys(t, changed, redraw, force) : kNoErr;
}

uint32_t C3dObject::FamilyEntry() const
{
    return companion_ ? companion_->FamilyEntry() : 0;
}

bool C3dObject::DrawTrajectoryKeys(CPixelCanvas& canvas)
{
    return !companion_ || companion_->DrawTrajectoryKeys(canvas);
}

bool C3dObject::DrawTrajectory(C3dDraw& view, bool drawHandles)
{
    return !companion_ || companion_->DrawTrajectory(view, drawHandles);
}

void C3dObject::UpdatePreviewAttributes()
{
    CGarnetObject* preview = previewObject_.Get();
    if (!preview)
        return;
    // When several roles are set, negative wins over intersecting and intersecting over positive,
    // so an object flagged both negative and positive is shown as negative.
    const eBooleanAttributes mode = (attributeFlags_ & kNegativeRole)       ? kGarnetBooleanNegative
                                    : (attributeFlags_ & kIntersectingRole) ? kGarnetBooleanIntersecting
                                    : (attributeFlags_ & kPositiveRole)     ? kGarnetBooleanPositive
                                                                            : kGarnetBooleanNone;
    preview->SetBooleanAttribute(mode);
    preview->UpdateGeometryAttribute();
}

void C3dObject::UpdatePreviewMaterial()
{
    UpdatePreviewAttributes();
    // Every object of the material takes its kernel material, also one that another object of
    // the material refreshed first.
    CGarnetMaterial* kernel = material_ ? material_->RefreshPreviewKernelMaterial(*this) : nullptr;
    if (CGarnetObject* preview = previewObject_.Get())
        preview->SetGarnetMaterial(kernel);
}

void C3dObject::SetupPreviewLight(CGarnetLight&) {}

bool C3dObject::IsLocked(bool inGroup) const
{
    // A child asks its parent with inGroup true, and then the parent's lock bit counts only if the
    // parent is a group. A locked parent of another type is passed over and the question goes on
    // upward.
    if ((inGroup && !IsType(this, "grou")) || !(flags_ & kLockBit))
        return parent_ ? parent_->IsLocked(true) : false;
    return true;
}

int32_t C3dObject::AimAtTarget()
{
    if (trackTarget_) {
        C3dVector p;
        AimAxisAt(trackTarget_->GetWorldPosition(p), false);
    }
    return kNoErr;
}

int32_t C3dObject::ReleaseChildList(bool dropTable)
{
    int32_t result = kNoErr;
    // Each unlink may drop the emptied table.
    while (children_ && children_->Used()) {
        // Taking the last child each time leaves the places of the others alone. Relinking to null
        // keeps the child's world placement and keyed motion.
        C3dObject* child = *(*children_)[children_->Used() - 1];
        if (int32_t err = child->LinkToParent(nullptr, true, false)) {
            // A child that cannot be relinked is taken out directly, so the loop still gets
            // shorter; the last error is what the caller sees.
            result = err;
            RemoveChild(child, false);
        }
    }
    if (dropTable && children_) {
        delete children_;
        children_ = nullptr;
    }
    return result;
}

void C3dObject::MarkDirty()
{
    // This marks bounds only. Cached matrices depend on validBits and stay in force.
    flags_ |= kFrameBoundsStale | kWorldBoundsStale;
    for (uint32_t i = 0; i < CountChildren(false); ++i)
        GetChild(i)->MarkDirty();
}

void C3dObject::SetObjectFlags(uint32_t bits, C3dObject* o, bool on)
{
    o->flags_ = on ? (o->flags_ | bits) : (o->flags_ & ~bits);
}

void C3dObject::SetAnimationFlags(C3dObject* o, bool on, uint32_t bits)
{
    if (!o)
        return;
    o->SetAnimFlagBits(bits, on);
    // Closing the channels or the children also deselects the object's keys; switching either bit
    // on leaves the selection alone.
    if (!on && (bits & (kAnimChannelsOpen | kAnimChildrenOpen)) && o->Timelines().Count())
        o->Timelines().SelectAllKeys(false);
}

void C3dObject::SetAttributeFlag(uint32_t bits, C3dObject* o, bool on)
{
    o->attributeFlags_ = on ? (o->attributeFlags_ | bits) : (o->attributeFlags_ & ~bits);
}

void C3dObject::SetStateFlags(uint32_t bits, C3dObject* o, bool on)
{
    o->stateFlags_ = on ? (o->stateFlags_ | bits) : (o->stateFlags_ & ~bits);
}

void C3dObject::SetTriangleCache(STriangleCache* cache)
{
    // The atomic exchange hands the old pointer to one caller only, so two threads cannot both
    // delete it. A shared cache belongs to another object and is dropped without being deleted.
    STriangleCache* old = triangleCache_.exchange(cache, std::memory_order_acq_rel);
    if (old != cache && !triangleCacheShared_)
        STriangleCache::Delete(old);
    triangleCacheShared_ = false;
}

STriangleCache* C3dObject::ReleaseTriangleCache()
{
    // A shared cache is not this object's to give away, so it stays in place and the caller gets
    // null. Otherwise the caller becomes the owner.
    if (triangleCacheShared_)
        return nullptr;
    return triangleCache_.exchange(nullptr, std::memory_order_acq_rel);
}

void C3dObject::ShareTriangleCache(STriangleCache* cache)
{
    // The object's own cache is dropped first. Whoever owns the shared one must keep it alive for
    // as long as it is set here.
    C3dObject::SetTriangleCache(nullptr);
    triangleCache_.store(cache, std::memory_order_release);
    triangleCacheShared_ = cache != nullptr;
}

void C3dObject::SetMaterial(C3dAnimBase* material)
{
    if (material == material_)
        return;
    // The new material is referenced before the old one is released, so this object's hold is in
    // place should disposing of the old one reach it.
    if (material)
        material->Reference();
    C3dAnimBase* old = material_;
    material_ = material;
    if (old && old->Unreference())
        DisposeObject(old);
}

const C34Matrix& C3dObject::FrameMatrix()
{
    C3dObjectTransform& tb = transform_;
    // A set bit is taken at its word, without asking whether the main matrix or the parent has
    // changed since. Whoever changes either must clear validBits here, or the old frame keeps
    // coming back.
    if (tb.validBits & C3dObjectTransform::kFrameValid)
        return tb.frameMatrix;
    // Filling the cache writes to the object, which must not happen while render threads are
    // reading it.
    assert(!C3dObjectTransform::sRenderRunning && "object caches are filled before a render starts");
    C34Matrix& f = tb.frameMatrix;
    const C34Matrix& m = tb.mainMatrix;
    if (!parent_) {
        f = m;
    } else if (!(flags_ & kLinkLimits)) {
        f.SetProduct(m, parent_->FrameMatrix());
    } else {
        // The filtered parent decides rotation, scale and shear; the translation is settled
        // separately below.
        const C34Matrix pf = FilteredParentFrame(*parent_, flags_, true);
        f.SetProduct(m, pf);
        const bool parentIsPath = IsType(parent_, "path");
        bool done = false;
        // With the parent at (10, 0, 0), turned by 90 degrees, and a local position of (1, 0, 0),
        // kLinkNoPosition puts the child at (1, 0, 0) and kLinkOffsetOnly at (11, 0, 0), as the
        // parent's turn is left out. With neither rotation nor scale withheld, the product's own
        // translation already holds.
        if (!parentIsPath) {
            if (flags_ & kLinkNoPosition) {
                SetTranslation(f, Translation(m));
                done = true;
            } else if (flags_ & kLinkOffsetOnly) {
                C3dVector t;
                SetTranslation(f, C3dVector::Add(Translation(m), Translation(parent_->FrameMatrix()), t));
                done = true;
            } else if (!(flags_ & (kLinkNoScale | kLinkNoRotation))) {
                done = true;
            }
        }
        // When rotation or scale is withheld, or the parent is a path, the position still passes
        // through the parent's whole frame: the child is carried around with the parent even
        // though it does not turn with it.
        if (!done) {
            C3dVector t;
            SetTranslation(f, parent_->FrameMatrix().TransformPoint(Translation(m), t));
        }
    }
    tb.validBits |= C3dObjectTransform::kFrameValid;
    return f;
}

const C34Matrix& C3dObject::InverseFrameMatrix()
{
    C3dObjectTransform& tb = transform_;
    if (!(tb.validBits & C3dObjectTransform::kInverseFrameValid)) {
        assert(!C3dObjectTransform::sRenderRunning && "object caches are filled before a render starts");
        // The inverse has a bit of its own, but setting validBits to 0 drops frame and inverse
        // together.
        tb.inverseFrameMatrix = FrameMatrix().Inverse();
        tb.validBits |= C3dObjectTransform::kInverseFrameValid;
    }
    return tb.inverseFrameMatrix;
}

C3dVector& C3dObject::WorldOrigin(C3dVector& out)
{
    // This is the frame's translation. GetWorldPosition reads the world matrix instead, and the
    // two differ once the origin has been moved away from the frame.
    out = Translation(FrameMatrix());
    return out;
}

C3dVector& C3dObject::GetWorldPosition(C3dVector& out)
{
    out = Translation(GetWorldMatrix());
    return out;
}

C3dVector& C3dObject::ParentToWorld(C3dVector& out, const C3dVector& p)
{
    if (!parent_ || (flags_ & kLinkNoPosition)) {
        out = p;
    } else if (flags_ & kLinkOffsetOnly) {
        C3dVector::Add(p, Translation(parent_->FrameMatrix()), out);
    } else {
        parent_->FrameMatrix().TransformPoint(p, out);
    }
    return out;
}

C3dVector& C3dObject::WorldToParent(C3dVector& out, const C3dVector& p)
{
    // Undoes ParentToWorld by the same tests in the same order, so the two have to change
    // together.
    if (!parent_ || (flags_ & kLinkNoPosition)) {
        out = p;
    } else if (flags_ & kLinkOffsetOnly) {
        C3dVector::Subtract(p, Translation(parent_->FrameMatrix()), out);
    } else {
        parent_->InverseFrameMatrix().TransformPoint(p, out);
    }
    return out;
}

void C3dObject::GetPreviewMatrix(float out[16])
{
    const C34Matrix& w = GetWorldMatrix();
    // Fills sixteen floats row by row: three axis rows ending in 0, then the translation in
    // elements 12 to 14 and a 1 in element 15.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            out[r * 4 + c] = float(w.m[r][c]);
        out[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
    }
}

C34Matrix& C3dObject::RebuildTransformMatrix()
{
    return transform_.MainPartsToMatrix();
}

bool C3dObject::FollowsPath() const
{
    // The flag alone is not enough: the parent must also be path geometry, and a missing parent
    // fails the cast.
    return (flags_ & kFollowPath) && dynamic_cast<const C3dPathGeometry*>(parent_) != nullptr;
}

bool C3dObject::HasSelectedAncestor(const C3dObject* object)
{
    // The walk starts at the parent, so the object's own selection does not count.
    for (const C3dObject* o = object ? object->parent_ : nullptr; o; o = o->parent_)
        if (o->flags_ & kSelected)
            return true;
    return false;
}

namespace {

C3dVector ObjectWorldRow(C3dObject* object, int row)
{
    const C34Matrix& w = object->GetWorldMatrix();
    // The row is returned as it stands, so its length carries the scale; ObjectFrameAxis below
    // gives unit length instead.
    return C3dVector(w.m[row][0], w.m[row][1], w.m[row][2]);
}

} // namespace

int32_t C3dObject::MoveBy(const C3dVector& offset, C3dObject* object, bool direct)
{
    if (!object)
        return kNoErr;
    C3dVector at;
    object->GetWorldPosition(at);
    // The direct argument becomes SetPosition's originMode: when true, the origin moves and the
    // frame stays.
    return object->SetPosition(C3dVector(at.x + offset.x, at.y + offset.y, at.z + offset.z), direct);
}

C3dVector C3dObject::WorldXAxis(C3dObject* object) { return ObjectWorldRow(object, 0); }
C3dVector C3dObject::WorldYAxis(C3dObject* object) { return ObjectWorldRow(object, 1); }
C3dVector C3dObject::WorldZAxis(C3dObject* object) { return ObjectWorldRow(object, 2); }

bool ObjectsHaveSameKind(const C3dObject* a, const C3dObject* b)
{
    // An instance answers with its master's codes and so counts as the same kind as its master. A
    // null on either side gives false.
    return a && b && a->FamilyCode() == b->FamilyCode() && a->TypeCode() == b->TypeCode();
}

void SetAttributeFlagTree(C3dObject* object, uint32_t flag, bool on, bool down)
{
    if (!object)
        return;
    C3dObject::SetAttributeFlag(flag, object, on);
    // Going up, the flag is set on the object and its ancestors, siblings untouched; going down,
    // on the object and its whole subtree.
    if (!down) {
        for (C3dObject* up = object->Parent(); up; up = up->Parent())
            C3dObject::SetAttributeFlag(flag, up, on);
        return;
    }
    for (uint32_t c = object->CountChildren(false); c > 0; --c)
        SetAttributeFlagTree(object->GetChild(c - 1), flag, on, true);
}

namespace {

C3dVector& ObjectFrameAxis(C3dObject* object, int row, C3dVector& out)
{
    const C34Matrix& f = object->FrameMatrix();
    out.Set(f.m[row][0], f.m[row][1], f.m[row][2]);
    out.Normalize();
    return out;
}

} // namespace

C3dVector& C3dObject::FrameXAxis(C3dObject* object, C3dVector& out) { return ObjectFrameAxis(object, 0, out); }
C3dVector& C3dObject::FrameYAxis(C3dObject* object, C3dVector& out) { return ObjectFrameAxis(object, 1, out); }
C3dVector& C3dObject::FrameZAxis(C3dObject* object, C3dVector& out) { return ObjectFrameAxis(object, 2, out); }

void C3dObject::SetFrameMatrix(const C34Matrix& g, const double* angles)
{
    // Finds the main matrix that makes FrameMatrix return g: from frame = main x parent follows
    // main = g x inverse parent. Under link limits the translation is solved apart, by the rule
    // that applies there. Notifying is left to the caller.
    C3dObjectTransform& tb = transform_;
    tb.validBits = 0;
    C34Matrix& m = tb.mainMatrix;
    if (FollowsPath()) {
        const auto* path = dynamic_cast<const C3dPathGeometry*>(parent_);
        C3dVector l;
        // On a path the position comes from the path, not from g. A nonzero answer from PositionAt
        // falls back on the present translation, which has to be read before the product below
        // overwrites m.
        if (path->PositionAt(pathParameter_, l))
            l = Translation(m);
        const C34Matrix pf = FilteredParentFrame(*parent_, flags_, false);
        m.SetProduct(g, pf.Inverse());
        SetTranslation(m, l);
        tb.MainMatrixToParts();
        // With kOrientAlongPath the path's rotation replaces the one from g, and the matrix is
        // rebuilt from the parts. Scale and shear still come from g.
        if (flags_ & kOrientAlongPath) {
            w3dCQuatL q;
            if (!path->OrientationAt(pathParameter_, q))
                tb.mainComponents.Rotation = q;
            RebuildTransformMatrix();
        }
    } else if (parent_ && (flags_ & kLinkLimits)) {
        const C34Matrix pf = FilteredParentFrame(*parent_, flags_, false);
        m.SetProduct(g, pf.Inverse());
        // Each branch reverses one translation rule of FrameMatrix: take it as it is, subtract the
        // parent's offset, or go back through the parent's full inverse frame.
        if (flags_ & kLinkNoPosition) {
            SetTranslation(m, Translation(g));
        } else if (flags_ & kLinkOffsetOnly) {
            C3dVector t;
            SetTranslation(m, C3dVector::Subtract(Translation(g), Translation(parent_->FrameMatrix()), t));
        } else if (flags_ & (kLinkNoScale | kLinkNoRotation)) {
            C3dVector t;
            SetTranslation(m, parent_->InverseFrameMatrix().TransformPoint(Translation(g), t));
        }
    } else if (parent_) {
        m.SetProduct(g, parent_->InverseFrameMatrix());
    } else {
        m = g;
    }
    // T: the multiple of 1e-6 nearest to 2 pi.
    const double twoPi = 2.0 * M_PI;
    const double turn = std::round(twoPi * 1e6) / 1e6;
    // Remembers the angles without whole turns and with their sign: 7.0 is kept as about 0.717 and
    // -7.0 as about -0.717. The threshold, 6.283185, lies just below 2 pi, so exactly one turn
    // becomes 0. Null angles are remembered as zeros.
    for (int i = 0; i < 3; ++i) {
        double a = angles ? angles[i] : 0.0;
        if (std::fabs(a) >= turn)
            a -= std::trunc(a / turn) * twoPi;
        rotationAngles_[i] = a;
    }
    tb.validBits = 0;
}

void C3dObject::FrameMatrixFor(const C34Matrix* main, C34Matrix& out)
{
    if (!main) {
        out = FrameMatrix();
        return;
    }
    C3dObjectTransform& tb = transform_;
    const C34Matrix saved = tb.mainMatrix;
    // The bits are cleared before, so that the trial matrix is really used, and again after, so
    // that the trial frame is not handed out as the object's own.
    tb.validBits = 0;
    tb.mainMatrix = *main;
    out = FrameMatrix();
    tb.mainMatrix = saved;
    tb.validBits = 0;
}

void C3dObject::RecomposeTransform(bool recurse)
{
    C3dObjectTransform& tb = transform_;
    const C34Matrix o0 = tb.originMatrix;
    const C34Matrix m0 = tb.mainMatrix;
    const C3dVector t = Translation(m0);
    C34Matrix mLinear = m0;
    SetTranslation(mLinear, C3dVector());
    tb.validBits = 0;
    C34Matrix fLinear = FrameMatrix();
    SetTranslation(fLinear, C3dVector());
    // The origin matrix takes over the frame's rotation, scale and shear, so the world matrix can
    // keep them while the frame gives them up.
    tb.originMatrix.SetProduct(o0, fLinear);
    flags_ |= kFrameBoundsStale;
    C34Matrix inner;
    // Without link limits, and for the linear parts, the frame is main x parent, so inverse main x
    // frame leaves the parent. Its inverse becomes the new main matrix, and the new frame, inverse
    // parent x parent, is neither turned nor scaled.
    inner.SetProduct(mLinear.Inverse(), fLinear);
    tb.mainMatrix = inner.Inverse();
    SetTranslation(tb.mainMatrix, t);
    tb.validBits = 0;
    NotifyChanged(NextSerial(), 6);
    if (recurse)
        for (uint32_t i = 0; i < CountChildren(false); ++i)
            GetChild(i)->RecomposeTransform(true);
}

int32_t C3dObject::LinkToParent(C3dObject* newParent, bool fullRelink, bool followPathIfPath)
{
    // Copied by value, because FrameMatrix returns a reference into the cache that relinking
    // overwrites.
    const C34Matrix frame = FrameMatrix();
    // The keyed world motion is kept through a full re-link: the keys are made anew under the
    // new parent.
    CWorldKeyTable worldKeys;
    // The keys are captured while the old parent still applies. A failure here returns before
    // anything has been changed.
    if (fullRelink)
        if (int32_t err = CaptureWorldKeys(this, worldKeys))
            return err;
    C3dObject* old = parent_;
    int32_t err = kNoErr;
    // Relinking to the present parent skips both removal and adding, and renews just the path flag
    // and the keys.
    if (old && old != newParent)
        err = old->RemoveChild(this, true);
    if (!err && newParent) {
        // The link-inheritance bits stay as they are: the frame matrix set back below keeps the
        // world placement whatever the object takes from its new parent.
        if (fullRelink)
            SetObjectFlags(kFollowPath, this, followPathIfPath && IsType(newParent, "path"));
        if (newParent != old)
            err = newParent->AddChild(this);
    } else if (!err && fullRelink) {
        // A full unlink drops the link limits and path flags, which have no meaning without a
        // parent; a partial one leaves them for the next link.
        SetObjectFlags(kLinkLimits | kFollowPath | kOrientAlongPath, this, false);
    }
    if (!err && !worldKeys.empty())
        err = RestoreWorldKeys(this, worldKeys);
    // This comes after the keys, so the captured frame has the last word on the placement. It also
    // runs when linking or restoring has failed.
    SetFrameMatrix(frame);
    NotifyChanged(NextSerial(), 6);
    return err;
}

void C3dObject::AimAxisAt(const C3dVector& target, bool fromWorldOrigin)
{
    STransformComponents c;
    // Position, scale and shear are kept in c; only the rotation is made anew below.
    FrameMatrix().Decompose(c);
    const C3dVector origin = Translation(fromWorldOrigin ? GetWorldMatrix() : FrameMatrix());
    C3dVector d;
    C3dVector::Subtract(target, origin, d);
    // A target closer than 1e-7 gives no usable direction, and the object stays as it is.
    if (d.Length() < 1e-7)
        return;
    d.Normalize();
    const double s = (flags_ & kAimNegative) ? -1.0 : 1.0;
    // True when a unit component is close to 1 or -1, which leaves next to nothing in the other
    // two. The usual side axis is built from those two and would have no length, so the other
    // formula is taken.
    auto vertical = [](double v) { return std::fabs(std::fabs(v) - 1.0) < 1e-7; };
    C3dVector x, y, z;
    // If several aim bits are set, Z goes before X and X before Y. For d = (0, 0, 1) without
    // kAimNegative, x becomes (1, 0, 0) and y (0, 1, 0), the unturned frame.
    if (flags_ & kAimZ) {
        z.Set(s * d.x, s * d.y, s * d.z);
        x = vertical(d.y) ? C3dVector(-s * d.y, s * d.x, 0) : C3dVector(s * d.z, 0, -s * d.x);
        x.Normalize();
        C3dVector::Cross(x, y, z);  // y = z x x
        y.Normalize();
    } else if (flags_ & kAimX) {
        x.Set(s * d.x, s * d.y, s * d.z);
        z = vertical(d.y) ? C3dVector(0, -s * d.z, s * d.y) : C3dVector(-s * d.z, 0, s * d.x);
        z.Normalize();
        C3dVector::Cross(x, y, z);  // y = z x x
        y.Normalize();
    } else if (flags_ & kAimY) {
        y.Set(s * d.x, s * d.y, s * d.z);
        // The side axis lies in the xy plane here, so the direction that leaves it without length
        // is along z, not along y.
        x = vertical(d.z) ? C3dVector(s * d.z, 0, -s * d.x) : C3dVector(s * d.y, -s * d.x, 0);
        x.Normalize();
        C3dVector::Cross(y, z, x);  // z = x x y
        z.Normalize();
    } else {
        return;  // no aim axis: nothing to turn
    }
    C34Matrix rotation;
    const C3dVector rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        rotation.m[r][0] = rows[r].x;
        rotation.m[r][1] = rows[r].y;
        rotation.m[r][2] = rows[r].z;
    }
    C34Matrix g;
    BuildTransformMatrix(g, c, &rotation);
    SetFrameMatrix(g);
}

namespace {
// Every cache of the object's descendants stale: their frames follow the object's.
void StaleDescendantPlacements(C3dObject& object)
{
    // FrameMatrix trusts each object's own valid bit, so clearing the top object alone would leave
    // its descendants at their old places.
    for (uint32_t i = 0; i < object.CountChildren(false); ++i) {
        C3dObject* child = object.GetChild(i);
        child->GetTransform().validBits = 0;
        StaleDescendantPlacements(*child);
    }
}
} // namespace

int32_t C3dObject::PlaceAtWorldPosition(const C3dVector& p, bool keepOrigin, bool shiftKeys)
{
    C3dObjectTransform& tb = transform_;
    const C3dVector oldFrame = Translation(FrameMatrix());
    const C3dVector oldOrigin = Translation(GetWorldMatrix());
    C34Matrix w = FrameMatrix();
    SetTranslation(w, p);
    if (keepOrigin) {
        flags_ |= kFrameBoundsStale;
        C3dVector pivot;
        // The pivot is the old origin seen from the moved frame. An unturned frame going from (0,
        // 0, 0) to (5, 0, 0) with its origin at (0, 0, 0) gets the pivot (-5, 0, 0), and the
        // origin stays put in the world.
        w.Inverse().TransformPoint(oldOrigin, pivot);
        SetTranslation(tb.originMatrix, pivot);
        tb.originComponents.Position.position = pivot;
        if (IsType(this, "grou")) {
            // Members are moved back before the group's frame moves, so they end where they were.
            C3dVector back;
            C3dVector::Subtract(oldFrame, p, back);
            for (uint32_t i = 0; i < CountChildren(false); ++i) {
                C3dObject* member = GetChild(i);
                // Members with kLinkNoPosition do not follow the group's position and need no
                // moving back; hidden members are passed over too.
                if (!(member->attributeFlags_ & kHidden) && !(member->flags_ & kLinkNoPosition))
                    member->OffsetPosition(back, false, false);
            }
        }
        previewUpdate_ |= kUpdateOriginMoved;
    }
    if (!(flags_ & kFollowPath))
        previewUpdate_ |= kUpdateMoved;

    // The local position the frame takes p from: the inverse of the frame's own rule for its
    // translation, so the object lands at p under every link limit.
    C3dVector local = p;
    if (parent_ && !(flags_ & kLinkNoPosition)) {
        if ((flags_ & kLinkOffsetOnly) && !IsType(parent_, "path"))
            C3dVector::Subtract(p, Translation(parent_->FrameMatrix()), local);
        else
            parent_->InverseFrameMatrix().TransformPoint(p, local);
    }
    tb.mainComponents.Position.position = local;
    // The position is written to both the parts and the matrix, so that a later rebuild from the
    // parts gives the same place.
    SetTranslation(tb.mainMatrix, local);
    tb.validBits = 0;
    StaleDescendantPlacements(*this);
    if (shiftKeys) {
        C3dVector move;
        // The shift is measured on the recomputed frame, so the keys move by what the frame really
        // moved.
        OffsetPositionKeys(this, C3dVector::Subtract(Translation(FrameMatrix()), oldFrame, move));
    }
    NotifyChanged(NextSerial(), 6);
    return kNoErr;
}

int32_t C3dObject::OffsetPosition(const C3dVector& offset, bool keepOrigin, bool shiftKeys)
{
    C3dVector p;
    WorldOrigin(p);
    // The offset is added to the frame's translation, not to the world position, so an origin away
    // from the frame keeps its distance.
    return PlaceAtWorldPosition(C3dVector::Add(p, offset, p), keepOrigin, shiftKeys);
}

int32_t C3dObject::SetPosition(const C3dVector& p, bool originMode)
{
    if (originMode) {
        transform_.validBits = 0;
        C3dVector local;
        // Origin mode leaves the frame alone and expresses p in its coordinates as the new pivot.
        InverseFrameMatrix().TransformPoint(p, local);
        SetTranslation(transform_.originMatrix, local);
        transform_.originComponents.Position.position = local;
        transform_.validBits = 0;
        flags_ |= kFrameBoundsStale | kWorldBoundsStale;
        pendingKeyFlags_ |= 0x40;
        return NotifyChanged(NextSerial(), 6);
    }
    flags_ |= kFrameBoundsStale;
    C3dVector now, offset;
    GetWorldPosition(now);
    // The whole object moves by the distance from its present world position. With the frame at
    // (0, 0, 0), the origin at (2, 0, 0) and p at (5, 0, 0), the frame moves by 3 and the origin
    // lands on p.
    C3dVector::Subtract(p, now, offset);
    const int32_t err = OffsetPosition(offset, false, false);
    pendingKeyFlags_ |= 0x4;
    return err;
}

void C3dObject::SetPlacement(const C3dVector& shear, const C3dVector& position, const C3dVector& rotation,
                             const C3dVector& size, const C3dVector* newOrigin, const double* angles)
{
    STransformComponents c;
    ResetTransformComponents(c);
    // The wanted size is measured against the frame box, which is read before the frame changes.
    const SBoundingBox& box = FrameBounds();
    const double extent[3] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    c.Position.position = position;
    c.ShearYX = shear.x;
    c.ShearZX = shear.y;
    c.ShearZY = shear.z;
    C34Matrix turn;
    turn.SetEulerAnglesXYZ(rotation);
    C34Matrix built;
    BuildTransformMatrix(built, c, &turn);

    const double wanted[3] = {size.x, size.y, size.z};
    double scale[3];
    for (int i = 0; i < 3; ++i) {
        // An extent of 2 and a wanted size of 6 give a scale of 3. A flat side has nothing to
        // divide by and keeps scale 1.
        scale[i] = (extent[i] > -1e-10 && extent[i] < 1e-10) ? 1.0 : wanted[i] / extent[i];
        // The negated comparison catches NaN as well as tiny values. The scale is held at 1e-7
        // with its sign, so the frame does not collapse and can still be inverted.
        if (!(std::fabs(scale[i]) > 1e-7))
            scale[i] = std::signbit(scale[i]) ? -1e-7 : 1e-7;
    }
    C34Matrix scaling;
    for (int i = 0; i < 3; ++i)
        scaling.m[i][i] = scale[i];
    C34Matrix frame;
    // The scaling stands on the left and so applies first, along the object's own axes, before
    // shear, rotation and position.
    frame.SetProduct(scaling, built);
    SetFrameMatrix(frame, angles);

    if (newOrigin) {
        C3dVector d;
        C3dVector::Subtract(*newOrigin, position, d);
        C3dVector pivot;
        // The distance between two points is a direction, so it goes through the inverse frame
        // without the translation.
        InverseFrameMatrix().TransformVector(d, pivot);
        SetTranslation(transform_.originMatrix, pivot);
        transform_.originComponents.Position.position = pivot;
        transform_.validBits = 0;
        flags_ |= kFrameBoundsStale;
    }
    StaleDescendantPlacements(*this);
    NotifyChanged(NextSerial(), 6);
}

C3dVector& C3dObject::CurrentRotationAngles(C3dVector& out)
{
    STransformComponents c;
    C34Matrix rotation;
    FrameMatrix().Decompose(c, &rotation);
    const C3dVector remembered(rotationAngles_[0], rotationAngles_[1], rotationAngles_[2]);
    C34Matrix fromRemembered;
    fromRemembered.SetEulerAnglesXYZ(remembered);
    bool same = true;
    // Different angles can describe one rotation, so the remembered ones are preferred as long as
    // they still give the frame's rotation within 1e-6 per element; otherwise the angles are
    // worked out from the matrix.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            same = same && std::fabs(fromRemembered.m[r][k] - rotation.m[r][k]) < 1e-6;
    if (same)
        out = remembered;
    else
        rotation.GetEulerAnglesXYZ(out);
    return out;
}

void C3dObject::GetWorldBoxSize(C3dVector& size, C3dVector& position, C3dVector* shear)
{
    const SBoundingBox& box = FrameBounds();
    const STransformComponents& c = transform_.GetFrameComponents();
    // A box 2 wide under scale 3 measures 6. A mirrored axis gives a negative size, which
    // SetPlacement turns back into a negative scale.
    size.Set((box.max.x - box.min.x) * c.Scale.x, (box.max.y - box.min.y) * c.Scale.y,
             (box.max.z - box.min.z) * c.Scale.z);
    position = Translation(FrameMatrix());
    if (shear)
        shear->Set(c.ShearYX, c.ShearZX, c.ShearZY);
}

void C3dObject::ReapplyPlacement(const C3dVector& rotation)
{
    C3dVector size, position, shear;
    GetWorldBoxSize(size, position, &shear);
    // Null angles make SetFrameMatrix remember zeros, so CurrentRotationAngles then reads a turned
    // object's angles from its matrix.
    SetPlacement(shear, position, rotation, size, nullptr, nullptr);
    transform_.validBits = 0;
    previewUpdate_ |= kUpdateReplaced;
    NotifyChanged(NextSerial(), 6);
}

void C3dObject::FitObjectToBox(const C3dVector& size)
{
    C3dVector ignored, position, shear, rotation;
    GetWorldBoxSize(ignored, position, &shear);
    // Position, shear and rotation are read back first, because SetPlacement builds the whole
    // frame anew and would lose whatever it is not given.
    CurrentRotationAngles(rotation);
    SetPlacement(shear, position, rotation, size, nullptr, nullptr);
    transform_.validBits = 0;
    previewUpdate_ |= kUpdateResized;
    NotifyChanged(NextSerial(), 6);
}

uint32_t C3dObject::SetLinkText(const char* text)
{
    return CopyText(linkText_, text);
}

uint32_t C3dObject::SetExtraText(const char* text)
{
    return CopyText(extraText_, text);
}

void C3dObject::Deselect()
{
    flags_ &= ~kSelected;
    HideHandles();
}

uint32_t C3dObject::CountChildren(bool all) const
{
    if (!children_)
        return 0;
    // Direct children only, or the whole subtree with all set: two children, one of which has
    // three of its own, count as 2 or as 5.
    uint32_t n = children_->Used();
    if (all)
        for (uint32_t i = 0; i < children_->Used(); ++i)
            n += (*(*children_)[i])->CountChildren(true);
    return n;
}

int32_t C3dObject::PassTrackTargetTo(C3dObject* other) const
{
    return trackTarget_ ? other->SetTrackTarget(trackTarget_) : kNoErr;
}

C3dObject* C3dObject::Duplicate(C3dBaseSys* database, bool withChildren, bool passTrackTarget,
                                bool copyTimelines, bool uniqueName, bool shareMaterial)
{
    C3dObject* copy = CreatorCallback();
    if (!copy)
        return nullptr;
    auto fail = [copy]() -> C3dObject* {
        DisposeObject(copy);
        return nullptr;
    };
    auto materialFor = [shareMaterial](C3dAnimBase* own) {
        // A material that is not shared starts out fresh and receives its values later, in
        // CopyValuesTo, which is why the material has to be set before that call.
        return shareMaterial ? own : (sMaterialCreator ? sMaterialCreator() : nullptr);
    };
    if (!IsType(copy, "grou")) {
        C3dAnimBase* material = materialFor(material_);
        // Objects other than groups must end up with a material, so sharing from an object that
        // has none fails the duplication.
        if (!material)
            return fail();
        copy->SetMaterial(material);
    }
    // A light without a light material has none to share or renew.
    if (FamilyCode() == FourCC("lght") && LightMaterial()) {
        C3dAnimBase* lightMaterial = materialFor(LightMaterial());
        if (!lightMaterial)
            return fail();
        copy->SetLightMaterial(lightMaterial);
    }
    if (database && AddToBaseSystem(database, copy))
        return fail();
    if (CopyValuesTo(copy))
        return fail();
    // This follows CopyValuesTo, which has just given the copy the original's name.
    if (uniqueName)
        copy->MakeUniqueName(Name());
    if (copyTimelines) {
        if (CopyTimelinesTo(copy))
            return fail();
        copy->BindTimelines();
    }
    if (withChildren) {
        // The copy joins the original's parent without relinking: its local placement is already
        // the original's, so it stands in the same place.
        if (parent_ && parent_->AddChild(copy))
            return fail();
        if (DuplicateChildren(copy, this, uniqueName, shareMaterial))
            return fail();
    }
    if (passTrackTarget && PassTrackTargetTo(copy))
        return fail();
    // The state flags were copied from the original, so this bit is cleared once everything else
    // has succeeded.
    copy->stateFlags_ &= ~kCopiedStateBit;
    return copy;
}

int32_t C3dObject::DuplicateChildren(C3dObject* copy, C3dObject* source, bool uniqueName, bool shareMaterial)
{
    copy->ReleaseChildList(false);
    if (!source->CountChildren(false)) {
        delete copy->children_;
        copy->children_ = nullptr;
        return kNoErr;
    }
    // Duplicates are adopted by the source first, at the end of its table: walking from the
    // last original down never meets them.
    for (uint32_t i = source->CountChildren(false); i-- > 0;) {
        C3dObject* child = source->GetChild(i);
        // The copy may itself be among the source's children, and duplicating it would not end.
        // Cameras are left out.
        if (child == copy || child->FamilyCode() == FourCC("camr"))
            continue;
        C3dObject* dup = child->Duplicate(copy->Owner(), true, true, true, uniqueName, shareMaterial);
        if (!dup)
            return kErrOutOfMemory;
        if (!dup->IsValid()) {
            DisposeObject(dup);
            return kErrOutOfMemory;
        }
        // Moves the duplicate from the source to the copy. A partial relink keeps its flags and
        // does not remake its keys, while its world placement is set back. An error ends the walk,
        // and Duplicate then disposes of the copy.
        if (int32_t err = dup->LinkToParent(copy, false, child->FollowsPath()))
            return err;
        SetAttributeFlag(kHidden, dup, TestAttributeFlag(child, kHidden));
        dup->Deselect();
    }
    return kNoErr;
}

C3dObject* C3dObject::CreateInstance(C3dBaseSys* database, bool shareMaterial)
{
    // An instance made from an instance refers to the original master, so masters do not stack up.
    C3dObject* master = (stateFlags_ & kIsInstance) && InstanceMaster() ? InstanceMaster() : this;
    C3dObject* instance = master->NewSameClass();
    if (!instance)
        return nullptr;
    instance->stateFlags_ |= kIsInstance;
    instance->SetMaster(master);
    if (master == this)
        stateFlags_ |= kHasInstances;
    // The last link is remembered, so that a failure below can take the new instance off the chain
    // again.
    C3dObject* last = master;
    while (last->instanceLink_)
        last = last->instanceLink_;
    last->instanceLink_ = instance;

    // Material, transform and family come from this object, not from the master, so an instance
    // made from an instance resembles the one it was made from.
    C3dAnimBase* material = shareMaterial ? material_ : (sMaterialCreator ? sMaterialCreator() : nullptr);
    if (material) {
        instance->SetMaterial(material);
        CopyTransformBlock(instance->transform_, transform_);
        instance->family_ = family_;
        instance->familyAux_ = familyAux_;
        if (!database || !AddToBaseSystem(database, instance))
            return instance;
    }
    // The chain is cut before the instance is disposed of, or its last link would point at a
    // destroyed object.
    last->instanceLink_ = nullptr;
    DisposeObject(instance);
    return nullptr;
}

bool C3dObject::HasPositiveSolidMember(const C3dObject* object)
{
    for (uint32_t i = 0; i < object->CountChildren(false); ++i) {
        const C3dObject* child = object->GetChild(i);
        // Together with IsBooleanSolid this descends through nested groups: a group needs at least
        // one direct member that has the positive role and is itself solid, so a group of negative
        // members alone does not count.
        if (TestAttributeFlag(child, kPositiveRole) && IsBooleanSolid(child))
            return true;
    }
    return false;
}

bool C3dObject::IsBooleanSolid(const C3dObject* object)
{
    // Hidden objects and those without a boolean role drop out first; after that, anything but a
    // group has to be closed.
    if (TestAttributeFlag(object, kHidden) || !TestAttributeFlag(object, kBooleanRoles))
        return false;
    return IsType(object, "grou") ? HasPositiveSolidMember(object) : object->IsClosed();
}

