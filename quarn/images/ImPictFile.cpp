/*
 * Decodes version 2 PICT data into 32-bit images and offers the result to the platform as a
 * picture file reader. CImPictFile carries the state between the steps: LoadPictFile fills its
 * bytes without the 512-byte file header, ReadPictSize walks the opcodes and records the kind and
 * position of the first pixel map, and DecodePict rereads that map, unpacks the rows and writes
 * the pixels. DecodePict runs the opcode walk itself when no kind is recorded, but the data must
 * be loaded before it. DescribePictureFile stops at the size, while DrawPictureFile decodes and
 * scales as well; both load the file afresh.
 */
#include "quarn/images/ImPictFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "fulcrum/core/File.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "platform/ImagingComponents.h"

namespace qimages {

namespace {

// The image readers' own codes.
constexpr int32_t kPictNoMemory = 3;
constexpr int32_t kPictNotLoaded = 4;
constexpr int32_t kPictNoVersionOpcode = 5;
constexpr int32_t kPictWrongVersion = 6;

constexpr uint16_t kPictVersionOpcode = 0x0011;
constexpr uint16_t kPictVersion2 = 0x02FF;
constexpr uint16_t kPictHeaderOpcode = 0x0C00;
// The header opcode sits at 14 and its 24 bytes of data at 16, so the first opcode to walk is at
// 16 + 24 = 40.
constexpr uint32_t kPictOpcodesAt = 40;
constexpr uint16_t kPictClipRegion = 0x0001;
constexpr uint16_t kPictPackBitsRect = 0x0098;
constexpr uint16_t kPictDirectBitsRect = 0x009A;
constexpr uint16_t kPictLongComment = 0x00A1;
constexpr uint16_t kPictEnd = 0x00FF;
constexpr uint32_t kPictFileHeader = 512;
// The pixel map's fields up to its reserved word; the rectangles and transfer mode behind the
// colour table.
constexpr uint32_t kPixMapSize = 46;
// Two rectangles of four words and the mode word: 8 + 8 + 2.
constexpr uint32_t kPictRectsAndMode = 18;
// Four words: an index, then red, green and blue.
constexpr uint32_t kColourEntrySize = 8;
constexpr uint32_t kShortCountRowBytes = 250;
constexpr uint32_t kLeastRowBuffer = 250;

// Reads of the big-endian data, none past its end.
class CPictReader {
public:
    CPictReader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    // Tests the position first, so size_ - at cannot wrap. With 11 bytes, two bytes at 10 fail
    // because 2 > 11 - 10.
    bool Has(uint32_t at, uint32_t bytes) const { return at <= size_ && bytes <= size_ - at; }
    // The accessors below do no checking of their own: a caller must have covered the bytes with
    // Has.
    uint16_t U16(uint32_t at) const { return uint16_t(data_[at] << 8 | data_[at + 1]); }
    int16_t S16(uint32_t at) const { return int16_t(U16(at)); }
    uint32_t U32(uint32_t at) const { return uint32_t(U16(at)) << 16 | U16(at + 2); }
    const uint8_t* At(uint32_t at) const { return data_ + at; }
    uint32_t Size() const { return size_; }

private:
    const uint8_t* data_;
    uint32_t size_;
};

// Positions here are offsets into the reader's data, not pointers. The fields without a default
// hold nothing usable until ReadPixMap has returned true.
struct SPixMap {
    uint32_t rowBytes;
    int32_t top, left, bottom, right;
    uint16_t packType, pixelType, pixelSize, componentCount, componentSize;
    uint32_t colours = 0;      // entries of a kind-1 colour table
    uint32_t coloursAt = 0;    // its first entry
    uint32_t rowsAt = 0;       // the first row's packed bytes
};

// The pixel map at pict.pixMapAt_ of the kind; false when it lies beyond the data.
bool ReadPixMap(const CPictReader& r, uint32_t at, int32_t kind, SPixMap& out)
{
    if (!r.Has(at, kPixMapSize))
        return false;
    // The top bit is a flag, not part of the row size: 0x8190 gives 0x0190, 400 bytes.
    out.rowBytes = r.U16(at) & 0x7FFF;
    out.top = r.S16(at + 2);
    out.left = r.S16(at + 4);
    out.bottom = r.S16(at + 6);
    out.right = r.S16(at + 8);
    out.packType = r.U16(at + 12);
    out.pixelType = r.U16(at + 26);
    out.pixelSize = r.U16(at + 28);
    out.componentCount = r.U16(at + 30);
    out.componentSize = r.U16(at + 32);
    uint32_t next = at + kPixMapSize;
    if (kind == 1) {
        // Seed, flags and the entry count less one.
        if (!r.Has(next, 8))
            return false;
        // A stored 255 means 256 entries, and a stored -1 (0xFFFF) an empty table. With at most
        // 32768 entries of 8 bytes, the products below cannot overflow.
        const int32_t last = r.S16(next + 6);
        out.colours = last < 0 ? 0 : uint32_t(last) + 1;
        out.coloursAt = next + 8;
        if (!r.Has(out.coloursAt, out.colours * kColourEntrySize))
            return false;
        next = out.coloursAt + out.colours * kColourEntrySize;
    }
    if (!r.Has(next, kPictRectsAndMode))
        return false;
    // The check above keeps rowsAt at or below the data's size, which DecodePict relies on when it
    // subtracts the two.
    out.rowsAt = next + kPictRectsAndMode;
    return true;
}

// Unpacks one PackBits row at `at` into buffer; the bytes the row takes in the data, or 0 when
// its packed bytes lie beyond the data.
uint32_t UnpackPictRow(const CPictReader& r, uint32_t at, uint32_t rowBytes, std::vector<uint8_t>& buffer)
{
    const uint32_t countBytes = rowBytes < kShortCountRowBytes ? 1 : 2;
    if (!r.Has(at, countBytes))
        return 0;
    const uint32_t count = countBytes == 1 ? *r.At(at) : r.U16(at);
    // A row longer than the buffer is left as it is: the buffer's present content builds it.
    if (count > buffer.size())
        return countBytes;
    const uint32_t from = at + countBytes;
    if (!r.Has(from, count))
        return 0;
    const uint8_t* in = r.At(from);
    const size_t room = buffer.size();
    size_t out = 0;
    // A flag of 0 or more copies flag + 1 bytes as they are; a negative one repeats the next byte
    // 1 - flag times. The packed bytes FE AA 02 01 02 03 give AA AA AA 01 02 03: flag -2 makes
    // three copies, flag 2 takes three literals.
    for (uint32_t used = 0; used < count;) {
        const int8_t flag = int8_t(in[used++]);
        if (flag >= 0) {
            // A literal run is cut to the row's remaining packed bytes, so it cannot read into the
            // next row.
            const uint32_t n = std::min<uint32_t>(uint32_t(flag) + 1, count - used);
            // Output past the buffer's end is dropped, while the packed bytes still count as used.
            const size_t copied = std::min<size_t>(n, room - std::min(out, room));
            std::memcpy(buffer.data() + std::min(out, room), in + used, copied);
            out += copied;
            used += n;
        } else {
            // A repeat flag as the last packed byte has no value to repeat.
            if (used >= count)
                break;
            const uint8_t value = in[used++];
            const size_t n = size_t(1 - int32_t(flag));
            const size_t written = std::min(n, room - std::min(out, room));
            std::memset(buffer.data() + std::min(out, room), value, written);
            out += written;
        }
    }
    // Counts the packed bytes, not the unpacked ones, so the next row is found even if this one
    // filled too little or too much. It is at least 1, which leaves 0 free to mean failure.
    return countBytes + count;
}

} // namespace

// The bytes are borrowed, not copied: they must outlive the object's use of them. Null data leaves
// it unloaded with size 0.
CImPictFile::CImPictFile(const uint8_t* data, uint32_t size) : data_(data), size_(data ? size : 0)
{
    loaded_ = valid_ = data != nullptr;
}

// Only keeps the file spec; nothing is read until LoadPictFile.
CImPictFile::CImPictFile(const CFileSp& file) : file_(file) {}

CImPictFile::~CImPictFile() = default;

// Makes a caller's image the target of DecodePict, without taking ownership. An image the object
// made itself is deleted first, unless it is the very one passed in.
void CImPictFile::SetImage(CImage* image)
{
    if (ownImage_.get() != image)
        ownImage_.reset();
    image_ = image;
}

// Passes ownership to the caller, while image_ goes on pointing at the image. Null when the object
// owns none, as when the target came through SetImage.
CImage* CImPictFile::ReleaseImage()
{
    return ownImage_.release();
}

int32_t ReadPictSize(CImPictFile& pict, C2iVector& size)
{
    if (!pict.loaded_ || !pict.data_)
        return kPictNotLoaded;
    const CPictReader r(pict.data_, pict.size_);
    if (!r.Has(10, 2) || r.U16(10) != kPictVersionOpcode)
        return kPictNoVersionOpcode;
    if (!r.Has(12, 4) || r.U16(12) != kPictVersion2 || r.U16(14) != kPictHeaderOpcode || !r.Has(0, kPictOpcodesAt))
        return kPictWrongVersion;
    // Cleared before the walk, so a walk that finds no pixel map leaves 0 and DecodePict will
    // search again.
    pict.kind_ = 0;
    // Each pass moves at least two bytes forward, whatever sizes the data claims.
    for (uint32_t at = kPictOpcodesAt; r.Has(at, 2);) {
        const uint16_t opcode = r.U16(at);
        const uint32_t data = at + 2;
        if (opcode == kPictEnd)
            break;
        if (opcode == kPictPackBitsRect || opcode == kPictDirectBitsRect) {
            const int32_t kind = opcode == kPictPackBitsRect ? 1 : 2;
            // The direct kind has a four-byte field ahead of its pixel map; from there on both
            // kinds share one layout.
            const uint32_t fields = kind == 2 ? data + 4 : data;
            SPixMap map;
            if (!ReadPixMap(r, fields, kind, map))
                return kErrInvalidFormat;
            pict.kind_ = kind;
            pict.pixMapAt_ = fields;
            // The size comes from the pixel map's bounds, not from the picture's frame. It may be
            // zero or negative here; the callers check it.
            size = C2iVector(map.right - map.left, map.bottom - map.top);
            return kNoErr;
        }
        if (opcode == kPictClipRegion) {
            // The region's size counts from the start of its data; a size of less than the size
            // word itself still moves on.
            if (!r.Has(data, 2))
                break;
            at = data + std::max<uint32_t>(r.U16(data), 2);
        } else if (opcode == kPictLongComment) {
            if (!r.Has(data, 4))
                break;
            // Two words precede the comment's text, its kind and its length; the length is the
            // second.
            at = data + 4 + r.U16(data + 2);
        } else {
            at = data;
        }
    }
    return kErrInvalidFormat;
}

int32_t DecodePict(CImPictFile& pict)
{
    if (!pict.kind_) {
        C2iVector size;
        if (int32_t err = ReadPictSize(pict, size))
            return err;
    }
    const CPictReader r(pict.data_, pict.size_);
    // Only the map's position is kept between calls, so its fields are read again.
    SPixMap map;
    if (!ReadPixMap(r, pict.pixMapAt_, pict.kind_, map))
        return kErrInvalidFormat;
    // ReadPictSize does not look at these fields, so it can report a size for a picture that is
    // refused here.
    if ((map.packType != 0 && map.packType != 4) || map.pixelType != 16 || map.pixelSize != 32 ||
        (map.componentCount != 3 && map.componentCount != 4) || map.componentSize != 8)
        return kErrInvalidFormat;
    const int32_t width = map.right - map.left;
    const int32_t height = map.bottom - map.top;
    // Every row takes at least its count byte: a picture taller than its data is damaged.
    if (width <= 0 || height <= 0 || uint32_t(height) > r.Size() - map.rowsAt)
        return kErrInvalidFormat;

    CImage* image = pict.image_;
    if (image) {
        // A supplied image is not resized: it must already have the picture's exact size.
        if (image->UnitsPerRow() != uint32_t(width) || image->TotalRows() != uint32_t(height))
            return kErrInvalidParameter;
    } else {
        CSpoolSys* spool = HostScratchSpool();
        CImParms parms;
        std::unique_ptr<CImage> made(new (std::nothrow) CImage(CImCreation(spool, uint32_t(width), uint32_t(height)), parms));
        if (!made || !made->IsValid())
            return kPictNoMemory;
        image = made.get();
        // Attached before any row is unpacked, so after a damaged row the object still holds the
        // partly filled image; decoded_ is set only past the last row.
        pict.ownImage_ = std::move(made);
        pict.image_ = image;
    }
    const CiRect all = image->TotalArea();
    CImNavigator navigator(image, &all, true, true);
    if (!navigator.IsValid())
        return kPictNoMemory;
    std::vector<uint8_t> row;
    try {
        // The pixel loop reads at most four bytes a pixel, so every index stays inside the buffer
        // however little a row unpacks to. The buffer is not cleared between rows: bytes a short
        // row does not reach keep their earlier values. A width of 100 gives 800 bytes, a width of
        // 20 the least size, 250.
        row.assign(std::max<size_t>(size_t(width) * 8, kLeastRowBuffer), 0);
    } catch (const std::bad_alloc&) {
        return kPictNoMemory;
    }

    const size_t w = size_t(width);
    uint32_t at = map.rowsAt;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t taken = UnpackPictRow(r, at, map.rowBytes, row);
        if (!taken)
            return kErrInvalidFormat;
        at += taken;
        auto* out = reinterpret_cast<uint32_t*>(navigator.B_() + size_t(y) * navigator.BytesPerRow());
        for (size_t x = 0; x < w; ++x) {
            uint32_t pixel;
            if (pict.kind_ == 1) {
                // An index past the table stands for black.
                const uint32_t index = row[x];
                if (index < map.colours) {
                    const uint32_t e = map.coloursAt + index * kColourEntrySize;
                    // Colour components are 16-bit big-endian words, of which the high byte is
                    // taken.
                    pixel = 0xFF000000u | uint32_t(*r.At(e + 2)) << 16 | uint32_t(*r.At(e + 4)) << 8 | *r.At(e + 6);
                } else {
                    pixel = 0xFF000000u;
                }
            } else if (map.componentCount == 3) {
                // A row holds its components one after another, not pixel by pixel. At width 100,
                // pixel 5 takes red from row[5], green from row[105] and blue from row[205]; with
                // four components alpha comes first and the others move up by 100.
                pixel = 0xFF000000u | uint32_t(row[x]) << 16 | uint32_t(row[w + x]) << 8 | row[2 * w + x];
            } else {
                pixel = uint32_t(row[x]) << 24 | uint32_t(row[w + x]) << 16 | uint32_t(row[2 * w + x]) << 8 |
                        row[3 * w + x];
            }
            out[x] = pixel;
        }
    }
    pict.decoded_ = true;
    return kNoErr;
}

// Returns the file's own code only when opening fails; later failures give kErrInvalidFormat or
// kPictNoMemory. The object changes only on success, so a failed load keeps what it held before.
int32_t LoadPictFile(CImPictFile& pict)
{
    CFile file(pict.file_);
    if (int32_t err = file.Open(CFile::kPermRead))
        return err;
    int32_t result = kNoErr;
    uint32_t size = 0;
    if (file.GetSize(size) != kNoErr || size < kPictFileHeader) {
        result = kErrInvalidFormat;
    } else {
        std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
        // Compared again after the read, so that a short read is refused.
        uint32_t count = size - kPictFileHeader;
        if (!bytes)
            result = kPictNoMemory;
        else if (file.SetFilePos(CFile::kPosFromStart, int32_t(kPictFileHeader)) != kNoErr ||
                 file.Read(count, reinterpret_cast<char*>(bytes.get()), 1) != kNoErr || count != size - kPictFileHeader)
            result = kErrInvalidFormat;
        if (result == kNoErr) {
            pict.owned_ = std::move(bytes);
            pict.data_ = pict.owned_.get();
            pict.size_ = size - kPictFileHeader;
            pict.loaded_ = pict.valid_ = true;
            // The kind and position found in earlier data do not apply to the new bytes.
            pict.kind_ = 0;
            pict.decoded_ = false;
        }
    }
    file.Close();
    return result;
}

void SwapRectWords(int16_t rect[4])
{
    for (int i = 0; i < 4; ++i) {
        // Unsigned, so the right shift brings in zeros, not copies of the sign: 0x8001 becomes
        // 0x0180. A second call restores the rectangle.
        const uint16_t v = uint16_t(rect[i]);
        rect[i] = int16_t(uint16_t(v >> 8 | v << 8));
    }
}

namespace {

constexpr int32_t kLargestPictureSide = 16384;
// PackBits gives at most 128 bytes for 2: a pixel of at least one byte needs 1/64 of a byte.
constexpr uint64_t kMostPixelsPerByte = 64;

// The file loaded and its pixel map found, its size checked against the bytes that hold it.
int32_t OpenPictureFile(CImPictFile& pict, C2iVector& size)
{
    if (const int32_t err = LoadPictFile(pict))
        return err;
    if (const int32_t err = ReadPictSize(pict, size))
        return err;
    // Refuses an implausible size before DecodePict allocates an image for it: 1000 bytes of data
    // allow at most 64000 pixels, so 300 x 300 fails.
    if (size.x <= 0 || size.y <= 0 || size.x > kLargestPictureSide || size.y > kLargestPictureSide ||
        uint64_t(size.x) * uint64_t(size.y) > kMostPixelsPerByte * pict.DataSize())
        return kErrInvalidFormat;
    return kNoErr;
}

// Reads the size without decoding a row. On failure info is left untouched.
int32_t DescribePictureFile(const char* path, platform::SMediaPictureInfo& info)
{
    CImPictFile pict{CFileSp(path)};
    C2iVector size;
    if (const int32_t err = OpenPictureFile(pict, size))
        return err;
    info = platform::SMediaPictureInfo();
    info.width = size.x;
    info.height = size.y;
    info.depth = 32;
    return kNoErr;
}

// The picture at width x height (nearest pixels), alpha, red, green, blue a pixel in memory.
int32_t DrawPictureFile(const char* path, int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes)
{
    CImPictFile pict{CFileSp(path)};
    C2iVector size;
    if (const int32_t err = OpenPictureFile(pict, size))
        return err;
    // A negative row size fails this test too, so the rows always run downwards in memory.
    if (width <= 0 || height <= 0 || rowBytes < 4 * width)
        return kErrInvalidParameter;
    if (const int32_t err = DecodePict(pict))
        return err;
    // Declared before the navigator, which is therefore destroyed first.
    std::unique_ptr<CImage> image(pict.ReleaseImage());
    if (!image)
        return kPictNoMemory;
    const CiRect all = image->TotalArea();
    CImNavigator navigator(image.get(), &all);
    if (!navigator.IsValid())
        return kPictNoMemory;
    for (int32_t y = 0; y < height; ++y) {
        // Rounds down, so the last row stays below size.y: four source rows drawn at height 8 are
        // taken as 0, 0, 1, 1, 2, 2, 3, 3. The columns below work the same way.
        const int64_t sy = int64_t(y) * size.y / height;
        const auto* in = reinterpret_cast<const uint32_t*>(navigator.B_() + size_t(sy) * navigator.BytesPerRow());
        uint8_t* out = pixels + size_t(y) * size_t(rowBytes);
        for (int32_t x = 0; x < width; ++x, out += 4) {
            const uint32_t p = in[int64_t(x) * size.x / width];
            // Shifts, not a copy of the word, keep alpha first in memory on either byte order.
            out[0] = uint8_t(p >> 24), out[1] = uint8_t(p >> 16), out[2] = uint8_t(p >> 8), out[3] = uint8_t(p);
        }
    }
    return kNoErr;
}

// Has static storage, so the address given to the platform stays valid while the program runs.
constexpr platform::SPictureFileReader kPictFileReader{&DescribePictureFile, &DrawPictureFile};

} // namespace

void InstallPictFileReader()
{
    platform::SetPictureFileReader(&kPictFileReader);
}

} // namespace qimages
