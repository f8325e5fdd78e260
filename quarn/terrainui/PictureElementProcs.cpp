#include "quarn/terrainui/PictureElementProcs.h"

#include <algorithm>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/Image8.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/terrainui/TerrainEditor.h"

namespace {

CElement* gPictureHover = nullptr;
constexpr int32_t kBracketCursor = 110;
constexpr uint32_t kLevelMarkerRed = 0x00FF0000u;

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
    if (gPictureHover != element)
        return;
    (void)CCursor::SetCursor(CCursor::kArrow);
    gPictureHover = nullptr;
}

} // namespace

int32_t NotifyWithDesktopPoint(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    const C2iVector desktop = element ? element->LocalToFulcrumDesktop(point) : point;
    return PictureNotify(element, hit, desktop, C2iVector(0, 0), CUIMessage::kMsgLocal);
}

int32_t NotifyWithPointerLocation(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    return PictureNotify(element, hit, point, event.PointerLoc(), CUIMessage::kMsgLocal);
}

int32_t NotifyChiclet(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    const C2iVector desktop = element ? element->LocalToFulcrumDesktop(point) : point;
    return PictureNotify(element, hit, desktop, point, CUIMessage::kMsgGlobal);
}

CElement* PictureHoverElement()
{
    return gPictureHover;
}

int32_t SetElementCursor(CElement* element, CElement*&, const C2iVector& point, CPlatformData&)
{
    if (!element)
        return kNoErr;
    const CiRect box = element->LocalLocation();
    if (point.x >= 0 && point.x < box.Width() && point.y >= 0 && point.y < box.Height()) {
        gPictureHover = element;
        (void)CCursor::SetCursor(int32_t(element->UserData(CExObject::kUserData2)));
        return kStatusHandled;
    }
    PictureLeave(element);
    return kNoErr;
}

int32_t BracketCursor(CElement* element, const C2iVector& point)
{
    if (!element)
        return kNoErr;
    if (point.x >= 0 && point.x <= 11 && point.y >= 0 && point.y <= 257) {
        if (gPictureHover != element)
            (void)CCursor::SetCursor(kBracketCursor);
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

int32_t RenderLevelMarkerAt(CElement* element, CImage* image, double level)
{
    if (!element || !image)
        return kErrInvalidParameter;
    const CiRect box = element->LocalLocation();
    const int32_t y = int32_t((box.Height() - 4) * level);
    const int32_t c = box.Width() / 2;
    const CiRect marker = CiRect::Intersection(CiRect(y + 1, c - 1, y + 4, c + 2), image->LogicalActiveArea());
    if (marker.Empty())
        return kNoErr;
    const CImAcSaver saver(image, marker);
    if (!image->SetVs(CImVector(kLevelMarkerRed)))
        return image->SmResult() ? image->SmResult() : kErrGeneric;
    return kNoErr;
}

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
        p->Set(p->Get() ^ 0x00FFFFFFu);
    };
    for (int32_t x = 0; x < w; x += 2) {
        invert(x, 0);
        if (h > 1)
            invert(x, h - 1);
    }
    for (int32_t y = 1; y < h - 1; y += 2) {
        invert(0, y);
        if (w > 1)
            invert(w - 1, y);
    }
    return kNoErr;
}

int32_t RenderImage8Element(CElement* element, uint32_t, CImage* image)
{
    auto* picture = element ? reinterpret_cast<CImage8*>(element->UserData(CExObject::kUserData0)) : nullptr;
    if (!picture || !image)
        return kNoErr;
    return Image8ToImage(image, picture) ? kNoErr : kErrOutOfMemory;
}
