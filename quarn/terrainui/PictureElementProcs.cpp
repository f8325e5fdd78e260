/*
 * Callback procedures for interface elements: pointer handlers that send notifications, set
 * cursors or update highlights, and render procedures that paint an element's image. The pointer
 * handlers that manage cursors share one hover pointer, so an element resets the cursor only while
 * it still holds the hover. Several render procedures are thin wrappers that fetch the current
 * CTerrainEditor's data and pass it to an "At" or "From" variant, which does the drawing from its
 * arguments alone. Results are status codes, and a missing editor usually means there is nothing
 * to draw rather than an error.
 */
#include "quarn/terrainui/PictureElementProcs.h"

#include <algorithm>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/Image8.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/PnElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/RollOver.h"
#include "quarn/terrainui/TerrainEditor.h"

namespace {

// Borrowed pointer to the element that last took the cursor. This file uses it only for identity
// comparison and to hand it out through PictureHoverElement.
CElement* gPictureHover = nullptr;
constexpr int32_t kBracketCursor = 110;
constexpr uint32_t kLevelMarkerRed = 0x00FF0000u;
constexpr uint32_t kChicletFrame = 0x00787878u;

// Sends the message to the element itself and returns whatever its handler returns. hit is set
// before the call, and a null element leaves it untouched.
int32_t PictureNotify(CElement* element, CElement*& hit, const C2iVector& first, const C2iVector& second,
                      CUIMessage::EMsgFlag flag)
{
    if (!element)
        return kNoErr;
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, first, second, flag);
    return element->Notification(message, element);
}

// The pointer left the element: the element that had the hover gives the cursor back.
void PictureLeave(CElement* element)
{
    // Leaving is ignored unless this element holds the hover. Otherwise a late leave from one
    // element would reset the cursor that its neighbour had just set.
    if (gPictureHover != element)
        return;
    CCursor::SetCursor(CCursor::kArrow);
    gPictureHover = nullptr;
}

} // namespace

int32_t NotifyWithDesktopPoint(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    // The null fallback only avoids the dereference here; PictureNotify then returns before it
    // uses the point.
    const C2iVector desktop = element ? element->LocalToFulcrumDesktop(point) : point;
    return PictureNotify(element, hit, desktop, C2iVector(0, 0), CUIMessage::kMsgLocal);
}

int32_t NotifyWithPointerLocation(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    return PictureNotify(element, hit, point, event.PointerLoc(), CUIMessage::kMsgLocal);
}

// Carries both forms of the position, desktop first and element-local second, and is the one
// notifier here that uses the global flag.
int32_t NotifyChiclet(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    const C2iVector desktop = element ? element->LocalToFulcrumDesktop(point) : point;
    return PictureNotify(element, hit, desktop, point, CUIMessage::kMsgGlobal);
}

CElement* PictureHoverElement()
{
    return gPictureHover;
}

// The element's kUserData2 slot must hold its cursor number. The cursor is set again on every call
// inside the box, and the result tells the caller whether the pointer was handled.
int32_t SetElementCursor(CElement* element, CElement*&, const C2iVector& point, CPlatformData&)
{
    if (!element)
        return kNoErr;
    const CiRect box = element->LocalLocation();
    // The test is relative to the element's own corner and half-open: a box 20 wide accepts x from
    // 0 to 19.
    if (point.x >= 0 && point.x < box.Width() && point.y >= 0 && point.y < box.Height()) {
        gPictureHover = element;
        CCursor::SetCursor(int32_t(element->UserData(CExObject::kUserData2)));
        return kStatusHandled;
    }
    PictureLeave(element);
    return kNoErr;
}

int32_t BracketCursor(CElement* element, const C2iVector& point)
{
    if (!element)
        return kNoErr;
    // A fixed zone with both ends included, so 12 columns by 258 rows, whatever the element's real
    // size.
    if (point.x >= 0 && point.x <= 11 && point.y >= 0 && point.y <= 257) {
        // The cursor is set only on entry; later moves inside the zone find the hover already held
        // and skip the call.
        if (gPictureHover != element)
            CCursor::SetCursor(kBracketCursor);
        gPictureHover = element;
    } else {
        PictureLeave(element);
    }
    return kNoErr;
}

int32_t RenderLevelMarker(CElement* element, uint32_t, CImage* image)
{
    CTerrainEditor* editor = CTerrainEditor::Current();
    return RenderLevelMarkerAt(element, image, editor ? editor->brush.shownLevel : 0.0);
}

// Paints a 3 by 3 mark centred across the element, at a height proportional to level, with 0 at
// the top and 1 at the bottom.
int32_t RenderLevelMarkerAt(CElement* element, CImage* image, double level)
{
    if (!element || !image)
        return kErrInvalidParameter;
    const CiRect box = element->LocalLocation();
    // With a height of 260, level 0.5 gives y = 128 and rows 129 to 131; level 1 gives rows 257 to
    // 259, ending on the last row.
    const int32_t y = int32_t((box.Height() - 4) * level);
    const int32_t c = box.Width() / 2;
    // CiRect takes top, left, bottom, right, with bottom and right exclusive. Clipping leaves an
    // empty rectangle when the mark lies outside the active area, which counts as success.
    const CiRect marker = CiRect::Intersection(CiRect(y + 1, c - 1, y + 4, c + 2), image->LogicalActiveArea());
    if (marker.Empty())
        return kNoErr;
    const CImAcSaver saver(image, marker);
    if (!image->SetVs(CImVector(kLevelMarkerRed)))
        return image->SmResult() ? image->SmResult() : kErrGeneric;
    return kNoErr;
}

// Draws a dotted border by inverting every second edge pixel, so running it again over the same
// image restores the original pixels.
int32_t RenderCropFrame(CElement*, uint32_t, CImage* image)
{
    if (!image)
        return kErrInvalidParameter;
    const CiRect whole = image->TotalArea();
    CImNavigator nav(image, &whole, true, true);
    if (!nav.IsValid())
        return image->SmResult() ? image->SmResult() : kErrGeneric;
    const int32_t w = nav.TotalX(), h = nav.TotalY();
    auto invert = [&nav](int32_t x, int32_t y) {
        CImVector* p = nav.AtAbs(x, y);
        // Flips the low 24 bits and keeps the top 8: 0x00102030 becomes 0x00EFDFCF.
        p->Set(p->Get() ^ 0x00FFFFFFu);
    };
    for (int32_t x = 0; x < w; x += 2) {
        invert(x, 0);
        // In a one-row image both edges are the same row, and a second inversion would undo the
        // first. The width check below does the same for a single column.
        if (h > 1)
            invert(x, h - 1);
    }
    // Starts at 1 and stops before the last row, because the horizontal pass already covers the
    // corners.
    for (int32_t y = 1; y < h - 1; y += 2) {
        invert(0, y);
        if (w > 1)
            invert(w - 1, y);
    }
    return kNoErr;
}

int32_t RenderImage8Element(CElement* element, uint32_t, CImage* image)
{
    // kUserData0 must hold a CImage8 pointer for this procedure, while RenderChiclet reads the
    // same slot as a CIxImage, so the two cannot be swapped on an element.
    auto* picture = element ? reinterpret_cast<CImage8*>(element->UserData(CExObject::kUserData0)) : nullptr;
    if (!picture || !image)
        return kNoErr;
    return Image8ToImage(image, picture) ? kNoErr : kErrOutOfMemory;
}

// ---- Panels and dialog buttons ----------------------------------------------------------------

int32_t DragPreviewPanel(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    // The drag runs first so that the 3D area is updated after it; the drag's own result is what
    // the caller gets.
    const int32_t result = CPnElement::DragButton(element, hit, point, event);
    if (CTerrainEditor* editor = CTerrainEditor::Current())
        editor->Update3dArea();
    return result;
}

int32_t DialogButtonHover(CElement* element, const C2iVector& point)
{
    // A null element also fails this cast, so the calls below never dereference null.
    if (!dynamic_cast<CImElement*>(element))
        return kErrUnexpectedType;
    if (!element->Active()) {
        // An inactive button must also drop any hover it already holds, not merely skip the
        // highlight.
        rollover::ForgetHovered(element);
        return kNoErr;
    }
    return rollover::HoverHighlight(element, point);
}

// ---- Render procedures ------------------------------------------------------------------------

int32_t RenderPreview3d(CElement* element, uint32_t, CImage* image)
{
    CTerrainEditor* editor = CTerrainEditor::Current();
    return RenderPreview3dFrom(element, image, editor ? editor->Preview3DImage() : nullptr);
}

int32_t RenderPreview3dFrom(CElement* element, CImage* image, CImage* preview)
{
    if (!element || !image || !preview)
        return kNoErr;
    const CiRect area = CiRect::Intersection(image->LogicalActiveArea(), element->LocalLocation());
    if (area.Empty())
        return kNoErr;
    const CImAcSaver saver(image, area);
    return image->CopyIVs(preview) ? kNoErr : kErrOutOfMemory;
}

int32_t RenderFilterImage(CElement*, uint32_t, CImage* image)
{
    CTerrainEditor* editor = CTerrainEditor::Current();
    if (editor && image && editor->filterImages[0])
        Image8ToImage(image, editor->filterImages[0]);
    return kNoErr;
}

int32_t RenderChiclet(CElement* element, uint32_t, CImage* image)
{
    if (!element || !image)
        return kNoErr;
    const CiRect box = element->LocalLocation();
    // Four one-pixel strips form the frame. Each is clipped separately, so a partly visible box
    // still shows the sides that fall inside the active area.
    const CiRect sides[4] = {CiRect(box.top, box.left, box.top + 1, box.right),
                             CiRect(box.bottom - 1, box.left, box.bottom, box.right),
                             CiRect(box.top, box.left, box.bottom, box.left + 1),
                             CiRect(box.top, box.right - 1, box.bottom, box.right)};
    for (const CiRect& side : sides) {
        const CiRect clipped = CiRect::Intersection(side, image->LogicalActiveArea());
        if (clipped.Empty())
            continue;
        const CImAcSaver saver(image, clipped);
        if (!image->SetIVs(kChicletFrame))
            return kErrOutOfMemory;
    }
    auto* list = reinterpret_cast<CIxImage*>(element->UserData(CExObject::kUserData0));
    CImage* icon = list ? list->Image() : nullptr;
    if (!icon)
        return kNoErr;
    const int32_t w = int32_t(icon->UnitsPerRow()), h = int32_t(icon->TotalRows());
    // The icon sits to the left of the box, so the area must reach beyond it: with box.left 40 and
    // an icon 16 wide, it starts at column 24. Clipping is against the total area because the
    // active area may exclude those columns.
    const CiRect over = CiRect::Intersection(CiRect(box.top, box.left - w, box.bottom + h, box.right),
                                             image->LogicalTotalArea());
    if (over.Empty())
        return kNoErr;
    const CImStSaver keep(image, image->LogicalOrigin(), false);
    if (!image->SetLogicalActiveArea(over))
        return kErrOutOfMemory;
    const CImStSaver placed(icon, C2iVector(box.left - w, box.top), true);
    return image->BlendIVs(icon) ? kNoErr : kErrOutOfMemory;
}

int32_t RenderBracket(CElement*, uint32_t, CImage* image)
{
    CTerrainEditor* editor = CTerrainEditor::Current();
    CImage* pictures[4] = {};
    if (!editor)
        return kNoErr;
    if (CIxImage* list = editor->bracketImages.get())
        for (uint32_t i = 0; i < 4; ++i)
            pictures[i] = i < list->Entries() ? list->Image(i) : nullptr;
    return RenderBracketAt(image, pictures, editor->clipHigh, editor->clipLow, editor->colourStrip);
}

// Draws a range bracket from four pictures: 0 is the grip in the middle, 1 the top end, 2 the
// bottom end and 3 the bar stretched between them. The optional strip is copied last.
int32_t RenderBracketAt(CImage* image, CImage* const (&pictures)[4], double high, double low, CImage* strip)
{
    CImage* top = pictures[1];
    if (!image || !top)
        return kErrOutOfMemory;
    uint32_t background = 0;
    {
        const CiRect all = top->TotalArea();
        CImNavigator held(top, &all, false, false);
        if (!held.IsValid() || all.Empty())
            return kErrOutOfMemory;
        // The top picture's first pixel supplies the fill colour for the whole image.
        background = held.AtAbs(0, 0)->Get();
    }
    const int32_t w = int32_t(image->UnitsPerRow()), rows = int32_t(image->TotalRows());
    {
        const CImStSaver whole(image, C2iVector(0, 0), true);
        if (!image->SetIVs(background))
            return kErrOutOfMemory;
        const CImAcSaver ramp(image, CiRect(0, 1, rows, 15));
        if (!image->SetIVs(0u))
            return kErrOutOfMemory;
    }
    // Values map to rows upside down on a 256-row scale: high 0.75 and low 0.25 give upper 64 and
    // lower 192.
    const int32_t upper = int32_t(256.0 - high * 256.0), lower = int32_t(256.0 - low * 256.0);
    {
        // One column in from the right edge.
        const CImStSaver shifted(image, C2iVector(-1, 0), true);
        // The bar is drawn first so that the grip and ends cover it. An empty or reversed range
        // has no height to stretch into, so only the other pictures are drawn.
        if (CImage* bar = pictures[3]; bar && lower > upper) {
            const CImAcSaver span(image, CiRect(upper, w - int32_t(bar->UnitsPerRow()), lower, w));
            if (!image->Resample(bar, CImage::kFilterNearest))
                return kErrOutOfMemory;
        }
        const auto place = [&](CImage* picture, int32_t y) {
            if (!picture)
                return true;
            const CImStSaver at(picture, C2iVector(w - int32_t(picture->UnitsPerRow()), y), true);
            return image->CopyIVs(picture);
        };
        // The grip is centred on the range: for rows 64 to 192 and a grip 10 high, it starts at
        // 123.
        const int32_t gripY = pictures[0] ? (upper + lower) / 2 - int32_t(pictures[0]->TotalRows()) / 2 : 0;
        // The bottom end finishes just above lower: 6 rows high with lower at 192, it covers rows
        // 186 to 191.
        const int32_t bottomY = pictures[2] ? lower - int32_t(pictures[2]->TotalRows()) : 0;
        if (!place(pictures[0], gripY) || !place(top, upper) || !place(pictures[2], bottomY))
            return kErrOutOfMemory;
    }
    if (strip) {
        const CImStSaver stripAt(image, C2iVector(-2, -1), true);
        const CImStSaver stripOrigin(strip, C2iVector(0, 0), true);
        if (!image->CopyIVs(strip))
            return kErrOutOfMemory;
    }
    image->ResetLogicalOrigin();
    // The image is left with its active area limited to 256 rows, even if it is taller.
    image->SetActiveArea(CiRect(0, 0, std::min(rows, 256), w));
    return kNoErr;
}
