/*
 * Loads a picture through a dialog or from a given path; both routes yield an owned image, its bit
 * depth and the chosen file. One shared path then remembers the folder, greys 16-bit pictures,
 * resizes the document and copies the pixels into its render image. The display state and blit
 * request are set here only once that copy has succeeded.
 */
#include "quarn/shell/RenderImagePicture.h"

#include <filesystem>
#include <memory>

#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/ImGt.h"
#include "imagegate/PictureReaders.h"
#include "quarn/files/RememberedFolders.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/shell/DocWindow.h"

void GreyFromSixteenBitPicture(CImage& image)
{
    const CiRect all = image.TotalArea();
    CImNavigator navigator(&image, &all, true, true);
    if (!navigator.IsValid())
        return;
    for (int32_t y = 0; y < navigator.TotalRows(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(navigator.B_() + size_t(y) * navigator.BytesPerRow());
        for (int32_t x = 0; x < navigator.TotalX(); ++x) {
            const uint32_t r = (row[x] >> 16) & 0xFF, g = (row[x] >> 8) & 0xFF;
            const uint32_t v = (r & 0xF8) | (g >> 5);
            // Red's top five bits and green's top three form one grey byte: red 0xAB and green
            // 0xCD give 0xA8 | 6 = 0xAE, stored as 0x00AEAEAE.
            row[x] = v << 16 | v << 8 | v;
        }
    }
}

int32_t OpenPictureIntoRenderImage(const CFileSp& file, CDocWindow& window, bool withDialog)
{
    CPointerBusy busy;
    CFileSp start = RememberedFolder(kFolderOpenRenderPicture);
    std::unique_ptr<CImage> picture;
    uint32_t bits = 8;
    CFileSp chosen;
    if (withDialog) {
        CImage* read = nullptr;
        if (window.UICmF())
            window.UICmF()->IncreaseModality();
        const int32_t err = imGt::Get(read, chosen, &bits, start.Path()[0] ? &start : nullptr, nullptr);
        if (window.UICmF())
            window.UICmF()->DecreaseModality();
        // Owned before the error check, so an image handed back along with an error is still
        // freed.
        picture.reset(read);
        if (err != kNoErr)
            return err;
    } else {
        if (!file.Path()[0])
            return kNoErr;
        SPictureRead read;
        if (const int32_t err = ReadPictureFile(file.Path(), HostScratchSpool(), read))
            return err;
        picture = std::move(read.image);
        bits = read.bits;
        chosen = file;
    }
    // A bare file name has no parent, which makes the remembered folder empty. The slot is updated
    // before the picture is checked, so an unusable picture still changes it.
    const std::string folder = std::filesystem::path(chosen.Path()).parent_path().string();
    if (!RememberFolder(kFolderOpenRenderPicture, CFileSp(folder.c_str())))
        return 1;
    if (!picture || !picture->IsValid())
        return kErrOutOfMemory;
    if (bits == 16)
        GreyFromSixteenBitPicture(*picture);

    // The render image takes the picture's size first, so that every pixel has its place.
    const C2iVector size(int32_t(picture->UnitsPerRow()), int32_t(picture->TotalRows()));
    if (const int32_t err = window.SetDocumentSize(window.ViewSize(), size))
        return err;
    CImage* render = window.Document().RenderImage();
    if (!render || !render->CopyIVs(picture.get()))
        return kErrOutOfMemory;
    window.SetDisplayState(CDocWindow::kDocStateImage);
    // Added to the requests already set, which stay in place.
    window.SetRenderRequest(window.RenderRequest() | CRenderWindow::kRequestBlit);
    return kNoErr;
}
