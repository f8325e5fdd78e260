#pragma once
// The image queue: every image that enters or leaves the library's readers, writers and
// plug-ins travels in one. A queue holds a main image of a declared kind, an optional work
// image for rectangle-wise transfer, and the row access readers and writers write through.
//
// Ownership: a queue owns a kind-0 main image (its destructor frees it) until it is handed
// over or detached. The work image is freed by FreeWorkImage, not by the destructor. Objects
// of kind 3 (file specs) are never freed by a queue.
//
// Results are the library's codes: 0, 1 for a kind or size that does not fit, 9 for memory,
// 15 for a size asked of something that is not an image.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/Rect.h"

class CFileSp;
class CImage;
class CImLink;
class CImNavigator;

// What a queue's slot wraps.
enum eImageIs_What : int32_t {
    eImageIs_Nothing = -1,
    eImageIs_CImage = 0,  // a framework CImage
    eImageIs_CFileSp = 3, // a CFileSp naming a file read on demand
};

using ImageKindTestProc = uint8_t (*)(eImageIs_What);
using ImageKindMergeProc = eImageIs_What (*)(eImageIs_What, eImageIs_What);

// One wrapped image with its row access.
class CImageZ : public CBaseObject {
public:
    CImageZ() = default;
    CImageZ(const CImageZ&) = delete;
    CImageZ& operator=(const CImageZ&) = delete;
    // Closes row access; frees no image.
    ~CImageZ() override;

    virtual bool HasRowAccess() const { return navigator_ != nullptr; }
    // Takes another object and kind (row access on the old one closes).
    virtual void Set(void* image, eImageIs_What kind);
    virtual void SetKind(eImageIs_What kind) { kind_ = kind; }
    virtual uint8_t* RowBase() const { return rowBase_; }
    virtual int32_t RowBytes() const { return rowBytes_; }
    virtual void* Image() const { return image_; }
    virtual eImageIs_What Kind() const { return kind_; }
    // Opens a navigator on the whole image: 0 (also when open already, or with no image);
    // 9 when it cannot be held, with row access left closed.
    [[nodiscard]] virtual int32_t BeginRowAccess();
    virtual void EndRowAccess();
    // Closes row access and frees a kind-0 image; a kind-3 object stays.
    virtual void FreeImage();
    virtual void ResetActiveArea();
    // Width and height of a kind-0 image: 0; 15 with zeros for another kind or no valid image.
    [[nodiscard]] virtual int32_t GetSize(int32_t& width, int32_t& height) const;

    // The kind-0 image, else null.
    CImage* AsImage() const;

private:
    void* image_ = nullptr;
    eImageIs_What kind_ = eImageIs_Nothing;
    CImNavigator* navigator_ = nullptr;
    uint8_t* rowBase_ = nullptr;
    int32_t rowBytes_ = 0;
};

class CImageQ : public CBaseObject {
public:
    CImageQ(void* image, eImageIs_What kind, ImageKindTestProc kindTest, ImageKindMergeProc kindMerge);
    CImageQ(const CImageQ&) = delete;
    CImageQ& operator=(const CImageQ&) = delete;
    // Frees the main image (of kind 0); neither the work image nor the temporary link.
    ~CImageQ() override;

    bool IsValid() const { return valid_ != 0; }
    CImageZ& Main() { return main_; }
    CImageZ& Work() { return work_; }
    // The reader's bits per channel after a file read (8 until then).
    int32_t BitsPerChannel() const { return bitsPerChannel_; }
    void SetBitsPerChannel(int32_t bits) { bitsPerChannel_ = bits; }
    ImageKindTestProc KindTest() const { return kindTest_; }
    ImageKindMergeProc KindMerge() const { return kindMerge_; }

    virtual bool HoldsFileSpec() const { return main_.Kind() == eImageIs_CFileSp; }
    // With a file spec as main image: reads the file into the main slot under the given kind,
    // keeping the spec for RestoreFileSpec; the loaded flag is set whether or not it worked.
    // 0 (also with no spec, doing nothing), else the read's error.
    [[nodiscard]] virtual int32_t LoadFromFileSpec(uint32_t kindWhileLoaded);
    // Frees what LoadFromFileSpec read and puts the spec back; 0.
    virtual int32_t RestoreFileSpec();
    // The loaded file's resolution, 72 dots per inch where none is known; 0.
    virtual int32_t ImageDPI(float& horizontal, float& vertical);
    virtual CImLink* Link() const { return link_; }
    // A new queue with a copy of the main image: 0; the error, with out null.
    [[nodiscard]] virtual int32_t Duplicate(CImageQ*& out);
    // Makes the main image when the slot is an empty kind-0 one: 0, 1 for another kind, 9 when
    // it cannot be made. With an image already: 0 when its size is the one asked, else 1.
    [[nodiscard]] virtual int32_t AllocateImage(int32_t width, int32_t height, int32_t ignored);
    // Copies the whole main image into the destination's image of the same size: 0; 1 on a
    // mismatch or failed copy; 9 when either image is missing.
    [[nodiscard]] virtual int32_t CopyImageInto(CImageQ* destination);
    // As CopyImageInto, first making the destination's image when it has none.
    [[nodiscard]] virtual int32_t CopyImageTo(CImageQ* destination);
    // Resamples the main image to the size (nearest neighbour): 0 (at once when the size is
    // already the one asked); 1 without an image, for another kind or a failed resample; 9.
    [[nodiscard]] virtual int32_t ResizeImage(int32_t width, int32_t height);
    virtual bool UsesStripTransfer() const { return false; }
    // A new work image of the size, its row access opened when asked: 0, 9, or the access's error.
    [[nodiscard]] virtual int32_t CreateWorkImage(int32_t width, int32_t height, uint8_t openRows);
    virtual int32_t FreeWorkImage();
    // The address of a row of the main image, opening row access: 0; 1 for another kind or a
    // row outside the image; the access's error.
    [[nodiscard]] virtual int32_t RowAddress(int32_t row, int32_t, int32_t, int32_t, uint8_t*& address,
                                             int32_t& rowBytes);
    // Closes the main image's row access: 0; 1 for another kind.
    virtual int32_t EndRowAccess();
    // Copies the work image into the main image's rectangle: 0; 1 without a work image or for
    // another kind; 9 for an empty rectangle or a failed copy.
    [[nodiscard]] virtual int32_t PutWorkImage(const CiRect& rect);
    // Copies the main image's rectangle into the work image: 0, else 1.
    [[nodiscard]] virtual int32_t GetWorkImage(const CiRect& rect);
    // Empties the main slot (null, kind 0) without freeing; 0.
    virtual int32_t DetachMainImage();
    // A copy of the main image fitted into the box (bilinear when both sizes are at least 5 on
    // each side, else nearest) becomes the destination's main image: 0; 1 for another kind or
    // a failed resample; 9 when the copy cannot be made.
    [[nodiscard]] virtual int32_t MakeScaledCopy(int32_t maxWidth, int32_t maxHeight, CImageQ* destination);

private:
    int32_t TransferWorkImage_(const CiRect& rect, bool intoMain);

    uint8_t valid_ = 1;
    uint8_t loadedFromSpec_ = 0;
    CImLink* link_ = nullptr;
    CFileSp* savedSpec_ = nullptr;
    eImageIs_What savedKind_ = eImageIs_Nothing;
    CImageZ main_;
    CImageZ work_;
    int32_t bitsPerChannel_ = 8;
    ImageKindTestProc kindTest_ = nullptr;
    ImageKindMergeProc kindMerge_ = nullptr;
};

// How the host wraps its own images in queues (around plug-in filter runs).
class CImageQ_External {
public:
    // A queue around the image, which it owns from here on: 0 with out set; 1 with out null.
    [[nodiscard]] static int32_t Construct_CImageQ(CImageQ*& out, void* image, eImageIs_What kind,
                                                   ImageKindTestProc kindTest, ImageKindMergeProc kindMerge);
    // Frees the work image and gives the main image back to the caller (null when empty).
    static void* HandOverMainImage_CImageQ(CImageQ* queue);
    // Destroys the queue (and an image not handed over); out becomes null.
    static void Destruct_CImageQ(CImageQ*& queue);
};

// A new width x height image in the application's spool system, made as the library makes
// all its images; null when it cannot be made.
CImage* NewLibraryImage(int32_t width, int32_t height);
