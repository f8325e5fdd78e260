/*
 * Reads texts from a host resource list and lets a caller fall back to its own built-in text when
 * the list gives none.
 */
#include "quarn/edit/SpecialText.h"

#include <cstdio>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"

bool LoadSpecialText(uint32_t item, char* out, uint32_t size)
{
    CResourceEnv* resources = HostResources();
    if (!out || size == 0 || !resources)
        return false;
    CIxText list(*resources, "special text", item);
    if (list.Result() != kNoErr || !list.IsValid())
        return false;
    CIxTxHolder holder(&list, true);
    if (holder.Result() != kNoErr || item >= list.Entries() || !list.Text())
        return false;
    std::snprintf(out, size, "%s", list.Text());
    return true;
}

void SpecialTextOr(uint32_t item, const char* builtIn, char* out, uint32_t size, bool isFormat)
{
    if (!out || size == 0)
        return;
    // The load writes straight into out, so a format that fails the match is overwritten below;
    // the check sees the text after any cut to size.
    if (LoadSpecialText(item, out, size) && (!isFormat || IxFormatMatches(builtIn, out)))
        return;
    std::snprintf(out, size, "%s", builtIn);
}
