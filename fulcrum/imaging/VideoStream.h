#pragma once
// CVideoStream: a video file as a changing picture. It opens the first video stream of a file
// with a frame decoder and copies the frame shown at a given time into an image. A file that
// is no longer where its path says is looked for by its bare name in the current folder, and
// then the user is asked to locate it.

#include "fulcrum/core/BaseRecord.h"
#include "platform/Bitmap.h"
#include "platform/VideoFile.h"

#include <cstdint>
#include <string>

class CImage;

class CVideoStream : public CBaseObject {
public:
    CVideoStream() = default;
    ~CVideoStream() override;
    // A copy opens the same file again with handles of its own (no one is asked to locate it),
    // so that each stream releases only what it opened.
    CVideoStream(const CVideoStream& other);
    CVideoStream& operator=(const CVideoStream& other);

    // The path the stream was opened from, after it was resolved; empty while closed.
    std::string GetFilename() const { return path_; }
    bool IsOpen() const { return stream_ != nullptr; }
    // The frame format; biWidth and biHeight give the frame size.
    const BITMAPINFOHEADER& Format() const { return format_; }

    // Closes the current stream, then opens the file's first video stream. 0 also for an empty
    // path (the stream stays closed). A file that cannot be found answers the locate dialog's
    // code (24 when cancelled); one that holds no video stream 2, one whose frames cannot be
    // decoded 28. The stream stays closed after a failure.
    [[nodiscard]] int32_t OpenStream(const std::string& path);
    void ReleaseStream();

    // Copies the frame shown at the time (clamped to the stream's end) into the image's active
    // area, alpha from each pixel's grey; the image keeps its size. Nothing happens while the
    // stream is closed or when the frame cannot be read. Always 0.
    int32_t GetFrame(double seconds, CImage* image);
    // Makes the image the frame size, 4 bytes a pixel; false while closed.
    bool ResizeImage(CImage* image);

private:
    int32_t Open_(const std::string& path);

    PAVISTREAM stream_ = nullptr;
    PGETFRAME decoder_ = nullptr;
    BITMAPINFOHEADER format_{};
    std::string path_;
};
