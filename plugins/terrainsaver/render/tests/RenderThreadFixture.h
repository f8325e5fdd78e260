// A test that runs with the calling thread registered with the renderer and checks that it gave
// back every byte it counted.
#pragma once

#include "plugins/terrainsaver/render/RenderGlobals.h"

#include <gtest/gtest.h>

class RenderThreadFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CPB_Initialize(nullptr, 0)); }
    void TearDown() override
    {
        EXPECT_EQ(CPB_GetGlobals()->bytesInUse, 0) << "every renderer block was given back";
        EXPECT_TRUE(CPB_Terminate());
    }
};
