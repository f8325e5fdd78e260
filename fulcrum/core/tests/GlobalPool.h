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

// The global pool for the life of the object: its heap gives the next `left` requests and then
// refuses (negative: never refuses), for the out-of-memory paths.
class CRefusingPool : public CMemPool {
public:
    CRefusingPool() : CMemPool(1u << 30, nullptr, 0) { previous_ = CMemPool::Exchange_(this); }
    ~CRefusingPool() override { (void)CMemPool::Exchange_(previous_); }
    CRefusingPool(const CRefusingPool&) = delete;
    CRefusingPool& operator=(const CRefusingPool&) = delete;

    long left = -1;

protected:
    void* HeapAllocate_(size_t bytes) override
    {
        if (left == 0)
            return nullptr;
        if (left > 0)
            --left;
        return CMemPool::HeapAllocate_(bytes);
    }

private:
    CMemPool* previous_ = nullptr;
};
