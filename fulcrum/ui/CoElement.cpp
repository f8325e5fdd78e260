/*
 * Paints an element's fill, shadow and glow, and loads their settings from a fixed-size record.
 * The setters change state, drop a cached mask when its shape data changes and may ask for a
 * redraw; no mask is computed there. Masks are built during drawing: CoRendering asks for
 * validation, which reuses the cached mask or has ComputePiece_ make a new one from the local and
 * physical locations. A mask needs a physical margin, so the SetupDeltas methods have to run again
 * after offset or blur radius change. The element owns both masks and its colour list.
 */
#include "fulcrum/ui/CoElement.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/Math.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxColor.h"
#include "fulcrum/ui/ElKindFactory.h"
#include "fulcrum/ui/ElKindRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>

// ---- The 'coel' record ----------------------------------------------------------------------

int32_t SCoElementRecord::Read(const uint8_t* b, uint32_t size, SCoElementRecord& r)
{
    using namespace elkind;
    // The size must match exactly, so a longer buffer is refused too. All checks come before the
    // first assignment, so a refused record leaves r untouched.
    if (!b || size != kSize || std::memcmp(b, "coel", 4) != 0 || std::memcmp(b + 4, "0100", 4) != 0)
        return kErrInvalidFormat;
    r.fillColor = Get32(b + 24);
    r.ixColorIdentity = GetS32(b + 28);
    r.ixColorName = GetText(b + 32, kNameSize);
    r.ixColorIndex = Get32(b + 64);
    r.fillLayer = Get32(b + 104);
    // The pieces take 48 bytes from 108, which ends exactly where the flags begin at 156.
    r.pieces.Read(b + 108);
    r.flags = Get32(b + 156);
    return kNoErr;
}

void SCoElementRecord::Write(const SCoElementRecord& r, uint8_t (&b)[kSize])
{
    using namespace elkind;
    // Clearing first makes the ranges that Read skips, 8..23 and 68..103, come out as zeros, so
    // equal records give equal bytes.
    std::memset(b, 0, kSize);
    std::memcpy(b, "coel", 4);
    std::memcpy(b + 4, "0100", 4);
    Put32(b + 24, r.fillColor);
    Put32(b + 28, uint32_t(r.ixColorIdentity));
    PutText(b + 32, kNameSize, r.ixColorName.c_str());
    Put32(b + 64, r.ixColorIndex);
    Put32(b + 104, r.fillLayer);
    r.pieces.Write(b + 108);
    Put32(b + 156, r.flags);
}

std::ostream& operator<<(std::ostream& out, const SCoElementRecord& r)
{
    // Hex is switched on only for the colour and the flags, and the stream is left in decimal
    // whatever base it came with.
    return out << "coel{fill 0x" << std::hex << r.fillColor << std::dec << " layer " << r.fillLayer << ", list "
               << r.ixColorIdentity << " \"" << r.ixColorName << "\" #" << r.ixColorIndex << ", " << r.pieces
               << ", flags 0x" << std::hex << r.flags << std::dec << "}";
}

// ---- Construction -------------------------------------------------------------------------

CElRegistrar CCoElement::sregistrar(reinterpret_cast<intptr_t>(kCCoElementResType), &CCoElement::RegistryP);

namespace {

CShadowData DefaultData(const C2iVector& offset)
{
    // Blur radius 16 and full opacity serve both pieces; only the offset differs, 12,12 for the
    // shadow and 0,0 for the glow, which therefore spreads evenly on all sides.
    return CShadowData(offset, 16, 1.0f, CiRect(), false, CShadowData::kShadowComposited, false);
}

// The images of the drawing elements stay far below what the pool could hold: a side of at most
// 32768 pixels and at most 64 M pixels in all.
constexpr uint32_t kMaxImageSide = 32768;
// Both limits apply: 8192 x 8192 is exactly 1 << 26 and passes, while 32768 x 4096 keeps to the
// side limit but has twice the pixels allowed.
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;

} // namespace

CCoElement::CCoElement(const CElemCreate& creation)
    : CElement(creation), shadowData_(DefaultData(C2iVector(12, 12))), glowData_(DefaultData(C2iVector(0, 0)))
{
    SetWanted(kWantsDrawing, true);
}

CCoElement::~CCoElement()
{
    // Only the base part is asked, so a broken mask or colour list does not keep the element from
    // being hidden. This runs before the deletes below, while the members are still whole; virtual
    // calls made from here reach no override of a derived class.
    if (CElement::IsValid())
        Hide(false);
    delete shadowImage_;
    shadowImage_ = nullptr;
    delete glowImage_;
    glowImage_ = nullptr;
    delete ixColor_;
    ixColor_ = nullptr;
}

bool CCoElement::IsValid() const
{
    // A missing mask or list counts as valid, since masks exist only after drawing or validation
    // and the list is optional.
    return CElement::IsValid() && (!shadowImage_ || shadowImage_->IsValid()) &&
           (!glowImage_ || glowImage_->IsValid()) && (!ixColor_ || ixColor_->IsValid());
}

// ---- Helpers ------------------------------------------------------------------------------

uint32_t CCoElement::Weight(float opacity)
{
    // Adding 0.5 before truncation rounds to the nearest weight: 0.5 gives 128.5 and so 128, 1.0
    // gives 256. An opacity below about 0.002 becomes 0 and draws nothing, and 0.999 already
    // becomes 256 although SeeThrough still holds for it.
    return uint32_t(CMath::trunc32_(double(ClampOpacity(opacity)) * 256.0 + 0.5));
}

float CCoElement::ClampOpacity(float opacity)
{
    // Written as a negated comparison because NaN fails every comparison; "opacity <= 0" would let
    // it through.
    if (!(opacity > 0.0f))
        return 0.0f;
    return opacity > 1.0f ? 1.0f : opacity;
}

bool CCoElement::TakeShadowData(CShadowData& to, const CShadowData& from)
{
    // The radius is clamped before the comparison, so asking for 300 when 256 is already kept
    // counts as no change and the mask survives.
    const uint32_t radius = from.BlurRadius() > kMaxBlurRadius ? kMaxBlurRadius : from.BlurRadius();
    // NaN is unequal to itself, so two NaN opacities are matched explicitly; otherwise each call
    // would report a change and drop the mask.
    const bool same = to.Offset() == from.Offset() && to.BlurRadius() == radius &&
                      (to.Opacity() == from.Opacity() || (std::isnan(to.Opacity()) && std::isnan(from.Opacity())));
    // Style, bounds and the other settings of the target are left alone; ComputePiece_ sets those
    // it needs.
    to.SetOffset(from.Offset());
    to.SetBlurRadius(radius);
    to.SetOpacity(from.Opacity());
    return !same;
}

int32_t CCoElement::Redraw_(bool invalidate)
{
    return invalidate && Visible() ? Invalidated_(false) : 0;
}

int32_t CCoElement::NewImage_(uint32_t width, uint32_t height, const C2iVector& origin, CImage*& image)
{
    image = nullptr;
    CSpoolSys* system = HostScratchSpool();
    // The product is formed in 64 bits. The sizes are checked before anything is allocated.
    if (!system || width > kMaxImageSide || height > kMaxImageSide || uint64_t(width) * height > kMaxImagePixels)
        return kErrOutOfMemory;
    try {
        CImParms parms;
        image = new CImage(CImCreation(system, width, height), parms);
    } catch (const std::bad_alloc&) {
        // When the constructor or its allocation throws, the assignment never happens, so image is
        // still null here.
        return kErrOutOfMemory;
    }
    if (!image->IsValid()) {
        delete image;
        image = nullptr;
        return kErrFailedCreation;
    }
    // With its origin at the requested point, the image can be addressed in the element's local
    // coordinates, where the physical margin lies at negative positions on the upper left.
    image->SetLogicalOrigin(origin);
    return kNoErr;
}

int32_t CCoElement::ImageError_(const CImage* image)
{
    // Gives a nonzero result even for a null image or one with no error recorded, so a failed
    // drawing call cannot be reported as success.
    return image && image->lastError() ? image->lastError() : kErrGeneric;
}

// ---- Fill, colour list and opacity --------------------------------------------------------

int32_t CCoElement::SetSolidFill(bool solid, bool invalidate)
{
    if (solid == solidFill_)
        return 0;
    solidFill_ = solid;
    return Redraw_(invalidate);
}

int32_t CCoElement::SetFillColor(const CImVector& color, bool invalidate)
{
    if (color.Get() == fillColor_.Get())
        return 0;
    // The colour is kept and redrawn even without a solid fill, because the glow may be using it.
    fillColor_ = color;
    return Redraw_(invalidate);
}

int32_t CCoElement::SetFillColor(uint32_t index, bool invalidate)
{
    if (!ixColor_)
        return kErrUnexpectedStatus;
    return SetFillColor(ixColor_->Color(index), invalidate);
}

int32_t CCoElement::SetFillColor(bool invalidate)
{
    if (!ixColor_)
        return kErrUnexpectedStatus;
    return SetFillColor(ixColor_->Color(), invalidate);
}

int32_t CCoElement::SetIxColor(CIxColor* list, bool releaseOld)
{
    // Setting the list already held must stop here: with releaseOld the code below would delete it
    // and then keep the dangling pointer.
    if (list == ixColor_)
        return 0;
    // Without releaseOld the old list passes to whoever still holds its pointer. The new one
    // belongs to the element, whose destructor deletes it. The fill colour does not follow the
    // list until SetFillColor is called.
    if (releaseOld)
        delete ixColor_;
    ixColor_ = list;
    return 0;
}

int32_t CCoElement::SetIxColor(CResourceEnv& env, int32_t identity, uint32_t index, bool releaseOld)
{
    CIxColor* list = nullptr;
    // The new list is made before the old one is touched, so a failure leaves the element with the
    // list it had.
    if (const int32_t error = elkind::NewList(env, identity, index, list))
        return error;
    return SetIxColor(list, releaseOld);
}

int32_t CCoElement::SetIxColor(CResourceEnv& env, const char* name, uint32_t index, bool releaseOld)
{
    CIxColor* list = nullptr;
    if (const int32_t error = elkind::NewList(env, name, index, list))
        return error;
    return SetIxColor(list, releaseOld);
}

int32_t CCoElement::ResetIxColor(bool release)
{
    if (release)
        delete ixColor_;
    ixColor_ = nullptr;
    return 0;
}

int32_t CCoElement::SetFillLayer(uint32_t layer, bool invalidate)
{
    if (layer == fillLayer_)
        return 0;
    fillLayer_ = layer;
    return invalidate && Visible() && solidFill_ ? Invalidated(false) : 0;
}

int32_t CCoElement::SetOpacity(float opacity, bool invalidate)
{
    // Clamping before the comparison turns NaN into 0, so the test for no change works for every
    // input.
    opacity = ClampOpacity(opacity);
    if (opacity == opacity_)
        return 0;
    opacity_ = opacity;
    // The masks stay, since opacity is applied as a weight while drawing. ValidatePiece_ rebuilds
    // one only when the change crosses between opaque and see-through.
    return solidFill_ || hasShadow_ || hasGlow_ ? Redraw_(invalidate) : 0;
}

// ---- Shadow and glow ----------------------------------------------------------------------

int32_t CCoElement::SetHasShadow(bool on, bool invalidate)
{
    if (on == hasShadow_)
        return 0;
    // The cached mask is kept when the shadow goes off, so switching it on again can reuse it.
    hasShadow_ = on;
    return Redraw_(invalidate);
}

int32_t CCoElement::SetShadowData(const CShadowData& data, bool invalidate)
{
    if (!TakeShadowData(shadowData_, data))
        return 0;
    // The mask is dropped even while the shadow is off; otherwise a later SetHasShadow would bring
    // back one made from the old data. The physical margin is not adjusted here.
    ResetShadow();
    return hasShadow_ ? Redraw_(invalidate) : 0;
}

int32_t CCoElement::SetShadowLayer(uint32_t layer, bool invalidate)
{
    if (layer == shadowLayer_)
        return 0;
    shadowLayer_ = layer;
    return hasShadow_ ? Redraw_(invalidate) : 0;
}

int32_t CCoElement::ResetShadow()
{
    delete shadowImage_;
    shadowImage_ = nullptr;
    return 0;
}

int32_t CCoElement::SetHasGlow(bool on, bool invalidate)
{
    if (on == hasGlow_)
        return 0;
    hasGlow_ = on;
    // Asks for the state condition alone, not Glowing(): after switching off, Glowing() is false
    // and the glow on screen would not be redrawn away.
    return Glowing_() ? Redraw_(invalidate) : 0;
}

int32_t CCoElement::SetGlowData(const CShadowData& data, bool invalidate)
{
    if (!TakeShadowData(glowData_, data))
        return 0;
    ResetGlow();
    return Glowing() ? Redraw_(invalidate) : 0;
}

int32_t CCoElement::SetGlowColor(const CImVector& color, bool invalidate)
{
    if (color.Get() == glowColor_.Get())
        return 0;
    glowColor_ = color;
    // While the glow takes the fill colour, its own colour is stored without a redraw, as nothing
    // visible changes.
    return Glowing() && !glowUseFill_ ? Redraw_(invalidate) : 0;
}

int32_t CCoElement::SetGlowUseFillColor(bool on, bool invalidate)
{
    if (on == glowUseFill_)
        return 0;
    glowUseFill_ = on;
    return Glowing() ? Redraw_(invalidate) : 0;
}

int32_t CCoElement::SetGlowLayer(uint32_t layer, bool invalidate)
{
    if (layer == glowLayer_)
        return 0;
    glowLayer_ = layer;
    return Glowing() ? Redraw_(invalidate) : 0;
}

int32_t CCoElement::SetGlowAuto(bool on, bool invalidate)
{
    if (on == glowAuto_)
        return 0;
    glowAuto_ = on;
    // Tests hasGlow_ rather than Glowing(), because turning auto on in state 0 makes the glow
    // vanish, and that needs a redraw just as its appearance does.
    return hasGlow_ ? Redraw_(invalidate) : 0;
}

int32_t CCoElement::ResetGlow()
{
    delete glowImage_;
    glowImage_ = nullptr;
    return 0;
}

bool CCoElement::GlowState_(bool glowAuto) const
{
    const char state = State0();
    // The state is read at each call, so with glow auto a change of state takes effect at the next
    // drawing and needs no new mask.
    return !glowAuto || state == 1 || state == 2 || state == 3;
}

CImVector CCoElement::GlowingColor_(bool glowAuto, bool useFill, const CImVector& glow) const
{
    const CImVector color = useFill ? fillColor_ : glow;
    // The shift halves all channels at once and the mask removes the bits that spill into the
    // neighbouring channel, along with the alpha: 0xFFFFFFFF becomes 0x007F7F7F.
    if (glowAuto && State0() == 1)
        return CImVector((color.Get() >> 1) & 0x007F7F7Fu);
    return color;
}

bool CCoElement::Glowing_() const
{
    return GlowState_(glowAuto_);
}

CImVector CCoElement::GlowingColor() const
{
    return GlowingColor_(glowAuto_, glowUseFill_, glowColor_);
}

// ---- Physical margin ----------------------------------------------------------------------

namespace {

int32_t Saturate(int64_t v)
{
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

} // namespace

void CCoElement::Deltas_(const CShadowData& data, C2iVector& upper, C2iVector& lower) const
{
    // The piece covers the location moved by the offset and grown by twice the radius; the
    // margin is what of it lies outside the location.
    const int64_t grow = 2 * int64_t(data.BlurRadius());
    // The sums are done in 64 bits and saturated, so extreme offsets cannot overflow. With offset
    // 12 and radius 16, grow is 32: upper is min(0, 12 - 32) = -20 and lower is max(0, 12 + 32) =
    // 44. With offset 50, upper is 0, as the piece no longer reaches past that side.
    const int64_t dx = data.Offset().x, dy = data.Offset().y;
    upper = C2iVector(Saturate(std::min<int64_t>(0, dx - grow)), Saturate(std::min<int64_t>(0, dy - grow)));
    lower = C2iVector(Saturate(std::max<int64_t>(0, dx + grow)), Saturate(std::max<int64_t>(0, dy + grow)));
}

int32_t CCoElement::SetupDeltasForShadow(bool invalidate)
{
    C2iVector upper, lower;
    if (hasShadow_)
        Deltas_(shadowData_, upper, lower);
    return SetPhDelta(upper, lower, invalidate);
}

int32_t CCoElement::SetupDeltasForGlow(bool invalidate)
{
    C2iVector upper, lower;
    if (hasGlow_)
        Deltas_(glowData_, upper, lower);
    return SetPhDelta(upper, lower, invalidate);
}

// Takes the larger need on each side, so one margin holds both pieces. With the default data the
// shadow needs -20 and 44 and the glow -32 and 32, which gives -32 and 44.
int32_t CCoElement::SetupDeltasForShadowAndGlow(bool invalidate)
{
    C2iVector upper, lower;
    if (hasShadow_) {
        C2iVector u, l;
        Deltas_(shadowData_, u, l);
        upper.Minimize(u);
        lower.Maximize(l);
    }
    if (hasGlow_) {
        C2iVector u, l;
        Deltas_(glowData_, u, l);
        upper.Minimize(u);
        lower.Maximize(l);
    }
    return SetPhDelta(upper, lower, invalidate);
}

// ---- Resources ----------------------------------------------------------------------------

int32_t CCoElement::SetupCoFromRes_(CResourceEnv& env, int32_t identity, const char* name)
{
    std::vector<uint8_t> bytes;
    if (const int32_t error = elkind::ReadRecord(env, "coel", identity, name, SCoElementRecord::kSize, bytes))
        return error;
    // No bytes without an error means there is no such record, which is allowed and leaves the
    // current settings.
    if (bytes.empty())
        return kNoErr;
    SCoElementRecord r;
    if (const int32_t error = SCoElementRecord::Read(bytes.data(), uint32_t(bytes.size()), r))
        return error;
    using F = SCoElementRecord;
    SetSolidFill(r.flags & F::kSolidFill, false);
    // The explicit CImVector matters: a bare uint32_t would select the overload that takes an
    // index into the colour list.
    SetFillColor(CImVector(r.fillColor), false);
    SetFillLayer(r.fillLayer, false);
    SetHasShadow(r.flags & F::kHasShadow, false);
    SetShadowData(r.pieces.Shadow(shadowData_), false);
    SetShadowLayer(r.pieces.shadowLayer, false);
    SetHasGlow(r.flags & F::kHasGlow, false);
    SetGlowData(r.pieces.Glow(glowData_), false);
    SetGlowColor(CImVector(r.pieces.glowColor), false);
    SetGlowUseFillColor(r.flags & F::kGlowUseFill, false);
    SetGlowAuto(r.flags & F::kGlowAuto, false);
    SetGlowLayer(r.pieces.glowLayer, false);
    // Has to follow the shadow and glow flags and data above, since the margin is calculated from
    // them.
    if (r.flags & F::kSetupDeltas)
        SetupDeltasForShadowAndGlow(false);
    SetOpacity(r.pieces.opacity, false);
    if (r.flags & F::kHasIxColor) {
        const elkind::SNamedRef list =
            elkind::Choose(r.flags & F::kIxColorByName, r.flags & F::kIxColorSelf, r.ixColorIdentity, r.ixColorName,
                           elkind::OwnRef(env, "coel", identity, name));
        // A list that cannot be made does not fail the setup; the fill colour set from the record
        // above then stays. When the list is there and the flag asks for it, its current entry
        // replaces that colour.
        const int32_t error = list.byName ? SetIxColor(env, list.Name(), r.ixColorIndex, true)
                                          : SetIxColor(env, list.identity, r.ixColorIndex, true);
        if (error == kNoErr && (r.flags & F::kFillFromIxColor))
            SetFillColor(false);
    }
    return kNoErr;
}

int32_t CCoElement::SetupFromRes(CResourceEnv& env, int32_t identity, const char* name)
{
    // The base record comes first, and its error ends the setup before any 'coel' setting is
    // applied.
    if (const int32_t error = CElement::SetupFromRes(env, identity, name))
        return error;
    return SetupCoFromRes_(env, identity, name);
}

int32_t CCoElement::CreateFromRes(CCoElement*& element, CResourceEnv& env, int32_t identity)
{
    return elkind::CreateFromRes(element, env, identity);
}

int32_t CCoElement::CreateFromRes(CCoElement*& element, CResourceEnv& env, const char* name)
{
    return elkind::CreateFromRes(element, env, name);
}

int32_t CCoElement::RegistryP(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    // The kind is named here because no argument carries it; the creating and finding calls deduce
    // it from their element pointer.
    return elkind::RegistryP<CCoElement>(kCCoElementResType, parms);
}

int32_t CCoElement::FindByPathName(const char* path, CCoElement*& element) const
{
    return elkind::FindByPathName(*this, path, element);
}

// ---- Drawing ------------------------------------------------------------------------------

int32_t CCoElement::LocationChanging(const CiRect& location)
{
    const CiRect now = Location();
    // Compares with Location(), which must still hold the old place at this point. A pure move
    // keeps the masks, as they are laid out in local coordinates and depend only on the size.
    if (location.Width() != now.Width() || location.Height() != now.Height()) {
        ResetShadow();
        ResetGlow();
    }
    return 0;
}

int32_t CCoElement::PhDeltaChanging(const C2iVector&, const C2iVector&)
{
    // A mask spans the whole physical location, so a new margin makes both the wrong size.
    ResetShadow();
    ResetGlow();
    return 0;
}

bool CCoElement::Transparent(CiRect& opaque)
{
    opaque = CiRect();
    if (transpDisabled_ || !Visible() || SeeThrough())
        return true;
    // The opaque part is the location without its margin. With a margin the result is still true,
    // because what lies behind shows there, yet opaque tells callers which part is covered.
    opaque = LocalLocation();
    const C2iVector upper = PhDeltaUpper(), lower = PhDeltaLower();
    return !(upper.x == 0 && upper.y == 0 && lower.x == 0 && lower.y == 0);
}

int32_t CCoElement::ComputePiece_(CImage*& image, CShadowData& data, bool has)
{
    // The old mask goes first, so every early return and every failure below leaves image null
    // rather than outdated.
    delete image;
    image = nullptr;
    if (!has)
        return 0;
    data.SetStyle(CShadowData::kShadowCompressed);
    // Also records which case the mask was made for; ValidatePiece_ compares this value with
    // SeeThrough() later.
    data.SetNoAlphaOpt(SeeThrough());
    const CiRect l = LocalLocation(), p = LocalPhLocation();
    // Without a margin the piece would have no room outside the location, so no mask is made and
    // the result is still 0. Callers must therefore test the image as well as the result.
    if (p == l || p.Empty() || l.Empty())
        return 0;
    data.SetBounds(p);
    data.SetNormalize(true);
    CImage* area = nullptr;
    if (const int32_t error = NewImage_(uint32_t(p.Width()), uint32_t(p.Height()), p.TopLeft(), area))
        return error;
    int32_t result = 0;
    // Paints the element's silhouette: only the location is filled with opaque black, inside an
    // image as large as the physical location.
    if (!area->SetLogicalActiveArea(l) || !area->SetIVs(0xFF000000u))
        result = ImageError_(area);
    if (result == 0) {
        // Lifts the restriction to the location, so that the mask is made from the whole image,
        // margin included.
        area->ResetActiveArea();
        CImCreation creation(HostScratchSpool(), 0, 0);
        CImParms parms;
        image = area->MakeShadow(creation, parms, data);
        if (!image)
            result = kErrFailedCreation;
    }
    // The silhouette is only a source and is freed on success and failure alike; the mask stays
    // with the element.
    delete area;
    return result;
}

int32_t CCoElement::ComputeShadow()
{
    return ComputePiece_(shadowImage_, shadowData_, hasShadow_);
}

int32_t CCoElement::ComputeGlow()
{
    return ComputePiece_(glowImage_, glowData_, hasGlow_);
}

int32_t CCoElement::ValidatePiece_(CImage*& image, CShadowData& data, bool has)
{
    if (!has)
        return 0;
    // Going from opacity 1 to 0.5 with a solid fill turns SeeThrough() on and forces a new mask;
    // going from 0.5 to 0.4 reuses the old one with a lower weight.
    if (image && data.NoAlphaOpt() == SeeThrough()) {
        image->SetLogicalOrigin(LocalPhLocation().TopLeft());
        return 0;
    }
    return ComputePiece_(image, data, has);
}

int32_t CCoElement::ValidateShadow()
{
    return ValidatePiece_(shadowImage_, shadowData_, hasShadow_);
}

int32_t CCoElement::ValidateGlow()
{
    return ValidatePiece_(glowImage_, glowData_, hasGlow_);
}

int32_t CCoElement::Render(uint32_t layer, CImage* target)
{
    // The base rendering of the layer comes first, and a nonzero result from it ends the call
    // before any piece is drawn.
    if (const int32_t result = Render_(layer, target))
        return result;
    return CoRendering(layer, target);
}

int32_t CCoElement::CoRendering(uint32_t layer, CImage* target)
{
    const uint32_t w = Weight(opacity_);
    if (w == 0 || !target)
        return 0;
    const CiRect area = target->LogicalActiveArea();
    // Shadow and glow are not drawn where the element's own opaque part covers all.
    auto covered = [&] {
        CiRect opaque;
        // Only the rectangle counts here, not the result: with a margin the result is true
        // although the location itself is covered. The call is virtual, so a derived class's
        // answer decides.
        Transparent(opaque);
        return opaque.NotEmpty() && opaque.Encloses(area);
    };
    // The cheap tests come first, so a layer or area that shows no shadow never causes a mask to
    // be computed. Shadow, glow and fill are drawn in this order because they may share a layer,
    // as they do by default, and the fill must end up on top.
    if (layer == shadowLayer_ && hasShadow_ && !covered()) {
        if (const int32_t error = ValidateShadow())
            return error;
        if (shadowImage_ && !target->ApplyCompressedShadowIVs(w, shadowImage_))
            return ImageError_(target);
    }
    if (layer == glowLayer_ && Glowing() && !covered()) {
        if (const int32_t error = ValidateGlow())
            return error;
        // The colour is worked out at drawing time and is not part of the mask, so colour changes
        // leave the cached mask usable.
        if (glowImage_ && !target->ApplyCompressedGlowIVs(w, glowImage_, GlowingColor()))
            return ImageError_(target);
    }
    if (layer == fillLayer_ && solidFill_) {
        // Keeps the fill out of the physical margin, which the target's active area may include.
        const CiRect fill = CiRect::Intersection(area, LocalLocation());
        if (fill.NotEmpty()) {
            CImAcSaver narrowed(target, fill);
            if (!target->BlendIVs(w, fillColor_.Get()))
                return ImageError_(target);
        }
    }
    return 0;
}
