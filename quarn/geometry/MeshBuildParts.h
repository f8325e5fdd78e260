#pragma once
// Splitting a mesh's table builds over threads: the face normals, projection records, grid and
// box tree of a large mesh are built on up to 8 threads.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "platform/SystemInfo.h"

// How many parts the builders split count elements into: as many as there are processors (at
// most 8), each of at least minimum elements.
inline uint32_t MeshBuildParts(size_t count, size_t minimum)
{
    const size_t processors = std::clamp<size_t>(platform::ProcessorCount(), 1, 8);
    return uint32_t(std::clamp<size_t>(count / std::max<size_t>(minimum, 1), 1, processors));
}

// Runs work(part, begin, end) for the parts of [0, count), each on a thread of its own and the
// first on this one; a part whose thread cannot be made runs here. work must not throw.
template <class Work>
void RunMeshBuildParts(size_t count, uint32_t parts, Work&& work)
{
    const auto run = [&](uint32_t part) { work(part, count * part / parts, count * (part + 1) / parts); };
    std::vector<std::thread> threads;
    std::vector<uint32_t> here;
    for (uint32_t part = 1; part < parts; ++part) {
        try {
            threads.reserve(parts);
            threads.emplace_back(run, part);
        } catch (const std::exception&) {  // no thread, or no memory for it
            here.push_back(part);
        }
    }
    run(0);
    for (uint32_t part : here)
        run(part);
    for (std::thread& t : threads)
        t.join();
}
