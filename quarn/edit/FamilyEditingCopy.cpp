/*
 * Keeps one table for the whole program, value-initialised on first use, and reads entry colours
 * from it.
 */
#include "quarn/edit/FamilyEditingCopy.h"

SFamilyTable& FamilyEditingCopy()
{
    static SFamilyTable copy{};
    return copy;
}

uint32_t GetFamilyValue(int32_t index)
{
    if (index < 0 || uint32_t(index) >= SFamilyTable::kEntries)
        return 0;
    return FamilyEditingCopy().entries[index].colour;
}
