#pragma once
// Indexed lists opened in a resource environment: stored list blocks are put there as raw
// (big-endian) resources, the way a resource file holds them.

#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/tests/ResEnvFixture.h"

#include <memory>
#include <string>

class ListEnvTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        env_ = Open("lists.res");
        ASSERT_TRUE(env_->IsValid());
    }
    void TearDown() override
    {
        env_.reset();
        ResEnvTest::TearDown();
    }

    // Stores bytes unchanged as the resource of that type, identity and name (none when null).
    void Store(const char* type, int32_t identity, const char* name, const std::string& bytes)
    {
        Store(*env_, type, identity, name, bytes);
    }
    void Store(CResourceEnv& env, const char* type, int32_t identity, const char* name, const std::string& bytes)
    {
        CResRef ref(type, identity);
        if (name)
            ref.SetName(name);
        AddBytes(env, ref, bytes);
    }
    std::string Stored(const char* type, int32_t identity) { return ReadBytes(*env_, CResRef(type, identity)); }

    std::unique_ptr<CTestResEnv> env_;
};
