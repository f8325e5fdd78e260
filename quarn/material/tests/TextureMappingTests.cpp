/*
 * Checks the way from a surface hit to texture coordinates and tangents, and from there through
 * the material's texture cache to a bumped shading normal. The first tests call the mapping
 * functions directly with a probe texture and compare coordinates worked out by hand. The later
 * ones give a material real procedural textures, let it fill its cache or write cache entries
 * themselves, and then look at the normal that ApplyBump or BlendBump leaves in the hit. The cache
 * has to exist before an entry is touched, which the tests bring about with UpdateTexturedFlag or
 * by evaluating keys.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fulcrum/core/FcTypes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/TextureMapping.h"
#include "quarn/material/TextureOps.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/tests/CompanionHostFixture.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

// A texture of any type code whose answer is not asked here.
class CMapProbeTexture : public CBaseTexture {
public:
    // The array reference accepts exactly four characters plus the terminator, so a type code of
    // the wrong length does not compile.
    explicit CMapProbeTexture(const char (&type)[5] = "vltx") : type_(FourCC(type)) { SetDefaults(); }
    uint32_t TypeCode() const override { return type_; }
    const char* ResourceTypeName() const override { return "CMapProbeTexture"; }
    void SampleST(STextureSample&, const C3dVector&) override {}
    void SampleMT(STextureSample&, const C3dVector&, int32_t) override {}
    CBaseTexture* Clone() const override { return nullptr; }

private:
    uint32_t type_;
};

// An object with a fixed local box (-1, -1, -1)-(1, 1, 1) at the world origin.
class CBoxObject : public C3dObject {
public:
    explicit CBoxObject(const char (&type)[5]) : type_(FourCC(type)) {}
    uint32_t TypeCode() const override { return type_; }
    const char* ResourceTypeName() const override { return "CBoxObject"; }
    const SBoundingBox& LocalBounds() override { return box_; }

private:
    uint32_t type_;
    SBoundingBox box_{C3dVector(-1, -1, -1), C3dVector(1, 1, 1)};
};

STextureSample MapSample(CBaseTexture& texture, const SHitPoint& hit, bool variantClear = true)
{
    STextureSample s;
    // Tangents are wanted as well as coordinates, so the tests can check both from one call.
    s.wantGradient = 1;
    ComputeTextureMapping(s, hit, texture, variantClear);
    return s;
}

// With scale 1 the box maps to 0..1 and the offset is added: x = 0.5 gives 0.75 + 0.5 = 1.25,
// clamped to 1, and z = 0.5 gives 0.75 + 0.1 = 0.85. A skipped point gets the x and y offsets as
// its coordinates and zero tangents.
TEST(TextureMapping, ProjectionsStayInsideAndSkipPointsBehindTheBox)
{
    CMapProbeTexture t;
    t.mapping.mode = 9;
    t.mapping.flags = CBaseTexture::kTile;
    t.scale.Set(1, 1, 1);
    t.offset.Set(0.5, 0.25, 0.1);
    struct {
        const char* type;
        C3dVector point;
        double u, v;
        bool tangents;
    } const cases[] = {
        {"cube", C3dVector(0.5, -2.0, 0.5), 0.5, 0.25, false},  // below the box: the offset
        {"cube", C3dVector(0.5, 0.0, 0.5), 1.0, 0.85, true},    // clamped, never tiled
        {"cube", C3dVector(-1.0, -0.5, -1.0), 0.5, 0.1, true},
        {"sphr", C3dVector(0.5, -0.5, 0.5), 0.5, 0.25, false},  // a sphere: below its centre
    };
    for (const auto& c : cases) {
        // The table holds plain pointers, so the array type the constructor wants is restored by
        // the cast. That holds for these literals because each has four characters and a
        // terminator.
        CBoxObject object(reinterpret_cast<const char(&)[5]>(*c.type));
        SHitPoint hit;
        hit.object = &object;
        hit.objectPoint = c.point;
        const STextureSample s = MapSample(t, hit);
        EXPECT_NEAR(s.coordinates[0], c.u, 1e-12) << c.type << c.point.y;
        EXPECT_NEAR(s.coordinates[1], c.v, 1e-12) << c.type << c.point.y;
        // In this projection U runs along x and V along z, which is why index 0 and index 2 are
        // looked at.
        EXPECT_EQ(s.tangentU[0], c.tangents ? 1.0 : 0.0);
        EXPECT_EQ(s.tangentV[2], c.tangents ? 1.0 : 0.0);
    }
}

TEST(TextureMapping, SphericalAndCubeModes)
{
    CMapProbeTexture t;
    t.scale.Set(1, 1, 1);
    SHitPoint hit;
    // Spherical: z exactly 0 with x negative gives u = 0; y exactly 0 gives polar 0, so v = 1.
    t.mapping.mode = 5;
    hit.objectPoint = C3dVector(-2, 0, 0);
    STextureSample s = MapSample(t, hit);
    EXPECT_NEAR(s.coordinates[0], 0.0, 1e-12);
    EXPECT_NEAR(s.coordinates[1], 1.0, 1e-12);
    EXPECT_EQ(s.tangentV[0], 2.0 / 2.0) << "variant clear: V = (-d.x, 0, -d.z)";
    hit.objectNormal = C3dVector(1, 0, 0);
    // The object normal (1, 0, 0) set above is needed for this branch; it later stays unchanged
    // through the cube cases.
    s = MapSample(t, hit, false);
    EXPECT_EQ(s.tangentV[1], 1.0) << "variant set and a normal other than +y: V = (0, 1, 0)";

    // Cube: ties go to x over y and y over z.
    CBoxObject object("cube");
    hit.object = &object;
    t.mapping.mode = 12;
    // In the box from -1 to 1 this point lies at (0.6, 0.7, 0.8). The face with the largest
    // absolute normal component is chosen and the other two coordinates become u and v: for an x
    // face u is z = 0.8 and v is y = 0.7.
    hit.objectPoint = C3dVector(0.2, 0.4, 0.6);
    struct {
        C3dVector normal;
        double u, v;
        int uAxis, vAxis;
    } const cases[] = {
        {C3dVector(1, 1, 0), 0.8, 0.7, 2, 1},
        {C3dVector(0, -1, 1), 0.6, 0.8, 0, 2},
        {C3dVector(0.1, 0.2, -0.9), 0.6, 0.7, 0, 1},
    };
    for (const auto& c : cases) {
        // The face follows this normal. The object normal still points along x, and using it would
        // give the x face in all three cases.
        hit.normal = c.normal;
        s = MapSample(t, hit);
        EXPECT_NEAR(s.coordinates[0], c.u, 1e-12);
        EXPECT_NEAR(s.coordinates[1], c.v, 1e-12);
        EXPECT_EQ(s.tangentU[c.uAxis], 1.0);
        EXPECT_EQ(s.tangentV[c.vAxis], 1.0);
    }
}

TEST(TextureMapping, RotationAndPictureScale)
{
    SHitPoint hit;
    hit.worldPoint = C3dVector(0.5, 0.25, 0.75);
    CMapProbeTexture t;
    t.mapping.mode = 1;
    // World mapping multiplies by half the scale, so a scale of 2 leaves the point as it is and
    // the coordinates can be compared directly.
    t.scale.Set(2, 2, 2);
    for (const double w : {0.0, 1.0}) {
        t.rotation = w3dCQuatL();
        t.rotation.z = 1.0;
        // A z part of 1 is present in both passes, so it is w alone that switches the rotation
        // off.
        t.rotation.w = w;
        const STextureSample s = MapSample(t, hit);
        EXPECT_EQ(s.coordinates[0], 0.5) << "w exactly " << w << ": no rotation";
        EXPECT_EQ(s.coordinates[1], 0.25);
    }
    // Equal z and w parts of sqrt(0.5) are a quarter turn about z. The x coordinate becomes 0.25
    // in size, so it differs from 0.5 by at least 0.25 whichever way the turn goes.
    t.rotation.z = t.rotation.w = std::sqrt(0.5);
    EXPECT_GT(std::fabs(MapSample(t, hit).coordinates[0] - 0.5), 0.1) << "a real rotation turns the point";

    // Picture textures: 17 s + 1, or 1/s with the absolute flag (1 for s near 0).
    CMapProbeTexture p("pctx");
    p.mapping.mode = 2;
    // A scale of 0 gives the factor 17 * 0 + 1 = 1, so u and v come through unchanged.
    p.scale.Set(0, 0, 0);
    hit.u = 0.3;
    hit.v = 0.6;
    hit.tangentU = C3dVector(1, 0, 0);
    STextureSample s = MapSample(p, hit);
    EXPECT_NEAR(s.coordinates[0], 0.3, 1e-12);
    EXPECT_NEAR(s.coordinates[1], 0.6, 1e-12);
    EXPECT_EQ(s.repeat, 1);
    EXPECT_EQ(s.tangentU[0], 1.0);
    // The assignment replaces the default flags instead of adding to them, and with that repeat
    // goes from 1 to 0 below.
    p.mapping.flags = CBaseTexture::kInvertScale;
    // Only v has a usable reciprocal: 0.6 / 4 = 0.15. The zero scale for u counts as a factor of 1
    // instead of a division by zero.
    p.scale.Set(0, 4, 0);
    s = MapSample(p, hit);
    EXPECT_NEAR(s.coordinates[0], 0.3, 1e-12);
    EXPECT_NEAR(s.coordinates[1], 0.15, 1e-12);
    EXPECT_EQ(s.repeat, 0);
    // Mirror tiling after the surface mode: 1.5 folds to 0.5 and turns tangent U.
    p.mapping.flags = CBaseTexture::kMirror;
    p.scale.Set(0, 0, 0);
    hit.u = 1.5;
    s = MapSample(p, hit);
    EXPECT_NEAR(s.coordinates[0], 0.5, 1e-12);
    // Folding reverses the direction in which u grows, so the tangent has to change sign with it
    // or a bump would lean the wrong way there.
    EXPECT_EQ(s.tangentU[0], -1.0);
}

TEST(TextureMapping, OlderMappingHasItsOwnTangents)
{
    CBoxObject object("cube");
    SHitPoint hit;
    hit.object = &object;
    hit.objectPoint = C3dVector(0.2, 0.4, 0.6);
    hit.worldPoint = C3dVector(3, 4, 5);
    hit.normal = C3dVector(1, 0, 0);
    // The lengths 2 and 3 are deliberately not 1, which lets the table tell a normalised tangent
    // from one copied out of the hit.
    hit.tangentU = C3dVector(0, 0, 2);
    hit.tangentV = C3dVector(0, 3, 0);
    struct {
        int32_t mode;
        uint8_t wanted;
        C3dVector u, v;
    } const cases[] = {
        {2, 1, C3dVector(0, 0, 1), C3dVector(0, 1, 0)},  // through the world matrix, normalised
        {2, 0, C3dVector(0, 0, 2), C3dVector(0, 3, 0)},  // the hit's own tangents
        {1, 1, C3dVector(), C3dVector()},                // world mapping of a procedural texture: none
        {9, 1, C3dVector(1, 0, 0), C3dVector(0, 0, 1)},
        {16, 1, C3dVector(0, 0, 1), C3dVector(0, 1, 0)},
    };
    const auto at = [](const C3dVector& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); };
    CMapProbeTexture t;
    t.scale.Set(1, 1, 1);
    for (const auto& c : cases) {
        t.mapping.mode = c.mode;
        STextureSample main, alt;
        main.wantGradient = alt.wantGradient = c.wanted;
        ComputeTextureMapping(main, hit, t, true);
        // The older function takes the hit first and the sample second, the reverse of the main
        // one, and has no variant argument.
        ComputeTextureMappingAlt(hit, alt, t);
        for (int k = 0; k < 3; ++k) {
            // Coordinates must agree exactly between the two mappings; the tangents are compared
            // with the table instead, since there the older one follows its own rules.
            EXPECT_EQ(alt.coordinates[k], main.coordinates[k]) << c.mode;
            EXPECT_NEAR(alt.tangentU[k], at(c.u, k), 1e-12) << c.mode << k;
            EXPECT_NEAR(alt.tangentV[k], at(c.v, k), 1e-12) << c.mode << k;
        }
    }
}

// A material whose texture mapping and bump are reached directly.
class CBumpedMaterial : public C3dMaterial {
public:
    using C3dMaterial::ApplyBump;
    using C3dMaterial::BlendBump;
};

// Installs the texture operations for its lifetime; declared before the material so that the
// material's last releases still reach the textures.
class CBaseOpsScope {
public:
    // The current operations are remembered in the initialiser, before the body replaces them; the
    // other way round the destructor would restore the wrong set.
    CBaseOpsScope() : saved_(&MaterialTextureOps()) { InstallBaseTextureOps(); }
    ~CBaseOpsScope() { SetMaterialTextureOps(saved_); }

private:
    // Not owned: the saved operations must still exist when the scope ends.
    const CMaterialTextureOps* saved_;
};

class TextureAtHit : public PooledTest {
protected:
    TextureAtHit()
    {
        // The noise state is shared by the whole program, so it is reset for each test to keep
        // results independent of the order of tests.
        ResetNoiseState();
        m.SetDefaults();
    }
    ~TextureAtHit() override
    {
        // The material is reset while the test still holds its own references, so the textures are
        // alive whatever the material does with them. This body runs before the members are
        // destroyed.
        m.SetDefaults();
        for (C3dTexture* t : held_)
            BaseTextureOps().Release(t);
    }
    // A procedural texture with one value-and-gradient component, held by the test.
    C3dTexture* Gradient(int32_t mode)
    {
        auto* t = new C3dTexture;
        // The test's own reference, matched by the release in the destructor. It keeps the pointer
        // usable even after the material has dropped the texture.
        t->Reference();
        held_.push_back(t);
        t->SetDefaults();
        t->mapping.mode = mode;
        t->scale.Set(1, 1, 1);
        STextureComponent& c = t->data.components[0];
        c.outputKinds = kTextureOutputValue | kTextureOutputGradient;
        // Shifts bind tighter than the bitwise or, so the code is 24 + 2 + 512 = 538.
        c.noise.code = 6 << 2 | 2 | 2 << 8;
        c.noise.frequency[0] = c.noise.frequency[1] = c.noise.frequency[2] = 1.0f;
        t->data.wantedOutputs = kTextureOutputValue | kTextureOutputGradient;
        // Called last, when the mapping, the component and the wanted outputs are all in place.
        t->PrepareEvaluation(true);
        return t;
    }
    // Returns a reference into the material's cache, so a test can read what the mapping wrote or
    // plant a gradient for the bump code to read. The cache must exist already. A negative thread
    // picks the result of the single-threaded form.
    CTextureCache::SResult& Result(int32_t slot, int32_t k = 0, int32_t thread = -1)
    {
        CTextureCache::SEntry& e = m.TextureCache()->Entry(m.TextureCache()->EntryIndex(slot, k));
        return thread < 0 ? e.single : e.perThread[thread];
    }
    SHitPoint Hit() const
    {
        SHitPoint hit;
        hit.worldPoint = C3dVector(0.7, 1.3, -2.1);
        hit.u = 0.3;
        hit.v = 0.8;
        hit.tangentU = C3dVector(0, 0, 1);
        hit.tangentV = C3dVector(0, 1, 0);
        // The shading normal points along y and the object normal along z. The two differ so that
        // a result shows which one the bump started from.
        hit.normal = hit.shadingNormal = C3dVector(0, 1, 0);
        hit.objectNormal = C3dVector(0, 0, 1);
        return hit;
    }

    // Members are destroyed in reverse order, so this scope has to stay above the material.
    CBaseOpsScope opsScope_;
    CBumpedMaterial m;
    std::vector<C3dTexture*> held_;
};

TEST_F(TextureAtHit, MappingFillsTheCacheOncePerTexture)
{
    C3dTexture* world = Gradient(1);
    C3dTexture* surface = Gradient(2);
    m.SetChannelTexture(kMatDiffuse, 0, world);
    m.SetChannelTexture(kMatAmbient, 0, surface);
    // Diffuse and specular share one texture, which is why three channels need just two cache
    // entries.
    m.SetChannelTexture(kMatSpecular, 0, world);
    m.SetChannelMode(kMatDiffuse, 1);
    m.SetChannelMode(kMatAmbient, 1);
    m.SetChannelMode(kMatSpecular, 1);
    m.UpdateTexturedFlag();
    ASSERT_NE(m.TextureCache(), nullptr);
    ASSERT_EQ(m.TextureCache()->EntryCount(), 2) << "a texture used twice is evaluated once";

    SHitPoint hit = Hit();
    m.MapTexturesST(hit);
    world->EvaluateST(0.35, 0.65, -1.05);  // the world point times half the scale
    // This points into the texture's live output, so it follows later evaluations. The second
    // mapping samples the same world point, (0.7, 1.3, -2.1) times 0.5, and leaves the same values
    // here.
    const double* g = world->data.output.gradient;
    const CTextureCache::SResult& w = Result(kMatDiffuse);
    EXPECT_EQ(w.gradient.x, g[0]) << "with the mapping variant flag the gradient is kept";
    m.SetFlags(m.Flags() & ~C3dMaterial::kMappingVariant);
    m.MapTexturesST(hit);
    EXPECT_EQ(w.valid, 1);
    EXPECT_EQ(w.value, world->data.output.value);
    EXPECT_NEAR(w.gradient.x, 16 * g[0], 1e-12) << "world mapping: 16 times the gradient";
    EXPECT_NEAR(w.gradient.z, 16 * g[2], 1e-12);
    // Guards the factor check above, which would hold for any factor if the gradient were 0.
    EXPECT_NE(g[0], 0.0);

    surface->EvaluateST(0.3, 0.8, 1.0);
    const double* h = surface->data.output.gradient;
    const CTextureCache::SResult& s = Result(kMatAmbient);
    EXPECT_NEAR(s.gradient.z, h[0], 1e-12) << "surface mapping: g.x along tangent U";
    EXPECT_NEAR(s.gradient.y, h[1], 1e-12) << "g.y along tangent V";
    // Neither tangent of the hit has an x part, so nothing can arrive there.
    EXPECT_EQ(s.gradient.x, 0.0);

    hit.threadIndex = 5;
    m.MapTexturesMT(hit);
    EXPECT_EQ(Result(kMatDiffuse, 0, 5).value, w.value);
    // The neighbouring thread's result must stay unfilled; writing it would let threads disturb
    // each other.
    EXPECT_EQ(Result(kMatDiffuse, 0, 4).valid, 0);
}

TEST_F(TextureAtHit, BumpPushesTheNormalLogarithmically)
{
    m.SetChannelTexture(kMatBump, 0, Gradient(2));
    m.SetChannelMode(kMatBump, 1);
    m.UpdateTexturedFlag();
    m.SetFlags(m.Flags() & ~C3dMaterial::kMappingVariant);
    CTextureCache::SResult& r = Result(kMatBump);
    SSurfaceSample sample;
    // Plants a gradient and height, applies the bump to a fresh hit and returns the normal. A
    // fresh hit is needed because ApplyBump overwrites the shading normal.
    const auto bumped = [&](float height, const C3dVector& g, uint8_t valid = 1) {
        m.ValueChannel(kMatBump).constantA = height;
        r.gradient = g;
        r.valid = valid;
        SHitPoint hit = Hit();
        m.ApplyBump(hit, sample, -1);
        return hit.shadingNormal;
    };
    // The strength is 20 times the height, here 1, so dividing a gradient by k sets the product k
    // g directly.
    const double k = 20 * 0.05;
    C3dVector n = bumped(0.05f, C3dVector(1 / k, 0, 0));
    EXPECT_NEAR(n.x / n.z, -std::log(2.0), 1e-6) << "k g = 1 moves the component by ln 2";
    n = bumped(0.05f, C3dVector(0, -10 / k, 0));
    EXPECT_NEAR(n.y / n.z, std::log(11.0), 1e-6) << "k g = 10 by ln 11";
    n = bumped(5e-7f, C3dVector(1, 1, 1));
    // The shading normal (0, 1, 0) comes back untouched, not the object normal from which a bump
    // would have started.
    EXPECT_EQ(n.y, 1.0) << "a height below 1e-6 does nothing";
    n = bumped(0.05f, C3dVector(1, 1, 1), 0);
    EXPECT_EQ(n.y, 1.0) << "an invalid entry does nothing";
    // The z part would become 1 - ln 11, about -1.4, and so point straight back. That is a turn of
    // pi, just beyond the limit of 3.14.
    n = bumped(0.05f, C3dVector(0, 0, 10 / k));
    EXPECT_NEAR(n.z, 1.0, 1e-12) << "a turn of more than 3.14 falls back to the unperturbed normal";

    // The older mapping: linear, from the shading normal, not brought into world space.
    m.SetFlags(m.Flags() | C3dMaterial::kOlderMapping);
    // Starting from (0, 1, 0) and subtracting k g = 1 along z gives (0, 1, -1), which is then
    // normalised.
    n = bumped(0.05f, C3dVector(0, 0, 1 / k));
    EXPECT_NEAR(n.y, 1 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(n.z, -1 / std::sqrt(2.0), 1e-6);
}

// Under an object scaled unevenly the bumped normal is brought into the world as a normal (by
// the inverse transpose of the object's matrix), so it stays perpendicular to the bumped
// surface's world tangents; a normal carried like a direction leans the wrong way.
TEST_F(TextureAtHit, BumpUnderAnUnevenlyScaledObjectStaysPerpendicularToTheSurface)
{
    m.SetChannelTexture(kMatBump, 0, Gradient(2));
    m.SetChannelMode(kMatBump, 1);
    m.UpdateTexturedFlag();
    m.SetFlags(m.Flags() & ~C3dMaterial::kMappingVariant);
    m.ValueChannel(kMatBump).constantA = 0.05f;
    CTextureCache::SResult& r = Result(kMatBump);
    r.valid = 1;
    CTestObject object;
    C34Matrix& o = object.GetTransform().originMatrix;
    o = C34Matrix();
    o.m[0][0] = 3.0;
    o.m[1][1] = 1.0;
    o.m[2][2] = 0.25;
    // The origin matrix was written directly, so the validity bits are cleared to have the world
    // matrix rebuilt from it.
    object.GetTransform().validBits = 0;
    const C34Matrix& world = object.GetWorldMatrix();
    SSurfaceSample sample;
    for (const C3dVector& g : {C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, -2, 0.5)}) {
        r.gradient = g;
        SHitPoint hit = Hit();
        // With no bump the normal (0.6, 0, 0.8) becomes (0.2, 0, 3.2) by the inverse transpose.
        // The tangent (-0.8, 0, 0.6) becomes (-2.4, 0, 0.15), and their dot product is -0.48 +
        // 0.48 = 0. Scaled like a direction, the normal would be (1.8, 0, 0.2) and the product
        // about -4.3.
        hit.objectNormal = C3dVector(0.6, 0.0, 0.8);
        hit.object = &object;
        // The object-space normal the bump gives, from the unbumped one in object space.
        SHitPoint plain = hit;
        // Without an object no world transform applies, so the result stays in object space.
        plain.object = nullptr;
        m.ApplyBump(plain, sample, -1);
        const C3dVector bumpedObject = plain.shadingNormal;
        m.ApplyBump(hit, sample, -1);
        const C3dVector n = hit.shadingNormal;
        EXPECT_NEAR(n.Length(), 1.0, 1e-9);
        // Two object-space tangents of the bumped surface, carried into the world.
        C3dVector t1, t2, w1, w2;
        // The result is the middle argument of Cross. The normal never lies along y in these
        // cases, so the first tangent is not zero, and the second is perpendicular to both.
        C3dVector::Cross(bumpedObject, t1, C3dVector(0, 1, 0));
        C3dVector::Cross(bumpedObject, t2, t1);
        world.TransformVector(t1, w1);
        world.TransformVector(t2, w2);
        w1.Normalize();
        w2.Normalize();
        EXPECT_NEAR(C3dVector::Dot(n, w1), 0.0, 1e-9) << g;
        EXPECT_NEAR(C3dVector::Dot(n, w2), 0.0, 1e-9) << g;
    }
}

TEST_F(TextureAtHit, DistanceFadeOnlyForAPositiveScale)
{
    C3dTexture* t = Gradient(2);
    m.SetChannelTexture(kMatBump, 0, t);
    m.SetChannelMode(kMatBump, 1);
    m.UpdateTexturedFlag();
    // The older mapping is linear, so with k g = 1 the ratio checked below is the fade factor
    // itself, without a logarithm in between.
    m.SetFlags(m.Flags() | C3dMaterial::kDistanceFadedBump | C3dMaterial::kOlderMapping);
    m.ValueChannel(kMatBump).constantA = 0.05f;
    CTextureCache::SResult& r = Result(kMatBump);
    r.gradient = C3dVector(0, 0, 1);
    r.valid = 1;
    SSurfaceSample sample;
    // At distance 50 a scale of 1 fades the bump by exp(-1), about 0.37; zero and negative scales
    // leave it at full strength.
    for (const auto& [scale, expected] : {std::pair{0.0, 1.0}, {-2.0, 1.0}, {1.0, std::exp(-1.0)}}) {
        t->scale.x = scale;
        SHitPoint hit = Hit();
        hit.distance = 50.0;
        m.ApplyBump(hit, sample, -1);
        EXPECT_NEAR(-hit.shadingNormal.z / hit.shadingNormal.y, expected, 1e-6) << scale;
    }
}

TEST_F(TextureAtHit, KeyBlendOfBumpsIsTheUnnormalisedLerp)
{
    CTestCompanionHost host(true);
    uint8_t changed = 0;
    C3dTexture* first = Gradient(2);
    C3dTexture* second = Gradient(3);
    for (const auto& [time, texture] : {std::pair{0.0, first}, std::pair{4.0, second}}) {
        m.SetChannelTexture(kMatBump, 0, texture);
        m.SetChannelMode(kMatBump, 1);
        m.ValueChannel(kMatBump).constantA = 0.05f;
        ASSERT_EQ(m.SetKeyAtTime(&time, &changed, kMatBump), 0);
    }
    // Halfway between the keys at 0 and 4, which have different textures, so a blend record is
    // needed to hold the second one.
    const double at = 2.0;
    ASSERT_EQ(m.EvaluateAtTime(&at, &changed, -1), 0);
    ASSERT_NE(m.KeyBlendRecord(), nullptr);
    m.SetFlags(m.Flags() & ~C3dMaterial::kMappingVariant);
    CTextureCache::SResult& own = Result(kMatBump);
    // The second key's textures have their own range of slots in the same cache, starting at the
    // blend base. The check below makes sure the two entries are not the same one.
    CTextureCache::SResult& next = Result(CTextureCache::kBlendSlotBase + kMatBump);
    ASSERT_NE(&own, &next);
    own.gradient = C3dVector(1, 0, 0);
    next.gradient = C3dVector(0, -1, 0);
    own.valid = next.valid = 1;

    SSurfaceSample sample;
    const auto blended = [&](float w) {
        SHitPoint hit = Hit();
        m.BlendBump(hit, sample, w, -1);
        return hit.shadingNormal;
    };
    // Weights 0 and 1 give each key's bumped normal alone, and these serve as the reference for
    // the half blend.
    const C3dVector a = blended(0.0f), b = blended(1.0f), half = blended(0.5f);
    EXPECT_LT(a.x, 0.0);
    EXPECT_GT(b.y, 0.0);
    EXPECT_NEAR(half.x, (a.x + b.x) / 2, 1e-12);
    EXPECT_NEAR(half.y, (a.y + b.y) / 2, 1e-12);
    EXPECT_NEAR(half.z, (a.z + b.z) / 2, 1e-12);
    // The two unit normals have a dot product of 1 / (1 + (ln 2)^2), about 0.68, so their average
    // is about 0.92 long.
    EXPECT_LT(half.Length(), 0.999) << "not normalised again";
}

}  // namespace
