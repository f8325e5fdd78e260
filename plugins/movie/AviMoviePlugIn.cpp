// The AVI movie plug-in: writes a RIFF 'AVI ' file of one video stream, as Motion-JPEG (each
// frame a baseline JPEG picture, compiled with QUARN_AVI_MJPEG) or as uncompressed 32-bit
// frames (rows bottom-up, bytes blue, green, red, alpha). Frames are handed to a writer thread:
// the host's frame call copies the pixels into one of two buffers and returns, so encoding and
// writing run beside the next frame's render. Memory stays that of two frames and one encoded
// picture, whatever the movie's length; the index grows by 16 bytes a frame.
//
// File layout written (little-endian, chunks padded to even lengths):
//   RIFF 'AVI ' { LIST 'hdrl' { 'avih' 56, LIST 'strl' { 'strh' 56, 'strf' 40 } },
//                 LIST 'movi' { '00dc' or '00db' frames }, 'idx1' 16 bytes a frame }
// The sizes and counts in the headers are written at the end; a movie that would pass the
// 32-bit sizes of the format is refused frame by frame (10006) rather than written damaged.

#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#ifdef QUARN_AVI_MJPEG
#include <jpeglib.h>
#endif

#include "quarn/files/PluginAbi.h"

namespace {

constexpr int32_t kAviOk = 0;
constexpr int32_t kAviErrMemory = 10002;
constexpr int32_t kAviErrFile = 10003;
constexpr int32_t kAviErrOpen = 10004;
constexpr int32_t kAviErrDiskFull = 10006;
constexpr int32_t kAviErrNullRecord = 10020;
constexpr int32_t kAviErrWrongSize = 10017;
constexpr int32_t kAviNotHandled = 10027;

// The host orders the formats by description, and the make-movie dialog takes the last AVI type
// as its default: Motion-JPEG sorts after full frames.
#ifdef QUARN_AVI_MJPEG
constexpr const char* kAviTypeName = "AVI Motion-JPEG";
constexpr const char* kAviDescription = "AVI movie, Motion-JPEG";
constexpr const char* kAviCompression = "Motion-JPEG, quality 90";
constexpr int kAviQuality = 90;
#else
constexpr const char* kAviTypeName = "AVI Full Frames";
constexpr const char* kAviDescription = "AVI movie, full frames";
constexpr const char* kAviCompression = "Uncompressed, 32 bits a pixel";
#endif
// Room kept below 4 GB for the index and the headers.
constexpr uint64_t kAviMaxData = 0xF0000000ull;
constexpr uint32_t kAviHeaderBytes = 12 + 12 + 64 + 12 + 64 + 48 + 12; // up to the first frame

uint32_t AviCode(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

void AviPut32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void AviPut16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

#ifdef QUARN_AVI_MJPEG
// A JPEG destination into a byte vector kept from frame to frame.
struct SAviJpegDest {
    jpeg_destination_mgr manager;
    std::vector<uint8_t>* bytes;
};

void AviJpegInit(j_compress_ptr info)
{
    auto* d = reinterpret_cast<SAviJpegDest*>(info->dest);
    if (d->bytes->size() < 65536)
        d->bytes->resize(65536);
    d->manager.next_output_byte = d->bytes->data();
    d->manager.free_in_buffer = d->bytes->size();
}

boolean AviJpegGrow(j_compress_ptr info)
{
    auto* d = reinterpret_cast<SAviJpegDest*>(info->dest);
    const size_t used = d->bytes->size();
    d->bytes->resize(used * 2);
    d->manager.next_output_byte = d->bytes->data() + used;
    d->manager.free_in_buffer = d->bytes->size() - used;
    return TRUE;
}

void AviJpegTerm(j_compress_ptr) {}

struct SAviJpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

[[noreturn]] void AviJpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<SAviJpegError*>(info->err)->jump, 1);
}
#endif

// One movie being written.
class CAviWriter {
public:
    ~CAviWriter()
    {
        StopThread_();
        if (file_)
            std::fclose(file_);
#ifdef QUARN_AVI_MJPEG
        if (jpegMade_)
            jpeg_destroy_compress(&jpeg_);
#endif
    }

    int32_t Begin(const PluginMovieRecord& r)
    {
        width_ = r.width;
        height_ = r.height;
        if (width_ < 1 || height_ < 1 || !r.destination.path[0])
            return kAviErrWrongSize;
        fps_ = r.framesPerSecond > 0.0f ? r.framesPerSecond : 24.0f;
        file_ = std::fopen(r.destination.path, "wb");
        if (!file_)
            return kAviErrOpen;
        frameBytes_ = size_t(width_) * size_t(height_) * 4u;
        try {
            for (auto& b : buffers_)
                b.assign(frameBytes_, 0);
        } catch (...) {
            return kAviErrMemory;
        }
#ifdef QUARN_AVI_MJPEG
        jpeg_.err = jpeg_std_error(&jpegError_.manager);
        jpegError_.manager.error_exit = &AviJpegFail;
        if (setjmp(jpegError_.jump)) {
            if (jpegMade_)
                jpeg_destroy_compress(&jpeg_);
            jpegMade_ = false;
            return kAviErrMemory;
        }
        jpeg_create_compress(&jpeg_);
        jpegMade_ = true;
        dest_.bytes = &encoded_;
        dest_.manager.init_destination = &AviJpegInit;
        dest_.manager.empty_output_buffer = &AviJpegGrow;
        dest_.manager.term_destination = &AviJpegTerm;
        jpeg_.dest = &dest_.manager;
        jpeg_.image_width = JDIMENSION(width_);
        jpeg_.image_height = JDIMENSION(height_);
        jpeg_.input_components = 4;
        jpeg_.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&jpeg_);
        jpeg_set_quality(&jpeg_, kAviQuality, TRUE);
        jpeg_.dct_method = JDCT_ISLOW;
#endif
        const std::vector<uint8_t> header = Header_(0, 0, 0);
        if (std::fwrite(header.data(), 1, header.size(), file_) != header.size())
            return kAviErrFile;
        dataBytes_ = 4; // 'movi'
        thread_ = std::thread([this] { Run_(); });
        return kAviOk;
    }

    // Copies the frame and hands it to the writer thread; a failure of an earlier frame is
    // answered here.
    int32_t Frame(const PluginMovieRecord& r)
    {
        if (r.width != width_ || r.height != height_ || !r.pixels || r.rowBytes < width_ * 4)
            return kAviErrWrongSize;
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ < 2 || failure_; });
        if (failure_)
            return failure_;
        std::vector<uint8_t>& into = buffers_[next_];
        const auto* from = reinterpret_cast<const uint8_t*>(r.pixels);
        lock.unlock();
        for (int32_t y = 0; y < height_; ++y)
            std::memcpy(into.data() + size_t(y) * size_t(width_) * 4u, from + size_t(y) * size_t(r.rowBytes),
                        size_t(width_) * 4u);
        lock.lock();
        next_ ^= 1;
        ++pending_;
        work_.notify_one();
        return kAviOk;
    }

    int32_t End()
    {
        StopThread_();
        int32_t result = failure_;
        if (!file_)
            return result;
        // The index, then the headers with the real sizes.
        std::vector<uint8_t> index;
        AviPut32(index, AviCode("idx1"));
        AviPut32(index, uint32_t(index_.size() * 16));
        for (const SIndexEntry& e : index_) {
            AviPut32(index, FrameId_());
            AviPut32(index, 0x10); // key frame
            AviPut32(index, e.offset);
            AviPut32(index, e.size);
        }
        if (!result && std::fwrite(index.data(), 1, index.size(), file_) != index.size())
            result = kAviErrFile;
        const uint64_t riffSize = kAviHeaderBytes - 8 + (dataBytes_ - 4) + index.size();
        const std::vector<uint8_t> header =
            Header_(uint32_t(riffSize), uint32_t(dataBytes_), uint32_t(index_.size()));
        if (!result && (std::fseek(file_, 0, SEEK_SET) != 0 ||
                        std::fwrite(header.data(), 1, header.size(), file_) != header.size()))
            result = kAviErrFile;
        if (std::fclose(file_) != 0 && !result)
            result = kAviErrFile;
        file_ = nullptr;
        return result;
    }

private:
    struct SIndexEntry {
        uint32_t offset; // of the chunk, from 'movi'
        uint32_t size;
    };

    uint32_t FrameId_() const
    {
#ifdef QUARN_AVI_MJPEG
        return AviCode("00dc");
#else
        return AviCode("00db");
#endif
    }

    std::vector<uint8_t> Header_(uint32_t riffSize, uint32_t moviSize, uint32_t frames) const
    {
        std::vector<uint8_t> h;
        const uint32_t scale = 1000, rate = uint32_t(fps_ * 1000.0f + 0.5f);
#ifdef QUARN_AVI_MJPEG
        const uint32_t handler = AviCode("MJPG"), compression = AviCode("MJPG"), bits = 24;
#else
        const uint32_t handler = 0, compression = 0, bits = 32;
#endif
        const uint32_t frameSize = uint32_t(frameBytes_);
        AviPut32(h, AviCode("RIFF"));
        AviPut32(h, riffSize);
        AviPut32(h, AviCode("AVI "));
        AviPut32(h, AviCode("LIST"));
        AviPut32(h, 4 + 64 + 12 + 64 + 48);
        AviPut32(h, AviCode("hdrl"));
        AviPut32(h, AviCode("avih"));
        AviPut32(h, 56);
        AviPut32(h, uint32_t(1000000.0 / fps_ + 0.5)); // microseconds a frame
        AviPut32(h, uint32_t(frameSize * fps_));       // bytes a second at most
        AviPut32(h, 0);
        AviPut32(h, 0x10 | 0x20);                      // has an index, interleaved
        AviPut32(h, frames);
        AviPut32(h, 0);
        AviPut32(h, 1);                                // streams
        AviPut32(h, frameSize);
        AviPut32(h, uint32_t(width_));
        AviPut32(h, uint32_t(height_));
        for (int i = 0; i < 4; ++i)
            AviPut32(h, 0);
        AviPut32(h, AviCode("LIST"));
        AviPut32(h, 4 + 64 + 48);
        AviPut32(h, AviCode("strl"));
        AviPut32(h, AviCode("strh"));
        AviPut32(h, 56);
        AviPut32(h, AviCode("vids"));
        AviPut32(h, handler);
        AviPut32(h, 0);     // flags
        AviPut16(h, 0);     // priority
        AviPut16(h, 0);     // language
        AviPut32(h, 0);     // initial frames
        AviPut32(h, scale);
        AviPut32(h, rate);
        AviPut32(h, 0);     // start
        AviPut32(h, frames);
        AviPut32(h, frameSize);
        AviPut32(h, 0xFFFFFFFFu); // quality: the default
        AviPut32(h, 0);     // sample size: frames vary
        AviPut16(h, 0);
        AviPut16(h, 0);
        AviPut16(h, uint16_t(width_));
        AviPut16(h, uint16_t(height_));
        AviPut32(h, AviCode("strf"));
        AviPut32(h, 40);
        AviPut32(h, 40);
        AviPut32(h, uint32_t(width_));
        AviPut32(h, uint32_t(height_)); // positive: rows bottom-up
        AviPut16(h, 1);
        AviPut16(h, uint16_t(bits));
        AviPut32(h, compression);
        AviPut32(h, uint32_t(size_t(width_) * size_t(height_) * bits / 8));
        for (int i = 0; i < 4; ++i)
            AviPut32(h, 0);
        AviPut32(h, AviCode("LIST"));
        AviPut32(h, moviSize);
        AviPut32(h, AviCode("movi"));
        return h;
    }

    void Run_()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return pending_ > 0 || stop_; });
            if (pending_ == 0)
                return;
            std::vector<uint8_t>& frame = buffers_[(next_ + 2 - pending_) & 1];
            lock.unlock();
            const int32_t result = WriteFrame_(frame);
            lock.lock();
            --pending_;
            if (result && !failure_)
                failure_ = result;
            done_.notify_all();
        }
    }

    int32_t WriteFrame_(const std::vector<uint8_t>& pixels)
    {
        const uint8_t* data = nullptr;
        size_t size = 0;
#ifdef QUARN_AVI_MJPEG
        // Nothing with a destructor lives between here and the library's jump back.
        if (setjmp(jpegError_.jump)) {
            jpeg_abort_compress(&jpeg_);
            return kAviErrFile;
        }
        jpeg_start_compress(&jpeg_, TRUE);
        for (int32_t y = 0; y < height_; ++y) {
            JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(y) * size_t(width_) * 4u);
            jpeg_write_scanlines(&jpeg_, &row, 1);
        }
        jpeg_finish_compress(&jpeg_);
        data = encoded_.data();
        size = encoded_.size() - dest_.manager.free_in_buffer;
#else
        // Rows bottom-up.
        flipped_.resize(pixels.size());
        const size_t row = size_t(width_) * 4u;
        for (int32_t y = 0; y < height_; ++y)
            std::memcpy(flipped_.data() + size_t(height_ - 1 - y) * row, pixels.data() + size_t(y) * row, row);
        data = flipped_.data();
        size = flipped_.size();
#endif
        const uint64_t chunk = 8 + size + (size & 1);
        if (dataBytes_ + chunk + 16 * (index_.size() + 1) > kAviMaxData)
            return kAviErrDiskFull;
        uint8_t head[8];
        const uint32_t id = FrameId_(), length = uint32_t(size);
        std::memcpy(head, &id, 4);
        std::memcpy(head + 4, &length, 4);
        static const uint8_t kPad = 0;
        if (std::fwrite(head, 1, 8, file_) != 8 || std::fwrite(data, 1, size, file_) != size ||
            ((size & 1) && std::fwrite(&kPad, 1, 1, file_) != 1))
            return kAviErrFile;
        index_.push_back({uint32_t(dataBytes_), length});
        dataBytes_ += chunk;
        return kAviOk;
    }

    void StopThread_()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        work_.notify_one();
        thread_.join();
    }

    std::FILE* file_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    float fps_ = 24.0f;
    size_t frameBytes_ = 0;
    uint64_t dataBytes_ = 0;
    std::vector<SIndexEntry> index_;
    std::vector<uint8_t> buffers_[2];
    std::vector<uint8_t> flipped_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable work_, done_;
    int pending_ = 0;
    int next_ = 0;
    bool stop_ = false;
    int32_t failure_ = kAviOk;
#ifdef QUARN_AVI_MJPEG
    jpeg_compress_struct jpeg_{};
    SAviJpegError jpegError_;
    SAviJpegDest dest_{};
    std::vector<uint8_t> encoded_;
    bool jpegMade_ = false;
#endif
};

std::unique_ptr<CAviWriter> gAviWriter;

void AviCopy(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t VLEXPORTMOVIEPLUGINENTRY(uint32_t selector, void*,
                                                                                   void* record)
{
    if (selector == kPlugTerminate)
        return kAviOk;
    if (!record)
        return kAviErrNullRecord;
    if (selector == kPlugInit) {
        AnswerPlugInit(*static_cast<PluginVersionRecord*>(record));
        return kAviOk;
    }
    auto* movie = static_cast<PluginMovieRecord*>(record);
    switch (EMovieSelector(selector)) {
    case EMovieSelector::kPlugMovieOptions:
        return kAviNotHandled; // no options beyond the format itself: the host says so
    case EMovieSelector::kPlugMovieSettings:
        AviCopy(movie->extension, sizeof movie->extension, ".avi");
        AviCopy(movie->compressionText, sizeof movie->compressionText, kAviCompression);
        return kAviOk;
    case EMovieSelector::kPlugBeginExport: {
        gAviWriter = std::make_unique<CAviWriter>();
        const int32_t result = gAviWriter->Begin(*movie);
        if (result)
            gAviWriter.reset();
        return result;
    }
    case EMovieSelector::kPlugExportObject:
        return gAviWriter ? gAviWriter->Frame(*movie) : kAviErrOpen;
    case EMovieSelector::kPlugEndExport: {
        if (!gAviWriter)
            return kAviOk;
        const int32_t result = gAviWriter->End();
        gAviWriter.reset();
        return result;
    }
    default:
        break;
    }
    auto* head = static_cast<PluginFileTypeHead*>(record);
    if (selector == uint32_t(EMovieFormatQuery::kPlugCountFormats)) {
        head->typeIndex = 1;
        return kAviOk;
    }
    if (selector == uint32_t(EMovieFormatQuery::kPlugGetFormat)) {
        if (head->typeIndex != 0)
            return kAviNotHandled;
        AviCopy(head->path, sizeof head->path, kAviDescription);
        AviCopy(head->typeName, sizeof head->typeName, kAviTypeName);
        AviCopy(head->extension, sizeof head->extension, ".avi");
        return kAviOk;
    }
    return kAviOk;
}

// The record sizes this plug-in was built with, checked by the host before the first call.
QUARN_PLUGIN_RECORD_SIZES()
