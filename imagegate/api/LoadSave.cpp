// Loading images through links into queues, and saving queues through the library's save
// request.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/FileDialog.h"
#include "imagegate/api/ImFile.h"
#include "imagegate/api/ImLink.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/api/SaveImageParams.h"
#include "imagegate/api/TypeLists.h"
#include "imagegate/api/WriteRows.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/psplugins/PSHostPopup.h"
#include "imagegate/psplugins/PSPluginHost.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/PathPrefs.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/TextRoutines.h"

namespace {

// Reads the link's file into the queue through a reader front end.
int32_t LoadSaveReadLinkedFile(CImLink* link, CImageQ* queue)
{
    CImImageFile front;
    int32_t err = front.OpenReader(&link->FileSpec(), link->AcquireType(), 0, 0, 0, 32, 0);
    if (err != kNoErr)
        return err;
    (void)link->CopyImageInfoFromImImageFile(front);
    err = front.ReadImage(queue);
    if (front.Reader())
        queue->SetBitsPerChannel(front.Reader()->BitsPerChannel());
    return err;
}

// A plug-in's image read for the link: its resolution and type, and the link is linked.
void LoadSaveTakePlugInImage(CImLink* link, float hdpi, float vdpi, uint32_t type)
{
    link->SetHorizontalDPI(hdpi);
    link->SetVerticalDPI(vdpi);
    link->SetFileType(type);
    link->SetLinked(1);
}

} // namespace

int32_t ReadLinkedFileThroughPlugIn(CImLink* link, CImageQ* queue)
{
    char name[256] = {};
    int32_t width = 0, height = 0, bits = 0;
    float hdpi = 0, vdpi = 0;
    uint32_t type = 0;
    const CFileSp spec = link->FileSpec();
    const int32_t err = CImageGate_PSHost::LoadPSPluginImageInto_AppImage(name, sizeof name, queue, width, height, hdpi,
                                                                         vdpi, bits, type, &spec, 1, 1, nullptr,
                                                                         nullptr);
    if (err == kNoErr)
        LoadSaveTakePlugInImage(link, hdpi, vdpi, type);
    return err == kStatusNothingToChange ? int32_t(kNoErr) : err;
}

int32_t ReadScaledLinkedFile(CImLink* link, CImageQ* queue, int32_t boxSize, bool& tryPlugIn)
{
    tryPlugIn = true;
    if (!link || !queue || boxSize < 1)
        return kErrGeneric;
    const int32_t box = boxSize > INT32_MAX / 4 ? INT32_MAX : 4 * boxSize;
    CImImageFile front;
    int32_t err = front.OpenReader(&link->FileSpec(), link->AcquireType(), 0, 0, 0, 1, box);
    if (err == kNoErr && queue->UsesStripTransfer())
        err = 1;
    if (err == kNoErr)
        err = front.ReadScaledImage(queue, box);
    if (err == kNoErr && front.Reader())
        (void)link->CopyReaderInfoToLink(*front.Reader());
    if (err == kStatusCancelled)
        tryPlugIn = false;
    return err;
}

namespace {

// The acquire plug-ins as a menu, then the rescan item; the chosen plug-in fills the queue and
// hands every further image it stored in a file to the progress procedure.
int32_t LoadSaveAcquireFromPlugInMenu(CImLink* link, CImageQ* queue, CImLink2::ProgressProc progress, void* data)
{
    sPopupMenuSpec spec;
    CImageGate_PSHostPopup::Construct_PopupMenuSpec(&spec);
    spec.entries[0].type = kPopupPlugInItems;
    spec.entries[0].kind = kPlugInAcquire;
    int32_t n = 1;
    if (LibraryStrings().registerPlugIns[0]) {
        spec.entries[n++].type = kPopupSeparatorIfNeeded;
        spec.entries[n].type = kPopupActionItem;
        spec.entries[n].text = LibraryStrings().registerPlugIns;
        spec.entries[n++].action = CImageGate_PSHostPopup::RescanAndChooseFolder;
    }
    spec.entries[n].type = kPopupEnd;
    char name[256] = {};
    uint32_t kind = 0, subkind = 0;
    int32_t err = CImageGate_PSHostPopup::GetPSPluginChoice(&spec, name, sizeof name, kind, subkind);
    if (err == kNoErr && (kind != kPlugInAcquire || !name[0]))
        return kStatusNothingToChange;
    if (err != kNoErr)
        return err == kStatusCancelled || err == kStatusNothingToChange || err == 28 ? err : 26;
    int32_t width = 0, height = 0, bits = 0;
    float hdpi = 0, vdpi = 0;
    uint32_t type = 0;
    err = CImageGate_PSHost::LoadPSPluginImageInto_AppImage(name, sizeof name, queue, width, height, hdpi, vdpi, bits,
                                                           type, nullptr, 0, 1, progress, data);
    if (err == kNoErr)
        LoadSaveTakePlugInImage(link, hdpi, vdpi, type);
    return err;
}

struct SLoadSaveTail {
    uint32_t bitDepth = 0;
    float hdpi = 0;
    float vdpi = 0;
    uint8_t usePlugInPopup = 0;
    SaveImageCallback beforeSave = nullptr;
    SaveImageCallback afterSave = nullptr;
    uint32_t fileType = 0;
    int32_t compression = 0;
    const char* extension = nullptr;
    uint8_t showDialog = 0;
};

// Fills the library's request and writes it. When no dialog is shown and the destination
// exists, the image goes to a free variant name first, which then replaces the destination in
// one rename: the earlier file is never deleted before its replacement is complete.
int32_t LoadSaveCore(CImLink* link, CImageQ* queue, SLoadSaveTail tail, const CFileSp* destination,
                     CFileSp* defaultPlace)
{
    (void)CImLink::Initialize();
    sSaveImageParams& request = LibrarySaveRequest();
    CFileSp target;
    if (destination)
        target = *destination;
    bool replacing = false;
    if (!tail.showDialog && destination && FileCanOpen(*destination)) {
        if (const int32_t err = MakeFreeVariantName(target))
            return err;
        replacing = true;
    }
    CFileSp* out = request.destination;
    if (!out)
        return kErrGeneric;
    if (defaultPlace)
        *out = *defaultPlace;
    if (tail.fileType)
        request.fileType = tail.fileType;
    if (tail.compression)
        request.compression = tail.compression;
    if (tail.extension && tail.extension[0]) {
        CopyText(tail.extension, request.extension, sizeof request.extension);
        if (!tail.fileType)
            request.fileType = 0;
    }
    float fallbackH = 0;
    float fallbackV = 0;
    int32_t fallbackDepth = 24;
    if (link) {
        char name[32];
        CopyText(link->ImageName(), name, sizeof name);
        CutAtLastChar(name, '.');
        if (name[0])
            SetSpecFileName(name, *out);
        link->ImageDPI(fallbackH, fallbackV);
        fallbackDepth = link->GetOriginalImageBitdepth();
    }
    if (!tail.showDialog && destination)
        *out = target;
    request.target = queue;
    request.bitDepth = (tail.bitDepth ? int32_t(tail.bitDepth) : fallbackDepth) == 32 ? 32 : 24;
    request.horizontalRes = tail.hdpi != 0 ? tail.hdpi : fallbackH != 0 ? fallbackH : 72.0f;
    request.verticalRes = tail.vdpi != 0 ? tail.vdpi : fallbackV != 0 ? fallbackV : 72.0f;
    request.beforeSave = tail.beforeSave;
    request.afterSave = tail.afterSave;
    request.showDialog = tail.showDialog;
    request.deleteFirst = !tail.showDialog && FileCanOpen(*out) ? 1 : 0;
    uint8_t popup = tail.usePlugInPopup;
    int32_t err = CImageGate_SaveImage::SaveImageViaDialog(popup, request, nullptr);
    if (replacing) {
        if (err == kNoErr && FileCanOpen(*out)) {
            char name[CFileSp::kMaxPath + 1];
            FileNameOf(*destination, name, sizeof name);
            err = FileRename(*out, name);
            if (err == kNoErr)
                *out = *destination;
        } else if (FileCanOpen(*out)) {
            (void)FileDelete(*out);
        }
    }
    return err;
}

} // namespace

sSaveImageParams& LibrarySaveRequest()
{
    return PathPreferences().saves[0];
}

// ==== Loading =======================================================================================

int32_t CImLink2::LoadImageCommon(CImLink* link, CImageQ* queue, ProgressProc progress, void* progressData,
                                  uint8_t keepImage)
{
    if (!link || !queue || !link->IsValid() || queue->Main().Image())
        return 15;
    int32_t err = kNoErr;
    switch (link->AcquireType()) {
    case CImLink::eAcquire_File: {
        CFileSp spec = link->FileSpec();
        uint8_t found = 0;
        err = CImageGate_Utilities_File::FileExists_IfNot_FindIt(spec, &found, 1, 1, 1);
        if (err == kStatusCancelled || err == kStatusNothingToChange)
            return kNoErr;
        if (err != kNoErr)
            return err;
        if (std::strcmp(spec.Path(), link->FileSpec().Path()) != 0) {
            (void)link->SetFileSpec(spec);
            (void)link->SetImageName(spec);
        }
        err = LoadSaveReadLinkedFile(link, queue);
        // A file no built-in reader takes may be one a format plug-in reads.
        if (err != kNoErr && err != kStatusCancelled && err != kStatusNothingToChange && err != 26 &&
            FileCanOpen(link->FileSpec())) {
            // Unless a plug-in read it (or the user cancelled), the reader's own error tells
            // more than the plug-in host's "no reader".
            const int32_t plugIn = ReadLinkedFileThroughPlugIn(link, queue);
            if (plugIn == kNoErr || plugIn == kStatusCancelled)
                err = plugIn;
        }
        break;
    }
    case CImLink::eAcquire_MemoryBlock:
        // A block link names its data by address; nothing reads memory through a name.
        err = 2;
        break;
    case CImLink::eAcquire_ScannerMenu:
        // No scanner source is present.
        err = 2;
        break;
    case CImLink::eAcquire_PlugInMenu:
        err = LoadSaveAcquireFromPlugInMenu(link, queue, progress, progressData);
        if (err == kStatusNothingToChange)
            err = kNoErr;
        break;
    default:
        return 15;
    }
    if (!keepImage)
        queue->Main().FreeImage();
    return err;
}

int32_t CImLink2::LoadImage_IntoType_FromCImLink(CImLink* link, eImageIs_What kind, void*& image,
                                                 uint32_t* bitsPerChannel)
{
    if (image)
        return 15;
    CImageQ queue(nullptr, kind, nullptr, nullptr);
    const int32_t err = LoadImageCommon(link, &queue, nullptr, nullptr, 1);
    if (err == kNoErr) {
        image = CImageQ_External::HandOverMainImage_CImageQ(&queue);
        if (bitsPerChannel)
            *bitsPerChannel = uint32_t(queue.BitsPerChannel());
    }
    return err;
}

int32_t CImLink2::LoadImage_IntoType_FromCFileSp(CFileSp* spec, eImageIs_What kind, void*& image)
{
    (void)CImLink::Initialize();
    if (!spec)
        return kErrGeneric;
    if (spec->IsEmpty())
        if (const int32_t err = OpenImageFileDialog(nullptr, spec, nullptr, 0))
            return err;
    int32_t err = kNoErr;
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        CImLink* link = nullptr;
        err = CreateFileLink(*spec, link);
        std::unique_ptr<CImLink> owner(link);
        if (err == kNoErr)
            err = LoadImage_IntoType_FromCImLink(link, kind, image, nullptr);
        if (err == kNoErr || attempt == 1)
            break;
        if (OpenImageFileDialog(nullptr, spec, nullptr, 0) != kNoErr)
            break;
    }
    return err;
}

// ==== Saving ========================================================================================

int32_t CImLink2::SaveImage_FromType_IntoCFileSp(const CFileSp* dest, eImageIs_What kind, void* image,
                                                 uint32_t bitDepth, float hdpi, float vdpi, CFileSp* defaultPlace,
                                                 uint8_t usePlugInPopup, SaveImageCallback beforeSave,
                                                 SaveImageCallback afterSave, uint32_t fileType, int32_t compression,
                                                 const char* extension, uint8_t showDialog)
{
    (void)CImLink::Initialize();
    SLoadSaveTail tail{bitDepth, hdpi, vdpi, usePlugInPopup, beforeSave, afterSave, fileType, compression, extension,
                       showDialog};
    char destExtension[5] = {};
    CImLink* link = nullptr;
    if (dest) {
        if (const int32_t err = CreateFileLink(*dest, link))
            return err;
        if (!fileType && !(extension && extension[0]) && FileExtensionOf(*dest, destExtension))
            tail.extension = destExtension;
    }
    std::unique_ptr<CImLink> owner(link);
    CImageQ queue(image, kind, nullptr, nullptr);
    const int32_t err = LoadSaveCore(link, &queue, tail, dest, defaultPlace);
    (void)CImageQ_External::HandOverMainImage_CImageQ(&queue);
    return err;
}

int32_t CImLink2::SaveImageCommon(CImLink* link, CImageQ* queue, uint32_t bitDepth, float hdpi, float vdpi,
                                  uint8_t usePlugInPopup, SaveImageCallback beforeSave, SaveImageCallback afterSave,
                                  uint32_t fileType, int32_t compression, const char* extension, uint8_t showDialog)
{
    SLoadSaveTail tail{bitDepth, hdpi, vdpi, usePlugInPopup, beforeSave, afterSave, fileType, compression, extension,
                       showDialog};
    return LoadSaveCore(link, queue, tail, nullptr, nullptr);
}

int32_t CImageGate_SaveImage::SaveImageNoDialog(sSaveImageParams& params, CFileSp*)
{
    (void)CImLink::Initialize();
    if (params.beforeSave)
        if (const int32_t err = params.beforeSave(&params))
            return err;
    if (!params.destination)
        return kErrGeneric;
    // The writer replaces the file's contents itself: deleting first would lose the file when
    // the write then fails.
    int32_t err = 2;
    uint32_t type = 0;
    if (!CanWriteType(params.fileType) && WriterTypeForExtension(params.extension, type))
        params.fileType = type;
    if (CanWriteType(params.fileType)) {
        uint8_t noWriter = 0;
        err = WriteSaveRequest(&params, &noWriter);
        if (err != kNoErr && !params.deleteFirst)
            (void)FileDelete(*params.destination);
    }
    // Format plug-ins are tried here once the plug-in host writes images.
    if (params.afterSave) {
        const int32_t after = params.afterSave(&params);
        if (err == kNoErr)
            err = after;
    }
    return err;
}

int32_t CImageGate_SaveImage::SaveImageViaDialogNoPopup(sSaveImageParams& params, CFileSp* defaultPlace)
{
    if (params.showDialog)
        if (const int32_t err = SaveImageDialog(&params, defaultPlace))
            return err;
    return SaveImageNoDialog(params, defaultPlace);
}

int32_t CImageGate_SaveImage::SaveImageViaDialog(uint8_t& usePlugInPopup, sSaveImageParams& params,
                                                 CFileSp* defaultPlace)
{
    (void)CImLink::Initialize();
    usePlugInPopup = 0; // no export plug-ins are present
    return SaveImageViaDialogNoPopup(params, defaultPlace);
}
