/*
 * Keeps an outline font in spooled storage and leads from character codes to glyphs, and from
 * glyphs to flags, points and bounds. A short description is restored first and fixes where the
 * tables lie. A font without a two-byte map is held as one block; a two-byte font holds its maps
 * and glyph tables as separate pieces and reads outlines into a one-glyph cache shared by the
 * fonts. Hold must succeed before the tables are used, and out-of-range glyphs are looked up as
 * glyph 0.
 */
#include "fulcrum/imaging/OutlineFont.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/QuarnDataFile.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const char* const kCOutlineFontResType = "OutlineFont";

namespace {

// Just kHeadPiece is told apart when swapping, as it mixes bytes with four-byte values; the other
// two are runs of 16-bit values.
enum EPiece { kHeadPiece, kTwoBytePiece, kUnicodePiece };

// Swaps count values of width bytes in place (the values need not be aligned).
void SwapRun(uint8_t* p, uint64_t count, int width)
{
    for (uint64_t i = 0; i < count; ++i, p += width)
        std::reverse(p, p + width);
}

// From big-endian to host order, for the pieces read straight from the data slot.
void FromBig([[maybe_unused]] uint8_t* p, [[maybe_unused]] uint64_t count, [[maybe_unused]] int width)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    SwapRun(p, count, width);
#else
#endif
}

// A point kept as two floats at any address.
C2Vector LoadPoint(const C2Vector* points, uint32_t i)
{
    C2Vector v;
    // Copied bytewise because the points follow one flag byte per point: with an odd point count
    // they can start at an address unfit for a float load.
    std::memcpy(&v.x, reinterpret_cast<const char*>(points) + 8 * size_t(i), 4);
    std::memcpy(&v.y, reinterpret_cast<const char*>(points) + 8 * size_t(i) + 4, 4);
    return v;
}

// Truncation toward zero of values that may be huge or not numbers.
int32_t TruncSafe(float v)
{
    // NaN is the value that differs from itself. Converting it, or a value outside int32_t, would
    // be undefined, so both are settled before the cast.
    if (!(v == v))
        return 0;
    // 2147483520 is the largest float below 2^31, and INT32_MAX - 127 is the same number, so the
    // result does not jump at the limit.
    if (v >= 2147483520.0f)
        return INT32_MAX - 127;
    if (v <= -2147483520.0f)
        return INT32_MIN + 128;
    return int32_t(v);
}

// Room for 256 points of two four-byte floats, aligned for access through glyfcache.
alignas(8) unsigned char gGlyfCache[2048];

} // namespace

uint32_t COutlineFont::fontcnt = 0;
CSubscriber* COutlineFont::dalpha = nullptr;
CSubscriber* COutlineFont::dnumsox = nullptr;
CSubscriber* COutlineFont::dsolnsx = nullptr;
CSubscriber* COutlineFont::dsolnpx = nullptr;
CSubscriber* COutlineFont::dnumsoy = nullptr;
CSubscriber* COutlineFont::dsolnsy = nullptr;
CSubscriber* COutlineFont::dsolnpy = nullptr;
uint8_t COutlineFont::flagcache[kCachePoints];
C2Vector* COutlineFont::glyfcache = reinterpret_cast<C2Vector*>(gGlyfCache);
// No glyph matches -1, because indexes are brought below numGlyphs_ before they are compared; with
// the null cachefont it marks the cache as empty.
int32_t COutlineFont::cachechar = -1;
const COutlineFont* COutlineFont::cachefont = nullptr;

// --- References and parameters ----------------------------------------------------------

CFoResRef::CFoResRef(bool canBeGlobal) : CResRef(kCOutlineFontResType, int32_t(0), canBeGlobal)
{
    SetEntryIndex(-1);
}

CFoResRef::CFoResRef(int32_t identity, bool canBeGlobal) : CResRef(kCOutlineFontResType, identity, canBeGlobal)
{
    SetEntryIndex(-1);
}

CFoResRef::CFoResRef(const char* name, bool canBeGlobal) : CResRef(kCOutlineFontResType, name, canBeGlobal)
{
    SetEntryIndex(-1);
}

CFoParms::CFoParms()
    : CSuParms(false, CFoResRef(), CSmRef(), &COutlineFont::StorageP, &CSpoolSys::SSCFProc, kDefaultPriority)
{
}

CFoParms::CFoParms(bool restore, const CFoResRef& ref, const CSmRef& slots, CSpoolMem::StorageProcT storage,
                   CCFProc member, int32_t priority)
    : CSuParms(restore, ref, slots, storage, member, priority)
{
}

// --- Construction -----------------------------------------------------------------------

COutlineFont::COutlineFont(const CSuCreation& creation) : CSubscriber(creation)
{
    // Counted even when the font is not valid, because the destructor counts down in either case.
    // The last font to go runs Terminate.
    if (fontcnt++ == 0 && CSubscriber::IsValid())
        SetValid_(Initialize());
}

COutlineFont::COutlineFont(const CSuCreation& creation, const CFoParms& parms) : CSubscriber(creation)
{
    // Subscribed here rather than by the base, so that a restore finds the font's own fields.
    CFoParms own(parms);
    if (CSubscriber::IsValid() && SystemPhy() && SystemPhy()->Identify() != CSpoolSys::kResourceEnvId &&
        !Subscribe(own))
        SetValid_(false);
    if (fontcnt++ == 0 && CSubscriber::IsValid())
        SetValid_(Initialize());
}

COutlineFont::COutlineFont(const COutlineFont&) : CSubscriber(CSuCreation(nullptr, 0))
{
    Fatality_(__FILE__, __LINE__, "COutlineFont: illegal copy constructor");
}

COutlineFont& COutlineFont::operator=(const COutlineFont&)
{
    Fatality_(__FILE__, __LINE__, "COutlineFont: illegal operator=()");
}

COutlineFont::~COutlineFont()
{
    if (fontcnt-- == 1)
        Terminate();
    // The cache is keyed by the font's address; a key left behind could hand this font's glyph to
    // a later font at the same address.
    if (cachefont == this) {
        cachefont = nullptr;
        cachechar = -1;
    }
    // From here Hold and Release take the base path, so storage calls made while retiring do not
    // touch the deleted pieces.
    notRestored_ = true;
    delete head_;
    delete twoByteMap_;
    delete unicodeMap_;
    head_ = twoByteMap_ = unicodeMap_ = nullptr;
    // Leaves its system while the storage procedure can still see a whole font.
    Retire_();
}

bool COutlineFont::InResourceSystem_() const
{
    return SystemPhy() && SystemPhy()->Identify() == CSpoolSys::kResourceEnvId;
}

// Offsets are 64-bit so that counts read from storage cannot wrap before SpRestore_ compares them
// with the slot size. Counted from the end of the byte map, 100 glyphs and 1000 points put hori at
// 400, flags at 800, points at 1800 and the next table at 9800. An absent map takes no room.
COutlineFont::SLayout COutlineFont::Layout_() const
{
    SLayout l;
    const uint64_t g = numGlyphs_, p = numPoints_;
    l.loca = kCMapBytes;
    l.hori = l.loca + 4 * g;
    l.flags = l.hori + 4 * g;
    l.points = l.flags + p;
    l.twoByte = l.points + 8 * p;
    l.unicode = l.twoByte + (twoByte_ ? kTwoByteMapBytes : 0);
    l.end = l.unicode + (unicode_ ? kUnicodeMapBytes : 0);
    return l;
}

// --- Storage ----------------------------------------------------------------------------

bool COutlineFont::StorageP(CSpoolMem* block, EStorageMsg msg, void* param)
{
    auto* font = static_cast<COutlineFont*>(block);
    switch (msg) {
    case kSmReadEpilogue:
        return font->SpReadPost_();
    case kSmWritePrologue:
        return font->SpWritePre_();
    case kSmWriteEpilogue:
        return font->SpWritePost_();
    case kSmRestorePersistent:
        return font->SpRestore_(static_cast<CMemBlock*>(param));
    case kSmPreservePersistent:
        return font->SpPreserve_(static_cast<CMemBlock*>(param));
    case kSmPersistentSize:
        return param ? font->SpPersistency_(*static_cast<uint32_t*>(param)) : false;
    default:
        return CSpoolMem::StorageP(block, msg, param);
    }
}

bool COutlineFont::SpReadPost_()
{
    return InResourceSystem_() ? FlipFormat_() : true;
}

bool COutlineFont::SpWritePre_()
{
    // Swapped for the write and swapped again by SpWritePost_, which brings the tables in memory
    // back to their former order.
    return InResourceSystem_() ? FlipFormat_() : true;
}

bool COutlineFont::SpWritePost_()
{
    return InResourceSystem_() ? FlipFormat_() : true;
}

bool COutlineFont::FlipFormat_()
{
    const SLayout l = Layout_();
    // Only a block that holds every table it describes is converted.
    if (!CMemBlock::Get() || uint64_t(Size()) < l.unicode) {
        setError(kErrInvalidFormat);
        return false;
    }
    auto* base = reinterpret_cast<uint8_t*>(CMemBlock::Get());
    // The loca and hori tables are adjacent, so one run of four-byte values covers both. The byte
    // map and the flags are single bytes and need no swap.
    SwapRun(base + l.loca, 2 * uint64_t(numGlyphs_), 4);
    SwapRun(base + l.points, 2 * uint64_t(numPoints_), 4);
    if (twoByte_)
        SwapRun(base + l.twoByte, kTwoByteMapBytes / 2, 2);
    return true;
}

bool COutlineFont::SpRestore_(CMemBlock* persistent)
{
    if (!persistent || persistent->Size() != kPersistentSize || !persistent->Get()) {
        setError(kErrInvalidFormat);
        return false;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(persistent->Get());
    // The fields are set before they are checked because Layout_ works from them; a failed check
    // puts notRestored_ back so that Hold does not rely on them.
    numPoints_ = GetBig32(p + 8);
    numGlyphs_ = GetBig32(p + 12);
    bounds_ = CRect(GetBigF32(p + 16), GetBigF32(p + 20), GetBigF32(p + 24), GetBigF32(p + 28));
    twoByte_ = (GetBig32(p + 32) & 1) != 0;
    unicode_ = (GetBig32(p + 36) & 1) != 0;
    notRestored_ = false;
    if (std::memcmp(p, "outf", 4) != 0 || std::memcmp(p + 4, "0100", 4) != 0) {
        notRestored_ = true;
        setError(kErrInvalidFormat);
        return false;
    }
    // Every lookup falls back on glyph 0, so a font needs one.
    if (!(bounds_.bottom > bounds_.top && bounds_.right > bounds_.left) || numGlyphs_ > kMaxGlyphs ||
        numGlyphs_ == 0) {
        // The negated comparison also brings bounds that are not numbers here.
        notRestored_ = true;
        setError(kErrInvalidParameter);
        return false;
    }
    // The data slot must hold every table the description promises.
    const uint32_t stored = SpoolF()->EntrySize(SpoolFRef().DataR());
    // Once this check passes, the table offsets fit in 32 bits, which the casts in Hold depend on.
    if (uint64_t(stored) < Layout_().end) {
        notRestored_ = true;
        setError(kErrInvalidFormat);
        return false;
    }
    return CSpoolMem::Resize(stored, false, true);
}

bool COutlineFont::SpPreserve_(CMemBlock* persistent)
{
    if (!persistent || persistent->Size() < kPersistentSize || !persistent->Get()) {
        setError(kErrInvalidFormat);
        return false;
    }
    auto* p = reinterpret_cast<uint8_t*>(persistent->Get());
    std::memcpy(p, "outf", 4);
    std::memcpy(p + 4, "0100", 4);
    PutBig32(p + 8, numPoints_);
    PutBig32(p + 12, numGlyphs_);
    PutBigF32(p + 16, bounds_.top);
    PutBigF32(p + 20, bounds_.left);
    PutBigF32(p + 24, bounds_.bottom);
    PutBigF32(p + 28, bounds_.right);
    PutBig32(p + 32, uint32_t(twoByte_ ? 1 : 0));
    PutBig32(p + 36, uint32_t(unicode_ ? 1 : 0));
    return true;
}

// --- Holding ----------------------------------------------------------------------------

bool COutlineFont::HoldPiece_(CSubscriber*& piece, uint32_t offset, uint32_t size, int kind)
{
    if (piece) {
        if (piece->Hold())
            return true;
        setError(piece->lastError());
        return false;
    }
    CSpoolSys* env = HostScratchSpool();
    if (!env) {
        setError(kErrOutOfMemory);
        return false;
    }
    CSuParms parms(false, CResRef(), CSmRef(), &CSpoolMem::StorageP, &CSpoolSys::SSCFProc,
                   CSuParms::kDefaultPriority);
    auto* made = new CSubscriber(CSuCreation(env, size), parms);
    if (!made->IsValid()) {
        delete made;
        setError(kErrOutOfMemory);
        return false;
    }
    if (!made->Hold()) {
        setError(made->lastError() ? made->lastError() : kErrOutOfMemory);
        delete made;
        return false;
    }
    // A piece that could not be read is dropped, so that the next hold reads it again.
    if (const int32_t error = SpoolF()->ReadEntryPartial(SpoolFRef().DataR(), *made, offset, size)) {
        setError(error);
        delete made;
        return false;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(made->Get());
    // The head begins with the byte map, which stays as it is; loca and hori follow as four-byte
    // values.
    if (kind == kHeadPiece)
        FromBig(bytes + kCMapBytes, 2 * uint64_t(numGlyphs_), 4);
    else
        FromBig(bytes, size / 2, 2);
    piece = made;
    return true;
}

// Pieces are held in sequence, and a failure releases those held before it, so a false answer
// leaves none of them held. For a two-byte font the flags and points are not loaded here;
// FillCache reads them when a glyph is asked for.
bool COutlineFont::Hold()
{
    setError(kNoErr);
    if (notRestored_)
        return CSpoolMem::Hold();
    const SLayout l = Layout_();
    if (unicode_ && !HoldPiece_(unicodeMap_, uint32_t(l.unicode), kUnicodeMapBytes, kUnicodePiece))
        return false;
    auto dropUnicode = [&] {
        if (unicode_ && unicodeMap_)
            unicodeMap_->Release(true, false);
    };
    if (!twoByte_) {
        if (CSpoolMem::Hold())
            return true;
        dropUnicode();
        return false;
    }
    if (!HoldPiece_(head_, 0, uint32_t(l.hori + 4 * uint64_t(numGlyphs_)), kHeadPiece)) {
        dropUnicode();
        return false;
    }
    if (!HoldPiece_(twoByteMap_, uint32_t(l.twoByte), kTwoByteMapBytes, kTwoBytePiece)) {
        head_->Release(true, false);
        dropUnicode();
        return false;
    }
    return true;
}

bool COutlineFont::Release(bool changed, bool write)
{
    if (!notRestored_) {
        if (twoByte_) {
            // Passed on as changed whatever the caller says, since HoldPiece_ filled these blocks
            // itself. The IsHeld test keeps an extra Release from reaching a piece that is not
            // held.
            for (CSubscriber* piece : {head_, twoByteMap_})
                if (piece && piece->IsHeld())
                    piece->Release(true, write);
        }
        if (unicode_ && unicodeMap_ && unicodeMap_->IsHeld())
            unicodeMap_->Release(true, write);
    }
    return CSpoolMem::Release(changed, write);
}

// --- Glyph tables -----------------------------------------------------------------------

const uint8_t* COutlineFont::CMap() const
{
    const char* base = twoByte_ ? (head_ ? head_->Get() : nullptr) : CMemBlock::Get();
    return reinterpret_cast<const uint8_t*>(base);
}

uint16_t COutlineFont::CMap(uint32_t code) const
{
    // The mask keeps a one-byte font out of the two-byte map. In a two-byte font 0x8140 reads
    // entry 0x140 of that map, while a code below 0x8000 uses its low byte alone.
    code = twoByte_ ? code & 0xFFFF : code & 0xFF;
    if (code > 0x7FFF) {
        const uint16_t* map = TwoBData();
        return map ? map[code - 0x8000] : 0;
    }
    const uint8_t* map = CMap();
    return map ? map[code & 0xFF] : 0;
}

const uint16_t* COutlineFont::CUnicodeMap() const
{
    return unicodeMap_ ? reinterpret_cast<const uint16_t*>(unicodeMap_->Get()) : nullptr;
}

uint16_t COutlineFont::CUnicodeMap(uint32_t unit) const
{
    const uint16_t* map = CUnicodeMap();
    return map ? map[unit & 0xFFFF] : 0;
}

const uint32_t* COutlineFont::Loca() const
{
    const uint8_t* base = CMap();
    return base ? reinterpret_cast<const uint32_t*>(base + kCMapBytes) : nullptr;
}

uint32_t COutlineFont::Loca(uint32_t glyph) const
{
    const uint32_t* loca = Loca();
    if (!loca)
        return 0;
    // Glyph 0 exists, because SpRestore_ refuses a font without glyphs.
    if (glyph >= numGlyphs_)
        glyph = 0;
    return loca[glyph];
}

const float* COutlineFont::Hori() const
{
    const uint8_t* base = CMap();
    return base ? reinterpret_cast<const float*>(base + kCMapBytes + 4 * size_t(numGlyphs_)) : nullptr;
}

float COutlineFont::Hori(uint32_t glyph) const
{
    const float* hori = Hori();
    if (!hori)
        return 0;
    if (glyph >= numGlyphs_)
        glyph = 0;
    return hori[glyph];
}

const uint16_t* COutlineFont::TwoBData() const
{
    return twoByteMap_ ? reinterpret_cast<const uint16_t*>(twoByteMap_->Get()) : nullptr;
}

const uint8_t* COutlineFont::Flag() const
{
    const char* base = CMemBlock::Get();
    return base ? reinterpret_cast<const uint8_t*>(base) + Layout_().flags : nullptr;
}

const C2Vector* COutlineFont::Glyf() const
{
    const char* base = CMemBlock::Get();
    return base ? reinterpret_cast<const C2Vector*>(base + Layout_().points) : nullptr;
}

const uint8_t* COutlineFont::Flag(uint32_t glyph) const
{
    if (glyph >= numGlyphs_)
        glyph = 0;
    if (twoByte_) {
        if ((cachechar != int32_t(glyph) || cachefont != this) && FillCache(glyph) != kNoErr)
            return flagcache;
        return flagcache;
    }
    const uint8_t* flags = Flag();
    // The start is held to numPoints_, so an oversized loca entry leads to the end of the flags
    // and not far outside the block.
    return flags ? flags + std::min(Loca(glyph), numPoints_) : nullptr;
}

const C2Vector* COutlineFont::Glyf(uint32_t glyph) const
{
    if (glyph >= numGlyphs_)
        glyph = 0;
    if (twoByte_) {
        if (cachechar != int32_t(glyph) || cachefont != this)
            FillCache(glyph);
        // This is the cache itself: asking for another glyph, even of another two-byte font,
        // overwrites what an earlier pointer shows.
        return glyfcache;
    }
    const C2Vector* points = Glyf();
    if (!points)
        return nullptr;
    return reinterpret_cast<const C2Vector*>(reinterpret_cast<const char*>(points) +
                                             8 * size_t(std::min(Loca(glyph), numPoints_)));
}

// Fetches a window starting at the glyph's first point; where the glyph stops is known from its
// end flag. For location 50, flags are read from l.flags + 50 and points from l.points + 400.
int32_t COutlineFont::FillCache(uint32_t glyph) const
{
    if (glyph >= numGlyphs_)
        glyph = 0;
    const SLayout l = Layout_();
    const int64_t location = Loca(glyph);
    const int64_t size = Size();
    const int64_t flagsAt = int64_t(l.flags) + location;
    const int64_t pointsAt = int64_t(l.points) + 8 * location;
    // The window is cut at the end of the data and becomes 0 when its start lies beyond, in which
    // case nothing is read.
    const int64_t flagCount = std::clamp<int64_t>(size - flagsAt, 0, kCachePoints);
    const int64_t pointBytes = std::clamp<int64_t>(size - pointsAt, 0, int64_t(sizeof gGlyfCache));
    // Both reads go into local buffers first, so a failure leaves the cached glyph and its key as
    // they were.
    uint8_t flags[kCachePoints];
    err_ = flagCount ? SpoolF()->ReadEntryPartial(SpoolFRef().DataR(), reinterpret_cast<char*>(flags),
                                                  uint32_t(flagsAt), uint32_t(flagCount))
                     : kNoErr;
    if (err_ != kNoErr)
        return err_;
    alignas(8) unsigned char points[sizeof gGlyfCache];
    err_ = pointBytes ? SpoolF()->ReadEntryPartial(SpoolFRef().DataR(), reinterpret_cast<char*>(points),
                                                   uint32_t(pointsAt), uint32_t(pointBytes))
                      : kNoErr;
    if (err_ != kNoErr)
        return err_;
    // What could not be read counts as the glyph's end.
    std::memset(flagcache, kContourEnd | kGlyphEnd, sizeof flagcache);
    std::memcpy(flagcache, flags, size_t(flagCount));
    std::memset(gGlyfCache, 0, sizeof gGlyfCache);
    std::memcpy(gGlyfCache, points, size_t(pointBytes));
    cachechar = int32_t(glyph);
    cachefont = this;
    FromBig(gGlyfCache, sizeof gGlyfCache / 4, 4);
    return kNoErr;
}

uint32_t COutlineFont::GlyphPointCount(uint32_t glyph) const
{
    if (glyph >= numGlyphs_)
        glyph = 0;
    const uint32_t location = Loca(glyph);
    if (location >= numPoints_)
        return 0;
    const uint8_t* flags = Flag(glyph);
    if (!flags)
        return 0;
    uint32_t limit = numPoints_ - location;
    if (twoByte_) {
        // Flag returns the cache even when filling it failed; the key then still names another
        // glyph, whose flags must not be counted.
        if (cachechar != int32_t(glyph) || cachefont != this)
            return 0;
        limit = std::min(limit, kCachePoints);
    }
    // The end point belongs to the glyph, so an end flag at index 3 gives 4 points.
    for (uint32_t i = 0; i < limit; ++i)
        if (flags[i] & kGlyphEnd)
            return i + 1;
    return limit;
}

CRect COutlineFont::GlyphBounds(uint16_t glyph, const C2Vector& pos, const C22Matrix& m) const
{
    const uint32_t n = GlyphPointCount(glyph);
    const C2Vector* points = n ? Glyf(glyph) : nullptr;
    if (!points)
        return CRect(pos.y, pos.x, pos.y, pos.x);
    CRect box;
    for (uint32_t i = 0; i < n; ++i) {
        const C2Vector p = LoadPoint(points, i);
        // With pos (10, 20) and a matrix that scales by 2, the point (3, -4) lands at (16, 12).
        // Flags are not consulted, so a point counts whatever its kind.
        const float x = pos.x + (m.m00 * p.x + m.m01 * p.y);
        const float y = pos.y + (m.m10 * p.x + m.m11 * p.y);
        // The first point starts the box; starting from zeros would pull the origin into it.
        if (i == 0) {
            box = CRect(y, x, y, x);
        } else {
            box.top = std::min(box.top, y);
            box.left = std::min(box.left, x);
            box.bottom = std::max(box.bottom, y);
            box.right = std::max(box.right, x);
        }
    }
    return box;
}

CiRect COutlineFont::GlyphIBounds(uint16_t glyph, const C2Vector& pos, const C22Matrix& m) const
{
    const CRect b = GlyphBounds(glyph, pos, m);
    // Truncation can move an edge inward by less than 1, so at ordinary coordinates the margin of
    // 2 leaves more than 1 around the outline: a bottom of 9.2 becomes 11, a left of -0.5 becomes
    // -2. A glyph without points still gets a small box around pos.
    return CiRect(TruncSafe(b.top - 2), TruncSafe(b.left - 2), TruncSafe(b.bottom + 2), TruncSafe(b.right + 2));
}

CiRect COutlineFont::GlyphIBounds(uint16_t glyph, const C2Vector& pos, float scale) const
{
    return GlyphIBounds(glyph, pos, C22Matrix(scale, 0, 0, scale));
}
