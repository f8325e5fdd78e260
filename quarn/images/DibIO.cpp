/*
 * Writes images as bottom-up 24-bit BMP files, reads BMP files back, and keeps the program's table
 * of file formats. Both readers load the whole file into a block, check its header against the
 * file's size and then share DibIOConvertBits, which turns rows of any handled depth into opaque
 * 32-bit pixels. CDibIO wraps the writer and the CImBitmapFile reader, whose steps must run as
 * load, ParseHeader, read. SaveRenderImageBesideScene uses the writer to put a render next to its
 * scene file. The format table is one shared array, refilled whenever a CImageGate is constructed.
 */
#include "quarn/images/DibIO.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/formats/FormatRegistry.h"
#include "fulcrum/imaging/Image.h"

namespace qimages {

namespace {

SImFormatEntry gProgramFormats[kProgramFormatCount];

constexpr uint32_t DibIOCode(char a, char b, char c, char d)
{
    // The first character goes into the high byte: 'TIFF' is 0x54494646.
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

uint32_t DibIOLe32(const uint8_t* p)
{
    // Put together byte by byte, so p needs no alignment and the host's byte order does not
    // matter.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t DibIOLe16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

void DibIOPut32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

char DibIOUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Reads the whole file into a new block: 0, 9 without memory, or the file's code.
int32_t DibIOLoadWhole(CFile& file, std::unique_ptr<CMemBlock>& out, uint32_t& size)
{
    size = 0;
    if (const int32_t err = file.GetFSize(size))
        return err;
    std::unique_ptr<CMemBlock> block(new (std::nothrow) CMemBlock(size, CMemPool::Data(), false));
    // An empty file needs no usable block and loads successfully with size 0; the readers then
    // refuse it by their 54-byte minimum.
    if (!block || (size > 0 && !block->IsValid()))
        return kErrOutOfMemory;
    if (const int32_t err = file.Open(CFile::kPermRead))
        return err;
    // Read takes the wanted count and leaves the count it got, so it needs a variable of its own
    // to compare with size.
    uint32_t count = size;
    const int32_t err = size > 0 ? file.Read(count, block->Get()) : kNoErr;
    // Closed before the result is looked at, so a failed read does not leave the file open.
    file.Close();
    if (err != kNoErr)
        return err;
    if (count != size)
        return kErrDamagedMedia;
    // The caller's block is replaced only after a full read; on failure it keeps what it had,
    // though size may have changed.
    out = std::move(block);
    return kNoErr;
}

} // namespace

// ==== The format table ==============================================================================

void ResetProgramFormatTable()
{
    // Blanking every entry first makes a repeated call give the same table. Entry 0 stays blank,
    // and the kinds set below agree with ProgramKindForType.
    for (SImFormatEntry& e : gProgramFormats)
        e = SImFormatEntry{};
    SImFormatEntry& tiff = gProgramFormats[1];
    tiff.types[0] = DibIOCode('T', 'I', 'F', 'F');
    tiff.extensions[0] = DibIOCode('.', 'T', 'I', 'F');
    tiff.kind = 5;
    tiff.enabled = 1;
    SImFormatEntry& psd = gProgramFormats[2];
    psd.types[0] = DibIOCode('8', 'B', 'P', 'S');
    psd.types[1] = DibIOCode('8', 'B', 'I', 'M');
    psd.extensions[0] = DibIOCode('.', 'P', 'S', 'D');
    psd.kind = 3;
    psd.enabled = 1;
}

const SImFormatEntry& ProgramFormatEntry(int32_t index)
{
    // An index outside the table gives the nearest end, not an error: -1 gives entry 0.
    return gProgramFormats[std::clamp(index, 0, kProgramFormatCount - 1)];
}

int32_t ProgramFormatIndexForType(uint32_t type)
{
    // Code 0 is answered with -1 without a search, so it cannot match an unfilled slot.
    for (int32_t i = 0; type != 0 && i < kProgramFormatCount; ++i)
        for (uint32_t t : gProgramFormats[i].types)
            if (t == type)
                return i;
    return -1;
}

int32_t ProgramFormatIndexForExtension(uint32_t extension)
{
    for (int32_t i = 0; extension != 0 && i < kProgramFormatCount; ++i)
        for (uint32_t e : gProgramFormats[i].extensions)
            if (e == extension)
                return i;
    return -1;
}

uint32_t ProgramFileTypeForKind(int32_t kind)
{
    for (const SImFormatEntry& e : gProgramFormats)
        if (e.types[0] != 0 && e.kind == kind)
            return e.types[0];
    return kProgramUnknownType;
}

int32_t ProgramKindForType(uint32_t type)
{
    // Compares fixed codes and does not look at the table, so it works before any CImageGate
    // exists.
    if (type == DibIOCode('8', 'B', 'P', 'S'))
        return 3;
    if (type == DibIOCode('T', 'I', 'F', 'F'))
        return 5;
    return 0;
}

uint32_t ProgramFileTypeForName(const char* name)
{
    const char* tail = FileNameExtension(name);
    if (!tail)
        return kProgramUnknownType;
    // Folds four characters to upper case: ".tif" becomes '.TIF', is found at index 1 and gives
    // 'TIFF'. The tail must have four readable characters, and longer ones are judged by their
    // first four.
    const uint32_t code = DibIOCode(DibIOUpper(tail[0]), DibIOUpper(tail[1]), DibIOUpper(tail[2]), DibIOUpper(tail[3]));
    const int32_t index = ProgramFormatIndexForExtension(code);
    return index >= 0 ? gProgramFormats[index].types[0] : kProgramUnknownType;
}

// ==== CImageGate and CDibIO =========================================================================

CImageGate::CImageGate()
{
    // The table is shared, so constructing a gate resets it for every user.
    ResetProgramFormatTable();
    valid_ = 1;
}

CImageGate::~CImageGate()
{
    valid_ = 0;
}

CDibIO::CDibIO(const CFileSp& file)
{
    file_ = file;
}

int32_t CDibIO::WriteImage(CImage* image, bool replace)
{
    if (!image || !image->IsValid())
        return kErrOutOfMemory;
    const CiRect area = image->ActiveArea();
    const int32_t width = area.right - area.left, height = area.bottom - area.top;
    if (width < 1 || height < 1)
        return kErrInvalidSize;
    // BMP rows are padded to four bytes. A width of 5 needs 15 bytes and gets (120 + 31) / 32 * 4
    // = 16.
    const uint32_t rowSize = (uint32_t(width) * 24 + 31) / 32 * 4;
    // File positions are passed as int32_t below, so the whole file must stay within that range.
    if (uint64_t(rowSize) * uint64_t(height) + kSceneBmpHeader > INT32_MAX)
        return kErrInvalidSize;
    std::unique_ptr<CFile> file(new (std::nothrow) CFile(file_));
    if (!file)
        return kErrOutOfMemory;
    if (replace) {
        const int32_t err = file->Delete();
        // With replace set, having no old file to delete is fine; any other failure ends the save
        // before anything is created.
        if (err != kNoErr && err != kErrFileNotFound)
            return err;
    }
    if (const int32_t err = file->Create("8BIM", "PICT"))
        return err;
    if (const int32_t err = file->Open(CFile::kPermWrite))
        return err;
    // A lambda, so that an error at any step can return at once and still pass through the single
    // Close below.
    auto write = [&]() -> int32_t {
        // Bytes not set below stay zero, which for the compression field means plain rows. The
        // positive height tells readers that the bottom row comes first.
        uint8_t header[kSceneBmpHeader] = {'B', 'M'};
        DibIOPut32(header + 2, rowSize * uint32_t(height) + kSceneBmpHeader);
        DibIOPut32(header + 10, kSceneBmpHeader);
        DibIOPut32(header + 14, 40);
        DibIOPut32(header + 18, uint32_t(width));
        DibIOPut32(header + 22, uint32_t(height));
        // The low bytes of two 16-bit fields: one plane and 24 bits a pixel.
        header[26] = 1;
        header[28] = 24;
        DibIOPut32(header + 38, kSceneBmpPixelsPerMetre);
        DibIOPut32(header + 42, kSceneBmpPixelsPerMetre);
        if (const int32_t err = file->SetFilePos(CFile::kPosFromStart, 0))
            return err;
        uint32_t count = sizeof header;
        if (const int32_t err = file->Write(count, reinterpret_cast<const char*>(header)))
            return err;
        CImNavigator navigator(image, &area);
        if (!navigator.IsValid())
            return kErrOutOfMemory;
        std::vector<uint8_t> row;
        try {
            // Zeroed once: the loop overwrites only the pixel bytes, so the padding stays zero in
            // each row.
            row.assign(rowSize, 0);
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        for (int32_t r = 0; r < navigator.TotalRows(); ++r) {
            const auto* in = reinterpret_cast<const uint8_t*>(navigator.B_() + size_t(r) * navigator.BytesPerRow());
            for (int32_t x = 0; x < width; ++x) {
                // The first three of the four bytes are blue, green and red, already in BMP order;
                // the fourth is dropped.
                row[3 * size_t(x)] = in[4 * x];
                row[3 * size_t(x) + 1] = in[4 * x + 1];
                row[3 * size_t(x) + 2] = in[4 * x + 2];
            }
            // The top image row goes to the end of the file. With 2 rows, row 0 lands one rowSize
            // past the header and row 1 directly after it.
            const int64_t at = kSceneBmpHeader + int64_t(height - 1 - r) * rowSize;
            if (const int32_t err = file->SetFilePos(CFile::kPosFromStart, int32_t(at)))
                return err;
            count = rowSize;
            if (const int32_t err = file->Write(count, reinterpret_cast<const char*>(row.data())))
                return err;
        }
        return kNoErr;
    };
    const int32_t err = write();
    const int32_t closed = file->Close();
    // An error from writing takes precedence; the result of Close counts only when all rows went
    // out.
    return err != kNoErr ? err : closed;
}

int32_t CDibIO::ReadImage(CImage** image)
{
    if (!image)
        return kErrInvalidParameter;
    int32_t loaded = kNoErr;
    CImBitmapFile reader(&loaded, file_);
    if (loaded != kNoErr)
        return loaded;
    if (const int32_t err = reader.ParseHeader())
        return err;
    // A valid image passed in is resized and filled in place; otherwise a new image is made and
    // handed back through the pointer.
    if (*image && (*image)->IsValid()) {
        if (!(*image)->Resize(uint32_t(reader.Width()), uint32_t(reader.Height()), 0, false, false))
            return kErrOutOfMemory;
        const CiRect area = (*image)->ActiveArea();
        // The active area must cover exactly the file's pixels after the resize. The check comes
        // after Resize, so the image has its new size even when this fails.
        if (area.top != 0 || area.left != 0 || area.bottom != reader.Height() || area.right != reader.Width())
            return kErrInvalidFormat;
        return reader.ReadIntoImage(*image);
    }
    // Passing false leaves the new image to the caller; the local reader would otherwise delete it
    // on return.
    return reader.ReadIntoNewImage(image, false);
}

// ==== The whole-file BMP reader =====================================================================

CImBitmapFile::CImBitmapFile(int32_t* result, const CFileSp& file) : CFile(file)
{
    const int32_t err = LoadWholeFile();
    if (result)
        *result = err;
}

CImBitmapFile::~CImBitmapFile()
{
    // Set by ReadIntoNewImage when it is asked to keep ownership; an image owned by the caller is
    // left alone.
    if (ownsImage_)
        delete image_;
}

int32_t CImBitmapFile::LoadWholeFile()
{
    uint32_t size = 0;
    if (const int32_t err = DibIOLoadWhole(*this, block_, size))
        return err;
    // Points into block_, so it is good only as long as that block is kept.
    fileBytes_ = reinterpret_cast<const uint8_t*>(block_->Get());
    fileSize_ = size;
    loaded_ = 1;
    return kNoErr;
}

int32_t CImBitmapFile::ParseHeader()
{
    if (!loaded_)
        return kErrOutOfMemory;
    const uint8_t* b = fileBytes_;
    // 54 bytes are the 14-byte file header and a 40-byte info header, which covers each fixed
    // offset read below. 0x4D42 is "BM" read low byte first.
    if (fileSize_ < 54 || DibIOLe16(b) != 0x4D42)
        return kErrInvalidFormat;
    bitCount_ = uint16_t(DibIOLe16(b + 28));
    const uint32_t width = DibIOLe32(b + 18), height = DibIOLe32(b + 22);
    // Compared unsigned: top-down files (negative heights) are refused too.
    if (width == 0 || height == 0 || width > uint32_t(kSceneBmpMaxSide) || height > uint32_t(kSceneBmpMaxSide))
        return kErrInvalidFormat;
    const uint32_t infoSize = DibIOLe32(b + 14);
    // Longer info headers, as later BMP variants have, are refused.
    if (infoSize == 0 || infoSize > 40)
        return kErrInvalidFormat;
    const uint32_t compression = DibIOLe32(b + 30);
    // 1 and 2 are the run-length encodings for 8 and 4 bits; the row converter expects rows of
    // fixed size.
    if (compression == 1 || compression == 2)
        return kErrInvalidFormat;
    width_ = int32_t(width), height_ = int32_t(height);
    const uint32_t pixelOffset = DibIOLe32(b + 10);
    // The rows must lie inside the file; colour entries past its end read as zero.
    const uint64_t rowSize = (uint64_t(width) * bitCount_ + 31) / 32 * 4;
    const bool known = bitCount_ == 1 || bitCount_ == 4 || bitCount_ == 8 || bitCount_ == 16 || bitCount_ == 24 ||
                       bitCount_ == 32;
    // The offset is compared first, so the unsigned subtraction cannot wrap. Other bit counts skip
    // the test because no rows are read for them; ConvertByBitCount_ leaves the image as it is.
    if (known && (pixelOffset > fileSize_ || rowSize * height > fileSize_ - pixelOffset))
        return kErrInvalidFormat;
    // The clamp matters for those untested bit counts, whose offset may lie past the end; the
    // pointer still stays within the block.
    pixelBits_ = b + std::min(pixelOffset, fileSize_);
    // The colour table follows the info header directly: with 40 bytes of info it starts at 54.
    const uint32_t tableAt = 14 + infoSize;
    if (tableAt < fileSize_)
        std::memcpy(colourTable_, b + tableAt, std::min<size_t>(sizeof colourTable_, fileSize_ - tableAt));
    // Set only after all checks. The conversions refuse to run without it, since they do not test
    // bounds again.
    valid_ = 1;
    return kNoErr;
}

namespace {

// Walks the file's rows bottom-up into the image: file row i, padded to a multiple of four
// bytes, fills image row height - 1 - i; pixel(row, x) gives the pixel x of a row.
template <typename Pixel>
int32_t DibIOConvertRows(CImage* image, const uint8_t* bits, int32_t width, int32_t height, uint32_t bitCount,
                         Pixel pixel)
{
    const CiRect all = image->TotalArea();
    CImNavigator navigator(image, &all, true, true);
    if (!navigator.IsValid())
        return kErrOutOfMemory;
    const size_t rowSize = (size_t(width) * bitCount + 31) / 32 * 4;
    const int32_t rows = std::min(height, navigator.TotalRows());
    const int32_t columns = std::min(width, navigator.TotalX());
    for (int32_t i = 0; i < rows; ++i) {
        // Row 0 of the file is the bottom one: in a file of 3 rows it fills image row 2. The pixel
        // callback holds all that differs between depths.
        const uint8_t* in = bits + size_t(i) * rowSize;
        auto* out = reinterpret_cast<uint32_t*>(navigator.B_() + size_t(height - 1 - i) * navigator.BytesPerRow());
        for (int32_t x = 0; x < columns; ++x)
            out[x] = pixel(in, x);
    }
    return kNoErr;
}

uint32_t DibIOOpaque(uint32_t red, uint32_t green, uint32_t blue)
{
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

// Colour-table entry index (four bytes blue, green, red, reserved) as an opaque pixel.
uint32_t DibIOTableEntry(const uint8_t* table, uint32_t index)
{
    // An index up to 255 ends at byte 4 * 255 + 3 = 1023, so the table must have 1024 bytes.
    const uint8_t* c = table + 4 * index;
    return DibIOOpaque(c[2], c[1], c[0]);
}

// The rows of a bit count of 1, 4, 8, 16, 24 or 32 into the image, bottom-up; the table holds
// 256 entries. Another bit count leaves the image as it is.
int32_t DibIOConvertBits(CImage* image, const uint8_t* bits, int32_t width, int32_t height, uint32_t bitCount,
                         const uint8_t* table)
{
    switch (bitCount) {
    case 1:
        return DibIOConvertRows(image, bits, width, height, 1, [table](const uint8_t* in, int32_t x) {
            // The leftmost pixel is in the highest bit: x = 10 reads byte 1, shifted down by 7 - 2
            // = 5.
            return DibIOTableEntry(table, (in[x / 8] >> (7 - x % 8)) & 1);
        });
    case 4:
        return DibIOConvertRows(image, bits, width, height, 4, [table](const uint8_t* in, int32_t x) {
            // Even pixels are in the high half of the byte: x = 3 reads the low half of byte 1.
            return DibIOTableEntry(table, x % 2 ? in[x / 2] & 15 : in[x / 2] >> 4);
        });
    case 8:
        return DibIOConvertRows(image, bits, width, height, 8,
                                [table](const uint8_t* in, int32_t x) { return DibIOTableEntry(table, in[x]); });
    case 16:
        return DibIOConvertRows(image, bits, width, height, 16, [](const uint8_t* in, int32_t x) {
            const uint32_t w = DibIOLe16(in + 2 * x);
            // Five bits a colour, red highest: 0x7C00 >> 7 gives red 0xF8. The top bit is masked
            // away, and the low three bits of each colour stay 0, so full intensity is 0xF8 and
            // not 0xFF.
            return DibIOOpaque((w >> 7) & 0xF8, (w >> 2) & 0xF8, (w << 3) & 0xF8);
        });
    case 24:
        return DibIOConvertRows(image, bits, width, height, 24, [](const uint8_t* in, int32_t x) {
            return DibIOOpaque(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
        });
    case 32:
        return DibIOConvertRows(image, bits, width, height, 32, [](const uint8_t* in, int32_t x) {
            // The fourth byte of the file's pixel is ignored and the result is opaque.
            return DibIOOpaque(in[4 * x + 2], in[4 * x + 1], in[4 * x]);
        });
    default:
        return kNoErr;
    }
}

} // namespace

bool CImBitmapFile::RowsReady_(uint16_t bitCount) const
{
    // The header check measured the rows of its own bit count against the file.
    return valid_ && image_ && bitCount_ == bitCount;
}

// This and its siblings need a successful ParseHeader, a target in image_ and a matching bit
// count; a call for another depth gives kErrInvalidFormat and leaves the image untouched.
int32_t CImBitmapFile::ConvertRows1()
{
    return RowsReady_(1) ? DibIOConvertBits(image_, pixelBits_, width_, height_, 1, colourTable_) : kErrInvalidFormat;
}

int32_t CImBitmapFile::ConvertRows4()
{
    return RowsReady_(4) ? DibIOConvertBits(image_, pixelBits_, width_, height_, 4, colourTable_) : kErrInvalidFormat;
}

int32_t CImBitmapFile::ConvertRows8()
{
    return RowsReady_(8) ? DibIOConvertBits(image_, pixelBits_, width_, height_, 8, colourTable_) : kErrInvalidFormat;
}

int32_t CImBitmapFile::ConvertRows16()
{
    return RowsReady_(16) ? DibIOConvertBits(image_, pixelBits_, width_, height_, 16, colourTable_)
                          : kErrInvalidFormat;
}

int32_t CImBitmapFile::ConvertRows24()
{
    return RowsReady_(24) ? DibIOConvertBits(image_, pixelBits_, width_, height_, 24, colourTable_)
                          : kErrInvalidFormat;
}

int32_t CImBitmapFile::ConvertRows32()
{
    return RowsReady_(32) ? DibIOConvertBits(image_, pixelBits_, width_, height_, 32, colourTable_)
                          : kErrInvalidFormat;
}

int32_t CImBitmapFile::ConvertByBitCount_()
{
    switch (bitCount_) {
    case 1:
        return ConvertRows1();
    case 4:
        return ConvertRows4();
    case 8:
        return ConvertRows8();
    case 16:
        return ConvertRows16();
    case 24:
        return ConvertRows24();
    case 32:
        return ConvertRows32();
    default:
        return kNoErr; // the image stays as it is
    }
}

int32_t CImBitmapFile::ReadIntoImage(CImage* image)
{
    if (!valid_ || !image)
        return kErrInvalidFormat;
    // Must be set before converting, because RowsReady_ refuses a reader without a target. The
    // image remains the caller's.
    image_ = image;
    return ConvertByBitCount_();
}

int32_t CImBitmapFile::ReadIntoNewImage(CImage** out, bool ownsImage)
{
    if (!valid_ || !out)
        return kErrInvalidFormat;
    CSpoolSys* spool = HostScratchSpool();
    CImParms parms;
    auto* image = new (std::nothrow) CImage(CImCreation(spool, uint32_t(width_), uint32_t(height_)), parms);
    if (!image || !image->IsValid()) {
        delete image;
        return kErrOutOfMemory;
    }
    // Kept so that a failed conversion can put it back; image_ would otherwise point at the
    // deleted image.
    CImage* const before = image_;
    image_ = image;
    if (const int32_t err = ConvertByBitCount_()) {
        image_ = before;
        delete image;
        return err;
    }
    // The caller gets the pointer in either case. With ownsImage set the destructor deletes the
    // image, so that pointer is then good only during the reader's life.
    ownsImage_ = ownsImage ? 1 : 0;
    *out = image;
    return kNoErr;
}

// ==== The older whole-file BMP reader ===============================================================

CIm8BitmapFile::CIm8BitmapFile(const CFileSp& file, bool loadWhole) : CFile(file)
{
    // With loadWhole false, LoadWholeFile must be called before ReadImage, which otherwise answers
    // kNotLoaded.
    if (loadWhole)
        loadResult_ = LoadWholeFile();
}

CIm8BitmapFile::~CIm8BitmapFile() = default;

int32_t CIm8BitmapFile::LoadWholeFile()
{
    const int32_t err = DibIOLoadWhole(*this, block_, fileSize_);
    // Only the memory error is turned into this class's own code; other file errors pass through
    // unchanged.
    loadResult_ = err == kErrOutOfMemory ? kOutOfMemory : err;
    return loadResult_;
}

int32_t CIm8BitmapFile::ReadImage()
{
    if (!block_)
        return kNotLoaded;
    const auto* b = reinterpret_cast<const uint8_t*>(block_->Get());
    if (fileSize_ < 54 || DibIOLe16(b) != 0x4D42)
        return kNotBitmap;
    const uint32_t infoSize = DibIOLe32(b + 14);
    if (infoSize == 0 || infoSize > 40)
        return kBadInfoSize;
    const uint32_t bitCount = DibIOLe16(b + 28);
    // This reader takes fewer depths than the shared converter, which also handles 24 and 32 bits.
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16)
        return kUnsupportedBits;
    const uint32_t width = DibIOLe32(b + 18), height = DibIOLe32(b + 22);
    if (width == 0 || height == 0 || width > uint32_t(kSceneBmpMaxSide) || height > uint32_t(kSceneBmpMaxSide))
        return kBadSize;
    const uint32_t pixelOffset = DibIOLe32(b + 10);
    const uint64_t rowSize = (uint64_t(width) * bitCount + 31) / 32 * 4;
    // Tested in every case, as the bit count is already known to be one that reads rows.
    if (pixelOffset > fileSize_ || rowSize * height > fileSize_ - pixelOffset)
        return kBadSize;
    uint8_t table[1024] = {}; // the file's entries, zeros past them
    if (14 + infoSize < fileSize_)
        std::memcpy(table, b + 14 + infoSize, std::min<size_t>(sizeof table, fileSize_ - 14 - infoSize));
    CSpoolSys* spool = HostScratchSpool();
    CImParms parms;
    std::unique_ptr<CImage> image(new (std::nothrow) CImage(CImCreation(spool, width, height), parms));
    if (!image || !image->IsValid())
        return kOutOfMemory;
    // The converter fails only when its navigator is not valid, hence the single code for any
    // error.
    if (DibIOConvertBits(image.get(), b + pixelOffset, int32_t(width), int32_t(height), bitCount, table) != kNoErr)
        return kNavigatorFailed;
    // An image from an earlier call is replaced only now, so a failed read keeps it.
    image_ = std::move(image);
    return kNoErr;
}

// ==== Beside the scene ==============================================================================

std::string SceneBmpPath(const std::string& scenePath)
{
    const size_t slash = scenePath.rfind('/');
    const size_t dot = scenePath.rfind('.');
    // A dot counts as the start of an extension only in the last path part: "a/s.x" gives
    // "a/s.bmp", but "a.b/s" gives "a.b/s.bmp".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return scenePath.substr(0, dot) + ".bmp";
    return scenePath + ".bmp";
}

bool RenderImageIsBlank(CImage* image)
{
    // False means not known to be blank, which is also the answer for a missing, invalid or empty
    // image.
    if (!image || !image->IsValid())
        return false;
    const CiRect all = image->TotalArea();
    CImNavigator navigator(image, &all);
    if (!navigator.IsValid() || navigator.TotalRows() < 1 || navigator.TotalX() < 1)
        return false;
    const uint32_t first = *reinterpret_cast<const uint32_t*>(navigator.B_());
    // Blank means white with a zero top byte in every pixel. One other value is enough to end the
    // search, so a finished render is usually settled at its first pixel.
    if (first != 0x00FFFFFFu)
        return false;
    for (int32_t y = 0; y < navigator.TotalRows(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(navigator.B_() + size_t(y) * navigator.BytesPerRow());
        for (int32_t x = 0; x < navigator.TotalX(); ++x)
            if (row[x] != first)
                return false;
    }
    return true;
}

int32_t SaveRenderImageBesideScene(const SSceneImageSource& source)
{
    CImage* image = source.render;
    // Having nothing worth saving counts as success, and a BMP already beside the scene stays as
    // it was.
    if (!image || RenderImageIsBlank(image))
        return kNoErr;
    if (source.renderState & (kRenderStateWholeImage | kRenderStateRegion)) {
        // What is still to be rendered is stored transparent.
        CiRect rect{0, 0, source.renderHeight, source.renderWidth};
        // The whole-image flag wins over the region flag. A region is cut to the render's size:
        // columns 600 to 700 of a 640-wide render become 600 to 640.
        if (!(source.renderState & kRenderStateWholeImage)) {
            const CiRect region{source.regionTop, source.regionLeft, source.regionBottom, source.regionRight};
            rect = CiRect::Intersection(rect, region);
        }
        // WriteImage saves the active area, so it must be restored below; otherwise only the
        // unfinished part would reach the file.
        const CiRect saved = image->ActiveArea();
        if (image->SetActiveArea(rect))
            image->SetIVsA(0);
        image->SetActiveArea(saved);
    }
    CFileSp spec;
    if (const int32_t err = spec.Set(SceneBmpPath(source.scenePath).c_str()))
        return err;
    CDibIO io(spec);
    // Replacing is on, so an earlier BMP at this path is deleted first.
    return io.WriteImage(image, true);
}

} // namespace qimages
