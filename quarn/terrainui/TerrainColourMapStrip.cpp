/*
 * Shows, places and hides the strip of gradients and draws the frame around the current one.
 * ShowColourMapStrip stores the choice in a file-wide variable and invalidates the strip;
 * ColourMapStripRender later reads that variable to place the frame. The choice is therefore
 * shared by all editors, and -1 means that nothing is framed.
 */
#include "quarn/terrainui/TerrainColourMapStrip.h"

#include <algorithm>

#include "fulcrum/core/Navigator.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/HoElement.h"
#include "quarn/terrainui/TerrainBackground.h"
#include "quarn/terrainui/TerrainEditor.h"

namespace {

int32_t gColourMapStripChoice = -1;
constexpr uint32_t kColourMapStripFrame = 0xFFFFFFFFu;

CElement* ColourMapStripElement(CTerrainEditor& editor)
{
    CElement* strip = nullptr;
    if (!editor.HoElement() || editor.HoElement()->FindByPathName("color map strip", strip) != kNoErr)
        return nullptr;
    return strip;
}

} // namespace

int32_t ColourMapStripChoice()
{
    return gColourMapStripChoice;
}

void ShowColourMapStrip(CTerrainEditor& editor, bool show, int32_t choice)
{
    CElement* strip = ColourMapStripElement(editor);
    // Stored before the strip is checked, so ColourMapStripChoice answers correctly even when the
    // element is missing.
    gColourMapStripChoice = show ? choice : -1;
    if (!strip)
        return;
    if (!show) {
        strip->Hide(true);
        return;
    }
    // Placed only when it was hidden, so further calls during a drag move the frame and not the
    // strip.
    if (!strip->Visible()) {
        // Just below the chooser icon, kept inside the canvas.
        CElement* icon = nullptr;
        if (editor.HoElement()->FindByPathName("Pnel 2d preview|Pnel 2d back panel|color map icon", icon) == kNoErr &&
            icon) {
            const CiRect at = icon->Translate(icon->LocalLocation(), nullptr);
            const CiRect canvas = editor.HoElement()->LocalLocation();
            const CiRect now = strip->Location();
            // The strip starts four cells left of the icon: an icon at 100 gives 28. The outer max
            // wins when the strip is wider than the canvas, which keeps its left end in view.
            const int32_t left = std::max(0, std::min(at.left - 4 * kColourMapStripCell, canvas.right - now.Width()));
            strip->SetLocation(CiRect(at.bottom + 2, left, at.bottom + 2 + now.Height(), left + now.Width()),
                               false);
        }
        strip->SetRender(&ColourMapStripRender);
        strip->Show(true);
    }
    strip->Invalidated(true);
}

int32_t ColourMapStripRender(CElement* element, uint32_t layer, CImage* surface)
{
    // The procedure runs before the element's picture: the frame goes on the front layer.
    if (layer != 1 || !element || !surface || gColourMapStripChoice < 0)
        return kNoErr;
    const CiRect box = element->LocalLocation();
    const int32_t left = box.left + gColourMapStripChoice * kColourMapStripCell;
    // CiRect takes top, left, bottom, right. Choice 3 frames the pixels 54 to 71 from the box's
    // left edge.
    const CiRect frame(box.top, left, box.bottom, left + kColourMapStripCell);
    return PaintVisiblePixels(surface, frame, [&frame](int32_t x, int32_t y, uint32_t& c) {
        c = kColourMapStripFrame;
        return y == frame.top || y == frame.bottom - 1 || x == frame.left || x == frame.right - 1;
    });
}
