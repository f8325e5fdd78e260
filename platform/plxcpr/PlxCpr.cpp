// The block compression library over zlib: a deflate stream handed to the sink in pieces.

#include "platform/plxcpr/PlxCpr.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uInt kPlxCprPiece = 16384;

// Hands the filled part of the piece to the sink, then rewinds it: with avail_out at 16000, 384
// bytes go out. Any answer but that count stops the caller's loop.
bool PlxCprDrain(z_stream& stream, uint8_t* piece, PlxCprSink sink, void* context)
{
    const int32_t produced = int32_t(kPlxCprPiece - stream.avail_out);
    if (produced > 0 && sink(context, piece, produced) != produced)
        return false;
    stream.next_out = piece;
    stream.avail_out = kPlxCprPiece;
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t CPRCompressBlockPNG(PlxCprSink sink, int32_t effort,
                                                                             const void* data, int32_t length,
                                                                             void* context)
{
    if (!sink || !data || length <= 0)
        return 0;
    z_stream stream{};
    // Effort 0 or below becomes 1 and anything above 9 becomes 9, so zlib's store-only level 0 is
    // never chosen.
    if (deflateInit(&stream, std::clamp(effort, 1, 9)) != Z_OK)
        return 0;
    uint8_t piece[kPlxCprPiece];
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream.avail_in = uInt(length);
    stream.next_out = piece;
    stream.avail_out = kPlxCprPiece;
    int status = Z_OK;
    bool ok = true;
    while (ok && status != Z_STREAM_END) {
        // The whole input is set before the loop, so every call can ask to finish; Z_OK then means
        // the piece filled up and another round is needed.
        status = deflate(&stream, Z_FINISH);
        ok = (status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR) &&
             PlxCprDrain(stream, piece, sink, context);
    }
    deflateEnd(&stream);
    return ok ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int32_t CPRDecompressPNG(PlxCprSource source, PlxCprSink sink,
                                                                          int32_t bufferSize, void* context)
{
    if (!source || !sink || bufferSize <= 0)
        return 0;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return 0;
    std::vector<uint8_t> input(static_cast<size_t>(bufferSize));
    uint8_t piece[kPlxCprPiece];
    stream.next_out = piece;
    stream.avail_out = kPlxCprPiece;
    int status = Z_OK;
    bool ok = true;
    while (ok && status != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            const int32_t got = source(context, input.data(), uint32_t(bufferSize));
            // A count above bufferSize would let inflate read past the end of input.
            if (got <= 0 || got > bufferSize) {
                ok = false; // the stream ends before zlib's end mark
                break;
            }
            stream.next_in = input.data();
            stream.avail_in = uInt(got);
        }
        status = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR counts as failure here, unlike when compressing: each call has input waiting
        // and an empty piece, so inflate can always make progress.
        ok = (status == Z_OK || status == Z_STREAM_END) && PlxCprDrain(stream, piece, sink, context);
    }
    inflateEnd(&stream);
    // On 0 the sink may already hold earlier pieces, so its output is complete only on 1.
    return ok ? 1 : 0;
}
