// The terrain editor's timeline panel and its time-controls strip.

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/PnElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/animui/TimeControls.h"
#include "quarn/terrainui/TerrainEditor.h"

// The order matters: the strip's descendants are constructed before timeControls looks for its
// elements among them, and the callbacks are set only once that has succeeded. A missing panel or
// strip ends the setup with an error before any callback is set.
int32_t CTerrainEditor::SetupTimeStrip()
{
    CHoElement* root = HoElement();
    CElement* panel = nullptr;
    if (!root || root->FindByPathName("Pnel Timeline", panel) != kNoErr || !panel)
        return kErrNotFound;
    panel->SetLocation_d(0x500, false);
    if (auto* dragged = dynamic_cast<CPnElement*>(panel))
        dragged->UseDragBoundsButton();
    // The option is added to those the panel already has.
    panel->SetOptions(panel->Options() | CElement::kInsideDown, false);

    CElement* strip = nullptr;
    if (const int32_t err = panel->FindByPathName("panel time controls|time controls", strip))
        return err;
    // A lookup that reports success without an element still counts as not found.
    if (!strip)
        return kErrNotFound;
    if (const int32_t err = strip->ConstructDescendents(true, true))
        return err;
    if (const int32_t err = timeControls.SetupElements(strip))
        return err;

    CElement* scale = nullptr;
    // The scale icon is optional: if it is missing or is no image element, the setup goes on
    // without dimming it.
    if (CUIHostCanvas::FindGetDescElementProcs(panel, "panel time scale icon", scale, &CUIHostCanvas::DefHVirtualTracking,
                                               nullptr, nullptr) == kNoErr &&
        scale)
        if (auto* icon = dynamic_cast<CImElement*>(scale))
            icon->SetImOpacity(0.5f, false);

    timeControls.SetEventProc(&CTerrainEditor::TimeControlEventProc);
    timeControls.SetTimeChangedProc(&CTerrainEditor::TimeChangedCallback);
    // The strip's "ok" and "cancel" stay: in this layout they are the editor's own buttons.
    return kNoErr;
}
