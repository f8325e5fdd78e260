// The terrain editor's window: its layout, the elements it binds, the heartbeat subscription,
// the settings kept in the preference file, the 2D preview picture, and the messages of its
// buttons.

#include <cstring>
#include <memory>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/Image8.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/PnElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/core/FcTypes.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrainui/TerrainBackground.h"
#include "quarn/terrainui/PictureElementProcs.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/terrainui/TerrainClipRange.h"

namespace {

// Element procedures are plain functions that receive an element but no editor, so they reach the
// editor through this pointer. SetupDialog and MakeCurrent_ set it and ReleaseWindow_ clears it;
// procedures must expect null.
CTerrainEditor* gCurrentTerrainEditor = nullptr;

constexpr const char* kTerrainSettingsGroup = "terrain editor";
constexpr const char* kTerrainSettingsName = "settings";
// Paths run from the outer panel inwards with a bar between names, and the last piece is the
// element's own name. Several places cut that piece off with strrchr, so a path table entry used
// that way needs at least one bar.
constexpr const char* kTerrainTimeControls = "Pnel Timeline|panel time controls|time controls";
constexpr const char* kTerrainElevationContainer = "Pnel Elevation|elevation container|elevation panel";
constexpr const char* kTerrainFilterSource = "Pnel Elevation|elevation container|filtering panel|filter src image";
constexpr const char* kTerrainFilterDest = "Pnel Elevation|elevation container|filtering panel|filter dest image";

// The elevation panel's elements that are no operations: its background, the tab buttons and
// the new-terrain options.
bool IsElevationPanelControl(const char* name)
{
    // These names begin with "elev " like the operations do, so without this list SetupDialog
    // would bind them to ElevationButtonProc and a press would be handled as an operation.
    for (const char* control : {"elev background", "elev filtering tab", "elev pictures tab", "elev new options"})
        if (std::strcmp(name, control) == 0)
            return true;
    return false;
}

// The index is the tab number: 0 elevation, 1 filtering, 2 pictures. ShowTab, BindPanelElements_
// and UpdateFilterImages index the array directly, so its order must agree with the tab numbers in
// kTerrainTabButtons.
constexpr const char* kTerrainTabContainers[3] = {"Pnel Elevation|elevation container|elevation panel",
                                                  "Pnel Elevation|elevation container|filtering panel",
                                                  "Pnel Elevation|elevation container|pictures panel"};

// Tab buttons and the tab each shows.
struct STerrainTabButton {
    // SetupDialog looks the button up by the full path, while DispatchUIMessage compares only the
    // piece after the last bar. That last piece therefore has to be unique among the tab buttons.
    const char* path;
    uint8_t tab;
};
// Each container holds buttons for the two other tabs and none for its own, which makes six
// entries for three tabs.
constexpr STerrainTabButton kTerrainTabButtons[] = {
    {"Pnel Elevation|elevation container|elevation panel|elev filtering tab", 1},
    {"Pnel Elevation|elevation container|elevation panel|elev pictures tab", 2},
    {"Pnel Elevation|elevation container|filtering panel|filter elevation tab", 0},
    {"Pnel Elevation|elevation container|filtering panel|filter pictures tab", 2},
    {"Pnel Elevation|elevation container|pictures panel|pictures elevation tab", 0},
    {"Pnel Elevation|elevation container|pictures panel|pictures filtering tab", 1},
};

// The identity is the editor's address, given at the subscription in SetupDialog, so the
// subscription must end before the editor does; ReleaseWindow_ removes it. When PreHeartbeatCheck
// returns true, the beat ends before either of the editor's own heartbeat methods runs.
int32_t TerrainEditorHeartbeatProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    auto* editor = reinterpret_cast<CTerrainEditor*>(identity);
    if (editor->PreHeartbeatCheck(parms))
        return kNoErr;
    editor->Heartbeat();
    editor->PointerHeartbeat();
    return kNoErr;
}

} // namespace

// SetupDialog refuses a layout that lacks one of these, so code that runs later may look them up
// without testing the result. The list is also walked to bind the elevation buttons: a new entry
// whose last name begins with "elev " gets ElevationButtonProc unless IsElevationPanelControl
// names it.
const char* const CTerrainEditor::kRequiredElements[] = {
    "Pnel 2d preview|2d preview",
    "Pnel 2d preview|2d preview|crop item",
    "Pnel 2d preview|panel popup menu",
    "Pnel 2d preview|panel state icon",
    "Pnel 2d preview|Pnel 2d back panel|zoom area",
    "Pnel 2d preview|Pnel 2d back panel|brush behavior",
    "Pnel 2d preview|Pnel 2d back panel|gradients panel|gradients",
    "Pnel 2d preview|Pnel 2d back panel|crop",
    "Pnel 2d preview|Pnel 2d back panel|fit",
    "Pnel 2d preview|Pnel 2d back panel|bracket area",
    "Pnel 2d preview|Pnel 2d back panel|color map icon",
    "Pnel 2d preview|Pnel 2d back panel|hf options",
    "Pnel 3d preview|3d preview",
    "Pnel 3d preview|panel popup menu",
    "Pnel Brush Controls|brush size",
    "Pnel Brush Controls|brush hard",
    "Pnel Brush Controls|brush flow",
    "Pnel Brush Controls|level control",
    "Pnel Brush Controls|brush control toggle",
    "Pnel Brush Controls|resolution popup",
    "Pnel Brush Controls|brush mode",
    "Pnel Elevation|elevation container|elevation panel|elev undo",
    "Pnel Elevation|elevation container|elevation panel|elev new",
    "Pnel Elevation|elevation container|elevation panel|elev invert",
    "Pnel Elevation|elevation container|elevation panel|elev erode",
    "Pnel Elevation|elevation container|elevation panel|elev fractal",
    "Pnel Elevation|elevation container|elevation panel|elev eroded",
    "Pnel Elevation|elevation container|elevation panel|elev raise lower",
    "Pnel Elevation|elevation container|elevation panel|elev sharpening",
    "Pnel Elevation|elevation container|elevation panel|elev smoothing",
    "Pnel Elevation|elevation container|elevation panel|elev gaussian edges",
    "Pnel Elevation|elevation container|elevation panel|elev square edges",
    "Pnel Elevation|elevation container|elevation panel|elev round edges",
    "Pnel Elevation|elevation container|elevation panel|elev basic noise",
    "Pnel Elevation|elevation container|elevation panel|elev slope noise",
    "Pnel Elevation|elevation container|elevation panel|elev height noise",
    "Pnel Elevation|elevation container|elevation panel|elev 2 spikes",
    "Pnel Elevation|elevation container|elevation panel|elev 2 blob maker",
    "Pnel Elevation|elevation container|elevation panel|elev 2 mounds",
    "Pnel Elevation|elevation container|elevation panel|elev 2 relief noise",
    "Pnel Elevation|elevation container|elevation panel|elev 2 dampen",
    "Pnel Elevation|elevation container|elevation panel|elev 2 raise edges",
    "Pnel Elevation|elevation container|elevation panel|elev 2 equalize",
    "Pnel Elevation|elevation container|elevation panel|elev 2 subplateaus",
    "Pnel Elevation|elevation container|elevation panel|elev 2 posterize",
    "Pnel Elevation|elevation container|elevation panel|elev 2 cross ridge",
    "Pnel Elevation|elevation container|elevation panel|elev 2 cross ridge2",
    "Pnel Elevation|elevation container|elevation panel|elev 2 sawtooth",
    "Pnel Elevation|elevation container|elevation panel|elev 2 subcontours",
    "Pnel Elevation|elevation container|elevation panel|elev 2 bubble ridge",
    "Pnel Elevation|elevation container|elevation panel|elev picture",
    "Pnel Elevation|elevation container|elevation panel|elev background",
    "Pnel Elevation|elevation container|elevation panel|elev filtering tab",
    "Pnel Elevation|elevation container|elevation panel|elev pictures tab",
    "Pnel Elevation|elevation container|elevation panel|elev new options",
    "Pnel Elevation|elevation container|filtering panel|filter src image",
    "Pnel Elevation|elevation container|filtering panel|filter dest image",
    "Pnel Elevation|elevation container|filtering panel|filter smooth",
    "Pnel Elevation|elevation container|filtering panel|filter plugins",
    "Pnel Elevation|elevation container|filtering panel|filter options",
    "Pnel Elevation|elevation container|pictures panel|pictures elevation tab",
    "Pnel Elevation|elevation container|pictures panel|pictures filtering tab",
    "Pnel Elevation|elevation container|pictures panel|pictures load src0",
    "Pnel Elevation|elevation container|pictures panel|pictures load src1",
    "Pnel Elevation|elevation container|pictures panel|image src0",
    "Pnel Elevation|elevation container|pictures panel|image src1",
    "Pnel Elevation|elevation container|pictures panel|image dest",
    "Pnel Elevation|elevation container|pictures panel|pictures blend",
    "Pnel Elevation|elevation container|pictures panel|pictures apply",
    "Pnel Timeline|panel time controls|time controls|ok",
    "Pnel Timeline|panel time controls|time controls|cancel",
};
// The size of the array divided by the size of one pointer gives the count, so a path can be added
// or removed without changing a number elsewhere.
const int32_t CTerrainEditor::kRequiredElementCount =
    int32_t(sizeof CTerrainEditor::kRequiredElements / sizeof CTerrainEditor::kRequiredElements[0]);

uint32_t CTerrainEditor::editorMonitor = 0;

CTerrainEditor* CTerrainEditor::Current()
{
    return gCurrentTerrainEditor;
}

void CTerrainEditor::MakeCurrent_()
{
    gCurrentTerrainEditor = this;
}

// The order matters here. The heartbeat ends first, the settings are stored while the editor's
// state is still whole, and each picture is taken off its element before it is deleted, so that no
// element is left showing freed memory. Pointers are set to null after their delete, so a second
// call finds nothing to free.
void CTerrainEditor::ReleaseWindow_()
{
    ReleaseTerrainBackground();
    CAppl* appl = CAppl::Appl();
    if (heartbeatSubscribed && appl)
        appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
    if (IsSetup() && appl) {
        // The settings are written to a fixed buffer first and copied into a pool block for the
        // preference file. If the block has no memory, the step is skipped and the release goes on
        // without storing them.
        uint8_t block[kSettingsSize];
        StoreSettings(block);
        CMemBlock kept(kSettingsSize, CMemPool::Data(), false);
        if (kept.Get()) {
            std::memcpy(kept.Get(), block, kSettingsSize);
            appl->PersAdd(nullptr, kTerrainSettingsGroup, kTerrainSettingsName, kept);
        }
    }
    // The elements let go of the editor's own pictures; a layout picture they still show is
    // theirs to release.
    if (preview2DElement && preview2DImage && preview2DElement->Image() == preview2DImage)
        preview2DElement->ImResetImage(false, false, false);
    delete preview2DImage;
    preview2DImage = nullptr;
    if (preview3DElement && preview3DImage && preview3DElement->Image() == preview3DImage)
        preview3DElement->ImResetImage(false, false, false);
    timeControls.SetNanoPreview(nullptr);
    delete preview3DImage;
    preview3DImage = nullptr;
    delete preview3DDouble;
    preview3DDouble = nullptr;
    delete preview2DIndex;
    preview2DIndex = nullptr;
    CElement* dest = nullptr;
    // The editor keeps no pointer to this element and has to find it by path. The picture is taken
    // off only if the element shows this very one; another picture there is left in place.
    if (filterDestPicture && HoElement() && HoElement()->FindByPathName(kTerrainFilterDest, dest) == kNoErr)
        if (auto* shown = dynamic_cast<CImElement*>(dest); shown && shown->Image() == filterDestPicture)
            shown->ImResetImage(false, false, false);
    delete filterDestPicture;
    filterDestPicture = nullptr;
    for (CImage8*& image : filterImages) {
        delete image;
        image = nullptr;
    }
    delete colourStrip;
    colourStrip = nullptr;
    bracketImages.reset();
    rampImages.reset();
    // Another editor may have become current since, and its pointer must survive the release of
    // this one.
    if (gCurrentTerrainEditor == this)
        gCurrentTerrainEditor = nullptr;
}

// Loads the layout, checks it, binds the procedures, makes the pictures, then restores the
// settings and subscribes to the heartbeat. The required elements are checked before anything is
// bound, and the first failure returns its code at once. The editor becomes the current one only
// near the end, so until then a procedure that asks for Current() does not get this editor through
// this method.
int32_t CTerrainEditor::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    int32_t err = SetupFromRes(*env, "terrain editor");
    if (err != kNoErr)
        return err;
    CHoElement* root = HoElement();
    for (int32_t i = 0; i < kRequiredElementCount; ++i) {
        CElement* found = nullptr;
        if (root->FindByPathName(kRequiredElements[i], found) != kNoErr || !found)
            return kErrUnexpectedType; // 14: an element the editor needs is missing
    }
    bracketImages = std::make_unique<CIxImage>(*env, "brackets", 0u);
    rampImages = std::make_unique<CIxImage>(*env, "ramps", 0u);
    if (bracketImages->Result() != kNoErr || rampImages->Result() != kNoErr)
        return kErrFailedCreation;
    if ((err = SetupTimeStrip()) != kNoErr)
        return err;
    // Buttons report their release as a message of their name.
    CElement* strip = nullptr;
    // The strip itself is not in the required list, but its "ok" and "cancel" are, so the check
    // above has already proved that this path exists. The same holds for the elevation container
    // below.
    root->FindByPathName(kTerrainTimeControls, strip);
    for (const char* name : {"ok", "cancel"})
        if ((err = FindSetDescElementProcs(strip, name, &CUIHostCanvas::DefIxImButton, nullptr, nullptr)) != kNoErr)
            return err;
    CElement* container = nullptr;
    root->FindByPathName(kTerrainElevationContainer, container);
    for (int32_t i = 0; i < kRequiredElementCount; ++i) {
        // The piece after the last bar is the element's name: a path ending in "elevation
        // panel|elev undo" gives "elev undo". The name alone is enough because the search then
        // starts at the container.
        const char* name = std::strrchr(kRequiredElements[i], '|') + 1;
        if (std::strncmp(name, "elev ", 5) == 0 && !IsElevationPanelControl(name) &&
            (err = FindSetDescElementProcs(container, name, &CTerrainEditor::ElevationButtonProc, nullptr, nullptr)) !=
                kNoErr)
            return err;
    }
    CElement* preview = nullptr;
    root->FindByPathName("Pnel 2d preview|2d preview", preview);
    // The cast gives null when the element is not an image; SetupPreviewPanels_ tests for that and
    // fails the setup.
    preview2DElement = dynamic_cast<CImElement*>(preview);
    if ((err = SetupPreviewPanels_()) != kNoErr)
        return err;
    // Panels stay within the window's height; the elevation panel is dragged by its frame and
    // title; the 2D preview panel is kept in front.
    for (const char* path : {"Pnel 2d preview", "Pnel 3d preview", "Pnel Brush Controls", "Pnel Elevation"}) {
        CElement* panel = nullptr;
        // The option is added to those the layout gave the panel; setting it alone would clear the
        // others.
        if (root->FindByPathName(path, panel) == kNoErr && panel)
            panel->SetOptions(panel->Options() | CElement::kInsideDown, false);
    }
    CElement* found = nullptr;
    if (root->FindByPathName("Pnel Elevation", found) == kNoErr)
        if (auto* elevation = dynamic_cast<CPnElement*>(found))
            elevation->UseDragBoundsButton();
    if (root->FindByPathName("Pnel 2d preview", found) == kNoErr)
        if (auto* panel2D = dynamic_cast<CPnElement*>(found)) {
            panel2D->BringToFront();
            panel2D->MakeAlwaysFront(true);
        }
    for (const STerrainTabButton& tab : kTerrainTabButtons) {
        CElement* button = nullptr;
        if (root->FindByPathName(tab.path, button) == kNoErr && button)
            button->SetButton(&CUIHostCanvas::DefIxImButton);
    }
    for (const char* path : {"Pnel Elevation|elevation container|pictures panel|pictures load src0",
                             "Pnel Elevation|elevation container|pictures panel|pictures load src1"}) {
        CElement* load = nullptr;
        if (root->FindByPathName(path, load) == kNoErr && load)
            load->SetButton(&CTerrainEditor::PanelIconProc);
    }
    CElement* options = nullptr;
    if (root->FindByPathName("Pnel Elevation|elevation container|elevation panel|elev new options", options) ==
            kNoErr &&
        options)
        options->SetButton(&CTerrainEditor::PanelIconProc);
    // This runs after the tab, load and option buttons were bound above, so where both set a press
    // procedure for the same element, the one from BindPanelElements_ stays.
    BindPanelElements_();
    // The filter images must exist before ShowTab, which copies the 2D preview into the first of
    // them when the filtering tab is the current one.
    if ((err = MakeFilterImages_()) != kNoErr)
        return err;
    // A tab number out of range, such as 5, falls back to tab 0. Open applies the same rule.
    ShowTab(currentTab <= 2 ? currentTab : 0);
    CElement* mode = nullptr;
    root->FindByPathName("Pnel Brush Controls|brush mode", mode);
    brush.modeImage = dynamic_cast<CImElement*>(mode);
    root->FindByPathName("Pnel Brush Controls|level control", brush.levelElement);
    if (brush.levelElement)
        brush.levelElement->SetRender(&CTerrainEditor::LevelMarkerRender);

    CAppl* appl = CAppl::Appl();
    if (appl) {
        CMemBlock* kept = nullptr;
        // The preference entry arrives as a block that this method has to delete. With no entry
        // the pointer stays null, the settings keep their present values and the delete does
        // nothing. The size goes along with the bytes because the stored entry need not be as long
        // as the present settings.
        if (appl->PersAtom(nullptr, kTerrainSettingsGroup, kTerrainSettingsName, kept) == kNoErr && kept)
            RestoreSettings(reinterpret_cast<const uint8_t*>(kept->Get()), kept->Size());
        delete kept;
        brush.RefreshIndicator(false);
        // A subscription left from an earlier setup under the same identity is removed before the
        // new one is made. Without a heartbeat the editor would get no hover and no regular work,
        // so a refused subscription fails the setup.
        appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
        heartbeatSubscribed = appl->SubscribeToHCF(reinterpret_cast<intptr_t>(this), &TerrainEditorHeartbeatProc);
        if (!heartbeatSubscribed)
            return kErrFailedCreation;
    }
    // These come after RestoreSettings, so each setup starts with the full clip range and no undo,
    // whatever was restored.
    clipLow = 0.0;
    clipHigh = 1.0;
    undoAvailable = false;
    gCurrentTerrainEditor = this;
    InstallBackground();
    if (LoadColourTable() == kNoErr) {
        // At most nine ramps are treated, even if the list holds more; a shorter list ends the
        // loop early, and an entry without an image is passed over.
        for (uint32_t i = 0; i < 9 && i < rampImages->Entries(); ++i)
            if (CImage* ramp = rampImages->Image(i))
                ramp->DesaturateIVs();
        // The zoom and scale in force here, after the settings were restored and before the layout
        // is, become the values to reset to.
        resetZoom = view3D.zoom;
        resetScale = view3D.scale;
        blendMode = 1;
        // Only a layout that was not found brings in the default one. Any other result, an error
        // included, leaves the panels as RestoreLayout left them.
        if (RestoreLayout() == kErrNotFound)
            ApplyDefaultLayout();
    }
    return kNoErr;
}

namespace {

// The element and every container above it take heartbeats, so that the pointer's heartbeat
// reaches the element.
void TerrainWantHeartbeatFrom(CElement* element)
{
    for (CElement* e = element; e; e = e->Parent())
        e->SetWanted(CElement::kWantsHeartbeat, true);
}

// The element shows the cursor while hovered.
void TerrainBindHoverCursor(CElement* element, int32_t cursor)
{
    if (!element)
        return;
    // User datum 2 carries the cursor number to HoverCursorProc, which has no other way to learn
    // it. In the elevation panel this overwrites the mark 1 or 2 that chose the cursor, so the
    // mark can be read only once.
    element->SetUserData(CExObject::kUserData2, cursor);
    element->SetHeartbeat(&CTerrainEditor::HoverCursorProc);
    TerrainWantHeartbeatFrom(element);
}

} // namespace

// Turns a press into a notification that the element sends about itself, with a zero vector as its
// second point. Setting the hit to the element claims the press for it.
int32_t CTerrainEditor::PressPointProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    if (!element)
        return kNoErr;
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, event.PointerLoc(), C2iVector(0, 0), CUIMessage::kMsgLocal);
    return element->Notification(message, element);
}

// Works like PressPointProc, but the second point is the pointer's location as the editor gives it
// now, which may differ from the place of the press carried in the event. Without a current editor
// both points are the event's.
int32_t CTerrainEditor::PressCurrentProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    if (!element)
        return kNoErr;
    hit = element;
    CTerrainEditor* editor = Current();
    const C2iVector now = editor ? editor->PointerLocation() : event.PointerLoc();
    CUIMessage message(CUIMessage::kUIMsgNotify, element, event.PointerLoc(), now, CUIMessage::kMsgLocal);
    return element->Notification(message, element);
}

// The cursor is set once, when the pointer enters, and not on each beat. On leaving, the arrow
// returns only if this element is still the hovered one; otherwise the beat of an element just
// left would undo the cursor that a neighbour has set in the meantime.
int32_t CTerrainEditor::HoverCursorProc(CElement* element, const C2iVector& point)
{
    CTerrainEditor* editor = Current();
    if (!editor || !element)
        return kNoErr;
    if (element->LocalLocation().InOpenR(point)) {
        if (editor->HoveredElement() != element) {
            editor->SetHoveredElement(element);
            CCursor::SetCursor(int32_t(element->UserData(CExObject::kUserData2)));
        }
        return kStatusHandled;
    }
    if (editor->HoveredElement() == element) {
        CCursor::SetCursor(CCursor::kArrow);
        editor->SetHoveredElement(nullptr);
    }
    return kNoErr;
}

// General bindings come first and particular ones after them: the loops over the children give
// whole panels a default, then the table replaces it for single elements. Reversing the two would
// put the default image button over the filter elements' own presses.
void CTerrainEditor::BindPanelElements_()
{
    CHoElement* root = HoElement();
    auto find = [root](const char* path) {
        CElement* found = nullptr;
        return root->FindByPathName(path, found) == kNoErr ? found : nullptr;
    };
    // Elevation panel: buttons marked 1 or 2 in user datum 2 show cursor 112 or 124.
    if (CElement* panel = find(kTerrainTabContainers[0]))
        if (CElSystem* children = panel->Descendency())
            for (uint32_t i = 0; i < children->Used(); ++i) {
                CElement* child = children->ElementAt(i);
                const intptr_t mark = child ? child->UserData(CExObject::kUserData2) : 0;
                if (mark == 1 || mark == 2)
                    TerrainBindHoverCursor(child, mark == 1 ? kCursorBlend : kCursorCorner);
            }
    if (CElement* options = find("Pnel Elevation|elevation container|elevation panel|elev new options"))
        options->SetUserData(CExObject::kUserData2, 0);
    // Filtering panel: image buttons, then the elements with their own presses.
    if (CElement* panel = find(kTerrainTabContainers[1]))
        if (CElSystem* children = panel->Descendency())
            for (uint32_t i = 0; i < children->Used(); ++i) {
                CElement* child = children->ElementAt(i);
                if (auto* image = dynamic_cast<CImElement*>(child))
                    image->SetButton(image->IxImage() ? &CUIHostCanvas::DefIxImButton : &CUIHostCanvas::DefImButton);
            }
    const char* const filtering = "Pnel Elevation|elevation container|filtering panel|";
    const char* const pictures = "Pnel Elevation|elevation container|pictures panel|";
    struct SBinding {
        const char* panel;
        const char* name;
        TButtonProc press;
        int32_t cursor; // 0: no hover cursor
    };
    // Some of these, such as "filter 0" to "filter 8" and the copy and paste buttons, are not
    // among the required elements. A layout may omit them, and the loop below then passes over the
    // missing ones.
    const SBinding bindings[] = {
        {filtering, "filter dest image", &PressCurrentProc, kCursorCorner},
        {filtering, "filter smooth", &PressCurrentProc, 0},
        {filtering, "filter plugins", &PressCurrentProc, 0},
        {filtering, "filter src image", &PressCurrentProc, kCursorFilterSource},
        {filtering, "filter options", &PressPointProc, 0},
        {filtering, "filter 0", &PressCurrentProc, 0},
        {filtering, "filter 1", &PressCurrentProc, 0},
        {filtering, "filter 2", &PressCurrentProc, 0},
        {filtering, "filter 3", &PressCurrentProc, 0},
        {filtering, "filter 4", &PressCurrentProc, 0},
        {filtering, "filter 5", &PressCurrentProc, 0},
        {filtering, "filter 6", &PressCurrentProc, 0},
        {filtering, "filter 7", &PressCurrentProc, 0},
        {filtering, "filter 8", &PressCurrentProc, 0},
        {pictures, "pictures copy src0", &CUIHostCanvas::DefIxImButton, 0},
        {pictures, "pictures copy src1", &CUIHostCanvas::DefIxImButton, 0},
        {pictures, "pictures paste src0", &CUIHostCanvas::DefIxImButton, 0},
        {pictures, "pictures paste src1", &CUIHostCanvas::DefIxImButton, 0},
        {pictures, "pictures apply", &CUIHostCanvas::DefIxImButton, 0},
        {pictures, "pictures options", &PressPointProc, 0},
        {pictures, "image src0", &PressCurrentProc, 0},
        {pictures, "image src1", &PressCurrentProc, 0},
        {pictures, "image dest", &PressCurrentProc, kCursorCorner},
        {pictures, "pictures blend", &PressCurrentProc, kCursorBlend},
        {"Pnel 2d preview|Pnel 2d back panel|gradients panel|", "gradients", &PressCurrentProc, 0},
        {"Pnel 2d preview|Pnel 2d back panel|", "color map icon", &PressCurrentProc, 0},
        {"Pnel Brush Controls|", "brush control toggle", &PressPointProc, 0},
        {"Pnel Brush Controls|", "resolution popup", &PressPointProc, 0},
        {"Pnel 2d preview|Pnel 2d back panel|", "bracket area", &BracketAreaProc, 0},
    };
    // Panel and name are joined without a separator, so each panel string in the table must end
    // with a bar. The joined string is a temporary that lives until the lookup has returned, which
    // is as long as its characters are needed.
    for (const SBinding& b : bindings)
        if (CElement* element = find((std::string(b.panel) + b.name).c_str())) {
            element->SetButton(b.press);
            if (b.cursor)
                TerrainBindHoverCursor(element, b.cursor);
        }
    if (CElement* brackets = find("Pnel 2d preview|Pnel 2d back panel|bracket area"))
        brackets->SetRender(&BracketAreaRender);
    if (CElement* plugins = find("Pnel Elevation|elevation container|filtering panel|filter plugins"))
        plugins->Show(false);
    // The panels' menu icons speak with their panel's name.
    for (const char* panel : {"Pnel 2d preview", "Pnel 3d preview"})
        if (CElement* icon = find((std::string(panel) + "|panel popup menu").c_str()))
            icon->SetGroup(panel);
    // The hover procedure was set in SetupPreviewPanels_, but beats come down through the
    // containers, so each of them must want the heartbeat too.
    TerrainWantHeartbeatFrom(preview2DElement);
}

// The images take the size of the filter source element in the layout, so the layout has to be
// loaded first. Each call frees the former images before making new ones. After a failure the
// images already made stay in their members, where ReleaseWindow_ frees them.
int32_t CTerrainEditor::MakeFilterImages_()
{
    CAppl* appl = CAppl::Appl();
    CElement* source = nullptr;
    if (!appl || !appl->SpoolEnv() || HoElement()->FindByPathName(kTerrainFilterSource, source) != kNoErr || !source)
        return kErrFailedCreation;
    const CiRect area = source->Location();
    for (CImage8*& image : filterImages) {
        delete image;
        // The nothrow form returns null instead of throwing, and the test below treats that like
        // an invalid image, so one path covers both failures.
        image = new (std::nothrow) CImage8(CIm8Creation(appl->SpoolEnv(), uint32_t(area.Width()), uint32_t(area.Height())));
        if (!image || !image->IsValid() || !image->DisplayTable())
            return kErrFailedCreation;
    }
    delete colourStrip;
    CImParms parms;
    colourStrip = new (std::nothrow) CImage(CImCreation(appl->SpoolEnv(), 12, 258), parms);
    if (!colourStrip || !colourStrip->IsValid())
        return kErrFailedCreation;
    return kNoErr;
}

// The curve has 128 points and the palette 256 entries, so each point colours two neighbouring
// entries: point 3 fills entries 6 and 7. The first filter image must exist, and its pixels are
// not touched; only their colours change.
bool CTerrainEditor::FilterPaletteFromLookUp_()
{
    CImage8* image = filterImages[0];
    if (!image)
        return false;
    for (int32_t k = 0; k < 128; ++k) {
        // The shift keeps the high byte of a 16-bit point, and the 1 skips the table's entry 0. A
        // point of 32768 gives 128 and so reads entry 129. Points have to stay within 0 to 65535
        // for the index to stay within 1 to 256.
        const uint32_t colour = colourTable[1 + (lookUp.points[k] >> 8)];
        image->palette[2 * k] = colour;
        image->palette[2 * k + 1] = colour;
    }
    return UpdateColorTable(image);
}

// Colours the first filter image through the look-up curve, draws it into a picture the editor
// owns and shows that picture in the destination element. The 8-bit image must already hold the
// wanted heights, which ShowTab and UpdateFilterImages copy in beforehand.
int32_t CTerrainEditor::RedrawFilterDest()
{
    CElement* found = nullptr;
    auto* dest = HoElement() && HoElement()->FindByPathName(kTerrainFilterDest, found) == kNoErr
                     ? dynamic_cast<CImElement*>(found)
                     : nullptr;
    CAppl* appl = CAppl::Appl();
    if (!dest || !filterImages[0] || !appl || !FilterPaletteFromLookUp_())
        return kErrGeneric;
    const CiRect area = dest->Location();
    // The picture is made on first use at the element's size and kept for later redraws. If it
    // turns out invalid it is deleted and the pointer set back to null, so the next call tries
    // again.
    if (!filterDestPicture) {
        CImParms parms;
        filterDestPicture = new (std::nothrow)
            CImage(CImCreation(appl->SpoolEnv(), uint32_t(area.Width()), uint32_t(area.Height())), parms);
        if (!filterDestPicture || !filterDestPicture->IsValid()) {
            delete filterDestPicture;
            filterDestPicture = nullptr;
            return kErrGeneric;
        }
    }
    if (!filterImages[0]->Draw(filterDestPicture, filterDestPicture->TotalArea()))
        return kErrGeneric;
    // The element is given the picture only when it shows another one. After that the same picture
    // is drawn over in place, and the element needs only to be told that its contents changed.
    if (dest->Image() != filterDestPicture)
        return dest->SetImage(filterDestPicture, true, true, false, false, true) == kNoErr ? kNoErr : kErrGeneric;
    dest->ImChanged(false, false, true);
    return kNoErr;
}

// The cached result is dropped even when the filtering tab is hidden, since it would be out of
// date later. The copying is then skipped and counts as success, because ShowTab copies the
// preview again when the tab is opened.
int32_t CTerrainEditor::UpdateFilterImages(bool dropCached)
{
    if (dropCached) {
        delete filterResultPicture;
        filterResultPicture = nullptr;
    }
    CElement* container = nullptr;
    if (!HoElement() || HoElement()->FindByPathName(kTerrainTabContainers[1], container) != kNoErr || !container ||
        !container->Visible())
        return kNoErr;
    // The tests run from left to right, so the copy is tried only when both images exist. The
    // second is the 8-bit picture that Rebuild2DPreview fills.
    if (!filterImages[0] || !preview2DIndex || !filterImages[0]->CopyFrom(*preview2DIndex))
        return kErrGeneric;
    RedrawFilterDest();
    return kNoErr;
}

// Needs preview2DElement, which SetupDialog finds just before the call. The previews are essential
// and fail the setup when they are missing or cannot be made; the smaller controls are looked up
// one by one and passed over if absent.
int32_t CTerrainEditor::SetupPreviewPanels_()
{
    CHoElement* root = HoElement();
    CElement* found = nullptr;
    // The 3D preview: its picture at the size choice, turned by a drag.
    root->FindByPathName("Pnel 3d preview|3d preview", found);
    preview3DElement = dynamic_cast<CImElement*>(found);
    if (!preview3DElement)
        return kErrUnexpectedType;
    preview3DElement->SetButton(&CTerrainEditor::Preview3DButtonProc);
    // Its panel's drag places the preview's area again where the panel leaves it.
    if (root->FindByPathName("Pnel 3d preview", found) == kNoErr && dynamic_cast<CPnElement*>(found))
        found->SetButton(&DragPreviewPanel);
    if (Set3dPreviewSize(previewSizeChoice3D, false) != kNoErr)
        return kErrFailedCreation;
    // The 2D preview: painting and the crop square, the pointer's hover.
    if (!preview2DElement)
        return kErrUnexpectedType;
    preview2DElement->SetButton(&CTerrainEditor::Preview2DButtonProc);
    preview2DElement->SetHeartbeat(&CTerrainEditor::Preview2DHoverProc);
    preview2DElement->SetUserData(CExObject::kUserData2, kCursorPreview);
    {
        // The preview's 8-bit picture, at the element's size.
        CAppl* appl = CAppl::Appl();
        const CiRect area = preview2DElement->Location();
        delete preview2DIndex;
        // An empty element area gives null here and so fails the setup, instead of asking for an
        // image without pixels. Rebuild2DPreview replaces this image later if its size no longer
        // agrees with the preview picture.
        preview2DIndex = appl && appl->SpoolEnv() && !area.Empty()
                             ? new (std::nothrow)
                                   CImage8(CIm8Creation(appl->SpoolEnv(), uint32_t(area.Width()), uint32_t(area.Height())))
                             : nullptr;
        if (!preview2DIndex || !preview2DIndex->IsValid() || !preview2DIndex->DisplayTable())
            return kErrFailedCreation;
    }
    cropItem = nullptr;
    root->FindByPathName("Pnel 2d preview|2d preview|crop item", cropItem);
    if (cropItem) {
        // The square's place in the layout becomes the starting crop rectangle. It is read before
        // the item is hidden, and ToggleCropSquare puts the item back at this rectangle.
        cropRect = cropItem->Location();
        cropItem->SetRender(&CTerrainEditor::CropItemRender);
        cropItem->Hide(false);
    }
    cropShown = false;
    brushOutline = new CElement(CElemCreate(CiRect(0, 0, 3, 3), false, false, false, "brush outline"));
    brushOutline->SetRender(&CTerrainEditor::BrushOutlineRender);
    // When the preview refuses the outline, the outline has no parent and is still the editor's to
    // delete. The null pointer then records that there is none.
    if (preview2DElement->AddDescendent(brushOutline, 30) != kNoErr) {
        delete brushOutline;
        brushOutline = nullptr;
    }
    Update2dArea(false);
    for (const char* path : {"Pnel Brush Controls|brush size", "Pnel Brush Controls|brush hard",
                             "Pnel Brush Controls|brush flow", "Pnel Brush Controls|level control"}) {
        found = nullptr;
        if (root->FindByPathName(path, found) == kNoErr && found)
            found->SetButton(&CTerrainEditor::BrushControlProc);
    }
    brush.shownLevel = brush.levelFraction;
    for (const char* path : {"Pnel 2d preview|panel popup menu", "Pnel 2d preview|panel state icon",
                             "Pnel 3d preview|panel popup menu", "Pnel 2d preview|Pnel 2d back panel|zoom area",
                             "Pnel 2d preview|Pnel 2d back panel|brush behavior",
                             "Pnel 2d preview|Pnel 2d back panel|hf options"}) {
        found = nullptr;
        if (root->FindByPathName(path, found) == kNoErr && found)
            found->SetButton(&CTerrainEditor::PanelIconProc);
    }
    for (const char* path : {"Pnel 2d preview|Pnel 2d back panel|crop", "Pnel 2d preview|Pnel 2d back panel|fit"}) {
        found = nullptr;
        if (root->FindByPathName(path, found) == kNoErr && found)
            found->SetButton(&CUIHostCanvas::DefIxImButton);
    }
    found = nullptr;
    if (root->FindByPathName("Pnel 2d preview|Pnel 2d back panel|gradients panel", found) == kNoErr && found)
        found->Hide(false);
    // Setting the flag to true and toggling it ends with false again, but on the way
    // ToggleBackPanel brings the icon, the panel's visibility and its hit testing into line with
    // the hidden state. The layout alone need not agree with the flag.
    if (!backPanelShown) {
        backPanelShown = true;
        ToggleBackPanel();
    }
    return SetPreviewSize(previewMode2D, false);
}

// Hides the other containers, refreshes what the new tab shows, then shows its container and fits
// the panel to it. Success is kStatusHandled and not kNoErr, so that DispatchUIMessage can return
// it directly as the answer to a tab button.
int32_t CTerrainEditor::ShowTab(uint8_t tab)
{
    CHoElement* root = HoElement();
    if (!root || tab > 2)
        return kErrGeneric;
    CElement* containers[3] = {};
    for (int32_t i = 0; i < 3; ++i)
        root->FindByPathName(kTerrainTabContainers[i], containers[i]);
    currentTab = tab;
    for (int32_t i = 0; i < 3; ++i)
        if (i != tab && containers[i])
            containers[i]->Hide(false);
    if (tab == 1) {
        // The filtering tab starts from the 2D preview, coloured through the look-up curve.
        if (!filterImages[0] || !preview2DIndex || !filterImages[0]->CopyFrom(*preview2DIndex) ||
            RedrawFilterDest() != kNoErr)
            return kErrGeneric;
        RedrawCurveGraph();
    }
    if (tab == 2) {
        // The pictures tab shows its sources afresh.
        delete filterResultPicture;
        filterResultPicture = nullptr;
        for (int32_t which = 0; which < 2; ++which)
            if (const int32_t err = RefreshSourcePictures(which))
                return err;
    }
    CElement* panel = nullptr;
    if (containers[tab] && root->FindByPathName("Pnel Elevation", panel) == kNoErr && panel) {
        containers[tab]->Show(false);
        // The panel takes the height of the shown container below its title.
        CElement* holder = containers[tab]->Parent();
        // The container's bottom is measured within its holder, so the holder's top is added to
        // get the height inside the panel. With a holder top of 20 and a container bottom of 300
        // this gives 320; a panel whose top is at 50 then ends at 50 + 320 + 8 = 378.
        const int32_t below = holder ? holder->Location().top + containers[tab]->Location().bottom : 0;
        const CiRect old = panel->Location();
        CiRect now = old;
        now.bottom = now.top + below + 8;
        panel->SetLocation(now, false);
        panel->Invalidated(true);
    }
    if (tab == 0) {
        delete filterResultPicture;
        filterResultPicture = nullptr;
    }
    return kStatusHandled;
}

// The flag is turned first, and the icon, the back panel and the hit testing are then set from it,
// so all of them agree afterwards. Image 1 of the icon stands for shown and image 0 for hidden.
// SetupPreviewPanels_ relies on this to bring a new layout into step.
int32_t CTerrainEditor::ToggleBackPanel()
{
    backPanelShown = !backPanelShown;
    CHoElement* root = HoElement();
    CElement* found = nullptr;
    if (root && root->FindByPathName("Pnel 2d preview|panel state icon", found) == kNoErr)
        if (auto* icon = dynamic_cast<CImElement*>(found))
            SetImage(icon, backPanelShown ? 1u : 0u, true);
    if (root && root->FindByPathName("Pnel 2d preview|Pnel 2d back panel", found) == kNoErr && found)
        found->SetShown(backPanelShown, true);
    // The panel answers clicks over the back panel only while it shows.
    if (root && root->FindByPathName("Pnel 2d preview", found) == kNoErr && found)
        found->SetPhysicalHits(backPanelShown);
    return kStatusHandled;
}

// The square is put at cropRect each time before its visibility changes, so it reappears where the
// editor last recorded it and not where the item happens to be.
int32_t CTerrainEditor::ToggleCropSquare()
{
    cropShown = !cropShown;
    CElement* zoom = nullptr;
    if (HoElement() && HoElement()->FindByPathName("Pnel 2d preview|Pnel 2d back panel|zoom area", zoom) == kNoErr)
        if (auto* icon = dynamic_cast<CImElement*>(zoom))
            SetImage(icon, cropShown ? 1u : 0u, true);
    if (cropItem) {
        cropItem->SetLocation(cropRect, false);
        cropItem->SetShown(cropShown, true);
    }
    NoteEdit();
    return kStatusHandled;
}

// One procedure serves all the menu and state icons and tells them apart by element name, so a
// renamed element in the layout loses its action. Where a menu returns kNoErr, the answer becomes
// kStatusHandled, since the press was taken even if nothing went wrong; errors pass through
// unchanged.
int32_t CTerrainEditor::PanelIconProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CTerrainEditor* editor = Current();
    if (!editor || !element)
        return kNoErr;
    hit = element;
    const char* name = element->Name();
    CElement* parent = element->Parent();
    // Both preview panels have an icon named "panel popup menu", so only the parent's name can
    // tell which one was pressed. The 3D panel's press is claimed here without opening a menu.
    const bool in2D = parent && std::strcmp(parent->Name(), "Pnel 2d preview") == 0;
    if (std::strcmp(name, "panel popup menu") == 0)
        return in2D ? editor->Preview2dMenu() : kStatusHandled;
    if (std::strcmp(name, "panel state icon") == 0)
        return editor->ToggleBackPanel();
    if (std::strcmp(name, "zoom area") == 0)
        return editor->ToggleCropSquare();
    // The compared prefix is 17 characters long, so name[17] is the digit after it: '1' picks
    // source 1 and anything else source 0.
    if (std::strncmp(name, "pictures load src", 17) == 0) {
        const int32_t err = editor->PictureSourceMenu(name[17] == '1' ? 1 : 0, element);
        return err != kNoErr ? err : kStatusHandled;
    }
    if (std::strcmp(name, "elev new options") == 0) {
        const int32_t err = editor->NewOptionsMenu();
        return err != kNoErr ? err : kStatusHandled;
    }
    if (std::strcmp(name, "hf options") == 0) {
        const int32_t err = editor->TerrainOptionsMenu();
        return err != kNoErr ? err : kStatusHandled;
    }
    if (std::strcmp(name, "brush behavior") == 0) {
        const int32_t err = editor->BrushBehaviorMenu();
        return err != kNoErr ? err : kStatusHandled;
    }
    return kNoErr;
}

// Takes only the two terrain types, and only while the editor is not already showing. kNoErr means
// that the object was not taken up, and kStatusHandled that the editor opened on it. The type test
// must come before the cast to a height field, which checks nothing itself.
int32_t CTerrainEditor::EditTerrain(C3dDocument* owner, C3dObject* object)
{
    const uint32_t type = object ? object->TypeCode() : 0;
    if ((type != FourCC("hfld") && type != FourCC("symh")) || Visible())
        return kNoErr;
    // The window is set up on first use and kept, so later terrains reuse it. Loading follows,
    // because it comes after the elements and pictures are in place.
    if (!IsSetup())
        if (const int32_t err = Setup(); err != kNoErr)
            return err;
    document = owner;
    if (LoadTerrain(static_cast<C3dHeightField*>(object)) != kNoErr)
        return kNoErr;
    if (CAppl* appl = CAppl::Appl(); appl && PreferredMonitor() == 0)
        appl->HideMenuBar(false);
    return Open() == kNoErr ? kStatusHandled : kNoErr;
}

bool CTerrainEditor::Repaint(const CiRect* rect)
{
    CUIHostCanvas::Repaint(rect);
    Visible();
    return true;
}

// While the pointer is over the canvas with no button down, the beat goes through the element
// tree, where the hover procedures answer it. In any other case the hovered element is redrawn and
// forgotten, so that the next beat over it counts as a new entry.
void CTerrainEditor::PointerHeartbeat()
{
    CAppl* appl = CAppl::Appl();
    CHoElement* root = HoElement();
    if (!appl || !root)
        return;
    const C2iVector pointer = appl->PointerLoc();
    if (PointInCanvas(pointer) && !appl->ButtonDown()) {
        // There are two conversions: from the desktop to the canvas, then from the canvas to the
        // root element. The preview area below is compared with the canvas point, not with the
        // root's.
        const C2iVector canvasPoint = FulcrumDesktopToLocal(pointer);
        if (const int32_t told = root->Heartbeat(root->ParentToLocal(canvasPoint)))
            appl->Tell(told);
        if (HoveredElement() == preview2DElement && preview2DElement && !previewArea.InOpenR(canvasPoint)) {
            // The pointer left the 2D preview.
            CCursor::SetCursor(CCursor::kArrow);
            ShowBrushOutline(C2iVector(), 0);
            SetHoveredElement(nullptr);
            lastHover = C2iVector(-1, -1);
        }
    } else if (CElement* hovered = HoveredElement()) {
        hovered->Invalidated(true);
        SetHoveredElement(nullptr);
        lastHover = C2iVector(-1, -1);
    }
}

// Both image lists are loaded once as a trial before the editor is made, so a resource file
// without them fails here and not later in SetupDialog. The trial copies go at the end of each
// round. Without resources the trial is left out. The output is null on each failure.
int32_t CreateTerrainEditor(CTerrainEditor*& out, CUICmFunction* function, CResourceEnv* env)
{
    out = nullptr;
    if (env)
        for (const char* list : {"brackets", "ramps"}) {
            CIxImage images(*env, list, 0);
            if (images.Result() != kNoErr)
                return kErrFailedCreation;
        }
    auto* editor = new (std::nothrow) CTerrainEditor(function, env);
    if (!editor)
        return kErrOutOfMemory;
    out = editor;
    return kNoErr;
}

// The terrain is drawn in grey, the grey levels are copied into the 8-bit image as palette
// indexes, the palette is built from the colour table, shift and clip range, and the result is
// drawn back over the grey picture for the element to show. Without a terrain or an element there
// is nothing to do, and that counts as success.
int32_t CTerrainEditor::Rebuild2DPreview(C3dHeightField* terrain)
{
    if (!preview2DElement || !terrain)
        return kNoErr;
    CAppl* appl = CAppl::Appl();
    const CiRect area = preview2DElement->Location();
    if (!preview2DImage) {
        if (!appl || !appl->SpoolEnv())
            return kErrOutOfMemory;
        CImParms parms;
        preview2DImage = new CImage(CImCreation(appl->SpoolEnv(), uint32_t(area.Width()), uint32_t(area.Height())), parms);
        if (!preview2DImage->IsValid()) {
            delete preview2DImage;
            preview2DImage = nullptr;
            return kErrOutOfMemory;
        }
    }
    // The picture still holds the coloured result of the previous call, so the grey levels have to
    // be rendered again each time before they are read.
    if (C3dHeightField::RenderToGreyImage(preview2DImage, terrain) != kNoErr)
        return kErrOutOfMemory;
    // The grey levels become the palette indexes of the 8-bit preview, which the colour table
    // colours.
    const uint32_t w = preview2DImage->UnitsPerRow(), h = preview2DImage->TotalRows();
    // The copy below uses the same coordinates in both images, so an index image of another size
    // has to go; a new one is made at the picture's size.
    if (preview2DIndex && (preview2DIndex->UnitsPerRow() != w || preview2DIndex->TotalRows() != h)) {
        delete preview2DIndex;
        preview2DIndex = nullptr;
    }
    if (!preview2DIndex) {
        if (!appl || !appl->SpoolEnv())
            return kErrOutOfMemory;
        preview2DIndex = new CImage8(CIm8Creation(appl->SpoolEnv(), w, h));
    }
    {
        // The inner braces end both navigators before the index image is given its palette and
        // drawn.
        CImNavigator grey(preview2DImage);
        CIm8Navigator index(preview2DIndex, nullptr, true, true);
        if (!grey.IsValid() || !index.IsValid())
            return kErrOutOfMemory;
        // In a grey pixel the colour parts are equal, so the low byte alone is the level: a pixel
        // of 0x808080 gives index 128.
        for (int32_t y = 0; y < grey.TotalY(); ++y)
            for (int32_t x = 0; x < grey.TotalX(); ++x)
                index.AtAbs(x, y)->Set(uint8_t(grey.AtAbs(x, y)->Get() & 0xFF));
    }
    BuildClipPalette(colourTable, gradientShift, clipLow, clipHigh, preview2DIndex->palette, nullptr);
    if (!UpdateColorTable(preview2DIndex) || !preview2DIndex->Draw(preview2DImage, preview2DImage->TotalArea()))
        return kErrOutOfMemory;
    if (preview2DElement->Image() == preview2DImage)
        return preview2DElement->ImChanged(false, false, true);
    // The layout's placeholder picture is let go; the editor keeps its own.
    return preview2DElement->SetImage(preview2DImage, true, true, false, false, true);
}

// Lights the button, runs the operation named by the element and puts the light out again. The
// procedure is bound to the "elev " buttons in SetupDialog. A button that is not active does not
// claim the press.
int32_t CTerrainEditor::ElevationButtonProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CTerrainEditor* editor = Current();
    auto* button = dynamic_cast<CImElement*>(element);
    if (!editor || !button || !button->Active())
        return kNoErr;
    hit = element;
    // The space key is read before the operation runs, so letting go of it during a long operation
    // does not change the outcome. If it was held, the button stays lit and is remembered, and the
    // next press puts it out.
    const bool space = editor->KeyHeld(kKeySpace);
    if (editor->litElevationButton) {
        SetImage(editor->litElevationButton, 0u, true);
        editor->litElevationButton = nullptr;
    }
    SetImage(button, 1u, true);
    const int32_t result = editor->HandleElevationPress(element->Name());
    // The working terrain is tested only after the operation and takes the editor's clip range, so
    // the range set in the editor outlasts whatever the operation did to the terrain.
    if (editor->workingTerrain) {
        editor->workingTerrain->clipMin = editor->clipLow;
        editor->workingTerrain->clipMax = editor->clipHigh;
    }
    if (space)
        editor->litElevationButton = button;
    else
        SetImage(button, 0u, true);
    return result;
}

// The base class handles the press first, which runs the element procedures; only then is a
// pending edit applied. The result returned is that of the press, whatever the later steps do.
int32_t CTerrainEditor::HandleButtonDown(CPlatformData& data)
{
    const int32_t result = CUIHostCanvas::HandleButtonDown(data);
    ApplyPendingEdit();
    // The 2D preview panel comes back in front of a panel that covers it.
    CElement* found = nullptr;
    // The conditions run in order: the panel is moved forward only if it is not in front and a
    // sibling overlaps it, and it is redrawn only if the move was really made. Ordinary clicks
    // thus cause no extra redraw.
    if (HoElement() && HoElement()->FindByPathName("Pnel 2d preview", found) == kNoErr)
        if (auto* panel2D = dynamic_cast<CPnElement*>(found);
            panel2D && !panel2D->IsFront() && panel2D->OverlapsSiblings() == kStatusHandled &&
            panel2D->BringToFront() == kStatusHandled)
            panel2D->Invalidated(true);
    return result;
}

// Offers the message to one handler after another and stops at the first that takes it. The order
// carries meaning: the tab buttons come before the "elev " test, because two of them share that
// prefix and would otherwise be run as operations.
int32_t CTerrainEditor::DispatchUIMessage(CUIMessage* message)
{
    // A hidden editor hears nothing: other windows' buttons of the same names are theirs.
    if (!Visible())
        return kNoErr;
    const char* name = message ? message->IDName() : nullptr;
    if (!name)
        return CUIHostCanvas::DispatchUIMessage(message);
    // "ok" and "cancel" of a dialog open over the editor (the brush presets) close that dialog.
    if (std::strcmp(name, "ok") == 0 || std::strcmp(name, "cancel") == 0)
        return UICmF() && UICmF()->Modality() != openModality ? int32_t(kNoErr) : Close(name);
    // The time-controls strip's own messages.
    if (const int32_t handled = timeControls.HandleMessage(message))
        return handled;
    if (const int32_t handled = DispatchEditorMessage(*message))
        return handled;
    for (const STerrainTabButton& tab : kTerrainTabButtons)
        if (std::strcmp(name, std::strrchr(tab.path, '|') + 1) == 0)
            return ShowTab(tab.tab);
    // Here a negative value means that the name is no command, and zero is a valid answer that
    // ends the search. The handlers above differ: for them zero means not handled.
    if (const int32_t handled = DispatchEditorCommand(name); handled >= 0)
        return handled;
    if (std::strncmp(name, "elev ", 5) == 0) {
        const int32_t err = HandleElevationPress(name);
        return err != kNoErr ? err : kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

// Chooses the monitor, begins the edit run, prepares the panels and pictures, and only then shows
// the window. An error from BeginEditRun returns before any panel is touched. Later refreshes that
// fail do not stop the opening.
int32_t CTerrainEditor::Open()
{
    // Moving to a monitor covers its work area; on the application's monitor the window then
    // takes its own size again, centred.
    const CiRect own = Local();
    onSecondMonitor = SetCurrentMonitor(PreferredMonitor());
    const int32_t err = BeginEditRun();
    if (err != kNoErr)
        return err;
    // The size used is the one read before the monitor was set, since the local rectangle may be
    // different by now. The height stands before the width because the rectangle takes top, left,
    // bottom, right.
    if (!onSecondMonitor) {
        SetLocation(CiRect(0, 0, own.Height(), own.Width()), 0xC00, nullptr, C2Vector(0.0f, 0.0f),
                    C2Vector(1.0f, 1.0f));
    }
    EnsurePanelsVisible();
    CHoElement* root = HoElement();
    CElement* sizeControl = nullptr;
    if (root && root->FindByPathName("Pnel Brush Controls|brush size", sizeControl) == kNoErr)
        if (auto* image = dynamic_cast<CImElement*>(sizeControl)) {
            // The number of frames comes from the control's own image list, with 10 assumed when
            // it has none, so the frame picked for the brush size fits the list.
            const int32_t frames = image->IxImage() ? int32_t(image->IxImage()->Entries()) : 10;
            SetImage(image, uint32_t(BrushControlFrame(kBrushSizeControl, frames)), false);
        }
    Update2dArea(false);
    // The panels are prepared with the brush controls and the crop square out of sight.
    CElement* brushPanel = nullptr;
    if (root)
        root->FindByPathName("Pnel Brush Controls", brushPanel);
    if (brushPanel)
        brushPanel->Hide(false);
    // The square's visibility is noted before it is hidden, so that it comes back below only if it
    // was showing. The brush panel has no such note and is always shown again.
    const bool cropWasShown = cropItem && cropItem->Visible();
    if (cropItem)
        cropItem->Hide(false);
    // Each opening starts with the scene's terrain as source 0, whatever was chosen last time;
    // source 1 keeps its choice. This has to come before the source pictures are refreshed.
    ClearPictureSource_(pictureSources[0]);
    pictureSources[0].kind = kSourceSceneTerrain;
    for (int32_t which = 0; which < 2; ++which)
        RefreshSourcePictures(which);
    ShowTab(currentTab <= 2 ? currentTab : 0);
    if (cropItem && cropWasShown)
        cropItem->Show(false);
    delete filterResultPicture;
    filterResultPicture = nullptr;
    editPending = false;
    if (brushPanel)
        brushPanel->Show(false);
    DrawPreview(nullptr, true, 0, 0, true);
    brush.RefreshIndicator(false);
    Rebuild2DPreview(workingTerrain);
    // On the second monitor the window is simply shown; on the application's own it runs modally.
    // The depth is read after this step, so it includes any level that the editor's own modal
    // state adds.
    if (onSecondMonitor)
        Show(true);
    else
        BeginModal(false);
    // The depth the editor's keys and buttons answer at: a dialog opened over it goes deeper.
    openModality = UICmF() ? UICmF()->Modality() : 0;
    return kNoErr;
}
