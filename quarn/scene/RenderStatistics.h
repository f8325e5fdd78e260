#pragma once
// SRenderStatistics: the counters of one render, zeroed by the render command before it starts
// and shown by the render report. Rays point at it: hit shading counts shaded rays and shadow
// rays, the object tests count their tests, hits and misses.

#include <cstdint>
#include <cstdio>
#include <cstring>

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

    // Appends the elapsed time to the text (of size bytes): days only when not 0, hours when
    // not 0 or after days, minutes and seconds always, each after the first with two digits:
    // 75 s read 01:15, 3725 s read 1:02:05, 86405 s read 1:00:00:05.
    void FormatElapsed(char* text, size_t size) const
    {
        const size_t used = std::strlen(text);
        if (used >= size)
            return;
        char part[64];
        int n = 0;
        if (days)
            n += std::snprintf(part + n, sizeof part - size_t(n), "%lu:", (unsigned long)days);
        // After days the hours always show, so that 1 day 5 s does not read as 1 h 0 min 5 s.
        if (hours || days)
            n += std::snprintf(part + n, sizeof part - size_t(n), days && hours < 10 ? "0%lu:" : "%lu:",
                               (unsigned long)hours);
        n += std::snprintf(part + n, sizeof part - size_t(n), minutes > 9 ? "%lu:" : "0%lu:", (unsigned long)minutes);
        std::snprintf(part + n, sizeof part - size_t(n), seconds > 9 ? "%lu" : "0%lu", (unsigned long)seconds);
        // Cut to the text's size, always terminated.
        const size_t length = std::strlen(part);
        const size_t copied = length < size - used - 1 ? length : size - used - 1;
        std::memcpy(text + used, part, copied);
        text[used + copied] = '\0';
    }
};

// The elapsed-time text of a number of seconds, appended to text.
inline void AppendElapsedTime(uint32_t elapsedSeconds, char* text, size_t size)
{
    SRenderStatistics split;
    split.SetElapsed(elapsedSeconds);
    split.FormatElapsed(text, size);
}

// The name the object tests know the record by.
using SRayStatistics = SRenderStatistics;
