#pragma once
// Tests of framework objects that take their memory from the global pool.

#include "fulcrum/core/MemPool.h"

#include <gtest/gtest.h>

class GlobalPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CMemPool::Objects()) {
            ASSERT_TRUE(CMemPool::Initialize(0, 0, 1u << 30));
        }
    }
};
