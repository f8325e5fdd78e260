#pragma once
// A writer of AVI movies of one video stream: the file is opened (or asked for), the stream
// made with its frame size and rate, then its format and compression are set, and the movie
// stops at a time, size or frame limit. The file is written out when the movie is released:
// the RIFF headers of the stream and its format, the frame list and the index.
//
// The system's video compressors are not present here: the one compressor is the uncompressed
// 'DIB ' (also what no handler means), and no compression options dialog is offered, so
// choosing a compression keeps the default handler, whose stream cannot be made.
//
// Nothing in the program writes frames with it; movies go through the movie plug-ins.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/FileSp.h"
#include "platform/Bitmap.h"

class CImage;

// Four characters as the file holds them: the first in the low byte.
constexpr uint32_t AviFourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

// Rows of pixels in memory, rowBytes apart.
struct SAviPixelRect {
    uint8_t* bits = nullptr;
    int32_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 4;
};

class CAviMovie : public CBaseObject {
public:
    enum : int32_t {
        kAviCancelled = 0x1000,
        kAviNotReady = 0x1001,      // library, file or stream missing
        kAviNoDib = 0x1002,         // the sample picture has no device-independent form
        kAviTimeLimit = 0x1004,
        kAviSizeLimit = 0x1005,
        kAviFrameLimit = 0x1006,
        kAviNoFormat = 0x1008,      // under 24 bits, or the stream format was refused
        kAviNoCompressedStream = 13,
        kAviNoMemory = -108,
        kAviFileError = -36,        // the file could not be made or written
    };

    CAviMovie();
    ~CAviMovie() override;
    CAviMovie(const CAviMovie&) = delete;
    CAviMovie& operator=(const CAviMovie&) = delete;

    // Writes the movie out when its stream was made, then frees the options, the streams, the
    // file and the library as far as their flags say, and the format block.
    void Release();
    // The movie's file; without one a save dialog asks (default "UNTITLED.AVI"; cancel 0x1000).
    int32_t Open(const CFileSp* spec);
    int32_t CreateStream(int32_t width, int32_t height, int32_t rate);
    // 8, 16, 24 or 32 bits give 1 to 4 bytes a pixel; other values are ignored.
    void SetBitDepth(int32_t bits);
    // Quality 0-100; key frames every n frames and the data rate (kilobytes a second) when
    // above 0.
    int32_t SetCompression(int32_t quality, uint32_t handler, int32_t keyFrameEvery, int32_t kilobytesPerSecond);
    // The format from the sample picture when one is given, the compression from the options
    // dialog (none here: the default 'cvid' stays), the best depth the compressor takes.
    int32_t ChooseCompression(CImage* sample);
    int32_t CheckLimits() const;
    float FramesPerSecond() const { return scale > 0 ? float(rate_) / float(scale) : 0.0f; }
    // The file's size while it is open, else 0.
    int64_t FileSize() const;

    // Settings (the defaults: scale 25, no limits, 32 bits).
    int32_t scale = 25;
    int32_t framesLimit = -1;
    int32_t timeLimit = -1;     // seconds
    int64_t sizeLimit = -1;     // bytes
    int32_t framesWritten = 0;

    int32_t BitsPerPixel() const { return bitsPerPixel_; }
    int32_t FrameBytes() const { return frameBytes_; }
    const BITMAPINFOHEADER* Format() const { return format_.empty() ? nullptr : &formatHeader_; }
    uint32_t Handler() const { return handler_; }

private:
    // The header of an uncompressed frame of the stream at the bit depth.
    BITMAPINFOHEADER FrameHeader_() const;
    int32_t MakeCompressedStream_(const BITMAPINFOHEADER& header);
    int32_t WriteOut_();

    CFileSp spec_;
    std::FILE* file_ = nullptr;
    int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    int32_t frameBytes_ = 0;
    std::vector<uint8_t> format_;  // the header and room for one frame
    BITMAPINFOHEADER formatHeader_;
    int32_t rate_ = 0;
    int32_t bitsPerPixel_ = 32;
    bool optionsAllocated_ = false;
    bool libraryInitialised_ = false;
    bool streamCreated_ = false;
    bool compressedStreamCreated_ = false;
    bool fileOpen_ = false;
    // The compression options of the compressed stream.
    uint32_t handler_ = 0;
    int32_t quality_ = -1;
    int32_t keyFrameEvery_ = 0;
    int32_t bytesPerSecond_ = 0;
};

// The best input depth the compressor of that handler takes for the format: 32 when it cannot
// be opened, else the first of 32, 24, 16, 8, 4 and 2 bits it has an output for, 1 when none.
int32_t BestCompressorBitDepth(uint32_t handler, const BITMAPINFOHEADER& header);
// Swaps row i with row height - 1 - i for i from 0 to (height - 1) / 2.
void FlipRows(SAviPixelRect& picture);
// Copies the rows of one pixel rectangle into another, row by row (the smaller of the two).
void CopyPixelRows(const SAviPixelRect& from, SAviPixelRect& to);
// The filter of floating-point traps (a SIGFPE code): -1 (go on) for an invalid operation, a
// division by zero and an overflow, 0 (pass it on) for every other.
int32_t AviFloatFilter(int code);
