#include "imagegate/ImGt.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <memory>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/IxText.h"
#include "imagegate/PictureReaders.h"
#include "imagegate/api/ImLink.h"
#include "imagegate/api/ImageGateOptions.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/util/FileOps.h"

namespace {

// The writer a file name's extension names (any case); null for none.
using PictureWriterFn = int32_t (*)(CImage*, std::FILE*);
PictureWriterFn WriterForPictureName(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (!dot || (slash && dot < slash))
        return nullptr;
    if (strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".jpeg") == 0)
        return WriteJpegPicture;
    return nullptr;
}

} // namespace

int32_t imGt::Initialize(const char* dataFilePath)
{
    CIntlSupport::Initialize();
    if (dataFilePath)
        CImageGate_Strings::Set_ImageGate_dat_Pathname_String(dataFilePath);
    (void)CImLink::Initialize();
    // After the data file: filter plug-ins are on even when its signature turned them off.
    CImageGate_Options::Set_Option_EnablePSFilterPlugins(1);
    CImageGate_Options::Set_Option_ForMultipleImageAcquire_AcceptFirstImageAndIgnoreTheRest(1);
    const char* texts[3] = {"q6imagegate", "Quarn 6.0", "Vld6.0"};
    std::unique_ptr<CIxTextLocal> list;
    CAppl* appl = CAppl::Appl();
    if (appl && appl->ResEnv()) {
        list.reset(new (std::nothrow) CIxTextLocal(*appl->ResEnv(), "imagegate strings", CIxText::kNone));
        if (list && list->IsValid() && list->Entries() >= 3) {
            for (uint32_t i = 0; i < 3; ++i)
                texts[i] = list->Text(i);
        }
    }
    CImageGate_Strings::Set_ImageGate_MacPathname_String(texts[0]);
    CImageGate_Strings::Set_ApplicationName_String(texts[1]);
    CImageGate_Strings::Set_Application_Signature(texts[2]);
    (void)CImageGate_AppCallbacks::Set_AppCallback(eAppCallback_PaintPump, PumpPaintMessages);
    return kNoErr;
}

int32_t imGt::Terminate()
{
    return CImLink::Terminate();
}

int32_t imGt::SetLanguage(uint32_t)
{
    return kNoErr;
}

int32_t imGt::Put(CImage* image, CFileSp& dest, CFileSp* defaultPlace, uint8_t showDialog)
{
    if (!image)
        return kErrInvalidParameter;
    char path[CFileSp::kMaxPath + 1] = {};
    std::snprintf(path, sizeof path, "%s", dest.Path());
    if (showDialog) {
        const int32_t err = RunLibraryFileDialog(true, "JPEG pictures\0*.jpg;*.jpeg\0",
                                             "Save picture", defaultPlace ? defaultPlace->Path() : "", path, sizeof path);
        if (err != kNoErr)
            return err;
    }
    const PictureWriterFn writer = WriterForPictureName(path);
    if (!writer)
        return kErrInvalidFormat;
    // Written beside the destination first, so that a failed write never costs an existing file.
    const std::string partial = std::string(path) + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return kErrPermission;
    int32_t err = writer(image, file);
    if (std::fclose(file) != 0 && err == kNoErr)
        err = kErrDiskFull;
    if (err == kNoErr && std::rename(partial.c_str(), path) != 0)
        err = kErrPermission;
    if (err != kNoErr) {
        std::remove(partial.c_str());
        return err;
    }
    dest = CFileSp(path);
    return kNoErr;
}

int32_t imGt::Get(CImage*& image, CFileSp& chosen, uint32_t* bitsPerChannel, CFileSp* startPlace, uint8_t* isVideo)
{
    if (isVideo)
        *isVideo = 0;
    char path[CFileSp::kMaxPath + 1] = {};
    int32_t err = RunLibraryFileDialog(false, "Pictures\0*.bmp;*.png;*.jpg;*.jpeg\0All files\0*.*\0",
                                   "Open picture", startPlace ? startPlace->Path() : "", path, sizeof path);
    if (err != kNoErr)
        return err;
    CAppl* appl = CAppl::Appl();
    if (isVideo) {
        // A video is not read here: the caller gets an empty image and opens the file itself.
        const char* dot = std::strrchr(path, '.');
        const char* slash = std::strrchr(path, '/');
        if (dot && (!slash || dot > slash) && strcasecmp(dot, ".avi") == 0) {
            CImParms parms;
            std::unique_ptr<CImage> empty(
                appl ? new (std::nothrow) CImage(CImCreation(appl->SpoolEnv(), 0, 0), parms) : nullptr);
            if (!empty || !empty->IsValid())
                return kErrOutOfMemory;
            if (image) {
                if (!image->Swap(*empty))
                    return kErrOutOfMemory;
            } else {
                image = empty.release();
            }
            *isVideo = 1;
            chosen = CFileSp(path);
            return kNoErr;
        }
    }
    SPictureRead read;
    if ((err = ReadPictureFile(path, appl ? appl->SpoolEnv() : nullptr, read)) != kNoErr)
        return err;
    if (!read.image || !read.image->IsValid())
        return kErrOutOfMemory;
    if (image) {
        if (!image->Swap(*read.image))
            return kErrOutOfMemory;
    } else {
        image = read.image.release();
    }
    if (bitsPerChannel)
        *bitsPerChannel = read.bits;
    chosen = CFileSp(path);
    return kNoErr;
}

int32_t imGt::Put(CImage* image, CFileSp* defaultPlace)
{
    CFileSp dest;
    return Put(image, dest, defaultPlace, 1);
}

int32_t imGt::LoadImageA(CFileSp* spec, CImage*& image)
{
    void* loaded = nullptr;
    const int32_t err = CImLink2::LoadImage_IntoType_FromCFileSp(spec, eImageIs_CImage, loaded);
    if (err == kNoErr && loaded)
        image = static_cast<CImage*>(loaded);
    return err;
}

int32_t imGt::SaveImage(const CFileSp* dest, CImage* image, const char* extension, int32_t compression,
                        CFileSp* defaultPlace)
{
    if (!image)
        return kErrGeneric;
    return CImLink2::SaveImage_FromType_IntoCFileSp(dest, eImageIs_CImage, image, 32, 0, 0, defaultPlace, 0, nullptr,
                                                    nullptr, 0, compression, extension, 0);
}

int32_t imGt::LoadImageLink(void* link, CImage*& image, uint32_t* bitsPerChannel)
{
    if (!link)
        return kErrGeneric;
    void* loaded = image;
    const int32_t err =
        CImLink2::LoadImage_IntoType_FromCImLink(static_cast<CImLink*>(link), eImageIs_CImage, loaded, bitsPerChannel);
    if (err == kNoErr)
        image = static_cast<CImage*>(loaded);
    return err;
}

extern "C" int32_t ImageGateGet(CImage** image)
{
    if (!image)
        return kErrGeneric;
    CFileSp chosen;
    uint32_t bits = 8;
    return imGt::Get(*image, chosen, &bits, nullptr, nullptr);
}

extern "C" int32_t ImageGatePut(CImage* image)
{
    return imGt::Put(image, nullptr);
}
