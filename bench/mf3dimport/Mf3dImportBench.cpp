// Imports generated 3DMF files (one Mesh of a grid, binary and text) of 250,000, 500,000 and
// 1,000,000 triangles through the import driver with a host that counts what it is given, each
// size in a child process of its own so that the peak resident size is that import's. Prints,
// per file, its size, the import's wall time, the time per megabyte and the peak memory above
// the process's start as a multiple of the file's size.
//
//   mf3d_import_bench [folder]     (default: the system's temporary folder)

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/ImportBench.h"
#include "plugins/mf3dloader/MfImport.h"

namespace {

void BenchU32(std::string& s, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

void BenchF32(std::string& s, float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    BenchU32(s, u);
}

// A grid of side x side cells, two triangles each.
std::string BenchFile(int side, bool text)
{
    const int n = side + 1;
    const uint32_t vertices = uint32_t(n) * uint32_t(n), faces = uint32_t(side) * uint32_t(side) * 2;
    std::string out;
    if (text) {
        out = "3DMetafile ( 1 6 Normal toc> )\nMesh (\n" + std::to_string(vertices) + "\n";
        char line[96];
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                std::snprintf(line, sizeof(line), "%g %g %g\n", x * 0.01, std::sin(x * 0.1) * std::cos(y * 0.1), y * 0.01);
                out += line;
            }
        out += std::to_string(faces) + " 0\n";
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const uint32_t a = uint32_t(y * n + x), b = a + 1, c = a + uint32_t(n), d = c + 1;
                std::snprintf(line, sizeof(line), "3 %u %u %u\n3 %u %u %u\n", a, b, d, a, d, c);
                out += line;
            }
        out += ")\n";
        return out;
    }
    std::string data;
    BenchU32(data, vertices);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            BenchF32(data, float(x * 0.01));
            BenchF32(data, float(std::sin(x * 0.1) * std::cos(y * 0.1)));
            BenchF32(data, float(y * 0.01));
        }
    BenchU32(data, faces);
    BenchU32(data, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint32_t a = uint32_t(y * n + x), b = a + 1, c = a + uint32_t(n), d = c + 1;
            for (const uint32_t v : {3u, a, b, d, 3u, a, d, c})
                BenchU32(data, v);
        }
    out = "3DMF";
    BenchU32(out, 16);
    out += std::string("\0\x01\0\x06", 4);
    BenchU32(out, 0);
    BenchU32(out, 0);
    BenchU32(out, 0);
    out += "mesh";
    BenchU32(out, uint32_t(data.size()));
    out += data;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 1 ? argv[1] : tmp ? tmp : "/tmp";
    std::printf("%-6s %10s %12s %9s %10s %12s\n", "form", "triangles", "file_MB", "seconds", "s_per_MB", "peak/file");
    for (const bool text : {false, true})
        for (const int side : {354, 500, 708}) {
            const std::string path = folder + "/mf3d_bench_" + std::to_string(side) + (text ? ".t3d" : ".b3d");
            const std::string file = BenchFile(side, text);
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(file.data(), 1, file.size(), f);
                std::fclose(f);
            }
            const SImportBenchRun run = ImportBenchChild([&] {
                PluginHostTable host = ImportBenchHost();
                PluginFileTypeRecord record{};
                std::snprintf(record.path, sizeof(record.path), "%s", path.c_str());
                return Import3dmfFile(&host, &record) == 0 ? (long long)ImportBenchTriangles() : -1;
            });
            const double megabytes = double(file.size()) / 1e6;
            std::printf("%-6s %10lld %12.1f %9.3f %10.4f %12.2f%s\n", text ? "text" : "binary", run.result, megabytes,
                        run.seconds, run.seconds / megabytes, run.peakBytes / double(file.size()),
                        run.result < 0 ? "  (failed)" : "");
            std::remove(path.c_str());
        }
    return 0;
}
