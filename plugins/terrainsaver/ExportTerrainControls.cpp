// The options dialog's polygon budget (slider, counts, triangulation mode), its texture map
// boxes and size texts, and its colour swatches.
#include "plugins/terrainsaver/ExportTerrainDlg.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "plugins/terrainsaver/TerrainExport.h"
#include "plugins/terrainsaver/mesh/DynaRes.h"
#include "plugins/terrainsaver/render/Context3d.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int32_t kControlsHandled = 26;
constexpr float kControlsDisabledOpacity = 0.3f;

enum : int32_t { kPlaceCentre = 1, kPlaceLeft = 2, kPlaceRight = 3, kPlaceTop = 4, kPlaceBottom = 5 };

} // namespace

// ---- Texts -----------------------------------------------------------------------------------

void CExportTerrain::PlaceText(CTxElement* element, int32_t horizontal, int32_t vertical)
{
    if (!element)
        return;
    (void)element->SetTxLogicalOrigin(C2Vector(0, 0), false, false, false);
    CiRect covered;
    if (element->TxCoverage(covered, false, false, CElEffects::kClipNone) != 0 || covered.Empty())
        return;
    const CiRect box = element->Location();
    const int32_t W = box.Width(), H = box.Height(), w = covered.Width(), h = covered.Height();
    // Where the text's extent should start (local), less where it starts at origin (0, 0).
    const int32_t atX = covered.left, atY = covered.top;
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
    (void)element->SetTxLogicalOrigin(C2Vector(x, y), false, false, false);
}

void CExportTerrain::SetPlacedText(CTxElement* element, const char* text, int32_t horizontal, int32_t vertical)
{
    if (!element)
        return;
    (void)element->SetTxLocalString(text, 256, true, false, false, false, element->TxStringEncoding());
    PlaceText(element, horizontal, vertical);
    (void)element->Invalidated(true);
}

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
    const long count = long(mesh.FaceCount()) * (symmetric ? 2 : 1);
    // polygonFormat holds exactly one integer conversion (checked when it was read).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, polygonFormat, count);
#pragma GCC diagnostic pop
    SetPlacedText(polyCountText, text, kPlaceRight, kPlaceCentre);
}

void CExportTerrain::UpdateLimitText(bool maximum)
{
    if (!minPolyText || !maxPolyText)
        return;
    if (mesh.gridMode) {
        (void)minPolyText->SetTxOpacity(0, true);
        (void)maxPolyText->SetTxOpacity(0, true);
        return;
    }
    (void)minPolyText->SetTxOpacity(1, true);
    (void)maxPolyText->SetTxOpacity(1, true);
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

int32_t CExportTerrain::ApplyResolutionFraction(float f, bool render)
{
    mesh.SetResolutionFraction(f, false);
    return render ? RenderNewResolution_() : 0;
}

int32_t CExportTerrain::RenderNewResolution_()
{
    UpdateCamera();
    if (!mesh.gridMode) {
        ShowPolygonCount();
        return RenderPreview();
    }
    const int32_t error = RenderPreview();
    if (!error) {
        ShowPolygonCount();
        return 0;
    }
    // Out of memory: the coarsest grid, and the count text says why.
    (void)mesh.ClearOutput();
    (void)ReleaseCaches();
    mesh.SetResolutionFraction(0, false);
    (void)RenderPreview();
    SetPlacedText(polyCountText, outOfMemoryText, kPlaceRight, kPlaceCentre);
    return error;
}

int32_t CExportTerrain::SliderTravel() const
{
    if (!sliderGroove || !sliderBall)
        return 0;
    return std::max(0, sliderGroove->Location().Width() - sliderBall->Location().Width());
}

namespace {

void ControlsMoveBall_(CElement* ball, int32_t x)
{
    const CiRect r = ball->Location();
    (void)ball->SetLocation(C2iVector(x, r.top), true);
}

} // namespace

int32_t CExportTerrain::SetSliderFraction(float f, bool apply)
{
    const int32_t travel = SliderTravel();
    f = std::clamp(f, 0.0f, 1.0f);
    if (sliderBall)
        ControlsMoveBall_(sliderBall, std::clamp(int32_t(float(travel) * f), 0, travel));
    if (!apply)
        return 0;
    const int32_t error = ApplyResolutionFraction(f, true);
    if (error && sliderBall)
        ControlsMoveBall_(sliderBall, std::clamp(int32_t(mesh.ResolutionFraction() * float(travel)), 0, travel));
    return error;
}

int32_t CExportTerrain::SetSliderPosition(int32_t x, bool apply)
{
    const int32_t travel = SliderTravel();
    const int32_t left = std::clamp(x - (sliderBall ? sliderBall->Location().Width() / 2 : 0), 0, travel);
    if (sliderBall)
        ControlsMoveBall_(sliderBall, left);
    if (!apply || travel == 0)
        return 0;
    const int32_t error = ApplyResolutionFraction(float(left) / float(travel), true);
    if (error && sliderBall)
        ControlsMoveBall_(sliderBall, std::clamp(int32_t(mesh.ResolutionFraction() * float(travel)), 0, travel));
    return error;
}

int32_t CExportTerrain::SetTriangulationMode(bool grid)
{
    const float f = mesh.ResolutionFraction();
    UpdateModeText();
    if (const int error = mesh.ResetToGrid())
        return error;
    if (const int error = mesh.ClearOutput())
        return error;
    (void)ReleaseCaches();
    if (!grid) {
        if (const int error = mesh.SwitchToAdaptive(5, 5)) {
            gridMode = 1;
            mesh.gridMode = true;
            (void)SetSliderFraction(0, true);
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
        if (const int32_t error = SetSliderFraction(float(symmetric ? 32 : 64) / float(std::max(mesh.width, 1)), true))
            return error;
    }
    UpdateLimitText(false);
    UpdateLimitText(true);
    gridMode = mesh.gridMode ? 1 : 0;
    if (CAppl* appl = CAppl::Appl())
        appl->FlushQueue();
    return 0;
}

void CExportTerrain::SetMinimumToCurrent()
{
    mesh.minLevel = mesh.history ? mesh.history->GetLevel() : mesh.pointsPerRow;
}

void CExportTerrain::SetMaximumToCurrent()
{
    mesh.maxLevel = mesh.history ? mesh.history->GetLevel() : mesh.pointsPerRow;
}

void CExportTerrain::ResetMaximum()
{
    mesh.maxLevel = mesh.history ? mesh.history->GetMaxLevel() : mesh.width - 1;
}

int32_t CExportTerrain::AddPolygons(int32_t steps)
{
    (void)mesh.Extend(steps);
    if (CAppl* appl = CAppl::Appl())
        appl->FlushQueue();
    return 0;
}

int32_t CExportTerrain::SliderGrooveProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    hit = element;
    CExportTerrain* dialog = Current();
    if (!dialog)
        return 0;
    const C2iVector local = element->FulcrumDesktopToLocal(point);
    const int32_t error = dialog->SetSliderPosition(local.x, true);
    return error ? error : kControlsHandled;
}

int32_t CExportTerrain::SliderBallProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    hit = element;
    CExportTerrain* dialog = Current();
    CAppl* appl = CAppl::Appl();
    if (!dialog || !appl || !dialog->sliderGroove)
        return 0;
    const int32_t travel = dialog->SliderTravel();
    int32_t startX = dialog->sliderGroove->FulcrumDesktopToLocal(point).x;
    C2iVector at = point;
    while (appl->TrackMouseDown(at)) {
        const int32_t x = dialog->sliderGroove->FulcrumDesktopToLocal(at).x;
        const int32_t dx = x - startX;
        if (dx == 0)
            continue;
        startX = x;
        int32_t error = 0;
        if (appl->ShiftDown()) {
            CTerrainMesh& m = dialog->mesh;
            const int32_t current = m.history ? m.history->GetLevel() : m.pointsPerRow;
            const int32_t lo = m.history ? std::max(m.minLevel, m.history->GetMinLevel()) : 2;
            const int32_t hi = m.history ? std::min(m.maxLevel, m.history->GetMaxLevel()) : m.width - 1;
            error = dialog->ApplyResolution(std::clamp(dx < 1 ? current - 1 : current + 1, lo, hi), true);
            if (!error)
                (void)dialog->SetSliderFraction(m.ResolutionFraction(), false);
        } else {
            const int32_t left = std::clamp(dialog->sliderBall->Location().left + dx, 0, travel);
            error = dialog->SetSliderFraction(travel ? float(left) / float(travel) : 0.0f, true);
        }
        if (error)
            return error;
    }
    return kControlsHandled;
}

// ---- Texture maps ----------------------------------------------------------------------------

bool CExportTerrain::MapBoxChecked(int32_t i) const
{
    const CImElement* box = i >= 0 && i < kMapBoxes ? mapBoxes[i] : nullptr;
    return box && box->IxImage() && box->IxImage()->Index() == 0;
}

void CExportTerrain::SetMapBoxChecked(int32_t i, bool checked)
{
    if (i < 0 || i >= kMapBoxes || !mapBoxes[i] || mapDisabled[i])
        return;
    (void)CUIHostCanvas::SetImage(mapBoxes[i], checked ? 0u : 1u, true);
}

void CExportTerrain::SetMapEnabled(int32_t i, bool enabled)
{
    if (i < 0 || i >= kMapBoxes || !mapBoxes[i] || !mapTexts[i])
        return;
    (void)mapTexts[i]->SetTxOpacity(enabled ? 1.0f : kControlsDisabledOpacity, true);
    mapDisabled[i] = 0;
    SetMapBoxChecked(i, enabled);
    mapDisabled[i] = enabled ? 0 : 1;
}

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
    SetMapEnabled(10, false);
    ApplyMapSize(false, true);
    SetPlacedText(formatText, TerrainSaverString(8), kPlaceCentre, kPlaceCentre);
    SetPlacedText(formatExtText, " ", kPlaceCentre, kPlaceCentre);
    return 0;
}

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
    auto toggle = [dialog](int32_t i) { dialog->SetMapBoxChecked(i, !dialog->MapBoxChecked(i)); };
    auto record = [dialog](int32_t i) {
        if (dialog->exportRecord && i < PluginExportRecord::kMapKinds && !dialog->mapDisabled[i])
            dialog->exportRecord->maps[i].valid = dialog->MapBoxChecked(i) ? 1 : 0;
    };
    toggle(pressed);
    int32_t last = pressed;
    CTimer timer;
    timer.DelayTicks(2);
    CAppl* appl = CAppl::Appl();
    C2iVector at = appl ? appl->PointerLoc() : C2iVector(0, 0);
    auto strictlyInside = [&at](const CElement* e) {
        const C2iVector local = e->FulcrumDesktopToLocal(at);
        const CiRect r = e->Location();
        return local.x > 0 && local.x < r.Width() && local.y > 0 && local.y < r.Height();
    };
    while (appl && appl->TrackMouseDown(at)) {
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
    record(pressed);
    return 0;
}

// ---- Swatches --------------------------------------------------------------------------------

int32_t CExportTerrain::UpdateSwatches()
{
    auto fill = [](CImElement* swatch, const CPB_Point3d& c) {
        if (!swatch || !swatch->Image())
            return;
        const uint32_t rgb = uint32_t(int32_t(c.x * 255)) << 16 | uint32_t(int32_t(c.y * 255)) << 8 |
                             uint32_t(int32_t(c.z * 255));
        (void)swatch->Image()->SetIVsRGB(rgb);
        (void)swatch->InvalidatedIm(false, false);
    };
    fill(backSwatch, context ? context->GetBackgroundColor() : CPB_Point3d{0.7f, 0.7f, 0.7f});
    fill(shadedSwatch, shadedColour);
    fill(wireSwatch, wireColour);
    return 0;
}
