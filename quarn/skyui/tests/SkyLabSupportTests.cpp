/*
 * Checks the parts beneath the lab's controls: the icosahedron's geometry, the copy of rendered
 * texels into a preview texture, the HDRI backup and name set, the start of a cloud layer's
 * editing, and the release of the heap snapshot. The first two need no lab. The others hang
 * objects on the lab's raw pointers, call one function and look at what the pointers and settings
 * hold afterwards. Objects local to a test are taken off the lab again before the test ends.
 */
#include "quarn/skyui/SkyLab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "garnet/kernel/GarnetTexture.h"
#include "quarn/material/3dTexture.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/tests/SkyLabTestLab.h"

namespace {

class SkyLabSupport : public SkyLabTest {};

// The sign of the result depends on the order of the two edges, which lets the icosahedron test
// tell which way a face is wound.
C3dVector SkyLabSupportCross(const C3dVector& a, const C3dVector& b)
{
    return C3dVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

} // namespace

TEST(SkyLabIcosahedron, TwentyFacesOfUnitVerticesClosingTheSphere)
{
    CPolygonList polygons(3);
    BuildIcosahedron(polygons);
    ASSERT_EQ(polygons.size(), 20u);
    std::map<std::pair<int, int>, int> edges;
    int outward = 0;
    for (const auto& t : SIcosahedron::kTriangles) {
        for (int k = 0; k < 3; ++k) {
            const int a = t[k], b = t[(k + 1) % 3];
            // The smaller index comes first in the key, so the two faces sharing an edge count on
            // the same entry though they may run along it in opposite directions. A closed surface
            // of 20 triangles has 20 * 3 / 2 = 30 edges, each used twice.
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
        const C3dVector& p = SIcosahedron::kVertices[t[0]];
        const C3dVector& q = SIcosahedron::kVertices[t[1]];
        const C3dVector& r = SIcosahedron::kVertices[t[2]];
        const C3dVector n = SkyLabSupportCross(C3dVector(q.x - p.x, q.y - p.y, q.z - p.z),
                                               C3dVector(r.x - p.x, r.y - p.y, r.z - p.z));
        // The sum of the three corners points from the centre through the face, so the sign of its
        // product with the normal tells outward from inward. One flipped face would bring the
        // total from 20 down to 18; either winding passes as long as all agree.
        outward += n.x * (p.x + q.x + r.x) + n.y * (p.y + q.y + r.y) + n.z * (p.z + q.z + r.z) > 0 ? 1 : -1;
    }
    EXPECT_EQ(edges.size(), 30u);
    for (const auto& e : edges)
        EXPECT_EQ(e.second, 2) << e.first.first << "-" << e.first.second;
    EXPECT_EQ(std::abs(outward), 20) << "every face turns the same way";
    // The edge and winding checks read the constant tables; this loop checks the polygons that
    // were really built from them.
    for (const auto& polygon : polygons) {
        ASSERT_EQ(polygon.size(), 3u);
        for (const C3dVector& v : polygon)
            EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0, 1e-7);
    }
}

TEST(SkyLabPreviewTexture, RenderedTexelsAreTurnedIntoRowsMirroredAcross)
{
    // Three columns of two texels, column after column; texel n carries the bytes n, n, n, 9.
    const int32_t w = 3, h = 2;
    uint8_t source[w * h * 4];
    for (int n = 0; n < w * h; ++n)
        for (int b = 0; b < 4; ++b)
            source[n * 4 + b] = uint8_t(b == 3 ? 9 : n);
    CGarnetTexture texture;
    ASSERT_EQ(CopyToPreviewTexture(source, w, h, &texture), kNoErr);
    ASSERT_EQ(texture.Width(), 3u);
    ASSERT_EQ(texture.Height(), 2u);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // Source texel j * h + i lands in row i, counted from the right edge. The six texels
            // therefore end as the rows 4, 2, 0 and 5, 3, 1, and the fourth byte travels along
            // unchanged.
            const uint8_t* texel = texture.Texels() + (size_t(i) * w + size_t(w - 1 - j)) * 4;
            EXPECT_EQ(texel[0], j * h + i) << i << "," << j;
            EXPECT_EQ(texel[3], 9);
        }
    EXPECT_EQ(CopyToPreviewTexture(nullptr, w, h, &texture), kErrInvalidParameter);
    EXPECT_EQ(CopyToPreviewTexture(source, 0, h, &texture), kErrInvalidParameter);
    EXPECT_EQ(CopyToPreviewTexture(source, w, h, nullptr), kErrInvalidParameter);
}

TEST_F(SkyLabSupport, HdriImagesAndTheirBackup)
{
    C3dHDRImage* image = nullptr;
    ASSERT_EQ(CreateHDRImageInto(image), kNoErr);
    ASSERT_NE(image, nullptr);
    lab.hdri = image;
    lab.hdri->intensity = 3.5f;
    ASSERT_EQ(SkyLabBackupHDRI(lab), kNoErr);
    ASSERT_NE(lab.hdriBackup, nullptr);
    EXPECT_EQ(lab.hdriBackup->intensity, 3.5f);
    C3dHDRImage* backup = lab.hdriBackup;
    lab.hdri->intensity = 1.25f;
    // The second backup copies into the object made by the first, so a pointer kept to it stays
    // valid and sees the new 1.25.
    ASSERT_EQ(SkyLabBackupHDRI(lab), kNoErr);
    EXPECT_EQ(lab.hdriBackup, backup) << "made once";
    EXPECT_EQ(backup->intensity, 1.25f);

    EXPECT_FALSE(HDRINameSetContains(*image, nullptr));
    // A null element stands for the background, which is kept in the set under the name
    // "Background".
    HDRINameSetChange(*image, nullptr, true);
    EXPECT_TRUE(HDRINameSetContains(*image, nullptr));
    EXPECT_TRUE(image->objectNames.Contains("Background"));
    HDRINameSetChange(*image, nullptr, false);
    EXPECT_FALSE(HDRINameSetContains(*image, nullptr));
    // Removing a name that is no longer there leaves the set empty.
    HDRINameSetChange(*image, nullptr, false);
    EXPECT_TRUE(image->objectNames.Empty());
}

TEST_F(SkyLabSupport, EditingACloudLayerStartsFromTheSkysTexture)
{
    C3dSky sky;
    auto* skyTexture = new C3dTexture;
    ASSERT_TRUE(sky.SetTexture(1, skyTexture));
    skyTexture->data.componentCount = 2;
    skyTexture->data.outputColour.colors[1] = CImVector(0x00AABBCCu);
    C3dTexture working;
    lab.documentSky = &sky;
    // Only layer 1 gets a working texture. Layer 0 keeps its null pointer and has to be refused
    // before anything is copied.
    lab.cloudTextures[1] = &working;
    CElement* preview = Add(*rootElement, new CElement(CElemCreate(CiRect(0, 0, 10, 10))), "cloud preview cumulus");
    CImElement* swatch = NewPicture(*rootElement, "cloud color 1 cumulus", 4, 4);

    EXPECT_EQ(SkyLabBeginCloudLayer(0, lab), kErrInvalidParameter) << "no working texture for layer 0";
    ASSERT_EQ(SkyLabBeginCloudLayer(1, lab), kNoErr);
    // The sky's texture data goes to two places, the working texture and the lab's edited
    // settings, so both must show the 2 components.
    EXPECT_EQ(working.data.componentCount, 2);
    EXPECT_EQ(lab.edited.lowerCloudTexture.componentCount, 2);
    EXPECT_EQ(lab.cloudEditing[1], 1);
    EXPECT_EQ(lab.cloudEditing[0], 0);
    EXPECT_EQ(preview->UserData0(), 4);
    EXPECT_EQ(swatch->FillColor().Get(), 0x00AABBCCu);
    // The sky and the working texture are locals, while the lab belongs to the fixture and
    // outlives them, so its pointers are cleared first.
    lab.cloudTextures[1] = nullptr;
    lab.documentSky = nullptr;
}

TEST_F(SkyLabSupport, TheHeapSnapshotGoesWithItsTextures)
{
    lab.heapSnapshot = new SSkySettings();
    lab.heapTextures[0] = new C3dTexture;
    lab.heapTextures[1] = new C3dTexture;
    SkyLabReleaseSnapshot(lab);
    EXPECT_EQ(lab.heapSnapshot, nullptr);
    EXPECT_EQ(lab.heapTextures[0], nullptr);
    EXPECT_EQ(lab.heapTextures[1], nullptr);
    // The first release cleared the pointers, so a repeated one finds nothing left to free.
    SkyLabReleaseSnapshot(lab);

    C3dSky sky;
    sky.SkyFlags2 = 0x1000;
    // The first argument is a mask that may hold several bits. Setting 0x6 keeps 0x1000, and
    // clearing 0x1002 leaves only 0x4.
    sky.SetFlag2(0x6, true);
    EXPECT_EQ(sky.SkyFlags2, 0x1006u);
    sky.SetFlag2(0x1002, false);
    EXPECT_EQ(sky.SkyFlags2, 0x4u);
}
