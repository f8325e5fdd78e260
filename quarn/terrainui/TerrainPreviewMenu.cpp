// The terrain editor's 3D preview menu, its full-size view and the rendered preview's
// refinement.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "imagegate/ImGt.h"
#include "platform/WinShim.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrainui/TerrainEditor.h"

namespace {

constexpr int32_t kPreviewMenuId = 410;
constexpr int32_t kPreviewSizeMenuId = 235;
// Added to the yaw once per drawn frame, so the turning speed follows the drawing speed.
constexpr double kFullSizeSpin = 0.07857;
constexpr uint32_t kFullSizeBackground = 0xFF323232u; // red, green and blue 50

// A picture of the size in the application's spool environment, or null.
std::unique_ptr<CImage> PreviewMenuPicture(int32_t width, int32_t height)
{
    CAppl* appl = CAppl::Appl();
    if (!appl || !appl->SpoolEnv() || width <= 0 || height <= 0)
        return nullptr;
    CImParms parms;
    // A failed allocation and an invalid image both end as null, which leaves callers a single
    // test.
    std::unique_ptr<CImage> image(
        new (std::nothrow) CImage(CImCreation(appl->SpoolEnv(), uint32_t(width), uint32_t(height)), parms));
    if (!image || !image->IsValid())
        return nullptr;
    return image;
}

// Whether any of the terrain's channels 7 to 11 has more than one key.
bool PreviewMenuAnimated(C3dHeightField* terrain)
{
    // A null terrain ends the loop at once and counts as not animated. A channel with a single key
    // has nothing to play.
    for (int32_t channel = 7; terrain && channel <= 11; ++channel)
        if (const w3dCTimelineBase* timeline = terrain->Timelines().Timeline(channel))
            if (timeline->KeyCount() > 1)
                return true;
    return false;
}

} // namespace

// Builds one popup from two menu resources, ticks it from the editor's state, tracks it and
// carries out the choice. Sizes are recognised by their position in the joined menu, commands by
// their four-character code.
int32_t CTerrainEditor::PreviewMenu()
{
    CMenu* menu = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), kPreviewMenuId, menu, HWND(0)))
        return err;
    std::unique_ptr<CMenu> owned(menu);
    // The sizes follow the menu's own items (the framework's popups have no submenus).
    CMenu* sizes = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), kPreviewSizeMenuId, sizes, HWND(0)))
        return err;
    std::unique_ptr<CMenu> ownedSizes(sizes);
    // Positions count from 1 and this must be read before anything is appended: with 6 items of
    // its own the menu gets its first size at 7.
    const uint32_t firstSize = menu->Used() + 1;
    std::vector<CMenuItem> sizeItems;
    {
        // The entries are copied out while the size menu is held; only the copies are changed and
        // appended afterwards.
        CHolder hold(sizes);
        if (!hold.IsHeld())
            return kErrOutOfMemory;
        for (uint32_t i = 0; i < sizes->Used(); ++i)
            sizeItems.push_back(*sizes->GetEntry(i));
    }
    for (CMenuItem item : sizeItems) {
        item.SetFlag(CMenuItem::kCheckable);
        menu->AppendItem(item);
    }
    const auto sizeCount = uint32_t(sizeItems.size());
    menu->SetFlag(CMenu::kIndependentChecks);
    const auto check = [&menu](uint32_t code, bool on) {
        // Index answers 0 for a code the menu does not have, and such an item is passed over.
        if (const uint32_t n = menu->Index(int32_t(code)))
            menu->CheckItem(n, on, nullptr, true);
    };
    check(fullPreviewActive ? FourCC("rend") : FourCC("flat"), true);
    check(FourCC("auto"), autoUpdate);
    check(FourCC("link"), linkViews);
    // The choice counts from 0, so choice 2 with the first size at 7 ticks item 9. A choice
    // outside the list ticks no size.
    if (previewSizeChoice3D >= 0 && uint32_t(previewSizeChoice3D) < sizeCount)
        menu->CheckItem(firstSize + uint32_t(previewSizeChoice3D), true, nullptr, true);

    const int32_t chosen = TrackEditorMenu(*menu);
    if (chosen == 0)
        return kStatusHandled;
    const uint32_t item = menu->Index(chosen);
    const auto code = uint32_t(chosen);
    // The reverse of the ticking above: item 9 with the first size at 7 gives choice 2.
    if (item >= firstSize && item < firstSize + sizeCount) {
        Set3dPreviewSize(int32_t(item - firstSize), true);
    } else if (code == FourCC("auto")) {
        autoUpdate = !autoUpdate;
    } else if (code == FourCC("link")) {
        linkViews = !linkViews;
    } else if (code == FourCC("flat") || code == FourCC("rend")) {
        const bool rendered = code == FourCC("rend");
        // Picking the mode that is already on leaves the preview as it is.
        if (rendered != fullPreviewActive) {
            fullPreviewActive = rendered;
            RefreshPreview(true, true, false);
        }
    } else if (code == FourCC("ript")) {
        return FullSizePreview();
    }
    return kStatusHandled;
}

void CTerrainEditor::RefinePreview()
{
    // One call makes one step. Rows are left to render while fullPreviewRow is below the height of
    // the chosen size.
    if (fullPreviewActive && fullPreviewRow < CTerrain3dPreview::SizeOfChoice(previewSizeChoice3D).y)
        AdvanceFullPreview();
}

// Key and button releases lie within the two message ranges and interrupt as well; plain mouse
// movement lies outside them and does not.
bool CTerrainEditor::InterruptWaiting()
{
    MSG message;
    return platform::PeekMessage(message, HWND(0), WM_KEYDOWN, WM_KEYLAST, false) ||
           platform::PeekMessage(message, HWND(0), WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, false);
}

void CTerrainEditor::ShowFullSizeFrame(CImage* frame, const CiRect& view)
{
    CUIHostCanvas::BlitToScreen(frame, C2iVector(view.left, view.top));
}

// In rendered mode this advances the existing preview in place. Otherwise it draws frame after
// frame into a separate picture on the screen until a key or button message arrives, then restores
// the zoom and the clock.
int32_t CTerrainEditor::FullSizePreview()
{
    if (fullPreviewActive) {
        // The rendered view refines in place until the user interrupts it.
        if (!PrepareFullPreview())
            return kErrFullPreview;
        while (!InterruptWaiting() && fullPreviewRow < CTerrain3dPreview::SizeOfChoice(previewSizeChoice3D).y)
            AdvanceFullPreview();
        return kStatusHandled;
    }
    if (!workingTerrain || !preview2DImage)
        return kStatusHandled;

    // The view: centred on the 2D preview, twice the smaller side of its picture across.
    const auto w = int32_t(preview2DImage->UnitsPerRow());
    const auto h = int32_t(preview2DImage->TotalRows());
    const int32_t m = std::min(4 * w, 4 * h);
    const int32_t viewW = m / 2;
    // An empty picture must not divide by zero. Its height of 0 makes PreviewMenuPicture return
    // null, and the view ends with the memory error.
    const int32_t viewH = h > 0 ? (m * w / h) / 2 : 0;
    std::unique_ptr<CImage> frame = PreviewMenuPicture(viewW, viewH);
    if (!frame)
        return kErrOutOfMemory;
    CiRect centre = preview2DElement ? preview2DElement->LocalToFulcrumDesktop(preview2DElement->LocalLocation())
                                     : CiRect(0, 0, h, w);
    const int32_t cx = (centre.left + centre.right) / 2, cy = (centre.top + centre.bottom) / 2;
    // The edges run top, left, bottom, right. Adding the full size to the halved start keeps odd
    // sizes whole: a height of 301 reaches from cy - 150 to cy + 151.
    const CiRect view(cy - viewH / 2, cx - viewW / 2, cy - viewH / 2 + viewH, cx - viewW / 2 + viewW);

    // With Option a picture of the user's choice is the background.
    std::unique_ptr<CImage> background;
    if (KeyHeld(kKeyOption)) {
        CImage* chosen = nullptr;
        CFileSp file;
        uint32_t bits = 8;
        // If no picture is obtained, or it is not valid, the background stays null and the plain
        // colour is used.
        if (imGt::Get(chosen, file, &bits, nullptr, nullptr) == kNoErr && chosen) {
            background.reset(chosen);
            if (!background->IsValid())
                background.reset();
        }
    }

    const double savedZoom = view3D.zoom;
    view3D.zoom *= 1.5;
    w3dCAnimManager* clock = document ? &document->Clock() : nullptr;
    const int32_t savedMode = clock ? clock->PlayMode() : 0;
    const double savedTime = clock ? clock->CurrentTime() : 0.0;
    if (clock)
        clock->SetPlayMode(w3dCAnimManager::kPlayRepeat);
    const bool animated = clock && PreviewMenuAnimated(workingTerrain);
    if (animated) {
        // The range is in frames and the clock in seconds: frames 0 to 90 at 30 per second are 0
        // to 3 seconds. A rate of zero or less counts as 1, and the max keeps the clamp's bounds
        // in order when the range is reversed.
        const double fps = clock->FrameRate() > 0.0 ? clock->FrameRate() : 1.0;
        const double first = clock->RangeFirst() / fps, last = clock->RangeLast() / fps;
        clock->SetCurrentTime(std::clamp(clock->CurrentTime(), first, std::max(first, last)));
    }

    // The terrain at time t: its channels, clip range and colour map taken into the editor.
    const auto evaluateAt = [this](double t) {
        uint8_t changed = 0;
        const int32_t failed = workingTerrain->EvaluateChannelRange(&t, &changed, 7, 11);
        clipLow = workingTerrain->clipMin;
        clipHigh = workingTerrain->clipMax;
        if (CSpoolMem* map = workingTerrain->colorMapMemory.Block()) {
            CHolder hold(map);
            // A map shorter than 256 four-byte entries is ignored. The copy starts at entry 1, so
            // entry 0 keeps its value.
            if (hold.IsHeld() && map->Size() >= 256 * 4)
                std::memcpy(colourTable + 1, map->Get(), 256 * 4);
        }
        return failed;
    };

    // The frame is drawn through the 3D preview's own picture and element, put aside meanwhile.
    CImage* shownPicture = preview3DImage;
    CImage* shownDouble = preview3DDouble;
    CImElement* shownElement = preview3DElement;
    HidePointer(true);
    int32_t err = kNoErr;
    while (!InterruptWaiting()) {
        if (animated) {
            // Keys lie on the key time line.
            if ((err = evaluateAt(clock->AnimationTime())) != kNoErr)
                break;
            // Stepping after the evaluation makes the first frame show the time the clock already
            // had.
            clock->StepFrame();
        }
        // The same frame is used again on each turn, so the terrain drawn last time has to be
        // covered first.
        if (background)
            frame->Resample(background.get(), CImage::kFilterBilinear);
        else
            frame->SetIVs(kFullSizeBackground);
        // The members are swapped and put back within one turn, and the break above comes before
        // the swap, so the loop does not end with the editor pointing at this local frame.
        preview3DImage = frame.get();
        preview3DDouble = nullptr;
        preview3DElement = nullptr;
        Redraw3DPreview(workingTerrain, false);
        preview3DImage = shownPicture;
        preview3DDouble = shownDouble;
        preview3DElement = shownElement;
        ShowFullSizeFrame(frame.get(), view);
        if (autoUpdate)
            view3D.yaw += kFullSizeSpin;
    }
    HidePointer(false);
    // The key or click that ended the view is dropped here, so that the editor does not act on it
    // too.
    platform::FlushMessages(WM_KEYDOWN, WM_KEYLAST);
    platform::FlushMessages(WM_LBUTTONDOWN, WM_MBUTTONDBLCLK);

    // The zoom goes back but the yaw does not: a view that was spinning stays at the angle it
    // reached.
    view3D.zoom = savedZoom;
    if (clock) {
        clock->SetPlayMode(savedMode);
        if (animated) {
            clock->SetCurrentTime(savedTime);
            // The restoring evaluation runs even after a failed frame; its error is returned only
            // if the loop had none.
            if (const int32_t restored = evaluateAt(clock->AnimationTime()); err == kNoErr)
                err = restored;
        }
    }
    RefreshPreview(true, true, false);
    return err != kNoErr ? err : kStatusHandled;
}
