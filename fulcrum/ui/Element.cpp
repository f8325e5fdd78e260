#include "fulcrum/ui/Element.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/Math.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/Positioner.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

// ---- Construction and destruction ------------------------------------------------------

namespace {

// The elements alive now, with their markers: a cached link target is checked against it before
// use, since the target may have been destroyed since. Never destroyed, so that elements that
// outlive static destruction can still leave it.
std::unordered_map<const CElement*, uint32_t>& LiveElements()
{
    static auto* live = new std::unordered_map<const CElement*, uint32_t>;
    return *live;
}

bool IsLive(const CElement* element, uint32_t marker)
{
    const auto found = LiveElements().find(element);
    return found != LiveElements().end() && found->second == marker;
}

} // namespace

CElement::CElement(const CElemCreate& creation)
    : CExObject(&creation),
      location_(creation.Location()),
      visible_(creation.Visible()),
      active_(creation.Active()),
      blitter_(creation.Blitter())
{
    LiveElements()[this] = Marker();
}

namespace {

CElement::TDestroyWatch gElementDestroyWatch = nullptr;

} // namespace

CElement::TDestroyWatch CElement::SetDestroyWatch(TDestroyWatch watch)
{
    const TDestroyWatch previous = gElementDestroyWatch;
    gElementDestroyWatch = watch;
    return previous;
}

CElement::~CElement()
{
    if (gElementDestroyWatch)
        gElementDestroyWatch(this);
    if (CExObject::IsValid()) {
        Hide(false);
        if (custom_) {
            CElement* hit = nullptr;
            (void)custom_(this, hit, C2iVector(0, 0), CCFEntryParms(int32_t(kElem), kElemDestroying));
        }
    }
    // Deleted while its parent still lists it: the parent must not keep a dangling entry.
    if (parent_ && parent_->descendency_)
        parent_->descendency_->Forget_(this);
    parent_ = nullptr;
    DestroyDescendents();
    delete descendencyRes_;
    descendencyRes_ = nullptr;
    ResetPositioner(true);
    ResetBlitImage();
    delete link_;
    link_ = nullptr;
    linkTarget_ = nullptr;
    LiveElements().erase(this);
}

bool CElement::IsValid() const
{
    return CExObject::IsValid() && (!descendency_ || descendency_->IsValid()) &&
           (!descendencyRes_ || descendencyRes_->IsValid()) && (!blitImage_ || blitImage_->IsValid());
}

// ---- Registration hooks and custom messages --------------------------------------------

int32_t CElement::ElemMsg_(int32_t value, intptr_t par0)
{
    return CustomMsg(CCFEntryParms(int32_t(kElem), value, par0));
}

int32_t CElement::Registering(CExSystem* system)
{
    if (const int32_t result = ElemMsg_(kElemRegistering, reinterpret_cast<intptr_t>(system)))
        return result;
    CExObject::Registering(system);
    return ElemMsg_(kElemRegistered);
}

int32_t CElement::Unregistering(CExSystem* system)
{
    if (const int32_t result = ElemMsg_(kElemUnregistering, reinterpret_cast<intptr_t>(system)))
        return result;
    return CExObject::Unregistering(system);
}

int32_t CElement::CustomMsg(const CCFEntryParms& message)
{
    CElement* hit = nullptr;
    return Custom_(hit, C2iVector(0, 0), message);
}

int32_t CElement::Custom_(CElement*& hit, const C2iVector& point, const CCFEntryParms& message)
{
    if (!custom_ && hitOnCustom_)
        hit = this;
    return custom_ ? custom_(this, hit, point, message) : 0;
}

int32_t CElement::TargetMsg(const CCFEntryParms& message)
{
    CElement* target = nullptr;
    if (const int32_t result = LinkTarget(target))
        return err_ = result;
    return target ? target->CustomMsg(message) : 0;
}

int32_t CElement::Notification(const CCFEntryParms& message, CElement* source)
{
    return parent_ ? parent_->Notification(message, source) : 0;
}

// ---- Events ---------------------------------------------------------------------------

int32_t CElement::ProButton(bool& hit, const C2iVector& point, CPlatformData&)
{
    hit = Wanted(kWantsButton) && Visible() &&
          (Location().InOpenR(point) || (physicalHits_ && PhLocation().InOpenR(point)) || (hitOnButton_ && !button_));
    return 0;
}

int32_t CElement::ProKey(bool& hit, CPlatformData&)
{
    hit = Wanted(kWantsKey) && Visible();
    return 0;
}

int32_t CElement::ProPointer(bool& hit, const C2iVector&, CPlatformData&)
{
    hit = Wanted(kWantsPointer) && Visible();
    return 0;
}

int32_t CElement::ProHeartbeat(bool& hit, const C2iVector&)
{
    hit = Wanted(kWantsHeartbeat) && (Visible() || invisibleBeats_);
    return 0;
}

int32_t CElement::ProCustom(bool& hit, const C2iVector&, const CCFEntryParms&)
{
    hit = Wanted(kWantsCustom);
    return 0;
}

int32_t CElement::Button_(CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    if (!button_ && hitOnButton_)
        hit = this;
    return button_ ? button_(this, hit, point, event) : 0;
}

int32_t CElement::Key_(CElement*& hit, CPlatformData& event)
{
    if (!key_ && hitOnKey_)
        hit = this;
    return key_ ? key_(this, hit, event) : 0;
}

int32_t CElement::Pointer_(CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    if (!pointer_ && hitOnPointer_)
        hit = this;
    return pointer_ ? pointer_(this, hit, point, event) : 0;
}

int32_t CElement::Heartbeat_(const C2iVector& point)
{
    return heartbeat_ ? heartbeat_(this, point) : 0;
}

// Children are walked from the highest index down, that is from front to back; the element's
// own turn comes before the first child below its relative priority. The count is read anew at
// each step, so a procedure that takes children away cannot make the walk read past the table.
template <class Test, class Down, class Own>
int32_t CElement::Dispatch_(uint32_t stopBit, CElement*& hit, const C2iVector& point, Test test, Down down, Own own)
{
    CElSystem* children = Descendency();
    if (!children || Wanted(stopBit))
        return own();
    if (const int32_t result = children->SortByPriority())
        return result;
    if (hit)
        return 0;
    bool ownDone = false;
    for (uint32_t i = children->Used(); i-- > 0;) {
        if (i >= children->Used())
            continue;
        CElement* child = children->ElementAt(i);
        const int32_t priority = children->PriorityAt(i);
        if (!ownDone && priority < relativePriority_) {
            ownDone = true;
            if (const int32_t result = own(); result || hit)
                return result;
            if (i >= children->Used())
                continue;
        }
        if (!child)
            continue;
        bool takes = false;
        if (const int32_t result = test(child, takes))
            return result;
        if (!takes)
            continue;
        if (const int32_t result = down(child, child->ParentToLocal(point)); result || hit)
            return result;
    }
    return ownDone ? 0 : own();
}

int32_t CElement::Button(CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    return Dispatch_(
        kStopsButton, hit, point, [&](CElement* c, bool& takes) { return c->ProButton(takes, point, event); },
        [&](CElement* c, const C2iVector& local) { return c->Button(hit, local, event); },
        [&] { return Button_(hit, point, event); });
}

int32_t CElement::Key(CElement*& hit, CPlatformData& event)
{
    return Dispatch_(
        kStopsKey, hit, C2iVector(0, 0), [&](CElement* c, bool& takes) { return c->ProKey(takes, event); },
        [&](CElement* c, const C2iVector&) { return c->Key(hit, event); }, [&] { return Key_(hit, event); });
}

int32_t CElement::Pointer(CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    return Dispatch_(
        kStopsPointer, hit, point, [&](CElement* c, bool& takes) { return c->ProPointer(takes, point, event); },
        [&](CElement* c, const C2iVector& local) { return c->Pointer(hit, local, event); },
        [&] { return Pointer_(hit, point, event); });
}

int32_t CElement::Custom(CElement*& hit, const C2iVector& point, const CCFEntryParms& message)
{
    return Dispatch_(
        kStopsCustom, hit, point, [&](CElement* c, bool& takes) { return c->ProCustom(takes, point, message); },
        [&](CElement* c, const C2iVector& local) { return c->Custom(hit, local, message); },
        [&] { return Custom_(hit, point, message); });
}

int32_t CElement::Heartbeat(const C2iVector& point)
{
    // Heartbeats claim no hit: the walk ends only at a non-zero answer.
    CElement* none = nullptr;
    return Dispatch_(
        kStopsHeartbeat, none, point, [&](CElement* c, bool& takes) { return c->ProHeartbeat(takes, point); },
        [&](CElement* c, const C2iVector& local) { return c->Heartbeat(local); }, [&] { return Heartbeat_(point); });
}

// ---- Coordinates ----------------------------------------------------------------------

namespace {

C2iVector ElementPlus(C2iVector a, const C2iVector& b)
{
    return a += b;
}

C2iVector ElementMinus(C2iVector a, const C2iVector& b)
{
    return a -= b;
}

} // namespace

C2iVector CElement::OriginMapping(const CiRect& r) const
{
    return C2iVector(fcarith::add(r.left, CMath::trunc32_(double(r.Width()) * originMap_.x)),
                     fcarith::add(r.top, CMath::trunc32_(double(r.Height()) * originMap_.y)));
}

C2iVector CElement::ParentToLocal(const C2iVector& p) const
{
    return ElementPlus(ElementMinus(p, OriginMapping()), origin_);
}

CiRect CElement::ParentToLocal(const CiRect& r) const
{
    CiRect out = r;
    return out.Offset(ElementMinus(origin_, OriginMapping()));
}

C2iVector CElement::LocalToParent(const C2iVector& p) const
{
    return ElementMinus(ElementPlus(p, OriginMapping()), origin_);
}

CiRect CElement::LocalToParent(const CiRect& r) const
{
    CiRect out = r;
    return out.Offset(ElementMinus(OriginMapping(), origin_));
}

CiRect CElement::PhLocation() const
{
    const CiRect l = Location();
    return CiRect(fcarith::add(l.top, phDeltaUpper_.y), fcarith::add(l.left, phDeltaUpper_.x),
                  fcarith::add(l.bottom, phDeltaLower_.y), fcarith::add(l.right, phDeltaLower_.x));
}

C2iVector CElement::Translate(const C2iVector& p, const CElement* other) const
{
    C2iVector out = p;
    for (const CElement* e = this; e; e = e->Parent())
        out = e->LocalToParent(out);
    if (other)
        out = ElementMinus(out, other->Translate(C2iVector(0, 0), nullptr));
    return out;
}

CiRect CElement::Translate(const CiRect& r, const CElement* other) const
{
    CiRect out = r;
    return out.Offset(Translate(C2iVector(0, 0), other));
}

C2iVector CElement::FulcrumDesktopToLocal(const C2iVector& p) const
{
    return ParentToLocal(parent_ ? parent_->FulcrumDesktopToLocal(p) : p);
}

CiRect CElement::FulcrumDesktopToLocal(const CiRect& r) const
{
    return ParentToLocal(parent_ ? parent_->FulcrumDesktopToLocal(r) : r);
}

C2iVector CElement::LocalToFulcrumDesktop(const C2iVector& p) const
{
    return parent_ ? parent_->LocalToFulcrumDesktop(LocalToParent(p)) : LocalToParent(p);
}

CiRect CElement::LocalToFulcrumDesktop(const CiRect& r) const
{
    return parent_ ? parent_->LocalToFulcrumDesktop(LocalToParent(r)) : LocalToParent(r);
}

bool CElement::Clip(const C2iVector& p, const CElement* stop) const
{
    const C2iVector q = LocalToParent(p);
    if (!Location().InOpenR(q))
        return false;
    return parent_ && this != stop ? parent_->ClipPh(q, stop) : true;
}

bool CElement::ClipPh(const C2iVector& p, const CElement* stop) const
{
    const C2iVector q = LocalToParent(p);
    if (!PhLocation().InOpenR(q))
        return false;
    return parent_ && this != stop ? parent_->ClipPh(q, stop) : true;
}

CiRect CElement::Clip(const CiRect& r, const CElement* stop) const
{
    if (r.Empty())
        return r;
    CiRect q = CiRect::Intersection(LocalToParent(r), Location());
    if (parent_ && this != stop)
        q = parent_->ClipPh(q, stop);
    return ParentToLocal(q);
}

CiRect CElement::ClipPh(const CiRect& r, const CElement* stop) const
{
    if (r.Empty())
        return r;
    CiRect q = CiRect::Intersection(LocalToParent(r), PhLocation());
    if (parent_ && this != stop)
        q = parent_->ClipPh(q, stop);
    return ParentToLocal(q);
}

// ---- Placement --------------------------------------------------------------------------

CiRect CElement::EvaluateLocation(const CiRect& proposed)
{
    if (parent_)
        return EvaluateLocation(proposed, parent_->LocalLocation());
    if (positioner_ || (options_ & (kKeepPointAcross | kKeepPointDown)))
        return EvaluateLocation(proposed, proposed);
    return proposed;
}

CiRect CElement::EvaluateLocation(const CiRect& proposed, const CiRect& container)
{
    CiRect r = positioner_ ? positioner_->Position(container, proposed) : proposed;
    const uint32_t o = options_;
    if (o == 0)
        return r;
    auto trunc32_ = [](double v) { return CMath::trunc32_(v); };
    const float W = float(container.Width()), H = float(container.Height());
    const CiRect present = location_;
    auto moveLeft = [&r](int32_t left) { r.Offset(fcarith::sub(left, r.left), 0); };
    auto moveTop = [&r](int32_t top) { r.Offset(0, fcarith::sub(top, r.top)); };
    if (o & kScaleWidth)
        r.right = fcarith::add(r.left, trunc32_(W * scaling_.x));
    if (o & kScaleHeight)
        r.bottom = fcarith::add(r.top, trunc32_(H * scaling_.y));
    if (o & (kPositionLeft | kAlignLeft)) {
        int32_t left = fcarith::add(container.left, trunc32_(W * positioning_.x));
        if (o & kAlignLeft)
            left = fcarith::sub(left, trunc32_(float(r.Width()) * positioning_.x));
        moveLeft(left);
    }
    if (o & (kPositionTop | kAlignTop)) {
        int32_t top = fcarith::add(container.top, trunc32_(H * positioning_.y));
        if (o & kAlignTop)
            top = fcarith::sub(top, trunc32_(float(r.Height()) * positioning_.y));
        moveTop(top);
    }
    if (o & kStickTop)
        moveTop(container.top);
    if (o & kStickLeft)
        moveLeft(container.left);
    if (o & kStickBottom)
        moveTop(fcarith::sub(container.bottom, r.Height()));
    if (o & kStickRight)
        moveLeft(fcarith::sub(container.right, r.Width()));
    if (o & kCentreAcross)
        moveLeft(trunc32_(double(fcarith::sub(container.Width(), r.Width())) * 0.5 + container.left));
    if (o & kCentreDown)
        moveTop(trunc32_(double(fcarith::sub(container.Height(), r.Height())) * 0.5 + container.top));
    if (o & kKeepPointAcross)
        moveLeft(fcarith::sub(fcarith::add(present.left, trunc32_(float(present.Width()) * positioning_.x)),
                              trunc32_(float(r.Width()) * positioning_.x)));
    if (o & kKeepPointDown)
        moveTop(fcarith::sub(fcarith::add(present.top, trunc32_(float(present.Height()) * positioning_.y)),
                             trunc32_(float(r.Height()) * positioning_.y)));
    if ((o & kInsideAcross) && container.left < container.right) {
        if (r.right > container.right)
            r.Offset(fcarith::sub(container.right, r.right), 0);
        if (r.left < container.left)
            moveLeft(container.left);
    }
    if ((o & kInsideDown) && container.top < container.bottom) {
        if (r.bottom > container.bottom)
            r.Offset(0, fcarith::sub(container.bottom, r.bottom));
        if (r.top < container.top)
            moveTop(container.top);
    }
    return r;
}

int32_t CElement::SetLocation(const CiRect& rect, bool redraw)
{
    const CiRect proposed = EvaluateLocation(rect);
    if (proposed == location_)
        return 0;
    const bool sized = proposed.Width() != location_.Width() || proposed.Height() != location_.Height();
    int32_t result = LocationChanging(proposed);
    err_ = result;
    if (result)
        return result;
    const CiRect oldPh = PhLocation();
    CDynTable<CiRect>* remembered = nullptr;
    const bool update = redraw && visible_;
    if (update && containerMode_) {
        result = RememberPhLocations(remembered, true);
        err_ = result;
        if (result)
            return result;
    }
    location_ = proposed;
    if (sized)
        result = RefreshDescendencyLocation(false);
    if (result == 0)
        result = ElemMsg_(kElemMoved);
    if (result == 0 && update)
        result = containerMode_ ? UpdatePhDifference(remembered, true, false) : UpdateAfterChange(oldPh);
    delete remembered;
    err_ = result;
    return result;
}

int32_t CElement::SetLocation(const C2iVector& topLeft, bool redraw)
{
    return SetLocation(CiRect(topLeft.y, topLeft.x, fcarith::add(topLeft.y, location_.Height()),
                              fcarith::add(topLeft.x, location_.Width())),
                       redraw);
}

int32_t CElement::SetLocation(bool redraw)
{
    return SetLocation(location_, redraw);
}

template <class F> int32_t CElement::WithOptions_(uint32_t options, F place)
{
    const uint32_t saved = options_;
    options_ = options;
    const int32_t result = place();
    options_ = saved;
    return result;
}

int32_t CElement::SetLocation_(const CiRect& r, bool redraw)
{
    return WithOptions_(options_ & ~uint32_t(kKeepPointAcross | kKeepPointDown), [&] { return SetLocation(r, redraw); });
}

int32_t CElement::SetLocation_(const C2iVector& p, bool redraw)
{
    return WithOptions_(options_ & ~uint32_t(kKeepPointAcross | kKeepPointDown), [&] { return SetLocation(p, redraw); });
}

int32_t CElement::SetLocation_(bool redraw)
{
    return WithOptions_(options_ & ~uint32_t(kKeepPointAcross | kKeepPointDown), [&] { return SetLocation(redraw); });
}

int32_t CElement::SetLocation_d(uint32_t options, const CiRect& r, bool redraw)
{
    return WithOptions_(options, [&] { return SetLocation(r, redraw); });
}

int32_t CElement::SetLocation_d(uint32_t options, const C2iVector& p, bool redraw)
{
    return WithOptions_(options, [&] { return SetLocation(p, redraw); });
}

int32_t CElement::SetLocation_d(uint32_t options, bool redraw)
{
    return WithOptions_(options, [&] { return SetLocation(redraw); });
}

int32_t CElement::OffsetLocation(const C2iVector& delta, bool redraw)
{
    CiRect r = location_;
    return SetLocation(r.Offset(delta), redraw);
}

int32_t CElement::OffsetLocation_(const C2iVector& delta, bool redraw)
{
    CiRect r = location_;
    return SetLocation_(r.Offset(delta), redraw);
}

int32_t CElement::OffsetLocation_d(uint32_t options, const C2iVector& delta, bool redraw)
{
    CiRect r = location_;
    return SetLocation_d(options, r.Offset(delta), redraw);
}

int32_t CElement::SetOptions(uint32_t options, bool redraw)
{
    if (options == options_)
        return 0;
    options_ = options;
    return SetLocation(redraw);
}

int32_t CElement::SetPositioning(const C2Vector& positioning, bool redraw)
{
    if (positioning.x == positioning_.x && positioning.y == positioning_.y)
        return 0;
    positioning_ = positioning;
    constexpr uint32_t kUses = kPositionLeft | kPositionTop | kAlignLeft | kAlignTop | kKeepPointAcross | kKeepPointDown;
    return (options_ & kUses) ? SetLocation(redraw) : 0;
}

int32_t CElement::SetScaling(const C2Vector& scaling, bool redraw)
{
    if (scaling.x == scaling_.x && scaling.y == scaling_.y)
        return 0;
    scaling_ = scaling;
    return (options_ & (kScaleWidth | kScaleHeight)) ? SetLocation(redraw) : 0;
}

namespace {

// Stores a new origin value and lets the children follow, redrawing what moved.
template <class V, class Store>
int32_t ChangeOrigin_(CElement& e, bool redraw, Store store)
{
    const bool update = redraw && e.Visible();
    CDynTable<CiRect>* remembered = nullptr;
    if (update && e.ContainerMode()) {
        if (const int32_t result = e.RememberPhLocations(remembered, true))
            return result;
    }
    store();
    int32_t result = e.RefreshDescendencyLocation(false);
    if (result == 0 && update)
        result = e.ContainerMode() ? e.UpdatePhDifference(remembered, true, true) : e.Invalidated_(true);
    delete remembered;
    return result;
}

} // namespace

int32_t CElement::SetOrigin(const C2iVector& origin, bool redraw)
{
    if (origin.x == origin_.x && origin.y == origin_.y)
        return 0;
    return ChangeOrigin_<C2iVector>(*this, redraw, [&] { origin_ = origin; });
}

int32_t CElement::SetOriginMap(const C2Vector& originMap, bool redraw)
{
    if (originMap.x == originMap_.x && originMap.y == originMap_.y)
        return 0;
    return ChangeOrigin_<C2Vector>(*this, redraw, [&] { originMap_ = originMap; });
}

int32_t CElement::SetPhDelta(const C2iVector& upperIn, const C2iVector& lowerIn, bool redraw)
{
    const C2iVector upper(upperIn.x > 0 ? 0 : upperIn.x, upperIn.y > 0 ? 0 : upperIn.y);
    const C2iVector lower(lowerIn.x < 0 ? 0 : lowerIn.x, lowerIn.y < 0 ? 0 : lowerIn.y);
    if (upper.x == phDeltaUpper_.x && upper.y == phDeltaUpper_.y && lower.x == phDeltaLower_.x &&
        lower.y == phDeltaLower_.y)
        return 0;
    if (const int32_t result = PhDeltaChanging(upper, lower))
        return result;
    const CiRect oldPh = PhLocation();
    phDeltaUpper_ = upper;
    phDeltaLower_ = lower;
    return redraw && visible_ ? InvalidatedPr(CiRect::Union(oldPh, PhLocation()), true) : 0;
}

int32_t CElement::RefreshDescendencyLocation(bool redraw)
{
    CElSystem* children = Descendency();
    if (!children)
        return 0;
    for (uint32_t i = 0; i < children->Used(); ++i) {
        CElement* child = nullptr;
        if (children->Element(i, child) != 0 || !child)
            continue;
        if (const int32_t result = child->SetLocation(redraw))
            return result;
    }
    return 0;
}

int32_t CElement::UpdateAfterChange(const CiRect& oldPh)
{
    const CiRect now = PhLocation();
    if (CiRect::Intersection(oldPh, now).NotEmpty())
        return InvalidatedPr(CiRect::Union(oldPh, now), true);
    if (const int32_t result = InvalidatedPr(oldPh, true))
        return result;
    return InvalidatedPr(now, true);
}

int32_t CElement::RememberPhLocations(CDynTable<CiRect>*& table, bool toParent)
{
    table = nullptr;
    CElSystem* children = Descendency();
    const uint32_t count = children ? children->Used() : 0;
    try {
        table = new CDynTable<CiRect>(CDynParms(count, 32));
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    if (!table->IsValid()) {
        delete table;
        table = nullptr;
        return kErrFailedCreation;
    }
    if (!children)
        return 0;
    if (const int32_t result = children->SortByPriority())
        return result;
    for (uint32_t i = 0; i < count; ++i) {
        CElement* child = children->ElementAt(i);
        const CiRect ph = child ? child->PhLocation() : CiRect();
        const CiRect entry = toParent && child ? child->LocalToParent(ph) : ph;
        if (!table->Grow(&entry, 1))
            return kErrOutOfMemory;
    }
    return 0;
}

int32_t CElement::UpdatePhDifference(CDynTable<CiRect>* table, bool toParent, bool clip)
{
    CElSystem* children = Descendency();
    if (!table || table->Used() == 0 || !children)
        return 0;
    if (const int32_t result = children->SortByPriority())
        return result;
    const CiRect ownPh = PhLocation();
    for (uint32_t i = 0; i < children->Used() && i < table->Used(); ++i) {
        CElement* child = children->ElementAt(i);
        if (!child || !child->Visible() || !child->Wanted(kWantsDrawing))
            continue;
        CiRect old = *table->GetEntry(i);
        int32_t result = 0;
        if (toParent) {
            const CiRect now = CiRect::Intersection(LocalToParent(child->PhLocation()), ownPh);
            if (clip)
                old = CiRect::Intersection(old, ownPh);
            if (CiRect::Intersection(old, now).NotEmpty()) {
                result = InvalidatedPr(CiRect::Union(old, now), true);
            } else {
                result = InvalidatedPr(old, true);
                if (result == 0)
                    result = InvalidatedPr(now, true);
            }
        } else {
            result = child->UpdateAfterChange(old);
        }
        if (result)
            return result;
    }
    return 0;
}

int32_t CElement::ResizeAroundDe(bool physical, bool visibleOnly, bool setPhDelta, bool includeOwn, bool keepLocation,
                                 bool redraw, const C2iVector& topLeftMargin, const C2iVector& bottomRightMargin)
{
    CElSystem* children = Descendency();
    if (!children)
        return 0;
    const CiRect own = LocalLocation();
    const bool startWithOwn = includeOwn && own.NotEmpty();
    CiRect bounds = own, phBounds = own;
    bool haveBounds = startWithOwn, havePh = startWithOwn;
    for (uint32_t i = 0; i < children->Used(); ++i) {
        CElement* child = children->ElementAt(i);
        if (!child || (visibleOnly && !child->Visible()))
            continue;
        const CiRect r = physical ? child->PhLocation() : child->Location();
        if (r.NotEmpty()) {
            bounds = haveBounds ? CiRect::Union(bounds, r) : r;
            haveBounds = true;
        }
        const CiRect p = child->PhLocation();
        if (p.NotEmpty()) {
            phBounds = havePh ? CiRect::Union(phBounds, p) : p;
            havePh = true;
        }
    }
    const C2iVector noMargin(0, 0);
    if (keepLocation) {
        bounds = own;
    } else if (!(topLeftMargin == noMargin) || !(bottomRightMargin == noMargin)) {
        bounds = CiRect(fcarith::add(bounds.top, topLeftMargin.y), fcarith::add(bounds.left, topLeftMargin.x),
                        fcarith::add(bounds.bottom, bottomRightMargin.y),
                        fcarith::add(bounds.right, bottomRightMargin.x));
    }
    if (setPhDelta || keepLocation) {
        if (const int32_t result =
                SetPhDelta(ElementMinus(phBounds.TopLeft(), bounds.TopLeft()), ElementMinus(phBounds.BottomRight(), bounds.BottomRight()),
                           redraw))
            return result;
        if (keepLocation)
            return 0;
    }
    const C2iVector mapped = OriginMapping(bounds);
    const int32_t result = SetLocation(LocalToParent(bounds), redraw);
    SetOrigin(mapped, redraw);
    return result;
}

C2iVector CElement::PointerLoc() const
{
    return FulcrumDesktopToLocal(HostPointerLoc());
}

// ---- Invalidation -----------------------------------------------------------------------

int32_t CElement::InvalidatedPr(const CiRect& area, bool through)
{
    if (area.Empty())
        return 0;
    if (through && containerMode_)
        return InvalidatedDePr(area, false);
    if (parent_ && (parent_->visible_ || parent_->hiding_))
        return parent_->Invalidated_(area, false);
    return 0;
}

int32_t CElement::Invalidated_(bool through)
{
    return InvalidatedPr(PhLocation(), through);
}

int32_t CElement::Invalidated_(const CiRect& local, bool through)
{
    return InvalidatedPr(CiRect::Intersection(PhLocation(), LocalToParent(local)), through);
}

int32_t CElement::Invalidated(bool through)
{
    return InvalidatedPr(Location(), through);
}

int32_t CElement::Invalidated(const CiRect& local, bool through)
{
    return InvalidatedPr(CiRect::Intersection(Location(), LocalToParent(local)), through);
}

int32_t CElement::InvalidatedDe_(bool through)
{
    return InvalidatedDePr(PhLocation(), through);
}

int32_t CElement::InvalidatedDe_(const CiRect& local, bool through)
{
    return InvalidatedDePr(CiRect::Intersection(PhLocation(), LocalToParent(local)), through);
}

int32_t CElement::InvalidatedDe(bool through)
{
    return InvalidatedDePr(Location(), through);
}

int32_t CElement::InvalidatedDe(const CiRect& local, bool through)
{
    return InvalidatedDePr(CiRect::Intersection(Location(), LocalToParent(local)), through);
}

int32_t CElement::InvalidatedDePr(const CiRect& area, bool ascending)
{
    CElSystem* children = Descendency();
    if (!children || !parent_ || !(parent_->visible_ || parent_->hiding_))
        return 0;
    const CiRect r = CiRect::Intersection(area, parent_->LocalPhLocation());
    if (r.Empty())
        return 0;
    if (const int32_t result = children->SortByPriority())
        return result;
    const uint32_t count = children->Used();
    for (uint32_t k = 0; k < count && k < children->Used(); ++k) {
        CElement* child = children->ElementAt(ascending ? k : count - 1 - k);
        if (!child || !child->Visible() || !child->Wanted(kWantsDrawing))
            continue;
        const CiRect c = CiRect::Intersection(LocalToParent(child->PhLocation()), r);
        if (c.Empty())
            continue;
        if (const int32_t result = child->InvalidatedPr(ParentToLocal(c), true))
            return result;
    }
    return 0;
}

// ---- Drawing ----------------------------------------------------------------------------

int32_t CElement::Render(uint32_t layer, CImage* image)
{
    return Render_(layer, image);
}

int32_t CElement::Render_(uint32_t layer, CImage* image)
{
    return render_ ? render_(this, layer, image) : 0;
}

int32_t CElement::AfterRender_(uint32_t layer, CImage* image)
{
    return afterRender_ ? afterRender_(this, layer, image) : 0;
}

int32_t CElement::RenderAnalysis(CDynTable<CRendEntry>& list, const CiRect& area, const C2iVector& map)
{
    const CRendEntry own(this, area, map);
    CElSystem* children = Descendency();
    if (!children)
        return list.Grow(&own, 1) ? 0 : kErrOutOfMemory;
    if (const int32_t result = children->SortByPriority())
        return result;
    bool ownListed = false;
    for (uint32_t i = 0; i < children->Used(); ++i) {
        CElement* child = children->ElementAt(i);
        const int32_t priority = children->PriorityAt(i);
        if (!ownListed && priority >= relativePriority_) {
            if (!list.Grow(&own, 1))
                return kErrOutOfMemory;
            ownListed = true;
        }
        if (!child || !child->Visible() || !child->Wanted(kWantsDrawing))
            continue;
        const CiRect shown = CiRect::Intersection(area, child->PhLocation());
        if (shown.Empty())
            continue;
        if (const int32_t result = child->RenderAnalysis(list, child->ParentToLocal(shown), child->ParentToLocal(map)))
            return result;
    }
    if (!ownListed && !list.Grow(&own, 1))
        return kErrOutOfMemory;
    return 0;
}

// ---- Re-parenting, visibility, activity and states -------------------------------------


bool CElement::ProInvalid() const
{
    return parent_ && (parent_->visible_ || parent_->hiding_);
}

int32_t CElement::SetParent(CElement* parent, bool redraw)
{
    if (parent == parent_)
        return 0;
    const bool wasVisible = visible_;
    visible_ = false;
    hiding_ = true;
    if (redraw && wasVisible) {
        if (const int32_t result = Invalidated_(false)) {
            visible_ = wasVisible;
            hiding_ = false;
            return result;
        }
    }
    parent_ = parent;
    hiding_ = false;
    const int32_t result = SetLocation(false);
    visible_ = wasVisible;
    if (result == 0 && redraw && visible_)
        return Invalidated_(false);
    return result;
}

int32_t CElement::Show(bool redraw)
{
    if (visible_)
        return 0;
    visible_ = true;
    if (const int32_t result = ElemMsg_(kElemShown))
        return result;
    return redraw ? Invalidated_(true) : 0;
}

int32_t CElement::Hide(bool redraw)
{
    if (!visible_)
        return 0;
    visible_ = false;
    hiding_ = true;
    int32_t result = ElemMsg_(kElemHidden);
    if (result == 0 && redraw)
        result = Invalidated_(true);
    hiding_ = false;
    return result;
}

int32_t CElement::Activate(bool redraw)
{
    if (active_)
        return 0;
    active_ = true;
    if (const int32_t result = ElemMsg_(kElemActivated))
        return result;
    return redraw && visible_ ? Invalidated_(true) : 0;
}

int32_t CElement::Deactivate(bool redraw)
{
    if (!active_)
        return 0;
    active_ = false;
    if (const int32_t result = ElemMsg_(kElemDeactivated))
        return result;
    return redraw && visible_ ? Invalidated_(true) : 0;
}

int32_t CElement::SetState_(int index, char value, bool redraw)
{
    if (state_[index] == value)
        return 0;
    if (const int32_t result = ElemMsg_(kElemState0 + index, intptr_t(static_cast<unsigned char>(value))))
        return result;
    state_[index] = value;
    return redraw && visible_ ? Invalidated_(true) : 0;
}

int32_t CElement::SetBlitterDirect(bool on, bool redraw)
{
    if (blitterDirect_ == on)
        return 0;
    blitterDirect_ = on;
    return redraw && visible_ ? Invalidated_(true) : 0;
}

int32_t CElement::EnableBlitter(bool redraw)
{
    if (blitter_)
        return 0;
    blitter_ = true;
    return redraw && visible_ ? Invalidated_(false) : 0;
}

int32_t CElement::DisableBlitter(bool redraw)
{
    if (!blitter_)
        return 0;
    blitter_ = false;
    ResetBlitImage();
    return redraw && visible_ ? Invalidated_(false) : 0;
}

int32_t CElement::SetBlitterOpt(bool on, bool redraw)
{
    if (blitterOpt_ == on)
        return 0;
    blitterOpt_ = on;
    ResetBlitImage();
    return redraw && visible_ ? Invalidated_(true) : 0;
}

int32_t CElement::ValidateBlitImage()
{
    if (!blitter_)
        return ResetBlitImage();
    CiRect target = PhLocation();
    if (parent_ && blitterOpt_)
        target = parent_->ClipPh(target, nullptr);
    const bool empty = target.Empty();
    const uint32_t width = empty ? 0 : uint32_t(int64_t(target.right) - target.left);
    const uint32_t height = empty ? 0 : uint32_t(int64_t(target.bottom) - target.top);
    if (!blitImage_ || empty || blitImage_->UnitsPerRow() != width || blitImage_->TotalRows() != height) {
        ResetBlitImage();
        if (empty)
            return 0;
        CSpoolSys* env = HostScratchSpool();
        if (!env)
            return kErrOutOfMemory;
        CImParms parms;
        blitImage_ = new CImage(CImCreation(env, width, height), parms);
        if (!blitImage_)
            return kErrOutOfMemory;
        if (!blitImage_->IsValid()) {
            ResetBlitImage();
            return kErrFailedCreation;
        }
    }
    blitImage_->SetLogicalOrigin(ParentToLocal(target.TopLeft()));
    blitImage_->ResetActiveArea();
    return 0;
}

int32_t CElement::BlitImage(CImage*& image)
{
    const int32_t error = ValidateBlitImage();
    image = blitImage_;
    return error;
}

int32_t CElement::ResetBlitImage()
{
    delete blitImage_;
    blitImage_ = nullptr;
    return 0;
}

int32_t CElement::DirectBlitImage(CImage*& image, C2iVector& /*origin*/, CiRect& /*area*/)
{
    image = nullptr;
    return kErrUnexpectedType;
}

// ---- Accessors and setters -------------------------------------------------------------

int32_t CElement::LastSetupId(int32_t& id) const
{
    id = lastSetupId_;
    return lastSetupEnv_ ? 0 : kErrUnexpectedStatus;
}

int32_t CElement::LastSetupResEnv(CResourceEnv*& env) const
{
    env = lastSetupEnv_;
    return lastSetupEnv_ ? 0 : kErrUnexpectedStatus;
}

void CElement::SetWanted(uint32_t bits, bool on)
{
    wanted_ = on ? (wanted_ | bits) : (wanted_ & ~bits);
}

// ---- Positioner -----------------------------------------------------------------------

int32_t CElement::SetPositioner(CPositioner* positioner, bool destroyOld)
{
    if (positioner != positioner_) {
        ResetPositioner(destroyOld);
        positioner_ = positioner;
    }
    return 0;
}

namespace {

template <class Key>
int32_t PositionerFromRes(CElement& element, CResourceEnv& env, Key key, bool destroyOld)
{
    CPositioner* made = nullptr;
    if (const int32_t error = CPositioner::CreateFromRes(made, env, key))
        return error;
    const int32_t error = element.SetPositioner(made, destroyOld);
    if (error)
        delete made;
    return error;
}

} // namespace

int32_t CElement::SetPositioner(CResourceEnv& env, int32_t identity, bool destroyOld)
{
    return PositionerFromRes(*this, env, identity, destroyOld);
}

int32_t CElement::SetPositioner(CResourceEnv& env, const char* name, bool destroyOld)
{
    return PositionerFromRes(*this, env, name, destroyOld);
}

void CElement::ResetPositioner(bool destroy)
{
    if (destroy)
        delete positioner_;
    positioner_ = nullptr;
}

// ---- Children --------------------------------------------------------------------------

CElSystem* CElement::Descendency() const
{
    return descendency_ && descendency_->Used() > 0 ? descendency_ : nullptr;
}

int32_t CElement::AddDescendent(CElement* child, int32_t priority, intptr_t userData, CCFProc proc,
                                const CExSysCreation& creation)
{
    // A tree must stay a tree: an element cannot hold itself or one of its ancestors.
    for (const CElement* e = this; e; e = e->parent_)
        if (e == child)
            return kErrInvalidParameter;
    // A child whose registration was refused has a parent but no host; it belongs there.
    if (child && child->parent_)
        return kErrUnexpectedStatus;
    if (!descendency_) {
        CElSystem* registry = nullptr;
        try {
            registry = new CElSystem(this, creation);
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        if (!registry->IsValid()) {
            delete registry;
            return kErrFailedCreation;
        }
        descendency_ = registry;
    }
    return descendency_->Register(child, priority, userData, proc);
}

int32_t CElement::DestroyDescendents()
{
    // Detached first, so that no child reaches back into a registry being torn down.
    CElSystem* children = descendency_;
    descendency_ = nullptr;
    delete children;
    return 0;
}

int32_t CElement::DestroyDescendent(CElement* child, bool destroy, bool optimize)
{
    CElSystem* children = Descendency();
    if (!children)
        return kErrNotFound;
    return children->Unregister(child, destroy, optimize);
}

#define EL_DESTROY_BY(Op, RegistryOp, KeyType)                         \
    int32_t CElement::Op(KeyType key, bool destroy, bool optimize)     \
    {                                                                  \
        CElSystem* children = Descendency();                           \
        return children ? children->RegistryOp(key, destroy, optimize) : 0; \
    }

EL_DESTROY_BY(DestroyDescendentByName, UnregisterByName, const char*)
EL_DESTROY_BY(DestroyDescendentByClass, UnregisterByClass, const char*)
EL_DESTROY_BY(DestroyDescendentByGroup, UnregisterByGroup, const char*)
EL_DESTROY_BY(DestroyDescendentByProc, UnregisterByProc, CCFProc)
EL_DESTROY_BY(DestroyDescendentByPriority, UnregisterByPriority, int32_t)
EL_DESTROY_BY(DestroyDescendentByUserData, UnregisterByUserData, intptr_t)

#undef EL_DESTROY_BY

// ---- Priorities ------------------------------------------------------------------------

int32_t CElement::ParentIndex_(CElSystem*& siblings, uint32_t& index) const
{
    siblings = nullptr;
    if (!parent_ || !parent_->IsValid())
        return kErrUnexpectedStatus;
    siblings = parent_->Descendency();
    if (!siblings)
        return kErrInvalidParameter;
    return siblings->Index(this, index);
}

int32_t CElement::SiblingExtremes_(int32_t& highest, int32_t& lowest) const
{
    highest = 0;
    lowest = INT32_MAX;
    CElSystem* siblings = nullptr;
    uint32_t index = 0;
    if (const int32_t result = ParentIndex_(siblings, index))
        return result;
    for (uint32_t i = 0; i < siblings->Used(); ++i) {
        const int32_t p = siblings->GetEntry(i)->Priority();
        highest = p > highest ? p : highest;
        lowest = p < lowest ? p : lowest;
    }
    return 0;
}

int32_t CElement::Priority(int32_t& priority) const
{
    priority = 0;
    CElSystem* siblings = nullptr;
    uint32_t index = 0;
    if (const int32_t result = ParentIndex_(siblings, index))
        return result;
    return siblings->Priority(index, priority);
}

int32_t CElement::HighestPriority(int32_t& priority) const
{
    int32_t lowest = 0;
    return SiblingExtremes_(priority, lowest);
}

int32_t CElement::LowestPriority(int32_t& priority) const
{
    int32_t highest = 0;
    return SiblingExtremes_(highest, priority);
}

int32_t CElement::SetPriority(int32_t priority, bool redraw)
{
    CElSystem* siblings = nullptr;
    uint32_t index = 0;
    if (const int32_t result = ParentIndex_(siblings, index))
        return result;
    if (const int32_t result = siblings->SetPriority(index, priority))
        return result;
    return redraw && visible_ ? Invalidated_(true) : 0;
}

int32_t CElement::SetHighestPriority(bool redraw)
{
    constexpr int64_t kHighestAllowed = 0x7FFFFFEE;
    int32_t highest = 0;
    if (HighestPriority(highest) != 0 || highest == 0 || int64_t(highest) + 1 > kHighestAllowed)
        return kErrInvalidParameter;
    return SetPriority(highest + 1, redraw);
}

int32_t CElement::SetLowestPriority(bool redraw)
{
    int32_t lowest = 0;
    if (LowestPriority(lowest) != 0 || lowest == INT32_MAX || int64_t(lowest) - 1 < 16)
        return kErrInvalidParameter;
    return SetPriority(lowest - 1, redraw);
}

int32_t CElement::SetRelativePriority(int32_t priority, bool redraw)
{
    if (priority == relativePriority_)
        return 0;
    relativePriority_ = priority;
    return redraw && visible_ ? Invalidated_(true) : 0;
}

// ---- Path names ------------------------------------------------------------------------

CElement* CElement::Root() const
{
    const CElement* e = this;
    while (e->parent_)
        e = e->parent_;
    return const_cast<CElement*>(e);
}

int32_t CElement::FindByPathName(const char* path, CElement*& found) const
{
    constexpr size_t kMaxStep = SExText_::kSize - 1;
    found = nullptr;
    if (!path)
        return kErrInvalidParameter;
    const CElement* current = this;
    const char* p = path;
    if (p[0] == '@' && p[1] == '|') {
        current = Root();
        if (!current)
            return kErrNotFound;
        p += 2;
    } else {
        for (; *p == '|'; ++p) {
            current = current->Parent();
            if (!current)
                return kErrNotFound;
        }
    }
    while (*p) {
        char step[kMaxStep + 1];
        size_t n = 0;
        while (*p && *p != '|' && n < kMaxStep)
            step[n++] = *p++;
        step[n] = 0;
        if (n == 0)
            return kErrNotFound;
        if (*p && *p != '|')
            return kErrTooManyEntries;
        CElSystem* children = current->Descendency();
        if (!children)
            return kErrNotFound;
        CElement* next = nullptr;
        uint32_t position = 0;
        if (const int32_t result = children->FindByName(position, step, next, false))
            return result;
        current = next;
        if (*p == '|')
            ++p;
    }
    found = const_cast<CElement*>(current);
    return 0;
}

// ---- Links -----------------------------------------------------------------------------

namespace {

// A new pool block holding text and its terminating zero; none when memory runs out.
CMemBlock* NewTextBlock(const char* text, size_t length)
{
    if (length >= UINT32_MAX)
        return nullptr;
    CMemBlock* block = nullptr;
    try {
        block = new CMemBlock(uint32_t(length + 1), CMemPool::Data(), false);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!block->IsValid()) {
        delete block;
        return nullptr;
    }
    std::memcpy(block->Get(), text, length);
    block->Get()[length] = 0;
    return block;
}

// The text a link block holds, read no further than the block's end.
std::string BlockText(const CMemBlock& block)
{
    if (!block.Get() || block.Size() == 0)
        return std::string();
    return std::string(block.Get(), strnlen(block.Get(), block.Size()));
}

} // namespace

int32_t CElement::MakeLinkPath(CMemBlock*& path, const CElement* from, const CElement* to)
{
    path = nullptr;
    if (!from || !to || from == to || (!from->Parent() && !to->Parent()))
        return kErrInvalidParameter;
    if (from->Root() != to->Root())
        return kErrInvalidParameter;
    // Both chains from the root down; they agree down to the nearest common ancestor.
    auto chain = [](const CElement* e) {
        std::vector<const CElement*> links;
        for (; e; e = e->Parent())
            links.insert(links.begin(), e);
        return links;
    };
    const std::vector<const CElement*> up = chain(from);
    const std::vector<const CElement*> down = chain(to);
    size_t shared = 0;
    while (shared < up.size() && shared < down.size() && up[shared] == down[shared])
        ++shared;
    std::string text(up.size() - shared, '|');
    for (size_t i = shared; i < down.size(); ++i) {
        if (i > shared)
            text += '|';
        text += down[i]->Name();
    }
    path = NewTextBlock(text.c_str(), text.size());
    return path ? 0 : kErrOutOfMemory;
}

int32_t CElement::ResolveLink(const CElement* from, const CMemBlock& path, CElement*& target)
{
    target = nullptr;
    if (!from)
        return kErrInvalidParameter;
    if (path.Size() == 0 || !path.Get())
        return kErrNotFound;
    return from->FindByPathName(BlockText(path).c_str(), target);
}

int32_t CElement::SetLink(const char* path, bool resolve)
{
    ResetLink();
    if (!path)
        return 0;
    link_ = NewTextBlock(path, std::strlen(path));
    if (!link_)
        return kErrOutOfMemory;
    return resolve ? ResolveLink() : 0;
}

int32_t CElement::SetLink(CElement* target)
{
    ResetLink();
    if (!target)
        return 0;
    const int32_t result = MakeLinkPath(link_, this, target);
    err_ = result;
    if (result)
        return result;
    linkTarget_ = target;
    linkTargetMarker_ = target->Marker();
    return 0;
}

int32_t CElement::SetLink(CResourceEnv& env, int32_t identity, uint32_t index, bool resolve)
{
    const CIxText list(env, identity, CIxText::kNone);
    if (list.Result())
        return list.Result();
    return SetLink(list.Text(index), resolve);
}

int32_t CElement::SetLink(CResourceEnv& env, const char* name, uint32_t index, bool resolve)
{
    const CIxText list(env, name, CIxText::kNone);
    if (list.Result())
        return list.Result();
    return SetLink(list.Text(index), resolve);
}

int32_t CElement::ResetLink()
{
    delete link_;
    link_ = nullptr;
    linkTarget_ = nullptr;
    return 0;
}

int32_t CElement::ResetLinkTarget()
{
    linkTarget_ = nullptr;
    return 0;
}

int32_t CElement::ResolveLink()
{
    linkTarget_ = nullptr;
    if (!link_)
        return 0;
    const std::string text = BlockText(*link_);
    if (text.empty())
        return kErrNotFound;
    const int32_t result = FindByPathName(text.c_str(), linkTarget_);
    linkTargetMarker_ = linkTarget_ ? linkTarget_->Marker() : 0;
    return result;
}

int32_t CElement::LinkTarget(CElement*& target)
{
    target = nullptr;
    if (linkTarget_ && !IsLive(linkTarget_, linkTargetMarker_))
        linkTarget_ = nullptr;
    if (!linkTarget_) {
        const int32_t result = ResolveLink();
        err_ = result;
        if (result)
            return result;
    }
    target = linkTarget_;
    return 0;
}
