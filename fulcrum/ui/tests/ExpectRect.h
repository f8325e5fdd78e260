#pragma once
// Compares a rectangle's four edges, each reported on its own when it differs.

#include "fulcrum/core/Rect.h"

#include <gtest/gtest.h>

inline void ExpectRect(const CiRect& r, int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.bottom, bottom);
    EXPECT_EQ(r.right, right);
}
