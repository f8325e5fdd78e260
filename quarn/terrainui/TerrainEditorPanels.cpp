// The terrain editor's filtering panel (the tone curve drawn, smoothed, previewed and applied)
// and pictures panel (two sources blended into a destination and into the terrain).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/terrain/GridFilters.h"
#include "quarn/terrain/GridResample.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrain/NewTerrain.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/terrainui/TerrainLUT.h"
#include "quarn/terrain/TerrainExport.h"
#include "quarn/terrainui/TerrainPictureImport.h"
#include "quarn/terrainui/TerrainPictureBlend.h"

namespace {

// Runs two panels of the terrain editor by the names of their controls. The filtering panel edits
// one tone curve, lookUp, tries it on a reduced copy of the terrain and writes it into the working
// terrain when applied. The pictures panel renders its two sources into pictures and composes
// those into a third with the current blend mode and factor; applying blends the sources
// themselves into the working terrain. Both panels use scratchTerrain for trials. The edits made
// here take an undo snapshot before touching the working terrain and record a key afterwards.
constexpr int32_t kPanelsFilterOptionsMenu = 401;
constexpr int32_t kPanelsBlendModeMenu = 404;
constexpr int32_t kPanelsPreviewSide = 128;
constexpr const char* kPanelsFiltering = "Pnel Elevation|elevation container|filtering panel|";
constexpr const char* kPanelsPictures = "Pnel Elevation|elevation container|pictures panel|";
constexpr const char* const kPanelsPictureNames[3] = {"image src0", "image src1", "image dest"};

// Joins the panel prefix and the control's name into one path, such as "Pnel Elevation|elevation
// container|pictures panel|image src0", and looks it up from the root. A missing root, a failed
// lookup and an element of another class all give null, so callers need a single test.
CImElement* PanelsImageElement(CHoElement* root, const char* panel, const char* name)
{
    if (!root)
        return nullptr;
    char path[160];
    std::snprintf(path, sizeof path, "%s%s", panel, name);
    CElement* found = nullptr;
    return root->FindByPathName(path, found) == kNoErr ? dynamic_cast<CImElement*>(found) : nullptr;
}

// The element's own picture at its size, made and handed to the element the first time (the
// element then owns it); null when it cannot be made.
CImage* PanelsOwnPicture(CImElement* element, CImage*& slot)
{
    CAppl* appl = CAppl::Appl();
    if (!element || !appl)
        return nullptr;
    // The slot counts only while the element still shows that picture. If the element holds
    // another image, a new picture is made and the slot is overwritten without a delete, because
    // the element is the owner.
    if (slot && element->Image() == slot)
        return slot;
    const CiRect area = element->LocalLocation();
    CImParms parms;
    // A failed allocation gives null here, and an object that was made can still report itself
    // invalid. Both cases meet at the delete below, which accepts null.
    auto* picture = new (std::nothrow)
        CImage(CImCreation(appl->SpoolEnv(), uint32_t(area.Width()), uint32_t(area.Height())), parms);
    if (!picture || !picture->IsValid()) {
        delete picture;
        return nullptr;
    }
    element->SetImAutoDestroy(true);
    element->SetImage(picture, false, true, false, false, true);
    return slot = picture;
}

} // namespace

// Branches that run to the end of the chain share the curve redraw and NoteEdit there. Error
// returns skip both, and so does the options menu, because FilterOptionsMenu does that work
// itself.
int32_t CTerrainEditor::HandleFilteringPanel(const char* name)
{
    CImElement* graph = PanelsImageElement(HoElement(), kPanelsFiltering, "filter src image");
    if (std::strcmp(name, "filter src image") == 0 && graph) {
        const CiRect area = graph->Translate(graph->LocalLocation(), nullptr);
        // Pointer positions arrive in desktop coordinates, while the curve needs them relative to
        // the graph's corner: a point 12 to the right of it and 7 below becomes (12, 7).
        auto local = [&](const C2iVector& desktop) {
            const C2iVector p = FulcrumDesktopToLocal(desktop);
            return C2iVector(p.x - area.left, p.y - area.top);
        };
        C2iVector last = local(PointerLocation());
        C2iVector at;
        int32_t first = 0, end = 0;
        // A stroke from the point to itself enters the press into the curve, so a click without
        // movement edits it too.
        DrawCurveStroke(lookUp.points, last, last, area.Width(), area.Height(), first, end);
        // Drawing comes before the wait for the pointer, so the press shows at once. Each later
        // pass joins the last position to the new one, which keeps the curve continuous when the
        // pointer jumps.
        do {
            RedrawCurveGraph();
            RedrawFilterDest();
            RefreshPreview(true, linkViews, false);
            if (!TrackPointer(at))
                break;
            const C2iVector next = local(at);
            DrawCurveStroke(lookUp.points, last, next, area.Width(), area.Height(), first, end);
            last = next;
        } while (true);
    } else if (std::strcmp(name, "filter dest image") == 0) {
        if (!scratchTerrain || !workingTerrain)
            return kErrOutOfMemory;
        // The trial runs on 128 by 128 cells whatever the working terrain's side is, and it
        // changes only scratchTerrain.
        if (scratchTerrain->GridSide() != kPanelsPreviewSide)
            if (const int32_t err = scratchTerrain->SetGridSide(kPanelsPreviewSide))
                return err;
        if (!ResampleTerrainInto(workingTerrain, scratchTerrain, nullptr))
            return kErrOutOfMemory;
        {
            // The inner scope lets the hold go before Redraw3DPreview, which takes its own hold on
            // the terrain.
            C3dHeightField::CMemHolder held(true, scratchTerrain);
            if (!held.IsHeld())
                return kErrOutOfMemory;
            lookUp.Apply(scratchTerrain->Grid(), kPanelsPreviewSide, BandLow(), BandHigh());
        }
        Redraw3DPreview(scratchTerrain, linkViews);
    } else if (std::strcmp(name, "filter reset") == 0) {
        lookUp.Reset();
    } else if (std::strcmp(name, "filter smooth") == 0) {
        C2iVector at;
        // Smooths at least once per press and again on each pass while TrackPointer returns true,
        // so holding the button flattens the curve further.
        do {
            lookUp.Smooth();
            RedrawCurveGraph();
            RedrawFilterDest();
        } while (TrackPointer(at));
    } else if (std::strcmp(name, "filter apply") == 0) {
        if (!workingTerrain || !scratchTerrain)
            return kErrOutOfMemory;
        if (const int32_t err = SnapshotForUndo())
            return err;
        const int32_t n = workingTerrain->GridSide();
        if (!cropShown) {
            C3dHeightField::CMemHolder held(true, workingTerrain);
            if (!held.IsHeld())
                return kErrOutOfMemory;
            lookUp.Apply(workingTerrain->Grid(), n, BandLow(), BandHigh());
        } else {
            // With a crop shown, the curve runs over a full copy, so the old elevations are still
            // in workingTerrain when FeatherIntoFrame brings the two together. Its result lies in
            // scratchTerrain, hence the copy back of n times n cells.
            if (const int32_t err = CopyTerrain(scratchTerrain, workingTerrain, 0))
                return err;
            C3dHeightField::CMemHolder scratch(true, scratchTerrain);
            C3dHeightField::CMemHolder working(true, workingTerrain);
            if (!scratch.IsHeld() || !working.IsHeld())
                return kErrOutOfMemory;
            lookUp.Apply(scratchTerrain->Grid(), n, BandLow(), BandHigh());
            FeatherIntoFrame(scratchTerrain->Grid(), *this, workingTerrain->Grid(), n, CropCellFrame(n));
            std::copy(scratchTerrain->Grid(), scratchTerrain->Grid() + size_t(n) * size_t(n), workingTerrain->Grid());
        }
        if (Rebuild2DPreview(workingTerrain) != kNoErr)
            return kErrOutOfMemory;
        if (UpdateFilterImages(false) != kNoErr)
            return kErrGeneric;
        RedrawCurveGraph();
        RefreshPreview(true, linkViews, false);
        undoAvailable = true;
        if (const int32_t err = RecordKey(8))
            return err;
    } else if (std::strcmp(name, "filter options") == 0) {
        return FilterOptionsMenu();
    } else if (std::strlen(name) == 8 && name[7] >= '0' && name[7] <= '8') {
        // A preset: the curve its picture holds, smoothed twice.
        CImElement* preset = PanelsImageElement(HoElement(), kPanelsFiltering, name);
        // A preset without a picture, or one that yields no curve, skips the smoothing; the
        // previews are refreshed either way.
        if (preset && CurveFromPicture(preset->Image(), lookUp.points)) {
            lookUp.Smooth();
            lookUp.Smooth();
        }
        RefreshPreview(true, linkViews, false);
    }
    RedrawCurveGraph();
    NoteEdit();
    return kNoErr;
}

// Writes the curve into the working terrain in the way the chosen menu item names. Leaving the
// menu without a choice returns before the snapshot, so the undo state is kept.
int32_t CTerrainEditor::FilterOptionsMenu()
{
    CMenu* menu = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), kPanelsFilterOptionsMenu, menu, HWND(0)))
        return err;
    std::unique_ptr<CMenu> owned(menu);
    const int32_t code = TrackEditorMenu(*menu);
    if (code == 0)
        return kStatusHandled;
    if (!workingTerrain || !undoTerrain)
        return kErrOutOfMemory;
    if (workingTerrain->GridSide() <= 0)
        return kErrNotFound;
    if (const int32_t err = SnapshotForUndo())
        return err;
    static constexpr int32_t kTypes[4] = {kToneRowsFloor, kToneColumnsFloor, kToneRowsAdd, kToneColumnsAdd};
    // Items count from 1: item 3 takes kTypes[2], which is kToneRowsAdd. An index outside 1 to 4
    // takes kToneRowsFloor, so the table is not read past its ends.
    const int32_t item = int32_t(menu->Index(code));
    const int32_t type = item >= 1 && item <= 4 ? kTypes[item - 1] : kToneRowsFloor;
    {
        C3dHeightField::CMemHolder held(true, workingTerrain);
        if (!held.IsHeld())
            return kErrOutOfMemory;
        // The range given is the whole 0 to 65535, whereas "filter apply" passes BandLow() and
        // BandHigh().
        ToneGrid(workingTerrain->Grid(), workingTerrain->GridSide(), lookUp.points, type, 0, 65535);
    }
    if (Rebuild2DPreview(workingTerrain) != kNoErr)
        return kErrOutOfMemory;
    RedrawCurveGraph();
    NoteEdit();
    const int32_t err = RecordKey(8);
    return err != kNoErr ? err : kStatusHandled;
}

// Takes 0 or 1 for one source and 2 for both. The destination is composed last because it is built
// from the source pictures drawn in the loop.
int32_t CTerrainEditor::RefreshSourcePictures(int32_t which)
{
    for (int32_t k = 0; k < 2; ++k) {
        if (which != 2 && which != k)
            continue;
        CImElement* element = PanelsImageElement(HoElement(), kPanelsPictures, kPanelsPictureNames[k]);
        if (!element)
            continue;
        if (!PanelsOwnPicture(element, panelPictures[k]))
            return kErrOutOfMemory;
        // A source whose picture or terrain is gone falls back to another kind.
        SPictureSource& source = pictureSources[k];
        // The order of the two checks matters, since the first may choose a kind the second has to
        // replace: source 0 without its picture becomes the scene terrain, and without a scene
        // terrain it then becomes black. Source 1 falls back to white in either check.
        if (source.kind == kSourcePictureFile && !source.picture)
            source.kind = k == 0 ? kSourceSceneTerrain : kSourceWhite;
        if ((source.kind == kSourceCurrentTerrain && !source.terrain) ||
            (source.kind == kSourceSceneTerrain && !sceneTerrain))
            source.kind = k == 0 ? kSourceBlack : kSourceWhite;
        // Each source is drawn as the terrain it would give.
        C3dHeightField* made = nullptr;
        if (NewTerrainOfSide(made, kPanelsPreviewSide) != kNoErr || !made)
            return kErrOutOfMemory;
        std::unique_ptr<C3dHeightField> shown(made);
        if (const int32_t err = FillFromPictureSource(k, shown.get()))
            return err;
        if (C3dHeightField::RenderToGreyImage(panelPictures[k], shown.get()) != kNoErr ||
            !panelPictures[k]->SetIVsA(0xFF))
            return kErrOutOfMemory;
        element->ImChanged(false, false, true);
    }
    return ComposeDestination();
}

// Composes from the pictures already drawn, without rendering the sources again, which keeps it
// cheap enough to run on each step of the blend drag. A missing element or source picture means
// there is nothing to compose and is no error.
int32_t CTerrainEditor::ComposeDestination()
{
    CImElement* element = PanelsImageElement(HoElement(), kPanelsPictures, kPanelsPictureNames[2]);
    if (!element || !panelPictures[0] || !panelPictures[1])
        return kNoErr;
    if (!PanelsOwnPicture(element, panelPictures[2]))
        return kErrGeneric;
    if (!ComposePictures(panelPictures[2], panelPictures[1], blendMode, panelPictures[0], blendFactor))
        return kErrGeneric;
    element->ImChanged(false, false, true);
    return kNoErr;
}

// The table is built on the first call. Its lambdas capture nothing, because only such lambdas
// convert to the plain function pointers it stores; the editor reaches them as an argument
// instead. A name that is not in the table does nothing and returns kNoErr.
int32_t CTerrainEditor::HandlePicturesPanel(const char* name)
{
    // The panel's controls, each bound once to what it does: 0 or an error.
    using TControl = int32_t (*)(CTerrainEditor& editor);
    static const TUINameTable<TControl> kControls{
        {"image src0", [](CTerrainEditor& e) { return e.SetPictureSource(kSourceCurrentTerrain, 0); }},
        {"image src1", [](CTerrainEditor& e) { return e.SetPictureSource(kSourceCurrentTerrain, 1); }},
        {"pictures options", [](CTerrainEditor& e) { return e.PicturesBlendMenu_(); }},
        {"pictures copy src0", [](CTerrainEditor& e) { return e.CopySourcePicture_(0); }},
        {"pictures copy src1", [](CTerrainEditor& e) { return e.CopySourcePicture_(1); }},
        {"pictures paste src0", [](CTerrainEditor& e) { return PasteSourcePicture(e, 0); }},
        {"pictures paste src1", [](CTerrainEditor& e) { return PasteSourcePicture(e, 1); }},
        {"pictures blend",
         [](CTerrainEditor& e) {
             C2iVector last = e.PointerLocation();
             C2iVector at;
             while (e.TrackPointer(at)) {
                 // Vertical movement alone changes nothing. The factor moves by the distance since
                 // the last step, not since the press.
                 if (at.x == last.x)
                     continue;
                 e.blendFactor = StepBlendFactor(e.blendFactor, at.x - last.x);
                 last = at;
                 e.ComposeDestination();
             }
             return int32_t(kNoErr);
         }},
        {"image dest",
         [](CTerrainEditor& e) {
             // A lambda with a deduced return type needs one type in all its returns, hence the
             // casts to int32_t beside the returns of err.
             if (!e.scratchTerrain)
                 return int32_t(kErrOutOfMemory);
             if (e.scratchTerrain->GridSide() != kPanelsPreviewSide)
                 if (const int32_t err = e.scratchTerrain->SetGridSide(kPanelsPreviewSide); err != kNoErr)
                     return err;
             if (const int32_t err = BlendSourcesIntoTerrain(e.scratchTerrain, e); err != kNoErr)
                 return err;
             e.Redraw3DPreview(e.scratchTerrain, e.linkViews);
             return int32_t(kNoErr);
         }},
        {"pictures apply",
         [](CTerrainEditor& e) {
             CPointerBusy busy;
             // The snapshot must come first: the blend overwrites the elevations that undo has to
             // bring back.
             if (const int32_t err = e.SnapshotForUndo(); err != kNoErr)
                 return err;
             if (const int32_t err = BlendSourcesIntoTerrain(e.workingTerrain, e); err != kNoErr)
                 return err;
             if (e.Rebuild2DPreview(e.workingTerrain) != kNoErr)
                 return int32_t(kErrOutOfMemory);
             e.RefreshPreview(true, e.linkViews, false);
             e.NoteEdit();
             return e.RecordKey(8);
         }},
    };
    if (const TControl* control = kControls.Find(name))
        return (*control)(*this);
    return kNoErr;
}

int32_t CTerrainEditor::PicturesBlendMenu_()
{
    CMenu* menu = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), kPanelsBlendModeMenu, menu, HWND(0)); err != kNoErr)
        return err;
    std::unique_ptr<CMenu> owned(menu);
    // The blend modes are the menu's item numbers 1 to 5, so the current mode can be ticked
    // directly and the chosen index stored as it is.
    if (blendMode >= 1 && blendMode <= 5)
        menu->CheckItem(uint32_t(blendMode), true, nullptr, true);
    // No choice, or an item outside 1 to 5, keeps the old mode; the destination is composed again
    // regardless.
    if (const int32_t code = TrackEditorMenu(*menu))
        if (const uint32_t item = menu->Index(code); item >= 1 && item <= 5)
            blendMode = int32_t(item);
    return ComposeDestination();
}

int32_t CTerrainEditor::CopySourcePicture_(int32_t source)
{
    CPointerBusy busy;
    return CopyImageToClipboard(panelPictures[source]) ? kNoErr : kErrOutOfMemory;
}
