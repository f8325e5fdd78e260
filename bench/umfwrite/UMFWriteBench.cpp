// The compressed mesh writer:
//   terrain S    a rolling S x S height grid's multi-resolution mesh written as a "umf" chunk:
//                seconds, bytes, bits per vertex at the finest level, MB/s
//   refined N    a mesh of N triangles whose progressive history holds every vertex insertion,
//                written as a "hist" chunk, then converted and written as a "umf" chunk
//   million      a 1,000,002-triangle refined mesh converted and written as a "umf" chunk, beside
//                the mesh compression library at its command-line defaults (11 position bits,
//                compression level 7) and gzip -9 of the raw position and index arrays
//   jpeg W       a W x W picture as a "jpeg" chunk beside the JPEG library writing it directly,
//                baseline and progressive
// Medians of three runs; the writer's own "overhead" lines go to the diagnostic stream.
// With an argument only one part runs once, for timing whole processes against each other:
//   umf      the million-triangle mesh converted and written
//   draco    the same mesh through the mesh compression library
//   stats    the umf run with the channel statistics on the diagnostic stream

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/HistFile.h"
#include "plugins/terrainsaver/mesh/MultiResMesh.h"
#include "plugins/terrainsaver/mesh/ObjectPlugs.h"
#include "plugins/terrainsaver/mesh/Picture.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include "bench/BenchTiming.h"
#include "bench/UMFBenchMeshes.h"

#include <draco/compression/encode.h>
#include <draco/mesh/mesh.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace yqk;
using umfbench::Grid;
using umfbench::Refined;

// The file of one object in the "yqk" layout, and its size.
size_t WriteFile(DuTrans& object)
{
    HistWriteSettings settings;
    settings.vrn_root = false;
    settings.parallel = 1;
    std::ostringstream out(std::ios::binary);
    {
        StdIOBitStream stream(nullptr, &out);
        ZFOHistFile file(&stream);
        file.WriteObjects({&object}, &settings);
    }
    return out.str().size();
}

void Report(const char* what, int32_t size, double seconds, size_t bytes, int32_t vertices)
{
    std::printf("%-14s %7d  %.4f s  %9zu bytes  %6.2f bits/vertex  %6.2f MB/s\n", what, size, seconds, bytes,
                8.0 * double(bytes) / double(vertices), double(bytes) / 1e6 / seconds);
}

// The finest mesh as position and corner-index arrays.
void RawArrays(DuTrans& object, std::vector<float>& positions, std::vector<uint32_t>& corners)
{
    positions.clear();
    corners.clear();
    for (const Float3& p : object.coords) {
        positions.push_back(p.x);
        positions.push_back(p.y);
        positions.push_back(p.z);
    }
    for (DuFace* f = object.Triang()->Faces(); f; f = f->next)
        for (DuVertex* v : f->v)
            corners.push_back(uint32_t(v->id));
}

size_t DracoBytes(const std::vector<float>& positions, const std::vector<uint32_t>& corners)
{
    draco::Mesh mesh;
    const size_t points = positions.size() / 3;
    mesh.set_num_points(uint32_t(points));
    draco::GeometryAttribute position;
    position.Init(draco::GeometryAttribute::POSITION, nullptr, 3, draco::DT_FLOAT32, false, sizeof(float) * 3, 0);
    const int id = mesh.AddAttribute(position, true, uint32_t(points));
    for (size_t i = 0; i < points; ++i)
        mesh.attribute(id)->SetAttributeValue(draco::AttributeValueIndex(uint32_t(i)), &positions[3 * i]);
    for (size_t i = 0; i + 2 < corners.size(); i += 3)
        mesh.AddFace({draco::PointIndex(corners[i]), draco::PointIndex(corners[i + 1]), draco::PointIndex(corners[i + 2])});
    draco::Encoder encoder;
    encoder.SetAttributeQuantization(draco::GeometryAttribute::POSITION, 11);
    encoder.SetSpeedOptions(3, 3);
    draco::EncoderBuffer buffer;
    if (!encoder.EncodeMeshToBuffer(mesh, &buffer).ok())
        return 0;
    return buffer.size();
}

size_t GzipBytes(const std::vector<float>& positions, const std::vector<uint32_t>& corners)
{
    std::vector<uint8_t> raw(positions.size() * 4 + corners.size() * 4);
    std::memcpy(raw.data(), positions.data(), positions.size() * 4);
    std::memcpy(raw.data() + positions.size() * 4, corners.data(), corners.size() * 4);
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9);
    return size;
}

// The JPEG library writing the picture itself: one baseline scan with its standard tables, or
// (progressive) its own progression with optimised tables, as the chunk's format writes.
size_t DirectJpeg(const Picture& picture, int32_t quality, bool progressive)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(picture.Width());
    cinfo.image_height = JDIMENSION(picture.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) {
        cinfo.optimize_coding = TRUE;
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = picture.Row(int32_t(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return size;
}

// One run of the million-triangle mesh for timing whole processes: "umf", "stats" or "draco".
int OneRun(const std::string& what)
{
    auto object = Refined(500000, 21);
    object->SetLevel(object->GetMaxLevel());
    const int32_t vertices = object->Triang()->VertexCount();
    size_t bytes = 0;
    double seconds = 0;
    if (what == "draco") {
        std::vector<float> positions;
        std::vector<uint32_t> corners;
        RawArrays(*object, positions, corners);
        seconds = BenchSeconds([&] { bytes = DracoBytes(positions, corners); });
    } else if (what == "umf" || what == "stats") {
        seconds = BenchSeconds([&] {
            ConvertToUMF(object.get());
            HistWriteSettings settings;
            settings.vrn_root = false;
            settings.parallel = 1;
            settings.statistics = what == "stats" ? 1 : 0;
            std::ostringstream out(std::ios::binary);
            {
                StdIOBitStream stream(nullptr, &out);
                ZFOHistFile file(&stream);
                file.WriteObjects({object.get()}, &settings);
            }
            bytes = out.str().size();
        });
    } else {
        std::fprintf(stderr, "usage: quarn_umfwrite_bench [umf|draco|stats]\n");
        return 2;
    }
    Report(what.c_str(), vertices, seconds, bytes, vertices);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        return OneRun(argv[1]);
    for (int32_t side : {129, 257}) {
        auto source = Grid(side);
        std::unique_ptr<DuTrans> built(BuildMultiResMesh(*source, [](int32_t) {}, 0));
        std::vector<double> times;
        size_t bytes = 0;
        for (int i = 0; i < 3; ++i)
            times.push_back(BenchSeconds([&] { bytes = WriteFile(*built); }));
        Report("terrain umf", side, BenchMedian(times), bytes, built->Triang()->VertexCount());
    }
    for (int32_t splits : {50000, 200000}) {
        std::vector<double> hist, umf;
        size_t histBytes = 0, umfBytes = 0;
        int32_t vertices = 0;
        for (int i = 0; i < 3; ++i) {
            auto object = Refined(splits, 11 + uint32_t(i));
            object->SetLevel(object->GetMaxLevel());
            vertices = object->Triang()->VertexCount();
            hist.push_back(BenchSeconds([&] { histBytes = WriteFile(*object); }));
            ConvertToUMF(object.get());
            umf.push_back(BenchSeconds([&] { umfBytes = WriteFile(*object); }));
        }
        Report("refined hist", splits, BenchMedian(hist), histBytes, vertices);
        Report("refined umf", splits, BenchMedian(umf), umfBytes, vertices);
    }
    {
        std::vector<double> umf, draco, gzip;
        size_t umfBytes = 0, dracoBytes = 0, gzipBytes = 0;
        int32_t vertices = 0, triangles = 0;
        for (int i = 0; i < 3; ++i) {
            auto object = Refined(500000, 21 + uint32_t(i));
            object->SetLevel(object->GetMaxLevel());
            vertices = object->Triang()->VertexCount();
            triangles = object->Triang()->FaceCount();
            std::vector<float> positions;
            std::vector<uint32_t> corners;
            RawArrays(*object, positions, corners);
            draco.push_back(BenchSeconds([&] { dracoBytes = DracoBytes(positions, corners); }));
            gzip.push_back(BenchSeconds([&] { gzipBytes = GzipBytes(positions, corners); }));
            umf.push_back(BenchSeconds([&] {
                ConvertToUMF(object.get());
                umfBytes = WriteFile(*object);
            }));
        }
        std::printf("million %d triangles\n", triangles);
        Report("  umf", vertices, BenchMedian(umf), umfBytes, vertices);
        Report("  draco", vertices, BenchMedian(draco), dracoBytes, vertices);
        Report("  gzip -9", vertices, BenchMedian(gzip), gzipBytes, vertices);
        std::printf("  umf / draco: time %.2f x, size %.2f x\n", BenchMedian(umf) / BenchMedian(draco),
                    double(umfBytes) / double(dracoBytes));
    }
    for (int32_t width : {512, 2048}) {
        Picture picture(width, width, 0, 3);
        for (int32_t y = 0; y < width; ++y)
            for (int32_t x = 0; x < width * 3; ++x)
                picture.Row(y)[x] = uint8_t((x * 7 + y * 3) ^ (x * y >> 5));
        std::vector<double> chunk, direct, progressive;
        size_t chunkBits = 0, directBytes = 0, progressiveBytes = 0;
        for (int i = 0; i < 3; ++i) {
            ZFOJpegPlug plug;
            plug.SetImage(&picture, false);
            MemBitStream out;
            out.Reset(BitStream::kWrite);
            chunk.push_back(BenchSeconds([&] { plug.WriteBody(out); }));
            chunkBits = size_t(out.Position());
            direct.push_back(BenchSeconds([&] { directBytes = DirectJpeg(picture, plug.quality, false); }));
            progressive.push_back(BenchSeconds([&] { progressiveBytes = DirectJpeg(picture, plug.quality, true); }));
        }
        std::printf("jpeg %5d  chunk %.4f s  %zu bytes   library %.4f s  %zu bytes   library progressive %.4f s  %zu bytes\n",
                    width, BenchMedian(chunk), chunkBits / 8, BenchMedian(direct), directBytes, BenchMedian(progressive),
                    progressiveBytes);
    }
    return 0;
}
