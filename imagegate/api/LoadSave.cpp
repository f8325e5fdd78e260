// Loading images through links into queues, and saving queues through the library's save
// request.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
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
#include "imagegate/psplugins/PSPluginExchange.h"
#include "imagegate/psplugins/PSPluginHost.h"
#include "imagegate/psplugins/PSPluginRegistry.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/PathPrefs.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/TextRoutines.h"

namespace {

// Reads the link's source into the queue through a reader front end, and takes the reader's
// information into the link. tryPlugIn tells whether a format plug-in may read it instead:
// after an error other than 24-26 for a file that is not missing.
int32_t ReadLinkedFile(CImLink* link, CImageQ* queue, bool& tryPlugIn)
{
    // Cleared before the open, so success and the status codes leave it false; only the test near
    // the end can set it.
    tryPlugIn = false;
    CImImageFile front;
    // A queue that transfers in strips asks the reader for 256 rows, any other for 32. CImageQ
    // itself answers false, so 256 takes a derived queue.
    const int32_t rows = queue->UsesStripTransfer() ? 256 : 32;
    int32_t err = front.OpenReader(&link->FileSpec(), link->AcquireType(), 0, 0, 0, rows, 0);
    if (err == kNoErr) {
        // Taken as soon as the file is open and before the pixels are read, so the link has the
        // file's information even when ReadImage then fails.
        link->CopyImageInfoFromImImageFile(front);
        err = front.ReadImage(queue);
        // Not tied to ReadImage's result; without a reader the queue keeps its earlier value,
        // which is 8 unless someone set it.
        if (front.Reader())
            queue->SetBitsPerChannel(front.Reader()->BitsPerChannel());
    }
    // The range test relies on the status codes lying next to each other: 24 (cancelled) fails
    // both comparisons and leaves the flag false, while 2 is below the range and sets it if the
    // file is there.
    if (err != kNoErr && (err < kStatusCancelled || err > kStatusHandled))
        tryPlugIn = !front.IsMissing();
    return err;
}

// Reads through the plug-in host in the mode (the named plug-in, or the file's format
// plug-in); the link takes the plug-in's resolution and type and is linked.
int32_t LoadSaveThroughPlugIn(CImLink* link, CImageQ* queue, char* name, int32_t nameSize, const CFileSp* file,
                              int32_t mode, CImLink2::ProgressProc progress, void* data)
{
    int32_t width = 0, height = 0, bits = 0;
    float hdpi = 0, vdpi = 0;
    uint32_t type = 0;
    const int32_t err = CImageGate_PSHost::LoadPSPluginImageInto_AppImage(
        name, nameSize, queue, width, height, hdpi, vdpi, bits, type, file, mode, 1, progress, data);
    // The link changes only after a successful read; after an error or a cancel it keeps its
    // resolution, type and linked flag.
    if (err == kNoErr) {
        link->SetHorizontalDPI(hdpi);
        link->SetVerticalDPI(vdpi);
        link->SetFileType(type);
        link->SetLinked(1);
    }
    return err;
}

} // namespace

// Passes an empty name with mode 1, so the host looks for the plug-in by the file. Status 25
// becomes 0 here, so 0 does not promise that the queue holds an image: a caller that needs one
// must look at the main slot.
int32_t ReadLinkedFileThroughPlugIn(CImLink* link, CImageQ* queue)
{
    char name[256] = {};
    // A copy of the spec, so the pointer the host gets does not point into the link.
    const CFileSp spec = link->FileSpec();
    const int32_t err = LoadSaveThroughPlugIn(link, queue, name, sizeof name, &spec, 1, nullptr, nullptr);
    return err == kStatusNothingToChange ? int32_t(kNoErr) : err;
}

// Reads the file at a reduced size, aiming at a box four times the one asked. The flag starts true
// and only a cancel clears it, so it is also true after success and for bad arguments: look at the
// result first, then at the flag.
int32_t ReadScaledLinkedFile(CImLink* link, CImageQ* queue, int32_t boxSize, bool& tryPlugIn)
{
    tryPlugIn = true;
    if (!link || !queue || boxSize < 1)
        return kErrGeneric;
    // A box of 200 gives 800. Above 536870911 the product would overflow a signed 32-bit integer,
    // so the largest value stands in for it.
    const int32_t box = boxSize > INT32_MAX / 4 ? INT32_MAX : 4 * boxSize;
    CImImageFile front;
    int32_t err = front.OpenReader(&link->FileSpec(), link->AcquireType(), 0, 0, 0, 1, box);
    // Scaled reading is not done for a strip queue: it gets 1 before any pixel is read, and the
    // flag stays true.
    if (err == kNoErr && queue->UsesStripTransfer())
        err = 1;
    if (err == kNoErr)
        err = front.ReadScaledImage(queue, box);
    // Here the reader's information goes into the link only after a successful read, whereas
    // ReadLinkedFile takes it before reading.
    if (err == kNoErr && front.Reader())
        link->CopyReaderInfoToLink(*front.Reader());
    if (err == kStatusCancelled)
        tryPlugIn = false;
    return err;
}

namespace {

// The popup's action that asks where acquired images are stored.
int32_t ChooseAcquiredImageFileAction(intptr_t, sPopupMenuSpec*, char*, int32_t)
{
    return ChooseAcquiredImageFile();
}

// Fits the static call to the popup's action signature; none of the popup's arguments matter to
// it.
int32_t SelectTwainSourceAction(intptr_t, sPopupMenuSpec*, char*, int32_t)
{
    return CImLink::SelectTwainSource();
}

// Appends an action item (and a separator first when asked) while the description has room.
void AppendPopupAction(sPopupMenuSpec& spec, int32_t& n, const char* text, PopupMenuAction action, bool separator)
{
    // Three entries are the most that can still be needed: a separator, the item, and the end mark
    // the caller writes afterwards. With room for N entries the last accepted n is N - 3, which
    // fills the table exactly. An item with no text is left out together with its separator.
    if (!text[0] || n + 3 > sPopupMenuSpec::kEntries)
        return;
    if (separator)
        spec.entries[n++].type = kPopupSeparatorIfNeeded;
    spec.entries[n].type = kPopupActionItem;
    spec.entries[n].text = text;
    spec.entries[n++].action = action;
}

// The acquire plug-ins as a menu, then the rescan item and the choice of the acquired images'
// file; the chosen plug-in fills the queue and hands every further image it stored in a file
// to the progress procedure.
int32_t AcquireFromPlugInMenu(CImLink* link, CImageQ* queue, CImLink2::ProgressProc progress, void* data)
{
    sPopupMenuSpec spec;
    CImageGate_PSHostPopup::Construct_PopupMenuSpec(&spec);
    // The first entry stands for the whole list of acquire plug-ins; the fixed items follow from
    // index 1.
    spec.entries[0].type = kPopupPlugInItems;
    spec.entries[0].kind = kPlugInAcquire;
    int32_t n = 1;
    AppendPopupAction(spec, n, LibraryStrings().registerPlugIns, &CImageGate_PSHostPopup::RescanAndChooseFolder, true);
    AppendPopupAction(spec, n, LibraryStrings().acquireFolder, &ChooseAcquiredImageFileAction, true);
    spec.entries[n].type = kPopupEnd;
    char name[256] = {};
    uint32_t kind = 0, subkind = 0;
    int32_t err = CImageGate_PSHostPopup::GetPSPluginChoice(&spec, name, sizeof name, kind, subkind);
    // Success that names no acquire plug-in leaves nothing to read. The 25 returned here becomes 0
    // in LoadImageCommon.
    if (err == kNoErr && (kind != kPlugInAcquire || !name[0]))
        return kStatusNothingToChange;
    // Cancel, nothing to change and 28 pass through as they are; every other error is folded into
    // 26, so a 9 from the popup reaches the caller as 26.
    if (err != kNoErr)
        return err == kStatusCancelled || err == kStatusNothingToChange || err == 28 ? err : 26;
    // Mode 0 runs the plug-in just named, with no file given.
    return LoadSaveThroughPlugIn(link, queue, name, sizeof name, nullptr, 0, progress, data);
}

// The scanner menu: select the source, acquire, and where acquired images are stored, each
// while its text exists. Only the acquire entry reads an image; any other choice gives 25.
int32_t AcquireFromScannerMenu(CImLink* link, CImageQ* queue, CImLink2::ProgressProc progress, void* data)
{
    sPopupMenuSpec spec;
    CImageGate_PSHostPopup::Construct_PopupMenuSpec(&spec);
    int32_t n = 0;
    AppendPopupAction(spec, n, LibraryStrings().selectSource, &SelectTwainSourceAction, false);
    // Stays -1 when the acquire text is missing, which makes the comparison after the choice treat
    // each chosen entry as something other than acquire.
    int32_t acquireEntry = -1;
    if (LibraryStrings().acquire[0]) {
        acquireEntry = n;
        spec.entries[n].type = kPopupTextItem;
        spec.entries[n++].text = LibraryStrings().acquire;
    }
    // The separator is written here, not by AppendPopupAction, so that it appears only below an
    // earlier item and never opens the menu.
    if (LibraryStrings().acquireFolder[0] && n > 0)
        spec.entries[n++].type = kPopupSeparator;
    AppendPopupAction(spec, n, LibraryStrings().acquireFolder, &ChooseAcquiredImageFileAction, false);
    char name[256] = {};
    // Without any text there is no menu: the acquire follows at once.
    if (n > 0) {
        spec.entries[n].type = kPopupEnd;
        uint32_t kind = 0, subkind = 0;
        const int32_t err = CImageGate_PSHostPopup::GetPSPluginChoice(&spec, name, sizeof name, kind, subkind);
        // chosenEntry counts from 1 while acquireEntry is an index, hence the + 1: with the source
        // item at index 0, acquire is at index 1 and its choice arrives as 2. The test comes
        // before the error check, so the result of another item's action is dropped in favour of
        // 25. With no entry chosen, the popup's own code decides below.
        if (spec.chosenEntry > 0 && spec.chosenEntry != acquireEntry + 1)
            return kStatusNothingToChange;
        if (err != kNoErr)
            return err;
    }
    // Mode 2 reads with no file given. The name buffer is passed as the popup left it, or empty
    // when there was no menu.
    return LoadSaveThroughPlugIn(link, queue, name, sizeof name, nullptr, 2, progress, data);
}

// The popup's built-in save: the request through the save dialog when it asks for one.
struct SLoadSaveBuiltInSave {
    sSaveImageParams* params;
    CFileSp* defaultPlace;
};

// The popup hands back the address that SaveImageViaDialog put into the entry's argument. It
// points to a local of that call, so the action may run only while the popup call is still active.
int32_t LoadSaveBuiltInSaveAction(intptr_t argument, sPopupMenuSpec*, char*, int32_t)
{
    auto* save = reinterpret_cast<SLoadSaveBuiltInSave*>(argument);
    return CImageGate_SaveImage::SaveImageViaDialogNoPopup(*save->params, save->defaultPlace);
}

// The options of one save, on their way to SaveImageCore. Zero or null means "not given":
// resolution and depth then fall back to the link or a default, while type, compression and
// extension keep what the request already holds. The callers fill it by position, so a changed
// field order must be followed in each of them.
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

// The depth a picture is saved at: an image whose fourth byte holds a render's marks has no
// alpha to save (at 24 bits its fourth byte is written opaque).
uint32_t SavedDepth(eImageIs_What kind, const void* image, uint32_t bitDepth)
{
    // The kind is tested before the cast, because only a kind-0 pointer is a CImage. A depth of 32
    // drops to 24 for an image with marks; 0 and 24 pass unchanged.
    if (kind == eImageIs_CImage && image && bitDepth == 32 && static_cast<const CImage*>(image)->AlphaHoldsMarks())
        return 24;
    return bitDepth;
}

// Fills the library's request and writes it. When no dialog is shown and the destination
// exists, the image goes to a free variant name first, which then replaces the destination in
// one rename: the earlier file is never deleted before its replacement is complete.
int32_t SaveImageCore(CImLink* link, CImageQ* queue, SLoadSaveTail tail, const CFileSp* destination,
                      CFileSp* defaultPlace)
{
    CImLink::Initialize();
    // This request is shared and keeps its values between saves. What the tail does not give is
    // inherited from the save before, so a field that must not carry over has to be written below.
    sSaveImageParams& request = LibrarySaveRequest();
    CFileSp target;
    if (destination)
        target = *destination;
    bool replacing = false;
    // Only a save without a dialog knows its final file at this point. MakeFreeVariantName changes
    // the copy in target; if it fails, the shared request is still untouched.
    if (!tail.showDialog && destination && FileCanOpen(*destination)) {
        if (const int32_t err = MakeFreeVariantName(target))
            return err;
        replacing = true;
    }
    // The request only points to its destination spec. Without one there is nowhere to put the
    // name, so the save ends here.
    CFileSp* out = request.destination;
    if (!out)
        return kErrGeneric;
    // Only a starting place: the link's name and an explicit destination, both applied further
    // down, override it.
    if (defaultPlace)
        *out = *defaultPlace;
    if (tail.fileType)
        request.fileType = tail.fileType;
    if (tail.compression)
        request.compression = tail.compression;
    if (tail.extension && tail.extension[0]) {
        CopyText(tail.extension, request.extension, sizeof request.extension);
        // An extension given without a type clears the type left by an earlier save, which would
        // otherwise win; SaveImageNoDialog can then find the type from the extension.
        if (!tail.fileType)
            request.fileType = 0;
    }
    float fallbackH = 0;
    float fallbackV = 0;
    int32_t fallbackDepth = 24;
    if (link) {
        char name[32];
        CopyText(link->ImageName(), name, sizeof name);
        // The name loses its extension, so "photo.tif" becomes "photo" before it goes into the
        // destination. An empty name leaves the destination's own file name in place.
        CutAtLastChar(name, '.');
        if (name[0])
            SetSpecFileName(name, *out);
        link->ImageDPI(fallbackH, fallbackV);
        fallbackDepth = link->GetOriginalImageBitdepth();
    }
    // Must follow the link's naming above, which would otherwise change the file name of an
    // explicit destination. When replacing, target holds the variant name.
    if (!tail.showDialog && destination)
        *out = target;
    request.target = queue;
    // Only 32 survives; any other depth is saved as 24. A tail depth of 0 with a link depth of 8
    // gives 24, and 0 with a link depth of 32 gives 32.
    request.bitDepth = (tail.bitDepth ? int32_t(tail.bitDepth) : fallbackDepth) == 32 ? 32 : 24;
    // The two directions are settled separately, in the order given value, link, 72. A given 300
    // is used as it is; 0 with a link at 150 gives 150; 0 without a link gives 72.
    request.horizontalRes = tail.hdpi != 0 ? tail.hdpi : fallbackH != 0 ? fallbackH : 72.0f;
    request.verticalRes = tail.vdpi != 0 ? tail.vdpi : fallbackV != 0 ? fallbackV : 72.0f;
    request.beforeSave = tail.beforeSave;
    request.afterSave = tail.afterSave;
    request.showDialog = tail.showDialog;
    // Tests the name that will be written. When replacing, that is the free variant and not the
    // earlier file, so the earlier file is not the one marked for deletion.
    request.deleteFirst = !tail.showDialog && FileCanOpen(*out) ? 1 : 0;
    // A local copy, since SaveImageViaDialog may clear the flag through its reference; the change
    // ends here.
    uint8_t popup = tail.usePlugInPopup;
    int32_t err = CImageGate_SaveImage::SaveImageViaDialog(popup, request, nullptr);
    // The destination's folder is the remembered save folder.
    if (!out->IsEmpty()) {
        // Done whatever the result, so a failed or cancelled save with a named destination also
        // moves the remembered folder.
        PathEntry& saveFolder = PathPreferences().entries[1];
        FolderOfInto(*out, saveFolder.spec);
        saveFolder.valid = 1;
    }
    if (replacing) {
        // The variant takes over the destination's bare file name. The shared request names the
        // asked-for file again only once the rename has worked; if it fails, the request still
        // names the variant, where the image is. After a failed save the variant is deleted and
        // the earlier file stays as it was.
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

// The request sits in the path preferences, so the destination, type and compression of one save
// are the starting values of the next. Callers such as SaveImageWithLinkCore also read the outcome
// of a save from it and must do so before another save starts.
sSaveImageParams& LibrarySaveRequest()
{
    return PathPreferences().saves[0];
}

// ==== Loading =======================================================================================

int32_t CImLink2::LoadImageCommon(CImLink* link, CImageQ* queue, ProgressProc progress, void* progressData,
                                  uint8_t keepImage)
{
    // The main slot must be empty: loading never replaces an image, so a queue that already holds
    // one gets 15 and keeps it.
    if (!link || !queue || !link->IsValid() || queue->Main().Image())
        return 15;
    int32_t err = kNoErr;
    switch (link->AcquireType()) {
    case CImLink::eAcquire_File: {
        // The search works on a copy, so the link keeps its path until a file has really been
        // found.
        CFileSp spec = link->FileSpec();
        uint8_t found = 0;
        err = CImageGate_Utilities_File::FileExists_IfNot_FindIt(spec, &found, 1, 1, 1);
        // Giving up the search counts as success with an empty queue, so a result of 0 has to be
        // followed by a look at the main slot.
        if (err == kStatusCancelled || err == kStatusNothingToChange)
            return kNoErr;
        if (err != kNoErr)
            return err;
        // The link must take the found path before the read, because ReadLinkedFile opens the
        // link's own spec and not this copy.
        if (std::strcmp(spec.Path(), link->FileSpec().Path()) != 0) {
            link->SetFileSpec(spec);
            link->SetImageName(spec);
        }
        bool tryPlugIn = false;
        err = ReadLinkedFile(link, queue, tryPlugIn);
        // A file no built-in reader takes may be one a format plug-in reads.
        if (err != kNoErr && tryPlugIn) {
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
        err = AcquireFromScannerMenu(link, queue, progress, progressData);
        // Choosing something other than an acquire is no failure: the result is 0 and the slot
        // stays empty. A cancel (24) is passed on.
        if (err == kStatusNothingToChange)
            err = kNoErr;
        break;
    case CImLink::eAcquire_PlugInMenu:
        err = AcquireFromPlugInMenu(link, queue, progress, progressData);
        if (err == kStatusNothingToChange)
            err = kNoErr;
        break;
    default:
        return 15;
    }
    // Without keepImage the load serves only to bring the link's information up to date. The image
    // is freed after an error too, so a partly read one does not stay behind.
    if (!keepImage)
        queue->Main().FreeImage();
    return err;
}

int32_t CImLink2::LoadImage_IntoType_FromCImLink(CImLink* link, eImageIs_What kind, void*& image,
                                                 uint32_t* bitsPerChannel)
{
    // The pointer must be null on entry, since it is overwritten without freeing anything.
    if (image)
        return 15;
    CImageQ queue(nullptr, kind, nullptr, nullptr);
    const int32_t err = LoadImageCommon(link, &queue, nullptr, nullptr, 1);
    if (err == kNoErr) {
        // The hand-over empties the slot, so the local queue's destructor does not free the image
        // the caller now owns. After an error the image stays in the queue and goes with it. The
        // pointer can be null here although the result is 0, as after an abandoned search.
        image = CImageQ_External::HandOverMainImage_CImageQ(&queue);
        if (bitsPerChannel)
            *bitsPerChannel = uint32_t(queue.BitsPerChannel());
    }
    return err;
}

int32_t CImLink2::LoadImage_IntoType_FromCFileSp(CFileSp* spec, eImageIs_What kind, void*& image)
{
    CImLink::Initialize();
    if (!spec)
        return kErrGeneric;
    // An empty spec is filled by asking the user first. The choice lands in the caller's spec,
    // which therefore names the file that was loaded.
    if (spec->IsEmpty())
        if (const int32_t err = OpenImageFileDialog(nullptr, spec, nullptr, 0))
            return err;
    int32_t err = kNoErr;
    // At most two tries: if the first fails, the user may pick another file once, and the second
    // try's result is final. Should that dialog fail or be cancelled, the caller gets the first
    // try's error and not the dialog's.
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        CImLink* link = nullptr;
        err = CreateFileLink(*spec, link);
        // Frees this round's link at the end of the round, including when the load fails or the
        // loop is left early.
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
    CImLink::Initialize();
    SLoadSaveTail tail{SavedDepth(kind, image, bitDepth), hdpi, vdpi, usePlugInPopup, beforeSave, afterSave, fileType,
                       compression, extension, showDialog};
    // Declared at function level because tail.extension may point into it until SaveImageCore
    // returns. It holds four characters and the terminator.
    char destExtension[5] = {};
    CImLink* link = nullptr;
    // The link made from the destination supplies the file name and the fallback resolution and
    // depth to SaveImageCore.
    if (dest) {
        if (const int32_t err = CreateFileLink(*dest, link))
            return err;
        // The destination's own extension decides the format only when the caller gave neither a
        // type nor an extension.
        if (!fileType && !(extension && extension[0]) && FileExtensionOf(*dest, destExtension))
            tail.extension = destExtension;
    }
    std::unique_ptr<CImLink> owner(link);
    CImageQ queue(image, kind, nullptr, nullptr);
    const int32_t err = SaveImageCore(link, &queue, tail, dest, defaultPlace);
    // Needed after success and failure alike: the queue's destructor would otherwise free a kind-0
    // image that still belongs to the caller.
    CImageQ_External::HandOverMainImage_CImageQ(&queue);
    return err;
}

// Saves the caller's own queue, so there is no hand-over and the image stays in it. No destination
// is passed on: the place comes from the library request or the dialog, and the variant name in
// SaveImageCore is not used.
int32_t CImLink2::SaveImageCommon(CImLink* link, CImageQ* queue, uint32_t bitDepth, float hdpi, float vdpi,
                                  uint8_t usePlugInPopup, SaveImageCallback beforeSave, SaveImageCallback afterSave,
                                  uint32_t fileType, int32_t compression, const char* extension, uint8_t showDialog)
{
    SLoadSaveTail tail{bitDepth, hdpi, vdpi, usePlugInPopup, beforeSave, afterSave, fileType, compression, extension,
                       showDialog};
    return SaveImageCore(link, queue, tail, nullptr, nullptr);
}

// The link may be null; a resolution of 0 then becomes 72 and a depth of 0 becomes 24. The image
// stays the caller's, whatever the result.
int32_t CImLink2::SaveImage_FromType_ViaCImLink(CImLink* link, eImageIs_What kind, void* image, uint32_t bitDepth,
                                                float hdpi, float vdpi, uint8_t usePlugInPopup,
                                                SaveImageCallback beforeSave, SaveImageCallback afterSave,
                                                uint32_t fileType, int32_t compression, const char* extension,
                                                uint8_t showDialog)
{
    CImLink::Initialize();
    SLoadSaveTail tail{SavedDepth(kind, image, bitDepth), hdpi, vdpi, usePlugInPopup, beforeSave, afterSave, fileType,
                       compression, extension, showDialog};
    CImageQ queue(image, kind, nullptr, nullptr);
    const int32_t err = SaveImageCore(link, &queue, tail, nullptr, nullptr);
    CImageQ_External::HandOverMainImage_CImageQ(&queue);
    return err;
}

int32_t CImLink2::SaveImageWithLinkCore(CImLink* link, CImageQ* queue, CImLink*& newLink, uint32_t bitDepth,
                                        float hdpi, float vdpi, uint8_t usePlugInPopup, SaveImageCallback beforeSave,
                                        SaveImageCallback afterSave, uint32_t fileType, int32_t compression,
                                        const char* extension, uint8_t showDialog)
{
    // Set first, so every early return leaves the caller with null.
    newLink = nullptr;
    SLoadSaveTail tail{bitDepth, hdpi, vdpi, usePlugInPopup, beforeSave, afterSave, fileType, compression, extension,
                       showDialog};
    const int32_t err = SaveImageCore(link, queue, tail, nullptr, nullptr);
    const sSaveImageParams& request = LibrarySaveRequest();
    // A save that went through the plug-in popup gives no link even when it worked: the caller
    // sees 0 with newLink still null.
    if (err != kNoErr || usePlugInPopup || !request.destination || request.destination->IsEmpty())
        return err;
    CImLink* made = new (std::nothrow) CImLink;
    // The file is already written at this point, so a 9 from here means that only the link is
    // missing.
    if (!made || !made->IsValid()) {
        delete made;
        return kErrOutOfMemory;
    }
    // Copied first so that the setters below override it. A resolution or depth of 0 keeps what
    // came from the old link.
    if (link)
        CImLink::CopyCImLinkAbsoluteData(link, made);
    if (hdpi != 0)
        made->SetHorizontalDPI(hdpi);
    if (vdpi != 0)
        made->SetVerticalDPI(vdpi);
    if (bitDepth != 0)
        made->SetOriginalImageBitdepth(float(bitDepth));
    // Type and destination come from the request and not from the arguments, because the dialog or
    // the writer may have changed them during the save.
    made->SetFileType(request.fileType);
    made->SetFileSpec(*request.destination);
    made->SetImageName(*request.destination);
    made->SetLinked(1);
    // The new link belongs to the caller from here on.
    newLink = made;
    return kNoErr;
}

int32_t CImLink2::SaveImageWithLinkCommon(CImLink* link, CImageQ* queue, CImLink*& newLink, uint32_t bitDepth,
                                          float hdpi, float vdpi, uint8_t usePlugInPopup, SaveImageCallback beforeSave,
                                          SaveImageCallback afterSave, uint32_t fileType, int32_t compression,
                                          const char* extension, uint8_t showDialog)
{
    return SaveImageWithLinkCore(link, queue, newLink, bitDepth, hdpi, vdpi, usePlugInPopup, beforeSave, afterSave,
                                 fileType, compression, extension, showDialog);
}

int32_t FillSaveRequestFromLink(sSaveImageParams& request, CImLink* link, void* image, eImageIs_What kind)
{
    if (!link)
        return kErrGeneric;
    // A kind-0 image then counts as the target queue's own and its destructor would free it, so a
    // caller that keeps the image has to hand it over or detach it before the queue goes.
    if (request.target)
        request.target->Main().Set(image, kind);
    float hdpi = 0, vdpi = 0;
    link->ImageDPI(hdpi, vdpi);
    request.horizontalRes = hdpi != 0 ? hdpi : 72.0f;
    request.verticalRes = vdpi != 0 ? vdpi : 72.0f;
    request.bitDepth = link->GetOriginalImageBitdepth() == 32 ? 32 : 24;
    return kNoErr;
}

// Saves for a plug-in at 24 bits, to a temporary file or to the path in the buffer. When neither
// gives a destination (no temporary name, an empty buffer, a path that cannot be set) the save
// dialog is shown instead.
int32_t SaveImageForPlugInRequest(CImageQ* queue, const char* extension, int32_t compression,
                                  uint8_t useTemporaryFile, char* pathBuffer, int32_t pathSize)
{
    if (!queue)
        return kErrGeneric;
    CFileSp destination;
    bool haveDestination = false;
    if (useTemporaryFile) {
        if (CFileSp::MakeTemporarySpec(destination) == kNoErr) {
            haveDestination = true;
            // Tells the caller the temporary path. It is written before the save, so the buffer
            // holds it even if the save fails.
            if (pathBuffer && pathSize > 0)
                PathOf(destination, pathBuffer, pathSize);
        }
    } else if (pathBuffer && pathSize > 0 && pathBuffer[0]) {
        char path[CFileSp::kMaxPath + 1];
        char given[CFileSp::kMaxPath + 1];
        // The given path is copied into a bounded buffer first, then resolved against the base
        // folder so that a relative path works.
        CopyText(pathBuffer, given, sizeof given);
        ResolveAgainstBase(given, path, sizeof path);
        haveDestination = destination.Set(path) == kNoErr;
    }
    uint32_t type = 0;
    // The type stays 0 for an extension without a code; SaveImageCore then works from the
    // extension alone.
    ExtensionToCode(extension, type);
    SLoadSaveTail tail{24, 0, 0, 0, nullptr, nullptr, type, compression, extension, uint8_t(haveDestination ? 0 : 1)};
    return SaveImageCore(nullptr, queue, tail, haveDestination ? &destination : nullptr, nullptr);
}

int32_t CImageGate_PSHost::SaveImage_via_PSPlugin_NoDialog(CImageQ* queue, uint32_t bitDepth, float hdpi, float vdpi,
                                                           char* plugInName, int32_t nameSize, int32_t method,
                                                           CFileSp* destination)
{
    // Uses a request of its own, so the settings the library keeps for the next save are not
    // touched.
    sSaveImageParams request;
    CImageGate_SaveImage::Construct_SaveImageParams(request, 0);
    request.target = queue;
    request.bitDepth = bitDepth == 32 ? 32 : 24;
    request.horizontalRes = hdpi != 0 ? hdpi : 72.0f;
    request.verticalRes = vdpi != 0 ? vdpi : 72.0f;
    request.destination = destination;
    request.showDialog = 0;
    return Save_AppImage_via_PSExportOrFormatSavePlugIn(plugInName, nameSize, method, &request);
}

int32_t CImageGate_SaveImage::SaveImageNoDialog(sSaveImageParams& params, CFileSp*)
{
    CImLink::Initialize();
    // Runs before the destination and type are looked at, so the callback can still change them.
    // An error from it ends the save with nothing written and without calling afterSave.
    if (params.beforeSave)
        if (const int32_t err = params.beforeSave(&params))
            return err;
    if (!params.destination)
        return kErrGeneric;
    uint32_t type = 0;
    // A type that can be written wins over the extension. Only otherwise is the extension
    // consulted, and if it has no writer either, the type stays as it was.
    if (!CanWriteType(params.fileType) && WriterTypeForExtension(params.extension, type))
        params.fileType = type;
    const bool builtIn = CanWriteType(params.fileType);
    // Without a built-in writer, the format plug-in that writes the extension.
    char plugIn[256] = {};
    uint32_t plugInType = builtIn ? 0 : LibraryPlugInRegistry().FindFormatPlugInForWriting(params.extension, plugIn,
                                                                                          sizeof plugIn);
    // 2 is the answer when neither a built-in writer nor a plug-in takes the image; no file is
    // touched then.
    int32_t err = 2;
    if (builtIn || plugInType) {
        // Writers make a new file. An existing destination is not deleted first (a failed write
        // would lose it): the image goes to a free variant name, which then replaces it.
        const CFileSp wanted = *params.destination;
        // When SaveImageCore has already put a free variant name here, this is false and the file
        // is not renamed a second time at this level.
        const bool replacing = FileCanOpen(wanted);
        if (replacing)
            if (const int32_t variant = MakeFreeVariantName(*params.destination)) {
                *params.destination = wanted;
                return variant;
            }
        uint8_t noWriter = 0;
        if (builtIn)
            err = WriteSaveRequest(&params, &noWriter);
        // The writer can report through noWriter that it does not handle this image after all;
        // only then is a plug-in looked up as a second chance.
        if (builtIn && err != kNoErr && noWriter)
            plugInType = LibraryPlugInRegistry().FindFormatPlugInForWriting(params.extension, plugIn, sizeof plugIn);
        // Other errors of the built-in writer are final and do not lead to a plug-in. The result
        // starts again at 2 in case no plug-in was found.
        if (!builtIn || (err != kNoErr && noWriter)) {
            err = 2;
            if (plugInType) {
                // The request takes the plug-in's type, so a link made from it afterwards records
                // the format really written.
                params.fileType = plugInType;
                err = CImageGate_PSHost::Save_AppImage_via_PSExportOrFormatSavePlugIn(plugIn, sizeof plugIn, 1,
                                                                                   &params);
            }
        }
        if (err != kNoErr) {
            // What is deleted is the variant or a file that did not exist before this save, never
            // the earlier file.
            if (FileCanOpen(*params.destination))
                (void)FileDelete(*params.destination);
        } else if (replacing) {
            char name[CFileSp::kMaxPath + 1];
            FileNameOf(wanted, name, sizeof name);
            err = FileRename(*params.destination, name);
        }
        // Put back after success and failure, so afterSave and the caller see the name that was
        // asked for and not the variant.
        if (replacing)
            *params.destination = wanted;
    }
    // Also runs after a failed write. Its error counts only if the save itself worked: a save
    // error of 9 and a callback error of 1 give 9.
    if (params.afterSave) {
        const int32_t after = params.afterSave(&params);
        if (err == kNoErr)
            err = after;
    }
    return err;
}

int32_t CImageGate_SaveImage::SaveImageViaDialogNoPopup(sSaveImageParams& params, CFileSp* defaultPlace)
{
    // A cancelled dialog ends the save here, before either callback has run.
    if (params.showDialog)
        if (const int32_t err = SaveImageDialog(&params, defaultPlace))
            return err;
    return SaveImageNoDialog(params, defaultPlace);
}

int32_t CImageGate_SaveImage::SaveImageViaDialog(uint8_t& usePlugInPopup, sSaveImageParams& params,
                                                 CFileSp* defaultPlace)
{
    CImLink::Initialize();
    if (!usePlugInPopup)
        return SaveImageViaDialogNoPopup(params, defaultPlace);
    // The built-in save, the export plug-ins and the rescan, each while its text exists.
    const SLibraryStrings& texts = LibraryStrings();
    // The popup entry stores this struct's address, so it has to live until GetPSPluginChoice
    // returns.
    SLoadSaveBuiltInSave builtIn{&params, defaultPlace};
    sPopupMenuSpec spec;
    CImageGate_PSHostPopup::Construct_PopupMenuSpec(&spec);
    int32_t n = 0;
    if (texts.saveBuiltIn[0]) {
        spec.entries[n].type = kPopupActionItem;
        spec.entries[n].text = texts.saveBuiltIn;
        spec.entries[n].action = &LoadSaveBuiltInSaveAction;
        spec.entries[n].argument = reinterpret_cast<intptr_t>(&builtIn);
        spec.entries[n++].argumentCount = 1;
        spec.entries[n++].type = kPopupSeparator;
    }
    if (texts.exportTitle[0]) {
        // With the built-in save above them the export plug-ins go into a submenu; as the first
        // entry they are listed directly.
        spec.entries[n].type = n > 0 ? kPopupPlugInSubmenu : kPopupPlugInItems;
        spec.entries[n].text = texts.exportTitle;
        spec.entries[n++].kind = kPlugInExport;
    }
    AppendPopupAction(spec, n, texts.registerPlugIns, &CImageGate_PSHostPopup::RescanAndChooseFolder, true);
    spec.entries[n].type = kPopupEnd;
    char name[256] = {};
    uint32_t kind = 0, subkind = 0;
    const int32_t err = CImageGate_PSHostPopup::GetPSPluginChoice(&spec, name, sizeof name, kind, subkind);
    // Clears the caller's flag for 25 and 28, so the caller can tell that no export plug-in was
    // used.
    if (err == kStatusNothingToChange || err == 28)
        usePlugInPopup = 0;
    // The built-in save runs as an action inside the popup call, so the code returned here can
    // already be that save's result. Only a named export plug-in goes on.
    if (err != kNoErr || kind != kPlugInExport || !name[0])
        return err;
    // The built-in save calls these callbacks itself in SaveImageNoDialog; the export does not
    // pass through there, so they are called here.
    if (params.beforeSave)
        if (const int32_t before = params.beforeSave(&params))
            return before;
    const int32_t exported =
        CImageGate_PSHost::Save_AppImage_via_PSExportOrFormatSavePlugIn(name, sizeof name, 0, &params);
    // Called after a failed export as well, but the export's own error takes precedence in the
    // result.
    const int32_t after = params.afterSave ? params.afterSave(&params) : int32_t(kNoErr);
    return exported != kNoErr ? exported : after;
}
