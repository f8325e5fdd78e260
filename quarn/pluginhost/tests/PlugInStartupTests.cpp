// The plug-ins as the user reaches them: the program starts from a folder of its own, its
// "Plugins" folder holding the fixture importer; a sphere is made with the window's create
// command, the file menu's import asks for a file in the open dialog and the importer's objects
// join the document. Movies are made from the menu's make-movie command through the program's
// own AVI plug-ins and the test's frame plug-in.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "platform/VideoFile.h"
#include "platform/WinShim.h"
#include "platform/FileDialogs.h"
#include "platform/SystemInfo.h"
#include "platform/scenekit/tests/SceneKitFixtures.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/controls/EditControl.h"
#include "quarn/pluginhost/PlugInCommands.h"
#include "quarn/pluginhost/tests/ImportRoundTrip.h"
#include "platform/tests/PopupMenuKeys.h"
#include "quarn/pluginhost/VLPlugin.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RenderStatistics.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/shell/DocWindowSpray.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/light/3dLight.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/GroupCommands.h"
#include "quarn/palettes/ExportDialogs.h"
#include "quarn/shell/MakeMovie.h"
#include "quarn/shell/PersisFile.h"
#include "quarn/shell/SceneDocumentReader.h"
#include "quarn/shell/SceneDocumentWriter.h"
#include "quarn/shell/tests/MovieScene.h"
#include "quarn/shell/tests/StartupInput.h"
#include "quarn/pluginhost/PlugInExports.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/StarField.h"
#include "quarn/skyui/ProgressWindow.h"
#include "quarn/terrain/HeightField.h"
#include "plugins/sdtsloader/tests/Iso8211Fixtures.h"
#include "plugins/lwobloader/tests/LwFixtures.h"
#include "quarn/pluginhost/tests/PlugInStartupApp.h"
#include "quarn/app/QuarnApp.h"
#include "quarn/palettes/PaletteManager.h"
#include "ui/tests/HeadlessMonitor.h"

namespace {

namespace fs = std::filesystem;

std::string gPlugInStartupChosen;

// A catalog/directory module naming the cell module 9999CEL0.DDF, with "/Dir" at byte 116.
std::string SdtsStartupCatalog()
{
    const auto ddr = [](const std::string& title) {
        return IsoRecord('L', {IsoControlField(title), IsoIdDesc(),
                               IsoDesc("CATD", "1600;&", "Catalog/Directory", "TYPE!FILE", "(2A)")});
    };
    std::string title = "T";
    while (ddr(title).substr(116, 4) != "/Dir" && title.size() < 64)
        title += ' ';
    return ddr(title) + IsoRecord('D', {IsoRecordId(1), IsoValues("CATD", {"Cell Values", "9999CEL0.DDF"})});
}

// Each dialog names the next of "each1", "each2", ...
int gPlugInStartupNumbered = 0;
platform::FileDialogAnswer PlugInStartupChooseNumbered(platform::FileDialogRequest& request)
{
    std::snprintf(request.path, request.pathSize, "%seach%d", gPlugInStartupChosen.substr(0, gPlugInStartupChosen.rfind('/') + 1).c_str(),
                  ++gPlugInStartupNumbered);
    return platform::FileDialogAnswer::Chosen;
}

// Whether the last dialog showed image options, and whether their panorama types were on.
bool gPlugInStartupOptions = false;
bool gPlugInStartupPanoramas = false;
platform::FileDialogAnswer PlugInStartupChoose(platform::FileDialogRequest& request)
{
    gPlugInStartupOptions = request.hook != nullptr;
    gPlugInStartupPanoramas = false;
    if (request.hook) {
        platform::FileDialogHookPage page;
        page.filter = request.filter;
        page.filterIndex = request.filterIndex;
        page.name = gPlugInStartupChosen;
        (void)request.hook(request.hookData, platform::FileDialogHookEvent::Ready, page);
        gPlugInStartupPanoramas = page.type.enabled;
        (void)request.hook(request.hookData, platform::FileDialogHookEvent::Ok, page);
    }
    std::snprintf(request.path, request.pathSize, "%s", gPlugInStartupChosen.c_str());
    return platform::FileDialogAnswer::Chosen;
}

// A sphere made with the create palette's command of the window.
bool PlugInStartupSphere(CDocWindow& doc)
{
    const SCreatePaletteEntry* sphere = FindCreatePaletteEntry("sphere", false, false);
    return sphere && RunCreatePaletteCommand(doc.CommandHost(), *sphere) == kNoErr;
}

// The frontmost shown window past the edit fields laid over it: a plug-in's dialog while it runs.
HWND PlugInStartupFrontWindow()
{
    for (HWND w = platform::NextInZOrder(0); w; w = platform::NextInZOrder(w))
        if (platform::IsWindowVisible(w) && !CEditControl::IsEditControl(w))
            return w;
    return 0;
}

// A plug-in's modal dialog runs: it raised the command function's level over the windows'.
bool PlugInStartupDialogUp(CPlugInStartupApp& app)
{
    CDocWindow* doc = app.PaletteManager().DocWindow();
    return app.Nesting() > 0 && doc && doc->UICmF() && doc->UICmF()->Modality() > doc->Modality();
}

// Answers the next modal dialog a plug-in runs with one key, as the user would: the key goes to
// the frontmost window, the dialog's, while it runs; answered counts the keys sent.
struct SPlugInStartupAnswer {
    UINT key = VK_RETURN;
    uint32_t answered = 0;
    uint32_t wanted = 0;
    void operator()(CPlugInStartupApp& app)
    {
        if (answered >= wanted || !PlugInStartupDialogUp(app))
            return;
        if (const HWND target = PlugInStartupFrontWindow()) {
            platform::InjectKey(target, key, true);
            platform::InjectKey(target, key, false);
            ++answered;
        }
    }
};

// The save dialog's answer: the filter whose description holds the words, and the chosen file.
platform::FileDialogAnswer PlugInStartupChooseFilter(platform::FileDialogRequest& request, const char* named)
{
    int32_t index = 1;
    for (const char* f = request.filter; f && *f; f += std::strlen(f) + 1, f += std::strlen(f) + 1, ++index) {
        if (std::strstr(f, named)) {
            request.filterIndex = index;
            break;
        }
    }
    std::snprintf(request.path, request.pathSize, "%s", gPlugInStartupChosen.c_str());
    return platform::FileDialogAnswer::Chosen;
}

// The image export's: the HTML page.
platform::FileDialogAnswer PlugInStartupChooseHtml(platform::FileDialogRequest& request)
{
    return PlugInStartupChooseFilter(request, "HTML");
}

// One lower-case letter or blank typed on the keyboard.
void PlugInStartupType(HWND window, char c)
{
    const UINT key = c == ' ' ? VK_SPACE : UINT(std::toupper(uint8_t(c)));
    platform::InjectKey(window, key, true);
    platform::InjectKey(window, key, false);
}

// Types into the plug-in dialog's field holding the keys, then presses one key, while the
// dialog runs.
struct SPlugInStartupTyping {
    std::string text;
    UINT finalKey = VK_RETURN;
    bool done = false;
    uint32_t runs = 0;
    size_t typed = 0;
    std::chrono::steady_clock::time_point shownSince{};
    // One key a pass, so that each is handled before the next is pressed.
    void operator()(CPlugInStartupApp& app)
    {
        if (done || !PlugInStartupDialogUp(app))
            return;
        const HWND target = PlugInStartupFrontWindow();
        if (!target)
            return;
        if (typed < text.size()) {
            PlugInStartupType(target, text[typed++]);
            return;
        }
        // On a real display the filled-in dialog stays up for a moment, to be looked at.
        if (std::getenv("QUARN_SHOT_DIR")) {
            if (shownSince.time_since_epoch().count() == 0)
                shownSince = std::chrono::steady_clock::now();
            if (std::chrono::steady_clock::now() - shownSince < std::chrono::seconds(3))
                return;
            shownSince = {};
        }
        platform::InjectKey(target, finalKey, true);
        platform::InjectKey(target, finalKey, false);
        done = true;
        typed = 0;
        ++runs;
    }
};

class PlugInStartupTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        ASSERT_TRUE(PreparePlugInStartupFolder(folder_, QUARN_DATA_DIR));
        // The program's plug-in folder ("plugin path" of its system texts) holds the importer.
        fs::create_directories(Path("Plugins"));
        fs::copy_file(platform::ProgramFolder() + "PlugInFixtures/good/fixture_importer.vlo",
                      Path("Plugins/fixture_importer.vlo"));
        fs::copy_file(platform::ProgramFolder() + "PlugInFixtures/bad/fixture_exporter.vlb",
                      Path("Plugins/fixture_exporter.vlb"));
        fs::copy_file(platform::ProgramFolder() + "PlugInFixtures/bad/fixture_image.vli",
                      Path("Plugins/fixture_image.vli"));
        fs::copy_file(platform::ProgramFolder() + "PlugInFixtures/hdr/fixture_hdr.vlh", Path("Plugins/fixture_hdr.vlh"));
        monitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
    }
    void TearDown() override
    {
        platform::SetFileDialogProvider(nullptr);
        app_.reset();
        EndHeadlessMonitor(monitor_);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_RUNTIME_DIR");
        TestFolder::TearDown();
    }
    bool Run(const std::function<void(CPlugInStartupApp&)>& probe)
    {
        app_ = std::make_unique<CPlugInStartupApp>(folder_);
        app_->probe = probe;
        app_->Run();
        return app_->started;
    }

    std::unique_ptr<CPlugInStartupApp> app_;
    bool monitor_ = false;
};

} // namespace

TEST_F(PlugInStartupTest, TheFileMenusImportRunsThePlugInFromTheProgramsFolderOnTheWindowsDocument)
{
    std::ofstream(Path("scene.qob")) << "tri 0 0 0 4 0 0 0 4 0\ntri 0 0 0 0 4 0 0 0 4\nempty\nobject cube Box\n";
    gPlugInStartupChosen = Path("scene.qob");
    platform::SetFileDialogProvider(PlugInStartupChoose);
    bool probed = false;
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        probed = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(PlugInStartupSphere(*doc));
        C3dBaseSys* database = doc->Document().Database();
        ASSERT_NE(database, nullptr);
        const uint32_t before = database->Count();

        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandImport), kNoErr);

        // The importer's mesh of two triangles and its cube arrived; its empty mesh did not.
        C3dBase* mesh = database->FindByName("Fixture mesh 1");
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(static_cast<C3dTriangleMesh*>(mesh)->FaceCount(), 2u);
        EXPECT_NE(database->FindByName("Box 1"), nullptr);
        EXPECT_EQ(database->FindByName("Empty mesh 1"), nullptr);
        EXPECT_EQ(database->Count(), before + 2);
        EXPECT_NE(doc->DocumentFlags() & CDocWindow::kDocumentChanged, 0u);
        // The set stays loaded for the next import; the dialog's folder is remembered for imports.
        ASSERT_NE(PlugInList(), nullptr);
        std::vector<void*> modules;
        for (const CVLPlugin* plugin : *PlugInList())
            modules.push_back(plugin->module);
        EXPECT_NE(std::find_if(modules.begin(), modules.end(), [](void* m) { return m != nullptr; }), modules.end());
        EXPECT_STREQ(CPersisFile().Slot(6).Path(), folder_.c_str());

        // A dropped file of a type no plug-in reads calls none, and the user is told so (the
        // generic text stays silent); an importer that fails on its work (10021) fails the
        // command instead of reporting success.
        std::ofstream(Path("other.xyz")) << "object cube Never\n";
        std::ofstream(Path("broken.qob")) << "object cube Partial\nfail\n";
        app.keepErrors = true;
        const struct {
            const char* file;
            int32_t result;
            const char* told;
        } cases[] = {{"other.xyz", kStatusCancelled, "No importer for this file type (.xyz)."},
                     {"broken.qob", kErrUnexpectedType, nullptr}};
        for (const auto& c : cases) {
            const CFileSp file(Path(c.file).c_str());
            const uint32_t count = database->Count();
            app.errors.clear();
            EXPECT_EQ(ImportFileIntoWindow(*doc, &file), c.result) << c.file;
            EXPECT_EQ(database->FindByName("Never 1"), nullptr);
            EXPECT_EQ(database->Count(), count + (c.result == kErrUnexpectedType ? 1u : 0u)) << c.file;
            EXPECT_EQ(app.errors, c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{}) << c.file;
            // The same libraries, not loaded again.
            ASSERT_NE(PlugInList(), nullptr) << c.file;
            std::vector<void*> now;
            for (const CVLPlugin* plugin : *PlugInList())
                now.push_back(plugin->module);
            EXPECT_EQ(now, modules) << c.file;
        }
        app.keepErrors = false;
        // Another kind of plug-in set closes the kept one.
        ASSERT_EQ(LoadPlugIns(PlugInFolderOfApplication().c_str(), ".vlb"), kNoErr);
        for (const CVLPlugin* plugin : *PlugInList())
            EXPECT_EQ(fs::path(plugin->file.Path()).extension(), ".vlb");
        UnloadAllPlugIns();
    }));
    EXPECT_TRUE(probed);
}

TEST_F(PlugInStartupTest, TheFileMenusExportWritesTheSelectedObjectThroughTheExportPlugIn)
{
    bool probed = false;
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        probed = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(PlugInStartupSphere(*doc));
        platform::SetFileDialogProvider(PlugInStartupChoose);

        // The name typed without an extension gets the chosen type's.
        gPlugInStartupChosen = Path("exported");
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandExport), kNoErr);
        std::ifstream written(Path("exported.fix"));
        std::string name;
        int faces = 0;
        ASSERT_TRUE(bool(written >> name >> faces));
        EXPECT_EQ(name.substr(0, 6), "Sphere");
        EXPECT_GT(faces, 0);
        EXPECT_EQ(PlugInList(), nullptr);
        EXPECT_STREQ(CPersisFile().Slot(7).Path(), folder_.c_str()) << "the folder of other exports";

        // A plug-in that fails on the object fails the command.
        gPlugInStartupChosen = Path("refuse.dat");
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandExport), kErrUnexpectedType);
        EXPECT_EQ(PlugInList(), nullptr);

        // With everything selected each object goes out on its own, with a file each; the
        // scene camera is not exported.
        ASSERT_TRUE(PlugInStartupSphere(*doc));
        EXPECT_EQ(SelectAllObjects(doc->Document().Selection()), kNoErr);
        gPlugInStartupNumbered = 0;
        platform::SetFileDialogProvider(PlugInStartupChooseNumbered);
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandExport), kNoErr);
        EXPECT_EQ(gPlugInStartupNumbered, 2) << "one save dialog per sphere";
        for (const char* file : {"each1.fix", "each2.fix"}) {
            std::ifstream each(Path(file));
            std::string eachName;
            EXPECT_TRUE(bool(each >> eachName)) << file;
            EXPECT_EQ(eachName.substr(0, 6), "Sphere") << file;
        }
    }));
    EXPECT_TRUE(probed);
}

// The save dialog's answers in turn, one per export.
std::vector<std::string> gPlugInStartupAnswers;
platform::FileDialogAnswer PlugInStartupChooseInTurn(platform::FileDialogRequest& request)
{
    if (gPlugInStartupAnswers.empty())
        return platform::FileDialogAnswer::Cancelled;
    std::snprintf(request.path, request.pathSize, "%s", gPlugInStartupAnswers.front().c_str());
    gPlugInStartupAnswers.erase(gPlugInStartupAnswers.begin());
    return platform::FileDialogAnswer::Chosen;
}

TEST_F(PlugInStartupTest, TheExportWalksTheSelectionAndSendsEachObjectToTheExporterOfItsKind)
{
    bool probed = false;
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        probed = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        platform::SetFileDialogProvider(PlugInStartupChooseInTurn);
        // Nothing selected: nothing asked, nothing loaded.
        gPlugInStartupAnswers = {Path("never.fix")};
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandExport), kNoErr);
        EXPECT_EQ(gPlugInStartupAnswers.size(), 1u);
        EXPECT_EQ(PlugInList(), nullptr);

        // A sphere, a radial light and a distant light, all selected: the sphere leaves as a mesh,
        // the radial light as a light, the distant light is skipped.
        for (const char* element : {"sphere", "radial light", "distant light"}) {
            CUIMessage press(CUIMessage::kUIMsgNotify, element, nullptr, "create palette", CUIMessage::kMsgGlobal);
            ASSERT_EQ(doc->DispatchUIMessage(&press), kStatusHandled) << element;
        }
        (void)app.PaletteManager().ExecuteCommand(CDocWindow::kMenuSelectAll);
        // The new scene's ground plane is selected too, and is skipped like the distant light.
        ASSERT_EQ(doc->Document().Selection().list->Used(), 4u);
        gPlugInStartupAnswers = {Path("mesh.fix"), Path("light.fix"), Path("third.fix")};
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandExport), kNoErr);
        EXPECT_EQ(gPlugInStartupAnswers, std::vector<std::string>{Path("third.fix")}) << "two exports";
        std::string name;
        int count = 0;
        std::ifstream mesh(Path("mesh.fix"));
        ASSERT_TRUE(bool(mesh >> name >> count));
        EXPECT_EQ(name.substr(0, 6), "Sphere");
        EXPECT_GT(count, 0);
        std::ifstream light(Path("light.fix"));
        ASSERT_TRUE(bool(light >> name));
        EXPECT_EQ(name, "Radial");
        EXPECT_EQ(PlugInList(), nullptr);

        // The first export fails, the second still runs, and the command answers the failure.
        gPlugInStartupAnswers = {Path("refuse.dat"), Path("light2.fix")};
        EXPECT_NE(app.PaletteManager().ExecuteCommand(kCommandExport), kNoErr);
        EXPECT_TRUE(std::ifstream(Path("light2.fix")).good());
        platform::SetFileDialogProvider(nullptr);
    }));
    EXPECT_TRUE(probed);
}

// A selected group of metaballs is not exported at once: the export opens the metaball export
// dialog for the group; a single metaball outside a group is skipped.
TEST_F(PlugInStartupTest, TheExportOpensTheMetaballDialogForAGroupOfMetaballs)
{
    bool probed = false;
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        probed = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CMovieSceneHost host(*doc);
        const SCreatePaletteEntry* metaball = FindCreatePaletteEntry("metaball", false, false);
        ASSERT_NE(metaball, nullptr);
        C3dObject* members[2] = {};
        for (C3dObject*& member : members) {
            ASSERT_EQ(RunCreatePaletteCommand(host, *metaball), kNoErr);
            member = host.last;
            ASSERT_NE(member, nullptr);
        }
        auto* dialog = dynamic_cast<CExportDialogBase*>(app.PaletteManager().Window(CPaletteManager::kExportMetaballs));
        ASSERT_NE(dialog, nullptr);
        ClearSelection(doc->Document().Selection());
        (void)SelectObject(doc->Document().Selection(), members[1], false);
        EXPECT_EQ(ExportSelectedObjects(*doc), kNoErr);
        EXPECT_EQ(dialog->Object(), nullptr) << "a metaball alone is skipped";

        (void)SelectObject(doc->Document().Selection(), members[0], false);
        ASSERT_EQ(GroupSelectionCommand(doc->CommandHost(), nullptr, "Blobs", true), kNoErr);
        C3dObject* group = members[0]->Parent();
        ASSERT_NE(group, nullptr);
        ASSERT_TRUE(C3dObject::IsSelected(group));
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandExport), kNoErr);
        EXPECT_EQ(dialog->Object(), group) << "the dialog holds the group";
        EXPECT_TRUE(dialog->Visible()) << "and is open";
        dialog->EndModal();
    }));
    EXPECT_TRUE(probed);
}

TEST_F(PlugInStartupTest, TheFileMenusImageExportHandsTheRenderImageOverRowByRow)
{
    bool probed = false;
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        probed = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CImage* image = doc->Document().RenderImage();
        ASSERT_NE(image, nullptr);
        const uint32_t height = image->TotalRows();
        ASSERT_GT(height, 3u);
        platform::SetFileDialogProvider(PlugInStartupChoose);

        gPlugInStartupChosen = Path("picture");
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandExportImage), kNoErr);
        std::ifstream written(Path("picture.fim"));
        uint32_t rows = 0;
        int32_t row = -1, width = 0;
        std::string pixel;
        while (written >> row >> pixel >> width) {
            EXPECT_EQ(uint32_t(row), rows);
            EXPECT_EQ(uint32_t(width), image->UnitsPerRow());
            ++rows;
        }
        EXPECT_EQ(rows, height) << "every row from the first, once";
        EXPECT_EQ(PlugInList(), nullptr);
        EXPECT_TRUE(gPlugInStartupOptions) << "the save dialog offers the image options";
        EXPECT_FALSE(gPlugInStartupPanoramas) << "but no panorama types for the render";

        // The HDR image, imported through its plug-in, leaves tone-mapped with its float rows.
        std::ofstream(Path("studio.hdr")) << "hdri\n";
        gPlugInStartupChosen = Path("studio.hdr");
        ASSERT_EQ(ImportHdrImageThroughPlugIn(*doc), kNoErr);
        auto* sky = dynamic_cast<C3dSky*>(doc->Document().Sky());
        ASSERT_TRUE(sky && sky->HdrImage);
        ASSERT_EQ(sky->HdrImage->width, 2);
        gPlugInStartupChosen = Path("sky");
        EXPECT_EQ(ExportHdrImageThroughPlugIn(*doc, sky->HdrImage), kNoErr);
        std::ifstream hdr(Path("sky.fim"));
        rows = 0;
        while (hdr >> row >> pixel >> width) {
            EXPECT_EQ(width, 2);
            EXPECT_EQ(pixel.substr(0, 2), "ff") << "tone-mapped pixels are opaque";
            ++rows;
        }
        EXPECT_EQ(rows, 2u);
        EXPECT_TRUE(gPlugInStartupPanoramas) << "an HDR image may be saved as a panorama type";
        EXPECT_FALSE(ApplicationIsExporting());

        // A row the plug-in fails ends the export and the file it began is deleted.
        gPlugInStartupChosen = Path("refuse");
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandExportImage), kErrUnexpectedType);
        EXPECT_FALSE(fs::exists(Path("refuse.fim")));

        // A picture export offers PNG and TIFF, format entries 5 and 7 of the set: a set without
        // them refuses the choice and begins nothing.
        ASSERT_EQ(LoadPlugIns(PlugInFolderOfApplication().c_str(), ".vli"), kNoErr);
        PluginFileTypeRecord picture{};
        gPlugInStartupChosen = Path("terrain.png");
        EXPECT_NE(BeginPictureExportThroughPlugIn(&picture, "Export terrain as picture"), kNoErr);
        EXPECT_EQ(picture.path[0], '\0') << "the record is left as it was";
        EXPECT_FALSE(fs::exists(Path("terrain.png")));
        (void)UnloadAllPlugIns();
    }));
    EXPECT_TRUE(probed);
}

namespace {

// A click on the dialog's named element, found as the dialog finds it when it gives the
// element its button procedure.
void PlugInStartupClick(CPlugInStartupApp& app, CUIHostCanvas& window, const char* name)
{
    CElement* element = nullptr;
    CElSystem* children = window.HoElement() ? window.HoElement()->Descendency() : nullptr;
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->FindByName(name, element), kNoErr) << name;
    StartupClickElement(app, window, element);
}

std::vector<std::string> PlugInStartupJournal(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.find(' ')));
    return lines;
}

} // namespace

// The program's AVI plug-ins from its "Plugins" folder, loaded by the plug-in host: the menu's
// make-movie command opens the dialog on the Motion-JPEG type, OK renders the keyed second into
// an AVI of eleven frames that the desktop's opener is handed. The test's frame plug-in, chosen
// from the dialog's format menu, sees the selectors in their order through the host; when it
// fails the movie's begin the run ends with its code, the end still sent, nothing opened.
TEST_F(PlugInStartupTest, TheMakeMovieCommandMakesMoviesThroughTheProgramsMoviePlugIns)
{
    for (const char* name : {"avimjpeg.vlm", "avifull.vlm"})
        fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/" + name, Path(std::string("Plugins/") + name));
    fs::copy_file(std::string(QUARN_TEST_PLUGIN_DIR) + "/framelog.vlm", Path("Plugins/framelog.vlm"));
    const std::string journal = Path("journal.txt");
    setenv("QUARN_TEST_MOVIE_JOURNAL", journal.c_str(), 1);
    unsetenv("QUARN_TEST_MOVIE_FAIL");
    std::vector<std::string> opened;
    bool probed = false;
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        probed = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CMovieSceneHost host(*doc);
        ASSERT_NE(MakeKeyedMovieScene(*doc, host, 1.0), nullptr);
        auto* dialog = dynamic_cast<CMakeMovie*>(app.PaletteManager().Window(CPaletteManager::kMakeMovie));
        ASSERT_NE(dialog, nullptr);
        CMakeMovie::sOpenWithShell = [&](const char* path) {
            opened.push_back(path);
            return int32_t(kNoErr);
        };

        StartupChooseCommand(app, MenuCode("mrnd"));
        ASSERT_TRUE(dialog->Visible());
        ASSERT_NE(dialog->formatMenu, nullptr);
        EXPECT_EQ(dialog->formatMenu->Used(), 3u) << "the three movie plug-ins' types";
        EXPECT_STREQ(dialog->formatName, "AVI Motion-JPEG");
        EXPECT_STREQ(dialog->record.compressionText, "Motion-JPEG, quality 90");
        EXPECT_EQ(PlugInList(), nullptr) << "the set is closed while the dialog waits";
        // The document's name with the type's extension, in the program's folder.
        EXPECT_STREQ(dialog->record.movieFileName, "Untitled.avi");
        const std::string movie = Path(dialog->record.movieFileName);
        const std::string destination = dialog->record.destination.path;
        EXPECT_EQ(destination.substr(0, destination.rfind('/') + 1), Path(""));

        (void)SetStarfieldResourceLocation("elsewhere");
        app.watchFrames = true;
        PlugInStartupClick(app, *dialog, "ok");
        app.watchFrames = false;
        // The sky palette is refreshed afterwards, its star catalogue in the data folder.
        ASSERT_NE(StarfieldResourceLocation(), nullptr);
        EXPECT_EQ(std::string(StarfieldResourceLocation()), Path("Data/starcat.dat"));
        EXPECT_FALSE(dialog->Visible());
        // While it rendered the time palette showed the movie's progress and the time of each
        // frame; its face is back afterwards.
        ASSERT_NE(CTimePalette::sTimePalette, nullptr);
        ASSERT_EQ(app.frames.size(), 11u);
        for (size_t i = 0; i < app.frames.size(); ++i) {
            EXPECT_TRUE(app.frames[i].progressShown) << i;
            EXPECT_EQ(app.frames[i].timeText, doc->Document().Clock().FormatTime(double(i) / 10.0)) << i;
        }
        EXPECT_FALSE(CTimePalette::sTimePalette->MovieProgressShown());
        PAVISTREAM stream = nullptr;
        ASSERT_EQ(platform::AVIStreamOpenFromFile(stream, movie.c_str(), platform::kStreamTypeVideo, 0,
                                                  platform::kOfShareDenyWrite),
                  platform::kAviOk);
        EXPECT_EQ(platform::AVIStreamLength(stream), 11);
        platform::AVIStreamRelease(stream);
        EXPECT_EQ(opened, std::vector<std::string>{movie});
        EXPECT_EQ(PlugInList(), nullptr);

        // The frame plug-in from the format menu, the range again the whole second.
        const struct {
            const char* fail;
            std::vector<std::string> calls;
            size_t opened;
        } cases[] = {
            {"", {"15", "16", "16", "16", "16", "16", "16", "16", "16", "16", "16", "16", "17"}, 2},
            {"15", {"15", "17"}, 2},
        };
        for (const auto& c : cases) {
            setenv("QUARN_TEST_MOVIE_FAIL", c.fail, 1);
            ASSERT_EQ(doc->Document().SetTime(0.0, true), kNoErr);
            StartupChooseCommand(app, MenuCode("mrnd"));
            ASSERT_TRUE(dialog->Visible());
            int32_t item = -1;
            for (uint32_t i = 0; i < dialog->formatMenu->Used(); ++i)
                if (std::string((*dialog->formatMenu)[i]->Name()) == "Frame Sequence")
                    item = int32_t(i);
            ASSERT_GE(item, 0);
            {
                const CPopupMenuChoice choice(item);
                PlugInStartupClick(app, *dialog, "format");
                EXPECT_TRUE(CPopupMenuChoice::Shown()) << "the format menu pops up";
            }
            EXPECT_STREQ(dialog->formatName, "Frame Sequence") << c.fail;
            EXPECT_STREQ(dialog->record.compressionText, "Targa frames, 32 bits") << c.fail;
            // The frames of the run before go, or OK would ask to replace them.
            for (int frame = 0; frame <= 10; ++frame) {
                char name[32];
                std::snprintf(name, sizeof name, "Untitled%04d.tga", frame);
                std::remove(Path(name).c_str());
            }
            std::remove(journal.c_str());
            PlugInStartupClick(app, *dialog, "ok");
            EXPECT_EQ(PlugInStartupJournal(journal), c.calls) << c.fail;
            EXPECT_EQ(fs::exists(Path("Untitled0010.tga")), c.fail[0] == 0) << c.fail;
            EXPECT_EQ(opened.size(), c.opened) << c.fail;
            EXPECT_EQ(PlugInList(), nullptr) << c.fail;
        }
    }));
    EXPECT_TRUE(probed);
    CMakeMovie::sOpenWithShell = nullptr;
    unsetenv("QUARN_TEST_MOVIE_JOURNAL");
    unsetenv("QUARN_TEST_MOVIE_FAIL");
}

// Ungroup from the menu dissolves the selected group as one step the Edit menu takes back: undo
// puts the group together again with both members, redo dissolves it again; the window's
// ungroup chiclet dissolves it too.
TEST_F(PlugInStartupTest, UngroupFromTheMenuIsOneStepThatUndoAndRedoTakeBackAndRepeat)
{
    bool probed = false;
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        probed = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CMovieSceneHost host(*doc);
        const SCreatePaletteEntry* sphere = FindCreatePaletteEntry("sphere", false, false);
        ASSERT_NE(sphere, nullptr);
        C3dObject* members[2] = {};
        for (C3dObject*& member : members) {
            ASSERT_EQ(RunCreatePaletteCommand(host, *sphere), kNoErr);
            member = host.last;
            ASSERT_NE(member, nullptr);
        }
        (void)SelectObject(doc->Document().Selection(), members[0], false);
        ASSERT_EQ(GroupSelectionCommand(doc->CommandHost(), nullptr, "Pair", true), kNoErr);
        C3dBaseSys* database = doc->Document().Database();
        C3dObject* group = members[0]->Parent();
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(members[1]->Parent(), group);
        ASSERT_NE(database->FindByName(group->Name()), nullptr);
        const std::string name = group->Name();
        ASSERT_TRUE(C3dObject::IsSelected(group));

        const auto dissolved = [&](const char* when) {
            EXPECT_EQ(database->FindByName(name.c_str()), nullptr) << when;
            for (C3dObject* member : members) {
                EXPECT_EQ(member->Parent(), nullptr) << when;
                EXPECT_EQ(member->AttributeFlags() & C3dObject::kHidden, 0u) << when;
            }
        };
        StartupChooseCommand(app, MenuCode("ugrp"));
        dissolved("ungrouped");
        EXPECT_TRUE(doc->Document().UndoManager().CanUndo());

        StartupChooseCommand(app, kCommandUndo);
        EXPECT_EQ(database->FindByName(name.c_str()), group);
        EXPECT_EQ(members[0]->Parent(), group);
        EXPECT_EQ(members[1]->Parent(), group);
        EXPECT_EQ(group->CountChildren(false), 2u);

        StartupChooseCommand(app, kCommandRedo);
        dissolved("redone");

        // The window's ungroup chiclet command does the same on the group undone back (the
        // chiclets' clicks are not bound to their commands yet: the command is sent as a click
        // on the shown chiclet would send it).
        StartupChooseCommand(app, kCommandUndo);
        ASSERT_EQ(members[0]->Parent(), group);
        // The chiclets beside the selection are placed when the view is drawn.
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        CElement* chiclet = doc->Chiclet(4);
        ASSERT_NE(chiclet, nullptr);
        ASSERT_TRUE(chiclet->Visible());
        CUIMessage ungroup(CUIMessage::kUIMsgNotify, "ungroup chiclet", "", "doc image", CUIMessage::kMsgGlobal);
        EXPECT_EQ(doc->DispatchCommand(&ungroup), kStatusHandled);
        dissolved("ungrouped by the chiclet");
    }));
    EXPECT_TRUE(probed);
}

// The program's 3DMF importer from its "Plugins" folder: a file of two groups, a red triangle and
// a box, arrives as two meshes gathered in "3DMF Group"; a damaged file fails the command and
// leaves the document as it was.
TEST_F(PlugInStartupTest, TheFileMenusImportReads3dmfFilesThroughTheProgramsPlugIn)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/mf3dloader.vlo", Path("Plugins/mf3dloader.vlo"));
    std::ofstream(Path("scene.t3d")) << "3DMetafile ( 1 6 Normal toc> )\n"
                                        "BeginGroup ( DisplayGroup ( ) )\n"
                                        "Container ( AttributeSet ( ) DiffuseColor ( 1 0 0 ) )\n"
                                        "Triangle ( 0 0 0 4 0 0 0 4 0 )\n"
                                        "EndGroup ( )\n"
                                        "BeginGroup ( DisplayGroup ( ) )\n"
                                        "Box ( 1 0 0 0 1 0 0 0 1 0 0 0 )\n"
                                        "EndGroup ( )\n";
    std::ofstream(Path("broken.t3d")) << "3DMetafile ( 1 6 Normal toc> )\nTriangle ( 0 0 0 4 0 0 0 4 0 )\n"
                                         "Polygon ( 2 0 0 0 1 1 1 )\n";
    gPlugInStartupChosen = Path("scene.t3d");
    platform::SetFileDialogProvider(PlugInStartupChoose);
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        C3dBaseSys* database = doc->Document().Database();
        ASSERT_NE(database, nullptr);
        const uint32_t before = database->Count();
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandImport), kNoErr);
        // The host names the group uniquely from the text the plug-in gives.
        C3dBase* group = database->FindByName("3DMF Group 1");
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->TypeCode(), FourCC("grou"));
        uint32_t meshes = 0, faces = 0;
        for (uint32_t i = 0; i < database->Count(); ++i) {
            C3dBase* entity = nullptr;
            if (database->EntityAt(i, entity) == kNoErr && entity && entity->TypeCode() == FourCC("tmsh")) {
                auto* mesh = static_cast<C3dTriangleMesh*>(entity);
                ++meshes;
                faces += mesh->FaceCount();
                // The triangle's group was red; the box's took the default grey.
                auto* material = dynamic_cast<C3dMaterial*>(mesh->Material());
                ASSERT_NE(material, nullptr);
                const C3dColor& diffuse = material->ColorChannel(kMatDiffuseC).constantA;
                EXPECT_EQ(diffuse.r > 0.99f && diffuse.g < 0.01f, mesh->FaceCount() == 1) << mesh->Name();
            }
        }
        EXPECT_EQ(meshes, 2u);
        EXPECT_EQ(faces, 1u + 12u);
        EXPECT_NE(PlugInList(), nullptr) << "the importers stay loaded for the next import";

        const uint32_t count = database->Count();
        EXPECT_GT(count, before);
        const CFileSp broken(Path("broken.t3d").c_str());
        EXPECT_NE(ImportFileIntoWindow(*doc, &broken), kNoErr);
        EXPECT_EQ(database->Count(), count);
    }));
}

// The program's VRML importer from its "Plugins" folder: a file as a modeller writes it arrives
// as its cube and its face set with their material; a file with a syntax error keeps what was
// read before it and shows "Parsing error" through the program's message.
TEST_F(PlugInStartupTest, TheFileMenusImportReadsVrmlFilesThroughTheProgramsPlugIn)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/vrmlloader.vlo", Path("Plugins/vrmlloader.vlo"));
    std::ofstream(Path("scene.wrl")) << "#VRML V1.0 ascii\n"
                                        "# exported\n"
                                        "Separator {\n"
                                        "  Material { diffuseColor [ 1 0 0, 0 1 0 ] }\n"
                                        "  DEF Crate Cube { width 4 }\n"
                                        "  Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, ] }\n"
                                        "  IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] }\n"
                                        "}\n";
    std::ofstream(Path("broken.wrl")) << "#VRML V1.0 ascii\nSphere { }\nCube { foo 1 }\nCone { }\n";
    gPlugInStartupChosen = Path("scene.wrl");
    platform::SetFileDialogProvider(PlugInStartupChoose);
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        app.keepErrors = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        C3dBaseSys* database = doc->Document().Database();
        ASSERT_NE(database, nullptr);
        const uint32_t before = database->Count();
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandImport), kNoErr);
        uint32_t meshes = 0, cubes = 0;
        for (uint32_t i = 0; i < database->Count(); ++i) {
            C3dBase* entity = nullptr;
            if (database->EntityAt(i, entity) != kNoErr || !entity)
                continue;
            if (entity->TypeCode() == FourCC("cube")) {
                ++cubes;
                EXPECT_EQ(std::string(entity->Name()).rfind("Crate", 0), 0u) << entity->Name();
            }
            if (entity->TypeCode() == FourCC("tmsh")) {
                auto* mesh = static_cast<C3dTriangleMesh*>(entity);
                ++meshes;
                EXPECT_EQ(mesh->FaceCount(), 2u);
                auto* material = dynamic_cast<C3dMaterial*>(mesh->Material());
                ASSERT_NE(material, nullptr);
                const C3dColor& diffuse = material->ColorChannel(kMatDiffuseC).constantA;
                EXPECT_TRUE(diffuse.r > 0.99f && diffuse.g < 0.01f);
            }
        }
        EXPECT_EQ(meshes, 1u);
        EXPECT_EQ(cubes, 1u);
        EXPECT_EQ(database->Count(), before + 2);
        EXPECT_TRUE(app.errors.empty());

        const uint32_t count = database->Count();
        const CFileSp broken(Path("broken.wrl").c_str());
        EXPECT_EQ(ImportFileIntoWindow(*doc, &broken), kNoErr);
        // The sphere and the cube begun before the stray word; the cone after it is not read.
        EXPECT_EQ(database->Count(), count + 2);
        EXPECT_EQ(app.errors, (std::vector<std::string>{"Parsing error"}));
        EXPECT_NE(PlugInList(), nullptr) << "the importers stay loaded for the next import";
    }));
}

// The program's DXF importer: faces on two layers arrive as two meshes of the layers' colours in
// "DXF Group"; a drawing whose entities section never ends fails and adds nothing.
TEST_F(PlugInStartupTest, TheFileMenusImportReadsDxfDrawingsThroughTheProgramsPlugIn)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/dxfloader.vlo", Path("Plugins/dxfloader.vlo"));
    const std::string layers = "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nLAYER\r\n"
                               "  0\r\nLAYER\r\n  2\r\nRoof\r\n 62\r\n1\r\n  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n";
    const std::string faces = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
                              "  0\r\n3DFACE\r\n  8\r\nRoof\r\n 10\r\n0\r\n 20\r\n0\r\n 30\r\n0\r\n"
                              " 11\r\n4\r\n 21\r\n0\r\n 31\r\n0\r\n 12\r\n4\r\n 22\r\n4\r\n 32\r\n0\r\n"
                              " 13\r\n0\r\n 23\r\n4\r\n 33\r\n0\r\n"
                              "  0\r\n3DFACE\r\n  8\r\n0\r\n 10\r\n0\r\n 20\r\n0\r\n 30\r\n1\r\n"
                              " 11\r\n4\r\n 21\r\n0\r\n 31\r\n1\r\n 12\r\n0\r\n 22\r\n4\r\n 32\r\n1\r\n";
    std::ofstream(Path("drawing.dxf"), std::ios::binary) << layers + faces + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    std::ofstream(Path("broken.dxf"), std::ios::binary) << layers + faces;
    gPlugInStartupChosen = Path("drawing.dxf");
    platform::SetFileDialogProvider(PlugInStartupChoose);
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        C3dBaseSys* database = doc->Document().Database();
        ASSERT_NE(database, nullptr);
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandImport), kNoErr);
        C3dBase* group = database->FindByName("DXF Group 1");
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->TypeCode(), FourCC("grou"));
        uint32_t meshes = 0, faces = 0;
        for (uint32_t i = 0; i < database->Count(); ++i) {
            C3dBase* entity = nullptr;
            if (database->EntityAt(i, entity) == kNoErr && entity && entity->TypeCode() == FourCC("tmsh")) {
                auto* mesh = static_cast<C3dTriangleMesh*>(entity);
                ++meshes;
                faces += mesh->FaceCount();
                // The roof's layer is red; layer "0", added by the importer, is white.
                auto* material = dynamic_cast<C3dMaterial*>(mesh->Material());
                ASSERT_NE(material, nullptr);
                const C3dColor& diffuse = material->ColorChannel(kMatDiffuseC).constantA;
                EXPECT_EQ(diffuse.g < 0.01f, mesh->FaceCount() == 2) << mesh->Name();
            }
        }
        EXPECT_EQ(meshes, 2u);
        EXPECT_EQ(faces, 3u);
        const uint32_t count = database->Count();
        const CFileSp broken(Path("broken.dxf").c_str());
        EXPECT_NE(ImportFileIntoWindow(*doc, &broken), kNoErr);
        EXPECT_EQ(database->Count(), count);
    }));
}

// The program's SDTS importer: a transfer of three modules becomes one terrain whose grid holds
// the model from its top row down, rescaled to the full range.
TEST_F(PlugInStartupTest, TheFileMenusImportReadsSdtsTerrainsThroughTheProgramsPlugIn)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/sdtsloader.vlo", Path("Plugins/sdtsloader.vlo"));
    const std::string catalog = SdtsStartupCatalog();
    IsoWriteFile(Path("9999CATD.DDF"), catalog);
    IsoWriteFile(Path("9999RSDF.DDF"),
                 IsoRecord('L', {IsoControlField("R"), IsoIdDesc(),
                                 IsoDesc("RSDF", "1600;&", "Raster Definition", "RWXT!CLXT", "(2I(6))")}) +
                     IsoRecord('D', {IsoRecordId(1), {"RSDF", "    20    10\x1e"}}));
    std::string cells = IsoRecord('L', {IsoControlField("C"), IsoIdDesc(),
                                        IsoDesc("CVLS", "1500;&", "Cell Values", "ELEVATION", "(B(16))")});
    for (int r = 0; r < 20; ++r) {
        std::string row;
        for (int c = 0; c < 10; ++c) {
            const int v = 100 + r * 10 + c;
            row += char(v >> 8);
            row += char(v & 0xFF);
        }
        cells += IsoRecord('D', {IsoRecordId(r + 1), {"CVLS", row + "\x1e"}});
    }
    IsoWriteFile(Path("9999CEL0.DDF"), cells);
    gPlugInStartupChosen = Path("9999CATD.DDF");
    platform::SetFileDialogProvider(PlugInStartupChoose);
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        C3dBaseSys* database = doc->Document().Database();
        ASSERT_NE(database, nullptr);
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandImport), kNoErr);
        C3dHeightField* terrain = nullptr;
        for (uint32_t i = 0; i < database->Count() && !terrain; ++i) {
            C3dBase* entity = nullptr;
            if (database->EntityAt(i, entity) == kNoErr && entity && entity->TypeCode() == FourCC("hfld"))
                terrain = dynamic_cast<C3dHeightField*>(entity);
        }
        ASSERT_NE(terrain, nullptr);
        ASSERT_EQ(terrain->GridSide(), 32);
        uint16_t top = 0, low = 0, high = 0, outside = 1;
        EXPECT_EQ(RawElevationAt(*terrain, 1, 31, top), 0);     // model row 0, column 1: 101
        EXPECT_EQ(RawElevationAt(*terrain, 0, 31, low), 0);     // the lowest, 100
        EXPECT_EQ(RawElevationAt(*terrain, 9, 12, high), 0);    // model row 19, column 9: the highest
        EXPECT_EQ(RawElevationAt(*terrain, 10, 31, outside), 0); // past the model's columns
        EXPECT_EQ(low, 0);
        EXPECT_EQ(top, uint16_t(1 * (65535.0f / 199)));
        EXPECT_EQ(high, uint16_t(199 * (65535.0f / 199)));
        EXPECT_EQ(outside, 0);
    }));
}

// The program's OBJ importer from its "Plugins" folder: a chair of two groups whose library
// beside it makes the legs red arrives as two meshes gathered in a group named after the object,
// its quad cut in two; a file that is no OBJ file fails the command and adds nothing.
TEST_F(PlugInStartupTest, TheFileMenusImportReadsObjFilesWithTheirMaterialLibraries)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/objloader.vlo", Path("Plugins/objloader.vlo"));
    fs::create_directories(Path("models"));
    std::ofstream(Path("models/chair.mtl")) << "newmtl red\r\nKd 1.000 0.000 0.000\r\nNs 500\r\n";
    std::ofstream(Path("models/chair.obj")) << "# exported\r\nmtllib chair.mtl\r\no chair\r\n"
                                               "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\n"
                                               "vt 0 0\r\nvt 1 0\r\nvt 1 1\r\nvt 0 1\r\nvn 0 0 1\r\n"
                                               "g legs\r\nusemtl red\r\nf 1/1/1 2/2/1 3/3/1 4/4/1\r\n"
                                               "g seat\r\nusemtl none\r\nf -4 -3 -2\r\n";
    std::ofstream(Path("models/broken.obj")) << "usemap x\r\nv 0 0 0\r\n";
    fs::create_directories(Path("Plugins/Data"));
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/Data/objloader.dat", Path("Plugins/Data/objloader.dat"));
    gPlugInStartupChosen = Path("models/chair.obj");
    platform::SetFileDialogProvider(PlugInStartupChoose);
    auto answer = std::make_shared<SPlugInStartupAnswer>();
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        app.eachPass = [answer](CPlugInStartupApp& a) { (*answer)(a); };
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        C3dBaseSys* database = doc->Document().Database();
        ASSERT_NE(database, nullptr);
        // The import asks for the grouping first: Escape cancels it and nothing is read.
        const uint32_t before = database->Count();
        answer->key = VK_ESCAPE;
        answer->wanted = 1;
        (void)app.PaletteManager().ExecuteCommand(kCommandImport);
        EXPECT_EQ(answer->answered, 1u) << "the options dialog ran";
        EXPECT_EQ(database->Count(), before);
        // Return takes the dialog's choice: meshes by OBJ group and material.
        answer->key = VK_RETURN;
        answer->wanted = 2;
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandImport), kNoErr);
        EXPECT_EQ(answer->answered, 2u);
        // Each further import asks again and is accepted.
        answer->wanted = 4;
        // The host numbers the names the plug-in gives ("chair", "chair_legs_0").
        C3dBase* group = database->FindByName("chair 1");
        ASSERT_NE(database->FindByName("chair_legs_1"), nullptr);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->TypeCode(), FourCC("grou"));
        uint32_t meshes = 0;
        for (uint32_t i = 0; i < database->Count(); ++i) {
            C3dBase* entity = nullptr;
            if (database->EntityAt(i, entity) != kNoErr || !entity || entity->TypeCode() != FourCC("tmsh"))
                continue;
            auto* mesh = static_cast<C3dTriangleMesh*>(entity);
            ++meshes;
            auto* material = dynamic_cast<C3dMaterial*>(mesh->Material());
            ASSERT_NE(material, nullptr);
            const C3dColor& diffuse = material->ColorChannel(kMatDiffuseC).constantA;
            const bool legs = mesh->FaceCount() == 2;
            EXPECT_EQ(diffuse.r > 0.99f && diffuse.g < 0.01f, legs) << mesh->Name();
            // The quad's two triangles share two corners and their texture coordinates.
            EXPECT_EQ(mesh->VertexCount(), legs ? 4u : 3u) << mesh->Name();
            EXPECT_EQ(mesh->UVCount(), legs ? 4u : 0u) << mesh->Name();
        }
        EXPECT_EQ(meshes, 2u);

        const uint32_t count = database->Count();
        const CFileSp broken(Path("models/broken.obj").c_str());
        EXPECT_NE(ImportFileIntoWindow(*doc, &broken), kNoErr);
        EXPECT_EQ(database->Count(), count);

        // A library found nowhere near the file is asked for with the program's open dialog.
        fs::create_directories(Path("elsewhere"));
        std::ofstream(Path("elsewhere/found.mtl")) << "newmtl blue\r\nKd 0 0 1\r\n";
        std::ofstream(Path("models/lost.obj")) << "mtllib gone.mtl\r\no lost\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\n"
                                                  "usemtl blue\r\nf 1 2 3\r\n";
        gPlugInStartupChosen = Path("elsewhere/found.mtl");
        app.keepErrors = true;
        const CFileSp lost(Path("models/lost.obj").c_str());
        ASSERT_EQ(ImportFileIntoWindow(*doc, &lost), kNoErr);
        C3dTriangleMesh* mesh = nullptr;
        for (uint32_t i = 0; i < database->Count() && !mesh; ++i) {
            C3dBase* entity = nullptr;
            if (database->EntityAt(i, entity) == kNoErr && entity && entity->TypeCode() == FourCC("tmsh") &&
                std::string(entity->Name()).rfind("lost", 0) == 0)
                mesh = static_cast<C3dTriangleMesh*>(entity);
        }
        ASSERT_NE(mesh, nullptr) << "the lost file's mesh";
        auto* material = dynamic_cast<C3dMaterial*>(mesh->Material());
        ASSERT_NE(material, nullptr);
        EXPECT_GT(material->ColorChannel(kMatDiffuseC).constantA.b, 0.99f) << "the chosen library's colour";
        ASSERT_FALSE(app.errors.empty()) << "the user is told which file is missing";
        EXPECT_NE(app.errors.front().find("gone.mtl"), std::string::npos) << app.errors.front();
        EXPECT_EQ(answer->answered, 4u);
        app.eachPass = nullptr;
    }));
}

// The program's HTML image-map export from its "Plugins" folder: the export asks for the page's
// settings in its dialog (typed into its focused title field) and writes the page and its picture
// beside it; Escape in the dialog cancels and writes nothing.
TEST_F(PlugInStartupTest, TheHtmlExportAsksForThePageInItsDialogAndWritesPageAndPicture)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/htmlsaver.vli", Path("Plugins/htmlsaver.vli"));
    fs::create_directories(Path("Plugins/Data"));
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/Data/edithtml.dat", Path("Plugins/Data/edithtml.dat"));
    platform::SetFileDialogProvider(PlugInStartupChooseHtml);
    auto typing = std::make_shared<SPlugInStartupTyping>();
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        app.eachPass = [typing](CPlugInStartupApp& a) { (*typing)(a); };
        app.keepErrors = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CImage* image = doc->Document().RenderImage();
        ASSERT_NE(image, nullptr);

        gPlugInStartupChosen = Path("never.htm");
        typing->text = "ignored";
        typing->finalKey = VK_ESCAPE;
        (void)app.PaletteManager().ExecuteCommand(kCommandExportImage);
        EXPECT_EQ(typing->runs, 1u) << "the settings dialog ran";
        EXPECT_FALSE(fs::exists(Path("never.jpg")));
        std::string never;
        if (std::ifstream in{Path("never.htm")})
            std::getline(in, never, '\0');
        EXPECT_EQ(never.find("<title>"), std::string::npos) << "a cancelled export writes no page";

        gPlugInStartupChosen = Path("lake.htm");
        typing->text = "lake shore";
        typing->finalKey = VK_RETURN;
        typing->done = false;
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandExportImage), kNoErr);
        EXPECT_EQ(typing->runs, 2u);
        std::string page;
        std::getline(std::ifstream(Path("lake.htm")), page, '\0');
        EXPECT_NE(page.find("<title>lake shore</title>"), std::string::npos) << page;
        EXPECT_NE(page.find("src=\"lake.jpg\""), std::string::npos) << page;
        EXPECT_NE(page.find("width=\"" + std::to_string(image->UnitsPerRow()) + "\""), std::string::npos) << page;
        EXPECT_TRUE(fs::exists(Path("lake.jpg")));
        EXPECT_GT(fs::file_size(Path("lake.jpg")), 100u);
        // No object has a link and there is no default link: the user is told the map is empty.
        ASSERT_FALSE(app.errors.empty());
        EXPECT_NE(app.errors.back().find("no image map areas"), std::string::npos) << app.errors.back();
        app.eachPass = nullptr;
    }));
}

platform::FileDialogAnswer PlugInStartupChooseFbx(platform::FileDialogRequest& request)
{
    return PlugInStartupChooseFilter(request, "FBX export");
}

platform::FileDialogAnswer PlugInStartupChooseDae(platform::FileDialogRequest& request)
{
    return PlugInStartupChooseFilter(request, "COLLADA export");
}

// The program's FBX plug-ins: a file another program wrote joins the document through the file
// menu's import, a selected sphere leaves through the file menu's export as an FBX file and as a
// COLLADA file, and each comes back in through the import with all its triangles.
TEST_F(PlugInStartupTest, TheFileMenusImportAndExportReadAndWriteFbxThroughTheProgramsPlugIns)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/fbxloader.vlo", Path("Plugins/fbxloader.vlo"));
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/fbxsaver.vlb", Path("Plugins/fbxsaver.vlb"));
    std::ofstream(Path("slab.fbx"), std::ios::binary) << SceneKitFbxFixture();
    std::ofstream(Path("old.fbx"), std::ios::binary) << SceneKitFbxFixture(6100);
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        C3dBaseSys* database = doc->Document().Database();
        ASSERT_NE(database, nullptr);
        const auto meshes = [&](const std::string& prefix) {
            std::vector<C3dTriangleMesh*> found;
            for (uint32_t i = 0; i < database->Count(); ++i) {
                C3dBase* entity = nullptr;
                if (database->EntityAt(i, entity) == kNoErr && entity && entity->TypeCode() == FourCC("tmsh") &&
                    std::string(entity->Name()).rfind(prefix, 0) == 0)
                    found.push_back(static_cast<C3dTriangleMesh*>(entity));
            }
            return found;
        };
        const auto lights = [&](uint32_t shape) {
            uint32_t n = 0;
            for (uint32_t i = 0; i < database->Count(); ++i) {
                C3dBase* entity = nullptr;
                n += database->EntityAt(i, entity) == kNoErr && dynamic_cast<C3dLight*>(entity) &&
                     entity->TypeCode() == shape;
            }
            return n;
        };
        platform::SetFileDialogProvider(PlugInStartupChoose);
        gPlugInStartupChosen = Path("slab.fbx");
        const uint32_t spotsBefore = lights(FourCC("cone"));
        ASSERT_EQ(app.PaletteManager().ExecuteCommand(kCommandImport), kNoErr);
        const std::vector<C3dTriangleMesh*> red = meshes("red");
        ASSERT_EQ(red.size(), 1u);
        EXPECT_EQ(red[0]->FaceCount(), 2u) << "the quad's two triangles";
        auto* material = dynamic_cast<C3dMaterial*>(red[0]->Material());
        ASSERT_NE(material, nullptr);
        EXPECT_NEAR(material->ColorChannel(kMatDiffuseC).constantA.r, 0.5f, 0.01f) << "diffuse times its factor";
        EXPECT_EQ(meshes("clay").size(), 1u);
        EXPECT_EQ(lights(FourCC("cone")), spotsBefore + 2) << "the two spots";
        const uint32_t entities = database->Count();
        const CFileSp old(Path("old.fbx").c_str());
        EXPECT_NE(ImportFileIntoWindow(*doc, &old), kNoErr) << "FBX 6.1 is refused";
        EXPECT_EQ(database->Count(), entities);

        // A sphere alone selected goes out through the FBX plug-in.
        ASSERT_TRUE(PlugInStartupSphere(*doc));
        const std::vector<C3dTriangleMesh*> before = meshes("");
        platform::SetFileDialogProvider(PlugInStartupChooseFbx);
        gPlugInStartupChosen = Path("ball.fbx");
        ASSERT_EQ(app.PaletteManager().ExecuteCommand(kCommandExport), kNoErr);
        std::string text;
        std::getline(std::ifstream(Path("ball.fbx")), text, '\0');
        EXPECT_NE(text.find("FBXVersion: 7400"), std::string::npos);
        EXPECT_NE(text.find("\"Model::Sphere"), std::string::npos);
        const size_t faces = text.find("PolygonVertexIndex: *");
        ASSERT_NE(faces, std::string::npos);
        const long corners = std::strtol(text.c_str() + faces + 21, nullptr, 10);
        EXPECT_GT(corners, 0);
        EXPECT_EQ(corners % 3, 0);

        platform::SetFileDialogProvider(PlugInStartupChoose);
        gPlugInStartupChosen = Path("ball.fbx");
        ASSERT_EQ(app.PaletteManager().ExecuteCommand(kCommandImport), kNoErr);
        uint32_t added = 0;
        for (C3dTriangleMesh* mesh : meshes(""))
            if (std::find(before.begin(), before.end(), mesh) == before.end())
                added += mesh->FaceCount();
        EXPECT_EQ(added, uint32_t(corners / 3)) << "every exported triangle comes back";

        // The same sphere through COLLADA, out and in again.
        const std::vector<C3dTriangleMesh*> beforeDae = meshes("");
        platform::SetFileDialogProvider(PlugInStartupChooseDae);
        gPlugInStartupChosen = Path("ball.dae");
        ASSERT_EQ(app.PaletteManager().ExecuteCommand(kCommandExport), kNoErr);
        std::string dae;
        std::getline(std::ifstream(Path("ball.dae")), dae, '\0');
        EXPECT_NE(dae.find("<COLLADA"), std::string::npos);
        platform::SetFileDialogProvider(PlugInStartupChoose);
        ASSERT_EQ(app.PaletteManager().ExecuteCommand(kCommandImport), kNoErr);
        uint32_t addedDae = 0;
        for (C3dTriangleMesh* mesh : meshes(""))
            if (std::find(beforeDae.begin(), beforeDae.end(), mesh) == beforeDae.end())
                addedDae += mesh->FaceCount();
        EXPECT_EQ(addedDae, uint32_t(corners / 3));
        platform::SetFileDialogProvider(nullptr);
    }));
}

namespace {

// The triangle meshes of the document that are not in the list.
std::vector<C3dTriangleMesh*> PlugInStartupNewMeshes(C3dBaseSys& database, const std::vector<C3dTriangleMesh*>& old)
{
    std::vector<C3dTriangleMesh*> found;
    for (uint32_t i = 0; i < database.Count(); ++i) {
        C3dBase* entity = nullptr;
        if (database.EntityAt(i, entity) == kNoErr && entity && entity->TypeCode() == FourCC("tmsh") &&
            std::find(old.begin(), old.end(), entity) == old.end())
            found.push_back(static_cast<C3dTriangleMesh*>(entity));
    }
    return found;
}

std::vector<SRoundTripPart> PlugInStartupParts(const std::vector<C3dTriangleMesh*>& meshes)
{
    std::vector<SRoundTripPart> parts;
    for (C3dTriangleMesh* mesh : meshes)
        parts.push_back(DocumentRoundTripPart(*mesh));
    return parts;
}

// Imports the file through the program's import and answers the parts it added.
std::vector<SRoundTripPart> PlugInStartupImportParts(CDocWindow& doc, const std::string& path)
{
    C3dBaseSys& database = *doc.Document().Database();
    const std::vector<C3dTriangleMesh*> before = PlugInStartupNewMeshes(database, {});
    const CFileSp file(path.c_str());
    EXPECT_EQ(ImportFileIntoWindow(doc, &file), kNoErr) << path;
    return PlugInStartupParts(PlugInStartupNewMeshes(database, before));
}

// Exports the selection through the file menu's command as the chosen type, into the path.
void PlugInStartupExportSelection(CPlugInStartupApp& app, const std::string& path)
{
    const bool fbx = path.compare(path.size() - 4, 4, ".fbx") == 0;
    platform::SetFileDialogProvider(fbx ? PlugInStartupChooseFbx : PlugInStartupChooseDae);
    gPlugInStartupChosen = path;
    EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandExport), kNoErr) << path;
    platform::SetFileDialogProvider(nullptr);
}

// What assimp reads of an export: every part of the model, with normals that agree with their
// triangles and the texture coordinates the document held.
void PlugInStartupExpectExport(const std::vector<SRoundTripPart>& model, const std::string& path, bool uvs)
{
    const std::vector<SRoundTripPart> written = AssimpRoundTripParts(path);
    ExpectSameRoundTripParts(model, written, "assimp reading " + path);
    for (const SRoundTripPart& part : written) {
        if (part.normalsAgreeing >= 0)
            EXPECT_GT(part.normalsAgreeing, 0.99) << path << ": normals against their triangles";
        EXPECT_EQ(part.uvs, uvs) << path;
    }
}

} // namespace

// A model of three parts placed apart, each of its own material, through the program's OBJ
// import: every part arrives where assimp puts it (up to the import's one fit), not mirrored
// and not turned inside out; the group leaves through the FBX and COLLADA exports whole, with
// its texture coordinates, and comes back in through the program's own import the same.
TEST_F(PlugInStartupTest, AModelOfPartsArrivesAsAssimpReadsItAndLeavesWhole)
{
    for (const char* plugin : {"objloader.vlo", "fbxloader.vlo", "fbxsaver.vlb"})
        fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/" + plugin, Path(std::string("Plugins/") + plugin));
    fs::create_directories(Path("Plugins/Data"));
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/Data/objloader.dat", Path("Plugins/Data/objloader.dat"));
    fs::create_directories(Path("models"));
    std::ofstream(Path("models/parts.obj")) << RoundTripObj();
    std::ofstream(Path("models/parts.mtl")) << RoundTripMtl();
    const std::vector<SRoundTripPart> model = AssimpRoundTripParts(Path("models/parts.obj"));
    ASSERT_EQ(model.size(), 3u);
    auto answer = std::make_shared<SPlugInStartupAnswer>();
    answer->wanted = 1; // the OBJ options: meshes by group and material
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        app.eachPass = [answer](CPlugInStartupApp& a) { (*answer)(a); };
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        const std::vector<C3dTriangleMesh*> old = PlugInStartupNewMeshes(*doc->Document().Database(), {});
        const std::vector<SRoundTripPart> imported = PlugInStartupImportParts(*doc, Path("models/parts.obj"));
        ExpectSameRoundTripParts(model, imported, "the OBJ import");
        // Every part is ready for the ray tests of a render and a click: a ray down through the
        // middle of its world bounds meets it.
        for (C3dTriangleMesh* mesh : PlugInStartupNewMeshes(*doc->Document().Database(), old)) {
            const SBoundingBox& box = mesh->WorldBounds();
            SRayStatistics statistics;
            SRay ray;
            ray.origin = C3dVector((box.min.x + box.max.x) / 2, box.max.y + 1, (box.min.z + box.max.z) / 2);
            ray.direction = C3dVector(0, -1, 0);
            ray.nearLimit = 0.0;
            ray.farLimit = ray.nearestLimit = 1e9;
            ray.id = ray.serial = 1;
            ray.statistics = &statistics;
            EXPECT_TRUE(mesh->IntersectNearest(ray)) << mesh->Name();
        }
        // The imported group is the selection: it leaves whole in both formats.
        PlugInStartupExportSelection(app, Path("parts.fbx"));
        PlugInStartupExportSelection(app, Path("parts.dae"));
        PlugInStartupExpectExport(model, Path("parts.fbx"), true);
        PlugInStartupExpectExport(model, Path("parts.dae"), true);
        for (const char* name : {"parts.fbx", "parts.dae"})
            ExpectSameRoundTripParts(imported, PlugInStartupImportParts(*doc, Path(name)),
                                     std::string("our reading of ") + name);
        app.eachPass = nullptr;
    }));
}

// FBX and COLLADA scenes with z up, a unit scale, a parent chain through a node without geometry
// and one mesh instanced three times arrive as assimp reads them, and leave again the same.
TEST_F(PlugInStartupTest, ScenesWithParentChainsAndInstancesArriveAsAssimpReadsThem)
{
    for (const char* plugin : {"fbxloader.vlo", "fbxsaver.vlb"})
        fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/" + plugin, Path(std::string("Plugins/") + plugin));
    std::ofstream(Path("chain.dae")) << RoundTripDae();
    std::ofstream(Path("chain.fbx")) << RoundTripFbx();
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        for (const char* name : {"chain.dae", "chain.fbx"}) {
            SCOPED_TRACE(name);
            const std::vector<SRoundTripPart> model = AssimpRoundTripParts(Path(name));
            ASSERT_EQ(model.size(), 3u) << "three instances";
            const std::vector<SRoundTripPart> imported = PlugInStartupImportParts(*doc, Path(name));
            ExpectSameRoundTripParts(model, imported, "the import");
            const std::string out = Path(std::string("out_") + name);
            PlugInStartupExportSelection(app, out);
            PlugInStartupExpectExport(model, out, false);
        }
    }));
}

// A DXF drawing of one block inserted at three offsets arrives as assimp reads it, every face
// with its outside out, not mirrored.
TEST_F(PlugInStartupTest, ADrawingOfInsertedBlocksArrivesAsAssimpReadsIt)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/dxfloader.vlo", Path("Plugins/dxfloader.vlo"));
    std::ofstream(Path("blocks.dxf"), std::ios::binary) << RoundTripDxf();
    const std::vector<SRoundTripPart> read = AssimpRoundTripParts(Path("blocks.dxf"));
    ASSERT_FALSE(read.empty());
    // The readers group faces differently (assimp by block and layer, ours by colour and
    // layer): the drawing is compared as a whole.
    const SRoundTripPart model = RoundTripWhole(read);
    ASSERT_EQ(model.triangles, 12u);
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        C3dBaseSys& database = *doc->Document().Database();
        const std::vector<C3dTriangleMesh*> before = PlugInStartupNewMeshes(database, {});
        const CFileSp file(Path("blocks.dxf").c_str());
        ASSERT_EQ(ImportFileIntoWindow(*doc, &file), kNoErr);
        std::vector<SRoundTripPart> parts;
        for (C3dTriangleMesh* mesh : PlugInStartupNewMeshes(database, before))
            parts.push_back(DocumentRoundTripPart(*mesh, ERoundTripSpace::kSwappedYZ));
        ExpectSameRoundTripParts({model}, {RoundTripWhole(parts)}, "the DXF import");
    }));
}

// A chiral model in 3DMF and in VRML 1.0 arrives as assimp reads the same model from an OBJ
// file: not mirrored, its faces with their outside out.
TEST_F(PlugInStartupTest, AChiralModelIn3dmfAndVrmlArrivesAsAssimpReadsTheSameModel)
{
    for (const char* plugin : {"mf3dloader.vlo", "vrmlloader.vlo"})
        fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/" + plugin, Path(std::string("Plugins/") + plugin));
    std::ofstream(Path("tetra.t3d")) << RoundTrip3dmf();
    std::ofstream(Path("tetra.wrl")) << RoundTripVrml();
    std::ofstream(Path("tetra.obj")) << RoundTripTetraObj();
    const SRoundTripPart model = RoundTripWhole(AssimpRoundTripParts(Path("tetra.obj")));
    ASSERT_EQ(model.triangles, 4u);
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        app.keepErrors = true;
        C3dBaseSys& database = *doc->Document().Database();
        const struct {
            const char* file;
            ERoundTripSpace space;
        } cases[] = {{"tetra.wrl", ERoundTripSpace::kMirroredX}, {"tetra.t3d", ERoundTripSpace::kMirroredZ}};
        for (const auto& c : cases) {
            const std::vector<C3dTriangleMesh*> before = PlugInStartupNewMeshes(database, {});
            const CFileSp file(Path(c.file).c_str());
            ASSERT_EQ(ImportFileIntoWindow(*doc, &file), kNoErr) << c.file;
            std::vector<SRoundTripPart> parts;
            for (C3dTriangleMesh* mesh : PlugInStartupNewMeshes(database, before))
                parts.push_back(DocumentRoundTripPart(*mesh, c.space));
            ASSERT_FALSE(parts.empty()) << c.file;
            ExpectSameRoundTripParts({model}, {RoundTripWhole(parts)}, c.file);
        }
    }));
}

namespace {

// A picture as a 24-bit BMP file of width x height pixels, each three bytes (blue, green, red)
// from the pixel function of (column, row from the bottom).
template <class F>
std::string PlugInStartupBmpOf(uint32_t width, uint32_t height, const F& pixel)
{
    std::string b = "BM";
    const auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b += char((v >> (8 * i)) & 0xFF);
    };
    const uint32_t row = (3 * width + 3) / 4 * 4;
    put(54 + row * height, 4), put(0, 4), put(54, 4);
    put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(24, 2), put(0, 4), put(row * height, 4), put(2835, 4),
        put(2835, 4), put(0, 4), put(0, 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x)
            b += pixel(x, y);
        b += std::string(row - 3 * width, '\0');
    }
    return b;
}

// A 2 x 2 picture.
std::string PlugInStartupBmp()
{
    return PlugInStartupBmpOf(2, 2, [](uint32_t x, uint32_t) {
        return x ? std::string("\xC0\x40\x20", 3) : std::string("\x20\x40\xC0", 3);
    });
}

} // namespace

// A textured model exported through the file menu: the exporter reaches the document's objects
// through the window's plug-in host, so the texture map is rendered, saved beside the file and
// referred to by its own name.
TEST_F(PlugInStartupTest, AnExportedTexturedMeshWritesAndRefersToItsMap)
{
    for (const char* plugin : {"fbxloader.vlo", "fbxsaver.vlb"})
        fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/" + plugin, Path(std::string("Plugins/") + plugin));
    std::ofstream(Path("slab.fbx"), std::ios::binary) << SceneKitFbxFixture();
    std::ofstream(Path("bark.bmp"), std::ios::binary) << PlugInStartupBmp();
    std::ofstream(Path("dents.bmp"), std::ios::binary) << PlugInStartupBmp();
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        app.keepErrors = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        const CFileSp file(Path("slab.fbx").c_str());
        ASSERT_EQ(ImportFileIntoWindow(*doc, &file), kNoErr);
        fs::create_directories(Path("out"));
        PlugInStartupExportSelection(app, Path("out/slab.dae"));
        std::string dae;
        std::getline(std::ifstream(Path("out/slab.dae")), dae, '\0');
        ASSERT_FALSE(dae.empty());
        EXPECT_EQ(dae.find("/.bmp"), std::string::npos) << "a map without a name";
        // Every picture the file names was saved beside it (the diffuse colour's at least).
        size_t maps = 0;
        for (size_t at = dae.find("<init_from>"); at != std::string::npos; at = dae.find("<init_from>", at + 1)) {
            const size_t from = at + 11, to = dae.find("</init_from>", from);
            const std::string named = dae.substr(from, to - from);
            if (named.size() < 4 || named.compare(named.size() - 4, 4, ".bmp") != 0)
                continue;
            ++maps;
            EXPECT_EQ(fs::path(named).parent_path(), fs::path(Path("out")));
            EXPECT_TRUE(fs::exists(named)) << named;
            EXPECT_GT(fs::exists(named) ? fs::file_size(named) : 0u, 54u) << named;
        }
        EXPECT_GT(maps, 0u) << "the maps are rendered, saved beside the file and named in it";
    }));
}

// A VRML file's materials colour the primitives made under them, and an OBJ material's diffuse
// map reaches the mesh's material as its texture, read from the picture beside the model.
TEST_F(PlugInStartupTest, ImportedMaterialsKeepTheirColoursAndTheirDiffuseMaps)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/vrmlloader.vlo", Path("Plugins/vrmlloader.vlo"));
    std::ofstream(Path("shapes.wrl")) << "#VRML V1.0 ascii\n"
                                         "Separator { Material { diffuseColor 0 0 1 } DEF Box Cube { } }\n"
                                         "Separator { Material { diffuseColor 1 1 0 } DEF Ball Sphere { } }\n";
    gPlugInStartupChosen = Path("shapes.wrl");
    platform::SetFileDialogProvider(PlugInStartupChoose);
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        app.keepErrors = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        C3dBaseSys* database = doc->Document().Database();
        ASSERT_NE(database, nullptr);
        EXPECT_EQ(app.PaletteManager().ExecuteCommand(kCommandImport), kNoErr);
        EXPECT_TRUE(app.errors.empty());
        const struct {
            const char* name;
            float r, g, b;
        } cases[] = {{"Box", 0, 0, 1}, {"Ball", 1, 1, 0}};
        for (const auto& c : cases) {
            C3dObject* object = nullptr;
            for (uint32_t i = 0; i < database->Count() && !object; ++i) {
                C3dBase* entity = nullptr;
                if (database->EntityAt(i, entity) == kNoErr && entity && entity->Name() &&
                    std::string(entity->Name()).rfind(c.name, 0) == 0)
                    object = dynamic_cast<C3dObject*>(entity);
            }
            ASSERT_NE(object, nullptr) << c.name;
            auto* material = dynamic_cast<C3dMaterial*>(object->Material());
            ASSERT_NE(material, nullptr) << c.name;
            const C3dColor& diffuse = material->ColorChannel(kMatDiffuseC).constantA;
            EXPECT_NEAR(diffuse.r, c.r, 0.01f) << c.name;
            EXPECT_NEAR(diffuse.g, c.g, 0.01f) << c.name;
            EXPECT_NEAR(diffuse.b, c.b, 0.01f) << c.name;
            EXPECT_GT(material->ValueChannel(kMatDiffuse).constantA, 0.5f) << c.name;
        }

        // The OBJ model's diffuse map, beside it.
        fs::create_directories(Path("Plugins/Data"));
        fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/objloader.vlo", Path("Plugins/objloader.vlo"));
        fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/Data/objloader.dat", Path("Plugins/Data/objloader.dat"));
        std::ofstream(Path("bark.bmp"), std::ios::binary) << PlugInStartupBmp();
        std::ofstream(Path("log.mtl")) << "newmtl bark\nKd 1 1 1\nmap_Kd bark.bmp\n";
        std::ofstream(Path("log.obj")) << "mtllib log.mtl\no log\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                          "vt 0 0\nvt 1 0\nvt 0 1\nusemtl bark\nf 1/1 2/2 3/3\n";
        auto answer = std::make_shared<SPlugInStartupAnswer>();
        answer->wanted = 1;
        app.eachPass = [answer](CPlugInStartupApp& a) { (*answer)(a); };
        const CFileSp obj(Path("log.obj").c_str());
        ASSERT_EQ(ImportFileIntoWindow(*doc, &obj), kNoErr);
        app.eachPass = nullptr;
        C3dTriangleMesh* mesh = nullptr;
        for (uint32_t i = 0; i < database->Count() && !mesh; ++i) {
            C3dBase* entity = nullptr;
            if (database->EntityAt(i, entity) == kNoErr && entity && entity->TypeCode() == FourCC("tmsh"))
                mesh = static_cast<C3dTriangleMesh*>(entity);
        }
        ASSERT_NE(mesh, nullptr);
        auto* material = dynamic_cast<C3dMaterial*>(mesh->Material());
        ASSERT_NE(material, nullptr);
        EXPECT_NE(material->ColorChannel(kMatDiffuseC).components[0], nullptr) << "the diffuse colour's map";
        EXPECT_TRUE(app.errors.empty()) << app.errors.front();
    }));
}

namespace {

std::string PlugInStartupBase64(const std::string& bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += 3) {
        uint32_t v = uint32_t(uint8_t(bytes[at])) << 16;
        if (at + 1 < bytes.size())
            v |= uint32_t(uint8_t(bytes[at + 1])) << 8;
        if (at + 2 < bytes.size())
            v |= uint32_t(uint8_t(bytes[at + 2]));
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += at + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += at + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

// The colours (0xRRGGBB) of a picture texture's pixels; empty when it shows no picture.
std::vector<uint32_t> PlugInStartupTexturePixels(CBaseTexture* texture)
{
    auto* picture = dynamic_cast<CPictTexture*>(texture);
    auto* image = picture ? dynamic_cast<C3dCImage*>(picture->Picture()) : nullptr;
    CImage* pixels = image ? image->Image() : nullptr;
    std::vector<uint32_t> colours;
    if (!pixels)
        return colours;
    CHolder holder(pixels);
    if (!holder.IsHeld())
        return colours;
    for (uint32_t y = 0; y < pixels->TotalRows(); ++y)
        for (uint32_t x = 0; x < pixels->UnitsPerRow(); ++x)
            colours.push_back(
                reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels->Get()) + size_t(y) * pixels->BytesPerRow())[x] &
                0xFFFFFFu);
    return colours;
}

} // namespace

// An FBX file that carries its picture: the picture is taken out into a folder of the import's
// own, read into the document's pictures and the folder removed; nothing is written beside the
// user's file, and the saved scene, opened again, still shows the picture.
TEST_F(PlugInStartupTest, AnFbxFilesOwnPictureReachesTheMaterialWithoutAFolderBesideTheFile)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/fbxloader.vlo", Path("Plugins/fbxloader.vlo"));
    // The fixture's "bark" texture carries its picture; "dents" is a file beside the model.
    std::string fbx = SceneKitFbxFixture();
    const size_t objectsEnd = fbx.find("\tModel: 3100,");
    ASSERT_NE(objectsEnd, std::string::npos);
    fbx.insert(objectsEnd, "\tVideo: 6000, \"Video::bark\", \"Clip\" {\n\t\tType: \"Clip\"\n\t\tFilename: \"bark.bmp\"\n"
                           "\t\tRelativeFilename: \"bark.bmp\"\n\t\tContent: ,\"" +
                               PlugInStartupBase64(PlugInStartupBmp()) + "\"\n\t}\n");
    const size_t links = fbx.find("\tC: \"OP\",5000,4000");
    ASSERT_NE(links, std::string::npos);
    fbx.insert(links, "\tC: \"OO\",6000,5000\n");
    fs::create_directories(Path("model"));
    fs::create_directories(Path("tmp"));
    std::ofstream(Path("model/slab.fbx"), std::ios::binary) << fbx;
    std::ofstream(Path("model/dents.bmp"), std::ios::binary) << PlugInStartupBmp();
    const std::string tmpBefore = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", Path("tmp").c_str(), 1);
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        app.keepErrors = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        const auto redPixels = [&]() {
            C3dBaseSys* database = doc->Document().Database();
            for (uint32_t i = 0; database && i < database->Count(); ++i) {
                C3dBase* entity = nullptr;
                if (database->EntityAt(i, entity) == kNoErr && entity && entity->TypeCode() == FourCC("tmsh") &&
                    std::string(entity->Name()).rfind("red", 0) == 0)
                    if (auto* material = dynamic_cast<C3dMaterial*>(static_cast<C3dObject*>(entity)->Material()))
                        return PlugInStartupTexturePixels(material->ColorChannel(kMatDiffuseC).components[0]);
            }
            return std::vector<uint32_t>();
        };
        const std::vector<uint32_t> bark = {0xC04020, 0x2040C0, 0xC04020, 0x2040C0};
        const CFileSp file(Path("model/slab.fbx").c_str());
        // The importer reads in the "C" numeric locale; the program's is back after the import,
        // though the importer stays loaded.
        ASSERT_NE(std::setlocale(LC_NUMERIC, "C.UTF-8"), nullptr);
        const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
        ASSERT_EQ(ImportFileIntoWindow(*doc, &file), kNoErr);
        EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), numeric);
        (void)std::setlocale(LC_NUMERIC, "C");
        EXPECT_TRUE(app.errors.empty()) << app.errors.front();
        EXPECT_EQ(redPixels(), bark) << "the carried picture on the diffuse colour";
        EXPECT_FALSE(fs::exists(Path("model/slab.fbm"))) << "nothing written beside the user's file";
        EXPECT_TRUE(fs::is_empty(Path("tmp"))) << "the import's own folder is gone";

        const std::string scene = Path("slab.vl7");
        ASSERT_EQ(WriteSceneDocument(doc->Document(), CFileSp(scene.c_str())), kNoErr);
        ASSERT_EQ(OpenDocument(*doc, CFileSp(scene.c_str())), kNoErr);
        EXPECT_EQ(redPixels(), bark) << "the saved scene keeps the picture";
    }));
    if (tmpBefore.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", tmpBefore.c_str(), 1);
}

// A scene file of a version its importer does not read is refused by name, once.
TEST_F(PlugInStartupTest, AnImportOfAnUnsupportedVersionSaysSo)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/lwobloader.vlo", Path("Plugins/lwobloader.vlo"));
    std::ofstream(Path("later.lws")) << "LWSC\n3\n\nFirstFrame 1\n";
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        app.keepErrors = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        const uint32_t count = doc->Document().Database()->Count();
        const CFileSp file(Path("later.lws").c_str());
        EXPECT_EQ(ImportFileIntoWindow(*doc, &file), kStatusCancelled);
        EXPECT_EQ(app.errors, std::vector<std::string>{"Unsupported version (LightWave Scene Files)."});
        EXPECT_EQ(doc->Document().Database()->Count(), count);
    }));
}

namespace {

// The file dialogs asked, each answered with Cancel.
int gPlugInStartupDialogsAsked = 0;
platform::FileDialogAnswer PlugInStartupCountAndCancel(platform::FileDialogRequest&)
{
    ++gPlugInStartupDialogsAsked;
    return platform::FileDialogAnswer::Cancelled;
}

} // namespace

// Pictures of an OBJ model's materials: one named with another system's drive letter is found by
// its bare name beside the model; a missing one that many materials name is asked for once in
// the import, and again in the next import.
TEST_F(PlugInStartupTest, MissingPicturesAreAskedForOnceAndDrivePathsFoundBesideTheModel)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/objloader.vlo", Path("Plugins/objloader.vlo"));
    fs::create_directories(Path("Plugins/Data"));
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/Data/objloader.dat", Path("Plugins/Data/objloader.dat"));
    fs::create_directories(Path("model"));
    std::ofstream(Path("model/bark.bmp"), std::ios::binary) << PlugInStartupBmp();
    std::string mtl = "newmtl wood\nKd 1 1 1\nmap_Kd D:\\textures\\bark.bmp\n";
    std::string obj = "mtllib parts.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                      "g wood\nusemtl wood\nf 1/1 2/2 3/3\n";
    for (int i = 0; i < 5; ++i) {
        mtl += "newmtl part" + std::to_string(i) + "\nKd 1 1 1\nmap_Kd gone.bmp\n";
        obj += "g part" + std::to_string(i) + "\nusemtl part" + std::to_string(i) + "\nf 1/1 2/2 3/3\n";
    }
    std::ofstream(Path("model/parts.mtl")) << mtl;
    std::ofstream(Path("model/parts.obj")) << obj;
    platform::SetFileDialogProvider(PlugInStartupCountAndCancel);
    auto answer = std::make_shared<SPlugInStartupAnswer>();
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        app.keepErrors = true;
        app.eachPass = [answer](CPlugInStartupApp& a) { (*answer)(a); };
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        C3dBaseSys* database = doc->Document().Database();
        const CFileSp file(Path("model/parts.obj").c_str());
        for (int import = 1; import <= 2; ++import) {
            answer->wanted = uint32_t(import); // the OBJ options
            gPlugInStartupDialogsAsked = 0;
            const std::vector<C3dTriangleMesh*> old = PlugInStartupNewMeshes(*database, {});
            ASSERT_EQ(ImportFileIntoWindow(*doc, &file), kNoErr);
            EXPECT_EQ(gPlugInStartupDialogsAsked, 1) << "import " << import;
            const std::vector<C3dTriangleMesh*> meshes = PlugInStartupNewMeshes(*database, old);
            ASSERT_EQ(meshes.size(), 6u);
            size_t textured = 0;
            for (C3dTriangleMesh* mesh : meshes) {
                auto* material = dynamic_cast<C3dMaterial*>(mesh->Material());
                ASSERT_NE(material, nullptr);
                textured += material->ColorChannel(kMatDiffuseC).components[0] != nullptr;
            }
            EXPECT_EQ(textured, 1u) << "the wood's picture, found beside the model";
        }
        app.eachPass = nullptr;
    }));
}

// A selected group of primitives leaves through the export command as one scene of both: assimp
// reads a mesh for each member.
TEST_F(PlugInStartupTest, ASelectedGroupOfPrimitivesExportsAsOneScene)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/fbxsaver.vlb", Path("Plugins/fbxsaver.vlb"));
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        app.keepErrors = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CMovieSceneHost host(*doc);
        C3dObject* members[2] = {};
        const char* kinds[2] = {"cube", "sphere"};
        for (int i = 0; i < 2; ++i) {
            const SCreatePaletteEntry* entry = FindCreatePaletteEntry(kinds[i], false, false);
            ASSERT_NE(entry, nullptr) << kinds[i];
            ASSERT_EQ(RunCreatePaletteCommand(host, *entry), kNoErr);
            members[i] = host.last;
            ASSERT_NE(members[i], nullptr);
        }
        (void)SelectObject(doc->Document().Selection(), members[0], false);
        ASSERT_EQ(GroupSelectionCommand(doc->CommandHost(), nullptr, "Pair", true), kNoErr);
        ASSERT_NE(members[0]->Parent(), nullptr);
        PlugInStartupExportSelection(app, Path("pair.fbx"));
        ASSERT_TRUE(fs::exists(Path("pair.fbx"))) << "a file is written";
        EXPECT_EQ(AssimpRoundTripParts(Path("pair.fbx")).size(), 2u);
        EXPECT_TRUE(app.errors.empty());
    }));
}

namespace {

// An 8 x 8 picture in squares of 2 x 2 pixels, red and blue by turns.
std::string PlugInStartupCheckerBmp()
{
    return PlugInStartupBmpOf(8, 8, [](uint32_t x, uint32_t y) {
        return ((x / 2 + y / 2) & 1) ? std::string("\xE0\x20\x20", 3) : std::string("\x20\x20\xE0", 3);
    });
}

// A flat board of two triangles whose texture coordinates turn the picture a quarter round,
// its material's diffuse colour mapped with "checker.bmp".
std::string PlugInStartupBoardFbx()
{
    return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n\tGeometry: 2000, \"Geometry::board\", \"Mesh\" {\n"
           "\t\tVertices: *12 {\n\t\t\ta: -3,0,2,3,0,2,3,0,-2,-3,0,-2\n\t\t}\n"
           "\t\tPolygonVertexIndex: *6 {\n\t\t\ta: 0,1,-3,0,2,-4\n\t\t}\n\t\tGeometryVersion: 124\n"
           "\t\tLayerElementNormal: 0 {\n\t\t\tVersion: 101\n\t\t\tMappingInformationType: \"ByPolygon\"\n"
           "\t\t\tReferenceInformationType: \"Direct\"\n\t\t\tNormals: *6 {\n\t\t\t\ta: 0,1,0,0,1,0\n\t\t\t}\n\t\t}\n"
           "\t\tLayerElementUV: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"map1\"\n"
           "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
           "\t\t\tUV: *8 {\n\t\t\t\ta: 1,0,1,1,0,1,0,0\n\t\t\t}\n\t\t\tUVIndex: *6 {\n\t\t\t\ta: 0,1,2,0,2,3\n\t\t\t}\n\t\t}\n"
           "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tMappingInformationType: \"AllSame\"\n"
           "\t\t\tReferenceInformationType: \"IndexToDirect\"\n\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n\t\t}\n"
           "\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
           "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
           "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
           "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n\t\t}\n\t}\n"
           "\tModel: 3000, \"Model::board\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
           "\tMaterial: 4000, \"Material::board\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"lambert\"\n"
           "\t\tProperties70:  {\n\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",1,1,1\n\t\t}\n\t}\n"
           "\tTexture: 5000, \"Texture::checker\", \"\" {\n\t\tType: \"TextureVideoClip\"\n"
           "\t\tFileName: \"checker.bmp\"\n\t\tRelativeFilename: \"checker.bmp\"\n\t}\n}\n"
           "Connections:  {\n\tC: \"OO\",3000,0\n\tC: \"OO\",2000,3000\n\tC: \"OO\",4000,3000\n"
           "\tC: \"OP\",5000,4000, \"DiffuseColor\"\n}\n";
}

// The texture coordinates assimp reads at the point of a flat model (y constant) that lies at
// the fractions fx, fz of its bounds in x and z; false when no triangle holds it.
bool PlugInStartupAssimpUV(const std::string& path, double fx, double fz, double& u, double& v)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
    if (!scene || scene->mNumMeshes != 1 || !scene->mMeshes[0]->HasTextureCoords(0))
        return false;
    const aiMesh& mesh = *scene->mMeshes[0];
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
        lo[0] = std::min(lo[0], double(mesh.mVertices[i].x)), hi[0] = std::max(hi[0], double(mesh.mVertices[i].x));
        lo[1] = std::min(lo[1], double(mesh.mVertices[i].z)), hi[1] = std::max(hi[1], double(mesh.mVertices[i].z));
    }
    const double px = lo[0] + fx * (hi[0] - lo[0]), pz = lo[1] + fz * (hi[1] - lo[1]);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != 3)
            continue;
        const aiVector3D &a = mesh.mVertices[face.mIndices[0]], &b = mesh.mVertices[face.mIndices[1]],
                         &c = mesh.mVertices[face.mIndices[2]];
        const double d = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
        if (std::fabs(d) < 1e-12)
            continue;
        const double wb = ((px - a.x) * (c.z - a.z) - (c.x - a.x) * (pz - a.z)) / d;
        const double wc = ((b.x - a.x) * (pz - a.z) - (px - a.x) * (b.z - a.z)) / d;
        const double wa = 1 - wb - wc;
        if (wa < -1e-9 || wb < -1e-9 || wc < -1e-9)
            continue;
        const aiVector3D* t = mesh.mTextureCoords[0];
        u = wa * t[face.mIndices[0]].x + wb * t[face.mIndices[1]].x + wc * t[face.mIndices[2]].x;
        v = wa * t[face.mIndices[0]].y + wb * t[face.mIndices[1]].y + wc * t[face.mIndices[2]].y;
        return true;
    }
    return false;
}

} // namespace

// A board imported through the program's FBX plug-in with a checker picture on its diffuse
// colour: a ray down onto the middle of each square meets the texture coordinates assimp reads at
// that point (the document's x mirrored) and the square's colour; the board's FBX and COLLADA
// exports carry the same coordinates; the document's render shows both colours of the checker.
TEST_F(PlugInStartupTest, AnImportedBoardShowsItsCheckerWhereItsTextureCoordinatesPutIt)
{
    for (const char* plugin : {"fbxloader.vlo", "fbxsaver.vlb"})
        fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/" + plugin, Path(std::string("Plugins/") + plugin));
    std::ofstream(Path("board.fbx"), std::ios::binary) << PlugInStartupBoardFbx();
    std::ofstream(Path("checker.bmp"), std::ios::binary) << PlugInStartupCheckerBmp();
    const C3dColor red(0xE0 / 255.0f, 0x20 / 255.0f, 0x20 / 255.0f), blue(0x20 / 255.0f, 0x20 / 255.0f, 0xE0 / 255.0f);
    // The colour of the picture at (u, v): v = 1 is its top row, the file's rows run bottom up.
    const auto checker = [&](double u, double v) {
        const int x = std::clamp(int(u * 8), 0, 7), y = std::clamp(int(v * 8), 0, 7);
        return ((x / 2 + y / 2) & 1) ? blue : red;
    };
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        app.keepErrors = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        const CFileSp file(Path("board.fbx").c_str());
        ASSERT_EQ(ImportFileIntoWindow(*doc, &file), kNoErr);
        const std::vector<C3dTriangleMesh*> meshes = PlugInStartupNewMeshes(*doc->Document().Database(), {});
        ASSERT_EQ(meshes.size(), 1u);
        C3dTriangleMesh& board = *meshes.front();
        // In front of the camera, a little above the ground.
        ASSERT_EQ(doc->CommandHost().PlaceAtWorldPosition(&board, C3dVector(0, 0.2, 0), false, false), kNoErr);
        auto* material = dynamic_cast<C3dMaterial*>(board.Material());
        ASSERT_NE(material, nullptr);
        // The board's own corners in the world (its world bounds hold a margin).
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        for (uint32_t i = 0; i < board.VertexCount(); ++i) {
            C3dVector w;
            board.GetWorldMatrix().TransformPoint(*board.GetVertex(i), w);
            const double c[3] = {w.x, w.y, w.z};
            for (int k = 0; k < 3; ++k)
                lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
        }
        size_t colours[2] = {};
        for (double fx = 0.125; fx < 1; fx += 0.25)
            for (double fz = 0.125; fz < 1; fz += 0.25) {
                SCOPED_TRACE(std::to_string(fx) + ", " + std::to_string(fz));
                double u = -1, v = -1;
                ASSERT_TRUE(PlugInStartupAssimpUV(Path("board.fbx"), fx, fz, u, v));
                SRayStatistics statistics;
                SRay ray;
                ray.origin = C3dVector(hi[0] - fx * (hi[0] - lo[0]), hi[1] + 1, lo[2] + fz * (hi[2] - lo[2]));
                ray.direction = C3dVector(0, -1, 0);
                ray.nearLimit = 0.0;
                ray.farLimit = ray.nearestLimit = 1e9;
                ray.id = ray.serial = 1;
                ray.statistics = &statistics;
                ASSERT_TRUE(board.IntersectNearest(ray));
                EXPECT_GT(ray.hit.worldNormal.y, 0.99) << "the board's outside up, as the file has it";
                EXPECT_NEAR(ray.hit.u, u, 1e-3);
                EXPECT_NEAR(ray.hit.v, v, 1e-3) << "the picture's bottom at v = 0";
                ray.hitObject = &board;
                SSurfaceSample sample;
                sample.ClearColors();
                sample.InitFromMaterial(*material);
                (void)EvaluateMaterialAtHitST(ray, *material, sample);
                const C3dColor want = checker(u, v);
                EXPECT_NEAR(sample.diffuseColor.r, want.r, 0.01);
                EXPECT_NEAR(sample.diffuseColor.b, want.b, 0.01);
                ++colours[want.b > want.r ? 1 : 0];
            }
        EXPECT_EQ(colours[0], 8u);
        EXPECT_EQ(colours[1], 8u);
        // The board leaves with the coordinates it came with: assimp reads the exports as the
        // first file.
        for (const char* name : {"out.fbx", "out.dae"}) {
            PlugInStartupExportSelection(app, Path(name));
            for (double f : {0.2, 0.7}) {
                double u = -1, v = -1, u2 = -1, v2 = -1;
                ASSERT_TRUE(PlugInStartupAssimpUV(Path("board.fbx"), f, 1 - f, u, v));
                ASSERT_TRUE(PlugInStartupAssimpUV(Path(name), f, 1 - f, u2, v2)) << name;
                EXPECT_NEAR(u2, u, 1e-4) << name;
                EXPECT_NEAR(v2, v, 1e-4) << name;
            }
        }
        // The render through the document's command.
        CImage* image = doc->Document().RenderImage();
        ASSERT_NE(image, nullptr);
        CDocSprayWindow& host = doc->SprayHost();
        host.RenderRect() = CiRect(0, 0, int32_t(image->TotalRows()), int32_t(image->UnitsPerRow()));
        (void)doc->NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
        doc->DiscardDocumentRender();
        doc->Document().GetRaytraceParm()->ResetProgress();
        host.renderRequest = CRenderWindow::kRequestRender | CRenderWindow::kRequestForgetImage;
        ASSERT_EQ(RenderCommand(host), kRenderDone);
        image = doc->Document().RenderImage();
        ASSERT_NE(image, nullptr);
        CHolder hold(image);
        // Below the horizon, where the board lies (the sky holds blues of its own).
        size_t reddish = 0, bluish = 0;
        for (uint32_t i = image->UnitsPerRow() * (image->TotalRows() / 2); i < image->UnitsPerRow() * image->TotalRows(); ++i) {
            const uint32_t p = uint32_t(image->Get()[i]);
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            reddish += r > 2 * b + 20 && r > 2 * g + 20;
            bluish += b > 2 * r + 20 && b > 2 * g + 20;
        }
        EXPECT_GT(reddish, 500u) << "red squares of the checker";
        EXPECT_GT(bluish, 500u) << "blue squares of the checker";
        EXPECT_TRUE(app.errors.empty());
    }));
}

// The document's own cube leaves through the FBX and COLLADA exports with its faces wound
// outwards, as assimp reads the files.
TEST_F(PlugInStartupTest, ACubeOfTheDocumentLeavesWithItsFacesOutwards)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/fbxsaver.vlb", Path("Plugins/fbxsaver.vlb"));
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        app.keepErrors = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CMovieSceneHost host(*doc);
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry("cube", false, false);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(RunCreatePaletteCommand(host, *entry), kNoErr);
        ASSERT_NE(host.last, nullptr);
        (void)SelectObject(doc->Document().Selection(), host.last, false);
        for (const char* name : {"cube.fbx", "cube.dae"}) {
            PlugInStartupExportSelection(app, Path(name));
            const std::vector<SRoundTripPart> parts = AssimpRoundTripParts(Path(name));
            ASSERT_EQ(parts.size(), 1u) << name;
            EXPECT_EQ(parts[0].triangles, 12u) << name;
            EXPECT_EQ(parts[0].winding, 1) << name << ": wound outwards";
        }
        EXPECT_TRUE(app.errors.empty());
    }));
}

// The chiral model as a LightWave object, read through the program's LightWave import, arrives
// as assimp reads it: not mirrored, its faces outwards.
TEST_F(PlugInStartupTest, AChiralLightWaveObjectArrivesAsAssimpReadsIt)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/lwobloader.vlo", Path("Plugins/lwobloader.vlo"));
    std::string points, polygons, tags;
    for (const auto& v : kRoundTripTetra)
        points += lwtest::Vec(float(v[0]), float(v[1]), float(v[2]));
    uint32_t face = 0;
    for (const auto& f : kRoundTripTetraFaces) {
        polygons += lwtest::U2(3) + lwtest::VX(uint32_t(f[0])) + lwtest::VX(uint32_t(f[1])) + lwtest::VX(uint32_t(f[2]));
        tags += lwtest::VX(face++) + lwtest::U2(0);
    }
    const std::string object = lwtest::Form(
        "LWO2", lwtest::Chunk("TAGS", lwtest::S0("Default")) +
                    lwtest::Chunk("LAYR", lwtest::U2(0) + lwtest::U2(0) + lwtest::Vec(0, 0, 0) + lwtest::S0("tetra")) +
                    lwtest::Chunk("PNTS", points) + lwtest::Chunk("POLS", "FACE" + polygons) +
                    lwtest::Chunk("PTAG", "SURF" + tags) +
                    lwtest::Chunk("SURF", lwtest::S0("Default") + lwtest::S0("") +
                                              lwtest::Sub("COLR", lwtest::Vec(0.8f, 0.6f, 0.2f) + lwtest::VX(0))));
    std::ofstream(Path("tetra.lwo"), std::ios::binary) << object;
    const std::vector<SRoundTripPart> model = AssimpRoundTripParts(Path("tetra.lwo"));
    ASSERT_EQ(model.size(), 1u);
    ASSERT_EQ(model[0].triangles, 4u);
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        app.keepErrors = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        const std::vector<C3dTriangleMesh*> before = PlugInStartupNewMeshes(*doc->Document().Database(), {});
        const CFileSp file(Path("tetra.lwo").c_str());
        ASSERT_EQ(ImportFileIntoWindow(*doc, &file), kNoErr);
        const std::vector<C3dTriangleMesh*> meshes = PlugInStartupNewMeshes(*doc->Document().Database(), before);
        ASSERT_EQ(meshes.size(), 1u);
        // A LightWave object's space is the document's; assimp's is it mirrored in z.
        ExpectSameRoundTripParts(model, {DocumentRoundTripPart(*meshes[0], ERoundTripSpace::kMirroredZ)}, "tetra.lwo");
        EXPECT_TRUE(app.errors.empty());
    }));
}

namespace {

std::vector<std::pair<std::string, float>> gPlugInStartupShownProgress;

} // namespace

// A drawing of 3,000 faces reports its progress every ten of them: the progress window is given
// each text and whole percentage once, and the last report, the whole, is shown.
TEST_F(PlugInStartupTest, AnImportsProgressIsDrawnOnceForEachPercentage)
{
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/dxfloader.vlo", Path("Plugins/dxfloader.vlo"));
    std::string dxf = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < 3000; ++i) {
        const std::string x = std::to_string(i % 60), y = std::to_string(i / 60);
        dxf += "0\n3DFACE\n8\n0\n10\n" + x + "\n20\n" + y + "\n30\n0\n11\n" + x + ".5\n21\n" + y + "\n31\n0\n12\n" + x +
               "\n22\n" + y + ".5\n32\n0\n13\n" + x + "\n23\n" + y + ".5\n33\n0\n";
    }
    std::ofstream(Path("faces.dxf")) << dxf + "0\nENDSEC\n0\nEOF\n";
    EXPECT_TRUE(Run([&](CPlugInStartupApp& app) {
        app.keepErrors = true;
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        SProgressWindowProcs procs;
        procs.show = [](bool) {};
        procs.hide = [](bool) { return int32_t(0); };
        procs.setProgress = [](const char* text, float fraction) {
            gPlugInStartupShownProgress.emplace_back(text ? text : "", fraction);
        };
        SetProgressWindowProcs(&procs);
        gPlugInStartupShownProgress.clear();
        const CFileSp file(Path("faces.dxf").c_str());
        ASSERT_EQ(ImportFileIntoWindow(*doc, &file), kNoErr);
        SetProgressWindowProcs(nullptr);
        const auto shown = gPlugInStartupShownProgress;
        ASSERT_FALSE(shown.empty());
        EXPECT_FLOAT_EQ(shown.back().second, 1.0f) << "the whole";
        const auto percent = [](float f) { return int(std::fmin(std::fmax(double(f), 0.0), 1.0) * 100.0); };
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_FALSE(shown[i].first == shown[i - 1].first && percent(shown[i].second) == percent(shown[i - 1].second))
                << i << ": " << shown[i].first << " " << shown[i].second;
        EXPECT_LT(shown.size(), 250u);
        EXPECT_TRUE(app.errors.empty());
    }));
}
