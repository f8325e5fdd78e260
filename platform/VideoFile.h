#pragma once
// Video files read frame by frame: the first video stream of a RIFF 'AVI ' file and a frame
// decoder for it. Frames stored uncompressed ('DIB ' frames of 8, 16, 24 or 32 bits, rows
// bottom-up) and Motion-JPEG frames ('MJPG': each frame a JPEG picture of the stream's size,
// given as a 24-bit bitmap) are decoded; a stream of any other kind opens, but no decoder can be
// had for it. A JPEG frame that is damaged or of another size gives no frame.
//
// Layout read (all sizes little-endian, chunks padded to even lengths):
//   RIFF 'AVI '
//     LIST 'hdrl'
//       LIST 'strl'  one per stream, in stream order
//         'strh'     56 bytes: type, handler, flags, priority, language, initial frames,
//                    scale, rate, start, length, buffer size, quality, sample size, frame
//         'strf'     the stream's format: for video a bitmap header and its colour table
//     LIST 'movi'    frame chunks "nnxx" (nn the stream number in decimal, xx "db" or "dc"),
//                    possibly grouped in LIST 'rec ' lists
// Every size is checked against the bytes of its parent; a damaged file does not open.

#include "platform/Bitmap.h"

#include <cstdint>

struct SAviStream_;
struct SAviGetFrame_;
using PAVISTREAM = SAviStream_*;
using PGETFRAME = SAviGetFrame_*;

namespace platform {

// The video stream type, 'vids'.
constexpr uint32_t kStreamTypeVideo = 0x73646976u;
// The share mode the callers pass; the reader only reads.
constexpr uint32_t kOfShareDenyWrite = 0x20;

enum : int32_t {
    kAviOk = 0,
    kAviFileOpen = 1,    // the file cannot be read
    kAviBadFormat = 2,   // not an AVI file, or a damaged one
    kAviNoStream = 3,    // no stream of that type and number
    kAviBufferSmall = 4, // the format does not fit the buffer
};

// Opens the stream of the type with the given number among the streams of that type.
int32_t AVIStreamOpenFromFile(PAVISTREAM& stream, const char* path, uint32_t type, int32_t number, uint32_t mode);
// Releases the stream; its decoders must be closed first.
void AVIStreamRelease(PAVISTREAM stream);

// The first sample and the number of samples.
int32_t AVIStreamStart(PAVISTREAM stream);
int32_t AVIStreamLength(PAVISTREAM stream);
// Milliseconds from the stream's rate and scale, rounded down; -1 without a stream.
int32_t AVIStreamSampleToTime(PAVISTREAM stream, int32_t sample);
int32_t AVIStreamTimeToSample(PAVISTREAM stream, int32_t milliseconds);

// The stream's format. With a null buffer size receives the format's length; otherwise the
// format is copied when it fits in size bytes.
int32_t AVIStreamReadFormat(PAVISTREAM stream, int32_t position, void* format, int32_t& size);

// A decoder giving packed device-independent bitmaps (header, colour table, pixels) in the
// stream's own format; null for compressed streams. The wanted-format argument is accepted
// for the callers' sake.
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, intptr_t wanted);
// The frame of the sample, clamped to the stream's samples: the last frame for samples past
// the end, and the frame before an empty (dropped) one. The bitmap lives until the next call
// or the decoder's close; null when the frame cannot be read.
const BITMAPINFOHEADER* AVIStreamGetFrame(PGETFRAME decoder, int32_t sample);
// Bytes of the bitmap of the last AVIStreamGetFrame.
uint32_t AVIStreamFrameBytes(PGETFRAME decoder);
void AVIStreamGetFrameClose(PGETFRAME decoder);

} // namespace platform
