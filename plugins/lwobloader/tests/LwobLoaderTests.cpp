// The built plug-in, loaded as the host loads it, answering its selectors.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "plugins/common/tests/PlugInTestSupport.h"
#include "plugins/lwobloader/tests/LwFixtures.h"

namespace {

class LwobLoaderTest : public PlugInLibraryTest {
protected:
    // Runs before each test. The path is joined from two string literals, so QUARN_PLUGIN_DIR must
    // itself be a quoted literal.
    void SetUp() override { Load(QUARN_PLUGIN_DIR "/lwobloader.vlo"); }
};

TEST_F(LwobLoaderTest, AnswersItsSelectorsAndImportsThroughTheEntry)
{
    PluginVersionRecord version{};
    EXPECT_EQ(Call(kPlugInit, &version), 0);
    EXPECT_EQ(version.interfaceVersion[0], 1u);
    PluginFileTypeRecord record{};
    EXPECT_EQ(Call(kPlugCountFormats, &record), 0);
    // The count of formats comes back in typeIndex, the same field that selects a format in the
    // calls below.
    EXPECT_EQ(record.typeIndex, 2);
    const struct {
        int32_t type;
        const char *description, *extension;
    } formats[] = {{0, "LightWave Object Files (*.lwo)", ".lwo"}, {1, "LightWave Scene Files (*.lws)", ".lws"}};
    for (const auto& f : formats) {
        // The pattern shows which bytes the plug-in writes. It has to go in before typeIndex,
        // which it would otherwise overwrite.
        std::memset(&record, 0x55, sizeof(record));
        record.typeIndex = f.type;
        EXPECT_EQ(Call(kPlugGetFormat, &record), 0);
        EXPECT_STREQ(record.path, f.description);
        EXPECT_STREQ(record.typeName, "LightWave File");
        EXPECT_STREQ(record.extension, f.extension);
        // ".lwo" and its terminator take bytes 0 to 4, so byte 5 must still hold the pattern.
        EXPECT_EQ(record.extension[5], 0x55);
    }
    EXPECT_EQ(Call(kPlugGetName, &record), 0);
    EXPECT_STREQ(record.path, "LightWave Import");

    PlugInTestFolder folder;
    record = {};
    // A single polygon of three corners with surface 1, hence one mesh and one triangle below.
    const std::string object = lwtest::Form("LWOB", lwtest::SquarePoints() + lwtest::Chunk("SRFS", lwtest::S0("S")) +
                                                        lwtest::Chunk("POLS", lwtest::U2(3) + lwtest::U2(0) + lwtest::U2(1) +
                                                                                  lwtest::U2(2) + lwtest::U2(1)));
    // The upper-case extension must be accepted as well.
    std::snprintf(record.path, sizeof(record.path), "%s", folder.Write("Model.LWO", object).c_str());
    EXPECT_EQ(Call(kPlugProbeFile, &record), kPlugYes);
    SRecordingHost host;
    EXPECT_EQ(Call(kPlugImport, &record, &host.table), 0);
    ASSERT_EQ(host.meshes.size(), 1u);
    EXPECT_EQ(host.meshes[0].triangles.size(), 1u);
    // No such file is written; the answer must be a plain no.
    std::snprintf(record.path, sizeof(record.path), "%s", "model.obj");
    EXPECT_EQ(Call(kPlugProbeFile, &record), kPlugNo);
    EXPECT_EQ(Call(kPlugTerminate, nullptr), 0);
}

} // namespace
