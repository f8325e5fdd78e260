// The terrain editor's background: the tinted, textured picture behind its panels, or the plain
// (or tiled) one drawn by the canvas's root element.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxColor.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "quarn/terrainui/TerrainBackground.h"
#include "quarn/terrainui/TerrainEditor.h"

namespace {

// Paints one of two backgrounds, chosen by CTerrainEditor::InstallBackground, which sets a render
// procedure on the "bk" element or on the canvas's root. Both procedures read the one
// STerrainBackground and hand a colour callback to PaintVisiblePixels, which does the clipping and
// the coordinate shift. The tinted drawing needs SetupBackgroundTint to have loaded the picture
// and built the ramp; without the picture it draws nothing. It also works in buffers shared by the
// whole file, so two tinted drawings must not overlap.
constexpr int32_t kBackgroundPictureId = 1000;
constexpr const char* kBackgroundTintList = "background tint";
constexpr const char* kDefaultColourList = "default colour";

// The tinted area's pixels, kept between drawings so that a redraw does not allocate.
std::vector<uint32_t> gBackgroundArea;
// Both byte buffers are refilled at each tinted drawing; what carries over is their capacity, not
// their contents.
std::vector<uint8_t> gBackgroundBrightness;
std::vector<uint8_t> gBackgroundTexture;

CTimer gEditorTimer;
SEditorTicks gEditorTicks;

// The first byte of every pixel of the picture, row after row; false when it cannot be held.
bool BackgroundFirstBytes(CImage* picture, std::vector<uint8_t>& out, uint32_t width, uint32_t height)
{
    CHolder hold(picture);
    // A picture smaller than asked for is refused, since the loops below index by width and height
    // without checking again.
    if (!hold.IsHeld() || picture->UnitsPerRow() < width || picture->TotalRows() < height)
        return false;
    out.resize(size_t(width) * size_t(height));
    for (uint32_t y = 0; y < height; ++y) {
        // A stored row may be longer than width, so the source steps by UnitsPerRow while out is
        // packed. With 12 units per row and width 10, pixel (3, 2) is read at 27 and stored at 23.
        const CImVector* row = picture->Get() + size_t(y) * picture->UnitsPerRow();
        for (uint32_t x = 0; x < width; ++x)
            out[size_t(y) * width + x] = uint8_t(row[x].Get());
    }
    return true;
}

// The 256 x 256 texture from the element's picture, repeated when it is smaller.
bool BackgroundTexture(CImage* picture, std::vector<uint8_t>& out)
{
    // Zero sides are turned away here because the wrap below takes remainders by them.
    if (!picture || picture->UnitsPerRow() == 0 || picture->TotalRows() == 0)
        return false;
    CHolder hold(picture);
    if (!hold.IsHeld())
        return false;
    const uint32_t w = picture->UnitsPerRow(), h = picture->TotalRows();
    out.resize(256 * 256);
    // The remainders repeat the picture: at 100 pixels wide, x = 205 reads column 5. A picture
    // larger than 256 gives its top left corner.
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x)
            out[y * 256 + x] = uint8_t(picture->Get()[size_t(y % h) * w + (x % w)].Get());
    return true;
}

} // namespace

// Both rect and the callback's x and y are in the surface's logical coordinates. The callback runs
// for the visible part of rect, so it may subtract rect's corner without going negative, and it
// returns false to leave a pixel as it was. An empty visible part counts as success.
int32_t PaintVisiblePixels(CImage* surface, const CiRect& rect,
                           const std::function<bool(int32_t x, int32_t y, uint32_t& colour)>& colour)
{
    const CiRect visible = CiRect::Intersection(rect, surface->LogicalActiveArea());
    if (visible.Empty())
        return kNoErr;
    CiRect whole = surface->TotalArea();
    CImNavigator nav(surface, &whole, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    // The navigator is addressed from the logical origin: with origin.x = 40, logical x = 43 goes
    // to column 3.
    const C2iVector origin = surface->LogicalOrigin();
    for (int32_t y = visible.top; y < visible.bottom; ++y)
        for (int32_t x = visible.left; x < visible.right; ++x)
            if (uint32_t c = 0; colour(x, y, c))
                nav.AtAbs(x - origin.x, y - origin.y)->Set(c);
    return kNoErr;
}

// Built on the first call and handed out by mutable reference, so a change made by the setup is
// what the next drawing reads.
STerrainBackground& TerrainBackground()
{
    static STerrainBackground background;
    return background;
}

// The pointer is cleared after the delete, so releasing twice does no harm and
// TintedBackgroundProc finds null and skips its drawing.
void ReleaseTerrainBackground()
{
    STerrainBackground& background = TerrainBackground();
    delete background.picture;
    background.picture = nullptr;
}

// The old picture goes first, so a failure on the way leaves no picture at all, while the tint and
// ramp of an earlier call stay.
int32_t SetupBackgroundTint(CResourceEnv& env)
{
    STerrainBackground& background = TerrainBackground();
    ReleaseTerrainBackground();
    CAppl* appl = CAppl::Appl();
    if (!appl || !appl->SpoolEnv())
        return kErrOutOfMemory;
    CImParms own;
    auto* picture = new (std::nothrow) CImage(CImCreation(appl->SpoolEnv(), 0, 0), own);
    if (!picture)
        return kErrOutOfMemory;
    CImParms parms(true, CImResRef(kBackgroundPictureId, true), CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc,
                   CSuParms::kDefaultPriority);
    if (const int32_t err = CResourceEnv::LoadResource(&env, *picture, parms, true)) {
        // Until it is stored in the shared background the picture belongs to this function, so a
        // failed load has to delete it here.
        delete picture;
        return err;
    }
    background.picture = picture;

    CIxColor tint(env, kBackgroundTintList, 0);
    if (tint.IsValid())
        background.tint = tint.Color().Get() & 0x00FFFFFFu;
    // The ramp is needed even when the colour list gives no valid tint: the first call then builds
    // it from the tint already stored, and later calls keep it.
    if (tint.IsValid() || !background.rampBuilt) {
        BuildTintRamp(background.tint, background.ramp);
        background.rampBuilt = true;
    }
    return kNoErr;
}

int32_t TintedBackgroundProc(CElement* element, uint32_t layer, CImage* surface)
{
    const STerrainBackground& background = TerrainBackground();
    if (layer != 0 || !element || !surface || !background.picture)
        return kNoErr;
    const CiRect box = element->LocalLocation();
    const int32_t width = box.Width(), height = box.Height();
    const auto w = int32_t(background.picture->UnitsPerRow()), h = int32_t(background.picture->TotalRows());
    if (width <= 0 || height <= 0 || w <= 0 || h <= 0)
        return kNoErr;
    auto* own = dynamic_cast<CImElement*>(element);
    CImage* texture = own ? own->Image() : nullptr;
    // The vectors may throw while growing; the exception becomes a result code here, so it does
    // not travel through the caller of the render procedure.
    try {
        if (!BackgroundFirstBytes(background.picture, gBackgroundBrightness, uint32_t(w), uint32_t(h)) ||
            !BackgroundTexture(texture, gBackgroundTexture))
            return kNoErr;
        gBackgroundArea.resize(size_t(width) * size_t(height));
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    TintedBackgroundPixels(gBackgroundBrightness.data(), w, h, gBackgroundTexture.data(), background.ramp, width,
                           height, gBackgroundArea.data());
    return PaintVisiblePixels(surface, box, [&box, width](int32_t x, int32_t y, uint32_t& c) {
        // The area is packed at the box's width: with the box at (8, 4) and width 100, pixel (10,
        // 5) is entry 102. The OR makes the pixel opaque.
        c = gBackgroundArea[size_t(y - box.top) * size_t(width) + size_t(x - box.left)] | 0xFF000000u;
        return true;
    });
}

int32_t PlainBackgroundProc(CElement* element, uint32_t layer, CImage* surface)
{
    const STerrainBackground& background = TerrainBackground();
    if (layer != 0 || !element || !surface)
        return kNoErr;
    const CiRect box = element->LocalLocation();
    if (background.tiled) {
        // The hold has to last until PaintVisiblePixels returns, because the callback reads the
        // tile's pixels through a bare pointer.
        CHolder hold(background.tiled);
        const auto tw = int32_t(background.tiled->UnitsPerRow()), th = int32_t(background.tiled->TotalRows());
        if (!hold.IsHeld())
            return kErrOutOfMemory;
        if (tw <= 0 || th <= 0)
            return kNoErr;
        const CImVector* tile = background.tiled->Get();
        return PaintVisiblePixels(surface, box, [&box, tile, tw, th](int32_t x, int32_t y, uint32_t& c) {
            // Tiling starts at the box's corner, not the surface's: with the box at x = 10 and a
            // tile 64 wide, x = 80 reads column 6.
            c = tile[size_t((y - box.top) % th) * size_t(tw) + size_t((x - box.left) % tw)].Get() | 0xFF000000u;
            return true;
        });
    }
    const uint32_t plain = background.plainColour | 0xFF000000u;
    return PaintVisiblePixels(surface, box, [plain](int32_t, int32_t, uint32_t& c) {
        c = plain;
        return true;
    });
}

void RememberEditorTicks()
{
    gEditorTimer.RememberTicks();
    gEditorTicks.ticks = CTimer::Ticks();
    gEditorTicks.period = 20;
    gEditorTicks.counters[0] = gEditorTicks.counters[1] = 0;
}

const SEditorTicks& EditorTicks()
{
    return gEditorTicks;
}

// Command+B runs this again after flipping plainBackground, so each branch also undoes the other:
// the plain one hides "bk", the tinted one shows it again and takes the plain procedure off the
// root.
int32_t CTerrainEditor::InstallBackground()
{
    STerrainBackground& background = TerrainBackground();
    if (CResourceEnv* env = ResEnv()) {
        CIxColor plain(*env, kDefaultColourList, 0);
        if (plain.IsValid())
            background.plainColour = plain.Color().Get();
    }
    CHoElement* root = HoElement();
    if (!root)
        return kNoErr;
    CElement* bk = nullptr;
    root->FindByPathName("bk", bk);
    if (plainBackground) {
        if (bk)
            bk->Hide(true);
        root->SetRender(&PlainBackgroundProc);
    } else {
        // The root's procedure is cleared just when it is the plain one, so a different one set
        // there is kept.
        if (root->TRender() == &PlainBackgroundProc)
            root->SetRender(nullptr);
        if (bk) {
            bk->Show(true);
            if (CResourceEnv* env = ResEnv())
                SetupBackgroundTint(*env);
            background.margin = 50;
            bk->SetRender(&TintedBackgroundProc);
        }
    }
    root->Invalidated(true);
    return kNoErr;
}
