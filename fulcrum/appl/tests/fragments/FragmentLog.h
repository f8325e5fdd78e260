#pragma once
// The fixture fragments append what their exports do to the file named by QUARN_FRAGMENT_LOG.

#include <cstdio>
#include <cstdlib>

inline void FragmentLog(const char* line)
{
    if (const char* path = std::getenv("QUARN_FRAGMENT_LOG")) {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", line);
            std::fclose(f);
        }
    }
}
