// The plug-in set over real shared libraries (the fixtures built beside the test program): the
// version and record-size checks, refused libraries, the format list, the dialog filter, calls
// of the owner of an entry, and the error mapping at the boundary.

#include "quarn/pluginhost/VLPlugin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/SystemInfo.h"
#include "quarn/pluginhost/PlugInErrors.h"

namespace {

std::string LoaderFixturePath(const char* set, const char* file)
{
    return platform::ProgramFolder() + "PlugInFixtures/" + set + "/" + file;
}

class PlugInLoaderTest : public ApplSpoolTest {
protected:
    void TearDown() override
    {
        UnloadAllPlugIns();
        ApplSpoolTest::TearDown();
    }
    // A plug-in of the open set for one fixture file.
    CVLPlugin* Plugin(const char* set, const char* file)
    {
        EXPECT_EQ(SetupPlugInSystem(), kNoErr);
        CFileSp spec;
        EXPECT_EQ(spec.Set(LoaderFixturePath(set, file).c_str()), kNoErr);
        auto* plugin = new CVLPlugin(spec);
        EXPECT_TRUE(plugin->registered);
        return plugin;
    }
    static std::vector<std::string> TypeNames()
    {
        std::vector<std::string> names;
        for (const SIOFormatItem& item : *PlugInFormatList())
            names.emplace_back(item.typeName);
        return names;
    }
};

} // namespace

TEST(PlugInErrors, CodesMapBothWaysAtTheBoundary)
{
    struct SCase {
        int32_t plugin;
        int32_t framework;
    };
    const SCase toFramework[] = {{0, 0},       {10001, 0},     {10021, 0},  {10000, 1},   {10024, 1},
                                 {10002, 9},   {10003, -36},   {10004, 2},  {10005, 6},   {10023, 6},
                                 {10006, -34}, {10007, 16},    {10012, 16}, {10020, 16},  {10022, 24},
                                 {10025, 26},  {10027, 26},    {10026, 3},  {12345, 12345}, {-43, -43}};
    for (const SCase& c : toFramework)
        EXPECT_EQ(PluginErrorToFramework(c.plugin), c.framework) << c.plugin;
    struct SBack {
        int32_t framework;
        int32_t plugin;
    };
    const SBack toPlugin[] = {{0, 0},       {10015, 10015}, {2, 10004},    {3, 10026},  {6, 10023},
                              {9, 10002},   {15, 10021},    {24, 10022},   {26, 10027}, {-120, 10003},
                              {-43, 10003}, {-39, 10003},   {-36, 10003},  {-34, 10006}, {20, 10024},
                              {1, 10024}};
    for (const SBack& c : toPlugin)
        EXPECT_EQ(FrameworkErrorToPlugin(c.framework), c.plugin) << c.framework;
}

TEST(PlugInErrors, WrongTypeFromWorkSelectorsIsAFailureAndCancelFromExportsIsSilent)
{
    // A query that answers 10021 still counts as answered; an import or export that does has
    // failed, and the command must not report success.
    EXPECT_EQ(PluginAnswerToFramework(kPlugCountFormats, kPlugErrWrongType), kNoErr);
    EXPECT_TRUE(PluginAnswerSucceeded(kPlugCanExportType, kPlugErrWrongType));
    for (uint32_t selector : {kPlugImport, kPlugBeginExport, kPlugExportObject, kPlugEndExport}) {
        EXPECT_EQ(PluginAnswerToFramework(selector, kPlugErrWrongType), kErrUnexpectedType) << selector;
        EXPECT_FALSE(PluginAnswerSucceeded(selector, kPlugErrWrongType)) << selector;
    }
    for (uint32_t selector : {kPlugBeginExport, kPlugExportObject, kPlugEndExport})
        EXPECT_EQ(PluginAnswerToFramework(selector, kPlugErrCancelled), kStatusReserved27) << selector;
    EXPECT_EQ(PluginAnswerToFramework(kPlugImport, kPlugErrCancelled), kStatusCancelled);
}

TEST(PlugInAbi, HostTableEntriesSitInTheirSlots)
{
    // Each entry's slot is its byte offset in the 4-byte table of the older layout, divided by 4.
    struct SSlot {
        size_t offset;
        uint32_t slot;
    };
    const SSlot slots[] = {
        {offsetof(PluginHostTable, HostGetDocument), 0},        {offsetof(PluginHostTable, HostGetVersion), 2},
        {offsetof(PluginHostTable, HostGetPlugInDataFolder), 6}, {offsetof(PluginHostTable, HostAllocate), 17},
        {offsetof(PluginHostTable, HostCountObjects), 29},       {offsetof(PluginHostTable, HostDeleteObjectByName), 40},
        {offsetof(PluginHostTable, HostSetMaterialValue), 60},   {offsetof(PluginHostTable, HostSetObjectValue), 72},
        {offsetof(PluginHostTable, HostGetMaterialColor), 75},   {offsetof(PluginHostTable, HostSetObjectText), 84},
        {offsetof(PluginHostTable, HostSetObjectAttributes), 96}, {offsetof(PluginHostTable, HostBeginMeshImport), 108},
        {offsetof(PluginHostTable, HostGetTriangleUVs), 123},    {offsetof(PluginHostTable, HostLoadImage), 140},
        {offsetof(PluginHostTable, HostSaveImage), 152},         {offsetof(PluginHostTable, HostGetHeightFieldSize), 173},
        {offsetof(PluginHostTable, HostUpdateHeightField), 181}, {offsetof(PluginHostTable, HostUnsupported), 202},
        {offsetof(PluginHostTable, HostShowProgress), 203},      {offsetof(PluginHostTable, HostChooseImageType), 206},
        {offsetof(PluginHostTable, HostSendCommandMessage), 208}, {offsetof(PluginHostTable, HostGetModality), 214},
        {offsetof(PluginHostTable, HostGetPathData), 228},       {offsetof(PluginHostTable, HostSetPathPoint), 230},
        {offsetof(PluginHostTable, HostGetTimeline), 251},       {offsetof(PluginHostTable, HostAddAllSkyKeys), 257},
        {offsetof(PluginHostTable, HostSelectObject), 278},      {offsetof(PluginHostTable, HostUngroupObjects), 283},
        {offsetof(PluginHostTable, HostFindFormats), 304},       {offsetof(PluginHostTable, HostCountFormats), 308},
        {offsetof(PluginHostTable, HostGetSkyAmbient), 329},     {offsetof(PluginHostTable, HostPrepareSceneImport), 332},
        {offsetof(PluginHostTable, HostGetHdriPixels), 337},
    };
    for (const SSlot& s : slots)
        EXPECT_EQ(s.offset, s.slot * sizeof(void*)) << "slot " << s.slot;
}

TEST_F(PlugInLoaderTest, EverySlotOfTheFilledTableIsAService)
{
    ASSERT_EQ(SetupPlugInSystem(), kNoErr);
    const auto* slots = reinterpret_cast<const PluginUnsupportedProc*>(PlugInHostTable());
    for (uint32_t i = 0; i < kPluginHostSlots; ++i)
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
    // A slot without a service answers 10022.
    EXPECT_EQ(PlugInHostTable()->unused41[3](), kPlugErrCancelled);
    int32_t v[4] = {};
    EXPECT_EQ(PlugInHostTable()->HostGetVersion(&v[0], &v[1], &v[2], nullptr), kPlugOk);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[2], int32_t(kPlugInHostVersion[2]));
    EXPECT_EQ(PlugInHostTable()->HostGetVersion(nullptr, nullptr, nullptr, &v[3]), kPlugOk);
    EXPECT_EQ(v[3], 74);
}

TEST_F(PlugInLoaderTest, VersionsAreAcceptedOrRefusedAsTheHostRuns)
{
    struct SCase {
        const char* file;
        int32_t result;
    };
    const SCase cases[] = {
        {"fixture_v1005.vlo", kStatusCancelled}, {"fixture_v1010.vlo", kNoErr}, {"fixture_v2000.vlo", kNoErr},
        {"fixture_h75.vlo", kStatusCancelled},   {"fixture_h74.vlo", kNoErr},   {"fixture_h70.vlo", kNoErr},
        {"fixture_h8.vlo", kStatusCancelled},
    };
    for (const SCase& c : cases) {
        CVLPlugin* plugin = Plugin("versions", c.file);
        EXPECT_EQ(LoadPlugIn(plugin), c.result) << c.file;
        // A refused plug-in is unloaded at once; its version is kept for the list.
        EXPECT_EQ(plugin->IsLoaded(), c.result == kNoErr) << c.file;
        EXPECT_NE(plugin->version[0], 0u) << c.file;
        delete plugin;
    }
}

TEST_F(PlugInLoaderTest, LibrariesThatAreNotPlugInsOfThisHostAreRefusedAndTheFolderStays)
{
    char before[4096] = {};
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // Not a library at all, in a folder of its own beside the test program.
    const std::string scratch = platform::ProgramFolder() + "PlugInFixtures/scratch";
    (void)std::system(("mkdir -p '" + scratch + "'").c_str());
    std::ofstream(scratch + "/text.vlo") << "not a shared library";

    struct SCase {
        std::string path;
        int32_t result;
    };
    const SCase cases[] = {
        {LoaderFixturePath("bad", "fixture_noentry.vlb"), kErrFailedCreation},  // no export entry
        {LoaderFixturePath("bad", "fixture_sizes.vlo"), kErrIncorrectVersion},  // other record sizes
        {LoaderFixturePath("bad", "fixture_nosizes.vlo"), kErrIncorrectVersion},
        {LoaderFixturePath("bad", "fixture_fewersizes.vlo"), kErrIncorrectVersion},  // an older interface
        {LoaderFixturePath("bad", "fixture_unresolved.vlo"), kErrFailedCreation},  // a symbol missing
        {scratch + "/text.vlo", kErrFailedCreation},
    };
    ASSERT_EQ(SetupPlugInSystem(), kNoErr);
    for (const SCase& c : cases) {
        CFileSp spec;
        ASSERT_EQ(spec.Set(c.path.c_str()), kNoErr);
        auto* plugin = new CVLPlugin(spec);
        EXPECT_EQ(LoadPlugIn(plugin), c.result) << c.path;
        EXPECT_FALSE(plugin->IsLoaded()) << c.path;
        char after[4096] = {};
        ASSERT_NE(getcwd(after, sizeof after), nullptr);
        EXPECT_STREQ(after, before) << c.path;
        delete plugin;
    }
    // A later ExtendFormats does not call the refused library.
    PluginExportRecord record = {};
    EXPECT_EQ(ExtendFormats(&record), kNoErr);
}

TEST_F(PlugInLoaderTest, TheFormatListKeepsBothCasesSkipsEmptyDescriptionsAndCallsNothingPastItsEnd)
{
    ASSERT_EQ(LoadPlugIns("PlugInFixtures/good/", ".vlo"), kNoErr);
    ASSERT_EQ(PlugInList()->size(), 2u);
    // Each fixture offers three types, the second without a description: two entries each,
    // sorted by type name ignoring case, with OBJ and obj both kept and next to each other.
    EXPECT_EQ(TypeNames(), (std::vector<std::string>{"Grid obj", "Grid OBJ", "obj", "OBJ"}));
    int32_t index = -1;
    EXPECT_EQ(FindFormatByExtension(".QOB", &index), kNoErr);
    char extension[8] = {};
    EXPECT_EQ(GetFormatExtension(index, extension), kNoErr);
    EXPECT_STREQ(extension, ".qob");
    EXPECT_EQ(FindFormatByExtension(".none", &index), kErrNotFound);

    const int32_t count = int32_t(PlugInFormatList()->size());
    PluginFileTypeRecord record = {};
    EXPECT_EQ(CallFormatPlugIn(count, kPlugGetName, &record, false), kErrInvalidParameter);
    EXPECT_EQ(record.path[0], 0);
    ASSERT_EQ(FindFormatByExtension(".qob", &index), kNoErr);
    EXPECT_EQ(CallFormatPlugIn(index, kPlugGetName, &record, false), kPlugOk);
    EXPECT_STREQ(record.path, "Fixture Importer");

    // The probe finds the claiming plug-in's entry.
    PluginFileTypeRecord probe = {};
    std::strcpy(probe.path, "/somewhere/scene.qsc");
    EXPECT_EQ(FindReaderForFile(&probe, &index), kPlugYes);
    char name[128] = {};
    EXPECT_EQ(GetFormatTypeName(index, name), kNoErr);
    EXPECT_STREQ(name, "obj");

    // Unloading keeps the objects; a call loads the owner again.
    EXPECT_EQ(UnloadPlugIns(), kNoErr);
    EXPECT_FALSE((*PlugInList())[0]->IsLoaded());
    ASSERT_EQ(BuildFormatList(), kNoErr);
    EXPECT_EQ(UnloadPlugIns(), kNoErr);
    EXPECT_EQ(CallFormatPlugIn(0, kPlugGetName, &record, false), kErrInvalidParameter);
}

TEST_F(PlugInLoaderTest, TheFolderIsListedAgainWhenItChangedOrAPlugInLeftTheSet)
{
    namespace fs = std::filesystem;
    const std::string folder = platform::ProgramFolder() + "PlugInFixtures/scan";
    const fs::path good = LoaderFixturePath("good", "fixture_importer.vlo");
    fs::remove_all(folder);
    ASSERT_TRUE(fs::create_directories(folder));
    // The folder's entries last changed a while ago, as a program's Plugins folder's have.
    const auto settle = [&folder] {
        timespec times[2] = {};
        ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &times[0]), 0);
        times[0].tv_sec -= 60;
        times[1] = times[0];
        ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    };
    const auto paths = [] {
        std::vector<std::string> out;
        for (const CVLPlugin* p : *PlugInList())
            out.emplace_back(fs::path(p->file.Path()).filename());
        return out;
    };
    fs::copy_file(good, folder + "/a.vlo");
    settle();
    ASSERT_EQ(SetupPlugInSystem(), kNoErr);
    ASSERT_EQ(ScanPlugInFolder("PlugInFixtures/scan/", ".vlo"), kNoErr);
    EXPECT_EQ(paths(), (std::vector<std::string>{"a.vlo"}));
    ASSERT_EQ(ScanPlugInFolder("PlugInFixtures/scan/", ".vlo"), kNoErr);
    EXPECT_EQ(paths(), (std::vector<std::string>{"a.vlo"}));
    // A file added: the folder changed, even with its time set back.
    fs::copy_file(good, folder + "/b.vlo");
    settle();
    ASSERT_EQ(ScanPlugInFolder("PlugInFixtures/scan/", ".vlo"), kNoErr);
    EXPECT_EQ(paths(), (std::vector<std::string>{"a.vlo", "b.vlo"}));
    // A plug-in that left the set comes back from the unchanged folder.
    delete PlugInList()->back();
    ASSERT_EQ(ScanPlugInFolder("PlugInFixtures/scan/", ".vlo"), kNoErr);
    EXPECT_EQ(paths(), (std::vector<std::string>{"a.vlo", "b.vlo"}));
    // Another extension is another listing; a new set lists the folder again.
    ASSERT_EQ(ScanPlugInFolder("PlugInFixtures/scan/", ".vlb"), kNoErr);
    EXPECT_EQ(PlugInList()->size(), 2u);
    UnloadAllPlugIns();
    ASSERT_EQ(SetupPlugInSystem(), kNoErr);
    ASSERT_EQ(ScanPlugInFolder("PlugInFixtures/scan/", ".vlo"), kNoErr);
    EXPECT_EQ(paths(), (std::vector<std::string>{"a.vlo", "b.vlo"}));
    // A folder made again under the same name is another folder.
    UnloadAllPlugIns();
    ASSERT_EQ(SetupPlugInSystem(), kNoErr);
    ASSERT_EQ(ScanPlugInFolder("PlugInFixtures/scan/", ".vlo"), kNoErr);
    fs::remove_all(folder);
    ASSERT_TRUE(fs::create_directories(folder));
    fs::copy_file(good, folder + "/c.vlo");
    settle();
    ASSERT_EQ(ScanPlugInFolder("PlugInFixtures/scan/", ".vlo"), kNoErr);
    EXPECT_EQ(paths(), (std::vector<std::string>{"a.vlo", "b.vlo", "c.vlo"}));
    UnloadAllPlugIns();
    fs::remove_all(folder);
}

TEST_F(PlugInLoaderTest, AnEmptyOrMissingFolderGivesFileNotFound)
{
    EXPECT_EQ(LoadPlugIns("PlugInFixtures/good/", ".vlm"), kErrFileNotFound);
    UnloadAllPlugIns();
    EXPECT_EQ(LoadPlugIns("PlugInFixtures/no such folder/", ".vlo"), kErrFileNotFound);
    UnloadAllPlugIns();
    EXPECT_EQ(BuildFormatList(), kErrUnexpectedStatus);
    EXPECT_EQ(UnloadPlugIns(), kErrUnexpectedStatus);
}

TEST_F(PlugInLoaderTest, APlugInThatAnswersGarbageIsContained)
{
    // It answers a count of a thousand million formats and texts that fill their fields without
    // a terminator: the host skips it instead of asking that often, and reads no text past its
    // field.
    CVLPlugin* plugin = Plugin("bad", "fixture_garbage.vlo");
    ASSERT_EQ(LoadPlugIn(plugin), kNoErr);
    EXPECT_EQ(BuildFormatList(), kErrFileNotFound);
    EXPECT_TRUE(PlugInFormatList()->empty());

    PluginFileTypeRecord record = {};
    ASSERT_EQ(plugin->Call(kPlugGetFormat, &record), kPlugOk);
    char menu[128];
    CopyPlugInText(menu, sizeof menu, record.path, sizeof record.path);
    EXPECT_EQ(std::strlen(menu), 127u);
}

TEST_F(PlugInLoaderTest, TheDialogFilterListsAllFormatsThenEachSortedByMenuText)
{
    ASSERT_EQ(SetupPlugInSystem(), kNoErr);
    SIOFormatItem jpeg = {}, bmp = {};
    std::strcpy(jpeg.menuText, "JPEG (a)");
    std::strcpy(jpeg.extension, ".jpg");
    std::strcpy(bmp.menuText, "BMP (b)");
    std::strcpy(bmp.extension, ".bmp");
    PlugInFormatList()->push_back(jpeg);
    PlugInFormatList()->push_back(bmp);
    char filter[1024];
    std::memset(filter, 'x', sizeof filter);
    ASSERT_EQ(BuildFileDialogFilter(filter, sizeof filter, true), kNoErr);
    std::vector<std::string> texts;
    for (const char* p = filter; *p; p += std::strlen(p) + 1)
        texts.emplace_back(p);
    EXPECT_EQ(texts, (std::vector<std::string>{"All formats", "*.bmp;*.jpg", "BMP (b)", "*.bmp", "JPEG (a)", "*.jpg"}));
    // The buffer's size bounds the filter.
    char small[16];
    EXPECT_EQ(BuildFileDialogFilter(small, sizeof small, true), kErrBufferSize);
    ClearFormatList();
    EXPECT_EQ(BuildFileDialogFilter(filter, sizeof filter, true), kErrNotEnoughEntries);
}
