// The picture services: pictures loaded from files into the document's list, new pictures named
// after the free numbers, held pixels, picture textures on a material's channels, saving.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fulcrum/core/File.h"
#include "fulcrum/ui/Menu.h"
#include "imagegate/formats/FormatRegistry.h"
#include "quarn/pluginhost/PlugInHostServices.h"
#include "quarn/pluginhost/tests/PlugInHostFixture.h"
#include "platform/tests/PopupMenuKeys.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"

namespace {

// Runs the picture entries of the host table against a live document window and the global picture
// list. A record starts with a width and height, HostNewImage or HostLoadImage puts a picture
// handle into it, and the pixels are read or written between HostLockImage and HostUnlockImage.
// The same handle then goes on to the services that save, apply, draw or ray trace. Each service
// is also given the address of a plain integer as a handle or object, and has to answer with an
// error code. The fixture supplies the picture list where the base set-up left none, and empties
// it again afterwards.
class PlugInImageServicesTest : public PlugInHostTest {
protected:
    void SetUp() override
    {
        PlugInHostTest::SetUp();
        // The list is global, so one that already exists is used as it is and left alone at the
        // end. The flag is set only after creation succeeded: a failed ASSERT leaves SetUp early,
        // yet TearDown still runs and must not destroy a list that was never made.
        if (!gPictureList) {
            ASSERT_EQ(CreatePictureList(), kNoErr);
            ownList_ = true;
        }
    }
    void TearDown() override
    {
        if (ownList_) {
            // Entry 0 is taken each round, so no index has to follow a shrinking list; the loop
            // ends because each removal lowers Used().
            while (gPictureList->Used())
                (void)gPictureList->Remove(static_cast<const CPictureHolder*>(gPictureList->GetEntry(0)->picture));
            DestroyPictureList();
        }
        // The base comes last because it deletes the window and its document; the pictures are
        // removed while both still exist.
        PlugInHostTest::TearDown();
    }
    uint32_t FirstPixel(PluginImageRecord& record)
    {
        // EXPECT is used because ASSERT cannot leave a function that returns a value. If the lock
        // gives no pixels the result is 0, whose top byte matches neither of the alphas the
        // callers expect (255 and 128), so the test fails without reading through null.
        EXPECT_EQ(T().HostLockImage(Doc(), &record), kPlugOk);
        const uint32_t pixel = record.pixels ? record.pixels[0] : 0;
        EXPECT_EQ(T().HostUnlockImage(Doc(), &record), kPlugOk);
        return pixel;
    }
    bool ownList_ = false;
};

} // namespace

TEST_F(PlugInImageServicesTest, APictureWithoutVisiblePixelsLoadsOpaqueAndLoadsOnce)
{
    // Two picture files written through the library: one with alpha 0 everywhere, one half clear.
    for (const auto& [name, pixel] : {std::pair<const char*, uint32_t>{"clear", 0x00102030u}, {"half", 0x80102030u}}) {
        PluginImageRecord made = {};
        made.width = 8;
        made.height = 4;
        ASSERT_EQ(T().HostNewImage(Doc(), name, &made), kPlugOk);
        ASSERT_EQ(T().HostLockImage(Doc(), &made), kPlugOk);
        // 8 by 4 gives 32 pixels, written as one run without gaps between the rows.
        for (int32_t i = 0; i < 32; ++i)
            made.pixels[i] = pixel;
        ASSERT_EQ(T().HostUnlockImage(Doc(), &made), kPlugOk);
        std::snprintf(made.extension, sizeof made.extension, ".bmp");
        // The file is called "clear file" while the picture in the list is called "clear", so the
        // load below yields a picture under the file's name and not the one made here.
        ASSERT_EQ(T().HostSaveImage(&made, Path(std::string(name) + " file.bmp").c_str()), kPlugOk);
    }

    PluginImageRecord first = {};
    ASSERT_EQ(T().HostLoadImage(Doc(), Path("clear file.bmp").c_str(), &first), kPlugOk);
    EXPECT_EQ(first.valid, 1);
    EXPECT_EQ(first.width, 8);
    EXPECT_EQ(first.height, 4);
    EXPECT_STREQ(first.name, "clear file");
    // All 32 pixels were saved with alpha 0, which would make the picture invisible, so loading
    // raises the alpha to 255. The other file's 0x80102030 has alpha 0x80, and 128 comes back
    // unchanged further down.
    EXPECT_EQ(FirstPixel(first) >> 24, 255u);

    // The same file again is the same picture, not read again: the file may even be gone.
    ASSERT_TRUE(std::remove(Path("clear file.bmp").c_str()) == 0);
    // A fresh zeroed record, so an equal handle can only have come from this call.
    PluginImageRecord again = {};
    ASSERT_EQ(T().HostLoadImage(Doc(), Path("clear file.bmp").c_str(), &again), kPlugOk);
    EXPECT_EQ(again.image, first.image);

    PluginImageRecord visible = {};
    ASSERT_EQ(T().HostLoadImage(Doc(), Path("half file.bmp").c_str(), &visible), kPlugOk);
    EXPECT_EQ(FirstPixel(visible) >> 24, 128u);

    PluginImageRecord missing = {};
    EXPECT_NE(T().HostLoadImage(Doc(), Path("none.png").c_str(), &missing), kPlugOk);
    EXPECT_EQ(missing.image, nullptr);
    // The two null arguments are told apart: a missing path and a missing record have codes of
    // their own.
    EXPECT_EQ(T().HostLoadImage(Doc(), nullptr, &missing), kPlugErrNullArg);
    EXPECT_EQ(T().HostLoadImage(Doc(), Path("half file.bmp").c_str(), nullptr), kPlugErrNullRecord);

    // A handle that is no picture of the list is refused, not followed.
    PluginImageRecord forged = {};
    int32_t notAPicture = 0;
    forged.image = &notAPicture;
    // The code depends on the service: locking and saving report a wrong type, releasing reports
    // that nothing was found.
    EXPECT_EQ(T().HostLockImage(Doc(), &forged), kPlugErrWrongType);
    EXPECT_EQ(T().HostReleaseImage(Doc(), &forged), kPlugErrNotFound);
    EXPECT_EQ(T().HostSaveImage(&forged, Path("x.bmp").c_str()), kPlugErrWrongType);

    ASSERT_EQ(T().HostReleaseImage(Doc(), &visible), kPlugOk);
    // Releasing also clears the handle in the caller's record, so the record no longer refers to
    // the picture.
    EXPECT_EQ(visible.image, nullptr);
}

TEST_F(PlugInImageServicesTest, NewPicturesTakeTheFirstFreeNumberAndSaveAsBmpWithoutAnExtension)
{
    PluginImageRecord record = {};
    record.width = 4;
    record.height = 2;
    ASSERT_EQ(T().HostNewImage(Doc(), "Texture Image 1", &record), kPlugOk);
    // The record is used a second time, so from here it holds the handle of "Texture Image 3",
    // which the comparison below relies on.
    ASSERT_EQ(T().HostNewImage(Doc(), "Texture Image 3", &record), kPlugOk);
    PluginImageRecord unnamed = {};
    unnamed.width = 4;
    unnamed.height = 2;
    ASSERT_EQ(T().HostNewImage(Doc(), nullptr, &unnamed), kPlugOk);
    // With 1 and 3 taken the gap at 2 is filled; counting on from the highest number would give 4,
    // and from the number of pictures 3.
    EXPECT_STREQ(unnamed.name, "Texture Image 2");
    PluginImageRecord same = {};
    // This record has no size at all: a name already in the list is enough to get the existing
    // picture back.
    ASSERT_EQ(T().HostNewImage(Doc(), "Texture Image 3", &same), kPlugOk);
    EXPECT_EQ(same.image, record.image);
    PluginImageRecord huge = {};
    // 2^20 by 2^20 is 2^40 pixels, a product that wraps to 0 in 32 bits, so a size check done in
    // that width would let it pass.
    huge.width = 1 << 20;
    huge.height = 1 << 20;
    EXPECT_EQ(T().HostNewImage(Doc(), "Huge", &huge), kPlugErrBadSize);

    ASSERT_EQ(T().HostSaveImage(&unnamed, Path("saved").c_str()), kPlugOk);
    std::FILE* file = std::fopen(Path("saved").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char magic[2] = {};
    EXPECT_EQ(std::fread(magic, 1, 2, file), 2u);
    std::fclose(file);
    // The two bytes have no terminator, hence the explicit length. "BM" is how a BMP file begins.
    EXPECT_EQ(std::string(magic, 2), "BM");
}

TEST_F(PlugInImageServicesTest, AnAppliedPictureGoesIntoTheChosenChannelsOnly)
{
    C3dObject* sphere = CreateWithWindow("sphere");
    ASSERT_NE(sphere, nullptr);
    auto* material = dynamic_cast<C3dMaterial*>(sphere->Material());
    ASSERT_NE(material, nullptr);
    PluginImageRecord record = {};
    record.width = 4;
    record.height = 4;
    ASSERT_EQ(T().HostNewImage(Doc(), "Bark", &record), kPlugOk);
    PluginTextureMapping mapping = {};
    mapping.mapping[0] = 2;
    mapping.transform[0] = mapping.transform[1] = mapping.transform[2] = 1.0;
    // Two things share this word: 0x8 selects the diffuse channel, and 0x10000000 arrives as that
    // channel's blend mode.
    mapping.channels = 0x8 | 0x10000000;
    ASSERT_EQ(T().HostApplyImage(Doc(), sphere, &record, &mapping), kPlugOk);

    const CColorComponent& diffuse = material->ColorChannel(kMatDiffuseC);
    auto* texture = dynamic_cast<CPictTexture*>(diffuse.components[0]);
    ASSERT_NE(texture, nullptr);
    // The texture refers to the very picture in the list, not to a copy of it.
    EXPECT_EQ(texture->Picture(), record.image);
    EXPECT_EQ(uint32_t(diffuse.blendMode), 0x10000000u);
    EXPECT_EQ(texture->mapping.mode, 2);
    EXPECT_NE(texture->ResourceId(), 0);
    EXPECT_STREQ(texture->Name(), "Bark");
    for (int32_t channel : {kMatAmbientC, kMatSpecularC, kMatTransC})
        EXPECT_EQ(material->ColorChannel(channel).components[0], nullptr) << channel;
    EXPECT_EQ(material->ValueChannel(kMatBump).components[0], nullptr);
    EXPECT_TRUE(material->IsTextured());

    EXPECT_EQ(T().HostApplyImage(Doc(), sphere, &record, nullptr), kPlugErrNullRecord);
    // Only the handle differs from the valid record; name and size still fit "Bark", so the
    // refusal rests on the handle alone.
    PluginImageRecord forged = record;
    int32_t notAPicture = 0;
    forged.image = &notAPicture;
    EXPECT_EQ(T().HostApplyImage(Doc(), sphere, &forged, &mapping), kPlugErrNotFound);
}

TEST_F(PlugInImageServicesTest, TheDocumentIsDrawnIntoAPictureOfTheList)
{
    ASSERT_NE(CreateWithWindow("sphere"), nullptr);
    PluginImageRecord record = {};
    record.width = 64;
    record.height = 48;
    ASSERT_EQ(T().HostNewImage(Doc(), "View", &record), kPlugOk);
    ASSERT_EQ(T().HostLockImage(Doc(), &record), kPlugOk);
    // A marker value in all 3072 pixels: any that survives the drawing shows a spot that was not
    // painted.
    for (int32_t i = 0; i < 64 * 48; ++i)
        record.pixels[i] = 0x12345678;
    ASSERT_EQ(T().HostUnlockImage(Doc(), &record), kPlugOk);
    ASSERT_EQ(T().HostDrawDocument(Doc(), record.image, 0), kPlugOk);
    ASSERT_EQ(T().HostLockImage(Doc(), &record), kPlugOk);
    int32_t untouched = 0;
    for (int32_t i = 0; i < 64 * 48; ++i)
        untouched += record.pixels[i] == 0x12345678;
    EXPECT_EQ(untouched, 0) << "the background fills the picture and the scene is drawn over it";
    ASSERT_EQ(T().HostUnlockImage(Doc(), &record), kPlugOk);
    int32_t notAPicture = 0;
    EXPECT_EQ(T().HostDrawDocument(Doc(), &notAPicture, 0), kPlugErrFailed);
}

TEST_F(PlugInImageServicesTest, TextureMapsOfATexturedChannelAreRenderedHeldAndFreed)
{
    PluginObject mesh = nullptr;
    ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), &mesh, nullptr), kPlugOk);
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
    ASSERT_EQ(T().HostAddTriangle(Doc(), mesh, nullptr, a, b, c), kPlugOk);
    const float uva[2] = {0, 0}, uvb[2] = {1, 0}, uvc[2] = {0, 1};
    ASSERT_EQ(T().HostSetTriangleUVs(Doc(), mesh, 0, uva, uvb, uvc), kPlugOk);
    // The mesh is finished only after its triangle and the UVs are in, and before any map is asked
    // for.
    ASSERT_EQ(T().HostFinishMesh(Doc(), mesh), kPlugOk);

    PluginImageRecord maps[PluginExportRecord::kMapKinds] = {};
    ASSERT_EQ(T().HostGetTextureMapSizes(mesh, maps), kPlugOk);
    EXPECT_EQ(maps[0].valid, 0) << "an untextured material wants no map";

    PluginImageRecord picture = {};
    picture.width = picture.height = 4;
    ASSERT_EQ(T().HostNewImage(Doc(), "Skin", &picture), kPlugOk);
    PluginTextureMapping mapping = {};
    mapping.transform[0] = mapping.transform[1] = mapping.transform[2] = 1.0;
    mapping.channels = 0x8;
    ASSERT_EQ(T().HostApplyImage(Doc(), mesh, &picture, &mapping), kPlugOk);
    ASSERT_EQ(T().HostGetTextureMapSizes(mesh, maps), kPlugOk);
    ASSERT_EQ(maps[0].valid, 1) << "the diffuse colour is textured";
    EXPECT_GT(maps[0].width, 0);
    // Slot 0 belongs to the diffuse colour, the one channel chosen by 0x8, so the other kinds stay
    // invalid.
    for (int k = 1; k < PluginExportRecord::kMapKinds; ++k)
        EXPECT_EQ(maps[k].valid, 0) << k;

    // The caller may replace the proposed size before rendering. 8 by 8 gives 64 pixels, so index
    // 63 read below is the last one.
    maps[0].width = maps[0].height = 8;
    ASSERT_EQ(T().HostRenderTextureMaps(mesh, maps, 0, nullptr), kPlugOk);
    ASSERT_NE(maps[0].image, nullptr);
    ASSERT_NE(maps[0].pixels, nullptr);
    EXPECT_EQ(maps[0].width, 8);
    (void)maps[0].pixels[63];
    // Named after the base with the record's extension, saved beside the exported file.
    ASSERT_EQ(T().HostGetTextureMapNames(mesh, maps, 0, "tree", nullptr), kPlugOk);
    const std::string name = maps[0].name;
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    EXPECT_EQ(name.rfind("tree", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".bmp");
    // The path of the exported file supplies the folder; the map's file name comes from its
    // record.
    ASSERT_EQ(T().HostSaveTextureMaps(maps, Path("tree.obj").c_str(), nullptr), kPlugOk);
    // Exists() answers with a result code, so 0 means the file is there.
    EXPECT_TRUE(CFile(CFileSp(Path(name).c_str())).Exists() == 0) << name;
    ASSERT_EQ(T().HostFreeTextureMaps(maps, nullptr), kPlugOk);
    EXPECT_EQ(maps[0].image, nullptr);
    EXPECT_EQ(maps[0].pixels, nullptr);

    int32_t stranger = 0;
    EXPECT_EQ(T().HostGetTextureMapSizes(&stranger, maps), kPlugErrNullObject);
    EXPECT_EQ(T().HostRenderTextureMaps(&stranger, maps, 0, nullptr), kPlugErrNullObject);
}

TEST_F(PlugInImageServicesTest, APreviewOfTheDocumentIsRayTracedIntoAPicture)
{
    ASSERT_NE(CreateWithWindow("sphere"), nullptr);
    PluginImageRecord record = {};
    record.width = 24;
    record.height = 16;
    ASSERT_EQ(T().HostNewImage(Doc(), "Preview", &record), kPlugOk);
    ASSERT_EQ(T().HostLockImage(Doc(), &record), kPlugOk);
    // Cleared to 0 first, so each of the 384 pixels counted afterwards was written by the
    // renderer, background included.
    for (int32_t i = 0; i < 24 * 16; ++i)
        record.pixels[i] = 0;
    ASSERT_EQ(T().HostUnlockImage(Doc(), &record), kPlugOk);
    ASSERT_EQ(T().HostRenderPreview(Doc(), record.image, 0, nullptr), kPlugOk);
    ASSERT_EQ(T().HostLockImage(Doc(), &record), kPlugOk);
    int32_t rendered = 0;
    for (int32_t i = 0; i < 24 * 16; ++i)
        rendered += record.pixels[i] != 0;
    ASSERT_EQ(T().HostUnlockImage(Doc(), &record), kPlugOk);
    EXPECT_EQ(rendered, 24 * 16) << "every pixel is rendered";
    int32_t notAPicture = 0;
    EXPECT_EQ(T().HostRenderPreview(Doc(), &notAPicture, 0, nullptr), kPlugErrFailed);
}

TEST_F(PlugInImageServicesTest, ChoosingAnImageTypeFillsTheCallersFieldsWithinTheirSizes)
{
    // The writers the program's start-up registers, offered in a pop-up menu a person answers.
    InitializeFormatRegistry();
    // "start" and its terminator fill the six bytes exactly, so a longer description has to be
    // cut.
    char name[6] = "start";
    char extension[8] = "x";
    // Starts at 7 so that the 0 expected later shows the field was written.
    int32_t option = 7;
    {
        // The object answers the menu while it lives; the braces end it before the next answer is
        // set up.
        const CPopupMenuChoice first(0);
        ASSERT_EQ(T().HostChooseImageType(name, sizeof name, extension, &option), kPlugOk);
        ASSERT_TRUE(CPopupMenuChoice::Shown()) << "the menu pops up";
    }
    EXPECT_EQ(extension[0], '.');
    EXPECT_LT(std::strlen(name), sizeof name) << "the description is cut to the caller's field";
    EXPECT_EQ(option, 0);

    // Nothing chosen: the name stays, the extension is emptied.
    std::snprintf(name, sizeof name, "keep");
    {
        const CPopupMenuChoice none(-1);
        // Choosing nothing still returns kPlugOk, so a caller has to look at the extension to
        // tell. It still holds the first choice here, so the empty text must come from this call.
        ASSERT_EQ(T().HostChooseImageType(name, sizeof name, extension, &option), kPlugOk);
        ASSERT_TRUE(CPopupMenuChoice::Shown());
    }
    EXPECT_STREQ(name, "keep");
    EXPECT_STREQ(extension, "");
}
