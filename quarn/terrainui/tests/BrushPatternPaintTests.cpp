#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/material/3dCImage.h"
#include "quarn/terrainui/BrushPresets.h"
#include "quarn/terrain/tests/TerrainCases.h"
#include "quarn/terrain/tests/TerrainEditorFixture.h"

namespace {

// A paint drag with a pattern chosen in the brush preset library.
class BrushPatternPaintTest : public ScriptedTerrainEditorTest {
protected:
    // The library with one w x w preset of a single colour, clicked so it is the pattern.
    std::unique_ptr<CBrushPatterns> LibraryWith(uint32_t colour, uint32_t w)
    {
        auto library = std::make_unique<CBrushPatterns>(Spool(), SBrushPresetPlaces{});
        C3dCImage* picture = NewDocumentPicture(Spool(), w, w);
        EXPECT_NE(picture, nullptr);
        if (!picture)
            return library;
        EXPECT_TRUE(picture->Image()->SetIVs(colour));
        EXPECT_EQ(gBrushImageList->Add(picture, "p", ""), kNoErr);
        CPictureHolder::DropUse(picture);
        library->ClickCell(0, CBrushPatterns::kClickPlain);
        return library;
    }
    // Paints once at the preview's centre on a flat 0 terrain of side 32: the centre cell.
    uint16_t PaintCentre()
    {
        FillTerrain(*editor_->workingTerrain, [](int32_t, int32_t) { return uint16_t(0); });
        editor_->Script(C2iVector(192, 192), {});
        EXPECT_EQ(editor_->PaintDrag(C2iVector(192, 192)), kNoErr);
        return Cell(*editor_->workingTerrain, 16, 16);
    }
};

} // namespace

TEST_F(BrushPatternPaintTest, ThePatternShapesTheBrushAndItsChangeRebuildsTheMask)
{
    C3dHeightField* scene = SceneTerrain(32, 0);
    ASSERT_EQ(editor_->LoadTerrain(scene), kNoErr);
    editor_->previewSide = 384;
    editor_->previewArea = CiRect(0, 0, 384, 384);
    editor_->brush.size = 0.25f;
    editor_->brush.level = 65535;
    editor_->brush.mode = CTerrainBrush::kToLevel;
    editor_->brush.MarkMaskStale();

    const uint16_t circular = PaintCentre();
    EXPECT_GT(circular, 0);
    {
        // A black pattern weighs nothing; the mask follows the new pattern although it was built.
        auto library = LibraryWith(0xFF000000u, 5);
        EXPECT_EQ(PaintCentre(), 0);
        library->ClickCell(0, CBrushPatterns::kClickPlain);
        EXPECT_EQ(PaintCentre(), 0);
    }
    // Without the library the circular brush is back.
    EXPECT_EQ(PaintCentre(), circular);
}
