#pragma once
// Gradients: a colour ramp with alpha of 513 entries of 16 bits per channel (CImVector64) at the
// positions 0..512, held in a spool table. In a resource environment a gradient is stored as
// piecewise-linear segments (below); in any other spool system as the memory image of its
// entries in host order.
//
// Compressed form (bytes): colour stream, then alpha stream, each covering entries 0..512.
//   colour start    3      red, green, blue high bytes of entry 0
//   colour segment  4 each count n (0 stands for 256), then red, green, blue of the segment's
//                          last entry
//   alpha start     1      high byte of 65535 - alpha of entry 0
//   alpha segment   2 each count n, then that byte for the segment's last entry
// A segment starting at entry s ends at s + n (at most 512); the entries between are linear.

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/SpoolTable.h"
#include "fulcrum/core/Subscriber.h"
#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/imaging/ImVector64.h"

#include <cstdint>

class CImage;

extern const char* const kCSpGradientResType;

class CGradCreation : public CStCreationT<CImVector64> {
public:
    static constexpr uint32_t kEntries = 513;
    static constexpr uint32_t kBytes = kEntries * sizeof(CImVector64);   // 4104

    explicit CGradCreation(CSpoolSys* system) : CStCreationT<CImVector64>(system, kEntries) {}
};

class CGradResRef : public CResRef {
public:
    explicit CGradResRef(bool canBeGlobal = true);
    CGradResRef(int32_t identity, bool canBeGlobal);
    CGradResRef(const char* name, bool canBeGlobal);
};

class CGradParms : public CSuParms {
public:
    CGradParms();
    CGradParms(bool restore, const CGradResRef& ref, const CSmRef& slots, CSpoolMem::StorageProcT storage,
               CCFProc member, int32_t priority);
};

class CSpGradient : public CSpoolTableT<CImVector64> {
public:
    static constexpr uint32_t kEntries = CGradCreation::kEntries;
    static constexpr uint32_t kLast = kEntries - 1;
    static constexpr uint32_t kMaxCompressed = 3 + 512 * 4 + 1 + 512 * 2;   // 3076

    explicit CSpGradient(const CGradCreation& creation);
    CSpGradient(const CGradCreation& creation, CGradParms& parms);
    CSpGradient(const CSpGradient&);
    CSpGradient& operator=(const CSpGradient&);
    ~CSpGradient() override;

    // The editable range of the editing operations; queries and conversions use all entries.
    void SetRange(uint32_t low, uint32_t high)
    {
        lo_ = low;
        hi_ = high;
    }
    uint32_t Lo_() const { return lo_; }
    uint32_t Hi_() const { return hi_; }

    static bool StorageP(CSpoolMem* block, EStorageMsg msg, void* param);

    // Opaque everywhere with red = green = blue.
    bool IsGrayscale();
    // Some entry has alpha below 0xFF00.
    bool HasTransparency();

    // 32-bit colour tables: 256 entries (every other entry narrowed), and 4096 or 65536 entries
    // interpolated with error diffusion; bits 32, 16 or other (12) chooses the colour precision
    // of the finest table.
    bool CvtTo256x32(CImVector* table);
    bool CvtTo4096x32(CImVector* table, uint32_t unused = 0);
    bool CvtTo65536x32(CImVector* table, uint32_t bits);

    // Preview images over the image's active area: the ramp left to right, its transparency as
    // grey, the ramp over a checkerboard of cell x cell squares, and the ramp top to bottom.
    bool ComputeImage(CImage* image);
    bool ComputeImageAlpha(CImage* image);
    bool ComputeImageWithAlpha(CImage* image, uint32_t cell);
    bool ComputeImageV(CImage* image);

    // Byte-swaps every 32-bit word of the entries (host order <-> big-endian words): 0, or
    // kErrOutOfMemory when the gradient cannot be held.
    int32_t Flip();

    // Whole-gradient fills: an opaque grey ramp 0..65024; black through the colour to white;
    // an alpha ramp 0..65024; alpha fading in over the first 32 entries; every entry to CMYK.
    bool Linearize();
    bool Colorize(const CImVector& colour);
    bool LinearizeAlpha();
    bool Clip();
    bool CvtToCMYK();

    // The editor's knob operations on the editable range, with their amount x.
    enum EWidgetOp : int32_t {
        kHueRotate = 0,   // turns: 1 is a full hue circle
        kBrighten = 1,    // added intensity: 1 is 65536
        kSaturate = 2,    // factor of the distance from grey
        kBlur = 3,        // radius in 1/64 entry
        kContrast = 4,    // factor of the distance from the range's mean
        kSqueeze = 5,     // strength; the sign chooses the end that is squeezed
        kRotate = 6,      // fraction of the range to shift
        kRepeat = 7,      // repetitions 1 + trunc(9 x)
        kFlipOp = 8,      // not used
        kBlurWrap = 9,    // as kBlur, around the ends of a whole-gradient range
    };
    // True and nothing changed for an empty range; false when the gradient cannot be held.
    bool WidgetOp(EWidgetOp op, float x);

    // A colour (alpha too unless leaveAlpha) or an alpha at a position of the editable range,
    // with linear ramps from the range's ends to it.
    bool ApplyColor(CImVector colour, uint32_t position, bool leaveAlpha);
    bool ApplyAlpha(uint32_t alpha, uint32_t position);
    // Channels (1 alpha, 2 red, 4 green, 8 blue) of the source's range stretched over this
    // range, optionally fading in and out over the ends; or copied entry by entry where the two
    // ranges overlap.
    bool CopyScaled(CSpGradient* source, bool fadeEnds, uint32_t channels);
    bool CopyChannels(CSpGradient* source, uint32_t channels);

protected:
    bool SpRead();
    bool SpWrite();
    bool SpRestore(CMemBlock* persistent);
    // The compressed form of the entries in a new block (null when it cannot be had).
    CMemBlock* Compress();
    // Fills the entries from a compressed block; an empty or missing block gives the grey ramp,
    // a block that ends before both streams reach entry 512 is refused.
    bool Expand(CMemBlock* block);

    // The compressed form of entries into out (room for kMaxCompressed bytes); its length.
    static uint32_t CompressEntries(const CImVector64* entries, uint8_t* out);
    static bool ExpandEntries(const uint8_t* in, uint32_t length, CImVector64* entries);
    static void LinearizeEntries(CImVector64* entries);

    // The knob operations on held entries, over the editable range.
    void HueRotate(float x, CImVector64* entries);
    void Brighten(float x, CImVector64* entries);
    void Saturate(float x, CImVector64* entries);
    void Contrast(float x, CImVector64* entries);
    void Squeeze(float x, CImVector64* entries);
    void Rotate(float x, CImVector64* entries);
    void Repeat(float x, CImVector64* entries);
    void Blur(float x, CImVector64* entries, bool wrap);
    // Reverses the range (widened to the ends when it starts below 3 or ends above 509).
    void Flip(CImVector64* entries);

    friend class CGradEntries;

private:
    bool InResourceSystem_() const;
    bool ApplyAt_(const int64_t (&target)[4], uint32_t position, int firstChannel, int lastChannel);
    bool Fail_(int32_t code);
    template <class F>
    bool EachRowOf_(CImage* image, bool columns, F make);

    uint32_t lo_ = 0;
    uint32_t hi_ = kLast;
    // Set while a storage message runs: the memory is then there and must not be held again.
    bool inStorage_ = false;
};

// Holds a gradient's entries for a scope (not at all while its storage procedure runs, when
// they are already in memory).
class CGradEntries {
public:
    CGradEntries(CSpGradient* gradient, bool changed);
    CGradEntries(const CGradEntries&) = delete;
    CGradEntries& operator=(const CGradEntries&) = delete;

    bool IsValid() const { return entries_ != nullptr; }
    CImVector64* Get() const { return entries_; }

private:
    CHolder holder_;
    CImVector64* entries_ = nullptr;
};
