/*
 * Decodes Targa pictures to 32-bit rows, one file row at a time. Parse reads the header and the
 * colour table, checks the sizes against the file and, for run-length pictures, walks the packets
 * once to learn where each row starts. With that index ReadRow_ can fetch rows in either
 * direction, which ReadScanLines needs because most orientations are stored bottom row first. The
 * two row buffers are sized by Parse and shared by the index walk and the row reads.
 */
#include "imagegate/formats/TargaFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/util/PixelRows.h"

namespace {

uint32_t TargaLe16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

} // namespace

CImTargaFile::CImTargaFile(const CFileSp& spec, int32_t rowsPerStrip) : CImFile(spec, rowsPerStrip)
{
    fileType_ = kTargaFileType;
    // valid_ is set only when the file is open and its size known, because fileSize_ bounds the
    // reads that follow.
    if (rowsPerStrip >= 0 && Open(kPermRead) == kNoErr) {
        uint32_t size = 0;
        if (GetSize(size) == kNoErr) {
            fileSize_ = size;
            valid_ = 1;
        }
    }
}

CImTargaFile::~CImTargaFile() = default;

CImFile* CImTargaFile::New(const CFileSp& spec, int32_t rowsPerStrip, int32_t)
{
    return new (std::nothrow) CImTargaFile(spec, rowsPerStrip);
}

int32_t CImTargaFile::Parse(uint8_t infoOnly)
{
    if (!valid_ || !IsOpen() || parsed_)
        return kErrUnexpectedStatus;
    infoOnly_ = infoOnly;
    uint32_t got = 0;
    if (const int32_t err = SetFilePosAndRead(0, reinterpret_cast<char*>(header_), sizeof header_, got))
        return err;
    width_ = int32_t(TargaLe16(header_ + 12));
    height_ = int32_t(TargaLe16(header_ + 14));
    const int32_t bits = header_[16];
    sourceBitDepth_ = bits;
    bitsPerChannel_ = 8;
    // An information read ends with the header: the checks of image type, depth, size and colour
    // table belong to the full parse.
    if (infoOnly) {
        parsed_ = 1;
        return kNoErr;
    }
    const uint32_t idLength = header_[0];
    uint32_t tableBytes = 0;
    try {
        colours_.assign(768, 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    if (header_[1] == 1) {
        const uint32_t first = TargaLe16(header_ + 3), length = TargaLe16(header_ + 5);
        const uint32_t entryBits = header_[7];
        // Keeps the read below inside stored, which has room for 256 entries of the largest size,
        // four bytes.
        if (first + length > 256)
            return kErrInvalidFormat;
        uint32_t entryBytes = 0;
        switch (entryBits) {
        case 15:
        case 16:
            entryBytes = 2;
            break;
        case 24:
            entryBytes = 3;
            break;
        case 32:
            entryBytes = 4;
            break;
        default:
            return kErrInvalidFormat;
        }
        tableBytes = length * entryBytes;
        uint8_t stored[256 * 4] = {};
        if (tableBytes > 0) {
            // The file holds only the entries from first on, so they are read to their own places:
            // first = 16 and length = 16 at three bytes puts 48 bytes at stored + 48. Entries
            // outside the table stay black.
            if (const int32_t err = SetFilePosAndRead(18 + idLength, reinterpret_cast<char*>(stored) + first * entryBytes,
                                                      tableBytes, got))
                return err;
        }
        for (uint32_t i = 0; i < 256; ++i) {
            uint8_t* c = colours_.data() + 3 * i;
            const uint8_t* s = stored + i * entryBytes;
            if (entryBytes == 2) {
                // Blue is in the low five bits: 0x7C00 gives red 31, green 0 and blue 0 before
                // widening.
                const uint32_t v = TargaLe16(s);
                c[0] = Widen5(v & 31), c[1] = Widen5((v >> 5) & 31), c[2] = Widen5((v >> 10) & 31);
            } else {
                c[0] = s[0], c[1] = s[1], c[2] = s[2];
            }
        }
    }
    switch (header_[2]) {
    case 1:
    case 2:
    case 3:
    case 9:
    case 10:
    case 11:
        break;
    default:
        return kErrInvalidFormat;
    }
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return kErrUnexpectedStatus;
    if (!ImPictureSizeAccepted(width_, height_))
        return kErrInvalidFormat;
    // The switch above has let through only types 1 to 3 and 9 to 11, so 9 and up means run-length
    // here. Rows count as top-down when bit 5 of the descriptor is set and bit 4 is clear.
    grey_ = header_[2] == 3 || header_[2] == 11;
    runLength_ = header_[2] >= 9;
    topDown_ = (header_[17] & 0x30) == 0x20;
    bytesPerPixel_ = bits / 8;
    // With an identification of 10 bytes and 256 entries of three bytes the pixels start at 18 +
    // 10 + 768 = 796.
    dataOffset_ = 18 + int64_t(idLength) + tableBytes;
    // Uncompressed rows must all be in the file (run-length rows are indexed against it below).
    if (!runLength_ && dataOffset_ + int64_t(bytesPerPixel_) * width_ * height_ > fileSize_)
        return kErrDamagedMedia;
    try {
        unpacked_.assign(size_t(bytesPerPixel_) * size_t(width_), 0);
        // Twice the row is the longest a run-length row can be: packets of one pixel take 1 +
        // bytesPerPixel_ bytes, which at one byte a pixel is two bytes for each. ReadRow_ relies
        // on this to get a row in one read.
        packed_.assign(2 * unpacked_.size(), 0);
        if (runLength_)
            rowStarts_.assign(size_t(height_), 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    // Comes after the buffers are made, since the walk reads through packed_ and fills rowStarts_.
    if (runLength_)
        if (const int32_t err = IndexRows_())
            return err;
    if (rowsPerStrip_ == 0)
        rowsPerStrip_ = height_;
    parsed_ = 1;
    return kNoErr;
}

// Walks the packets of every row in file order and notes where each row begins: the next row
// begins after the packet that completed the one before.
int32_t CImTargaFile::IndexRows_()
{
    int64_t at = dataOffset_;
    const int64_t window = int64_t(packed_.size());
    for (int32_t row = 0; row < height_; ++row) {
        // Row starts are kept in 32 bits, so a row that begins past INT32_MAX is refused, as is
        // one that begins at or past the end of the file.
        if (at >= fileSize_ || at > INT32_MAX)
            return kErrUnexpectedStatus;
        rowStarts_[size_t(row)] = uint32_t(at);
        int64_t windowStart = at, windowEnd = at;
        int64_t pixels = 0;
        while (pixels < width_) {
            if (at >= windowEnd) {
                // The packet headers read a window at a time.
                if (at >= fileSize_)
                    return kErrUnexpectedStatus;
                uint32_t got = 0;
                const uint32_t length = uint32_t(std::min(fileSize_ - at, window));
                if (SetFilePosAndRead(uint32_t(at), reinterpret_cast<char*>(packed_.data()), length, got) != kNoErr)
                    return kErrUnexpectedStatus;
                windowStart = at, windowEnd = at + got;
            }
            const uint8_t h = packed_[size_t(at - windowStart)];
            const int64_t count = (h & 127) + 1;
            // Only the header byte is looked at; the pixels are stepped over, which may carry at
            // beyond the window and cause a new read there. A packet that passes the row's end is
            // counted whole, and ReadRow_ refuses that row when it is asked for.
            at += 1 + (h & 128 ? bytesPerPixel_ : count * bytesPerPixel_);
            pixels += count;
        }
    }
    return kNoErr;
}

int32_t CImTargaFile::ReadRow_(int32_t fileRow, uint8_t* out)
{
    uint32_t got = 0;
    const size_t rowLength = unpacked_.size();
    if (!runLength_) {
        const int64_t at = dataOffset_ + int64_t(fileRow) * int64_t(rowLength);
        if (at + int64_t(rowLength) > INT32_MAX)
            return kErrDamagedMedia;
        if (const int32_t err = SetFilePosAndRead(uint32_t(at), reinterpret_cast<char*>(unpacked_.data()),
                                                  uint32_t(rowLength), got))
            return err;
    } else {
        const int64_t at = rowStarts_[size_t(fileRow)];
        // The row's stored length is not known, so the longest possible is read, or what the file
        // has left. Bytes of the next row may come along and are ignored.
        const uint32_t length = uint32_t(std::min<int64_t>(int64_t(packed_.size()), fileSize_ - at));
        if (const int32_t err = SetFilePosAndRead(uint32_t(at), reinterpret_cast<char*>(packed_.data()), length, got))
            return err;
        size_t in = 0, pixels = 0;
        const size_t bpp = size_t(bytesPerPixel_), width = size_t(width_);
        while (pixels < width) {
            if (in >= got)
                return kErrUnexpectedStatus;
            const uint8_t h = packed_[in++];
            const size_t count = (h & 127) + 1;
            // Tested before anything is copied, as unpacked_ holds exactly one row.
            if (pixels + count > width)
                return kErrUnexpectedStatus;
            // For h = 0x82 one stored pixel is repeated three times; for h = 0x02 three stored
            // pixels follow.
            const size_t bytes = h & 128 ? bpp : count * bpp;
            if (in + bytes > got)
                return kErrUnexpectedStatus;
            uint8_t* to = unpacked_.data() + pixels * bpp;
            if (h & 128) {
                for (size_t k = 0; k < count; ++k)
                    std::memcpy(to + k * bpp, packed_.data() + in, bpp);
            } else {
                std::memcpy(to, packed_.data() + in, bytes);
            }
            in += bytes;
            pixels += count;
        }
    }
    const uint8_t* in = unpacked_.data();
    switch (bytesPerPixel_) {
    case 1:
        if (grey_)
            GrayRowTo32(width_, in, out);
        else
            Palette3RowTo32(width_, in, out, colours_.data());
        break;
    case 2:
        Rgb1555RowTo32(width_, in, out);
        break;
    case 3:
        Rgb24RowTo32(width_, in, out);
        break;
    default:
        Copy32Row(width_, in, out);
        break;
    }
    return kNoErr;
}

int32_t CImTargaFile::ReadScanLines(void* destination, int32_t rowBytes)
{
    if (!parsed_ || infoOnly_ || nextScanLine_ >= height_ || !destination || int64_t(rowBytes) < 4 * int64_t(width_))
        return kErrUnexpectedStatus;
    const int32_t n = std::min(std::max(rowsPerStrip_, 0), height_ - nextScanLine_);
    auto* out = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < n; ++i, out += rowBytes) {
        const int32_t row = nextScanLine_ + i;
        // In a bottom-up file of 100 rows, row 0 of the picture is file row 99.
        if (const int32_t err = ReadRow_(topDown_ ? row : height_ - row - 1, out))
            return err;
    }
    // Moved on only when the whole group succeeded: after an error the next call starts at the
    // same row again.
    nextScanLine_ += n;
    return kNoErr;
}

int32_t CImTargaFile::SkipScanLines(int32_t count)
{
    return SkipCountedRows_(count);
}
