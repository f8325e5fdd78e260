#include "fulcrum/ui/ElementEffects.h"

#include "fulcrum/core/Math.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/ElKindRecord.h"

#include <algorithm>
#include <limits>

namespace {

// Stores value; whether it differed.
template <class T> bool Changed(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

CElEffects::CElEffects(CCoElement& element) : element_(element) {}

CElEffects::~CElEffects()
{
    ResetShadow();
    ResetGlow();
}

bool CElEffects::Visible_() const
{
    return element_.Visible();
}

bool CElEffects::Glowing_() const
{
    return element_.GlowState_(glowAuto);
}

bool CElEffects::Glowing() const
{
    return glow.has && !Tiling() && Glowing_();
}

CImVector CElEffects::GlowingColor() const
{
    return element_.GlowingColor_(glowAuto, glowUseFill, glowColor);
}

// ---- Setters ------------------------------------------------------------------------------

int32_t CElEffects::SetHasShadow(bool on, bool invalidate)
{
    if (!Changed(shadow.has, on))
        return 0;
    return invalidate ? Invalidated(true, false) : 0;
}

int32_t CElEffects::SetShadowOnPhysical(bool on, bool invalidate)
{
    if (on == shadow.onPhysical)
        return 0;
    if (!invalidate || !shadow.has) {
        shadow.onPhysical = on;
        return 0;
    }
    return Moving(true, false, [&] { shadow.onPhysical = on; });
}

int32_t CElEffects::SetShadowData(const CShadowData& data, bool invalidate)
{
    if (!CCoElement::TakeShadowData(shadow.data, data))
        return 0;
    ResetShadow();
    return invalidate && shadow.has ? Invalidated(true, false) : 0;
}

int32_t CElEffects::SetShadowLayer(uint32_t layer, bool invalidate)
{
    if (!Changed(shadow.layer, layer))
        return 0;
    return invalidate && shadow.has ? Invalidated(true, false) : 0;
}

int32_t CElEffects::SetHasGlow(bool on, bool invalidate)
{
    if (!Changed(glow.has, on))
        return 0;
    return invalidate && !Tiling() && Glowing_() ? Invalidated(false, true) : 0;
}

int32_t CElEffects::SetGlowOnPhysical(bool on, bool invalidate)
{
    if (on == glow.onPhysical)
        return 0;
    if (!invalidate || !Glowing()) {
        glow.onPhysical = on;
        return 0;
    }
    return Moving(false, true, [&] { glow.onPhysical = on; });
}

int32_t CElEffects::SetGlowData(const CShadowData& data, bool invalidate)
{
    if (!CCoElement::TakeShadowData(glow.data, data))
        return 0;
    ResetGlow();
    return invalidate && Glowing() ? Invalidated(false, true) : 0;
}

int32_t CElEffects::SetGlowColor(const CImVector& color, bool invalidate)
{
    if (!Changed(glowColor, color))
        return 0;
    return invalidate && Glowing() && !glowUseFill ? Invalidated(false, true) : 0;
}

int32_t CElEffects::SetGlowUseFillColor(bool on, bool invalidate)
{
    if (!Changed(glowUseFill, on))
        return 0;
    return invalidate && Glowing() ? Invalidated(false, true) : 0;
}

int32_t CElEffects::SetGlowLayer(uint32_t layer, bool invalidate)
{
    if (!Changed(glow.layer, layer))
        return 0;
    return invalidate && Glowing() ? Invalidated(false, true) : 0;
}

int32_t CElEffects::SetGlowAuto(bool on, bool invalidate)
{
    if (!Changed(glowAuto, on))
        return 0;
    return invalidate && !Tiling() && glow.has ? Invalidated(false, true) : 0;
}

int32_t CElEffects::SetOpacity(float value, bool invalidate)
{
    if (!Changed(opacity, CCoElement::ClampOpacity(value)))
        return 0;
    return invalidate ? Invalidated(true, true) : 0;
}

int32_t CElEffects::ResetShadow()
{
    delete shadow.mask;
    shadow.mask = nullptr;
    return 0;
}

int32_t CElEffects::ResetGlow()
{
    delete glow.mask;
    glow.mask = nullptr;
    return 0;
}

void CElEffects::Setup(const elkind::SPieces& pieces, bool hasShadow, bool shadowOnPh, bool hasGlow, bool glowOnPh,
                       bool useFill, bool autoGlow)
{
    SetHasShadow(hasShadow, false);
    SetShadowOnPhysical(shadowOnPh, false);
    SetShadowData(pieces.Shadow(shadow.data), false);
    SetShadowLayer(pieces.shadowLayer, false);
    SetHasGlow(hasGlow, false);
    SetGlowOnPhysical(glowOnPh, false);
    SetGlowData(pieces.Glow(glow.data), false);
    SetGlowColor(CImVector(pieces.glowColor), false);
    SetGlowUseFillColor(useFill, false);
    SetGlowAuto(autoGlow, false);
    SetGlowLayer(pieces.glowLayer, false);
    SetOpacity(pieces.opacity, false);
}

// ---- Coverage and redraw ------------------------------------------------------------------

bool CElEffects::JoinMasks(CiRect& area, bool withShadow, bool withGlow, const C2iVector& origin)
{
    auto join = [&](const CImage* mask) {
        CiRect extent = mask->LogicalTotalArea().Offset(origin);
        // Widened to the right to four times its width, saturated.
        const int64_t right = 4 * int64_t(extent.right) - 3 * int64_t(extent.left);
        extent.right = int32_t(std::clamp<int64_t>(right, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
        area = CiRect::Union(area, extent);
    };
    for (SPiece* piece : {withShadow ? &shadow : nullptr, withGlow ? &glow : nullptr}) {
        if (!piece)
            continue;
        if (ValidateMask(piece == &shadow) != 0)
            return false;
        if (piece->mask)
            join(piece->mask);
    }
    return true;
}

CiRect CElEffects::Clip(const CiRect& area, EClipType clip, bool withShadow, bool withGlow) const
{
    const bool physical =
        (withShadow && shadow.mask && shadow.onPhysical) || (withGlow && glow.mask && glow.onPhysical);
    switch (clip) {
    case kClipAuto:
        return physical ? element_.ClipPh(area, nullptr) : element_.Clip(area, nullptr);
    case kClipLocation:
        return element_.Clip(area, nullptr);
    case kClipPhysical:
        return element_.ClipPh(area, nullptr);
    default:
        return area;
    }
}

int32_t CElEffects::Invalidated(bool withShadow, bool withGlow)
{
    if (!HasContent() || !Visible_())
        return 0;
    Invalidating();
    CiRect area;
    if (const int32_t error = Coverage(area, withShadow, withGlow, kClipAuto))
        return error;
    return element_.Invalidated_(area, false);
}

int32_t CElEffects::UpdateAfterChange(const CiRect& old, bool withShadow, bool withGlow)
{
    CiRect now;
    if (const int32_t error = Coverage(now, withShadow, withGlow, kClipAuto))
        return error;
    if (CiRect::Intersection(old, now).NotEmpty())
        return element_.Invalidated_(CiRect::Union(old, now), false);
    if (const int32_t error = element_.Invalidated_(old, false))
        return error;
    return element_.Invalidated_(now, false);
}

int32_t CElEffects::ResizeAround(bool setDeltas, bool includeLocation, bool invalidate, const C2iVector& upperMargin,
                                 const C2iVector& lowerMargin)
{
    if (!HasContent())
        return 0;
    const CiRect l = element_.LocalLocation(), p = element_.LocalPhLocation();
    CiRect a;
    if (const int32_t error = Coverage(a, !shadow.onPhysical, !glow.onPhysical, kClipNone))
        return error;
    if (includeLocation && l.NotEmpty())
        a = CiRect::Union(a, l);
    if (!(upperMargin == C2iVector(0, 0)) || !(lowerMargin == C2iVector(0, 0))) {
        a.top = fcarith::add(a.top, upperMargin.y), a.left = fcarith::add(a.left, upperMargin.x);
        a.bottom = fcarith::add(a.bottom, lowerMargin.y), a.right = fcarith::add(a.right, lowerMargin.x);
    }
    // The origin follows, so that local coordinates, and what is drawn in them, stay where they are.
    const C2iVector origin = element_.OriginMapping(a);
    if (const int32_t error = element_.SetLocation(element_.LocalToParent(a), invalidate))
        return error;
    if (const int32_t error = element_.SetOrigin(origin, false))
        return error;
    if (!setDeltas)
        return 0;
    const CiRect now = element_.LocalLocation();
    CiRect b;
    if (const int32_t error = Coverage(b, true, true, kClipNone))
        return error;
    C2iVector upper(fcarith::sub(b.left, now.left), fcarith::sub(b.top, now.top));
    C2iVector lower(fcarith::sub(b.right, now.right), fcarith::sub(b.bottom, now.bottom));
    if (includeLocation) {
        upper.Minimize(C2iVector(fcarith::sub(p.left, now.left), fcarith::sub(p.top, now.top)));
        lower.Maximize(C2iVector(fcarith::sub(p.right, now.right), fcarith::sub(p.bottom, now.bottom)));
    }
    return element_.SetPhDelta(upper, lower, invalidate);
}

// ---- Drawing ------------------------------------------------------------------------------

int32_t CElEffects::PrepareMask(const CiRect&, bool& skip)
{
    skip = false;
    return 0;
}

int32_t CElEffects::DrawMask_(CImage* target, uint32_t w, bool isShadow)
{
    const SPiece& piece = isShadow ? shadow : glow;
    const CiRect area = CiRect::Intersection(piece.onPhysical ? element_.LocalPhLocation() : element_.LocalLocation(),
                                             target->LogicalActiveArea());
    if (area.Empty())
        return 0;
    CImAcSaver narrowed(target, area);
    bool skip = false;
    if (const int32_t error = PrepareMask(area, skip))
        return error;
    if (skip)
        return 0;
    if (const int32_t error = ValidateMask(isShadow))
        return error;
    CImage* mask = piece.mask;
    if (!mask)
        return 0;
    // The mask is placed for the drawing only.
    const C2iVector relative = mask->LogicalOrigin();
    const C2iVector origin = MaskOrigin();
    mask->SetLogicalOrigin(C2iVector(fcarith::add(origin.x, relative.x), fcarith::add(origin.y, relative.y)));
    const bool done = isShadow ? target->ApplyCompressedShadowIVs(w, mask)
                               : target->ApplyCompressedGlowIVs(w, mask, GlowingColor());
    mask->SetLogicalOrigin(relative);
    return done ? 0 : CCoElement::ImageError_(target);
}

int32_t CElEffects::Draw(uint32_t layer, CImage* target, uint32_t w)
{
    if (layer == shadow.layer && shadow.has && !Tiling()) {
        if (const int32_t error = DrawMask_(target, w, true))
            return error;
    }
    if (layer == glow.layer && Glowing())
        return DrawMask_(target, w, false);
    return 0;
}
