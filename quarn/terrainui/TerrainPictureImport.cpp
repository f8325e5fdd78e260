/*
 * Brings pictures into the terrain editor along two routes. PictureIntoTerrain takes a picture
 * from the library or a file, resamples it to the terrain's side and writes it as elevations, or
 * with Command and Option hands a new picture to the editNewPicture hook. PasteSourcePicture
 * stores a grey copy of the clipboard picture in one of the editor's two sources. Colours kept
 * during an import sit in one static record reached through TerrainPictureColours.
 */
#include "quarn/terrainui/TerrainPictureImport.h"

#include <filesystem>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/ImGt.h"
#include "quarn/mateditors/DTE2.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/terrain/TerrainExport.h"

namespace {

// A picture of side x side in the application's spool environment, or null.
std::unique_ptr<CImage> TerrainImportPicture(uint32_t width, uint32_t height)
{
    CAppl* appl = CAppl::Appl();
    if (!appl || !appl->SpoolEnv() || width == 0 || height == 0)
        return nullptr;
    CImParms parms;
    // nothrow turns a failed allocation into null, so callers need only test for null.
    std::unique_ptr<CImage> image(new (std::nothrow) CImage(CImCreation(appl->SpoolEnv(), width, height), parms));
    if (!image || !image->IsValid())
        return nullptr;
    return image;
}

int32_t TerrainImportGetFile(const std::string& folder, CImage*& picture, uint32_t& bits, std::string& file)
{
    CFileSp chosen;
    CFileSp start(folder.c_str());
    // An empty folder passes no start location, and file is written only on success.
    const int32_t err = imGt::Get(picture, chosen, &bits, folder.empty() ? nullptr : &start, nullptr);
    if (err == kNoErr)
        file = chosen.Path();
    return err;
}

} // namespace

STerrainPictureColours& TerrainPictureColours()
{
    static STerrainPictureColours colours;
    return colours;
}

void SetPictureColours(int32_t side, const uint32_t* pixels)
{
    STerrainPictureColours& colours = TerrainPictureColours();
    // The old copy goes first, so pixels must not point into it. side is set only after assign
    // succeeds, so a nonzero side means a full set of pixels.
    colours.pixels.clear();
    colours.pixels.shrink_to_fit();
    colours.side = 0;
    colours.changed = true;
    if (!pixels || side <= 0)
        return;
    try {
        colours.pixels.assign(pixels, pixels + size_t(side) * size_t(side));
        colours.side = side;
    } catch (const std::bad_alloc&) {
        colours.pixels.clear();
    }
}

void OpenTextureEditorOnPicture(CImage* picture)
{
    CDTE2* textureEditor = CDTE2::Current();
    if (!textureEditor || !picture)
        return;
    // Set before the editor opens and withdrawn when EditImage fails, so no close message remains
    // for a picture it did not take.
    textureEditor->SetCloseMessage("terrain editor");
    if (textureEditor->EditImage(picture) != kNoErr)
        textureEditor->SetCloseMessage(nullptr);
}

int32_t PictureIntoTerrain(C3dHeightField* terrain, CTerrainEditor& editor, SPictureImportHooks& hooks,
                           bool& filled)
{
    filled = false;
    if (!terrain)
        return kErrOutOfMemory;
    const int32_t d = terrain->GridSide();
    const bool command = editor.KeyHeld(CTerrainEditor::kKeyCommand);
    const bool option = editor.KeyHeld(CTerrainEditor::kKeyOption);

    if (command && option) {
        // Made before the old dtePicture is deleted, so a failure leaves that one in place.
        std::unique_ptr<CImage> made = TerrainImportPicture(uint32_t(d), uint32_t(d));
        if (!made)
            return kErrOutOfMemory;
        // The picture the deep texture editor renders into; the editor takes it back when the
        // texture editor closes with OK.
        delete editor.dtePicture;
        editor.dtePicture = made.release();
        if (hooks.editNewPicture)
            hooks.editNewPicture(editor.dtePicture);
        filled = true;
        return kNoErr;
    }

    CImage* source = nullptr;
    std::unique_ptr<CImage> owned;
    // Only the file route changes this; library pictures are handled as 8-bit.
    uint32_t bits = 8;
    if (command) {
        if (!hooks.chooseLibraryPicture || !hooks.chooseLibraryPicture(source) || !source) {
            filled = true; // the library window had the last word
            return kNoErr;
        }
    } else {
        CImage* read = nullptr;
        std::string file;
        const int32_t err = hooks.getFile ? hooks.getFile(hooks.folder, read, bits, file)
                                          : TerrainImportGetFile(hooks.folder, read, bits, file);
        // Owned before err is looked at, so a picture returned along with an error is freed too.
        owned.reset(read);
        editor.pictureDepthCode = bits == 16 ? FourCC("16bt") : FourCC("8bit");
        editor.pictureDepth = bits == 16 ? 16 : 8;
        if (err == kStatusCancelled)
            return kNoErr;
        if (err != kNoErr)
            return err;
        if (!owned || !owned->IsValid())
            return kErrOutOfMemory;
        source = owned.get();
        hooks.folder = std::filesystem::path(file).parent_path().string();
        if (hooks.storeFolder && !hooks.storeFolder(hooks.folder)) {
            filled = true;
            return kNoErr;
        }
    }
    const bool deep = bits == 16;

    std::unique_ptr<CImage> picture = TerrainImportPicture(uint32_t(d), uint32_t(d));
    if (!picture)
        return kNoErr;
    const bool resampled = deep ? picture->Resample16(source, CImage::kFilterBilinear)
                                : picture->Resample(source, CImage::kFilterBilinear);
    if (!resampled)
        return kNoErr;
    if (option) {
        // Sampled from source again, since an 8-bit picture is about to lose its colours. If this
        // copy cannot be made or held, the import goes on without new colours.
        std::unique_ptr<CImage> colours = TerrainImportPicture(uint32_t(d), uint32_t(d));
        if (colours && colours->Resample(source, CImage::kFilterBilinear)) {
            CHolder hold(colours.get());
            if (hold.IsHeld()) {
                SetPictureColours(d, reinterpret_cast<const uint32_t*>(colours->Get()));
                TerrainPictureColours().inUse = true;
            }
        }
    }
    if (!deep && !picture->DesaturateIVs())
        return kNoErr;
    {
        // Tries the hold before any elevation is written; the scope ends it again before
        // SetElevationsFromPicture.
        C3dHeightField::CMemHolder hold(true, terrain);
        if (!hold.IsHeld())
            return kErrOutOfMemory;
    }
    if (const int32_t err = C3dHeightField::SetElevationsFromPicture(d, terrain, picture.get(), deep ? 16 : 8))
        return err;
    editor.RefreshPreview(true, !editor.autoUpdate, true, terrain);
    editor.NoteEdit();
    filled = true;
    return kNoErr;
}

int32_t PasteSourcePicture(CTerrainEditor& editor, int32_t which)
{
    if (which < 0 || which > 1)
        return kErrInvalidParameter;
    if (!ClipboardHasPicture())
        return editor.ShowMessage(0);
    CPointerBusy busy;
    std::unique_ptr<CImage> owned(ImageFromClipboard(editor.DestWindow()));
    // A bitmap still on the clipboard is reported as a lack of memory; one gone since the first
    // check gets the same message as an empty clipboard.
    if (!owned)
        return ClipboardHasPicture() ? kErrOutOfMemory : editor.ShowMessage(0);
    // The grey copy keeps the pasted size and is finished before the old source is deleted, so a
    // failure leaves that source as it was.
    std::unique_ptr<CImage> grey = TerrainImportPicture(owned->UnitsPerRow(), owned->TotalRows());
    if (!grey || !grey->Resample(owned.get(), CImage::kFilterBilinear) || !grey->DesaturateIVs())
        return kErrOutOfMemory;
    CTerrainEditor::SPictureSource& source = editor.pictureSources[which];
    // The source owns its terrain as well as its picture. Both go, so nothing of the former source
    // remains when RefreshSourcePictures runs.
    delete source.terrain;
    source.terrain = nullptr;
    delete source.picture;
    source.picture = grey.release();
    source.kind = CTerrainEditor::kSourcePictureFile;
    source.bits = 8;
    return editor.RefreshSourcePictures(which);
}
