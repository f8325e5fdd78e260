/*
 * Draws a picture through the platform's media layer into memory and hands its rows to the
 * library, and in the other direction writes rows out as a PICT file. Reading goes constructor,
 * Parse, then ReadScanLines in strips or ReadInScaledImage from the top; both copy from the world
 * that Parse filled. Writing goes BeginImage, one WriteScanLine a row from the top down, then
 * Finish. RegisterMediaImporters enters the media layer's importers in the registry with
 * CImPICTFile as their reader.
 */
#include "imagegate/formats/PictFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <strings.h>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/formats/PhotoShopFile.h"
#include "imagegate/util/LibraryServices.h"
#include "imagegate/util/MemoryRoutines.h"
#include "imagegate/util/TextRoutines.h"
#include "platform/ImagingComponents.h"

namespace {

// The media layer's state for as long as the library runs: it is never shut down.
bool gMediaStarted = false;
bool gMediaFailed = false;

// Goes by the name alone: SCAN.PCT matches and scan.pict does not. A null path counts as length 0
// and answers false.
bool PictIsPictureFile(const CFileSp& spec)
{
    const char* path = spec.Path();
    const size_t length = path ? std::strlen(path) : 0;
    return length >= 4 && strcasecmp(path + length - 4, ".pct") == 0;
}

// Forwards a picture file's drawing progress to the library's progress display.
struct SPictProgress {
    ProgressState state;
};

// A 1 reports that the user cancelled; Parse turns the abort code of the drawing call into
// kStatusCancelled.
int32_t PictDrawProgress(int32_t value, void* context)
{
    auto* progress = static_cast<SPictProgress*>(context);
    progress->state.pendingPosition = value;
    return ProgressPoll(&progress->state) == kStatusCancelled ? 1 : 0;
}

// Stores the low 16 bits, high byte first, and moves the caller's pointer on, so consecutive calls
// lay out fields without gaps.
void PictPut16(uint8_t*& p, uint32_t v)
{
    p[0] = uint8_t(v >> 8), p[1] = uint8_t(v);
    p += 2;
}

void PictPut32(uint8_t*& p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
    p += 4;
}

// A rectangle is top, left, bottom, right; starting at 0, 0 makes the last two the height and the
// width.
void PictPutRect(uint8_t*& p, int32_t height, int32_t width)
{
    PictPut16(p, 0);
    PictPut16(p, 0);
    PictPut16(p, uint32_t(height));
    PictPut16(p, uint32_t(width));
}

// Whether an entry, present or not, has the type as its main type (the disabled Photo CD entry
// keeps an importer of its type out).
bool PictRegistryHasMainType(uint32_t type)
{
    for (int32_t i = 0; i < FormatCount(); ++i)
        if (FormatEntry(i)->types[0] == type)
            return true;
    return false;
}

// The media layer's own picture formats, which never get an entry.
bool PictIsMediaOwnType(uint32_t type)
{
    return type == FourCharCode('Q', 'I', 'F', ' ') || type == FourCharCode('Q', 'T', 'I', ' ') ||
           type == FourCharCode('Q', 'T', 'I', 'F') || type == FourCharCode('q', 't', 'i', 'f') ||
           type == FourCharCode('g', 'r', 'i', 'p');
}

} // namespace

bool MediaLayerAvailable()
{
    if (gMediaStarted)
        return true;
    if (gMediaFailed)
        return false;
    if (platform::StartMediaLayer(1) != 0) {
        gMediaFailed = true;
        return false;
    }
    gMediaStarted = true;
    return true;
}

uint32_t MediaImporterExtensionCode(uint32_t subtype)
{
    // PNGf becomes .PNG: the shift drops the last character and the dot takes the freed top byte.
    if ((subtype >> 24) == '.')
        return subtype;
    return uint32_t('.') << 24 | (subtype >> 8);
}

void RegisterMediaImporters()
{
    if (!MediaLayerAvailable())
        return;
    uint32_t cookie = 0, subtype = 0;
    // The count is tested first, so no importer is fetched once the registry is full. The cookie
    // carries the position in the enumeration from call to call.
    while (FormatCount() < kMaxImageFormats && platform::NextGraphicsImporter(cookie, subtype)) {
        if (PictIsMediaOwnType(subtype) || PictRegistryHasMainType(subtype))
            continue;
        const char description[5] = {char(subtype >> 24), char(subtype >> 16), char(subtype >> 8), char(subtype), 0};
        if (CImageGate_InternalRW::InitializeReader_Custom(subtype, MediaImporterExtensionCode(subtype),
                                                           description, &CImPICTFile::New) != kNoErr)
            break;
    }
}

// ==== Reading =======================================================================================

CImPICTFile::CImPICTFile(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize)
    : CImFile(spec, rowsPerStrip)
{
    fileType_ = kPictFileType;
    // A negative strip size or a failed open leaves valid_ unset, and Parse then refuses.
    if (rowsPerStrip >= 0 && Open(kPermRead) == kNoErr) {
        valid_ = 1;
        largestSize_ = largestSize;
    }
}

CImPICTFile::~CImPICTFile() = default;

CImFile* CImPICTFile::New(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize)
{
    return new (std::nothrow) CImPICTFile(spec, rowsPerStrip, largestSize);
}

// Asks for the picture's size and type first, then draws it whole into world_; the row methods
// later copy from there and do not touch the file.
int32_t CImPICTFile::Parse(uint8_t infoOnly)
{
    if (!valid_ || !IsOpen() || parsed_)
        return kErrUnexpectedStatus;
    infoOnly_ = infoOnly;
    // A strip reader draws at full size; a reduced read fits the picture into the largest size.
    const int32_t box = rowsPerStrip_ > 1 ? 0 : std::max(largestSize_, 0);
    const bool pictureFile = PictIsPictureFile(spec_);
    // Without the media layer a picture file is read by the program's own reader, if it has one.
    if (!MediaLayerAvailable() && !(pictureFile && platform::PictureFilesReadable()))
        return kErrGeneric;
    const char* path = spec_.Path();
    platform::SMediaPictureInfo info;
    {
        // Opening an importer takes memory of its own.
        CMemoryFreeSelect reserve(pictureFile ? 0 : 0x200000);
        if (const int32_t err = platform::DescribeMediaPicture(path, pictureFile, info))
            return err;
    }
    nativeWidth_ = info.width;
    nativeHeight_ = info.height;
    // Resolutions come as 16.16 fixed point: 0x00480000 / 65536 is 72 dpi.
    hdpi_ = float(info.hResolution) / 65536.0f;
    vdpi_ = float(info.vResolution) / 65536.0f;
    sourceBitDepth_ = pictureFile ? 0 : (info.depth & 31);
    if (!pictureFile && info.compression)
        fileType_ = info.compression;
    // parsed_ stays unset on this path, so ReadScanLines refuses and Parse may be called again.
    if (infoOnly) {
        width_ = nativeWidth_, height_ = nativeHeight_;
        return kNoErr;
    }
    int32_t width = 0, height = 0;
    FitSize(nativeWidth_, nativeHeight_, box, box, width, height);
    if (width <= 0 || height <= 0)
        return kErrInvalidFormat;
    // Six bytes a pixel are asked for although the world takes four. The product is made in 64
    // bits and capped: 20000 x 20000 pixels would need 2,400,000,000 and ask for INT32_MAX
    // instead.
    if (!MakeMinimumFree(int32_t(std::min<int64_t>(int64_t(width) * height * 6, INT32_MAX))))
        return kErrOutOfMemory;
    try {
        world_.assign(size_t(width) * size_t(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    worldWidth_ = width, worldHeight_ = height;
    SPictProgress progress;
    int32_t drawn = 0;
    {
        CMemoryFreeSelect reserve(pictureFile ? 0 : 0x200000);
        drawn = platform::DrawMediaPicture(path, pictureFile, width, height, world_.data(), width * 4,
                                           pictureFile ? &PictDrawProgress : nullptr, &progress);
    }
    ProgressEnd(&progress.state);
    // A partly drawn world must not be handed out: emptying it makes CopyWorldRows_ refuse.
    if (drawn != 0) {
        world_.clear();
        world_.shrink_to_fit();
        worldWidth_ = worldHeight_ = 0;
        return drawn == platform::kMediaCodeAborted ? int32_t(kStatusCancelled) : drawn;
    }
    // From here on the size is the drawn one, which may differ from the native size; the row
    // methods count in it.
    width_ = width, height_ = height;
    if (rowsPerStrip_ == 0)
        rowsPerStrip_ = height_;
    parsed_ = 1;
    return kNoErr;
}

int32_t CImPICTFile::CopyWorldRows_(uint8_t* destination, int32_t rowBytes, int32_t first, int32_t count) const
{
    if (world_.empty() || first < 0 || first + count > worldHeight_)
        return kErrGeneric;
    // The narrower side wins: 256 row bytes take 64 pixels of a world 100 wide.
    const int32_t pixels = std::min(rowBytes / 4, worldWidth_);
    for (int32_t y = 0; y < count; ++y) {
        const uint8_t* in = world_.data() + size_t(first + y) * size_t(worldWidth_) * 4;
        uint8_t* out = destination + size_t(y) * size_t(rowBytes);
        for (int32_t x = 0; x < pixels; ++x, in += 4, out += 4) {
            out[0] = in[3], out[1] = in[2], out[2] = in[1], out[3] = in[0];
        }
    }
    return kNoErr;
}

int32_t CImPICTFile::ReadScanLines(void* destination, int32_t rowBytes)
{
    if (!parsed_ || infoOnly_ || nextScanLine_ >= height_ || !destination || rowBytes < 4 * width_)
        return kErrUnexpectedStatus;
    // The last strip may be short: 100 rows in strips of 16 end with a seventh read of 4.
    const int32_t count = std::min(rowsPerStrip_, height_ - nextScanLine_);
    if (const int32_t err = CopyWorldRows_(static_cast<uint8_t*>(destination), rowBytes, nextScanLine_, count))
        return err;
    nextScanLine_ += count;
    return kNoErr;
}

int32_t CImPICTFile::SkipScanLines(int32_t count)
{
    return SkipCountedRows_(count);
}

// Starts at the top row each time and leaves nextScanLine_ alone. The width argument is unused;
// rowBytes / 4 limits the pixels copied.
int32_t CImPICTFile::ReadInScaledImage(char* destination, int32_t rowBytes, int32_t, int32_t rowCount)
{
    if (!destination)
        return kErrOutOfMemory;
    return CopyWorldRows_(reinterpret_cast<uint8_t*>(destination), rowBytes, 0, rowCount);
}

// ==== Writing =======================================================================================

CExPICTFile::CExPICTFile(const CFileSp& spec, int32_t option) : CExFile(spec), option_(option)
{
    valid_ = 1;
}

CExPICTFile::~CExPICTFile() = default;

CExFile* CExPICTFile::New(const CFileSp& spec, int32_t option)
{
    return new (std::nothrow) CExPICTFile(spec, option);
}

uint8_t CExPICTFile::OptionName(int32_t, char*)
{
    return 0;
}

// Creates the file, writes the fixed header and sizes the row buffers. planes_ is still empty
// after a size or header error, which makes WriteScanLine refuse.
int32_t CExPICTFile::BeginImage(int32_t width, int32_t height, uint8_t alpha, float hdpi, float vdpi)
{
    if (!valid_ || open_)
        return kErrUnexpectedStatus;
    // The frame below is divided by these, so a zero or negative resolution becomes 72.
    hdpi_ = hdpi > 0.0f ? hdpi : 72.0f;
    vdpi_ = vdpi > 0.0f ? vdpi : 72.0f;
    if (const int32_t err = CreateOutput(nullptr, "PICT"); err != kNoErr)
        return err;
    if (const int32_t err = Open(kPermWrite); err != kNoErr)
        return err;
    open_ = 1;
    // The row bytes field keeps 4 x width in 15 bits and the rectangles are 16-bit: wider or
    // higher pictures could not be read back.
    if (width < 2 || width >= 8192 || height < 1 || height > 32767)
        return kErrGeneric;
    width_ = width, height_ = height, alpha_ = alpha;
    const uint32_t hFixed = uint32_t(double(hdpi_) * 65536.0);
    const uint32_t vFixed = uint32_t(double(vdpi_) * 65536.0);
    // 512 zero bytes and 122 of picture. The array starts zeroed, so skipped bytes go out as 0; a
    // field added or dropped must change the 634 with it.
    uint8_t header[634] = {};
    uint8_t* p = header + 512;
    PictPut16(p, 0);
    PictPut16(p, 0);
    PictPut16(p, 0);
    // 600 rows at 150 dpi are 288 units of 1/72 inch.
    PictPut16(p, uint32_t(std::lround(double(height) * 72.0 / double(vdpi_))));
    PictPut16(p, uint32_t(std::lround(double(width) * 72.0 / double(hdpi_))));
    PictPut16(p, 0x0011);
    PictPut16(p, 0x02FF);
    PictPut16(p, 0x0C00);
    PictPut16(p, 0xFFFE);
    PictPut16(p, 0);
    PictPut32(p, hFixed);
    PictPut32(p, vFixed);
    PictPutRect(p, height, width);
    PictPut32(p, 0);
    PictPut16(p, 0x0001); // clip region
    // The region's size counts itself: 2 bytes here and 8 for the rectangle.
    PictPut16(p, 10);
    PictPutRect(p, height, width);
    PictPut16(p, 0x009A); // direct bits rectangle
    PictPut32(p, 255);
    // The top bit marks a pixel map. Width 100 gives 400 | 0x8000 = 0x8190; the largest width,
    // 8191, gives 32764 and still leaves that bit free.
    PictPut16(p, (4u * uint32_t(width)) | 0x8000u);
    PictPutRect(p, height, width);
    PictPut16(p, 0); // version
    PictPut16(p, 4); // pack type
    PictPut32(p, 0); // pack size
    PictPut32(p, hFixed);
    PictPut32(p, vFixed);
    PictPut16(p, 16);
    PictPut16(p, 32);
    // WriteScanLine must put out as many planes as this count says.
    PictPut16(p, alpha ? 4 : 3);
    PictPut16(p, 8);
    p += 12; // plane bytes, colour table, reserved
    PictPutRect(p, height, width);
    PictPutRect(p, height, width);
    PictPut16(p, 64);
    uint32_t count = sizeof header;
    if (const int32_t err = Write(count, reinterpret_cast<const char*>(header)); err != kNoErr)
        return err;
    // Width 62 has 248 row bytes and a 1-byte count; width 63 has 252 and takes 2. One byte is
    // enough below the limit: four planes of 62 code to at most 248 + 1 + 2 = 251 bytes.
    countBytes_ = 4 * width < kShortRowBytes ? 1 : 2;
    const uint32_t planeBytes = uint32_t(alpha ? 4 : 3) * uint32_t(width);
    try {
        planes_.assign(planeBytes, 0);
        coded_.assign(2 + CRLCompression::WorstCase(planeBytes), 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    rowsWritten_ = 0;
    return kNoErr;
}

int32_t CExPICTFile::WriteScanLine(const char* row)
{
    if (!open_ || !row || planes_.empty() || rowsWritten_ >= height_)
        return kErrUnexpectedStatus;
    // Pixels hold blue, green, red, alpha in memory; the planes go alpha (with alpha), red,
    // green, blue.
    const auto* in = reinterpret_cast<const uint8_t*>(row);
    uint8_t* out = planes_.data();
    const int32_t w = width_;
    if (alpha_) {
        for (int32_t x = 0; x < w; ++x)
            *out++ = in[4 * x + 3];
    }
    for (const int32_t byte : {2, 1, 0}) {
        for (int32_t x = 0; x < w; ++x)
            *out++ = in[4 * x + byte];
    }
    // The planes go to the coder as one stretch, not one by one. It writes behind the space kept
    // for the count, which is known only afterwards.
    CRLCompression coder(planes_.data(), uint32_t(planes_.size()), coded_.data() + countBytes_);
    const uint32_t length = coder.Compress();
    if (countBytes_ == 1) {
        coded_[0] = uint8_t(length);
    } else {
        coded_[0] = uint8_t(length >> 8);
        coded_[1] = uint8_t(length);
    }
    // Write takes the count by reference, and a changed count is treated as a short write. Either
    // failure answers kErrOutOfMemory instead of the file's own code.
    uint32_t count = length + uint32_t(countBytes_);
    const uint32_t wanted = count;
    if (Write(count, reinterpret_cast<const char*>(coded_.data())) != kNoErr || count != wanted)
        return kErrOutOfMemory;
    ++rowsWritten_;
    return kNoErr;
}

// The caller must have written height_ rows first: the end mark goes wherever the file stands now.
int32_t CExPICTFile::Finish()
{
    if (!open_)
        return kErrUnexpectedStatus;
    int32_t position = 0;
    if (const int32_t err = GetFilePos(position))
        return err;
    static constexpr uint8_t kEnd[3] = {0x00, 0x00, 0xFF};
    // At position 1001 three bytes go out and 0x00FF starts at 1002; at 1000 the extra zero is
    // left out.
    const bool odd = (position & 1) != 0;
    uint32_t count = odd ? 3 : 2;
    return Write(count, reinterpret_cast<const char*>(odd ? kEnd : kEnd + 1));
}
