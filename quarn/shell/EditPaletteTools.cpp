#include "quarn/shell/EditPaletteTools.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "platform/WinShim.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/edit/Displacement.h"
#include "quarn/edit/ManipulationObjects.h"
#include "quarn/edit/Scale.h"
#include "quarn/geometry/3dSquare.h"
#include "quarn/scene/3dObject.h"
#include "quarn/shell/DocWindow.h"

namespace {

constexpr int32_t kEditToolsHandled = 26;
constexpr int32_t kEditToolsDragCursor = 108;
// The object-information reasons of a resize and of a jitter, and the bit of a pending update.
constexpr int32_t kEditToolsResizeReason = 4;
constexpr int32_t kEditToolsRandomizeReason = 5;
constexpr uint32_t kEditToolsPendingBit = 0x80000000u;
constexpr int32_t kEditToolsShiftStep = 33;
constexpr int32_t kEditToolsMaxParticles = 5000;

// The handle types of zones 1 to 7.
constexpr int32_t kEditToolsZoneTypes[7] = {14, 1, 0, 4, 5, 3, 2};

// The modes 0 to 7: moves along y, rotates, scales.
constexpr SRandomizeMode kEditToolsModes[8] = {
    {true, true, true},   {true, false, true},   {true, true, false},  {true, false, false},
    {false, true, true},  {false, false, true},  {false, true, false}, {false, false, false}};

void EditToolsRedraw(CDocWindow& window)
{
    window.InvalidateViews(true, true);
    window.UpdateViews();
}

void EditToolsNotify(CDocWindow& window, int32_t reason, bool pendingToo)
{
    if (!window.ShouldUpdateObjectInfo())
        return;
    window.NotifyObjectInfoChanged(pendingToo ? int32_t(uint32_t(reason) | kEditToolsPendingBit) : reason,
                                   false);
}

// The pad's zone under the desktop point: the alpha of its zones picture there, 0 outside.
int32_t EditToolsZoneAt(CImElement* pad, const C2iVector& desktop)
{
    CImage* image = pad ? pad->Image() : nullptr;
    if (!image)
        return 0;
    const C2iVector local = pad->FulcrumDesktopToLocal(desktop);
    const CiRect box = pad->LocalLocation();
    const int32_t x = local.x - box.left, y = local.y - box.top;
    if (x < 0 || y < 0 || x >= int32_t(image->UnitsPerRow()) || y >= int32_t(image->TotalRows()))
        return 0;
    CImNavigator pixels(image, nullptr, false, false);
    if (!pixels.IsValid())
        return 0;
    return int32_t(pixels.AtAbs(x, y)->Get() >> 24);
}

// The window's bounds manipulation object, made when it is missing; false without one or
// without a selection.
bool EditToolsBounds(CDocWindow* window, CBoundsManipObj*& bounds)
{
    // Without a selection a drag has nothing to change (and no undo step to make).
    if (!window || window->Document().SelectionTable().Used() == 0)
        return false;
    if (!window->BoundsManipulation() && window->BuildManipulators() != kNoErr)
        return false;
    bounds = window->BoundsManipulation();
    return bounds != nullptr;
}

bool EditToolsKey(uint32_t key)
{
    return HostVirtualKeyHeld(key);
}

} // namespace

int32_t ResizeZoneHandleType(int32_t zone)
{
    return zone >= 1 && zone <= 7 ? kEditToolsZoneTypes[zone - 1] : -1;
}

uint32_t ResizeZoneImage(int32_t zone, bool option)
{
    return option && zone >= 2 && zone <= 7 ? uint32_t(zone / 2 + 17) : uint32_t(zone + 7);
}

double ResizeStepFactor(int32_t dx, bool shift, int32_t& sum)
{
    if (dx == 0)
        return 1.0;
    if (shift) {
        sum += dx;
        if (std::abs(sum) < kEditToolsShiftStep)
            return 1.0;
        const double factor = sum > 0 ? 1.5 : 2.0 / 3.0;
        sum = 0;
        return factor;
    }
    return std::pow(dx > 0 ? 1.05 : 0.95, std::abs(dx) * 0.25);
}

SRandomizeMode RandomizeMode(int32_t state)
{
    return kEditToolsModes[std::clamp(state, 0, 7)];
}

bool TuneParticleEmitter(ParticleTable& particles, int32_t state, int32_t dx, char* caption, char* value,
                         size_t size)
{
    if (state == 0) {
        particles.gravity.y = double(float(particles.gravity.y + dx * 0.01));
        std::snprintf(caption, size, "16Gravity");
        std::snprintf(value, size, "10%2.2f", particles.gravity.y);
    } else if (state == 1) {
        particles.wantedCount = std::clamp(particles.wantedCount + dx, 0, kEditToolsMaxParticles);
        std::snprintf(caption, size, "16Max Particles");
        std::snprintf(value, size, "10%ld", long(particles.wantedCount));
        return true;
    } else if (state == 2) {
        particles.speedFactor = float(particles.speedFactor + dx * 0.01);
        std::snprintf(caption, size, "16Velocity Scaler");
        std::snprintf(value, size, "10%2.2f", double(particles.speedFactor));
    }
    return false;
}

int32_t EditPaletteResizeTool(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDocWindow* window = CDocWindow::sDocWindow;
    auto* pad = dynamic_cast<CImElement*>(element);
    CBoundsManipObj* bounds = nullptr;
    if (!HostPresent() || !pad || !EditToolsBounds(window, bounds))
        return 0;
    const C2iVector anchor = HostPointerLoc();
    ShowImageEntry(pad, 0);
    const int32_t zone = EditToolsZoneAt(pad, anchor);
    const int32_t handleType = ResizeZoneHandleType(zone);
    if (handleType < 0)
        return 0;
    hit = element;
    ShowImageEntry(pad, ResizeZoneImage(zone, EditToolsKey(VK_MENU)));
    CCursor::SetCursor(kEditToolsDragCursor);
    const uint32_t start = CTimer::Ticks();
    while (CTimer::Ticks() - start < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    window->SetManipulationDragging(true);
    int32_t result = bounds->BeginEdit();
    const int32_t space = window->Document().EditSpace();
    int32_t sum = 0;
    bool hidden = false;
    C2iVector p;
    while (result == kNoErr && HostTrackMouseDown(p)) {
        const int32_t dx = p.x - anchor.x;
        if (dx == 0)
            continue;
        const double factor = ResizeStepFactor(dx, EditToolsKey(VK_SHIFT), sum);
        if (factor != 1.0) {
            result = bounds->ScaleBy(window->Draw(), space, handleType, C3dVector(factor, factor, factor));
            EditToolsRedraw(*window);
            EditToolsNotify(*window, kEditToolsResizeReason, true);
            if (!hidden) {
                HostHidePointer();
                hidden = true;
            }
        }
        // Each step measures the motion from the anchor again.
        HostSetPointerLoc(anchor);
    }
    if (const int32_t err = bounds->EndEdit(); err != kNoErr && result == kNoErr)
        result = err;
    CCursor::SetCursor(CCursor::kArrow);
    if (hidden)
        HostShowPointer();
    window->SetManipulationDragging(false);
    EditToolsRedraw(*window);
    window->NotifyObjectInfoChanged(kEditToolsResizeReason, false);
    ShowImageEntry(pad, 0);
    return result != kNoErr ? result : kEditToolsHandled;
}

int32_t EditPaletteRandomizeTool(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDocWindow* window = CDocWindow::sDocWindow;
    CBoundsManipObj* bounds = nullptr;
    if (!HostPresent() || !element || !EditToolsBounds(window, bounds))
        return 0;
    hit = element;
    // The mode is the "randomize" element's state: the entry of its picture list.
    int32_t state = 0;
    CElement* modeElement = nullptr;
    if (CElement* root = element->Root(); root && root->FindByPathName("randomize", modeElement) == kNoErr)
        if (auto* mode = dynamic_cast<CImElement*>(modeElement); mode && mode->IxImage())
            state = std::clamp(mode->IxImage()->Index(), 0, 7);
    C2iVector anchor = HostPointerLoc();

    int32_t result = bounds->BeginEdit();
    if (result != kNoErr)
        return result;
    CDisplacement jitter;
    const SRandomizeMode mode = RandomizeMode(state);
    jitter.table = &bounds->startRecords;
    jitter.rotationOff = mode.rotationOff;
    jitter.scaleOff = mode.scaleOff;
    jitter.keepHeight = mode.keepHeight;
    const bool control = EditToolsKey(VK_CONTROL);
    jitter.upwardOnly = control && EditToolsKey(VK_SHIFT);
    if ((result = jitter.Prepare()) != kNoErr) {
        bounds->EndEdit();
        return result;
    }
    // With Control on a lone particle emitter the drag tunes the emitter.
    C3dSquare* emitter = nullptr;
    C3dObjectTable& selection = window->Document().SelectionTable();
    if (control && selection.Used() == 1)
        if (auto* square = dynamic_cast<C3dSquare*>(*selection[0]); square && square->IsParticleMode())
            emitter = square;
    bool countTuned = false;
    window->SetManipulationDragging(true);
    C2iVector p;
    while (result == kNoErr && HostTrackMouseDown(p)) {
        const int32_t dx = p.x - anchor.x;
        if (dx == 0)
            continue;
        if (emitter) {
            char caption[32] = {}, value[32] = {};
            countTuned = TuneParticleEmitter(emitter->Particles(), state, dx, caption, value, sizeof caption) || countTuned;
            if (caption[0] && bounds->host)
                bounds->host->ShowStatusLines(caption, value);
            EditToolsRedraw(*window);
        } else {
            jitter.amount = dx;
            jitter.rotationAmount += float(dx);
            result = bounds->ApplyManipulation(&jitter, true);
            EditToolsRedraw(*window);
        }
        anchor = p;
    }
    if (countTuned)
        ParticleReset(emitter->Particles(), emitter->FrameMatrix());
    if (const int32_t err = bounds->EndEdit(); err != kNoErr && result == kNoErr)
        result = err;
    window->SetManipulationDragging(false);
    CCursor::SetCursor(CCursor::kArrow);
    EditToolsRedraw(*window);
    window->NotifyObjectInfoChanged(kEditToolsRandomizeReason, false);
    EditToolsNotify(*window, kEditToolsRandomizeReason, true);
    return result != kNoErr ? result : kEditToolsHandled;
}

int32_t BindEditPaletteTools(CUIHostCanvas& palette)
{
    for (const auto& [name, proc] : {std::pair{"resize", &EditPaletteResizeTool}, {"randomize control", &EditPaletteRandomizeTool}}) {
        CElement* found = nullptr;
        if (!palette.HoElement() || palette.HoElement()->FindByPathName(name, found) != kNoErr || !found)
            return kErrNotFound;
        // The palette's own pointer procedure stays.
        found->SetButton(proc);
        // The presses reach the element through its ancestors.
        for (CElement* e = found; e; e = e->Parent())
            e->SetWanted(CElement::kWantsButton, true);
        // The pad's picture keeps its zone numbers in its alpha: every zone takes the press.
        if (auto* image = dynamic_cast<CImElement*>(found); image && proc == &EditPaletteResizeTool)
            image->SetImOpacityTest(1);
    }
    return kNoErr;
}
