#pragma once
// What the import benchmarks share: a host table that counts the triangles an import plug-in's
// reader gives it and answers everything else with success, and a run of one reading in a child
// process of its own, so that its peak resident size is that reading's.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "quarn/files/PluginAbi.h"

inline int64_t& ImportBenchTriangles()
{
    static int64_t triangles = 0;
    return triangles;
}

inline PluginHostTable ImportBenchHost()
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
    t.HostSetObjectValue = [](PluginDoc, PluginObject, int32_t, float) { return int32_t(0); };
    t.HostFinishMesh = [](PluginDoc, PluginObject) { return int32_t(0); };
    t.HostDeleteObject = [](PluginDoc, PluginObject) { return int32_t(0); };
    t.HostAddTriangle = [](PluginDoc, PluginObject, int32_t* index, const float*, const float*, const float*) {
        *index = int32_t(ImportBenchTriangles()++);
        return int32_t(0);
    };
    t.HostSetTriangleEdges = [](PluginDoc, PluginObject, int32_t, uint8_t, uint8_t, uint8_t) { return int32_t(0); };
    t.HostSetTriangleNormals = [](PluginDoc, PluginObject, int32_t, const float*, const float*, const float*) {
        return int32_t(0);
    };
    t.HostSetTriangleUVs = [](PluginDoc, PluginObject, int32_t, const float*, const float*, const float*) {
        return int32_t(0);
    };
    t.HostSmoothMesh = [](PluginDoc, PluginObject, uint8_t) { return int32_t(0); };
    t.HostShowProgress = [](const char*, int32_t, int32_t) { return int32_t(0); };
    t.HostPumpMessages = [] { return int32_t(0); };
    return t;
}

inline long ImportBenchPeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct SImportBenchRun {
    long long result = -1; // what run answered (a triangle count; negative on failure)
    double seconds = 0;
    double peakBytes = 0;  // above the child's start
};

// Runs the reading in a child process.
inline SImportBenchRun ImportBenchChild(const std::function<long long()>& run)
{
    SImportBenchRun measured;
    int pipes[2];
    if (pipe(pipes) != 0)
        return measured;
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        const long before = ImportBenchPeakKilobytes();
        const auto start = std::chrono::steady_clock::now();
        const long long n = run();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double p = double(ImportBenchPeakKilobytes() - before) * 1024.0;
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
    std::sscanf(line, "%lld %lf %lf", &measured.result, &measured.seconds, &measured.peakBytes);
    return measured;
}
