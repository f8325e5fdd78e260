/*
 * Keeps track of the one element under the pointer and changes its picture as the pointer comes
 * and goes. The three hover procedures differ only in the enter and leave steps they hand to
 * RollOver, which tests the point, updates the shared reference and picks the step to run.
 */
#include "quarn/controls/RollOver.h"

#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIHostCanvas.h"

namespace {

CElement* gRollOverHovered = nullptr;

// The point counts from the element's own corner, so only the size of the location matters: at
// width 40, x from 0 to 39 is inside and 40 is outside.
bool RollOverInside(CElement* element, const C2iVector& point)
{
    const CiRect r = element->Location();
    return point.x >= 0 && point.y >= 0 && point.x < r.Width() && point.y < r.Height();
}

void RollOverShow(CImElement* image, uint32_t index, float opacity, bool redraw)
{
    // The index is set first and the opacity last, because only the opacity call carries the
    // redraw flag: the picture is already chosen when a redraw is asked for.
    CUIHostCanvas::SetImage(image, index, false);
    if (image->IxImage())
        image->IxImage()->SetIndex(index);
    image->SetImOpacity(opacity, redraw);
}

// The common walk; entering runs enter on the new hovered element, leaving runs leave.
template <class Enter, class Leave>
int32_t RollOver(CElement* element, const C2iVector& point, Enter enter, Leave leave)
{
    if (!element)
        return 0;
    if (RollOverInside(element, point)) {
        // Still over the same element: enter does not run again, so moving about inside it asks
        // for no further redraw.
        if (gRollOverHovered == element)
            return 26;
        if (gRollOverHovered)
            gRollOverHovered->Invalidated(true);
        gRollOverHovered = element;
        enter();
        return 26;
    }
    if (gRollOverHovered == element) {
        leave();
        gRollOverHovered = nullptr;
    }
    return 0;
}

} // namespace

namespace rollover {

int32_t HoverRedraw(CElement* element, const C2iVector& point)
{
    return RollOver(element, point, [] {}, [element] { element->Invalidated(true); });
}

int32_t HoverFlash(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    // The cast also gives null for a null element; RollOver then answers 0 for it.
    if (!image || image->UserData3() != 0)
        return HoverRedraw(element, point);
    return RollOver(
        element, point,
        [image] {
            RollOverShow(image, 0, 1.0f, true);
            RollOverShow(image, 1, 0.0f, false);
        },
        [element] { element->Invalidated(true); });
}

int32_t HoverHighlight(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || image->UserData3() != 0)
        return HoverRedraw(element, point);
    return RollOver(
        element, point, [image] { RollOverShow(image, 0, 1.0f, true); },
        [image] { RollOverShow(image, 1, 0.0f, true); });
}

CElement* HoveredElement()
{
    return gRollOverHovered;
}

void SetHoveredElement(CElement* element)
{
    // Runs no enter or leave step and marks nothing for redraw; null clears the reference.
    gRollOverHovered = element;
}

void ForgetHovered(const CElement* element)
{
    if (element && gRollOverHovered == element)
        gRollOverHovered = nullptr;
}

} // namespace rollover
