// The options dialog's polygon budget (slider, counts, triangulation mode), its texture map
// boxes and size texts, and its colour swatches.
#include "plugins/terrainsaver/ExportTerrainDlg.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Gradient.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/Cursor.h"
#include "platform/Gdi.h"
#include "platform/WinShim.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "plugins/terrainsaver/TerrainExport.h"
#include "plugins/terrainsaver/mesh/DynaRes.h"
#include "plugins/terrainsaver/render/Context3d.h"
#include "plugins/terrainsaver/render/HeldPixels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The slider procedures and ApplyColour return this nonzero code on success, so a caller must not
// take every nonzero result for an error.
constexpr int32_t kControlsHandled = 26;
constexpr float kControlsDisabledOpacity = 0.3f;
constexpr int32_t kControlsNoImageList = 6;

// Packs four characters into a menu code, the first in the top byte: "grid" becomes 0x67726964.
// The string needs at least four characters, and the shifts are done unsigned so a high first byte
// cannot overflow.
constexpr int32_t ControlsCode_(const char* c)
{
    return int32_t(uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
                   uint32_t(uint8_t(c[3])));
}

constexpr int32_t kRenderOptionsMenu = 400, kSizeOptionsMenu = 401, kPolyOptionsMenu = 402;

// The menu of that resource at the pointer: the chosen item's code, 0 when dismissed.
int32_t ControlsTrackMenu_(CMenu& menu, HWND window)
{
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    if (!HostPresent() || !menu.TrackPopup(HostPointerLoc(), window, &chosen, &item, &inSub, true))
        return 0;
    return int32_t(chosen);
}

// Centre is valid on both axes, left and right only horizontally, top and bottom only vertically.
// PlaceText leaves an axis at 0 for a code that does not belong to it.
enum : int32_t { kPlaceCentre = 1, kPlaceLeft = 2, kPlaceRight = 3, kPlaceTop = 4, kPlaceBottom = 5 };

} // namespace

// ---- Texts -----------------------------------------------------------------------------------

void CExportTerrain::PlaceText(CTxElement* element, int32_t horizontal, int32_t vertical)
{
    if (!element)
        return;
    // The origin goes back to zero before measuring. Otherwise the offset of the previous
    // placement would be part of the extent and the text would drift with each call.
    element->SetTxLogicalOrigin(C2Vector(0, 0), false, false, false);
    CiRect covered;
    if (element->TxCoverage(covered, false, false, CElEffects::kClipNone) != 0 || covered.Empty())
        return;
    const CiRect box = element->Location();
    const int32_t W = box.Width(), H = box.Height(), w = covered.Width(), h = covered.Height();
    // Where the text's extent should start (local), less where it starts at origin (0, 0).
    const int32_t atX = covered.left, atY = covered.top;
    // With a box 100 wide and text 40 wide that starts at 3, centring gives 30 - 3 = 27, and right
    // alignment gives 100 - 40 - 5 - 3 = 52.
    float x = 0, y = 0;
    if (horizontal == kPlaceCentre)
        x = float((W - w) / 2 - atX);
    else if (horizontal == kPlaceLeft)
        x = float(5 - atX);
    else if (horizontal == kPlaceRight)
        x = float(W - w - 5 - atX);
    if (vertical == kPlaceCentre)
        y = float((H - h) / 2 - atY);
    else if (vertical == kPlaceTop)
        y = float(-atY);
    else if (vertical == kPlaceBottom)
        y = float(H - h - atY);
    element->SetTxLogicalOrigin(C2Vector(x, y), false, false, false);
}

// The string is set before it is placed, because the placement depends on the extent of the new
// text. A null element is ignored, so callers can pass optional elements unchecked.
void CExportTerrain::SetPlacedText(CTxElement* element, const char* text, int32_t horizontal, int32_t vertical)
{
    if (!element)
        return;
    element->SetTxLocalString(text, 256, true, false, false, false, element->TxStringEncoding());
    PlaceText(element, horizontal, vertical);
    element->Invalidated(true);
}

// Reads the dialog's own gridMode and not the mesh's, so whoever changes the mode must set that
// field before calling.
void CExportTerrain::UpdateModeText()
{
    if (!modeText)
        return;
    // At the left margin of 5; vertically where the style's justification puts its line.
    SetPlacedText(modeText, modeNames[gridMode ? 0 : 1], kPlaceLeft, kPlaceCentre);
}

void CExportTerrain::ShowPolygonCount()
{
    char text[320];
    // A symmetric terrain counts double: 500 faces in the mesh are shown as 1000. UpdateLimitText
    // applies the same factor, which keeps the three numbers comparable.
    const long count = long(mesh.FaceCount()) * (symmetric ? 2 : 1);
    // polygonFormat holds exactly one integer conversion (checked when it was read).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, polygonFormat, count);
#pragma GCC diagnostic pop
    SetPlacedText(polyCountText, text, kPlaceRight, kPlaceCentre);
}

// Writes one of the two limits per call, so code that changes both calls it twice. In grid mode
// both texts are made transparent and keep their old numbers; they are written again after the
// switch back.
void CExportTerrain::UpdateLimitText(bool maximum)
{
    if (!minPolyText || !maxPolyText)
        return;
    if (mesh.gridMode) {
        minPolyText->SetTxOpacity(0, true);
        maxPolyText->SetTxOpacity(0, true);
        return;
    }
    minPolyText->SetTxOpacity(1, true);
    maxPolyText->SetTxOpacity(1, true);
    char text[32];
    const long factor = symmetric ? 2 : 1;
    if (maximum) {
        std::snprintf(text, sizeof text, "%ld", long(mesh.MaxFaceCount()) * factor);
        SetPlacedText(maxPolyText, text, kPlaceLeft, kPlaceCentre);
    } else {
        std::snprintf(text, sizeof text, "%ld", long(mesh.BaseFaceCount()) * factor);
        SetPlacedText(minPolyText, text, kPlaceRight, kPlaceCentre);
    }
}

// ---- Resolution and slider -------------------------------------------------------------------

int32_t CExportTerrain::ApplyResolution(int32_t n, bool render)
{
    mesh.SetResolution(n);
    return render ? RenderNewResolution_() : 0;
}

// Like ApplyResolution, but takes a share of the range instead of a level. Without render the mesh
// changes while the preview and the count stay as they were.
int32_t CExportTerrain::ApplyResolutionFraction(float f, bool render)
{
    mesh.SetResolutionFraction(f, false);
    return render ? RenderNewResolution_() : 0;
}

// Renders the mesh at its new resolution. The adaptive mode hands a render error straight back,
// while the grid mode retries at the coarsest grid and still returns the first error, which tells
// the slider code to move the ball again.
int32_t CExportTerrain::RenderNewResolution_()
{
    UpdateCamera();
    if (!mesh.gridMode) {
        ShowPolygonCount();
        return RenderPreview();
    }
    // The count is written after a successful render, because on failure the same text element
    // carries the memory message.
    const int32_t error = RenderPreview();
    if (!error) {
        ShowPolygonCount();
        return 0;
    }
    // Out of memory: the coarsest grid, and the count text says why.
    mesh.ClearOutput();
    ReleaseCaches();
    mesh.SetResolutionFraction(0, false);
    RenderPreview();
    SetPlacedText(polyCountText, outOfMemoryText, kPlaceRight, kPlaceCentre);
    return error;
}

// The number of positions for the ball's left edge: a groove of 200 and a ball of 12 give 188. It
// is 0 when an element is missing or the ball fills the groove, so callers check before dividing
// by it.
int32_t CExportTerrain::SliderTravel() const
{
    if (!sliderGroove || !sliderBall)
        return 0;
    return std::max(0, sliderGroove->Location().Width() - sliderBall->Location().Width());
}

namespace {

// Moves the ball horizontally and keeps its top edge; x is the new left edge.
void ControlsMoveBall_(CElement* ball, int32_t x)
{
    const CiRect r = ball->Location();
    ball->SetLocation(C2iVector(x, r.top), true);
}

} // namespace

// The ball is placed at a whole pixel but the mesh gets the exact fraction, so setting a fraction
// loses nothing to the slider's width. Without apply just the ball moves, for callers whose mesh
// is already at the wanted level.
int32_t CExportTerrain::SetSliderFraction(float f, bool apply)
{
    const int32_t travel = SliderTravel();
    f = std::clamp(f, 0.0f, 1.0f);
    if (sliderBall)
        ControlsMoveBall_(sliderBall, std::clamp(int32_t(float(travel) * f), 0, travel));
    if (!apply)
        return 0;
    const int32_t error = ApplyResolutionFraction(f, true);
    // After an error the mesh may stand at another resolution than requested, such as the coarsest
    // grid, so the ball is placed again from the mesh.
    if (error && sliderBall)
        ControlsMoveBall_(sliderBall, std::clamp(int32_t(mesh.ResolutionFraction() * float(travel)), 0, travel));
    return error;
}

// Puts the centre of the ball under x, given in groove coordinates. With a ball of 12 and a travel
// of 188, x = 100 gives the left edge 94 and the fraction 0.5.
int32_t CExportTerrain::SetSliderPosition(int32_t x, bool apply)
{
    const int32_t travel = SliderTravel();
    const int32_t left = std::clamp(x - (sliderBall ? sliderBall->Location().Width() / 2 : 0), 0, travel);
    if (sliderBall)
        ControlsMoveBall_(sliderBall, left);
    // Without travel there is no fraction to compute, and the division below would be by zero.
    if (!apply || travel == 0)
        return 0;
    const int32_t error = ApplyResolutionFraction(float(left) / float(travel), true);
    if (error && sliderBall)
        ControlsMoveBall_(sliderBall, std::clamp(int32_t(mesh.ResolutionFraction() * float(travel)), 0, travel));
    return error;
}

int32_t CExportTerrain::SetTriangulationMode(bool grid)
{
    // Read before the mesh is reset, so that the adaptive mode can start at the slider position
    // the user had.
    const float f = mesh.ResolutionFraction();
    UpdateModeText();
    if (const int error = mesh.ResetToGrid())
        return error;
    if (const int error = mesh.ClearOutput())
        return error;
    ReleaseCaches();
    if (!grid) {
        // If the adaptive mesh cannot be set up, the dialog goes back to the coarsest grid and
        // refreshes the limits and the mode name to match. The error is still returned.
        if (const int error = mesh.SwitchToAdaptive(5, 5)) {
            gridMode = 1;
            mesh.gridMode = true;
            SetSliderFraction(0, true);
            UpdateLimitText(false);
            UpdateLimitText(true);
            UpdateModeText();
            return error;
        }
        if (const int32_t error = SetSliderFraction(f, true))
            return error;
    } else {
        mesh.gridMode = true;
        mesh.dirty = true;
        mesh.outputValid = false;
        // The grid starts at a fraction of 64 / width, or 32 / width when symmetric: about 0.25
        // for a width of 257. A width below that number gives more than 1, which SetSliderFraction
        // clamps.
        if (const int32_t error = SetSliderFraction(float(symmetric ? 32 : 64) / float(std::max(mesh.width, 1)), true))
            return error;
    }
    UpdateLimitText(false);
    UpdateLimitText(true);
    // The dialog's flag is taken from the mesh at the end, so both agree whichever branch ran.
    gridMode = mesh.gridMode ? 1 : 0;
    HostFlushEvents();
    return 0;
}

// With a history the level comes from there, otherwise from the points per row. The Shift drag in
// SliderBallProc honours this limit while a history exists; without one it uses its fixed range.
void CExportTerrain::SetMinimumToCurrent()
{
    mesh.minLevel = mesh.history ? mesh.history->GetLevel() : mesh.pointsPerRow;
}

void CExportTerrain::SetMaximumToCurrent()
{
    mesh.maxLevel = mesh.history ? mesh.history->GetLevel() : mesh.pointsPerRow;
}

// Lifts the limit to the finest level available: the end of the history, or one less than the
// width for a grid.
void CExportTerrain::ResetMaximum()
{
    mesh.maxLevel = mesh.history ? mesh.history->GetMaxLevel() : mesh.width - 1;
}

int32_t CExportTerrain::AddPolygons(int32_t steps)
{
    mesh.Extend(steps);
    HostFlushEvents();
    return 0;
}

int32_t CExportTerrain::SliderGrooveProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    hit = element;
    CExportTerrain* dialog = Current();
    if (!dialog)
        return 0;
    // The press in desktop coordinates, as the pointer tracking reports positions.
    const C2iVector local = element->FulcrumDesktopToLocal(HostPresent() ? HostPointerLoc() : point);
    // A press in the groove makes the ball jump to the pointer; no drag is tracked from here.
    const int32_t error = dialog->SetSliderPosition(local.x, true);
    return error ? error : kControlsHandled;
}

int32_t CExportTerrain::SliderBallProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    CExportTerrain* dialog = Current();
    if (!dialog || !HostPresent() || !dialog->sliderGroove)
        return 0;
    const int32_t travel = dialog->SliderTravel();
    // The drag is relative: the pointer stays hidden at the press position, put back there after
    // every move, and reappears at the ball's centre on release.
    const C2iVector press = HostPointerLoc();
    // Measured in groove coordinates, the same units as the ball's left edge, so differences can
    // be added to it directly.
    const int32_t startX = dialog->sliderGroove->FulcrumDesktopToLocal(press).x;
    CPointerHider hidden;
    C2iVector at = press;
    while (HostTrackMouseDown(at)) {
        const int32_t dx = dialog->sliderGroove->FulcrumDesktopToLocal(at).x - startX;
        // Putting the pointer back can itself be reported as a position. It gives a difference of
        // 0 and must not cause another render.
        if (dx == 0)
            continue;
        // Because the pointer returns to the press position, dx is the distance since the previous
        // move. Two moves of 3 and 4 shift the ball by 7 in all.
        CCursor::SetPosition(press.x, press.y);
        int32_t error = 0;
        // With Shift held each move steps one level, however far the pointer went, which is finer
        // than a pixel of the slider can be.
        if (HostKeyHeld(EHostKey::kShift)) {
            CTerrainMesh& m = dialog->mesh;
            const int32_t current = m.history ? m.history->GetLevel() : m.pointsPerRow;
            // With a history the range is the overlap of the chosen limits and what the history
            // offers. A grid runs from 2 to one less than the width.
            const int32_t lo = m.history ? std::max(m.minLevel, m.history->GetMinLevel()) : 2;
            const int32_t hi = m.history ? std::min(m.maxLevel, m.history->GetMaxLevel()) : m.width - 1;
            error = dialog->ApplyResolution(std::clamp(dx < 1 ? current - 1 : current + 1, lo, hi), true);
            // The mesh already has its level, so the ball just follows. Applying the fraction
            // would set the resolution a second time and could round to another level.
            if (!error)
                dialog->SetSliderFraction(m.ResolutionFraction(), false);
        } else {
            const int32_t left = std::clamp(dialog->sliderBall->Location().left + dx, 0, travel);
            error = dialog->SetSliderFraction(travel ? float(left) / float(travel) : 0.0f, true);
        }
        if (error)
            return error;
    }
    const CiRect ball = dialog->sliderBall->LocalToFulcrumDesktop(dialog->sliderBall->LocalLocation());
    CCursor::SetPosition((ball.left + ball.right) / 2, (ball.top + ball.bottom) / 2);
    return kControlsHandled;
}

// ---- Texture maps ----------------------------------------------------------------------------

bool CExportTerrain::MapBoxChecked(int32_t i) const
{
    // An index out of range, a missing box or one without an image list counts as not ticked.
    // Index 0 of the list is the ticked picture.
    const CImElement* box = i >= 0 && i < kMapBoxes ? mapBoxes[i] : nullptr;
    return box && box->IxImage() && box->IxImage()->Index() == 0;
}

// A disabled box ignores the change and reports success, so toggling code needs no check of its
// own.
int32_t CExportTerrain::SetMapBoxChecked(int32_t i, bool checked, bool refresh)
{
    if (i < 0 || i >= kMapBoxes || !mapBoxes[i] || mapDisabled[i])
        return 0;
    if (!mapBoxes[i]->IxImage())
        return kControlsNoImageList;
    // The list's index tells the box's state; the image shows it.
    const uint32_t index = checked ? 0u : 1u;
    // The index is set before the picture; if it fails, the picture is left alone and still
    // matches the stored state.
    if (const int32_t error = mapBoxes[i]->IxImage()->SetIndex(index))
        return error;
    return mapBoxes[i]->SetImage(index, false, false, false, refresh);
}

void CExportTerrain::SetMapEnabled(int32_t i, bool enabled)
{
    if (i < 0 || i >= kMapBoxes || !mapBoxes[i] || !mapTexts[i])
        return;
    mapTexts[i]->SetTxOpacity(enabled ? 1.0f : kControlsDisabledOpacity, true);
    // The disabled flag is lifted for a moment, because SetMapBoxChecked would refuse to change a
    // disabled box. An enabled map also becomes ticked and a disabled one loses its tick.
    mapDisabled[i] = 0;
    SetMapBoxChecked(i, enabled, true);
    mapDisabled[i] = enabled ? 0 : 1;
}

// Takes the ticks from the export record's valid flags and forgets the format chosen earlier, in
// the records as well as in the texts.
int32_t CExportTerrain::ResetMapOptions()
{
    if (!exportRecord)
        return 0;
    for (int32_t i = 0; i < PluginExportRecord::kMapKinds; ++i) {
        PluginImageRecord& map = exportRecord->maps[i];
        SetMapEnabled(i, map.valid != 0);
        map.extension[0] = 0;
        map.formatOption = 0;
    }
    exportRecord->extraMap.extension[0] = 0;
    exportRecord->extraMap.formatOption = 0;
    // Runs after the loop, so this box ends up disabled and unticked regardless of the record.
    SetMapEnabled(10, false);
    char text[32];
    std::snprintf(text, sizeof text, "%ld", long(mapWidth));
    SetPlacedText(resXText, text, kPlaceLeft, kPlaceCentre);
    std::snprintf(text, sizeof text, "%ld", long(mapHeight));
    SetPlacedText(resYText, text, kPlaceLeft, kPlaceCentre);
    SetPlacedText(formatText, TerrainSaverString(8), kPlaceCentre, kPlaceCentre);
    SetPlacedText(formatExtText, " ", kPlaceCentre, kPlaceCentre);
    return 0;
}

// With updateRecords the size is copied to the maps and anyMapWanted is worked out from their
// valid flags. Without it the records keep their old size and anyMapWanted is simply set. The
// extra map gets the size but does not count as wanted.
void CExportTerrain::ApplyMapSize(bool updateRecords, bool updateTexts)
{
    if (updateRecords && exportRecord) {
        anyMapWanted = 0;
        for (PluginImageRecord& map : exportRecord->maps) {
            map.width = mapWidth;
            map.height = mapHeight;
            anyMapWanted |= map.valid ? 1 : 0;
        }
        exportRecord->extraMap.width = mapWidth;
        exportRecord->extraMap.height = mapHeight;
    } else if (!updateRecords) {
        anyMapWanted = 1;
    }
    if (updateTexts) {
        char text[32];
        std::snprintf(text, sizeof text, "%ld", long(mapWidth));
        SetPlacedText(resXText, text, kPlaceLeft, kPlaceCentre);
        std::snprintf(text, sizeof text, "%ld", long(mapHeight));
        SetPlacedText(resYText, text, kPlaceLeft, kPlaceCentre);
    }
}

// A press toggles the box, and dragging on with the button down toggles each further box as the
// pointer enters it.
int32_t CExportTerrain::MapBoxProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    CExportTerrain* dialog = Current();
    if (!dialog)
        return 0;
    const auto indexOf = [dialog](const CElement* e) {
        for (int32_t i = 0; i < kMapBoxes; ++i)
            if (dialog->mapBoxes[i] == e)
                return i;
        return -1;
    };
    const int32_t pressed = indexOf(element);
    if (pressed < 0 || dialog->mapDisabled[pressed])
        return 0;
    auto toggle = [dialog](int32_t i) { dialog->SetMapBoxChecked(i, !dialog->MapBoxChecked(i), true); };
    // Copies a tick into the export record. Boxes past the map kinds have no entry there, and a
    // disabled box leaves its entry unchanged.
    auto record = [dialog](int32_t i) {
        if (dialog->exportRecord && i < PluginExportRecord::kMapKinds && !dialog->mapDisabled[i])
            dialog->exportRecord->maps[i].valid = dialog->MapBoxChecked(i) ? 1 : 0;
    };
    toggle(pressed);
    // The box the pointer is in, or -1 between boxes. It keeps a box from flipping on every move
    // while the pointer stays inside.
    int32_t last = pressed;
    CTimer timer;
    timer.DelayTicks(2);
    C2iVector at = HostPointerLoc();
    // The border pixels belong to no box, so a pointer resting on an edge does not toggle
    // anything.
    auto strictlyInside = [&at](const CElement* e) {
        const C2iVector local = e->FulcrumDesktopToLocal(at);
        const CiRect r = e->Location();
        return local.x > 0 && local.x < r.Width() && local.y > 0 && local.y < r.Height();
    };
    while (HostTrackMouseDown(at)) {
        // Once the pointer has left, coming back into the same box toggles it again.
        if (last >= 0 && !strictlyInside(dialog->mapBoxes[last]))
            last = -1;
        for (int32_t i = 0; i < kMapBoxes; ++i) {
            if (i == last || !strictlyInside(dialog->mapBoxes[i]))
                continue;
            toggle(i);
            last = i;
            record(i);
        }
    }
    // The loop records the boxes it toggles itself; this call covers the press. It reads the final
    // state, so it stays right if the drag came back to this box.
    record(pressed);
    return 0;
}

// ---- Swatches --------------------------------------------------------------------------------

int32_t CExportTerrain::UpdateSwatches()
{
    // Colour components run from 0 to 1 and are cut to bytes, so the default grey of 0.7 becomes
    // 178.
    auto fill = [](CImElement* swatch, const CPB_Point3d& c) {
        if (!swatch || !swatch->Image())
            return;
        const uint32_t rgb = uint32_t(int32_t(c.x * 255)) << 16 | uint32_t(int32_t(c.y * 255)) << 8 |
                             uint32_t(int32_t(c.z * 255));
        swatch->Image()->SetIVsRGB(rgb);
        swatch->InvalidatedIm(false, false);
    };
    fill(backSwatch, context ? context->GetBackgroundColor() : CPB_Point3d{0.7f, 0.7f, 0.7f});
    fill(shadedSwatch, shadedColour);
    fill(wireSwatch, wireColour);
    // The picker shows its own image, and only while a swatch is pressed.
    if (!picker)
        return 0;
    if (CImage* image = CreatePickerImage()) {
        // The image is freed here when the picker refuses it. pickerImage names the same object
        // and has to be cleared with it.
        if (const int32_t error = picker->SetImage(image, false, true, false, false, false)) {
            delete image;
            pickerImage = nullptr;
            return error;
        }
        const CiRect at = picker->Location();
        // The rectangle is given as top, left, bottom, right. The picker takes the size of its
        // image, so local pointer positions can be compared with image columns and rows.
        picker->SetLocation(
            CiRect(at.top, at.left, at.top + int32_t(image->TotalRows()), at.left + int32_t(image->UnitsPerRow())), false);
    }
    picker->Hide(true);
    return 0;
}

// Takes a hue in degrees and saturation and value from 0 to 1. Hue 90 at full saturation and value
// is x = 1.5, so sector 1 with f = 0.5, and gives (0.5, 1, 0).
SRgb HsvToRgb(float h, float s, float v)
{
    if (s == 0)
        return {v, v, v};
    // 360 is the same red as 0. Left as it is, it would fall into sector 6 and come out through
    // the default case.
    if (h == 360)
        h = 0;
    const float x = h / 60;
    const int32_t sector = int32_t(std::floor(x));
    const float f = x - float(sector);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    case 5: return {v, p, q};
    default: return {};
    }
}

uint32_t ReadScreenPixel(const C2iVector& desktop)
{
    // Window 0 stands for the whole screen, so the position is in desktop coordinates.
    HDC dc = platform::GetWindowDC(HWND(0));
    if (!dc)
        return 0;
    const COLORREF c = platform::GetPixel(dc, desktop.x, desktop.y);
    platform::ReleaseDC(HWND(0), dc);
    if (c == kInvalidColor)
        return 0;
    // A COLORREF keeps red in its lowest byte, while the images here keep it in the highest of
    // three: 0x0000FF becomes 0xFF0000. A pixel that cannot be read gives 0, the same as black.
    return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

namespace {

// The hue strip takes the top 10 of the 100 rows, which leaves 90 for the saturation and value
// field.
constexpr int32_t kPickerWidth = 150, kPickerHeight = 100, kPickerStripRows = 10;

uint32_t ControlsPixel_(float r, float g, float b)
{
    return 0xFF000000u | uint32_t(int32_t(r * 255)) << 16 | uint32_t(int32_t(g * 255)) << 8 | uint32_t(int32_t(b * 255));
}

} // namespace

// Returns the new image and also remembers it in pickerImage. It answers null, with pickerImage
// cleared, if either image could not be created.
CImage* CExportTerrain::CreatePickerImage()
{
    CSpoolSys* spool = HostScratchSpool();
    if (!spool)
        return nullptr;
    CImParms parms;
    pickerImage = new CImage(CImCreation(spool, kPickerWidth, kPickerHeight), parms);
    CImParms stripParms;
    // As wide as the picker, so its rows can be copied over one by one without scaling.
    CImage strip(CImCreation(spool, kPickerWidth, kPickerStripRows), stripParms);
    if (!pickerImage->IsValid() || !strip.IsValid()) {
        delete pickerImage;
        pickerImage = nullptr;
        return nullptr;
    }
    // The hue strip: linear ramps from red through magenta, blue, cyan, green and yellow back to
    // red, each from the previous key's position to the next one's.
    CGradParms gradientParms(false, CGradResRef(true), CSmRef(), &CSpGradient::StorageP, &CSpoolSys::SSCFProc,
                             CSuParms::kDefaultPriority);
    CSpGradient gradient(CGradCreation(spool), gradientParms);
    static const struct {
        uint32_t at;
        uint32_t colour;
    } keys[] = {{0, 0xFFFF0000u},   {85, 0xFFFF00FFu},  {170, 0xFF0000FFu}, {256, 0xFF00FFFFu},
                {341, 0xFF00FF00u}, {426, 0xFFFFFF00u}, {512, 0xFFFF0000u}};
    uint32_t from = 0;
    // The keys divide 512 into six equal steps, cut to whole numbers: 85, 170, 256, 341, 426 and
    // 512. Each range begins at the previous key, so a new ramp leaves the finished ones alone.
    for (const auto& key : keys) {
        gradient.SetRange(from, CSpGradient::kLast);
        if (!gradient.ApplyColor(CImVector(key.colour), key.at, false))
            break;
        from = key.at;
    }
    if (gradient.ComputeImage(&strip)) {
        // Both images are held while their pixels are copied, and the copy is skipped if either
        // cannot be.
        const CHeldPixels heldStrip(&strip), heldPicker(pickerImage);
        if (heldStrip.IsValid() && heldPicker.IsValid())
            for (int32_t y = 0; y < kPickerStripRows; ++y)
                std::memcpy(static_cast<void*>(pickerImage->Get() + size_t(y) * kPickerWidth),
                            strip.Get() + size_t(y) * kPickerWidth, size_t(kPickerWidth) * sizeof(CImVector));
    }
    FillPickerField(0);
    return pickerImage;
}

// Redraws the field under the strip for one hue. Saturation grows from 0 at the left towards the
// right, and value falls from 1 in the top row.
void CExportTerrain::FillPickerField(float hue)
{
    if (!pickerImage)
        return;
    const CHeldPixels held(pickerImage);
    if (!held.IsValid())
        return;
    const int32_t w = int32_t(pickerImage->UnitsPerRow()), rows = int32_t(pickerImage->TotalRows()) - kPickerStripRows;
    CImVector* pixels = pickerImage->Get();
    for (int32_t i = 0; i < rows; ++i) {
        // With 90 rows the last one has the value 1 / 90, so the field gets very dark but does not
        // reach black.
        const float value = float(rows - i) / float(rows);
        for (int32_t j = 0; j < w; ++j) {
            const SRgb c = HsvToRgb(hue, float(j) / float(w), value);
            pixels[size_t(i + kPickerStripRows) * size_t(w) + size_t(j)] = CImVector(ControlsPixel_(c.r, c.g, c.b));
        }
    }
    // While the image is being created the picker does not show it yet, so there is nothing to
    // redraw.
    if (picker && picker->Image() == pickerImage)
        picker->InvalidatedIm(false, false);
}

// The element's name selects which colour is set. Another name returns 0 without rendering; the
// three known ones render the preview even if there is no context to take a background.
int32_t CExportTerrain::ApplyColour(const char* name, uint32_t rgb)
{
    const CPB_Point3d c{float((rgb >> 16) & 0xFF) / 255, float((rgb >> 8) & 0xFF) / 255, float(rgb & 0xFF) / 255};
    if (std::strcmp(name, "back color") == 0) {
        if (context)
            context->SetBackgroundColor(c.x, c.y, c.z);
    } else if (std::strcmp(name, "shaded color") == 0) {
        shadedColour = c;
    } else if (std::strcmp(name, "wire color") == 0) {
        wireColour = c;
    } else {
        return 0;
    }
    const int32_t error = RenderPreview();
    return error ? error : kControlsHandled;
}

int32_t CExportTerrain::SwatchProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    CExportTerrain* dialog = Current();
    auto* swatch = dynamic_cast<CImElement*>(element);
    if (!dialog || !swatch || !swatch->Image() || !HostPresent())
        return 0;
    CImElement* picker = dialog->picker;
    if (picker) {
        const CiRect s = element->Location(), p = picker->Location();
        // Centres the picker under the swatch: a swatch from 200 to 240 and a picker 150 wide give
        // 220 - 75 = 145.
        const int32_t x = (s.left + s.right) / 2 - p.Width() / 2;
        picker->SetLocation(C2iVector(x, s.bottom), false);
        picker->Show(true);
    }
    CImage* image = swatch->Image();
    const CHeldPixels held(image);
    if (!held.IsValid())
        return 0;
    // Starting from the present colour means that a press without any movement leaves the swatch
    // as it was.
    uint32_t colour = image->Get()[0].Get() & 0xFFFFFFu;
    const uint32_t w = image->UnitsPerRow(), h = image->TotalRows();
    // During the drag the right half shows the candidate and the left half keeps the old colour
    // for comparison. On release the whole swatch is filled.
    auto fillRight = [&](uint32_t c, uint32_t from) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = from; x < w; ++x)
                image->Get()[y * w + x] = CImVector(0xFF000000u | c);
        swatch->InvalidatedIm(false, false);
    };
    CCursor::SetCursor(int32_t(119), true);
    C2iVector at = HostPointerLoc(), last = at;
    while (HostTrackMouseDown(at)) {
        if (picker && dialog->pickerImage) {
            const C2iVector local = picker->FulcrumDesktopToLocal(at);
            const int32_t width = int32_t(dialog->pickerImage->UnitsPerRow());
            if (local.x >= 0 && local.x <= width && local.y >= 0 && local.y <= kPickerStripRows) {
                // The strip runs backwards through the hues, so the left edge is 360. At x = 25 of
                // 150 this gives 300, the magenta that the gradient shows there.
                dialog->FillPickerField(float(width - local.x) / float(width) * 360);
                picker->Invalidated(true);
            }
        }
        // The preview is rendered for each new colour, so a pointer that has not moved is skipped.
        if (at.x == last.x && at.y == last.y)
            continue;
        last = at;
        // The colour is read from the screen and not from the picker image, so any visible pixel
        // can be picked, also outside the dialog.
        colour = ReadScreenPixel(at);
        fillRight(colour, w / 2);
        dialog->ApplyColour(element->Name(), colour);
    }
    fillRight(colour, 0);
    CCursor::SetCursor(static_cast<const char*>(nullptr), true);
    if (picker)
        picker->Hide(true);
    dialog->ApplyColour(element->Name(), colour);
    return 0;
}

// ---- Menus -----------------------------------------------------------------------------------

int32_t CExportTerrain::RenderOptionsMenu()
{
    CMenu* loaded = nullptr;
    if (const int32_t error = CMenu::GetResMenu(resources, kRenderOptionsMenu, loaded, HWND(0)))
        return error;
    // Owns the loaded menu, so each return below releases it.
    const std::unique_ptr<CMenu> menu(loaded);
    const int32_t grid = ControlsCode_("grid"), adaptive = ControlsCode_("adap");
    menu->CheckItem(menu->Index(grid), gridMode != 0, nullptr, true);
    menu->CheckItem(menu->Index(adaptive), gridMode == 0, nullptr, true);
    const int32_t chosen = ControlsTrackMenu_(*menu, DestWindow());
    if (chosen != grid && chosen != adaptive)
        return 0;
    // Set before the call, because SetTriangulationMode writes the mode name from this field first
    // and updates it from the mesh at its end.
    gridMode = chosen == grid ? 1 : 0;
    return SetTriangulationMode(gridMode != 0);
}

int32_t SizeMenuPosition(int32_t width)
{
    if (width < 65)
        return 1;
    // 65 and up: 2, and one more for each halving that the width stays at 130 or more.
    int32_t position = 2;
    // A width of 128 stays at 2, 256 is halved once and gives 3, and 4096 gives 7. Larger widths
    // are held at 7, the last item.
    for (int32_t w = width; w >= 130; w >>= 1)
        ++position;
    return std::min(position, int32_t(7));
}

int32_t CExportTerrain::SizeOptionsMenu()
{
    CMenu* loaded = nullptr;
    if (const int32_t error = CMenu::GetResMenu(resources, kSizeOptionsMenu, loaded, HWND(0)))
        return error;
    const std::unique_ptr<CMenu> menu(loaded);
    const int32_t position = SizeMenuPosition(mapWidth);
    for (uint32_t item = 1; item <= 7; ++item)
        menu->CheckItem(item, int32_t(item) == position, nullptr, true);
    const int32_t chosen = ControlsTrackMenu_(*menu, DestWindow());
    // The order matters: entry i stands for 64 << i, from 64 up to 4096 for the last one. A
    // dismissed menu gives 0, which matches no code.
    const char* codes[7] = {"s64_", "s128", "s256", "s512", "onek", "twok", "fork"};
    for (int32_t i = 0; i < 7; ++i)
        if (chosen == ControlsCode_(codes[i])) {
            mapWidth = mapHeight = 64 << i;
            // The new size is shown in the texts, while the export records keep theirs until a
            // call that updates them.
            ApplyMapSize(false, true);
        }
    return 0;
}

int32_t CExportTerrain::PolyOptionsMenu()
{
    CMenu* loaded = nullptr;
    if (const int32_t error = CMenu::GetResMenu(resources, kPolyOptionsMenu, loaded, HWND(0)))
        return error;
    const std::unique_ptr<CMenu> menu(loaded);
    const int32_t add = ControlsCode_("addp"), maxc = ControlsCode_("maxc"), minc = ControlsCode_("minc");
    // Polygons can be added to an adaptive triangulation but not to a regular grid.
    menu->EnableItem(add, !mesh.gridMode && mesh.triangulation != nullptr);
    menu->EnableItem(maxc, ownFormat != 0);
    menu->EnableItem(minc, ownFormat != 0);
    const int32_t chosen = ControlsTrackMenu_(*menu, DestWindow());
    if (chosen == add) {
        // Taken before the mesh is extended, since the range grows with it. Restoring the same
        // fraction keeps the ball in place on the longer range; a negative fraction is replaced by
        // the middle.
        float f = mesh.ResolutionFraction();
        if (f < 0)
            f = 0.5f;
        AddPolygons(mesh.MaxVertexCount());
        UpdateLimitText(true);
        if (const int32_t error = SetSliderFraction(f, true))
            return error;
        UpdateCamera();
        return RenderPreview();
    }
    if (chosen == maxc) {
        SetMaximumToCurrent();
        UpdateLimitText(true);
    } else if (chosen == minc) {
        SetMinimumToCurrent();
        UpdateLimitText(false);
    }
    return 0;
}

// Splits "Sample Map (*.abc)" into the label "Sample Map" and the extension "*.abc". A null name
// is treated as empty.
SImageFormatName SplitImageFormatName(const char* name)
{
    SImageFormatName out;
    const std::string whole = name ? name : "";
    const size_t at = whole.find("(*.");
    auto trimmed = [](std::string t) {
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
        return t;
    };
    // With nothing in front of the bracket the label would be empty, so the whole name is used as
    // the label.
    if (at == 0) {
        out.label = whole;
        out.extension = " ";
        return out;
    }
    if (at == std::string::npos) {
        out.label = whole;
        out.extension = " ";
        return out;
    }
    out.label = trimmed(whole.substr(0, at));
    const size_t close = whole.find(')', at);
    // If the closing bracket is missing, everything after the opening one is the extension.
    out.extension = trimmed(whole.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1));
    // Labels of more than 10 characters are shown in the smaller font by ChooseImageFormat.
    out.small = out.label.size() > 10;
    return out;
}

int32_t CExportTerrain::ChooseImageFormat()
{
    char name[256] = {};
    std::snprintf(name, sizeof name, "%s", TerrainSaverString(8));
    char extension[8] = {};
    int32_t option = 0;
    if (!host || !host->HostChooseImageType)
        return 0;
    if (const int32_t error = host->HostChooseImageType(name, int32_t(sizeof name), extension, &option))
        return error;
    // The host has filled both buffers, so their last bytes are set to zero before they are read
    // as strings.
    name[sizeof name - 1] = 0;
    extension[sizeof extension - 1] = 0;
    if (!name[0]) {
        SetPlacedText(formatText, " ", kPlaceCentre, kPlaceCentre);
        SetPlacedText(formatExtText, " ", kPlaceCentre, kPlaceCentre);
        return 0;
    }
    const SImageFormatName split = SplitImageFormatName(name);
    // The font is chosen before the text is set, because the placement measures the text in its
    // current style.
    if (formatText)
        formatText->SetTxStyle(split.small ? smallFormatFont : formatFont, false, false, false, false);
    SetPlacedText(formatText, split.label.c_str(), kPlaceCentre, kPlaceCentre);
    SetPlacedText(formatExtText, split.extension.c_str(), kPlaceCentre, kPlaceCentre);
    if (!exportRecord)
        return 0;
    // The one choice applies to every map and the extra map. A format option has no meaning
    // without an extension, so it is then stored as 0.
    auto apply = [&](PluginImageRecord& map) {
        std::snprintf(map.extension, sizeof map.extension, "%s", extension);
        map.formatOption = extension[0] ? option : 0;
    };
    for (PluginImageRecord& map : exportRecord->maps)
        apply(map);
    apply(exportRecord->extraMap);
    return 0;
}
