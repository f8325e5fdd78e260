/*
 * Opens a video file through the platform's AVI stream calls and hands out decoded frames by time.
 * OpenStream settles which file is meant and passes it to Open_, which acquires the stream, its
 * format and the decoder in that order. Failures after the stream is open go back through
 * ReleaseStream, so an object is either fully open or fully closed. Copying goes straight to Open_
 * with the stored path.
 */
#include "fulcrum/imaging/VideoStream.h"

#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

bool FileExists(const std::string& path)
{
    CFileSp spec(path.c_str());
    // Exists answers with a status code, where 0 means that the file was found.
    return CFile(spec).Exists() == 0;
}

// The name and extension without drive and folders; stored paths may use either separator.
std::string BareName(const std::string& path)
{
    // "C:\clips\a.avi" gives "a.avi"; a path that ends in a separator gives an empty name.
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

CVideoStream::~CVideoStream() { ReleaseStream(); }

// The members begin with their null defaults, so the release inside the assignment finds nothing
// to close.
CVideoStream::CVideoStream(const CVideoStream& other) : CBaseObject()
{
    *this = other;
}

CVideoStream& CVideoStream::operator=(const CVideoStream& other)
{
    // Without this test, a self-assignment would clear path_ before it could be opened again.
    if (this == &other)
        return *this;
    ReleaseStream();
    // The result is not passed on: when the file cannot be opened again, the copy is left closed.
    if (!other.path_.empty())
        Open_(other.path_);
    return *this;
}

void CVideoStream::ReleaseStream()
{
    // The decoder was obtained from the stream, so it is closed while the stream still exists.
    if (decoder_)
        platform::AVIStreamGetFrameClose(decoder_);
    if (stream_)
        platform::AVIStreamRelease(stream_);
    decoder_ = nullptr;
    stream_ = nullptr;
    format_ = BITMAPINFOHEADER{};
    path_.clear();
}

int32_t CVideoStream::OpenStream(const std::string& path)
{
    ReleaseStream();
    if (path.empty())
        return 0;
    std::string resolved = path;
    if (!FileExists(resolved)) {
        const std::string bare = BareName(path);
        std::error_code ignored;
        if (!bare.empty() && FileExists(bare)) {
            // Made absolute so that the stored path still names this file after the current folder
            // changes.
            resolved = std::filesystem::absolute(bare, ignored).string();
        } else {
            if (!HostFileDialogs())
                return kStatusCancelled;
            HostNotifyError(("Please locate " + bare).c_str());
            CFileSp chosen(bare.c_str());
            // The same spec goes in as the suggestion and comes back as the choice; any code but 0
            // ends the opening.
            if (const int32_t r = HostGetFile(chosen, chosen, nullptr, nullptr, nullptr, nullptr))
                return r;
            resolved = chosen.Path();
        }
    }
    return Open_(resolved);
}

int32_t CVideoStream::Open_(const std::string& path)
{
    ReleaseStream();
    if (platform::AVIStreamOpenFromFile(stream_, path.c_str(), platform::kStreamTypeVideo, 0,
                                        platform::kOfShareDenyWrite) != platform::kAviOk) {
        stream_ = nullptr;
        return kErrInvalidFormat;
    }
    int32_t size = 0;
    const int32_t start = platform::AVIStreamStart(stream_);
    // Called without a buffer, this only reports the size of the format. The size is checked
    // because the header copied below must be there in full; whatever follows it is dropped.
    if (platform::AVIStreamReadFormat(stream_, start, nullptr, size) != platform::kAviOk ||
        size < int32_t(sizeof(BITMAPINFOHEADER))) {
        ReleaseStream();
        return kErrInvalidFormat;
    }
    std::vector<uint8_t> format(size_t(size), 0);
    if (platform::AVIStreamReadFormat(stream_, start, format.data(), size) != platform::kAviOk) {
        ReleaseStream();
        return kErrInvalidFormat;
    }
    std::memcpy(&format_, format.data(), sizeof format_);
    decoder_ = platform::AVIStreamGetFrameOpen(stream_, 1);
    if (!decoder_) {
        ReleaseStream();
        return kErrNotImplemented;
    }
    // Set last, so a path is stored only for a stream that opened completely, which is what the
    // assignment relies on.
    path_ = path;
    return 0;
}

int32_t CVideoStream::GetFrame(double seconds, CImage* image)
{
    if (!stream_ || !image)
        return 0;
    const int32_t end =
        platform::AVIStreamSampleToTime(stream_, platform::AVIStreamStart(stream_) + platform::AVIStreamLength(stream_));
    const double ms = seconds * 1000.0;
    // NaN and times past the end take the end.
    const int32_t t = ms < double(end) ? int32_t(std::max(ms, double(INT32_MIN))) : end;
    const int32_t sample = platform::AVIStreamTimeToSample(stream_, t);
    if (const BITMAPINFOHEADER* frame = platform::AVIStreamGetFrame(decoder_, sample))
        image->From(frame, platform::AVIStreamFrameBytes(decoder_), false, true);
    return 0;
}

bool CVideoStream::ResizeImage(CImage* image)
{
    if (!stream_ || !image)
        return false;
    return image->Resize(uint32_t(format_.biWidth), uint32_t(format_.biHeight), 0, false, false);
}
