// Imports generated 3DMF files (one Mesh of a grid, binary and text) of 250,000, 500,000 and
// 1,000,000 triangles through the import driver with a host that counts what it is given, each
// size in a child process of its own so that the peak resident size is that import's. Prints,
// per file, its size, the import's wall time, the time per megabyte and the peak memory above
// the process's start as a multiple of the file's size.
//
//   mf3d_import_bench [folder]     (default: the system's temporary folder)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "plugins/mf3dloader/MfImport.h"

namespace {

int64_t gBenchTriangles = 0;

PluginHostTable BenchHost()
{
    PluginHostTable t{};
    t.HostGetDocument = [] { return PluginDoc(reinterpret_cast<void*>(1)); };
    t.HostBeginMeshImport = [](PluginDoc) { return int32_t(0); };
    t.HostEndMeshImport = [](PluginDoc, const char*, uint8_t, PluginObject*) { return int32_t(0); };
    t.HostCreateObject = [](PluginDoc, int32_t, PluginObject* out, const char*) {
        *out = reinterpret_cast<PluginObject>(2);
        return int32_t(0);
    };
    t.HostSetMaterialValue = [](PluginDoc, PluginObject, int32_t, int32_t) { return int32_t(0); };
    t.HostFinishMesh = [](PluginDoc, PluginObject) { return int32_t(0); };
    t.HostDeleteObject = [](PluginDoc, PluginObject) { return int32_t(0); };
    t.HostAddTriangle = [](PluginDoc, PluginObject, int32_t* index, const float*, const float*, const float*) {
        *index = int32_t(gBenchTriangles++);
        return int32_t(0);
    };
    t.HostSetTriangleEdges = [](PluginDoc, PluginObject, int32_t, uint8_t, uint8_t, uint8_t) { return int32_t(0); };
    t.HostSetTriangleNormals = [](PluginDoc, PluginObject, int32_t, const float*, const float*, const float*) {
        return int32_t(0);
    };
    t.HostSetTriangleUVs = [](PluginDoc, PluginObject, int32_t, const float*, const float*, const float*) {
        return int32_t(0);
    };
    t.HostShowProgress = [](const char*, int32_t, int32_t) { return int32_t(0); };
    return t;
}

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

long BenchPeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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
            int pipes[2];
            if (pipe(pipes) != 0)
                return 1;
            const pid_t child = fork();
            if (child == 0) {
                close(pipes[0]);
                const long before = BenchPeakKilobytes();
                PluginHostTable host = BenchHost();
                PluginFileTypeRecord record{};
                std::snprintf(record.path, sizeof(record.path), "%s", path.c_str());
                const auto start = std::chrono::steady_clock::now();
                const int32_t result = Import3dmfFile(&host, &record);
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const double peak = double(BenchPeakKilobytes() - before) * 1024.0;
                char line[160];
                const int n = std::snprintf(line, sizeof(line), "%d %lld %f %f\n", result, (long long)gBenchTriangles,
                                            seconds, peak);
                (void)!write(pipes[1], line, size_t(n));
                _exit(0);
            }
            close(pipes[1]);
            char line[160] = {};
            (void)!read(pipes[0], line, sizeof(line) - 1);
            close(pipes[0]);
            waitpid(child, nullptr, 0);
            int result = 0;
            long long triangles = 0;
            double seconds = 0, peak = 0;
            std::sscanf(line, "%d %lld %lf %lf", &result, &triangles, &seconds, &peak);
            const double megabytes = double(file.size()) / 1e6;
            std::printf("%-6s %10lld %12.1f %9.3f %10.4f %12.2f%s\n", text ? "text" : "binary", triangles, megabytes,
                        seconds, seconds / megabytes, peak / double(file.size()), result ? "  (failed)" : "");
            std::remove(path.c_str());
        }
    return 0;
}
