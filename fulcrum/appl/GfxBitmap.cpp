/*
 * Turns framework images into 32-bit GDI bitmaps and manages the reference-counted life of those
 * bitmaps. A load creates the object for the requested interface, subscribes to the named shared
 * image, copies its pixels and drops the subscription, so the bitmap no longer depends on the
 * image. Attaching copies nothing and only records the image pointer, so the image has to outlive
 * its use through the bitmap. Failures inside a conversion or a load are thrown and caught
 * locally, and reach the caller as result codes.
 */
#include "fulcrum/appl/GfxBitmap.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/XPException.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"

#include <new>

CGfxBitmap::CGfxBitmap(const CGfxBitmap& other) : CGfxObject(other)
{
    throw CXPRunTimeError("CGfxBitmap copy constructor disabled");
}

int32_t CGfxBitmap::InitFromCImage(CImage&)
{
    return kErrGeneric;
}

int32_t CGfxBitmap::AttachToCImage(CImage&)
{
    return kErrGeneric;
}

CGfxGDIBitmap::~CGfxGDIBitmap()
{
    Destroy();
}

void CGfxGDIBitmap::Destroy()
{
    // Clearing the handle makes a repeated call harmless, which matters because the destructor and
    // each new conversion come through here. The recorded size is not touched.
    if (bitmap_)
        platform::DeleteObject(bitmap_);
    bitmap_ = nullptr;
}

int32_t CGfxGDIBitmap::AttachToCImage(CImage& image)
{
    Attach(&image);
    return kNoErr;
}

int32_t CGfxGDIBitmap::InitFromCImage(CImage& image)
{
    try {
        // Pixels of an earlier conversion go first; the handle assigned below would otherwise
        // overwrite theirs and leak it.
        Destroy();
        const uint32_t width = image.UnitsPerRow(), height = image.TotalRows();
        BITMAPINFOHEADER header;
        header.biWidth = int32_t(width);
        header.biHeight = int32_t(height); // positive: rows stored bottom-up
        header.biBitCount = 32;
        void* bits = nullptr;
        // The limit test stands before the creation, so a size that turned negative in the header
        // never reaches it.
        if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX) ||
            !(bitmap_ = platform::CreateDIBSection(header, &bits)))
            throw CXPRunTimeError("Bitmap creation failed");
        SetSize(width, height);

        // The whole image is read, whatever its active area, so that every stored row is filled.
        const CiRect whole(0, 0, int32_t(height), int32_t(width));
        CImNavigator nav(&image, &whole);
        if (!nav.IsValid() || nav.TotalX() != int32_t(width) || nav.TotalY() != int32_t(height))
            throw CXPRunTimeError("Bitmap creation failed");
        auto* out = static_cast<uint32_t*>(bits);
        for (uint32_t i = 0; i < height; ++i) {
            // Row 0 of the section is the bottom of the picture, so rows are read in reverse: with
            // height 4, i = 0 takes image row 3 and i = 3 takes row 0.
            const CImVector* row = nav.AtAbs(0, int32_t(height - 1 - i));
            uint32_t* stored = out + size_t(i) * width;
            for (uint32_t j = 0; j < width; ++j) {
                const uint32_t p = uint32_t(row[j]);
                const uint32_t a = p >> 24;
                if (a == 0) {
                    // The colour is dropped along with the alpha, since blending premultiplied
                    // pixels would add any colour left here to the destination.
                    stored[j] = 0;
                } else if (a == 255) {
                    stored[j] = p;
                } else {
                    // Premultiplied, as per-pixel alpha blending takes it.
                    const float f = float(a) * 0.003921569f;
                    const uint32_t r = uint32_t(float((p >> 16) & 0xFF) * f);
                    const uint32_t g = uint32_t(float((p >> 8) & 0xFF) * f);
                    const uint32_t b = uint32_t(float(p & 0xFF) * f);
                    stored[j] = a << 24 | r << 16 | g << 8 | b;
                }
            }
        }
        return kNoErr;
    } catch (const std::exception&) {
        // A half-made bitmap is removed and the size set to 0 by 0, so handle and size agree after
        // a failure.
        Destroy();
        SetSize(0, 0);
        return kErrGeneric;
    }
}

int32_t CGfxGDIPLUSBitmap::InitFromCImage(CImage& image)
{
    return CGfxGDIBitmap::InitFromCImage(image);
}

int32_t XTCreateGfxBitmap(uint32_t gfxInterface, CGfxBitmap*& bitmap)
{
    // Cleared first, so that every failure below leaves the caller with null.
    bitmap = nullptr;
    try {
        if (gfxInterface == CGfxObject::kGDIInterface)
            bitmap = new CGfxGDIBitmap;
        else if (gfxInterface == CGfxObject::kGDIPLUSInterface)
            bitmap = new CGfxGDIPLUSBitmap;
        else
            return kErrGeneric;
    } catch (const std::bad_alloc&) {
        return kErrGeneric;
    }
    // This is the creation reference, which the caller holds until XTDestroyGfxBitmap gives it
    // back.
    bitmap->AddRef();
    return kNoErr;
}

namespace {

// The image resource of that name, shared with every other user of it in the environment.
CImage* SubscribeSharedImage_(CResourceEnv& env, const char* name)
{
    const CImResRef ref(name, true);
    const CImParms parms(true, ref, CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority);
    const CImCreation creation(&env, 0, 0);
    CImage* image = nullptr;
    if (SubscribeShared<CImage>(image, creation, parms) != kNoErr)
        return nullptr;
    return image;
}

void UnsubscribeSharedImage_(CImage*& image)
{
    UnsubscribeShared<CImage>(image);
    image = nullptr;
}

} // namespace

int32_t XTLoadGfxBitmap(uint32_t gfxInterface, CResourceEnv* env, const char* name, CGfxBitmap*& bitmap)
{
    // Invalid arguments return before the caller's pointer is touched; later failures leave it
    // null.
    if (!env || !name)
        return kErrInvalidParameter;
    bitmap = nullptr;
    CImage* image = nullptr;
    try {
        if (XTCreateGfxBitmap(gfxInterface, bitmap) != kNoErr)
            throw CXPRunTimeError("unable to create bitmap");
        if (!(image = SubscribeSharedImage_(*env, name)))
            throw CXPRunTimeError("Unable to load resource image");
        if (bitmap->InitFromCImage(*image) != kNoErr)
            throw CXPRunTimeError("CImage to CGfxBitmap conversion error");
        UnsubscribeSharedImage_(image);
        return kNoErr;
    } catch (const std::exception&) {
        if (image)
            UnsubscribeSharedImage_(image);
        // Accepts null, which is what the pointer holds when the creation itself failed.
        XTDestroyGfxBitmap(bitmap);
        return kErrGeneric;
    }
}

int32_t XTDestroyGfxBitmap(CGfxBitmap*& bitmap)
{
    CGfxBitmap* b = bitmap;
    // The caller's pointer is cleared before the release, so it does not dangle even if Release
    // throws.
    bitmap = nullptr;
    if (!b)
        return kNoErr;
    try {
        b->Release();
    } catch (const std::exception&) {
        return kErrGeneric;
    }
    return kNoErr;
}

int32_t XTCreateGfxBitmap(uint32_t gfxInterface, CXPSmartPtr<CGfxBitmap>& bitmap)
{
    CGfxBitmap* made = nullptr;
    const int32_t result = XTCreateGfxBitmap(gfxInterface, made);
    bitmap = made;
    return result;
}

int32_t XTLoadGfxBitmap(uint32_t gfxInterface, CResourceEnv* env, const char* name, CXPSmartPtr<CGfxBitmap>& bitmap)
{
    CGfxBitmap* made = nullptr;
    const int32_t result = XTLoadGfxBitmap(gfxInterface, env, name, made);
    bitmap = made;
    return result;
}

int32_t XTDestroyGfxBitmap(CXPSmartPtr<CGfxBitmap>& bitmap)
{
    // Kept because Reset empties the counted reference. With the usual count of 2, Reset leaves 1
    // and the call below gives that one back; if the creation reference went earlier, Reset leaves
    // 0 and b must not be used again.
    CGfxBitmap* b = bitmap.Get();
    // The creation reference is given back only while the bitmap still exists: a counted
    // reference that held the last one has already deleted it.
    if (bitmap.Reset() > 0)
        return XTDestroyGfxBitmap(b);
    return kNoErr;
}
