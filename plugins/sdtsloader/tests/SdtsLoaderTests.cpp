// The built SDTS plug-in, loaded as the host loads it, answering its selectors.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

#include "plugins/common/tests/RecordingHost.h"
#include "quarn/files/PluginAbi.h"

namespace {

TEST(SdtsLoader, SelectorsAnswerTheFileTypeNameAndProbe)
{
    // RTLD_NOW resolves the symbols at load time, so an unresolved function fails here and not in
    // the middle of a later selector.
    void* library = dlopen(QUARN_PLUGIN_DIR "/sdtsloader.vlo", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<PluginEntryProc>(dlsym(library, "VLIMPORTOBJECTPLUGINENTRY"));
    ASSERT_NE(entry, nullptr);
    PluginVersionRecord version{};
    EXPECT_EQ(entry(kPlugInit, nullptr, &version), 0);
    PluginFileTypeRecord record{};
    EXPECT_EQ(entry(kPlugCountFormats, nullptr, &record), 0);
    // The count comes back in typeIndex, the same field that selects a format in the next call, so
    // it has to be set to index 0 first.
    EXPECT_EQ(record.typeIndex, 1);
    record.typeIndex = 0;
    EXPECT_EQ(entry(kPlugGetFormat, nullptr, &record), 0);
    EXPECT_STREQ(record.path, "USGS DEM/SDTS Files (*.ddf)");
    EXPECT_STREQ(record.typeName, "USGS DEM/SDTS File");
    EXPECT_STREQ(record.extension, ".ddf");
    EXPECT_EQ(entry(kPlugGetName, nullptr, &record), 0);
    EXPECT_STREQ(record.path, "USGS DEM/SDTS Import");
    // The path field carries both the answers above and the input of probe and import, so it is
    // overwritten once the names are checked.
    std::snprintf(record.path, sizeof(record.path), "/nonexistent/1107CATD.DDF");
    EXPECT_EQ(entry(kPlugProbeFile, nullptr, &record), kPlugNo);
    SRecordingHost host;
    EXPECT_EQ(entry(kPlugImport, &host.table, &record), kPlugErrOpen);
    // Terminate has to run before dlclose, after which entry points into unloaded code.
    EXPECT_EQ(entry(kPlugTerminate, nullptr, nullptr), 0);
    dlclose(library);
}

} // namespace
