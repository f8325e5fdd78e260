/*
 * Tracks which button the pointer is over through one shared pointer, so that at most one is
 * remembered as highlighted. Entering a button redraws the previous one, and leaving it clears the
 * pointer.
 */
#include "quarn/edit/InstancingLabButtons.h"

#include "fulcrum/core/Rect.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ExObject.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIHostCanvas.h"

namespace {

constexpr int32_t kLabButtonHandled = 26;
constexpr uint32_t kLabButtonHighlightImage = 2;

CElement* gHoveredLabButton = nullptr;

} // namespace

CElement* HoveredLabButton()
{
    return gHoveredLabButton;
}

void SetHoveredLabButton(CElement* element)
{
    gHoveredLabButton = element;
}

int32_t InstancingLabButtonHover(CElement* element, const C2iVector& point)
{
    if (!element)
        return 0;
    const CiRect& r = element->Location();
    // The right and bottom edges are outside: a width of 40 accepts x from 0 to 39.
    const bool inside = point.x >= 0 && point.y >= 0 && point.x < r.Width() && point.y < r.Height();
    auto* image = dynamic_cast<CImElement*>(element);
    bool opaque = true;
    // An element with datum 1 that is not an image fails this test and so is not highlighted.
    if (element->UserData(CExObject::kUserData0) == 1)
        opaque = image && image->TestOpacity(point, kLabButtonOpacityThreshold);
    if (inside && opaque) {
        // Further moves inside the same button draw nothing.
        if (element == gHoveredLabButton)
            return kLabButtonHandled;
        if (gHoveredLabButton)
            gHoveredLabButton->Invalidated(true);
        if (image && image->IxImage()) {
            // The highlight stays on screen until the next redraw brings image 0 back.
            CUIHostCanvas::SetImage(image, kLabButtonHighlightImage, true);
            CUIHostCanvas::SetImage(image, 0u, false);
        }
        gHoveredLabButton = element;
        return kLabButtonHandled;
    }
    // A miss on some other button leaves the remembered one alone.
    if (element == gHoveredLabButton) {
        element->Invalidated(true);
        gHoveredLabButton = nullptr;
    }
    return 0;
}
