/*
 * Stores an image for its spool system. StorageP receives the storage messages and passes them to
 * SpRead, SpWrite, SpPreserve_ and SpRestore_. In a resource environment the pixels pass through
 * the run-length codec in a temporary block; elsewhere the pixel block is written and read as it
 * lies. A restore sets only the geometry from the persistency record, and a later read must fill
 * in the pixels. Both coded and raw forms live in the slot named by SpoolFRef(), and the slot's
 * size tells them apart, so reader and writer must change together.
 */
#include "fulcrum/imaging/Image.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/QuarnDataFile.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/ArleCodec.h"
#include "fulcrum/imaging/ImPersistency.h"

#include <cstring>

const char* const kCImageResType = "ImageIV32ARGB";

namespace {

// Four bytes are copied or compared, without the terminator. Writing uses only this tag; reading
// takes either of the two.
constexpr char kArleTag[] = "arle";
constexpr char kRle2Tag[] = "rle2";

// Computed in 64 bits, so a large width cannot wrap and then match BytesPerRow() by accident.
uint64_t PackedRow(uint32_t width)
{
    return uint64_t(width) * sizeof(CImVector);
}

// The pixel memory of a whole image: the block's own while it is held (as it is while its
// storage procedure runs), else under a hold taken here.
class CPixels {
public:
    CPixels(CImage* image, bool changed) : holder_(image, changed, false, nullptr, !image->HasMemory())
    {
        // Decided after the hold was attempted: a hold that brought no memory, or a block smaller
        // than the image's Size(), leaves the object invalid and Get() null. Callers must test
        // IsValid() first.
        ok_ = image->HasMemory() && image->CMemBlock::Size() >= image->Size();
        pixels_ = ok_ ? image->Get() : nullptr;
    }
    bool IsValid() const { return ok_; }
    CImVector* Get() const { return pixels_; }

private:
    CHolder holder_;
    bool ok_ = false;
    CImVector* pixels_ = nullptr;
};

} // namespace

// --- Parameters -------------------------------------------------------------------------

CImCreation::CImCreation(CSpoolSys* system, uint32_t width, uint32_t height)
    : CSgCreationT<CImVector>(system, width, height, 0)
{
}

CImResRef::CImResRef(bool canBeGlobal) : CResRef(kCImageResType, int32_t(0), canBeGlobal) {}

CImResRef::CImResRef(int32_t identity, bool canBeGlobal) : CResRef(kCImageResType, identity, canBeGlobal) {}

CImResRef::CImResRef(const char* name, bool canBeGlobal) : CResRef(kCImageResType, name, canBeGlobal) {}

// StorageP casts its block to CImage, so these defaults suit images only, not other spool blocks.
CImParms::CImParms()
    : CSuParms(false, CImResRef(true), CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc, kDefaultPriority)
{
}

CImParms::CImParms(bool restore, const CImResRef& ref, const CSmRef& slots, CSpoolMem::StorageProcT storage,
                   CCFProc member, int32_t priority)
    : CSuParms(restore, ref, slots, storage, member, priority)
{
}

// --- The image --------------------------------------------------------------------------

CImage::CImage(const CImCreation& creation) : CSpoolGridT<CImVector>(creation) {}

CImage::CImage(const CImCreation& creation, CImParms& parms) : CSpoolGridT<CImVector>(creation, parms) {}

// The base has to be built before the body can run, so it gets an empty 0 x 0 creation with no
// system.
CImage::CImage(const CImage&) : CSpoolGridT<CImVector>(CImCreation(nullptr, 0, 0))
{
    Fatality_(__FILE__, __LINE__, "CSpoolMem: illegal copy constructor");
}

CImage& CImage::operator=(const CImage&)
{
    Fatality_(__FILE__, __LINE__, "CSpoolMem: illegal operator=()");
}

CImage::~CImage()
{
    // The storage procedure describes the image from its geometry: leave while it is whole.
    Retire_();
}

bool CImage::Resize(uint32_t width, uint32_t height, uint32_t bytesPerRow, bool keep, bool sizeOnly)
{
    // The qualified call fixes the unit at one pixel and reaches the grid's own form; CImage's
    // six-argument overload would end the program.
    return CSpoolGrid::Resize(sizeof(CImVector), width, height, bytesPerRow, keep, sizeOnly);
}

bool CImage::Swap(CImage& other)
{
    return CSpoolGrid::Swap(other);
}

bool CImage::Resize(uint32_t, uint32_t, uint32_t, uint32_t, bool, bool)
{
    Fatality_(__FILE__, __LINE__, "CImage::Resize(): illegal call to overloaded method");
}

bool CImage::Swap(CSpoolGrid&)
{
    Fatality_(__FILE__, __LINE__, "CImage::Swap(): illegal call to overloaded method");
}

uint32_t CImage::ARLEMaxBytes(uint32_t n)
{
    return ArleCodec::MaxBytes(n);
}

// --- Storage ----------------------------------------------------------------------------

bool CImage::StorageP(CSpoolMem* block, EStorageMsg msg, void* param)
{
    CImage* image = static_cast<CImage*>(block);
    switch (msg) {
    case kSmRead:
        return image->SpRead();
    case kSmWrite:
        return image->SpWrite();
    case kSmReadEpilogue:
    case kSmWritePrologue:
    case kSmWriteEpilogue:
        return false;
    case kSmRestorePersistent:
        return image->SpRestore_(static_cast<CMemBlock*>(param));
    case kSmPreservePersistent:
        return image->SpPreserve_(static_cast<CMemBlock*>(param));
    // A null param answers false here, because SpPersistency_ writes through the pointer
    // unchecked.
    case kSmPersistentSize:
        return param && image->SpPersistency_(static_cast<uint32_t*>(param));
    default:
        return CSpoolMem::StorageP(block, msg, param);
    }
}

bool CImage::InResourceSystem_() const
{
    // An image without a physical system counts as being outside a resource environment.
    return SystemPhy() && SystemPhy()->Identify() == CSpoolSys::kResourceEnvId;
}

bool CImage::SpRead()
{
    setError(kNoErr);
    CQuarnDataFile* file = SpoolF();
    const uint32_t slot = SpoolFRef().DataR();
    const uint32_t stored = file->EntrySize(slot);
    // An empty slot is a success that leaves the block's contents untouched; this is also what
    // SpWrite's entry of size 0 leads to.
    if (stored == 0)
        return true;
    if (InResourceSystem_())
        return CompressorRead_(stored);
    // A slot may hold more than the image needs: with 4096 bytes stored and a Size() of 3200, only
    // the first 3200 are read, so the block is not overrun.
    const int32_t error = stored > Size() ? file->ReadEntryPartial(slot, *this, 0, Size()) : file->ReadEntry(slot, *this);
    return error ? Fail_(error) : true;
}

bool CImage::SpWrite()
{
    setError(kNoErr);
    // An image of size 0 takes the plain path even in a resource environment, so no header is
    // stored for it.
    if (Size() != 0 && InResourceSystem_())
        return CompressorWrite_();
    CQuarnDataFile* file = SpoolF();
    const uint32_t slot = SpoolFRef().DataR();
    int32_t error = file->AllocateEntry(slot, Size());
    if (!error)
        error = file->WriteEntry(slot, static_cast<const CMemBlock&>(*this));
    return error ? Fail_(error) : true;
}

bool CImage::CompressorWrite_()
{
    const uint64_t pixels = uint64_t(UnitsPerRow()) * TotalRows();
    // The block is sized for the worst case, which exceeds the raw size: 40 x 40 pixels are 6400
    // raw bytes, but need 1600 x 65 / 16 + 16 + 64 = 6580. A bound saturated at 0xFFFFFFFF still
    // fails the next test, since the sum is 64 bits wide.
    const uint64_t room = uint64_t(ArleCodec::MaxBytes(pixels)) + kArleHeader;
    if (room > 0xFFFFFFF0u)
        return Fail_(kErrOutOfMemory);
    CMemBlock arle(uint32_t(room), CMemPool::Objects(), false);
    if (!arle.IsValid())
        return Fail_(kErrOutOfMemory);
    uint8_t* const out = reinterpret_cast<uint8_t*>(arle.Get());
    // Only the tag carries meaning to CompressorRead_; the other 60 header bytes are stored as
    // zero.
    std::memset(out, 0, kArleHeader);
    std::memcpy(out, kArleTag, 4);
    uint32_t coded = 0;
    if (int32_t error = ARLECompress(this, out + kArleHeader, coded))
        return Fail_(error);

    CQuarnDataFile* file = SpoolF();
    const uint32_t slot = SpoolFRef().DataR();
    uint32_t total = coded + kArleHeader;
    // For the 6400-byte image this happens when the planes code to 6336 bytes, as 6336 + 64 =
    // 6400.
    if (total == Size()) {
        // A slot of exactly the raw size is read as raw pixels: store them so, big-endian.
        // They are swapped into the coding block, never in place, so that the image's own
        // pixels stay as they are while the write runs.
        CPixels source(this, false);
        if (!source.IsValid())
            return Fail_(kErrOutOfMemory);
        const uint32_t* words = reinterpret_cast<const uint32_t*>(source.Get());
        for (uint32_t i = 0; i < Size() / 4; ++i)
            PutBig32(out + 4 * i, words[i]);
    }
    // The entry is sized by total, not by the larger coding block, because CompressorRead_ chooses
    // between raw and coded by this size.
    int32_t error = file->AllocateEntry(slot, total);
    if (!error)
        error = file->WriteEntry(slot, arle);
    return error ? Fail_(error) : true;
}

bool CImage::CompressorRead_(uint32_t slotSize)
{
    CQuarnDataFile* file = SpoolF();
    const uint32_t slot = SpoolFRef().DataR();
    // Must come before the tag test: raw pixels have no header, and their first bytes could be
    // anything.
    if (slotSize == Size()) {
        const int32_t error = file->ReadEntry(slot, *this);
        if (error)
            return Fail_(error);
        return FlipFormat();
    }
    // Keeps the tag comparison inside the block and the subtraction below from wrapping. A slot of
    // exactly 64 bytes passes, with zero coded bytes for the decoder to judge.
    if (slotSize < kArleHeader)
        return Fail_(kErrInvalidFormat);
    CMemBlock arle(slotSize, CMemPool::Objects(), false);
    if (!arle.IsValid())
        return Fail_(kErrOutOfMemory);
    if (int32_t error = file->ReadEntry(slot, arle))
        return Fail_(error);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(arle.Get());
    if (std::memcmp(in, kArleTag, 4) != 0 && std::memcmp(in, kRle2Tag, 4) != 0)
        return Fail_(kErrInvalidFormat);
    const int32_t error = ARLEExpand(this, in + kArleHeader, slotSize - kArleHeader);
    return error ? Fail_(error) : true;
}

int32_t CImage::ARLECompress(CImage* image, uint8_t* out, uint32_t& size)
{
    size = 0;
    // The codec sees the pixels as one unbroken run of words, so padding at the ends of rows would
    // be coded as pixels.
    if (uint64_t(image->BytesPerRow()) != PackedRow(image->UnitsPerRow()))
        return kErrInvalidFormat;
    CPixels pixels(image, false);
    if (!pixels.IsValid())
        return kErrOutOfMemory;
    const uint32_t count = image->UnitsPerRow() * image->TotalRows();
    size = ArleCodec::Encode(reinterpret_cast<const uint32_t*>(pixels.Get()), count, out);
    return kNoErr;
}

int32_t CImage::ARLEExpand(CImage* image, const uint8_t* in, uint32_t length)
{
    if (uint64_t(image->BytesPerRow()) != PackedRow(image->UnitsPerRow()))
        return kErrInvalidFormat;
    // Held as changed, unlike in ARLECompress, because the decoder writes straight into the
    // image's pixels. CompressorRead_ calls this during a read, when the memory is already there
    // and no further hold is asked for.
    CPixels pixels(image, true);
    if (!pixels.IsValid())
        return kErrOutOfMemory;
    const uint32_t count = image->UnitsPerRow() * image->TotalRows();
    return ArleCodec::Decode(in, length, reinterpret_cast<uint32_t*>(pixels.Get()), count);
}

// Undoes the big-endian raw form after a read: the word 0x80FF4020 is stored as 80 FF 40 20, loads
// as 0x2040FF80 and is swapped back. A second call would spoil the pixels again.
bool CImage::FlipFormat()
{
    if (TotalArea().Empty())
        return true;
    CPixels pixels(this, true);
    if (!pixels.IsValid())
        return Fail_(kErrOutOfMemory);
    // Steps by BytesPerRow() but swaps only UnitsPerRow() words, so padding stays as it was read.
    char* row = reinterpret_cast<char*>(pixels.Get());
    for (uint32_t y = 0; y < TotalRows(); ++y, row += BytesPerRow()) {
        uint32_t* words = reinterpret_cast<uint32_t*>(row);
        for (uint32_t x = 0; x < UnitsPerRow(); ++x)
            words[x] = ByteFlip_(words[x]);
    }
    return true;
}

bool CImage::SpPreserve_(CMemBlock* block)
{
    if (!block || !block->IsValid() || block->Size() < SImPersistency::kUsed)
        return Fail_(kErrBufferSize);
    const CiRect& active = ActiveArea();
    // The initializers follow the record's member order, with the active area as top, left,
    // bottom, right. The area is recorded, though SpRestore_ does not bring it back.
    const SImPersistency record{BytesPerUnit(), UnitsPerRow(),   BytesPerRow(), TotalRows(),
                                LogicalOrigin().x, LogicalOrigin().y, active.top, active.left,
                                active.bottom,   active.right};
    record.Put(reinterpret_cast<uint8_t*>(block->Get()));
    return true;
}

// The geometry must not ask for more pixels than the data slot can give back: raw pixels
// take their size, coded planes at most 127 pixels for every two bytes of each plane. A
// damaged record so cannot size a block the file never held.
bool CImage::StoredPixelsCover_(const SImPersistency& record) const
{
    CQuarnDataFile* file = SpoolF();
    // Without a file there is no slot to measure against, so the geometry is accepted.
    if (!file)
        return true;
    const uint64_t stored = file->EntrySize(SpoolFRef().DataR());
    const uint64_t bytes = record.RowBytes() * record.rows;
    if (bytes <= stored)
        return true;
    if (!InResourceSystem_() || stored < kArleHeader)
        return false;
    // By the rule above, 800 coded bytes give each plane 200, or 100 pairs, and so cover at most
    // 12700 pixels.
    return uint64_t(record.width) * record.rows <= ArleCodec::MaxPixels(uint32_t(stored - kArleHeader));
}

bool CImage::SpRestore_(CMemBlock* block)
{
    SImPersistency record{};
    const bool readable = block && block->IsValid();
    // An absent or invalid block is passed on as null with size 0, leaving the error code to Get.
    // The checks then run in order, each only if the one before succeeded, so StoredPixelsCover_
    // sees only geometry that Check() has accepted.
    int32_t error = SImPersistency::Get(readable ? reinterpret_cast<const uint8_t*>(block->Get()) : nullptr,
                                        readable ? block->Size() : 0, record);
    if (!error)
        error = record.Check();
    if (!error && !StoredPixelsCover_(record))
        error = kErrInvalidParameter;
    if (error)
        return Fail_(error);
    // The pixels come with the next read; the active area becomes the whole image.
    if (!CSpoolGrid::Resize(sizeof(CImVector), record.width, record.rows, record.bytesPerRow, false, true))
        return false;
    // Set last, because resizing keeps the old origin and a failed resize must not leave the new
    // one behind.
    SetLogicalOrigin(C2iVector(record.originX, record.originY));
    return true;
}

// --- Cursors and savers -----------------------------------------------------------------

CImNavigator::CImNavigator(CImage* image, const CiRect* area, bool changed, bool write, CHolder::ErrorProcT errorProc)
    : CSgNavigatorT<CImVector>(image, area, changed, write, errorProc)
{
}

CImStSaver::CImStSaver(CImage* image, const C2iVector& origin, bool wholeArea) : CSgStSaver(image, origin, wholeArea)
{
}

CImAcSaver::CImAcSaver(CImage* image, const CiRect& logicalArea) : CSgAcSaver(image, logicalArea) {}
