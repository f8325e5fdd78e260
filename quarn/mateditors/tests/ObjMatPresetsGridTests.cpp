/*
 * Checks what the preset window draws into its grid image and which references it gives up when
 * destroyed. The drawing tests set up gridImage, cells and presets by hand, call BuildThumbnails
 * and read single pixels back. A cell shows the preset at its own index plus firstVisible. One
 * drawing test replaces the thumbnail painting to see which preset lands where, the other lets
 * previews stored in a library pass through the real painting.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fulcrum/imaging/Image.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"

namespace {

// A window whose thumbnails paint their area with the preset's id.
class ObjMatPresetsGridWindow : public CObjMatPresets {
public:
    using CObjMatPresets::CObjMatPresets;
    // The id goes into the low bits of an opaque colour, so one pixel tells which preset was
    // painted: id 9 gives 0xFF000009.
    int32_t DrawThumbnail(int32_t id, CImage* image, const CiRect& area) override
    {
        CImNavigator nav(image, nullptr, true, true);
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x)
                *nav.AtAbs(x, y) = CImVector(uint32_t(0xFF000000u | id));
        return 0;
    }
};

class ObjMatPresetsGrid : public ApplSpoolTest {};

TEST_F(ObjMatPresetsGrid, BlankCellsAreClearedWithTheirFrames)
{
    ObjMatPresetsGridWindow window(0, Spool());
    CImParms parms;
    window.gridImage = new CImage(CImCreation(Spool(), 30, 10), parms);
    ASSERT_TRUE(window.gridImage->IsValid());
    {
        CImNavigator nav(window.gridImage, nullptr, true, true);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 30; ++x)
                *nav.AtAbs(x, y) = CImVector(0xFFFFFFFFu);  // frames everywhere
    }
    // The rectangle's order is top, left, bottom, right. Each 8 x 8 cell thus sits in a 10 x 10
    // square with a frame one pixel wide, and the third square covers columns 20 to 29.
    for (int i = 0; i < 3; ++i)
        window.cells.push_back({nullptr, CiRect(1, 1 + i * 10, 9, 9 + i * 10)});
    window.presets = {{7, 0}, {8, 1}, {9, 0}, {10, 2}};
    // Starting at index 2 leaves presets 9 and 10 for three cells, so the last one is blank.
    // Preset 10 carries the mark value 2: anything but zero counts as marked.
    window.firstVisible = 2;
    ASSERT_EQ(window.BuildThumbnails(), 0);
    EXPECT_EQ(window.cells[0].presetId, 9);
    EXPECT_FALSE(window.cells[0].marked);
    EXPECT_EQ(window.cells[1].presetId, 10);
    EXPECT_TRUE(window.cells[1].marked);
    EXPECT_EQ(window.cells[2].presetId, -1);
    EXPECT_FALSE(window.cells[2].enabled);
    CImNavigator nav(window.gridImage, nullptr, false, false);
    EXPECT_EQ(nav.AtAbs(5, 5)->Get(), 0xFF000009u);
    EXPECT_EQ(nav.AtAbs(19, 0)->Get(), 0xFFFFFFFFu) << "a shown cell keeps its frame";
    for (int32_t x = 20; x < 30; ++x) {
        EXPECT_EQ(nav.AtAbs(x, 0)->Get(), 0u) << "the blank cell's frame row goes too, column " << x;
        EXPECT_EQ(nav.AtAbs(x, 9)->Get(), 0u);
        EXPECT_EQ(nav.AtAbs(x, 5)->Get(), 0u);
    }
}

TEST_F(ObjMatPresetsGrid, TeardownGivesUpOnlyTheWindowsReferences)
{
    C3dMaterial* shared = CreateMaterial();
    ASSERT_NE(shared, nullptr);
    shared->Reference();  // held elsewhere too
    {
        ObjMatPresetsGridWindow window(0, Spool());
        window.SetWorkingMaterial(shared);
        // A new material starts at 0; the test's reference and the window's make 2.
        EXPECT_EQ(shared->ReferenceCount(), 2);
        ASSERT_NE(window.Texture(), nullptr);
        EXPECT_EQ(window.Texture()->ReferenceCount(), 1);
        window.menuEntries.push_back({new CBaseObject, "a"});
    }
    EXPECT_EQ(shared->ReferenceCount(), 1) << "the material outlives the window";
    // Unreference answers true when the last reference goes but does not delete, so the test
    // deletes the material itself.
    EXPECT_TRUE(shared->Unreference());
    delete shared;
    {
        ObjMatPresetsGridWindow window(0, Spool());
        window.SetWorkingMaterial(CreateMaterial());  // the window's own: the leak check sees it go
    }
}

class ObjMatPresetsLibraryGrid : public ResEnvTest {};

TEST_F(ObjMatPresetsLibraryGrid, ThumbnailsComeFromTheLibrarysPreviews)
{
    auto env = Open("materials.mtp");
    ASSERT_TRUE(env->IsValid());
    CImParms own;
    CImage preview(CImCreation(Scratch(), 4, 2), own);
    {
        CHolder hold(&preview, true);
        ASSERT_TRUE(hold.IsHeld());
        for (uint32_t i = 0; i < 8; ++i)
            preview.Get()[i] = CImVector(0x00336699u);
    }
    CObjMatPresets adding(kMaterialPresets, Scratch(), CAppl::Appl());
    adding.SetPreviewImage(&preview);
    adding.SetAddPresetTexts("Sand", "");
    ASSERT_EQ(adding.StorePreviewAndDescription(12, env.get()), 0);

    CObjMatPresets window(kMaterialPresets, Scratch(), CAppl::Appl());
    window.SetLibrary(env.get());
    window.gridImage = new CImage(CImCreation(Scratch(), 20, 10), own);
    window.cells.push_back({nullptr, CiRect(1, 1, 9, 9)});
    window.cells.push_back({nullptr, CiRect(1, 11, 9, 19)});
    window.presets = {{12, 0}, {99, 0}};  // the second has no preview
    ASSERT_EQ(window.BuildThumbnails(), 0);
    CImNavigator nav(window.gridImage, nullptr, false, false);
    // The 4 x 2 preview doubles to 8 x 4. In a cell of rows 1 to 8 that leaves two clear rows
    // above and below, so the picture covers rows 3 to 6: row 4 shows it and row 2 does not.
    EXPECT_EQ(nav.AtAbs(5, 4)->Get(), 0xFF336699u) << "fitted: 8 x 4 centred in the 8 x 8 cell";
    EXPECT_EQ(nav.AtAbs(5, 2)->Get(), 0u) << "above the fitted picture";
    EXPECT_EQ(nav.AtAbs(15, 4)->Get(), 0u) << "no preview: the cell stays clear";
}

} // namespace
