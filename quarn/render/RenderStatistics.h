#pragma once
// SRenderStatistics: the counters of one render, zeroed by the render command before it starts
// and shown by the render report. Rays point at it: hit shading counts shaded rays and shadow
// rays, the object tests count their tests, hits and misses.

#include <cstdint>

struct SRenderStatistics {
    uint32_t samplesDone = 0;        // pixels rendered
    uint32_t pixelsAntialiased = 0;  // pixels refined by the antialiasing pass
    // Ray counts pass 2^32 on large renders: they are kept in 64 bits.
    uint64_t primaryRays = 0;
    uint64_t shadowRays = 0;
    uint64_t totalRays = 0;          // primary + shadow, stored by SetElapsed
    uint64_t hits = 0;
    uint64_t misses = 0;
    uint64_t intersections = 0;      // hits + misses, stored by SetElapsed
    uint32_t days = 0;
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    // Object tests that reached an object's own ray test (trajectory picks included).
    uint64_t tests = 0;
    // Tests that could not complete for want of memory: the render must report it (9).
    uint32_t failures = 0;

    // Stores the two sums and splits the elapsed seconds into days, hours, minutes, seconds.
    void SetElapsed(uint32_t elapsedSeconds)
    {
        totalRays = primaryRays + shadowRays;
        intersections = hits + misses;
        days = elapsedSeconds / 86400;
        hours = elapsedSeconds % 86400 / 3600;
        minutes = elapsedSeconds % 3600 / 60;
        seconds = elapsedSeconds % 60;
    }
};

// The name the object tests know the record by.
using SRayStatistics = SRenderStatistics;
