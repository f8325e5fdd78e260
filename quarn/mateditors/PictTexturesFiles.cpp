// The picture library's file commands: picture list files opened and saved, picture files
// imported as new pictures or into the current picture's colour or alpha, and the first frame
// of a video. Each dialog starts in, and keeps, the folder of its own remembered slot.

#include "quarn/mateditors/PictTextures.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResEntry.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/VideoStream.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/ImGt.h"
#include "quarn/files/RememberedFolders.h"
#include "quarn/mateditors/PictureFit.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/PictTexture.h"

namespace {

constexpr const char* kPictFilesCreator = "Vld6";
// ReadPictureList picks entries by this type, so with another string here the pictures in existing
// list files would be passed over without an error.
constexpr const char* kPictFilesPictureType = "C3dCImage";
constexpr const char* kPictFilesExtension = ".lst";

CSpoolSys* PictFilesSpool()
{
    // Null when there is no application; PictFilesNewImage turns that into a null image, which its
    // callers report as out of memory.
    CAppl* appl = CAppl::Appl();
    return appl ? appl->SpoolEnv() : nullptr;
}

// The file type a list file is opened or made with: the first four characters of the list's
// description.
std::string PictFilesType(const std::string& description)
{
    // A short description is padded with spaces: "ab" gives "ab" and two spaces, an empty one four
    // spaces. Saving and opening both derive the type from fileTexts_[0], so a change to that
    // text's first four characters changes the type for both.
    std::string type = description.substr(0, 4);
    type.resize(4, ' ');
    return type;
}

// Never returns null: a file that could not be opened shows in IsValid() and ResResult() of the
// environment, which the callers check. Destroying the environment ends its hold on the file.
std::unique_ptr<CResourceEnv> PictFilesOpenList(const std::string& path, const std::string& type, bool write)
{
    return std::make_unique<CResourceEnv>(CFileSp(path.c_str()), write ? CFile::kPermReadWrite : CFile::kPermRead,
                                          CResourceEnv::DefFormat(), kPictFilesCreator, type.c_str(), nullptr,
                                          CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                          CResourceEnv::kTablePriority, !write);
}

// Pairs of description and pattern, each ended by a zero, and a closing zero.
std::string PictFilesFilter(std::initializer_list<const std::string*> texts)
{
    std::string filter;
    // Appended one by one because the zeros are part of the text: "Lists" and "*.lst" become
    // "Lists\0*.lst\0\0". The result has to be handed on whole, since a reader that stops at the
    // first zero sees just the first description.
    for (const std::string* text : texts) {
        filter += *text;
        filter += '\0';
    }
    filter += '\0';
    return filter;
}

// The entry of the document's list that holds picture, or null.
SImageListEntry* PictFilesEntry(const CPictureHolder* picture)
{
    return gPictureList && picture ? gPictureList->Find(picture) : nullptr;
}

// The entry's navigator goes before its picture's pixels are replaced; textures look theirs up
// again.
void PictFilesReleaseNavigator(const CPictureHolder* picture)
{
    // The generation moves only when a navigator really goes, and the pointer is cleared at once,
    // so a second call for the same picture does nothing. A null picture, or one outside the list,
    // is passed over by PictFilesEntry.
    if (SImageListEntry* entry = PictFilesEntry(picture); entry && entry->navigator) {
        ++gPictureNavigatorGeneration;
        delete entry->navigator;
        entry->navigator = nullptr;
    }
}

// A picture whose alpha is 0 wherever 10000 random samples fall has none: it becomes opaque.
void PictFilesOpaqueWithoutAlpha(CImage& image)
{
    const CiRect all = image.TotalArea();
    CImNavigator navigator(&image, &all, true, true);
    // The distributions below include both ends, 0 to size - 1, and need a range that is not
    // empty, so an image without columns or rows leaves here.
    if (!navigator.IsValid() || navigator.TotalX() < 1 || navigator.TotalRows() < 1)
        return;
    // The fixed seed makes the outcome repeatable: the same picture is judged the same way at each
    // import.
    std::minstd_rand random(0x51C7u);
    std::uniform_int_distribution<int32_t> x(0, navigator.TotalX() - 1), y(0, navigator.TotalRows() - 1);
    auto at = [&](int32_t px, int32_t py) {
        return reinterpret_cast<uint32_t*>(navigator.B_() + size_t(py) * navigator.BytesPerRow()) + px;
    };
    // One sample with alpha settles it, and the image is left untouched. With alpha on 1 pixel in
    // 1000, the chance that all samples miss is 0.999 to the power 10000, about 1 in 22000.
    for (int i = 0; i < 10000; ++i)
        if (*at(x(random), y(random)) & 0xFF000000u)
            return;
    for (int32_t py = 0; py < navigator.TotalRows(); ++py)
        for (int32_t px = 0; px < navigator.TotalX(); ++px)
            *at(px, py) |= 0xFF000000u;
}

// A thumbnail rebuilt from image: cleared, image resampled into its largest proportional area,
// that area opaque. 0 or 9.
int32_t PictFilesThumbnail(CImage* thumbnail, CImage& image)
{
    // A window without this preview is no error: the paste goes on without a thumbnail.
    if (!thumbnail)
        return kNoErr;
    {
        // Clearing the whole thumbnail first leaves the margins beside the picture fully
        // transparent, with nothing of a former picture of other proportions. The block ends this
        // navigator before FitResample works on the same image.
        CImNavigator clear(thumbnail, nullptr, true, true);
        if (!clear.IsValid())
            return kErrOutOfMemory;
        for (int32_t y = 0; y < clear.TotalY(); ++y)
            for (int32_t x = 0; x < clear.TotalX(); ++x)
                *clear.AtAbs(x, y) = CImVector(0u);
    }
    if (const int32_t err = FitResample(thumbnail, &image))
        return err;
    CImNavigator opaque(thumbnail, nullptr, true, true);
    if (!opaque.IsValid())
        return kErrOutOfMemory;
    // The same proportional area that the resampling fills, clipped to the thumbnail so that
    // rounding cannot lead the loop outside it. A picture of 200 by 100 in a thumbnail of 64 by 64
    // covers 64 by 32; the rest stays transparent. The rectangles take top, left, bottom, right,
    // the vector width before height.
    const CiRect fit = CiRect::Intersection(
        ProportionalFitRect(CiRect(0, 0, opaque.TotalY(), opaque.TotalX()),
                C2iVector(int32_t(image.UnitsPerRow()), int32_t(image.TotalRows()))),
        CiRect(0, 0, opaque.TotalY(), opaque.TotalX()));
    for (int32_t y = fit.top; y < fit.bottom; ++y)
        for (int32_t x = fit.left; x < fit.right; ++x)
            *opaque.AtAbs(x, y) = CImVector(opaque.AtAbs(x, y)->Get() | 0xFF000000u);
    return kNoErr;
}

std::unique_ptr<CImage> PictFilesNewImage(uint32_t width, uint32_t height)
{
    CSpoolSys* spool = PictFilesSpool();
    if (!spool)
        return nullptr;
    CImParms parms;
    std::unique_ptr<CImage> image(new (std::nothrow) CImage(CImCreation(spool, width, height), parms));
    // An image that was allocated but is not valid is freed here, so callers need to test for null
    // alone.
    return image && image->IsValid() ? std::move(image) : nullptr;
}

// The dialog runs with the window's commands held modal.
template <class Run>
int32_t PictFilesModal(CUICmFunction* commands, Run&& run)
{
    // Raised and lowered in pairs around run, whose answer is passed on unchanged. Without a
    // command object the dialog still runs, just not held modal.
    if (commands)
        commands->IncreaseModality();
    const int32_t answer = run();
    if (commands)
        commands->DecreaseModality();
    return answer;
}

} // namespace

int32_t SavePictureResource(C3dCImage* picture, CResourceEnv* env)
{
    // The name written here comes back as entry.Name() in ReadPictureList, which registers it for
    // the picture again.
    return WritePictureResource(picture, env, picture ? picture->OwnIdentity() : 0, PictureName(picture));
}

int32_t WritePictureList(CResourceEnv* env)
{
    // Without a list nothing is written and the result is still success. The first picture that
    // fails ends the loop; SavePictureList then discards the half-written file.
    for (uint32_t i = 0; gPictureList && i < gPictureList->Used(); ++i) {
        C3dCImage* picture = gPictureList->GetEntry(i)->picture;
        if (!picture)
            return kErrOutOfMemory;
        if (const int32_t err = SavePictureResource(picture, env))
            return err;
    }
    return kNoErr;
}

int32_t ReadPictureList(CPictTextures& window, CResourceEnv* env)
{
    if (!env || !gPictureList)
        return kErrOutOfMemory;
    CResEntry entry;
    int32_t err = kNoErr;
    // Pictures are added to those already in the list, which is not emptied first. The first
    // failure ends the loop, but what was read before it stays, and so the relinking and the grid
    // update below run on failure too.
    for (uint32_t i = 0; err == kNoErr && env->GetIndResEntry(kPictFilesPictureType, i, entry); ++i) {
        err = LoadPictureResource(C3dImResRef(entry.Identity()), gPictureList, env, PictFilesSpool());
        // LoadPictureResource puts the new picture at the end of the list, so the last entry is
        // the one just read. A name that cannot be registered does not stop the reading.
        if (err == kNoErr)
            (void)RegisterPictureName(gPictureList->GetEntry(gPictureList->Used() - 1)->picture, entry.Name());
    }
    // The pictures read take identities of their own, so that none stands for another.
    RelinkPictureList(gPictureList);
    window.UpdateGrid();
    return err;
}

int32_t AlphaFromRed(CImage& target, CImage& source)
{
    const CiRect ta = target.TotalArea(), sa = source.TotalArea();
    // Target and source may be the same image, as in PictureLibraryPasteAlpha: each pixel is read
    // before it is written, and its red is not changed.
    CImNavigator t(&target, &ta, true, true), s(&source, &sa);
    if (!t.IsValid() || !s.IsValid())
        return kErrOutOfMemory;
    // Images of different size are matched from the top left corner without scaling; target pixels
    // beyond the source keep their alpha.
    const int32_t w = std::min(t.TotalX(), s.TotalX()), h = std::min(t.TotalRows(), s.TotalRows());
    for (int32_t y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(t.B_() + size_t(y) * t.BytesPerRow());
        const auto* in = reinterpret_cast<const uint32_t*>(s.B_() + size_t(y) * s.BytesPerRow());
        // Red sits in bits 16 to 23, and a shift by 8 brings it to the alpha bits. A target of
        // 0xFF112233 with a source of 0x00804020 becomes 0x80112233.
        for (int32_t x = 0; x < w; ++x)
            out[x] = (out[x] & 0x00FFFFFFu) | ((in[x] << 8) & 0xFF000000u);
    }
    return kNoErr;
}

// The current picture takes the size of image. A caller that wants to keep the picture's size
// resamples image to it first, as ImportPicture does for keepSize.
int32_t PictureLibraryPasteColour(CImage& image, CPictTextures& window)
{
    if (!window.HoElement() || !gPictLibraryCurrent || !gPictLibraryCurrent->IsValid()) {
        window.Beep();
        return kStatusHandled;
    }
    CImage* current = gPictLibraryCurrent->Image();
    const uint32_t w = image.UnitsPerRow(), h = image.TotalRows();
    // The new content is put together in a separate image because current is still needed as the
    // source of the alpha; resizing it first would lose that.
    std::unique_ptr<CImage> work = PictFilesNewImage(w, h);
    if (!work)
        return kErrOutOfMemory;
    // The current picture, resampled to the new size, keeps its alpha; the colour is the image's.
    PictFilesReleaseNavigator(gPictLibraryCurrent);
    // The order matters: the resampling fills colour and alpha from the current picture, then the
    // copy replaces just the colour. The other way round the old colour would win.
    if (!work->Resample(current, CImage::kFilterBilinear) || !work->CopyIVsRGB(&image))
        return kErrOutOfMemory;
    if (!current->Resize(w, h, 0, false, false) || !current->CopyIVs(work.get()))
        return kErrOutOfMemory;
    if (const int32_t err = PictFilesThumbnail(window.PreviewImage(CPictTextures::kPartColour), *work))
        return err;
    // The alpha keeps its content; its thumbnail follows the new proportions.
    if (CImage* alpha = window.PreviewImage(CPictTextures::kPartAlpha))
        DrawPictureFitted(alpha, nullptr, current, true, CPictTextures::kFrameNormal);
    window.RefreshPreviews();
    window.UpdateGrid();
    return kNoErr;
}

int32_t PictureLibraryPasteAlpha(CPictTextures& window, CImage& image)
{
    if (!gPictLibraryCurrent || !gPictLibraryCurrent->IsValid()) {
        window.Beep();
        return kStatusHandled;
    }
    CImage* current = gPictLibraryCurrent->Image();
    // Here the picture keeps its size and the file is fitted to it, the reverse of pasting colour.
    std::unique_ptr<CImage> work = PictFilesNewImage(current->UnitsPerRow(), current->TotalRows());
    // Removing the colour makes red, green and blue equal, so the red that AlphaFromRed takes is
    // the grey value itself.
    if (!work || !work->Resample(&image, CImage::kFilterBilinear) || !work->DesaturateIVs())
        return kErrOutOfMemory;
    if (const int32_t err = AlphaFromRed(*work, *work))
        return err;
    // The work image is grey with its alpha equal to that grey: its colour is the alpha's
    // thumbnail.
    if (const int32_t err = PictFilesThumbnail(window.PreviewImage(CPictTextures::kPartAlpha), *work))
        return err;
    if (!current->CopyIVsA(work.get()))
        return kErrOutOfMemory;
    window.RefreshPreviews();
    window.UpdateGrid();
    return kNoErr;
}

int32_t CPictTextures::ShowPictureCount(const char* text)
{
    // Without a status element there is nowhere to show the text, and the answer is 1.
    if (!status_)
        return 1;
    std::string shown;
    if (text) {
        shown = text;
    } else if (ResEnv()) {
        const int32_t count = PictureCount_();
        CIxText list(*ResEnv(), "none", CIxText::kNone);
        // Entry 0 is the text for exactly one picture, entry 1 for every other count, zero
        // included.
        const uint32_t index = count == 1 ? 0 : 1;
        if (list.Result() == kNoErr && list.IsValid() && index < list.Entries()) {
            const char* format = list.Text(index);
            if (format && format != CIxText::kInvalidText) {
                // The text names the count once, as a number.
                char formatted[256];
                const char* mark = std::strstr(format, "%");
                // The text comes from a resource, so it is never used as a format itself: the
                // parts around the mark are copied and the count set between them. With "%ld
                // pictures" and 3, the mark is at 0, three characters are skipped, and "3
                // pictures" results. Text without %d or %ld at its first percent sign is shown as
                // it stands, cut at 255 characters.
                if (mark && (mark[1] == 'd' || (mark[1] == 'l' && mark[2] == 'd')))
                    std::snprintf(formatted, sizeof formatted, "%.*s%d%s", int(mark - format), format, count,
                                  mark + (mark[1] == 'd' ? 2 : 3));
                else
                    std::snprintf(formatted, sizeof formatted, "%s", format);
                shown = formatted;
            }
        }
    }
    // When no text could be found, shown is empty and the status line is cleared.
    statusText_ = shown;
    SetTxString(status_, statusText_.c_str(), true, 0);
    return kNoErr;
}

int32_t CPictTextures::PictureListFile(bool save) { return save ? SavePictureList() : OpenPictureList(); }

int32_t CPictTextures::LoadPicture(EPictPart part, bool otherForm)
{
    // The kinds are 0 for a new picture, 1 for colour and 2 for alpha. otherForm counts for colour
    // alone, where it keeps the picture's size.
    return ImportPicture(part == kPartWhole ? 0 : part == kPartColour ? 1 : 2, part == kPartColour && otherForm);
}

int32_t CPictTextures::OpenPictureList()
{
    CPlatform* platform = dynamic_cast<CPlatform*>(appl_);
    if (!platform)
        return kErrGeneric;
    const std::string filter = PictFilesFilter({&fileTexts_[0], &fileTexts_[1], &fileTexts_[2], &fileTexts_[3]});
    CFileSp chosen, folder = RememberedFolder(kFolderOpenPictureList);
    const int32_t answer = PictFilesModal(
        UICmF(), [&] { return platform->GetFile(chosen, folder, filter.c_str(), fileTexts_[6].c_str(), "", nullptr); });
    // Cancelling is no error here and leaves the remembered folder as it was.
    if (answer == kStatusCancelled)
        return kNoErr;
    if (answer)
        return answer;
    if (!RememberFolder(kFolderOpenPictureList, folder))
        return 1;
    auto env = PictFilesOpenList(chosen.Path(), PictFilesType(fileTexts_[0]), false);
    if (env->IsValid())
        return ReadPictureList(*this, env.get());
    // A file that is no composite file is passed over; any other is damaged.
    return AE_(env->ResResult()) == kErrCompositeExpected ? kNoErr : kErrOutOfMemory;
}

int32_t CPictTextures::SavePictureList()
{
    CPlatform* platform = dynamic_cast<CPlatform*>(appl_);
    if (!platform)
        return kErrGeneric;
    const std::string filter = PictFilesFilter({&fileTexts_[0], &fileTexts_[1]});
    CFileSp chosen, folder = RememberedFolder(kFolderSavePictureList);
    bool replaces = false;
    const int32_t answer = PictFilesModal(UICmF(), [&] {
        return platform->PutFile(chosen, replaces, folder, filter.c_str(), fileTexts_[5].c_str(), fileTexts_[4].c_str());
    });
    if (answer == kStatusCancelled)
        return kNoErr;
    if (answer)
        return answer;
    if (!RememberFolder(kFolderSavePictureList, folder))
        return 1;
    // Written beside the old file and moved over it only once complete, so that a failed save
    // never costs the list that was there.
    const std::string path = WithFileExtension(chosen.Path(), kPictFilesExtension);
    // In the same folder as the target, "a.lst.new" for "a.lst", so that the rename need not cross
    // volumes. A leftover of that name is removed first; that there is none is the usual case, and
    // ec is not looked at.
    const std::string temporary = path + ".new";
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    int32_t err;
    {
        // The block closes the environment before the rename, which would otherwise move a file
        // that is still open.
        auto env = PictFilesOpenList(temporary, PictFilesType(fileTexts_[0]), true);
        err = env->IsValid() ? WritePictureList(env.get()) : AE_(env->ResResult());
    }
    if (err == kNoErr) {
        std::filesystem::rename(temporary, path, ec);
        if (ec)
            err = kErrPermission;
    }
    // Reached with an error from writing or from the rename; in both cases the old list is still
    // in its place and just the temporary file goes.
    if (err)
        std::filesystem::remove(temporary, ec);
    return err;
}

int32_t CPictTextures::ImportPicture(int32_t kind, bool keepSize)
{
    static constexpr uint32_t kSlots[3] = {kFolderImportPicture, kFolderPictureColour, kFolderPictureAlpha};
    if (kind < 0 || kind > 2)
        return kErrInvalidParameter;
    // Colour and alpha need a picture to go into, so this is settled before the dialog opens.
    if ((kind != 0) && (!gPictLibraryCurrent || !gPictLibraryCurrent->IsValid())) {
        Beep();
        return kStatusHandled;
    }
    C3dCImage* made = nullptr;
    // A new picture starts as an 8 by 8 placeholder already in the list, and the file is loaded
    // straight into its image. Every later exit without a usable picture must therefore call drop,
    // or the placeholder would stay in the library.
    if (kind == 0)
        if (const int32_t err = NewPictureInList(PictFilesSpool(), 8, 8, made))
            return err;
    CImage* image = made ? made->Image() : nullptr;
    CFileSp chosen, start = RememberedFolder(kSlots[kind]);
    uint8_t video = 0;
    uint32_t bits = 8;
    if (made)
        PictFilesReleaseNavigator(made);
    const int32_t answer =
        PictFilesModal(UICmF(), [&] { return imGt::Get(image, chosen, &bits, start.Path()[0] ? &start : nullptr, &video); });
    // The image of a made picture belongs to that picture; for colour and alpha the image that Get
    // hands back is owned here. Holding the first kind too would free it twice.
    std::unique_ptr<CImage> loaded(made ? nullptr : image);
    auto drop = [&] {
        if (made)
            (void)gPictureList->Remove(made);
    };
    if (answer == kNoErr && video) {
        // release() hands the image over to LoadVideoPicture, which frees it on every path.
        drop();
        return LoadVideoPicture(&chosen, loaded.release());
    }
    const std::string folder = std::filesystem::path(chosen.Path()).parent_path().string();
    // The folder goes into the slot of this kind and into the import slot as well, so the next
    // picture import starts where colour or alpha was last taken from. A cancelled dialog changes
    // neither.
    if (answer == kNoErr &&
        (!RememberFolder(kSlots[kind], CFileSp(folder.c_str())) || !RememberFolder(kFolderImportPicture, CFileSp(folder.c_str())))) {
        drop();
        return 1;
    }
    if (answer != kNoErr || !image || !image->IsValid()) {
        drop();
        return answer != kNoErr ? answer : int32_t(kErrOutOfMemory);
    }
    PictFilesOpaqueWithoutAlpha(*image);
    int32_t err = kNoErr;
    // PictureLibraryPasteColour gives the picture the size of what it is handed. With a file of
    // 512 by 512 and a picture of 256 by 256, this branch hands it 256 by 256, while the next lets
    // the picture grow to 512 by 512.
    if (kind == 1 && keepSize) {
        // The file's colour resampled to the picture's own size.
        CImage* current = gPictLibraryCurrent->Image();
        std::unique_ptr<CImage> fitted = PictFilesNewImage(current->UnitsPerRow(), current->TotalRows());
        err = fitted && fitted->Resample(image, CImage::kFilterBilinear) ? PictureLibraryPasteColour(*fitted, *this)
                                                                          : int32_t(kErrOutOfMemory);
    } else if (kind == 1) {
        err = PictureLibraryPasteColour(*image, *this);
    } else if (kind == 2) {
        err = PictureLibraryPasteAlpha(*this, *image);
    } else {
        // The name is the file's without folder and last extension: "brick.png" gives "brick".
        const std::string name = std::filesystem::path(chosen.Path()).stem().string();
        (void)RegisterPictureName(made, name.c_str());
        UpdateGrid();
        PictureLibrarySetImage(made);
    }
    ShowPictureCount(nullptr);
    return err;
}

int32_t CPictTextures::LoadVideoPicture(const CFileSp* file, CImage* image)
{
    // Takes ownership of image at once, so that each return below frees it. A null file means that
    // the user is asked for one.
    std::unique_ptr<CImage> frame(image);
    CFileSp chosen;
    if (file) {
        chosen = *file;
    } else {
        CPlatform* platform = dynamic_cast<CPlatform*>(appl_);
        if (!platform)
            return kErrGeneric;
        CFileSp folder = RememberedFolder(kFolderPictureColour);
        // The length is given because the text holds zeros: 5 + 1 + 5 + 1 + 1 = 13. Without it the
        // string would end after the first "*.avi".
        const std::string filter("*.avi\0*.avi\0\0", 13);
        const int32_t answer = PictFilesModal(
            UICmF(), [&] { return platform->GetFile(chosen, folder, filter.c_str(), "Load Video", "", nullptr); });
        if (answer)
            return answer;
        if (!RememberFolder(kFolderPictureColour, folder) || !RememberFolder(kFolderImportPicture, folder))
            return 1;
    }
    if (!gPictLibraryCurrent || !gPictLibraryCurrent->IsValid()) {
        Beep();
        return kStatusHandled;
    }
    (void)RegisterPictureName(gPictLibraryCurrent, chosen.Path());
    CVideoStream stream;
    if (const int32_t err = stream.OpenStream(chosen.Path()))
        return err;
    // The size does not matter, since ResizeImage fits the frame to the stream before the picture
    // at time 0 is fetched.
    if (!frame)
        frame = PictFilesNewImage(1, 1);
    if (!frame || !stream.ResizeImage(frame.get()))
        return kErrOutOfMemory;
    stream.GetFrame(0.0, frame.get());
    return PictureLibraryPasteColour(*frame, *this);
}
