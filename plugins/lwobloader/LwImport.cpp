/*
 * Recognises LightWave files by name or by content and hands each to its reader. The probe looks
 * only at the path; the import looks only at the first 16 bytes, so a misnamed file still loads.
 */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "plugins/lwobloader/LwReaders.h"
#include "plugins/lwobloader/LwScene.h"
#include "plugins/lwobloader/LwStrings.h"

bool ProbeLightWaveName(const char* path)
{
    if (!path)
        return false;
    std::string lower = path;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (int32_t number : {2, 9}) {
        char extension[16];
        if (!LoadLwString(number, extension, sizeof(extension)))
            continue;
        std::string wanted = extension;
        for (char& c : wanted)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // The last match must start exactly four characters before the end: in "a.lwo" it is at 1
        // and 5 - 4 = 1.
        const size_t at = lower.rfind(wanted);
        if (!wanted.empty() && at != std::string::npos && lower.size() >= 4 && at == lower.size() - 4)
            return true;
    }
    return false;
}

int32_t ImportLightWaveFile(const PluginHostTable* host, const char* path)
{
    if (!host || !path)
        return kPlugErrNullArg;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return kPlugErrFile;
    unsigned char head[16];
    const size_t got = std::fread(head, 1, sizeof(head), file);
    std::fclose(file);
    // A shorter file is refused whatever it starts with, so the comparisons below stay within
    // head.
    if (got < sizeof(head))
        return kPlugErrFile;
    // Object files carry their type after the 4-byte "FORM" and the 4-byte length, hence offset 8;
    // a scene starts with its mark.
    if (std::memcmp(head + 8, "LWOB", 4) == 0)
        return ReadLwobObject(host, path, nullptr);
    if (std::memcmp(head + 8, "LWO2", 4) == 0)
        return ReadLwo2Object(host, path, nullptr);
    if (std::memcmp(head, "LWSC", 4) == 0)
        return ReadLwscScene(host, path);
    return kPlugErrOpen;
}
