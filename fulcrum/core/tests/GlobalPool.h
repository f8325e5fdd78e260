#pragma once
// Tests of framework objects that take their memory from the global pool.

#include "fulcrum/core/MemPool.h"

#include <gtest/gtest.h>

// The pool a test made goes with the test, so that one process running many tests leaks none.
class GlobalPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CMemPool::Objects()) {
            ASSERT_TRUE(CMemPool::Initialize(0, 0, 1u << 30));
            ownsPool_ = true;
        }
    }
    void TearDown() override
    {
        if (ownsPool_)
            (void)CMemPool::Terminate();
    }

private:
    bool ownsPool_ = false;
};
