// The built DXF plug-in, loaded as the host loads it, answering its selectors.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "plugins/dxfloader/tests/DxfFixtures.h"
#include "quarn/files/PluginAbi.h"

namespace {

// Opens the built library anew for each test and finds its functions by their exported names, so a
// wrong export or an unresolved symbol fails here even when the code itself is right.
class DxfLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library_ = dlopen(QUARN_PLUGIN_DIR "/dxfloader.vlo", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        entry_ = reinterpret_cast<PluginEntryProc>(dlsym(library_, "VLIMPORTOBJECTPLUGINENTRY"));
        ASSERT_NE(entry_, nullptr);
        // The plug-in reports the record sizes it was built with. They must equal those of the
        // header used here, or both sides would read different fields from the same memory.
        auto sizes = reinterpret_cast<PluginRecordSizesProc>(dlsym(library_, QUARN_PLUGIN_RECORD_SIZES_NAME));
        ASSERT_NE(sizes, nullptr);
        EXPECT_EQ(std::memcmp(sizes(), &kPluginRecordSizes, sizeof(kPluginRecordSizes)), 0);
    }
    void TearDown() override
    {
        // Called even when SetUp stopped at a failed dlopen, hence the test for null.
        if (library_)
            dlclose(library_);
    }
    // The entry takes the host before the record. The host stays null for selectors that do not
    // import.
    int32_t Call(uint32_t selector, void* record, PluginHostTable* host = nullptr) { return entry_(selector, host, record); }

    void* library_ = nullptr;
    PluginEntryProc entry_ = nullptr;
};

TEST_F(DxfLoaderTest, SelectorsAnswerTheFileTypeAndName)
{
    PluginVersionRecord version{};
    EXPECT_EQ(Call(kPlugInit, &version), 0);
    EXPECT_EQ(version.oldestHost[3], 21u);
    PluginFileTypeRecord record{};
    // The same field serves both ways: here it returns the number of formats, while the next call
    // reads it as an index from 0.
    EXPECT_EQ(Call(kPlugCountFormats, &record), 0);
    EXPECT_EQ(record.typeIndex, 1);
    record.typeIndex = 0;
    EXPECT_EQ(Call(kPlugGetFormat, &record), 0);
    EXPECT_STREQ(record.path, "AutoCAD DXF Files (*.dxf)");
    EXPECT_STREQ(record.typeName, "DXF File");
    EXPECT_STREQ(record.extension, ".dxf");
    // Index 1 is one past the only format. The answer is still 0, so a caller sees the end only
    // from the record, which must keep each byte of the 0x55 pattern.
    PluginFileTypeRecord untouched;
    std::memset(&untouched, 0x55, sizeof(untouched));
    untouched.typeIndex = 1;
    const PluginFileTypeRecord copy = untouched;
    EXPECT_EQ(Call(kPlugGetFormat, &untouched), 0);
    EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof(copy)), 0);
    // The name comes back in the path field, over the format's description.
    EXPECT_EQ(Call(kPlugGetName, &record), 0);
    EXPECT_STREQ(record.path, "AutoCAD DXF Import");
    EXPECT_EQ(Call(kPlugClearExtension, &record), 0);
    EXPECT_STREQ(record.extension, "");
    EXPECT_EQ(Call(kPlugTerminate, nullptr), 0);
}

TEST_F(DxfLoaderTest, ProbeAndImportThroughTheEntry)
{
    DxfTempFolder folder;
    DxfText t;
    t.eol = "\r\n";
    t(999, "exported").Begin("ENTITIES").Face("0", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).End().Eof();
    PluginFileTypeRecord record{};
    // A value the plug-in has no format for, so that a write by the probe would show.
    record.typeIndex = 7;
    std::snprintf(record.path, sizeof(record.path), "%s", folder.Write("a.dxf", t.text).c_str());
    EXPECT_EQ(Call(kPlugProbeFile, &record), kPlugYes);
    EXPECT_EQ(record.typeIndex, 7); // the probe writes no type
    SRecordingHost host;
    EXPECT_EQ(Call(kPlugImport, &record, &host.table), 0);
    EXPECT_EQ(host.TriangleCount(), 1u);
    PluginFileTypeRecord other{};
    // Well formed pairs without a SECTION: the probe answers no by 0, not by an error, and the
    // import then refuses the file by itself.
    std::snprintf(other.path, sizeof(other.path), "%s", folder.Write("b.dxf", "  0\nLINE\n").c_str());
    EXPECT_EQ(Call(kPlugProbeFile, &other), 0);
    EXPECT_EQ(Call(kPlugImport, &other, &host.table), kPlugErrOpen);
}

} // namespace
