#pragma once
// CImLink: the library's reference to the source of one image. Here so far: starting and
// stopping the library as a whole, which every link does on first use.

#include <cstdint>

class CImLink {
public:
    // Starts the library: reads its strings from the data file and its path preferences from
    // the application's persistence file (or takes their defaults). Only the first call works;
    // later ones return 0 at once. 0.
    static int32_t Initialize();
    // Writes the path preferences and marks the library stopped (the next use starts it
    // again); 0.
    static int32_t Terminate();
    static bool IsStarted();
};
