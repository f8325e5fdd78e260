/*
 * Checks the material object itself: its defaults, channel names and timelines, how textures and
 * modes affect each other, the texture cache, the Fresnel terms, and the record used to blend
 * between keys. Setting a channel texture takes a reference, binds it in the cache and updates the
 * textured flag; setting a key adds a reference held by the key. Evaluating at a time loads the
 * earlier key into the live channel and describes the next one in the blend record. Tests follow
 * reference counts throughout, so each gives back its own references after the material is gone.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "garnet/kernel/GarnetMaterial.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialTimelines.h"
#include "quarn/material/tests/MaterialTestTextures.h"
#include "quarn/scene/IllumModel.h"
#include "quarn/scene/tests/CompanionHostFixture.h"

namespace {

struct MaterialDeleter {
    void operator()(C3dMaterial* m) const { delete m; }
};
using MaterialPtr = std::unique_ptr<C3dMaterial, MaterialDeleter>;

MaterialPtr NewMaterial()
{
    return MaterialPtr(CreateMaterial());
}

void ExpectColour(const C3dColor& c, float r, float g, float b)
{
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
}

class MaterialModel : public PooledTest {};

}  // namespace

// Pins the state of a fresh material. Other tests lean on these numbers, for instance the diffuse
// colour of 0.499 and the Diffuse value of 1.
TEST_F(MaterialModel, NewMaterialHasTheDefaults)
{
    MaterialPtr m = NewMaterial();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Flags(), 0x38010000u);
    EXPECT_EQ(m->ModelCode(), FourCC("phex"));
    EXPECT_EQ(m->Model(), PhongExtModel());
    EXPECT_EQ(m->ShadingWord(), 0);
    EXPECT_EQ(m->PreviewStale(), 1);
    EXPECT_STREQ(m->Name(), C3dMaterial::sDefaultName);
    ExpectColour(m->ColorChannel(kMatDiffuseC).constantA, 0.499f, 0.499f, 0.499f);
    ExpectColour(m->ColorChannel(kMatAmbientC).constantA, 1, 1, 1);
    ExpectColour(m->ColorChannel(kMatSpecularC).constantA, 1, 1, 1);
    ExpectColour(m->ColorChannel(kMatAnisotropicC).constantA, 0.5f, 0.5f, 0.2f);
    ExpectColour(m->ColorChannel(kMatSpecExp).constantA, 0.8f, 0.8f, 0.8f);
    ExpectColour(m->ColorChannel(kMatTransC).constantA, 1, 1, 1);
    ExpectColour(m->volumeColor, 1, 1, 1);
    EXPECT_EQ(m->ValueChannel(kMatDiffuse).constantA, 1.0f);
    // Relies on the value channels after Diffuse being numbered without gaps from Ambient to
    // HTDensity.
    for (int32_t c = kMatAmbient; c <= kMatHTDensity; ++c)
        EXPECT_EQ(m->ValueChannel(c).constantA, 0.0f) << c;
    EXPECT_EQ(m->refract, 1.0f);
    EXPECT_EQ(m->htSharp, 1.0f);
    EXPECT_EQ(m->htQuality, 0.75f);
    EXPECT_EQ(m->htEdge, 0.0f);
    EXPECT_EQ(m->anisotropic, 0.0f);
    EXPECT_EQ(m->fresnel[0], 0.8);
    EXPECT_EQ(m->fresnel[1] + m->fresnel[2] + m->fresnel[3] + m->fresnel[4], 0.0);
    // The cache exists only while a texture is bound, so code that reads it has to allow for null.
    EXPECT_EQ(m->TextureCache(), nullptr);
    EXPECT_EQ(m->PersistentSize(), 1288u);
    EXPECT_EQ(m->ChannelCount(), 22u);
    EXPECT_EQ(m->FamilyCode(), FourCC("matr"));
    EXPECT_STREQ(m->ResourceTypeName(), "C3dBaseMaterial");
}

// Restoring the defaults resets modes, textures and first constants, but leaves constants B and C
// as they were. Code that expects a blank channel must clear those itself.
TEST_F(MaterialModel, SetDefaultsKeepsSecondValuesAndDropsTextures)
{
    CTinyTextureOps ops;
    MaterialPtr m = NewMaterial();
    CTinyTexture* t = HeldTexture(1);
    m->ColorChannel(kMatDiffuseC).constantB.SetAll(0.3f);
    m->ValueChannel(kMatTrans).constantC = 0.6f;
    m->SetChannelMode(kMatDiffuseC, 2);
    // The mode is already set, so binding the texture turns the textured flag on by itself, with
    // no separate update call.
    m->SetChannelTexture(kMatDiffuseC, 1, t->Handle());
    ASSERT_TRUE(m->IsTextured());
    m->SetDefaults();
    EXPECT_FALSE(m->IsTextured());
    EXPECT_EQ(m->ChannelTextures(kMatDiffuseC)[1], nullptr);
    EXPECT_EQ(m->ChannelMode(kMatDiffuseC), 0);
    EXPECT_EQ(m->TextureCache(), nullptr);
    // The count falls from 2 to 1, as the channel gives its reference back.
    EXPECT_EQ(t->ReferenceCount(), 1);  // only the test's own
    EXPECT_FLOAT_EQ(m->ColorChannel(kMatDiffuseC).constantB.r, 0.3f);
    EXPECT_FLOAT_EQ(m->ValueChannel(kMatTrans).constantC, 0.6f);
    Drop(t);
}

TEST_F(MaterialModel, ChannelNamesAndTimelines)
{
    MaterialPtr m = NewMaterial();
    char name[64];
    // Channels 15 and 22 return 6 and must also empty the buffer, which still holds the previous
    // case's name.
    const struct {
        uint32_t channel;
        int32_t result;
        const char* name;
    } cases[] = {{0, 0, "Mat_eDiffuseC"}, {14, 0, "Mat_eHTDensity"}, {16, 0, "Mat_eVolC"}, {21, 0, "Mat_eAnisotropic"},
                 {15, 6, ""},             {22, 6, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(m->GetChannelName(c.channel, name, sizeof name), c.result) << c.channel;
        EXPECT_STREQ(name, c.name);
    }
    // Five bytes cannot hold the name and its terminator, which is reported with a code different
    // from that of a channel without a name.
    EXPECT_EQ(m->GetChannelName(0, name, 5), 9);  // too small for the name

    // Channel 15 reports success but gets no timeline, so a result of 0 does not prove that one
    // exists. The set still has its 22 places afterwards.
    EXPECT_EQ(m->CreateChannelTimeline(15), 0);
    EXPECT_EQ(m->Timelines().Count(), 22u);
    EXPECT_FALSE(m->Timelines().HasTimeline(15));
    for (uint32_t c : {0u, 9u, 16u, 17u, 21u})
        EXPECT_EQ(m->CreateChannelTimeline(c), 0) << c;
    // The type of timeline follows the kind of channel: colour component, value component, plain
    // colour or plain float. Callers that cast have to match it.
    EXPECT_NE(dynamic_cast<CColorComponentTimeline*>(m->Timelines().Timeline(0)), nullptr);
    EXPECT_NE(dynamic_cast<CValueComponentTimeline*>(m->Timelines().Timeline(9)), nullptr);
    EXPECT_NE(dynamic_cast<CFloatColorTimeline*>(m->Timelines().Timeline(16)), nullptr);
    auto* refract = dynamic_cast<w3dCFloatTimeline*>(m->Timelines().Timeline(17));
    ASSERT_NE(refract, nullptr);
    // The timeline is tied to the address of the material's own field, so it must not be used
    // after the material is gone.
    EXPECT_EQ(refract->BoundValue(), &m->refract);
}

// Removing a texture clears the mode bits that depended on it and leaves the rest.
TEST_F(MaterialModel, RemovingATextureAdjustsTheMode)
{
    CTinyTextureOps ops;
    // Taking B away clears bits 2 and 4, so 0x6 | 0x10000000 becomes 0x10000000. Taking C away
    // clears just bit 4, so 0x6 becomes 0x2. Taking A away here leaves no texture at all, and the
    // mode falls to 0.
    const struct {
        int32_t component, mode, after;
    } cases[] = {
        {0, 0x10000000, 0},
        {0, 4, 0},
        {1, 0x6 | 0x10000000, 0x10000000},
        {1, 2, 0},
        {2, 0x6, 0x2},
        {2, 0x4 | 0x20000000, 0x20000000},
    };
    for (const auto& c : cases) {
        MaterialPtr m = NewMaterial();
        CTinyTexture* keep = HeldTexture(1);
        CTinyTexture* gone = HeldTexture(2);
        // A texture stays in A so that a non-zero mode survives the textured-flag pass.
        if (c.component != 0)
            m->SetChannelTexture(kMatReflect, 0, keep->Handle());
        // The texture goes in before the mode, and only then is it removed, so the mode seen
        // afterwards is the result of the removal.
        m->SetChannelTexture(kMatReflect, c.component, gone->Handle());
        m->SetChannelMode(kMatReflect, c.mode);
        m->SetChannelTexture(kMatReflect, c.component, nullptr);
        EXPECT_EQ(m->ChannelMode(kMatReflect), c.after) << c.component << " " << c.mode;
        EXPECT_EQ(gone->ReferenceCount(), 1);
        Drop(keep);
        Drop(gone);
    }
}

TEST_F(MaterialModel, TexturedFlagFollowsModesAndTextures)
{
    CTinyTextureOps ops;
    MaterialPtr m = NewMaterial();
    CTinyTexture* t = HeldTexture(1);
    m->SetChannelTexture(kMatDiffuseC, 0, t->Handle());  // mode 0: constant, not textured
    EXPECT_FALSE(m->IsTextured());
    ASSERT_NE(m->TextureCache(), nullptr);  // yet bound in the cache
    // Being bound depends on the texture alone, while the textured flag also needs a mode other
    // than 0.
    EXPECT_EQ(m->TextureCache()->EntryIndex(kMatDiffuseC, 0), 0);

    m->SetChannelMode(kMatDiffuseC, 0x10000000);
    m->UpdateTexturedFlag();
    EXPECT_TRUE(m->IsTextured());

    // Specular has no texture, so the flag pass must change its mode as well as compute the flag.
    m->SetChannelMode(kMatSpecular, 4);  // a mode without a texture falls back to constant
    m->UpdateTexturedFlag();
    EXPECT_EQ(m->ChannelMode(kMatSpecular), 0);

    // Removing the last texture clears the flag and also deletes the cache, so pointers to it must
    // not be kept across this call.
    m->SetChannelTexture(kMatDiffuseC, 0, nullptr);
    EXPECT_FALSE(m->IsTextured());
    EXPECT_EQ(m->TextureCache(), nullptr);
    Drop(t);
}

// Textures are matched by what they describe and not by address: two separate objects with id 7
// end up in one cache entry.
TEST_F(MaterialModel, EqualTexturesShareOneCacheEntryAndReferencesBalance)
{
    CTinyTextureOps ops;
    CTinyTexture* a = HeldTexture(7);
    CTinyTexture* same = HeldTexture(7);
    CTinyTexture* other = HeldTexture(8);
    {
        MaterialPtr m = NewMaterial();
        m->SetChannelTexture(kMatDiffuseC, 0, a->Handle());
        m->SetChannelTexture(kMatBump, 0, same->Handle());
        m->SetChannelTexture(kMatBump, 2, other->Handle());
        const CTextureCache* cache = m->TextureCache();
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->EntryCount(), 2);
        EXPECT_EQ(cache->EntryIndex(kMatBump, 0), cache->EntryIndex(kMatDiffuseC, 0));
        EXPECT_EQ(cache->EntryIndex(kMatBump, 2), 1);
        EXPECT_EQ(cache->EntryIndex(kMatBump, 1), -1);
        // One reference is the test's and one the channel's. The cache entry adds none, so it
        // relies on the channel to keep the texture alive.
        EXPECT_EQ(a->ReferenceCount(), 2);

        // Keys of every cached texture; the first error comes back.
        double t = 1.0;
        uint8_t changed = 0;
        other->keyError = 16;
        // The texture in entry 0 gets its key and the one in entry 1 answers with 16, which must
        // come back although the other succeeded.
        EXPECT_EQ(cache->SetKeysOfTextures(&t, &changed), 16);
        EXPECT_EQ(a->keysSet, 1);
        EXPECT_EQ(same->keysSet, 0);  // its equal shares the entry
    }
    // Runs after the block so that the material has already given back what its channels held.
    for (CTinyTexture* t : {a, same, other})
        EXPECT_EQ(t->ReferenceCount(), 1);
    for (CTinyTexture* t : {a, same, other})
        Drop(t);
    EXPECT_EQ(CTinyTexture::sAlive, 0);
}

TEST_F(MaterialModel, RefreshReadiesProceduralTexturesAndTheBumpChannel)
{
    CTinyTextureOps ops;
    MaterialPtr m = NewMaterial();
    CTinyTexture* procedural = HeldTexture(1);
    CTinyTexture* picture = HeldTexture(2, FourCC("pctx"));
    m->SetChannelTexture(kMatDiffuseC, 0, procedural->Handle());
    m->SetChannelTexture(kMatBump, 1, procedural->Handle());
    m->SetChannelTexture(kMatAmbientC, 0, picture->Handle());
    m->RefreshTextures();
    // Held by two channels, the procedural texture is prepared twice, and once more specially for
    // Bump. The modes are still 0, so the refresh does not depend on them.
    EXPECT_EQ(procedural->prepared, 2);
    EXPECT_EQ(procedural->preparedForBump, 1);
    EXPECT_EQ(picture->prepared, 0);
    // Releases the channels' references first, which makes the drops below the last ones.
    m->SetDefaults();
    Drop(procedural);
    Drop(picture);
}

// The terms are non-zero only when Trans is above 0 and Refract is above 1.
TEST_F(MaterialModel, FresnelTermsFromTransAndRefract)
{
    const struct {
        float trans, refract;
        double strength;
    } cases[] = {
        {0.5f, 1.5f, double(float(1.0 - std::exp(-5.0)))},
        {0.0f, 1.5f, 0.0},
        {0.5f, 1.0f, 0.0},
        {0.5f, 0.8f, 0.0},
    };
    for (const auto& c : cases) {
        MaterialPtr m = NewMaterial();
        m->ValueChannel(kMatTrans).constantA = c.trans;
        m->refract = c.refract;
        m->PrepareFresnelTerms();
        EXPECT_EQ(m->fresnel[0], 0.8);
        EXPECT_DOUBLE_EQ(m->fresnel[1], c.strength);
        EXPECT_DOUBLE_EQ(m->fresnel[3], c.strength);
        // This is 0.8 stored as a float and widened to double, unlike the exact double 0.8 in the
        // first term.
        EXPECT_EQ(m->fresnel[2], c.strength ? 0.800000011920929 : 0.0);
        EXPECT_EQ(m->fresnel[4], c.strength ? 4.0 : 0.0);
    }
}

namespace {

// A material whose DiffuseC channel is keyed at 0 s and 4 s with the given textures in A.
struct KeyedMaterial {
    CTinyTextureOps ops;
    MaterialPtr m = NewMaterial();
    CTinyTexture* first;
    CTinyTexture* second;

    // The host lives only inside the constructor, so a test needs its own to evaluate. Afterwards
    // the live channel still holds the second texture with a constant of 1.
    KeyedMaterial(int firstId, int secondId, int32_t secondMode = 0x10000000)
        : first(HeldTexture(firstId)), second(HeldTexture(secondId))
    {
        CTestCompanionHost host(true);
        uint8_t changed = 0;
        Key(0.0, first, 0x10000000, &changed);
        Key(4.0, second, secondMode, &changed);
    }
    // The material goes first, because its keys and its live channel still hold references to both
    // textures.
    ~KeyedMaterial()
    {
        m.reset();
        Drop(first);
        Drop(second);
    }
    // A key records the live channel, so texture, mode and constant are set before it. The
    // constant is t / 4, 0 for the first key and 1 for the second, which lets a test tell which
    // key is live.
    void Key(double t, CTinyTexture* texture, int32_t mode, uint8_t* changed)
    {
        m->SetChannelTexture(kMatDiffuseC, 0, texture->Handle());
        m->SetChannelMode(kMatDiffuseC, mode);
        m->ColorChannel(kMatDiffuseC).constantA.SetAll(float(t) / 4.0f);
        EXPECT_EQ(m->SetKeyAtTime(&t, changed, kMatDiffuseC), 0);
    }
};

}  // namespace

// Between keys the live channel is not interpolated. It keeps the earlier key's texture and
// constant 0, and the record carries the next key with the fraction 1 / 4 for blending at the hit.
TEST_F(MaterialModel, KeyBlendRecordBetweenKeysWithDifferentTextures)
{
    KeyedMaterial k(1, 2);
    CTestCompanionHost host(true);
    double t = 1.0;
    uint8_t changed = 0;
    ASSERT_EQ(k.m->EvaluateAtTime(&t, &changed, -1), 0);
    const SKeyBlendRecord* blend = k.m->KeyBlendRecord();
    ASSERT_NE(blend, nullptr);
    EXPECT_DOUBLE_EQ(blend->fraction[kMatDiffuseC], 0.25);
    EXPECT_EQ(blend->fraction[kMatAmbientC], 0.0);
    EXPECT_EQ(blend->colors[kMatDiffuseC].components[0], k.second->Handle());
    EXPECT_EQ(k.m->ChannelTextures(kMatDiffuseC)[0], k.first->Handle());  // the live channel holds the key before
    EXPECT_FLOAT_EQ(k.m->ColorChannel(kMatDiffuseC).constantA.r, 0.0f);
    EXPECT_TRUE(k.m->IsTextured());
    const CTextureCache* cache = k.m->TextureCache();
    ASSERT_NE(cache, nullptr);
    // The next key's texture gets its own cache slot, offset by kBlendSlotBase, so both textures
    // can be mapped for one hit.
    EXPECT_EQ(cache->Entry(cache->EntryIndex(CTextureCache::kBlendSlotBase + kMatDiffuseC, 0)).texture,
              k.second->Handle());

    // On a key, and past the last, nothing is blended.
    for (double at : {0.0, 4.0, 9.0}) {
        // The record must go away again after an evaluation that needed it, otherwise a hit would
        // blend with an outdated key.
        ASSERT_EQ(k.m->EvaluateAtTime(&at, &changed, -1), 0);
        EXPECT_EQ(k.m->KeyBlendRecord(), nullptr) << at;
    }
    // Past the last key, at 9 s, that key stays in force.
    EXPECT_EQ(k.m->ChannelTextures(kMatDiffuseC)[0], k.second->Handle());
}

// A blend costs a second evaluation of the channel, so equal keys must not cause one. The two
// textures are separate objects with the same id and count as equal.
TEST_F(MaterialModel, NoKeyBlendRecordForEqualTexturesAndModes)
{
    KeyedMaterial k(1, 1);
    CTestCompanionHost host(true);
    double t = 1.0;
    uint8_t changed = 0;
    ASSERT_EQ(k.m->EvaluateAtTime(&t, &changed, -1), 0);
    EXPECT_EQ(k.m->KeyBlendRecord(), nullptr);

    // The mode of the second key differs, 0x4 against 0x10000000, and that alone calls for a
    // record.
    KeyedMaterial modes(1, 1, 0x4);  // equal textures, different modes
    ASSERT_EQ(modes.m->EvaluateAtTime(&t, &changed, -1), 0);
    EXPECT_NE(modes.m->KeyBlendRecord(), nullptr);
}

TEST_F(MaterialModel, EvaluationOutsideAnimationModeChangesNothing)
{
    KeyedMaterial k(1, 2);
    // Outside animation mode the call succeeds but does nothing. In animation mode, time 0 would
    // have brought back the first texture and a constant of 0.
    CTestCompanionHost host(false);
    double t = 0.0;
    uint8_t changed = 0;
    ASSERT_EQ(k.m->EvaluateAtTime(&t, &changed, -1), 0);
    EXPECT_EQ(k.m->ChannelTextures(kMatDiffuseC)[0], k.second->Handle());
    EXPECT_FLOAT_EQ(k.m->ColorChannel(kMatDiffuseC).constantA.r, 1.0f);
    EXPECT_EQ(changed, 0);
}

TEST_F(MaterialModel, KeysHoldTheirTexturesUntilRemoved)
{
    KeyedMaterial k(1, 2);
    // Each key holds a reference, and the live channel one.
    EXPECT_EQ(k.first->ReferenceCount(), 2);
    EXPECT_EQ(k.second->ReferenceCount(), 3);

    // A copy of the timeline counts its keys' textures too.
    w3dCTimelineBase* copy = nullptr;
    // The copy belongs to the caller. Its keys take references of their own, from 2 to 3 here, and
    // deleting it gives them back.
    ASSERT_EQ(k.m->Timelines().Timeline(kMatDiffuseC)->CopyTo(&copy), 0);
    EXPECT_EQ(k.first->ReferenceCount(), 3);
    delete copy;
    EXPECT_EQ(k.first->ReferenceCount(), 2);

    // No key lies at 2 s. That is not an error, and both keys stay.
    double none = 2.0;
    EXPECT_EQ(k.m->RemoveKeysAt(&none), 0);
    EXPECT_EQ(k.m->Timelines().Timeline(kMatDiffuseC)->KeyCount(), 2u);
    double first = 0.0;
    EXPECT_EQ(k.m->RemoveKeysAt(&first), 0);
    EXPECT_EQ(k.first->ReferenceCount(), 1);
    // Deleting the timelines releases the key's reference, from 3 to 2, but leaves the live
    // channel's texture alone.
    EXPECT_EQ(k.m->DeleteAllTimelines(false), 0);
    EXPECT_EQ(k.second->ReferenceCount(), 2);  // the test's and the live channel's
}

// The material owns both objects: it deletes them when they are replaced, dropped or still present
// at its own destruction. They must be allocated with new and not deleted by the caller.
TEST_F(MaterialModel, OwnsItsPreviewMaterialAndLoadLink)
{
    // Counts destructions through a pointer to a variable of the test, which is still there after
    // the material is gone.
    struct CCountedPreview : CGarnetMaterial {
        int* gone;
        explicit CCountedPreview(int* g) : gone(g) {}
        ~CCountedPreview() override { ++*gone; }
    };
    struct CCountedLink : C3dBase::CLink {
        int* gone;
        explicit CCountedLink(int* g) : gone(g) {}
        ~CCountedLink() override { ++*gone; }
    };
    int previews = 0, links = 0;
    {
        MaterialPtr m = NewMaterial();
        m->SetPreviewMaterial(new CCountedPreview(&previews));
        m->SetPreviewMaterial(new CCountedPreview(&previews));  // the first is replaced
        EXPECT_EQ(previews, 1);
        m->SetLoadLink(new CCountedLink(&links));
        // Dropping deletes the link and clears the pointer, so the material's destructor does not
        // delete it a second time.
        m->DropLoadLink();
        EXPECT_EQ(links, 1);
        EXPECT_EQ(m->LoadLink(), nullptr);
        m->SetLoadLink(new CCountedLink(&links));
    }
    // One preview went when it was replaced and one with the material. Likewise one link was
    // dropped and the other went at the end.
    EXPECT_EQ(previews, 2);
    EXPECT_EQ(links, 2);
}
