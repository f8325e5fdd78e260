// The plug-in registry: a folder of plug-in files scanned through a module provider of the
// test's own, the cache used by the next run, sorted views of one kind and look-ups by name.

#include "imagegate/psplugins/PSPluginRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "imagegate/api/ImageGateOptions.h"
#include "imagegate/tests/PSPluginFakes.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/TextRoutines.h"

namespace {

class PSPluginRegistryTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        ::mkdir(Path("plug").c_str(), 0755);
        ::mkdir(Path("plug/sub").c_str(), 0755);
        ::mkdir(Path("extra").c_str(), 0755);
        File("plug/zoom.8bf", {{"PIPL", {PSRegPipl("8BFM", "Zoom", "Blur")}}});
        File("plug/multi.8bf", {{"PIPL", {PSRegPipl("8BFM", "Motion", "Blur"), PSRegPipl("8BFM", "Edges", "Sharpen")}}});
        File("plug/old.8bf", {{"_8BFM", {std::string("\0\0Ripple", 8), std::string("\0\0Twirl", 7)}},
                              {"PiMI", {std::string("\0\0Distort", 9)}}});
        File("plug/sub/scan.8ba", {{"PIPL", {PSRegPipl("8BAM", "Scanner")}}});
        File("plug/send.8be", {{"PIPL", {PSRegPipl("8BEM", "Mail")}}});
        File("plug/skip.8bf", {{"PIPL", {PSRegPipl("8BFM", "Skipped")}}});
        File("plug/readme.txt", {{"PIPL", {PSRegPipl("8BFM", "Text")}}});
        File("extra/more.8bf", {{"PIPL", {PSRegPipl("8BFM", "Add Noise", "Noise")}}});
        WriteFile("plug/pspluginexceptionswindows.txt", "SKIP.8BF\n");
        registry.SetModuleProvider(&modules);
        registry.SetFolders(Path("plug").c_str(), Path("extra").c_str());
        registry.SetDefaultFilterCategory("Other");
    }
    void TearDown() override
    {
        CImageGate_Options::Set_Option_EnablePSFilterPlugins(1);
        TestFolder::TearDown();
    }
    void File(const std::string& name, std::map<std::string, std::vector<std::string>> resources)
    {
        WriteFile(name, "MZ");
        modules.files[Path(name)] = std::move(resources);
    }
    std::vector<std::string> Names(uint32_t kind)
    {
        CPSPluginsList list(registry, kind, kPlugInAnySubtype);
        std::vector<std::string> names;
        char name[64];
        for (int32_t i = 0; list.IsValid() && i < list.Get_NumNamesInList(); ++i)
            if (list.CopyCStringFor_Nth_Plugin(i, name, sizeof name) == kNoErr)
                names.push_back(name);
        return names;
    }

    PSRegFakeModules modules;
    CPlugInRegistry registry;
};

const std::string kMark(1, kPlugInCategoryMark);

} // namespace

TEST_F(PSPluginRegistryTest, AScanListsEveryPlugInOfTheFoldersSortedByName)
{
    ASSERT_EQ(registry.Rescan(), kNoErr);
    EXPECT_TRUE(registry.IsReady());
    EXPECT_EQ(modules.loads, modules.unloads);
    EXPECT_EQ(Names(kPlugInFilter),
              (std::vector<std::string>{"Blur" + kMark + "Motion", "Blur" + kMark + "Zoom", "Distort" + kMark + "Ripple",
                                        "Noise" + kMark + "Add Noise", "Other" + kMark + "Twirl",
                                        "Sharpen" + kMark + "Edges"}))
        << "property lists, older resources with their categories, the further folder; no excluded or "
           "text file";
    EXPECT_EQ(Names(kPlugInAcquire), std::vector<std::string>{"Scanner"}) << "subfolders are scanned";
    EXPECT_EQ(Names(kPlugInExport), std::vector<std::string>{"Mail"});

    const int32_t twirl = registry.FindPlugInByName(("other" + kMark + "TWIRL").c_str(), kPlugInFilter, 0);
    ASSERT_GE(twirl, 0);
    EXPECT_EQ(registry.Records()[size_t(twirl)].legacyIndex, 2);
    EXPECT_STREQ(registry.Records()[size_t(twirl)].entryName, "ENTRYPOINT2");
    const int32_t byFile = registry.FindPlugInByName("ZOOM.8BF", kPlugInFilter, 0);
    ASSERT_GE(byFile, 0) << "the file name when no display name fits";
    EXPECT_EQ(std::string(registry.Records()[size_t(byFile)].name), "Blur" + kMark + "Zoom");
    EXPECT_EQ(registry.FindPlugInByName("Zoom", kPlugInExport, 0), -1) << "another kind";

    CPSPluginsList filters(registry, kPlugInFilter, kPlugInAnySubtype);
    char category[64], name[64];
    ASSERT_EQ(filters.CopyCStringFor_Nth_PluginCategory(0, category, sizeof category), kNoErr);
    EXPECT_STREQ(category, "Blur");
    ASSERT_EQ(filters.CopyCStringFor_Nth_PluginCategoryAndName(4, category, sizeof category, name, sizeof name), kNoErr);
    EXPECT_STREQ(category, "Other");
    EXPECT_STREQ(name, "Twirl");
    EXPECT_EQ(filters.CopyCStringFor_Nth_Plugin(6, name, sizeof name), 1) << "past the end";
    EXPECT_EQ(filters.CopyCStringFor_Nth_Plugin(-1, name, sizeof name), 1);
    std::vector<int16_t> none;
    EXPECT_EQ(registry.BuildKindIndex(FourCharCode('n', 'o', 'n', 'e'), 0, none), 1);
}

TEST_F(PSPluginRegistryTest, TheNextRunReadsTheCacheUntilItIsStale)
{
    ASSERT_EQ(registry.Rescan(), kNoErr);
    const size_t found = registry.Records().size();
    ASSERT_EQ(found, 8u);

    CPlugInRegistry next;
    PSRegFakeModules noModules;
    next.SetModuleProvider(&noModules);
    next.SetFolders(Path("plug").c_str(), "");
    EXPECT_EQ(next.EnsurePlugInList(), kNoErr);
    EXPECT_EQ(next.Records().size(), found) << "from the cache";
    EXPECT_EQ(noModules.loads, 0) << "no file is opened";

    // Filters switched off: the cached filters stay until the next scan, which skips them.
    CImageGate_Options::Set_Option_EnablePSFilterPlugins(0);
    EXPECT_EQ(std::count_if(next.Records().begin(), next.Records().end(),
                            [](const sPSPluginRecord& r) { return r.kind == kPlugInFilter; }),
              6);
    ASSERT_EQ(registry.Rescan(), kNoErr);
    EXPECT_EQ(registry.Records().size(), 2u) << "the scanner and the mail plug-in";

    // A deleted cache means a scan.
    ASSERT_EQ(::unlink(Path("plug/psplugindata.dat").c_str()), 0);
    CPlugInRegistry third;
    third.SetModuleProvider(&modules);
    third.SetFolders(Path("plug").c_str(), "");
    const int before = modules.loads;
    EXPECT_EQ(third.EnsurePlugInList(), kNoErr);
    EXPECT_GT(modules.loads, before);
    EXPECT_TRUE(third.IsReady());
}

TEST_F(PSPluginRegistryTest, ACancelledScanKeepsAndCachesWhatItFound)
{
    // The user cancels while the first file is read: the walk ends, the further folder is not
    // walked, and what was found is kept and cached.
    struct SCancelWhileReading : PSRegFakeModules {
        void* Load(const char* path) override
        {
            gWalkAborted = true;
            return PSRegFakeModules::Load(path);
        }
    } cancelling;
    cancelling.files = modules.files;
    registry.SetModuleProvider(&cancelling);
    EXPECT_EQ(registry.Rescan(), kStatusCancelled);
    EXPECT_TRUE(registry.IsReady());
    ASSERT_FALSE(registry.Records().empty());
    EXPECT_EQ(registry.FindPlugInByName("more.8bf", kPlugInFilter, 0), -1);
    CPlugInTable cached;
    EXPECT_EQ(cached.ReadCache(Path("plug").c_str()), kNoErr);
    EXPECT_EQ(cached.Records().size(), registry.Records().size());
    gWalkAborted = false;
}

TEST_F(PSPluginRegistryTest, FormatPlugInsAnswerForTheTypesAndExtensionsTheyDeclare)
{
    const std::string rawType = PSRegLe(FourCharCode('R', 'A', 'W', ' ')) + "xxxx";
    File("plug/raw.8bi", {{"PIPL", {PSRegPipl("8BIF", "Camera Raw", "", {{"fmtf", PSRegLe(0x20)}, {"RdTy", rawType},
                                                                          {"RdEx", "RAW NEF "}})}}});
    File("plug/dds.8bi", {{"PIPL", {PSRegPipl("8BIF", "DDS", "", {{"fmtf", PSRegLe(0x30)}, {"RdEx", "DDS "},
                                                                   {"WrTy", PSRegLe(FourCharCode('D', 'D', 'S', ' ')) + "...."}})}}});
    ASSERT_EQ(registry.Rescan(), kNoErr);

    char name[64];
    uint32_t type = 0;
    ASSERT_TRUE(registry.FindFormatPlugInForReading(0, ".NEF", name, sizeof name, type, true));
    EXPECT_STREQ(name, "Camera Raw");
    EXPECT_EQ(type, FourCharCode('R', 'A', 'W', ' ')) << "no write type: the first read type";
    ASSERT_TRUE(registry.FindFormatPlugInForReading(FourCharCode('R', 'A', 'W', ' '), nullptr, name, sizeof name, type, true));
    EXPECT_EQ(type, FourCharCode('R', 'A', 'W', ' ')) << "the type asked for";
    EXPECT_FALSE(registry.FindFormatPlugInForReading(FourCharCode('d', 'd', 's', ' '), ".dds", name, sizeof name, type, true))
        << "a type is matched against read types only";
    ASSERT_TRUE(registry.FindFormatPlugInForReading(FourCharCode('?', '?', '?', '?'), ".DDS", name, sizeof name, type, true));
    EXPECT_STREQ(name, "DDS");
    EXPECT_EQ(type, FourCharCode('D', 'D', 'S', ' ')) << "its write type";
    EXPECT_FALSE(registry.FindFormatPlugInForReading(0, ".jpg", name, sizeof name, type, false));

    EXPECT_EQ(registry.FindFormatPlugInForWriting(".dds", name, sizeof name), FourCharCode('D', 'D', 'S', ' '));
    EXPECT_EQ(registry.FindFormatPlugInForWriting(".nef", name, sizeof name), 0u) << "Camera Raw only reads";
    EXPECT_EQ(registry.FormatPlugInWriteType("dds"), FourCharCode('D', 'D', 'S', ' '));

    // The file-type lists take each read extension that no built-in reader has.
    char list[512] = {};
    int32_t position = 0;
    AddFormatReaderFilters(registry, list, position, sizeof list);
    std::vector<std::string> pairs;
    for (int32_t at = 0; at < position && list[at];) {
        pairs.emplace_back(list + at);
        at += int32_t(pairs.back().size()) + 1;
    }
    EXPECT_EQ(pairs, (std::vector<std::string>{"DDS (*.DDS)", "*.dds", "Camera Raw (*.RAW)", "*.raw", "Camera Raw (*.NEF)",
                                               "*.nef"}));
    char tiny[12] = {};
    position = 0;
    AddFormatReaderFilters(registry, tiny, position, sizeof tiny);
    EXPECT_LT(position, int32_t(sizeof tiny)) << "a pair that does not fit ends the list";

    // Menu items switched off are passed over by the active-only search, and back on.
    EXPECT_EQ(registry.SetFormatReaderMenuItems(0, ".raw", nullptr, false), kNoErr);
    EXPECT_FALSE(registry.FindFormatPlugInForReading(0, ".nef", name, sizeof name, type, true));
    EXPECT_TRUE(registry.FindFormatPlugInForReading(0, ".nef", name, sizeof name, type, false));
    EXPECT_EQ(registry.SetFormatReaderMenuItems(0, nullptr, "CAMERA RAW", true), kNoErr);
    EXPECT_TRUE(registry.FindFormatPlugInForReading(0, ".nef", name, sizeof name, type, true));
    EXPECT_EQ(registry.SetFormatReaderMenuItems(0, ".tga", "none", true), 1);
    EXPECT_EQ(registry.SetFormatWriterMenuItems(".dds", nullptr, false), kNoErr);
    EXPECT_EQ(registry.SetAllFormatWriterMenuItems(true), kNoErr);
    EXPECT_EQ(registry.SetAllFormatReaderMenuItems(false), kNoErr);
    EXPECT_FALSE(registry.FindFormatPlugInForReading(0, ".dds", name, sizeof name, type, true));
}

// Holding the list for runs: a rescan asked for while runs hold it waits for the last release;
// the records of one kind are found one after the other; the busy marks go; terminating the
// host forgets the list.
TEST_F(PSPluginRegistryTest, ARescanWaitsForTheLastHoldAndTheHostForgetsTheListWhenItEnds)
{
    ASSERT_EQ(registry.Rescan(), kNoErr);
    const sPSPluginRecord* list = nullptr;
    size_t size = 0;
    ASSERT_EQ(registry.HoldPlugInList(list, size), kNoErr);
    ASSERT_EQ(registry.HoldPlugInList(list, size), kNoErr);
    EXPECT_EQ(size, registry.Records().size());
    int32_t index = 0, filters = 0;
    const sPSPluginRecord* record = nullptr;
    for (; registry.FindNextRecordOfKind(kPlugInFilter, kPlugInAnySubtype, index, record); ++index) {
        EXPECT_EQ(record->kind, kPlugInFilter);
        const_cast<sPSPluginRecord*>(record)->inUse = 1;
        ++filters;
    }
    EXPECT_EQ(filters, 6);
    registry.ClearBusyFlags();
    for (const sPSPluginRecord& r : registry.Records())
        EXPECT_EQ(r.inUse, 0);
    const int loads = modules.loads;
    registry.RequestRescan();
    registry.ReleasePlugInList();
    EXPECT_EQ(modules.loads, loads) << "another run still holds the list";
    registry.ReleasePlugInList();
    EXPECT_GT(modules.loads, loads) << "the last release scans again";
    registry.TerminatePlugInHost();
    EXPECT_FALSE(registry.IsReady());
    EXPECT_EQ(registry.HoldPlugInList(list, size), 1);
    EXPECT_EQ(list, nullptr);
}
