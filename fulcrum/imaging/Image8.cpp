/*
 * Keeps an image of one byte per unit in a spooled grid and turns the bytes into colours through
 * 256 entries. The storage layer calls StorageP, which moves the pixels through a data entry and
 * the geometry through a small separate record. Two tables hold the colours: the palette, which
 * Image8ToImage reads, and the display table behind the bitmap header, which BlitRect and Draw
 * read; UpdateColorTable must run after a palette change to bring the second in line. Bitmaps from
 * a file, a resource or memory all end in FromDIBBytes, which checks sizes before it copies. Pixel
 * operations reach rows through navigators, and an empty area counts as success.
 */
#include "fulcrum/imaging/Image8.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/QuarnDataFile.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/WindowsEnv.h"
#include "fulcrum/imaging/Image.h"
#include "platform/Bitmap.h"
#include "platform/GdiDraw.h"

const char* const kCImage8ResType = "ImageIV8";

namespace {

// These two four-byte marks open the persistent record. RestoreHeader_ refuses a record whose
// first eight bytes differ, so changing them makes records already stored unreadable.
constexpr char kImage8Tag[] = "imge";
constexpr char kImage8Kind[] = "iv08";

// The source coordinate of destination coordinate i when n source units span m.
int32_t Image8NearestIndex(int32_t i, int32_t n, int32_t m)
{
    // The product is formed in 64 bits so that large images cannot overflow it, and the division
    // rounds down: i = 3, n = 4, m = 10 gives 12 / 10 = 1. For i from 0 to m - 1 the result stays
    // below n.
    return m > 0 ? int32_t(int64_t(i) * n / m) : 0;
}

// d moved toward s by amount / 256.
inline uint8_t Image8Mix(int32_t d, int32_t s, int32_t amount)
{
    // The shift rounds toward the lower value, so 255 / 256 of the way from 0 to 255 gives 254,
    // while from 255 to 0 it gives 0. An amount above 256 would overshoot s; the blending methods
    // handle 256 and more before they get here.
    return uint8_t(d + (((s - d) * amount) >> 8));
}

// Runs op(row, width) over every row of the area of the image, held for writing.
template <class Op>
bool Image8EachRow(CImage8* image, const CiRect& area, Op op)
{
    // An empty area is a finished job, not a failure, and no navigator is opened for it.
    if (area.Empty())
        return true;
    CIm8Navigator nav(image, &area, true, true);
    if (!nav.IsValid())
        return false;
    for (int32_t y = 0; y < nav.TotalY(); ++y)
        op(reinterpret_cast<uint8_t*>(nav.AtAbs(0, y)), nav.TotalX());
    return true;
}

// Runs op(to, from, width) over the rows of the common logical active area of the two images.
template <class Op>
bool Image8EachPair(CImage8* target, CImage8* source, Op op)
{
    if (!source)
        return false;
    CiRect mine, theirs;
    // Images that share no area leave nothing to do, which callers see as success. Only a null
    // source or a navigator that is not valid gives false.
    if (!CSpoolGrid::SetupAreas(mine, target, theirs, source))
        return true;
    CIm8Navigator from(source, &theirs);
    CIm8Navigator to(target, &mine, true, true);
    if (!from.IsValid() || !to.IsValid())
        return false;
    for (int32_t y = 0; y < to.TotalY(); ++y)
        op(reinterpret_cast<uint8_t*>(to.AtAbs(0, y)), reinterpret_cast<const uint8_t*>(from.AtAbs(0, y)),
           to.TotalX());
    return true;
}

} // namespace

// --- Parameters -------------------------------------------------------------------------

CIm8ResRef::CIm8ResRef() : CResRef(kCImage8ResType, int32_t(0), false) {}

// StorageP is handed over as the storage procedure here; an image made with these parameters is
// read and written through it.
CIm8Parms::CIm8Parms(const CResRef& reference, const CSmRef& persistent, CCFProc systemProc)
    : CSuParms(false, reference, persistent, &CImage8::StorageP, systemProc, kDefaultPriority)
{
}

// --- Life -------------------------------------------------------------------------------

CImage8::CImage8(const CIm8Creation& creation) : CIm8Grid(creation)
{
    InitHeaderBlock_();
}

CImage8::CImage8(const CIm8Creation& creation, const CIm8Parms& parms)
    : CIm8Grid(creation, const_cast<CIm8Parms&>(parms))
{
    InitHeaderBlock_();
}

CImage8::~CImage8()
{
    // The storage procedure describes the image from its geometry: leave while it is whole.
    Retire_();
    // The colour table lies inside this block and goes with it, so nothing may use either
    // afterwards. The pointer is null when the allocation failed, which free accepts.
    std::free(headerBlock_);
}

// Sets the palette to a grey ramp, entry 0x80 becoming 0x808080, before UpdateColorTable copies it
// to the display table. Both constructors call this, so an image starts with its two tables in
// agreement unless the block cannot be allocated.
void CImage8::InitHeaderBlock_()
{
    for (uint32_t i = 0; i < kColours; ++i)
        palette[i] = i * 0x010101u;
    headerBlock_ = static_cast<uint8_t*>(std::calloc(1, kHeaderBlockSize));
    if (!headerBlock_) {
        setError(kErrOutOfMemory);
        return;
    }
    // The colours follow the header directly, the layout a device-independent bitmap uses, so one
    // block serves both.
    colourTable_ = reinterpret_cast<uint32_t*>(headerBlock_ + sizeof(BITMAPINFOHEADER));
    UpdateColorTable(this);
}

BITMAPINFOHEADER* CImage8::BitmapInfo() const
{
    return reinterpret_cast<BITMAPINFOHEADER*>(headerBlock_);
}

// The active area is saved before the grid changes and set again afterwards. A caller that wants
// the old area gone must reset it first, as CropToActive does.
bool CImage8::Resize(uint32_t width, uint32_t height, uint32_t bytesPerRow, bool keep)
{
    const CiRect active = ActiveArea();
    if (!CSpoolGrid::Resize(1, width, height, bytesPerRow, keep, false))
        return false;
    SetActiveArea(active);
    return true;
}

bool CImage8::Resize()
{
    Fatality_(__FILE__, __LINE__, "CImage8::Resize(): illegal call to overloaded method");
}

bool CImage8::Swap()
{
    Fatality_(__FILE__, __LINE__, "CImage8::Swap(): illegal call to overloaded method");
}

bool CImage8::Swap(CImage8& other)
{
    // Origins and active areas are read from both images before the grids change places, since
    // they could not be told apart reliably afterwards. Each image then receives the other's, so
    // the geometry follows the pixels.
    const C2iVector origin = LogicalOrigin(), otherOrigin = other.LogicalOrigin();
    const CiRect active = ActiveArea(), otherActive = other.ActiveArea();
    if (!CSpoolGrid::Swap(other))
        return false;
    SetLogicalOrigin(otherOrigin);
    other.SetLogicalOrigin(origin);
    SetActiveArea(otherActive);
    other.SetActiveArea(active);
    return true;
}

// --- Storage ----------------------------------------------------------------------------

bool CImage8::StorageP(CSpoolMem* block, EStorageMsg message, void* data)
{
    CImage8* image = static_cast<CImage8*>(block);
    switch (message) {
    case kSmRead:
        return image->SpRead_();
    case kSmWrite:
        return image->SpWrite_();
    // The image has no work of its own at these stages and answers false without setting an error.
    case kSmReadEpilogue:
    case kSmWritePrologue:
    case kSmWriteEpilogue:
        return false;
    case kSmRestorePersistent: {
        const CMemBlock* record = static_cast<const CMemBlock*>(data);
        const bool readable = record && record->IsValid();
        // A missing or invalid record is passed on as null with size 0, so that RestoreHeader_
        // refuses it in the same way as a damaged one and sets the error in one place.
        return image->RestoreHeader_(readable ? reinterpret_cast<const uint8_t*>(record->Get()) : nullptr,
                                     readable ? record->Size() : 0);
    }
    case kSmPreservePersistent: {
        CMemBlock* record = static_cast<CMemBlock*>(data);
        // PreserveHeader_ writes 48 bytes, eight of marks and ten words of four, and does not
        // check the room itself. This test has to come first.
        if (!record || !record->IsValid() || record->Size() < kPersistentUsed) {
            image->setError(kErrBufferSize);
            return false;
        }
        image->PreserveHeader_(reinterpret_cast<uint8_t*>(record->Get()));
        return true;
    }
    case kSmPersistentSize:
        if (!data)
            return false;
        *static_cast<uint32_t*>(data) = kPersistentSize;
        return true;
    default:
        return CSpoolMem::StorageP(block, message, data);
    }
}

bool CImage8::SpRead_()
{
    // The error is cleared first, so the early return below does not leave an old code behind.
    setError(kNoErr);
    CQuarnDataFile* file = SpoolF();
    const uint32_t slot = SpoolFRef().DataR();
    const uint32_t stored = file->EntrySize(slot);
    // An entry of no bytes has nothing to load: the read succeeds and the block keeps its present
    // contents.
    if (stored == 0)
        return true;
    // An entry longer than the block is read only up to Size(), so the surplus cannot run past the
    // end of the block.
    const int32_t error = stored > Size() ? file->ReadEntryPartial(slot, *this, 0, Size()) : file->ReadEntry(slot, *this);
    setError(error);
    return error == kNoErr;
}

bool CImage8::SpWrite_()
{
    setError(kNoErr);
    CQuarnDataFile* file = SpoolF();
    const uint32_t slot = SpoolFRef().DataR();
    // The entry is given its size before the bytes are written, and a failed allocation skips the
    // write, so the first error is the one reported.
    int32_t error = file->AllocateEntry(slot, Size());
    if (!error)
        error = file->WriteEntry(slot, static_cast<const CMemBlock&>(*this));
    setError(error);
    return error == kNoErr;
}

void CImage8::PreserveHeader_(uint8_t* out) const
{
    std::memcpy(out, kImage8Tag, 4);
    std::memcpy(out + 4, kImage8Kind, 4);
    const CiRect& a = ActiveArea();
    // The order of these words is the record's format, and RestoreHeader_ picks them out by index,
    // so both must change together. Signed values go out as their 32-bit pattern and are cast back
    // on reading: an origin of -1 is stored as 0xFFFFFFFF and returns as -1. The rectangle goes
    // top, left, bottom, right, as the CiRect constructor takes it.
    const uint32_t words[10] = {BytesPerUnit(),          UnitsPerRow(),           BytesPerRow(),     TotalRows(),
                                uint32_t(LogicalOrigin().x), uint32_t(LogicalOrigin().y), uint32_t(a.top),
                                uint32_t(a.left),        uint32_t(a.bottom),      uint32_t(a.right)};
    for (uint32_t k = 0; k < 10; ++k)
        PutBig32(out + 8 + 4 * k, words[k]);
}

// The record is checked before any of it reaches the grid, so a refused one leaves the image
// as it was. Beyond the format's own rules, the geometry must fit 32-bit sizes and must not
// ask for more bytes than the data entry holds, so a damaged record cannot size a block the
// file never had.
bool CImage8::RestoreHeader_(const uint8_t* in, uint32_t size)
{
    if (!in || size < kPersistentUsed || std::memcmp(in, kImage8Tag, 4) != 0 ||
        std::memcmp(in + 4, kImage8Kind, 4) != 0) {
        setError(kErrInvalidFormat);
        return false;
    }
    uint32_t w[10];
    for (uint32_t k = 0; k < 10; ++k)
        w[k] = GetBig32(in + 8 + 4 * k);
    const uint32_t unit = w[0], units = w[1], rowBytes = w[2], rows = w[3];
    // Row bytes of 0 stand for rows without padding, so the unit count takes their place. The
    // 64-bit product matters: 65536 bytes by 65536 rows would wrap to 0 in 32 bits and pass the
    // size test.
    const uint64_t bytes = uint64_t(rowBytes ? rowBytes : units) * rows;
    bool fits = unit == 1 && units != 0 && (rowBytes == 0 || rowBytes >= units) && units <= INT32_MAX &&
                rows <= INT32_MAX && bytes < UINT32_MAX;
    // The comparison with the data entry needs a spool file; without one the other rules decide
    // alone.
    if (fits && SpoolF())
        fits = bytes <= SpoolF()->EntrySize(SpoolFRef().DataR());
    if (!fits) {
        setError(kErrInvalidParameter);
        return false;
    }
    // The grid's own Resize is called, not the one of this class, which would put the previous
    // active area back. The origin and area from the record are set only once the new geometry
    // stands.
    if (!CSpoolGrid::Resize(1, units, rows, rowBytes, false, true))
        return false;
    SetLogicalOrigin(C2iVector(int32_t(w[4]), int32_t(w[5])));
    SetActiveArea(CiRect(int32_t(w[6]), int32_t(w[7]), int32_t(w[8]), int32_t(w[9])));
    return true;
}

// --- Drawing ----------------------------------------------------------------------------

CIm8PlatformData::CIm8PlatformData(CImage8* image)
    : holder_(image), info_(image ? image->BitmapInfo() : nullptr), image_(image)
{
    // Without a hold on the image or without a header block, ready_ is not set here, and Blit
    // tests it before drawing.
    if (!holder_.IsHeld() || !info_)
        return;
    *info_ = BITMAPINFOHEADER();
    info_->biSize = 40;
    info_->biWidth = int32_t(image->UnitsPerRow());
    // A negative height marks the rows as stored from the top down, which is how the grid keeps
    // them.
    info_->biHeight = -int32_t(image->TotalRows());
    info_->biPlanes = 1;
    info_->biBitCount = uint16_t(8 * image->BytesPerUnit());
    ready_ = true;
}

CIm8PlatformData::~CIm8PlatformData()
{
    ready_ = false;
}

bool CImage8::Blit(HDC dc, const CiRect& source, const CiRect& destination)
{
    // The view holds the image until this method returns. BlitRect does not use it by name but
    // reads the pixels through Get(), so the view must outlive that call.
    CIm8PlatformData view(this);
    if (!view.IsReady())
        return false;
    // BlitRect returns nothing, so a source that lies wholly outside the image still gives true.
    BlitRect(view, dc, source, destination);
    return true;
}

bool CImage8::BlitAt(HDC dc, const C2iVector& position)
{
    const CiRect& a = ActiveArea();
    // CiRect takes top, left, bottom, right, which is why y comes before x.
    return Blit(dc, a, CiRect(position.y, position.x, position.y + a.Height(), position.x + a.Width()));
}

// The drawing layer takes 32-bit rows: the clipped rectangle goes through the colour table
// into one buffer and is drawn at once, top row first.
void CImage8::BlitRect(CIm8PlatformData&, HDC dc, const CiRect& source, const CiRect& destination)
{
    CiRect s = source;
    s.Intersect(TotalArea());
    if (s.Empty() || !colourTable_)
        return;
    // Whatever clipping takes off the left or top of the source moves the target by the same
    // amount: a source left of -5 is cut to 0, and a destination left of 100 becomes 105. Only the
    // corner of the destination is used; its size has no effect, and the picture is drawn
    // unscaled.
    const int32_t x = destination.left + (s.left - source.left), y = destination.top + (s.top - source.top);
    const int32_t w = s.Width(), h = s.Height();
    std::vector<uint32_t> rows;
    try {
        rows.resize(size_t(w) * size_t(h));
    } catch (const std::bad_alloc&) {
        return;
    }
    const uint8_t* base = reinterpret_cast<const uint8_t*>(Get());
    for (int32_t r = 0; r < h; ++r) {
        // Rows in the grid are BytesPerRow() apart, which may be more than their width, while the
        // buffer's rows are packed at w entries.
        const uint8_t* from = base + size_t(s.top + r) * BytesPerRow() + size_t(s.left);
        uint32_t* to = rows.data() + size_t(r) * size_t(w);
        for (int32_t c = 0; c < w; ++c)
            to[c] = colourTable_[from[c]] & 0x00FFFFFFu;
    }
    BITMAPINFOHEADER header;
    header.biWidth = w;
    // Negative again, because the buffer was filled with the top row first.
    header.biHeight = -h;
    header.biBitCount = 32;
    platform::StretchDIBits(dc, x, y, w, h, 0, 0, w, h, rows.data(), header);
}

HBITMAP NewBitmapFromImage8(CImage8* image)
{
    if (!image || image->ActiveArea().Empty())
        return nullptr;
    // The lambda captures nothing and gets the image back through the untyped pointer passed as
    // the last argument. Source and destination are the same area, so the drawing is one to one.
    return RasterizeIntoBitmap(
        image->ActiveArea().Width(), image->ActiveArea().Height(),
        [](void* picture, HDC dc, const CiRect& area) { return static_cast<CImage8*>(picture)->Blit(dc, area, area); },
        image);
}

// --- Conversions ------------------------------------------------------------------------

bool CImage8::FromDIBBytes(const uint8_t* bytes, uint32_t size)
{
    BITMAPINFOHEADER dib;
    if (!bytes || size < sizeof dib)
        return false;
    // The header is copied out because the bytes need not be aligned for the structure.
    std::memcpy(&dib, bytes, sizeof dib);
    // Only uncompressed bitmaps of 24 or 32 bits are taken, and only with a positive height, which
    // means rows stored from the bottom up. The row arithmetic below depends on that.
    if (dib.biSize < 40 || (dib.biBitCount != 24 && dib.biBitCount != 32) || dib.biCompression != 0 ||
        dib.biWidth <= 0 || dib.biHeight <= 0)
        return false;
    const uint64_t pixelsAt = uint64_t(dib.biSize) + 4ull * dib.biClrUsed;
    // Rows in a bitmap are padded to four bytes: three pixels of 24 bits give (72 + 31) / 32 * 4 =
    // 12 bytes, of which 9 carry pixels.
    const uint64_t rowBytes = (uint64_t(dib.biBitCount) * uint64_t(dib.biWidth) + 31) / 32 * 4;
    // The offset is tested first, so that size - pixelsAt cannot wrap below zero. After this test
    // every row the loop reads lies inside the given bytes.
    if (pixelsAt > size || rowBytes * uint64_t(dib.biHeight) > size - pixelsAt)
        return false;

    const CiRect& a = ActiveArea();
    // The part common to bitmap and active area is copied, both starting at their top left corner.
    // Units outside it keep their values, and the image is not resized.
    const int32_t w = std::min(a.Width(), dib.biWidth), h = std::min(a.Height(), dib.biHeight);
    if (w <= 0 || h <= 0)
        return true;
    const CiRect target(a.top, a.left, a.top + h, a.left + w);
    CIm8Navigator nav(this, &target, true, true);
    if (!nav.IsValid())
        return false;
    const uint32_t step = dib.biBitCount / 8;
    const uint8_t* pixels = bytes + pixelsAt;
    for (int32_t r = 0; r < h; ++r) {
        // Stored rows run upward, so the top row is the last one: with a height of 10, r = 0 reads
        // stored row 9.
        const uint8_t* from = pixels + size_t(dib.biHeight - 1 - r) * rowBytes;
        uint8_t* to = reinterpret_cast<uint8_t*>(nav.AtAbs(0, r));
        // One byte is taken from each pixel, the first, which is blue in these formats. Grey
        // pixels have three equal channels and come through unchanged; for others green and red
        // are ignored.
        for (int32_t c = 0; c < w; ++c)
            to[c] = from[size_t(c) * step];
    }
    return true;
}

// A header handed over alone does not say how large its block is: it is taken at its word,
// except for a colour table longer than 256 entries, which no bitmap has.
bool CImage8::FromDIB(const BITMAPINFOHEADER* dib)
{
    if (!dib || dib->biSize < 40 || dib->biClrUsed > 256 || dib->biWidth <= 0 || dib->biHeight <= 0)
        return false;
    // The size is rebuilt from the header's own fields because FromDIBBytes needs one. Bit count
    // and compression are left for that method to judge.
    const uint64_t rowBytes = (uint64_t(dib->biBitCount) * uint64_t(dib->biWidth) + 31) / 32 * 4;
    const uint64_t total = uint64_t(dib->biSize) + 4ull * dib->biClrUsed + rowBytes * uint64_t(dib->biHeight);
    if (total > UINT32_MAX)
        return false;
    return FromDIBBytes(reinterpret_cast<const uint8_t*>(dib), uint32_t(total));
}

namespace {

// Reads a bitmap file's bytes behind its 14-byte file header: 2 for a short file or a wrong
// signature, 9 when they cannot be held, else the file's own code.
int32_t Image8ReadBmp(const CFileSp& spec, std::unique_ptr<uint8_t[]>& bytes, uint32_t& count, uint32_t limit)
{
    CFile file(spec);
    if (int32_t error = file.Open(CFile::kPermRead))
        return error;
    uint32_t size = 0;
    int32_t error = file.GetSize(size);
    uint8_t head[14];
    uint32_t n = sizeof head;
    // 54 bytes are the least that can hold the 14-byte file header and a 40-byte bitmap header.
    // The test also keeps size - 14 below from wrapping.
    if (!error && size <= 53)
        error = kErrInvalidFormat;
    if (!error)
        error = file.Read(n, reinterpret_cast<char*>(head));
    if (!error && (head[0] != 'B' || head[1] != 'M'))
        error = kErrInvalidFormat;
    if (!error) {
        // The limit lets BmpFileDimensions stop after 40 bytes, while FromBmpFile passes the
        // largest value and gets the rest of the file.
        count = std::min(size - 14, limit);
        bytes.reset(new (std::nothrow) uint8_t[count]);
        if (!bytes)
            error = kErrOutOfMemory;
    }
    if (!error)
        error = file.Read(count, reinterpret_cast<char*>(bytes.get()));
    // Every path after a successful Open comes through here, which is why the steps above pass the
    // error along instead of returning.
    file.Close();
    return error;
}

} // namespace

bool CImage8::FromBmpFile(const CFileSp& file)
{
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t count = 0;
    int32_t error = Image8ReadBmp(file, bytes, count, UINT32_MAX);
    // Codes from reading the file are kept as they are; bytes that FromDIBBytes refuses become the
    // generic error, as it reports no code of its own.
    if (!error && !FromDIBBytes(bytes.get(), count))
        error = kErrGeneric;
    setError(error);
    return error == kNoErr;
}

// Reads just the header, not the pixels. The values are returned as stored, so they can be zero or
// negative; Image8Create turns those away. Either pointer may be null.
bool BmpFileDimensions(const CFileSp& file, int32_t* width, int32_t* height)
{
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t count = 0;
    if (Image8ReadBmp(file, bytes, count, 40) != kNoErr || count < 40)
        return false;
    BITMAPINFOHEADER dib;
    std::memcpy(&dib, bytes.get(), sizeof dib);
    if (width)
        *width = dib.biWidth;
    if (height)
        *height = dib.biHeight;
    return true;
}

bool CImage8::FromDIBResource(int32_t id)
{
    // A null result from the lookup needs no test here, since FromDIB refuses it.
    return FromDIB(CWindowsEnv::GetDIBResource(id));
}

bool DIBResourceDimensions(int32_t id, int32_t* width, int32_t* height)
{
    const BITMAPINFOHEADER* dib = CWindowsEnv::GetDIBResource(id);
    if (!dib)
        return false;
    if (width)
        *width = dib->biWidth;
    if (height)
        *height = dib->biHeight;
    return true;
}

namespace {

// Shared by the three makers below, which differ only in how they fill the image. The given size
// is written into the caller's creation and stays there afterwards. On success the caller owns the
// image; on failure the result is null and the partly made image is destroyed.
template <class Fill>
CImage8* Image8Create(CIm8Creation& creation, const CIm8Parms& parms, int32_t width, int32_t height, Fill fill)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    creation.SetUnitsPerRow(uint32_t(width));
    creation.SetTotalRows(uint32_t(height));
    std::unique_ptr<CImage8> image(new (std::nothrow) CImage8(creation, parms));
    // The order matters: fill runs only once the image exists, is valid and has its display table.
    if (!image || !image->IsValid() || !image->DisplayTable() || !fill(*image))
        return nullptr;
    return image.release();
}

} // namespace

CImage8* NewImage8FromDIB(CIm8Creation& creation, const CIm8Parms& parms, const BITMAPINFOHEADER* dib)
{
    if (!dib)
        return nullptr;
    return Image8Create(creation, parms, dib->biWidth, dib->biHeight,
                        [dib](CImage8& image) { return image.FromDIB(dib); });
}

CImage8* NewImage8FromBmpFile(CIm8Creation& creation, const CIm8Parms& parms, const CFileSp& file)
{
    int32_t w = 0, h = 0;
    // The file is read twice, first for the size the image must be created with, then in full to
    // fill it.
    if (!BmpFileDimensions(file, &w, &h))
        return nullptr;
    return Image8Create(creation, parms, w, h, [&file](CImage8& image) { return image.FromBmpFile(file); });
}

CImage8* NewImage8FromDIBResource(CIm8Creation& creation, const CIm8Parms& parms, int32_t id)
{
    int32_t w = 0, h = 0;
    if (!DIBResourceDimensions(id, &w, &h))
        return nullptr;
    return Image8Create(creation, parms, w, h, [id](CImage8& image) { return image.FromDIBResource(id); });
}

bool Image8ToImage(CImage* destination, CImage8* source)
{
    if (!destination || !source)
        return false;
    CiRect to, from;
    if (!CSpoolGrid::SetupAreas(to, destination, from, source))
        return true;
    CImNavigator out(destination, &to, true, true);
    CIm8Navigator in(source, &from);
    if (!out.IsValid() || !in.IsValid())
        return false;
    for (int32_t y = 0; y < out.TotalY(); ++y) {
        // Colours come straight from the palette, whole and without the masking of the display
        // table, so a palette change shows here even before UpdateColorTable has run.
        CImVector* o = out.AtAbs(0, y);
        const CImVector8* i = in.AtAbs(0, y);
        for (int32_t x = 0; x < out.TotalX(); ++x)
            o[x].Set(source->palette[i[x].Get()]);
    }
    return true;
}

// --- Pixel operations -------------------------------------------------------------------

bool CImage8::Fill(uint8_t value)
{
    if (ActiveArea().Empty())
        return true;
    // Zeroing the whole block needs no rows, but it is right only when the active area covers the
    // entire image; otherwise units outside the area would be cleared too.
    if (value == 0 && ActiveArea() == TotalArea())
        return CSpoolMem::Zero();
    return Image8EachRow(this, ActiveArea(), [value](uint8_t* row, int32_t w) { std::memset(row, value, size_t(w)); });
}

bool CImage8::Invert()
{
    return Image8EachRow(this, ActiveArea(), [](uint8_t* row, int32_t w) {
        for (int32_t x = 0; x < w; ++x)
            row[x] = uint8_t(255 - row[x]);
    });
}

bool CImage8::CopyInverted(CImage8* source)
{
    return Image8EachPair(this, source, [](uint8_t* to, const uint8_t* from, int32_t w) {
        for (int32_t x = 0; x < w; ++x)
            to[x] = uint8_t(255 - from[x]);
    });
}

// The amount counts in 256ths: 0 or less leaves the image alone and 256 or more is a plain fill.
// That keeps what reaches Image8Mix between 1 and 255.
bool CImage8::BlendToward(int32_t amount, const uint8_t* value)
{
    if (!value)
        return false;
    if (amount <= 0)
        return true;
    if (amount >= 256)
        return Fill(*value);
    const int32_t v = *value;
    return Image8EachRow(this, ActiveArea(), [v, amount](uint8_t* row, int32_t w) {
        for (int32_t x = 0; x < w; ++x)
            row[x] = Image8Mix(row[x], v, amount);
    });
}

bool CImage8::CopyFrom(CImage8* source)
{
    // Scaling and the copying of the palette belong to the overload that takes a reference, not to
    // this one.
    return CopyVs(source);
}

bool CImage8::BlendTwo(CImage8* first, CImage8* second, int32_t amount)
{
    if (!first || !second)
        return false;
    // At the ends of the range one source alone decides the result, so it is copied directly.
    // Between them the work is confined to the area common to all three images.
    if (amount <= 0)
        return CopyFrom(first);
    if (amount >= 256)
        return CopyFrom(second);
    CiRect mine, a, b;
    if (!SetupAreas(mine, this, a, first, b, second))
        return true;
    CIm8Navigator fa(first, &a), fb(second, &b);
    CIm8Navigator to(this, &mine, true, true);
    if (!fa.IsValid() || !fb.IsValid() || !to.IsValid())
        return false;
    for (int32_t y = 0; y < to.TotalY(); ++y) {
        uint8_t* o = reinterpret_cast<uint8_t*>(to.AtAbs(0, y));
        const uint8_t* pa = reinterpret_cast<const uint8_t*>(fa.AtAbs(0, y));
        const uint8_t* pb = reinterpret_cast<const uint8_t*>(fb.AtAbs(0, y));
        for (int32_t x = 0; x < to.TotalX(); ++x)
            o[x] = Image8Mix(pa[x], pb[x], amount);
    }
    return true;
}

bool CImage8::BlendFrom(CImage8* source, int32_t amount)
{
    if (!source)
        return false;
    if (amount <= 0)
        return true;
    if (amount >= 256)
        return CopyFrom(source);
    return Image8EachPair(this, source, [amount](uint8_t* to, const uint8_t* from, int32_t w) {
        for (int32_t x = 0; x < w; ++x)
            to[x] = Image8Mix(to[x], from[x], amount);
    });
}

// Moves the active pixels to the front of the block and then shrinks the grid around them. An
// empty active area leaves an image of no rows and no units.
bool CImage8::CropToActive()
{
    const CiRect a = ActiveArea();
    if (a == TotalArea())
        return true;
    if (a.Empty()) {
        ResetActiveArea();
        return Resize(0, 0, 0, false);
    }
    const int32_t w = a.Width(), h = a.Height();
    const bool fullRows = w == int32_t(UnitsPerRow());
    {
        // This navigator has a block of its own so that it is gone before Resize changes the
        // storage it points into.
        const CiRect whole = TotalArea();
        CIm8Navigator nav(this, &whole, true, true);
        if (!nav.IsValid())
            return false;
        uint8_t* base = reinterpret_cast<uint8_t*>(nav.AtAbs(0, 0));
        if (fullRows) {
            // With full-width rows the stride stays as it is, and one move carries all rows
            // including their padding.
            std::memmove(base, base + size_t(a.top) * BytesPerRow(), size_t(h) * BytesPerRow());
        } else {
            // Rows are packed to w bytes in rising order, and no target lies behind its source, so
            // unread rows are not overwritten. With 100 bytes per row, top 5, left 10 and w 30,
            // row 0 moves from 510 to 0 and row 1 from 610 to 30. memmove is needed because the
            // two ranges can overlap.
            for (int32_t r = 0; r < h; ++r)
                std::memmove(base + size_t(r) * size_t(w), base + size_t(a.top + r) * BytesPerRow() + size_t(a.left),
                             size_t(w));
        }
    }
    const C2iVector o = LogicalOrigin();
    // Resize would otherwise restore the old active area, whose coordinates no longer fit the
    // moved pixels.
    ResetActiveArea();
    if (fullRows) {
        SetLogicalOrigin(C2iVector(o.x, o.y + a.top));
        return Resize(UnitsPerRow(), uint32_t(h), BytesPerRow(), true);
    }
    // The origin moves by the corner that was cut off, so the remaining pixels keep their logical
    // position. The 0 for row bytes matches the packing done above.
    SetLogicalOrigin(C2iVector(o.x + a.left, o.y + a.top));
    return Resize(uint32_t(w), uint32_t(h), 0, true);
}

bool CImage8::Shift(const C2iVector& offset, const uint8_t* fill)
{
    const int32_t dx = offset.x, dy = offset.y;
    const CiRect a = ActiveArea();
    if ((dx == 0 && dy == 0) || a.Empty())
        return true;
    const int32_t w = a.Width(), h = a.Height();
    // The absolute values are taken in 64 bits because the lowest 32-bit number has no positive
    // counterpart. A move by the full width or height leaves nothing to keep, and past this point
    // the plain 32-bit calls are within range.
    if (std::abs(int64_t(dx)) >= w || std::abs(int64_t(dy)) >= h)
        return fill ? Fill(*fill) : true;
    CIm8Navigator nav(this, &a, true, true);
    if (!nav.IsValid())
        return false;
    auto row = [&nav](int32_t y) { return reinterpret_cast<uint8_t*>(nav.AtAbs(0, y)); };
    // With w = 10 and dx = 3, seven units go from column 0 to column 3; with dx = -3 they go from
    // column 3 to column 0.
    const int32_t kept = w - std::abs(dx);
    const int32_t fromCol = dx >= 0 ? 0 : -dx, toCol = dx >= 0 ? dx : 0;
    // Downward moves copy from the bottom up so that no row is overwritten before it is read.
    if (dy > 0) {
        for (int32_t y = h - 1 - dy; y >= 0; --y)
            std::memmove(row(y + dy) + toCol, row(y) + fromCol, size_t(kept));
    } else {
        // Upward moves run from the top down for the same reason. A purely sideways move also
        // comes here, and memmove copes with the overlap inside a row.
        for (int32_t y = -dy; y < h; ++y)
            std::memmove(row(y + dy) + toCol, row(y) + fromCol, size_t(kept));
    }
    // Without a fill value the uncovered strips keep their old units.
    if (!fill)
        return true;
    // These are the uncovered rows: dy = 2 gives 0 and 1, while dy = -2 with h = 10 gives 8 and 9.
    // For dy = 0 both bounds equal h and the loop does not run.
    const int32_t firstRow = dy > 0 ? 0 : h + dy, lastRow = dy > 0 ? dy : h;
    for (int32_t y = firstRow; y < lastRow; ++y)
        std::memset(row(y), *fill, size_t(w));
    // The uncovered columns are at the left for a move to the right, else at the right edge: w =
    // 10 and dx = -3 start at column 7. Rows filled above are partly written again with the same
    // value.
    const int32_t firstCol = dx > 0 ? 0 : w + dx;
    for (int32_t y = 0; y < h && dx != 0; ++y)
        std::memset(row(y) + firstCol, *fill, size_t(std::abs(dx)));
    return true;
}

bool ResampleImage8(CImage8* source, CImage8* destination)
{
    if (!source || !destination)
        return false;
    const CiRect sa = source->TotalArea(), da = destination->TotalArea();
    const int32_t sw = sa.Width(), sh = sa.Height(), dw = da.Width(), dh = da.Height();
    // The steps below divide by dw - 1 and dh - 1, so a destination needs at least two units each
    // way.
    if (dw < 2 || dh < 2 || sw < 1 || sh < 1)
        return false;
    CIm8Navigator in(source, &sa);
    CIm8Navigator out(destination, &da, true, true);
    if (!in.IsValid() || !out.IsValid())
        return false;
    // 16.16 steps that stay short of the last source unit, so its right and lower neighbours
    // exist; a source one unit wide or high keeps to that unit.
    const int64_t stepX = sw > 1 ? ((int64_t(sw - 1) << 16) - 1) / (dw - 1) : 0;
    const int64_t stepY = sh > 1 ? ((int64_t(sh - 1) << 16) - 1) / (dh - 1) : 0;
    for (int32_t y = 0; y < dh; ++y) {
        // The high part of the 16.16 position picks the row and the next eight bits weigh it
        // against the one below. For 5 source rows and 9 target rows the step is 262143 / 8 =
        // 32767, so y = 8 lands on row 3 with weight 255.
        const int64_t fy = y * stepY;
        const int32_t r0 = int32_t(fy >> 16), r1 = std::min(r0 + 1, sh - 1);
        const int32_t vy = int32_t((fy >> 8) & 0xFF);
        const uint8_t* upper = reinterpret_cast<const uint8_t*>(in.AtAbs(0, r0));
        const uint8_t* lower = reinterpret_cast<const uint8_t*>(in.AtAbs(0, r1));
        uint8_t* o = reinterpret_cast<uint8_t*>(out.AtAbs(0, y));
        for (int32_t x = 0; x < dw; ++x) {
            const int64_t fx = x * stepX;
            const int32_t c0 = int32_t(fx >> 16), c1 = std::min(c0 + 1, sw - 1);
            const int32_t vx = int32_t((fx >> 8) & 0xFF);
            const uint8_t top = Image8Mix(upper[c0], upper[c1], vx);
            const uint8_t bottom = Image8Mix(lower[c0], lower[c1], vx);
            // Image8Mix stops one short when it rises from 0 to 255 at weight 255, so at that
            // weight the lower row is taken outright.
            o[x] = vy == 255 ? bottom : Image8Mix(top, bottom, vy);
        }
    }
    return true;
}

bool ReduceImage8(CImage8* source, CImage8* destination)
{
    if (!source || !destination)
        return false;
    const CiRect sa = source->TotalArea(), da = destination->TotalArea();
    const int32_t sw = sa.Width(), sh = sa.Height(), dw = da.Width(), dh = da.Height();
    if (dw < 2 || dh < 2)
        return false;
    const int32_t fx = sw / dw, fy = sh / dh;
    // Boxes less than two units wide or high would hardly average anything, so such ratios go to
    // interpolation, which also copes with enlarging.
    if (std::min(fx, fy) < 2)
        return ResampleImage8(source, destination);
    CIm8Navigator in(source, &sa);
    CIm8Navigator out(destination, &da, true, true);
    if (!in.IsValid() || !out.IsValid())
        return false;
    const uint64_t scale = 65535u / uint32_t(fx * fy) + 1;
    // The boxes are spread over the source so that none passes its edge. For sw = 10 and dw = 4,
    // fx is 2 and the step 174762, which puts the left edges at 0, 2, 5 and 7; the last box ends
    // at 9.
    const int64_t stepX = (int64_t(sw - fx) << 16) / (dw - 1), stepY = (int64_t(sh - fy) << 16) / (dh - 1);
    for (int32_t y = 0; y < dh; ++y) {
        const int32_t top = int32_t((y * stepY) >> 16);
        uint8_t* o = reinterpret_cast<uint8_t*>(out.AtAbs(0, y));
        for (int32_t x = 0; x < dw; ++x) {
            const int32_t left = int32_t((x * stepX) >> 16);
            uint64_t sum = 0;
            for (int32_t r = 0; r < fy; ++r) {
                const uint8_t* p = reinterpret_cast<const uint8_t*>(in.AtAbs(left, top + r));
                for (int32_t c = 0; c < fx; ++c)
                    sum += p[c];
            }
            o[x] = uint8_t((sum * scale) >> 16);
        }
    }
    return true;
}

// --- The terrain editor's forms ---------------------------------------------------------

bool CImage8::CopyFrom(CImage8& source)
{
    CIm8Navigator from(&source);
    CIm8Navigator to(this, nullptr, true, true);
    if (!from.IsValid() || !to.IsValid())
        return false;
    // The target keeps its size and the source is stretched or shrunk to fit by picking the
    // nearest lower unit: 4 columns onto 8 give 0, 0, 1, 1, 2, 2, 3, 3.
    const int32_t sw = from.TotalX(), sh = from.TotalY(), dw = to.TotalX(), dh = to.TotalY();
    for (int32_t y = 0; y < dh; ++y) {
        const int32_t sy = Image8NearestIndex(y, sh, dh);
        for (int32_t x = 0; x < dw; ++x)
            *to.AtAbs(x, y) = *from.AtAbs(Image8NearestIndex(x, sw, dw), sy);
    }
    // The palette comes along because the units are indices into it. The display table is not
    // touched, so UpdateColorTable has to follow before Draw or Blit shows the new colours.
    for (uint32_t i = 0; i < kColours; ++i)
        palette[i] = source.palette[i];
    return true;
}

bool CImage8::Draw(CImage* destination, const CiRect& rect)
{
    // An empty rectangle is refused here, whereas one that merely misses the destination counts as
    // drawn below.
    if (!destination || !colourTable_ || rect.Empty())
        return false;
    const CiRect area = CiRect::Intersection(rect, destination->TotalArea());
    if (area.Empty())
        return true;
    CIm8Navigator from(this);
    CiRect whole = destination->TotalArea();
    CImNavigator to(destination, &whole, true, true);
    if (!from.IsValid() || !to.IsValid())
        return false;
    const int32_t sw = from.TotalX(), sh = from.TotalY();
    for (int32_t y = area.top; y < area.bottom; ++y) {
        // Positions are measured from the unclipped rectangle, so clipping does not change the
        // scale. With rect.left = -10, a width of 20 and 40 source columns, x = 0 reads column 10
        // * 40 / 20 = 20.
        const int32_t sy = Image8NearestIndex(y - rect.top, sh, rect.Height());
        for (int32_t x = area.left; x < area.right; ++x) {
            const uint8_t index = from.AtAbs(Image8NearestIndex(x - rect.left, sw, rect.Width()), sy)->Get();
            // The top byte is set to 255 whatever the table holds, so each unit is written fully
            // opaque.
            to.AtAbs(x, y)->Set(0xFF000000u | (colourTable_[index] & 0x00FFFFFFu));
        }
    }
    return true;
}

// Copies the palette to the table that Draw and BlitRect use, clearing the top byte of each entry.
// The constructors call it once; later palette changes need another call. A null image or one
// without a display table gives false.
bool UpdateColorTable(CImage8* image)
{
    uint32_t* display = image ? image->DisplayTable() : nullptr;
    if (!display)
        return false;
    for (uint32_t i = 0; i < CImage8::kColours; ++i)
        display[i] = image->palette[i] & 0x00FFFFFFu;
    return true;
}
