// Imports generated VRML 1.0 files (one Coordinate3 grid and one IndexedFaceSet, written as
// triangles or as quadrilaterals that the triangulator cuts) of 250,000, 500,000 and 1,000,000
// triangles through the import driver with a host that counts what it is given, each size in a
// child process of its own so that the peak resident size is that import's. Prints, per file,
// its size, the import's wall time, the time per megabyte and the peak memory above the
// process's start as a multiple of the file's size.
//
//   vrml_import_bench [folder]     (default: the system's temporary folder)

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plugins/vrmlloader/VrmlImport.h"

namespace {

int64_t gVrmlBenchTriangles = 0;

PluginHostTable VrmlBenchHost()
{
    PluginHostTable t{};
    t.HostGetDocument = [] { return PluginDoc(reinterpret_cast<void*>(1)); };
    t.HostBeginMeshImport = [](PluginDoc) { return int32_t(0); };
    t.HostEndMeshImport = [](PluginDoc, const char*, uint8_t, PluginObject* out) {
        *out = reinterpret_cast<PluginObject>(2);
        return int32_t(0);
    };
    t.HostCreateObject = [](PluginDoc, int32_t, PluginObject* out, const char*) {
        *out = reinterpret_cast<PluginObject>(2);
        return int32_t(0);
    };
    t.HostSetMaterialValue = [](PluginDoc, PluginObject, int32_t, int32_t) { return int32_t(0); };
    t.HostFinishMesh = [](PluginDoc, PluginObject) { return int32_t(0); };
    t.HostDeleteObject = [](PluginDoc, PluginObject) { return int32_t(0); };
    t.HostAddTriangle = [](PluginDoc, PluginObject, int32_t* index, const float*, const float*, const float*) {
        *index = int32_t(gVrmlBenchTriangles++);
        return int32_t(0);
    };
    t.HostSetTriangleNormals = [](PluginDoc, PluginObject, int32_t, const float*, const float*, const float*) {
        return int32_t(0);
    };
    t.HostSetTriangleUVs = [](PluginDoc, PluginObject, int32_t, const float*, const float*, const float*) {
        return int32_t(0);
    };
    t.HostClearMeshUVs = [](PluginDoc, PluginObject) { return int32_t(0); };
    t.HostSetObjectAttributes = [](PluginDoc, PluginObject, int32_t, const float*) { return int32_t(0); };
    t.HostAddTransformKey = [](PluginDoc, PluginObject, float) { return int32_t(0); };
    t.HostSetObjectValue = [](PluginDoc, PluginObject, int32_t, float) { return int32_t(0); };
    t.HostSmoothMesh = [](PluginDoc, PluginObject, uint8_t) { return int32_t(0); };
    t.HostShowProgress = [](const char*, int32_t, int32_t) { return int32_t(0); };
    return t;
}

// A grid of side x side cells, two triangles each, written as a modeller writes it.
std::string VrmlBenchFile(int side, bool quads)
{
    const int n = side + 1;
    std::string out = "#VRML V1.0 ascii\n\nSeparator {\n  Coordinate3 {\n    point [\n";
    char line[128];
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            std::snprintf(line, sizeof(line), "      %g %g %g,\n", x * 0.01, std::sin(x * 0.1) * std::cos(y * 0.1),
                          y * 0.01);
            out += line;
        }
    out += "    ]\n  }\n  IndexedFaceSet {\n    coordIndex [\n";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int a = y * n + x, b = a + 1, c = a + n + 1, d = a + n;
            if (quads)
                std::snprintf(line, sizeof(line), "      %d, %d, %d, %d, -1,\n", a, b, c, d);
            else
                std::snprintf(line, sizeof(line), "      %d, %d, %d, -1, %d, %d, %d, -1,\n", a, b, c, a, c, d);
            out += line;
        }
    out.resize(out.size() - 2); // no comma after the last index
    out += "\n    ]\n  }\n}\n";
    return out;
}

long VrmlBenchPeakKilobytes()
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
    std::printf("%-9s %10s %10s %9s %10s %10s\n", "form", "triangles", "file_MB", "seconds", "s_per_MB", "peak/file");
    for (const bool quads : {false, true})
        for (const int side : {354, 500, 708}) {
            const std::string path =
                folder + "/vrml_bench_" + std::to_string(side) + (quads ? "_quads" : "") + ".wrl";
            size_t bytes = 0;
            {
                const std::string file = VrmlBenchFile(side, quads);
                bytes = file.size();
                if (FILE* f = std::fopen(path.c_str(), "wb")) {
                    std::fwrite(file.data(), 1, file.size(), f);
                    std::fclose(f);
                }
            }
            // The freed text goes back to the system, so that the child's peak starts from here.
            malloc_trim(0);
            int pipes[2];
            if (pipe(pipes) != 0)
                return 1;
            const pid_t child = fork();
            if (child == 0) {
                close(pipes[0]);
                const long before = VrmlBenchPeakKilobytes();
                PluginHostTable host = VrmlBenchHost();
                const auto start = std::chrono::steady_clock::now();
                const int32_t result = ImportVrmlFile(&host, path.c_str());
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const double peak = double(VrmlBenchPeakKilobytes() - before) * 1024.0;
                char line[160];
                const int n = std::snprintf(line, sizeof(line), "%d %lld %f %f\n", result,
                                            (long long)gVrmlBenchTriangles, seconds, peak);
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
            const double megabytes = double(bytes) / 1e6;
            std::printf("%-9s %10lld %10.1f %9.3f %10.4f %10.2f%s\n", quads ? "quads" : "triangles", triangles,
                        megabytes, seconds, seconds / megabytes, peak / double(bytes), result ? "  (failed)" : "");
            std::remove(path.c_str());
        }
    return 0;
}
