#pragma once
// Fixture for tests whose members take their memory from the global pool: the pool exists
// before any member of the derived fixture is built.

#include <gtest/gtest.h>

#include "fulcrum/core/MemPool.h"

class PooledTest : public ::testing::Test {
protected:
    PooledTest()
    {
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
    }
};
