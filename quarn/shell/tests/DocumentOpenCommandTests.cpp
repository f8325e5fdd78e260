// The application's open and merge command over the scene document's file reading.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/FileDialogs.h"
#include "platform/WinShim.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/light/Lights.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/sky/3dSky.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjRefList.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"

namespace {

std::vector<std::string> gTimeMessages;

int32_t RecordTimeMessage(intptr_t, const CUIMessage* message, CCFEntryData*)
{
    gTimeMessages.push_back(std::string(message->IDName()) + "/" + message->IDGroup());
    return kStatusHandled;
}

class DocumentOpenCommandTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        savedLights_ = C3dDocument::sLightMakers;
        InstallDocumentLightMakers();
        platform::ResetWindowing();
        // The window's texts: the dialog's filter and the names of new objects.
        windowEnv_ = std::make_unique<CResourceEnv>(
            CFileSp(Path("window.res").c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(),
            CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
            CResourceEnv::kTablePriority, false);
        ASSERT_TRUE(windowEnv_->IsValid());
        StoreList("get file filter", {"Scenes", "*.vl*", "All", "*.*"});
        StoreList("object names", {"Box", "Ball", "Ground"});
        function_ = std::make_unique<CUICmFunction>();
        window_ = std::make_unique<CDocWindow>(function_.get(), windowEnv_.get());
        ASSERT_EQ(window_->SetupDialog(nullptr), kNoErr);
        CDocWindow::sDocWindow = window_.get();
        CDocWindowLink::sDocWindowLink = CDocWindow::sDocWindow;
    }
    void TearDown() override
    {
        CDocWindow::sDocWindow = nullptr;
        CDocWindowLink::sDocWindowLink = CDocWindow::sDocWindow;
        window_.reset();
        function_.reset();
        windowEnv_.reset();
        platform::ResetWindowing();
        C3dDocument::sLightMakers = savedLights_;
        // The program-wide picture list a read made lives in this test's memory pool: it goes
        // with the test, not with a later one.
        DestroyPictureList();
        ScratchApplTest::TearDown();
    }
    // A scene file with one sphere and settings records.
    // With families, the family settings too; settings edits the document settings.
    CFileSp WriteSphereScene(const std::string& name, const char* sphereName, const SFamSettings* families = nullptr,
                             void (*settings)(SDocSettings&) = nullptr)
    {
        const CFileSp spec(Path(name).c_str());
        CResourceEnv env(spec, CFile::kPermReadWrite, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                         nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority,
                         false);
        EXPECT_TRUE(env.IsValid());
        CResourceEntityStore store(&env, appl_->SpoolEnv());
        C3dSphere sphere;
        sphere.SetName(sphereName);
        EXPECT_EQ(StoreObjectTree(store, &sphere, C3dDocument::kSceneRootListId), kNoErr);
        CDocSettings doc(CSuCreation(appl_->SpoolEnv(), 0));
        {
            CHolder holder(&doc, true);
            doc.Record()->documentByte = 5;
            if (settings)
                settings(*doc.Record());
        }
        EXPECT_EQ(CResourceEnv::AddResource(&env, &doc, CDocSetParms(false, CDocSetResRef()), false), kNoErr);
        if (families) {
            CFamSettings stored(CSuCreation(appl_->SpoolEnv(), 0));
            {
                CHolder holder(&stored, true);
                *stored.Record() = *families;
            }
            EXPECT_EQ(CResourceEnv::AddResource(&env, &stored, CFamSetParms(false, CFamSetResRef()), false), kNoErr);
        }
        return spec;
    }
    CQuarn3dDocument& Doc() { return window_->Document(); }
    // Stores an 8-bit text list, big-endian as a resource file holds it.
    void StoreList(const char* name, std::initializer_list<std::string> texts)
    {
        std::string bytes = std::string("ixtx0100") + std::string(16, '\0');
        for (const std::string& text : texts) {
            bytes += char(text.size() >> 8);
            bytes += char(text.size() & 0xFF);
            bytes += text + std::string(text.size() % 2 ? 1 : 2, '\0');
        }
        CSuParms scratchParms;
        CSubscriber block(CSuCreation(appl_->SpoolEnv(), uint32_t(bytes.size())), scratchParms);
        {
            CHolder holder(&block, true);
            ASSERT_TRUE(holder.IsHeld());
            std::memcpy(block.Get(), bytes.data(), bytes.size());
        }
        CResRef ref("ixtx", ++listId_);
        ref.SetName(name);
        ASSERT_EQ(CResourceEnv::AddResource(windowEnv_.get(), &block, CSuParms(false, ref), false), kNoErr);
    }

    SDocumentLightMakers savedLights_;
    std::unique_ptr<CResourceEnv> windowEnv_;
    int32_t listId_ = 1000;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CDocWindow> window_;
};

} // namespace

TEST(SceneFileName, OnlyVlExtensionsOrNoneAreOpened)
{
    struct Case {
        const char* path;
        bool opened;
    };
    for (const Case c : {Case{"/d/scene.txt", false}, Case{"/d/scene", true}, Case{"/d/a.VL7", true},
                         Case{"/d/old.vlc", true}, Case{"/d.vl/scene.txt", false}, Case{"/d/x.v", false},
                         Case{nullptr, false}})
        EXPECT_EQ(IsSceneFileName(c.path), c.opened) << (c.path ? c.path : "null");
}

TEST_F(DocumentOpenCommandTest, OpeningMergingAndFailingThroughTheWindow)
{
    ASSERT_EQ(Doc().PrepareDocument(false, false), kNoErr);
    const uint32_t prepared = Doc().Database()->Count();

    // Another kind of file is left alone.
    const CFileSp text(Path("scene.txt").c_str());
    EXPECT_EQ(Doc().OpenFile(&text, false, nullptr, false), kNoErr);
    EXPECT_EQ(Doc().Database()->Count(), prepared);

    // Without a file and without a dialog to ask: cancelled.
    EXPECT_EQ(Doc().OpenFile(nullptr, false, nullptr, false), kStatusCancelled);

    const CFileSp first = WriteSphereScene("first.vl7", "Ball");
    ASSERT_EQ(Doc().OpenFile(&first, false, nullptr, false), kNoErr) << "missing family settings are no failure";
    EXPECT_NE(Doc().Database()->FindByName("Ball"), nullptr);
    EXPECT_EQ(Doc().OptionB(), 5);
    EXPECT_FALSE(window_->DocumentFlags() & CDocWindow::kConvertedDocument);

    const CFileSp second = WriteSphereScene("second.vl7", "Other");
    ASSERT_EQ(Doc().OpenFile(&second, false, nullptr, true), kNoErr);
    EXPECT_NE(Doc().Database()->FindByName("Ball"), nullptr);
    EXPECT_NE(Doc().Database()->FindByName("Other"), nullptr);
    EXPECT_TRUE(window_->DocumentFlags() & CDocWindow::kConvertedDocument) << "a merged document is converted";

    // A merge that fails says so; an open that fails leaves an empty prepared document.
    const CFileSp missing(Path("missing.vl7").c_str());
    EXPECT_NE(Doc().OpenFile(&missing, false, nullptr, true), kNoErr);
    EXPECT_NE(Doc().Database()->FindByName("Ball"), nullptr);
    window_->SetDocumentFlags(CDocWindow::kDocumentChanged);
    EXPECT_NE(Doc().OpenFile(&missing, false, nullptr, false), kNoErr);
    EXPECT_EQ(Doc().Database()->FindByName("Ball"), nullptr);
    // What is left is the default ground under the sun, unchanged as far as the window knows.
    auto* ground = dynamic_cast<C3dObject*>(Doc().Database()->FindByName("Ground 1"));
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->TypeCode(), FourCC("plne"));
    EXPECT_EQ(ground->GetFamily(), 0);
    ASSERT_NE(Doc().SunLight(), nullptr);
    EXPECT_STREQ(Doc().SunLight()->Name(), "sunlight");
    EXPECT_EQ(window_->DocumentFlags() & CDocWindow::kDocumentChanged, 0u);
    ASSERT_NE(Doc().CurrentCamera(), nullptr);
    EXPECT_STREQ(Doc().CurrentCamera()->Name(), "director");
    EXPECT_EQ(Doc().StandardCamera(1)->GetFamily(), 23) << "standard cameras are in the camera family";

    CDocWindow::sDocWindow = nullptr;

    CDocWindowLink::sDocWindowLink = CDocWindow::sDocWindow;
    EXPECT_EQ(Doc().OpenFile(&first, false, nullptr, false), 1);
}

namespace {
struct SDialogSeen {
    std::string filter;
    std::string folder;
    std::string answer;
    int asked = 0;
    // The remembered folders: slot 0 and 2 of a persistence file that holds slots or not.
    std::string slots[3];
    bool loaded = true;
    bool saves = true;
} gDialog;

platform::FileDialogAnswer AnswerOpenDialog(platform::FileDialogRequest& request)
{
    ++gDialog.asked;
    gDialog.filter.clear();
    // The filter runs to its empty entry.
    for (const char* at = request.filter; at && *at; at += std::strlen(at) + 1)
        gDialog.filter.append(at).push_back('|');
    gDialog.folder = request.initialFolder;
    if (gDialog.answer.empty())
        return platform::FileDialogAnswer::Cancelled;
    std::snprintf(request.path, request.pathSize, "%s", gDialog.answer.c_str());
    return platform::FileDialogAnswer::Chosen;
}

bool LoadRememberedFolder(uint32_t slot, CFileSp& folder)
{
    if (!gDialog.loaded || slot >= 3)
        return false;
    if (!gDialog.slots[slot].empty())
        (void)folder.Set(gDialog.slots[slot].c_str());
    return true;
}

bool SaveRememberedFolder(uint32_t slot, const CFileSp& folder)
{
    if (!gDialog.saves || slot >= 3)
        return false;
    gDialog.slots[slot] = folder.Path();
    return true;
}

// The dialog provider and the remembered folders for the length of a test.
struct SOpenDialogScope {
    SOpenDialogScope()
    {
        gDialog = SDialogSeen{};
        platform::SetFileDialogProvider(&AnswerOpenDialog);
        CQuarn3dDocument::sRememberedFolders = {&LoadRememberedFolder, &SaveRememberedFolder};
    }
    ~SOpenDialogScope()
    {
        platform::SetFileDialogProvider(nullptr);
        CQuarn3dDocument::sRememberedFolders = {};
    }
};
} // namespace

// The open and merge dialogs show the window's filter and start where the same command ended
// last time; a folder that cannot be remembered gives up the command.
TEST_F(DocumentOpenCommandTest, TheDialogsShowTheFilterAndStartWhereTheyEnded)
{
    SOpenDialogScope scope;
    ASSERT_EQ(Doc().PrepareDocument(false, false), kNoErr);

    gDialog.answer = WriteSphereScene("first.vl7", "Ball").Path();
    ASSERT_EQ(Doc().OpenFile(nullptr, false, nullptr, false), kNoErr);
    EXPECT_EQ(gDialog.filter, "Scenes|*.vl*|All|*.*|");
    EXPECT_NE(Doc().Database()->FindByName("Ball"), nullptr);
    const std::string folder = gDialog.answer.substr(0, gDialog.answer.rfind('/') + 1);
    EXPECT_EQ(gDialog.slots[0], folder);
    EXPECT_EQ(gDialog.slots[2], "");

    gDialog.answer.clear();
    EXPECT_EQ(Doc().OpenFile(nullptr, false, nullptr, false), kStatusCancelled);
    EXPECT_EQ(gDialog.folder, folder);
    EXPECT_EQ(Doc().OpenFile(nullptr, false, nullptr, true), kStatusCancelled);
    EXPECT_NE(gDialog.folder, folder) << "the merge remembers its own folder";
    EXPECT_NE(Doc().Database()->FindByName("Ball"), nullptr) << "a cancelled dialog changes nothing";

    // A persistence file without slots starts nowhere in particular.
    gDialog.loaded = false;
    EXPECT_EQ(Doc().OpenFile(nullptr, false, nullptr, false), kStatusCancelled);
    EXPECT_NE(gDialog.folder, folder);

    // A choice that cannot be remembered opens nothing.
    gDialog.saves = false;
    gDialog.answer = WriteSphereScene("second.vl7", "Other").Path();
    EXPECT_EQ(Doc().OpenFile(nullptr, false, nullptr, false), 1);
    EXPECT_EQ(Doc().Database()->FindByName("Other"), nullptr);
    EXPECT_EQ(gDialog.asked, 5);
}

TEST_F(DocumentOpenCommandTest, SettingTheTimeTellsTheTimePaletteAndFollowsTheCamera)
{
    ASSERT_EQ(Doc().PrepareDocument(false, false), kNoErr);
    gTimeMessages.clear();
    ASSERT_TRUE(function_->AddMember(1, &RecordTimeMessage));
    window_->SetDocumentFlags(0);
    EXPECT_EQ(Doc().SetTime(1.5, true), kStatusHandled);
    EXPECT_DOUBLE_EQ(Doc().Clock().AnimationTime(), 1.5);
    ASSERT_EQ(gTimeMessages.size(), 1u);
    EXPECT_EQ(gTimeMessages[0], "docwindow/time palette");
    EXPECT_TRUE(window_->SceneChangedMark());
    EXPECT_NEAR(Doc().Viewgrid().frame.m[3][2], -14.1421 * std::sqrt(0.5), 1e-9) << "the director's eye";
}

// What the application takes from an opened file's settings: the time palette scale (unless
// too small to be one), option byte B, the window's option byte and the family table; a file
// without family settings gets the default families.
TEST_F(DocumentOpenCommandTest, TheSettingsReachTheFamilyTableTheTimePaletteAndTheWindow)
{
    SFamilyTable defaults{};
    std::snprintf(defaults.entries[0].name, sizeof defaults.entries[0].name, "Default family");
    defaults.entries[3].colour = 0x123456;
    const SFamilyTable* savedDefaults = CQuarn3dDocument::sDefaultFamilies;
    CQuarn3dDocument::sDefaultFamilies = &defaults;

    SFamSettings families{};
    families.colours[1] = 0xFF8000;
    std::snprintf(families.names[1], SFamSettings::kNameSize, "Rocks");
    // A name that fills its whole field, without an end.
    std::memset(families.names[2], 'x', SFamSettings::kNameSize);
    const CFileSp withFamilies = WriteSphereScene("families.vl7", "Ball", &families, [](SDocSettings& s) {
        s.timePaletteScale = 2.5f;
        s.windowByte = 7;
    });
    ASSERT_EQ(Doc().OpenFile(&withFamilies, false, nullptr, false), kNoErr);
    const SFamilyTable* table = Doc().FamilyTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->entries[1].colour, 0xFF8000u);
    EXPECT_STREQ(table->entries[1].name, "Rocks");
    EXPECT_EQ(std::string(table->entries[2].name), std::string(sizeof table->entries[2].name - 1, 'x'));
    EXPECT_FLOAT_EQ(Doc().TimePaletteScale(), 2.5f);
    EXPECT_EQ(window_->OptionByte(), 7);
    EXPECT_EQ(Doc().OptionB(), 5);

    const CFileSp without = WriteSphereScene("plain.vl7", "Ball", nullptr, [](SDocSettings& s) {
        s.timePaletteScale = 1e-7f;
        s.windowByte = 2;
    });
    ASSERT_EQ(Doc().OpenFile(&without, false, nullptr, false), kNoErr);
    EXPECT_FLOAT_EQ(Doc().TimePaletteScale(), 2.5f) << "a scale this small is no scale";
    EXPECT_EQ(window_->OptionByte(), 2);
    EXPECT_STREQ(Doc().FamilyTable()->entries[0].name, "Default family");
    EXPECT_EQ(Doc().FamilyTable()->entries[3].colour, 0x123456u);
    EXPECT_STREQ(Doc().FamilyTable()->entries[1].name, "") << "the defaults replace the whole table";

    CQuarn3dDocument::sDefaultFamilies = savedDefaults;
}

// Preparing the application document sizes the window's image from the settings, tells the
// palettes and leaves the document unchanged as far as the window knows.
TEST_F(DocumentOpenCommandTest, PreparationSizesTheWindowImageAndResetsThePalettes)
{
    gTimeMessages.clear();
    ASSERT_TRUE(function_->AddMember(1, &RecordTimeMessage));
    {
        CHolder holder(Doc().GetDocSettings(), true);
        Doc().GetDocSettings()->Record()->documentWidth = 64;
        Doc().GetDocSettings()->Record()->documentHeight = 48;
    }
    window_->SetDocumentFlags(CDocWindow::kDocumentChanged);
    ASSERT_EQ(Doc().PrepareDocument(false, false), kNoErr);
    ASSERT_NE(window_->ViewImage(), nullptr);
    EXPECT_EQ(window_->ViewImage()->UnitsPerRow(), 64u);
    EXPECT_EQ(window_->ViewImage()->TotalRows(), 48u);
    EXPECT_EQ(window_->DocumentFlags() & CDocWindow::kDocumentChanged, 0u);
    EXPECT_EQ(gTimeMessages, (std::vector<std::string>{"refresh palette/time palette", "reset palettes/docwindow"}));

    // A size from a damaged file that no image can have stops the preparation.
    {
        CHolder holder(Doc().GetDocSettings(), true);
        Doc().GetDocSettings()->Record()->documentWidth = 1 << 30;
    }
    EXPECT_EQ(Doc().PrepareDocument(false, false), kErrFailedCreation);
    EXPECT_EQ(window_->ViewImage()->UnitsPerRow(), 64u);

    CDocWindow::sDocWindow = nullptr;

    CDocWindowLink::sDocWindowLink = CDocWindow::sDocWindow;
    EXPECT_EQ(Doc().PrepareDocument(false, false), 1);
}

TEST(CloudTextureFilePath, StaysBelowTheProgramFolder)
{
    struct Case {
        const char* text;
        const char* path;
    };
    for (const Case c : {Case{"Data\\Clouds.dat", "Data/Clouds.dat"}, Case{"Data/sub/c.dat", "Data/sub/c.dat"},
                         Case{"..\\secret.dat", ""}, Case{"Data/../../x", ""}, Case{"/etc/passwd", ""},
                         Case{"\\\\server\\share", ""}, Case{"C:\\clouds.dat", ""}, Case{"", ""},
                         Case{"a..b/c", "a..b/c"}})
        EXPECT_EQ(CloudTextureFilePath(c.text), c.path) << c.text;
    EXPECT_EQ(CloudTextureFilePath(nullptr), "");
}

// The sky reset of the application document: without the cloud list the plain sky; a list
// naming a file outside the program's folder, or none that exists, fails and leaves the sky.
TEST_F(DocumentOpenCommandTest, TheSkyResetTakesItsCloudsFromTheWindowsList)
{
    const SDocumentSkyServices savedSky = C3dDocument::sSkyServices;
    InstallDocumentSkyServices();
    ASSERT_EQ(Doc().PrepareDocument(false, false), kNoErr);
    auto* sky = dynamic_cast<C3dSky*>(Doc().Sky());
    ASSERT_NE(sky, nullptr);
    sky->SetName("renamed");
    EXPECT_EQ(Doc().ResetSky(), kNoErr);
    EXPECT_STREQ(sky->Name(), "current sky");
    EXPECT_EQ(sky->CloudTextures[0], nullptr);

    StoreList("cloud texture names", {"high", "low", "../outside.dat"});
    sky->SetName("renamed");
    EXPECT_EQ(Doc().ResetSky(), kErrInvalidPath);
    EXPECT_STREQ(sky->Name(), "renamed");
    C3dDocument::sSkyServices = savedSky;
}

TEST_F(DocumentOpenCommandTest, TheSkyResetFailsWithoutTheCloudFile)
{
    const SDocumentSkyServices savedSky = C3dDocument::sSkyServices;
    InstallDocumentSkyServices();
    StoreList("cloud texture names", {"high", "low", "Data\\no such clouds.dat"});
    EXPECT_NE(Doc().PrepareDocument(false, false), kNoErr) << "the sky cannot be made whole";
    C3dDocument::sSkyServices = savedSky;
}

namespace {
C3dObject* NewHostSphere() { return new C3dSphere; }
C3dObject* NoHostObject() { return nullptr; }
} // namespace

// The window as the create commands' host: new objects get their material by the mode and enter
// the document; names come from the window's list with a running number per template.
TEST_F(DocumentOpenCommandTest, TheWindowMakesAndNamesNewObjects)
{
    ASSERT_EQ(Doc().PrepareDocument(false, false), kNoErr);
    CDocWindowCommandHost& host = window_->CommandHost();
    C3dMaterial* current = CreateMaterial();
    ASSERT_NE(current, nullptr);
    window_->SetCurrentMaterial(current);

    struct Case {
        int32_t mode;
        bool material;
    };
    // Every new object has a material of its own; modes 1 and 2 copy the window's into it.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, true}}) {
        C3dObject* made = nullptr;
        ASSERT_EQ(host.CreateObject(made, &NewHostSphere, c.mode), kNoErr) << c.mode;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Owner(), Doc().Database());
        EXPECT_EQ(made->Material() != nullptr, c.material) << c.mode;
        EXPECT_NE(made->Material(), current) << "a copy, not the window's own";
    }
    C3dObject* none = reinterpret_cast<C3dObject*>(1);
    EXPECT_EQ(host.CreateObject(none, &NoHostObject, 1), kErrOutOfMemory);
    EXPECT_EQ(none, nullptr);

    C3dSphere named;
    ASSERT_EQ(host.NameNewObject(1, &named), kNoErr);
    EXPECT_STREQ(named.Name(), "Ball 1");
    ASSERT_EQ(host.NameNewObject(1, &named), kNoErr);
    EXPECT_STREQ(named.Name(), "Ball 2");
    ASSERT_EQ(host.NameNewObject(0, &named), kNoErr);
    EXPECT_STREQ(named.Name(), "Box 1") << "each template counts on its own";
    EXPECT_EQ(host.NameNewObject(7, &named), 1) << "past the list";
    EXPECT_EQ(host.NameNewObject(-1, &named), 1);
    EXPECT_STREQ(named.Name(), "Box 1");
}

// Naming by kind: the template comes from the family and type (a stone mesh has its own); a
// kind without one keeps its name and answers 0; a null object answers 1.
TEST_F(DocumentOpenCommandTest, ObjectsAreNamedByTheirKind)
{
    ASSERT_EQ(Doc().PrepareDocument(false, false), kNoErr);
    CDocWindowCommandHost& host = window_->CommandHost();
    C3dObject* sphere = nullptr;
    ASSERT_EQ(host.CreateObject(sphere, &NewHostSphere, 0), kNoErr);
    ASSERT_EQ(host.NameObjectByType(sphere), kNoErr);
    EXPECT_STREQ(sphere->Name(), "Ball 1");

    C3dTriangleMesh mesh;
    C3dParallelLight sun;
    C3dSphereLight bulb;
    const struct {
        const C3dObject* object;
        int32_t index;
    } kinds[] = {{&mesh, 10}, {&sun, -1}, {&bulb, 17}, {sphere, 1}, {nullptr, -1}};
    for (const auto& k : kinds)
        EXPECT_EQ(ObjectNameTemplate(k.object), k.index) << k.index;
    C3dObject::SetAttributeFlag(0x40000, &mesh, true);
    EXPECT_EQ(ObjectNameTemplate(&mesh), 4) << "a stone";

    EXPECT_EQ(host.NameObjectByType(nullptr), 1);
    sun.SetName("Kept");
    EXPECT_EQ(host.NameObjectByType(&sun), kNoErr);
    EXPECT_STREQ(sun.Name(), "Kept") << "a kind without a template";
}
