/*
 * Opens one stream of a RIFF AVI file and turns its samples into packed bitmaps. Opening walks the
 * chunk tree once, checks the stream header, and notes where the frame chunks lie without loading
 * them. A decoder then reads one frame at a time from the file the stream keeps open, either
 * straight into its bitmap or through libjpeg. Decoders borrow the stream and share its file
 * position, so the order is open stream, open decoder, get frames, close decoder, release stream.
 * Nothing here locks, so calls on one stream must not overlap.
 */
#include "platform/VideoFile.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

// Packs four characters with the first in the lowest byte, the order in which Le32 reads an id
// from the file, so the two compare directly. The array reference of length 5 takes only
// four-letter literals with their terminator.
constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

constexpr uint32_t kRiff = Code("RIFF"), kAvi = Code("AVI "), kList = Code("LIST"), kHdrl = Code("hdrl"),
                   kStrl = Code("strl"), kStrh = Code("strh"), kStrf = Code("strf"), kMovi = Code("movi"),
                   kRec = Code("rec "), kDib = Code("DIB "), kMjpg = Code("MJPG"), kMjpgLower = Code("mjpg");
constexpr uint32_t kStreamHeaderBytes = 56;
// Formats larger than this are not bitmap headers with colour tables.
constexpr uint32_t kMaxFormatBytes = 1u << 16;
// As the drawing layer: frames beyond this are refused.
constexpr int32_t kMaxFrameSide = 16384;

// Assembling from bytes gives the same result on any host byte order and needs no alignment of p.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// ---- Motion-JPEG frames ----------------------------------------------------------------------

struct SVideoJpegFailure {
    // Must stay the first member: libjpeg hands back a pointer to this manager, and VideoJpegFail
    // casts it to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which would end the process. An error_exit handler must
// not return, so control jumps back to the setjmp in DecodeJpegFrame.
void VideoJpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<SVideoJpegFailure*>(info->err)->jump, 1);
}

// Drops warnings and trace messages that libjpeg would otherwise write to the error output.
void VideoJpegQuiet(j_common_ptr, int) {}

// Decodes one JPEG picture of exactly width x height into 24-bit rows, bottom row first, stride
// bytes apart (blue, green, red as a bitmap holds them); row is scratch of width x 3 bytes. False
// for a damaged picture, one of another size or of a colour space other than grey, YCbCr or RGB.
bool DecodeJpegFrame(const uint8_t* data, size_t size, int32_t width, int32_t height, uint8_t* out,
                     uint32_t stride, uint8_t* row)
{
    jpeg_decompress_struct info;
    SVideoJpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = VideoJpegFail;
    failure.manager.emit_message = VideoJpegQuiet;
    // Any libjpeg error below lands here with a nonzero result. The jump runs no destructors, so
    // this function holds no object that needs one; the buffers belong to the caller.
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // The size is compared before decompression starts, because out and row were allocated for the
    // stream's dimensions and not for those in the picture.
    const bool fits = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.image_width == JDIMENSION(width) &&
                      info.image_height == JDIMENSION(height) &&
                      (info.jpeg_color_space == JCS_GRAYSCALE || info.jpeg_color_space == JCS_YCbCr ||
                       info.jpeg_color_space == JCS_RGB);
    if (fits) {
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
    }
    // These output values are set by jpeg_start_decompress, so they are read only when fits is
    // true. Three components and the exact width ensure that a scanline fills row without running
    // past it.
    if (!fits || info.output_components != 3 || info.output_width != JDIMENSION(width) ||
        info.output_height != JDIMENSION(height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        // Taken before the read, which advances output_scanline.
        const uint32_t y = info.output_scanline;
        JSAMPROW line = row;
        if (jpeg_read_scanlines(&info, &line, 1) != 1) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        // JPEG rows come top first and the bitmap stores the bottom row first: with height 240,
        // scanline 0 goes to row 239 and scanline 239 to row 0.
        uint8_t* to = out + size_t(uint32_t(height) - 1 - y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            // Red and blue trade places, from RGB to the bitmap's BGR.
            to[3 * x] = row[3 * x + 2];
            to[3 * x + 1] = row[3 * x + 1];
            to[3 * x + 2] = row[3 * x];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// One frame chunk, located but not loaded. A size of 0 marks a dropped frame and is kept, so that
// a position in the list still matches a sample.
struct SFrame {
    uint64_t offset; // of the chunk's data
    uint32_t size;
};

struct SStreamInfo {
    uint8_t header[kStreamHeaderBytes] = {};
    bool hasHeader = false;
    std::vector<uint8_t> format;
};

// Reads the file's chunk structure through one open file.
class CRiffReader {
public:
    // The file is borrowed, not closed here. The given size is the limit for reads and may be
    // smaller than the real file.
    CRiffReader(std::FILE* file, uint64_t size) : file_(file), size_(size) {}

    bool Read(uint64_t at, void* out, size_t n) const
    {
        // Testing at first keeps size_ - at from wrapping, and comparing n with the remainder
        // avoids an overflowing at + n.
        if (at > size_ || n > size_ - at)
            return false;
        return std::fseek(file_, long(at), SEEK_SET) == 0 && std::fread(out, 1, n, file_) == n;
    }

    // Walks the chunks of [begin, end): calls visit(id, data offset, size) for each, false when
    // a chunk runs past the end or visit refuses.
    template <class Visit>
    bool Walk(uint64_t begin, uint64_t end, Visit visit) const
    {
        uint64_t at = begin;
        // Fewer than 8 bytes left cannot hold a chunk header; such a tail is ignored rather than
        // treated as damage.
        while (end - at >= 8) {
            uint8_t h[8];
            if (!Read(at, h, 8))
                return false;
            const uint32_t id = Le32(h), size = Le32(h + 4);
            const uint64_t data = at + 8;
            if (size > end - data)
                return false;
            if (!visit(id, data, size))
                return false;
            // Chunks start at even distances: data at 108 with size 5 puts the next header at 114,
            // not 113. The clamp that follows keeps the unsigned end - at from wrapping.
            at = data + size + (size & 1);
            if (at > end) // padding of the last chunk missing: nothing follows
                at = end;
        }
        return true;
    }

    // A list's type, for a chunk that is a list of at least 4 bytes.
    bool ListType(uint32_t id, uint64_t data, uint32_t size, uint32_t& type) const
    {
        // A list whose type cannot be read is reported like an ordinary chunk, with false, and
        // type is left untouched.
        uint8_t t[4];
        if (id != kList || size < 4 || !Read(data, t, 4))
            return false;
        type = Le32(t);
        return true;
    }

private:
    std::FILE* file_;
    uint64_t size_;
};

} // namespace

// An open stream: it owns the file and the list of frames. The length comes from the stream
// header, while decoding goes by the number of frames found; the two need not agree.
struct SAviStream_ {
    std::FILE* file = nullptr;
    uint32_t scale = 1;
    uint32_t rate = 1;
    int32_t start = 0;
    int32_t length = 0;
    std::vector<uint8_t> format;
    std::vector<SFrame> frames;
    int32_t decoders = 0;
};

// The bitmap is one block holding a 40-byte header, the colour table and the pixels. It is
// allocated once at opening and overwritten by each newly loaded frame.
struct SAviGetFrame_ {
    PAVISTREAM stream = nullptr;
    uint32_t headerBytes = 0; // header and colour table
    uint32_t pixelBytes = 0;
    std::vector<uint8_t> bitmap;
    int32_t loaded = -1; // the frame in bitmap
    // Motion-JPEG: each frame a JPEG picture, decoded into 24-bit rows.
    bool jpeg = false;
    std::vector<uint8_t> compressed; // the frame's bytes
    std::vector<uint8_t> row;        // one decoded row
};

namespace platform {

// The stream is set only on success; every failure leaves it null and closes the file. The share
// mode is ignored.
int32_t AVIStreamOpenFromFile(PAVISTREAM& stream, const char* path, uint32_t type, int32_t number, uint32_t)
{
    stream = nullptr;
    if (!path || number < 0)
        return kAviFileOpen;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return kAviFileOpen;
    // From here on each failure return goes through this, so the file is closed exactly once until
    // the stream takes it over.
    auto fail = [file](int32_t code) {
        std::fclose(file);
        return code;
    };
    if (std::fseek(file, 0, SEEK_END) != 0)
        return fail(kAviFileOpen);
    const long fileSize = std::ftell(file);
    if (fileSize < 12)
        return fail(kAviBadFormat);
    const CRiffReader riff(file, uint64_t(fileSize));
    uint8_t head[12];
    if (!riff.Read(0, head, 12) || Le32(head) != kRiff || Le32(head + 8) != kAvi)
        return fail(kAviBadFormat);
    // A RIFF size larger than the file is cut to the file's length. The sum is done in 64 bits, so
    // a size near 2^32 does not wrap.
    const uint64_t riffEnd = std::min<uint64_t>(8 + uint64_t(Le32(head + 4)), uint64_t(fileSize));

    std::vector<SStreamInfo> streams;
    uint64_t moviBegin = 0, moviEnd = 0;
    bool hasMovi = false;
    const bool walked = riff.Walk(12, riffEnd, [&](uint32_t id, uint64_t data, uint32_t size) {
        uint32_t list = 0;
        // True means carry on: chunks that are not lists are skipped, not refused.
        if (!riff.ListType(id, data, size, list))
            return true;
        // Only the first movi list is used. Its range is noted and searched later, once the
        // stream's number is known.
        if (list == kMovi && !hasMovi) {
            hasMovi = true;
            moviBegin = data + 4, moviEnd = data + size;
            return true;
        }
        if (list != kHdrl)
            return true;
        return riff.Walk(data + 4, data + size, [&](uint32_t sid, uint64_t sdata, uint32_t ssize) {
            uint32_t slist = 0;
            if (!riff.ListType(sid, sdata, ssize, slist) || slist != kStrl)
                return true;
            SStreamInfo info;
            // The first strh and first strf of a stream count and repeats are skipped. A longer
            // strh is accepted, but only its first 56 bytes are kept. A stream without a strh
            // makes the whole file fail.
            const bool ok = riff.Walk(sdata + 4, sdata + ssize, [&](uint32_t cid, uint64_t cdata, uint32_t csize) {
                if (cid == kStrh && !info.hasHeader) {
                    if (csize < kStreamHeaderBytes)
                        return false;
                    info.hasHeader = riff.Read(cdata, info.header, kStreamHeaderBytes);
                    return info.hasHeader;
                }
                if (cid == kStrf && info.format.empty()) {
                    if (csize > kMaxFormatBytes)
                        return false;
                    info.format.resize(csize);
                    return riff.Read(cdata, info.format.data(), csize);
                }
                return true;
            });
            if (!ok || !info.hasHeader)
                return false;
            streams.push_back(std::move(info));
            return true;
        });
    });
    if (!walked || !hasMovi)
        return fail(kAviBadFormat);

    int32_t index = -1;
    // The counter moves only on streams of the wanted type, while index counts them all, as chunk
    // ids do. With audio, video, video and number 1 for video, index becomes 2.
    for (int32_t i = 0, seen = 0; i < int32_t(streams.size()); ++i)
        if (Le32(streams[size_t(i)].header) == type && seen++ == number) {
            index = i;
            break;
        }
    // Chunk ids have two decimal digits for the stream, so 99 is the highest that can be matched.
    if (index < 0 || index > 99)
        return fail(kAviNoStream);
    const SStreamInfo& info = streams[size_t(index)];
    const uint32_t scale = Le32(info.header + 20), rate = Le32(info.header + 24), start = Le32(info.header + 28),
                   length = Le32(info.header + 32);
    // Scale and rate are divisors in the time conversions and must not be 0. The bound on length
    // keeps start + length within a signed 32-bit value.
    if (scale == 0 || rate == 0 || start > 0x7FFFFFFFu || length > 0x7FFFFFFFu - start)
        return fail(kAviBadFormat);

    // Frame chunks of this stream: "nndb" or "nndc".
    const uint32_t digits = uint32_t('0' + index / 10) | uint32_t('0' + index % 10) << 8;
    std::vector<SFrame> frames;
    // Frames may be grouped in 'rec ' lists one level down.
    const auto collect = [&](auto& self, uint64_t begin, uint64_t end, bool top) -> bool {
        return riff.Walk(begin, end, [&](uint32_t id, uint64_t data, uint32_t size) {
            uint32_t list = 0;
            if (riff.ListType(id, data, size, list))
                return list == kRec && top ? self(self, data + 4, data + size, false) : true;
            if ((id & 0xFFFF) == digits && ((id >> 16) == ('d' | 'b' << 8) || (id >> 16) == ('d' | 'c' << 8)))
                frames.push_back({data, size});
            return true;
        });
    };
    if (!collect(collect, moviBegin, moviEnd, true))
        return fail(kAviBadFormat);

    // The file now belongs to the stream, and AVIStreamRelease closes it.
    auto* s = new SAviStream_;
    s->file = file;
    s->scale = scale;
    s->rate = rate;
    s->start = int32_t(start);
    s->length = int32_t(length);
    s->format = info.format;
    s->frames = std::move(frames);
    stream = s;
    return kAviOk;
}

void AVIStreamRelease(PAVISTREAM stream)
{
    if (!stream)
        return;
    std::fclose(stream->file);
    delete stream;
}

int32_t AVIStreamStart(PAVISTREAM stream) { return stream ? stream->start : 0; }
int32_t AVIStreamLength(PAVISTREAM stream) { return stream ? stream->length : 0; }

// A sample's time rounds up and a time's sample down, so that every sample's time maps back
// to that sample.
int32_t AVIStreamSampleToTime(PAVISTREAM stream, int32_t sample)
{
    if (!stream)
        return -1;
    // sample x scale holds in 64 bits; the thousandfold may not, and then the time lies far
    // outside 32 bits whatever the rate (below 2^32): it saturates like any other.
    int64_t num = 0;
    if (__builtin_mul_overflow(int64_t(sample) * int64_t(stream->scale), int64_t(1000), &num))
        return sample < 0 ? INT32_MIN : INT32_MAX;
    const int64_t den = int64_t(stream->rate);
    // At scale 1 and rate 30, sample 1 is 33.3 ms and gives 34; AVIStreamTimeToSample turns 34
    // into 1020 / 1000 = 1, where 33 would give 0. Division truncates toward zero, which already
    // rounds negative times up.
    const int64_t t = num >= 0 ? (num + den - 1) / den : -((-num) / den);
    return int32_t(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
}

int32_t AVIStreamTimeToSample(PAVISTREAM stream, int32_t milliseconds)
{
    if (!stream)
        return -1;
    const int64_t num = int64_t(milliseconds) * int64_t(stream->rate);
    const int64_t den = int64_t(stream->scale) * 1000;
    // Negative times need the explicit step to round down: at scale 1 and rate 30, -1 ms gives
    // -((30 + 999) / 1000) = -1, not 0.
    const int64_t s = num >= 0 ? num / den : -((-num + den - 1) / den);
    return int32_t(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

int32_t AVIStreamReadFormat(PAVISTREAM stream, int32_t, void* format, int32_t& size)
{
    if (!stream)
        return kAviNoStream;
    const int32_t bytes = int32_t(stream->format.size());
    if (!format) {
        size = bytes;
        return kAviOk;
    }
    // A buffer that is too small is left alone, and size is not changed to the needed length; a
    // call with a null format returns that.
    if (size < bytes)
        return kAviBufferSmall;
    std::memcpy(format, stream->format.data(), size_t(bytes));
    size = bytes;
    return kAviOk;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, intptr_t)
{
    // Checked first because the fields below are read at fixed offsets into the format.
    if (!stream || stream->format.size() < sizeof(BITMAPINFOHEADER))
        return nullptr;
    const uint8_t* f = stream->format.data();
    const uint32_t headerSize = Le32(f);
    const int32_t width = int32_t(Le32(f + 4)), height = int32_t(Le32(f + 8));
    const uint32_t compression = Le32(f + 16);
    const bool jpeg = compression == kMjpg || compression == kMjpgLower;
    // Motion-JPEG frames come out as 24-bit bitmaps without a colour table.
    const uint16_t bits = jpeg ? 24 : Le16(f + 14);
    uint32_t colours = jpeg ? 0 : Le32(f + 32);
    // Only positive heights pass, so a top-down bitmap, which has a negative height, gets no
    // decoder. The limit on both sides also keeps the byte counts below in 32 bits.
    if (headerSize < 40 || headerSize > stream->format.size() ||
        (compression != 0 && compression != kDib && !jpeg) || width < 1 || height < 1 || width > kMaxFrameSide ||
        height > kMaxFrameSide || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return nullptr;
    // An 8-bit bitmap that states 0 colours has the full table of 256.
    if (bits == 8 && colours == 0)
        colours = 256;
    // The table must lie wholly within the stored format, as it is copied from there.
    if (colours > 256 || uint64_t(headerSize) + uint64_t(colours) * 4 > stream->format.size())
        return nullptr;

    auto* d = new SAviGetFrame_;
    d->stream = stream;
    d->jpeg = jpeg;
    if (jpeg)
        d->row.assign(size_t(width) * 3, 0);
    d->headerBytes = 40 + colours * 4;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, rounded up to 4 words or 16
    // bytes. The largest case, 16384 x 16384 at 32 bits, is 2^30 bytes.
    d->pixelBytes = ((uint32_t(bits) * uint32_t(width) + 31) / 32) * 4 * uint32_t(height);
    d->bitmap.assign(size_t(d->headerBytes) + d->pixelBytes, 0);
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = bits;
    h.biSizeImage = d->pixelBytes;
    h.biClrUsed = colours;
    std::memcpy(d->bitmap.data(), &h, sizeof h);
    // The source table follows a header that may be longer than 40 bytes; here it always starts at
    // 40, so any header extension is dropped.
    std::memcpy(d->bitmap.data() + 40, f + headerSize, size_t(colours) * 4);
    ++stream->decoders;
    return d;
}

const BITMAPINFOHEADER* AVIStreamGetFrame(PGETFRAME decoder, int32_t sample)
{
    if (!decoder || decoder->stream->frames.empty())
        return nullptr;
    const std::vector<SFrame>& frames = decoder->stream->frames;
    const int64_t last = int64_t(frames.size()) - 1;
    // Samples count from the stream's start: with start 10, sample 12 is frame 2. The 64-bit
    // subtraction cannot overflow for extreme samples.
    int64_t i = std::clamp<int64_t>(int64_t(sample) - decoder->stream->start, 0, last);
    // A dropped frame shows the one before it.
    while (i > 0 && frames[size_t(i)].size == 0)
        --i;
    if (i != decoder->loaded) {
        const SFrame& frame = frames[size_t(i)];
        // Cleared before loading, since a failed read or decode may leave the bitmap partly
        // overwritten. The next call then loads again instead of returning it as a finished frame.
        decoder->loaded = -1;
        // The limit is the end of this frame's chunk, so a read cannot run on into the next one.
        const CRiffReader riff(decoder->stream->file, frame.offset + frame.size);
        if (decoder->jpeg) {
            // The frame's size was checked against the file when the stream opened.
            decoder->compressed.resize(frame.size);
            const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(decoder->bitmap.data());
            // Exact, because pixelBytes was computed as the padded row length times the height.
            const uint32_t stride = decoder->pixelBytes / uint32_t(h->biHeight);
            if (!riff.Read(frame.offset, decoder->compressed.data(), frame.size) ||
                !DecodeJpegFrame(decoder->compressed.data(), frame.size, h->biWidth, h->biHeight,
                                 decoder->bitmap.data() + decoder->headerBytes, stride, decoder->row.data()))
                return nullptr;
        } else {
            // A short frame is refused before the bitmap is touched; bytes beyond pixelBytes are
            // ignored. An empty first frame, with none before it to fall back on, also ends here.
            if (frame.size < decoder->pixelBytes)
                return nullptr;
            if (!riff.Read(frame.offset, decoder->bitmap.data() + decoder->headerBytes, decoder->pixelBytes))
                return nullptr;
        }
        decoder->loaded = int32_t(i);
    }
    // Points into the decoder's own bitmap, which the caller must not free.
    return reinterpret_cast<const BITMAPINFOHEADER*>(decoder->bitmap.data());
}

// The size is fixed when the decoder opens, so it is valid before the first frame too.
uint32_t AVIStreamFrameBytes(PGETFRAME decoder) { return decoder ? uint32_t(decoder->bitmap.size()) : 0; }

void AVIStreamGetFrameClose(PGETFRAME decoder)
{
    if (!decoder)
        return;
    // Goes through the stream, which must therefore still exist when a decoder closes.
    --decoder->stream->decoders;
    delete decoder;
}

} // namespace platform
