#include "quarn/netrender/NetRenderPanels.h"

#include <algorithm>
#include <cstring>

bool IsDottedIPv4(const char* text)
{
    if (!text)
        return false;
    const size_t length = std::strlen(text);
    if (length < 7 || length > 15)
        return false;
    int groups = 0;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '.') {
            if (text[i] < '0' || text[i] > '9')
                return false;
            continue;
        }
        const size_t digits = i - start;
        if (digits < 1 || digits > 3 || ++groups > 4)
            return false;
        if (digits == 3) {
            const int value = (text[start] - '0') * 100 + (text[start + 1] - '0') * 10 + (text[start + 2] - '0');
            if (value > 255)
                return false;
        }
        start = i + 1;
    }
    return groups == 4;
}

uint32_t NetJobStateEntry(int32_t state) { return state >= 0 && state <= 3 ? uint32_t(state) : 4u; }

std::string NetJobProgressText(const char* format, uint32_t steps, uint32_t done)
{
    if (steps == 0)
        return "-";
    const uint64_t percent = std::min<uint64_t>(uint64_t(done) * 100u / steps, 100u);
    // The format comes from the program's own text list; only its one integer is filled in.
    const std::string pattern = format ? format : "%d%%";
    std::string out;
    bool filled = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        const char next = pattern[++i];
        if (next == '%')
            out += '%';
        else if (next == 'd' && !filled) {
            out += std::to_string(percent);
            filled = true;
        }
    }
    return out;
}
