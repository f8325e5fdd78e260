// Imports generated DXF drawings (3DFACE triangles of a grid, each with its own handle, as drawing
// programs write them) of 250,000, 500,000 and 1,000,000 triangles through the import driver with
// a host that counts what it is given, and has assimp read the same files, each run in a child
// process of its own so that the peak resident size is that run's. Prints per file and reader the
// file's size, the wall time, the time per megabyte and the peak memory above the process's start
// as a multiple of the file's size, and the ratio of our time to assimp's.
//
//   dxf_import_bench [folder]     (default: the system's temporary folder)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/ImportBenchFiles.h"
#include "plugins/dxfloader/DxfImport.h"

#ifdef DXF_BENCH_ASSIMP
#include <assimp/cimport.h>
#include <assimp/scene.h>
#endif

namespace {

int64_t gDxfBenchTriangles = 0;

PluginHostTable DxfBenchHost()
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
        *index = int32_t(gDxfBenchTriangles++);
        return int32_t(0);
    };
    t.HostSetTriangleEdges = [](PluginDoc, PluginObject, int32_t, uint8_t, uint8_t, uint8_t) { return int32_t(0); };
    t.HostShowProgress = [](const char*, int32_t, int32_t) { return int32_t(0); };
    return t;
}

long DxfBenchPeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct DxfBenchResult {
    double seconds;
    long peakKilobytes;
    int64_t triangles;
};

// Runs one reader in a child process; false when it failed.
template <typename Run>
bool DxfBenchChild(Run&& run, DxfBenchResult& result)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        const long before = DxfBenchPeakKilobytes();
        const auto start = std::chrono::steady_clock::now();
        DxfBenchResult r{};
        r.triangles = run();
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.peakKilobytes = DxfBenchPeakKilobytes() - before;
        const bool ok = write(pipes[1], &r, sizeof(r)) == ssize_t(sizeof(r));
        _exit(ok && r.triangles >= 0 ? 0 : 1);
    }
    close(pipes[1]);
    const bool got = read(pipes[0], &result, sizeof(result)) == ssize_t(sizeof(result));
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 1 ? argv[1] : tmp ? tmp : "/tmp";
    std::printf("%-7s %10s %9s %9s %10s %10s %8s\n", "reader", "triangles", "file_MB", "seconds", "s_per_MB", "peak/file",
                "ratio");
    for (const int side : {354, 500, 708}) {
        const std::string path = folder + "/dxf_bench_" + std::to_string(side) + ".dxf";
        const std::string file = DxfBenchFile(side);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(file.data(), 1, file.size(), f);
            std::fclose(f);
        }
        const double mb = double(file.size()) / 1e6;
        DxfBenchResult ours{}, peer{};
        const bool oursOk = DxfBenchChild(
            [&]() -> int64_t {
                PluginHostTable host = DxfBenchHost();
                return ImportDxfFile(&host, path.c_str()) == 0 ? gDxfBenchTriangles : -1;
            },
            ours);
        if (oursOk)
            std::printf("%-7s %10lld %9.1f %9.3f %10.4f %10.2f\n", "quarn", (long long)ours.triangles, mb, ours.seconds,
                        ours.seconds / mb, ours.peakKilobytes * 1024.0 / double(file.size()));
        else
            std::printf("quarn   failed on %s\n", path.c_str());
#ifdef DXF_BENCH_ASSIMP
        if (std::getenv("DXF_BENCH_NO_PEER"))
            continue;
        const bool peerOk = DxfBenchChild(
            [&]() -> int64_t {
                const aiScene* scene = aiImportFile(path.c_str(), 0);
                if (!scene)
                    return -1;
                int64_t faces = 0;
                for (unsigned m = 0; m < scene->mNumMeshes; ++m)
                    faces += scene->mMeshes[m]->mNumFaces;
                aiReleaseImport(scene);
                return faces;
            },
            peer);
        if (peerOk)
            std::printf("%-7s %10lld %9.1f %9.3f %10.4f %10.2f %8.2f\n", "assimp", (long long)peer.triangles, mb,
                        peer.seconds, peer.seconds / mb, peer.peakKilobytes * 1024.0 / double(file.size()),
                        oursOk ? ours.seconds / peer.seconds : 0.0);
        else
            std::printf("assimp  failed on %s\n", path.c_str());
#endif
        std::remove(path.c_str());
    }

    // Text: 2,000 TEXT entities of 250 characters each, with thickness so that every stroke
    // becomes a wall, in a font of 96 shapes of 6 strokes each, beside the drawing.
    {
        std::string font = "*0,4,bench\n8,2,2,0\n";
        for (int c = 32; c < 128; ++c)
            font += "*" + std::to_string(c) + ",9,c\n014,020,01C,028,034,8,(1,0),0\n";
        std::string drawing = "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nSTYLE\n  0\nSTYLE\n  2\nSTANDARD\n"
                              " 70\n0\n  3\nbench\n  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
        std::string line;
        for (int i = 0; i < 250; ++i)
            line += char(33 + (i * 7) % 90);
        for (int i = 0; i < 2000; ++i)
            drawing += "  0\nTEXT\n  8\n0\n 39\n0.1\n 10\n" + std::to_string(i) + "\n 20\n0\n 30\n0\n 40\n1\n  1\n" +
                       line + "\n";
        drawing += "  0\nENDSEC\n  0\nEOF\n";
        const std::string fontPath = folder + "/bench.shp", path = folder + "/dxf_bench_text.dxf";
        for (const auto& [p, content] : {std::pair{fontPath, font}, std::pair{path, drawing}})
            if (FILE* f = std::fopen(p.c_str(), "wb")) {
                std::fwrite(content.data(), 1, content.size(), f);
                std::fclose(f);
            }
        DxfBenchResult text{};
        if (DxfBenchChild(
                [&]() -> int64_t {
                    PluginHostTable host = DxfBenchHost();
                    return ImportDxfFile(&host, path.c_str()) == 0 ? gDxfBenchTriangles : -1;
                },
                text))
            std::printf("text: 500,000 characters, %lld triangles, %.3f s, %.2f million characters/s\n",
                        (long long)text.triangles, text.seconds, 0.5 / text.seconds);
        std::remove(path.c_str());
        std::remove(fontPath.c_str());
    }
    return 0;
}
