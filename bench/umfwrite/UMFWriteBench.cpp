// The compressed mesh writer:
//   terrain S    a rolling S x S height grid's multi-resolution mesh written as a "umf" chunk:
//                seconds, bytes, bits per vertex at the finest level, MB/s
//   refined N    a mesh of N triangles whose progressive history holds every vertex insertion,
//                written as a "hist" chunk, then converted and written as a "umf" chunk
//   million      a 1,000,002-triangle refined mesh converted and written as a "umf" chunk, beside
//                the mesh compression library at its command-line defaults (11 position bits,
//                compression level 7) and gzip -9 of the raw position and index arrays; then at
//                like precision: the writer at coord_bits 10 to 13 beside the library at 11 and
//                13 position bits, each pair in the same minutes, with the grid step per axis
//   jpeg W       a W x W picture as a "jpeg" chunk beside the JPEG library writing it directly,
//                baseline and progressive
// Medians of three runs; the writer's own "overhead" lines go to the diagnostic stream.
// With an argument only one part runs once, for timing whole processes against each other:
//   umf [P]    the million-triangle mesh converted and written at coord_bits P (default 10)
//   draco [Q]  the same mesh through the mesh compression library at Q position bits (default 11)
//   stats [P]  the umf run with the channel statistics on the diagnostic stream
//   pairs      the like-precision pairs of the million-triangle mesh alone

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/HistFile.h"
#include "plugins/terrainsaver/mesh/MultiResMesh.h"
#include "plugins/terrainsaver/mesh/ObjectPlugs.h"
#include "plugins/terrainsaver/mesh/Picture.h"
#include "plugins/terrainsaver/mesh/UMFCoordPlug.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include "bench/BenchTiming.h"
#include "bench/UMFBenchMeshes.h"

#include <draco/compression/decode.h>
#include <draco/compression/encode.h>
#include <draco/mesh/mesh.h>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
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

// The writer's default coordinate precision, and the library's command-line default.
constexpr int32_t kDefaultCoordBits = HistWriteSettings().coord_bits;
constexpr int32_t kDracoDefaultBits = 11;

// The file of one object in the "yqk" layout, and its size.
size_t WriteFile(DuTrans& object, int32_t coordBits = kDefaultCoordBits, int32_t statistics = 0)
{
    HistWriteSettings settings;
    settings.vrn_root = false;
    settings.parallel = 1;
    settings.coord_bits = coordBits;
    settings.statistics = statistics;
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

// The library's encoding of the arrays, empty on failure.
bool DracoEncode(const std::vector<float>& positions, const std::vector<uint32_t>& corners, int32_t positionBits,
                 draco::EncoderBuffer& buffer)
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
    encoder.SetAttributeQuantization(draco::GeometryAttribute::POSITION, positionBits);
    encoder.SetSpeedOptions(3, 3);
    return encoder.EncodeMeshToBuffer(mesh, &buffer).ok();
}

size_t DracoBytes(const std::vector<float>& positions, const std::vector<uint32_t>& corners,
                  int32_t positionBits = kDracoDefaultBits)
{
    draco::EncoderBuffer buffer;
    return DracoEncode(positions, corners, positionBits, buffer) ? buffer.size() : 0;
}

// The library's grid step per axis as its decoder gives the positions back: the median gap
// between neighbouring distinct values of each axis.
std::string DracoSteps(const std::vector<float>& positions, const std::vector<uint32_t>& corners, int32_t positionBits)
{
    draco::EncoderBuffer encoded;
    if (!DracoEncode(positions, corners, positionBits, encoded))
        return "encoding failed";
    draco::DecoderBuffer in;
    in.Init(encoded.data(), encoded.size());
    draco::Decoder decoder;
    auto decoded = decoder.DecodeMeshFromBuffer(&in);
    if (!decoded.ok())
        return "decoding failed";
    const draco::PointAttribute* attribute = decoded.value()->GetNamedAttribute(draco::GeometryAttribute::POSITION);
    double steps[3] = {0, 0, 0};
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<float> values;
        values.reserve(attribute->size());
        for (uint32_t i = 0; i < uint32_t(attribute->size()); ++i) {
            float p[3];
            attribute->GetValue(draco::AttributeValueIndex(i), p);
            values.push_back(p[axis]);
        }
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        std::vector<double> gaps;
        for (size_t i = 1; i < values.size(); ++i)
            gaps.push_back(double(values[i]) - double(values[i - 1]));
        steps[axis] = BenchMedian(gaps);
    }
    char text[120];
    std::snprintf(text, sizeof text, "bits %d, steps %.3g/%.3g/%.3g", positionBits, steps[0], steps[1], steps[2]);
    return text;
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

// The grid steps of the writer's coordinates at coord_bits P: per axis, the axis's extent over
// 2^b - 1 (the longest axis gets P + 1 bits).
std::string WriterSteps(DuTrans& object, int32_t coordBits)
{
    object.ComputeBounds(false);
    UMFOCoordPlug plug;
    plug.Setup(&object, UMFCoordStep(object.BoundsMin(), object.BoundsMax(), coordBits));
    const UMFQuantizer& q = plug.Quantizer();
    char text[160];
    std::snprintf(text, sizeof text, "bits %d/%d/%d, steps %.3g/%.3g/%.3g", q.bits[0], q.bits[1], q.bits[2],
                  double(q.inverse[0]), double(q.inverse[1]), double(q.inverse[2]));
    return text;
}

// One run of the million-triangle mesh for timing whole processes: "umf", "stats" or "draco",
// with the writer's coord_bits or the library's position bits.
int OneRun(const std::string& what, int32_t bits)
{
    auto object = Refined(500000, 21);
    object->SetLevel(object->GetMaxLevel());
    const int32_t vertices = object->Triang()->VertexCount();
    size_t bytes = 0;
    double seconds = 0;
    if (what == "draco") {
        if (bits <= 0)
            bits = kDracoDefaultBits;
        std::vector<float> positions;
        std::vector<uint32_t> corners;
        RawArrays(*object, positions, corners);
        seconds = BenchSeconds([&] { bytes = DracoBytes(positions, corners, bits); });
    } else if (what == "umf" || what == "stats") {
        if (bits <= 0)
            bits = kDefaultCoordBits;
        seconds = BenchSeconds([&] {
            ConvertToUMF(object.get());
            bytes = WriteFile(*object, bits, what == "stats" ? 1 : 0);
        });
    } else {
        std::fprintf(stderr, "usage: quarn_umfwrite_bench [umf|draco|stats [bits] | pairs]\n");
        return 2;
    }
    char label[32];
    std::snprintf(label, sizeof label, "%s %d", what.c_str(), bits);
    Report(label, vertices, seconds, bytes, vertices);
    return 0;
}

// The writer at coord_bits P beside the library at Q position bits, at like precision: three
// meshes, each written by both in turn.
void PrecisionPairs()
{
    struct Pair {
        int32_t coordBits, dracoBits;
    };
    const Pair pairs[] = {{10, 11}, {11, 11}, {12, 13}, {13, 13}};
    std::printf("million, like precision (medians of 3; time and size ratios umf / library)\n");
    for (const Pair& pair : pairs) {
        std::vector<double> umf, draco;
        size_t umfBytes = 0, dracoBytes = 0;
        int32_t vertices = 0;
        std::string steps, dracoStep;
        for (int i = 0; i < 3; ++i) {
            auto object = Refined(500000, 21 + uint32_t(i));
            object->SetLevel(object->GetMaxLevel());
            vertices = object->Triang()->VertexCount();
            std::vector<float> positions;
            std::vector<uint32_t> corners;
            RawArrays(*object, positions, corners);
            draco.push_back(BenchSeconds([&] { dracoBytes = DracoBytes(positions, corners, pair.dracoBits); }));
            umf.push_back(BenchSeconds([&] {
                ConvertToUMF(object.get());
                umfBytes = WriteFile(*object, pair.coordBits);
            }));
            if (i == 0) {
                steps = WriterSteps(*object, pair.coordBits);
                dracoStep = DracoSteps(positions, corners, pair.dracoBits);
            }
        }
        std::printf("  umf coord_bits %d (%s)  %.3f s  %6.2f bits/vertex | library (%s)  %.3f s  %6.2f bits/vertex"
                    " | time %.2f x, size %.2f x\n",
                    pair.coordBits, steps.c_str(), BenchMedian(umf), 8.0 * double(umfBytes) / double(vertices),
                    dracoStep.c_str(), BenchMedian(draco), 8.0 * double(dracoBytes) / double(vertices),
                    BenchMedian(umf) / BenchMedian(draco), double(umfBytes) / double(dracoBytes));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "pairs") {
        PrecisionPairs();
        return 0;
    }
    if (argc > 1)
        return OneRun(argv[1], argc > 2 ? std::atoi(argv[2]) : 0);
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
    PrecisionPairs();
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
