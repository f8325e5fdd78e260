/*
 * Wraps an image in a queue that holds a main image and a work image, each as an untyped pointer
 * with a kind that tells how to treat it. Pixel operations need the kind eImageIs_CImage; a queue
 * holding a file spec is loaded first and later put back with RestoreFileSpec. Rows are reached
 * through a navigator that must be gone before its image is freed or exchanged, and the holder
 * sees to that. New images are built completely before they replace old ones when resizing or
 * scaling, so a failure there leaves the old image in place.
 */
#include "imagegate/api/ImageQ.h"

#include <new>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/PictureReaders.h"
#include "imagegate/api/ImLink.h"
#include "imagegate/api/ImageGateStrings.h"

// The caller owns the image. Null stands for every failure: no scratch spool, a side below 1, no
// memory or an image that is not valid.
CImage* NewLibraryImage(int32_t width, int32_t height)
{
    CSpoolEnv* scratch = HostScratchSpool();
    // The sides are checked before the casts to unsigned, where -1 would become 4294967295.
    if (!scratch || width <= 0 || height <= 0)
        return nullptr;
    CImParms parms;
    CImage* image = new (std::nothrow) CImage(CImCreation(scratch, uint32_t(width), uint32_t(height)), parms);
    if (image && !image->IsValid()) {
        delete image;
        return nullptr;
    }
    return image;
}

// ==== CImageZ =======================================================================================

CImageZ::~CImageZ()
{
    // Closes the rows but does not delete the image; that takes FreeImage. The qualified name
    // calls this class's own version.
    CImageZ::EndRowAccess();
}

void CImageZ::Set(void* image, eImageIs_What kind)
{
    // The navigator belongs to the old image, so it goes first. The old image is not freed: the
    // caller must have freed it or kept its pointer, or it is lost.
    EndRowAccess();
    image_ = image;
    kind_ = kind;
}

// The one checked way from the untyped pointer to a CImage. Another kind gives null, as does an
// empty holder.
CImage* CImageZ::AsImage() const
{
    return kind_ == eImageIs_CImage ? static_cast<CImage*>(image_) : nullptr;
}

int32_t CImageZ::BeginRowAccess()
{
    // A second call keeps the open navigator, so row addresses already given out stay valid.
    if (navigator_)
        return kNoErr;
    CImage* image = AsImage();
    // Success without rows: callers must ask HasRowAccess before they use the base address.
    if (!image)
        return kNoErr;
    const CiRect whole = image->TotalArea();
    CImNavigator* navigator = new (std::nothrow) CImNavigator(image, &whole, true, false);
    if (!navigator || !navigator->IsValid()) {
        delete navigator;
        return kErrOutOfMemory;
    }
    navigator_ = navigator;
    // Base and row length come from the navigator and are good only while it lives, which is why
    // EndRowAccess clears all three together.
    rowBase_ = reinterpret_cast<uint8_t*>(navigator->B_());
    rowBytes_ = int32_t(navigator->R_());
    return kNoErr;
}

void CImageZ::EndRowAccess()
{
    delete navigator_;
    navigator_ = nullptr;
    rowBase_ = nullptr;
    rowBytes_ = 0;
}

void CImageZ::FreeImage()
{
    // The navigator must not outlive its image. The kind stays as it is, so an emptied CImage
    // holder can be filled again by AllocateImage; a pointer of another kind is left alone.
    EndRowAccess();
    if (kind_ == eImageIs_CImage) {
        delete static_cast<CImage*>(image_);
        image_ = nullptr;
    }
}

void CImageZ::ResetActiveArea()
{
    if (CImage* image = AsImage())
        image->ResetActiveArea();
}

int32_t CImageZ::GetSize(int32_t& width, int32_t& height) const
{
    // Cleared first, so a failed call leaves 0 x 0. The sides are differences because an area need
    // not begin at 0.
    width = height = 0;
    CImage* image = AsImage();
    if (!image || !image->IsValid())
        return kErrUnexpectedStatus;
    const CiRect total = image->TotalArea();
    width = total.right - total.left;
    height = total.bottom - total.top;
    return kNoErr;
}

// ==== CImageQ =======================================================================================

CImageQ::CImageQ(void* image, eImageIs_What kind, ImageKindTestProc kindTest, ImageKindMergeProc kindMerge)
    : kindTest_(kindTest), kindMerge_(kindMerge)
{
    // The queue takes the image over: the destructor deletes it if its kind is still
    // eImageIs_CImage.
    main_.Set(image, kind);
}

CImageQ::~CImageQ()
{
    main_.FreeImage();
}

// Exchanges the file spec for the image it names. A queue that holds no file spec is already
// usable and gives 0 at once.
int32_t CImageQ::LoadFromFileSpec(uint32_t kindWhileLoaded)
{
    if (!HoldsFileSpec())
        return kNoErr;
    CFileSp* spec = static_cast<CFileSp*>(main_.Image());
    savedSpec_ = spec;
    savedKind_ = main_.Kind();
    int32_t err = spec ? CImLink::Acquire(link_, *spec) : kErrFileNotFound;
    if (err == kNoErr) {
        // The holder is emptied without freeing the spec, which savedSpec_ keeps, so that the load
        // finds room for the image.
        main_.Set(nullptr, eImageIs_What(kindWhileLoaded));
        err = CImLink2::LoadImageCommon(link_, this, nullptr, nullptr, 1);
    }
    // Set after a failed load too, so the caller must call RestoreFileSpec in either case to get
    // the spec back and the link freed.
    loadedFromSpec_ = 1;
    return err;
}

int32_t CImageQ::RestoreFileSpec()
{
    if (!loadedFromSpec_)
        return kNoErr;
    // Frees the loaded image before the pointer is overwritten. Nothing is written to the file
    // here, so changes made to the pixels are dropped. If the load never got past the link, the
    // holder still has the spec, which FreeImage does not delete.
    main_.FreeImage();
    main_.Set(savedSpec_, savedKind_);
    delete link_;
    link_ = nullptr;
    loadedFromSpec_ = 0;
    savedSpec_ = nullptr;
    savedKind_ = eImageIs_Nothing;
    return kNoErr;
}

int32_t CImageQ::ImageDPI(float& horizontal, float& vertical)
{
    horizontal = vertical = 72.0f;
    return kNoErr;
}

int32_t CImageQ::Duplicate(CImageQ*& out)
{
    out = nullptr;
    // The copy gets the same kind but neither of the kind procedures. It starts empty, and
    // CopyImageTo allocates its image at this one's size.
    CImageQ* copy = new (std::nothrow) CImageQ(nullptr, main_.Kind(), nullptr, nullptr);
    if (!copy)
        return kErrGeneric;
    if (const int32_t err = CopyImageTo(copy); err != kNoErr) {
        delete copy;
        return err;
    }
    out = copy;
    return kNoErr;
}

int32_t CImageQ::AllocateImage(int32_t width, int32_t height, int32_t)
{
    // An image already present is never replaced: it must have exactly the requested size,
    // otherwise the call fails.
    if (main_.Image()) {
        int32_t w = 0, h = 0;
        return main_.GetSize(w, h) == kNoErr && w == width && h == height ? kNoErr : kErrGeneric;
    }
    if (main_.Kind() != eImageIs_CImage)
        return kErrGeneric;
    CImage* image = NewLibraryImage(width, height);
    if (!image)
        return kErrOutOfMemory;
    main_.Set(image, eImageIs_CImage);
    return kNoErr;
}

int32_t CImageQ::CopyImageInto(CImageQ* destination)
{
    if (!destination || main_.Kind() != eImageIs_CImage || destination->main_.Kind() != eImageIs_CImage)
        return kErrGeneric;
    CImage* from = main_.AsImage();
    CImage* to = destination->main_.AsImage();
    if (!from || !to || !from->IsValid() || !to->IsValid())
        return kErrOutOfMemory;
    int32_t w = 0, h = 0, dw = 0, dh = 0;
    if (main_.GetSize(w, h) != kNoErr || destination->main_.GetSize(dw, dh) != kNoErr || w != dw || h != dh)
        return kErrGeneric;
    // A transfer with the work image leaves a moved origin or a partial active area behind.
    // Without the reset the copy could cover just that part, or land shifted.
    for (CImage* image : {from, to}) {
        image->ResetLogicalOrigin();
        image->ResetActiveArea();
    }
    return to->CopyIVs(from) ? kNoErr : kErrGeneric;
}

int32_t CImageQ::CopyImageTo(CImageQ* destination)
{
    if (!destination)
        return kErrGeneric;
    // Only an empty destination gets an image made to measure. One that has an image must match in
    // size, which CopyImageInto checks.
    if (!destination->main_.Image()) {
        int32_t w = 0, h = 0;
        if (const int32_t err = main_.GetSize(w, h); err != kNoErr)
            return err;
        if (const int32_t err = destination->AllocateImage(w, h, 0); err != kNoErr)
            return err;
    }
    return CopyImageInto(destination);
}

// Stretches to exactly the given size without keeping proportions; MakeScaledCopy is the one that
// keeps them.
int32_t CImageQ::ResizeImage(int32_t width, int32_t height)
{
    if (!main_.Image())
        return kErrGeneric;
    int32_t w = 0, h = 0;
    if (main_.GetSize(w, h) == kNoErr && w == width && h == height)
        return kNoErr;
    if (main_.Kind() != eImageIs_CImage)
        return kErrGeneric;
    // Owns the new image until it is detached, so the early returns below free it, and the main
    // image stays unchanged.
    CImageQ resized(nullptr, eImageIs_CImage, nullptr, nullptr);
    if (const int32_t err = resized.AllocateImage(width, height, 0); err != kNoErr)
        return err;
    CImage* image = resized.main_.AsImage();
    if (!image->Resample(main_.AsImage(), CImage::kFilterNearest))
        return kErrGeneric; // the temporary queue frees the new image
    // Must come before the temporary queue ends, or its destructor would delete the image that the
    // main holder now has.
    resized.DetachMainImage();
    main_.FreeImage();
    main_.Set(image, eImageIs_CImage);
    return kNoErr;
}

int32_t CImageQ::CreateWorkImage(int32_t width, int32_t height, uint8_t openRows)
{
    // The old work image goes first, so when the new one cannot be made there is none at all.
    work_.FreeImage();
    CImage* image = NewLibraryImage(width, height);
    if (!image)
        return kErrOutOfMemory;
    work_.Set(image, eImageIs_CImage);
    return openRows ? work_.BeginRowAccess() : kNoErr;
}

int32_t CImageQ::FreeWorkImage()
{
    work_.FreeImage();
    return kNoErr;
}

// Opens row access on the first call and leaves it open. The address is good until EndRowAccess or
// until the main image is exchanged or freed. On failure the outputs are not written.
int32_t CImageQ::RowAddress(int32_t row, int32_t, int32_t, int32_t, uint8_t*& address, int32_t& rowBytes)
{
    if (main_.Kind() != eImageIs_CImage)
        return kErrGeneric;
    if (const int32_t err = main_.BeginRowAccess(); err != kNoErr)
        return err;
    int32_t w = 0, h = 0;
    if (main_.GetSize(w, h) != kNoErr || row < 0 || row >= h || !main_.HasRowAccess())
        return kErrGeneric;
    rowBytes = main_.RowBytes();
    // Row 3 with 4096 bytes a row lies 12288 bytes after the base. The product is taken in 64
    // bits, as large images pass the 32-bit range.
    address = main_.RowBase() + int64_t(row) * rowBytes;
    return kNoErr;
}

int32_t CImageQ::EndRowAccess()
{
    if (main_.Kind() != eImageIs_CImage)
        return kErrGeneric;
    main_.EndRowAccess();
    return kNoErr;
}

int32_t CImageQ::PutWorkImage(const CiRect& rect)
{
    return TransferWorkImage_(rect, true);
}

int32_t CImageQ::GetWorkImage(const CiRect& rect)
{
    // Folds every failure into kErrGeneric, whereas PutWorkImage passes the transfer's own code
    // on.
    return TransferWorkImage_(rect, false) == kNoErr ? kNoErr : kErrGeneric;
}

int32_t CImageQ::TransferWorkImage_(const CiRect& rect, bool intoMain)
{
    CImage* work = work_.AsImage();
    CImage* image = main_.AsImage();
    if (!work || !image || !work->IsValid() || !image->IsValid())
        return kErrGeneric;
    // The work image's pixel (0, 0) lies on the rectangle's corner of the main image.
    work->SetLogicalOrigin(rect.TopLeft());
    // The rectangle stays the main image's active area after the transfer. Code that needs the
    // whole image must reset it, as CopyImageInto does.
    if (!image->SetActiveArea(rect))
        return kErrOutOfMemory;
    const bool copied = intoMain ? image->CopyIVs(work) : work->CopyIVs(image);
    return copied ? kNoErr : kErrOutOfMemory;
}

int32_t CImageQ::DetachMainImage()
{
    // Forgets the image without deleting it, so the caller must already have its pointer. The kind
    // becomes eImageIs_CImage whatever it was.
    main_.Set(nullptr, eImageIs_CImage);
    return kNoErr;
}

int32_t CImageQ::MakeScaledCopy(int32_t maxWidth, int32_t maxHeight, CImageQ* destination)
{
    if (!destination || main_.Kind() != eImageIs_CImage || destination->main_.Kind() != eImageIs_CImage)
        return kErrGeneric;
    int32_t w = 0, h = 0;
    if (main_.GetSize(w, h) != kNoErr)
        return kErrGeneric;
    int32_t tw = 0, th = 0;
    FitSize(w, h, maxWidth, maxHeight, tw, th);
    // FitSize can give a 0 width: a box of 0 x 90 yields 0 x 90, which becomes 1 x 90 here.
    tw = tw < 1 ? 1 : tw;
    th = th < 1 ? 1 : th;
    // One side below 5, before or after scaling, is enough to choose the nearest filter: a 4 x 400
    // image never uses the bilinear one.
    const bool bilinear = w >= 5 && h >= 5 && tw >= 5 && th >= 5;
    CImage* copy = NewLibraryImage(tw, th);
    if (!copy)
        return kErrOutOfMemory;
    if (!copy->Resample(main_.AsImage(), bilinear ? CImage::kFilterBilinear : CImage::kFilterNearest)) {
        delete copy;
        return kErrGeneric;
    }
    // Done after the resampling, so the destination keeps its old image on failure and may even be
    // this same queue.
    destination->main_.FreeImage();
    destination->main_.Set(copy, eImageIs_CImage);
    return kNoErr;
}

// ==== CImageQ_External ==============================================================================

int32_t CImageQ_External::Construct_CImageQ(CImageQ*& out, void* image, eImageIs_What kind,
                                            ImageKindTestProc kindTest, ImageKindMergeProc kindMerge)
{
    out = new (std::nothrow) CImageQ(image, kind, kindTest, kindMerge);
    if (!out)
        return kErrGeneric;
    if (!out->IsValid()) {
        // The caller keeps its image when no queue came of it.
        out->DetachMainImage();
        delete out;
        out = nullptr;
        return kErrGeneric;
    }
    return kNoErr;
}

void* CImageQ_External::HandOverMainImage_CImageQ(CImageQ* queue)
{
    if (!queue)
        return nullptr;
    // Ownership of the main image passes to the caller, while the queue itself still has to be
    // destroyed. The kind is reset with the pointer, so a caller that needs it must read it
    // beforehand.
    queue->FreeWorkImage();
    void* image = queue->Main().Image();
    queue->Main().Set(nullptr, eImageIs_Nothing);
    return image;
}

void CImageQ_External::Destruct_CImageQ(CImageQ*& queue)
{
    // Also deletes a main CImage that was not handed over or detached. A null queue is allowed.
    delete queue;
    queue = nullptr;
}
