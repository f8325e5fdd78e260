/*
 * Reads and writes Photoshop files, turning their separate channel planes into pixels of blue,
 * green, red and alpha bytes and back. Parse walks the length-prefixed sections to the image data
 * and, for run-length files, builds a table of row positions; ReadScanLines then loads a strip of
 * each needed plane and interleaves them. The writer works the other way: BeginImage writes the
 * header, WriteScanLine extracts the one channel chosen by currentPass_, so the image's rows are
 * handed over once for each channel, and Finish must follow to write out gathered rows and the
 * table of row lengths.
 */
#include "imagegate/formats/PhotoShopFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"

namespace {

// The reader accepts sides up to this limit; the writer keeps to the smaller one below.
constexpr int32_t kPhotoShopMaxSide = 300000;
constexpr int32_t kPhotoShopMaxWritten = 30000;
constexpr size_t kPhotoShopWriteBlock = size_t(1) << 20;
// The most the reader holds of the planes at once.
constexpr uint64_t kPhotoShopMaxPlanes = uint64_t(1) << 30;

// The file's numbers are big-endian. Building them byte by byte works on a host of either byte
// order and at odd addresses.
uint32_t PhotoShopBe16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

uint32_t PhotoShopBe32(const uint8_t* p)
{
    // The casts come before the shifts because a byte promoted to int and shifted by 24 could
    // reach the sign bit.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void PhotoShopPut16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8), p[1] = uint8_t(v);
}

void PhotoShopPut32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

} // namespace

// ==== Run-length coding =============================================================================

void CRLCompression::Literal_(const uint8_t* from, uint32_t count)
{
    // A literal packet holds at most 128 bytes behind a header of count - 1. For 300 bytes this
    // writes packets of 128, 128 and 44 with headers 127, 127 and 43.
    while (count > 128) {
        output_[outputLength_++] = 127;
        std::memcpy(output_ + outputLength_, from, 128);
        outputLength_ += 128, from += 128, count -= 128;
    }
    // Callers pass an empty literal when two runs touch or a run ends the row; a header for it
    // would claim one byte that is not there.
    if (count == 0)
        return;
    output_[outputLength_++] = uint8_t(count - 1);
    std::memcpy(output_ + outputLength_, from, count);
    outputLength_ += count;
}

uint32_t CRLCompression::Compress()
{
    outputLength_ = 0;
    const uint8_t* in = input_;
    const uint32_t n = length_;
    // Bytes from literal up to i have been scanned but not yet written. They go out when a run
    // starts or the input ends.
    uint32_t i = 0, literal = 0;
    while (i < n) {
        // Fewer than three bytes cannot form a run, and stopping here also keeps the look at in[i
        // + 2] inside the input.
        if (n - i <= 2) {
            Literal_(in + literal, n - literal);
            return outputLength_;
        }
        // Only three or more equal bytes become a run; a pair stays in the literal. For 5 5 5 5 7
        // 8 the output is 253 5 for the run, then 1 7 8.
        if (in[i] == in[i + 1] && in[i] == in[i + 2]) {
            Literal_(in + literal, i - literal);
            uint32_t run = 3;
            while (run < 128 && i + run < n && in[i + run] == in[i])
                ++run;
            // The header is 1 - run as a signed byte: 3 gives -2 and 128 gives -127. The limit of
            // 128 means that -128, which UnpackPhotoShopRow skips, is never written.
            output_[outputLength_++] = uint8_t(1 - int32_t(run));
            output_[outputLength_++] = in[i];
            i += run;
            literal = i;
            continue;
        }
        // Moving on makes sense only if three bytes remain after this one. Otherwise no further
        // run can start and the rest is one literal.
        if (n - (i + 1) >= 3) {
            ++i;
            continue;
        }
        Literal_(in + literal, n - literal);
        return outputLength_;
    }
    // Reached when a run ends exactly at the end of the input, or for empty input; the literal is
    // then empty and adds nothing.
    Literal_(in + literal, n - literal);
    return outputLength_;
}

bool CRLCompression::Decompress(uint32_t produce)
{
    outputLength_ = 0;
    uint32_t at = 0;
    // The wanted output length ends the loop, not the end of the input. Input that runs out first
    // gives false, with outputLength_ telling how much was produced.
    while (outputLength_ < produce) {
        if (at >= length_)
            return false;
        const int32_t h = int8_t(input_[at++]);
        if (h >= 0) {
            // The last packet is cut to the room left, so output_ needs no more than produce
            // bytes. A packet of 10 with 4 bytes still wanted copies 4.
            const uint32_t count = std::min<uint32_t>(uint32_t(h) + 1, produce - outputLength_);
            if (at + count > length_)
                return false;
            std::memcpy(output_ + outputLength_, input_ + at, count);
            at += uint32_t(h) + 1;
            outputLength_ += count;
        } else {
            if (at >= length_)
                return false;
            const uint32_t count = std::min<uint32_t>(uint32_t(1 - h), produce - outputLength_);
            std::memset(output_ + outputLength_, input_[at++], count);
            outputLength_ += count;
        }
    }
    return true;
}

bool UnpackPhotoShopRow(const uint8_t* packed, uint32_t packedLength, uint8_t* out, uint32_t width)
{
    uint32_t at = 0, written = 0;
    // The packed length drives this loop, unlike Decompress. Bytes past width are checked and
    // dropped, and a row that unpacks short leaves the rest of out as it was and still returns
    // true.
    while (at < packedLength) {
        const int32_t h = int8_t(packed[at++]);
        // -128 is no packet: other programs end rows with it.
        if (h == -128)
            continue;
        if (h >= 0) {
            const uint32_t count = uint32_t(h) + 1;
            if (at + count > packedLength)
                return false;
            // written goes on counting past width, so this test must come before width - written,
            // which would wrap around.
            if (written < width)
                std::memcpy(out + written, packed + at, std::min(count, width - written));
            at += count, written += count;
        } else {
            if (at >= packedLength)
                return false;
            const uint32_t count = uint32_t(1 - h);
            if (written < width)
                std::memset(out + written, packed[at], std::min(count, width - written));
            ++at, written += count;
        }
    }
    return true;
}

// ==== Reading =======================================================================================

CImPhotoShopFile::CImPhotoShopFile(const CFileSp& spec, int32_t rowsPerStrip) : CImFile(spec, rowsPerStrip)
{
    fileType_ = kPhotoShopFileType;
    // Without a known size the reader stays invalid, because the position checks in Parse and
    // ReadPlaneRow_ compare against fileSize_.
    if (rowsPerStrip >= 0 && Open(kPermRead) == kNoErr) {
        uint32_t size = 0;
        if (GetSize(size) == kNoErr) {
            fileSize_ = size;
            valid_ = 1;
        }
    }
}

CImPhotoShopFile::~CImPhotoShopFile() = default;

CImFile* CImPhotoShopFile::New(const CFileSp& spec, int32_t rowsPerStrip, int32_t)
{
    return new (std::nothrow) CImPhotoShopFile(spec, rowsPerStrip);
}

int32_t CImPhotoShopFile::Parse(uint8_t infoOnly)
{
    if (!valid_ || !IsOpen() || parsed_)
        return kErrUnexpectedStatus;
    infoOnly_ = infoOnly;
    uint8_t h[26];
    uint32_t got = 0;
    if (const int32_t err = SetFilePosAndRead(0, reinterpret_cast<char*>(h), sizeof h, got))
        return err;
    // The fixed header is 26 bytes: channels at 12, height at 14, width at 18, bits at 22 and mode
    // at 24. Height comes before width.
    channels_ = int32_t(PhotoShopBe16(h + 12));
    const uint32_t height = PhotoShopBe32(h + 14), width = PhotoShopBe32(h + 18);
    const uint32_t bits = PhotoShopBe16(h + 22);
    mode_ = int32_t(PhotoShopBe16(h + 24));
    if (std::memcmp(h, "8BPS", 4) != 0 || mode_ > 16 || channels_ > 32 || bits > 32)
        return kErrInvalidFormat;
    // The sides are compared while still unsigned, so a value above INT32_MAX is refused here
    // instead of turning negative in width_ or height_.
    if (width < 1 || height < 1 || width > uint32_t(kPhotoShopMaxSide) || height > uint32_t(kPhotoShopMaxSide) ||
        !ImPictureSizeAccepted(width, height) || channels_ < 1)
        return kErrInvalidFormat;
    width_ = int32_t(width), height_ = int32_t(height);
    // At most four planes are read. channels_ keeps the file's own count, which is still needed to
    // find where the packed rows begin.
    channelsUsed_ = std::min(channels_, 4);
    // Bitmap files have one bit a pixel, the others eight bits a channel.
    if (bits > 8 || mode_ > 3 || bits != (mode_ == 0 ? 1u : 8u))
        return kErrInvalidFormat;
    sourceBitDepth_ = 8 * channelsUsed_;
    bitsPerChannel_ = 8;

    uint8_t word[4];
    int64_t at = 26;
    // Reads a big-endian length at a 64-bit position. Added lengths cannot wrap there, and testing
    // against fileSize_ first makes the cast to 32 bits lossless.
    auto readWord = [&](int64_t position, uint32_t& value) -> int32_t {
        if (position + 4 > fileSize_)
            return kErrDamagedMedia;
        if (const int32_t err = SetFilePosAndRead(uint32_t(position), reinterpret_cast<char*>(word), 4, got))
            return err;
        value = PhotoShopBe32(word);
        return kNoErr;
    };
    if (const int32_t err = readWord(at, modeDataLength_))
        return err;
    // Mode data of any other size is passed over, not refused; an indexed file without a full
    // palette fails later, in ReadScanLines.
    if (modeDataLength_ == sizeof palette_ &&
        SetFilePosAndRead(uint32_t(at + 4), reinterpret_cast<char*>(palette_), sizeof palette_, got) != kNoErr)
        return kErrDamagedMedia;
    at += 4 + int64_t(modeDataLength_);
    uint32_t resources = 0;
    if (const int32_t err = readWord(at, resources))
        return err;
    // The resources: the first resolution resource gives the resolution.
    const int64_t resourcesEnd = std::min<int64_t>(at + 4 + int64_t(resources), fileSize_);
    // The smallest resource takes 12 bytes: signature 4, id 2, empty name 2, length 4. A damaged
    // entry only ends this walk, since the next section is found from the section length and not
    // from r.
    for (int64_t r = at + 4; r + 12 <= resourcesEnd;) {
        uint8_t head[8];
        if (SetFilePosAndRead(uint32_t(r), reinterpret_cast<char*>(head), sizeof head, got) != kNoErr ||
            std::memcmp(head, "8BIM", 4) != 0)
            break;
        const uint32_t id = PhotoShopBe16(head + 4);
        // The name is a length byte plus text, padded to an even total: lengths 0 and 1 take 2
        // bytes, 2 and 3 take 4.
        const int64_t nameLength = (int64_t(head[6]) + 2) & ~int64_t(1);
        uint32_t length = 0;
        if (readWord(r + 6 + nameLength, length) != kNoErr)
            break;
        const int64_t data = r + 10 + nameLength;
        if (id == 1005 && length >= 16 && data + 16 <= resourcesEnd) {
            uint8_t resolution[16];
            if (SetFilePosAndRead(uint32_t(data), reinterpret_cast<char*>(resolution), 16, got) == kNoErr) {
                // Resolutions are 16.16 fixed point: 0x00480000 / 65536 is 72. The vertical one
                // sits 8 bytes on, behind two 16-bit unit fields.
                hdpi_ = float(PhotoShopBe32(resolution)) / 65536.0f;
                vdpi_ = float(PhotoShopBe32(resolution + 8)) / 65536.0f;
            }
            break;
        }
        // Resource data is padded to an even length too: 15 bytes of data move r on by 16.
        r = data + ((int64_t(length) + 1) & ~int64_t(1));
    }
    at += 4 + int64_t(resources);
    uint32_t layers = 0;
    if (const int32_t err = readWord(at, layers))
        return err;
    // The layer section is skipped whole; the pixels come from the merged image behind it.
    at += 4 + int64_t(layers);
    uint8_t compression[2];
    if (at + 2 > fileSize_)
        return kErrDamagedMedia;
    if (const int32_t err = SetFilePosAndRead(uint32_t(at), reinterpret_cast<char*>(compression), 2, got))
        return err;
    compression_ = int32_t(PhotoShopBe16(compression));
    if (compression_ != 0 && compression_ != 1)
        return kErrInvalidFormat;
    dataOffset_ = at + 2;
    // An information read stops before any row buffer is allocated, so ReadScanLines must refuse
    // when infoOnly_ is set.
    if (infoOnly) {
        parsed_ = 1;
        return kNoErr;
    }
    if (rowsPerStrip_ == 0)
        rowsPerStrip_ = height_;
    [[maybe_unused]] const uint32_t rowLength = mode_ == 0 ? (width + 7) / 8 : width;
    // Each plane buffer holds one strip at width bytes a row, even for bitmap files, whose packed
    // rows need less. This keeps one row stride for all modes.
    const uint64_t planeBytes = uint64_t(std::min(rowsPerStrip_, height_)) * width;
    if (planeBytes * uint64_t(channelsUsed_) > kPhotoShopMaxPlanes)
        return kErrOutOfMemory;
    try {
        for (int32_t k = 0; k < channelsUsed_; ++k)
            planes_[k].assign(size_t(planeBytes), 0);
        if (compression_ == 1) {
            // Only the rows of the channels in use get entries, channel after channel, so the row
            // of a channel is at channel * height_ + row.
            const size_t entries = size_t(height_) * size_t(channelsUsed_);
            rowLengths_.assign(entries, 0);
            rowOffsets_.assign(entries, 0);
            std::vector<uint8_t> table(entries * 2);
            if (dataOffset_ + int64_t(table.size()) > fileSize_)
                return kErrDamagedMedia;
            if (const int32_t err = SetFilePosAndRead(uint32_t(dataOffset_), reinterpret_cast<char*>(table.data()),
                                                      uint32_t(table.size()), got))
                return err;
            // The rows begin after the table of every channel of the file.
            int64_t offset = dataOffset_ + int64_t(height_) * channels_ * 2;
            uint32_t longest = 0;
            for (size_t i = 0; i < entries; ++i) {
                rowLengths_[i] = uint16_t(PhotoShopBe16(table.data() + 2 * i));
                // The file stores lengths only; the running sum gives each row's position, so rows
                // can be read in any order. A position too large for 32 bits is pinned to the
                // maximum, which fails the size check in ReadPlaneRow_ for any row with data.
                rowOffsets_[i] = uint32_t(std::min<int64_t>(offset, UINT32_MAX));
                offset += rowLengths_[i];
                longest = std::max<uint32_t>(longest, rowLengths_[i]);
            }
            // Sized for the longest row, so ReadPlaneRow_ can unpack every row without allocating.
            packed_.assign(longest, 0);
        }
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    parsed_ = 1;
    return kNoErr;
}

// One row of one channel's plane, unpacked, into out (the plane's row length).
int32_t CImPhotoShopFile::ReadPlaneRow_(int32_t channel, int32_t row, uint8_t* out)
{
    // Bitmap rows are padded to whole bytes: 10 pixels take 2.
    const uint32_t rowLength = mode_ == 0 ? uint32_t(width_ + 7) / 8 : uint32_t(width_);
    uint32_t got = 0;
    if (compression_ == 0) {
        // Raw planes follow one another without a table, so the position is plain arithmetic, done
        // in 64 bits.
        const int64_t at = dataOffset_ + (int64_t(channel) * height_ + row) * rowLength;
        if (at + rowLength > fileSize_)
            return kErrDamagedMedia;
        return SetFilePosAndRead(uint32_t(at), reinterpret_cast<char*>(out), rowLength, got);
    }
    const size_t i = size_t(channel) * size_t(height_) + size_t(row);
    const uint32_t length = rowLengths_[i];
    if (int64_t(rowOffsets_[i]) + length > fileSize_)
        return kErrDamagedMedia;
    if (length > 0)
        if (const int32_t err = SetFilePosAndRead(rowOffsets_[i], reinterpret_cast<char*>(packed_.data()), length, got))
            return err;
    return UnpackPhotoShopRow(packed_.data(), length, out, rowLength) ? kNoErr : kErrUnexpectedStatus;
}

int32_t CImPhotoShopFile::ReadScanLines(void* destination, int32_t rowBytes)
{
    if (!parsed_ || infoOnly_ || nextScanLine_ >= height_ || !destination || int64_t(rowBytes) < 4 * int64_t(width_))
        return kErrUnexpectedStatus;
    int32_t needed = 0;
    // Settles how many planes the mode needs. Parse accepts some files that are refused here, so
    // their size can be known though no row can be read.
    switch (mode_) {
    case 0:
        if (channelsUsed_ != 1)
            return kErrInvalidFormat;
        needed = 1;
        break;
    case 1:
    case 2:
        if (mode_ == 2 && modeDataLength_ != sizeof palette_)
            return kErrInvalidFormat;
        // A second channel of a grey or indexed file serves as alpha.
        needed = std::min(channelsUsed_, 2);
        break;
    default:
        if (channelsUsed_ < 3)
            return kErrInvalidFormat;
        needed = channelsUsed_;
        break;
    }
    // The last strip may hold fewer rows than rowsPerStrip_.
    const int32_t n = std::min(std::max(rowsPerStrip_, 0), height_ - nextScanLine_);
    const size_t w = size_t(width_);
    // A pixel's bytes lie in different planes, so the whole strip of each plane is loaded before
    // interleaving starts. An error returns with nextScanLine_ unchanged.
    for (int32_t k = 0; k < needed; ++k) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t err = ReadPlaneRow_(k, nextScanLine_ + i, planes_[k].data() + size_t(i) * w);
            // A bitmap row that cannot be had is left as it was.
            if (err != kNoErr && !(mode_ == 0 && compression_ == 1))
                return err;
        }
    }
    auto* out = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < n; ++i, out += rowBytes) {
        const uint8_t* p[4] = {};
        for (int32_t k = 0; k < needed; ++k)
            p[k] = planes_[k].data() + size_t(i) * w;
        for (size_t x = 0; x < w; ++x) {
            uint8_t* o = out + 4 * x;
            switch (mode_) {
            case 0: {
                // The leftmost pixel is the highest bit, and a set bit is black: the byte 0xA0
                // makes pixels 0 and 2 black and the other six white.
                const uint8_t v = (p[0][x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
                o[0] = o[1] = o[2] = v, o[3] = 0;
                break;
            }
            case 1:
                o[0] = o[1] = o[2] = p[0][x];
                o[3] = needed > 1 ? p[1][x] : 0;
                break;
            case 2: {
                const uint32_t v = p[0][x];
                // The palette is three tables of 256: all reds, then greens, then blues. The
                // output order is blue, green, red.
                o[0] = palette_[512 + v], o[1] = palette_[256 + v], o[2] = palette_[v];
                o[3] = needed > 1 ? p[1][x] : 0;
                break;
            }
            default:
                o[0] = p[2][x], o[1] = p[1][x], o[2] = p[0][x];
                o[3] = needed > 3 ? p[3][x] : 0;
                break;
            }
        }
    }
    nextScanLine_ += n;
    return kNoErr;
}

int32_t CImPhotoShopFile::SkipScanLines(int32_t count)
{
    if (count <= 0)
        return kNoErr;
    if (nextScanLine_ > height_)
        return kErrUnexpectedStatus;
    // Nothing is read to skip, because each row's position follows from its number. The 64-bit sum
    // keeps a huge count from overflowing before it is cut to height_.
    nextScanLine_ = int32_t(std::min<int64_t>(int64_t(nextScanLine_) + count, height_));
    return kNoErr;
}

// ==== Writing =======================================================================================

CExPhotoShopFile::CExPhotoShopFile(const CFileSp& spec, int32_t option) : CExFile(spec), option_(option)
{
    valid_ = 1;
}

CExPhotoShopFile::~CExPhotoShopFile() = default;

CExFile* CExPhotoShopFile::New(const CFileSp& spec, int32_t option)
{
    return new (std::nothrow) CExPhotoShopFile(spec, option);
}

uint8_t CExPhotoShopFile::OptionName(int32_t option, char* name)
{
    // Option 1 maps to text 0 and option 2 to text 1; the 0 answer marks the end of the list.
    if (option < 1 || option > 2)
        return 0;
    ReadLibraryText(name, 102, uint32_t(option - 1), 256, "");
    return 1;
}

int32_t CExPhotoShopFile::BeginImage(int32_t width, int32_t height, uint8_t alpha, float hdpi, float vdpi)
{
    // Photoshop's own limit keeps every coded row's length in its 16-bit field.
    if (!valid_ || open_ || width < 1 || height < 1 || width > kPhotoShopMaxWritten || height > kPhotoShopMaxWritten)
        return kErrUnexpectedStatus;
    const int32_t channels = alpha ? 4 : 3;
    // Allows two bytes for each sample plus a margin for each row, so file positions stay within
    // the signed 32 bits SetFilePos is given here. 20000 x 15000 in three channels comes to about
    // 1.8 billion and passes; 30000 x 30000 gives 5.4 billion and is refused.
    if (kPhotoShopWrittenData + 2 * uint64_t(channels) * uint64_t(height) * (uint64_t(width) + 2) > INT32_MAX)
        return kErrInvalidSize;
    width_ = width, height_ = height, alpha_ = alpha;
    hdpi_ = hdpi > 0.0f ? hdpi : 72.0f;
    vdpi_ = vdpi > 0.0f ? vdpi : 72.0f;
    // One pass for each channel, since the file stores whole planes.
    passes_ = channels;
    if (const int32_t err = CreateOutput(nullptr, "8BPS"); err != kNoErr)
        return err;
    if (const int32_t err = Open(kPermWrite); err != kNoErr)
        return err;
    open_ = 1;
    // The array starts zeroed, so reserved bytes and the empty resource name need no writes of
    // their own.
    uint8_t header[kPhotoShopWrittenData] = {'8', 'B', 'P', 'S'};
    PhotoShopPut16(header + 4, 1);
    PhotoShopPut16(header + 12, uint32_t(channels));
    PhotoShopPut32(header + 14, uint32_t(height));
    PhotoShopPut32(header + 18, uint32_t(width));
    PhotoShopPut16(header + 22, 8);
    PhotoShopPut16(header + 24, 3);
    PhotoShopPut32(header + 26, 0);
    // 28 bytes of resources: signature 4, id 2, name 2, length 4 and data 16. Adding a resource
    // means changing this length and the offsets after it.
    PhotoShopPut32(header + 30, 28);
    std::memcpy(header + 34, "8BIM", 4);
    PhotoShopPut16(header + 38, 1005);
    PhotoShopPut32(header + 42, 16);
    PhotoShopPut32(header + 46, uint32_t(hdpi_ * 65536.0f));
    PhotoShopPut16(header + 50, 1);
    PhotoShopPut16(header + 52, 1);
    PhotoShopPut32(header + 54, uint32_t(vdpi_ * 65536.0f));
    PhotoShopPut16(header + 58, 1);
    PhotoShopPut16(header + 60, 1);
    PhotoShopPut32(header + 62, 0);
    PhotoShopPut16(header + 66, option_ == 2 ? 1 : 0);
    uint32_t count = sizeof header;
    if (const int32_t err = Write(count, reinterpret_cast<const char*>(header)); err != kNoErr)
        return err;
    try {
        row_.assign(size_t(width), 0);
        // A flush happens once a full block is gathered, so room for a block plus one worst-case
        // row means that pending_ never has to grow.
        pending_.reserve(kPhotoShopWriteBlock + CRLCompression::WorstCase(uint32_t(width)));
        if (option_ == 2) {
            packed_.assign(CRLCompression::WorstCase(uint32_t(width)), 0);
            table_.assign(2 * size_t(channels) * size_t(height), 0);
        }
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    if (option_ == 2) {
        tableAt_ = kPhotoShopWrittenData;
        // The row lengths are known only after coding, so room for the table is left here and
        // Finish fills it in.
        if (const int32_t err = SetFilePos(kPosFromStart, int32_t(tableAt_ + table_.size())); err != kNoErr)
            return err;
    }
    return kNoErr;
}

int32_t CExPhotoShopFile::WriteScanLine(const char* row)
{
    // An empty row_ means that BeginImage stopped before its buffers were made, even though open_
    // was already set.
    if (!open_ || !row || rowsWritten_ >= height_ || currentPass_ >= passes_ || row_.empty())
        return kErrUnexpectedStatus;
    // Red, green, blue and alpha are the bytes 2, 1, 0 and 3 of a pixel.
    static constexpr int32_t kByteOfPass[4] = {2, 1, 0, 3};
    const auto* in = reinterpret_cast<const uint8_t*>(row);
    const int32_t byte = kByteOfPass[currentPass_];
    for (int32_t x = 0; x < width_; ++x)
        row_[size_t(x)] = in[4 * x + byte];
    const uint8_t* out = row_.data();
    uint32_t count = uint32_t(width_);
    if (option_ == 2) {
        CRLCompression coder(row_.data(), uint32_t(width_), packed_.data());
        count = coder.Compress();
        // Lengths are stored by channel and then by row, the same order in which the rows reach
        // the file.
        PhotoShopPut16(table_.data() + 2 * (size_t(currentPass_) * size_t(height_) + size_t(rowsWritten_)), count);
        out = packed_.data();
    }
    // Rows are gathered and written about a megabyte at a time.
    pending_.insert(pending_.end(), out, out + count);
    ++rowsWritten_;
    return pending_.size() >= kPhotoShopWriteBlock ? Flush_() : kNoErr;
}

int32_t CExPhotoShopFile::Flush_()
{
    if (pending_.empty())
        return kNoErr;
    uint32_t count = uint32_t(pending_.size());
    const uint32_t wanted = count;
    const int32_t err = Write(count, reinterpret_cast<const char*>(pending_.data()));
    // Cleared before the error test, so a later flush does not write the same bytes twice.
    pending_.clear();
    if (err != kNoErr)
        return err;
    // Write gets count by reference, and it is compared with the wanted size to turn a short write
    // into an error.
    return count == wanted ? kNoErr : kErrDamagedMedia;
}

int32_t CExPhotoShopFile::Finish()
{
    if (!open_)
        return kErrUnexpectedStatus;
    // The gathered rows go first, at the current file position; WriteAt then goes back to the
    // space left for the table.
    if (const int32_t err = Flush_())
        return err;
    if (option_ != 2)
        return kNoErr;
    uint32_t count = uint32_t(table_.size());
    return WriteAt(tableAt_, count, reinterpret_cast<const char*>(table_.data()));
}
