// The terrain editor's window: its layout, the elements it binds, the heartbeat subscription,
// the settings kept in the preference file, the 2D preview picture, and the messages of its
// buttons.

#include <cstring>
#include <memory>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrain/editor/TerrainEditor.h"

namespace {

// SetupDialog sets this as its last step and ReleaseWindow_ clears it. The static button procedure
// receives an element but no editor, so it finds its editor here, and while this is null a press
// on an elevation button does nothing.
CTerrainEditor* gCurrentTerrainEditor = nullptr;

constexpr const char* kTerrainSettingsGroup = "terrain editor";
constexpr const char* kTerrainSettingsName = "settings";
constexpr const char* kTerrainTimeControls = "Pnel Timeline|panel time controls|time controls";
constexpr const char* kTerrainElevationContainer = "Pnel Elevation|elevation container";

// The identity is the editor's own address, as given to SubscribeToHCF, so the subscription has to
// end before the editor does. The result of the pass is dropped: a grid that cannot be held costs
// one preview update and is not reported to the heartbeat's caller.
int32_t TerrainEditorHeartbeatProc(intptr_t identity, const CCFEntryParms*, CCFEntryData*)
{
    (void)reinterpret_cast<CTerrainEditor*>(identity)->Heartbeat();
    return kNoErr;
}

} // namespace

// Paths run from the layout's root with '|' between levels. Every entry needs at least one '|',
// because SetupDialog takes the text after the last one as the element's name without checking
// that there is one. A name that starts with "elev " is also bound to ElevationButtonProc, so a
// new elevation button needs only its line here and an operation of that name.
const char* const CTerrainEditor::kRequiredElements[] = {
    "Pnel 2d preview|2d preview",
    "Pnel 3d preview|3d preview",
    "Pnel Brush Controls|brush size",
    "Pnel Brush Controls|brush hard",
    "Pnel Brush Controls|brush flow",
    "Pnel Brush Controls|level control",
    "Pnel Brush Controls|brush control toggle",
    "Pnel Brush Controls|resolution popup",
    "Pnel Brush Controls|brush mode",
    "Pnel Elevation|elevation container|elev undo",
    "Pnel Elevation|elevation container|elev new",
    "Pnel Elevation|elevation container|elev invert",
    "Pnel Elevation|elevation container|elev erode",
    "Pnel Elevation|elevation container|elev fractal",
    "Pnel Elevation|elevation container|elev eroded",
    "Pnel Elevation|elevation container|elev raise lower",
    "Pnel Elevation|elevation container|elev sharpening",
    "Pnel Elevation|elevation container|elev smoothing",
    "Pnel Elevation|elevation container|elev gaussian edges",
    "Pnel Elevation|elevation container|elev square edges",
    "Pnel Elevation|elevation container|elev round edges",
    "Pnel Elevation|elevation container|elev basic noise",
    "Pnel Elevation|elevation container|elev slope noise",
    "Pnel Elevation|elevation container|elev height noise",
    "Pnel Elevation|elevation container|elev 2 spikes",
    "Pnel Elevation|elevation container|elev 2 blob maker",
    "Pnel Elevation|elevation container|elev 2 mounds",
    "Pnel Elevation|elevation container|elev 2 relief noise",
    "Pnel Elevation|elevation container|elev 2 dampen",
    "Pnel Elevation|elevation container|elev 2 raise edges",
    "Pnel Elevation|elevation container|elev 2 equalize",
    "Pnel Elevation|elevation container|elev 2 subplateaus",
    "Pnel Elevation|elevation container|elev 2 posterize",
    "Pnel Elevation|elevation container|elev 2 cross ridge",
    "Pnel Elevation|elevation container|elev 2 cross ridge2",
    "Pnel Elevation|elevation container|elev 2 sawtooth",
    "Pnel Elevation|elevation container|elev 2 subcontours",
    "Pnel Elevation|elevation container|elev 2 bubble ridge",
    "Pnel Elevation|elevation container|elev picture",
    "Pnel Timeline|panel time controls|time controls|ok",
    "Pnel Timeline|panel time controls|time controls|cancel",
};
const int32_t CTerrainEditor::kRequiredElementCount =
    int32_t(sizeof CTerrainEditor::kRequiredElements / sizeof CTerrainEditor::kRequiredElements[0]);

CTerrainEditor* CTerrainEditor::Current()
{
    return gCurrentTerrainEditor;
}

// Undoes SetupDialog in a fixed order: first the heartbeat stops calling into this object, then
// the settings are kept while the members still hold them, and last the preview picture and the
// current-editor pointer go.
void CTerrainEditor::ReleaseWindow_()
{
    CAppl* appl = CAppl::Appl();
    if (heartbeatSubscribed && appl)
        (void)appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
    // An editor that was never set up writes nothing, so its default values do not replace the
    // settings kept by an earlier run.
    if (IsSetup() && appl) {
        uint8_t block[kSettingsSize];
        StoreSettings(block);
        CMemBlock kept(kSettingsSize, nullptr, false);
        if (kept.Get()) {
            std::memcpy(kept.Get(), block, kSettingsSize);
            (void)appl->PersAdd(nullptr, kTerrainSettingsGroup, kTerrainSettingsName, kept);
        }
    }
    // Comes before the delete because Rebuild2DPreview gave the element this same picture pointer.
    if (preview2DElement)
        (void)preview2DElement->ImResetImage(false, false, false);
    delete preview2DImage;
    preview2DImage = nullptr;
    // Another editor may have been set up since and taken the pointer over; its registration then
    // stays.
    if (gCurrentTerrainEditor == this)
        gCurrentTerrainEditor = nullptr;
}

int32_t CTerrainEditor::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    int32_t err = SetupFromRes(*env, "terrain editor");
    if (err != kNoErr)
        return err;
    CHoElement* root = HoElement();
    // This pass checks every path before anything is bound, which is why the lookups further down
    // ignore their results: their paths are in the list or are parents of entries in it.
    for (int32_t i = 0; i < kRequiredElementCount; ++i) {
        CElement* found = nullptr;
        if (root->FindByPathName(kRequiredElements[i], found) != kNoErr || !found)
            return kErrUnexpectedType; // 14: an element the editor needs is missing
    }
    // The two lists are opened only to learn whether they load; each object ends with its turn of
    // the loop.
    for (const char* list : {"brackets", "ramps"}) {
        CIxImage images(*env, list, 0);
        if (images.Result() != kNoErr)
            return kErrFailedCreation;
    }
    // Buttons report their release as a message of their name.
    CElement* strip = nullptr;
    (void)root->FindByPathName(kTerrainTimeControls, strip);
    for (const char* name : {"ok", "cancel"})
        if ((err = FindSetDescElementProcs(strip, name, &CUIHostCanvas::DefIxImButton, nullptr, nullptr)) != kNoErr)
            return err;
    CElement* container = nullptr;
    (void)root->FindByPathName(kTerrainElevationContainer, container);
    for (int32_t i = 0; i < kRequiredElementCount; ++i) {
        // "Pnel Elevation|elevation container|elev undo" gives "elev undo", which is bound; "Pnel
        // Brush Controls|brush size" gives "brush size", which the prefix test passes over.
        const char* name = std::strrchr(kRequiredElements[i], '|') + 1;
        if (std::strncmp(name, "elev ", 5) == 0 &&
            (err = FindSetDescElementProcs(container, name, &CTerrainEditor::ElevationButtonProc, nullptr, nullptr)) !=
                kNoErr)
            return err;
    }
    CElement* preview = nullptr;
    (void)root->FindByPathName("Pnel 2d preview|2d preview", preview);
    // An element of another class leaves this null, and Rebuild2DPreview then does nothing and
    // reports success.
    preview2DElement = dynamic_cast<CImElement*>(preview);
    CElement* mode = nullptr;
    (void)root->FindByPathName("Pnel Brush Controls|brush mode", mode);
    brush.modeImage = dynamic_cast<CImElement*>(mode);
    (void)root->FindByPathName("Pnel Brush Controls|level control", brush.levelElement);

    CAppl* appl = CAppl::Appl();
    if (appl) {
        CMemBlock* kept = nullptr;
        if (appl->PersAtom(nullptr, kTerrainSettingsGroup, kTerrainSettingsName, kept) == kNoErr && kept)
            (void)RestoreSettings(reinterpret_cast<const uint8_t*>(kept->Get()), kept->Size());
        // The block belongs to this method once PersAtom has handed it over, and is deleted
        // whether or not RestoreSettings accepted it.
        delete kept;
        (void)appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
        // The removal just before this means that setting up the same editor twice does not leave
        // two subscriptions under one address.
        heartbeatSubscribed = appl->SubscribeToHCF(reinterpret_cast<intptr_t>(this), &TerrainEditorHeartbeatProc);
        if (!heartbeatSubscribed)
            return kErrFailedCreation;
    }
    // Set after RestoreSettings, so the window starts with the whole elevation range and no undo,
    // whatever the kept block contained.
    clipLow = 0.0;
    clipHigh = 1.0;
    undoAvailable = false;
    // Reached only when all steps above succeeded, so a failed setup does not become the current
    // editor.
    gCurrentTerrainEditor = this;
    return kNoErr;
}

// Renders the terrain into a picture that the editor owns and the element shows. The picture is
// made on the first call at the element's size and reused by later calls, until ReleaseWindow_
// deletes it.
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
    if (C3dHeightField::RenderToGreyImage(preview2DImage, terrain) != kNoErr)
        return kErrOutOfMemory;
    {
        // The inner block ends the navigator's access to the picture before the element is told to
        // show it.
        CImNavigator nav(preview2DImage, nullptr, true, true);
        if (!nav.IsValid())
            return kErrOutOfMemory;
        // Every pixel is made opaque, so the preview does not depend on the alpha values that the
        // grey rendering leaves.
        for (int32_t y = 0; y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                nav.AtAbs(x, y)->SetA(255);
    }
    // From the second call on the element already has this picture, so it only needs to hear that
    // the pixels changed.
    if (preview2DElement->Image() == preview2DImage)
        return preview2DElement->ImChanged(false, false, true);
    // The layout's placeholder picture is let go; the editor keeps its own.
    return preview2DElement->SetImage(preview2DImage, true, true, false, false, true);
}

int32_t CTerrainEditor::ElevationButtonProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CTerrainEditor* editor = Current();
    auto* button = dynamic_cast<CImElement*>(element);
    if (!editor || !button || !button->Active())
        return kNoErr;
    hit = element;
    // Read before the press is run, because HandleElevationPress may follow a long drag and the
    // key can be up again by the time it returns.
    const bool space = editor->KeyHeld(kKeySpace);
    // The old button is put out before the new one is lit. When both are the same button, this
    // order leaves it showing as pressed.
    if (editor->litElevationButton) {
        (void)SetImage(editor->litElevationButton, 0u, true);
        editor->litElevationButton = nullptr;
    }
    (void)SetImage(button, 1u, true);
    const int32_t result = editor->HandleElevationPress(element->Name());
    // The clip range is copied to the working terrain after each press, also after one that
    // returned an error.
    if (editor->workingTerrain) {
        editor->workingTerrain->clipMin = editor->clipLow;
        editor->workingTerrain->clipMax = editor->clipHigh;
    }
    if (space)
        editor->litElevationButton = button;
    else
        (void)SetImage(button, 0u, true);
    return result;
}

// The base class runs the whole press first, including any elevation button procedure, so an edit
// made by it is already pending when ApplyPendingEdit looks. The caller gets the result of the
// press; an error from writing the edit is dropped.
int32_t CTerrainEditor::HandleButtonDown(CPlatformData& data)
{
    const int32_t result = CUIHostCanvas::HandleButtonDown(data);
    (void)ApplyPendingEdit();
    return result;
}

int32_t CTerrainEditor::DispatchUIMessage(CUIMessage* message)
{
    const char* name = message ? message->IDName() : nullptr;
    if (!name)
        return CUIHostCanvas::DispatchUIMessage(message);
    if (std::strcmp(name, "ok") == 0 || std::strcmp(name, "cancel") == 0) {
        // The edit run is closed while the window is still up, and its result is kept across Hide
        // and EndModal to be returned.
        const int32_t result = Close(name);
        (void)Hide();
        EndModal();
        return result;
    }
    if (std::strncmp(name, "elev ", 5) == 0) {
        const int32_t err = HandleElevationPress(name);
        // Success is turned into kStatusHandled so that the sender can tell a handled message from
        // an ignored one; errors pass through unchanged.
        return err != kNoErr ? err : kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

// The edit run starts first, so when its undo action cannot be made the window is not shown.
// Failures of the brush indicator or the preview do not stop the window from opening.
int32_t CTerrainEditor::Open()
{
    const int32_t err = BeginEditRun();
    if (err != kNoErr)
        return err;
    (void)brush.RefreshIndicator(false);
    (void)Rebuild2DPreview(workingTerrain);
    BeginModal(false);
    return kNoErr;
}
