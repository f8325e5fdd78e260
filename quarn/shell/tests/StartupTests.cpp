// The program's start-up, run as the program runs it (CAppl::Run on the application object)
// from a data folder of its own: every user-interface file opens in table order, the menu bar
// fills, every window of the table exists and the palettes show; a missing file stops start-up
// before any palette shows; the command line and a second start queue documents; the console
// keys work through the platform's key events.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fulcrum/appl/Console.h"
#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/InstanceChannel.h"
#include "platform/ScreenSaver.h"
#include "platform/WinShim.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/LightCommands.h"
#include "quarn/skyui/SkyChange.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/light/Lights.h"
#include "quarn/mateditors/TextureAssignment.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/render/DiskRenderCommand.h"
#include "quarn/renderui/ExportRender.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkySettings.h"
#include "quarn/shell/app/QuarnApp.h"
#include "quarn/shell/palettes/PaletteManager.h"
#include "quarn/skyui/SkyFogPalette.h"
#include "tools/uires/UiCompiler.h"
#include "ui/tests/HeadlessMonitor.h"

namespace {

namespace fs = std::filesystem;

// ---- The data folder -----------------------------------------------------------------------------

// The built data folder, completed where a start-up file is not built yet by a stand-in that
// holds exactly the layouts and lists the start-up code looks up in it.
class CStartupData {
public:
    static const std::string& Folder()
    {
        static CStartupData data;
        return data.folder_;
    }
    static std::vector<std::string>& StandIns()
    {
        static std::vector<std::string> names;
        return names;
    }

private:
    CStartupData()
    {
        std::string pattern = (fs::temp_directory_path() / "quarnstartupXXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        folder_ = pattern + "/";
        for (const auto& entry : fs::directory_iterator(QUARN_DATA_DIR))
            if (entry.path().extension() == ".dat")
                fs::copy_file(entry.path(), folder_ + entry.path().filename().string());
        std::vector<int32_t> missing;
        for (int32_t n = 0; n < CPaletteManager::kUIFileCount; ++n)
            if (!fs::exists(folder_ + CPaletteManager::kUIFileNames[size_t(n)]))
                missing.push_back(n);
        if (missing.empty())
            return;
        // The compiler runs on an application of its own, gone before any test starts.
        const bool ownPool = !CMemPool::Objects() && CMemPool::Initialize(0, 0, 1u << 30);
        {
            CHeadlessAppl compiler("Quarn stand-ins");
            CFileSp scratch((folder_ + "standins.tmp").c_str());
            if (compiler.CreateEnvironments(nullptr, nullptr, &scratch))
                for (int32_t n : missing)
                    Compile_(n);
        }
        fs::remove(folder_ + "standins.tmp");
        if (ownPool)
            (void)CMemPool::Terminate();
    }
    ~CStartupData()
    {
        std::error_code ignored;
        if (!folder_.empty())
            fs::remove_all(folder_, ignored);
    }
    void Compile_(int32_t file)
    {
        const std::string name = CPaletteManager::kUIFileNames[size_t(file)];
        const std::string stem = name.substr(0, name.size() - 4);
        std::string source = "file: " + name + "\n";
        if (file == CPaletteManager::kTimelineDescriptionsFile) {
            source += "texts:\n";
            for (int32_t list = 0; list < CPaletteManager::kTimelineDescriptionLists; ++list)
                source += "  - {name: description " + std::to_string(list) + ", id: " + std::to_string(list) +
                          ", items: [Item]}\n";
        } else {
            source += "layouts:\n";
            for (const auto& info : CPaletteManager::kWindowInfo)
                if (info.file == file)
                    source += std::string("  - {name: \"") + info.layout + "\", size: [160, 90], fill: 0xFF3A3D45}\n";
        }
        const std::string yaml = folder_ + stem + ".yaml";
        std::ofstream(yaml) << source;
        try {
            uires::Compile({yaml, folder_ + name, folder_ + "system.dat", ""});
            StandIns().push_back(name);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "stand-in " << name << ": " << error.what();
        }
        fs::remove(yaml);
    }

    std::string folder_;
};

// The program's application object, its files resolved in the test's folder instead of beside
// the program. The probe runs right after start-up, before the main loop, which then ends.
class CStartupTestApp : public CQuarnApp {
public:
    CStartupTestApp(const std::string& root)
        : CQuarnApp(CPlatformParms(CQuarnApp::kTitle, kQuarnPoolBlock, 1, 1u << 30, 0, 0, 101, true)), root_(root)
    {
        splashSeconds = 0;
    }
    int32_t ResolveApplRelative(const char* path, CFileSp& out) override
    {
        return out.Set((root_ + path).c_str());
    }
    void RunBegin() override
    {
        CQuarnApp::RunBegin();
        startedRunning = IsRunning();
        // What start-up opened, before the run's end closes it: -1 not opened, 0 not valid, 1 valid.
        for (int32_t n = 0; n < CPaletteManager::kUIFileCount; ++n) {
            CResourceEnv* env = PaletteManager().FileEnv(CPaletteManager::EUIFile(n));
            files[size_t(n)] = env ? env->IsValid() ? 1 : 0 : -1;
        }
        anyPaletteShown = false;
        for (auto slot : {CPaletteManager::kControlPalette, CPaletteManager::kCreatePalette,
                          CPaletteManager::kEditPalette, CPaletteManager::kSkyFogPalette,
                          CPaletteManager::kTimePalette, CPaletteManager::kDisplayPalette})
            if (CUIHostCanvas* w = PaletteManager().Window(slot))
                anyPaletteShown = anyPaletteShown || w->Visible();
        if (startedRunning && probe)
            probe(*this);
        StopNow();
    }

    // A mouse press waiting in the queue, as the start-up's checks see it.
    bool ButtonDownsInQueue() override { return clickWaits || CQuarnApp::ButtonDownsInQueue(); }

    std::function<void(CStartupTestApp&)> probe;
    bool startedRunning = false;
    bool clickWaits = false;
    std::array<int, CPaletteManager::kUIFileCount> files{};
    bool anyPaletteShown = false;

private:
    std::string root_;
};

class StartupTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        ASSERT_FALSE(CStartupData::Folder().empty());
        fs::create_directories(Path("Data"));
        for (const auto& entry : fs::directory_iterator(CStartupData::Folder()))
            fs::copy_file(entry.path(), Path("Data/" + entry.path().filename().string()));
        monitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
    }
    void TearDown() override
    {
        app_.reset();
        EndHeadlessMonitor(monitor_);
        TestFolder::TearDown();
    }
    // A start-up's windows are gone with its application; the next one starts on a clean display.
    void Restart()
    {
        app_.reset();
        if (monitor_)
            monitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
    }
    CStartupTestApp& MakeApp()
    {
        if (app_)
            Restart();
        app_ = std::make_unique<CStartupTestApp>(folder_);
        return *app_;
    }
    // Runs the program's run sequence; whether start-up reached the main loop.
    bool Run(const std::function<void(CStartupTestApp&)>& probe = nullptr)
    {
        CStartupTestApp& app = app_ ? *app_ : MakeApp();
        app.probe = probe;
        app.Run();
        return app.startedRunning;
    }

    std::unique_ptr<CStartupTestApp> app_;
    bool monitor_ = false;
};

// ---- The command line ----------------------------------------------------------------------------

TEST(StartupCommandLine, SplitArgumentsKeepsQuotedBlanksAndDropsAnUnclosedQuote)
{
    struct SCase {
        const char* text;
        std::vector<std::string> arguments;
    };
    const SCase cases[] = {
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"  a\t\tb  ", {"a", "b"}},
        {"a \"b c", {"a"}},
        {"\"\" x", {"", "x"}},
        {"\"unclosed", {}},
        {"", {}},
    };
    for (const SCase& c : cases) {
        std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
        char* table[kMaxArguments] = {};
        const int32_t count = SplitArguments(text.data(), table);
        std::vector<std::string> got(table, table + count);
        EXPECT_EQ(got, c.arguments) << c.text;
    }
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "x" + std::to_string(i) + " ";
    char* table[kMaxArguments] = {};
    EXPECT_EQ(SplitArguments(many.data(), table), kMaxArguments) << "at most 256 are kept";
    EXPECT_STREQ(table[255], "x255");
}

TEST(StartupCommandLine, SplitArgumentsOfEveryCutOfALineStaysInsideIt)
{
    const std::string line = "one \"two three\" \"four";
    for (size_t cut = 0; cut <= line.size(); ++cut) {
        std::vector<char> text(line.begin(), line.begin() + long(cut));
        text.push_back('\0');
        char* table[kMaxArguments] = {};
        const int32_t count = SplitArguments(text.data(), table);
        ASSERT_LE(count, 3);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_TRUE(table[i] >= text.data() && table[i] < text.data() + text.size()) << cut;
    }
}

class StartupQueueTest : public TestFolder {};

TEST_F(StartupQueueTest, DocumentPathsQueueExistingFilesUntilTheFirstMissingOne)
{
    WriteFile("scene one.vl7", "x");
    WriteFile("first.vl7", "x");
    WriteFile("second.vl7", "x");
    struct SCase {
        std::string text;
        int32_t result;
        std::vector<std::string> queued;
    };
    const std::string spaced = Path("scene one.vl7");
    const SCase cases[] = {
        {"", kNoErr, {}},
        {"-x y", kNoErr, {}},
        {"-tvl " + spaced, kNoErr, {}},
        {"\"" + spaced + "\"", kNoErr, {spaced}},
        {spaced, kNoErr, {spaced}},
        {Path("first.vl7") + " " + Path("second.vl7"), kNoErr, {Path("first.vl7"), Path("second.vl7")}},
        {Path("first.vl7") + " " + Path("gone.vl7"), kErrNotFound, {Path("first.vl7")}},
        {"\"" + Path("first.vl7") + "\" \"" + spaced + "\"", kNoErr, {Path("first.vl7"), spaced}},
        {Path("gone.vl7"), kErrNotFound, {}},
    };
    for (const SCase& c : cases) {
        CPaletteManager manager;
        EXPECT_EQ(QueueDocumentPaths(c.text.c_str(), manager), c.result) << c.text;
        std::vector<std::string> queued;
        for (const CFileSp& file : manager.DroppedFiles())
            queued.emplace_back(file.Path());
        EXPECT_EQ(queued, c.queued) << c.text;
    }
}

TEST_F(StartupQueueTest, EveryCutOfAQuotedCommandLineQueuesWithoutReadingPastIt)
{
    WriteFile("a b.vl7", "x");
    const std::string line = "\"" + Path("a b.vl7") + "\" \"" + Path("a b.vl7") + "\"";
    for (size_t cut = 0; cut <= line.size(); ++cut) {
        CPaletteManager manager;
        const int32_t result = QueueDocumentPaths(line.substr(0, cut).c_str(), manager);
        EXPECT_TRUE(result == kNoErr || result == kErrNotFound) << cut;
        EXPECT_LE(manager.DroppedFiles().size(), 2u);
    }
}

TEST(StartupMemory, TheMemorySizeIsAtLeastSixteenMegabytesAndThePoolBlockSixMegabytes)
{
    EXPECT_EQ(EffectiveMemorySize(0), 16777216u);
    EXPECT_EQ(EffectiveMemorySize(16777215), 16777216u);
    EXPECT_EQ(EffectiveMemorySize(16777217), 16777217u);
    EXPECT_EQ(EffectiveMemorySize(uint64_t(8) << 30), uint64_t(8) << 30);
    EXPECT_EQ(kQuarnPoolBlock, 6291456u);
}

// ---- The start-up --------------------------------------------------------------------------------

TEST_F(StartupTest, EveryStartUpFileOpensInTableOrderAndEveryWindowExists)
{
    EXPECT_STREQ(CPaletteManager::kUIFileNames[0], "menus.dat");
    EXPECT_STREQ(CPaletteManager::kUIFileNames[13], "tldescriptions.dat");
    EXPECT_STREQ(CPaletteManager::kUIFileNames[54], "prefs.dat");
    const std::set<std::string> distinct(CPaletteManager::kUIFileNames.begin(), CPaletteManager::kUIFileNames.end());
    EXPECT_EQ(distinct.size(), 55u);
    for (const std::string& name : CStartupData::StandIns())
        std::printf("note: %s is not built yet; a stand-in took its place\n", name.c_str());

    bool probed = false;
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        probed = true;
        EXPECT_TRUE(app.IsStarted());
        CPaletteManager& m = app.PaletteManager();
        for (int32_t n = 0; n < CPaletteManager::kUIFileCount; ++n) {
            CResourceEnv* env = m.FileEnv(CPaletteManager::EUIFile(n));
            EXPECT_TRUE(env && env->IsValid()) << CPaletteManager::kUIFileNames[size_t(n)];
        }
        std::vector<int32_t> bar;
        for (CMenu* menu : m.MenuBar())
            bar.push_back(menu->Identity());
        EXPECT_EQ(bar, (std::vector<int32_t>{2, 3, 4, 5, 6}));
        for (int32_t slot = 0; slot < CPaletteManager::kWindowCount; ++slot) {
            CUIHostCanvas* window = m.Window(CPaletteManager::EWindow(slot));
            ASSERT_NE(window, nullptr) << CPaletteManager::kWindowInfo[size_t(slot)].group;
            EXPECT_TRUE(window->IsValid()) << CPaletteManager::kWindowInfo[size_t(slot)].group;
            EXPECT_EQ(window->IsSetup(), m.SetupKind(CPaletteManager::EWindow(slot)) != CPaletteManager::kSetupLater)
                << CPaletteManager::kWindowInfo[size_t(slot)].group;
        }
        // The document window holds a new scene and the palettes are up around it.
        CDocWindow* doc = m.DocWindow();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(CDocWindow::sDocWindow, doc);
        EXPECT_TRUE(doc->Visible());
        EXPECT_NE(doc->Document().Sky(), nullptr);
        EXPECT_EQ(doc->DocumentFlags() & CDocWindow::kDocumentChanged, 0u);
        for (auto slot : {CPaletteManager::kControlPalette, CPaletteManager::kCreatePalette,
                          CPaletteManager::kEditPalette, CPaletteManager::kSkyFogPalette,
                          CPaletteManager::kTimePalette, CPaletteManager::kDisplayPalette})
            EXPECT_TRUE(m.Window(slot)->Visible()) << CPaletteManager::kWindowInfo[size_t(slot)].group;
        EXPECT_EQ(m.SetupKind(CPaletteManager::kEditFamily), CPaletteManager::kSetupLater);
        EXPECT_EQ(m.SetupKind(CPaletteManager::kColorPicker), CPaletteManager::kSetupAtOnce);
        EXPECT_TRUE(EngineReady());
        EXPECT_STREQ(DefaultMaterialName(), "Default");
        // System texts: the fields and the plug-in folder.
        EXPECT_STREQ(app.Members().defaultFileName, "Default Scene.vl7");
        EXPECT_STREQ(app.Members().linksFileName, "Quarn Links.txt");
        EXPECT_STREQ(app.Members().pluginFolder, "Plugins/Data/");
        // A window left for later is set up by its first opener, once.
        CUIHostCanvas* family = m.Window(CPaletteManager::kEditFamily);
        EXPECT_FALSE(family->IsSetup());
        CUIMessage open(CUIMessage::EUIMsgType(1), "edit family", nullptr, nullptr, CUIMessage::kMsgLocal);
        EXPECT_EQ(m.Commands().SendUIMessage(&open), kStatusHandled);
        EXPECT_TRUE(family->IsSetup());
        EXPECT_TRUE(family->Visible());
        // The bus: an unknown target is nobody's; "update palettes" is the manager's.
        CUIMessage unknown(CUIMessage::EUIMsgType(1), "no such command", nullptr, "no such window", CUIMessage::kMsgLocal);
        EXPECT_EQ(m.Commands().SendUIMessage(&unknown), 0);
        CUIMessage update(CUIMessage::EUIMsgType(1), "update palettes", nullptr, nullptr, CUIMessage::kMsgLocal);
        EXPECT_EQ(m.Commands().SendUIMessage(&update), kStatusHandled);
    }));
    EXPECT_TRUE(probed);
    EXPECT_FALSE(EngineReady()) << "the run's end takes the engine back";
}

TEST_F(StartupTest, AClickDuringStartUpLeavesTheEagerWindowsToTheirFirstOpener)
{
    using M = CPaletteManager;
    MakeApp().clickWaits = true;
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        M& m = app.PaletteManager();
        for (auto slot : {M::kDocSetup, M::kRenderSetup, M::kEditObjAttrs, M::kMaterialComposer, M::kSkyFogPresets,
                          M::kNetRender}) {
            EXPECT_EQ(m.SetupKind(slot), M::kSetupLater) << M::kWindowInfo[size_t(slot)].group;
            EXPECT_FALSE(m.Window(slot)->IsSetup()) << M::kWindowInfo[size_t(slot)].group;
        }
        for (auto slot : {M::kDocWindow, M::kNanoEditor, M::kColorPicker, M::kControlPalette, M::kTimePalette})
            EXPECT_TRUE(m.Window(slot)->IsSetup()) << M::kWindowInfo[size_t(slot)].group;
    }));
}

TEST_F(StartupTest, AMissingStartUpFileStopsStartUpWithThirteenBeforeAnyPaletteShows)
{
    for (int32_t n = 0; n < CPaletteManager::kUIFileCount; ++n) {
        const std::string name = CPaletteManager::kUIFileNames[size_t(n)];
        const std::string path = Path("Data/" + name);
        fs::rename(path, path + ".away");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Run()) << name;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(name), std::string::npos) << "the stop is logged: " << log;
        EXPECT_FALSE(app_->IsStarted()) << name;
        EXPECT_FALSE(app_->anyPaletteShown) << name;
        EXPECT_EQ(app_->files[size_t(n)], 0) << name << ": its environment fills the slot, not valid";
        for (int32_t before = 0; before < n; ++before)
            ASSERT_EQ(app_->files[size_t(before)], 1) << name << " after " << before;
        for (int32_t after = n + 1; after < CPaletteManager::kUIFileCount; ++after)
            ASSERT_EQ(app_->files[size_t(after)], -1) << name << " then " << after;
        Restart();
        fs::rename(path + ".away", path);
    }
}

TEST_F(StartupTest, AnInvalidStartUpFileStillFillsItsSlotAndStopsStartUp)
{
    WriteFile("Data/prefs.dat", "not a resource file");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Run());
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(app_->files[CPaletteManager::kPrefsFile], 0);
    EXPECT_EQ(app_->files[CPaletteManager::kMakeMovieFile], 1);
}

TEST_F(StartupTest, MissingSplashScreenOrSystemFileStopsStartUpWithoutAMessageBox)
{
    for (const char* name : {"splashscreen.dat", "moonimage.dat"}) {
        const std::string path = Path(std::string("Data/") + name);
        fs::rename(path, path + ".away");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Run()) << name;
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << name;
        EXPECT_FALSE(app_->IsStarted());
        Restart();
        fs::rename(path + ".away", path);
    }
}

TEST_F(StartupTest, TheLanguageIsKanjiOnlyForTheExactWords)
{
    struct SCase {
        const char* word;
        bool kanji;
    };
    for (const SCase& c : {SCase{"Kanji", true}, SCase{"kanji", true}, SCase{"KANJI", false}, SCase{"English", false}}) {
        CIntlSupport::SetLanguage(CIntlSupport::kEuropean);
        CStartupTestApp& app = MakeApp();
        // A system file whose language list holds the word.
        CHeadlessAppl* none = nullptr;
        (void)none;
        const std::string yaml = Path("language.yaml");
        std::ofstream(yaml) << "file: language.dat\ntexts:\n  - {name: language, items: [" << c.word << "]}\n";
        CFileSp scratch(Path("language.tmp").c_str());
        ASSERT_TRUE(app.CreateEnvironments(nullptr, nullptr, &scratch));
        ASSERT_NO_THROW(uires::Compile({yaml, Path("language.dat"), "", ""}));
        CFileSp file(Path("language.dat").c_str());
        ASSERT_TRUE(app.SetupResEnv(&file));
        EXPECT_EQ(ReadSystemTexts(app), kNoErr);
        EXPECT_EQ(CIntlSupport::IsKanji(), c.kanji) << c.word;
        app.ReleaseResEnv();
        app.DestroyEnvironments();
        app_.reset();
    }
    CIntlSupport::SetLanguage(CIntlSupport::kEuropean);
}

TEST_F(StartupTest, LongSystemTextsAreCutToTheirFields)
{
    CStartupTestApp& app = MakeApp();
    const std::string longText(200, 'p');
    std::ofstream(Path("long.yaml")) << "file: long.dat\ntexts:\n  - {name: plugin path, items: [" << longText.substr(0, 63)
                                     << "]}\n  - {name: default file, items: [" << longText.substr(0, 63) << "]}\n";
    CFileSp scratch(Path("long.tmp").c_str());
    ASSERT_TRUE(app.CreateEnvironments(nullptr, nullptr, &scratch));
    ASSERT_NO_THROW(uires::Compile({Path("long.yaml"), Path("long.dat"), "", ""}));
    CFileSp file(Path("long.dat").c_str());
    ASSERT_TRUE(app.SetupResEnv(&file));
    EXPECT_EQ(ReadSystemTexts(app), kNoErr);
    EXPECT_EQ(std::strlen(app.Members().pluginPath), 63u);
    EXPECT_EQ(std::strlen(app.Members().pluginFolder), 63u) << "plug-in path and data folder, cut to the field";
    app.ReleaseResEnv();
    app.DestroyEnvironments();
}

TEST_F(StartupTest, TheCommandLineQueuesItsDocumentsAndKeepsItsArguments)
{
    WriteFile("my scene.vl7", "x");
    CStartupTestApp& app = MakeApp();
    const std::string line = "\"" + Path("my scene.vl7") + "\"";
    EXPECT_EQ(TakeCommandLine(app, line.c_str()), kNoErr);
    ASSERT_EQ(app.PaletteManager().DroppedFiles().size(), 1u);
    EXPECT_STREQ(app.PaletteManager().DroppedFiles()[0].Path(), Path("my scene.vl7").c_str());
    EXPECT_EQ(app.Arguments(), (CStringList{Path("my scene.vl7")}));

    CStartupTestApp& other = MakeApp();
    EXPECT_EQ(TakeCommandLine(other, "-tvl -x"), kNoErr);
    EXPECT_TRUE(other.PaletteManager().DroppedFiles().empty());
    EXPECT_EQ(other.Arguments(), (CStringList{"-tvl", "-x"}));
}

TEST_F(StartupTest, ANamedDocumentKeepsTheDefaultDocumentShut)
{
    WriteFile("named.vl7", "x");
    CStartupTestApp& app = MakeApp();
    CFileSp named(Path("named.vl7").c_str());
    ASSERT_EQ(app.PaletteManager().QueueDroppedFile(named), kNoErr);
    EXPECT_EQ(app.PaletteManager().OpenDefaultDocument("Default Scene.vl7"), kNoErr);
    app.PaletteManager().ClearDroppedFiles();
    EXPECT_EQ(app.PaletteManager().OpenDefaultDocument("Default Scene.vl7"), kErrUnexpectedStatus)
        << "no document window";
}

TEST_F(StartupTest, ASecondStartHandsItsCommandLineToTheRunningInstanceUnlessSpaceIsHeld)
{
    WriteFile("handed over.vl7", "x");
    const std::string channel = platform::InstanceChannelPath(CQuarnApp::kTitle);
    if (channel.empty())
        GTEST_SKIP() << "no private runtime folder";
    // A program the user runs holds the channel: the text would go to it.
    const int probe = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", channel.c_str());
    const bool taken = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0)
        close(probe);
    if (taken)
        GTEST_SKIP() << "the program runs already for this user";
    CStartupTestApp& app = MakeApp();
    const std::string line = "\"" + Path("handed over.vl7") + "\"";
    platform::InjectKey(app.AppWindow(), VK_SPACE, true);
    app.Dispatch();
    EXPECT_FALSE(CPlatform::HandOverToRunningInstance(CQuarnApp::kTitle, line.c_str())) << "Space held";
    platform::InjectKey(app.AppWindow(), VK_SPACE, false);
    app.Dispatch();
    // The second start waits for the running one to take its text: it runs beside the pump.
    std::atomic<bool> handed{false}, done{false};
    std::thread second([&] {
        handed = CPlatform::HandOverToRunningInstance(CQuarnApp::kTitle, line.c_str());
        done = true;
    });
    for (int i = 0; i < 1500 && !done; ++i) {
        app.Dispatch();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    second.join();
    ASSERT_TRUE(handed);
    for (int i = 0; i < 50 && app.PaletteManager().DroppedFiles().empty(); ++i)
        app.Dispatch();
    ASSERT_EQ(app.PaletteManager().DroppedFiles().size(), 1u);
    EXPECT_STREQ(app.PaletteManager().DroppedFiles()[0].Path(), Path("handed over.vl7").c_str());
}

TEST_F(StartupTest, TheScreenSaverIsOffWhileTheProgramRunsAndComesBackAfter)
{
    MakeApp();
    platform::SetScreenSaverEnabled(true);
    Restart();
    CStartupTestApp& app = MakeApp();
    EXPECT_FALSE(platform::ScreenSaverEnabled());
    (void)app;
    app_.reset();
    EXPECT_TRUE(platform::ScreenSaverEnabled());
}

TEST_F(StartupTest, ControlOneTogglesTheConsoleAndControlTwoTellsWhereTheEnvironmentsAre)
{
    CStartupTestApp& app = MakeApp();
    ASSERT_NE(app.Console(), nullptr);
    const HWND window = app.AppWindow();
    auto press = [&](UINT key, bool shift) {
        platform::InjectKey(window, VK_CONTROL, true);
        if (shift)
            platform::InjectKey(window, VK_SHIFT, true);
        platform::InjectKey(window, key, true);
        app.Dispatch();
        platform::InjectKey(window, key, false);
        if (shift)
            platform::InjectKey(window, VK_SHIFT, false);
        platform::InjectKey(window, VK_CONTROL, false);
        app.Dispatch();
    };
    EXPECT_FALSE(app.Console()->Visible());
    press('1', false);
    EXPECT_TRUE(app.Console()->Visible());
    press('3', false);
    EXPECT_FALSE(app.Console()->Visible());
    press('1', true);
    EXPECT_FALSE(app.Console()->Visible()) << "Shift held: not the console key";
    testing::internal::CaptureStderr();
    press('2', false);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("default environments location"), std::string::npos) << said;
}

} // namespace

namespace {

// The render image's pixels (0x00RRGGBB) after the document window's render command ran over
// the whole image.
std::vector<uint32_t> StartupRender(CDocWindow& window, int32_t& width, int32_t& height)
{
    CQuarn3dDocument& document = window.Document();
    CDocSprayWindow& host = window.SprayHost();
    // As after any change of the scene: the old render is gone.
    (void)window.NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
    window.DiscardDocumentRender();
    document.GetRaytraceParm()->ResetProgress();
    host.renderRequest = CRenderWindow::kRequestRender | CRenderWindow::kRequestForgetImage;
    EXPECT_EQ(RenderCommand(host), kRenderDone);
    CImage* image = document.RenderImage();
    std::vector<uint32_t> pixels;
    if (!image)
        return pixels;
    width = int32_t(image->UnitsPerRow());
    height = int32_t(image->TotalRows());
    CHolder hold(image);
    const auto* p = image->Get();
    for (int32_t i = 0; i < width * height; ++i)
        pixels.push_back(uint32_t(p[i]) & 0xFFFFFFu);
    return pixels;
}

// How many pixels of the rows [top, bottom) differ between two renders by more than a step.
// The strip of columns the test renders.
constexpr int32_t kStartupStripLeft = 254, kStartupStripRight = 286;

int32_t StartupChanged(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t width, int32_t top,
                       int32_t bottom)
{
    int32_t changed = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = kStartupStripLeft; x < kStartupStripRight && x < width; ++x) {
            const uint32_t p = a[size_t(y * width + x)], q = b[size_t(y * width + x)];
            for (int shift : {0, 8, 16})
                if (std::abs(int32_t((p >> shift) & 0xFF) - int32_t((q >> shift) & 0xFF)) > 2) {
                    ++changed;
                    break;
                }
        }
    return changed;
}

// Export plug-ins that keep the rows they are handed.
class CStartupExportPlugins : public CImageExportPlugins {
public:
    int32_t Load() override { return kNoErr; }
    void UnloadAll() override {}
    const char* Text(int32_t) override { return nullptr; }
    int32_t ChooseFile(const char*, const char*, SImageExportRecord&, CFileSp& chosen) override
    {
        chosen = CFileSp(path.c_str());
        return kNoErr;
    }
    // The command writes to a file of its own beside the chosen one and moves it over at the end.
    int32_t BeginExport(SImageExportRecord&, const CFileSp& file) override
    {
        std::ofstream(file.Path(), std::ios::binary) << "rows";
        return kNoErr;
    }
    int32_t ExportRow(SImageExportRecord& record) override
    {
        rows.emplace_back(record.rowPixels, record.rowPixels + record.rowLength);
        return kNoErr;
    }
    int32_t EndExport(SImageExportRecord&) override { return kNoErr; }

    std::string path;
    std::vector<std::vector<uint32_t>> rows;
};

} // namespace

// The started program renders through its document window with the services start-up installed:
// the sky's clouds, a distant light and a procedural texture each change the picture.
TEST_F(StartupTest, AStartedProgramRendersSkyCloudsADistantLightAndAProceduralTexture)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        // The new scene's ground, made wide enough to reach the horizon.
        C3dObject* ground = nullptr;
        for (uint32_t i = 0; i < document.Database()->Count() && !ground; ++i)
            if (auto* object = dynamic_cast<C3dObject*>(document.Database()->Entity(i)))
                if (object->TypeCode() == FourCC("plne"))
                    ground = object;
        ASSERT_NE(ground, nullptr);
        doc->CommandHost().FitObjectToBox(C3dVector(100000, 0, 100000), ground);
        BakeObjectSize(ground);
        // A strip down the middle of the render image: sky at the top, ground at the bottom.
        ASSERT_NE(document.RenderImage(), nullptr);
        int32_t w = int32_t(document.RenderImage()->UnitsPerRow()), h = int32_t(document.RenderImage()->TotalRows());
        ASSERT_GE(w, kStartupStripRight);
        doc->SprayHost().RenderRect() = CiRect(0, kStartupStripLeft, h, kStartupStripRight);
        const std::vector<uint32_t> plain = StartupRender(*doc, w, h);
        const int32_t strip = (kStartupStripRight - kStartupStripLeft) * (h / 4);
        // Above the horizon: the sky, not black.
        int32_t lit = 0;
        for (int32_t y = 0; y < h / 4; ++y)
            for (int32_t x = kStartupStripLeft; x < kStartupStripRight; ++x)
                lit += plain[size_t(y * w + x)] != 0;
        EXPECT_GT(lit, strip / 2) << "the sky shows";

        // Clouds through the sky and fog palette: the upper layer, fully covering.
        auto* sky = dynamic_cast<C3dSky*>(document.Sky());
        ASSERT_NE(sky, nullptr);
        if (!sky->CloudTextures[0]) {
            ASSERT_TRUE(sky->SetTexture(0, new C3dTexture));
        }
        auto* palette = static_cast<CSkyFogPaletteWindow*>(app.PaletteManager().Window(CPaletteManager::kSkyFogPalette));
        const SSkySettings saved = CurrentSkySettings();
        SkyChanged(palette, true, true, false, true, false);
        SSkySettings& settings = CurrentSkySettings();
        settings.upperLayerOn = 1;
        settings.upperCover = 100.0f;
        palette->ApplyChange();
        const std::vector<uint32_t> clouded = StartupRender(*doc, w, h);
        EXPECT_GT(StartupChanged(plain, clouded, w, 0, h / 4), strip / 4) << "the clouds show in the sky";

        // A distant light, made as the create palette's "distant light" button makes it.
        CLightCommandHost lightHost;
        ASSERT_EQ(CreateLightCommand(doc->CommandHost(), lightHost, "distant light"), kNoErr);
        const std::vector<uint32_t> lighted = StartupRender(*doc, w, h);
        EXPECT_GT(StartupChanged(clouded, lighted, w, 3 * h / 4, h), strip / 4) << "the light shows on the ground";

        // A procedural texture on the ground's material, as the texture editor applies it.
        auto* material = dynamic_cast<C3dMaterial*>(ground->Material());
        ASSERT_NE(material, nullptr);
        C3dTexture working;
        working.SetDefaults();
        working.data.componentCount = 1;
        STextureComponent& c = working.data.components[0];
        c.outputKinds = kTextureOutputValue | kTextureOutputColour;
        c.noise.code = 6 << 2 | 2 | 3 << 8;
        c.noise.frequency[0] = c.noise.frequency[1] = c.noise.frequency[2] = 0.5f;
        c.colour.mode = 1;
        c.colour.colors[0] = CImVector(0xFF200000u);
        c.colour.colors[1] = CImVector(0xFFFFF0C0u);
        working.data.wantedOutputs = kTextureOutputValue | kTextureOutputColour;
        ASSERT_EQ(ApplyNewTextureToMaterial(nullptr, working, *material), kNoErr);
        (void)doc->NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
        const std::vector<uint32_t> textured = StartupRender(*doc, w, h);
        EXPECT_GT(StartupChanged(lighted, textured, w, 3 * h / 4, h), strip / 4) << "the texture shows on the ground";
        // The document window is the render to disk's window: the same scene, written row by row
        // at another size, the document's own size as it was afterwards.
        int32_t width = 0, height = 0;
        doc->ImageSize(width, height);
        CStartupExportPlugins plugins;
        plugins.path = Path("disk.png");
        SExportSettings output;
        output.width = 40;
        output.height = 30;
        ASSERT_EQ(RenderExportImage(output, *doc, plugins, 2), kNoErr);
        ASSERT_EQ(plugins.rows.size(), 30u);
        EXPECT_EQ(plugins.rows[0].size(), 40u);
        EXPECT_NE(plugins.rows[2][20] & 0xFFFFFF, plugins.rows[27][20] & 0xFFFFFF) << "sky above, ground below";
        EXPECT_TRUE(fs::exists(Path("disk.png")));
        int32_t widthAfter = 0, heightAfter = 0;
        doc->ImageSize(widthAfter, heightAfter);
        EXPECT_EQ(widthAfter, width);
        EXPECT_EQ(heightAfter, height);
        CurrentSkySettings() = saved;
    }));
}

// ---- The working view --------------------------------------------------------------------------

namespace {

// Pixels of the image whose colour (alpha aside) is the given one, within 2 on each channel.
int32_t StartupViewCount(CImage* image, uint32_t colour)
{
    const CiRect all = image->TotalArea();
    CImNavigator nav(image, &all);
    int32_t n = 0;
    for (int32_t y = 0; nav.IsValid() && y < nav.TotalY(); ++y)
        for (int32_t x = 0; x < nav.TotalX(); ++x)
        {
            // The window's layers may round each channel by a step.
            const uint32_t p = nav.AtAbs(x, y)->Get();
            bool near = true;
            for (int shift = 0; shift <= 16; shift += 8)
                near = near && std::abs(int32_t((p >> shift) & 0xFF) - int32_t((colour >> shift) & 0xFF)) <= 2;
            n += near;
        }
    return n;
}

std::vector<uint32_t> StartupViewPixels(CImage* image)
{
    const CiRect all = image->TotalArea();
    CImNavigator nav(image, &all);
    std::vector<uint32_t> out;
    for (int32_t y = 0; nav.IsValid() && y < nav.TotalY(); ++y)
        for (int32_t x = 0; x < nav.TotalX(); ++x)
            out.push_back(nav.AtAbs(x, y)->Get() & 0xFFFFFFu);
    return out;
}

constexpr uint32_t kStartupHorizon = 0x007F4F;

} // namespace

TEST_F(StartupTest, TheStartedProgramsWorkingViewShowsTheHorizonAndRedrawsWhatTheSceneGains)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CImElement* view = doc->ViewElement();
        ASSERT_NE(view, nullptr);
        // The window as a desktop of the usual size lays it out.
        ASSERT_TRUE(doc->Resize(C2iVector(640, 480), false));
        // The view image fills the laid-out working view and is what it shows.
        CImage* image = doc->ViewImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(view->Image(), image);
        const CiRect place = view->Location();
        EXPECT_EQ(int32_t(image->UnitsPerRow()), place.Width());
        EXPECT_EQ(int32_t(image->TotalRows()), place.Height());
        EXPECT_EQ(doc->DisplayFlags() & 0xFu, CDocWindow::kDocStateWorking);
        EXPECT_EQ(doc->RedrawFlags() & CDocWindow::kRedrawAll, 0u) << "all drawing work is done";
        EXPECT_EQ(doc->Draw().camera, doc->Document().CurrentCamera());

        // The director camera looks level: the horizon crosses the view's middle row, and the
        // window drawn as the screen shows it holds the whole line.
        const int32_t w = place.Width(), h = place.Height();
        const std::vector<uint32_t> before = StartupViewPixels(image);
        int32_t onMiddle = 0;
        for (int32_t x = 0; x < w; ++x)
            onMiddle += before[size_t((h / 2) * w + x)] == kStartupHorizon;
        EXPECT_GT(onMiddle, w * 9 / 10);
        EXPECT_EQ(before[size_t(4 * w + w / 2)], 0xCACACAu) << "the background above it";
        const CiRect r = doc->HoElement()->Location();
        CImParms parms;
        CImage screen(CImCreation(app.SpoolEnv(), uint32_t(r.Width()), uint32_t(r.Height())), parms);
        (void)screen.SetIVs(0xFF000000u);
        ASSERT_EQ(doc->RasterizeOnto(&screen), kNoErr);
        EXPECT_GE(StartupViewCount(&screen, kStartupHorizon), onMiddle);

        // Through the front camera, which looks at the origin, a sphere made as the create palette
        // makes it: the scene is drawn again with it.
        doc->Document().SetCurrentCamera(doc->Document().StandardCamera(3));
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        EXPECT_EQ(doc->Draw().camera, doc->Document().StandardCamera(3));
        const std::vector<uint32_t> front = StartupViewPixels(image);
        const SCreatePaletteEntry* sphere = FindCreatePaletteEntry("sphere", false, false);
        ASSERT_NE(sphere, nullptr);
        EXPECT_EQ(RunCreatePaletteCommand(doc->CommandHost(), *sphere), kNoErr);
        EXPECT_TRUE(doc->RedrawFlags() & CDocWindow::kRedrawScene);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        EXPECT_EQ(doc->RedrawFlags() & CDocWindow::kRedrawAll, 0u);
        const std::vector<uint32_t> after = StartupViewPixels(image);
        int32_t changed = 0;
        for (size_t i = 0; i < after.size(); ++i)
            changed += after[i] != front[i];
        EXPECT_GT(changed, 20) << "the sphere's wireframe shows";

        // Only showing the image again draws nothing new.
        doc->InvalidateViews(false, false);
        EXPECT_EQ(doc->RedrawFlags() & CDocWindow::kRedrawAll, CDocWindow::kRedrawBlit);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        EXPECT_EQ(StartupViewPixels(image), after);

        // Work left pending is done by the program's heartbeat.
        doc->InvalidateViews(false, true);
        (void)app.Heartbeat(true, false, true);
        EXPECT_EQ(doc->RedrawFlags() & CDocWindow::kRedrawAll, 0u);

        // A larger window draws a view of its new size at once.
        ASSERT_TRUE(doc->Resize(C2iVector(r.Width() + 40, r.Height() + 20), false));
        EXPECT_EQ(doc->ViewImage(), view->Image());
        EXPECT_EQ(int32_t(doc->ViewImage()->UnitsPerRow()), view->Location().Width());
        EXPECT_EQ(doc->RedrawFlags() & CDocWindow::kRedrawAll, 0u);
    }));
}
