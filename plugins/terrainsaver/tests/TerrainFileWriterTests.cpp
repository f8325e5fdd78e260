/*
 * Checks the writer that turns a terrain's mesh object into a file. PrepareObjects moves the
 * points to world space in place and can add a mirrored copy; Write does the whole job and returns
 * 0 or an error code. A refined terrain built by CTerrainMesh supplies the input, and since
 * writing changes its object, a fresh terrain is made where unchanged points are needed. Files go
 * to a temporary folder named after the running test.
 */
#include "plugins/terrainsaver/TerrainFileWriter.h"
#include "plugins/terrainsaver/TerrainMesh.h"

#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Picture.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr float kTerrainFileWriterIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// The mesh object of a small refined terrain, heights 10000 to 18400, its base at low.
struct TerrainFileWriterTerrain {
    explicit TerrainFileWriterTerrain(float low = 0.0f)
    {
        for (int32_t z = 0; z < 33; ++z)
            for (int32_t x = 0; x < 33; ++x)
                grid.push_back(uint16_t(10000 + 700 * ((x * 5 + z * z) % 13)));
        mesh.Init(nullptr, grid.data(), 33, 33);
        mesh.SetRange(low, 1.0f);
        // A constructor cannot use ASSERT, which returns from the function, so this only records a
        // failure. Tests check object for null themselves before using it.
        EXPECT_EQ(mesh.SwitchToAdaptive(5, 5), 0);
        object = mesh.GetMeshObject();
    }
    std::vector<uint16_t> grid;
    CTerrainMesh mesh;
    // Borrowed from mesh, so it is valid only while this terrain lives and must not be deleted.
    yqk::DuTrans* object = nullptr;
};

std::filesystem::path TerrainFileWriterFolder()
{
    const auto folder = std::filesystem::temp_directory_path() /
                        ("terrain-writer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(TerrainFileWriter, PointsGoToWorldSpaceWithTheVerticalAxisLastAndTheMirrorFirst)
{
    TerrainFileWriterTerrain terrain;
    ASSERT_NE(terrain.object, nullptr);
    // A copy is needed because PrepareObjects overwrites the points in place.
    const std::vector<yqk::Float3> before(terrain.object->coords.begin(), terrain.object->coords.end());
    yqk::Picture picture(4, 4, 0, 3);
    CTerrainFileWriter writer;
    writer.texture = &picture;
    writer.xOffset = writer.zOffset = 16.0f;
    writer.uExtent = 64.0f, writer.vExtent = 32.0f;
    terrain.object->txtCoords.Resize(terrain.object->coords.count);
    for (yqk::Float2& uv : terrain.object->txtCoords)
        uv = {0.25f, 0.5f};
    // Position (100, 200, 300) after three unit axes. A point (1, 2, 3) becomes (101, 303, 202):
    // it is moved first, then y and z change places. The mirror negates the height before the
    // move, giving -2 + 200 = 198.
    const float shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 200, 300};
    std::vector<yqk::DuTrans*> objects;
    writer.PrepareObjects(*terrain.object, shift, true, objects);
    ASSERT_EQ(objects.size(), 2u);
    // The mirror is a new object that the caller has to free, while objects[1] still belongs to
    // the terrain's mesh; only the first may go into a unique_ptr.
    std::unique_ptr<yqk::DuTrans> mirror(objects[0]);
    EXPECT_EQ(objects[1], terrain.object) << "the mirror image goes first";
    for (size_t i = 0; i < before.size(); ++i) {
        const yqk::Float3& p = before[i];
        EXPECT_EQ(terrain.object->coords[int32_t(i)].x, p.x + 100);
        EXPECT_EQ(terrain.object->coords[int32_t(i)].y, p.z + 300);
        EXPECT_EQ(terrain.object->coords[int32_t(i)].z, p.y + 200);
        EXPECT_EQ(mirror->coords[int32_t(i)].z, -p.y + 200);
        // The mirror's u is turned round as 1 - u, so 0.25 becomes 0.75.
        EXPECT_EQ(mirror->txtCoords[int32_t(i)].u, 0.75f);
    }
    EXPECT_TRUE(terrain.object->Flags() & CTerrainFileWriter::kWorldSpaceFlag);
    EXPECT_TRUE(mirror->Flags() & CTerrainFileWriter::kWorldSpaceFlag);
}

TEST(TerrainFileWriter, AFileAppearsOnlyWhenWrittenWhole)
{
    const auto folder = TerrainFileWriterFolder();
    CTerrainFileWriter writer;
    writer.path = (folder / "terrain.vrn").string();
    // Without an object there is nothing to write, and the answer is 10019.
    EXPECT_EQ(writer.Write(nullptr, kTerrainFileWriterIdentity, false), 10019);

    TerrainFileWriterTerrain terrain;
    ASSERT_NE(terrain.object, nullptr);
    yqk::Picture picture(8, 8, 0, 3);
    writer.texture = &picture;
    // The 33 points a row are centred on the origin, so adding 16 and dividing by 32 takes x = 8
    // to 0.75.
    writer.uExtent = writer.vExtent = 32.0f;
    writer.xOffset = writer.zOffset = 16.0f;
    ASSERT_EQ(writer.Write(terrain.object, kTerrainFileWriterIdentity, true), 0);
    ASSERT_TRUE(std::filesystem::exists(writer.path));
    EXPECT_GT(std::filesystem::file_size(writer.path), 100u);
    EXPECT_FALSE(std::filesystem::exists(writer.path + ".partial"));
    // The texture settings are attached to the object by Write, so they can be read back here.
    const yqk::TxtInfo* info = terrain.object->GetTxtInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->applymode, 1);
    EXPECT_EQ(info->minfilt, 1);
    EXPECT_EQ(info->magfilt, 1);
    EXPECT_EQ(info->quality, 85);
    // Texture coordinates from the untransformed points: x and z of -16..16 give 0..1.
    for (const yqk::Float2& uv : terrain.object->txtCoords) {
        EXPECT_GE(uv.u, 0.0f);
        EXPECT_LE(uv.u, 1.0f);
    }

    // A base at 0.2 (13107) cuts the low samples away: the file holds what stands above it,
    // the height last once in world space.
    TerrainFileWriterTerrain cut(0.2f);
    ASSERT_NE(cut.object, nullptr) << "a terrain cut at its base has its mesh";
    // No texture is set on this writer: a mesh without one can be written too.
    CTerrainFileWriter cutWriter;
    cutWriter.path = (folder / "cut.vrn").string();
    ASSERT_EQ(cutWriter.Write(cut.object, kTerrainFileWriterIdentity, false), 0);
    EXPECT_TRUE(std::filesystem::exists(cutWriter.path));
    ASSERT_GT(cut.object->coords.count, 0);
    // Cut points are interpolated, so they may miss the base by a rounding error; hence the small
    // tolerance.
    for (const yqk::Float3& p : cut.object->coords)
        EXPECT_GE(p.z, -1e-3f) << "nothing below the base";

    CTerrainFileWriter lost;
    // The writer does not create folders: a path into one that does not exist gives 1 and leaves
    // no file.
    lost.path = (folder / "no-such-folder" / "terrain.vrn").string();
    TerrainFileWriterTerrain other;
    EXPECT_EQ(lost.Write(other.object, kTerrainFileWriterIdentity, false), 1);
    EXPECT_FALSE(std::filesystem::exists(lost.path));
    std::filesystem::remove_all(folder);
}

}  // namespace
