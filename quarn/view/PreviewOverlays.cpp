/*
 * Draws the extras of a 3D view through the current Garnet context: a textured sky half-sphere,
 * the selection's box and handles, and a column of small images. Each drawing function fetches the
 * context itself, draws nothing without one, and undoes the matrix, attribute or projection set-up
 * it made. The sky texture is copied and mirrored first, and turned into a context texture only
 * when it is asked for. The selection's box and matrix are also left in the view drawer, and the
 * family image is recoloured from the selection just before it is drawn.
 */
#include "quarn/view/PreviewOverlays.h"

#include <cmath>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ImElement.h"
#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetTexture.h"
#include "quarn/math/BoxTransform.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Traversal.h"

namespace {

constexpr double kOverlayDegree = 3.14159265358979323846 / 180.0;
// Divides 360 degrees into 32 steps and 90 into 8. 11.25 is exact in binary, so the double loop
// counters land exactly on their limits and add no extra ring or column.
constexpr double kDomeStep = 11.25;
constexpr int32_t kFamilyChiclet = 5;
constexpr int32_t kAttrChiclet = 1;
constexpr int32_t kChicletOverlap = 2;

// The angles are in degrees: b is measured down from +y, a runs around y from +z towards +x. For
// example a = 90, b = 90 gives (r, 0, 0) with texture coordinates (0.25, 0.5).
GarnetVertex OverlayDomeCorner(double a, double b, double r)
{
    GarnetVertex v;
    const double sa = std::sin(a * kOverlayDegree), ca = std::cos(a * kOverlayDegree);
    const double sb = std::sin(b * kOverlayDegree), cb = std::cos(b * kOverlayDegree);
    v.SetPosition(float(sa * r * sb), float(r * cb), float(ca * r * sb));
    v.SetUV(float(a / 360.0), float(b / 180.0));
    v.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    return v;
}

} // namespace

// Drawing order from top to bottom. Each entry indexes the chiclet array and is also the bit
// number in the mask, so the list must hold each of 0 to 12 exactly once.
const int32_t kPreviewChicletOrder[kPreviewChicletCount] = {1, 5, 9, 8, 0, 2, 3, 4, 10, 11, 12, 7, 6};

// The source has four rows of three, the last being the translation; the added fourth column is 0,
// 0, 0, 1, which puts the translation in elements 12 to 14.
CMatrix& C34MatrixToGarnetMatrix(CMatrix& out, const C34Matrix& m)
{
    float e[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            e[r * 4 + c] = float(m.m[r][c]);
        e[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
    }
    return out = CMatrix(e);
}

void DrawPreviewSkyDome(float x, float y, float z, float radius, CGarnetTexture* skyTexture)
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    context->PushMatrix();
    context->PushAllAttributes();
    context->EnableLighting(0);
    context->Translate(x, y, z);
    context->Rotate(90.0f, 0.0f, 1.0f, 0.0f);
    if (skyTexture)
        context->ActivateTexture(*skyTexture);
    // The four corners are reused for all 256 quads. As b stops at 90, only the upper half-sphere
    // is drawn and the texture's v stays within 0 to 0.5.
    GarnetVertexArray quad(4);
    for (double b = 0.0; b < 90.0; b += kDomeStep)
        for (double a = 0.0; a < 360.0; a += kDomeStep) {
            quad[0] = OverlayDomeCorner(a, b, radius);
            quad[1] = OverlayDomeCorner(a, b + kDomeStep, radius);
            quad[2] = OverlayDomeCorner(a + kDomeStep, b + kDomeStep, radius);
            quad[3] = OverlayDomeCorner(a + kDomeStep, b, radius);
            context->DrawQuads(quad);
        }
    context->PopAttributes();
    context->PopMatrix();
}

void CPreviewSkyDome::CopySkyTexture(const CGarnetTexture& texture)
{
    texture_.AllocTexture(texture.Width(), texture.Height());
    const uint8_t* texels = texture.Texels();
    if (!texels || texture_.Width() != texture.Width() || texture_.Height() != texture.Height())
        return;
    // The dome runs its azimuth the other way round: the columns are mirrored.
    const uint32_t w = texture.Width();
    // With a width of 4, source column 0 lands in column 3. The offset counts four bytes per texel
    // and is widened to 64 bits before multiplying.
    for (uint32_t y = 0; y < texture.Height(); ++y)
        for (uint32_t x = 0; x < w; ++x)
            texture_.SetTexel(w - 1 - x, y, texels + (uint64_t(y) * w + x) * 4);
    changed_ = true;
}

// Generation waits for the first request after a copy, so several copies in a row cost one. Null
// while there are no texels, which DrawPreviewSkyDome accepts.
CGarnetTexture* CPreviewSkyDome::Texture()
{
    if (!texture_.Texels() || !texture_.Width() || !texture_.Height())
        return nullptr;
    if (changed_) {
        texture_.GenerateTexture();
        changed_ = false;
    }
    return &texture_;
}

void DrawPreviewSelection(C3dDraw& draw, C3dDocument& document, const SPreviewSelection& selection)
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context || context->GetRenderStyle().Tracking())
        return;
    if (selection.drawnSelected == 0) {
        draw.selectionValid = 0;
        return;
    }
    C3dObjectSpoolTable& table = document.ObjectTable();
    CHolder holder(&table);
    if (!holder.IsHeld())
        return;
    CMatrixStack stack;
    CSelectedBoundsTraversal traversal(stack);
    // The box follows the object's own frame only for a single drawn object in coordinate mode 1;
    // several objects share a world-aligned box.
    traversal.mode = selection.coordinateMode == 1 && selection.drawnSelected == 1
                         ? int32_t(CSelectedBoundsTraversal::kFrameAligned)
                         : int32_t(CSelectedBoundsTraversal::kWorldAligned);
    traversal.reference = draw.camera;
    if (traversal.WalkTable(table) != 0 || !traversal.hasBounds)
        return;
    draw.selectionBox = traversal.box;
    draw.selectionMatrix = traversal.toWorld;
    draw.selectionValid = 1;
    if (selection.handleBounds)
        *selection.handleBounds = traversal.box;

    // In mode 1 the box stays in its own frame and the matrix places it. Otherwise the box itself
    // is taken to world space and the placement stays at its default: x from -1 to 1 under a shift
    // of 5 becomes 4 to 6.
    SBoundingBox box = traversal.box;
    C34Matrix placement;
    if (selection.coordinateMode == 1)
        placement = traversal.toWorld;
    else
        TransformBounds(traversal.box, box, traversal.toWorld);
    CMatrix kernel;
    context->PushMatrix();
    context->MultModelViewMatrix(C34MatrixToGarnetMatrix(kernel, placement));
    const bool loneCamera = selection.drawnSelected == 1 && selection.lastSelected &&
                            selection.lastSelected->FamilyCode() == FourCC("camr");
    if (!loneCamera) {
        const float lo[3] = {float(box.min.x), float(box.min.y), float(box.min.z)};
        const float hi[3] = {float(box.max.x), float(box.max.y), float(box.max.z)};
        context->DrawSelectionBox(lo, hi, 1);
        if (selection.handles && !selection.handleDragging)
            selection.handles->PlacePreviewHandles(box, placement, false);
    }
    // Popped before the lone camera's part, because its points are already in world coordinates
    // and must not be placed a second time.
    context->PopMatrix();
    if (!loneCamera)
        return;
    // A lone camera: its handles around its own bounds, in world axes, seen through everything.
    const SBoundingBox& own = selection.lastSelected->WorldBounds();
    draw.selectionBox = own;
    draw.selectionMatrix = C34Matrix();
    if (selection.handles && !selection.handleDragging)
        selection.handles->PlacePreviewHandles(own, C34Matrix(), true);
    CPosition points[14];
    int32_t n = 0;
    const double xs[3] = {own.min.x, (own.min.x + own.max.x) * 0.5, own.max.x};
    const double ys[3] = {own.min.y, (own.min.y + own.max.y) * 0.5, own.max.y};
    const double zs[3] = {own.min.z, (own.min.z + own.max.z) * 0.5, own.max.z};
    // Counts through a 3 x 3 x 3 grid of low, middle and high values. One middle value means an
    // edge midpoint and three the box centre; both are skipped, leaving exactly the 14 points the
    // array holds. For example i = 4 gives a = 1, b = 1, c = 0, the centre of the low z face.
    for (int32_t i = 0; i < 27; ++i) {
        const int32_t a = i % 3, b = (i / 3) % 3, c = i / 9;
        const int32_t centred = (a == 1) + (b == 1) + (c == 1);
        // The six face centres and the eight corners.
        if (centred == 2 || centred == 0)
            points[n++].Set(float(xs[a]), float(ys[b]), float(zs[c]));
    }
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context->PushAllAttributes();
    context->EnableLighting(0);
    context->SetColor(black);
    context->DrawPoints(points, uint32_t(n));
    context->PopAttributes();
}

// The low 24 bits shared by all selected objects, 0 for an empty selection, or 256 as soon as two
// differ. The top byte is masked off, so it never makes a selection count as mixed.
uint32_t SelectionFamilyColor(C3dDocument& document)
{
    C3dObjectTable& selection = document.SelectionTable();
    uint32_t family = 0;
    for (uint32_t i = 0; i < selection.Used(); ++i) {
        const uint32_t colour = (*selection[i])->FamilyEntry() & 0xFFFFFF;
        if (i == 0)
            family = colour;
        else if (colour != family)
            return 256;
    }
    return family;
}

void UpdateFamilyChicletColor(CElement& familyChiclet, C3dDocument& document)
{
    const uint32_t family = SelectionFamilyColor(document);
    // Stored before the image is looked up, so the element carries the value even when there is
    // nothing to paint.
    familyChiclet.SetUserData0(intptr_t(family));
    auto* imageElement = dynamic_cast<CImElement*>(&familyChiclet);
    CImage* image = imageElement ? imageElement->Image() : nullptr;
    if (!image)
        return;
    const CiRect all = image->TotalArea();
    CImNavigator pixels(image, &all, true, true);
    if (!pixels.IsValid())
        return;
    auto* row0 = reinterpret_cast<CImVector*>(pixels.B_());
    // The row step comes from the bytes per row, not from the width, as rows may be padded.
    const int32_t perRow = int32_t(pixels.BytesPerRow() / 4);
    // Fills an 8 x 8 swatch, clipped to smaller images, and keeps each pixel's top byte.
    for (int32_t y = 3; y <= 10 && y < pixels.TotalY(); ++y)
        for (int32_t x = 0; x <= 7 && x < pixels.TotalX(); ++x) {
            CImVector& p = row0[int64_t(y) * perRow + x];
            p = CImVector((p.Get() & 0xFF000000u) | (family & 0xFFFFFFu));
        }
}

void DrawPreviewChiclets(CElement* const chiclets[kPreviewChicletCount], uint32_t mask, int32_t count, C2iVector anchor,
                         int32_t viewWidth, int32_t viewHeight, C3dDocument& document)
{
    CGarnetContext* context = CGarnetContext::Context();
    // Everything is hidden and unmarked first, even without a context, so an element dropped from
    // the mask does not stay visible from an earlier call.
    for (int32_t i = 0; i < kPreviewChicletCount; ++i)
        if (chiclets[i]) {
            chiclets[i]->Hide(false);
            chiclets[i]->SetUserData1(0);
        }
    const int32_t h = chiclets[kAttrChiclet] ? chiclets[kAttrChiclet]->Location().Height() : 0;
    // Moves the column up when it would run past the bottom: four chiclets of height 20 at y = 150
    // in a view 200 high start at 120. The anchor is a copy, so the caller's point is unchanged.
    if (viewHeight < count * h + anchor.y)
        anchor.y = viewHeight - count * h;
    if (!context)
        return;
    context->SetupWndOrtho(viewWidth, viewHeight);
    for (const int32_t index : kPreviewChicletOrder) {
        CElement* chiclet = chiclets[index];
        // Recoloured before its pixels are read below, so the bitmap drawn already shows the
        // current selection.
        if (index == kFamilyChiclet && chiclet && (mask & (1u << kFamilyChiclet)))
            UpdateFamilyChicletColor(*chiclet, document);
        if (!chiclet || !(mask & (1u << index)))
            continue;
        chiclet->SetLocation(anchor, false);
        chiclet->Show(false);
        auto* imageElement = dynamic_cast<CImElement*>(chiclet);
        CImage* image = imageElement ? imageElement->Image() : nullptr;
        int32_t height = chiclet->Location().Height();
        if (image) {
            const CiRect all = image->TotalArea();
            CImNavigator pixels(image, &all, true, false);
            if (pixels.IsValid()) {
                context->DrawBitmap(anchor.x, anchor.y, pixels.TotalX(), pixels.TotalY(), pixels.B_());
                height = pixels.TotalY();
            }
        }
        // Neighbours overlap by two pixels, so a height of 20 advances by 18. The height is the
        // drawn image's when there is one, else the element's.
        anchor.y += height - kChicletOverlap;
        chiclet->SetUserData1(1);
    }
    context->ReleaseWndOrtho();
}
