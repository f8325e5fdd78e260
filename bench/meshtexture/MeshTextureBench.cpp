// Encoding a texture picture of <side> x <side> RGB pixels at quality 85:
//   TextureChunk/<side>   the "jpeg" body of a texture chunk: optimised Huffman tables and the
//                         chunk's own progression script, into a memory bit stream;
//   ImageWriter/<side>    the peer: the image library's JPEG writer settings (libjpeg defaults,
//                         baseline, quality 85) into memory.
// The "bytes" counter is the size of one encoded picture.

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/ObjectPlugs.h"
#include "plugins/terrainsaver/mesh/Picture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

namespace {

// A terrain-like texture: smooth shading with some fine detail.
std::unique_ptr<yqk::Picture> TexturePicture(int32_t side)
{
    auto picture = std::make_unique<yqk::Picture>(side, side, 0, 3);
    for (int32_t y = 0; y < side; ++y) {
        uint8_t* row = picture->Row(y);
        for (int32_t x = 0; x < side; ++x) {
            const double h = 0.5 + 0.25 * std::sin(x * 0.02) * std::cos(y * 0.03) + 0.1 * std::sin((x ^ y) * 0.7);
            row[x * 3] = uint8_t(std::clamp(h * 140, 0.0, 255.0));
            row[x * 3 + 1] = uint8_t(std::clamp(h * 200, 0.0, 255.0));
            row[x * 3 + 2] = uint8_t(std::clamp(h * 90, 0.0, 255.0));
        }
    }
    return picture;
}

void TextureChunk(benchmark::State& state)
{
    const auto picture = TexturePicture(int32_t(state.range(0)));
    yqk::ZFOJpegPlug plug;
    plug.SetImage(picture.get(), false);
    yqk::MemBitStream stream(1 << 20);
    int64_t bytes = 0;
    for (auto _ : state) {
        stream.Reset(yqk::BitStream::kWrite);
        plug.WriteBody(stream);
        bytes = stream.Position() / 8;
        benchmark::DoNotOptimize(stream.Data());
    }
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(state.iterations() * int64_t(state.range(0)) * state.range(0) * 3);
}

void ImageWriter(benchmark::State& state)
{
    const auto picture = TexturePicture(int32_t(state.range(0)));
    unsigned long bytes = 0;
    for (auto _ : state) {
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr err{};
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = JDIMENSION(picture->Width());
        cinfo.image_height = JDIMENSION(picture->Height());
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 85, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = picture->Row(picture->Height() - 1 - int32_t(cinfo.next_scanline));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        bytes = size;
        benchmark::DoNotOptimize(buffer);
        free(buffer);
    }
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(state.iterations() * int64_t(state.range(0)) * state.range(0) * 3);
}

}  // namespace

BENCHMARK(TextureChunk)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(ImageWriter)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
