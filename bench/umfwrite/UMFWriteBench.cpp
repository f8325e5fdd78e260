// The compressed mesh writer:
//   terrain S    a rolling S x S height grid's multi-resolution mesh written as a "umf" chunk:
//                seconds, bytes, bits per vertex at the finest level, MB/s
//   refined N    a mesh of N triangles whose progressive history holds every vertex insertion,
//                written as a "hist" chunk, then converted and written as a "umf" chunk
//   jpeg W       a W x W picture as a "jpeg" chunk beside the JPEG library writing it directly
// Medians of three runs; the writer's own "overhead" lines go to the diagnostic stream.

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/HistFile.h"
#include "plugins/terrainsaver/mesh/MultiResMesh.h"
#include "plugins/terrainsaver/mesh/ObjectPlugs.h"
#include "plugins/terrainsaver/mesh/Picture.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include "bench/BenchTiming.h"

#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace yqk;

std::unique_ptr<DuTrans> Grid(int32_t side)
{
    auto source = std::make_unique<DuTrans>();
    auto* t = new DuTriang(-1, -1, 4096);
    source->SetTriang(t);
    std::vector<DuVertex*> v(size_t(side) * size_t(side));
    for (int32_t k = side * side; k-- > 0;)
        v[size_t(k)] = t->AddVertex(0, k);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            source->coords.Append({float(x), 4.0f * std::sin(float(x) * 0.13f) * std::cos(float(y) * 0.11f), float(y)});
    int32_t id = 0;
    for (int32_t y = 0; y + 1 < side; ++y)
        for (int32_t x = 0; x + 1 < side; ++x) {
            const int32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            for (const auto& corners : {std::vector<int32_t>{a, c, b}, std::vector<int32_t>{b, c, d}}) {
                DuFace* f = t->AddFace(0, id++);
                for (int k = 0; k < 3; ++k)
                    f->v[k] = v[size_t(corners[size_t(k)])];
            }
        }
    t->ConnectFaces(DuTriang::kConnectDirected);
    return source;
}

// An open square refined by random insertions (a flip after a quarter of them), with a position
// for every vertex.
std::unique_ptr<DuTrans> Refined(int32_t splits, uint32_t seed)
{
    auto object = std::make_unique<DuTrans>();
    auto* t = new DuTriang(0, 0, 4096);
    object->SetTriang(t);
    DuVertex* v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = t->AddVertex(0, i);
    DuFace* second = t->AddFace(0, 1);
    second->v[0] = v[0], second->v[1] = v[2], second->v[2] = v[3];
    DuFace* first = t->AddFace(0, 0);
    first->v[0] = v[0], first->v[1] = v[1], first->v[2] = v[2];
    t->LinkEdges(MakeRef(first, 1), MakeRef(second, 2));
    auto* history = new DuHistory(t, true, true);
    std::vector<DuFace*> faces = {first, second};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
        object->coords.Append({unit(rng), unit(rng), unit(rng)});
    std::vector<int> walk;
    for (int32_t s = 0; s < splits; ++s) {
        DuFace* face = faces[rng() % faces.size()];
        DuFace *a, *b;
        DuVertex* p;
        const int32_t point[2] = {0, 0};
        t->CreateSplitRecords(point, 4 + s, a, b, p);
        t->SplitFace(face, a, b, p);
        object->coords.Append({unit(rng), unit(rng), unit(rng)});
        faces.push_back(a);
        faces.push_back(b);
        const DuRef r = MakeRef(a, 0);
        walk.clear();
        DuRef c = r;
        do {
            int n = 0;
            if (rng() % 4 == 0 && t->FlipAllowed(c)) {
                t->Flip(c);
                n = 1;
            }
            walk.push_back(n);
            c = NextCornerAround(c);
        } while (c != r);
        history->Record(r, walk);
    }
    return object;
}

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

size_t DirectJpeg(const Picture& picture, int32_t quality)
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

}  // namespace

int main()
{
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
    for (int32_t width : {512, 2048}) {
        Picture picture(width, width, 0, 3);
        for (int32_t y = 0; y < width; ++y)
            for (int32_t x = 0; x < width * 3; ++x)
                picture.Row(y)[x] = uint8_t((x * 7 + y * 3) ^ (x * y >> 5));
        std::vector<double> chunk, direct;
        size_t chunkBits = 0, directBytes = 0;
        for (int i = 0; i < 3; ++i) {
            ZFOJpegPlug plug;
            plug.SetImage(&picture, false);
            MemBitStream out;
            out.Reset(BitStream::kWrite);
            chunk.push_back(BenchSeconds([&] { plug.WriteBody(out); }));
            chunkBits = size_t(out.Position());
            direct.push_back(BenchSeconds([&] { directBytes = DirectJpeg(picture, plug.quality); }));
        }
        std::printf("jpeg %5d  chunk %.4f s  %zu bytes   library %.4f s  %zu bytes\n", width, BenchMedian(chunk),
                    chunkBits / 8, BenchMedian(direct), directBytes);
    }
    return 0;
}
