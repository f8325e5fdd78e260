/*
 * Pins when a box counts as having no extent: the differences on all three axes must be smaller
 * than 1e-10 in magnitude.
 */
#include <gtest/gtest.h>

#include <limits>

#include "quarn/math/BoundingBox.h"

namespace {

TEST(BoundsExtent, OnlyPointLikeBoxesHaveNoExtent)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        SBoundingBox box;
        bool none;
    };
    // The inverted cases show that the sign of a difference does not matter. A NaN fails a
    // comparison with the limit, so the answer must come from every axis being below it, not from
    // none being above.
    const Case cases[] = {
        {{C3dVector(1, 2, 3), C3dVector(1 + 5e-11, 2 + 5e-11, 3 + 5e-11)}, true},
        {{C3dVector(0, 0, 0), C3dVector(0, 0, 0)}, true},
        {{C3dVector(0, 0, 0), C3dVector(1e-10, 0, 0)}, false},  // exactly 1e-10 on one axis
        {{C3dVector(0, 0, 0), C3dVector(0, 0, -1e-10)}, false},
        {{C3dVector(inf, inf, inf), C3dVector(-inf, -inf, -inf)}, false},  // empty
        {{C3dVector(0, 0, 0), C3dVector(0, nan, 0)}, false},
        {{C3dVector(-1, -1, -1), C3dVector(1, 1, 1)}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoundsHasNoExtent(c.box), c.none) << c.box;
}

} // namespace
