#pragma once
// The two roots of a host canvas's element trees. CHoElement is the root of the window's
// elements: every repaint it lists the elements that cover the area (the rendering list, back
// to front) and what goes to the screen in which order (the blitting list): element images
// drawn offscreen, images that elements blit directly, and areas of the canvas's own
// background. CPoElement is the root of the pointer shapes: it draws the current shape over
// the picture the root produced, keeping the covered pixels in a pointer cache so that the
// element images can be given back unchanged.
//
// Index
//   CBlitEntry    one entry of a blitting list
//   CHoElement    the window's root element
//   CPoElement    the root of the pointer shapes

#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/ui/Element.h"

#include <cstdint>

class CHoCanvas;
class CImage;

// What one blit puts on the screen: the image's pixels with the image at the given logical
// origin, over the location (canvas coordinates). Without an image the location shows the
// canvas's own background.
class CBlitEntry {
public:
    CBlitEntry() = default;
    CBlitEntry(CImage* image, const C2iVector& origin, const CiRect& location)
        : image_(image), origin_(origin), location_(location)
    {
    }
    // The image where it stands now: its logical origin and logical active area.
    explicit CBlitEntry(CImage* image);

    CImage* BlitIm() const { return image_; }
    const C2iVector& BlitOrg() const { return origin_; }
    const CiRect& BlitLoc() const { return location_; }
    void SetBlitIm(CImage* image) { image_ = image; }
    void SetBlitOrg(const C2iVector& origin) { origin_ = origin; }
    void SetBlitLoc(const CiRect& location) { location_ = location; }

private:
    CImage* image_ = nullptr; // not owned
    C2iVector origin_;
    CiRect location_;
};

class CHoElement : public CElement {
public:
    static constexpr uint32_t kHoel = FourCC("hoel");

    // Wants key, heartbeat, custom and drawing events besides the element's defaults.
    CHoElement(CHoCanvas* canvas, const CElemCreate& create);
    ~CHoElement() override;

    // Also needs a canvas, no parent and both lists.
    bool IsValid() const;

    uint32_t Category() const override { return kElem; }
    uint32_t Identity() const override { return kHoel; }

    CHoCanvas* Canvas() const { return canvas_; }
    CDynTable<CRendEntry>& RenderingList() { return renderingList_; }
    CDynTable<CBlitEntry>& BlittingList() { return blittingList_; }
    // Each repaint walks the rendering list once per layer: more layers than
    // this come from a damaged record, not from a layout.
    static constexpr uint32_t kMaxLayers = 256;
    uint32_t Layers() const { return layers_; }
    // 0 when unchanged; else invalidates a visible element when asked.
    // kErrInvalidParameter, changing nothing, beyond kMaxLayers.
    int32_t SetLayers(uint32_t layers, bool invalidate);
    bool DisabledOpaqOpt() const { return disabledOpaqOpt_; }
    void SetDisabledOpaqOpt(bool on) { disabledOpaqOpt_ = on; }
    bool MustRender() const { return mustRender_; }
    void SetMustRender(bool on) { mustRender_ = on; }
    bool ProcessRendering() const { return processRendering_; }
    bool BlitDisable() const { return blitDisable_; }
    void SetBlitDisable(bool on) { blitDisable_ = on; }

    // Fills the blitting list for the area (canvas coordinates); blitter images are drawn
    // again when mustRender is set. Clears must-render on success.
    int32_t RenderArea(const CiRect& area, bool mustRender);
    // Carries the blitting list out to the window, or into target (canvas coordinates)
    // when one is given. Goes on after a failing entry and answers the first code met.
    int32_t RenderBlitEntries(CImage* target);
    int32_t RenderBlit(const CiRect* /*unused*/, CImage* target) { return RenderBlitEntries(target); }
    void ResetRenderingList() { renderingList_.RemoveAll(); }
    void ResetBlittingList() { blittingList_.RemoveAll(); }

    // ---- The canvas is the parent frame ----
    using CElement::EvaluateLocation;
    CiRect EvaluateLocation(const CiRect& proposed) override;
    CiRect FulcrumDesktopToLocal(const CiRect& r) const override;
    C2iVector FulcrumDesktopToLocal(const C2iVector& p) const override;
    CiRect LocalToFulcrumDesktop(const CiRect& r) const override;
    C2iVector LocalToFulcrumDesktop(const C2iVector& p) const override;
    bool Clip(const C2iVector& p, const CElement* stop) const override;
    CiRect Clip(const CiRect& r, const CElement* stop) const override;
    bool ClipPh(const C2iVector& p, const CElement* stop) const override;
    CiRect ClipPh(const CiRect& r, const CElement* stop) const override;

    // Sets must-render and repaints the area through the canvas.
    int32_t InvalidatedPr(const CiRect& area, bool toDescendants) override;
    int32_t InvalidatedDePr(const CiRect& area, bool forward) override;
    // Handed to the canvas.
    int32_t Notification(const CCFEntryParms& message, CElement* source) override;
    // Layer 0 starts with the canvas's background.
    int32_t Render(uint32_t layer, CImage* image) override;

protected:
    // The rendering list of the area.
    int32_t RenderSetup(const CiRect& area);
    // Images that the front-most direct blitters put on the screen themselves.
    int32_t RenderDirect(const CiRect& area, uint32_t count, bool mustRender);
    // Blitter images from entry first on, or the background where there is none.
    int32_t RenderProcess(const CiRect& area, uint32_t first, bool mustRender);
    // The image, its blit origin and the part of area it covers; a null image when it covers
    // none of it.
    int32_t RenderSetupBlitIm(CImage*& image, CElement* element, C2iVector& origin, CiRect& area,
                              const C2iVector& map);
    int32_t RenderSetupDirectBlitIm(CImage*& image, CElement* element, C2iVector& origin, CiRect& area,
                                    const C2iVector& map);
    // Draws the rendering list into the image's logical active area.
    int32_t RenderRasterize(CImage* image);
    // Draws nothing behind the front-most opaque part of each area.
    int32_t RenderRasterizeAnalysis(CImage* image, const C2iVector& origin, const CiRect& area, uint32_t count);
    // Every layer of the entries from first on, layer by layer.
    int32_t RenderRasterizeRange(CImage* image, uint32_t first, const C2iVector& origin, const CiRect& area);

    // Appends to a blitting list; 9 when it cannot grow.
    static int32_t AppendBlit_(CDynTable<CBlitEntry>& list, const CBlitEntry& entry);

    bool processRendering_ = false;

private:
    CHoCanvas* canvas_;
    CDynTable<CRendEntry> renderingList_;
    CDynTable<CBlitEntry> blittingList_;
    uint32_t layers_ = 2;
    bool disabledOpaqOpt_ = false;
    bool mustRender_ = true;
    bool blitDisable_ = false;
};

class CPoElement : public CHoElement {
public:
    static constexpr uint32_t kPoel = FourCC("poel");

    CPoElement(CHoCanvas* canvas, const CElemCreate& create);
    ~CPoElement() override;

    uint32_t Identity() const override { return kPoel; }
    // Pointer shapes draw without the background.
    int32_t Render(uint32_t layer, CImage* image) override;

    // After the root element rendered the area: composites the canvas's current pointer shape,
    // whose top-left corner is topLeft (canvas coordinates), into the root's blit entries, puts
    // them on the screen and gives the element images their pixels back.
    int32_t RenderPointer(const CiRect& area, const C2iVector& topLeft);

    CImage* PCache() const { return cache_; }
    void ResetPCache();

protected:
    // The cache as large as the current shape's physical location.
    int32_t PoValidateCache();
    int32_t PointerComposite(CDynTable<CBlitEntry>& rootList, const CiRect& area, uint32_t first, uint32_t count);
    int32_t PointerRestore();

private:
    CImage* cache_ = nullptr; // owned
};
