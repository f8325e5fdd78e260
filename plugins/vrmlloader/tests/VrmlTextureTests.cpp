// Textures: the mapping record from wrap modes and the texture transform, pictures loaded from
// files and made from the node's own pixels in each component count.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugins/common/DecomposeMatrix.h"
#include "plugins/vrmlloader/tests/VrmlFixtures.h"

namespace {

// Google Test allows ASSERT only in functions returning void, so a missing cube is recorded with
// EXPECT and an empty object is answered. The static keeps that reference valid; callers still
// have to check a list's size or use at() before reading from it.
const SVrmlObject& TextureCube(const SVrmlHost& host)
{
    const SVrmlObject* cube = VrmlFirstOfType(host, VrmlType("cube"));
    EXPECT_NE(cube, nullptr);
    static const SVrmlObject none;
    return cube ? *cube : none;
}

TEST(VrmlTexture, TheMappingFollowsWrapModesAndTheTextureTransform)
{
    // Flag 0x20 appears as soon as one direction repeats, which is the default wrap, and 0x40 once
    // coordinates are given. Without coordinates scale 2 stays 2; with them the scale is inverted
    // and divided by the largest coordinate of each axis: factor 2 over coordinates up to 1 gives
    // 0.5, and coordinates up to 2 and 4 give 0.5 and 0.25.
    const struct {
        const char* what;
        const char* text;
        int32_t flags;
        std::vector<double> scale;
    } cases[] = {
        {"clamp both", "Texture2 { image 1 1 3 0 wrapS CLAMP wrapT CLAMP }", 2, {1, 1, 1}},
        {"repeat one", "Texture2 { image 1 1 3 0 wrapS CLAMP }", 0x22, {1, 1, 1}},
        {"scale without coordinates", "Texture2Transform { scaleFactor 2 2 } Texture2 { image 1 1 3 0 }", 0x22, {2, 2, 1}},
        {"scale with coordinates",
         "Texture2Transform { scaleFactor 2 2 } TextureCoordinate2 { point [ 0 0, 1 1 ] } Texture2 { image 1 1 3 0 }",
         0x62, {0.5, 0.5, 1}},
        {"coordinates up to 4", "TextureCoordinate2 { point [ 0 0, 2 4 ] } Texture2 { image 1 1 3 0 }", 0x62,
         {0.5, 0.25, 1}},
    };
    for (const auto& c : cases) {
        SVrmlHost host;
        ASSERT_EQ(VrmlConvertText(host, std::string(c.text) + " Cube { }"), 0) << c.what;
        const SVrmlObject& cube = TextureCube(host);
        ASSERT_EQ(cube.mappings.size(), 1u) << c.what;
        const PluginTextureMapping& m = cube.mappings[0];
        EXPECT_EQ(m.mapping[0], 2) << c.what;
        EXPECT_EQ(m.mapping[1], c.flags) << c.what;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(m.transform[i], c.scale[size_t(i)], 1e-9) << c.what;
    }
    SVrmlHost host;
    // A centre away from the origin shows the order of the steps: translation and centre add to
    // 1.5 0.25, that sum is turned by 0.5 radians, and the centre 1 0 is taken off again.
    ASSERT_EQ(VrmlConvertText(host, "Texture2Transform { translation 0.5 0.25 rotation 0.5 center 1 0 } "
                                    "Texture2 { image 1 1 3 0 } Cube { }"),
              0);
    const PluginTextureMapping& m = TextureCube(host).mappings.at(0);
    EXPECT_NEAR(m.rotation[2], 0.5, 1e-9);
    // (t + c) rotated, less c.
    EXPECT_NEAR(m.transform[3], 1.5 * std::cos(0.5) - 0.25 * std::sin(0.5) - 1, 1e-9);
    EXPECT_NEAR(m.transform[4], 1.5 * std::sin(0.5) + 0.25 * std::cos(0.5), 1e-9);
}

TEST(VrmlTexture, ImagePixelsBecomePicturesByComponentCount)
{
    // Grey 128 is 0x80 in all four bytes. Of 0x4020 the high byte 0x40 is the intensity, spread
    // the same way; three components get 0xFF on top; four components move their low alpha byte to
    // the top, so 0xFF000080 becomes 0x80FF0000.
    const struct {
        const char* what;
        const char* image;
        uint32_t pixel;
        uint32_t channels;
    } cases[] = {
        {"grey", "image 1 1 1 128", 0x80808080u, 0x10000004u},
        {"grey and alpha", "image 1 1 2 0x4020", 0x40404040u, 0x10000008u},
        {"colour", "image 1 1 3 0x102030", 0xFF102030u, 0x10000008u},
        {"colour and alpha", "image 1 1 4 0xFF000080", 0x80FF0000u, 0x10000048u},
    };
    for (const auto& c : cases) {
        SVrmlHost host;
        ASSERT_EQ(VrmlConvertText(host, std::string("Texture2 { ") + c.image + " } Cube { }"), 0) << c.what;
        const SVrmlObject& cube = TextureCube(host);
        ASSERT_FALSE(cube.images.empty()) << c.what;
        // The colour picture is the last one, since a two-component image adds its alpha picture
        // first.
        const auto& [picture, channels] = cube.images.back();
        EXPECT_EQ(host.pictures.at(size_t(picture)).pixels.at(0), c.pixel) << c.what;
        EXPECT_EQ(channels, c.channels) << c.what;
    }
    // Nothing applied for other counts, nor without filename and image.
    for (const char* text : {"Texture2 { image 1 1 5 7 }", "Texture2 { }", "Texture2 { image 0 0 3 }"}) {
        // The conversion still succeeds and the cube is still made; only the picture is left out.
        SVrmlHost host;
        ASSERT_EQ(VrmlConvertText(host, std::string(text) + " Cube { }"), 0) << text;
        EXPECT_TRUE(TextureCube(host).images.empty()) << text;
    }
}

// The alpha picture of a named two-component image is a picture of its own: under the same
// name the host would hand back the intensity picture and the alpha would overwrite it.
TEST(VrmlTexture, ANamedTwoComponentImageKeepsItsIntensity)
{
    SVrmlHost host;
    // Each value holds intensity, then alpha: 0x4020 and 0x8010 must give 0x40 and 0x80 in one
    // picture, 0x20 and 0x10 in the other.
    ASSERT_EQ(VrmlConvertText(host, "DEF Marble Texture2 { image 2 1 2 0x4020 0x8010 } Cube { }"), 0);
    const SVrmlObject& cube = TextureCube(host);
    ASSERT_EQ(cube.images.size(), 2u);
    const auto& [alpha, alphaChannels] = cube.images[0];
    const auto& [picture, channels] = cube.images[1];
    EXPECT_NE(alpha, picture);
    EXPECT_EQ(alphaChannels, 0x20000040u);
    EXPECT_EQ(channels, 0x10000008u);
    EXPECT_EQ(host.pictures.at(size_t(picture)).name, "Marble");
    EXPECT_EQ(host.pictures.at(size_t(picture)).pixels, (std::vector<uint32_t>{0x40404040u, 0x80808080u}));
    EXPECT_EQ(host.pictures.at(size_t(alpha)).pixels, (std::vector<uint32_t>{0x20202020u, 0x10101010u}));
}

TEST(VrmlTexture, APictureHandedBackSmallerTakesOnlyItsPixels)
{
    SVrmlHost host;
    // The host already has a 1 by 1 picture of this name and hands it back for the 3 by 3 image.
    // Copying all nine pixels would run past its single one, so only the first, value 1 with an
    // opaque top byte, is written.
    host.pictures.push_back({"Small", 1, 1, {0}});
    ASSERT_EQ(VrmlConvertText(host, "DEF Small Texture2 { image 3 3 3 1 2 3 4 5 6 7 8 9 } Cube { }"), 0);
    EXPECT_EQ(host.pictures.size(), 1u);
    EXPECT_EQ(host.pictures[0].pixels, (std::vector<uint32_t>{0xFF000001u}));
}

TEST(VrmlTexture, PictureFilesAreLoadedMadeOpaqueAndFoundBesideTheFile)
{
    SVrmlHost host;
    // The wood pixels have a zero top byte and must come back with 0xFF, while the bark pixel
    // keeps its 0x80.
    host.files["/models/wood.bmp"] = {0x00102030u, 0x00405060u};
    host.files["bark.bmp"] = {0x80102030u};
    VrmlTempFolder folder;
    folder.Write("leaf.bmp", "x");
    // The host knows the leaf only by its full path, so finding it needs the folder handed to
    // Convert.
    host.files[folder.path + "/leaf.bmp"] = {0x11223344u};
    VrmlParsed parsed("Texture2 { filename \"/models/wood.bmp\" } Cube { }\n"
                      "Texture2 { filename \"bark.bmp\" } Sphere { }\n"
                      "Texture2 { filename \"leaf.bmp\" } Cone { }\n"
                      "Texture2 { filename \"missing.bmp\" } Cylinder { }\n");
    ASSERT_TRUE(parsed.ok);
    VrmlConverter converter(&host.table, parsed.parser.NodeCount(), SVrmlTexts());
    // A missing picture file ends the texture step only.
    ASSERT_EQ(converter.Convert(parsed.Root(), false, (folder.path + "/").c_str()), 0);
    ASSERT_EQ(host.objects.size(), 4u);
    EXPECT_EQ(host.pictures.at(size_t(host.objects[0].images.at(0).first)).pixels,
              (std::vector<uint32_t>{0xFF102030u, 0xFF405060u}));
    EXPECT_EQ(host.objects[0].images.at(0).second, 0x10000048u);
    EXPECT_EQ(host.pictures.at(size_t(host.objects[1].images.at(0).first)).pixels,
              (std::vector<uint32_t>{0x80102030u}));
    EXPECT_EQ(host.pictures.at(size_t(host.objects[2].images.at(0).first)).name, folder.path + "/leaf.bmp");
    EXPECT_TRUE(host.objects[3].images.empty());
    // Without its texture the cylinder gets no key, yet it stays in the scene.
    EXPECT_EQ(host.objects[3].keys, 0);
    EXPECT_FALSE(host.objects[3].deleted);
}

TEST(VrmlTexture, DecomposeMatrixRebuildsItsMatrix)
{
    // With b inside a quarter turn either way and a and c inside a half turn, these three angles
    // are the only such set for this rotation, so they can be compared directly.
    const double a = 0.3, b = -0.7, c = 1.1;
    const double rx[3][3] = {{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}};
    const double ry[3][3] = {{std::cos(b), 0, -std::sin(b)}, {0, 1, 0}, {std::sin(b), 0, std::cos(b)}};
    const double rz[3][3] = {{std::cos(c), std::sin(c), 0}, {-std::sin(c), std::cos(c), 0}, {0, 0, 1}};
    auto multiply = [](const double x[3][3], const double y[3][3], double out[3][3]) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out[i][j] = x[i][0] * y[0][j] + x[i][1] * y[1][j] + x[i][2] * y[2][j];
    };
    double xy[3][3], r[3][3];
    multiply(rx, ry, xy);
    multiply(xy, rz, r);
    double m[4][3];
    const double scale[3] = {2, 0.5, 3};
    // Scale i multiplies row i, which means scaling comes before the rotations about x, y and z in
    // row-vector order.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = scale[i] * r[i][j];
    m[3][0] = 4, m[3][1] = 5, m[3][2] = 6;
    SDecomposedMatrix parts{};
    ASSERT_TRUE(DecomposeMatrix(m, parts));
    EXPECT_NEAR(parts.scale[0], 2, 1e-9);
    EXPECT_NEAR(parts.scale[1], 0.5, 1e-9);
    EXPECT_NEAR(parts.scale[2], 3, 1e-9);
    EXPECT_NEAR(parts.rotation[0], a, 1e-9);
    EXPECT_NEAR(parts.rotation[1], b, 1e-9);
    EXPECT_NEAR(parts.rotation[2], c, 1e-9);
    EXPECT_NEAR(parts.translation[2], 6, 1e-12);
    const double mirror[4][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    ASSERT_TRUE(DecomposeMatrix(mirror, parts));
    // A mirror fixes the sign of the product but not which axis carries it, so only the product is
    // compared.
    EXPECT_NEAR(parts.scale[0] * parts.scale[1] * parts.scale[2], -1, 1e-12);
    // The zero row leaves no direction to recover, so the call has to answer false.
    const double flat[4][3] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    EXPECT_FALSE(DecomposeMatrix(flat, parts));
}

} // namespace
