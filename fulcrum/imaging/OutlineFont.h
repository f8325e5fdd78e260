#pragma once
// Outline fonts: the framework's own scalable fonts, resources of type "OutlineFont". Every glyph
// is an outline of straight and quadratic segments in font units (x right, y down, origin on the
// baseline), with an advance width; maps take character codes to glyphs. Glyphs are drawn by the
// framework's own anti-aliasing rasteriser at any size and under any 2x2 transform.
//
// Persistent slot (68 bytes, big-endian):
//   0   4  tag "outf"
//   4   4  version "0100"
//   8   4  u32 point count P
//   12  4  u32 glyph count G (at most 32768)
//   16  16 f32 bounds top, left, bottom, right
//   32  4  u32 two-byte flag (bit 0)
//   36  4  u32 Unicode flag (bit 0)
//   40  28 reserved
// Data slot (big-endian in a resource file):
//   0             256    character map: u8 glyph per single-byte code
//   256           4*G    u32 first point of each glyph
//   256+4G        4*G    f32 advance width of each glyph
//   256+8G        P      point flags: 1 on-curve, 2 last of a contour, 4 last of the glyph
//   256+8G+P      8*P    points: f32 x, f32 y
//   then          65536  two-byte fonts: u16 glyph for each code 0x8000..0xFFFF
//   then          131072 Unicode fonts: u16 glyph for each UTF-16 code unit
//
// A single-byte font holds its whole data slot. Two-byte fonts are too big for that: they hold
// the maps, locations and advances in blocks of their own and read one glyph at a time into a
// process-wide glyph cache. Fonts are used on the user-interface thread only: the glyph cache
// and the rasteriser's scratch blocks are shared by all fonts and unlocked.

#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/Matrix.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/Subscriber.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector.h"

#include <cstdint>

class CFoStyle;
class CImage;

extern const char* const kCOutlineFontResType;

class CFoResRef : public CResRef {
public:
    explicit CFoResRef(bool canBeGlobal = true);
    CFoResRef(int32_t identity, bool canBeGlobal);
    CFoResRef(const char* name, bool canBeGlobal);
};

class CFoParms : public CSuParms {
public:
    // Restore clear, CFoResRef(), no slots, COutlineFont::StorageP, the system's member
    // procedure, priority 0x3FFFFFFF.
    CFoParms();
    CFoParms(bool restore, const CFoResRef& ref, const CSmRef& slots, CSpoolMem::StorageProcT storage,
             CCFProc member, int32_t priority);
};

class COutlineFont : public CSubscriber {
public:
    static constexpr uint32_t kPersistentSize = 68;
    static constexpr uint32_t kMaxGlyphs = 0x8000;
    static constexpr uint32_t kCMapBytes = 256;
    static constexpr uint32_t kTwoByteMapBytes = 0x10000;
    static constexpr uint32_t kUnicodeMapBytes = 0x20000;
    // The glyph cache of two-byte fonts: at most this many points of one glyph.
    static constexpr uint32_t kCachePoints = 256;
    // Crossings kept per sample line of the rasteriser.
    static constexpr uint32_t kMaxCrossings = 32;

    // Point flags.
    static constexpr uint8_t kOnCurve = 0x01;
    static constexpr uint8_t kContourEnd = 0x02;
    static constexpr uint8_t kGlyphEnd = 0x04;

    explicit COutlineFont(const CSuCreation& creation);
    COutlineFont(const CSuCreation& creation, const CFoParms& parms);
    COutlineFont(const COutlineFont&);
    COutlineFont& operator=(const COutlineFont&);
    ~COutlineFont() override;

    bool IsValid() const { return CSubscriber::IsValid(); }
    // A font description has been restored.
    bool ValidFont() const { return !notRestored_; }
    bool TwoByte() const { return twoByte_; }
    bool IsUnicode() const { return unicode_; }
    // The union of all glyph outlines, font units.
    const CRect& FontBounds() const { return bounds_; }

    // Holds the glyph data (single-byte fonts) or the maps and tables (two-byte and Unicode
    // fonts); Release gives them back. Code holds a font through these or CFontHolder.
    bool Hold();
    bool Release(bool changed, bool write);

    static bool StorageP(CSpoolMem* block, EStorageMsg msg, void* param);
    // A lead byte of the double-byte encoding: 0x81-0x9F or 0xE0-0xFC.
    static bool CheckRange(uint32_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

    // The pixel box of a text drawn at pos with the style; empty when the font cannot be held.
    CiRect Bounds(const char* text, const C2Vector& pos, const CFoStyle& style, CIntlSupport::EEncoding encoding);
    // Draws the text into the image: false when the font cannot be held or a glyph cannot be
    // rasterised (glyphs drawn before stay).
    bool Draw(const char* text, const C2Vector& pos, CImage* image, const CFoStyle& style,
              CIntlSupport::EEncoding encoding);
    // One line of a list box at size, shortened with "..." when too wide for the box (or the
    // image's logical active area); without a colour the coverage goes into alpha.
    bool DrawListItem(const char* text, CImage* image, float size, float spacing, const CImVector* colour,
                      const CiRect* box, CIntlSupport::EEncoding encoding);

    // The process-wide state, for tests of its lifetime.
    static uint32_t FontCount() { return fontcnt; }
    static bool HasScratchBlocks() { return dalpha != nullptr; }
    static int32_t CachedGlyph() { return cachechar; }

protected:
    // --- Glyph tables; the font must be held. A glyph not below G reads as glyph 0. ---
    uint32_t NumPoints() const { return numPoints_; }
    uint32_t NumGlyphs() const { return numGlyphs_; }
    const uint8_t* CMap() const;
    uint16_t CMap(uint32_t code) const;
    const uint16_t* CUnicodeMap() const;
    uint16_t CUnicodeMap(uint32_t unit) const;
    const uint32_t* Loca() const;
    uint32_t Loca(uint32_t glyph) const;
    const float* Hori() const;
    float Hori(uint32_t glyph) const;
    const uint16_t* TwoBData() const;
    const uint8_t* Flag() const;
    const uint8_t* Flag(uint32_t glyph) const;
    const C2Vector* Glyf() const;
    const C2Vector* Glyf(uint32_t glyph) const;
    // Reads one glyph of a two-byte font into the cache: 0 or the read's error (also in err_).
    int32_t FillCache(uint32_t glyph) const;
    // The number of points of the glyph, stopping at its last point or at the end of the points
    // that are there; 0 for a glyph whose location lies outside them.
    uint32_t GlyphPointCount(uint32_t glyph) const;

    // The box of every point of the glyph (control points included) mapped by pos + m * p.
    CRect GlyphBounds(uint16_t glyph, const C2Vector& pos, const C22Matrix& m) const;
    // The same widened by 2 on each side and truncated toward zero.
    CiRect GlyphIBounds(uint16_t glyph, const C2Vector& pos, const C22Matrix& m) const;
    CiRect GlyphIBounds(uint16_t glyph, const C2Vector& pos, float scale) const;

    // --- Rasterising one glyph into the image (in a colour, or into alpha without one). ---
    bool RasterizeGlyph(uint16_t glyph, const C2Vector& pos, const C22Matrix& m, CImage* image,
                        const CImVector* colour, uint8_t outline) const;
    bool RasterizeChar(uint16_t code, const C2Vector& pos, const C22Matrix& m, CImage* image,
                       const CImVector* colour, uint8_t outline) const
    {
        return RasterizeGlyph(CMap(code), pos, m, image, colour, outline);
    }
    bool RasterizeUnicodeChar(char16_t unit, const C2Vector& pos, const C22Matrix& m, CImage* image,
                              const CImVector* colour, uint8_t outline) const
    {
        return RasterizeGlyph(CUnicodeMap(unit), pos, m, image, colour, outline);
    }

    // The rasteriser's scratch blocks, made with the first font and deleted with the last.
    static bool Initialize();
    static void Terminate();
    static bool HoldBuffers(uint32_t width, uint32_t height);
    static void ReleaseBuffers();

    // --- Measuring in font units with the identity transform; the font must be held. ---
    float WordWidth(const char* text, float spacing, float leading, CIntlSupport::EEncoding encoding) const;
    float LineWidth(const char* text, float spacing, float leading, CIntlSupport::EEncoding encoding) const;
    float LineWidth(const char* text, float spacing, float leading, float wrap,
                    CIntlSupport::EEncoding encoding) const;
    CRect Bounds(float& descent, const char* text, float spacing, float leading,
                 CIntlSupport::EEncoding encoding) const;
    CRect Bounds(float& descent, const char* text, float spacing, float leading, float wrap,
                 CIntlSupport::EEncoding encoding) const;

    // --- Storage ---
    bool SpPersistency_(uint32_t& size)
    {
        size = kPersistentSize;
        return true;
    }
    bool SpReadPost_();
    bool SpWritePre_();
    bool SpWritePost_();
    bool SpRestore_(CMemBlock* persistent);
    bool SpPreserve_(CMemBlock* persistent);
    // Swaps the byte order of the locations, advances, points and two-byte map of the block.
    bool FlipFormat_();

    friend class CFontHolder;
    friend class CFoStyle;

private:
    struct SLayout {
        uint64_t loca, hori, flags, points, twoByte, unicode, end;
    };
    SLayout Layout_() const;
    bool InResourceSystem_() const;
    // Makes (once), holds and reads a piece of the data slot: the maps and tables of two-byte
    // and Unicode fonts.
    bool HoldPiece_(CSubscriber*& piece, uint32_t offset, uint32_t size, int kind);
    // Walks the text measuring glyphs from pen (0, 0); see the measuring members.
    CRect Measure_(float& descent, const char* text, float spacing, float leading, const float* wrap,
                   CIntlSupport::EEncoding encoding) const;
    float LineWidth_(const char* text, float spacing, float leading, const float* wrap,
                     CIntlSupport::EEncoding encoding) const;
    bool Wide_(CIntlSupport::EEncoding encoding) const { return encoding == CIntlSupport::kUTF16 && unicode_; }

    uint32_t numPoints_ = 0;
    uint32_t numGlyphs_ = 0;
    CRect bounds_;
    bool twoByte_ = false;
    bool unicode_ = false;
    bool notRestored_ = true;
    CSubscriber* head_ = nullptr;
    CSubscriber* twoByteMap_ = nullptr;
    CSubscriber* unicodeMap_ = nullptr;

    static uint32_t fontcnt;
    static CSubscriber* dalpha;
    static CSubscriber* dnumsox;
    static CSubscriber* dsolnsx;
    static CSubscriber* dsolnpx;
    static CSubscriber* dnumsoy;
    static CSubscriber* dsolnsy;
    static CSubscriber* dsolnpy;
    static uint8_t flagcache[kCachePoints];
    static C2Vector* glyfcache;
    static int32_t cachechar;
    static const COutlineFont* cachefont;
};

// Holds a font for a scope.
class CFontHolder : public CBaseObject {
public:
    explicit CFontHolder(COutlineFont* font) : font_(font), held_(font && font->Hold()) {}
    CFontHolder(const CFontHolder&) = delete;
    CFontHolder& operator=(const CFontHolder&) = delete;
    ~CFontHolder() override
    {
        if (held_)
            font_->Release(false, false);
    }
    bool IsHeld() const { return held_; }

private:
    COutlineFont* font_;
    bool held_;
};
