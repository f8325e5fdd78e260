/*
 * Reads bitmaps into 32-bit rows and writes 32-bit ones, turning between the file's bottom-up rows
 * and the callers' top-down order. For reading, the constructor opens the file and notes its size,
 * Parse checks the header, sizes the strip buffer and loads the colour table, and ReadScanLines
 * then delivers one strip a call; nextScanLine_ is the shared position that SkipScanLines moves
 * too. For writing, BeginImage lays down the header and the full length, and WriteScanLine
 * collects rows in a block that goes out when it is full or the picture ends.
 */
#include "imagegate/formats/BitmapFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/util/PixelRows.h"

namespace {

// Puts the value together byte by byte, so it needs neither alignment nor a little-endian machine:
// the bytes 36 00 00 00 (hex) give 54.
uint32_t BitmapLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t BitmapLe16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

void BitmapPut32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

constexpr uint32_t kBitmapArrayHeader = 14;
constexpr uint32_t kBitmapFirstBytes = 58;
// 72 dots per inch are written as 2835 pixels per metre (72 * 39.37 = 2834.64, rounded) and read
// back as about 72.01.
constexpr float kInchesPerMetre = 39.37f;

} // namespace

// ==== Reading =======================================================================================

CImBitmapFile::CImBitmapFile(const CFileSp& spec, int32_t rowsPerStrip) : CImFile(spec, rowsPerStrip)
{
    fileType_ = kBitmapFileType;
    // valid_ is set only when the file opened and gave its size, and Parse refuses to run without
    // it. A negative rowsPerStrip skips the opening altogether.
    if (rowsPerStrip >= 0 && Open(kPermRead) == kNoErr) {
        uint32_t size = 0;
        if (GetSize(size) == kNoErr) {
            fileSize_ = size;
            valid_ = 1;
        }
    }
}

CImBitmapFile::~CImBitmapFile() = default;

CImFile* CImBitmapFile::New(const CFileSp& spec, int32_t rowsPerStrip, int32_t)
{
    return new (std::nothrow) CImBitmapFile(spec, rowsPerStrip);
}

// Leaves start at the bitmap's own header and fills in size, depth, resolution and row length. The
// members count only when it returns kNoErr, since dataOffset_ and bitCount_ are stored before the
// later checks.
int32_t CImBitmapFile::ReadHeader_(uint32_t& start)
{
    uint8_t head[kBitmapFirstBytes] = {};
    uint32_t got = 0;
    start = 0;
    // An array header may be followed by a short bitmap: a short first read is only an error
    // when the bytes it got do not hold what is looked at.
    int32_t err = SetFilePosAndRead(0, reinterpret_cast<char*>(head), sizeof head, got);
    // Bytes that are no bitmap at all are told apart from a bitmap cut short.
    if ((got >= 1 && head[0] != 'B') || (got >= 2 && head[1] != 'M' && head[1] != 'A'))
        return kErrInvalidFormat;
    if (err != kNoErr && got < kBitmapArrayHeader)
        return err;
    if (head[0] == 'B' && head[1] == 'A') {
        // Every header of a chain lies further on than the one before, so a chain ends.
        uint32_t n = 1, at = 0;
        uint8_t array[kBitmapArrayHeader];
        std::memcpy(array, head, sizeof array);
        for (;;) {
            const uint32_t next = BitmapLe32(array + 6);
            if (next == 0 || next <= at || int64_t(next) + kBitmapArrayHeader > fileSize_)
                break;
            if (SetFilePosAndRead(next, reinterpret_cast<char*>(array), sizeof array, got) != kNoErr ||
                array[0] != 'B' || array[1] != 'A')
                break;
            at = next;
            ++n;
        }
        start = kBitmapArrayHeader * n;
        err = SetFilePosAndRead(start, reinterpret_cast<char*>(head), sizeof head, got);
    }
    if (got < 26)
        return err != kNoErr ? err : kErrDamagedMedia;
    if (head[0] != 'B' || head[1] != 'M')
        return kErrInvalidFormat;
    dataOffset_ = int64_t(start) + BitmapLe32(head + 10);
    const uint32_t headerLength = BitmapLe32(head + 14);
    int64_t width = 0, height = 0;
    if (headerLength == 40) {
        if (got < 50)
            return kErrDamagedMedia;
        width = int32_t(BitmapLe32(head + 18));
        // Read as signed, so a negative height, which marks rows stored top-down, fails the range
        // check below and is refused.
        height = int32_t(BitmapLe32(head + 22));
        bitCount_ = int32_t(BitmapLe16(head + 28));
        if (BitmapLe32(head + 30) != 0)
            return kErrInvalidFormat;
        hdpi_ = float(BitmapLe32(head + 38)) / kInchesPerMetre;
        vdpi_ = float(BitmapLe32(head + 42)) / kInchesPerMetre;
    } else if (headerLength == 12) {
        width = BitmapLe16(head + 18);
        height = BitmapLe16(head + 20);
        bitCount_ = int32_t(BitmapLe16(head + 24));
        hdpi_ = vdpi_ = 72.0f;
    } else {
        return kErrInvalidFormat;
    }
    if (width < 1 || width > kBitmapMaxSide || height < 1 || height > kBitmapMaxSide ||
        !ImPictureSizeAccepted(width, height))
        return kErrInvalidFormat;
    // Only the depths the format has: any other (0 above all, whose rows take no bytes) is no
    // picture this reader can deliver.
    if (bitCount_ != 1 && bitCount_ != 4 && bitCount_ != 8 && bitCount_ != 16 && bitCount_ != 24 && bitCount_ != 32)
        return kErrInvalidFormat;
    width_ = int32_t(width);
    height_ = int32_t(height);
    sourceBitDepth_ = bitCount_;
    // Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
    // 4 words, 16 bytes.
    fileRowBytes_ = (int64_t(bitCount_) * width_ + 31) / 32 * 4;
    return kNoErr;
}

// With infoOnly the header alone is enough: neither the rows nor the colours are looked at, and
// the row calls then refuse to run.
int32_t CImBitmapFile::Parse(uint8_t infoOnly)
{
    if (!valid_)
        return kErrUnexpectedStatus;
    uint32_t start = 0;
    if (const int32_t err = ReadHeader_(start); err != kNoErr)
        return err;
    infoOnly_ = infoOnly;
    parsed_ = 1;
    if (infoOnly)
        return kNoErr;
    // The rows must all be in the file; this also bounds every buffer by the file's size.
    if (dataOffset_ < 0 || dataOffset_ + fileRowBytes_ * height_ > fileSize_)
        return kErrDamagedMedia;
    // Zero, or a strip taller than the picture, means the whole picture in one call.
    if (rowsPerStrip_ <= 0 || rowsPerStrip_ > height_)
        rowsPerStrip_ = height_;
    const int64_t rowRoom = fileRowBytes_ > int64_t(width_) * 4 ? fileRowBytes_ : int64_t(width_) * 4;
    try {
        strip_.assign(size_t(rowRoom * rowsPerStrip_), 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    if (bitCount_ == 1 || bitCount_ == 4 || bitCount_ == 8) {
        // ReadHeader_ keeps its bytes to itself, so the header is read again for its length and
        // colour count.
        uint8_t head[kBitmapFirstBytes];
        uint32_t got = 0;
        if (SetFilePosAndRead(start, reinterpret_cast<char*>(head), 50, got) != kNoErr && got < 18)
            return kErrDamagedMedia;
        const uint32_t headerLength = BitmapLe32(head + 14);
        const uint32_t full = 1u << bitCount_;
        const int64_t tableAt = int64_t(start) + 14 + headerLength;
        if (headerLength == 40) {
            uint32_t used = BitmapLe32(head + 46);
            // 0 means a full table for the depth, such as 16 colours for 4 bits; more than 256 is
            // cut to what colours_ can hold (1024 bytes, 4 a colour).
            used = used == 0 || used > 256 ? (used == 0 ? full : 256) : used;
            if (SetFilePosAndRead(uint32_t(tableAt), reinterpret_cast<char*>(colours_), used * 4, got) != kNoErr)
                return kErrDamagedMedia;
        } else {
            uint8_t core[768];
            // Core entries have three bytes, so at most 256 * 3 = 768 are read and then spread to
            // the four-byte form the row converters take.
            if (SetFilePosAndRead(uint32_t(tableAt), reinterpret_cast<char*>(core), full * 3, got) != kNoErr)
                return kErrDamagedMedia;
            for (uint32_t i = 0; i < full; ++i) {
                colours_[4 * i] = core[3 * i], colours_[4 * i + 1] = core[3 * i + 1];
                colours_[4 * i + 2] = core[3 * i + 2], colours_[4 * i + 3] = 0;
            }
        }
    }
    return kNoErr;
}

int32_t CImBitmapFile::SkipScanLines(int32_t count)
{
    if (!parsed_ || infoOnly_)
        return kErrUnexpectedStatus;
    if (count <= 0)
        return kNoErr;
    if (nextScanLine_ >= height_)
        return kErrUnexpectedStatus;
    // Compared with the rows left, so a huge count cannot overflow the sum: with 10 rows and the
    // position at 7, a skip of 5 stops at 10.
    nextScanLine_ = count < height_ - nextScanLine_ ? nextScanLine_ + count : height_;
    return kNoErr;
}

int32_t CImBitmapFile::ReadScanLines(void* destination, int32_t rowBytes)
{
    if (!parsed_ || infoOnly_)
        return kErrUnexpectedStatus;
    const int32_t left = height_ - nextScanLine_;
    // The last strip may be shorter, and once all rows are delivered the call succeeds without
    // touching the destination. With 10 rows and strips of 4, the first strip starts at file row
    // 6, and the last has 2 rows from file row 0.
    const int32_t n = rowsPerStrip_ < left ? rowsPerStrip_ : left;
    if (n <= 0)
        return kNoErr;
    // The strip's rows lie bottom-up in the file, so its last row comes first.
    const int64_t at = dataOffset_ + int64_t(height_ - nextScanLine_ - n) * fileRowBytes_;
    uint32_t got = 0;
    if (SetFilePosIfNecessaryAndRead(uint32_t(at), reinterpret_cast<char*>(strip_.data()),
                                     uint32_t(fileRowBytes_ * n), got) != kNoErr)
        return kErrDamagedMedia;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* in = strip_.data() + int64_t(n - 1 - i) * fileRowBytes_;
        uint8_t* out = static_cast<uint8_t*>(destination) + int64_t(i) * rowBytes;
        switch (bitCount_) {
        case 1:
            // Indices are unpacked into the destination row and widened to 32 bits in that same
            // row, so the destination must give each row four bytes a pixel.
            Unpack1BitRow(width_, in, out);
            Palette4RowTo32(width_, out, out, colours_);
            break;
        case 4:
            Unpack4BitRow(width_, in, out);
            Palette4RowTo32(width_, out, out, colours_);
            break;
        case 8:
            Palette4RowTo32(width_, in, out, colours_);
            break;
        case 16:
            Rgb1555RowTo32(width_, in, out);
            break;
        case 24:
            Rgb24RowTo32(width_, in, out);
            break;
        case 32:
            Copy32Row(width_, in, out);
            break;
        default:
            break; // other depths leave the rows as they were
        }
    }
    nextScanLine_ += n;
    return kNoErr;
}

// ==== Writing =======================================================================================

CExBitmapFile::CExBitmapFile(const CFileSp& spec) : CExFile(spec)
{
    valid_ = 1;
}

CExBitmapFile::~CExBitmapFile() = default;

CExFile* CExBitmapFile::New(const CFileSp& spec, int32_t)
{
    return new (std::nothrow) CExBitmapFile(spec);
}

int32_t CExBitmapFile::BeginImage(int32_t width, int32_t height, uint8_t alpha, float hdpi, float vdpi)
{
    if (!valid_ || width < 1 || height < 1)
        return kErrUnexpectedStatus;
    // The file's positions are 32-bit.
    if (kBitmapWrittenHeader + int64_t(width) * height * 4 > INT32_MAX)
        return kErrInvalidSize;
    width_ = width, height_ = height, alpha_ = alpha;
    hdpi_ = hdpi > 0.0f ? hdpi : 72.0f;
    vdpi_ = vdpi > 0.0f ? vdpi : 72.0f;
    rowLength_ = 4 * uint32_t(width);
    if (const int32_t err = CreateOutput(nullptr, nullptr); err != kNoErr)
        return err;
    if (const int32_t err = Open(kPermReadWrite); err != kNoErr)
        return err;
    open_ = 1;
    uint8_t header[kBitmapWrittenHeader] = {'B', 'M'};
    const uint64_t total = kBitmapWrittenHeader + uint64_t(rowLength_) * uint32_t(height);
    BitmapPut32(header + 2, uint32_t(total));
    BitmapPut32(header + 10, kBitmapWrittenHeader);
    BitmapPut32(header + 14, 40);
    BitmapPut32(header + 18, uint32_t(width));
    BitmapPut32(header + 22, uint32_t(height));
    header[26] = 1;
    header[28] = 32;
    BitmapPut32(header + 38, uint32_t(std::lround(hdpi_ * kInchesPerMetre)));
    BitmapPut32(header + 42, uint32_t(std::lround(vdpi_ * kInchesPerMetre)));
    uint32_t count = sizeof header;
    if (const int32_t err = Write(count, reinterpret_cast<const char*>(header)); err != kNoErr)
        return err;
    // About a megabyte of rows a write.
    blockRows_ = int32_t(std::max<uint32_t>(1, std::min<uint32_t>(uint32_t(height), (1u << 20) / rowLength_)));
    blockFirst_ = 0;
    try {
        // At 1000 pixels a row is 4000 bytes and a block has 1048576 / 4000 = 262 rows; a row
        // longer than the megabyte still gets a block of one.
        row_.assign(size_t(blockRows_) * rowLength_, 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    // The first block belongs at the end of the file, so the full length is set before any row
    // comes.
    if (const int32_t err = SetSize(uint32_t(total)); err != kNoErr)
        return err;
    return SetFilePos(kPosFromStart, int32_t(kBitmapWrittenHeader));
}

int32_t CExBitmapFile::WriteScanLine(const char* row)
{
    if (!open_ || !row || rowsWritten_ >= height_)
        return kErrUnexpectedStatus;
    // Rows are gathered into blocks and written a block at a time. A block's rows lie
    // bottom-up in the file, so each row fills the block from its end towards its start.
    const int32_t inBlock = rowsWritten_ - blockFirst_;
    // With blocks of 4, rows 0 to 3 land in slots 3, 2, 1 and 0, so the block is already in file
    // order and goes out in one write.
    uint8_t* to = row_.data() + size_t(blockRows_ - 1 - inBlock) * rowLength_;
    std::memcpy(to, row, rowLength_);
    // A picture without alpha has no use for the pixels' fourth byte (a render keeps marks
    // there), and other readers take that byte of a 32-bit bitmap for alpha: it is written opaque.
    if (!alpha_)
        for (uint32_t i = 3; i < rowLength_; i += 4)
            to[i] = 0xFF;
    ++rowsWritten_;
    const int32_t pending = rowsWritten_ - blockFirst_;
    if (pending < blockRows_ && rowsWritten_ < height_)
        return kNoErr;
    // rowsWritten_ already counts the row just added, so this is the place of the block's newest
    // row, its lowest in the file. With 5 rows and blocks of 2, the writes go to file rows 3, 1
    // and 0.
    const int64_t at = kBitmapWrittenHeader + int64_t(height_ - rowsWritten_) * rowLength_;
    if (const int32_t err = SetFilePos(kPosFromStart, int32_t(at)); err != kNoErr)
        return err;
    uint32_t count = uint32_t(pending) * rowLength_;
    // A last block that is not full occupies only the end of the buffer, so the write starts
    // pending rows before that end.
    const char* from = reinterpret_cast<const char*>(row_.data() + size_t(blockRows_ - pending) * rowLength_);
    if (const int32_t err = Write(count, from); err != kNoErr)
        return err;
    blockFirst_ = rowsWritten_;
    return kNoErr;
}
