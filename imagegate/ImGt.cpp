/*
 * Passes the program's picture requests on to the link library and brings the results back as
 * CImage objects. Images cross that border as void pointers tagged eImageIs_CImage, so the tag and
 * the real type must agree. Get joins the dialog, a file link and the loader, and touches the
 * caller's image and file reference only once the read has succeeded; the two C functions at the
 * end are thin entries to Get and Put.
 */
#include "imagegate/ImGt.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <memory>
#include <vector>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/IxText.h"
#include "imagegate/PictureReaders.h"
#include "imagegate/api/FileDialog.h"
#include "imagegate/api/SaveImageParams.h"
#include "imagegate/api/ImLink.h"
#include "imagegate/api/ImageGateOptions.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/util/FileOps.h"


int32_t imGt::Initialize(const char* dataFilePath)
{
    CIntlSupport::Initialize();
    // The path is set before CImLink::Initialize runs; a null path leaves the library's own
    // setting in place.
    if (dataFilePath)
        CImageGate_Strings::Set_ImageGate_dat_Pathname_String(dataFilePath);
    CImLink::Initialize();
    // After the data file: filter plug-ins are on even when its signature turned them off.
    CImageGate_Options::Set_Option_EnablePSFilterPlugins(1);
    CImageGate_Options::Set_Option_ForMultipleImageAcquire_AcceptFirstImageAndIgnoreTheRest(1);
    // These defaults are replaced all together or not at all: a missing list, or one with fewer
    // than three entries, leaves all three. The list is declared outside the block below so that
    // the pointers taken from it stay valid while the setters run.
    const char* texts[3] = {"q6imagegate", "Quarn 6.0", "Vld6.0"};
    std::unique_ptr<CIxTextLocal> list;
    if (CResourceEnv* resources = HostResources()) {
        list.reset(new (std::nothrow) CIxTextLocal(*resources, "imagegate strings", CIxText::kNone));
        if (list && list->IsValid() && list->Entries() >= 3) {
            for (uint32_t i = 0; i < 3; ++i)
                texts[i] = list->Text(i);
        }
    }
    CImageGate_Strings::Set_ImageGate_MacPathname_String(texts[0]);
    CImageGate_Strings::Set_ApplicationName_String(texts[1]);
    CImageGate_Strings::Set_Application_Signature(texts[2]);
    CImageGate_AppCallbacks::Set_AppCallback(eAppCallback_PaintPump, PumpPaintMessages);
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

// An empty dest goes to the library as a null pointer. The chosen file comes back through
// LibrarySaveRequest, so dest changes only after a successful save with the dialog.
int32_t imGt::Put(CImage* image, CFileSp& dest, CFileSp* defaultPlace, uint8_t showDialog)
{
    if (!image)
        return kErrInvalidParameter;
    // The library's save entry with a 24-bit request: the destination's extension decides the
    // format, and an existing file is replaced only once the new one is written.
    const int32_t err = CImLink2::SaveImage_FromType_IntoCFileSp(dest.IsEmpty() ? nullptr : &dest, eImageIs_CImage,
                                                                 image, 24, 0.0f, 0.0f, defaultPlace, 0, nullptr,
                                                                 nullptr, 0, 0, nullptr, showDialog);
    // Through the dialog, dest receives the file the user chose.
    if (err == kNoErr && showDialog && LibrarySaveRequest().destination)
        dest = *LibrarySaveRequest().destination;
    return err;
}

int32_t imGt::Get(CImage*& image, CFileSp& chosen, uint32_t* bitsPerChannel, CFileSp* startPlace, uint8_t* isVideo)
{
    // Cleared before anything can fail, so the flag is 0 on each error return.
    if (isVideo)
        *isVideo = 0;
    CImLink::Initialize();
    // The choice is held in a local until the end, which keeps chosen unchanged when the user
    // cancels or the read fails.
    CFileSp picked;
    if (const int32_t err = OpenImageFileDialog(nullptr, &picked, startPlace, isVideo ? 1 : 0))
        return err;
    CImLink* made = nullptr;
    if (const int32_t err = CreateFileLink(picked, made))
        return err;
    // Owns the link from here on, so every later return frees it.
    const std::unique_ptr<CImLink> link(made);
    CSpoolEnv* scratch = HostScratchSpool();
    CImage* fresh = nullptr;
    // Without isVideo the caller could not be told about a video, so such a file then goes through
    // the ordinary load below.
    if (isVideo && link->IsVideo()) {
        // A video is not read here: the caller gets an empty image and opens the file itself.
        CImParms parms;
        // A missing scratch spool ends in the same out-of-memory answer as a failed allocation.
        fresh = scratch ? new (std::nothrow) CImage(CImCreation(scratch, 0, 0), parms) : nullptr;
        if (!fresh || !fresh->IsValid()) {
            delete fresh;
            return kErrOutOfMemory;
        }
        *isVideo = 1;
    } else {
        // Starts null so that the loader makes a new image; this function owns the result until it
        // is swapped or stored below.
        void* loaded = nullptr;
        uint32_t bits = 8;
        if (const int32_t err = CImLink2::LoadImage_IntoType_FromCImLink(link.get(), eImageIs_CImage, loaded, &bits))
            return err;
        fresh = static_cast<CImage*>(loaded);
        if (!fresh || !fresh->IsValid()) {
            delete fresh;
            return kErrOutOfMemory;
        }
        // The video branch does not write this value, and it may already be written when the swap
        // below fails.
        if (bitsPerChannel)
            *bitsPerChannel = bits;
    }
    if (image) {
        // The caller's object keeps its place and takes the new contents.
        const bool swapped = image->Swap(*fresh);
        // After a successful swap this frees the caller's old contents; after a failed one it
        // frees the new image.
        delete fresh;
        if (!swapped)
            return kErrOutOfMemory;
    } else {
        image = fresh;
    }
    // Set last, when no failure can follow.
    chosen = link->FileSpec();
    return kNoErr;
}

int32_t imGt::Put(CImage* image, CFileSp* defaultPlace)
{
    // The dialog fills this local reference, and the name is dropped on return.
    CFileSp dest;
    return Put(image, dest, defaultPlace, 1);
}

int32_t imGt::LoadImageA(CFileSp* spec, CImage*& image)
{
    void* loaded = nullptr;
    const int32_t err = CImLink2::LoadImage_IntoType_FromCFileSp(spec, eImageIs_CImage, loaded);
    // Success can come without an image, when the user gives up on a missing file; the caller's
    // pointer is then left as it was.
    if (err == kNoErr && loaded)
        image = static_cast<CImage*>(loaded);
    return err;
}

// The closing 0 keeps the dialog off. A null image gives kErrGeneric here, where Put answers
// kErrInvalidParameter.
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
    // The void pointer carries no type check, so it must really point to a CImLink; only null is
    // caught.
    if (!link)
        return kErrGeneric;
    // The loader takes a reference to a void pointer, which a CImage pointer cannot bind to, so a
    // copy goes in and is stored back only on success.
    void* loaded = image;
    const int32_t err =
        CImLink2::LoadImage_IntoType_FromCImLink(static_cast<CImLink*>(link), eImageIs_CImage, loaded, bitsPerChannel);
    if (err == kNoErr)
        image = static_cast<CImage*>(loaded);
    return err;
}

// maxSize is passed as a signed 32-bit number and must not exceed 2147483647. The caller's pointer
// is replaced only on success.
int32_t imGt::LoadThumbNail(const CFileSp* spec, CImage*& image, uint32_t maxSize)
{
    void* thumbnail = image;
    const int32_t err = CImLink2::LoadThumbnailImage_IntoType_FromCFileSp(spec, eImageIs_CImage, thumbnail,
                                                                          int32_t(maxSize), 0, 0, 0, nullptr, nullptr, 1);
    if (err == kNoErr)
        image = static_cast<CImage*>(thumbnail);
    return err;
}

// Does the work of LoadThumbNail for a link that is already open to the caller, with the same
// limit on maxSize.
int32_t imGt::LoadThumbNailLink(void* link, CImage*& image, uint32_t maxSize)
{
    if (!link)
        return kErrGeneric;
    void* thumbnail = image;
    const int32_t err = CImLink2::LoadThumbnailImage_IntoType_FromCImLink(
        static_cast<CImLink*>(link), eImageIs_CImage, thumbnail, int32_t(maxSize), 0, 0, 0, nullptr, nullptr, 1);
    if (err == kNoErr)
        image = static_cast<CImage*>(thumbnail);
    return err;
}

// The null isVideo means a video is loaded like any other file. The chosen file and the bit depth
// are dropped.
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
