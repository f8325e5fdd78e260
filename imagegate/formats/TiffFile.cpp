/*
 * Reads TIFF pictures in strips or tiles, plain or LZW packed, into 32-bit rows, and writes
 * uncompressed ones as a single strip. Parse takes the byte order from the header, collects the
 * first directory's tags and checks that the offsets cover the picture. ReadScanLines then follows
 * one of three paths: a tile per call, plain rows read as wanted, or rows out of one decoded strip
 * kept between calls. All three end in ConvertRows. The writer puts down its complete header in
 * BeginImage and appends rows after it, so the calls must come in that order.
 */
#include "imagegate/formats/TiffFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/util/PixelRows.h"

namespace {

constexpr uint32_t kTiffShort = 3, kTiffLong = 4, kTiffRational = 5;
constexpr uint32_t kTiffClearCode = 256, kTiffEndCode = 257;
// The largest strip or tile the reader decodes in one piece.
constexpr uint64_t kTiffMaxPiece = uint64_t(1) << 30;

void TiffPut16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}

void TiffPut32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Writes one 12-byte directory entry and moves p past it. A single SHORT sits in the first two
// bytes of the value field with the other two zero, a single LONG fills all four, and for data
// longer than four bytes value is the file offset where they lie.
void TiffPutEntry(uint8_t*& p, uint32_t tag, uint32_t type, uint32_t count, uint32_t value)
{
    TiffPut16(p, tag);
    TiffPut16(p + 2, type);
    TiffPut32(p + 4, count);
    if (type == kTiffShort && count == 1)
        TiffPut16(p + 8, value), TiffPut16(p + 10, 0);
    else
        TiffPut32(p + 8, value);
    p += 12;
}

} // namespace

// ==== LZW ===========================================================================================

uint32_t CTiffGetCode::Next(uint32_t width)
{
    // Four bytes are enough: bit_ is at most 7, so codes of up to 25 bits fit. The left shift
    // drops the bits already used and the right shift keeps the top width bits. Bytes 0x80 0x00
    // read at width 9 give 256 and leave byte_ at 1 and bit_ at 1. Bytes past the end count as
    // zero, so the end must be noticed by the caller. Width must not be 0, which would shift by
    // 32.
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; ++i)
        word = word << 8 | (byte_ + i < size_ ? bytes_[byte_ + i] : 0u);
    const uint32_t code = (word << bit_) >> (32 - width);
    bit_ += width;
    byte_ += bit_ / 8;
    bit_ %= 8;
    return code;
}

CTiffStringTable::CTiffStringTable()
    : store_(new (std::nothrow) uint8_t[kStoreSize]), lengths_(new (std::nothrow) uint16_t[kEntries]),
      offsets_(new (std::nothrow) uint32_t[kEntries])
{
    if (IsReady())
        Reset();
}

CTiffStringTable::~CTiffStringTable() = default;

// Strings lie end to end in store_, and each code has an offset and a length there. The single
// bytes come first, the clear and end codes get empty strings, and the next string goes to code
// 258 at byte 258.
void CTiffStringTable::Reset()
{
    for (uint32_t i = 0; i < 256; ++i) {
        store_[i] = uint8_t(i);
        lengths_[i] = 1;
        offsets_[i] = i;
    }
    lengths_[kTiffClearCode] = lengths_[kTiffEndCode] = 0;
    offsets_[kTiffClearCode] = offsets_[kTiffEndCode] = 0;
    count_ = 258;
    free_ = 258;
}

// Copies the string of code, cut where the output ends, and returns the bytes copied. out must not
// lie past end, since the room between them is taken as unsigned.
uint32_t CTiffStringTable::WriteString(uint32_t code, uint8_t* out, const uint8_t* end) const
{
    const uint32_t length = std::min<uint32_t>(lengths_[code], uint32_t(end - out));
    std::memcpy(out, store_.get() + offsets_[code], length);
    return length;
}

// Stores the string of code followed by byte under the next free code. The prefix is copied, not
// shared, so extending a string of two bytes costs three more. False means that the codes, the
// 16-bit length or the store are used up, and the table is then unchanged.
bool CTiffStringTable::AddString(uint32_t code, uint8_t byte)
{
    const uint32_t length = uint32_t(lengths_[code]) + 1;
    if (count_ >= kEntries || length > 0xFFFF || free_ + length > kStoreSize)
        return false;
    std::memmove(store_.get() + free_, store_.get() + offsets_[code], length - 1);
    store_[free_ + length - 1] = byte;
    lengths_[count_] = uint16_t(length);
    offsets_[count_] = free_;
    ++count_;
    free_ += length;
    return true;
}

namespace {

// Tops the decoder's bit buffer up with whole bytes: seven or six at once while eight are left in
// the data, else one at a time (zero bytes past the data, which sets pastData).
[[gnu::always_inline]] inline void TiffLzwRefill(const uint8_t* bytes, uint32_t size, uint64_t& buffer,
                                                 uint32_t& held, uint64_t& next, bool& pastData)
{
    // held counts the unread bits at the low end of buffer. The decoder calls with fewer than 12
    // held, so take is 7 for up to 7 bits and 6 above that, which leaves 63 bits at most. A take
    // of 0 would shift word by 64, so the function must not be called with a nearly full buffer.
    if (next + 8 <= size) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + next, 8);
        // Turns the little-endian load round so that the first byte of the data is the highest,
        // the order in which the codes are packed.
        word = __builtin_bswap64(word);
        const uint32_t take = (63 - held) / 8;
        buffer = buffer << (8 * take) | word >> (64 - 8 * take);
        held += 8 * take;
        next += take;
    } else {
        while (held <= 56)
            buffer = buffer << 8 | (next < size ? bytes[next] : 0u), ++next, held += 8;
        // Set once a zero byte has been made up. Real bits may still wait in buffer at that time,
        // so the decoder does not stop here but goes on under its count of codes.
        pastData = next > size;
    }
}

} // namespace

// Decodes LZW data into out and sets written to the bytes produced. A code that makes no sense
// ends the loop just as the end code does, with kNoErr and what was decoded so far. LoadStrip_ and
// ReadTile_ therefore clear their buffer first, so that a short result is followed by zeros.
int32_t CTiffLZWDecode::Decode(const uint8_t* bytes, uint32_t size, uint8_t* out, uint32_t outSize,
                               CTiffStringTable& table, uint32_t& written)
{
    written = 0;
    if (!table.IsReady())
        return kErrOutOfMemory;
    table.Reset();
    // Every string of a code beyond the single bytes was written to out before: the previous
    // string followed by the first byte of the one after it. A code is therefore kept as where
    // that string starts in out and its length, and written by copying those bytes. The entry
    // past the last takes the additions a full table makes no more.
    constexpr uint32_t kEntries = CTiffStringTable::kEntries;
    uint32_t starts[kEntries + 1];
    uint16_t lengths[kEntries + 1];
    starts[kTiffClearCode] = starts[kTiffEndCode] = 0;
    lengths[kTiffClearCode] = lengths[kTiffEndCode] = 0;
    uint32_t count = 258;
    // Codes are read most significant bit first through a 64-bit buffer; past the data it reads
    // zero bits.
    uint64_t buffer = 0;
    uint32_t held = 0;
    uint64_t next = 0;
    // Every code reads at least nine bits; past the data only zero codes (single bytes) could
    // follow, so the decoding ends with the data. Within the data the bound cannot be reached:
    // it is only counted once the data are used up.
    const uint64_t maxCodes = uint64_t(size) * 8 / 9 + 2;
    uint64_t codes = 0;
    bool pastData = false;
    uint32_t width = 9, widthLimit = 510;
    uint32_t at = 0;
    // The string written last: where it starts and its length; none before the first.
    uint32_t havePrevious = 0;
    uint32_t previousStart = 0, previousLength = 0;
    // The end of the bytes the short-string copies wrote past their strings.
    uint32_t dirty = 0;
    while (at < outSize) {
        // Nine bytes of data give a bound of 72 / 9 + 2 = 10 codes.
        if (pastData && codes >= maxCodes)
            break;
        ++codes;
        if (held < width)
            TiffLzwRefill(bytes, size, buffer, held, next, pastData);
        held -= width;
        // Bits of earlier codes still stand above the unread ones in buffer; the mask takes them
        // off.
        uint32_t code = uint32_t(buffer >> held) & ((1u << width) - 1);
        if (code < 256) {
            // The byte that completes the new entry is the first one the current code writes, and
            // it lands directly behind the previous string. A length of one more therefore covers
            // it: codes 65 and 66 written at 0 and 1 make entry 258 start 0, length 2. The slot is
            // filled without a test, and count moves on only when there is a previous string and
            // room in the table.
            starts[count] = previousStart, lengths[count] = uint16_t(previousLength + 1);
            count += havePrevious & uint32_t(count < kEntries);
            out[at] = uint8_t(code);
            previousStart = at, previousLength = 1, havePrevious = 1;
            ++at;
        } else if (code >= 258 && code < count) {
            const uint32_t from = starts[code], length = lengths[code];
            starts[count] = previousStart, lengths[count] = uint16_t(previousLength + 1);
            count += havePrevious & uint32_t(count < kEntries);
            previousStart = at, previousLength = length, havePrevious = 1;
            // from lies below at, so this bound keeps the sixteen-byte load inside out as well as
            // the store.
            if (length <= 16 && at + 16 <= outSize) {
                // Most strings are short: sixteen bytes loaded, then stored (the bytes past the
                // string's end are written over by the strings that follow).
                uint64_t head = 0, tail = 0;
                std::memcpy(&head, out + from, 8);
                std::memcpy(&tail, out + from + 8, 8);
                std::memcpy(out + at, &head, 8);
                std::memcpy(out + at + 8, &tail, 8);
                dirty = std::max(dirty, at + 16);
                at += length;
            } else {
                // A known string ends at or before at, so source and target do not overlap. One
                // longer than the room left is cut, which fills out and ends the loop.
                const uint32_t n = std::min(length, outSize - at);
                std::memcpy(out + at, out + from, n);
                at += n;
            }
        } else if (code == kTiffEndCode) {
            break;
        } else if (code == kTiffClearCode) {
            // The code after a clear is handled here at once. It has no earlier string to extend,
            // so it adds no entry, and codes from 258 up have no string yet and end the decoding.
            // The continue may pass over the width test below because count is 258 again and width
            // 9.
            count = 258, width = 9, widthLimit = 510;
            ++codes;
            if (held < width)
                TiffLzwRefill(bytes, size, buffer, held, next, pastData);
            held -= width;
            code = uint32_t(buffer >> held) & ((1u << width) - 1);
            if (code == kTiffEndCode || code >= count)
                break;
            // A clear code read as data is an empty string.
            if (code < 256)
                out[at] = uint8_t(code);
            previousStart = at, previousLength = code < 256 ? 1 : 0, havePrevious = 1;
            at += previousLength;
            continue;
        } else if (code <= count + 1 && havePrevious) {
            // Not in the table yet: the previous string and its own first byte (a zero byte
            // after an empty string). The copy runs forward over the bytes it has just written.
            if (count >= kEntries)
                break;
            // Codes 65 and 258 after a clear show the case: A is at 0 and count is 258, so entry
            // 258 becomes start 0, length 2. The loop copies out[0] to out[1] and then out[1] to
            // out[2], which gives AAA in all. A block copy would not do, as the last source byte
            // is the first one written.
            const uint32_t length = previousLength + 1;
            starts[count] = previousStart, lengths[count] = uint16_t(length), ++count;
            const uint32_t n = std::min(length, outSize - at);
            if (previousLength == 0)
                out[at] = 0;
            for (uint32_t i = 0; i < n; ++i)
                out[at + i] = out[previousStart + i];
            previousStart = at, previousLength = length;
            at += n;
        } else {
            break;
        }
        // The width goes up when count reaches 511, 1023 and 2047, one entry before the numbers
        // need the extra bit, as TIFF encoders do. A change one code early or late would misread
        // everything after it. At 12 bits the limit is kEntries, which count does not pass.
        if (count > widthLimit) {
            width = count <= 1022 ? 10 : count <= 2046 ? 11 : 12;
            widthLimit = count <= 1022 ? 1022 : count <= 2046 ? 2046 : kEntries;
        }
    }
    // What the copies wrote past the decoded bytes is cleared again.
    if (dirty > at)
        std::memset(out + at, 0, dirty - at);
    written = at;
    return kNoErr;
}

// Each byte is stored as its difference from the same byte of the pixel to the left, and adding
// from left to right brings it back modulo 256. At one byte a pixel 10, 5, 250 becomes 10, 15, 9.
// The first pixel of a row is stored as it is, so rows do not depend on each other, but data must
// begin at the start of a row.
void CTiffLZWDecode::UndoHorizontalPredictor(uint8_t* data, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    const size_t rowLength = size_t(width) * size_t(bytesPerPixel);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = data + size_t(y) * rowLength;
        for (size_t i = size_t(bytesPerPixel); i < rowLength; ++i)
            row[i] = uint8_t(row[i] + row[i - size_t(bytesPerPixel)]);
    }
}

// ==== Reading =======================================================================================

CImTiffFile::CImTiffFile(const CFileSp& spec, int32_t rowsPerStrip) : CImFile(spec, rowsPerStrip)
{
    fileType_ = kTiffFileType;
    // A negative strip size, a failed open or an unknown file size leaves valid_ unset, and Parse
    // then refuses. The size serves later as the bound for strip and tile data.
    if (rowsPerStrip >= 0 && Open(kPermRead) == kNoErr) {
        uint32_t size = 0;
        if (GetSize(size) == kNoErr) {
            fileSize_ = size;
            valid_ = 1;
        }
    }
}

CImTiffFile::~CImTiffFile() = default;

CImFile* CImTiffFile::New(const CFileSp& spec, int32_t rowsPerStrip, int32_t)
{
    return new (std::nothrow) CImTiffFile(spec, rowsPerStrip);
}

// Parse sets bigEndian_ from the first two bytes of the file; that must happen before this method
// or Get32_ is used on file data.
uint32_t CImTiffFile::Get16_(const uint8_t* p) const
{
    return bigEndian_ ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
}

uint32_t CImTiffFile::Get32_(const uint8_t* p) const
{
    return bigEndian_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                      : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Rounds up so that a partly filled last column counts: 1000 pixels in tiles of 256 make (1000 +
// 255) / 256 = 4. Without a tile width the answer is 0.
int32_t CImTiffFile::TilesAcross() const
{
    return tileWidth_ > 0 ? (width_ + tileWidth_ - 1) / tileWidth_ : 0;
}

int32_t CImTiffFile::TilesDown() const
{
    return tileLength_ > 0 ? (height_ + tileLength_ - 1) / tileLength_ : 0;
}

// A tiled picture takes one step, a call of ReadScanLines, for each tile; a picture in strips
// gives 0. dataType_ is settled by Parse, so the answer is of use only after it.
int32_t CImTiffFile::GetTotalConvertionSteps()
{
    return dataType_ == kImDataSteps ? TileCount() : 0;
}

// The values of a SHORT or LONG entry: in the entry when they fit in its four bytes, else at
// its offset. 2 for a count of 0 or above maxCount, 15 when they cannot be read.
int32_t CImTiffFile::ReadValues_(const uint8_t* entry, std::vector<uint32_t>& values, uint32_t maxCount)
{
    const uint32_t type = Get16_(entry + 2), count = Get32_(entry + 4);
    if ((type != kTiffShort && type != kTiffLong) || count == 0 || count > maxCount)
        return kErrInvalidFormat;
    // Two SHORTs just fill the entry's four bytes, while three take six and lie at the offset.
    // count has been held to maxCount before the buffer is sized by it.
    const uint32_t size = type == kTiffShort ? 2 : 4;
    std::vector<uint8_t> bytes(size_t(count) * size);
    if (count * size <= 4) {
        std::memcpy(bytes.data(), entry + 8, bytes.size());
    } else {
        uint32_t got = 0;
        if (SetFilePosAndRead(Get32_(entry + 8), reinterpret_cast<char*>(bytes.data()), uint32_t(bytes.size()), got))
            return kErrUnexpectedStatus;
    }
    values.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        values[i] = size == 2 ? Get16_(bytes.data() + 2 * i) : Get32_(bytes.data() + 4 * i);
    return kNoErr;
}

int32_t CImTiffFile::ReadTags_(uint32_t directory)
{
    uint8_t countBytes[2];
    uint32_t got = 0;
    if (const int32_t err = SetFilePosAndRead(directory, reinterpret_cast<char*>(countBytes), 2, got))
        return err;
    const uint32_t entries = Get16_(countBytes);
    if (entries == 0 || entries > 50)
        return kErrInvalidFormat;
    // Room for the 50 entries that the check above lets through.
    uint8_t table[50 * 12];
    if (const int32_t err = SetFilePosAndRead(directory + 2, reinterpret_cast<char*>(table), entries * 12, got))
        return err;
    bool haveWidth = false, haveHeight = false, haveBits = false, haveCompression = false, havePhotometric = false,
         haveSamples = false;
    double xResolution = 0.0, yResolution = 0.0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = table + 12 * i;
        const uint32_t tag = Get16_(e), type = Get16_(e + 2), count = Get32_(e + 4);
        // A single SHORT stands in the first two of the four value bytes. Read as a LONG in a
        // big-endian file, a width of 640 would come out as 640 * 65536. For longer data the four
        // bytes are an offset.
        const uint32_t value = type == kTiffShort && count == 1 ? Get16_(e + 8) : Get32_(e + 8);
        const bool single = count == 1 && (type == kTiffShort || type == kTiffLong);
        const bool singleShort = count == 1 && type == kTiffShort;
        switch (tag) {
        case 256:
        case 257:
            if (!single || value < 1 || value > uint32_t(kTiffMaxSide))
                return kErrInvalidFormat;
            (tag == 256 ? width_ : height_) = int32_t(value);
            (tag == 256 ? haveWidth : haveHeight) = true;
            break;
        case 258: {
            if (type != kTiffShort)
                return kErrInvalidFormat;
            // The bits a sample settle the bytes a pixel: one sample of 8 or 16 bits gives 1 or 2,
            // and three or four samples of 8 bits give 3 or 4. Three SHORTs no longer fit in the
            // entry, so value is then an offset, and bits has room for four of them.
            if (count == 1) {
                if (value != 8 && value != 16)
                    return kErrInvalidFormat;
                bytesPerPixel_ = value == 8 ? 1 : 2;
            } else if (count == 3 || count == 4) {
                uint8_t bits[8];
                if (SetFilePosAndRead(Get32_(e + 8), reinterpret_cast<char*>(bits), 2 * count, got))
                    return kErrUnexpectedStatus;
                for (uint32_t k = 0; k < count; ++k)
                    if (Get16_(bits + 2 * k) != 8)
                        return kErrInvalidFormat;
                bytesPerPixel_ = int32_t(count);
            } else {
                return kErrInvalidFormat;
            }
            haveBits = true;
            break;
        }
        case 259:
            // 1 is uncompressed and 5 is LZW; other schemes are refused here, so the reading code
            // needs to tell only these two apart.
            if (!singleShort || (value != 1 && value != 5))
                return kErrInvalidFormat;
            compression_ = int32_t(value), haveCompression = true;
            break;
        case 262:
            if (!singleShort || value < 1 || value > 3)
                return kErrInvalidFormat;
            photometric_ = int32_t(value), havePhotometric = true;
            break;
        case 273:
            if (const int32_t err = ReadValues_(e, stripOffsets_, kTiffMaxOffsets))
                return err;
            break;
        case 279:
            // Only a bound on how much of a compressed strip is read: a count that cannot be
            // read is no count.
            if (ReadValues_(e, stripByteCounts_, kTiffMaxOffsets) != kNoErr)
                stripByteCounts_.clear();
            break;
        case 277:
            if (!singleShort || (value != 1 && value != 3 && value != 4))
                return kErrInvalidFormat;
            samples_ = int32_t(value), haveSamples = true;
            break;
        case 278:
            if (!single)
                return kErrInvalidFormat;
            // Files may give a huge number to say that the picture is one strip. It is cut to fit
            // a signed 32-bit value, and Parse then brings it down to the height.
            fileRowsPerStrip_ = int32_t(std::min<uint32_t>(value, INT32_MAX));
            break;
        case 282:
        case 283: {
            if (type != kTiffRational || count != 1)
                return kErrInvalidFormat;
            uint8_t ratio[8];
            if (SetFilePosAndRead(Get32_(e + 8), reinterpret_cast<char*>(ratio), 8, got))
                return kErrUnexpectedStatus;
            const uint32_t denominator = Get32_(ratio + 4);
            // A zero denominator gives a resolution of 0 instead of a division by zero.
            const double r = denominator ? double(Get32_(ratio)) / denominator : 0.0;
            (tag == 282 ? xResolution : yResolution) = r;
            break;
        }
        case 296:
            if (!singleShort && count != 1)
                return kErrInvalidFormat;
            resolutionUnit_ = int32_t(value);
            break;
        case 317:
            if (!singleShort || (value != 1 && value != 2))
                return kErrInvalidFormat;
            predictor_ = int32_t(value);
            break;
        case 320:
            // The red, green and blue tables are read in one piece and kept in the file's byte
            // order; ConvertRows picks the high byte of each 16-bit entry.
            if (SetFilePosAndRead(value, reinterpret_cast<char*>(colourMap_), sizeof colourMap_, got))
                return kErrUnexpectedStatus;
            hasColourMap_ = 1;
            break;
        case 322:
        case 323:
            if (!single || value < 1 || value > uint32_t(kTiffMaxSide) + 1)
                return kErrInvalidFormat;
            (tag == 322 ? tileWidth_ : tileLength_) = int32_t(value);
            break;
        case 324:
            if (type != kTiffLong)
                return kErrInvalidFormat;
            if (const int32_t err = ReadValues_(e, tileOffsets_, kTiffMaxOffsets))
                return err;
            break;
        case 325:
            // An unreadable list is an error here, unlike the strip counts, because ReadTile_
            // reads a compressed tile by its count alone.
            if (const int32_t err = ReadValues_(e, tileByteCounts_, kTiffMaxOffsets))
                return err;
            break;
        default:
            break;
        }
    }
    // Tested after the loop, when the whole directory has been seen, so the check does not depend
    // on the order of the tags. Either kind of offsets will do; when both are present Parse takes
    // the tiles.
    if (!haveWidth || !haveHeight || !haveBits || !haveCompression || !havePhotometric || !haveSamples ||
        (stripOffsets_.empty() && tileOffsets_.empty()))
        return kErrInvalidFormat;
    if (photometric_ == 3 && !hasColourMap_)
        return kErrInvalidFormat;
    hdpi_ = float(xResolution);
    vdpi_ = float(yResolution);
    return kNoErr;
}

int32_t CImTiffFile::Parse(uint8_t infoOnly)
{
    if (!valid_ || !IsOpen() || parsed_)
        return kErrUnexpectedStatus;
    infoOnly_ = infoOnly;
    uint8_t head[8];
    uint32_t got = 0;
    if (const int32_t err = SetFilePosAndRead(0, reinterpret_cast<char*>(head), sizeof head, got))
        return err == kErrDamagedMedia ? kErrInvalidFormat : err;
    if (head[0] == 'M' && head[1] == 'M')
        bigEndian_ = 1;
    else if (head[0] == 'I' && head[1] == 'I')
        bigEndian_ = 0;
    else
        return kErrInvalidFormat;
    if (Get16_(head + 2) != 42)
        return kErrInvalidFormat;
    // The byte order must be known by now, as the offset at byte 4 and all tags are read through
    // it. Directories after the first are not followed.
    if (const int32_t err = ReadTags_(Get32_(head + 4)))
        return err;
    const bool tiled = !tileOffsets_.empty();
    if (tiled) {
        // Every tile needs its offset (and, compressed, its byte count).
        if (tileWidth_ < 1 || tileLength_ < 1 || uint64_t(TileCount()) > tileOffsets_.size() ||
            (compression_ == 5 && uint64_t(TileCount()) > tileByteCounts_.size()) ||
            uint64_t(tileWidth_) * uint64_t(tileLength_) * uint64_t(bytesPerPixel_) > kTiffMaxPiece)
            return kErrInvalidFormat;
        dataType_ = kImDataSteps;
    }
    // Zero, or more rows than the picture has, means a single strip. The number of strips is then
    // rounded up: 100 rows at 32 a strip need (100 + 31) / 32 = 4 offsets. With that check passed,
    // a row number divided by fileRowsPerStrip_ is a valid index into stripOffsets_.
    if (fileRowsPerStrip_ <= 0 || fileRowsPerStrip_ > height_)
        fileRowsPerStrip_ = height_;
    if (!tiled && uint64_t((height_ + fileRowsPerStrip_ - 1) / fileRowsPerStrip_) > stripOffsets_.size())
        return kErrInvalidFormat;
    if (rowsPerStrip_ == 0)
        rowsPerStrip_ = height_;
    sourceBitDepth_ = 8 * bytesPerPixel_;
    bitsPerChannel_ = bytesPerPixel_ == 2 ? 16 : 8;
    if (infoOnly) {
        parsed_ = 1;
        return kNoErr;
    }
    // The decoder's table is made once here and used again for each strip or tile.
    if (compression_ == 5) {
        table_.reset(new (std::nothrow) CTiffStringTable);
        if (!table_ || !table_->IsReady())
            return kErrOutOfMemory;
    }
    switch (resolutionUnit_) {
    case 1:
        // Unit 1 gives only the ratio of the two resolutions, so the horizontal one is set to 72
        // and the vertical one scaled to match: 2 by 1 becomes 72 by 36. vdpi_ has to be worked
        // out first, while hdpi_ still has the file's value.
        vdpi_ = hdpi_ != 0.0f ? vdpi_ * 72.0f / hdpi_ : 72.0f;
        hdpi_ = 72.0f;
        break;
    case 3:
        // From dots per centimetre to dots per inch: 100 becomes 254.
        hdpi_ *= 2.54f, vdpi_ *= 2.54f;
        break;
    default:
        break;
    }
    parsed_ = 1;
    return kNoErr;
}

// Reads and decodes file strip s into strip_.
int32_t CImTiffFile::LoadStrip_(int32_t s)
{
    // A caller may want only a few rows at a time; keeping the last strip lets several calls share
    // one decoding.
    if (s == stripHeld_)
        return kNoErr;
    // Stays unset until the strip is complete. After a failure strip_ may hold a mixture, which a
    // number left standing here would pass off as decoded rows.
    stripHeld_ = -1;
    const size_t rowLength = size_t(width_) * size_t(bytesPerPixel_);
    // The last strip may be shorter: with 100 rows at 32 a strip, strip 3 has 100 - 96 = 4.
    const int32_t rows = std::min(fileRowsPerStrip_, height_ - s * fileRowsPerStrip_);
    const size_t wanted = rowLength * size_t(rows);
    const int64_t offset = stripOffsets_[size_t(s)];
    if (wanted > kTiffMaxPiece || offset >= fileSize_)
        return kErrDamagedMedia;
    try {
        strip_.resize(wanted);
        if (compression_ == 5) {
            // A strip's compressed bytes: its count where the file gives one (LZW never takes
            // twice the bytes it decodes to), else up to twice its decoded size.
            int64_t packed = std::min<int64_t>(fileSize_ - offset, int64_t(2 * wanted));
            if (size_t(s) < stripByteCounts_.size() && stripByteCounts_[size_t(s)] > 0)
                packed = std::min<int64_t>(packed, stripByteCounts_[size_t(s)]);
            packed_.resize(size_t(packed));
        }
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    uint32_t got = 0;
    if (compression_ == 1) {
        if (const int32_t err = SetFilePosAndRead(uint32_t(offset), reinterpret_cast<char*>(strip_.data()),
                                                  uint32_t(wanted), got))
            return err;
    } else {
        // A strip's compressed bytes end where the file does, or earlier: what was read is
        // decoded and a strip that decodes short keeps zero rows at its end.
        const int32_t err = SetFilePosAndRead(uint32_t(offset), reinterpret_cast<char*>(packed_.data()),
                                              uint32_t(packed_.size()), got);
        if (err != kNoErr && got == 0)
            return err;
        // strip_ still has the pixels of the strip before, which would show through wherever this
        // one decodes short.
        std::fill(strip_.begin(), strip_.end(), uint8_t(0));
        uint32_t written = 0;
        CTiffLZWDecode decoder;
        if (const int32_t e = decoder.Decode(packed_.data(), got, strip_.data(), uint32_t(wanted), *table_, written))
            return e;
    }
    // This serves uncompressed strips as well: ReadScanLines sends them here when the file has a
    // predictor. It has to follow the decoding, as the differences are taken before packing.
    if (predictor_ == 2)
        CTiffLZWDecode().UndoHorizontalPredictor(strip_.data(), width_, rows, bytesPerPixel_);
    stripHeld_ = s;
    stripRows_ = rows;
    return kNoErr;
}

// Delivers the next tile in file order. destination is the first pixel of the whole picture on
// each call, not of the tile: with four tiles across, tile 6 is column 2 of tile row 1 and is put
// in its place from there.
int32_t CImTiffFile::ReadTile_(uint8_t* destination, int32_t rowBytes)
{
    if (tilesDelivered_ >= TileCount())
        return kErrUnexpectedStatus;
    const int32_t i = tilesDelivered_;
    const int32_t column = i % TilesAcross(), tileRow = i / TilesAcross();
    const size_t tileRowLength = size_t(tileWidth_) * size_t(bytesPerPixel_);
    const size_t tileBytes = tileRowLength * size_t(tileLength_);
    const uint32_t offset = tileOffsets_[size_t(i)];
    uint32_t got = 0;
    try {
        // Sets the tile to zeros, so that one which decodes short is not filled up with pixels of
        // the tile before.
        strip_.assign(tileBytes, 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    if (compression_ == 1) {
        // Where the file gives a count for a plain tile it must match exactly: 256 by 256 pixels
        // of three bytes are 196608.
        if (i < int32_t(tileByteCounts_.size()) && tileByteCounts_[size_t(i)] != tileBytes)
            return kErrDamagedMedia;
        if (const int32_t err = SetFilePosAndRead(offset, reinterpret_cast<char*>(strip_.data()), uint32_t(tileBytes), got))
            return err;
    } else {
        // Parse has made sure that a compressed picture has a count for each tile, so the index is
        // in range.
        const uint32_t count = tileByteCounts_[size_t(i)];
        if (int64_t(offset) + count > fileSize_)
            return kErrDamagedMedia;
        try {
            packed_.resize(count);
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        if (const int32_t err = SetFilePosAndRead(offset, reinterpret_cast<char*>(packed_.data()), count, got))
            return err;
        uint32_t written = 0;
        if (const int32_t err =
                CTiffLZWDecode().Decode(packed_.data(), count, strip_.data(), uint32_t(tileBytes), *table_, written))
            return err;
    }
    // Tiles are predicted row by row as strips are.
    if (predictor_ == 2)
        CTiffLZWDecode().UndoHorizontalPredictor(strip_.data(), tileWidth_, tileLength_, bytesPerPixel_);
    // The part of the tile inside the image.
    const int32_t x0 = column * tileWidth_, y0 = tileRow * tileLength_;
    // Tiles at the right and bottom edges are stored whole and cut here: in a picture 1000 wide
    // with tiles of 256, column 3 starts at 768 and gives 232 pixels.
    const int32_t pixels = std::min(tileWidth_, width_ - x0), rows = std::min(tileLength_, height_ - y0);
    if (const int32_t err = ConvertRows(strip_.data(), int32_t(tileRowLength),
                                        destination + int64_t(y0) * rowBytes + int64_t(x0) * 4, rowBytes, photometric_,
                                        bytesPerPixel_, rows, pixels, colourMap_[0], colourMap_[1], colourMap_[2]))
        return err;
    // Counted last, so that the call after an error tries the same tile again.
    ++tilesDelivered_;
    return kNoErr;
}

int32_t CImTiffFile::ReadScanLines(void* destination, int32_t rowBytes)
{
    // An information reader and a finished one answer without error and leave destination alone,
    // so success does not prove that rows were written.
    if (parsed_ && (infoOnly_ || done_))
        return kNoErr;
    if (!parsed_)
        return kErrUnexpectedStatus;
    if (compression_ != 1 && compression_ != 5)
        return kErrInvalidFormat;
    if (!destination || int64_t(rowBytes) < 4 * int64_t(width_))
        return kErrUnexpectedStatus;
    auto* out = static_cast<uint8_t*>(destination);
    if (dataType_ == kImDataSteps) {
        const int32_t err = ReadTile_(out, rowBytes);
        if (err == kNoErr && tilesDelivered_ >= TileCount())
            done_ = 1;
        return err;
    }
    // The last group is cut at the picture's end: with 100 rows and groups of 16, the call at row
    // 96 delivers four.
    const int32_t n = std::min(std::max(rowsPerStrip_, 0), height_ - nextScanLine_);
    const size_t rowLength = size_t(width_) * size_t(bytesPerPixel_);
    // This path uses strip_ as a plain buffer and leaves stripHeld_ alone. That works because the
    // parse fixes compression and predictor for the whole file: its rows come this way or through
    // LoadStrip_, not both.
    if (compression_ == 1 && predictor_ != 2) {
        // Uncompressed rows are read as they are wanted, each file strip's part in one piece.
        for (int32_t i = 0; i < n;) {
            const int32_t row = nextScanLine_ + i;
            const int32_t s = row / fileRowsPerStrip_;
            // A group is split where the file's strips meet, as they need not be neighbours in the
            // file. With 32 rows a strip, 40 rows from row 20 are read as 12 from strip 0 and 28
            // from strip 1.
            const int32_t rows = std::min(n - i, (s + 1) * fileRowsPerStrip_ - row);
            const int64_t at = int64_t(stripOffsets_[size_t(s)]) + int64_t(row - s * fileRowsPerStrip_) * int64_t(rowLength);
            const size_t bytes = size_t(rows) * rowLength;
            if (bytes > kTiffMaxPiece || at + int64_t(bytes) > fileSize_)
                return kErrDamagedMedia;
            try {
                if (strip_.size() < bytes)
                    strip_.resize(bytes);
            } catch (const std::bad_alloc&) {
                return kErrOutOfMemory;
            }
            uint32_t got = 0;
            if (const int32_t err = SetFilePosIfNecessaryAndRead(uint32_t(at), reinterpret_cast<char*>(strip_.data()),
                                                                 uint32_t(bytes), got))
                return err;
            if (const int32_t err = ConvertRows(strip_.data(), int32_t(rowLength), out + int64_t(i) * rowBytes, rowBytes,
                                                photometric_, bytesPerPixel_, rows, width_, colourMap_[0],
                                                colourMap_[1], colourMap_[2]))
                return err;
            i += rows;
        }
        // Moved on only after all rows are converted: an error leaves the position where it was,
        // though some rows may already be in out.
        nextScanLine_ += n;
        if (nextScanLine_ >= height_)
            done_ = 1;
        return kNoErr;
    }
    for (int32_t i = 0; i < n;) {
        const int32_t row = nextScanLine_ + i;
        const int32_t s = row / fileRowsPerStrip_;
        if (const int32_t err = LoadStrip_(s))
            return err;
        const int32_t inStrip = row - s * fileRowsPerStrip_;
        // stripRows_ is what LoadStrip_ found for this strip, so a short last strip is not read
        // past its end.
        const int32_t rows = std::min(n - i, stripRows_ - inStrip);
        if (const int32_t err = ConvertRows(strip_.data() + size_t(inStrip) * rowLength, int32_t(rowLength),
                                            out + int64_t(i) * rowBytes, rowBytes, photometric_, bytesPerPixel_, rows,
                                            width_, colourMap_[0], colourMap_[1], colourMap_[2]))
            return err;
        i += rows;
    }
    nextScanLine_ += n;
    if (nextScanLine_ >= height_)
        done_ = 1;
    return kNoErr;
}

// Only moves the position. Strips that are skipped whole are neither read nor decoded, because the
// reading paths work out their strip from nextScanLine_. The sum is taken in 64 bits, so a large
// count stops at the height instead of overflowing.
int32_t CImTiffFile::SkipScanLines(int32_t count)
{
    if (!parsed_ || count < 0)
        return kErrUnexpectedStatus;
    if (done_)
        return kNoErr;
    nextScanLine_ = int32_t(std::min<int64_t>(int64_t(nextScanLine_) + count, height_));
    if (nextScanLine_ >= height_)
        done_ = 1;
    return kNoErr;
}

// Turns rows as stored into 32-bit pixels with blue first. The layout follows from photometric and
// the bytes a pixel: 1 is grey, 2 is red, green and blue, 3 goes through the colour map. The
// pitches may be larger than the rows, which lets ReadTile_ place a tile inside a wider picture.
// The three colour tables must be given even when the layout does not use them.
int32_t CImTiffFile::ConvertRows(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                                 int32_t destinationPitch, int32_t photometric, int32_t bytesPerPixel, int32_t rows,
                                 int32_t pixels, const uint8_t* red, const uint8_t* green, const uint8_t* blue)
{
    if (parsed_ && infoOnly_)
        return kNoErr;
    if (!parsed_)
        return kErrUnexpectedStatus;
    if (!source || !destination || !red || !green || !blue)
        return kErrOutOfMemory;
    if (bytesPerPixel < 1 || bytesPerPixel > 4 || photometric < 1 || photometric > 3)
        return kErrInvalidFormat;
    // The high byte of a colour-map entry, in the file's byte order.
    const int32_t high = bigEndian_ ? 0 : 1;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* in = source + int64_t(y) * sourcePitch;
        uint8_t* out = destination + int64_t(y) * destinationPitch;
        if (photometric == 1 && bytesPerPixel == 1) {
            GrayRowTo32(pixels, in, out);
        } else if (photometric == 1 && bytesPerPixel == 2) {
            for (int32_t x = 0; x < pixels; ++x) {
                // Two-byte pixels are split 5-6-5 with blue in the low bits: 0xF800 gives red 31,
                // green 0 and blue 0 before widening.
                const uint32_t v = uint32_t(in[2 * x]) | uint32_t(in[2 * x + 1]) << 8;
                out[4 * x] = Widen5(v & 31);
                out[4 * x + 1] = Widen6((v >> 5) & 63);
                out[4 * x + 2] = Widen5(v >> 11);
                out[4 * x + 3] = 0;
            }
        } else if (photometric == 2 && bytesPerPixel == 3) {
            Bgr24RowTo32(pixels, in, out);
        } else if (photometric == 2 && bytesPerPixel == 4) {
            SwapRB32Row(pixels, in, out);
        } else if (photometric == 3 && bytesPerPixel == 1) {
            for (int32_t x = 0; x < pixels; ++x) {
                // Entries are two bytes each: for v = 5 in a little-endian file the high bytes are
                // at 2 * 5 + 1 = 11.
                const uint32_t v = in[x];
                out[4 * x] = blue[2 * v + high];
                out[4 * x + 1] = green[2 * v + high];
                out[4 * x + 2] = red[2 * v + high];
                out[4 * x + 3] = 0;
            }
        }
    }
    return kNoErr;
}

// ==== Writing =======================================================================================

CExTiffFile::CExTiffFile(const CFileSp& spec) : CExFile(spec)
{
    // Nothing is opened here; the file comes into being in BeginImage.
    valid_ = 1;
}

CExTiffFile::~CExTiffFile() = default;

CExFile* CExTiffFile::New(const CFileSp& spec, int32_t)
{
    return new (std::nothrow) CExTiffFile(spec);
}

// Creates the file, writes the complete header and makes the row buffer. The header states the
// full height and byte count before there is a single row, so WriteScanLine must follow exactly
// height times for the file to hold what it says.
int32_t CExTiffFile::BeginImage(int32_t width, int32_t height, uint8_t alpha, float hdpi, float vdpi)
{
    // Width and height are written as SHORT entries, which end at 65535. A writer that is already
    // open is refused, so a second header cannot land among the rows.
    if (!valid_ || open_ || width < 1 || height < 1 || width > 65535 || height > 65535)
        return kErrUnexpectedStatus;
    const uint32_t samples = alpha ? 4 : 3;
    // Worked out in 64 bits, as 65535 by 65535 by 4 does not fit in 32; the test below then makes
    // the later cast to uint32_t exact.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * samples;
    if (bytes + kTiffWrittenHeader > INT32_MAX)
        return kErrInvalidSize;
    width_ = width, height_ = height, alpha_ = alpha;
    hdpi_ = hdpi > 0.0f ? hdpi : 72.0f;
    vdpi_ = vdpi > 0.0f ? vdpi : 72.0f;
    if (const int32_t err = CreateOutput(nullptr, "TIFF"); err != kNoErr)
        return err;
    if (const int32_t err = Open(kPermWrite); err != kNoErr)
        return err;
    open_ = 1;
    // The mark for little-endian, 42, the directory's offset 8 and its 14 entries. These run from
    // byte 10 to byte 178, and the four zero bytes after them say that no further directory
    // follows.
    uint8_t header[kTiffWrittenHeader] = {'I', 'I', 42, 0, 8, 0, 0, 0, 14, 0};
    uint8_t* p = header + 10;
    // TIFF wants the entries in rising order of tag, and their number must agree with the 14
    // above. The values at byte 206 leave space for two more entries after the closing zeros,
    // which end at 182.
    TiffPutEntry(p, 254, kTiffLong, 1, 0);
    TiffPutEntry(p, 256, kTiffShort, 1, uint32_t(width));
    TiffPutEntry(p, 257, kTiffShort, 1, uint32_t(height));
    TiffPutEntry(p, 258, kTiffShort, samples, 206);
    TiffPutEntry(p, 259, kTiffShort, 1, 1);
    TiffPutEntry(p, 262, kTiffShort, 1, 2);
    // The pixels follow the header as one strip, which is why the rows per strip are the height
    // and the strip's byte count is the whole picture.
    TiffPutEntry(p, 273, kTiffLong, 1, kTiffWrittenHeader);
    TiffPutEntry(p, 277, kTiffShort, 1, samples);
    TiffPutEntry(p, 278, kTiffShort, 1, uint32_t(height));
    TiffPutEntry(p, 279, kTiffLong, 1, uint32_t(bytes));
    TiffPutEntry(p, 282, kTiffRational, 1, 214);
    TiffPutEntry(p, 283, kTiffRational, 1, 222);
    TiffPutEntry(p, 284, kTiffShort, 1, 1);
    TiffPutEntry(p, 296, kTiffShort, 1, 2);
    // Four depths are written in either case; without alpha the entry's count of 3 leaves the last
    // one out.
    for (int i = 0; i < 4; ++i)
        TiffPut16(header + 206 + 2 * i, 8);
    // Resolutions are fractions over 10000, which keeps four decimals: 72 is written as 720000 /
    // 10000.
    TiffPut32(header + 214, uint32_t(hdpi_ * 10000.0f));
    TiffPut32(header + 218, 10000);
    TiffPut32(header + 222, uint32_t(vdpi_ * 10000.0f));
    TiffPut32(header + 226, 10000);
    uint32_t count = sizeof header;
    if (const int32_t err = Write(count, reinterpret_cast<const char*>(header)); err != kNoErr)
        return err;
    try {
        // Made last, and WriteScanLine refuses while row_ is empty, so no rows can follow a header
        // that failed to be written.
        row_.assign(size_t(width) * samples, 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

// Converts one row of 32-bit pixels to the file's red-first order and appends it, dropping the
// fourth byte when there is no alpha. Rows go out in the order of the calls, top row first, since
// nothing here sets a file position.
int32_t CExTiffFile::WriteScanLine(const char* row)
{
    if (!open_ || !row || rowsWritten_ >= height_ || row_.empty())
        return kErrUnexpectedStatus;
    const auto* in = reinterpret_cast<const uint8_t*>(row);
    if (alpha_)
        SwapRB32Row(width_, in, row_.data());
    else
        Pixel32RowTo24Swapped(width_, in, row_.data());
    uint32_t count = uint32_t(row_.size());
    if (const int32_t err = Write(count, reinterpret_cast<const char*>(row_.data())); err != kNoErr)
        return err;
    // count is looked at again after the call, so a row written only in part is an error even when
    // Write reports none. rowsWritten_ then stays as it was.
    if (count != row_.size())
        return kErrDamagedMedia;
    ++rowsWritten_;
    return kNoErr;
}
