/*
 * Runs the texture side of the terrain export against a fake host and counts what is asked of it.
 * The host table holds plain functions without a context argument, so they reach the current
 * test's TextureMapHost through a global pointer that the fixture sets and clears.
 * CTerrainFileWriter embeds one map as RGB bytes in a block borrowed from the host, while
 * CMeshDelegateExport has the host render and save the wanted maps as image files. Both paths must
 * free the maps they had rendered, also when a later step fails.
 */
#include "plugins/terrainsaver/MeshDelegateExport.h"
#include "plugins/terrainsaver/TerrainFileWriter.h"

#include "plugins/terrainsaver/mesh/Picture.h"
#include "quarn/files/PluginAbi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A host that renders every wanted map as a picture of 0xAARRGGBB pixels holding their index.
struct TextureMapHost {
    int renders = 0, frees = 0, saves = 0, allocations = 0, disposals = 0;
    int32_t allocateAnswer = 0;
    // Progress text at which the fake host answers with a cancel; it has to match the shown text
    // exactly.
    std::string cancelText;
    std::string baseName, savedPath;
    std::vector<int32_t> allocatedSizes;
    std::vector<std::vector<uint32_t>> pictures;
    PluginHostTable table{};
};
TextureMapHost* textureMapHost = nullptr;

int32_t TextureMapRender(PluginObject, PluginImageRecord maps[10], int32_t, PluginImageRecord* extra)
{
    ++textureMapHost->renders;
    auto render = [](PluginImageRecord& map) {
        if (!map.valid)
            return;
        // Growing the outer vector moves the inner ones but keeps their buffers, so pixel pointers
        // handed out for earlier maps stay valid.
        auto& pixels = textureMapHost->pictures.emplace_back(size_t(map.width) * size_t(map.height));
        // Pixel 0 is 0xFF112233 and pixel 1 is 0xFF112234, so a wrong byte order or a wrong step
        // between pixels shows up in the converted bytes.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 0xFF000000u | uint32_t(0x112233 + i);
        map.pixels = pixels.data();
    };
    for (int i = 0; i < 10; ++i)
        render(maps[i]);
    if (extra)
        render(*extra);
    return 0;
}

// Clears the pointers alone; the pixels belong to the host's pictures and go with it.
int32_t TextureMapFree(PluginImageRecord maps[10], PluginImageRecord*)
{
    ++textureMapHost->frees;
    for (int i = 0; i < 10; ++i)
        maps[i].pixels = nullptr;
    return 0;
}

int32_t TextureMapNames(PluginObject, PluginImageRecord[10], int32_t, const char* baseName, PluginImageRecord*)
{
    textureMapHost->baseName = baseName;
    return 0;
}

int32_t TextureMapSave(PluginImageRecord[10], const char* path, PluginImageRecord*)
{
    ++textureMapHost->saves;
    textureMapHost->savedPath = path;
    return 0;
}

int32_t TextureMapAllocate(char** out, int32_t size)
{
    ++textureMapHost->allocations;
    // The request is recorded before it may be refused, so failed allocations are counted too.
    textureMapHost->allocatedSizes.push_back(size);
    if (textureMapHost->allocateAnswer)
        return textureMapHost->allocateAnswer;
    *out = static_cast<char*>(std::malloc(size_t(size)));
    return 0;
}

int32_t TextureMapDispose(char* block)
{
    ++textureMapHost->disposals;
    std::free(block);
    return 0;
}

int32_t TextureMapProgress(const char* text, int32_t, int32_t)
{
    // The null test comes first because comparing a std::string with a null pointer is undefined.
    // Any answer but 0 stops the caller's work.
    return text && textureMapHost->cancelText == text ? 24 : 0;
}

struct TextureMapFixture : ::testing::Test {
    TextureMapFixture()
    {
        textureMapHost = &host;
        host.table.HostRenderTextureMaps = TextureMapRender;
        host.table.HostFreeTextureMaps = TextureMapFree;
        host.table.HostGetTextureMapNames = TextureMapNames;
        host.table.HostSaveTextureMaps = TextureMapSave;
        host.table.HostAllocate = TextureMapAllocate;
        host.table.HostDispose = TextureMapDispose;
        host.table.HostShowProgress = TextureMapProgress;
        std::memset(record.get(), 0, sizeof(PluginExportRecord));
    }
    // Locals of a test body are destroyed before the fixture, so a writer that gives its block
    // back in its destructor still finds the host.
    ~TextureMapFixture() override { textureMapHost = nullptr; }
    TextureMapHost host;
    std::unique_ptr<PluginExportRecord> record = std::make_unique<PluginExportRecord>();
    const int size[2] = {256, 256};
};

TEST_F(TextureMapFixture, OnlyTheFirstMapIsEmbeddedAsRedGreenBlueBytes)
{
    record->maps[0].valid = 1;
    record->maps[4].valid = 1;
    {
        // The writer lives in a scope of its own so that its destructor has run when the disposals
        // are counted.
        CTerrainFileWriter writer;
        writer.host = &host.table;
        ASSERT_EQ(writer.PrepareTexture(record->maps, size), 0);
        EXPECT_EQ(host.renders, 1);
        EXPECT_EQ(host.pictures.size(), 1u) << "the other maps are not rendered";
        // The further map is switched off before rendering, which is why a single picture is made.
        EXPECT_EQ(record->maps[4].valid, 0);
        EXPECT_EQ(record->maps[0].flags & 2, 2u);
        EXPECT_EQ(host.frees, 1);
        // 256 * 256 pixels of 3 bytes are 196608, and a row of 768 bytes has no padding.
        EXPECT_EQ(host.allocatedSizes, std::vector<int32_t>{196608});
        ASSERT_NE(writer.texture, nullptr);
        EXPECT_EQ(writer.texture->Width(), 256);
        EXPECT_EQ(writer.texture->Stride(), 768);
        // The maps have been freed by now, so these bytes must come from the writer's own copy.
        const uint8_t* bytes = writer.texture->Data();
        EXPECT_EQ(bytes[0], 0x11);
        EXPECT_EQ(bytes[1], 0x22);
        EXPECT_EQ(bytes[2], 0x33);
        EXPECT_EQ(bytes[5], 0x34);
    }
    EXPECT_EQ(host.disposals, 1) << "the block goes back to the host with the writer";
}

TEST_F(TextureMapFixture, HeldBumpOnlyAndFailedAllocationCases)
{
    // Only a further map kind wanted: no texture, nothing rendered.
    record->maps[9].valid = 1;
    CTerrainFileWriter writer;
    writer.host = &host.table;
    EXPECT_EQ(writer.PrepareTexture(record->maps, size), 0);
    EXPECT_EQ(writer.texture, nullptr);
    EXPECT_EQ(host.renders, 0);

    // A map the host holds already is converted without rendering or freeing.
    std::vector<uint32_t> held(4, 0xFFABCDEFu);
    // valid is still 0 here: the pixel pointer alone marks the map as held.
    record->maps[0].pixels = held.data();
    record->maps[0].width = record->maps[0].height = 2;
    EXPECT_EQ(writer.PrepareTexture(record->maps, size), 0);
    ASSERT_NE(writer.texture, nullptr);
    EXPECT_EQ(writer.texture->Data()[0], 0xAB);
    EXPECT_EQ(host.renders, 0);
    EXPECT_EQ(host.frees, 0);

    // Sizes the host cannot mean are refused before any block is asked for.
    for (int32_t side : {-1, 0, 1 << 20}) {
        // The pixels from above are still set, so the size is what gets refused. A side of 1 << 20
        // would need 3 * 2^40 bytes, far beyond the 32-bit size HostAllocate takes. A refusal also
        // drops the texture of the previous call.
        record->maps[0].width = record->maps[0].height = side;
        EXPECT_EQ(writer.PrepareTexture(record->maps, size), kPlugErrBadSize) << side;
        EXPECT_EQ(writer.texture, nullptr);
    }
    // The one block is that of the 2 x 2 map above.
    EXPECT_EQ(host.allocations, 1);

    // A failed allocation is the answer, and rendered maps are still freed.
    record->maps[0] = PluginImageRecord{};
    record->maps[0].valid = 1;
    host.allocateAnswer = 10002;
    EXPECT_EQ(writer.PrepareTexture(record->maps, size), 10002);
    EXPECT_EQ(host.frees, 1);
    EXPECT_EQ(writer.texture, nullptr);
}

TEST_F(TextureMapFixture, MapsAreSavedBesideTheFileUnderItsName)
{
    // The path text starts 8 bytes into fileSpec.
    std::strcpy(reinterpret_cast<char*>(record->fileType.fileSpec + 8), "/tmp/out/terrain.v1.obj");
    record->maps[0].valid = 1;
    record->maps[2].valid = 1;
    CMeshDelegateExport exporter(&host.table);
    ASSERT_EQ(exporter.RenderAndSaveMaps(record.get(), size), 0);
    // Unlike embedding, saving keeps the further maps and gives them the requested size as well.
    EXPECT_EQ(record->maps[2].width, 256);
    EXPECT_EQ(host.baseName, "terrain.v1");
    EXPECT_EQ(host.savedPath, "/tmp/out/terrain.v1.obj");
    EXPECT_EQ(host.frees, 1);
    EXPECT_EQ(record->done, 1);

    char base[16];
    // Both kinds of slash separate folders, a dot in a folder name is no extension, and a leading
    // dot belongs to the name. Only the last extension goes, so terrain.v1.obj gives terrain.v1.
    const struct {
        const char* path;
        const char* base;
    } names[] = {{"plain", "plain"}, {"a\\\\b\\\\c.d", "c"}, {"/x.y/z", "z"}, {".hidden", ".hidden"}};
    for (const auto& n : names) {
        CMeshDelegateExport::BaseName(n.path, base, sizeof base);
        EXPECT_STREQ(base, n.base) << n.path;
    }
}

TEST_F(TextureMapFixture, ACancelAtSavingSavesNothingAndFreesTheMaps)
{
    record->maps[0].valid = 1;
    // This text is shown when the maps are already rendered, so the cancel must still free them,
    // pass 24 on and leave done at 0.
    host.cancelText = "Saving Image Maps";
    CMeshDelegateExport exporter(&host.table);
    EXPECT_EQ(exporter.RenderAndSaveMaps(record.get(), size), 24);
    EXPECT_EQ(host.saves, 0);
    EXPECT_EQ(host.frees, 1);
    EXPECT_EQ(record->done, 0);
}

}  // namespace
