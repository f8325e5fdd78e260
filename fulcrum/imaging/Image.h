#pragma once
// CImage: the framework's raster image, a spool grid of 32-bit pixels (CImVector, B,G,R,A
// in memory) whose pixels its spool system may write out and purge while no one holds them.
// Row 0 is the top row; rows are 4 x width bytes apart unless the creation asks for more.
//
// How an image stores itself (its storage procedure):
//   in a resource environment   an "arle" block: a 64-byte header, then four run-length coded
//                               byte planes (alpha, red, green - red, blue - red); raw big-endian
//                               pixels instead when the coded block would be exactly as large
//   elsewhere                   the pixel block as it lies in memory
//   persistency record          80 bytes: "imge", "iv32", the geometry, big-endian
//
// Also here: the creation and subscription parameters, the resource reference, the row
// navigator, the two state savers and the small records that travel with images.

#include "fulcrum/core/SpoolGrid.h"
#include "fulcrum/imaging/ImVector.h"

#include <cstdint>

struct BITMAPINFOHEADER;
struct SDeviceContext_;
struct SGdiBitmap_;
using HDC = SDeviceContext_*;
using HBITMAP = SGdiBitmap_*;
class CFile;
class CImage;
class CImNavigator;
class CImPlatformData;
class CImVector64;
class CShadowData;
class CSpGradient;
struct SImPersistency;

// The resource type of stored images.
extern const char* const kCImageResType;

class CImCreation : public CSgCreationT<CImVector> {
public:
    CImCreation(CSpoolSys* system, uint32_t width, uint32_t height);

    uint32_t Width() const { return UnitsPerRow(); }
    uint32_t Height() const { return TotalRows(); }
    void SetWidth(uint32_t width) { SetUnitsPerRow(width); }
    void SetHeight(uint32_t height) { SetTotalRows(height); }
};

class CImResRef : public CResRef {
public:
    explicit CImResRef(bool canBeGlobal = true);
    CImResRef(int32_t identity, bool canBeGlobal);
    CImResRef(const char* name, bool canBeGlobal);
};

class CImParms : public CSuParms {
public:
    // Restore false, a global reference of identity 0, no slots, CImage::StorageP, the spool
    // system's member procedure, priority 0x3FFFFFFF.
    CImParms();
    CImParms(bool restore, const CImResRef& ref, const CSmRef& slots, CSpoolMem::StorageProcT storage,
             CCFProc member, int32_t priority);
};

class CImage : public CSpoolGridT<CImVector> {
public:
    // The reference class that names image resources.
    using ResRefT = CImResRef;
    // Bytes of the persistency record.
    static constexpr uint32_t kPersistencySize = 80;
    // Bytes before the coded planes of a stored image.
    static constexpr uint32_t kArleHeader = 64;

    explicit CImage(const CImCreation& creation);
    CImage(const CImCreation& creation, CImParms& parms);
    // Images are not copied: both end the program.
    CImage(const CImage&);
    CImage& operator=(const CImage&);
    ~CImage() override;

    // The block becomes bytesPerRow x height bytes (4 x width x height for 0); on success the
    // active area is the whole image and the logical origin stays.
    bool Resize(uint32_t width, uint32_t height, uint32_t bytesPerRow, bool keep, bool sizeOnly);
    // Exchanges pixels, subscriptions and geometry.
    bool Swap(CImage& other);
    // The grid's forms would break an image's geometry: both end the program.
    bool Resize(uint32_t bytesPerUnit, uint32_t width, uint32_t height, uint32_t bytesPerRow, bool keep,
                bool sizeOnly);
    bool Swap(CSpoolGrid& other);

    uint32_t PixelDepth() const { return BytesPerUnit() * 8; }
    uint32_t DIBPixelDepth() const { return BytesPerUnit() * 8; }

    // Worst-case size of n bytes after run-length coding: n x 65 / 16 + 16, computed without
    // wrapping and saturated at 0xFFFFFFFF.
    static uint32_t ARLEMaxBytes(uint32_t n);
    // Codes the four planes of the whole image into out (ARLEMaxBytes(4 x pixels) bytes);
    // 2 for padded rows, 9 when the pixels cannot be had. The pixels are only read.
    static int32_t ARLECompress(CImage* image, uint8_t* out, uint32_t& size);
    // Decodes length coded bytes into the whole image; 2 for padded rows or code that does
    // not fit, 9 when the pixels cannot be had.
    static int32_t ARLEExpand(CImage* image, const uint8_t* in, uint32_t length);

    static bool StorageP(CSpoolMem* block, EStorageMsg msg, void* param);

    bool SpPersistency_(uint32_t* size)
    {
        *size = kPersistencySize;
        return true;
    }

    // ==== Filters, shadows and geometry ========================================================
    // (ImageFilters.cpp, Shadows.cpp, ImageGeometry.cpp)

    // -- Blurs: a separable binomial blur at halving strides, about log2(radius) + 1 passes a
    // line. The premultiplied form blurs colour and alpha together, the others one selection;
    // wrap treats each line as a ring. False only when the pixels or the line buffer cannot be had.
    bool BlurIVs(uint32_t hRadius, uint32_t vRadius, bool wrap);
    bool BlurIVsRGB(uint32_t hRadius, uint32_t vRadius, bool wrap);
    bool BlurIVsA(uint32_t hRadius, uint32_t vRadius, bool wrap);

    // -- Median of the source's colour over a (2r + 1) square, r = radius rounded (at most 127),
    // written opaque into this image. The area is the rectangle (grid coordinates of both
    // images) or each image's active area; nothing is written outside this image's area.
    bool Median(CImage* source, float radius, const CiRect* area = nullptr);

    // -- Gamma: red, green and blue through a 256-entry table built for the exponent.
    bool GammaCorrect(float gamma);
    static void GammaCorrect(float gamma, CImVector& colour);

    // -- Shadows and glows. MakeShadow builds, from this image's active area, a new image in the
    // form the parameters' style asks for; the creation's size becomes the result's. The apply
    // operations draw such a shadow into this image's active area; level 256 is the full shadow.
    CImage* MakeShadow(CImCreation& creation, const CImParms& parms, const CShadowData& shadow);
    bool ApplyInAlphaShadowIVs(CImage* shadow);
    bool ApplyInAlphaShadowIVs(uint32_t level, CImage* shadow);
    bool ApplyCompressedShadowIVs(CImage* shadow);
    bool ApplyCompressedShadowIVs(uint32_t level, CImage* shadow);
    bool ApplyInAlphaGlowIVs(CImage* shadow, const CImVector& glow);
    bool ApplyInAlphaGlowIVs(uint32_t level, CImage* shadow, const CImVector& glow);
    bool ApplyCompressedGlowIVs(CImage* shadow, const CImVector& glow);
    bool ApplyCompressedGlowIVs(uint32_t level, CImage* shadow, const CImVector& glow);

    // -- Geometry. Crop makes the active area the whole image, every kept pixel staying at its
    // logical position. The turns and mirrors of the whole image carry the active area along;
    // with activeOnly they work inside the active area. ScrollIVs moves the active area's pixels
    // by the offset and fills what they uncover (when a colour is given).
    bool Crop();
    bool FlipDiagonal();
    bool RotateCW();
    bool RotateCCW();
    bool Rotate180(bool activeOnly);
    bool FlipH(bool activeOnly);
    bool FlipV(bool activeOnly);
    bool ScrollIVs(const C2iVector& offset, const CImVector* fill);

protected:
    // Blur line kernels on n elements with the given radius, and their converters (step: pixels
    // between the 32-bit pixels of a line).
    static void Blur64Scan(CImVector64* line, uint32_t n, uint32_t radius, bool wrap);
    static void Blur64ScanRGB(CImVector64* line, uint32_t n, uint32_t radius, bool wrap);
    static void Blur64ScanA(CImVector64* line, uint32_t n, uint32_t radius, bool wrap);
    static void Blur64Scan_(CImVector64* first, uint32_t n, uint32_t stride, CImVector64 before, CImVector64 after);
    static void Blur64ScanRGB_(CImVector64* first, uint32_t n, uint32_t stride, CImVector64 before,
                               CImVector64 after);
    static void Blur64ScanA_(CImVector64* first, uint32_t n, uint32_t stride, CImVector64 before, CImVector64 after);
    static void BlurCvt32to64S(const CImVector* src, CImVector64* dst, uint32_t n, uint32_t step);
    static void BlurCvt64Sto32(const CImVector64* src, CImVector* dst, uint32_t n, uint32_t step);
    static void BlurCvt32to64(const CImVector* src, CImVector64* dst, uint32_t n, uint32_t step);
    static void BlurCvt64to32(const CImVector64* src, CImVector* dst, uint32_t n, uint32_t step);
    static void BlurCvt32to64RGB(const CImVector* src, CImVector64* dst, uint32_t n, uint32_t step);
    static void BlurCvt64to32RGB(const CImVector64* src, CImVector* dst, uint32_t n, uint32_t step);
    static void BlurCvt32to64A(const CImVector* src, CImVector64* dst, uint32_t n, uint32_t step);
    static void BlurCvt64to32A(const CImVector64* src, CImVector* dst, uint32_t n, uint32_t step);

    // The cached gamma table and the exponent it was built for (one pair a thread).
    static void ComputeGamma(float gamma);
    static thread_local uint8_t gtable[256];
    static thread_local float gcurrent;

    // Scaling kernels from the source navigator's rectangle into the destination's; the caller
    // holds both images. The _16 forms blend and average through 5-6-5 colour.
    static bool ResampleCopy(CImNavigator& src, CImNavigator& dst);
    static bool NearestScDown(CImNavigator& src, CImNavigator& dst);
    static bool NearestScUp(CImNavigator& src, CImNavigator& dst);
    static bool NearestScDown_2x(CImNavigator& src, CImNavigator& dst);
    static bool NearestScDown_4x(CImNavigator& src, CImNavigator& dst);
    static bool NearestScUp_2x(CImNavigator& src, CImNavigator& dst);
    static bool NearestScUp_4x(CImNavigator& src, CImNavigator& dst);
    static bool BilinearScDown(CImNavigator& src, CImNavigator& dst);
    static bool BilinearScUp(CImNavigator& src, CImNavigator& dst);
    static bool BicubicScDown(CImNavigator& src, CImNavigator& dst);
    static bool BicubicScUp(CImNavigator& src, CImNavigator& dst);
    static bool ResampleCopy_16(CImNavigator& src, CImNavigator& dst);
    static bool NearestScDown_16(CImNavigator& src, CImNavigator& dst);
    static bool NearestScUp_16(CImNavigator& src, CImNavigator& dst);
    static bool NearestScDown_2x_16(CImNavigator& src, CImNavigator& dst);
    static bool NearestScDown_4x_16(CImNavigator& src, CImNavigator& dst);
    static bool NearestScUp_2x_16(CImNavigator& src, CImNavigator& dst);
    static bool NearestScUp_4x_16(CImNavigator& src, CImNavigator& dst);
    static bool BilinearScDown_16(CImNavigator& src, CImNavigator& dst);
    static bool BilinearScUp_16(CImNavigator& src, CImNavigator& dst);

public:
    // ==== End of filters, shadows and geometry ================================================

    // ==== Pixel operations (ImageOps.cpp) ======================================================
    // Each works on the active area; with other images, on the common part of the logical
    // active areas, pixels matched by logical position. True when done or when there is nothing
    // to do; false only when an image cannot be held (then nothing was changed). Weights and
    // factors are in 1/256 (0 none, 256 all). While mmx64::HasMMX() the blends that have a
    // grouped form (CImageMMX) hand the whole operation to it.

    // -- One image
    bool SetIVs(uint32_t value);
    bool SetIVs(const CImVector* value) { return SetIVs(value->Get()); }
    bool ZeroIVs() { return SetIVs(uint32_t(0)); }
    bool SetIVsRGB(uint32_t value);
    bool SetIVsRGB(const CImVector* value) { return SetIVsRGB(value->Get()); }
    bool SetIVsA(uint8_t a);
    bool SetIVsR(uint8_t r);
    bool SetIVsG(uint8_t g);
    bool SetIVsB(uint8_t b);
    bool ScaleIVs(uint32_t k);
    bool ScaleClamp(uint32_t k);
    bool ScaleIVsRGB(uint32_t k);
    bool NegateIVsA();
    bool NegateIVsRGB();
    bool DesaturateIVs();
    bool MultiplyIVs(uint32_t colour);
    bool MultiplyIVsRGB(uint32_t colour);
    bool BlendIVs(uint32_t w, uint32_t colour);
    bool BlendIVsRGB(uint32_t w, uint32_t colour);

    // -- A source combined into this image
    bool CopyIVs(CImage* src);
    bool CopyIVsRGB(CImage* src);
    bool CopyIVsA(CImage* src);
    bool SwapIVs(CImage* other);
    bool SwapIVsRGB(CImage* other);
    bool ScaleIVs(CImage* src);
    bool ScaleIVsRGB(CImage* src);
    bool NegateIVsA(CImage* src);
    bool NegateIVsRGB(CImage* src);
    bool DesaturateIVs(CImage* src);
    bool MultiplyIVs(CImage* src);
    bool MultiplyIVsRGB(CImage* src);
    bool BlendIVs25(CImage* src);
    bool BlendIVs50(CImage* src);
    bool BlendIVs75(CImage* src);
    bool BlendIVs(CImage* src);
    bool BlendIVsRGB(CImage* src);
    bool BlendIVs(uint32_t w, CImage* src);
    bool BlendIVsRGB(uint32_t w, CImage* src);
    bool CopyIVsGray(CImage* src);
    bool BlendIVsGray(uint32_t w, CImage* src);
    bool BlendScaledIVs(uint32_t k, CImage* src);
    bool BlendScaledIVsRGB(uint32_t k, CImage* src);
    bool BlendScaledAlphaIVs(uint32_t w, CImage* src);
    bool BlendScaledAlphaIVsRGB(uint32_t w, CImage* src);
    bool BlendScaledAlphaIVsGray(uint32_t w, CImage* src);
    bool BlendTintedIVs(uint32_t w, CImage* src, const CImVector& tint);
    bool BlendTintedScaledAlphaIVs(uint32_t w, CImage* src, const CImVector& tint);
    // The source's active area repeated over this active area, tiles on the grid of the
    // source's logical active area; the source's origin and active area are put back after.
    bool BlendTiledIVs(uint32_t w, CImage* src, const CImVector* tint = nullptr, bool scaledAlpha = false);
    bool BlendTiledScaledAlphaIVs(uint32_t w, CImage* src, const CImVector* tint = nullptr)
    {
        return BlendTiledIVs(w, src, tint, true);
    }

    // -- Tinting through a gradient: each pixel takes the colour of entry G of the gradient's
    // 256-entry table (G = its green), keeping its alpha. The colour form uses a ramp from black
    // through the colour to white.
    bool TintIVs(CSpGradient& gradient);
    bool TintIVs(const CImVector& colour);

    // -- Two sources, a and b, written into this image
    bool ScaleIVs(CImage* a, CImage* b);
    bool ScaleIVsRGB(CImage* a, CImage* b);
    bool MultiplyIVs(CImage* a, CImage* b);
    bool MultiplyIVsRGB(CImage* a, CImage* b);
    bool BlendIVs(CImage* a, CImage* b);
    bool BlendIVsRGB(CImage* a, CImage* b);
    bool BlendIVs(uint32_t w, CImage* a, CImage* b);
    bool BlendIVsRGB(uint32_t w, CImage* a, CImage* b);
    bool BlendScaledIVs(uint32_t k, CImage* a, CImage* b);
    bool BlendScaledIVsRGB(uint32_t k, CImage* a, CImage* b);
    bool BlendScaledAlphaIVs(uint32_t w, CImage* a, CImage* b);
    bool BlendScaledAlphaIVsRGB(uint32_t w, CImage* a, CImage* b);
    // a rendered over black, b the same over white.
    bool ComposeIVs(CImage* a, CImage* b);
    // b faded by w over a.
    bool FadeIVs(uint32_t w, CImage* a, CImage* b);

    // -- Resampling: the source's active area scaled into this active area (equal sizes are
    // copied). Any filter but nearest and bilinear resamples nothing and answers false.
    // Resample16 blends and averages through 5-6-5 colour.
    enum EFilter : int32_t { kFilterNearest = 0, kFilterBilinear = 1 };
    bool Resample(CImage* src, EFilter filter);
    bool Resample16(CImage* src, EFilter filter);

    // -- The blurs with one radius for both directions
    bool BlurIVs(uint32_t radius, bool wrap) { return BlurIVs(radius, radius, wrap); }
    bool BlurIVsRGB(uint32_t radius, bool wrap) { return BlurIVsRGB(radius, radius, wrap); }
    bool BlurIVsA(uint32_t radius, bool wrap) { return BlurIVsA(radius, radius, wrap); }

private:
    bool Resample_(CImage* src, EFilter filter, bool colour16);

public:
    // ==== End of pixel operations ==============================================================

    // ==== Exchange with device-independent bitmaps (ImageBitmaps.cpp) =========================
    // Pictures accepted: bottom-up, uncompressed, 8, 16 (5-5-5), 24 or 32 bits a pixel, at
    // least 1 x 1. Every size, table and index is checked against the bytes that hold the
    // picture; a damaged picture is refused and leaves the image as it was.

    // -- Drawing into a device context: the source in grid coordinates, the destination in the
    // context's. The plain form draws the active area at its logical place, the position form
    // with its top-left corner at the position, the rectangle form the rectangle at itself.
    bool Blit(HDC dc);
    bool Blit(HDC dc, const C2iVector& position);
    bool Blit(HDC dc, const CiRect& rect);
    bool Blit(HDC dc, const CiRect& source, const CiRect& dest);
    virtual void BlitRect(CImPlatformData& view, HDC dc, const CiRect& source, const CiRect& dest);
    // A new bitmap as large as the active area holding the grid's top-left part of that size,
    // owned by the caller; null on failure.
    HBITMAP RasterizePicture();

    // -- A picture's size: from a bitmap resource, a .bmp file or a header; false for a picture
    // that cannot be read or whose width or height is below 1.
    static bool PictDimensions(int32_t resourceId, uint32_t& width, uint32_t& height);
    static bool PictDimensions(const CFile& file, uint32_t& width, uint32_t& height);
    static bool PictDimensions(const BITMAPINFOHEADER* header, uint32_t& width, uint32_t& height);

    // -- Filling the active area's top-left part from a picture, its top row first. With
    // processAlpha the result is ProcessAlphaChannel's; alphaFromGrey replaces each alpha by
    // the pixel's grey. The header form without a size trusts the header's sizes; the form
    // with bytes (header, colour table and pixels) checks them.
    bool From(int32_t resourceId, bool processAlpha);
    bool From(const CFile& file, bool processAlpha);
    bool From(const BITMAPINFOHEADER* header, bool processAlpha, bool alphaFromGrey);
    bool From(const BITMAPINFOHEADER* header, uint32_t bytes, bool processAlpha, bool alphaFromGrey);

    // -- A new image of the picture's size (set into the creation, which stays changed); null
    // when the picture cannot be read.
    static CImage* CreateFrom(CImCreation& creation, const CImParms& parms, int32_t resourceId, bool processAlpha);
    static CImage* CreateFrom(CImCreation& creation, const CImParms& parms, const CFile& file, bool processAlpha);
    static CImage* CreateFrom(CImCreation& creation, const CImParms& parms, const BITMAPINFOHEADER* header,
                              bool processAlpha);
    // The same made into its shadow (MakeShadow) with the parameters, the plain picture being
    // dropped; place, when given, receives the picture's place in the shadow image's grid.
    static CImage* CreateFrom(CImCreation& creation, const CImParms& parms, const CShadowData& shadow,
                              int32_t resourceId, bool processAlpha, CiRect* place);
    static CImage* CreateFrom(CImCreation& creation, const CImParms& parms, const CShadowData& shadow,
                              const CFile& file, bool processAlpha, CiRect* place);
    static CImage* CreateFrom(CImCreation& creation, const CImParms& parms, const CShadowData& shadow,
                              const BITMAPINFOHEADER* header, bool processAlpha, CiRect* place);

    // -- Whether the alpha channel means anything: when every pixel of the active area has
    // alpha 0 the area is made opaque (and the answer is that of the fill); otherwise it is
    // left alone and the answer is true. False when the pixels cannot be held.
    bool ProcessAlphaChannel();

    // A render image's fourth byte holds the renderer's marks, not alpha: such an image is
    // saved opaque. Other images (the default) keep their alpha in a save.
    void SetAlphaHoldsMarks(bool marks) { alphaHoldsMarks_ = marks; }
    bool AlphaHoldsMarks() const { return alphaHoldsMarks_; }

protected:
    bool SpRead();
    bool SpWrite();
    bool CompressorRead_(uint32_t slotSize);
    bool CompressorWrite_();
    bool SpPreserve_(CMemBlock* block);
    bool SpRestore_(CMemBlock* block);
    bool FlipFormat();

private:
    bool alphaHoldsMarks_ = false;

    bool InResourceSystem_() const;
    bool StoredPixelsCover_(const SImPersistency& record) const;
    bool Fail_(int32_t code)
    {
        setError(code);
        return false;
    }
};

class CImNavigator : public CSgNavigatorT<CImVector> {
public:
    // Over the area (grid coordinates), or the active area when it is null; the image is
    // held for the navigator's life and released with the changed and write flags.
    CImNavigator(CImage* image, const CiRect* area = nullptr, bool changed = false, bool write = false,
                 CHolder::ErrorProcT errorProc = nullptr);
    CImNavigator(const CImNavigator&) = delete;
    CImNavigator& operator=(const CImNavigator&) = delete;

    CImage* Image() const { return static_cast<CImage*>(SpoolGrid()); }
};

// Sets an image's logical origin (and, asked, its whole area as active) for a scope.
class CImStSaver : public CSgStSaver {
public:
    CImStSaver(CImage* image, const C2iVector& origin, bool wholeArea);
    CImage* Image() const { return static_cast<CImage*>(SpoolGrid()); }
};

// Sets an image's active area from a logical rectangle for a scope; an empty one keeps it.
class CImAcSaver : public CSgAcSaver {
public:
    CImAcSaver(CImage* image, const CiRect& logicalArea);
    CImage* Image() const { return static_cast<CImage*>(SpoolGrid()); }
};

// An entry of an indexed image list's table.
class CImRfEntry {
public:
    CImRfEntry() = default;
    CImRfEntry(CImage* image, bool shared, bool local) : image_(image), shared_(shared), local_(local) {}

    CImage* Image() const { return image_; }
    bool IsShared() const { return shared_ != 0; }
    bool IsLocal() const { return local_ != 0; }
    void SetImage(CImage* image) { image_ = image; }
    void SetIsShared(bool shared) { shared_ = shared; }
    void SetIsLocal(bool local) { local_ = local; }

private:
    CImage* image_ = nullptr;
    uint8_t shared_ = 0;    // obtained as a shared resource image: given back, not deleted
    uint8_t local_ = 0;
    uint8_t reserved_[2] = {0, 0};
};

// A screen-compatible 32-bit bitmap of width x height into which draw (given a memory context
// and the bitmap's rectangle) has drawn; null when any step fails.
HBITMAP RasterizeIntoBitmap(int32_t width, int32_t height, bool (*draw)(void* context, HDC dc, const CiRect& area),
                            void* context);
