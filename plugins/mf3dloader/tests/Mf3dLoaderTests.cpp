// The built plug-in library, loaded as the host loads it, answering its selectors.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "plugins/common/tests/PlugInTestSupport.h"
#include "plugins/common/tests/RecordingHost.h"
#include "plugins/mf3dloader/tests/MfFixtures.h"
#include "quarn/files/PluginAbi.h"

namespace {

class Mf3dLoaderTest : public PlugInLibraryTest {
protected:
    // Runs before each test, so every test starts from its own Load call. The path is joined from
    // adjacent string literals, which requires QUARN_PLUGIN_DIR to be defined as a quoted string
    // by the build.
    void SetUp() override { Load(QUARN_PLUGIN_DIR "/mf3dloader.vlo"); }
};

TEST_F(Mf3dLoaderTest, FormatsNameAndVersionAreAnswered)
{
    PluginVersionRecord version{};
    EXPECT_EQ(Call(kPlugInit, &version), 0);
    EXPECT_EQ(version.interfaceVersion[2], 1u);
    EXPECT_EQ(version.oldestHost[3], 21u);
    // The initialising selector has to answer 0 without a record to fill as well.
    EXPECT_EQ(Call(kPlugInit, nullptr), 0);

    PluginFileTypeRecord record{};
    EXPECT_EQ(Call(kPlugCountFormats, &record), 0);
    EXPECT_EQ(record.typeIndex, 3);
    const struct {
        int32_t type;
        const char* description;
        const char* typeName;
        const char* extension;
    } formats[] = {{0, "3DMF (ASCII) Files (*.t3d)", "QuickDraw 3D (ASCII) File", ".t3d"},
                   {1, "3DMF (Binary) Files (*.b3d)", "QuickDraw 3D (Binary) File", ".b3d"},
                   {2, "3DMF (Binary) Files (*.3mf)", "QuickDraw 3D (Binary) File", ".3mf"}};
    for (const auto& f : formats) {
        // The fill pattern makes bytes the plug-in leaves alone recognisable. ".t3d" and its
        // terminator take bytes 0 to 4, so byte 5 must still hold 0x55.
        std::memset(&record, 0x55, sizeof(record));
        record.typeIndex = f.type;
        EXPECT_EQ(Call(kPlugGetFormat, &record), 0);
        EXPECT_STREQ(record.path, f.description);
        EXPECT_STREQ(record.typeName, f.typeName);
        EXPECT_STREQ(record.extension, f.extension);
        EXPECT_EQ(record.extension[5], 0x55); // the extension keeps to its 5 bytes
    }
    // Indices just past either end of 0 to 2 are answered with 0 yet must leave the record alone,
    // which the byte comparison with a copy taken beforehand proves.
    for (const int32_t outside : {3, -1}) {
        PluginFileTypeRecord untouched;
        std::memset(&untouched, 0x55, sizeof(untouched));
        untouched.typeIndex = outside;
        PluginFileTypeRecord copy = untouched;
        EXPECT_EQ(Call(kPlugGetFormat, &untouched), 0);
        EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof(copy)), 0) << outside;
    }
    EXPECT_EQ(Call(kPlugGetName, &record), 0);
    EXPECT_STREQ(record.path, "3DMF Import");
    EXPECT_EQ(Call(kPlugClearExtension, &record), 0);
    EXPECT_STREQ(record.extension, "");
    // Selectors with nothing to do for this plug-in still report success.
    for (const uint32_t other : {6u, 9u, 12u, 99u})
        EXPECT_EQ(Call(other, &record), 0);
    EXPECT_EQ(Call(kPlugTerminate, nullptr), 0);
    // A second terminate without an initialise in between must succeed too.
    EXPECT_EQ(Call(kPlugTerminate, nullptr), 0);
}

TEST_F(Mf3dLoaderTest, TheProbeClaimsOnlyTheHeadersItKnows)
{
    MfTempFolder folder;
    const struct {
        const char* what;
        std::string content;
        int32_t answer;
        int32_t type;
    } cases[] = {
        {"text of exactly 10 bytes", "3DMetafile", kPlugYes, 0},
        {"nine bytes of it", "3DMetafil", kPlugNo, -1},
        {"binary big-endian", "3DMF" + std::string(12, '\0'), kPlugYes, 1},
        {"a short binary head", "3DMF\0\0", kPlugNo, -1},
        {"binary little-endian", "FMD3" + std::string(12, '\0'), kPlugNo, -1},
        {"text after a comment", "# x\n3DMetafile ( 1 6 Normal toc> )", kPlugNo, -1},
        {"empty", "", kPlugNo, -1},
    };
    for (const auto& c : cases) {
        PluginFileTypeRecord record{};
        // Starts at -1 so that a refused file shows the index was left untouched, while a claimed
        // one shows the format number that was set.
        record.typeIndex = -1;
        std::snprintf(record.path, sizeof(record.path), "%s", folder.Write("probe", c.content).c_str());
        EXPECT_EQ(Call(kPlugProbeFile, &record), c.answer) << c.what;
        EXPECT_EQ(record.typeIndex, c.type) << c.what;
    }
    // A path that cannot be opened is an ordinary "no", not an error code.
    PluginFileTypeRecord missing{};
    std::snprintf(missing.path, sizeof(missing.path), "/nonexistent/x.b3d");
    EXPECT_EQ(Call(kPlugProbeFile, &missing), kPlugNo);
}

TEST_F(Mf3dLoaderTest, TheImportSelectorReadsLittleEndianFilesTheProbeLeaves)
{
    MfTempFolder folder;
    // Little-endian fields turn the header code into the bytes "FMD3", the same start the probe
    // test expects to be refused. Import does not depend on the probe's answer.
    const MfBin b{false};
    SRecordingHost host;
    PluginFileTypeRecord record{};
    std::snprintf(record.path, sizeof(record.path), "%s",
                  folder.Write("le.3mf", b.Header() + b.Triangle() + b.Triangle(1)).c_str());
    EXPECT_EQ(Call(kPlugImport, &record, &host.table), 0);
    EXPECT_EQ(host.TriangleCount(), 2u);
    EXPECT_EQ(host.calls.back(), "end 3DMF Group 1");
}

} // namespace
