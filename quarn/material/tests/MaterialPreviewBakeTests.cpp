#include <gtest/gtest.h>

#include "garnet/kernel/GarnetTexture.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/material/MaterialPreviewBake.h"
#include "quarn/material/tests/MaterialTestTextures.h"
#include "quarn/scene/3dObject.h"

namespace {

// An object of n parametric faces: face j is the unit square at x = j, y = 10 v, on which u
// runs along z.
class CFacedObject : public C3dObject {
public:
    explicit CFacedObject(uint32_t faces) : faces_(faces) {}
    uint32_t TypeCode() const override { return FourCC("sphr"); }
    const char* ResourceTypeName() const override { return "CFacedObject"; }
    uint32_t UVPatchCount() const override { return faces_; }
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override
    {
        point = C3dVector(patch, 10.0 * v, u);
        return true;
    }
    void NormalAt(C3dVector& normal, const C3dVector&, int32_t) override { normal = C3dVector(1, 0, 0); }

private:
    uint32_t faces_;
};

// A material whose one texture answers the texel's world height over 10 as its value.
class CHeightMaterial : public C3dMaterial {
public:
    int evaluations = 0;
    void MapTexturesST(SHitPoint& hit) override { Map(hit, TextureCache()->Entry(0).single); }
    void MapTexturesMT(SHitPoint& hit) override { Map(hit, TextureCache()->Entry(0).perThread[hit.threadIndex]); }

private:
    void Map(const SHitPoint& hit, CTextureCache::SResult& r)
    {
        ++evaluations;
        r.valid = 1;
        r.value = hit.worldPoint.y / 10.0;
    }
};

bool PreviewMemoryRefused(uint32_t) { return false; }
bool PreviewMemoryGranted(uint32_t) { return true; }

const uint8_t* Texel(const CGarnetTexture& t, uint32_t x, uint32_t y)
{
    return t.Texels() + (y * t.Width() + x) * 4;
}

class MaterialPreviewBake : public PooledTest {
protected:
    MaterialPreviewBake()
    {
        m.SetDefaults();
        // A grey whose colour bytes are easy to tell: diffuse 0.5, nothing else.
        m.ColorChannel(kMatDiffuseC).constantA.SetAll(0.5f);
    }
    CHeightMaterial m;
    CGarnetTexture texture;
};

}  // namespace

TEST_F(MaterialPreviewBake, OneTexelRowOf128PerFace)
{
    for (uint32_t faces : {1u, 3u}) {
        CFacedObject object(faces);
        BakePreviewTexture(m, texture, object, &PreviewMemoryGranted);
        EXPECT_EQ(texture.Width(), 128u * faces);
        EXPECT_EQ(texture.Height(), 128u);
        // 0.5 to the power 0.625 is 0.648: byte 165 in every texel of every face.
        for (uint32_t x : {0u, 127u, 128u * faces - 1})
            EXPECT_EQ(Texel(texture, x, 127)[0], 165) << faces << " " << x;
    }
}

TEST_F(MaterialPreviewBake, AlphaFromTransparency)
{
    const struct {
        float trans;
        uint32_t flags;
        uint8_t alpha;
    } cases[] = {
        {0.0f, 0, 255},
        {0.5f, 0, 204},
        {0.5f, C3dMaterial::kAlphaFromTransOnly, 127},
        {1.0f, C3dMaterial::kAlphaFromTransOnly, 0},
        // Scaled by the brightness: (165 x 3) x 255 / 255 exceeds a byte and is held to 255;
        // (165 x 3) x 127 / 255 is 246.
        {0.0f, C3dMaterial::kAlphaByBrightness, 255},
        {0.5f, C3dMaterial::kAlphaFromTransOnly | C3dMaterial::kAlphaByBrightness, 246},
    };
    CFacedObject object(1);
    for (const auto& c : cases) {
        m.ValueChannel(kMatTrans).constantA = c.trans;
        m.ColorChannel(kMatTransC).constantA.SetAll(0.0f);  // no transmission tint in the colour
        m.SetFlags(C3dMaterial::kDefaultFlags | c.flags);
        BakePreviewTexture(m, texture, object, &PreviewMemoryGranted);
        EXPECT_EQ(Texel(texture, 5, 5)[3], c.alpha) << c.trans << " " << c.flags;
    }

    // A dark texel is scaled down: colour 0.05 gives bytes 39, so alpha 255 x 117 / 255.
    m.ColorChannel(kMatDiffuseC).constantA.SetAll(0.05f);
    m.ValueChannel(kMatTrans).constantA = 0.0f;
    m.SetFlags(C3dMaterial::kDefaultFlags | C3dMaterial::kAlphaByBrightness);
    BakePreviewTexture(m, texture, object, &PreviewMemoryGranted);
    EXPECT_EQ(Texel(texture, 5, 5)[0], 39);
    EXPECT_EQ(Texel(texture, 5, 5)[3], 117);
}

TEST_F(MaterialPreviewBake, TexturedMaterialIsEvaluatedPerTexelAtItsWorldPoint)
{
    CTinyTextureOps ops;
    CTinyTexture* t = HeldTexture(1);
    // Diffuse driven by the texture: the texel's height over 10, so row r gives r / 128.
    m.SetChannelTexture(kMatDiffuse, 0, t->Handle());
    m.SetChannelMode(kMatDiffuse, 0x10000000);
    m.UpdateTexturedFlag();
    m.ColorChannel(kMatDiffuseC).constantA.SetAll(1.0f);
    CFacedObject object(2);
    BakePreviewTexture(m, texture, object, &PreviewMemoryGranted);
    EXPECT_EQ(m.evaluations, 128 * 128 * 2);
    EXPECT_EQ(Texel(texture, 0, 0)[1], 0);
    EXPECT_EQ(Texel(texture, 200, 64)[1], 165);  // 0.5 on the second face as well

    // Every texel starts from the constants: a reflection texture moves diffuse into specular
    // for its own texel only.
    m.SetChannelTexture(kMatDiffuse, 0, nullptr);
    m.SetChannelTexture(kMatReflect, 0, t->Handle());
    m.SetChannelMode(kMatReflect, 0x10000000);
    m.UpdateTexturedFlag();
    m.ValueChannel(kMatReflect).constantA = 0.0f;
    BakePreviewTexture(m, texture, object, &PreviewMemoryGranted);
    EXPECT_EQ(Texel(texture, 0, 32)[0], 213);  // diffuse 1 - 0.25 gives 0.75^0.625
    EXPECT_EQ(Texel(texture, 255, 32)[0], 213);
    m.SetDefaults();
    Drop(t);
}

TEST_F(MaterialPreviewBake, WithoutMemoryTheTextureGetsNoTexelsAndNothingIsEvaluated)
{
    CTinyTextureOps ops;
    CTinyTexture* t = HeldTexture(1);
    m.SetChannelTexture(kMatDiffuse, 0, t->Handle());
    m.SetChannelMode(kMatDiffuse, 0x10000000);
    m.UpdateTexturedFlag();
    CFacedObject object(1);
    texture.AllocTexture(4, 4);
    BakePreviewTexture(m, texture, object, &PreviewMemoryRefused);
    EXPECT_EQ(texture.Texels(), nullptr);
    EXPECT_EQ(texture.Width(), 0u);
    EXPECT_EQ(m.evaluations, 0);
    m.SetDefaults();
    Drop(t);
}
