/*
 * A panel reads its look from a stored record, draws itself on a shadow layer and a panel layer,
 * and answers clicks that raise or drag it. Setup runs the base element first, then parses the
 * 'Pnel' record and applies it to look_, which drawing, the opaque area and the bounds drag test
 * all consult. Front order is the order of entries in the parent's child table, with the last
 * entry frontmost. The shared sgroup adds the one panel kept in front, and inGroup_ decides
 * whether a panel takes part in reordering at all. Button raises the panel before the base class
 * handles the click.
 */
#include "fulcrum/ui/PnElement.h"

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ElKindFactory.h"
#include "fulcrum/ui/ElKindRecord.h"
#include "fulcrum/ui/ElRegistry.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ResRecord.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The panel group: the panels that take part in the front order, and the one always in front.
struct SPanelGroup {
    CPnElement* panels[CPnElement::kGroupSize] = {};
    uint32_t used = 0;
    CPnElement* alwaysFront = nullptr;
};

// Constant-initialized, so it is ready before any static constructor that might create a panel.
constinit SPanelGroup sgroup;

bool Join(CPnElement* panel)
{
    if (sgroup.used >= CPnElement::kGroupSize)
        return false;
    sgroup.panels[sgroup.used++] = panel;
    return true;
}

// Closes the gap and keeps the order of the rest: with three panels, removing the first moves the
// other two down a slot, clears the third slot and leaves used at 2. The always-front pointer is
// dropped before the search, so it goes even when the panel is not found in the table.
void Leave(CPnElement* panel)
{
    if (sgroup.alwaysFront == panel)
        sgroup.alwaysFront = nullptr;
    auto* end = sgroup.panels + sgroup.used;
    auto* at = std::find(sgroup.panels, end, panel);
    if (at == end)
        return;
    std::copy(at + 1, end, at);
    sgroup.panels[--sgroup.used] = nullptr;
}

// Inclusive of every edge.
bool Within(const CiRect& r, const C2iVector& p)
{
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

// The children's table of the element's parent, or none.
CElSystem* Siblings(const CElement* element)
{
    CElement* parent = element->Parent();
    return parent ? parent->Descendency() : nullptr;
}

// A hold can fail with no error recorded in the table; the generic code then keeps the failure
// from being reported as 0.
int32_t HoldError(const CElSystem* table)
{
    return table->lastError() ? FulcrumError_(table->lastError()) : kErrGeneric;
}

} // namespace

// ---- The record ---------------------------------------------------------------------------

int32_t SPnElementRecord::Read(const uint8_t* b, uint64_t size, SPnElementRecord& r)
{
    // Longer records are accepted and their extra bytes ignored. The check comes before any field
    // is set, so a short record leaves r as it was.
    if (!b || size < kSize)
        return kErrInvalidFormat;
    r.panelLayer = GetBig32(b + 24);
    r.frameColor = GetBig32(b + 28);
    r.bodyColor = GetBig32(b + 32);
    r.radius = GetBigFloat(b + 36);
    r.border = GetBig32(b + 40);
    r.shadowLayer = GetBig32(b + 44);
    r.shadowOffset[0] = int32_t(GetBig32(b + 48));
    r.shadowOffset[1] = int32_t(GetBig32(b + 52));
    r.shadowRadius = int32_t(GetBig32(b + 56));
    r.shadowOpacity = GetBigFloat(b + 60);
    r.titleHeight = GetBig32(b + 64);
    // One byte of the 64 is left out of the text, which gives the limit of 63 characters.
    r.title = elkind::GetText(b + 68, kTitleSize - 1);
    r.styleIdentity = int32_t(GetBig32(b + 132));
    r.extendForShadow = GetBig32(b + 136);
    r.leaveGroup = GetBig32(b + 140);
    return kNoErr;
}

void SPnElementRecord::Write(const SPnElementRecord& r, uint8_t (&b)[kSize])
{
    // Clearing first makes bytes 8 to 23, which no field covers, come out as zero. The offsets
    // below must stay in step with those in Read.
    std::memset(b, 0, kSize);
    std::memcpy(b, "Pnel0100", 8);
    PutBig32(b + 24, r.panelLayer);
    PutBig32(b + 28, r.frameColor);
    PutBig32(b + 32, r.bodyColor);
    PutBigFloat(b + 36, r.radius);
    PutBig32(b + 40, r.border);
    PutBig32(b + 44, r.shadowLayer);
    PutBig32(b + 48, uint32_t(r.shadowOffset[0]));
    PutBig32(b + 52, uint32_t(r.shadowOffset[1]));
    PutBig32(b + 56, uint32_t(r.shadowRadius));
    PutBigFloat(b + 60, r.shadowOpacity);
    PutBig32(b + 64, r.titleHeight);
    elkind::PutText(b + 68, kTitleSize, r.title.c_str());
    PutBig32(b + 132, uint32_t(r.styleIdentity));
    PutBig32(b + 136, r.extendForShadow);
    PutBig32(b + 140, r.leaveGroup);
}

// ---- Life ---------------------------------------------------------------------------------

CElRegistrar CPnElement::sregistrar(reinterpret_cast<intptr_t>(kCPnElementResType), &CPnElement::RegistryP);

CPnElement::CPnElement(const CElemCreate& creation) : CElement(creation)
{
    // Joining happens here and not in setup, so a panel belongs to the group until its record asks
    // it to leave.
    Join(this);
    inGroup_ = true;
    // Dragging starts out allowed from anywhere on the panel; UseDragBoundsButton replaces this
    // handler to limit it to the title bar and frame.
    SetButton(&DragButton);
}

CPnElement::~CPnElement()
{
    // Hiding comes first, while the style and the group entry still exist, and is skipped for an
    // element that never became valid.
    if (IsValid())
        Hide(false);
    delete style_;
    style_ = nullptr;
    LeaveGroup_();
}

// Can be called repeatedly: the flag makes a second call do nothing, as when the destructor
// follows a record that already took the panel out.
void CPnElement::LeaveGroup_()
{
    if (inGroup_)
        Leave(this);
    inGroup_ = false;
}

CPnElement* CPnElement::AlwaysFront()
{
    return sgroup.alwaysFront;
}

uint32_t CPnElement::GroupCount()
{
    return sgroup.used;
}

void CPnElement::MakeAlwaysFront(bool on)
{
    if (!inGroup_)
        return;
    // There is a single slot, so turning this on for one panel takes the place from the previous
    // holder.
    sgroup.alwaysFront = on ? this : nullptr;
}

// ---- Resources ----------------------------------------------------------------------------

int32_t CPnElement::Apply_(const SPnElementRecord& r)
{
    panelLayer_ = r.panelLayer;
    CImVector frame(r.frameColor), body(r.bodyColor);
    // Both colours are gamma corrected once, on the way in; look_ holds the corrected values, not
    // those of the record.
    CImage::GammaCorrect(1.4f, frame);
    CImage::GammaCorrect(1.4f, body);
    look_.frame = frame;
    look_.body = body;
    look_.radius = r.radius;
    look_.border = r.border;
    shadowLayer_ = r.shadowLayer;
    look_.shadowOffset = C2iVector(r.shadowOffset[0], r.shadowOffset[1]);
    look_.shadowRadius = r.shadowRadius;
    look_.shadowOpacity = r.shadowOpacity;
    look_.titleHeight = r.titleHeight;
    // Must follow the assignments above and precede the shadow extent below, which negates the
    // radius and relies on it lying within 0 to 65535.
    look_.Sanitize();
    title_ = r.title;

    // Identity 0 leaves the present style alone. Otherwise the old style is deleted before the new
    // one is made, and style_ is null after a failure, so neither Render nor the destructor meets
    // a dangling pointer. A failure also returns before the shadow extent and the group are
    // touched.
    if (r.styleIdentity != 0) {
        delete style_;
        style_ = nullptr;
        CResourceEnv* env = nullptr;
        if (LastSetupResEnv(env) != 0 || !env)
            return kErrUnexpectedStatus;
        if (const int32_t error = CFoStyle::CreateFromRes(style_, *env, r.styleIdentity)) {
            delete style_;
            style_ = nullptr;
            return error;
        }
    }
    if (r.extendForShadow) {
        // Grows the physical area to hold the shadow. With radius 8 and offset (3, 4) the upper
        // delta is (-8, -8) and the lower one (11, 12).
        const int32_t v = look_.shadowRadius;
        const C2iVector upper(-v, -v);
        const C2iVector lower(fcarith::add(v, look_.shadowOffset.x), fcarith::add(v, look_.shadowOffset.y));
        SetPhDelta(upper, lower, false);
    }
    if (r.leaveGroup)
        LeaveGroup_();
    return kNoErr;
}

int32_t CPnElement::SetupFromRes(CResourceEnv& env, int32_t identity, const char* name)
{
    if (const int32_t error = CElement::SetupFromRes(env, identity, name))
        return error;
    return SetupPnFromRes_(env, identity, name);
}

int32_t CPnElement::SetupPnFromRes_(CResourceEnv& env, int32_t identity, const char* name)
{
    std::vector<uint8_t> bytes;
    const int32_t error = ReadResRecord(env, kCPnElementResType, identity, name, bytes);
    // A missing record is not an error, since an element may have no panel record of its own; the
    // panel then keeps its current values. Other read errors are passed on.
    if (error == kErrNotFound)
        return kNoErr;
    if (error)
        return error;
    SPnElementRecord record;
    if (const int32_t bad = SPnElementRecord::Read(bytes.data(), bytes.size(), record))
        return bad;
    return Apply_(record);
}

int32_t CPnElement::CreateFromRes(CPnElement*& element, CResourceEnv& env, int32_t identity)
{
    return elkind::CreateFromRes(element, env, identity);
}

int32_t CPnElement::CreateFromRes(CPnElement*& element, CResourceEnv& env, const char* name)
{
    return elkind::CreateFromRes(element, env, name);
}

int32_t CPnElement::RegistryP(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    return elkind::RegistryP<CPnElement>(kCPnElementResType, parms);
}

int32_t CPnElement::FindByPathName(const char* path, CPnElement*& element) const
{
    return elkind::FindByPathName(*this, path, element);
}

// ---- Drawing ------------------------------------------------------------------------------

bool CPnElement::Transparent(CiRect& opaque)
{
    opaque = look_.Opaque(LocalLocation());
    // True even for an opaque body, because the rounded corners can still show what lies behind;
    // the rectangle tells the caller which part is covered.
    return true;
}

int32_t CPnElement::RenderShadow(uint32_t layer, CImage* image, const CiRect& area)
{
    if (layer != shadowLayer_)
        return 0;
    return panellook::RenderShadow(look_, LocalLocation(), area, image);
}

int32_t CPnElement::Render(uint32_t layer, CImage* image)
{
    const CiRect L = LocalLocation();
    // The shadow goes first so that the body is painted over it when both use the same layer
    // number. With different numbers, each call draws just one of the two.
    if (layer == shadowLayer_)
        if (const int32_t error = panellook::RenderShadowPass(look_, L, LocalPhLocation(), image))
            return error;
    if (layer != panelLayer_)
        return 0;
    if (const int32_t error = panellook::RenderBody(look_, L, image))
        return error;
    if (style_ && style_->Font()) {
        // Border and title height are unsigned 32-bit values from the record, so the sums are made
        // in 64 bits and limited afterwards. For a panel at (0, 0) with right edge 200, border 2
        // and title height 20, the bar has top 2, left 2, bottom 18 and right 198.
        const int64_t b = look_.border, t = look_.titleHeight;
        const CiRect bar(int32_t(std::min<int64_t>(L.top + b, INT32_MAX)), int32_t(std::min<int64_t>(L.left + b, INT32_MAX)),
                         int32_t(std::clamp<int64_t>(L.top + t - b, INT32_MIN, INT32_MAX)),
                         int32_t(std::max<int64_t>(L.right - b, INT32_MIN)));
        // The title is confined to the part of the bar inside the image's active area, and skipped
        // when there is none.
        const CiRect T = CiRect::Intersection(bar, image->LogicalActiveArea());
        if (T.NotEmpty()) {
            CImAcSaver saver(image, T);
            const float size = style_->Trans().m00;
            // Starts the text one corner radius in from the left and centres it by its size: title
            // height 20, border 2 and size 12 give (22 - 11) / 2 = 5.5 below the top. The result
            // of drawing is dropped, so a title that cannot be drawn does not fail the panel.
            const C2Vector at(float(L.left) + look_.radius, float(L.top) + (float(t + b) - (size - 1)) * 0.5f);
            (void)style_->Draw(title_.c_str(), at, image, CIntlSupport::kDefaultEncoding);
        }
    }
    return 0;
}

// ---- Clicks, dragging and the front order -------------------------------------------------

int32_t CPnElement::MoveToFront_()
{
    CElSystem* table = Siblings(this);
    if (!table)
        return kErrNotFound;
    if (table->Used() <= 1)
        return 0;
    CHolder holder(table, true);
    if (!holder.IsHeld())
        return HoldError(table);
    // Counted again under the hold, since the earlier look at the table was made without one.
    uint32_t n = table->Used();
    if (sgroup.alwaysFront)
        n = sgroup.alwaysFront == this ? 1 : n - 1;
    for (uint32_t i = 0; i < n; ++i) {
        CExSystemEntry* entry = table->GetEntry(i);
        if (entry->ExObject() != this || Identity() != kPnel)
            continue;
        if (i == n - 1)
            return 25;
        // Moves this entry to the end of the range and shifts those between down one, keeping
        // their order. With A B C D and D always in front, n is 3, so raising A gives B C A D. The
        // entries must be contiguous in memory for this.
        std::rotate(entry, entry + 1, table->GetEntry(n - 1) + 1);
        table->SetSorted();
        return 26;
    }
    return 0;
}

int32_t CPnElement::BringToFront()
{
    // IsFront takes and ends its own hold on the table before MoveToFront_ asks for one.
    if (!inGroup_ || IsFront())
        return 0;
    return MoveToFront_();
}

bool CPnElement::IsFront()
{
    // A panel outside the group counts as being in front, so callers never try to move it.
    if (!inGroup_)
        return true;
    CElSystem* table = Siblings(this);
    if (!table)
        return false;
    CHolder holder(table, false);
    if (!holder.IsHeld() || table->Used() <= 1)
        return false;
    const uint32_t n = table->Used();
    if (table->GetEntry(n - 1)->ExObject() == this)
        return true;
    // The last place belongs to the always-front panel, so the one just before it is as far
    // forward as others can get. The index is valid because at least two entries remain here.
    return sgroup.alwaysFront && table->GetEntry(n - 2)->ExObject() == this;
}

int32_t CPnElement::OverlapsSiblings()
{
    if (!inGroup_)
        return 0;
    CElSystem* table = Siblings(this);
    if (!table)
        return kErrNotFound;
    if (table->Used() <= 1)
        return 0;
    CHolder holder(table, false);
    if (!holder.IsHeld())
        return HoldError(table);
    // Stops at the first overlap. Entries that are not elements, or whose identity is not the
    // panel's, are passed over.
    for (uint32_t i = 0; i < table->Used(); ++i) {
        auto* other = dynamic_cast<CElement*>(table->GetEntry(i)->ExObject());
        if (!other || other == this || other->Identity() != kPnel)
            continue;
        if (CiRect::Intersection(other->Location(), Location()).NotEmpty())
            return 26;
    }
    return 0;
}

int32_t CPnElement::Button(CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    int32_t moved = 0;
    if (inGroup_ && !IsFront()) {
        moved = MoveToFront_();
        if (moved == 26)
            Invalidated_(true);
    } else if (inGroup_) {
        moved = 25;
    }
    // Remembered because a handler can claim the click by changing hit and still return 0, as
    // DragButton does. Either sign means the click was handled, and that answer is kept.
    CElement* before = hit;
    const int32_t result = CElement::Button(hit, point, event);
    if (result != 0 || hit != before)
        return result;
    // Nobody else took the click, so a panel that was raised or already in front claims it. An
    // error from the move is returned with hit unchanged.
    if (moved == 26 || moved == 25)
        hit = this;
    return moved;
}

int32_t CPnElement::DragButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    if (!element || !Within(element->LocalLocation(), point))
        return 0;
    // Runs until the button is released. The grabbed spot, point, stays under the pointer: held at
    // (10, 5) with the pointer at (110, 85) in the parent, the element goes to (100, 80). Readings
    // equal to the last one cause no move.
    C2iVector previous = event.PointerLoc();
    C2iVector current = previous;
    while (HostTrackMouseDown(current)) {
        if (current == previous)
            continue;
        previous = current;
        CElement* parent = element->Parent();
        const C2iVector at = parent ? parent->FulcrumDesktopToLocal(current) : current;
        element->SetLocation(C2iVector(fcarith::sub(at.x, point.x), fcarith::sub(at.y, point.y)), true);
    }
    // Set even if the pointer never moved, so a plain click is claimed as well.
    hit = element;
    return 0;
}

int32_t CPnElement::DragBoundsButton(CElement* element, CElement*& hit, const C2iVector& point,
                                     CPlatformData& event)
{
    if (!element)
        return 0;
    const CiRect L = element->LocalLocation();
    if (!Within(L, point))
        return 0;
    uint32_t border = 0, title = 0;
    // The identity check is what permits the cast. Other elements keep a border and title height
    // of 0.
    if (element->Identity() == kPnel) {
        const auto* panel = static_cast<const CPnElement*>(element);
        border = panel->look_.border;
        title = panel->look_.titleHeight;
    }
    CiRect bar = L;
    bar.bottom = int32_t(std::min<int64_t>(title, INT32_MAX));
    if (Within(bar, point))
        return DragButton(element, hit, point, event);
    const int64_t b = border;
    // Points inside the frame are left to others. With a 200 by 100 panel at (0, 0), border 4 and
    // title height 20, (50, 50) returns 0, while (2, 50) on the frame and (50, 10) on the title
    // bar both drag. The 64-bit border keeps the sums from overflowing.
    if (L.left + b <= point.x && point.x <= L.right - b && L.top + b <= point.y && point.y <= L.bottom - b)
        return 0;
    return DragButton(element, hit, point, event);
}
