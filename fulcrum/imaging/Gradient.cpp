/*
 * Keeps a 513-entry colour and alpha ramp in spooled memory, and turns it into stored bytes,
 * 32-bit colour tables and preview images. The methods that touch the entries do so through a
 * CGradEntries, which holds the block for a scope and yields null when the table is not usable.
 * Storage messages enter at StorageP: a write into a resource system goes through Compress to
 * CompressEntries, a read comes back through Expand and ExpandEntries, and other spool systems
 * store the entries raw. StorageP sets inStorage_ meanwhile, so that the same accessor works
 * without holding the block a second time. The preview methods each supply a row writer to
 * EachRowOf_, which holds the entries and visits the rows from the top.
 */
#include "fulcrum/imaging/Gradient.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/QuarnDataFile.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"

#include <algorithm>
#include <cstring>
#include <memory>

const char* const kCSpGradientResType = "SpGradient";

namespace {

constexpr uint32_t kGradientLast = CSpGradient::kLast;

// The four 16-bit channels of an entry by index: 0 red, 1 green, 2 blue, 3 alpha.
inline int32_t GradientChan(const CImVector64& e, int c)
{
    switch (c) {
    case 0:
        return int32_t(e.R_());
    case 1:
        return int32_t(e.G_());
    case 2:
        return int32_t(e.B_());
    default:
        return int32_t(e.A_());
    }
}

// The end of the segment that starts at s: the longest run (at most 256 entries) over which a
// line from entry s stays within 512 of every entry of the chosen channels.
uint32_t SegmentEnd(const CImVector64* entries, uint32_t s, int first, int count)
{
    // For each channel, lo..hi is the range of slopes that passes within 512 of the entries seen
    // so far. With entry s at 0 followed by 1000, 1000, 1000, 1000, the range goes 488..1512,
    // 488..756, 488..504, and is then empty, because the fourth entry allows at most 378; the
    // segment ends at s + 3. The starting bounds are wider than any slope 16-bit values can give.
    float lo[3], hi[3];
    for (int c = 0; c < count; ++c) {
        lo[c] = -65536000.0f;
        hi[c] = 65536000.0f;
    }
    uint32_t e = s;
    // The limit of 256 keeps the length storable in one count byte, where 0 stands for 256.
    for (uint32_t k = 1; s + k <= kGradientLast && k <= 256; ++k) {
        bool empty = false;
        for (int c = 0; c < count; ++c) {
            const float u = float(GradientChan(entries[s], first + c));
            const float v = float(GradientChan(entries[s + k], first + c));
            const float kf = float(k);
            lo[c] = std::max(lo[c], (v - 512.0f - u) / kf);
            hi[c] = std::min(hi[c], (v + 512.0f - u) / kf);
            if (lo[c] > hi[c])
                empty = true;
        }
        if (empty)
            break;
        e = s + k;
    }
    // A segment advances by at least one entry, which is what lets the callers' loops finish.
    return std::max(e, s + 1);
}

// One stream's linear segment: entries s+1 .. s+n-1 between the start value S and end value E.
inline uint32_t Between(int32_t S, int32_t E, uint32_t j, uint32_t n)
{
    // The fraction j/n is built with 24 fractional bits and then cut to 16. The product needs 64
    // bits, since a difference of 65535 times a 16-bit fraction does not fit in 32. For S = 0, E =
    // 65535, j = 1, n = 2 the fraction is 0x8000 and the result 32767. n must not be 0.
    const int64_t f = 0x1000000 / int64_t(n);
    const int64_t m = int64_t(j) * f;
    return uint32_t(S + int32_t((int64_t(E - S) * (m >> 8)) >> 16));
}

// A channel value reduced for diffusion, and the colour settings of a table precision.
struct CDiffusion {
    // A colour value v becomes v - (v >> reductionShift), which leaves headroom for the carried
    // error: with a shift of 8, 65535 becomes 65280, and adding the largest carry of 255 gives
    // exactly 65535.
    int reductionShift;
    // The low bits of the running sum that the output cannot show, and that are added to the next
    // value instead.
    uint32_t carryMask;
    // Upper limit of the sum before its high byte is taken; it equals the reduced form of 65535.
    uint32_t clamp;
    // Clears the colour bits below the chosen precision; the alpha byte passes whole in all three
    // settings.
    uint32_t outputMask;
};

constexpr CDiffusion kDiffuse32 = {8, 0xFF, 65280, 0xFFFFFFFFu};

CDiffusion DiffusionFor(uint32_t bits)
{
    // Five bits per colour channel remain for 16 and four for any value other than 32 or 16.
    // Shift, mask and clamp belong together: 65535 - (65535 >> 5) is 0xF800, and 0xF800 + 0x7FF is
    // still 65535.
    if (bits == 32)
        return kDiffuse32;
    if (bits == 16)
        return {5, 0x7FF, 0xF800, 0xFFF8F8F8u};
    return {4, 0xFFF, 0xF000, 0xFFF0F0F0u};
}

// Interpolates each pair of neighbouring entries into `steps` outputs (steps = 1 << shift) with
// error diffusion carried across the whole table.
void Diffuse(const CImVector64* entries, CImVector* table, uint32_t shift, const CDiffusion& colour)
{
    const uint32_t steps = 1u << shift;
    // These sums live outside both loops, so the rounding error flows from one pair of entries
    // into the next. A steady reduced value of 384 with a carry mask of 0xFF yields bytes 1, 2, 1,
    // 2, which average the wanted 1.5.
    uint32_t d[4] = {0, 0, 0, 0};   // red, green, blue, alpha
    CImVector* out = table;
    // Each of the 512 intervals yields its left end and the steps after it, so the table receives
    // 512 * steps colours and entry 512 is approached but not written itself.
    for (uint32_t j = 1; j <= kGradientLast; ++j) {
        int32_t a[4], b[4];
        for (int c = 0; c < 3; ++c) {
            const int32_t u = GradientChan(entries[j - 1], c), v = GradientChan(entries[j], c);
            a[c] = u - (u >> colour.reductionShift);
            b[c] = v - (v >> colour.reductionShift);
        }
        // Alpha is not reduced, so its sum can pass 16 bits (65535 + 255 = 65790); it is therefore
        // saturated to 255 below instead of being clamped like the colours.
        a[3] = GradientChan(entries[j - 1], 3);
        b[3] = GradientChan(entries[j], 3);
        for (uint32_t k = 0; k < steps; ++k) {
            uint32_t bytes[4];
            for (int c = 0; c < 3; ++c) {
                const uint32_t value = uint32_t((int32_t(a[c] << shift) + int32_t(k) * (b[c] - a[c])) >> shift);
                d[c] = (d[c] & colour.carryMask) + value;
                bytes[c] = std::min(d[c], colour.clamp) >> 8;
            }
            const uint32_t value = uint32_t((int32_t(a[3] << shift) + int32_t(k) * (b[3] - a[3])) >> shift);
            d[3] = (d[3] & 0xFF) + value;
            bytes[3] = d[3] >= 0x10000 ? 255 : d[3] >> 8;
            // Packed with alpha in the top byte, then red, green and blue.
            const uint32_t word = bytes[3] << 24 | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
            *out++ = CImVector(word & colour.outputMask);
        }
    }
}

} // namespace

// --- Parameters -------------------------------------------------------------------------

CGradResRef::CGradResRef(bool canBeGlobal) : CResRef(kCSpGradientResType, int32_t(0), canBeGlobal) {}

CGradResRef::CGradResRef(int32_t identity, bool canBeGlobal) : CResRef(kCSpGradientResType, identity, canBeGlobal) {}

CGradResRef::CGradResRef(const char* name, bool canBeGlobal) : CResRef(kCSpGradientResType, name, canBeGlobal) {}

// The default parameters name StorageP as the storage procedure, which is how storage messages for
// a gradient reach the code below.
CGradParms::CGradParms()
    : CSuParms(false, CGradResRef(true), CSmRef(), &CSpGradient::StorageP, &CSpoolSys::SSCFProc, kDefaultPriority)
{
}

CGradParms::CGradParms(bool restore, const CGradResRef& ref, const CSmRef& slots, CSpoolMem::StorageProcT storage,
                       CCFProc member, int32_t priority)
    : CSuParms(restore, ref, slots, storage, member, priority)
{
}

// --- The gradient -----------------------------------------------------------------------

CSpGradient::CSpGradient(const CGradCreation& creation) : CSpoolTableT<CImVector64>(creation) {}

CSpGradient::CSpGradient(const CGradCreation& creation, CGradParms& parms) : CSpoolTableT<CImVector64>(creation, parms)
{
}

// Copying ends in Fatality_. The base is constructed with a null spool system only because a base
// must exist before the body runs.
CSpGradient::CSpGradient(const CSpGradient&) : CSpoolTableT<CImVector64>(CGradCreation(nullptr))
{
    Fatality_(__FILE__, __LINE__, "CSpoolMem: illegal copy constructor");
}

CSpGradient& CSpGradient::operator=(const CSpGradient&)
{
    Fatality_(__FILE__, __LINE__, "CSpoolMem: illegal operator=()");
}

// Retire_ has to be called here and not left to a base destructor: StorageP casts the block to
// CSpGradient and sets inStorage_, and neither is valid once this destructor has finished.
CSpGradient::~CSpGradient()
{
    // Written back while the gradient is whole.
    Retire_();
}

// The last holder argument is false while a storage message runs. entries_ stays null on every
// early return, so callers must test IsValid before using Get.
CGradEntries::CGradEntries(CSpGradient* gradient, bool changed)
    : holder_(gradient, changed, false, nullptr, gradient && !gradient->inStorage_)
{
    if (!gradient || !holder_.IsValid() || !gradient->HasMemory())
        return;
    // A table that does not hold all the entries (resized or damaged) is not a gradient.
    if (gradient->BytesPerUnit() != sizeof(CImVector64) || gradient->TotalUnits() < CSpGradient::kEntries ||
        gradient->CMemBlock::Size() < CGradCreation::kBytes)
        return;
    entries_ = gradient->Get();
}

// Chooses between the compressed and the raw stored form; a gradient without a spool system counts
// as raw. SpRead and SpWrite must both ask here, or one would misread what the other stored.
bool CSpGradient::InResourceSystem_() const
{
    return SystemPhy() && SystemPhy()->Identify() == CSpoolSys::kResourceEnvId;
}

// Records the error and returns false, so that a storage method can fail in a single return
// statement.
bool CSpGradient::Fail_(int32_t code)
{
    setError(code);
    return false;
}

// --- Storage ----------------------------------------------------------------------------

bool CSpGradient::StorageP(CSpoolMem* block, EStorageMsg msg, void* param)
{
    CSpGradient* gradient = static_cast<CSpGradient*>(block);
    switch (msg) {
    case kSmRead:
    case kSmWrite:
    case kSmRestore: {
        // The earlier value is put back rather than false, so a message nested inside another
        // leaves the flag set for the outer one.
        const bool was = gradient->inStorage_;
        gradient->inStorage_ = true;
        const bool ok = msg == kSmRead    ? gradient->SpRead()
                        : msg == kSmWrite ? gradient->SpWrite()
                                          : gradient->SpRestore(static_cast<CMemBlock*>(param));
        gradient->inStorage_ = was;
        return ok;
    }
    default:
        return CSpoolMem::StorageP(block, msg, param);
    }
}

bool CSpGradient::SpRead()
{
    setError(kNoErr);
    CQuarnDataFile* file = SpoolF();
    const uint32_t slot = SpoolFRef().DataR();
    const uint32_t stored = file->EntrySize(slot);
    // A slot without bytes is a successful read that leaves the entries as they are.
    if (stored == 0)
        return true;
    if (InResourceSystem_()) {
        // The packed bytes go into a temporary block, because their length varies and the
        // gradient's own memory must receive decoded entries.
        CMemBlock block(stored, CMemPool::Objects(), false);
        if (!block.IsValid())
            return Fail_(kErrOutOfMemory);
        if (int32_t error = file->ReadEntry(slot, block))
            return Fail_(error);
        // Expand reports only success or failure, so any failure in it is recorded as damaged
        // data.
        return Expand(&block) ? true : Fail_(kErrDamagedData);
    }
    // Only the entries' own bytes are read; a longer slot is not a gradient.
    if (stored != CGradCreation::kBytes || CMemBlock::Size() < CGradCreation::kBytes)
        return Fail_(kErrDamagedData);
    const int32_t error = file->ReadEntry(slot, *this);
    return error ? Fail_(error) : true;
}

bool CSpGradient::SpWrite()
{
    setError(kNoErr);
    CQuarnDataFile* file = SpoolF();
    const uint32_t slot = SpoolFRef().DataR();
    if (InResourceSystem_()) {
        // Compress hands over ownership, and the unique_ptr frees the block on every path. A null
        // result is reported as out of memory whatever its cause.
        std::unique_ptr<CMemBlock> block(Compress());
        if (!block)
            return Fail_(kErrOutOfMemory);
        // The slot is sized first, since the compressed length changes with the contents; the
        // write happens only if that succeeded.
        int32_t error = file->AllocateEntry(slot, block->Size());
        if (!error)
            error = file->WriteEntry(slot, *block);
        return error ? Fail_(error) : true;
    }
    int32_t error = file->AllocateEntry(slot, Size());
    if (!error)
        error = file->WriteEntry(slot, static_cast<const CMemBlock&>(*this));
    return error ? Fail_(error) : true;
}

// Restoring accepts no persistent content. It gives the table the unit size and the 513 entries
// that CGradEntries later insists on.
bool CSpGradient::SpRestore(CMemBlock* persistent)
{
    if (persistent && persistent->Size() != 0)
        return Fail_(kErrInvalidFormat);
    return Resize(uint32_t(sizeof(CImVector64)), kEntries, false, true);
}

// Nothing checks the room in out, so the caller must supply kMaxCompressed bytes, the size reached
// when every segment spans one entry. Only high bytes are kept. The grey ramp of LinearizeEntries
// needs two segments of 256 in each stream: 3 + 2 * 4 + 1 + 2 * 2 = 16 bytes instead of 4104.
uint32_t CSpGradient::CompressEntries(const CImVector64* entries, uint8_t* out)
{
    uint8_t* p = out;
    *p++ = uint8_t(entries[0].R_() >> 8);
    *p++ = uint8_t(entries[0].G_() >> 8);
    *p++ = uint8_t(entries[0].B_() >> 8);
    for (uint32_t s = 0; s < kGradientLast;) {
        const uint32_t e = SegmentEnd(entries, s, 0, 3);
        *p++ = uint8_t(e - s);   // 256 is written as 0
        *p++ = uint8_t(entries[e].R_() >> 8);
        *p++ = uint8_t(entries[e].G_() >> 8);
        *p++ = uint8_t(entries[e].B_() >> 8);
        s = e;
    }
    *p++ = uint8_t((65535 - entries[0].A_()) >> 8);
    // Alpha is split into segments of its own, independent of the colour boundaries, and is stored
    // inverted, so that opaque is 0.
    for (uint32_t s = 0; s < kGradientLast;) {
        const uint32_t e = SegmentEnd(entries, s, 3, 1);
        *p++ = uint8_t(e - s);
        *p++ = uint8_t((65535 - entries[e].A_()) >> 8);
        s = e;
    }
    return uint32_t(p - out);
}

// Both streams must reach entry 512 within length, and each segment is checked for enough bytes
// before it is read. Bytes left over after the alpha stream are ignored. On failure entries may be
// partly filled, which is why Expand passes a scratch array.
bool CSpGradient::ExpandEntries(const uint8_t* in, uint32_t length, CImVector64* entries)
{
    const uint8_t* p = in;
    const uint8_t* const end = in + length;
    if (end - p < 3)
        return false;
    // Multiplying by 257 repeats the byte in both halves, so 0x80 becomes 0x8080 and 255 becomes
    // 65535. Alpha is 0 for now and is filled in by the second stream.
    entries[0].Set(0, p[0] * 257u, p[1] * 257u, p[2] * 257u);
    p += 3;
    for (uint32_t s = 0; s < kGradientLast;) {
        if (end - p < 4)
            return false;
        // Cutting the count to the entries that remain keeps the writes inside the array: at s =
        // 500 a count byte of 0 means 256 but gives n = 12.
        const uint32_t n = std::min(p[0] ? uint32_t(p[0]) : 256u, kGradientLast - s);
        const int32_t E[3] = {p[1] * 257, p[2] * 257, p[3] * 257};
        // The segment starts from the value decoded for the end of the previous one, so
        // neighbouring segments join without a jump.
        const int32_t S[3] = {GradientChan(entries[s], 0), GradientChan(entries[s], 1), GradientChan(entries[s], 2)};
        for (uint32_t j = 1; j < n; ++j)
            entries[s + j].Set(0, Between(S[0], E[0], j, n), Between(S[1], E[1], j, n), Between(S[2], E[2], j, n));
        entries[s + n].Set(0, uint32_t(E[0]), uint32_t(E[1]), uint32_t(E[2]));
        p += 4;
        s += n;
    }
    if (end - p < 1)
        return false;
    // start and E stay in the inverted form, so interpolation runs on 65535 - alpha and each
    // result is turned back as it is stored.
    int32_t start = *p++ * 257;
    entries[0].SetA(uint32_t(65535 - start));
    for (uint32_t s = 0; s < kGradientLast;) {
        if (end - p < 2)
            return false;
        const uint32_t n = std::min(p[0] ? uint32_t(p[0]) : 256u, kGradientLast - s);
        const int32_t E = p[1] * 257;
        for (uint32_t j = 1; j < n; ++j)
            entries[s + j].SetA(65535 - Between(start, E, j, n));
        entries[s + n].SetA(uint32_t(65535 - E));
        start = E;
        p += 2;
        s += n;
    }
    return true;
}

// The caller owns the returned block. Null means that the entries could not be reached or that the
// block could not be allocated or resized.
CMemBlock* CSpGradient::Compress()
{
    CGradEntries entries(this, false);
    if (!entries.IsValid())
        return nullptr;
    auto block = std::make_unique<CMemBlock>(kMaxCompressed, CMemPool::Objects(), false);
    if (!block->IsValid())
        return nullptr;
    const uint32_t length = CompressEntries(entries.Get(), reinterpret_cast<uint8_t*>(block->Get()));
    // The block was allocated for the worst case; SpWrite stores block->Size() bytes, so it has to
    // be cut to the length in use.
    if (!block->Resize(length, true))
        return nullptr;
    return block.release();
}

bool CSpGradient::Expand(CMemBlock* block)
{
    // An absent or empty block is not an error here: the gradient becomes the grey ramp.
    if (!block || !block->IsValid() || block->Size() == 0)
        return Linearize();
    CGradEntries entries(this, true);
    if (!entries.IsValid())
        return false;
    // Decoded into a copy so that a damaged block leaves the entries as they were.
    CImVector64 decoded[kEntries];
    if (!ExpandEntries(reinterpret_cast<const uint8_t*>(block->Get()), block->Size(), decoded))
        return false;
    std::memcpy(static_cast<void*>(entries.Get()), decoded, sizeof(decoded));
    return true;
}

// --- Queries and conversions ------------------------------------------------------------

bool CSpGradient::IsGrayscale()
{
    // False also covers a gradient that could not be held, so it does not prove that colour is
    // present.
    CGradEntries entries(this, false);
    if (!entries.IsValid())
        return false;
    const CImVector64* e = entries.Get();
    for (uint32_t i = 0; i < kEntries; ++i) {
        if (e[i].A_() != 65535 || e[i].R_() != e[i].G_() || e[i].G_() != e[i].B_())
            return false;
    }
    return true;
}

bool CSpGradient::HasTransparency()
{
    CGradEntries entries(this, false);
    if (!entries.IsValid())
        return false;
    const CImVector64* e = entries.Get();
    for (uint32_t i = 0; i < kEntries; ++i) {
        // An alpha whose high byte is 255 counts as opaque here, while IsGrayscale demands exactly
        // 65535. An alpha of 65300 therefore makes both methods return false.
        if (e[i].A_() < 0xFF00)
            return true;
    }
    return false;
}

bool CSpGradient::CvtTo256x32(CImVector* table)
{
    CGradEntries entries(this, false);
    if (!entries.IsValid() || !table)
        return false;
    // Takes entries 0, 2, up to 510; entry 512 does not appear in the table.
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = CImVector(entries.Get()[2 * i]);
    return true;
}

bool CSpGradient::CvtTo4096x32(CImVector* table, uint32_t)
{
    CGradEntries entries(this, false);
    if (!entries.IsValid() || !table)
        return false;
    // A shift of 3 gives 8 steps for each of the 512 intervals, hence 4096 colours; table must
    // have room for all of them.
    Diffuse(entries.Get(), table, 3, kDiffuse32);
    return true;
}

bool CSpGradient::CvtTo65536x32(CImVector* table, uint32_t bits)
{
    CGradEntries entries(this, false);
    if (!entries.IsValid() || !table)
        return false;
    // A shift of 7 gives 128 steps per interval, 512 * 128 = 65536 colours.
    Diffuse(entries.Get(), table, 7, DiffusionFor(bits));
    return true;
}

// The swap is its own inverse, so a second call restores the entries. In between, the other
// methods would read the swapped bytes as channel values.
int32_t CSpGradient::Flip()
{
    CGradEntries entries(this, true);
    if (!entries.IsValid())
        return kErrOutOfMemory;
    uint32_t* words = reinterpret_cast<uint32_t*>(entries.Get());
    const uint32_t count = Size() / 4;
    for (uint32_t i = 0; i < count; ++i)
        words[i] = __builtin_bswap32(words[i]);
    return kNoErr;
}

// --- Images -------------------------------------------------------------------------------

// Fills the image's active area row by row: make(entries, row, y, width, height) writes row y.
template <class F>
bool CSpGradient::EachRowOf_(CImage* image, bool, F make)
{
    if (!image)
        return false;
    CGradEntries entries(this, false);
    if (!entries.IsValid())
        return false;
    const CiRect area = image->ActiveArea();
    // An area without pixels is a success with nothing drawn. Returning here also keeps the row
    // writers from dividing by a zero width or height.
    if (area.Empty())
        return true;
    CImNavigator nav(image, nullptr, true);
    if (!nav.IsValid())
        return false;
    const uint32_t w = uint32_t(area.Width()), h = uint32_t(area.Height());
    // Rows are made in ascending order, and the row writers depend on it: they copy from rows
    // above that are already finished.
    for (uint32_t y = 0; y < h; ++y)
        make(entries.Get(), nav.AtAbs(0, int32_t(y)), y, w, h, nav);
    return true;
}

namespace {

// Writes the first row from pixel(entry) across the ramp and copies it into the other rows.
template <class P>
auto RampRows(P pixel)
{
    // The ramp varies only from left to right, so row 0 is computed once and serves as the source
    // for the rest.
    return [pixel](const CImVector64* e, CImVector* row, uint32_t y, uint32_t w, uint32_t, CImNavigator& nav) {
        if (y > 0) {
            std::memcpy(static_cast<void*>(row), nav.AtAbs(0, 0), size_t(w) * sizeof(CImVector));
            return;
        }
        // Pixel i shows entry i * 512 / w: at a width of 256 every second entry, at 1024 each
        // entry twice. The index stays below 512, and the 64-bit product cannot overflow for wide
        // images.
        for (uint32_t i = 0; i < w; ++i)
            row[i] = pixel(e[uint64_t(i) * 512 / w]);
    };
}

} // namespace

bool CSpGradient::ComputeImage(CImage* image)
{
    return EachRowOf_(image, true, RampRows([](const CImVector64& v) { return CImVector(v); }));
}

// Shows 255 minus the high byte of alpha as grey, so opaque is black and fully transparent white.
// The factor 0x010101 copies the byte into all three colours: alpha 0x4000 gives 191, or 0xBFBFBF.
bool CSpGradient::ComputeImageAlpha(CImage* image)
{
    return EachRowOf_(image, true,
                      RampRows([](const CImVector64& v) { return CImVector((255 - (v.A_() >> 8)) * 0x010101u); }));
}

bool CSpGradient::ComputeImageWithAlpha(CImage* image, uint32_t cell)
{
    // No squares can be drawn without a size.
    if (cell == 0)
        return false;
    return EachRowOf_(image, true, [cell](const CImVector64* e, CImVector* row, uint32_t y, uint32_t w, uint32_t,
                                          CImNavigator& nav) {
        // Rows within a band of squares are identical, so only the first is computed. With cell =
        // 8, row 19 is a copy of row 16.
        if (y % cell != 0) {
            std::memcpy(static_cast<void*>(row), nav.AtAbs(0, int32_t(y - y % cell)), size_t(w) * sizeof(CImVector));
            return;
        }
        const uint32_t band = y / cell;
        for (uint32_t i = 0; i < w; ++i) {
            // Column and band numbers are added, and the parity picks white or black, so squares
            // alternate in both directions.
            const uint32_t ground = ((i / cell + band) & 1) ? 0xFFFFFFu : 0;
            const uint32_t colour = CImVector(e[uint64_t(i) * 512 / w]).Get();
            // Signed, because c - x below is negative where the ground is lighter than the colour.
            const int32_t alpha = int32_t(colour >> 24);
            uint32_t out = ground;
            // Opaque pixels bypass the blend, whose division by 256 would turn 255 over black into
            // 254. With alpha 0 neither branch runs and the ground shows.
            if (alpha == 255) {
                out = colour & 0xFFFFFFu;
            } else if (alpha > 0) {
                out = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const int32_t x = int32_t(ground >> shift & 0xFF), c = int32_t(colour >> shift & 0xFF);
                    // Moves each channel from the ground towards the colour: x = 255, c = 0 and
                    // alpha = 128 give 255 - 127 = 128.
                    out |= uint32_t(x + (c - x) * alpha / 256) << shift;
                }
            }
            row[i] = CImVector(out);
        }
    });
}

bool CSpGradient::ComputeImageV(CImage* image)
{
    return EachRowOf_(image, false, [](const CImVector64* e, CImVector* row, uint32_t y, uint32_t w, uint32_t h,
                                       CImNavigator&) {
        // The entry depends on the row alone, so one colour fills the whole row; in an image 100
        // rows high, row 50 shows entry 256.
        const CImVector colour(e[uint64_t(y) * 512 / h]);
        std::fill(row, row + w, colour);
    });
}

// --- Fills ----------------------------------------------------------------------------------

void CSpGradient::LinearizeEntries(CImVector64* entries)
{
    // The step of 127 ends at 127 * 512 = 65024; a step of 128 would reach 65536, one more than a
    // 16-bit channel holds.
    for (uint32_t i = 0; i < kEntries; ++i)
        entries[i].Set(65535, 127 * i, 127 * i, 127 * i);
}

bool CSpGradient::Linearize()
{
    CGradEntries entries(this, true);
    if (!entries.IsValid())
        return false;
    LinearizeEntries(entries.Get());
    return true;
}

bool CSpGradient::Colorize(const CImVector& colour)
{
    CGradEntries entries(this, true);
    if (!entries.IsValid())
        return false;
    CImVector64* e = entries.Get();
    const uint32_t rgb[3] = {colour.R_(), colour.G_(), colour.B_()};
    // Entry 0 is the one transparent entry of this fill, so HasTransparency returns true
    // afterwards.
    e[0].Set(0, 0, 0, 0);
    for (uint32_t i = 1; i <= 256; ++i)
        e[i].Set(65535, (i - 1) * rgb[0], (i - 1) * rgb[1], (i - 1) * rgb[2]);
    // The second half continues from the colour towards white. For a channel of 200, entry 256
    // holds 255 * 200 = 51000, entry 257 holds 51200, and entry 512 holds 51200 + 255 * 55 =
    // 65225, so the values stay within 16 bits.
    for (uint32_t i = 257; i <= kGradientLast; ++i) {
        uint32_t v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = 256 * rgb[c] + (i - 257) * (255 - rgb[c]);
        e[i].Set(65535, v[0], v[1], v[2]);
    }
    return true;
}
