#pragma once
// The number of processors, asked of the system once.

#include <cstdint>

class CMultiProcessor {
public:
    CMultiProcessor();

    static uint32_t GetNumberOfProcessors();
    static void SetNumberOfProcessors(uint32_t count);
};
