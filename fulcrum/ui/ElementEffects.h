#pragma once
// CElEffects: the shadow and the glow that an image or text element casts from its content (its
// image or its text), and the opacity they are drawn with: two blurred masks with their data,
// layers and flags, the rules by which a change of them redraws the element, and the parts of
// coverage, redraw, drawing and resizing that do not depend on what the content is. The element
// that owns a set supplies the rest (whether there is content, its coverage, how a mask is made
// current, where masks are placed) through the protected virtual operations.

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/imaging/ShadowData.h"

#include <cstdint>

class CCoElement;
class CImage;

namespace elkind {
struct SPieces;
}

class CElEffects {
public:
    // How a coverage rectangle is clipped, through every ancestor up to the root.
    enum EClipType : int32_t {
        kClipNone = 0,
        kClipAuto = 1,     // the physical location when an included shadow or glow lies on it, else the location
        kClipLocation = 2,
        kClipPhysical = 3,
    };

    // The shadow or the glow: blur radius 16, opacity 1, the rest off.
    struct SPiece {
        explicit SPiece(const C2iVector& offset)
            : data(offset, 16, 1.0f, CiRect(), false, CShadowData::kShadowComposited, false)
        {
        }

        CImage* mask = nullptr; // owned; made on first need
        CShadowData data;
        uint32_t layer = 1;
        bool has = false;
        bool onPhysical = false; // drawn over the physical location, else confined to the location
    };

    explicit CElEffects(CCoElement& element);
    CElEffects(const CElEffects&) = delete;
    CElEffects& operator=(const CElEffects&) = delete;
    // Deletes both masks.
    virtual ~CElEffects();

    SPiece shadow{C2iVector(12, 12)};
    SPiece glow{C2iVector(0, 0)};
    CImVector glowColor = 0xFFFFFFFFu;
    float opacity = 1.0f;
    bool glowUseFill = false;
    bool glowAuto = false;

    // The glow's state condition (always, or with glow auto in states 1 to 3), whether the glow
    // shows (never while the content tiles) and its colour.
    bool Glowing_() const;
    bool Glowing() const;
    CImVector GlowingColor() const;

    // ---- Setters: each 0 at once for an unchanged value; a change redraws only when asked ----
    int32_t SetHasShadow(bool on, bool invalidate);
    int32_t SetShadowOnPhysical(bool on, bool invalidate);
    // Takes offset, blur radius and opacity; a change deletes the mask.
    int32_t SetShadowData(const CShadowData& data, bool invalidate);
    int32_t SetShadowLayer(uint32_t layer, bool invalidate);
    int32_t SetHasGlow(bool on, bool invalidate);
    int32_t SetGlowOnPhysical(bool on, bool invalidate);
    int32_t SetGlowData(const CShadowData& data, bool invalidate);
    int32_t SetGlowColor(const CImVector& color, bool invalidate);
    int32_t SetGlowUseFillColor(bool on, bool invalidate);
    int32_t SetGlowLayer(uint32_t layer, bool invalidate);
    int32_t SetGlowAuto(bool on, bool invalidate);
    // Clamped to 0..1 first.
    int32_t SetOpacity(float opacity, bool invalidate);
    int32_t ResetShadow();
    int32_t ResetGlow();
    // A record's shadow, glow and opacity block and its flags, without redraw.
    void Setup(const elkind::SPieces& pieces, bool hasShadow, bool shadowOnPh, bool hasGlow, bool glowOnPh,
               bool glowUseFill, bool glowAuto);

    // ---- Coverage and redraw ----
    // Joins the masks asked for, made current first, to area: each placed at origin plus its own
    // logical origin and widened to the right to four times its width. False when a mask could
    // not be made current: the coverage then stops as far as it got.
    bool JoinMasks(CiRect& area, bool shadow, bool glow, const C2iVector& origin);
    // Clips a local coverage; the automatic type looks at the included masks drawn on the
    // physical location.
    CiRect Clip(const CiRect& area, EClipType clip, bool shadow, bool glow) const;
    // Redraws the coverage (clipped automatically) of a visible element with content.
    int32_t Invalidated(bool shadow, bool glow);
    // Redraws the old and the new coverage: once, their union, when they overlap.
    int32_t UpdateAfterChange(const CiRect& old, bool shadow, bool glow);
    // Applies change, redrawing what it moves when the element is visible.
    template <class Change> int32_t Moving(bool shadow, bool glow, Change change)
    {
        if (!Visible_()) {
            change();
            return 0;
        }
        CiRect old;
        if (const int32_t error = Coverage(old, shadow, glow, kClipAuto))
            return error;
        change();
        return UpdateAfterChange(old, shadow, glow);
    }
    // Fits the element's location (and, asked, its margin) around the content's coverage,
    // keeping the content's place in local coordinates; a shadow or glow drawn on the physical
    // location stays out of the location.
    int32_t ResizeAround(bool setDeltas, bool includeLocation, bool invalidate, const C2iVector& upperMargin,
                         const C2iVector& lowerMargin);

    // ---- Drawing ----
    // Draws the shadow and the glow that lie on layer into target with weight w (0 to 256).
    int32_t Draw(uint32_t layer, CImage* target, uint32_t w);

protected:
    // Whether there is content to cover, redraw or resize around.
    virtual bool HasContent() const = 0;
    // The content's coverage with the masks asked for, clipped.
    virtual int32_t Coverage(CiRect& area, bool shadow, bool glow, EClipType clip) = 0;
    // Makes the shadow's or the glow's mask current.
    virtual int32_t ValidateMask(bool shadow) = 0;
    // While the content tiles, neither shadow nor glow shows.
    virtual bool Tiling() const { return false; }
    // Before a redraw of the coverage.
    virtual void Invalidating() {}
    // Before a mask is drawn into area of a target: an error, or skip set when nothing is to be
    // drawn there.
    virtual int32_t PrepareMask(const CiRect& area, bool& skip);
    // Where the masks' logical origins are measured from, in local coordinates.
    virtual C2iVector MaskOrigin() const { return C2iVector(0, 0); }

private:
    bool Visible_() const;
    int32_t DrawMask_(CImage* target, uint32_t w, bool isShadow);

    CCoElement& element_;
};
