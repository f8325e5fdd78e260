// Imports generated OBJ files (a grid of triangles with texture coordinates and normals, as a
// modeller exports it) of 250,000, 500,000 and 1,000,000 triangles through the OBJ reader with a
// host that counts what it is given, and reads the same files with assimp (triangulated, as the
// reader's output is). Each run is a child process of its own, so that its peak resident size is
// that import's. Prints per file and reader its size, the wall time, the time per megabyte, the
// ratio to assimp's time and the peak memory above the process's start as a multiple of the file.
//
//   obj_import_bench [folder]     (default: the system's temporary folder)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "plugins/objloader/ObjReader.h"

namespace {

int64_t gObjBenchTriangles = 0;

PluginHostTable ObjBenchHost()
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
        *index = int32_t(gObjBenchTriangles++);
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
    t.HostPumpMessages = [] { return int32_t(0); };
    return t;
}

std::string ObjBenchFile(int side)
{
    std::string s = "# generated grid\nmtllib grid.mtl\no grid\n";
    s.reserve(size_t(side) * size_t(side) * 160);
    char line[160];
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::snprintf(line, sizeof(line), "v %.6f %.6f %.6f\n", x * 0.01, std::sin(x * 0.1) * std::cos(y * 0.1),
                          y * 0.01);
            s += line;
        }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::snprintf(line, sizeof(line), "vt %.6f %.6f\n", double(x) / side, double(y) / side);
            s += line;
        }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::snprintf(line, sizeof(line), "vn %.4f %.4f %.4f\n", 0.1 * std::cos(x * 0.1), 0.99, 0.1 * std::sin(y * 0.1));
            s += line;
        }
    s += "usemtl ground\ns 1\n";
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const unsigned a = unsigned(y * side + x + 1), b = a + 1, c = a + unsigned(side), d = c + 1;
            std::snprintf(line, sizeof(line), "f %u/%u/%u %u/%u/%u %u/%u/%u\nf %u/%u/%u %u/%u/%u %u/%u/%u\n", a, a, a, b, b,
                          b, d, d, d, a, a, a, d, d, d, c, c, c);
            s += line;
        }
    return s;
}

long ObjBenchPeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs the reading in a child: (triangles, seconds, peak bytes); triangles < 0 on failure.
void ObjBenchChild(const std::function<long long()>& run, long long& triangles, double& seconds, double& peak)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        const long before = ObjBenchPeakKilobytes();
        const auto start = std::chrono::steady_clock::now();
        const long long n = run();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double p = double(ObjBenchPeakKilobytes() - before) * 1024.0;
        char line[160];
        const int length = std::snprintf(line, sizeof(line), "%lld %f %f\n", n, s, p);
        (void)!write(pipes[1], line, size_t(length));
        _exit(0);
    }
    close(pipes[1]);
    char line[160] = {};
    (void)!read(pipes[0], line, sizeof(line) - 1);
    close(pipes[0]);
    waitpid(child, nullptr, 0);
    std::sscanf(line, "%lld %lf %lf", &triangles, &seconds, &peak);
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 1 ? argv[1] : tmp ? tmp : "/tmp";
    std::printf("%-7s %10s %9s %9s %10s %9s %10s\n", "reader", "triangles", "file_MB", "seconds", "s_per_MB",
                "vs_assimp", "peak/file");
    for (const int side : {354, 501, 708}) {
        const std::string path = folder + "/obj_bench_" + std::to_string(side) + ".obj";
        const std::string file = ObjBenchFile(side);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(file.data(), 1, file.size(), f);
            std::fclose(f);
        }
        const double megabytes = double(file.size()) / 1e6;
        long long ours = -1, theirs = -1;
        double oursSeconds = 0, oursPeak = 0, theirsSeconds = 0, theirsPeak = 0;
        ObjBenchChild(
            [&] {
                PluginHostTable host = ObjBenchHost();
                PluginFileTypeRecord record{};
                std::snprintf(record.path, sizeof(record.path), "%s", path.c_str());
                return ReadObjFile(&host, &record, kObjByGroupAndMaterial) == 0 ? (long long)gObjBenchTriangles : -1;
            },
            ours, oursSeconds, oursPeak);
        ObjBenchChild(
            [&] {
                Assimp::Importer importer;
                const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
                long long n = 0;
                for (unsigned i = 0; scene && i < scene->mNumMeshes; ++i)
                    n += scene->mMeshes[i]->mNumFaces;
                return scene ? n : -1;
            },
            theirs, theirsSeconds, theirsPeak);
        std::printf("%-7s %10lld %9.1f %9.3f %10.4f %9.2f %10.2f\n", "quarn", ours, megabytes, oursSeconds,
                    oursSeconds / megabytes, oursSeconds / theirsSeconds, oursPeak / double(file.size()));
        std::printf("%-7s %10lld %9.1f %9.3f %10.4f %9.2f %10.2f\n", "assimp", theirs, megabytes, theirsSeconds,
                    theirsSeconds / megabytes, 1.0, theirsPeak / double(file.size()));
        std::remove(path.c_str());
    }
    return 0;
}
