/*
 * Stores cloud textures in a temporary resource environment and loads them back by type and id, by
 * type at random, and by name. The loaders hand back a raw pointer that the caller must dispose
 * of, so each successful load is put into an owning pointer, and failed loads are checked for an
 * error code and, in most cases, a null result. The mapping from a random number to an index is
 * checked on its own.
 */
#include "quarn/material/TextureLoading.h"

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/3dBase.h"
#include "quarn/scene/ResourceEntityStore.h"

namespace {

class TextureLoadingTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        env_ = Open("textures.res");
        ASSERT_TRUE(env_->IsValid());
    }
    void TearDown() override
    {
        // The environment is closed before the base class tears down what it was opened in.
        env_.reset();
        ResEnvTest::TearDown();
    }
    // Stores a cloud texture under the id and resource name.
    void StoreTexture(int32_t id, const char* name)
    {
        C3dTexture texture;
        texture.SetDefaults();
        texture.SetResourceId(id);
        CResourceEntityStore store(env_.get(), Scratch());
        // A failed assertion here leaves just this helper; the calling test continues.
        ASSERT_EQ(texture.AddResEntries(store), kNoErr);
        // The name is attached in a second step to the entry just added, so the id must match the
        // one given to the texture.
        CResRef ref("C3dTexture", id);
        ref.SetName(name);
        ASSERT_TRUE(env_->SetResEntryName(ref));
    }
    std::unique_ptr<CTestResEnv> env_;
};

// Objects are released through DisposeObject and not by a plain delete, so the owning pointer
// needs its own deleter.
struct STextureLoadingDisposer {
    void operator()(CBaseTexture* texture) const { DisposeObject(texture); }
};
using CLoadedTexture = std::unique_ptr<CBaseTexture, STextureLoadingDisposer>;

} // namespace

// The expected values fit random * count / 2^32 rounded down: 0xFFFFFFFF with count 5 gives 4,
// where a remainder would give 0. The product needs 64 bits.
TEST(RandomTextureIndex, CoversEveryIndexAndNoneBeyond)
{
    struct Case {
        uint32_t random, count, index;
    };
    for (const Case c : {Case{0, 5, 0}, Case{0xFFFFFFFFu, 5, 4}, Case{0x80000000u, 4, 2}, Case{0xFFFFFFFFu, 1, 0},
                         Case{0x7FFFFFFFu, 2, 0}})
        EXPECT_EQ(RandomTextureIndex(c.random, c.count), c.index) << c.random << " of " << c.count;
}

TEST_F(TextureLoadingTest, ByNameAndByTypeWithAnIdOrAtRandom)
{
    CBaseTexture* out = nullptr;
    EXPECT_EQ(LoadTextureByType(FourCC("vltx"), env_.get(), out, -1), kErrNotFound) << "no textures yet";
    StoreTexture(301, "high clouds");

    // One texture: the random pick always finds it.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(LoadTextureByType(FourCC("vltx"), env_.get(), out, -1), kNoErr);
        // Takes ownership in each pass, so the texture is disposed of before the next load
        // overwrites the pointer.
        CLoadedTexture loaded(out);
        ASSERT_NE(dynamic_cast<C3dTexture*>(out), nullptr);
        EXPECT_EQ(out->ResourceId(), 301);
    }
    StoreTexture(302, "low clouds");
    ASSERT_EQ(LoadTextureByType(FourCC("vltx"), env_.get(), out, 302), kNoErr);
    CLoadedTexture byId(out);
    EXPECT_EQ(out->ResourceId(), 302);

    // Entry 301 exists but is a cloud texture, so the type must match as well as the id, and the
    // old pointer in out is cleared.
    EXPECT_EQ(LoadTextureByType(FourCC("wood"), env_.get(), out, 301), kErrNotFound);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(LoadTextureByType(FourCC("pctx"), env_.get(), out, -1), kErrNotFound) << "no picture textures";
    EXPECT_NE(LoadTextureByType(FourCC("vltx"), env_.get(), out, 999), kNoErr);
    EXPECT_EQ(out, nullptr);

    C3dTexture* named = nullptr;
    ASSERT_EQ(LoadNamedTexture(env_.get(), named, "low clouds"), kNoErr);
    CLoadedTexture own(named);
    EXPECT_EQ(named->ResourceId(), 302);
    // The failed load nulls the variable; the texture loaded before stays owned by the smart
    // pointer above.
    EXPECT_NE(LoadNamedTexture(env_.get(), named, "fog"), kNoErr);
    EXPECT_EQ(named, nullptr);
    EXPECT_EQ(LoadNamedTexture(nullptr, named, "low clouds"), kErrInvalidParameter);
}
