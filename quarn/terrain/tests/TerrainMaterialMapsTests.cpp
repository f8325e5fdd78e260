/*
 * Checks how a terrain bakes its material channels and its elevation into pictures, and how such
 * maps are saved as files. A list of entries, filled by GetAttributeList or by hand, says which
 * channels are wanted, at what size and in which orientation; RenderAttributeMaps then puts a
 * picture into each wanted entry. Those pictures belong to the caller, so a test releases them
 * before it reuses an entry. Textures stay with the fixture and are only lent to a material, which
 * is why DropMaterial runs while the texture still lives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/terrain/tests/PictureCases.h"

namespace {

// A terrain that cancels its bake at a given row.
class CCancellingTerrain : public C3dHeightField {
public:
    // The default of -1 matches no row, so the bake runs to its end.
    int32_t cancelRow = -1;
    // A non-zero answer stops the bake, which then returns kStatusCancelled.
    int32_t ProgressHook(int32_t done, int32_t) override { return done == cancelRow ? 1 : 0; }
};

class TerrainMaterialMapsTest : public PictureCaseTest {
protected:
    using Entries = SAttributeEntry[C3dHeightField::kAttributeEntries];

    // The texture takes its memory from the pool, which the base tear-down ends.
    void TearDown() override
    {
        texture_.reset();
        PictureCaseTest::TearDown();
    }

    // Grid side 16, elevation (column, row) with high byte row x 16 + column.
    static void FillRamp(C3dHeightField& t)
    {
        // Over 16 x 16 cells the high byte takes each value from 0 to 255 once, so a grey
        // identifies its cell: column 3, row 9 gives 147, elevation 0x9380. The low byte of 0x80
        // sits mid-step, so a small rounding difference would not change the grey.
        FillTerrain(t, [](int32_t c, int32_t r) { return uint16_t(((r * 16 + c) << 8) | 0x80); });
    }
    static std::unique_ptr<C3dHeightField> RampTerrain(bool symmetric)
    {
        std::unique_ptr<C3dHeightField> t(CreateHeightField(symmetric));
        EXPECT_TRUE(t);
        // EXPECT_TRUE does not end the function, so a failed creation must be kept from being
        // dereferenced.
        if (t) {
            EXPECT_EQ(t->SetGridSide(16), kNoErr);
            FillRamp(*t);
        }
        return t;
    }
    // Gives the terrain a default material, with a texture on the channel when it is >= 0.
    void GiveMaterial(C3dHeightField& t, int32_t texturedChannel)
    {
        auto* material = new C3dMaterial;
        material->SetDefaults();
        if (texturedChannel >= 0) {
            texture_ = std::make_unique<C3dTexture>();
            // The material gets a plain pointer; texture_ remains the owner.
            material->SetChannelTexture(texturedChannel, 0, texture_.get());
            texturedChannel_ = texturedChannel;
        }
        t.SetMaterial(material);
    }
    void DropMaterial(C3dHeightField& t)
    {
        // Takes the borrowed texture off its channel before the terrain lets go of the material,
        // so the material is not left pointing at something the fixture will free.
        if (auto* m = dynamic_cast<C3dMaterial*>(t.Material()); m && texturedChannel_ >= 0)
            m->SetChannelTexture(texturedChannel_, 0, nullptr);
        t.SetMaterial(nullptr);
    }
    // Deletes what a bake returned and nulls the pointers, leaving size, orientation and the
    // wanted flag as they were, so the same entries can be baked again. Entries without a picture
    // are harmless, as deleting null does nothing.
    static void Release(Entries& entries, SAttributeEntry* elevation = nullptr)
    {
        for (SAttributeEntry& e : entries) {
            delete e.picture;
            e.picture = nullptr;
        }
        if (elevation) {
            delete elevation->picture;
            elevation->picture = nullptr;
        }
    }
    static uint32_t Grey(uint8_t g) { return 0xFF000000u | uint32_t(g) << 16 | uint32_t(g) << 8 | g; }

    std::unique_ptr<C3dTexture> texture_;
    int32_t texturedChannel_ = -1;
};

TEST_F(TerrainMaterialMapsTest, OnlyTexturedChannelsAreListedAtTheGridSide)
{
    auto t = RampTerrain(false);
    EXPECT_EQ(t->GetAttributeList(nullptr), kErrInvalidParameter);
    Entries entries;
    // Set beforehand to show that GetAttributeList clears old requests as well as adding new ones.
    entries[3].wanted = 1;
    GiveMaterial(*t, -1);
    ASSERT_EQ(t->GetAttributeList(entries), kNoErr);
    for (const SAttributeEntry& e : entries)
        EXPECT_EQ(e.wanted, 0);
    // Nothing wanted: nothing baked.
    EXPECT_EQ(t->RenderAttributeMaps(entries, 0, nullptr), kNoErr);
    for (const SAttributeEntry& e : entries)
        EXPECT_EQ(e.picture, nullptr);
    DropMaterial(*t);

    GiveMaterial(*t, 11);
    ASSERT_EQ(t->GetAttributeList(entries), kNoErr);
    // The entry index is the channel number. Only entry 11 is wanted, and its width comes from the
    // grid side of 16.
    for (uint32_t k = 0; k < C3dHeightField::kAttributeEntries; ++k) {
        EXPECT_EQ(entries[k].wanted, k == 11 ? 1 : 0) << k;
        EXPECT_EQ(entries[k].width, k == 11 ? 16 : 0) << k;
    }
    DropMaterial(*t);
    EXPECT_EQ(t->RenderAttributeMaps(nullptr, 0, nullptr), kErrInvalidParameter);
}

TEST_F(TerrainMaterialMapsTest, PicturesFollowTheGroundRowsAndTheOrientation)
{
    auto t = RampTerrain(false);
    GiveMaterial(*t, -1);
    SSurfaceSample s;
    s.InitFromMaterial(*dynamic_cast<C3dMaterial*>(t->Material()));
    Entries entries;
    // The fields are the picture, the wanted flag, the two sizes and the orientation.
    entries[6] = {nullptr, 1, 16, 16, 0};
    entries[11] = {nullptr, 1, 16, 16, 3};
    SAttributeEntry elevation{nullptr, 1, 16, 16, 0};
    ASSERT_EQ(t->RenderAttributeMaps(entries, 0, &elevation), kNoErr);
    ASSERT_NE(elevation.picture, nullptr);
    ASSERT_NE(entries[6].picture, nullptr);
    ASSERT_NE(entries[11].picture, nullptr);
    EXPECT_EQ(elevation.width, 16);
    EXPECT_EQ(elevation.height, 16);
    // Orientation 0: ground row 0 is the last picture row, column j the picture's column j.
    for (auto [c, r] : {std::pair{0, 0}, {5, 0}, {3, 9}, {15, 15}})
        EXPECT_EQ(PixelAt(elevation.picture, c, 15 - r), Grey(uint8_t(r * 16 + c))) << c << "," << r;
    // The expected grey is cut off, not rounded: a diffuse of 0.5 gives 127.5 and so 127. The mask
    // keeps the low byte and does not clamp.
    const uint8_t diffuse = uint8_t(int64_t(std::trunc(s.diffuse * 255.0)) & 0xFF);
    EXPECT_EQ(PixelAt(entries[6].picture, 7, 7), Grey(diffuse));
    // Without textures the bump is flat: grey 127, in every orientation.
    EXPECT_EQ(PixelAt(entries[11].picture, 0, 0), Grey(127));
    EXPECT_EQ(PixelAt(entries[11].picture, 15, 15), Grey(127));
    // Has to come before the elevation entry is assigned anew, or its picture would leak. Entries
    // 6 and 11 stay wanted and are baked again below.
    Release(entries, &elevation);

    // Bits 0 and 1: mirrored left-right, first ground row at the top.
    elevation = {nullptr, 1, 16, 16, 3};
    // Cell (3, 9), grey 147, was at pixel (3, 6) under orientation 0 and is now at (12, 9).
    ASSERT_EQ(t->RenderAttributeMaps(entries, 0, &elevation), kNoErr);
    for (auto [c, r] : {std::pair{0, 0}, {5, 0}, {3, 9}})
        EXPECT_EQ(PixelAt(elevation.picture, 15 - c, r), Grey(uint8_t(r * 16 + c))) << c << "," << r;
    Release(entries, &elevation);
    DropMaterial(*t);
}

TEST_F(TerrainMaterialMapsTest, BothSidesOnlyOnTheSymmetricLattice)
{
    // Only mode 2 on a symmetric terrain doubles the requested width, from 8 to 16; in the other
    // combinations listed it stays 8.
    struct Case {
        bool symmetric;
        int32_t mode;
        int32_t width;
    } cases[] = {{false, 2, 8}, {true, 0, 8}, {true, 1, 8}, {true, 2, 16}};
    for (const Case& c : cases) {
        auto t = RampTerrain(c.symmetric);
        Entries entries;
        // Asks for 8 x 8 from a grid of side 16, so the picture size follows the entry and not the
        // grid.
        SAttributeEntry elevation{nullptr, 1, 8, 8, 0};
        ASSERT_EQ(t->RenderAttributeMaps(entries, c.mode, &elevation), kNoErr);
        ASSERT_NE(elevation.picture, nullptr);
        EXPECT_EQ(elevation.width, c.width) << c.symmetric << c.mode;
        {
            // The inner block ends the navigator before the picture is read again and deleted.
            CImNavigator nav(elevation.picture);
            EXPECT_EQ(nav.TotalX(), c.width);
            EXPECT_EQ(nav.TotalY(), 8);
        }
        EXPECT_NE(PixelAt(elevation.picture, 1, 3), 0u);
        if (c.width == 16) {  // the second side repeats the elevations of the first
            // Each side is 8 wide, so column 9 is column 1 of the second side.
            EXPECT_EQ(PixelAt(elevation.picture, 9, 3), PixelAt(elevation.picture, 1, 3));
        }
        delete elevation.picture;
    }
}

TEST_F(TerrainMaterialMapsTest, ACancelOrAFailedPictureLeavesNoPictures)
{
    // Built directly and not through CreateHeightField, so the test sets the defaults itself.
    CCancellingTerrain t;
    t.SetDefaults();
    ASSERT_EQ(t.SetGridSide(16), kNoErr);
    FillRamp(t);
    t.cancelRow = 3;
    Entries entries;
    entries[0] = {nullptr, 1, 16, 16, 0};
    entries[9] = {nullptr, 1, 16, 16, 0};
    SAttributeEntry elevation{nullptr, 1, 16, 16, 0};
    // A cancelled bake hands out nothing, so there is nothing to release before the entries are
    // used again.
    EXPECT_EQ(t.RenderAttributeMaps(entries, 0, &elevation), kStatusCancelled);
    for (const SAttributeEntry& e : entries)
        EXPECT_EQ(e.picture, nullptr);
    EXPECT_EQ(elevation.picture, nullptr);

    t.cancelRow = -1;
    entries[0].width = 0;  // the first wanted entry sets the size: no picture can be made
    // Entry 9 and the elevation still ask for a valid 16 x 16, yet they get no picture either: the
    // bake delivers the whole set or none of it.
    EXPECT_EQ(t.RenderAttributeMaps(entries, 0, &elevation), kErrOutOfMemory);
    for (const SAttributeEntry& e : entries)
        EXPECT_EQ(e.picture, nullptr);
    EXPECT_EQ(elevation.picture, nullptr);
}

TEST_F(TerrainMaterialMapsTest, SavedMapsArePrivateFilesAndMissingOnesEmpty)
{
    auto t = RampTerrain(false);
    GiveMaterial(*t, 0);
    std::map<std::string, std::string> files;
    ASSERT_EQ(t->SaveMaterialMaps(files), kNoErr);
    // Done before the next assertion can end the test, so the texture is detached even if the
    // count is wrong.
    DropMaterial(*t);
    // Checked before the lookups because operator[] would add an absent name with an empty string,
    // and the checks for empty maps would pass regardless.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files["ambient"], "");
    EXPECT_EQ(files["opacity"], "");
    EXPECT_EQ(files["bumpmap"], "");
    const std::filesystem::path diffuse = files["diffuse"];
    ASSERT_EQ(diffuse.filename(), "diffuse.jpg");
    EXPECT_TRUE(std::filesystem::is_regular_file(diffuse));
    EXPECT_GT(std::filesystem::file_size(diffuse), 0u);
    // The folder is a fresh one that only its owner can enter.
    const auto perms = std::filesystem::status(diffuse.parent_path()).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    // The folder outlives SaveMaterialMaps, so removing it is left to the caller.
    std::filesystem::remove_all(diffuse.parent_path());
}

} // namespace
