/*
 * Exercises copying one material onto another: a whole copy, a copy of the channels, a copy that
 * sets keys at a time, the two resets and the conversion service. The tests fill a source with
 * counted textures, copy it, then use clonedFrom, ids and the static count sAlive to tell a
 * duplicate from a shared texture. The test holds a reference of its own on what HeldTexture
 * returns, so materials are reset first and Drop comes last. Tear-down then expects a count of
 * zero.
 */
#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialCopy.h"
#include "quarn/material/MaterialTimelines.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/TextureOps.h"
#include "quarn/material/tests/MaterialTestTextures.h"
#include "quarn/scene/ObjectConversion.h"
#include "quarn/scene/tests/CompanionHostFixture.h"

namespace {

struct CopyMaterialDeleter {
    void operator()(C3dMaterial* m) const { delete m; }
};
using CopyMaterialPtr = std::unique_ptr<C3dMaterial, CopyMaterialDeleter>;

class MaterialCopy : public PooledTest {
protected:
    void TearDown() override
    {
        // The limit is static, so a test that stops early at an ASSERT would hand its limit on to
        // the next test. A value of -1 lifts it.
        CTinyTexture::sClonesLeft = -1;
        EXPECT_EQ(CTinyTexture::sAlive, 0) << "a texture or duplicate leaked";
        PooledTest::TearDown();
    }
};

// Goes from the stored handle back to the test object, so that callers can compare identities and
// read clonedFrom.
CTinyTexture* TinyIn(const C3dMaterial& m, int32_t c, int32_t k) { return CTinyTexture::Of(m.ChannelTextures(c)[k]); }

// Works for value channels with at least one key, such as Bump and Reflect here. The cast result
// is used unchecked, so a colour channel or a channel without a timeline must not be passed.
const CValueComponent& FirstKeyOf(const C3dMaterial& m, int32_t c)
{
    return dynamic_cast<CValueComponentTimeline*>(m.Timelines().Timeline(c))->KeyAt(0)->value;
}

} // namespace

TEST_F(MaterialCopy, SharedTexturesAreDuplicatedOnceAndValuesCarried)
{
    // Declared before the materials, so it is destroyed after them even when an ASSERT leaves the
    // test early.
    CTinyTextureOps ops;
    CopyMaterialPtr source(CreateMaterial());
    CopyMaterialPtr copy(CreateMaterial());
    CTinyTexture* shared = HeldTexture(1);
    CTinyTexture* keyed = HeldTexture(2);
    source->SetName("Granite");
    source->SetChannelTexture(kMatDiffuseC, 0, shared->Handle());
    source->SetChannelMode(kMatDiffuseC, 0x10000000);
    source->SetChannelTexture(kMatBump, 2, shared->Handle());
    source->SetChannelMode(kMatBump, 4);
    source->refract = 1.33f;
    source->htQuality = 0.5f;
    source->volumeColor.SetRGB(0.1f, 0.2f, 0.3f);
    source->SetShadingWord(7);
    {
        // Keys are set with the host in animation mode. The host's block ends before the copy, so
        // CopyFrom runs without it.
        CTestCompanionHost host(true);
        uint8_t changed = 0;
        double t = 2.0;
        // The Bump key takes over the live channel, so the shared texture is now referred to from
        // three places: DiffuseC, Bump and this key.
        ASSERT_EQ(source->SetKeyAtTime(&t, &changed, kMatBump), kNoErr);
        source->SetChannelTexture(kMatReflect, 0, keyed->Handle());
        source->SetChannelMode(kMatReflect, 0x10000000);
        ASSERT_EQ(source->SetKeyAtTime(&t, &changed, kMatReflect), kNoErr);
        source->SetChannelTexture(kMatReflect, 0, nullptr);   // only the key holds it now
    }
    ASSERT_EQ(copy->CopyFrom(*source), kNoErr);

    EXPECT_STREQ(copy->Name(), "Granite");
    EXPECT_FLOAT_EQ(copy->refract, 1.33f);
    EXPECT_FLOAT_EQ(copy->htQuality, 0.5f);
    EXPECT_FLOAT_EQ(copy->volumeColor.b, 0.3f);
    EXPECT_EQ(copy->ShadingWord(), 7);
    EXPECT_EQ(copy->Flags(), source->Flags());
    EXPECT_EQ(copy->ChannelMode(kMatBump), 4);

    // One duplicate serves both channels and the Bump key; the key-only texture has its own.
    CTinyTexture* dup = TinyIn(*copy, kMatDiffuseC, 0);
    ASSERT_NE(dup, shared);
    EXPECT_EQ(dup->clonedFrom, shared);
    EXPECT_EQ(TinyIn(*copy, kMatBump, 2), dup);
    EXPECT_EQ(CTinyTexture::Of(FirstKeyOf(*copy, kMatBump).components[2]), dup);
    CTinyTexture* keyDup = CTinyTexture::Of(FirstKeyOf(*copy, kMatReflect).components[0]);
    EXPECT_EQ(keyDup->clonedFrom, keyed);
    EXPECT_EQ(CTinyTexture::Of(FirstKeyOf(*source, kMatReflect).components[0]), keyed);
    // A duplicate for each use would give 6 here: two sources, three duplicates of the shared
    // texture and one of the keyed one.
    EXPECT_EQ(CTinyTexture::sAlive, 4) << "two sources, two duplicates";
    // The source's textures are held by the source (and the test) only.
    EXPECT_EQ(TinyIn(*source, kMatDiffuseC, 0), shared);
    EXPECT_TRUE(copy->IsTextured());

    // Editing the copy's texture leaves the source's alone.
    dup->id = 99;
    EXPECT_EQ(shared->id, 1);
    // Deleting the copy must free both duplicates, its key's included, and leave the two
    // originals.
    copy.reset();
    EXPECT_EQ(CTinyTexture::sAlive, 2);
    source.reset();
    Drop(shared);
    Drop(keyed);
}

TEST_F(MaterialCopy, OntoItselfOrOverAnotherCopy)
{
    CTinyTextureOps ops;
    CopyMaterialPtr m(CreateMaterial());
    CTinyTexture* t = HeldTexture(1);
    m->SetChannelTexture(kMatSpecularC, 1, t->Handle());
    m->SetChannelMode(kMatSpecularC, 2);
    // Copying a material onto itself must not run the normal path, which would replace t by a
    // duplicate of it.
    ASSERT_EQ(m->CopyFrom(*m), kNoErr);
    EXPECT_EQ(TinyIn(*m, kMatSpecularC, 1), t) << "nothing duplicated";
    EXPECT_EQ(m->ChannelMode(kMatSpecularC), 2);

    // Copying over a textured material gives up its earlier textures.
    CopyMaterialPtr other(CreateMaterial());
    CTinyTexture* old = HeldTexture(5);
    other->SetChannelTexture(kMatTrans, 0, old->Handle());
    other->SetChannelMode(kMatTrans, 0x10000000);
    // Leaves the material as the sole holder, so the copy below destroys the old texture when it
    // clears Trans.
    Drop(old);
    ASSERT_EQ(other->CopyFrom(*m), kNoErr);
    EXPECT_EQ(other->ChannelTextures(kMatTrans)[0], nullptr);
    EXPECT_EQ(other->ChannelMode(kMatTrans), 0);
    // The two are t and the duplicate that the other material now holds.
    EXPECT_EQ(CTinyTexture::sAlive, 2) << "the old texture went with its last reference";
    other.reset();
    m.reset();
    Drop(t);
}

TEST_F(MaterialCopy, FailedDuplicateStopsTheCopyWithoutLeaks)
{
    CTinyTextureOps ops;
    CopyMaterialPtr source(CreateMaterial());
    CTinyTexture* a = HeldTexture(1);
    CTinyTexture* b = HeldTexture(2);
    source->SetChannelTexture(kMatDiffuseC, 0, a->Handle());
    source->SetChannelTexture(kMatBump, 0, b->Handle());
    // The limit counts down with each duplicate made: one succeeds, the next one fails.
    CTinyTexture::sClonesLeft = 1;   // the second texture cannot be duplicated
    CopyMaterialPtr copy(CreateMaterial());
    // After this error the copy refers to the source's own textures, as the next check shows with
    // a. A caller that needs an independent material has to discard the result.
    EXPECT_EQ(copy->CopyFrom(*source), kErrOutOfMemory);
    // The values were copied; the duplicate already made is gone.
    EXPECT_EQ(TinyIn(*copy, kMatDiffuseC, 0), a);
    EXPECT_EQ(CTinyTexture::sAlive, 2);
    // Now even the first duplicate fails. The channel copy reports the same error and also leaves
    // just the two originals alive.
    CTinyTexture::sClonesLeft = 0;
    EXPECT_EQ(copy->CopyChannels(*source), kErrOutOfMemory);
    EXPECT_EQ(CTinyTexture::sAlive, 2);
    copy.reset();
    source.reset();
    Drop(a);
    Drop(b);
}

// A copy at a time brings over the source's channels and then keys them in the destination, which
// keeps the timelines and keys it already had.
TEST_F(MaterialCopy, ChannelsKeepTheDestinationTimelinesAndKeyAtTime)
{
    CTinyTextureOps ops;
    CopyMaterialPtr source(CreateMaterial());
    CopyMaterialPtr dest(CreateMaterial());
    CTinyTexture* t = HeldTexture(3);
    source->SetChannelTexture(kMatDisplace, 0, t->Handle());
    source->SetChannelMode(kMatDisplace, 0x10000000);
    source->refract = 2.0f;
    CTestCompanionHost host(true);
    uint8_t changed = 0;
    double t1 = 1.0;
    // An earlier key in Refract, so that the count of 2 further down shows the new key was added
    // beside it.
    ASSERT_EQ(dest->SetKeyAtTime(&t1, &changed, kMatRefract), kNoErr);
    double t4 = 4.0;
    ASSERT_EQ(CopyMaterialAtTime(*source, *dest, &t4, &changed), kNoErr);
    EXPECT_FLOAT_EQ(dest->refract, 2.0f);
    CTinyTexture* dup = TinyIn(*dest, kMatDisplace, 0);
    EXPECT_EQ(dup->clonedFrom, t);
    for (int32_t c = 0; c < 22; ++c) {
        if (c == kMatFlags)
            continue;
        // Channels for which the destination had no timeline must have gained one, with the key at
        // 4.0 as their last.
        w3dCTimelineBase* tl = dest->Timelines().Timeline(c);
        ASSERT_NE(tl, nullptr) << c;
        EXPECT_EQ(tl->LastKeyTime(), 4.0) << "channel " << c;
    }
    EXPECT_EQ(dest->Timelines().Timeline(kMatRefract)->KeyCount(), 2u) << "its own earlier key stays";
    // The key has to hold the destination's duplicate, not the source's texture, so the keys must
    // be set after the textures are duplicated.
    EXPECT_EQ(CTinyTexture::Of(dynamic_cast<CValueComponentTimeline*>(dest->Timelines().Timeline(kMatDisplace))
                                   ->KeyAt(0)->value.components[0]),
              dup);
    dest.reset();
    source.reset();
    Drop(t);
}

TEST_F(MaterialCopy, ResetKeepsThePictureOrTheColour)
{
    CTinyTextureOps ops;
    CopyMaterialPtr m(CreateMaterial());
    // The type code is what separates the two textures: one with this code survives the first
    // reset, the default one does not.
    CTinyTexture* picture = HeldTexture(1, FourCC("pctx"));
    CTinyTexture* procedural = HeldTexture(2);
    m->SetChannelTexture(kMatDiffuseC, 0, picture->Handle());
    m->SetChannelMode(kMatDiffuseC, 0x10000000);
    m->ColorChannel(kMatDiffuseC).constantA.SetRGB(0.9f, 0.1f, 0.2f);
    m->SetChannelTexture(kMatBump, 0, procedural->Handle());
    m->refract = 3.0f;
    ASSERT_EQ(ResetMaterialKeepPicture(*m), kNoErr);
    // The picture that stays is a duplicate and not the object set above. Mode and constant still
    // return to their defaults, 0 and 0.499.
    EXPECT_EQ(TinyIn(*m, kMatDiffuseC, 0)->clonedFrom, picture);
    EXPECT_EQ(m->ChannelMode(kMatDiffuseC), 0);
    EXPECT_EQ(m->ChannelTextures(kMatBump)[0], nullptr);
    EXPECT_FLOAT_EQ(m->ColorChannel(kMatDiffuseC).constantA.r, 0.499f);

    m->ColorChannel(kMatDiffuseC).constantA.SetRGB(0.9f, 0.1f, 0.2f);
    // Starts from the result of the first reset, so the kept picture is still in place and has to
    // go, while the 0.9 set just above stays.
    ASSERT_EQ(ResetMaterialKeepColour(*m), kNoErr);
    EXPECT_EQ(m->ChannelTextures(kMatDiffuseC)[0], nullptr);
    EXPECT_FLOAT_EQ(m->ColorChannel(kMatDiffuseC).constantA.r, 0.9f);
    EXPECT_FLOAT_EQ(m->refract, CopyMaterialPtr(CreateMaterial())->refract);

    // A procedural DiffuseC texture is not kept.
    m->SetChannelTexture(kMatDiffuseC, 0, procedural->Handle());
    ASSERT_EQ(ResetMaterialKeepPicture(*m), kNoErr);
    EXPECT_EQ(m->ChannelTextures(kMatDiffuseC)[0], nullptr);
    m.reset();
    Drop(picture);
    Drop(procedural);
}

TEST_F(MaterialCopy, RealTexturesAreClonedWithTheirTimelines)
{
    const CMaterialTextureOps* saved = &MaterialTextureOps();
    // Replaces the global texture operations. The inner block destroys both materials before the
    // saved operations return, so textures are released through the operations they were cloned
    // with.
    InstallBaseTextureOps();
    {
        CopyMaterialPtr source(CreateMaterial());
        C3dTexture* texture = NewTexture();
        ASSERT_NE(texture, nullptr);
        texture->scale = C3dVector(2.0, 2.0, 2.0);
        {
            CTestCompanionHost host(true);
            uint8_t changed = 0;
            double t = 1.0;
            // Gives the texture a timeline of its own in its channel 1, which the duplicate must
            // carry as well.
            ASSERT_EQ(texture->SetKeyAtTime(&t, &changed, 1), kNoErr);
        }
        source->SetChannelTexture(kMatAmbientC, 0, texture);
        CopyMaterialPtr copy(CreateMaterial());
        ASSERT_EQ(copy->CopyFrom(*source), kNoErr);
        auto* dup = dynamic_cast<C3dTexture*>(copy->ChannelTextures(kMatAmbientC)[0]);
        ASSERT_NE(dup, nullptr);
        ASSERT_NE(dup, texture);
        EXPECT_TRUE(dup->Timelines().HasTimeline(1));
        dup->scale = C3dVector(5.0, 5.0, 5.0);
        EXPECT_EQ(texture->scale.x, 2.0);
    }
    SetMaterialTextureOps(saved);
}

TEST_F(MaterialCopy, ConversionCopyOwnsItsTexturesAndRefusesAFailedCopy)
{
    CTinyTextureOps ops;
    // The services are a global structure, saved by value here and put back at the end for later
    // tests.
    const SConversionServices saved = gConversionServices;
    InstallConversionMaterialCopy();
    CopyMaterialPtr source(CreateMaterial());
    CTinyTexture* t = HeldTexture(3);
    source->SetChannelTexture(kMatDiffuseC, 0, t->Handle());
    source->SetChannelMode(kMatDiffuseC, 0x10000000);
    source->refract = 1.5f;

    // The service returns a raw pointer that the caller owns, hence the smart pointer around it.
    CopyMaterialPtr copy(dynamic_cast<C3dMaterial*>(gConversionServices.copyMaterial(source.get())));
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->refract, 1.5f);
    CTinyTexture* dup = TinyIn(*copy, kMatDiffuseC, 0);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->clonedFrom, t) << "the copy has its own texture";

    // Without a material to copy: a new default material.
    CopyMaterialPtr fresh(dynamic_cast<C3dMaterial*>(gConversionServices.copyMaterial(nullptr)));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->ChannelTextures(kMatDiffuseC)[0], nullptr);

    // A texture that cannot be duplicated: no copy that would share the source's texture.
    CTinyTexture::sClonesLeft = 0;
    // A plain CopyFrom would leave a half-made material that shares t. The service returns null
    // instead, so callers must check for it.
    EXPECT_EQ(gConversionServices.copyMaterial(source.get()), nullptr);
    CTinyTexture::sClonesLeft = -1;

    gConversionServices = saved;
    copy.reset();
    fresh.reset();
    source.reset();
    Drop(t);
}
