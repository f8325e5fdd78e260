// The preset window's import and export commands: the selected presets written into a new
// library of the kind's extension, material and texture libraries read into the open library,
// and the refusals (nothing selected, no filter list, a library that may not be written).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/IxTextBytes.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "platform/FileDialogs.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/mateditors/ObjectPreset.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/ResourceEntityStore.h"

namespace {

namespace fs = std::filesystem;

std::string gExchangeAnswer;
int gExchangeDialogs = 0;
platform::FileDialogAnswer ExchangeTestDialog(platform::FileDialogRequest& request)
{
    ++gExchangeDialogs;
    if (gExchangeAnswer.empty())
        return platform::FileDialogAnswer::Cancelled;
    std::snprintf(request.path, request.pathSize, "%s", gExchangeAnswer.c_str());
    return platform::FileDialogAnswer::Chosen;
}

class CExchangeTestWindow : public CObjMatPresets {
public:
    using CObjMatPresets::CObjMatPresets;
    void Beep() override { ++beeps; }
    void NotifyError(int32_t code) override { told.push_back(code); }
    int beeps = 0;
    std::vector<int32_t> told;
};

class ObjMatPresetsExchangeTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        platform::SetFileDialogProvider(&ExchangeTestDialog);
        gExchangeDialogs = 0;
        texts_ = Open("window.res");
        ASSERT_TRUE(texts_->IsValid());
        int32_t id = 300;
        for (const char* list : {"mat file filter", "mat export file filter", "txt file filter", "txt export file filter",
                                 "obj export file filter"}) {
            CResRef ref("ixtx", id++);
            ref.SetName(list);
            AddBytes(*texts_, ref, SListBytes().Entry("Presets(*.*)").Entry("*.*").bytes);
        }
    }
    void TearDown() override
    {
        platform::SetFileDialogProvider(nullptr);
        gExchangeAnswer.clear();
        texts_.reset();
        ResEnvTest::TearDown();
    }
    // A library of the kind holding one preset per name (ids 10, 20, ...), each with its
    // description.
    // Texture presets get a preview entry too (a picture no reader takes), descriptions unless
    // withoutDescriptions.
    void WriteLibrary(const std::string& file, int32_t kind, const std::vector<std::string>& names,
                      bool withoutDescriptions = false)
    {
        auto env = Open(file, CFile::kPermReadWrite, false, "Vld6");
        ASSERT_TRUE(env->IsValid());
        CResourceEntityStore store(env.get(), Scratch());
        for (size_t i = 0; i < names.size(); ++i) {
            const int32_t id = int32_t(10 * (i + 1));
            C3dAnimBase* made = kind == kMaterialPresets ? static_cast<C3dAnimBase*>(CreateMaterial())
                                                         : static_cast<C3dAnimBase*>(NewTexture());
            ASSERT_NE(made, nullptr);
            made->SetResourceId(id);
            made->SetName(names[i].c_str());
            ASSERT_EQ(made->AddResEntries(store), kNoErr);
            delete made;
            if (kind == kTexturePresets)
                AddBytes(*env, CResRef(PresetPreviewType(kind), id), "picture");
            if (withoutDescriptions)
                continue;
            CPresetDescription d;
            d.SetName(names[i].c_str());
            uint8_t record[kPresetDescriptionSize];
            d.Encode(record);
            AddBytes(*env, CResRef(PresetDescriptionType(kind), id),
                     std::string(reinterpret_cast<char*>(record), sizeof record));
        }
    }
    // The description names of the library's presets of the kind, in table order.
    std::vector<std::string> PresetNames(const std::string& file, int32_t kind)
    {
        std::vector<std::string> names;
        auto env = Open(file, CFile::kPermRead, true, "Vld6");
        if (!env->IsValid())
            return {"(none)"};
        std::vector<int32_t> ids;
        EXPECT_EQ(ResourceIdsOfType(env.get(), PresetResourceType(kind), ids), kNoErr);
        for (int32_t id : ids) {
            CPresetDescription d;
            names.push_back(ReadPresetDescription(env.get(), Scratch(), PresetDescriptionType(kind), id, d) == kNoErr
                                ? d.Name()
                                : "-");
        }
        return names;
    }
    std::unique_ptr<CExchangeTestWindow> Window(int32_t kind, const std::string& library)
    {
        auto window = std::make_unique<CExchangeTestWindow>(kind, Scratch(), CAppl::Appl());
        window->SetResources(texts_.get());
        const std::string path = Path(library);
        EXPECT_EQ(window->OpenLibraryFile(&path, true, CFile::kPermReadWrite), kNoErr);
        return window;
    }
    std::unique_ptr<CTestResEnv> texts_;
};

} // namespace

// Export writes only the selected presets, with their descriptions, into a library of the
// kind's extension whatever the typed name ends in; nothing selected beeps and writes nothing;
// without the filter list no dialog shows.
TEST_F(ObjMatPresetsExchangeTest, ExportWritesTheSelectedPresetsUnderTheKindsExtension)
{
    WriteLibrary("Stones.mat", kMaterialPresets, {"Granite", "Slate", "Marble"});
    auto window = Window(kMaterialPresets, "Stones.mat");
    ASSERT_EQ(window->presets.size(), 3u);

    gExchangeAnswer = Path("Stone.txt");
    EXPECT_EQ(window->ExportFile(), kStatusHandled);
    EXPECT_EQ(window->beeps, 1) << "nothing selected";
    EXPECT_EQ(gExchangeDialogs, 0);
    EXPECT_FALSE(fs::exists(Path("Stone.mat")));

    window->presets[0].marked = 1;
    window->presets[2].marked = 1;
    EXPECT_EQ(window->ExportFile(), kStatusHandled);
    ASSERT_TRUE(fs::exists(Path("Stone.mat")));
    EXPECT_FALSE(fs::exists(Path("Stone.txt")));
    std::vector<std::string> written = PresetNames("Stone.mat", kMaterialPresets);
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"Granite", "Marble"}));

    // A cancel answers 24; a window without its texts stops before the dialog.
    gExchangeAnswer.clear();
    EXPECT_EQ(window->ExportFile(), kStatusCancelled);
    const int dialogs = gExchangeDialogs;
    window->SetResources(nullptr);
    EXPECT_EQ(window->ExportFile(), kErrOutOfMemory);
    EXPECT_EQ(gExchangeDialogs, dialogs);
}

// A material library imported while a preset is selected puts its presets at that preset's
// place, marked; without a selection they come last.
TEST_F(ObjMatPresetsExchangeTest, ImportedMaterialsGoWhereTheSelectionStandsOrLast)
{
    WriteLibrary("Mine.mat", kMaterialPresets, {"A", "B", "C"});
    WriteLibrary("Theirs.mat", kMaterialPresets, {"X", "Y"});
    struct SCase {
        int32_t selected;
        size_t first;  // where the two new presets stand
    };
    for (const SCase c : {SCase{1, 1}, SCase{-1, 3}}) {
        fs::copy_file(Path("Mine.mat"), Path("Copy.mat"), fs::copy_options::overwrite_existing);
        auto window = Window(kMaterialPresets, "Copy.mat");
        const std::vector<int32_t> before = {window->presets[0].id, window->presets[1].id, window->presets[2].id};
        if (c.selected >= 0)
            window->presets[size_t(c.selected)].marked = 1;
        gExchangeAnswer = Path("Theirs.mat");
        EXPECT_EQ(window->ImportFile(nullptr), kStatusHandled) << c.selected;
        ASSERT_EQ(window->presets.size(), 5u) << c.selected;
        std::vector<int32_t> old;
        for (size_t i = 0; i < 5; ++i)
            if (i < c.first || i >= c.first + 2)
                old.push_back(window->presets[i].id);
        EXPECT_EQ(old, before) << c.selected;
        EXPECT_EQ(window->presets[c.first].marked != 0, c.selected >= 0) << c.selected;
        window.reset();
        std::vector<std::string> names = PresetNames("Copy.mat", kMaterialPresets);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "X", "Y"})) << c.selected;
    }
}

// A library opened read-only (it may not be written) refuses the import with the permission
// error and shows no dialog.
TEST_F(ObjMatPresetsExchangeTest, AReadOnlyLibraryRefusesTheImportWithoutADialog)
{
    WriteLibrary("Mine.mat", kMaterialPresets, {"A"});
    fs::permissions(Path("Mine.mat"), fs::perms::owner_read);
    auto window = Window(kMaterialPresets, "Mine.mat");
    fs::permissions(Path("Mine.mat"), fs::perms::owner_all);
    if (!window->LibraryReadOnly())
        GTEST_SKIP() << "this user may write any file";
    gExchangeAnswer = Path("Mine.mat");
    EXPECT_EQ(window->ImportFile(nullptr), kStatusHandled);
    EXPECT_EQ(window->told, std::vector<int32_t>{-54});
    EXPECT_EQ(gExchangeDialogs, 0);
}

// Textures: a texture library adds its presets; a file that is no composite file gives 100;
// the selected texture exports with its description.
TEST_F(ObjMatPresetsExchangeTest, TextureLibrariesImportAndTheSelectedTextureExports)
{
    WriteLibrary("Mine.vlt", kTexturePresets, {"Noise"});
    WriteLibrary("More.vlt", kTexturePresets, {"Wood", "Marble"});
    std::ofstream(Path("plain.vlt")) << "no library";
    auto window = Window(kTexturePresets, "Mine.vlt");
    EXPECT_EQ(window->ImportTextureLibrary(CFileSp(Path("plain.vlt").c_str())), kErrCompositeExpected);
    gExchangeAnswer = Path("More.vlt");
    EXPECT_EQ(window->ImportFile(nullptr), kStatusHandled);
    ASSERT_EQ(window->presets.size(), 3u);

    // With a marked preset the imported ones go to its place, unmarked; a source without
    // descriptions gives them the textures' names.
    WriteLibrary("Bare.vlt", kTexturePresets, {"Slate", "Chalk"}, true);
    const int32_t first = window->presets[0].id;
    window->presets[1].marked = 1;
    gExchangeAnswer = Path("Bare.vlt");
    EXPECT_EQ(window->ImportFile(nullptr), kStatusHandled);
    ASSERT_EQ(window->presets.size(), 5u);
    EXPECT_EQ(window->presets[0].id, first);
    EXPECT_EQ(window->NameText(), "Chalk") << "the description made last is shown";
    EXPECT_EQ(window->DescriptionText(), "");
    for (const auto& p : window->presets)
        EXPECT_EQ(p.marked, 0) << "the marks are cleared";
    window.reset();
    std::vector<std::string> names = PresetNames("Mine.vlt", kTexturePresets);
    ASSERT_EQ(names.size(), 5u);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Chalk", "Marble", "Noise", "Slate", "Wood"}));
    window = Window(kTexturePresets, "Mine.vlt");

    window->presets[0].marked = 1;
    gExchangeAnswer = Path("Picked");
    EXPECT_EQ(window->ExportFile(), kStatusHandled);
    EXPECT_EQ(PresetNames("Picked.vlt", kTexturePresets).size(), 1u);
}

// Objects keep their ids in the target, each with its description.
TEST_F(ObjMatPresetsExchangeTest, SelectedObjectPresetsExportUnderTheirIds)
{
    std::vector<int32_t> ids;
    {
        auto env = Open("Shapes.obp", CFile::kPermReadWrite, false, "Vld6");
        ASSERT_TRUE(env->IsValid());
        C3dBaseSys database;
        for (const char* name : {"Ball", "Dot", "Orb"}) {
            auto* sphere = NewValidEntity<C3dSphere>();
            ASSERT_EQ(database.Add(sphere), kNoErr);
            sphere->SetName(name);
            CObjMatPresets adding(kObjectPresets, Scratch(), CAppl::Appl());
            adding.SetAddPresetTexts(name, "");
            SObjectPreset preset{nullptr, sphere, &adding};
            ASSERT_EQ(StoreObjectPreset(preset, env.get()), kNoErr);
            ids.push_back(preset.listId);
        }
    }
    auto window = Window(kObjectPresets, "Shapes.obp");
    ASSERT_EQ(window->presets.size(), 3u);
    for (auto& p : window->presets)
        p.marked = p.id != window->presets[1].id ? 1 : 0;
    EXPECT_EQ(window->ExportSelectedObjects(CFileSp(Path("Two.obp").c_str())), kNoErr);
    auto target = Open("Two.obp", CFile::kPermRead, true, "Vld6");
    ASSERT_TRUE(target->IsValid());
    std::vector<int32_t> written;
    ASSERT_EQ(ResourceIdsOfType(target.get(), PresetResourceType(kObjectPresets), written), kNoErr);
    std::vector<int32_t> expected = {window->presets[0].id, window->presets[2].id};
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
}

// Ctrl and Shift on a cell replace the preset's description with the window's texts (over the
// old one) and load nothing; while the window picks a preset for another, the same click
// selects as Ctrl does.
TEST_F(ObjMatPresetsExchangeTest, ControlShiftOnACellStoresTheWindowsTextsAsThePresetsDescription)
{
    WriteLibrary("Stones.mat", kMaterialPresets, {"Granite", "Slate"});
    auto window = Window(kMaterialPresets, "Stones.mat");
    window->cells.resize(2);
    window->StartNameEditing("Basalt");
    EXPECT_EQ(window->ClickPresetGrid(1, true, true), kNoErr);
    EXPECT_TRUE(window->presets[1].marked);
    EXPECT_EQ(window->CurrentPresetId(), window->presets[1].id);
    EXPECT_EQ(window->NameText(), "Basalt") << "nothing was loaded over the texts";
    const int32_t replaced = window->presets[1].id;
    window.reset();
    std::vector<std::string> names = PresetNames("Stones.mat", kMaterialPresets);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Basalt", "Granite"}));

    window = Window(kMaterialPresets, "Stones.mat");
    window->cells.resize(2);
    window->mode = CObjMatPresets::kPickingMode;
    window->SetWorkingMaterial(CreateMaterial());  // the window's own
    EXPECT_EQ(window->ClickPresetGrid(1, true, true), kNoErr);
    EXPECT_EQ(window->NameText(), "Basalt") << "the preset was loaded";
    EXPECT_STREQ(window->WorkingMaterial()->Name(), "Basalt");
    EXPECT_EQ(window->presets[1].id, replaced);
}
