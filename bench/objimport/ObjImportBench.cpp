// Imports generated OBJ files (a grid of triangles with texture coordinates and normals, as a
// modeller exports it) of 250,000, 500,000 and 1,000,000 triangles through the OBJ reader with a
// host that counts what it is given, and reads the same files with assimp (triangulated, as the
// reader's output is). Each run is a child process of its own, so that its peak resident size is
// that import's. Prints per file and reader its size, the wall time, the time per megabyte, the
// ratio to assimp's time and the peak memory above the process's start as a multiple of the file.
//
//   obj_import_bench [folder]     (default: the system's temporary folder)

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/AssimpPeer.h"
#include "bench/ImportBench.h"
#include "bench/ImportBenchFiles.h"
#include "plugins/objloader/ObjReader.h"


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
        const SImportBenchRun ours = ImportBenchChild([&] {
                PluginHostTable host = ImportBenchHost();
                PluginFileTypeRecord record{};
                std::snprintf(record.path, sizeof(record.path), "%s", path.c_str());
                return ReadObjFile(&host, &record, kObjByGroupAndMaterial) == 0 ? (long long)ImportBenchTriangles() : -1;
            });
        const SImportBenchRun theirs = ImportBenchChild([&] { return AssimpPeerTriangles(path); });
        for (const auto& [reader, run] : {std::pair{"quarn", ours}, std::pair{"assimp", theirs}})
            std::printf("%-7s %10lld %9.1f %9.3f %10.4f %9.2f %10.2f\n", reader, run.result, megabytes, run.seconds,
                        run.seconds / megabytes, run.seconds / theirs.seconds, run.peakBytes / double(file.size()));
        std::remove(path.c_str());
    }
    return 0;
}
