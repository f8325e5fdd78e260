#pragma once
// Stored forms of the records the element tests put into resource files.

#include "fulcrum/ui/ElRegistry.h"

#include <cstring>
#include <initializer_list>
#include <string>

// An 'ixtx' list as stored: the header, then per entry a 16-bit length, the
// text, a zero and one more zero when the length is even.
inline std::string TextList(std::initializer_list<std::string> texts)
{
    std::string out = std::string("ixtx0100") + std::string(16, '\0');
    for (const std::string& t : texts) {
        out += char(t.size() >> 8);
        out += char(t.size() & 0xFF);
        out += t;
        out += '\0';
        if (t.size() % 2 == 0)
            out += '\0';
    }
    return out;
}

// One member of an element set.
inline SElemSetRecord::SMember SetMember(const char* type, int32_t identity, const char* name, int32_t priority,
                                         int32_t userData = 0, uint32_t flags = 0)
{
    SElemSetRecord::SMember m;
    std::strncpy(m.type, type, SElemSetRecord::kTypeSize);
    m.identity = identity;
    std::strncpy(m.name, name, SElemSetRecord::kNameSize - 1);
    m.priority = priority;
    m.userData = userData;
    m.flags = flags;
    return m;
}
