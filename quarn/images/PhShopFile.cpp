/*
 * Reads and writes Photoshop files at computed offsets and, separately, expands TIFF LZW strips.
 * For reading, ReadHeader must come first, since its channel and row counts help place the data;
 * ReadSectionLengths then finds dataStart_, and ReadRowLengths adds row offsets for run-length
 * data. ReadBand builds on ReadChannelRows and merges the separate colour planes into pixels. For
 * writing, CreateNew lays out the whole file and closes it, so it must be opened again before
 * WritePlaneRows fills the planes. ExpandLzwStrip shares no state with CPhShopFile: its table and
 * bit position last for one call.
 */
#include "quarn/images/PhShopFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/formats/PhotoShopFile.h"

namespace qimages {

namespace {

// Photoshop stores numbers high byte first, so 300 (0x012C) becomes the bytes 01 2C. Bits above
// the low 16 are dropped.
void PsdPut16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8), p[1] = uint8_t(v);
}

void PsdPut32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

uint32_t PsdGet16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

uint32_t PsdGet32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

CPhShopFile::CPhShopFile()
{
    valid_ = Init_() == kNoErr;
}

CPhShopFile::CPhShopFile(const CFileSp& spec) : CFile(spec)
{
    valid_ = Init_() == kNoErr;
}

CPhShopFile::~CPhShopFile()
{
    valid_ = 0;
}

int32_t CPhShopFile::Init_()
{
    // The run-length coder is made for each row it codes; nothing to make here.
    return kNoErr;
}

int32_t CPhShopFile::WriteHeader()
{
    // The zero fill supplies the reserved bytes 6 to 11, which nothing below sets.
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, signature_, 4);
    PsdPut16(header + 4, uint32_t(version_));
    PsdPut16(header + 12, uint32_t(channels_));
    PsdPut32(header + 14, uint32_t(rows_));
    PsdPut32(header + 18, uint32_t(columns_));
    PsdPut16(header + 22, uint32_t(depth_));
    PsdPut16(header + 24, uint32_t(mode_));
    uint32_t count = kHeaderSize;
    return WriteAt(0, count, reinterpret_cast<const char*>(header));
}

int32_t CPhShopFile::ReadHeader()
{
    uint8_t header[kHeaderSize];
    uint32_t count = kHeaderSize;
    if (const int32_t err = ReadAt(0, count, reinterpret_cast<char*>(header)))
        return err;
    std::memcpy(signature_, header, 4);
    version_ = int32_t(PsdGet16(header + 4));
    channels_ = int32_t(PsdGet16(header + 12));
    rows_ = int32_t(PsdGet32(header + 14));
    columns_ = int32_t(PsdGet32(header + 18));
    depth_ = int32_t(PsdGet16(header + 22));
    mode_ = int32_t(PsdGet16(header + 24));
    // The members are already set when this check runs, so after a failure they hold the refused
    // file's values. A side of 0x80000000 or more turns negative in the cast and fails the test
    // against 1. The colour mode is not checked here; ReadBand sorts it out.
    if (std::memcmp(signature_, "8BPS", 4) != 0 || version_ != 1 || channels_ < 1 || channels_ > kMostChannels ||
        rows_ < 1 || rows_ > kMostSide || columns_ < 1 || columns_ > kMostSide || (depth_ != 1 && depth_ != 8))
        return kErrInvalidFormat;
    return kNoErr;
}

int32_t CPhShopFile::WriteSectionLengths()
{
    uint8_t word[4];
    uint32_t count = 4;
    // Each word lies behind the sections before it, so the offsets add up their lengths. With
    // three empty sections the length words go to 26, 30 and 34, the compression word to 38, and
    // the data starts at 40.
    PsdPut32(word, modeLength_);
    if (const int32_t err = WriteAt(26, count, reinterpret_cast<const char*>(word)))
        return err;
    PsdPut32(word, resourcesLength_);
    // Set again before each call, so that the full 4 bytes are asked for whatever the last call
    // left in count.
    count = 4;
    if (const int32_t err = WriteAt(modeLength_ + 30, count, reinterpret_cast<const char*>(word)))
        return err;
    PsdPut32(word, layerLength_);
    count = 4;
    if (const int32_t err = WriteAt(modeLength_ + resourcesLength_ + 34, count, reinterpret_cast<const char*>(word)))
        return err;
    PsdPut16(word, uint32_t(compression_));
    count = 2;
    return WriteAt(modeLength_ + resourcesLength_ + layerLength_ + 38, count, reinterpret_cast<const char*>(word));
}

int32_t CPhShopFile::ReadSectionLengths()
{
    if (sectionsRead_)
        return kNoErr;
    uint32_t size = 0;
    if (const int32_t err = GetSize(size))
        return err;
    uint8_t word[4];
    uint32_t count = 4;
    if (const int32_t err = ReadAt(26, count, reinterpret_cast<char*>(word)))
        return err;
    // The sums are kept in 64 bits because a length near 4 GB in a damaged file would wrap in 32
    // bits and pass the checks. Each check reaches to the end of the next word to be read: the
    // resource length ends at mode + 34.
    const uint64_t mode = PsdGet32(word);
    if (mode + 34 > size)
        return kErrInvalidFormat;
    count = 4;
    if (const int32_t err = ReadAt(uint32_t(mode + 30), count, reinterpret_cast<char*>(word)))
        return err;
    const uint64_t resources = PsdGet32(word);
    if (mode + resources + 38 > size)
        return kErrInvalidFormat;
    count = 4;
    if (const int32_t err = ReadAt(uint32_t(mode + resources + 34), count, reinterpret_cast<char*>(word)))
        return err;
    const uint64_t layer = PsdGet32(word);
    if (mode + resources + layer + 40 > size)
        return kErrInvalidFormat;
    count = 2;
    if (const int32_t err = ReadAt(uint32_t(mode + resources + layer + 38), count, reinterpret_cast<char*>(word)))
        return err;
    // The members change only after all the checks have passed, so a failed call leaves them as
    // they were and a later one tries again.
    modeLength_ = uint32_t(mode), resourcesLength_ = uint32_t(resources), layerLength_ = uint32_t(layer);
    compression_ = int32_t(PsdGet16(word));
    afterCompression_ = int64_t(mode + resources + layer + 40);
    // Run-length rows begin behind their table. With empty sections, 3 channels and 100 rows, the
    // table takes 600 bytes from 40 on and dataStart_ is 640; channels_ and rows_ must hold the
    // header's values by now.
    dataStart_ = afterCompression_ + (compression_ != 0 ? int64_t(channels_) * rows_ * 2 : 0);
    sectionsRead_ = 1;
    return kNoErr;
}

int32_t CPhShopFile::ReadRowLengths()
{
    if (const int32_t err = ReadSectionLengths())
        return err;
    const size_t entries = size_t(channels_) * size_t(rows_);
    std::vector<uint8_t> table;
    try {
        table.resize(entries * 2);
        rowLengths_.resize(entries);
        // The extra entry holds the end of the last row, so the packed size of a run of rows is
        // the difference of two offsets, even at the end of the data.
        rowOffsets_.resize(entries + 1);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    uint32_t count = uint32_t(table.size());
    if (ReadAt(uint32_t(afterCompression_), count, reinterpret_cast<char*>(table.data())) != kNoErr)
        return kErrInvalidFormat;
    uint32_t size = 0;
    if (const int32_t err = GetSize(size))
        return err;
    int64_t at = dataStart_;
    for (size_t i = 0; i < entries; ++i) {
        // A running sum turns lengths into offsets: rows of 5, 7 and 4 bytes from 640 begin at
        // 640, 645 and 652, and the closing entry is 656.
        rowLengths_[i] = uint16_t(PsdGet16(table.data() + 2 * i));
        rowOffsets_[i] = at;
        at += rowLengths_[i];
    }
    rowOffsets_[entries] = at;
    if (at > int64_t(size))
        return kErrInvalidFormat;
    return kNoErr;
}

int32_t CPhShopFile::CreateNew(int32_t channels, int32_t rows, int32_t columns, int32_t depth)
{
    if (channels < 1 || rows < 1 || columns < 1 || (depth != 1 && depth != 8))
        return kErrInvalidParameter;
    channels_ = channels, rows_ = rows, columns_ = columns, depth_ = depth;
    mode_ = 3, version_ = 1;
    modeLength_ = resourcesLength_ = layerLength_ = 0;
    compression_ = 0;
    const uint64_t planes = uint64_t(channels) * uint64_t(rows) * uint64_t(columns);
    const uint64_t data = depth == 8 ? planes : (planes + 8) / 8;
    // The 40 bytes are the 26-byte header, three 4-byte lengths and the compression word. Three
    // 8-bit channels of 100 rows by 200 columns make a file of 60040 bytes.
    if (40 + data > INT32_MAX)
        return kErrInvalidSize;
    int32_t err = Create("8BIM", "8BPS");
    if (err == kNoErr)
        err = Open(kPermWrite);
    if (err == kNoErr)
        err = WriteHeader();
    if (err == kNoErr)
        err = WriteSectionLengths();
    dataStart_ = 40;
    // The file gets its full length up front, so WritePlaneRows, which jumps from plane to plane,
    // writes inside it.
    if (err == kNoErr)
        err = SetSize(uint32_t(40 + data));
    Close();
    if (err != kNoErr)
        (void)Delete();
    // The layout of a file just created is known, so ReadSectionLengths returns at once and the
    // zero lengths set above stay in force.
    sectionsRead_ = err == kNoErr;
    afterCompression_ = 40;
    return err;
}

int32_t CPhShopFile::WritePlaneRows(int32_t first, int32_t channel, int32_t count, const uint8_t* bytes)
{
    if (first < 0 || count < 0 || first + count > rows_ || channel < 0 || channel >= channels_ || !bytes)
        return kErrInvalidParameter;
    // Planes follow one another whole, at one byte a pixel. With 100 rows of 200 columns and
    // dataStart_ 40, row 32 of channel 1 lies at 40 + (32 + 100) * 200 = 26440.
    const int64_t at = dataStart_ + (int64_t(first) + int64_t(channel) * rows_) * columns_;
    uint32_t length = uint32_t(int64_t(count) * columns_);
    return WriteAt(uint32_t(at), length, reinterpret_cast<const char*>(bytes));
}

int32_t CPhShopFile::ReadPlaneRows(int32_t first, int32_t channel, int32_t count, uint8_t* buffer)
{
    if (first < 0 || count < 0 || first + count > rows_ || channel < 0 || channel >= channels_ || !buffer)
        return kErrInvalidParameter;
    // dataStart_ must be known here: ReadChannelRows reads the section lengths beforehand, and a
    // direct caller has to do the same.
    const int64_t at = dataStart_ + (int64_t(first) + int64_t(channel) * rows_) * columns_;
    uint32_t length = uint32_t(int64_t(count) * columns_);
    return ReadAt(uint32_t(at), length, reinterpret_cast<char*>(buffer));
}

int32_t CPhShopFile::ReadChannelRows(int32_t first, int32_t channel, int32_t count, uint8_t* buffer)
{
    if (const int32_t err = ReadSectionLengths())
        return err;
    if (first < 0 || count < 1 || first + count > rows_ || channel < 0 || channel >= channels_ || !buffer)
        return kErrInvalidFormat;
    if (compression_ == 0)
        return ReadPlaneRows(first, channel, count, buffer) == kNoErr ? int32_t(kNoErr) : int32_t(kErrInvalidFormat);
    if (rowLengths_.empty())
        if (const int32_t err = ReadRowLengths())
            return err;
    // Stored rows are numbered through all channels: row 10 of channel 2 in a 100-row image is
    // entry 210. Neighbouring rows of a channel lie together in the file, so one read fetches them
    // all.
    const size_t firstRow = size_t(channel) * size_t(rows_) + size_t(first);
    const int64_t from = rowOffsets_[firstRow];
    const int64_t total = rowOffsets_[firstRow + size_t(count)] - from;
    try {
        if (scratch_.size() < size_t(total))
            scratch_.resize(size_t(total));
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    uint32_t length = uint32_t(total);
    if (total > 0 && ReadAt(uint32_t(from), length, reinterpret_cast<char*>(scratch_.data())) != kNoErr)
        return kErrInvalidFormat;
    const uint8_t* packed = scratch_.data();
    for (int32_t r = 0; r < count; ++r) {
        const uint16_t rowLength = rowLengths_[firstRow + size_t(r)];
        if (!UnpackPhotoShopRow(packed, rowLength, buffer + size_t(r) * size_t(columns_), uint32_t(columns_)))
            return kErrInvalidFormat;
        // Moves on by the table's length and not by what unpacking used, so each row starts where
        // the table puts it.
        packed += rowLength;
    }
    return kNoErr;
}

int32_t CPhShopFile::ReadBand(int32_t first, int32_t count, uint32_t* pixels)
{
    if (const int32_t err = ReadSectionLengths())
        return err;
    if (count < 1 || count > kBandRows || !pixels)
        return kErrInvalidParameter;
    const size_t plane = size_t(count) * size_t(columns_);
    std::vector<uint8_t> planes;
    uint8_t colours[768];
    try {
        // Room for four planes at most; further channels are never read.
        planes.resize(plane * size_t(std::min(channels_, 4)));
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    if (mode_ == 2) {
        // An indexed file's colour table: 256 red, 256 green and 256 blue values.
        if (modeLength_ != 768)
            return kErrInvalidFormat;
        // The colour table starts at 30, right behind its length word at 26.
        uint32_t length = 768;
        if (ReadAt(30, length, reinterpret_cast<char*>(colours)) != kNoErr)
            return kErrInvalidFormat;
    }
    // RGB takes three or four planes. Every other mode reads channel 0 alone: as an index in mode
    // 2, otherwise as grey.
    const int32_t used = mode_ == 3 ? std::min(channels_, 4) : 1;
    if (mode_ == 3 && channels_ < 3)
        return kErrInvalidFormat;
    for (int32_t c = 0; c < used; ++c)
        if (const int32_t err = ReadChannelRows(first, c, count, planes.data() + size_t(c) * plane))
            return err;
    for (size_t i = 0; i < plane; ++i) {
        if (mode_ == 3) {
            // Without a fourth channel the pixel is opaque: 0x12, 0x34 and 0x56 give 0xFF123456.
            const uint32_t alpha = used == 4 ? planes[3 * plane + i] : 0xFF;
            pixels[i] = alpha << 24 | uint32_t(planes[i]) << 16 | uint32_t(planes[plane + i]) << 8 | planes[2 * plane + i];
        } else if (mode_ == 2) {
            const uint8_t index = planes[i];
            // The table holds its reds, greens and blues as three runs, so index 5 takes the bytes
            // 5, 261 and 517.
            pixels[i] = 0xFF000000u | uint32_t(colours[index]) << 16 | uint32_t(colours[256 + index]) << 8 |
                        colours[512 + index];
        } else {
            const uint32_t g = planes[i];
            pixels[i] = 0xFF000000u | g << 16 | g << 8 | g;
        }
    }
    return kNoErr;
}

int32_t WritePhotoShopImage(const CFileSp& spec, CImage* image)
{
    if (!image || !image->IsValid())
        return kErrOutOfMemory;
    const CiRect area = image->TotalArea();
    const int32_t width = area.Width(), height = area.Height();
    CPhShopFile file(spec);
    // Rows come before columns, so height is passed first. An image without width or height is
    // refused here.
    if (const int32_t err = file.CreateNew(3, height, width, 8))
        return err;
    if (const int32_t err = file.Open(CFile::kPermReadWrite))
        return err;
    CImNavigator nav(image, &area);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    std::vector<uint8_t> planes;
    try {
        planes.resize(size_t(CPhShopFile::kBandRows) * size_t(width) * 3);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    for (int32_t top = 0; top < height; top += CPhShopFile::kBandRows) {
        const int32_t rows = std::min(CPhShopFile::kBandRows, height - top);
        // Planes are packed by the band's own row count. A height of 70 gives bands of 32, 32 and
        // 6 rows, and in the last one green starts at 6 * width, not 32 * width.
        const size_t plane = size_t(rows) * size_t(width);
        for (int32_t y = 0; y < rows; ++y) {
            const CImVector* row = nav.AtAbs(0, top + y);
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t p = row[x].Get();
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                // Splits one pixel into red, green and blue; its top byte is dropped.
                planes[i] = uint8_t(p >> 16), planes[plane + i] = uint8_t(p >> 8), planes[2 * plane + i] = uint8_t(p);
            }
        }
        for (int32_t c = 0; c < 3; ++c)
            if (const int32_t err = file.WritePlaneRows(top, c, rows, planes.data() + size_t(c) * plane))
                return err;
    }
    return file.Close();
}

// ==== The second LZW decoder ========================================================================

SCountedBytes::SCountedBytes(const char* text)
{
    // Null gives an empty string. Longer text is cut at 65535 bytes, the most the 16-bit Length
    // can express; one more would wrap it to 0.
    const size_t length = text ? std::min<size_t>(std::strlen(text), 65535) : 0;
    bytes_.assign(text, text + length);
}

SCountedBytes::SCountedBytes(uint8_t byte) : bytes_(1, byte) {}

bool SCountedBytes::Append(uint8_t byte)
{
    if (bytes_.size() >= 65535)
        return false;
    try {
        bytes_.push_back(byte);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool SCountedBytes::Append(const SCountedBytes& other)
{
    // A sum over the limit leaves this string unchanged; nothing is appended in part.
    if (size_t(Length()) + other.Length() > 65535)
        return false;
    try {
        bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void LzwStringTableInit(std::vector<SCountedBytes>& table, int32_t& count)
{
    // Entries 256 and 257 stay empty, as those codes are commands. The count is also the next free
    // entry, so the first learned string becomes 258.
    table.assign(size_t(kLzwTableSize), SCountedBytes());
    for (int32_t i = 0; i < 256; ++i)
        table[size_t(i)] = SCountedBytes(uint8_t(i));
    count = 258;
}

int32_t LzwGetCode(const uint8_t* data, uint32_t size, uint32_t& bytePosition, uint32_t& bitPosition, int32_t width)
{
    int32_t code = 0;
    for (int32_t i = 0; i < width; ++i) {
        if (bytePosition >= size)
            return -1;
        // Takes one bit at a time, so codes may straddle bytes. At width 9 the bytes 80 00 give
        // 256 and leave the position at byte 1, bit 1.
        code = code << 1 | ((data[bytePosition] >> (7 - bitPosition)) & 1);
        if (++bitPosition == 8)
            bitPosition = 0, ++bytePosition;
    }
    return code;
}

int32_t ExpandLzwStrip(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize, uint32_t& produced)
{
    produced = 0;
    std::vector<SCountedBytes> table;
    int32_t count = 0;
    try {
        LzwStringTableInit(table, count);
    } catch (const std::bad_alloc&) {
        return kLzwStringFailure;
    }
    const auto emit = [&](const SCountedBytes& s) {
        // Clips at the end of out: with room for 3 bytes, a 5-byte string writes its first 3 and
        // the main loop ends.
        const uint32_t n = std::min<uint32_t>(s.Length(), outSize - produced);
        if (n)
            std::memcpy(out + produced, s.Bytes(), n);
        produced += n;
    };
    uint32_t bytePosition = 0, bitPosition = 0;
    int32_t width = 9;
    int32_t previous = -1;
    while (produced < outSize) {
        int32_t code = LzwGetCode(in, inSize, bytePosition, bitPosition, width);
        // Input that runs out without an end code also stops with 0, so produced is what tells the
        // caller how much of out was filled.
        if (code < 0 || code == kLzwEnd)
            break;
        if (code == kLzwClear) {
            LzwStringTableInit(table, count);
            width = 9;
            // Without a previous string, the first code after a clear adds no entry and cannot
            // join text from before the clear.
            previous = -1;
            continue;
        }
        if (code < count) {
            emit(table[size_t(code)]);
            // Each later code teaches one string, the previous one plus the first byte of this
            // one: 65 then 66 stores "AB" as 258. A full table learns nothing more, but its codes
            // still expand.
            if (previous >= 0 && count < kLzwTableSize) {
                SCountedBytes added = table[size_t(previous)];
                if (!added.Append(table[size_t(code)].Bytes()[0]))
                    return kLzwStringFailure;
                table[size_t(count++)] = std::move(added);
            }
        } else if (code == count && previous >= 0 && count < kLzwTableSize) {
            // Not in the table yet: the previous string and its own first byte.
            SCountedBytes added = table[size_t(previous)];
            // Arises when a code names the very string it completes: after 65, code 258 equals
            // count, so "A" plus "A" is stored and "AA" comes out.
            if (!added.Append(table[size_t(previous)].Bytes()[0]))
                return kLzwStringFailure;
            table[size_t(count++)] = std::move(added);
            emit(table[size_t(code)]);
        } else {
            return kErrInvalidFormat;
        }
        previous = code;
        // The width grows one entry early, as TIFF's LZW does. Once entry 510 is stored, count is
        // 511 and the next code has 10 bits, though 511 would still fit in 9; entries 1022 and
        // 2046 bring 11 and 12 bits.
        width = count <= 510 ? 9 : count <= 1022 ? 10 : count <= 2046 ? 11 : 12;
    }
    return kNoErr;
}

} // namespace qimages
