// Imports generated FBX (ASCII 7.4, as our writer makes it) and COLLADA files of a grid of
// triangles with per-corner normals and texture coordinates, of 250,000, 500,000 and 1,000,000
// triangles, through the FBX plug-in's reader with a host that counts what it is given, and reads
// the same files with assimp directly. Each run is a child process of its own, so that its peak
// resident size is that import's. Prints per file and reader its size, the wall time, the time per
// megabyte, the ratio to assimp's time and the peak memory above the process's start as a multiple
// of the file; first the time of making the scene and writing the file.
//
//   fbx_import_bench [folder]     (default: the system's temporary folder)

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/AssimpPeer.h"
#include "bench/FbxBenchScene.h"
#include "bench/ImportBench.h"
#include "platform/scenekit/SceneKitFiles.h"
#include "plugins/fbxloader/FbxSceneReader.h"

using namespace scenekit;

namespace {

PluginHostTable FbxBenchHost()
{
    PluginHostTable t = ImportBenchHost();
    t.HostSetObjectAttributes = [](PluginDoc, PluginObject, int32_t, const float*) { return int32_t(0); };
    t.HostGetObjectAttributes = [](PluginDoc, PluginObject, int32_t, float*) { return int32_t(0); };
    t.HostSetMaterialColor = [](PluginDoc, PluginObject, int32_t, const double*) { return int32_t(0); };
    return t;
}

double FbxBenchFileSize(const std::string& path)
{
    struct stat s {};
    return stat(path.c_str(), &s) == 0 ? double(s.st_size) : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 1 ? argv[1] : tmp ? tmp : "/tmp";
    Files() = &StandardFiles();
    std::printf("%-6s %-7s %10s %9s %9s %10s %9s %10s\n", "format", "reader", "triangles", "file_MB", "seconds",
                "s_per_MB", "vs_assimp", "peak/file");
    for (const std::string format : {"fbx", "dae"})
        for (const int side : {354, 500, 708}) {
            const std::string path = folder + "/fbx_bench_" + std::to_string(side) + "." + format;
            // Written in a child of its own, so that the scene's memory stays out of the readers'.
            const SImportBenchRun written = ImportBenchChild([&] {
                Scene scene;
                FbxBenchScene(scene, side);
                return WriteSceneFile(path, format, scene) ? 1LL : -1LL;
            });
            if (written.result != 1) {
                std::printf("%s: could not write %s\n", format.c_str(), path.c_str());
                continue;
            }
            const double size = FbxBenchFileSize(path);
            // The writing child also built the scene; its time is printed as the writer's.
            const SImportBenchRun ours = ImportBenchChild([&] {
                PluginHostTable host = FbxBenchHost();
                PluginFileTypeRecord record{};
                std::snprintf(record.path, sizeof(record.path), "%s", path.c_str());
                return ImportFbxFile(&host, &record) == 0 ? (long long)ImportBenchTriangles() : -1;
            });
            const SImportBenchRun theirs = ImportBenchChild([&] { return AssimpPeerTriangles(path); });
            std::printf("%-6s %-7s %10s %9.1f %9.3f %10.4f %9s %10.2f\n", format.c_str(), "writer", "", size / 1e6,
                        written.seconds, written.seconds / (size / 1e6), "", written.peakBytes / size);
            for (const auto& [reader, run] : {std::pair{"quarn", ours}, std::pair{"assimp", theirs}})
                std::printf("%-6s %-7s %10lld %9.1f %9.3f %10.4f %9.2f %10.2f\n", format.c_str(), reader, run.result, size / 1e6,
                            run.seconds, run.seconds / (size / 1e6), run.seconds / theirs.seconds,
                            run.peakBytes / size);
            std::remove(path.c_str());
        }
    return 0;
}
