/*
 * Sets up and tears down the terrain editor, fills its two picture sources and generates new
 * terrain. A source is chosen with SetPictureSource and later written into a height field by
 * FillFromPictureSource, as a flat level, a picture or another terrain. GenerateTerrain works in
 * scratchTerrain: modes from 2 up run the fractal engine with a preset, while modes 0 and 1 run
 * their own routines and, with a crop square, go through FeatherIntoFrame to blend with the
 * working terrain. CropCellFrame supplies the cells that both paths use.
 */
#include "quarn/terrainui/TerrainEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "imagegate/ImGt.h"
#include "quarn/mateditors/DTE2ElementProcs.h"
#include "quarn/terrain/GridResample.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrain/NewTerrain.h"
#include "quarn/terrainui/TerrainAction.h"

namespace {

// Presets of the modes 'cm02' .. 'cm26' in mode order.
constexpr int32_t kNewTerrainPresets[25] = {0,  24, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                            12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 22};

// The number of a mode 'cmNN'; -1 for anything else.
int32_t NewTerrainModeNumber(uint32_t mode)
{
    if ((mode >> 16) != (FourCC("cm00") >> 16))
        return -1;
    // The subtraction is unsigned, so characters below '0' wrap to large values and the single
    // test against 9 rejects them too.
    const uint32_t tens = ((mode >> 8) & 255) - '0', units = (mode & 255) - '0';
    if (tens > 9 || units > 9)
        return -1;
    const int32_t number = int32_t(tens * 10 + units);
    return number <= 26 ? number : -1;
}

// The folder part of a file path (up to its last separator), cut to the field's size.
void KeepPictureFolder(const char* path, char* folder, size_t size)
{
    const char* slash = std::strrchr(path, '/');
    // A path without a separator gives an empty folder, which SetPictureSource takes as having no
    // starting place for the next choice.
    const size_t length = slash ? std::min(size_t(slash - path), size - 1) : 0;
    std::memcpy(folder, path, length);
    folder[length] = 0;
}

} // namespace

// The table starts at mode 2, hence the shift: 'cm02' gives preset 0, 'cm03' gives 24 and 'cm26'
// gives 22. Modes 0 and 1 have no preset and give -1, as do unknown codes.
int32_t NewTerrainPreset(uint32_t mode)
{
    const int32_t number = NewTerrainModeNumber(mode);
    return number >= 2 ? kNewTerrainPresets[number - 2] : -1;
}

CTerrainEditor::CTerrainEditor(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, WS_POPUP)
{
    newTerrainMode = FourCC("cm00");
    pictureSources[0].kind = kSourceSceneTerrain;
    pictureSources[1].kind = kSourceWhite;
    pictureDepthCode = FourCC("8bit");
    precisionCode = FourCC("16bt");
    // Made once when the program sets up its windows; the edit command finds it before its
    // first set-up.
    MakeCurrent_();
}

// The hover check comes before ReleaseWindow_ because it walks from the hovered element up through
// its parents, looking for this window's root; both must still exist for that.
CTerrainEditor::~CTerrainEditor()
{
    // The shared hovered element must not outlive this window's elements.
    for (CElement* e = HoveredElement(); e; e = e->Parent())
        if (e == HoElement()) {
            SetHoveredElement(nullptr);
            break;
        }
    ReleaseWindow_();
    for (SPictureSource& source : pictureSources)
        ClearPictureSource_(source);
    delete filterResultPicture;
    delete dtePicture;
    delete filterPreview;
    delete terrainAction;
    ClearWorkTerrains_();
}

// The hovered element is held outside this object, so the value may belong to another window. The
// destructor therefore tests for ownership before it resets it.
CElement* CTerrainEditor::HoveredElement() const
{
    return DTE2HoveredElement();
}

void CTerrainEditor::SetHoveredElement(CElement* element)
{
    SetDTE2HoveredElement(element);
}

// kNoErr means that a usable text was found, even when there is no application object to show it.
// An entry that is negative, unreadable, empty or marked invalid gives kErrGeneric.
int32_t CTerrainEditor::ShowMessage(int32_t entry)
{
    if (!ResEnv() || entry < 0)
        return kErrGeneric;
    CIxText list(*ResEnv(), "errors and warning", uint32_t(entry));
    const char* text = list.Result() == kNoErr ? list.Text(uint32_t(entry)) : nullptr;
    if (!text || !*text || std::strcmp(text, CIxText::kInvalidText) == 0)
        return kErrGeneric;
    if (CAppl* appl = CAppl::Appl())
        appl->NotifyError(text);
    return kNoErr;
}

// The pointers are reset after the deletes, so clearing twice does no harm. The kind, the depth
// and the folder stay as they were; callers that switch sources set the kind afterwards.
void CTerrainEditor::ClearPictureSource_(SPictureSource& source)
{
    delete source.terrain;
    source.terrain = nullptr;
    delete source.picture;
    source.picture = nullptr;
}

// Replaces what a source owns and then refreshes its pictures. Early returns, including the one
// for an unknown choice, skip that refresh.
int32_t CTerrainEditor::SetPictureSource(uint32_t choice, int32_t which)
{
    if (which < 0 || which > 1)
        return kErrInvalidParameter;
    SPictureSource& source = pictureSources[which];
    switch (choice) {
    case kSourceBlack:
    case kSourceSceneTerrain:
    case kSourceGrey25:
    case kSourceGrey50:
    case kSourceGrey75:
    case kSourceWhite:
        ClearPictureSource_(source);
        source.kind = choice;
        break;
    case kSourcePictureFile: {
        CImage* picture = nullptr;
        CFileSp chosen;
        uint32_t bits = 8;
        CFileSp start(source.folder);
        // The picture is loaded into a local first, and the old source is cleared only once the
        // new one is valid, so a failed choice leaves the old picture or terrain in use.
        const int32_t err = imGt::Get(picture, chosen, &bits, source.folder[0] ? &start : nullptr, nullptr);
        if (err == kErrInvalidFormat)
            ShowMessage(2);
        if (err != kNoErr)
            return err;
        // Any depth other than 8 is treated as 16. Depth and folder are stored before the picture
        // is checked, so they change even if it then proves invalid.
        pictureDepthCode = bits == 8 ? FourCC("8bit") : FourCC("16bt");
        pictureDepth = bits == 8 ? 8 : 16;
        KeepPictureFolder(chosen.Path(), source.folder, sizeof source.folder);
        if (!picture)
            return kErrOutOfMemory;
        if (!picture->IsValid()) {
            const int32_t pictureErr = picture->lastError() != kNoErr ? picture->lastError() : kErrGeneric;
            delete picture;
            return pictureErr;
        }
        ClearPictureSource_(source);
        source.kind = kSourcePictureFile;
        // Ownership passes to the source here; ClearPictureSource_ deletes the picture later.
        source.picture = picture;
        source.bits = pictureDepth;
        break;
    }
    case kSourceCurrentTerrain: {
        delete source.picture;
        source.picture = nullptr;
        // An existing terrain object is reused, so choosing this source again only refills it from
        // the working terrain.
        if (!source.terrain && !(source.terrain = CreateQuarnHeightField(false)))
            return kErrOutOfMemory;
        if (workingTerrain) {
            const int32_t err = source.terrain->gridMemory.CopyFrom(workingTerrain->gridMemory);
            if (err != kNoErr)
                return err;
        }
        source.kind = kSourceCurrentTerrain;
        break;
    }
    default:
        return kNoErr;
    }
    return RefreshSourcePictures(which);
}

// The flat sources only pick a level and leave the switch for the common fill at the end; pictures
// and terrains return from inside it. A picture or terrain that is not there gives
// kErrOutOfMemory, and an unknown kind leaves the target untouched.
int32_t CTerrainEditor::FillFromPictureSource(int32_t which, C3dHeightField* terrain)
{
    if (which < 0 || which > 1 || !terrain)
        return kErrInvalidParameter;
    const SPictureSource& source = pictureSources[which];
    const int32_t n = terrain->GridSide();
    uint16_t level = 0;
    switch (source.kind) {
    case kSourceBlack:
        break;
    case kSourceGrey25:
        // The greys are quarters of the 16-bit range, rounded down: 0x3FFF is 16383 of 65535.
        level = 0x3FFF;
        break;
    case kSourceGrey50:
        level = 0x7FFF;
        break;
    case kSourceGrey75:
        level = 0xBFFF;
        break;
    case kSourceWhite:
        level = 0xFFFF;
        break;
    case kSourcePictureFile:
        if (!source.picture)
            return kErrOutOfMemory;
        return C3dHeightField::SetElevationsFromPicture(n, terrain, source.picture, source.bits);
    case kSourceCurrentTerrain:
    case kSourceSceneTerrain: {
        // The scene's terrain is only borrowed, while source.terrain belongs to the source.
        C3dHeightField* from = source.kind == kSourceCurrentTerrain ? source.terrain : sceneTerrain;
        if (!from)
            return kErrOutOfMemory;
        const int32_t side = from->GridSide();
        if (side == n)
            return terrain->gridMemory.CopyFrom(from->gridMemory);
        // Grid() is used only once both holders report their memory as held. Terrains of equal
        // side have already returned through the plain copy, so only differing sides are
        // resampled.
        C3dHeightField::CMemHolder read(false, from);
        C3dHeightField::CMemHolder write(true, terrain);
        if (!read.IsHeld() || !write.IsHeld() || side <= 0)
            return kErrOutOfMemory;
        ResampleGrid(terrain->Grid(), from->Grid(), side, n);
        return kNoErr;
    }
    default:
        return kNoErr;
    }
    C3dHeightField::CMemHolder write(true, terrain);
    if (!write.IsHeld())
        return kErrOutOfMemory;
    std::fill(terrain->Grid(), terrain->Grid() + size_t(n) * size_t(n), level);
    return kNoErr;
}

int32_t CTerrainEditor::FilterWorkingTerrain()
{
    // The image library hosts no image-filter plug-ins on this platform, so none is ever
    // chosen and the working terrain stays as it is.
    return kNoErr;
}

// Turns the crop square's preview pixels into grid cells, with the whole grid as the answer when
// no square is shown or the preview has no size. Fractions are cut off, and the last row and
// column act as end bounds.
SGridFrame CTerrainEditor::CropCellFrame(int32_t n) const
{
    SGridFrame frame{0, 0, n, n};
    const int32_t W = previewArea.Width(), H = previewArea.Height();
    if (cropShown && W > 0 && H > 0) {
        const double left = std::max(0, cropRect.left), top = std::max(0, cropRect.top);
        const double right = std::min(W, cropRect.right), bottom = std::min(H, cropRect.bottom);
        frame.firstColumn = int32_t(left / W * n);
        frame.lastColumn = int32_t(right / W * n);
        // Preview y runs down while rows run up, so the first row comes from the square's bottom.
        // With H = 512 and n = 256, top 64 and bottom 192 give rows 160 to 224.
        frame.firstRow = int32_t((H - bottom) / H * n);
        frame.lastRow = int32_t((H - top) / H * n);
    }
    return frame;
}

// An unknown mode or a missing terrain counts as nothing to do and returns kNoErr. The generated
// heights end up in scratchTerrain; the working terrain serves as the base for blending.
int32_t CTerrainEditor::GenerateTerrain()
{
    const int32_t number = NewTerrainModeNumber(newTerrainMode);
    if (number < 0 || !workingTerrain || !scratchTerrain)
        return kNoErr;
    if (number >= 2)
        fractalEngine.currentPreset = kNewTerrainPresets[number - 2];
    // The copy comes before the holder is taken and before GridSide() is read, so n below is the
    // side that scratchTerrain has after it.
    int32_t err = CopyTerrain(scratchTerrain, workingTerrain, 0);
    if (err != kNoErr)
        return err;
    C3dHeightField::CMemHolder scratch(true, scratchTerrain);
    if (!scratch.IsHeld())
        return kErrOutOfMemory;
    const int32_t n = scratchTerrain->GridSide();
    const bool limiting = cropShown && previewArea.Width() > 0 && previewArea.Height() > 0;
    const SGridFrame frame = CropCellFrame(n);
    if (number >= 2) {
        // The engine fills rows a0 .. and columns a1 .., a3 - a1 rows of a2 - a0 columns.
        const int32_t rect[4] = {frame.firstRow, frame.firstColumn,
                                 frame.firstRow + (frame.lastColumn - frame.firstColumn),
                                 frame.firstColumn + (frame.lastRow - frame.firstRow)};
        // The engine receives the frame and the clip range itself, so these modes return without
        // the feathering step.
        return fractalEngine.Generate(rect, scratchTerrain->Grid(), n, limiting, float(clipLow), float(clipHigh),
                                      newTerrainFlags[0] != 0, newTerrainFlags[1] != 0, newTerrainFlags[2] != 0,
                                      newTerrainTest);
    }
    if (number == 0)
        ClassicFractal(scratchTerrain);
    else
        RidgedFractal(newTerrainTest, scratchTerrain->Grid(), n, newTerrainFlags[1] != 0, newTerrainFlags[0] != 0,
                      newTerrainFlags[2] != 0);
    if (limiting) {
        C3dHeightField::CMemHolder working(true, workingTerrain);
        // Both grids are indexed with the same n below, so a working terrain of another side must
        // stop here.
        if (!working.IsHeld() || workingTerrain->GridSide() != n)
            return kErrOutOfMemory;
        return FeatherIntoFrame(scratchTerrain->Grid(), *this, workingTerrain->Grid(), n, frame);
    }
    return kNoErr;
}

// On entry result holds the generated heights and base the old ones. Cells outside the frame, on
// its border, or whose old height lies outside the clip range get the old height back. The inner
// part keeps the generated height, and a strip a fifth of the frame wide along each side fades
// between the two.
int32_t FeatherIntoFrame(uint16_t* result, const CTerrainEditor& editor, const uint16_t* base, int32_t n,
                         const SGridFrame& frame)
{
    const int32_t r0 = frame.firstRow, c0 = frame.firstColumn;
    const int32_t w = frame.lastColumn - c0, h = frame.lastRow - r0;
    // A side under 5 cells gives a strip of width 0. No cell then counts as near that side, so the
    // divisions by fu and fv below never meet a zero.
    const int32_t fu = int32_t(w * 0.2), fv = int32_t(h * 0.2);
    // The clip range becomes 16-bit heights: 0.25 gives 16383. It is compared with the old height
    // B, not with the generated one.
    const int32_t lo = int32_t(float(std::max(0.0, editor.clipLow)) * 65535);
    const int32_t hi = int32_t(float(std::min(1.0, editor.clipHigh)) * 65535);
    for (int32_t i = 0; i < n; ++i) {
        uint16_t* out = result + size_t(i) * size_t(n);
        const uint16_t* under = base + size_t(i) * size_t(n);
        for (int32_t j = 0; j < n; ++j) {
            const int32_t B = under[j];
            if (!(c0 < j && j < frame.lastColumn && r0 < i && i < frame.lastRow) || B < lo || B > hi) {
                out[j] = uint16_t(B);
                continue;
            }
            const int32_t dx = j - c0, dxr = w - dx, dy = i - r0, dyr = h - dy;
            if (fu <= dx && dx <= w - fu && fv <= dy && dy <= h - fv)
                continue;
            const bool nearFirstColumn = dx < fu, inColumns = dx < fu || dx > w - fu;
            const bool inRows = dy < fv || dy > h - fv;
            const int32_t columnDistance = nearFirstColumn ? dx : dxr;
            const int32_t rowDistance = dy < fv ? dy : dyr;
            bool useRows = inRows;
            // In a corner both strips apply and the nearer border decides. On equal distances the
            // rows win beside the first column and the columns win beside the last.
            if (inRows && inColumns)
                useRows = rowDistance < columnDistance || (rowDistance == columnDistance && nearFirstColumn);
            const int32_t G = out[j];
            const float share = useRows ? float(rowDistance) / float(fv) : float(columnDistance) / float(fu);
            // A share of 0 gives the old height and 1 the generated one. With fu = 20 and a
            // distance of 5 the share is 0.25, so G = 40000 and B = 20000 give 25000.
            const double v = std::trunc(G + (B - G) * (1.0 - double(share)));
            out[j] = uint16_t(std::clamp(v, 0.0, 65535.0));
        }
    }
    return kNoErr;
}
