// The terrain editor's work terrains and edit runs: loading a terrain into private copies,
// the undo snapshot, writing the result back into the scene, the undo action of a run, the
// heartbeat's preview rebuild and the settings kept between runs.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/ImGt.h"
#include "platform/WinShim.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/Selection.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/terrain/GridResample.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrainui/TerrainAction.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/terrainui/TerrainPictureImport.h"

namespace {

constexpr uint32_t kTerrainSettingsVersion = 1;
constexpr int32_t kQuickPreviewSide = 128;

bool IsTerrainObject(const C3dObject* object)
{
    const uint32_t type = object ? object->TypeCode() : 0;
    return type == FourCC("hfld") || type == FourCC("symh");
}

void PutSettingU32(uint8_t* at, uint32_t v)
{
    for (int32_t i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

uint32_t GetSettingU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void PutSettingFloat(uint8_t* at, float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    PutSettingU32(at, bits);
}

float GetSettingFloat(const uint8_t* at)
{
    const uint32_t bits = GetSettingU32(at);
    float v = 0.0f;
    std::memcpy(&v, &bits, 4);
    return v;
}

} // namespace

// ---- Hooks ---------------------------------------------------------------------------------

bool CTerrainEditor::KeyHeld(EEditorKey key) const
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return false;
    switch (key) {
    case kKeyShift: return appl->ShiftDown();
    case kKeyOption: return appl->OptionDown();
    case kKeyControl: return appl->ControlDown();
    case kKeySpace: return appl->SpaceDown();
    case kKeyCommand: return appl->CommandDown();
    }
    return false;
}

C2iVector CTerrainEditor::PointerLocation() const
{
    CAppl* appl = CAppl::Appl();
    return appl ? appl->PointerLoc() : C2iVector();
}

bool CTerrainEditor::TrackPointer(C2iVector& out)
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->TrackMouseDown(out);
}

void CTerrainEditor::MovePointer(const C2iVector& to)
{
    if (CAppl* appl = CAppl::Appl())
        appl->SetPointerLoc(to);
}

void CTerrainEditor::HidePointer(bool hide)
{
    platform::ShowCursor(!hide);
}

uint32_t CTerrainEditor::CurrentTick() const
{
    return CTimer::Ticks();
}

int32_t CTerrainEditor::OpenNewTerrainOptions()
{
    return kNoErr;
}

int32_t CTerrainEditor::ReadPictureInto(C3dHeightField* terrain)
{
    // The last picture folder lasts for the run.
    static SPictureImportHooks hooks;
    hooks.editNewPicture = &OpenTextureEditorOnPicture;
    bool filled = false;
    const int32_t err = PictureIntoTerrain(terrain, *this, hooks, filled);
    if (err != kNoErr)
        return err;
    return filled ? kNoErr : kStatusCancelled;
}

// ---- Work terrains -------------------------------------------------------------------------

void CTerrainEditor::ClearWorkTerrains_()
{
    // The preview scene lets go of the working terrain first.
    if (workingTerrain)
        ShowInPreviewScene(nullptr);
    for (C3dHeightField** terrain : {&workingTerrain, &undoTerrain, &scratchTerrain, &previewTerrain}) {
        if (*terrain)
            (*terrain)->SetMaterial(nullptr);
        delete *terrain;
        *terrain = nullptr;
    }
    previewDrawn = nullptr;
}

int32_t CTerrainEditor::LoadTerrain(C3dHeightField* terrain)
{
    if (!terrain)
        return kErrGeneric;
    CPointerBusy busy;
    if (sceneTerrain) {
        precisionCode = terrain->pictureDepthCode == FourCC("8bit") ? FourCC("8bit") : FourCC("16bt");
        precisionBits = precisionCode == FourCC("8bit") ? 8 : 16;
    }
    sceneTerrain = terrain;
    ClearWorkTerrains_();
    const int32_t sides[4] = {8, 8, 8, kQuickPreviewSide};
    C3dHeightField** made[4] = {&workingTerrain, &undoTerrain, &scratchTerrain, &previewTerrain};
    for (int32_t i = 0; i < 4; ++i) {
        if (NewTerrainOfSide(*made[i], sides[i]) != kNoErr || !*made[i])
            return kErrOutOfMemory;
        (*made[i])->pictureDepthCode = precisionCode;
    }
    workingTerrain->SetMaterial(terrain->Material());
    int32_t err = terrain->CopyTimelinesTo(workingTerrain);
    if (err == kNoErr)
        err = CopyTerrain(workingTerrain, terrain, 0);
    if (err == kNoErr)
        err = CopyTerrain(undoTerrain, terrain, 0);
    if (err == kNoErr)
        err = CopyTerrain(scratchTerrain, terrain, 0);
    if (err != kNoErr)
        return err;
    colourMapOn = terrain->colorMapMemory.Block() != nullptr;
    gradientShift = colourMapOn ? terrain->gradientShift : 0;
    gradientIndex = colourMapOn ? 15 : 14;
    clipLow = std::clamp(terrain->clipMin, 0.0, 1.0);
    clipHigh = std::clamp(terrain->clipMax, 0.0, 1.0);
    undoAvailable = false;
    if (const int32_t loaded = LoadColourTable(); loaded != kNoErr)
        return loaded;
    Rebuild2DPreview(workingTerrain);
    if (!workingTerrain->Name() || !workingTerrain->Name()[0]) {
        const char* name = "Terrain";
        std::unique_ptr<CIxText> names;
        if (ResEnv()) {
            names = std::make_unique<CIxText>(*ResEnv(), "time controls menu name", 0u);
            const char* listed = names->Result() == kNoErr ? names->Text(0) : nullptr;
            if (listed && *listed && std::strcmp(listed, CIxText::kInvalidText) != 0)
                name = listed;
        }
        workingTerrain->SetName(name);
    }
    ShowInPreviewScene(workingTerrain);
    if (!PrepareFullPreview())
        return kErrFullPreview;
    // The editor's time strip shows the working terrain's channels 7 to 11 on the document's clock.
    timeControls.SetClock(document ? &document->Clock() : nullptr);
    return timeControls.AddEntry(workingTerrain, 7, 11, true);
}

int32_t CTerrainEditor::SnapshotForUndo()
{
    ++editCount;
    undoAvailable = true;
    if (document)
        editTime = document->Clock().AnimationTime();
    return CopyTerrain(undoTerrain, workingTerrain, 0);
}

int32_t CTerrainEditor::UndoLastEdit()
{
    if (!workingTerrain || !undoTerrain)
        return kErrOutOfMemory;
    const bool animating = document && document->Clock().AnimationMode();
    undoAvailable = true;
    if (!animating && sceneTerrain) {
        const int32_t err = ApplyToTerrain(undoTerrain);
        if (err != kNoErr)
            return err;
    }
    if (!animating) {
        SwapTerrains(undoTerrain, workingTerrain);
        return kNoErr;
    }
    // The undo goes back to the time of the edit; after new edits, the time it left becomes
    // the edit time, so that a second undo (the redo) returns there.
    w3dCAnimManager& clock = document->Clock();
    const double left = clock.AnimationTime();
    if (const int32_t err = document->SetTime(editTime, true); err != kNoErr)
        return err;
    if (editCount != editCountAtTimeMove) {
        editTime = left;
        editCountAtTimeMove = editCount;
    }
    SwapTerrains(undoTerrain, workingTerrain);
    const int32_t err = RecordKey(8);
    CUIMessage update(CUIMessage::kUIMsgNotify, "update items", "", "", CUIMessage::kMsgLocal);
    DispatchUIMessage(&update);
    return err;
}

int32_t CTerrainEditor::ApplyToTerrain(C3dHeightField* source)
{
    if (!source || !sceneTerrain)
        return kErrGeneric;
    if (std::fabs(clipLow) < 1e-10) {
        source->clipMin = -0.00001;
        appliedClipLow = -0.00001;
    } else {
        appliedClipLow = clipLow;
    }
    if (std::fabs(clipHigh - 1.0) < 1e-10) {
        source->clipMax = 1.00001;
        appliedClipHigh = 1.00001;
    } else {
        appliedClipHigh = clipHigh;
    }
    sceneTerrain->GetTransform().validBits = 0;
    if (!colourMapOn) {
        if (source->Timelines().HasTimeline(9))
            source->Timelines().SetTimeline(9, nullptr);
        source->colorMapMemory.Release();
    } else {
        source->gradientShift = ((-gradientShift) % 256 + 256) % 256;
        if (!source->colorMapMemory.Block()) {
            const int32_t err = source->SetColorMap(colourTable + 1);
            if (err != kNoErr)
                return err;
            RecordKey(9);
            RecordKey(7);
        }
    }
    int32_t err = CopyTerrain(sceneTerrain, source, 1);
    if (err != kNoErr)
        return err;
    source->pictureDepthCode = precisionCode;
    sceneTerrain->pictureDepthCode = precisionCode;
    if (source != sceneTerrain && (err = source->CopyTimelinesTo(sceneTerrain)) != kNoErr)
        return err;
    sceneTerrain->NotifyChanged(C3dObject::NextSerial(), 6);
    sceneTerrain->UpdateBounds();
    if (!document)
        return kNoErr;
    C3dObjectTable& selection = document->SelectionTable();
    for (uint32_t i = 0; i < selection.Used(); ++i) {
        C3dObject* object = *selection[i];
        if (!IsTerrainObject(object))
            break;
        if (object == sceneTerrain)
            continue;
        auto* other = static_cast<C3dHeightField*>(object);
        C3dObjectTransform& transform = other->GetTransform();
        const auto keptMatrix = transform.originMatrix;
        transform.validBits = 0;
        CopyTerrain(other, sceneTerrain, 1);
        transform.originMatrix = keptMatrix;
        transform.OriginMatrixToParts();
        transform.validBits = 0;
    }
    const int32_t evaluated = C3dDocument::EvaluateAtCurrentTime(document, nullptr);
    RefreshDocumentWindow(kRefreshObjectInfo | kRefreshViews | kRefreshTimePalette);
    return evaluated;
}

void CTerrainEditor::RefreshDocumentWindow(uint32_t parts)
{
    CDocWindowLink* window = CDocWindowLink::sDocWindowLink;
    if (!window)
        return;
    if (parts & kRefreshObjectInfo)
        window->NotifyObjectInfoChanged(CDocWindowLink::kInfoTransform, false);
    if (parts & kRefreshViews)
        window->SceneChanged();
    if (parts & kRefreshTimePalette)
        window->RefreshLinkedTimePalette();
}

int32_t CTerrainEditor::ApplyPendingEdit()
{
    if (!undoAvailable || !workingTerrain)
        return kNoErr;
    undoAvailable = false;
    return ApplyToTerrain(workingTerrain);
}

int32_t CTerrainEditor::RecordKey(int32_t channel)
{
    if (!document || !document->Clock().AnimationMode() || !workingTerrain)
        return kNoErr;
    const double t = document->Clock().AnimationTime();
    uint8_t changed = 0;
    const int32_t err = workingTerrain->SetKeyAtTime(&t, &changed, channel);
    // The grid and colour-map channels keep no timelines yet: nothing to key.
    return err == kErrNotImplemented ? kNoErr : err;
}

void CTerrainEditor::NoteEdit()
{
    lastEditTick = CurrentTick();
    editPending = true;
}

bool CTerrainEditor::LiveTracking() const
{
    return linkViews || KeyHeld(kKeyControl);
}

void CTerrainEditor::SetGradientShift(int32_t value, bool relative)
{
    gradientShift = relative ? gradientShift + value : value;
    if (workingTerrain)
        workingTerrain->gradientShift = gradientShift;
}

// ---- Edit runs -----------------------------------------------------------------------------

int32_t CTerrainEditor::BeginEditRun()
{
    if (!sceneTerrain || !workingTerrain)
        return kErrGeneric;
    delete terrainAction;
    terrainAction = new (std::nothrow) CTerrainAction(document, sceneTerrain);
    if (!terrainAction || !terrainAction->IsValid()) {
        // Without the starting copy neither OK nor Cancel could do their part.
        delete terrainAction;
        terrainAction = nullptr;
        return kErrFailedCreation;
    }
    editPending = false;
    if (document) {
        w3dCAnimManager& clock = document->Clock();
        savedTimes[0] = clock.AnimationTime();
        savedTimes[1] = clock.PlayRangeStart();
        savedTimes[2] = clock.PlayRangeEnd();
        savedTimes[3] = clock.Duration();
    }
    return kNoErr;
}

int32_t CTerrainEditor::Close(const char* name)
{
    const bool ok = name && std::strcmp(name, "ok") == 0;
    if (!ok && !(name && std::strcmp(name, "cancel") == 0))
        return kNoErr;
    CPointerBusy busy;
    if (IsSetup())
        SaveLayout();
    delete undoTerrain;
    undoTerrain = nullptr;
    delete scratchTerrain;
    scratchTerrain = nullptr;
    delete filterResultPicture;
    filterResultPicture = nullptr;
    delete pictureSources[0].picture;
    pictureSources[0].picture = nullptr;
    delete previewTerrain;
    previewTerrain = nullptr;
    previewDrawn = nullptr;
    bool timeChanged = false;
    if (ok) {
        ApplyToTerrain(workingTerrain);
        RefreshDocumentWindow(kRefreshViews | kRefreshTimePalette);
        if (terrainAction) {
            terrainAction->DeleteObject(terrainAction->StartingCopy(), false);
            terrainAction->AddCreated(sceneTerrain, false);
            if (document) {
                document->Modified();
                RebuildSelection(document->Selection());
                document->UndoManager().PostAction(terrainAction);
            } else {
                delete terrainAction;
            }
            terrainAction = nullptr;
        }
    } else if (terrainAction) {
        ApplyToTerrain(terrainAction->StartingCopy());
        if (document)
            RebuildSelection(document->Selection());
        delete terrainAction;
        terrainAction = nullptr;
        // The edit run's keys may have lengthened the animation or moved its play range.
        if (document) {
            w3dCAnimManager& clock = document->Clock();
            if (clock.Duration() != savedTimes[3]) {
                clock.SetDuration(savedTimes[3]);
                timeChanged = true;
            }
            if (clock.PlayRangeStart() != savedTimes[1]) {
                clock.SetPlayStartTime(savedTimes[1]);
                timeChanged = true;
            }
            if (clock.PlayRangeEnd() != savedTimes[2]) {
                clock.SetPlayEndTime(savedTimes[2]);
                timeChanged = true;
            }
        }
    }
    brush.MarkMaskStale();
    if (document && document->Clock().AnimationTime() != savedTimes[0]) {
        C3dDocument::EvaluateAtCurrentTime(document, nullptr);
        RefreshDocumentWindow(kRefreshObjectInfo);
        timeChanged = true;
    }
    if (timeChanged)
        RefreshDocumentWindow(kRefreshTimePalette);
    if (workingTerrain)
        workingTerrain->SetMaterial(nullptr);
    ShowInPreviewScene(nullptr);
    timeControls.ClearEntries();
    delete workingTerrain;
    workingTerrain = nullptr;
    if (IsSetup()) {
        Hide();
        if (!onSecondMonitor)
            EndModal();
    }
    onSecondMonitor = false;
    // The document window refreshes its palettes.
    if (CUICmFunction* function = UICmF()) {
        CUIMessage done(CUIMessage::kUIMsgNotify, "update palettes", "", "CTerrainEditor", CUIMessage::kMsgLocal);
        function->SendUIMessage(&done);
    }
    return kStatusHandled;
}

int32_t CTerrainEditor::Heartbeat()
{
    const uint32_t now = CurrentTick();
    if (editPending && now - lastEditTick > 10) {
        if (autoUpdate) {
            if (!fullPreviewActive)
                RefreshPreview(true, false, false);
        } else if (!fullPreviewActive) {
            if (!workingTerrain || !previewTerrain) {
                editPending = false;
                return kNoErr;
            }
            const int32_t n = workingTerrain->GridSide();
            const bool reduce = LiveTracking() && n > kQuickPreviewSide && !keepFullSide;
            const int32_t side = reduce ? kQuickPreviewSide : n;
            bool drawable = true;
            if (previewTerrain->GridSide() != side && previewTerrain->SetGridSide(side) != kNoErr) {
                editPending = false;
                drawable = false;
            }
            if (drawable) {
                C3dHeightField* drawn = workingTerrain;
                if (cropShown) {
                    if (!ResampleCropInto_(workingTerrain))
                        return kErrOutOfMemory;
                    drawn = previewTerrain;
                } else if (reduce) {
                    if (!ResampleTerrainInto(workingTerrain, previewTerrain, nullptr)) {
                        editPending = false;
                        return kNoErr;
                    }
                    drawn = previewTerrain;
                }
                C3dHeightField::CMemHolder held(false, drawn);
                if (!held.IsHeld())
                    return kErrOutOfMemory;
                Redraw3DPreview(drawn, true);
                editPending = false;
            }
        }
    } else if (autoUpdate && !fullPreviewActive) {
        RefreshPreview(true, false, false);
    }
    // The rendered preview goes on by one step.
    if (fullPreviewActive)
        AdvanceFullPreview();
    return kNoErr;
}

// ---- Settings ------------------------------------------------------------------------------

int32_t CTerrainEditor::ResetSettings()
{
    newTerrainMode = FourCC("cm00");
    newTerrainFlags[0] = newTerrainFlags[1] = newTerrainFlags[2] = 1;
    newTerrainTest = 0;
    delete filterResultPicture;
    filterResultPicture = nullptr;
    return kNoErr;
}

void CTerrainEditor::StoreSettings(uint8_t (&block)[kSettingsSize]) const
{
    std::memset(block, 0, sizeof block);
    PutSettingU32(block + 0, kTerrainSettingsVersion);
    PutSettingU32(block + 4, fullPreviewActive ? 1u : 0u);
    PutSettingU32(block + 8, uint32_t(previewMode2D));
    PutSettingU32(block + 12, uint32_t(previewSizeChoice3D));
    PutSettingFloat(block + 16, brush.size);
    PutSettingFloat(block + 20, float(brush.hardness));
    PutSettingFloat(block + 24, float(brush.flow));
    PutSettingFloat(block + 28, float(brush.levelFraction));
    block[32] = currentTab;
    block[33] = uint8_t((autoUpdate ? 1 : 0) | (linkViews ? 2 : 0) | (backPanelShown ? 4 : 0) |
                        (plainBackground ? 8 : 0));
    PutSettingU32(block + 36, precisionCode);
}

bool CTerrainEditor::RestoreSettings(const uint8_t* block, uint32_t size)
{
    if (!block || size < kSettingsSize || GetSettingU32(block) != kTerrainSettingsVersion)
        return false;
    fullPreviewActive = GetSettingU32(block + 4) != 0;
    previewMode2D = int32_t(GetSettingU32(block + 8));
    previewSizeChoice3D = int32_t(GetSettingU32(block + 12));
    // The kept floats come from a file anyone can edit: a value that is not a number keeps the
    // brush's own, and every value is held to its control's range before it sizes a mask or
    // becomes the level.
    const auto kept = [&](uint32_t at, double current, double low, double high) {
        const double v = GetSettingFloat(block + at);
        return std::isfinite(v) ? std::clamp(v, low, high) : current;
    };
    brush.size = float(kept(16, brush.size, 0.01, 1.0));
    brush.hardness = kept(20, brush.hardness, 0.0, 10.0);
    brush.flow = kept(24, brush.flow, 0.0, 1.0);
    brush.levelFraction = kept(28, brush.levelFraction, 0.0, 1.0);
    brush.level = int32_t((1.0 - brush.levelFraction) * 65535.0);
    currentTab = block[32];
    autoUpdate = (block[33] & 1) != 0;
    linkViews = (block[33] & 2) != 0;
    backPanelShown = (block[33] & 4) != 0;
    plainBackground = (block[33] & 8) != 0;
    precisionCode = GetSettingU32(block + 36);
    precisionBits = precisionCode == FourCC("8bit") ? 8 : 16;
    brush.RefreshIndicator(false);
    return true;
}
