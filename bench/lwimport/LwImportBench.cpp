// Imports generated LightWave objects (a grid of triangles of one surface, in the LWOB and the
// LWO2 layout) of 250,000, 500,000 and 1,000,000 triangles through the readers with a host that
// counts what it is given, and reads the same files with assimp (which reads the LWO2 files; it
// builds no node graph for these LWOB files and answers none). Each run is a child process of
// its own. Prints per file and reader its size, the wall time, the time per megabyte, the ratio
// to assimp's time and the peak memory above the process's start as a multiple of the file.
//
//   lw_import_bench [folder]     (default: the system's temporary folder)

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/AssimpPeer.h"
#include "bench/ImportBench.h"
#include "plugins/lwobloader/LwReaders.h"

namespace {

void LwBenchU2(std::string& s, uint32_t v)
{
    s.push_back(char((v >> 8) & 0xFF));
    s.push_back(char(v & 0xFF));
}
void LwBenchU4(std::string& s, uint32_t v)
{
    LwBenchU2(s, v >> 16);
    LwBenchU2(s, v & 0xFFFF);
}
void LwBenchF4(std::string& s, float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    LwBenchU4(s, u);
}
void LwBenchVX(std::string& s, uint32_t v)
{
    if (v < 0xFF00)
        LwBenchU2(s, v);
    else
        LwBenchU4(s, 0xFF000000u | v);
}
void LwBenchChunk(std::string& s, const char* id, const std::string& body)
{
    s.append(id, 4);
    LwBenchU4(s, uint32_t(body.size()));
    s += body;
    if (body.size() & 1)
        s.push_back(0);
}

// A grid of side x side points, two triangles per cell. LWOB indices are 16-bit, so the LWOB
// form keeps to 65,536 points and repeats the grid's triangles in point tables of their own.
std::string LwBenchFile(int side, bool lwo2)
{
    std::string points, polygons, tags;
    const auto point = [&](int x, int y) {
        LwBenchF4(points, x * 0.01f);
        LwBenchF4(points, std::sin(x * 0.1f) * std::cos(y * 0.1f));
        LwBenchF4(points, y * 0.01f);
    };
    std::string out = lwo2 ? "LWO2" : "LWOB";
    if (lwo2) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                point(x, y);
        polygons = "FACE";
        uint32_t n = 0;
        tags = "SURF";
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                const uint32_t a = uint32_t(y * side + x), b = a + 1, c = a + uint32_t(side), d = c + 1;
                const uint32_t corners[2][3] = {{a, b, d}, {a, d, c}};
                for (const auto& t : corners) {
                    LwBenchU2(polygons, 3);
                    for (uint32_t v : t)
                        LwBenchVX(polygons, v);
                    LwBenchVX(tags, n++);
                    LwBenchU2(tags, 0);
                }
            }
        std::string tagNames("Ground\0\0", 8), layer;
        LwBenchChunk(out, "TAGS", tagNames);
        LwBenchU2(layer, 0);
        LwBenchU2(layer, 0);
        for (int i = 0; i < 3; ++i)
            LwBenchF4(layer, 0);
        layer += std::string("Layer\0", 6);
        LwBenchChunk(out, "LAYR", layer);
        LwBenchChunk(out, "PNTS", points);
        LwBenchChunk(out, "POLS", polygons);
        LwBenchChunk(out, "PTAG", tags);
    } else {
        const int tile = 256; // 65,536 points
        for (int y = 0; y < tile; ++y)
            for (int x = 0; x < tile; ++x)
                point(x, y);
        const long long wanted = 2LL * (side - 1) * (side - 1);
        long long made = 0;
        while (made < wanted)
            for (int y = 0; y + 1 < tile && made < wanted; ++y)
                for (int x = 0; x + 1 < tile && made < wanted; ++x) {
                    const uint32_t a = uint32_t(y * tile + x), b = a + 1, c = a + uint32_t(tile), d = c + 1;
                    const uint32_t corners[2][3] = {{a, b, d}, {a, d, c}};
                    for (const auto& t : corners) {
                        LwBenchU2(polygons, 3);
                        for (uint32_t v : t)
                            LwBenchU2(polygons, v);
                        LwBenchU2(polygons, 1);
                        ++made;
                    }
                }
        LwBenchChunk(out, "PNTS", points);
        LwBenchChunk(out, "SRFS", std::string("Ground\0\0", 8));
        LwBenchChunk(out, "POLS", polygons);
    }
    std::string file;
    LwBenchChunk(file, "FORM", out);
    return file;
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 1 ? argv[1] : tmp ? tmp : "/tmp";
    std::printf("%-5s %-7s %10s %9s %9s %10s %9s %10s\n", "form", "reader", "triangles", "file_MB", "seconds", "s_per_MB",
                "vs_assimp", "peak/file");
    for (const bool lwo2 : {false, true})
        for (const int side : {354, 501, 708}) {
            const std::string path = folder + "/lw_bench_" + (lwo2 ? "lwo2_" : "lwob_") + std::to_string(side) + ".lwo";
            const std::string file = LwBenchFile(side, lwo2);
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(file.data(), 1, file.size(), f);
                std::fclose(f);
            }
            const double megabytes = double(file.size()) / 1e6;
            const SImportBenchRun ours = ImportBenchChild([&] {
                PluginHostTable host = ImportBenchHost();
                return ImportLightWaveFile(&host, path.c_str()) == 0 ? (long long)ImportBenchTriangles() : -1;
            });
            const SImportBenchRun theirs = ImportBenchChild([&] { return AssimpPeerTriangles(path); });
            for (const auto& [reader, run] : {std::pair{"quarn", ours}, std::pair{"assimp", theirs}})
                std::printf("%-5s %-7s %10lld %9.1f %9.3f %10.4f %9.2f %10.2f\n", lwo2 ? "LWO2" : "LWOB", reader,
                            run.result, megabytes, run.seconds, run.seconds / megabytes, run.seconds / theirs.seconds,
                            run.peakBytes / double(file.size()));
            std::remove(path.c_str());
        }
    return 0;
}
