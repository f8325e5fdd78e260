/*
 * Builds the headers of an AVI movie in memory and writes them to its file when the movie is
 * released. The calls run in order: Open, CreateStream, then SetCompression or ChooseCompression,
 * the later ones refusing with kAviNotReady when an earlier step is lacking. WriteOut_ turns the
 * frame size, the options and the format block they leave behind into nested RIFF chunks through
 * CAviChunks. CheckLimits only reports a reached limit; stopping is up to the caller. The pixel
 * helpers at the end work on plain memory and use no movie state.
 */
#include "quarn/images/AviMovie.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/ImPlatformData.h"

namespace {

constexpr uint32_t kAviDefaultHandler = AviFourCC("cvid");
constexpr uint32_t kAviUncompressed = AviFourCC("DIB ");

// The compressors present: only the uncompressed one, for either of its names.
bool AviCompressorPresent(uint32_t handler)
{
    return handler == 0 || handler == kAviUncompressed;
}

bool AviDepthTaken(uint32_t handler, int32_t bits)
{
    return AviCompressorPresent(handler) && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

// A RIFF chunk being built: its size is filled in when it is closed.
class CAviChunks {
public:
    // Low byte first, as RIFF wants, whatever the byte order of the host.
    void Put32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(uint8_t(v >> (8 * i)));
    }
    void Put16(uint16_t v)
    {
        bytes_.push_back(uint8_t(v));
        bytes_.push_back(uint8_t(v >> 8));
    }
    // A chunk (or, with a list type, a RIFF or LIST chunk) until the matching Close.
    void Open(uint32_t id, uint32_t listType = 0)
    {
        Put32(id);
        // Remembers where the size field starts, not the id. The list type goes in after that
        // field and so counts towards the chunk's size.
        open_.push_back(bytes_.size());
        Put32(0);
        if (listType)
            Put32(listType);
    }
    void Close()
    {
        // The innermost open chunk is closed first, so Close calls mirror the Open calls and one
        // must still be open. The size leaves out the id and the size field: 56 bytes of content
        // after a size field at 28 end at 88, and 88 - 28 - 4 = 56.
        const size_t at = open_.back();
        open_.pop_back();
        const uint32_t size = uint32_t(bytes_.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            bytes_[at + size_t(i)] = uint8_t(size >> (8 * i));
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> open_;
};

} // namespace

CAviMovie::CAviMovie() = default;

CAviMovie::~CAviMovie()
{
    Release();
}

void CAviMovie::Release()
{
    // Must come first: WriteOut_ reads the format block and the file that the lines below give up.
    // With the flags cleared a second Release writes nothing, so the destructor may follow an
    // explicit call.
    if (streamCreated_ && fileOpen_)
        WriteOut_();
    optionsAllocated_ = false;
    compressedStreamCreated_ = false;
    streamCreated_ = false;
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    fileOpen_ = false;
    libraryInitialised_ = false;
    format_.clear();
    format_.shrink_to_fit();
}

int32_t CAviMovie::Open(const CFileSp* spec)
{
    // A movie still open is written out and closed before its path is replaced.
    Release();
    if (spec) {
        spec_ = *spec;
    } else {
        if (!HostFileDialogs())
            return kAviNotReady;
        static constexpr char kFilter[] = "AVI (*.avi)\0*.avi\0";
        // Built with its length, because the filter holds zero bytes between its parts; sizeof
        // also takes in the final terminator, which gives the double zero at the end of the list.
        const std::string filter(kFilter, sizeof kFilter);
        CFileSp folder;
        bool replaces = false;
        const int32_t answer = HostPutFile(spec_, replaces, folder, filter.c_str(), "", "UNTITLED.AVI");
        if (answer == kStatusCancelled)
            return kAviCancelled;
        if (answer)
            return answer;
    }
    libraryInitialised_ = true;
    file_ = std::fopen(spec_.Path(), "wb");
    if (!file_)
        return kAviFileError;
    fileOpen_ = true;
    return kNoErr;
}

int32_t CAviMovie::CreateStream(int32_t width, int32_t height, int32_t rate)
{
    if (!libraryInitialised_ || !fileOpen_)
        return kAviNotReady;
    // A frame must fit the stream's 32-bit sizes, four bytes a pixel.
    if (width < 1 || height < 1 || rate < 1 || int64_t(width) * height * 4 > INT32_MAX || width > 0xFFFF ||
        height > 0xFFFF)
        return kAviNoFormat;
    left_ = top_ = 0;
    right_ = width;
    bottom_ = height;
    rate_ = rate;
    frameBytes_ = width * height * (bitsPerPixel_ / 8);
    streamCreated_ = true;
    return kNoErr;
}

void CAviMovie::SetBitDepth(int32_t bits)
{
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return;
    bitsPerPixel_ = bits;
    // Cannot overflow: CreateStream measured the frame at four bytes a pixel, the most a depth
    // gives. Before any stream the rectangle is empty and the result is 0.
    frameBytes_ = (right_ - left_) * (bottom_ - top_) * (bits / 8);
}

int32_t CAviMovie::SetCompression(int32_t quality, uint32_t handler, int32_t keyFrameEvery, int32_t kilobytesPerSecond)
{
    if (!libraryInitialised_ || !fileOpen_ || !streamCreated_)
        return kAviNotReady;
    BITMAPINFOHEADER header = FrameHeader_();
    handler_ = handler;
    // Stored in hundredths of a percent, so 75 becomes 7500; -1 stands for the compressor's
    // default.
    quality_ = quality * 100;
    keyFrameEvery_ = keyFrameEvery > 0 ? keyFrameEvery : 0;
    bytesPerSecond_ = kilobytesPerSecond > 0 ? kilobytesPerSecond * 1024 : 0;
    optionsAllocated_ = true;
    return MakeCompressedStream_(header);
}

int32_t CAviMovie::ChooseCompression(CImage* sample)
{
    if (!libraryInitialised_ || !fileOpen_ || !streamCreated_)
        return kAviNotReady;
    BITMAPINFOHEADER header = FrameHeader_();
    if (sample) {
        CImPlatformData dib(sample);
        if (!dib.IsValid())
            return kAviNoDib;
        // Copied out, since the picture's map belongs to dib, which ends with this block.
        header = dib.ImageMap()->bmiHeader;
    }
    // No options dialog here: the options keep their defaults.
    handler_ = kAviDefaultHandler;
    quality_ = -1;
    keyFrameEvery_ = 0;
    bytesPerSecond_ = 0;
    optionsAllocated_ = true;
    int32_t bits = BestCompressorBitDepth(handler_, header);
    if (bits < 24)
        return kAviNoFormat;
    if (handler_ == kAviUncompressed)
        bits = 24;
    // Also recomputes frameBytes_, so it must run before the header takes the depth and the image
    // size.
    SetBitDepth(bits);
    header.biBitCount = uint16_t(bitsPerPixel_);
    header.biSizeImage = uint32_t(frameBytes_);
    return MakeCompressedStream_(header);
}

BITMAPINFOHEADER CAviMovie::FrameHeader_() const
{
    BITMAPINFOHEADER header;
    header.biWidth = right_ - left_;
    header.biHeight = bottom_ - top_;
    header.biBitCount = uint16_t(bitsPerPixel_);
    header.biSizeImage = uint32_t(frameBytes_);
    return header;
}

int32_t CAviMovie::MakeCompressedStream_(const BITMAPINFOHEADER& header)
{
    if (!AviCompressorPresent(handler_))
        return kAviNoCompressedStream;
    compressedStreamCreated_ = true;
    // The header must describe this very stream. A negative height, which marks top-down rows, is
    // accepted when its absolute value matches.
    if (header.biCompression != 0 || !AviDepthTaken(handler_, header.biBitCount) ||
        header.biWidth != right_ - left_ || std::abs(header.biHeight) != bottom_ - top_)
        return kAviNoFormat;
    try {
        // One zeroed frame follows the header. A non-empty block is also the sign, for Format and
        // WriteOut_, that formatHeader_ holds an accepted format.
        format_.assign(sizeof(BITMAPINFOHEADER) + size_t(frameBytes_), 0);
    } catch (const std::bad_alloc&) {
        return kAviNoMemory;
    }
    formatHeader_ = header;
    std::memcpy(format_.data(), &formatHeader_, sizeof formatHeader_);
    return kNoErr;
}

int32_t CAviMovie::CheckLimits() const
{
    const float fps = FramesPerSecond();
    // A limit counts as reached at equality, and -1 turns it off. With rate 750 and scale 25 there
    // are 30 frames a second, so 300 frames meet a time limit of 10. When several limits are
    // reached, time is reported before size and size before frames.
    if (timeLimit != -1 && fps > 0.0f && float(framesWritten) / fps >= float(timeLimit))
        return kAviTimeLimit;
    if (sizeLimit != -1 && FileSize() >= sizeLimit)
        return kAviSizeLimit;
    if (framesLimit != -1 && framesWritten >= framesLimit)
        return kAviFrameLimit;
    return kNoErr;
}

int64_t CAviMovie::FileSize() const
{
    struct stat info;
    // The flush brings buffered bytes into the size that fstat sees.
    if (!fileOpen_ || !file_ || std::fflush(file_) != 0 || fstat(fileno(file_), &info) != 0)
        return 0;
    return int64_t(info.st_size);
}

// Lays out RIFF 'AVI ' with LIST 'hdrl' (avih, then LIST 'strl' with strh and strf), an empty LIST
// 'movi' and an empty idx1. The order of the Put calls is the file layout, so no field can be
// moved or left out. Chunk contents have even sizes (56, 56 and 40 bytes for the three headers),
// so no padding byte is needed.
int32_t CAviMovie::WriteOut_()
{
    const int32_t width = right_ - left_, height = bottom_ - top_;
    const uint32_t suggested = uint32_t(width) * uint32_t(height) * 4u;
    const uint32_t handler = handler_ ? handler_ : kAviUncompressed;
    CAviChunks c;
    c.Open(AviFourCC("RIFF"), AviFourCC("AVI "));
    c.Open(AviFourCC("LIST"), AviFourCC("hdrl"));
    c.Open(AviFourCC("avih"));
    // Rate 750 and scale 25 give 1000000 * 25 / 750 = 33333. The 64-bit product keeps larger
    // scales from overflowing.
    c.Put32(uint32_t(int64_t(1000000) * scale / rate_));  // microseconds a frame
    const int64_t framesPerSecond = scale > 0 ? rate_ / scale : 0;
    // Without a chosen data rate it is the frame size times the whole frames a second.
    c.Put32(bytesPerSecond_ ? uint32_t(bytesPerSecond_) : uint32_t(int64_t(frameBytes_) * framesPerSecond));
    c.Put32(0);
    c.Put32(0x10);  // has an index
    c.Put32(uint32_t(framesWritten));
    c.Put32(0);
    c.Put32(1);
    c.Put32(suggested);
    c.Put32(uint32_t(width));
    c.Put32(uint32_t(height));
    for (int i = 0; i < 4; ++i)
        c.Put32(0);
    c.Close();
    c.Open(AviFourCC("LIST"), AviFourCC("strl"));
    c.Open(AviFourCC("strh"));
    c.Put32(AviFourCC("vids"));
    c.Put32(handler);
    c.Put32(0);  // flags
    c.Put32(0);  // priority and language
    c.Put32(0);  // initial frames
    c.Put32(uint32_t(scale));
    c.Put32(uint32_t(rate_));
    c.Put32(0);  // start
    c.Put32(uint32_t(framesWritten));
    c.Put32(suggested);
    c.Put32(uint32_t(quality_));
    c.Put32(0);  // sample size: frames vary
    for (int32_t edge : {left_, top_, right_, bottom_})
        c.Put16(uint16_t(edge));
    c.Close();
    c.Open(AviFourCC("strf"));
    // The frame format, field by field in the file's little-endian order.
    const BITMAPINFOHEADER header = format_.empty() ? FrameHeader_() : formatHeader_;
    for (const uint32_t v : {header.biSize, uint32_t(header.biWidth), uint32_t(header.biHeight)})
        c.Put32(v);
    c.Put16(header.biPlanes);
    c.Put16(header.biBitCount);
    for (const uint32_t v : {header.biCompression, header.biSizeImage, uint32_t(header.biXPelsPerMeter),
                             uint32_t(header.biYPelsPerMeter), header.biClrUsed, header.biClrImportant})
        c.Put32(v);
    c.Close();
    c.Close();  // strl
    c.Close();  // hdrl
    c.Open(AviFourCC("LIST"), AviFourCC("movi"));
    c.Close();
    c.Open(AviFourCC("idx1"));
    c.Close();
    c.Close();  // RIFF
    const std::vector<uint8_t>& bytes = c.Bytes();
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fflush(file_) != 0)
        return kAviFileError;
    return kNoErr;
}

int32_t BestCompressorBitDepth(uint32_t handler, const BITMAPINFOHEADER& header)
{
    if (!AviCompressorPresent(handler))
        return 32;
    // ChooseCompression refuses any depth under 24, so 1 here means that a compressed source is
    // not taken.
    if (header.biCompression != 0)
        return 1;
    for (int32_t bits : {32, 24, 16, 8, 4, 2})
        if (AviDepthTaken(handler, bits))
            return bits;
    return 1;
}

void FlipRows(SAviPixelRect& picture)
{
    if (!picture.bits || picture.height < 2)
        return;
    // The smaller of stride and pixel bytes, so padding at the end of the rows stays where it is.
    const size_t rowBytes = size_t(std::min(picture.rowBytes, picture.width * picture.bytesPerPixel));
    std::vector<uint8_t> row(rowBytes);
    for (int32_t i = 0; i <= (picture.height - 1) / 2; ++i) {
        uint8_t* a = picture.bits + size_t(i) * size_t(picture.rowBytes);
        uint8_t* b = picture.bits + size_t(picture.height - 1 - i) * size_t(picture.rowBytes);
        std::memcpy(row.data(), a, rowBytes);
        // With an odd height the last step meets the middle row, where a and b are the same;
        // memmove allows that overlap.
        std::memmove(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
}

void CopyPixelRows(const SAviPixelRect& from, SAviPixelRect& to)
{
    if (!from.bits || !to.bits)
        return;
    const int32_t rows = std::min(from.height, to.height);
    // Bytes are copied with no pixel conversion. A 100-pixel row of 4 bytes into a 120-pixel row
    // of 3 bytes moves min(400, 360) = 360 bytes, if both strides are at least that long. The two
    // rectangles must not overlap.
    const size_t bytes = size_t(std::min({from.width * from.bytesPerPixel, to.width * to.bytesPerPixel,
                                          from.rowBytes, to.rowBytes}));
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(to.bits + size_t(y) * size_t(to.rowBytes), from.bits + size_t(y) * size_t(from.rowBytes), bytes);
}

int32_t AviFloatFilter(int code)
{
    return code == FPE_FLTINV || code == FPE_FLTDIV || code == FPE_FLTOVF ? -1 : 0;
}
