/*
 * Checks that looking a colour up by index reads the live editing copy at entries 0 and 24, and
 * gives 0 just past each end, at -1 and 25.
 */
#include "quarn/edit/FamilyEditingCopy.h"

#include <gtest/gtest.h>

TEST(FamilyEditingCopy, GetFamilyValueReadsTheCopysColoursAndNothingOutsideIt)
{
    SFamilyTable& copy = FamilyEditingCopy();
    const SFamilyTable saved = copy;
    copy.entries[0].colour = 0x00FF8000;
    copy.entries[24].colour = 0x000000FF;
    struct SCase {
        int32_t index;
        uint32_t colour;
    };
    for (const SCase c : {SCase{0, 0x00FF8000}, SCase{24, 0x000000FF}, SCase{25, 0}, SCase{-1, 0}})
        EXPECT_EQ(GetFamilyValue(c.index), c.colour) << c.index;
    // The copy is reached by reference and outlives the test, so the saved table goes back.
    copy = saved;
}
