// The terrain editor's keys, the steps after a key that changed the working terrain, and the
// exports and clipboard transfers the keys reach.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/terrain/Erosion.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/terrainui/BrushPresets.h"
#include "quarn/terrain/TerrainExport.h"
#include "quarn/terrainui/TerrainPlugInExport.h"

namespace {

// Maps keys and messages to edits, exports and clipboard transfers of the working terrain.
// HandleKeyDown filters by visibility and modality, HandleEditorKey picks the action, and an edit
// takes an undo snapshot, changes the grid and ends in AfterKeyEdit, which rebuilds the previews
// and the brush's snapshots. The result code steers the flow: kNoErr lets a key travel on to the
// base canvas, anything else stops it. Object export is posted as a message and runs later, in
// DispatchEditorMessage.
constexpr uint32_t kTerrainKeyTab = 9;

// The folder the raw export last wrote to, offered again by the next one.
CFileSp& RawExportFolder()
{
    static CFileSp folder;
    return folder;
}

} // namespace

// Passes the remembered folder to the file dialog, and reports a cancel when the application is
// not a CPlatform and no dialog can be shown.
int32_t CTerrainEditor::ChooseRawExportFile(CFileSp& out)
{
    auto* platform = dynamic_cast<CPlatform*>(CAppl::appl_);
    if (!platform)
        return kStatusCancelled;
    bool replaces = false;
    out = CFileSp("terrain.raw");
    return platform->PutFile(out, replaces, RawExportFolder(), "*.raw", nullptr, "terrain.raw");
}

int32_t CTerrainEditor::ExportRaw()
{
    CPointerBusy busy;
    CFileSp chosen;
    int32_t err;
    {
        // Keys wait while the dialog is open.
        CUICmFunction* function = UICmF();
        // HandleKeyDown compares the modality with openModality, so raising it makes the editor
        // pass over its keys. The matching decrease comes before the result is looked at, so a
        // cancelled dialog restores it too.
        if (function)
            function->IncreaseModality();
        err = ChooseRawExportFile(chosen);
        if (function)
            function->DecreaseModality();
    }
    if (err != kNoErr)
        return err;
    return WriteRawTerrain(chosen.Path(), workingTerrain);
}

int32_t CTerrainEditor::CopyToClipboard()
{
    CPointerBusy busy;
    if (!workingTerrain)
        return kErrOutOfMemory;
    C3dHeightField::CMemHolder hold(false, workingTerrain);
    const int32_t n = workingTerrain->GridSide();
    if (!hold.IsHeld() || !CopyGridToClipboard(workingTerrain->Grid(), n, n))
        return kErrOutOfMemory;
    return kNoErr;
}

// An empty clipboard is no error and leaves the undo state alone. The snapshot waits until a
// picture has been obtained, so a failed conversion does not use it up.
int32_t CTerrainEditor::PasteFromClipboard(bool shift)
{
    if (!ClipboardHasPicture())
        return kNoErr;
    CPointerBusy busy;
    CImage* picture = ImageFromClipboard(DestWindow());
    std::unique_ptr<CImage> owned(picture);
    // The clipboard may have changed since the first test. If it still claims a picture, the
    // conversion failed; if not, message 0 is shown and its result returned.
    if (!picture)
        return ClipboardHasPicture() ? kErrFailedCreation : ShowMessage(0);
    if (const int32_t snap = SnapshotForUndo())
        return snap;
    // The clipboard picture keeps a sample's high byte in red and its low byte in alpha.
    if (const int32_t set = C3dHeightField::SetElevationsFromPicture16(workingTerrain, picture))
        return set;
    if (shift)
        brush.MarkMaskStale();
    return AfterKeyEdit(true);
}

// The common end of the key edits. The 2D preview comes first, since nothing else is worth doing
// when it fails. NoteEdit runs before the refresh's result is tested, because the edit has been
// made either way. Success is kStatusHandled, which keeps the key from the base canvas.
int32_t CTerrainEditor::AfterKeyEdit(bool changed)
{
    if (Rebuild2DPreview(workingTerrain) != kNoErr)
        return kErrOutOfMemory;
    const int32_t err = RefreshPreview(true, !autoUpdate, true);
    NoteEdit();
    if (err != kNoErr)
        return err;
    UpdateFilterImages(true);
    // After a real change the brush takes the undo grid as its base and the scratch grid as its
    // result. Callers pass false when the heights stayed as they were, and the brush keeps its
    // snapshots.
    if (changed && undoTerrain && scratchTerrain) {
        C3dHeightField::CMemHolder base(false, undoTerrain);
        C3dHeightField::CMemHolder result(false, scratchTerrain);
        if (base.IsHeld() && result.IsHeld()) {
            brush.TakeBaseSnapshot(undoTerrain->Grid(), undoTerrain->GridSide());
            brush.TakeResultSnapshot(scratchTerrain->Grid(), scratchTerrain->GridSide());
        }
    }
    RecordKey(8);
    return kStatusHandled;
}

// Adds to every sample when raise is true and subtracts otherwise. Command+X lowers, and Shift
// turns it into raising.
int32_t CTerrainEditor::OffsetWorkingGrid(bool raise)
{
    // The step follows the brush's level fraction but is at least 256: a fraction of 0 gives 256,
    // 0.5 gives 16639 and 1.0 gives 33023.
    const int32_t k = std::clamp(256 + int32_t(std::trunc(brush.levelFraction * 32767.5)), 0, 65535);
    const int32_t offset = raise ? -k : k;
    if (const int32_t err = SnapshotForUndo())
        return err;
    if (!workingTerrain)
        return kErrOutOfMemory;
    C3dHeightField::CMemHolder hold(true, workingTerrain);
    if (!hold.IsHeld() || !workingTerrain->Grid())
        return kErrOutOfMemory;
    const size_t count = size_t(workingTerrain->GridSide()) * size_t(workingTerrain->GridSide());
    uint16_t* grid = workingTerrain->Grid();
    // The sum is made in 32 bits and clamped before narrowing, so raising 65000 by 16639 stops at
    // 65535 instead of wrapping round to a low height.
    for (size_t i = 0; i < count; ++i)
        grid[i] = uint16_t(std::clamp(int32_t(grid[i]) - offset, 0, 65535));
    return kNoErr;
}

// Without Command just the snapshot is taken. Command clears the grid to zero, and Command with
// Shift copies the scene terrain back, dropping the edits made since.
int32_t CTerrainEditor::NewOrResetWorkingGrid(bool command, bool shift)
{
    if (const int32_t err = SnapshotForUndo())
        return err;
    if (!command)
        return kNoErr;
    if (shift)
        return CopyTerrain(workingTerrain, sceneTerrain, 0);
    C3dHeightField::CMemHolder hold(true, workingTerrain);
    if (!workingTerrain || !hold.IsHeld())
        return kErrOutOfMemory;
    std::fill_n(workingTerrain->Grid(), size_t(workingTerrain->GridSide()) * size_t(workingTerrain->GridSide()),
                uint16_t(0));
    return kNoErr;
}

// Shift reaches this as its own argument and the letter is lowered, so "S" and "s" choose the same
// case. Except for Tab, N and D, a key without Command returns kNoErr and goes on to the base
// canvas.
int32_t CTerrainEditor::HandleEditorKey(uint32_t code, bool command, bool shift)
{
    if (code == kTerrainKeyTab) {
        if (!shift) {
            // Steps through tabs 0, 1 and 2 and back to 0. With Shift the tab stays, but the
            // cursor and the hovered element are still reset.
            currentTab = uint8_t((currentTab + 1) % 3);
            ShowTab(currentTab);
        }
        CCursor::SetCursor(CCursor::kArrow);
        SetHoveredElement(nullptr);
        return kStatusHandled;
    }
    const int letter = std::tolower(int(code & 0xFF));
    if (letter == 'n') {
        const int32_t err = NewOrResetWorkingGrid(command, shift);
        return err != kNoErr ? err : AfterKeyEdit(command);
    }
    // A plain D is swallowed: it does nothing, yet the base canvas does not get it.
    if (letter == 'd' && !command)
        return kStatusHandled;
    if (!command)
        return kNoErr;
    int32_t err = kNoErr;
    switch (letter) {
    case 'a':
        clipLow = 0.0;
        clipHigh = 1.0;
        if (CElement* bracket = nullptr; HoElement() && HoElement()->FindByPathName("bracket area", bracket) == kNoErr)
            bracket->Invalidated(true);
        // Keys 10 and 11 are recorded just for an end that really moves, unlike StoreClipRange,
        // which records both.
        if (workingTerrain && workingTerrain->clipMin != clipLow) {
            workingTerrain->clipMin = clipLow;
            RecordKey(10);
        }
        if (workingTerrain && workingTerrain->clipMax != clipHigh) {
            workingTerrain->clipMax = clipHigh;
            RecordKey(11);
        }
        return AfterKeyEdit(false);
    case 'b':
        plainBackground = !plainBackground;
        return InstallBackground();
    case 'c':
        return CopyToClipboard() != kNoErr ? kErrOutOfMemory : kNoErr;
    case 'd':
        if (shift)
            ExportRaw();
        else
            PostExportMessage_("TerrainSaver");
        return kStatusHandled;
    case 'e':
        // The snapshot has to come before the filter, as it is what Command+Z goes back to. With
        // Shift, erosion works between BandLow and BandHigh; without it, filter 9 runs.
        if ((err = SnapshotForUndo()) != kNoErr)
            return err;
        err = shift ? ErodedTerrain(workingTerrain, BandLow(), BandHigh()) : ApplyFilterOp(9, workingTerrain);
        return err != kNoErr ? err : AfterKeyEdit(true);
    case 'f':
        FlipColourTable();
        RecordKey(9);
        return AfterKeyEdit(false);
    case 'i':
    case 's':
        if ((err = SnapshotForUndo()) != kNoErr)
            return err;
        err = ApplyFilterOp(letter == 'i' ? 8 : (shift ? 2 : 1), workingTerrain);
        return err != kNoErr ? err : AfterKeyEdit(true);
    case 'l':
        brush.levelFraction = shift ? 1.0 : 0.0;
        // The level runs against the fraction: a fraction of 0.0 gives level 65535, and 1.0 gives
        // level 0. OffsetWorkingGrid reads the same fraction for its step.
        brush.level = int32_t(std::trunc((1.0 - brush.levelFraction) * 65535.0));
        brush.RefreshIndicator(false);
        return kNoErr;
    case 'o': {
        if ((err = SnapshotForUndo()) != kNoErr)
            return err;
        if (!workingTerrain)
            return kErrOutOfMemory;
        // A picture that was not read ends the key with a plain 1; this is not kNoErr, so the base
        // canvas is not asked.
        if (ReadPictureInto(workingTerrain) != kNoErr)
            return 1;
        return AfterKeyEdit(true);
    }
    case 'v': return PasteFromClipboard(shift);
    case 'w':
        // The full-size view; the key is offered further afterwards.
        err = FullSizePreview();
        return err == kStatusHandled ? kNoErr : err;
    case 'x':
        err = OffsetWorkingGrid(shift);
        return err != kNoErr ? err : AfterKeyEdit(true);
    case 'z':
        err = UndoLastEdit();
        // Both kNoErr and kStatusHandled count as a finished undo here, so the previews and the
        // brush follow the restored grid in either case.
        return err != kNoErr && err != kStatusHandled ? err : AfterKeyEdit(true);
    default: return kNoErr;
    }
}

// With Command down SetWindowSize sees the character first, and a key it takes or fails on does
// not reach the editor's own commands.
int32_t CTerrainEditor::HandleKeyDown(CPlatformData& data)
{
    CUICmFunction* function = UICmF();
    if (!Visible() || (function && function->Modality() != openModality))
        return kNoErr;
    if (data.CommandWasDown()) {
        const int32_t result = SetWindowSize(char(data.CharCode() & 0xFF));
        if (result != kNoErr)
            return result;
    }
    const int32_t result = HandleEditorKey(data.CharCode(), data.CommandWasDown(), data.ShiftWasDown());
    if (result != kNoErr)
        return result;
    return CUIHostCanvas::HandleKeyDown(data);
}

// Missing or invalid presets are passed over quietly. The brush mask is marked stale after the
// modal call succeeds, so the next use does not work from the old pattern.
int32_t CTerrainEditor::OpenBrushPresets()
{
    CBrushPatterns* presets = CBrushPatterns::Current();
    if (!presets || !presets->IsValid())
        return kNoErr;
    if (const int32_t err = presets->OpenModal(); err != kNoErr)
        return err;
    brush.MarkMaskStale();
    return kNoErr;
}

// Handles the return in two ways. If a picture is waiting in dtePicture, it becomes the new
// heights, with a snapshot for undo. Otherwise the terrain is regenerated from its texture,
// applied, and the work terrains are loaded afresh.
int32_t CTerrainEditor::TextureEditorReturned()
{
    if (dtePicture) {
        int32_t err = SnapshotForUndo();
        if (err == kNoErr && !workingTerrain)
            err = kErrOutOfMemory;
        if (err == kNoErr)
            err = C3dHeightField::SetElevationsFromPicture(workingTerrain->GridSide(), workingTerrain, dtePicture, 8);
        if (err == kNoErr) {
            Rebuild2DPreview(workingTerrain);
            RefreshPreview(true, !autoUpdate, true);
            NoteEdit();
        }
        // The editor owns dtePicture. The steps above skip one another after an error instead of
        // returning, so this delete is reached on failure too and the next return does not find an
        // old picture.
        delete dtePicture;
        dtePicture = nullptr;
        if (err != kNoErr)
            return err;
        RecordKey(8);
        return kStatusHandled;
    }
    if (!workingTerrain || !sceneTerrain)
        return kStatusHandled;
    bool regenerated = false;
    {
        // The hold ends with this block, before the previews read the terrain. A failed
        // regeneration skips the preview steps, but the terrain is still applied below.
        C3dHeightField::CMemHolder hold(true, workingTerrain);
        regenerated = hold.IsHeld() && workingTerrain->RegenerateFromTexture() == kNoErr;
    }
    if (regenerated) {
        Rebuild2DPreview(workingTerrain);
        RefreshPreview(true, !autoUpdate, true);
        NoteEdit();
    }
    if (const int32_t err = ApplyToTerrain(workingTerrain); err != kNoErr)
        return err;
    // The work terrains are made again from the scene terrain as it now is.
    const int32_t err = LoadTerrain(sceneTerrain);
    return err != kNoErr ? err : kStatusHandled;
}

// The plug-in element is opaque while the filter runs and fully transparent afterwards. The result
// is examined last, so a failing filter also puts the opacity back.
int32_t CTerrainEditor::RunFilterPlugIns()
{
    CElement* found = nullptr;
    auto* plugins = HoElement() && HoElement()->FindByPathName(
                                       "Pnel Elevation|elevation container|filtering panel|filter plugins", found) ==
                                       kNoErr
                        ? dynamic_cast<CImElement*>(found)
                        : nullptr;
    if (plugins)
        plugins->SetImOpacity(1.0f, true);
    const int32_t err = FilterWorkingTerrain();
    if (plugins)
        plugins->SetImOpacity(0.0f, true);
    return err != kNoErr ? err : kStatusHandled;
}

// The tests run in order and the first match wins, so a general test must not be moved above a
// narrower one. A message that nobody here takes returns kNoErr.
int32_t CTerrainEditor::DispatchEditorMessage(CUIMessage& message)
{
    const char* name = message.IDName();
    const auto is = [name](const char* text) { return UINameIs(name, text); };
    if (message.GroupEqual("dte") && is("terrain editor") && message.Flags() == 0)
        return TextureEditorReturned();
    if (is("filter plugins"))
        return RunFilterPlugIns();
    if (message.GroupEqual("terrain editor") && is("export")) {
        PostExportMessage_("TerrainSaver");
        return kStatusHandled;
    }
    // Every message of this group ends here, even one with an unknown name, so no later test sees
    // it.
    if (message.GroupEqual("Pnel 2d preview")) {
        if (is("panel popup menu"))
            return Preview2dMenu();
        if (is("panel state icon"))
            return ToggleBackPanel();
        return kStatusHandled;
    }
    if (is("TerrainSaver") || is("TerrainSaverImage")) {
        // Posted by "export", Command+D and the 2D preview menu; run once those have finished.
        if (Rebuild2DPreview(workingTerrain) != kNoErr)
            Update2dArea(true);
        CTerrainExportPlugIns* plugIns = TerrainExportPlugIns();
        if (!plugIns)
            return kErrNotFound;
        const int32_t err =
            is("TerrainSaver") ? ExportTerrainObject(*this, *plugIns) : ExportTerrainImage(*this, *plugIns);
        return err;
    }
    if (message.GroupEqual("Pnel 3d preview") && is("panel popup menu"))
        return PreviewMenu();
    if (message.GroupEqual("elevation panel") && is("elev new options")) {
        // Closing the menu without a choice counts as handled, so a cancel is not passed on as an
        // error.
        const int32_t err = NewOptionsMenu();
        return err == kNoErr || err == kStatusCancelled || err == kStatusHandled ? kStatusHandled : err;
    }
    if (is("brush control toggle")) {
        const int32_t err = OpenBrushPresets();
        return err == kNoErr ? kStatusHandled : err;
    }
    if (is("brush behavior")) {
        const int32_t err = BrushBehaviorMenu();
        return err == kNoErr ? kStatusHandled : err;
    }
    if (is("hf options")) {
        const int32_t err = TerrainOptionsMenu();
        return err == kNoErr ? kStatusHandled : err;
    }
    return kNoErr;
}
