#include "quarn/files/RememberedFolders.h"

SRememberedFolders gRememberedFolders;

CFileSp RememberedFolder(uint32_t slot)
{
    CFileSp folder;
    if (!gRememberedFolders.load || !gRememberedFolders.load(slot, folder))
        return CFileSp();
    return folder;
}

bool RememberFolder(uint32_t slot, const CFileSp& folder)
{
    return !gRememberedFolders.save || gRememberedFolders.save(slot, folder);
}
