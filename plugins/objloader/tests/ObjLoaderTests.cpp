// The built plug-in, loaded as the host loads it, answering its selectors.

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "plugins/common/tests/PlugInTestSupport.h"
#include "plugins/objloader/tests/ObjFixtures.h"
#include "quarn/files/PluginAbi.h"

namespace {

class ObjLoaderTest : public PlugInLibraryTest {
protected:
    // The directory macro is a string literal, joined to the file name at compile time. Loading
    // here gives each test the library before its first Call.
    void SetUp() override { Load(QUARN_PLUGIN_DIR "/objloader.vlo"); }
};

// The calls follow a session with the host: initialise first, terminate last, with a probe before
// the import.
TEST_F(ObjLoaderTest, AnswersItsSelectorsAndImportsThroughTheEntry)
{
    PluginVersionRecord version{};
    EXPECT_EQ(Call(kPlugInit, &version), 0);
    EXPECT_EQ(version.interfaceVersion[2], 1u);
    EXPECT_EQ(version.oldestHost[3], 21u);

    PluginFileTypeRecord record{};
    EXPECT_EQ(Call(kPlugCountFormats, &record), 0);
    // The number of formats comes back in typeIndex, the field that then selects a format by its
    // index from 0.
    EXPECT_EQ(record.typeIndex, 1);
    // The fill makes untouched bytes recognisable. It overwrites typeIndex too, which therefore
    // has to be set again.
    std::memset(&record, 0x55, sizeof(record));
    record.typeIndex = 0;
    EXPECT_EQ(Call(kPlugGetFormat, &record), 0);
    EXPECT_STREQ(record.path, "Wavefront OBJ Files (*.obj)");
    EXPECT_STREQ(record.typeName, "OBJ File");
    EXPECT_STREQ(record.extension, ".obj");
    // ".obj" takes bytes 0 to 3 and its terminator byte 4, so byte 5 must keep the fill: the rest
    // of the field is not padded.
    EXPECT_EQ(record.extension[5], 0x55);
    PluginFileTypeRecord untouched;
    std::memset(&untouched, 0x55, sizeof(untouched));
    // Index 1 is past the only format. The answer is still 0, and the record must stay as it was.
    untouched.typeIndex = 1;
    const PluginFileTypeRecord copy = untouched;
    EXPECT_EQ(Call(kPlugGetFormat, &untouched), 0);
    EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof(copy)), 0);
    EXPECT_EQ(Call(kPlugGetName, &record), 0);
    EXPECT_STREQ(record.path, "Wavefront OBJ Import");
    EXPECT_EQ(Call(kPlugClearExtension, &record), 0);
    EXPECT_EQ(record.extension[0], 0);
    EXPECT_EQ(Call(99, &record), 0);

    ObjTempFolder folder;
    // Clears what is left of the fill before the record is used for a file.
    record = {};
    std::snprintf(record.path, sizeof(record.path), "%s",
                  folder.Write("box.obj", "o box\nv 0 0 0\nv 1 0 0\nv 1 1 0\ng top\nf 1 2 3\n").c_str());
    EXPECT_EQ(Call(kPlugProbeFile, &record), kPlugYes);
    // The import asks for the grouping first; without an application to show the dialog in,
    // it ends as for a missing resource file (13) and reads nothing.
    SRecordingHost host;
    EXPECT_EQ(Call(kPlugImport, &record, &host.table), 13);
    EXPECT_TRUE(host.meshes.empty());
    EXPECT_EQ(Call(kPlugImport, &record, nullptr), kPlugErrNullRecord);
    std::snprintf(record.path, sizeof(record.path), "%s", folder.Write("x.obj", "not an obj\n").c_str());
    EXPECT_EQ(Call(kPlugProbeFile, &record), kPlugNo);
    EXPECT_EQ(Call(kPlugTerminate, nullptr), 0);
}

} // namespace
