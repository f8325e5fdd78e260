/*
 * Passes dialog folders through two optional function pointers and changes extensions as plain
 * text.
 */
#include "quarn/files/RememberedFolders.h"

SRememberedFolders gRememberedFolders;

CFileSp RememberedFolder(uint32_t slot)
{
    CFileSp folder;
    // A fresh empty spec, since a failed load may have touched folder.
    if (!gRememberedFolders.load || !gRememberedFolders.load(slot, folder))
        return CFileSp();
    return folder;
}

bool RememberFolder(uint32_t slot, const CFileSp& folder)
{
    return !gRememberedFolders.save || gRememberedFolders.save(slot, folder);
}

std::string WithFileExtension(const std::string& path, const char* extension)
{
    const size_t name = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // In "a.b/leaf" the dot (1) precedes the slash (3), so nothing is cut.
    const bool has = dot != std::string::npos && (name == std::string::npos || dot > name);
    return (has ? path.substr(0, dot) : path) + extension;
}
