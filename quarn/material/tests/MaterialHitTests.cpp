/*
 * Evaluates ray hits on a material and checks the surface sample that comes out. A sample starts
 * from the material's constants; the material maps its textures into the texture cache, then
 * combines the cached results with the constants into the sample. Here the mapping step is
 * replaced by fixed answers for each texture id, so expected values can be worked out by hand. The
 * single-thread and the thread-indexed forms write to separate results and altitudes, and a
 * texture must be bound and the textured flag updated before evaluating.
 */
#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/material/tests/MaterialTestTextures.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/tests/CompanionHostFixture.h"

namespace {

// A material whose texture mapping answers, for each texture id, a fixed colour and value.
class CMappedMaterial : public C3dMaterial {
public:
    struct SAnswer {
        C3dColor color;
        double value = 0.0;
    };
    // Keyed by the id of the test texture. An id that is missing here stands for a texture without
    // a valid result.
    std::map<int, SAnswer> answers;
    int mapCalls = 0;
    // A copy of the hit as the mapping received it, so a test can look at what the ray code passed
    // on.
    SHitPoint lastHit;

    void MapTexturesST(SHitPoint& hit) override { Map(hit, -1); }
    void MapTexturesMT(SHitPoint& hit) override { Map(hit, hit.threadIndex); }

private:
    // Walks the cache entries and not the channels, so a texture shared by several channels is
    // answered once. A negative thread selects the single result, otherwise the thread's own. The
    // cache is used without a null check, so the evaluation must not call the mapping when there
    // is none.
    void Map(const SHitPoint& hit, int32_t thread)
    {
        ++mapCalls;
        lastHit = hit;
        CTextureCache* cache = TextureCache();
        for (int32_t i = 0; i < cache->EntryCount(); ++i) {
            CTextureCache::SEntry& e = cache->Entry(i);
            CTextureCache::SResult& r = thread < 0 ? e.single : e.perThread[thread];
            const auto it = answers.find(CTinyTexture::Of(e.texture)->id);
            // For an unknown id only this flag is cleared. Colour and value keep what an earlier
            // call wrote, so readers must test the flag first.
            r.valid = it != answers.end();
            if (r.valid) {
                r.color = it->second.color;
                r.value = it->second.value;
            }
        }
    }
};

class MaterialHit : public PooledTest {
protected:
    MaterialHit()
    {
        m.SetDefaults();
        // With a top of 10, a hit at y = 5 has a relative altitude of 5 / 10 = 0.5, the number
        // several tests below rely on.
        bounds.max = C3dVector(10, 10, 10);
        bounds.min = C3dVector(-10, -10, -10);
    }
    ~MaterialHit() override
    {
        m.SetDefaults();  // gives the textures back before the test's references go
        for (CTinyTexture* t : held)
            Drop(t);
    }

    // Puts texture id into component k of channel c with the mode.
    void Texture(int32_t c, int id, int32_t mode, int32_t k = 0)
    {
        // The test's own reference keeps the texture alive while channels and keys change. The
        // fixture's destructor gives it back.
        held.push_back(HeldTexture(id));
        m.SetChannelTexture(c, k, held.back()->Handle());
        // The order matters: a mode set on a channel without a texture falls back to 0 in the flag
        // pass, and setting the mode alone does not refresh the flag.
        m.SetChannelMode(c, mode);
        m.UpdateTexturedFlag();
    }
    // Built anew for each evaluation, so constants changed in the meantime are picked up.
    SSurfaceSample Sample() const
    {
        SSurfaceSample s;
        s.InitFromMaterial(m);
        return s;
    }
    SSurfaceSample EvaluateST(const SSurfaceSample& start)
    {
        SSurfaceSample s = start;
        m.EvaluateHitST(hit, s, bounds);
        return s;
    }

    // Declared ahead of the material, so it is destroyed after it.
    CTinyTextureOps ops;
    CMappedMaterial m;
    std::vector<CTinyTexture*> held;
    SHitPoint hit;
    SBoundingBox bounds;
};

}  // namespace

TEST_F(MaterialHit, WithoutACacheTheSampleKeepsTheConstants)
{
    // A textured mode without a texture leaves the material with no cache, and the evaluation must
    // return before any mapping.
    m.SetChannelMode(kMatDiffuseC, 0x10000000);
    m.ValueChannel(kMatTrans).constantA = 0.3f;
    const SSurfaceSample before = Sample();
    const SSurfaceSample after = EvaluateST(before);
    EXPECT_EQ(m.mapCalls, 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// The channel becomes 1 - texture + constant, capped at 1. A texture value of 0.5 with a constant
// of 0.25 gives 1 - 0.5 + 0.25 = 0.75.
TEST_F(MaterialHit, TransparencyAndDensityAreEvaluatedAsTheirComplement)
{
    const struct {
        double texture, constant, expected;
    } cases[] = {
        {1.0, 0.6, 0.6},   // the texture's full value gives the channel's constant
        {0.0, 0.6, 1.0},   // 1 - 0 + 0.6 capped
        {0.5, 0.25, 0.75},
    };
    for (int32_t channel : {kMatTrans, kMatHTDensity}) {
        Texture(channel, 1, 0x10000000);
        for (const auto& c : cases) {
            m.answers[1].value = c.texture;
            m.ValueChannel(channel).constantA = float(c.constant);
            const SSurfaceSample s = EvaluateST(Sample());
            EXPECT_NEAR(channel == kMatTrans ? s.transparency : s.density, c.expected, 1e-6)
                << channel << " " << c.texture;
        }
        // Unbinds the channel, so the second round evaluates density without a textured Trans
        // beside it.
        m.SetChannelTexture(channel, 0, nullptr);
    }
}

// Reflection is texture times constant, not below 0: 0.4 x 0.5 = 0.2, while a constant of -1 gives
// 0. Diffuse and specular shift by the raw 0.4 in all three cases, even when the reflection itself
// ends at 0.
TEST_F(MaterialHit, ReflectionMovesDiffuseIntoSpecular)
{
    Texture(kMatReflect, 1, 0x10000000);
    m.answers[1].value = 0.4;
    m.ValueChannel(kMatDiffuse).constantA = 1.0f;
    m.ValueChannel(kMatSpecular).constantA = 0.8f;
    const struct {
        float constant;
        double reflection;
    } cases[] = {{0.5f, 0.2}, {0.0f, 0.0}, {-1.0f, 0.0}};
    for (const auto& c : cases) {
        m.ValueChannel(kMatReflect).constantA = c.constant;
        const SSurfaceSample s = EvaluateST(Sample());
        EXPECT_DOUBLE_EQ(s.reflection, c.reflection) << c.constant;
        EXPECT_DOUBLE_EQ(s.specular, 1.0);                // min(1, 0.8 + 0.4)
        EXPECT_NEAR(s.diffuse, 0.6, 1e-7);                // the unscaled texture value
    }
}

TEST_F(MaterialHit, TexturedChannelsFillTheirFieldsAndTheOthersKeepTheirs)
{
    Texture(kMatDiffuseC, 1, 0x10000000);
    Texture(kMatSpecExp, 2, 0x10000000);
    Texture(kMatMetallic, 3, 0x10000000);
    Texture(kMatAmbientC, 4, 0);  // constant channel: its texture is not used
    m.answers[1].color = C3dColor(0.1f, 0.2f, 0.3f);
    m.answers[2].color = C3dColor(0.7f, 0.7f, 0.7f);
    m.answers[3].value = 0.9;
    m.answers[4].color = C3dColor(0.5f, 0.5f, 0.5f);
    // A plain field with no texture involved; it reaches the sample through its constant.
    m.anisotropic = 0.4f;
    const SSurfaceSample s = EvaluateST(Sample());
    EXPECT_FLOAT_EQ(s.diffuseColor.g, 0.2f);
    EXPECT_FLOAT_EQ(s.specularExponentColor.r, 0.7f);
    EXPECT_DOUBLE_EQ(s.metallic, 0.9);
    EXPECT_FLOAT_EQ(s.ambientColor.r, 1.0f);
    EXPECT_FLOAT_EQ(float(s.anisotropy), 0.4f);

    // A texture without a result leaves the constant.
    m.answers.erase(1);
    // Without an answer the result is marked invalid and the default constant 0.499 stays.
    EXPECT_FLOAT_EQ(EvaluateST(Sample()).diffuseColor.g, 0.499f);
}

TEST_F(MaterialHit, AltitudeBlendUsesTheSquareAndSurvivesAFlatScene)
{
    // Constant A black blended towards constant B white by the squared altitude.
    Texture(kMatDiffuseC, 1, 2, 2);  // a texture in C keeps the mode; the altitude wins
    m.ColorChannel(kMatDiffuseC).constantA.SetAll(0.0f);
    m.ColorChannel(kMatDiffuseC).constantB.SetAll(1.0f);
    // Were this texture in C used as the blend factor, the colour would be 1.0. The 0.25 below
    // therefore shows that the altitude decided.
    m.answers[1].value = 1.0;
    for (double y : {5.0, -5.0}) {
        // The altitude is 0.5 or -0.5, and its square is 0.25 either way.
        hit.worldPoint = C3dVector(0, y, 0);
        EXPECT_FLOAT_EQ(EvaluateST(Sample()).diffuseColor.r, 0.25f) << y;
    }
    // With no height to divide by, the altitude counts as 0 and the colour stays at constant A.
    bounds.max.y = 0.0;
    const SSurfaceSample s = EvaluateST(Sample());
    EXPECT_FLOAT_EQ(s.diffuseColor.r, 0.0f);
    EXPECT_DOUBLE_EQ(m.Altitude(), 0.0);
}

// The thread-indexed form must leave the shared altitude and the single result untouched, because
// several threads may evaluate one material at once.
TEST_F(MaterialHit, ThreadIndexedFormUsesItsOwnSlots)
{
    Texture(kMatDiffuse, 1, 0x10000000);
    m.answers[1].value = 0.3;
    hit.threadIndex = 3;
    hit.worldPoint = C3dVector(0, 5, 0);
    SSurfaceSample s = Sample();
    m.EvaluateHitMT(hit, s, bounds);
    EXPECT_DOUBLE_EQ(s.diffuse, 0.3);
    EXPECT_DOUBLE_EQ(m.AltitudeMT(3), 0.5);
    EXPECT_DOUBLE_EQ(m.Altitude(), 0.0);
    EXPECT_EQ(m.TextureCache()->Entry(0).single.valid, 0);

    // A thread index without slots evaluates nothing.
    hit.threadIndex = 8;
    // The index has to be refused before the mapping, which would otherwise write past the results
    // kept for threads. Diffuse stays at its default of 1.
    s = Sample();
    m.EvaluateHitMT(hit, s, bounds);
    EXPECT_DOUBLE_EQ(s.diffuse, 1.0);
}

TEST_F(MaterialHit, KeyBlendBlendsTowardsTheNextKey)
{
    // Diffuse keyed at 0 s with texture 1 and at 4 s with texture 2; Trans textured, not keyed.
    CTestCompanionHost host(true);
    uint8_t changed = 0;
    for (const auto& [t, id] : {std::pair{0.0, 1}, std::pair{4.0, 2}}) {
        // The second pass replaces the live texture; the key just set still holds the first one.
        Texture(kMatDiffuse, id, 0x10000000);
        ASSERT_EQ(m.SetKeyAtTime(&t, &changed, kMatDiffuse), 0);
    }
    Texture(kMatTrans, 5, 0x10000000);
    m.answers[1].value = 0.2;
    m.answers[2].value = 0.8;
    m.answers[5].value = 1.0;
    m.ValueChannel(kMatTrans).constantA = 0.5f;

    // At 1 s the fraction is 1 / 4, so 0.2 + 0.25 x (0.8 - 0.2) = 0.35. At 3.9996 s it is 0.9999,
    // which is 0.8 within the tolerance.
    const struct {
        double time, diffuse;
    } cases[] = {{1.0, 0.35}, {3.9996, 0.8}, {2.0, 0.5}};
    for (const auto& c : cases) {
        ASSERT_EQ(m.EvaluateAtTime(&c.time, &changed, -1), 0);
        ASSERT_NE(m.KeyBlendRecord(), nullptr);
        EXPECT_EQ(m.KeyBlendRecord()->fraction[kMatTrans], 0.0);
        const SSurfaceSample s = EvaluateST(Sample());
        EXPECT_NEAR(s.diffuse, c.diffuse, 1e-4) << c.time;
        EXPECT_DOUBLE_EQ(s.transparency, 0.5);  // fraction 0: the own textured channel alone
    }

    // A fraction-0 channel that is not textured keeps its constant.
    m.answers[5].value = 0.0;
    m.SetChannelTexture(kMatTrans, 0, nullptr);
    double t = 1.0;
    ASSERT_EQ(m.EvaluateAtTime(&t, &changed, -1), 0);
    EXPECT_DOUBLE_EQ(EvaluateST(Sample()).transparency, 0.5);
}

// Between two keys with different textures every colour channel blends each of red, green and
// blue towards the next key's texture.
TEST_F(MaterialHit, KeyBlendBlendsEveryColourChannelInEveryComponent)
{
    CTestCompanionHost host(true);
    // Pairs each colour channel with the sample field it fills, so one loop can check them all.
    const std::pair<int32_t, C3dColor SSurfaceSample::*> channels[] = {
        {kMatDiffuseC, &SSurfaceSample::diffuseColor},   {kMatAmbientC, &SSurfaceSample::ambientColor},
        {kMatSpecularC, &SSurfaceSample::specularColor}, {kMatSpecExp, &SSurfaceSample::specularExponentColor},
        {kMatTransC, &SSurfaceSample::transmissionColor}, {kMatAnisotropicC, &SSurfaceSample::anisotropyColor},
    };
    uint8_t changed = 0;
    for (const auto& [c, field] : channels) {
        // Ids 10 + 2c and 11 + 2c differ between channels, so no two of them share a cache entry
        // and a mix-up would show.
        const int first = 10 + 2 * c, second = first + 1;
        for (const auto& [t, id] : {std::pair{0.0, first}, std::pair{4.0, second}}) {
            Texture(c, id, 0x10000000);
            ASSERT_EQ(m.SetKeyAtTime(&t, &changed, c), 0) << c;
        }
        // Each channel and component moves by its own amount.
        const float k = 0.05f * float(c);
        m.answers[first].color = C3dColor(0.2f + k, 0.4f, 0.6f - k);
        m.answers[second].color = C3dColor(0.6f + k, 0.0f, 1.0f - k);
    }
    const double t = 1.0;  // a quarter of the way
    ASSERT_EQ(m.EvaluateAtTime(&t, &changed, -1), 0);
    ASSERT_NE(m.KeyBlendRecord(), nullptr);
    const SSurfaceSample s = EvaluateST(Sample());
    for (const auto& [c, field] : channels) {
        const float k = 0.05f * float(c);
        const C3dColor& got = s.*field;
        // A quarter of the way red goes 0.2 + 0.25 x 0.4 = 0.3, green 0.4 - 0.25 x 0.4 = 0.3 and
        // blue 0.6 + 0.25 x 0.4 = 0.7, before the channel's offset k.
        EXPECT_NEAR(got.r, 0.3f + k, 1e-4) << "channel " << c;
        EXPECT_NEAR(got.g, 0.3f, 1e-4) << "channel " << c;
        EXPECT_NEAR(got.b, 0.7f - k, 1e-4) << "channel " << c;
    }
}

// The ray's fields arrive under other names: the shading normal as normal, the offset vector as
// objectNormal and the extra input as curvature.
TEST_F(MaterialHit, RayHitIsHandedToTheMaterial)
{
    Texture(kMatDiffuse, 1, 0x10000000);
    C3dRaytraceParm parameters;
    parameters.worldBounds = bounds;
    SRay ray;
    ray.parameters = &parameters;
    ray.hit.worldPoint = C3dVector(1, 5, 2);
    ray.hit.objectPoint = C3dVector(3, 4, 5);
    ray.hit.shadingNormal = C3dVector(0, 1, 0);
    ray.hit.u = 0.25;
    ray.hitDistance = 7.0;
    ray.offsetVector = C3dVector(0, 0, 1);
    ray.side = -1;
    ray.extraInput = 0.5f;
    ray.threadIndex = 2;

    const struct {
        uint32_t flags;
        bool threaded;
        double offsetZ;
    } cases[] = {{0, false, 1.0}, {C3dMaterial::kMappingVariant, false, -1.0}, {C3dMaterial::kMappingVariant, true, -1.0}};
    // With the ray's side at -1, the mapping variant flag turns the offset's z from 1 to -1;
    // without the flag it is passed on unchanged.
    for (const auto& c : cases) {
        m.SetFlags(C3dMaterial::kTextured | c.flags);
        SSurfaceSample s = Sample();
        const C3dVector bent = c.threaded ? EvaluateMaterialAtHitMT(ray, m, s) : EvaluateMaterialAtHitST(ray, m, s);
        EXPECT_EQ(bent.y, 1.0);
        const SHitPoint& h = m.lastHit;
        EXPECT_EQ(h.worldPoint.y, 5.0);
        EXPECT_EQ(h.objectPoint.z, 5.0);
        EXPECT_EQ(h.normal.y, 1.0);
        EXPECT_EQ(h.u, 0.25);
        EXPECT_EQ(h.distance, 7.0);
        EXPECT_EQ(h.objectNormal.z, c.offsetZ);
        EXPECT_EQ(h.curvature, 0.5f);
        // The single-thread form hands on index 0 although the ray carries 2.
        EXPECT_EQ(h.threadIndex, c.threaded ? 2 : 0);
        EXPECT_DOUBLE_EQ(c.threaded ? m.AltitudeMT(2) : m.Altitude(), 0.5);
    }
}
