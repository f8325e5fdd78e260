// The kernel drawing into an offscreen OpenGL context, checked by reading the pixels back.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "garnet/glsl/ShaderManager.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "garnet/kernel/GarnetLight.h"
#include "garnet/kernel/GarnetMaterial.h"
#include "garnet/kernel/GarnetObject.h"
#include "garnet/kernel/GarnetTexture.h"
#include "garnet/kernel/tests/GarnetOffscreen.h"

namespace {

// A square from -h to h in x and y at depth z, facing +z, with texture coordinates 0..1.
GarnetPrimitive DrawingSquare(float h, float z = 0.0f)
{
    // The corners run counter-clockwise seen from +z, OpenGL's default front-face winding, so the
    // winding agrees with the normal given to each vertex. The sign of a coordinate picks 0 or 1
    // for the texture, which spans the square exactly once for any positive h.
    GarnetPrimitive quad;
    quad.SetPrimitiveType(kGarnetQuads);
    const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (const auto& c : corners) {
        GarnetVertex v;
        v.SetPosition(c[0], c[1], z);
        v.SetNormal(0.0f, 0.0f, 1.0f);
        v.SetUV(c[0] > 0 ? 1.0f : 0.0f, c[1] > 0 ? 1.0f : 0.0f);
        EXPECT_EQ(quad.AppendVertex(v), 0);
    }
    return quad;
}

// A light from +z, white, no ambient of its own.
void DrawingFrontLight(CGarnetContext& context)
{
    // With spot mode off the light is infinite, so (0, 0, 1) is a direction and a surface facing
    // +z gets the full diffuse term. The global ambient is blacked out as well, which lets a test
    // expect the diffuse colour times 255 and nothing more. The settings reach OpenGL with the
    // next GarnetRenderLights.
    CGarnetLight* light = context.GetGarnetLight(0);
    light->SetSpotLight(0);
    light->SetPosition(0.0f, 0.0f, 1.0f);
    light->SetAmbient(CRGBAColor(0.0f, 0.0f, 0.0f, 1.0f));
    light->SetState(1);
    const float noAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context.SetAmbientLight(noAmbient);
}

// A material of the diffuse colour, no specular or emission.
CGarnetMaterial DrawingMaterial(float r, float g, float b, float a = 1.0f)
{
    // Black ambient, specular and emission leave the diffuse term as the only source of colour. A
    // test that needs the square visible without a light sets the emission afterwards.
    CGarnetMaterial material;
    material.SetDiffuse(CRGBAColor(r, g, b, a));
    material.SetAmbient(CRGBAColor(0.0f, 0.0f, 0.0f, 1.0f));
    material.SetSpecular(CRGBAColor(0.0f, 0.0f, 0.0f, 1.0f));
    material.SetEmissive(CRGBAColor(0.0f, 0.0f, 0.0f, 1.0f));
    return material;
}

// Only for state that has a single value: OpenGL writes as many integers as the name has, and
// there is room for one. Pairs such as GL_POLYGON_MODE are read into arrays instead. A query that
// fails reads as 0.
GLint DrawingInt(GLenum name)
{
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// A lit frame of one square of side 2 at the centre in the material, lit from the front.
void DrawingLitSquare(CGarnetContext& context, CGarnetMaterial& material)
{
    // The object is given the addresses of the geometry and the material, so both have to outlive
    // the draw; the locals do, and the material is the caller's. The pixels stay in the frame
    // after the return, ready for At(). Only the static detail is filled, which is the one drawn.
    CGarnetGeometry geometry;
    geometry.AppendPrimitive(DrawingSquare(1.0f));
    CGarnetObject object;
    object.SetGeometry(&geometry, nullptr, nullptr);
    object.SetGarnetMaterial(&material);
    DrawingFrontLight(context);
    context.GarnetRenderLights();
    object.GarnetRender(kGarnetStaticDetail, CRGBAColor());
    context.EndRenderLights();
}

using GarnetDrawingTest = GarnetOffscreenTest;

// Half the side of a square whose left edge runs through the centres of pixel column 16.
constexpr float kDrawingOnPixels = 31.0f / 32.0f;

TEST_F(GarnetDrawingTest, ALitObjectShowsItsMaterialColourWhereItIsPlaced)
{
    CGarnetGeometry geometry;
    geometry.AppendPrimitive(DrawingSquare(0.5f));
    CGarnetMaterial material = DrawingMaterial(1.0f, 0.5f, 0.0f);
    CGarnetObject object;
    object.SetGeometry(&geometry, nullptr, nullptr);
    object.SetGarnetMaterial(&material);
    // Moved by (1, 1), the square of half side 0.5 covers 0.5 to 1.5 in x and y, so both the
    // origin and (-1, -1) lie outside it and must stay black.
    object.GetTransform().SetTranslate(1.0f, 1.0f, 0.0f);

    DrawingFrontLight(*context_);
    context_->GarnetRenderLights();
    object.GarnetRender(kGarnetStaticDetail, CRGBAColor(1.0f, 1.0f, 1.0f, 1.0f));
    context_->EndRenderLights();

    // The light meets the surface head on, so each channel is the diffuse value times 255: 1.0
    // gives 255, 0.5 gives 127.5 and 0 gives 0. The margin of 2 allows for rounding.
    const auto lit = At(1.0f, 1.0f);
    EXPECT_NEAR(lit[0], 255, 2);
    EXPECT_NEAR(lit[1], 128, 2);
    EXPECT_NEAR(lit[2], 0, 2);
    EXPECT_EQ(At(-1.0f, -1.0f), (std::array<int, 4>{0, 0, 0, 255})) << "nothing where the object is not";
    EXPECT_EQ(At(0.0f, 0.0f), (std::array<int, 4>{0, 0, 0, 255}));
    // Drawing applies the object's transform on the matrix stack; a depth other than zero here
    // would mean a push without its pop, and later objects would inherit this translation.
    EXPECT_EQ(context_->MatrixDepth(), 0u);
}

TEST_F(GarnetDrawingTest, TheLightsAngleShadesTheSurface)
{
    CGarnetGeometry geometry;
    geometry.AppendPrimitive(DrawingSquare(1.0f));
    CGarnetMaterial material = DrawingMaterial(1.0f, 1.0f, 1.0f);
    CGarnetObject object;
    object.SetGeometry(&geometry, nullptr, nullptr);
    object.SetGarnetMaterial(&material);
    CGarnetLight* light = context_->GetGarnetLight(0);
    // The helper sets up the same slot 0 that was fetched above, so the new position has to follow
    // it or it would be overwritten. The new direction has length 2 and a z of 1, which halves the
    // diffuse term: 0.5 * 255 is about 128.
    DrawingFrontLight(*context_);
    // 60 degrees off the normal: cos = 0.5.
    light->SetPosition(std::sqrt(3.0f), 0.0f, 1.0f);
    context_->GarnetRenderLights();
    object.GarnetRender(kGarnetStaticDetail, CRGBAColor());
    EXPECT_NEAR(At(0.0f, 0.0f)[0], 128, 2);
    // Switched off, the light leaves only the (black) ambient light.
    context_->Clear();
    context_->DisableAllLights();
    context_->GarnetRenderLights();
    object.GarnetRender(kGarnetStaticDetail, CRGBAColor());
    EXPECT_EQ(At(0.0f, 0.0f)[0], 0);
}

// Every alpha is drawn once in each pass, and a fragment must show up in exactly one of them.
// Alpha 0.995 counts as opaque although it is below 1, so the dividing line is lower than 1 but
// above 0.5.
TEST_F(GarnetDrawingTest, TheRenderPassesSortFragmentsByAlpha)
{
    struct Case {
        float alpha;
        bool inOpaque;
        bool inTransparent;
    };
    const Case cases[] = {{0.995f, true, false}, {1.0f, true, false}, {0.5f, false, true}};
    CGarnetGeometry geometry;
    geometry.AppendPrimitive(DrawingSquare(1.0f));
    for (const Case& c : cases) {
        CGarnetMaterial material = DrawingMaterial(1.0f, 1.0f, 1.0f, c.alpha);
        // No light is set up in this test, so the white emission is what makes a fragment visible.
        // Its alpha follows the case as well, keeping the material consistent.
        material.SetEmissive(CRGBAColor(1.0f, 1.0f, 1.0f, c.alpha));
        CGarnetObject object;
        object.SetGeometry(&geometry, nullptr, nullptr);
        object.SetGarnetMaterial(&material);
        for (const bool opaque : {true, false}) {
            // Each round starts from an empty frame and default states; otherwise the pixels or
            // the blending of the previous pass would decide what is read back.
            context_->Clear();
            context_->ResetStates();
            // The transparent pass is entered by way of the opaque one, in the order of a frame,
            // but the object is drawn only after the second call. What shows up is therefore the
            // work of the transparent pass alone.
            opaque ? context_->OpaqueRenderPass() : (context_->OpaqueRenderPass(), context_->TransparentRenderPass());
            object.GarnetRender(kGarnetStaticDetail, CRGBAColor());
            context_->EndRenderPass();
            // A translucent white fragment is blended over black, so alpha 0.5 leaves roughly 128
            // rather than 255. Any red at all counts as drawn.
            const bool drawn = At(0.0f, 0.0f)[0] > 0;
            EXPECT_EQ(drawn, opaque ? c.inOpaque : c.inTransparent)
                << "alpha " << c.alpha << (opaque ? " opaque pass" : " transparent pass");
        }
    }
}

// The transparent pass leaves out only objects all of whose fragments are opaque; whatever could
// draw a fragment of alpha below 1 is drawn in it, blended.
TEST_F(GarnetDrawingTest, TheTransparentPassLeavesOutOnlyObjectsWithoutTranslucentFragments)
{
    // One row is one way an object can, or cannot, produce alpha below 1. The field drawn says
    // whether the kernel submits the geometry at all, which is a separate question from whether
    // its fragments survive the pass.
    struct SPassCase {
        const char* what;
        float materialAlpha;
        float colourAlpha;
        int textureAlpha;  // -1 no texture
        bool withMaterial;
        bool textureOn;    // texturing left on by the frame
        bool drawn;
    };
    const SPassCase cases[] = {
        {"opaque material", 1.0f, 1.0f, -1, true, false, false},
        {"opaque material and texture", 1.0f, 1.0f, 255, true, false, false},
        {"translucent texel", 1.0f, 1.0f, 128, true, false, true},
        {"translucent colour", 1.0f, 0.5f, -1, true, false, true},
        {"translucent material", 0.5f, 1.0f, -1, true, false, true},
        {"no material", 1.0f, 1.0f, -1, false, false, true},
        {"texturing left on", 1.0f, 1.0f, -1, true, true, true},
    };
    CGarnetGeometry geometry;
    geometry.AppendPrimitive(DrawingSquare(1.0f));
    for (const SPassCase& c : cases) {
        CGarnetMaterial material = DrawingMaterial(1.0f, 1.0f, 1.0f, c.materialAlpha);
        material.SetEmissive(CRGBAColor(1.0f, 1.0f, 1.0f, 1.0f));
        // The texture is made only for rows that ask for one, and all four texels share the alpha.
        // With 128 a texel makes an otherwise opaque material translucent; with 255 it changes
        // nothing.
        if (c.textureAlpha >= 0) {
            CGarnetTexture* texture = material.CreateEmptyTexture();
            texture->AllocTexture(2, 2);
            const uint8_t texel[4] = {255, 255, 255, uint8_t(c.textureAlpha)};
            for (uint32_t i = 0; i < 4; ++i)
                texture->SetTexel(i % 2, i / 2, texel);
        }
        CGarnetObject object;
        object.SetGeometry(&geometry, nullptr, nullptr);
        if (c.withMaterial)
            object.SetGarnetMaterial(&material);
        context_->Clear();
        context_->ResetStates();
        // A texture that does not belong to the object, with alpha 100. Left active, it could lend
        // its alpha to an object without a texture of its own, so such an object must not be left
        // out even though its material is opaque.
        CGarnetTexture other;
        other.AllocTexture(1, 1);
        const uint8_t seeThrough[4] = {255, 255, 255, 100};
        other.SetTexel(0, 0, seeThrough);
        if (c.textureOn)
            context_->ActivateTexture(other);
        context_->OpaqueRenderPass();
        context_->TransparentRenderPass();
        object.GarnetRender(kGarnetStaticDetail, CRGBAColor(1.0f, 1.0f, 1.0f, c.colourAlpha));
        context_->EndRenderPass();
        // This counts submitted geometry, not visible pixels, so it tells an object that was
        // skipped from one that was drawn with all its fragments rejected. The row with the
        // translucent colour is of the second kind: one draw, yet a black centre.
        EXPECT_EQ(context_->GeometryDraws().size(), c.drawn ? 1u : 0u) << c.what;
        // Lit, the material's alpha (times the texel's) decides: translucent fragments show,
        // blended over the black frame. (A translucent colour counts only unlit.)
        const bool translucent = c.materialAlpha < 1.0f || (c.textureAlpha >= 0 && c.textureAlpha < 255);
        // Rows without a material, or with the foreign texture on, are not checked for pixels,
        // because the values in the row do not determine their final alpha.
        if (c.withMaterial && !c.textureOn)
            EXPECT_EQ(At(0.0f, 0.0f)[0] > 0, translucent) << c.what;
        // The row's textures are locals that end with this iteration, so texturing is switched off
        // before the next row begins.
        context_->DeactivateTexture();
    }
}

// Mode 7 names no polygon mode. Culling is switched on and lighting off beforehand, so that all
// three calls can be seen to leave both alone, along with the fill mode and the polygon offset.
TEST_F(GarnetDrawingTest, AnUnknownPolygonModeChangesNoState)
{
    glEnable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    // GL_POLYGON_MODE has two values, one for front and one for back faces, hence arrays rather
    // than DrawingInt.
    GLint before[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, before);
    context_->PolyMode1stPass(7);
    context_->PolyMode2ndPass(7);
    context_->EndPolyMode(7);
    GLint after[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, after);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
}

// An index is held to the last plane instead of running on into other enum values. With a limit of
// 8, index 11 switches on plane 7 and index 8 switches the same plane off again.
TEST_F(GarnetDrawingTest, ClipPlaneIndexesPastTheLimitNameTheLastPlane)
{
    const int32_t limit = context_->ClipPlaneLimit();
    ASSERT_EQ(limit, DrawingInt(GL_MAX_CLIP_PLANES));
    context_->EnableClipPlane(1, uint32_t(limit) + 3);
    EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0 + GLenum(limit - 1)));
    context_->EnableClipPlane(0, uint32_t(limit));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0 + GLenum(limit - 1)));
}

// The plain fixture makes its context without shaders, unlike GarnetShaderTest below. Shader() is
// then null, so callers have to ask ShadersActive first, and a lit frame runs with program 0.
TEST_F(GarnetDrawingTest, WithoutShaderFilesTheFixedFunctionLightingDraws)
{
    EXPECT_FALSE(context_->ShadersActive());
    EXPECT_EQ(context_->Shader(), nullptr);
    CGarnetMaterial material = DrawingMaterial(0.0f, 1.0f, 0.0f);
    DrawingLitSquare(*context_, material);
    EXPECT_EQ(DrawingInt(GL_CURRENT_PROGRAM), 0);
    EXPECT_NEAR(At(0.0f, 0.0f)[1], 255, 1);
}

TEST_F(GarnetDrawingTest, TheContextsMatricesMatchOpenGLs)
{
    // The context keeps a model-view matrix of its own beside OpenGL's, and each operation has to
    // change both alike. A rotation, an uneven scale and a translation do not commute, so a
    // difference in multiplication order would show up in the elements.
    CMatrix m;
    m.SetTranslate(1.0f, 2.0f, 3.0f);
    context_->MultModelViewMatrix(m);
    context_->PushMatrix();
    context_->Rotate(30.0f, 0.0f, 0.0f, 1.0f);
    context_->Scale(2.0f, 3.0f, 4.0f);
    context_->Translate(-1.0f, 0.5f, 0.25f);
    float gl[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, gl);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(context_->ModelViewMatrix().Access()[i], gl[i], 1e-5f) << "element " << i;
    // The pop must bring back the matrix of the push, with only the first translation in it.
    // Matrices are stored by columns, so element 12 is the x translation, 1.
    context_->PopMatrix();
    glGetFloatv(GL_MODELVIEW_MATRIX, gl);
    EXPECT_FLOAT_EQ(gl[12], 1.0f);
    EXPECT_FLOAT_EQ(context_->ModelViewMatrix().Access()[12], 1.0f);
}

// ---- Lights ----

TEST_F(GarnetDrawingTest, ABareLightIsASpotAtOneOneOnePointingDownZWithAOneDegreeCutoff)
{
    // Slots run from 0 to 7, and an index past them gives null. Asking for slot 3 is enough to
    // have a light there that is switched on, since nothing here calls SetState.
    EXPECT_EQ(context_->GetGarnetLight(8), nullptr);
    CGarnetLight* light = context_->GetGarnetLight(3);
    ASSERT_NE(light, nullptr);
    context_->GarnetRenderLights();
    EXPECT_TRUE(glIsEnabled(GL_LIGHT3));
    float position[4], direction[3], cutoff = 0.0f;
    // OpenGL transforms a light's position and direction by the model-view matrix current when
    // they are sent. Comparing them with the light's own numbers works only while that matrix is
    // the identity, as it is at this point.
    glGetLightfv(GL_LIGHT3, GL_POSITION, position);
    glGetLightfv(GL_LIGHT3, GL_SPOT_DIRECTION, direction);
    glGetLightfv(GL_LIGHT3, GL_SPOT_CUTOFF, &cutoff);
    EXPECT_EQ((std::vector<float>(position, position + 4)), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ((std::vector<float>(direction, direction + 3)), (std::vector<float>{0, 0, -1}));
    EXPECT_FLOAT_EQ(cutoff, 1.0f);
    // Made infinite, it sends w = 0; switched off, its light is disabled while a never-made
    // slot keeps its state.
    light->SetSpotLight(0);
    context_->GarnetRenderLights();
    glGetLightfv(GL_LIGHT3, GL_POSITION, position);
    EXPECT_EQ(position[3], 0.0f);
    // Enabled directly in OpenGL, without ever asking the context for slot 5. The kernel only
    // touches lights that were made, so this one must stay on while light 3 goes off.
    glEnable(GL_LIGHT5);
    context_->DisableAllLights();
    context_->GarnetRenderLights();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT5));
}

// ---- Materials and textures ----

TEST_F(GarnetDrawingTest, ShininessIsSentTimes128AndCappedThere)
{
    // 1.5 * 128 would be 192, and OpenGL rejects a shininess above 128 with an error and keeps the
    // old value, so the cap is needed for the setting to take effect. 0.5 gives 64.
    for (const auto& [shininess, sent] : {std::pair{1.5f, 128.0f}, {0.5f, 64.0f}, {0.0f, 0.0f}}) {
        CGarnetMaterial material;
        material.SetShininess(shininess);
        context_->SetMaterialState(material, kGarnetFrontAndBack);
        // Starting at -1, a query that wrote nothing could not pass for the expected 0 of the last
        // case.
        float front = -1.0f, back = -1.0f;
        glGetMaterialfv(GL_FRONT, GL_SHININESS, &front);
        glGetMaterialfv(GL_BACK, GL_SHININESS, &back);
        EXPECT_FLOAT_EQ(front, sent) << shininess;
        EXPECT_FLOAT_EQ(back, sent) << shininess;
    }
}

TEST_F(GarnetDrawingTest, ATextureWithoutALiveNameIsUploadedBeforeItIsBound)
{
    CGarnetMaterial material = DrawingMaterial(1.0f, 1.0f, 1.0f);
    CGarnetTexture* texture = material.CreateEmptyTexture();
    // A material has one texture: asking again returns the same object rather than replacing it,
    // so pointers obtained earlier stay valid.
    ASSERT_EQ(material.CreateEmptyTexture(), texture);
    texture->AllocTexture(4, 1);
    const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    for (uint32_t x = 0; x < 4; ++x)
        texture->SetTexel(x, 0, x < 2 ? red : blue);
    texture->SetTexId(4321);  // names no OpenGL texture
    context_->ActivateTexture(*texture);
    EXPECT_NE(texture->GetTexId(), 4321u);
    EXPECT_TRUE(glIsTexture(texture->GetTexId()));
    EXPECT_EQ(GLuint(DrawingInt(GL_TEXTURE_BINDING_2D)), texture->GetTexId());
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    // The name is kept to show two things: the second activation does not upload again, and the
    // release further down really deletes it. By then GetTexId returns 0, which cannot be used to
    // ask OpenGL about the old texture.
    const uint32_t uploaded = texture->GetTexId();
    context_->ActivateTexture(*texture);
    EXPECT_EQ(texture->GetTexId(), uploaded) << "a resident texture is only bound again";
    context_->DeactivateTexture();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    // Drawn: the left half red, the right half blue; the object's attribute pop switches
    // texturing off again.
    CGarnetGeometry geometry;
    geometry.AppendPrimitive(DrawingSquare(2.0f));
    CGarnetObject object;
    object.SetGeometry(&geometry, nullptr, nullptr);
    object.SetGarnetMaterial(&material);
    material.SetEmissive(CRGBAColor(1.0f, 1.0f, 1.0f, 1.0f));
    object.GarnetRender(kGarnetStaticDetail, CRGBAColor());
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // x = -1 and 1 are u = 0.25 and 0.75, between two texels of one colour.
    const auto left = At(-1.0f, 0.0f), right = At(1.0f, 0.0f);
    EXPECT_GT(left[0], 245);
    EXPECT_LT(left[2], 10);
    EXPECT_GT(right[2], 245);
    EXPECT_LT(right[0], 10);
    texture->ReleaseTexture();
    EXPECT_FALSE(glIsTexture(uploaded));
    EXPECT_EQ(texture->GetTexId(), 0u);
    EXPECT_EQ(texture->Width(), 4u) << "the size stays";
}

TEST_F(GarnetDrawingTest, ACopiedMaterialSharesItsTextureUntilBothCopiesGo)
{
    auto* first = new CGarnetMaterial;
    CGarnetTexture* texture = first->CreateEmptyTexture();
    texture->Reference();  // the test's own hold, to watch the count
    auto* copy = new CGarnetMaterial(*first);
    EXPECT_EQ(copy->Texture(), texture);
    EXPECT_EQ(copy->ReferenceCount(), 0);
    // The three holds are the test's, the first material's and the copy's. The count of the copied
    // material itself is not carried over and starts at 0, since nobody holds the new object yet.
    EXPECT_EQ(texture->ReferenceCount(), 3);
    CGarnetMaterial assigned;
    assigned = *first;
    EXPECT_EQ(texture->ReferenceCount(), 4);
    // Assignment lets go of the texture held before it takes over the other side's, here none, so
    // the count falls from 4 back to 3.
    assigned = CGarnetMaterial();
    EXPECT_EQ(texture->ReferenceCount(), 3);
    delete copy;
    EXPECT_EQ(texture->ReferenceCount(), 2);
    delete first;
    EXPECT_EQ(texture->ReferenceCount(), 1);
    // Unreference returns true when the last hold is gone but does not destroy the object; that is
    // left to the caller, so the delete has to follow.
    EXPECT_TRUE(texture->Unreference());
    delete texture;
}

// ---- Geometry and display lists ----

TEST_F(GarnetDrawingTest, TheDisplayListIsCompiledOnlyWhenTheLookChanges)
{
    // Draw compiles the list when there is none, when the polygon mode or the geometry type
    // differs from the last compile, or when its argument is non-zero. The count rises 1, 2, 3, 4
    // through these cases and stays put for repeated draws.
    CGarnetGeometry geometry;
    geometry.AppendPrimitive(DrawingSquare(1.0f));
    geometry.Draw(0);
    geometry.Draw(0);
    EXPECT_EQ(geometry.CompileCount(), 1u) << "two draws compile once";
    context_->GetRenderStyle().SetPolyMode(kGarnetLitWire);
    geometry.Draw(0);
    geometry.Draw(0);
    EXPECT_EQ(geometry.CompileCount(), 2u) << "a polygon-mode change compiles once";
    geometry.SetGeometryType(kGarnetStyledGeometry);
    geometry.Draw(0);
    EXPECT_EQ(geometry.CompileCount(), 2u) << "the same type forces nothing";
    geometry.SetGeometryType(kGarnetWireframeGeometry);
    geometry.Draw(0);
    EXPECT_EQ(geometry.CompileCount(), 3u);
    geometry.Draw(1);
    EXPECT_EQ(geometry.CompileCount(), 4u) << "force compiles";
    // The name is read before the array is set up anew, because that deletes the list and sets the
    // geometry's own name to 0.
    const uint32_t list = geometry.DisplayList();
    EXPECT_TRUE(glIsList(list));
    geometry.InitPrimitiveArray(2);
    EXPECT_FALSE(glIsList(list));
    EXPECT_EQ(geometry.DisplayList(), 0u);
}

TEST_F(GarnetDrawingTest, WireframeGeometryDrawsOnlyItsEdgesUnlitInEveryMode)
{
    CGarnetGeometry geometry;
    geometry.AppendPrimitive(DrawingSquare(kDrawingOnPixels));
    CGarnetObject object;
    // One geometry serves all three details, so whichever detail is drawn has the type set by the
    // object.
    object.SetGeometry(&geometry, &geometry, &geometry);
    const CRGBAColor yellow(1.0f, 1.0f, 0.0f, 1.0f);
    for (const int32_t mode : {kGarnetSolid, kGarnetHiddenLine, kGarnetShadedDarkWire}) {
        context_->GetRenderStyle().SetPolyMode(mode);
        // Setting the attribute alone does not reach the geometry; UpdateGeometryAttribute passes
        // it on as a geometry type. Both halves of the loop therefore make the two calls before
        // drawing.
        object.SetBooleanAttribute(kGarnetBooleanIntersecting);
        object.UpdateGeometryAttribute();
        context_->Clear();
        object.GarnetRender(kGarnetStaticDetail, yellow);
        EXPECT_EQ(At(0.0f, 0.0f), (std::array<int, 4>{0, 0, 0, 255})) << "mode " << mode << ": the inside stays empty";
        // The half side puts the left edge exactly on pixel centres, so the line covers column 16
        // and can be compared exactly. Row 32 is near the middle of the edge, well away from the
        // corners.
        EXPECT_EQ(Pixel(16, 32), (std::array<int, 4>{255, 255, 0, 255})) << "mode " << mode;
        object.SetBooleanAttribute(kGarnetBooleanNone);
        object.UpdateGeometryAttribute();
        context_->Clear();
        object.GarnetRender(kGarnetStaticDetail, yellow);
        EXPECT_NE(At(0.0f, 0.0f), (std::array<int, 4>{0, 0, 0, 255})) << "mode " << mode << ": styled again, filled";
    }
}

TEST_F(GarnetDrawingTest, HiddenLineModeDrawsTheWireColourOverTheBackground)
{
    CGarnetGeometry geometry;
    geometry.AppendPrimitive(DrawingSquare(kDrawingOnPixels));
    context_->GetRenderStyle().SetPolyMode(kGarnetHiddenLine);
    context_->GetRenderStyle().SetWireColor(CRGBAColor(0.0f, 1.0f, 0.0f, 1.0f));
    context_->GetRenderStyle().SetBackGroundColor(CRGBAColor(0.0f, 0.0f, 1.0f, 1.0f));
    // Drawn without an object, so both colours come from the context's render style alone: blue
    // fills the face and green marks the edge.
    geometry.Draw(0);
    EXPECT_EQ(At(0.0f, 0.0f), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(16, 32), (std::array<int, 4>{0, 255, 0, 255}));
}

TEST_F(GarnetDrawingTest, GeometryOfAnUnknownTypeOrModeDrawsNothing)
{
    CGarnetGeometry geometry;
    geometry.AppendPrimitive(DrawingSquare(1.0f));
    // Type 5 is none of the known types. Draw still compiles once and owns a valid list, but the
    // list holds nothing. The second half does the same with a known type and an unknown polygon
    // mode.
    geometry.SetGeometryType(eGeometryType(5));
    geometry.Draw(0);
    EXPECT_EQ(geometry.CompileCount(), 1u);
    EXPECT_TRUE(glIsList(geometry.DisplayList())) << "an empty list";
    EXPECT_EQ(At(0.0f, 0.0f), (std::array<int, 4>{0, 0, 0, 255}));
    geometry.SetGeometryType(kGarnetStyledGeometry);
    context_->GetRenderStyle().SetPolyMode(7);
    geometry.Draw(0);
    EXPECT_EQ(At(0.0f, 0.0f), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(GarnetDrawingTest, AMissingDetailDrawsNothingButKeepsThePushesBalanced)
{
    CGarnetGeometry geometry;
    geometry.AppendPrimitive(DrawingSquare(1.0f));
    CGarnetObject object;
    object.SetGeometry(&geometry, nullptr, nullptr);
    // The depths are compared with their values before the draws rather than with fixed numbers;
    // OpenGL's model-view stack, for one, starts at depth 1, not 0.
    const GLint attributes = DrawingInt(GL_ATTRIB_STACK_DEPTH);
    const GLint matrices = DrawingInt(GL_MODELVIEW_STACK_DEPTH);
    // Detail 5 is out of range and the select detail was given a null geometry. Both must still
    // undo every push made on the way, or repeated draws would overflow the stacks.
    object.GarnetRender(eGeometryDetail(5), CRGBAColor());
    object.GarnetRender(kGarnetSelectDetail, CRGBAColor());
    EXPECT_EQ(At(0.0f, 0.0f), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(DrawingInt(GL_ATTRIB_STACK_DEPTH), attributes);
    EXPECT_EQ(DrawingInt(GL_MODELVIEW_STACK_DEPTH), matrices);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GarnetDrawingTest, AClipPlaneOfAPrimitiveCutsOnlyThatPrimitive)
{
    CGarnetGeometry geometry;
    GarnetPrimitive cut = DrawingSquare(1.0f);
    // The plane keeps points where 1 * x + 0 * y + 0 * z + 0 is at least 0. At x = 0.5 that is
    // 0.5, which is kept; at x = -0.5 it is -0.5, which is cut.
    const double keepRight[4] = {1.0, 0.0, 0.0, 0.0};
    cut.SetClipPlane(keepRight);
    geometry.AppendPrimitive(cut);
    context_->EnableLighting(0);
    geometry.Draw(0);
    EXPECT_EQ(At(-0.5f, 0.0f), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_NE(At(0.5f, 0.0f), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE1)) << "the plane goes with the primitive";
}

// ---- Shaders ----

class GarnetShaderTest : public GarnetOffscreenTest {
protected:
    void SetUp() override { MakeContext(true); }

    // Reads from the general program, whichever one is bound, and needs ShadersActive to be true
    // because Shader() is null otherwise. A name the program does not have leaves the result at
    // -1, distinct from the values 0, 1 and 2 used by the flags.
    GLint Uniform(const char* name)
    {
        GLint value = -1;
        glGetUniformiv(context_->Shader()->Program(), glGetUniformLocation(context_->Shader()->Program(), name),
                       &value);
        return value;
    }
};

TEST_F(GarnetShaderTest, TheShaderIsToldWhichLightsAreOnAndOfWhichKind)
{
    if (!context_->ShadersActive())
        GTEST_SKIP() << "the shader files beside the test program did not load";
    CGarnetLight* spot = context_->GetGarnetLight(0);
    CGarnetLight* sun = context_->GetGarnetLight(2);
    sun->SetSpotLight(0);
    context_->GarnetRenderLights();
    // A bare light is a spot and is flagged 2, an infinite one 1, and a light that is off 0. The
    // general program receives these flags even though the program in use is the one built for the
    // lights.
    EXPECT_EQ(Uniform("lightEnabled[0]"), 2);
    EXPECT_EQ(Uniform("lightEnabled[2]"), 1);
    // Lit drawing uses the program built for these lights.
    ASSERT_NE(context_->LightsShader(), nullptr);
    EXPECT_NE(context_->LightsShader(), context_->Shader());
    EXPECT_EQ(GLuint(DrawingInt(GL_CURRENT_PROGRAM)), context_->LightsShader()->Program());
    (void)spot;
    // Ending the lights clears all eight flags, including those of slots never used, and returns
    // to program 0, so that nothing drawn afterwards is lit by accident.
    context_->EndRenderLights();
    for (int i = 0; i < 8; ++i) {
        const std::string name = "lightEnabled[" + std::to_string(i) + "]";
        EXPECT_EQ(Uniform(name.c_str()), 0) << name;
    }
    EXPECT_EQ(DrawingInt(GL_CURRENT_PROGRAM), 0);
}

TEST_F(GarnetShaderTest, TheProgramBuiltForTheLightsDrawsThePixelsOfTheGeneralOne)
{
    if (!context_->ShadersActive())
        GTEST_SKIP() << "the shader files beside the test program did not load";
    CGarnetMaterial material = DrawingMaterial(0.8f, 0.6f, 0.3f);
    CGarnetGeometry geometry;
    geometry.AppendPrimitive(DrawingSquare(1.0f));
    CGarnetObject object;
    object.SetGeometry(&geometry, nullptr, nullptr);
    object.SetGarnetMaterial(&material);
    // An infinite light and a point light beside it, with others off between them.
    DrawingFrontLight(*context_);
    CGarnetLight* point = context_->GetGarnetLight(3);
    point->SetPosition(0.5f, -0.3f, 1.5f);
    point->SetDiffuse(CRGBAColor(0.2f, 0.4f, 0.9f, 1.0f));
    point->SetAttenuation(1.0f, 0.3f, 0.1f);
    point->SetSpecular(CRGBAColor(1.0f, 1.0f, 1.0f, 1.0f));
    point->SetState(1);
    // Draws one frame and returns all its pixels. GarnetRenderLights always binds the program
    // built for the lights, so the general one is put in its place afterwards; the check after the
    // draw makes sure the object did not switch programs and make the comparison meaningless.
    auto draw = [&](bool general) {
        context_->Clear();
        context_->GarnetRenderLights();
        EXPECT_EQ(GLuint(DrawingInt(GL_CURRENT_PROGRAM)), context_->LightsShader()->Program());
        if (general)
            context_->Shader()->begin();
        object.GarnetRender(kGarnetStaticDetail, CRGBAColor());
        EXPECT_EQ(GLuint(DrawingInt(GL_CURRENT_PROGRAM)),
                  (general ? context_->Shader() : context_->LightsShader())->Program());
        context_->EndRenderLights();
        std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    // Without highlights, with them (the programs differ in their terms and the eye position), and
    // with a texture of four texels.
    std::vector<uint8_t> dull;
    // The -1 is a marker for the textured round, not a shininess: it is raised to 0 before use as
    // a specular colour. The round with 0 has to come first, because the other two are compared
    // with its pixels.
    for (const float shine : {0.0f, 0.7f, -1.0f}) {
        if (shine < 0.0f) {
            CGarnetTexture* texture = material.CreateEmptyTexture();
            texture->AllocTexture(2, 2);
            const uint8_t texels[4][4] = {{255, 40, 40, 255}, {40, 255, 40, 255}, {40, 40, 255, 255}, {200, 200, 90, 255}};
            for (uint32_t t = 0; t < 4; ++t)
                texture->SetTexel(t % 2, t / 2, texels[t]);
        }
        material.SetSpecular(CRGBAColor(std::max(shine, 0.0f), std::max(shine, 0.0f), std::max(shine, 0.0f), 1.0f));
        material.SetShininess(0.02f);
        const std::vector<uint8_t> built = draw(false);
        const std::vector<uint8_t> general = draw(true);
        EXPECT_NE(context_->LightsShader(), context_->Shader());
        // The two frames must agree byte for byte, without a margin. The comparison with the dull
        // frame then proves that the highlight or the texture had an effect, so two equally wrong
        // frames without it would not pass.
        EXPECT_EQ(built, general) << shine;
        EXPECT_NE(At(0.0f, 0.0f), (std::array<int, 4>{0, 0, 0, 255})) << "the square is lit";
        if (shine == 0.0f)
            dull = built;
        else
            EXPECT_NE(built, dull) << (shine > 0.0f ? "the highlights show" : "the texture shows");
    }
}

TEST_F(GarnetShaderTest, TheShaderLightsLikeTheFixedFunctionPath)
{
    if (!context_->ShadersActive())
        GTEST_SKIP() << "the shader files beside the test program did not load";
    CGarnetMaterial material = DrawingMaterial(1.0f, 0.5f, 0.0f);
    DrawingLitSquare(*context_, material);
    const auto lit = At(0.0f, 0.0f);
    // The same material gives the same numbers as with fixed-function lighting in the first test,
    // so switching shaders on does not change the look.
    EXPECT_NEAR(lit[0], 255, 2);
    EXPECT_NEAR(lit[1], 128, 2);
    EXPECT_NEAR(lit[2], 0, 2);
    // The texture flag follows the texture.
    CGarnetTexture* texture = material.CreateEmptyTexture();
    texture->AllocTexture(1, 1);
    context_->ActivateTexture(*texture);
    EXPECT_EQ(Uniform("textAvailable"), 1);
    context_->DeactivateTexture();
    EXPECT_EQ(Uniform("textAvailable"), 0);
}

// ---- Surfaces ----

TEST(GarnetSurfaceTest, ASurfaceOfTheCallerIsNeitherTakenNorReleased)
{
    // A context left by an earlier test is dropped first, because Create succeeds only once for a
    // context, as the second call below shows.
    CGarnetContext::Release();
    HGLOFFSCREEN surface = platform::CreateGLOffscreen(8, 8);
    ASSERT_NE(surface, nullptr);
    CGarnetContext* context = CGarnetContext::Context();
    if (!context->Create(surface, kGarnetDrawingSurface)) {
        platform::DeleteGLOffscreen(surface);
        GTEST_SKIP() << "no offscreen OpenGL here";
    }
    EXPECT_EQ(context->Window(), 0);
    EXPECT_EQ(context->Drawable(), surface);
    EXPECT_EQ(context->Create(surface, kGarnetDrawingSurface), 0) << "made once";
    CGarnetContext::Release();
    // The surface is still the caller's, and takes a new context.
    HGLRC again = platform::CreateGLOffscreenContext(surface, SGLPixelFormat{});
    EXPECT_NE(again, nullptr);
    EXPECT_TRUE(platform::DeleteGLOffscreenContext(surface, again));
    platform::DeleteGLOffscreen(surface);
}

TEST(GarnetSurfaceTest, TheColourDepthAskedForFollowsTheDesktop)
{
    // Depths from 8 upwards are asked for as they are; only the 4-bit desktop is raised, to 8.
    for (const auto& [desktop, asked] : {std::pair{32, 32}, {24, 24}, {16, 16}, {8, 8}, {4, 8}})
        EXPECT_EQ(CGarnetContext::ColorBitsForDesktop(desktop), asked) << desktop;
    const SGarnetPixelFormat format;
    EXPECT_EQ(format.flags, 0x25u);
    EXPECT_EQ(format.depthBits, 32);
}

} // namespace

namespace {

// Shader files that are cut short, garbage or too large are refused: the kernel draws without
// shaders and says nothing.
TEST(GarnetShaderFiles, DamagedShaderFilesLeaveTheKernelWithoutShaders)
{
    // The shader files lie beside the test program, wherever it is started from.
    const std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Shaders";
    std::ifstream in(beside / "PerPixelLight.frag", std::ios::binary);
    if (!in)
        GTEST_SKIP() << "the shader files are not beside the test program";
    const std::string fragment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream inVertex(beside / "PerPixelLight.vert", std::ios::binary);
    const std::string vertex((std::istreambuf_iterator<char>(inVertex)), std::istreambuf_iterator<char>());
    // The kernel is given the parent folder and looks in its Shaders subfolder, which is why the
    // damaged files go one level down.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "garnet-shader-damage";
    std::filesystem::create_directories(folder / "Shaders");
    std::vector<std::string> damaged;
    // The cuts range from an empty file to one that lacks just its last three bytes, which is
    // nearly a whole shader but has lost its end.
    for (const size_t cut : {size_t(0), size_t(1), size_t(12), fragment.size() / 3, fragment.size() / 2,
                             fragment.size() - 3})
        damaged.push_back(fragment.substr(0, cut));
    // The length is given because the text starts with a zero byte; without it the string would be
    // empty and repeat the first cut.
    damaged.push_back(std::string("\x00\xff garbage {{{ \x01", 16));
    damaged.push_back(std::string((1 << 20) + 1, ' '));
    for (const std::string& text : damaged) {
        // The vertex file stays whole, so a refusal can only come from the fragment file. Both
        // streams are temporaries, closed at the end of their statement, and the text is on disk
        // before Create reads it.
        std::ofstream(folder / "Shaders/PerPixelLight.vert", std::ios::binary) << vertex;
        std::ofstream(folder / "Shaders/PerPixelLight.frag", std::ios::binary) << text;
        CGarnetContext::Release();
        HGLOFFSCREEN surface = platform::CreateGLOffscreen(8, 8);
        CGarnetContext* context = CGarnetContext::Context();
        // The folder has to be set before Create, since whether shaders are active is settled by
        // the time it returns.
        context->SetShaderFolder(folder.string());
        if (!context->Create(surface, kGarnetDrawingSurface)) {
            CGarnetContext::Release();
            platform::DeleteGLOffscreen(surface);
            GTEST_SKIP() << "no offscreen OpenGL here";
        }
        EXPECT_FALSE(context->ShadersActive()) << "fragment file of " << text.size() << " bytes";
        context->GarnetRenderLights();
        context->EndRenderLights();
        EXPECT_EQ(DrawingInt(GL_CURRENT_PROGRAM), 0);
        // The context goes before the surface it draws on, which belongs to the test and is not
        // released with it.
        CGarnetContext::Release();
        platform::DeleteGLOffscreen(surface);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(GarnetDrawingTest, TexturesOfAnySizeUploadWithoutError)
{
    // Odd and non-power-of-two sizes must upload as they are. The 0 x 4 texture has no texels: it
    // gets no name, and activating it leaves texturing off without raising an error.
    for (const auto& [w, h] : {std::pair{3u, 5u}, {1u, 1u}, {257u, 3u}, {0u, 4u}}) {
        CGarnetTexture texture;
        texture.AllocTexture(w, h);
        const uint8_t white[4] = {255, 255, 255, 255};
        texture.SetTexel(0, 0, white);
        texture.GenerateTexture();
        EXPECT_EQ(texture.GetTexId() != 0, w * h != 0) << w << " x " << h;
        texture.ActiveTexture();
        EXPECT_EQ(bool(glIsEnabled(GL_TEXTURE_2D)), w * h != 0) << w << " x " << h;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << w << " x " << h;
        context_->DeactivateTexture();
    }
}

} // namespace

namespace {

// A texture let go while another context is current goes from the kernel's context only.
TEST_F(GarnetDrawingTest, TexturesAreDeletedInTheKernelsOwnContext)
{
    CGarnetTexture* texture = new CGarnetTexture;
    texture->Reference();
    texture->AllocTexture(2, 2);
    texture->GenerateTexture();
    const GLuint name = texture->GetTexId();
    ASSERT_NE(name, 0u);

    HGLOFFSCREEN other = platform::CreateGLOffscreen(8, 8);
    HGLRC otherContext = platform::CreateGLOffscreenContext(other, SGLPixelFormat{});
    ASSERT_TRUE(platform::MakeGLOffscreenCurrent(other, otherContext));
    GLuint otherName = 0;
    // The other context's first texture takes the same name.
    glGenTextures(1, &otherName);
    // A generated name becomes a texture only once it is bound; without this, glIsTexture would be
    // false below whatever the kernel did.
    glBindTexture(GL_TEXTURE_2D, otherName);
    ASSERT_EQ(otherName, name);
    // The other context is current here and has a texture of the same name. Were the name deleted
    // without switching to the kernel's context, this one would vanish and the kernel's would
    // remain.
    EXPECT_TRUE(texture->Unreference());
    delete texture;

    // Deleting the texture may have left the kernel's context current, so the other one is
    // selected again before it is asked about its texture.
    ASSERT_TRUE(platform::MakeGLOffscreenCurrent(other, otherContext));
    EXPECT_TRUE(glIsTexture(otherName)) << "the other context's texture stays";
    EXPECT_TRUE(platform::DeleteGLOffscreenContext(other, otherContext));
    platform::DeleteGLOffscreen(other);
    // No context is current now: an upload makes the kernel's current first. Its texture is gone.
    CGarnetTexture probe;
    probe.AllocTexture(1, 1);
    context_->ActivateTexture(probe);
    // OpenGL may hand the freed name straight to the new texture. The name may therefore exist
    // again, but only if the probe is the one that has it.
    EXPECT_FALSE(glIsTexture(name) && probe.GetTexId() != name);
}

} // namespace
