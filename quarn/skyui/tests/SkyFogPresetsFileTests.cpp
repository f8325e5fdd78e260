#include "quarn/skyui/SkyFogPresetsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/light/Lights.h"
#include "quarn/sky/3dSky.h"
#include "quarn/light/DocumentSky.h"
#include "quarn/sky/SkyMemoryImages.h"
#include "quarn/sky/SkySnapshot.h"

namespace {

struct SSkyPresetsFileSunGone {
    void operator()(C3dSunLight* sun) const { DisposeObject(sun); }
};

// A category file whose first open for writing is refused as a read-only file would be.
class CReadOnlySkyPresetFile : public CSkyPresetFile {
public:
    using CSkyPresetFile::CSkyPresetFile;
    int32_t refuseWith = kErrPermission;
    std::vector<int32_t> permissions;

protected:
    std::unique_ptr<CResourceEnv> OpenEnvironment(const std::string& path, int32_t permission, bool openOnly) override
    {
        permissions.push_back(permission);
        std::unique_ptr<CResourceEnv> env = CSkyPresetFile::OpenEnvironment(path, permission, openOnly);
        if (permission == CFile::kPermReadWrite && env) {
            env.reset();
            env = CSkyPresetFile::OpenEnvironment(path + ".refused/none", permission, true);
            env->SetResResult(refuseWith);
        }
        return env;
    }
};

class SkyFogPresetsFileTest : public ResEnvTest {
protected:
    SkyFogPresetsFileTest()
    {
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
    }
    void SetUp() override
    {
        ResEnvTest::SetUp();
        sun.reset(NewSunLight());
        ASSERT_NE(sun, nullptr);
    }
    void TearDown() override
    {
        sun.reset();
        SkyMemoryImages().Reset();
        CurrentSkySnapshot() = SSkySnapshot();
        ResEnvTest::TearDown();
    }
    std::unique_ptr<CSkyPresetFile> OpenFile(const std::string& name)
    {
        auto file = std::make_unique<CSkyPresetFile>(Scratch());
        EXPECT_EQ(file->Open(Path(name), true), kNoErr);
        return file;
    }
    // A preset whose sky's cover, sun intensity and description name tell it apart.
    int32_t AddPreset(CSkyPresetFile& file, const char* name, double cover, double sunIntensity = 1.0,
                      bool withPreview = true)
    {
        C3dSky sky;
        sky.SetDefaults();
        sky.Cover = cover;
        sun->intensity = sunIntensity;
        int32_t id = 0;
        EXPECT_EQ(file.WritePreset(sky, *sun, id), kNoErr);
        EXPECT_EQ(file.WriteDescription(id, MakeSkyPresetDescription(name, "text", 63, nullptr)), kNoErr);
        if (withPreview) {
            CImParms own;
            CImage picture(CImCreation(Scratch(), 2, 1), own);
            {
                CHolder hold(&picture, true);
                picture.Get()[0] = CImVector(0xFF000000u | uint32_t(cover * 255));
                picture.Get()[1] = CImVector(0xFF000000u);
            }
            EXPECT_EQ(file.WritePreview(id, picture), kNoErr);
        }
        return id;
    }
    // The description names of the file's presets, in order.
    static std::string Names(const CSkyPresetFile& file)
    {
        std::vector<int32_t> ids;
        EXPECT_EQ(file.Ids(ids), kNoErr);
        std::string out;
        for (int32_t id : ids) {
            CPresetDescription d;
            out += file.ReadDescription(id, d) == kNoErr ? d.Name() : std::string("?");
        }
        return out;
    }
    void Mark(CSkyPresetFile& file, std::initializer_list<int32_t> indexes)
    {
        for (int32_t i : indexes)
            ASSERT_EQ(file.SetMarkAt(i, true), kNoErr);
    }
    void WriteBytes(const std::string& name, const std::string& bytes)
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    std::unique_ptr<C3dSunLight, SSkyPresetsFileSunGone> sun;
};

} // namespace

TEST(SkyFogPresetsScrollers, ThumbsAndRowBoundsFollowTheCounts)
{
    struct {
        int32_t n, height;
    } const categories[] = {{15, 216}, {20, 196}, {60, 36}, {64, 20}, {65, 16}, {200, 16}};
    for (auto c : categories)
        EXPECT_EQ(SkyCategoryThumbHeight(c.n), c.height) << c.n;
    EXPECT_EQ(SkyCategoryThumbTop(15, 0), 10);
    EXPECT_EQ(SkyCategoryThumbTop(15, 1), 10 + (214 - 216));
    EXPECT_EQ(SkyCategoryThumbTop(60, 46), 10 + 214 - 36) << "the last first line puts the thumb at the end";
    EXPECT_EQ(SkyCategoryLastFirst(3), 1);
    EXPECT_EQ(SkyCategoryLastFirst(20), 6);

    struct {
        int32_t n, rows, height, toLast;
    } const grid[] = {{0, 1, 204, 0},   {35, 1, 204, 0},    {36, 1, 204, 7},     {42, 1, 204, 7},
                      {43, 2, 194, 14}, {100, 10, 114, 70}, {161, 18, 40, 126}, {300, 38, 40, 266}};
    for (auto g : grid) {
        EXPECT_EQ(SkyGridExtraRows(g.n), g.rows) << g.n;
        EXPECT_EQ(SkyGridThumbHeight(g.n), g.height) << g.n;
        EXPECT_EQ(SkyGridScrollToLast(g.n), g.toLast) << g.n;
    }
    EXPECT_EQ(SkyGridThumbTop(100, 70), 10 + 214 - 114);
    EXPECT_EQ(SkyGridThumbTop(100, 35), 10 + (214 - 114) / 2);
}

TEST_F(SkyFogPresetsFileTest, CategoriesComeFromTheFolderAndTypedNamesStayInIt)
{
    namespace fs = std::filesystem;
    WriteBytes("b clouds.vsk", "");
    WriteBytes("A Sunsets.VSK", "");
    WriteBytes("notes.txt", "");
    fs::create_directory(Path("folder.vsk"));
    const std::string longName(140, 'x');
    WriteBytes(longName + ".vsk", "");
    const std::vector<std::string> files = ListSkyCategoryFiles(Path(""));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(SkyCategoryName(files[0]), "A Sunsets");
    EXPECT_EQ(SkyCategoryName(files[1]), "b clouds");
    EXPECT_EQ(SkyCategoryName(files[2]), std::string(127, 'x')) << "names are cut to 127 characters";
    EXPECT_EQ(files[2], Path(longName + ".vsk")) << "the file itself keeps its whole name";
    EXPECT_EQ(FindSkyCategory(files, "a sunsets"), 0);
    EXPECT_EQ(FindSkyCategory(files, "B CLOUDS"), 1);
    EXPECT_EQ(FindSkyCategory(files, "clouds"), -1);
    EXPECT_TRUE(ListSkyCategoryFiles(Path("missing")).empty());

    struct {
        const char* name;
        bool ok;
    } const typed[] = {{"Evening", true},    {"", false},        {".", false},      {"..", false},
                       {"../up", false},     {"a/b", false},     {"a\\b", false},   {"tab\there", false},
                       {"..hidden", true},   {"Dawn 2", true}};
    for (auto t : typed)
        EXPECT_EQ(IsAcceptableCategoryName(t.name), t.ok) << t.name;
    EXPECT_FALSE(IsAcceptableCategoryName(std::string(128, 'a')));

    EXPECT_TRUE(SameSkyPresetPath("/Data/Sky/Default.VSK", "/data/sky/default.vsk"));
    EXPECT_FALSE(SameSkyPresetPath("", ""));
}

TEST_F(SkyFogPresetsFileTest, DamagedOrShortFilesAnswerAnErrorAndStayClosed)
{
    WriteBytes("short.vsk", "Vbsk");
    WriteBytes("noise.vsk", std::string(4000, '\x5A'));
    for (const char* name : {"short.vsk", "noise.vsk"}) {
        CSkyPresetFile file(Scratch());
        EXPECT_NE(file.Open(Path(name), true), kNoErr) << name;
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.Count(), 0);
        std::vector<int32_t> ids;
        EXPECT_EQ(file.Ids(ids), kErrNotFound);
        CPresetDescription d;
        EXPECT_EQ(file.ReadDescription(1, d), kErrNotFound);
    }
}

TEST_F(SkyFogPresetsFileTest, AFileThatMayNotBeWrittenIsOpenedForReadingOnly)
{
    {
        auto made = OpenFile("locked.vsk");
        AddPreset(*made, "Only", 0.5);
    }
    CReadOnlySkyPresetFile file(Scratch());
    ASSERT_EQ(file.Open(Path("locked.vsk"), true), kNoErr);
    EXPECT_TRUE(file.ReadOnly());
    EXPECT_EQ(file.permissions, (std::vector<int32_t>{CFile::kPermReadWrite, CFile::kPermRead}));
    EXPECT_EQ(Names(file), "Only");

    // Without the retry (the default library), or for another error, the open fails.
    CReadOnlySkyPresetFile strict(Scratch());
    EXPECT_EQ(strict.Open(Path("locked.vsk"), false), kErrPermission);
    EXPECT_FALSE(strict.IsOpen());
    CReadOnlySkyPresetFile other(Scratch());
    other.refuseWith = kErrDamagedData;
    EXPECT_EQ(other.Open(Path("locked.vsk"), true), kErrDamagedData);
    EXPECT_EQ(other.permissions.size(), 1u);
}

TEST_F(SkyFogPresetsFileTest, APresetKeepsItsSkySunLightPreviewAndDescription)
{
    auto file = OpenFile("a.vsk");
    EXPECT_EQ(file->Count(), 0) << "a new file holds no preset";
    const int32_t id = AddPreset(*file, "Noon", 0.75, 2.5);
    ASSERT_EQ(file->Count(), 1);

    C3dSky sky;
    sky.SetDefaults();
    sun->SetDefaults();
    sun->SetName("other");
    bool sunMissing = true;
    ASSERT_EQ(file->LoadPreset(id, sky, *sun, &sunMissing), kNoErr);
    EXPECT_FALSE(sunMissing);
    EXPECT_EQ(sky.Cover, 0.75);
    EXPECT_EQ(sun->intensity, 2.5);
    EXPECT_STREQ(sun->Name(), "sunlight");
    std::unique_ptr<CImage> picture;
    ASSERT_EQ(file->ReadPreview(id, picture), kNoErr);
    EXPECT_EQ(picture->UnitsPerRow(), 2u);

    // A second write of the same sky gets an id of its own.
    int32_t second = 0;
    ASSERT_EQ(file->WritePreset(sky, *sun, second), kNoErr);
    EXPECT_NE(second, id);
    EXPECT_EQ(file->Count(), 2);

    ASSERT_EQ(file->DeletePresetResources(id), kNoErr);
    EXPECT_EQ(file->Count(), 1);
    CPresetDescription d;
    EXPECT_EQ(file->ReadDescription(id, d), kErrNotFound);
    EXPECT_NE(file->ReadPreview(id, picture), kNoErr);
    EXPECT_NE(file->LoadPreset(id, sky, *sun), kNoErr);
}

// A damaged thumbnail (cut at any length, or every byte set) is refused, never read past its end.
TEST_F(SkyFogPresetsFileTest, ADamagedThumbnailIsRefused)
{
    auto file = OpenFile("thumbs.vsk");
    const int32_t id = AddPreset(*file, "Noon", 0.5);
    const std::string full = ReadBytes(*file->Env(), CResRef(kSkyPreviewType, id));
    ASSERT_GT(full.size(), 8u);
    std::unique_ptr<CImage> picture;
    for (size_t n = 0; n <= full.size(); ++n) {
        const int32_t damaged = 5000 + int32_t(n);
        AddBytes(*file->Env(), CResRef(kSkyPreviewType, damaged),
                 n < full.size() ? full.substr(0, n) : std::string(full.size(), '\xFF'));
        EXPECT_NE(file->ReadPreview(damaged, picture), kNoErr) << n;
        EXPECT_EQ(picture, nullptr) << n;
    }
    ASSERT_EQ(file->ReadPreview(id, picture), kNoErr) << "the whole one still reads";
}

TEST_F(SkyFogPresetsFileTest, DescriptionsAreCutTheReservedNameIsRenamedAndAShortRecordIsDamaged)
{
    const std::string seventy(70, 'n');
    struct {
        const char* name;
        uint32_t chars;
        const char* reserved;
        std::string stored;
    } const cases[] = {
        {"Quarn Default Sky", 63, kDefaultSkyPresetName, "Quarn Default Sky 01"},
        {"Quarn Default Sky", 63, nullptr, "Quarn Default Sky"},
        {"quarn default sky", 63, kDefaultSkyPresetName, "quarn default sky"},
        {seventy.c_str(), 62, nullptr, std::string(62, 'n')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeSkyPresetDescription(c.name, "t", c.chars, c.reserved).Name(), c.stored) << c.name;
    EXPECT_EQ(MakeSkyPresetDescription("n", std::string(500, 't').c_str(), 63, nullptr).Text().size(), 456u);

    auto file = OpenFile("d.vsk");
    const std::string longName(80, 'a');
    const int32_t id = AddPreset(*file, longName.c_str(), 0.1);
    CPresetDescription d;
    ASSERT_EQ(file->ReadDescription(id, d), kNoErr);
    EXPECT_EQ(d.Name(), std::string(63, 'a'));

    AddBytes(*file->Env(), CResRef(kSkyDescriptionType, 77), "short");
    EXPECT_EQ(file->ReadDescription(77, d), kErrDamagedData);
    // A preview picture that is not one answers an error and no picture.
    AddBytes(*file->Env(), CResRef(kSkyPreviewType, 77), std::string(200, 'x'));
    std::unique_ptr<CImage> picture;
    EXPECT_NE(file->ReadPreview(77, picture), kNoErr);
    EXPECT_EQ(picture, nullptr);
}

TEST_F(SkyFogPresetsFileTest, TheDefaultSkyIsFoundByNameAtAnyPosition)
{
    for (int32_t position : {0, 1, 2}) {
        auto file = OpenFile("default" + std::to_string(position) + ".vsk");
        for (int32_t i = 0; i < 3; ++i)
            AddPreset(*file, i == position ? kDefaultSkyPresetName : "Other", 0.1 * i, 1.0, false);
        int32_t index = -2;
        ASSERT_EQ(file->FindPresetByName(kDefaultSkyPresetName, index), kNoErr);
        EXPECT_EQ(index, position);
    }
    auto empty = OpenFile("empty.vsk");
    int32_t index = 5;
    EXPECT_EQ(empty->FindPresetByName(kDefaultSkyPresetName, index), kNoErr);
    EXPECT_EQ(index, -1);
}

TEST_F(SkyFogPresetsFileTest, MarksMoveWithTheirEntries)
{
    auto file = OpenFile("m.vsk");
    for (const char* n : {"A", "B", "C", "D"})
        AddPreset(*file, n, 0.2, 1.0, false);
    Mark(*file, {1});
    ASSERT_EQ(file->MoveEntry(1, 3), kNoErr);
    EXPECT_EQ(Names(*file), "ACDB");
    bool marked = false;
    ASSERT_EQ(file->MarkAt(3, marked), kNoErr);
    EXPECT_TRUE(marked);
    ASSERT_EQ(file->MoveEntry(3, 0), kNoErr);
    EXPECT_EQ(Names(*file), "BACD");
    EXPECT_EQ(file->MoveEntry(0, 4), kErrNotFound);
    ASSERT_EQ(file->ClearMarks(), kNoErr);
    ASSERT_EQ(file->MarkAt(0, marked), kNoErr);
    EXPECT_FALSE(marked);
}

TEST_F(SkyFogPresetsFileTest, ImportedPresetsFormOneReversedBlock)
{
    auto source = OpenFile("source.vsk");
    for (const char* n : {"A", "B", "C"})
        AddPreset(*source, n, 0.3);

    auto appended = OpenFile("appended.vsk");
    AddPreset(*appended, "x", 0.1);
    AddPreset(*appended, "y", 0.1);
    ASSERT_EQ(ImportSkyPresets(*appended, *source, *sun, nullptr), kNoErr);
    EXPECT_EQ(Names(*appended), "xyCBA") << "with nothing selected the block is appended";

    auto inserted = OpenFile("inserted.vsk");
    for (const char* n : {"w", "x", "y", "z"})
        AddPreset(*inserted, n, 0.1);
    Mark(*inserted, {0, 2});
    ASSERT_EQ(ImportSkyPresets(*inserted, *source, *sun, nullptr), kNoErr);
    EXPECT_EQ(Names(*inserted), "wxCBAyz") << "the block stands in front of the last selected preset";
    for (int32_t i = 0; i < inserted->Count(); ++i) {
        bool marked = true;
        ASSERT_EQ(inserted->MarkAt(i, marked), kNoErr);
        EXPECT_FALSE(marked) << i;
    }
    std::vector<int32_t> ids;
    ASSERT_EQ(inserted->Ids(ids), kNoErr);
    std::unique_ptr<CImage> picture;
    EXPECT_EQ(inserted->ReadPreview(ids[2], picture), kNoErr) << "the preview came along";

    // Into the default category the reserved name gets " 01".
    auto reservedSource = OpenFile("reserved.vsk");
    AddPreset(*reservedSource, kDefaultSkyPresetName, 0.5);
    auto defaults = OpenFile("defaults.vsk");
    ASSERT_EQ(ImportSkyPresets(*defaults, *reservedSource, *sun, kDefaultSkyPresetName), kNoErr);
    EXPECT_EQ(Names(*defaults), "Quarn Default Sky 01");

    CSkyPresetFile closed(Scratch());
    EXPECT_EQ(ImportSkyPresets(closed, *source, *sun, nullptr), kErrNotFound);
}

TEST_F(SkyFogPresetsFileTest, ExportWritesTheSelectionBackwardsAndImportRestoresTheOrder)
{
    auto library = OpenFile("library.vsk");
    for (const char* n : {"A", "B", "skip", "C"})
        AddPreset(*library, n, 0.4, 3.0);
    sun->intensity = 0.25;
    auto none = OpenFile("none.vsk");
    EXPECT_EQ(ExportSkyPresets(*library, *none, *sun), kErrNotFound);

    Mark(*library, {0, 1, 3});
    auto exported = OpenFile("exported.vsk");
    ASSERT_EQ(ExportSkyPresets(*library, *exported, *sun), kNoErr);
    EXPECT_EQ(Names(*exported), "CBA");
    std::vector<int32_t> ids;
    ASSERT_EQ(exported->Ids(ids), kNoErr);
    EXPECT_NE(ids[0], ids[1]) << "the one temporary sky still gives every preset its own id";
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_EQ(sun->intensity, 0.25) << "the window's sun light ends as it began";
    std::unique_ptr<CImage> picture;
    EXPECT_EQ(exported->ReadPreview(ids[1], picture), kNoErr);

    auto back = OpenFile("back.vsk");
    ASSERT_EQ(ImportSkyPresets(*back, *exported, *sun, nullptr), kNoErr);
    EXPECT_EQ(Names(*back), "ABC");

    struct {
        const char* chosen;
        const char* file;
    } const names[] = {{"/x/Skies.sky", "/x/Skies.vsk"},
                       {"/x/Skies", "/x/Skies.vsk"},
                       {"/x.d/Skies", "/x.d/Skies.vsk"},
                       {"/x/.hidden", "/x/.hidden.vsk"},
                       {"/x/a.b.vsk", "/x/a.b.vsk"}};
    for (auto n : names)
        EXPECT_EQ(SkyExportFileName(n.chosen), n.file) << n.chosen;
}

TEST_F(SkyFogPresetsFileTest, AnOlderSkyFileIsCopiedSkippingWhatCannotBeRead)
{
    auto older = OpenFile("older.res");
    const int32_t first = AddPreset(*older, "first", 0.6, 4.0);
    // A sky without a sun light entry, read after one with a sun light of intensity 4.
    C3dSky lonely;
    lonely.SetDefaults();
    lonely.Cover = 0.9;
    lonely.SetResourceId(5000);
    ASSERT_EQ(lonely.AddResEntries(older->Store()), kNoErr);
    // A sky record that cannot be read.
    AddBytes(*older->Env(), CResRef(kSkyPresetType, 6000), "broken");
    ASSERT_EQ(older->Count(), 3);

    auto library = OpenFile("library.vsk");
    ASSERT_EQ(ImportSkyFilePresets(*older, *library), kNoErr);
    std::vector<int32_t> ids;
    ASSERT_EQ(library->Ids(ids), kNoErr);
    ASSERT_EQ(ids.size(), 2u) << "the broken sky is skipped";
    EXPECT_EQ(ids[0], 5000) << "skies are copied from the last to the first, keeping free ids";
    EXPECT_EQ(ids[1], first);

    C3dSky sky;
    sky.SetDefaults();
    auto fresh = std::unique_ptr<C3dSunLight, SSkyPresetsFileSunGone>(NewSunLight());
    const double defaultIntensity = fresh->intensity;
    ASSERT_EQ(library->LoadPreset(5000, sky, *sun), kNoErr);
    EXPECT_EQ(sky.Cover, 0.9);
    EXPECT_EQ(sun->intensity, defaultIntensity) << "a sky without a sun light gets a default one";
    ASSERT_EQ(library->LoadPreset(first, sky, *sun), kNoErr);
    EXPECT_EQ(sun->intensity, 4.0);
    std::unique_ptr<CImage> picture;
    EXPECT_EQ(library->ReadPreview(first, picture), kNoErr);

    // A file without sun lights copies nothing.
    auto skiesOnly = OpenFile("skies.res");
    ASSERT_EQ(lonely.AddResEntries(skiesOnly->Store()), kNoErr);
    auto untouched = OpenFile("untouched.vsk");
    EXPECT_EQ(ImportSkyFilePresets(*skiesOnly, *untouched), kNoErr);
    EXPECT_EQ(untouched->Count(), 0);
}
