/*
 * Drives the exporter through its three layers: TerrainSaverDispatch for the selectors,
 * TerrainExportRun for a whole export, and the small transform helpers on their own. A fake host
 * fills the function table with stubs that count their calls and give answers set by the test. The
 * stubs are plain functions, so they reach the running test through one global pointer that the
 * fixture sets and clears. The last test loads the built module instead and calls it through its
 * exported entry.
 */
#include "plugins/terrainsaver/TerrainExport.h"
#include "plugins/terrainsaver/TerrainMesh.h"

#include "fulcrum/core/IntlSupport.h"
#include "quarn/files/PluginAbi.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A host whose every service is counted; answers are set per test.
struct TerrainExportHost {
    PluginHostTable table{};
    int findFormats = 0, findSelector = -1, valueCalls = 0, delegateCalls = 0, renders = 0;
    int32_t findType = 0;
    void* findObject = reinterpret_cast<void*>(1);
    std::string findPath;
    int32_t valueAnswer = 0, renderAnswer = 0;
    bool document = true, delegated = false, delegateSetsDone = false;
    std::string dataFolder = "/nonexistent-terrain-data/";
};
TerrainExportHost* terrainExportHost = nullptr;

// The cast holds only because the exporter passes the head of a whole PluginExportRecord, whose
// file type record comes first. The values are copied out at once, as the record may change after
// the call returns.
int32_t TerrainExportFind(PluginFileTypeRecord* record, int32_t selector)
{
    auto* full = reinterpret_cast<PluginExportRecord*>(record);
    ++terrainExportHost->findFormats;
    terrainExportHost->findSelector = selector;
    terrainExportHost->findType = full->objectType;
    terrainExportHost->findObject = full->object;
    terrainExportHost->findPath = record->path;
    return 0;
}
PluginDoc TerrainExportDocument()
{
    // The handle is a made-up address that no stub dereferences; only null or not null matters.
    // The same goes for the delegate at 0x20 further down.
    return terrainExportHost->document ? reinterpret_cast<PluginDoc>(0x10) : nullptr;
}
// Id 1 reads as 0 and every other id as 1. The value is written even when valueAnswer is an error,
// so a test sees whether the exporter heeds the answer rather than the value.
int32_t TerrainExportValue(PluginDoc, PluginObject, int32_t id, float* value)
{
    ++terrainExportHost->valueCalls;
    *value = id == 1 ? 0.0f : 1.0f;
    return terrainExportHost->valueAnswer;
}
int32_t TerrainExportAttributes(PluginDoc, PluginObject, int32_t, float* data)
{
    // Three rows of axes followed by the position, here all zero.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(data, identity, sizeof identity);
    return 0;
}
int32_t TerrainExportFolder(char* path, int32_t size)
{
    std::snprintf(path, size_t(size), "%s", terrainExportHost->dataFolder.c_str());
    return 0;
}
int32_t TerrainExportFormat(SIOFormatItem* out, int32_t)
{
    // A non-null delegate tells the exporter that another plug-in handles the format; null leaves
    // the writing to the exporter itself.
    out->delegate = terrainExportHost->delegated ? reinterpret_cast<CVLPlugin*>(0x20) : nullptr;
    return 0;
}
int32_t TerrainExportDelegate(int32_t selector, void* data, int32_t)
{
    ++terrainExportHost->delegateCalls;
    // Setting done in the record is how a delegate says that it has exported the object
    // completely. Other selectors leave the record untouched.
    if (selector == kPlugExportObject && terrainExportHost->delegateSetsDone)
        static_cast<PluginExportRecord*>(data)->done = 1;
    return 0;
}
int32_t TerrainExportRender(PluginObject, PluginImageRecord[10], int32_t, PluginImageRecord*)
{
    ++terrainExportHost->renders;
    return terrainExportHost->renderAnswer;
}
int32_t TerrainExportFree(PluginImageRecord[10], PluginImageRecord*)
{
    return 0;
}

// Wires the stubs into the table and prepares a valid record: a square 17 x 17 height field of the
// type that can be exported. Tests then spoil one thing at a time. The record and the field hold
// raw pointers into the fixture, so grid must not be resized once the constructor has run.
struct TerrainExportFixture : ::testing::Test {
    TerrainExportFixture()
    {
        terrainExportHost = &host;
        PluginHostTable& t = host.table;
        t.HostFindFormats = TerrainExportFind;
        t.HostGetDocument = TerrainExportDocument;
        t.HostGetObjectValue = TerrainExportValue;
        t.HostGetObjectAttributes = TerrainExportAttributes;
        t.HostGetPlugInDataFolder = TerrainExportFolder;
        t.HostGetObjectType = [](PluginDoc, PluginObject, int32_t* type) -> int32_t {
            *type = 0x68666C64;
            return 0;
        };
        t.HostGetFormatInfo = TerrainExportFormat;
        t.HostCallFormatDelegate = TerrainExportDelegate;
        t.HostRenderTextureMaps = TerrainExportRender;
        t.HostFreeTextureMaps = TerrainExportFree;
        // The tests count on these zeros: done is 0, no map is valid, the type capacity is 0 and
        // the path is empty until a test changes them.
        std::memset(record.get(), 0, sizeof(PluginExportRecord));
        grid.assign(17 * 17, 0);
        for (size_t i = 0; i < grid.size(); ++i)
            grid[i] = uint16_t(20000 + 997 * (i % 23));
        field.width = field.height = 17;
        field.samples = grid.data();
        record->data = &field;
        record->objectType = 0x68666C64;
    }
    ~TerrainExportFixture() override { terrainExportHost = nullptr; }
    // A fresh folder under the temporary one, its "terrain.vrn" the record's path.
    std::string OutputPath(const char* prefix)
    {
        const auto folder = std::filesystem::temp_directory_path() /
                            (prefix + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "terrain.vrn").string();
        std::snprintf(record->fileType.path, sizeof record->fileType.path, "%s", path.c_str());
        return path;
    }
    // The run's job over mesh, built on the fixture's grid with its base at low, 9 points a row.
    STerrainExportJob Job(CTerrainMesh& mesh, float low)
    {
        mesh.Init(&host.table, grid.data(), 17, 17);
        mesh.SetRange(low, 1.0f);
        mesh.SetResolution(9);
        STerrainExportJob job;
        job.host = &host.table;
        job.record = record.get();
        job.mesh = &mesh;
        return job;
    }
    TerrainExportHost host;
    std::unique_ptr<PluginExportRecord> record = std::make_unique<PluginExportRecord>();
    std::vector<uint16_t> grid;
    PluginHeightFieldRecord field{};
};

TEST_F(TerrainExportFixture, TheInformationalSelectorsAnswerFromTheStringTable)
{
    EXPECT_EQ(TerrainSaverDispatch(kPlugInit, &host.table, nullptr), 0);
    PluginVersionRecord version{};
    version.language = 2;
    EXPECT_EQ(TerrainSaverDispatch(kPlugInit, &host.table, &version), 0);
    // The first four words are the expected interface version, the last four the oldest host; 16
    // bytes cover one group of four.
    const uint32_t words[8] = {1, 0, 1, 0, 4, 0, 0, 21};
    EXPECT_EQ(std::memcmp(version.interfaceVersion, words, 16), 0);
    EXPECT_EQ(std::memcmp(version.oldestHost, words + 4, 16), 0);
    EXPECT_EQ(CIntlSupport::language, CIntlSupport::kChinese) << "the interface language is the host's";
    version.language = 7;
    EXPECT_EQ(TerrainSaverDispatch(kPlugInit, &host.table, &version), 0);
    EXPECT_EQ(CIntlSupport::language, CIntlSupport::kEuropean) << "an unknown language is European";

    PluginFileTypeRecord& type = record->fileType;
    EXPECT_EQ(TerrainSaverDispatch(kPlugCountFormats, &host.table, &type), 0);
    // The number of formats comes back in typeIndex, the same field that carries the index into
    // kPlugGetFormat, hence the explicit index set before each of those calls.
    EXPECT_EQ(type.typeIndex, 1);
    type.typeIndex = 1;
    // Filling the field with x shows how far the exporter writes: the bytes after the extension
    // and its terminating zero must still be x.
    std::memset(type.extension, 'x', sizeof type.extension);
    EXPECT_EQ(TerrainSaverDispatch(kPlugGetFormat, &host.table, &type), 0);
    EXPECT_EQ(type.path[0], 0) << "index 1 leaves the record alone";
    type.typeIndex = 0;
    EXPECT_EQ(TerrainSaverDispatch(kPlugGetFormat, &host.table, &type), 0);
    EXPECT_STREQ(type.path, "Skarvo Files (*.vrn)");
    EXPECT_STREQ(type.typeName, "Skarvo File");
    EXPECT_EQ(std::memcmp(type.extension, ".vrn\0xxx", 8), 0) << "five bytes written, no more";
    EXPECT_EQ(TerrainSaverDispatch(kPlugGetName, &host.table, &type), 0);
    EXPECT_STREQ(type.path, "Mesh Export");
    EXPECT_EQ(TerrainSaverDispatch(kPlugClearExtension, &host.table, &type), 0);
    EXPECT_EQ(type.extension[0], 0);

    // A yes needs both format index 0 and the one type that can be exported. Each other row gets
    // exactly one of the two wrong.
    const struct {
        int32_t index, objectType, answer;
    } asks[] = {{0, 0x68666C64, kPlugYes}, {1, 0x68666C64, kPlugNo}, {0, 0x73796D68, kPlugNo}, {0, 0x746D7368, kPlugNo}};
    for (const auto& a : asks) {
        record->fileType.typeIndex = a.index;
        record->objectType = a.objectType;
        EXPECT_EQ(TerrainSaverDispatch(kPlugCanExportType, &host.table, record.get()), a.answer);
    }
    int32_t types[2] = {0, 0};
    record->types = types;
    // The 7 is a marker: with no capacity the count must not be touched, and with room for two it
    // becomes 1, the number of types written.
    record->typeCount = 7;
    EXPECT_EQ(TerrainSaverDispatch(kPlugListExportTypes, &host.table, record.get()), 0);
    EXPECT_EQ(record->typeCount, 7) << "capacity 0: nothing";
    record->typeCapacity = 2;
    EXPECT_EQ(TerrainSaverDispatch(kPlugListExportTypes, &host.table, record.get()), 0);
    EXPECT_EQ(types[0], 0x68666C64);
    EXPECT_EQ(record->typeCount, 1);
    // Selectors that the exporter does not handle are answered with 0 rather than an error.
    for (uint32_t other : {1u, 5u, 15u, 17u, 100u})
        EXPECT_EQ(TerrainSaverDispatch(other, &host.table, record.get()), 0) << other;
}

TEST_F(TerrainExportFixture, ExtendingTheFormatsAsksForTriangleMeshExportersOnlyForHeightFields)
{
    std::strcpy(record->fileType.path, "/tmp/out.obj");
    // A non-null object makes the later check mean something: the exporter has to clear it for the
    // query, since it asks about a type and not about this object.
    record->object = reinterpret_cast<void*>(0x99);
    for (int32_t type : {0x73796D68, 0x746D7368}) {
        record->objectType = type;
        EXPECT_EQ(TerrainSaverDispatch(kPlugExtendFormats, &host.table, record.get()), 0);
    }
    EXPECT_EQ(host.findFormats, 0);
    record->objectType = 0x68666C64;
    EXPECT_EQ(TerrainSaverDispatch(kPlugExtendFormats, &host.table, record.get()), 0);
    EXPECT_EQ(host.findFormats, 1);
    EXPECT_EQ(host.findSelector, kPlugCanExportType);
    // The host is asked for the mesh type, not the record's own, so that the formats of mesh
    // exporters become available for a height field.
    EXPECT_EQ(host.findType, 0x746D7368);
    EXPECT_EQ(host.findObject, nullptr);
    EXPECT_EQ(host.findPath, "/tmp/out.obj");
}

TEST_F(TerrainExportFixture, TheExportNeedsADocumentAndItsResources)
{
    // Without a document the export ends quietly with 0 before any value is read, so callers must
    // look at done to learn whether something was written.
    host.document = false;
    EXPECT_EQ(TerrainSaverDispatch(kPlugExportObject, &host.table, record.get()), 0);
    EXPECT_EQ(host.valueCalls, 0);
    EXPECT_EQ(record->done, 0) << "nothing was exported";
    host.document = true;
    host.valueAnswer = 10008;
    // An error from the host's value call is passed on unchanged.
    EXPECT_EQ(TerrainSaverDispatch(kPlugExportObject, &host.table, record.get()), 10008);
    host.valueAnswer = 0;
    EXPECT_EQ(TerrainSaverDispatch(kPlugExportObject, &host.table, record.get()), 13) << "no exportterrain.dat";
    EXPECT_EQ(record->done, 0);
    // From here each step breaks one demand on the height field and repairs the one before, so
    // every answer has a single cause: a side of 1, then 17 x 1, then no samples, then no field at
    // all.
    field.width = field.height = 1;
    EXPECT_EQ(TerrainSaverDispatch(kPlugExportObject, &host.table, record.get()), kPlugErrNullArg);
    field.width = 17;
    EXPECT_EQ(TerrainSaverDispatch(kPlugExportObject, &host.table, record.get()), kPlugErrNullArg) << "not square";
    field.height = 17;
    field.samples = nullptr;
    EXPECT_EQ(TerrainSaverDispatch(kPlugExportObject, &host.table, record.get()), kPlugErrNullArg);
    record->data = nullptr;
    EXPECT_EQ(TerrainSaverDispatch(kPlugExportObject, &host.table, record.get()), kPlugErrNullArg);
}

TEST(TerrainExportTransform, OnlyPlainHeightFieldsAreShiftedAlongTheirVertical)
{
    CPB_Matrix34 m;
    // The second row (0, 0.5, 0.25) is the vertical axis and the last row (1, 2, 3) the position.
    // A shifted type moves by -32767 times that axis: 2 - 16383.5 in the second coordinate and 3 -
    // 8191.75 in the third. The products are exact in float, so the test can compare for equality.
    m.Set(1, 0, 0, 0, 0.5f, 0.25f, 0, 0, 1, 1, 2, 3);
    const struct {
        int32_t type;
        bool shifted;
    } types[] = {{0x68666C64, true}, {0x73796D68, false}, {0x73666466, false}};
    for (const auto& t : types) {
        EXPECT_EQ(TerrainExportIsSymmetric(t.type), !t.shifted);
        const CPB_Matrix34 out = TerrainExportShifted(m, TerrainExportIsSymmetric(t.type));
        EXPECT_EQ(out.m[9], 1.0f);
        EXPECT_EQ(out.m[10], t.shifted ? 2.0f - 32767.0f * 0.5f : 2.0f);
        EXPECT_EQ(out.m[11], t.shifted ? 3.0f - 32767.0f * 0.25f : 3.0f);
    }
}

TEST(TerrainExportTransform, RotationIsDroppedAndScaleAndPositionKept)
{
    CPB_Matrix34 placed;
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // The scale survives as the length of each row: (2c, 0, -2s) has length 2 because the squares
    // of c and s add up to 1. The second matrix, default-constructed, adds nothing to the result.
    placed.Set(2 * c, 0, -2 * s, 0, 3, 0, 2 * s, 0, 2 * c, 10, 20, 30);  // scale (2, 3, 2), turned about y
    const CPB_Matrix34 out = TerrainExportTransform(placed, CPB_Matrix34());
    const float expected[12] = {2, 0, 0, 0, 3, 0, 0, 0, 2, 10, 20, 30};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(out.m[i], expected[i], 1e-5f) << i;
}

TEST_F(TerrainExportFixture, TheOwnFormatWritesAnAdaptiveMeshAndADelegateSkipsTheMaps)
{
    const std::string path = OutputPath("terrain-export-");
    CTerrainMesh mesh;
    STerrainExportJob job = Job(mesh, 0.0f);
    // A cancel while the texture is rendered writes nothing and is no error.
    record->maps[0].valid = 1;
    host.renderAnswer = 10022;
    EXPECT_EQ(TerrainExportRun(job), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(record->done, 0);
    EXPECT_FALSE(mesh.gridMode) << "the file always gets the adaptive triangulation";

    record->maps[0].valid = 0;
    ASSERT_EQ(TerrainExportRun(job), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(record->done, 1);

    host.delegated = true;
    host.delegateSetsDone = true;
    record->maps[0].valid = 1;
    host.renders = 0;
    host.renderAnswer = 0;
    // The local name hides the fixture's grid in this test only; Job is a member and still builds
    // from the fixture's samples.
    CTerrainMesh grid;
    job = Job(grid, 0.0f);
    ASSERT_EQ(TerrainExportRun(job), 0);
    // The delegate is called three times in the run, and once it has set done at
    // kPlugExportObject, no texture is rendered although a map is valid.
    EXPECT_EQ(host.delegateCalls, 3);
    EXPECT_EQ(host.renders, 0) << "the delegate exported everything";
    EXPECT_EQ(record->done, 1);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    // A job with nothing filled in is refused with 6 before any of its pointers is used.
    EXPECT_EQ(TerrainExportRun(*std::make_unique<STerrainExportJob>()), 6);
}

TEST_F(TerrainExportFixture, ATerrainCutAboveItsLowestPointIsWrittenWhole)
{
    const std::string path = OutputPath("terrain-export-cut-");
    // Samples run from 20000 to 41934: a base at 0.4 (26214) cuts the low ones away.
    CTerrainMesh mesh;
    // In the repeating pattern the seven lowest values, 20000 to 25982, lie under the base and the
    // eighth, 26979, is the first above it. The surface therefore crosses the base in many places.
    STerrainExportJob job = Job(mesh, 0.4f);
    ASSERT_EQ(TerrainExportRun(job), 0);
    EXPECT_EQ(record->done, 1);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    // The .partial name may exist only while the file is being written; a finished export must
    // leave none behind.
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

}  // namespace

namespace {

TEST(TerrainSaverModule, TheBuiltPlugInAnswersThroughItsEntry)
{
    // RTLD_NOW resolves every function symbol while loading, so an unresolved one fails here with
    // a message instead of at a later call. RTLD_LOCAL keeps the module's symbols from serving
    // libraries loaded afterwards.
    void* module = dlopen(QUARN_PLUGIN_DIR "/terrainsaver.vlb", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using Entry = int32_t (*)(uint32_t, PluginHostTable*, void*);
    // The entry is looked up by its plain name, so it must be exported without C++ name mangling.
    auto entry = reinterpret_cast<Entry>(dlsym(module, "VLEXPORTOBJECTPLUGINENTRY"));
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(dlsym(module, QUARN_PLUGIN_RECORD_SIZES_NAME), nullptr) << "the host checks the record sizes";
    // No host service is set in this table: the two calls below have to work without calling back.
    PluginHostTable table{};
    PluginVersionRecord version{};
    EXPECT_EQ(entry(kPlugInit, &table, &version), 0);
    EXPECT_EQ(version.interfaceVersion[0], 1u);
    EXPECT_EQ(version.interfaceVersion[2], 1u);
    EXPECT_EQ(entry(17, &table, nullptr), 0);
    dlclose(module);
}

} // namespace
