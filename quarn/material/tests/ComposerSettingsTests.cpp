/*
 * Checks that asking a triangle cache for a different mode clears both of its built marks, and
 * that an object's flag bit is set by a nonzero value and cleared by zero.
 */
#include <gtest/gtest.h>

#include "fulcrum/core/tests/GlobalPool.h"
#include "quarn/material/ComposerSettings.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class ComposerSettings : public GlobalPoolTest {};

TEST(ComposerSettingsCache, ANewModeRebuildsTheCacheAndModesPastFiveWrapToOne)
{
    struct Case { int32_t current, asked, mode; bool rebuilt; };
    // From mode 1, asking for 6 ends in 1 again and still rebuilds, because the asked value
    // differs from the current one before wrapping. 9 gives 1, not 4, so this is no modulo.
    for (const Case& c : {Case{3, 6, 1, true}, Case{3, 3, 3, false}, Case{5, 4, 4, true}, Case{1, 6, 1, true},
                          Case{2, 9, 1, true}}) {
        STriangleCache cache;
        cache.mode = c.current;
        cache.built = cache.derivedBuilt = 1;
        SetTriangleCacheMode(cache, c.asked);
        EXPECT_EQ(cache.mode, c.mode) << c.current << " -> " << c.asked;
        EXPECT_EQ(cache.built == 0 && cache.derivedBuilt == 0, c.rebuilt) << c.current << " -> " << c.asked;
    }
    EXPECT_EQ(STriangleCache().mode, 1);
}

TEST_F(ComposerSettings, FlaggedLightFollowsTheValue)
{
    CTestObject object;
    SetObjectFlaggedLight(&object, 7);
    EXPECT_EQ(object.StateFlags() & 8388608u, 8388608u);
    SetObjectFlaggedLight(&object, 0);
    EXPECT_EQ(object.StateFlags() & 8388608u, 0u);
}

} // namespace
