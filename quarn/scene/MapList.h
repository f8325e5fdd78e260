#pragma once
// The list of texture maps an exporter asks an object for: one entry per material channel,
// each named after the object (or a base name) with the channel's suffix.

#include <cstdint>

struct SMapEntry {
    static constexpr uint32_t kNameSize = 260;
    uint32_t word = 0;  // left alone by the object
    uint8_t flag = 0;
    uint32_t words[2] = {0, 0};
    char name[kNameSize] = {};
};

struct SMapList {
    static constexpr uint32_t kEntries = 22;
    SMapEntry entries[kEntries];
};
