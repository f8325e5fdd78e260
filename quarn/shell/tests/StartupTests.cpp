// The program's start-up, run as the program runs it (CAppl::Run on the application object)
// from a data folder of its own: every user-interface file opens in table order, the menu bar
// fills, every window of the table exists and the palettes show; a missing file stops start-up
// before any palette shows; the command line and a second start queue documents; the console
// keys work through the platform's key events.

#include "quarn/shell/tests/StartupFixture.h"

namespace {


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
        // The channels are named from the time line's description lists.
        ASSERT_NE(C3dObject::sCopyParameterName, nullptr);
        char name[64];
        EXPECT_EQ(C3dObject::CopyChannelDisplayName(0, 2, "Obj_ePosition", name, sizeof name), kNoErr);
        EXPECT_STREQ(name, "Position");
        EXPECT_EQ(C3dObject::CopyChannelDisplayName(5, 2, "Cam_eFov", name, sizeof name), kNoErr);
        EXPECT_STREQ(name, "Field of View");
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
        // The window's texts: the document's title and the program-wide name of unnamed pictures.
        EXPECT_STREQ(doc->Document().GetTitle(), "Untitled");
        EXPECT_STREQ(UnnamedPictureName(), "Picture");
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

// "update document dependants" (sent after an open, a revert, a new document and by the batch)
// has the control palette show the document's settings: a document whose textures are off
// lights the texture toggle.
TEST_F(StartupTest, UpdatingTheDocumentsDependantsShowsItsSettingsOnTheControlPalette)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CPaletteManager& m = app.PaletteManager();
        CDocWindow* doc = m.DocWindow();
        auto* control = dynamic_cast<CControlPalette*>(m.Window(CPaletteManager::kControlPalette));
        ASSERT_TRUE(doc && control);
        CElement* found = nullptr;
        ASSERT_EQ(control->HoElement()->FindByPathName("textures on/off button", found), kNoErr);
        auto* toggle = dynamic_cast<CImElement*>(found);
        ASSERT_TRUE(toggle && toggle->IxImage());
        EXPECT_EQ(toggle->IxImage()->Index(), 0u) << "a new document draws its textures";
        doc->OptionCommands().RenderFlags() &= ~uint32_t(kRenderTextures);
        CUIMessage update(CUIMessage::kUIMsgNotify, "update document dependants", nullptr, "doc window",
                          CUIMessage::kMsgLocal);
        (void)m.Commands().SendUIMessage(&update);
        EXPECT_EQ(toggle->IxImage()->Index(), 2u) << "lit: textures off";
    }));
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

TEST_F(StartupTest, TheSplashScreensPictureFadesInThreeStepsEndingOnTheSecondPicture)
{
    CStartupTestApp& app = MakeApp();
    CFileSp scratch(Path("splash.tmp").c_str());
    ASSERT_TRUE(app.CreateEnvironments(nullptr, nullptr, &scratch));
    ASSERT_TRUE(app.SetupResEnv(nullptr));
    {
    CFileSp file(Path("Data/splashscreen.dat").c_str());
    CResourceEnv env(file, CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr,
                     CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
    ASSERT_TRUE(env.IsValid());
    CUICmFunction function(CDynParms(0, 16));
    CSplashscreen bare(&env, &function);
    EXPECT_EQ(bare.OpeningFadeStep(), kErrUnexpectedStatus) << "no picture element: the fade ends at once";

    CSplashscreen splash(&env, &function);
    ASSERT_EQ(splash.Setup(), kNoErr);
    // The version in its corner is the one the program's title gives.
    CElement* corner = nullptr;
    ASSERT_EQ(splash.HoElement()->FindByPathName("Top Right", corner), kNoErr);
    auto* version = dynamic_cast<CTxElement*>(corner);
    ASSERT_TRUE(version && version->TxString());
    EXPECT_EQ(std::string("Quarn ") + (version->TxString() + std::strlen("Version ")), CQuarnApp::kTitle);
    CElement* picture = nullptr;
    ASSERT_EQ(splash.HoElement()->FindByPathName("splash pict", picture), kNoErr);
    EXPECT_FALSE(picture->Visible()) << "hidden until its fade";
    ASSERT_EQ(splash.ShowSplash(), kNoErr);
    splash.ForceUpdate();
    const CiRect r = splash.HoElement()->Location();
    CImParms parms;
    CImage look(CImCreation(app.SpoolEnv(), uint32_t(r.Width()), uint32_t(r.Height())), parms);
    auto centre = [&] {
        EXPECT_EQ(splash.RasterizeOnto(&look), kNoErr);
        CHolder hold(&look, true, true);
        return look.Get()[size_t(r.Height() / 2 * r.Width() + r.Width() / 2)].Get() & 0xFFFFFFu;
    };
    const uint32_t blank = centre();

    // Each fade shows blends of growing weight on the window and ends on the new look.
    std::vector<std::vector<uint32_t>> fades(1);
    splash.onFadeFrame = [&](uint32_t weight) {
        EXPECT_TRUE(splash.FadePending());
        fades.back().push_back(weight);
        if (weight == 256)
            fades.emplace_back();
    };
    splash.fadeScale = 0.1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(splash.RunOpeningFade(), kNoErr);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fades.pop_back();
    ASSERT_EQ(fades.size(), 3u) << "0.5 s, 1.5 s and 1 s";
    for (const auto& frames : fades) {
        EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
        EXPECT_EQ(frames.back(), 256u);
    }
    EXPECT_GT(fades[1].size(), fades[0].size()) << "the longest fade shows the most blends";
    EXPECT_GE(took, 0.3 - 0.02);
    EXPECT_FALSE(splash.FadePending());
    EXPECT_EQ(splash.FadeStep(), 4u);
    EXPECT_TRUE(picture->Visible());
    auto* image = dynamic_cast<CImElement*>(picture);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->IxImage(), nullptr);
    EXPECT_EQ(image->IxImage()->Index(), 1) << "the second picture of the pair";
    EXPECT_NE(centre(), blank) << "the picture shows on the window";
    EXPECT_EQ(splash.OpeningFadeStep(), kStatusNothingToChange) << "the fade is over";
    {
        // The about display starts with its work block from the framework's pool.
        CRefusingPool refusing;
        refusing.left = 0;
        EXPECT_EQ(splash.RunAboutBox(), kErrOutOfMemory);
    }
    }
    app.ReleaseResEnv();
    app.DestroyEnvironments();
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

TEST_F(StartupTest, PaintingTheApplicationWindowEmptiesItsUpdateAndTheCursorGoesBackToTheArrow)
{
    CStartupTestApp& app = MakeApp();
    const HWND window = app.AppWindow();
    RECT update;
    bool erase = false;
    // The test's desktop leaves the window without an area: give it one to paint.
    ASSERT_TRUE(platform::MoveWindow(window, 0, 0, 64, 32));
    ASSERT_TRUE(platform::InvalidateRect(window, nullptr, false));
    ASSERT_TRUE(platform::GetUpdateRect(window, update, erase));
    EXPECT_EQ(app.PaintAppWindow(), 1);
    EXPECT_FALSE(platform::GetUpdateRect(window, update, erase));

    (void)CCursor::SetCursor(CCursor::kIBeam);
    ASSERT_EQ(platform::CurrentCursorShape().standard, platform::StandardCursor::IBeam);
    EXPECT_EQ(app.ResetCursor(), 0);
    EXPECT_EQ(platform::CurrentCursorShape().standard, platform::StandardCursor::Arrow);
    EXPECT_EQ(CCursor::LastCursorId(), 0) << "the next shape is set again";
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


// ---- The main loop and shutdown ------------------------------------------------------------------

// The menu tracker that stands in for a person choosing an item: it answers the item set here.
int32_t gStartupChosenItem = -1;
bool StartupChoosingTracker(HWND, HMENU popup, POINT, HMENU& holder, uint32_t& position)
{
    if (gStartupChosenItem < 0)
        return false;
    holder = popup;
    position = uint32_t(gStartupChosenItem);
    return true;
}

// Chooses the command from menu number menu of the bar with a click on its title, as a person
// would, and handles what the click posted.
void StartupChooseFromBar(CStartupTestApp& a, size_t menu, uint32_t code)
{
    const uint32_t item = a.PaletteManager().MenuBar().at(menu)->Index(int32_t(code));
    ASSERT_GT(item, 0u);
    gStartupChosenItem = int32_t(item - 1);
    const auto titles = platform::MenuBarTitles(a.AppWindow());
    ASSERT_GT(titles.size(), menu);
    platform::InjectMenuBarClick(a.AppWindow(), POINT{titles[menu].rect.left + 2, titles[menu].rect.top + 2});
    a.Dispatch();
    gStartupChosenItem = -1;
}

// "Create Paths from Motion" chosen from the Objects menu makes one path along the position keys
// of each selected object that moves (not of one with a single key), kept out of the scene
// bounds, standing at the centre of the keys.
TEST_F(StartupTest, CreatePathsFromMotionMakesAPathAlongEachMovingObject)
{
    const auto previous = platform::SetMenuTracker(&StartupChoosingTracker);
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        C3dDocument& document = doc->Document();
        SSelectionRecord& selection = document.Selection();
        auto make = [&]() -> C3dObject* {
            const SCreatePaletteEntry* entry = FindCreatePaletteEntry("sphere", false, false);
            if (!entry || RunCreatePaletteCommand(doc->CommandHost(), *entry) != kNoErr)
                return nullptr;
            return selection.list && selection.list->Used() ? *selection.list->GetEntry(selection.list->Used() - 1)
                                                            : nullptr;
        };
        auto key = [&](C3dObject* o, double t, const C3dVector& p) {
            ASSERT_EQ(document.SetTime(t, false), kNoErr);
            ASSERT_EQ(doc->CommandHost().PlaceAtWorldPosition(o, p, false, false), kNoErr);
            uint8_t changed = 0;
            ASSERT_EQ(o->SetKeyAtTime(&t, &changed, -1), kNoErr);
        };
        document.Clock().SetAnimationMode(true);
        C3dObject* mover = make();
        C3dObject* still = make();
        ASSERT_TRUE(mover && still);
        key(mover, 0.0, C3dVector(0, 0, 0));
        key(mover, 2.0, C3dVector(10, 0, 0));
        key(still, 0.0, C3dVector(0, 3, 0));
        ASSERT_EQ(document.SetTime(0.0, true), kNoErr);
        document.Clock().SetAnimationMode(false);
        EXPECT_NE(SelectObject(selection, mover, true), 0u);
        EXPECT_NE(SelectObject(selection, still, false), 0u);
        auto paths = [&] {
            std::vector<C3dObject*> found;
            C3dObjectSpoolTable& objects = document.ObjectTable();
            CHolder held(&objects);
            for (uint32_t i = 0; i < objects.Used(); ++i)
                if (auto* o = dynamic_cast<C3dObject*>(*objects[i]); o && o->TypeCode() == MenuCode("path"))
                    found.push_back(o);
            return found;
        };
        ASSERT_TRUE(paths().empty());

        StartupChooseFromBar(a, 2, MenuCode("crep"));

        const std::vector<C3dObject*> made = paths();
        ASSERT_EQ(made.size(), 1u) << "a path for the object that moves only";
        C3dObject* path = made[0];
        auto* geometry = dynamic_cast<C3dPathGeometry*>(path);
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(geometry->VertexCount(), 2u);
        EXPECT_TRUE(C3dObject::TestAttributeFlag(path, 0x400000u)) << "out of the scene bounds";
        C3dVector at;
        path->GetWorldPosition(at);
        EXPECT_NEAR(at.x, 5.0, 1e-6) << "at the centre of the keys";
        EXPECT_NEAR(at.y, 0.0, 1e-6);
        EXPECT_TRUE(C3dObject::IsSelected(path));
    }));
    (void)platform::SetMenuTracker(previous);
    gStartupChosenItem = -1;
}

// A command chosen from the menu bar leaves the bar in place, unless the manager's
// hide-after-command byte is set: then the bar is hidden before the command runs.
TEST_F(StartupTest, AMenuCommandHidesTheMenuBarFirstOnlyWithTheHideAfterCommandByte)
{
    const auto previous = platform::SetMenuTracker(&StartupChoosingTracker);
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CPaletteManager& manager = a.PaletteManager();
        EXPECT_FALSE(manager.HideMenuBarAfterCommand());
        for (const bool hide : {false, true}) {
            manager.SetHideMenuBarAfterCommand(hide);
            // With nothing selected the command makes a default path (and selects it).
            ClearSelection(manager.DocWindow()->Document().Selection());
            (void)a.ShowMenuBar();
            ASSERT_FALSE(a.MenuBarHidden());
            StartupChooseFromBar(a, 2, MenuCode("crep"));
            EXPECT_EQ(a.MenuBarHidden(), hide);
        }
        manager.SetHideMenuBarAfterCommand(false);
    }));
    (void)platform::SetMenuTracker(previous);
    gStartupChosenItem = -1;
}

TEST_F(StartupTest, QuitChosenFromTheFileMenuEndsTheLoopAndStoresThePreferences)
{
    CStartupTestApp& app = MakeApp();
    app.runLoop = true;
    const auto previous = platform::SetMenuTracker(&StartupChoosingTracker);
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        // A setting changed during the run is in the stored record.
        SetPrefWord(kPrefObjectsInView, 1);
        CMenu* file = a.PaletteManager().MenuBar().at(0);
        const uint32_t quit = file->Index(int32_t(kCommandQuit));
        ASSERT_GT(quit, 0u);
        gStartupChosenItem = int32_t(quit - 1);
        const auto titles = platform::MenuBarTitles(a.AppWindow());
        ASSERT_FALSE(titles.empty());
        platform::InjectMenuBarClick(a.AppWindow(), POINT{titles[0].rect.left + 2, titles[0].rect.top + 2});
    }));
    (void)platform::SetMenuTracker(previous);
    gStartupChosenItem = -1;
    EXPECT_FALSE(app.loopTimedOut) << "the loop ended by the menu's Quit";
    EXPECT_TRUE(app.runEndCalled);
    EXPECT_EQ(app.PaletteManager().Window(CPaletteManager::kDocWindow), nullptr) << "the windows are gone";
    EXPECT_EQ(app.PaletteManager().FileEnv(CPaletteManager::kMenusFile), nullptr) << "and their files";
    const std::string prefs = PrefsPath();
    ASSERT_TRUE(fs::exists(prefs));

    // The next start reads the stored record.
    SetDefaultPreferences();
    Restart();
    MakeApp();
    int32_t seen = -1;
    ASSERT_TRUE(Run([&](CStartupTestApp&) { seen = PrefWord(kPrefObjectsInView); }));
    EXPECT_EQ(seen, 1);
}

// "Open Picture..." of the File menu reads a picture through the image library's dialog into the
// render image, which takes its size; the dialog starts where the last one ended. A picture read
// at 16 bits shows grey. A dropped file that is no scene and no picture leaves the image alone.
constexpr uint8_t kStartupRgbPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7B, 0x40, 0xE8, 0xDD, 0x00, 0x00, 0x00,
    0x0F, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x38, 0x91, 0x62, 0xC4, 0x25, 0x22, 0x07, 0x00, 0x07, 0xD7,
    0x01, 0x9B, 0x2E, 0xD5, 0x2B, 0x69, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
// Two grey samples of 16 bits: 0xABCD and 0x1234.
constexpr uint8_t kStartupGrey16Png[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x81, 0xD9, 0xFC, 0x15, 0x00, 0x00, 0x00,
    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x58, 0x7D, 0x56, 0xC8, 0x04, 0x00, 0x05, 0x70, 0x01, 0xBF,
    0x7F, 0x0C, 0x52, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
std::string gStartupPictureAnswer;
std::string gStartupPictureFolder;
platform::FileDialogAnswer StartupPictureDialog(SImageDialogPage& page)
{
    gStartupPictureFolder = page.initialFolder;
    if (gStartupPictureAnswer.empty())
        return platform::FileDialogAnswer::Cancelled;
    std::snprintf(page.path, page.pathSize, "%s", gStartupPictureAnswer.c_str());
    return platform::FileDialogAnswer::Chosen;
}

// Points the configuration folder elsewhere for a scope.
class StartupConfigHome {
public:
    explicit StartupConfigHome(const std::string& folder)
    {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        had_ = config != nullptr;
        saved_ = config ? config : "";
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~StartupConfigHome()
    {
        if (had_)
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

private:
    bool had_ = false;
    std::string saved_;
};

TEST_F(StartupTest, OpenPictureFromTheFileMenuFillsTheRenderImageAndADroppedNonPictureLeavesIt)
{
    const StartupConfigHome configHome(Path("config"));
    fs::create_directories(Path("pictures"));
    auto write = [&](const std::string& name, const uint8_t* bytes, size_t size) {
        const std::string path = Path("pictures/" + name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
        return path;
    };
    const std::string rgb = write("tile.png", kStartupRgbPng, sizeof kStartupRgbPng);
    const std::string grey = write("deep.png", kStartupGrey16Png, sizeof kStartupGrey16Png);
    const uint8_t text[] = "no picture here";
    const std::string other = write("notes.txt", text, sizeof text);

    (void)MakeApp();
    SetImageDialogProvider(&StartupPictureDialog);
    const auto previous = platform::SetMenuTracker(&StartupChoosingTracker);
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CMenu* file = a.PaletteManager().MenuBar().at(0);
        const uint32_t item = file->Index(int32_t(MenuCode("pict")));
        ASSERT_GT(item, 0u);
        const auto titles = platform::MenuBarTitles(a.AppWindow());
        ASSERT_FALSE(titles.empty());
        auto choose = [&](const std::string& answer) {
            gStartupPictureAnswer = answer;
            gStartupChosenItem = int32_t(item - 1);
            platform::InjectMenuBarClick(a.AppWindow(), POINT{titles[0].rect.left + 2, titles[0].rect.top + 2});
            a.Dispatch();
            gStartupChosenItem = -1;
        };
        auto pixels = [&]() {
            std::vector<uint32_t> out;
            CImage* image = doc->Document().RenderImage();
            if (!image)
                return out;
            const CiRect all = image->TotalArea();
            CImNavigator navigator(image, &all);
            for (int32_t y = 0; navigator.IsValid() && y < navigator.TotalRows(); ++y)
                for (int32_t x = 0; x < navigator.TotalX(); ++x)
                    out.push_back(reinterpret_cast<const uint32_t*>(navigator.B_() + size_t(y) * navigator.BytesPerRow())[x] &
                                  0xFFFFFF);
            return out;
        };

        choose(rgb);
        EXPECT_EQ(pixels(), (std::vector<uint32_t>{0xC86432, 0x0A141E})) << "the render image takes the picture's size";
        EXPECT_TRUE(doc->DisplayFlags() & CDocWindow::kDocStateImage);
        {
            CPersisFile persis;
            ASSERT_TRUE(persis.Loaded());
            EXPECT_EQ(std::string(persis.Slot(3).Path()), Path("pictures"));
        }

        // 0xAB of 0xABCD in red and green: (0xAB & 0xF8) | (0xAB >> 5) = 0xAD.
        choose(grey);
        EXPECT_EQ(gStartupPictureFolder.find(Path("pictures")), 0u) << "the dialog starts in the last folder";
        EXPECT_EQ(pixels(), (std::vector<uint32_t>{0xADADAD, 0x101010}));

        // Cancelled: nothing changes.
        choose("");
        EXPECT_EQ(pixels(), (std::vector<uint32_t>{0xADADAD, 0x101010}));
        EXPECT_EQ(a.PaletteManager().ExecuteCommand(MenuCode("pict")), kStatusCancelled);

        // A dropped file no reader knows answers the reader's error; the image stays.
        a.PaletteManager().ClearDroppedFiles();
        ASSERT_EQ(a.PaletteManager().QueueDroppedFile(CFileSp(other.c_str())), kNoErr);
        EXPECT_EQ(a.PaletteManager().RunDroppedFiles(), kErrInvalidFormat);
        EXPECT_EQ(pixels(), (std::vector<uint32_t>{0xADADAD, 0x101010}));
        ASSERT_EQ(a.PaletteManager().QueueDroppedFile(CFileSp(rgb.c_str())), kNoErr);
        EXPECT_EQ(a.PaletteManager().RunDroppedFiles(), kNoErr);
        EXPECT_EQ(pixels(), (std::vector<uint32_t>{0xC86432, 0x0A141E})) << "a dropped picture is opened";
    }));
    (void)platform::SetMenuTracker(previous);
    SetImageDialogProvider(nullptr);
    gStartupPictureAnswer.clear();
}

std::string gStartupPrintAnswer;
platform::FileDialogAnswer StartupPrintDialog(platform::FileDialogRequest& request)
{
    if (gStartupPrintAnswer.empty())
        return platform::FileDialogAnswer::Cancelled;
    std::snprintf(request.path, request.pathSize, "%s", gStartupPrintAnswer.c_str());
    return platform::FileDialogAnswer::Chosen;
}

// File > Print sends the picture on screen to the page file the print dialog names, scaled from
// 72 dots per inch and centred; File > Save Image As writes the render image and remembers where.
TEST_F(StartupTest, PrintAndSaveImageFromTheFileMenuWriteTheRenderImage)
{
    const StartupConfigHome configHome(Path("config"));
    fs::create_directories(Path("pictures"));
    const std::string rgb = Path("pictures/tile.png");
    std::ofstream(rgb, std::ios::binary)
        .write(reinterpret_cast<const char*>(kStartupRgbPng), std::streamsize(sizeof kStartupRgbPng));

    (void)MakeApp();
    SetImageDialogProvider(&StartupPictureDialog);
    platform::SetFileDialogProvider(&StartupPrintDialog);
    const auto previous = platform::SetMenuTracker(&StartupChoosingTracker);
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CMenu* file = a.PaletteManager().MenuBar().at(0);
        const auto titles = platform::MenuBarTitles(a.AppWindow());
        ASSERT_FALSE(titles.empty());
        auto choose = [&](uint32_t code) {
            const uint32_t item = file->Index(int32_t(code));
            ASSERT_GT(item, 0u) << code;
            gStartupChosenItem = int32_t(item - 1);
            platform::InjectMenuBarClick(a.AppWindow(), POINT{titles[0].rect.left + 2, titles[0].rect.top + 2});
            a.Dispatch();
            gStartupChosenItem = -1;
        };
        gStartupPictureAnswer = rgb;
        choose(MenuCode("pict"));
        ASSERT_TRUE(doc->DisplayFlags() & CDocWindow::kDocStateImage);

        gStartupPrintAnswer = Path("page.ppm");
        choose(MenuCode("prnt"));
        std::ifstream page(Path("page.ppm"), std::ios::binary);
        ASSERT_TRUE(page.good()) << "the page file is written";
        std::string magic;
        int32_t w = 0, h = 0, max = 0;
        page >> magic >> w >> h >> max;
        page.get();
        ASSERT_EQ(magic, "P6");
        std::vector<uint8_t> rgbBytes(size_t(w) * size_t(h) * 3);
        page.read(reinterpret_cast<char*>(rgbBytes.data()), std::streamsize(rgbBytes.size()));
        auto at = [&](int32_t x, int32_t y) {
            const uint8_t* p = rgbBytes.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
            return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        };
        // 2 x 1 pixels at 72 dots per inch: 16 x 8 printer pixels in the middle of the page.
        const int32_t left = (w - 16) / 2, top = (h - 8) / 2;
        EXPECT_EQ(at(left, top), 0xC86432u);
        EXPECT_EQ(at(left + 15, top + 7), 0x0A141Eu);
        EXPECT_EQ(at(left + 16, top), 0xFFFFFFu);
        ASSERT_NE(doc->PrintJob(), nullptr);

        // A cancelled print dialog writes nothing.
        gStartupPrintAnswer.clear();
        fs::remove(Path("page.ppm"));
        choose(MenuCode("prnt"));
        EXPECT_FALSE(fs::exists(Path("page.ppm")));

        // A name without extension takes the dialog's first file type.
        gStartupPictureAnswer = Path("pictures/saved");
        choose(MenuCode("sias"));
        CPersisFile persis;
        ASSERT_TRUE(persis.Loaded());
        const std::string saved = persis.Slot(CPersisFile::kSavedImage).Path();
        EXPECT_EQ(saved.find(Path("pictures/saved")), 0u) << saved;
        EXPECT_TRUE(fs::is_regular_file(saved)) << saved;
    }));
    (void)platform::SetMenuTracker(previous);
    platform::SetFileDialogProvider(nullptr);
    SetImageDialogProvider(nullptr);
    gStartupPictureAnswer.clear();
}

namespace {

double StartupThreadSeconds()
{
    timespec t{};
    (void)clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

// With no input and nothing to draw the main loop waits between its beats instead of spinning:
// its thread uses a small share of the time the loop runs, and the heartbeat still comes.
TEST_F(StartupTest, TheIdleMainLoopWaitsBetweenItsBeats)
{
    CStartupTestApp& app = MakeApp();
    app.runLoop = true;
    app.stopAfterPasses = 200;
    double wallAtStart = 0, cpuAtStart = 0, wall = 0, cpu = 0;
    uint32_t pulseAtStart = 0, pulses = 0;
    const auto now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    app.atStop = [&](CStartupTestApp& a) {
        wall = now() - wallAtStart;
        cpu = StartupThreadSeconds() - cpuAtStart;
        pulses = a.HBCurrentPulse() - pulseAtStart;
    };
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        // The start-up's drawing is done first: then nothing is left to do.
        for (int pass = 0; pass < 50; ++pass)
            (void)a.Heartbeat(true, true, true);
        app.passes = 0;
        pulseAtStart = a.HBCurrentPulse();
        wallAtStart = now();
        cpuAtStart = StartupThreadSeconds();
    }));
    EXPECT_FALSE(app.loopTimedOut);
    EXPECT_GE(pulses, 190u) << "the heartbeat came at every pass";
    ASSERT_GT(wall, 0.0);
    EXPECT_LT(cpu / wall, 0.5) << cpu << " s of the thread in " << wall << " s";
}

TEST_F(StartupTest, ClosingTheApplicationWindowQuitsAndAnEarlyStopStillShutsDownCleanly)
{
    CStartupTestApp& app = MakeApp();
    app.runLoop = true;
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        ASSERT_TRUE(platform::PostMessage(a.AppWindow(), WM_CLOSE, 0, 0));
    }));
    EXPECT_FALSE(app.loopTimedOut);
    EXPECT_TRUE(app.runEndCalled);
    EXPECT_GT(app.passes, 0);
    // Shutdown emptied every slot and closed every file.
    for (int32_t n = 0; n < CPaletteManager::kWindowCount; ++n)
        EXPECT_EQ(app.PaletteManager().Window(CPaletteManager::EWindow(n)), nullptr) << "window " << n;
    for (int32_t n = 0; n < CPaletteManager::kUIFileCount; ++n)
        EXPECT_EQ(app.PaletteManager().FileEnv(CPaletteManager::EUIFile(n)), nullptr) << "file " << n;

    const std::string prefs = PrefsPath();
    ASSERT_TRUE(fs::exists(prefs));
    const auto stamp = fs::last_write_time(prefs);
    const auto size = fs::file_size(prefs);

    // Start-up stopped before the windows were built: shutdown skips what is missing and
    // stores the record it read.
    Restart();
    fs::remove(Path("Data/docwindow.dat"));
    CStartupTestApp& early = MakeApp();
    EXPECT_FALSE(Run());
    EXPECT_TRUE(early.runEndCalled);
    EXPECT_TRUE(early.PreferencesRead());

    // Stopped before the record was read: the stored settings are left as they were.
    Restart();
    fs::remove(Path("Data/splashscreen.dat"));
    fs::last_write_time(prefs, stamp);
    CStartupTestApp& earlier = MakeApp();
    EXPECT_FALSE(Run());
    EXPECT_TRUE(earlier.runEndCalled);
    EXPECT_FALSE(earlier.PreferencesRead());
    EXPECT_EQ(fs::last_write_time(prefs), stamp);
    EXPECT_EQ(fs::file_size(prefs), size);
}

// The tear-down takes every window once, and each file with the last window built from it (never
// before a window that still uses it).
TEST(StartupShutdown, EveryWindowGoesOnceAndEachFileWithTheLastWindowBuiltFromIt)
{
    const auto& order = CPaletteManager::kTearDownOrder;
    std::array<int, CPaletteManager::kWindowCount> seen{};
    std::array<int, CPaletteManager::kUIFileCount + 1> lastUser;
    lastUser.fill(-1);
    for (size_t n = 0; n < order.size(); ++n) {
        ++seen[size_t(order[n].window)];
        lastUser[size_t(CPaletteManager::kWindowInfo[size_t(order[n].window)].file)] = int(n);
    }
    for (int32_t w = 0; w < CPaletteManager::kWindowCount; ++w)
        EXPECT_EQ(seen[size_t(w)], 1) << CPaletteManager::kWindowInfo[size_t(w)].group;
    for (size_t n = 0; n < order.size(); ++n) {
        const auto built = CPaletteManager::kWindowInfo[size_t(order[n].window)].file;
        const bool last = lastUser[size_t(built)] == int(n);
        EXPECT_EQ(order[n].file, last ? built : CPaletteManager::kNoFile)
            << CPaletteManager::kWindowInfo[size_t(order[n].window)].group;
    }
    // The six palettes and the document window go after the point where they are hidden.
    for (size_t n = 0; n < order.size(); ++n) {
        const auto w = order[n].window;
        const bool shown = w == CPaletteManager::kDocWindow || w == CPaletteManager::kControlPalette ||
                           w == CPaletteManager::kCreatePalette || w == CPaletteManager::kEditPalette ||
                           w == CPaletteManager::kSkyFogPalette || w == CPaletteManager::kTimePalette ||
                           w == CPaletteManager::kDisplayPalette;
        if (shown)
            EXPECT_GE(n, CPaletteManager::kTearDownPaletteStart) << CPaletteManager::kWindowInfo[size_t(w)].group;
    }
}

// Revert without unsaved changes reads the document's file again and opens the set-up dialog
// loaded from the document it read.
TEST_F(StartupTest, RevertReadsTheFileAgainAndOpensTheSetUpDialogOnIt)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CPaletteManager& manager = a.PaletteManager();
        CDocWindow* doc = manager.DocWindow();
        ASSERT_NE(doc, nullptr);
        const std::string file = Path("revert.vl7");
        ASSERT_EQ(WriteSceneDocument(doc->Document(), CFileSp(file.c_str())), kNoErr);
        ASSERT_EQ(OpenDocument(*doc, CFileSp(file.c_str())), kNoErr);
        doc->SetDocumentFlags((doc->DocumentFlags() | CDocWindow::kDocumentFromFile) & ~CDocWindow::kDocumentChanged);
        auto* setup = dynamic_cast<CDocSetup*>(manager.Window(CPaletteManager::kDocSetup));
        ASSERT_NE(setup, nullptr);
        if (!setup->IsSetup())
            ASSERT_EQ(setup->Setup(), kNoErr);
        setup->documentSize = C2iVector(1234, 999);
        // The menu offers Revert only with changes (the question path); the command itself runs
        // without.
        EXPECT_EQ(manager.ExecuteCommand(kCommandRevert), kStatusHandled);
        EXPECT_TRUE(setup->Visible());
        EXPECT_EQ(setup->documentSize.x, doc->ViewSize().x) << "loaded from the document";
        EXPECT_EQ(setup->documentSize.y, doc->ViewSize().y);
        CUIMessage cancel(CUIMessage::kUIMsgNotify, "cancel", "", "doc setup", CUIMessage::kMsgLocal);
        (void)setup->DispatchUIMessage(&cancel);
        EXPECT_FALSE(setup->Visible());
    }));
}

// The system ends the session with SIGTERM: the program quits as its Quit command does and
// stores its preferences; the signal's former handler is back afterwards.
TEST_F(StartupTest, TheEndOfTheSessionQuitsTheProgramAsItsQuitCommandDoes)
{
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &before), 0);
    CStartupTestApp& app = MakeApp();
    app.runLoop = true;
    ASSERT_TRUE(Run([&](CStartupTestApp&) {
        SetPrefWord(kPrefObjectsInView, 1);
        ASSERT_EQ(raise(SIGTERM), 0) << "the program is still here";
    }));
    EXPECT_FALSE(app.loopTimedOut) << "the loop ended by the quit";
    EXPECT_TRUE(app.runEndCalled);
    app_.reset();
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    // The next start reads what this one stored.
    SetDefaultPreferences();
    MakeApp();
    int32_t seen = -1;
    ASSERT_TRUE(Run([&](CStartupTestApp&) { seen = PrefWord(kPrefObjectsInView); }));
    EXPECT_EQ(seen, 1);
}

TEST_F(StartupTest, AFailingHeartbeatMemberIsToldOnceAndTheProgramStillQuits)
{
    CStartupTestApp& app = MakeApp();
    app.runLoop = true;
    static int32_t calls = 0;
    calls = 0;
    auto failing = [](intptr_t, const CCFEntryParms*, CCFEntryData*) -> int32_t {
        ++calls;
        return kErrFailedCreation;
    };
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        platform::InjectActivation(true);
        a.Dispatch();
        ASSERT_TRUE(a.IsFrontProcess());
        const CCFEntry member(intptr_t(&calls), +failing);
        ASSERT_TRUE(a.HeartbeatCF()->AddMember(&member));
        // Control+Q, through the keyboard.
        const HWND window = a.AppWindow();
        for (int pass = 0; pass < 20; ++pass)
            (void)a.Heartbeat(false, false, true);
        platform::InjectKey(window, VK_CONTROL, true);
        platform::InjectKey(window, 'Q', true);
        platform::InjectKey(window, 'Q', false);
        platform::InjectKey(window, VK_CONTROL, false);
    }));
    EXPECT_FALSE(app.loopTimedOut) << "events are handled while the chain fails";
    EXPECT_GE(calls, 20);
    EXPECT_EQ(std::count(app.told.begin(), app.told.end(), int32_t(kErrFailedCreation)), 1)
        << "told once, not at every pass";
}

TEST_F(StartupTest, ThePointerRestingOnTheDesktopsEdgeShowsTheMenuBarAndBackInsideHidesIt)
{
    MakeApp();
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        platform::InjectActivation(true);
        a.Dispatch();
        ASSERT_TRUE(a.MenuBarAuto());
        const CiRect desktop = a.FulcrumDesktop();
        const CiRect bounds = a.FulcrumAvailableWindowPositioningBounds();
        // Heartbeats for a while, the pointer where it was put.
        auto beat = [&](int32_t ms) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < end) {
                (void)a.Heartbeat(true, false, false);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        (void)a.HideMenuBar(true);
        platform::InjectPointerMove(POINT{desktop.left + desktop.Width() / 2, desktop.top});
        beat(100);
        EXPECT_TRUE(a.MenuBarHidden()) << "not before the delay";
        beat(300);
        EXPECT_FALSE(a.MenuBarHidden()) << "shown after resting on the top row";
        // A brief visit inside does not hide it; a rest does.
        platform::InjectPointerMove(POINT{bounds.left + bounds.Width() / 2, bounds.top + bounds.Height() / 2});
        beat(100);
        EXPECT_FALSE(a.MenuBarHidden());
        platform::InjectPointerMove(POINT{desktop.left + desktop.Width() / 2, desktop.top});
        beat(150);
        platform::InjectPointerMove(POINT{bounds.left + bounds.Width() / 2, bounds.top + bounds.Height() / 2});
        beat(150);
        EXPECT_FALSE(a.MenuBarHidden()) << "the wait began again when the pointer came back inside";
        beat(250);
        EXPECT_TRUE(a.MenuBarHidden()) << "hidden after resting inside";
    }));
}
} // namespace

namespace {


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
namespace {

// A procedural texture of two colours on the object's material, as the texture editor applies it.
void StartupNoiseTexture(C3dObject* object, uint32_t dark, uint32_t light, float frequency)
{
    auto* material = object ? dynamic_cast<C3dMaterial*>(object->Material()) : nullptr;
    ASSERT_NE(material, nullptr);
    C3dTexture working;
    working.SetDefaults();
    working.data.componentCount = 1;
    STextureComponent& c = working.data.components[0];
    c.outputKinds = kTextureOutputValue | kTextureOutputColour;
    c.noise.code = 6 << 2 | 2 | 3 << 8;
    c.noise.frequency[0] = c.noise.frequency[1] = c.noise.frequency[2] = frequency;
    c.colour.mode = 1;
    c.colour.colors[0] = CImVector(dark);
    c.colour.colors[1] = CImVector(light);
    working.data.wantedOutputs = kTextureOutputValue | kTextureOutputColour;
    ASSERT_EQ(ApplyNewTextureToMaterial(nullptr, working, *material), kNoErr);
}

} // namespace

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

        // The new scene's sky has its two cloud textures from the program's cloud file, the upper
        // layer on: without that layer (through the sky and fog palette) the sky changes, and
        // with it fully covering it changes again.
        auto* sky = dynamic_cast<C3dSky*>(document.Sky());
        ASSERT_NE(sky, nullptr);
        ASSERT_NE(sky->CloudTextures[0], nullptr) << "the sky's clouds come with the program";
        ASSERT_NE(sky->CloudTextures[1], nullptr);
        EXPECT_STREQ(sky->CloudTextures[0]->Name(), "high cloud texture");
        EXPECT_STREQ(sky->CloudTextures[1]->Name(), "low cloud texture");
        auto* palette = static_cast<CSkyFogPaletteWindow*>(app.PaletteManager().Window(CPaletteManager::kSkyFogPalette));
        const SSkySettings saved = CurrentSkySettings();
        SkyChanged(palette, true, true, false, true, false);
        SSkySettings& settings = CurrentSkySettings();
        EXPECT_EQ(settings.upperLayerOn, 1);
        settings.upperLayerOn = 0;
        palette->ApplyChange();
        const std::vector<uint32_t> clear = StartupRender(*doc, w, h);
        EXPECT_GT(StartupChanged(plain, clear, w, 0, h / 4), strip / 4) << "the new scene's clouds show in its sky";
        settings.upperLayerOn = 1;
        settings.upperCover = 100.0f;
        palette->ApplyChange();
        const std::vector<uint32_t> clouded = StartupRender(*doc, w, h);
        EXPECT_GT(StartupChanged(clear, clouded, w, 0, h / 4), strip / 4) << "the covering clouds show in the sky";

        // A distant light, made as the create palette's "distant light" button makes it.
        CLightCommandHost lightHost;
        ASSERT_EQ(CreateLightCommand(doc->CommandHost(), lightHost, "distant light"), kNoErr);
        const std::vector<uint32_t> lighted = StartupRender(*doc, w, h);
        EXPECT_GT(StartupChanged(clouded, lighted, w, 3 * h / 4, h), strip / 4) << "the light shows on the ground";

        // A procedural texture on the ground's material, as the texture editor applies it.
        StartupNoiseTexture(ground, 0xFF200000u, 0xFFFFF0C0u, 0.5f);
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


constexpr uint32_t kStartupHorizon = 0x007F4F;

} // namespace

TEST_F(StartupTest, TheStartedProgramsWorkingViewShowsTheHorizonAndRedrawsWhatTheSceneGains)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        // The new document has the default size: its render commands render that many pixels.
        int32_t renderWidth = 0, renderHeight = 0;
        doc->ImageSize(renderWidth, renderHeight);
        EXPECT_EQ(C2iVector(renderWidth, renderHeight), CDocWindow::DefaultDocumentSize());
        EXPECT_GT(renderWidth, 1);
        ASSERT_NE(doc->Document().RenderImage(), nullptr);
        EXPECT_EQ(int32_t(doc->Document().RenderImage()->UnitsPerRow()), renderWidth);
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

// ---- Commands clicked on the palettes ------------------------------------------------------------


// The pointer and the clicks of a user who looks for the menus and the create buttons, on a
// server without a window manager. A process of its own.
class StartupPointerDesktop : public StartupDesktop {
protected:
    // How many different colours the screen shows in a rectangle.
    int32_t ScreenColours(const RECT& r)
    {
        XImage* image = XGetImage(input_.Display(), DefaultRootWindow(input_.Display()), r.left, r.top,
                                  unsigned(r.right - r.left), unsigned(r.bottom - r.top), AllPlanes, ZPixmap);
        if (!image)
            return -1;
        std::set<unsigned long> seen;
        for (int32_t y = 0; y < r.bottom - r.top; ++y)
            for (int32_t x = 0; x < r.right - r.left; ++x)
                seen.insert(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return int32_t(seen.size());
    }
};

// The hidden menu bar shows when the pointer rests on the screen's top edge, where no window of
// the program lies; it draws its titles, and its window takes only the bar's rows: a click on a
// palette below it reaches the palette.
TEST_F(StartupPointerDesktop, ThePointerOnTheTopEdgeShowsTheDrawnMenuBarWhichLeavesThePalettesTheirClicks)
{
    XTEST_NEEDS_SERVER(input_);
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        CUIHostCanvas* palette = app.PaletteManager().Window(CPaletteManager::kCreatePalette);
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(palette, nullptr);
        input_.SetPumping(false);
        Beat(300);
        ASSERT_TRUE(app.MenuBarAuto());
        (void)app.HideMenuBar(true);
        Beat(200);
        ASSERT_TRUE(app.MenuBarHidden());
        const CiRect desktop = app.FulcrumDesktop();
        input_.MoveTo((desktop.left + desktop.right) / 2, 0);
        ASSERT_TRUE(BeatUntil([&] { return !app.MenuBarHidden(); }, 5000)) << "the edge gesture shows the bar";
        Beat(300);
        const RECT bar = platform::GetWindowRect(app.AppWindow());
        const int32_t rows = platform::SystemMetric(Metric::CyMenu);
        EXPECT_GT(ScreenColours(RECT{bar.left, bar.top, bar.left + 300, bar.top + rows - 1}), 2)
            << "the bar shows its titles";

        // The bar stays while the pointer works below it; the create palette takes its click.
        app.SetAutoMenuBar(false);
        CQuarn3dDocument& document = doc->Document();
        ASSERT_TRUE(StartupSpheres(document).empty());
        ClickElement(palette, "sphere");
        EXPECT_TRUE(BeatUntil([&] { return !StartupSpheres(document).empty(); }, 10000)) << "the palette took the click";
        EXPECT_FALSE(app.MenuBarHidden());
        app.SetAutoMenuBar(true);
    }));
}

// The create palette's terrain button. A process of its own.
class StartupTerrainButtonDesktop : public StartupDesktop {};

// The terrain button takes a click in its middle, between its two peaks.
TEST_F(StartupTerrainButtonDesktop, AClickInTheMiddleOfTheTerrainButtonMakesATerrain)
{
    XTEST_NEEDS_SERVER(input_);
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        CUIHostCanvas* palette = app.PaletteManager().Window(CPaletteManager::kCreatePalette);
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(palette, nullptr);
        Beat(300);
        const uint32_t before = doc->Document().Database()->Count();
        ClickElement(palette, "terrain");
        EXPECT_TRUE(BeatUntil([&] { return doc->Document().Database()->Count() > before; }, 15000))
            << "the click made a terrain";
    }));
}

// Files dropped on the document window, as the display reports them, wait in the dropped-file
// list in drop order; a path too long for the field is left out. A process of its own: one X
// server per process.
class StartupDropDesktop : public StartupDesktop {};

TEST_F(StartupDropDesktop, FilesDroppedOnTheDocumentWindowWaitInTheDroppedFileList)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        SDL_Window* shown = platform::DisplayWindow_(doc->DestWindow());
        ASSERT_NE(shown, nullptr);
        Beat(100);
        app.PaletteManager().ClearDroppedFiles();
        const std::vector<std::string> files = {Path("first scene.vl7"), "/" + std::string(300, 'y'), Path("second.vl7")};
        ASSERT_TRUE(droptest::PushDrop(shown, files));
        ASSERT_TRUE(BeatUntil([&] { return !app.PaletteManager().DroppedFiles().empty(); }));
        const std::vector<CFileSp>& queued = app.PaletteManager().DroppedFiles();
        ASSERT_EQ(queued.size(), 2u);
        EXPECT_STREQ(queued[0].Path(), files[0].c_str());
        EXPECT_STREQ(queued[1].Path(), files[2].c_str());
        app.PaletteManager().ClearDroppedFiles();
    }));
}

// A click on the create palette's sphere makes a sphere at the origin, alone selected and undoable
// as one action; a new document's director looks at the origin, so the working view shows it in
// its middle, and the render shows it there too.
TEST_F(StartupDesktop, AClickOnTheSphereButtonPutsASphereInFrontOfTheDirector)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        CUIHostCanvas* palette = app.PaletteManager().Window(CPaletteManager::kCreatePalette);
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(palette, nullptr);
        ASSERT_TRUE(palette->Visible());
        Beat(300);
        CQuarn3dDocument& document = doc->Document();
        ASSERT_EQ(document.CurrentCamera(), document.StandardCamera(7)) << "a new document looks through the director";
        ASSERT_TRUE(StartupSpheres(document).empty());

        // The view and a strip of the render through the middle, before.
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        CImage* image = doc->ViewImage();
        ASSERT_NE(image, nullptr);
        const int32_t vw = int32_t(image->UnitsPerRow()), vh = int32_t(image->TotalRows());
        const std::vector<uint32_t> viewBefore = StartupViewPixels(image);
        ASSERT_NE(document.RenderImage(), nullptr);
        int32_t rw = int32_t(document.RenderImage()->UnitsPerRow()), rh = int32_t(document.RenderImage()->TotalRows());
        ASSERT_GT(rw, 40);
        doc->SprayHost().RenderRect() = CiRect(0, rw / 2 - 8, rh, rw / 2 + 8);
        const std::vector<uint32_t> renderBefore = StartupRender(*doc, rw, rh);

        ClickElement(palette, "sphere");
        ASSERT_TRUE(BeatUntil([&] { return !StartupSpheres(document).empty(); }, 15000)) << "the click made a sphere";
        const std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 1u);
        C3dSphere* sphere = spheres[0];
        EXPECT_STREQ(sphere->Name(), "Sphere 1");
        C3dVector at;
        sphere->GetWorldPosition(at);
        EXPECT_NEAR(at.x, 0.0, 1e-6);
        EXPECT_NEAR(at.y, 1.0, 1e-6);
        EXPECT_NEAR(at.z, 0.0, 1e-6);
        // Alone selected: the ground the new document had is not.
        uint32_t selected = 0;
        for (uint32_t i = 0; i < document.ObjectTable().Used(); ++i)
            if (auto* o = dynamic_cast<C3dObject*>(*document.ObjectTable()[i]))
                selected += (o->Flags() & C3dObject::kSelected) != 0;
        EXPECT_EQ(selected, 1u);
        EXPECT_TRUE(sphere->Flags() & C3dObject::kSelected);

        // The working view draws it in its middle: the director faces the origin.
        (void)BeatUntil([&] { return (doc->RedrawFlags() & CDocWindow::kRedrawAll) == 0; }, 1000);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        const std::vector<uint32_t> viewAfter = StartupViewPixels(image);
        EXPECT_GT(StartupCentreChanged(viewBefore, viewAfter, vw, vh, vh / 8), 20) << "the sphere in the view's middle";
        // And the render: the middle of the strip changes where the sphere stands.
        const std::vector<uint32_t> renderAfter = StartupRender(*doc, rw, rh);
        int32_t changed = 0;
        for (int32_t y = rh / 3; y < 2 * rh / 3; ++y)
            changed += renderBefore[size_t(y * rw + rw / 2)] != renderAfter[size_t(y * rw + rw / 2)];
        EXPECT_GT(changed, rh / 20) << "the sphere in the render's middle";

        // One undo removes exactly the sphere; redo brings it back.
        ASSERT_TRUE(document.UndoManager().CanUndo());
        const uint32_t count = document.Database()->Count();
        ASSERT_EQ(document.UndoManager().Undo(), kNoErr);
        EXPECT_TRUE(StartupSpheres(document).empty());
        EXPECT_EQ(document.Database()->Count(), count - 1);
        ASSERT_EQ(document.UndoManager().Redo(), kNoErr);
        EXPECT_EQ(StartupSpheres(document).size(), 1u);

        // A click on the clear part of the cloud plane's picture falls through; on its bar it makes
        // the plane at its height. A light from its button, at its place.
        const uint32_t withSphere = document.Database()->Count();
        ClickElement(palette, "cloud plane");
        Beat(500);
        EXPECT_EQ(document.Database()->Count(), withSphere) << "the picture is clear in its middle";
        struct Made {
            const char* button;
            C2iVector at;  // on the picture
            const char* name;
            double height;
        } made[] = {{"cloud plane", {16, 9}, "Plane 2", 4.0}, {"radial light", {16, 16}, "Radial Light 1", 3.0}};
        for (const Made& m : made) {
            const uint32_t before = document.Database()->Count();
            ClickElement(palette, m.button, &m.at);
            ASSERT_TRUE(BeatUntil([&] { return document.Database()->Count() > before; })) << m.button;
            auto* object = dynamic_cast<C3dObject*>(document.Database()->Entity(document.Database()->Count() - 1));
            ASSERT_NE(object, nullptr) << m.button;
            EXPECT_STREQ(object->Name(), m.name);
            EXPECT_TRUE(object->Flags() & C3dObject::kSelected) << m.button;
            EXPECT_FALSE(sphere->Flags() & C3dObject::kSelected) << m.button;
            C3dVector where;
            object->GetWorldPosition(where);
            EXPECT_NEAR(where.y, m.height, 0.0011) << m.button;
        }
    }));
}

// The view element in the working rectangle: what it shows smaller than the rectangle is
// centred (truncated), larger is cut to it at its top-left corner.
TEST_F(StartupTest, TheViewIsCentredInTheWorkingRectangleWhenSmallerAndTopLeftWhenLarger)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(doc->ViewElement(), nullptr);
        doc->SetWorkingRect(CiRect(10, 20, 410, 620));  // 600 x 400
        struct Case {
            int32_t width, height;  // the render image
            CiRect place;
        } cases[] = {
            {200, 100, CiRect(160, 220, 260, 420)},
            {201, 101, CiRect(159, 219, 260, 420)},   // halves truncated
            {800, 500, CiRect(10, 20, 410, 620)},     // cut to the rectangle at its corner
            {800, 100, CiRect(160, 20, 260, 620)},    // one side of each kind
            {600, 400, CiRect(10, 20, 410, 620)},
        };
        for (const Case& c : cases) {
            CImage* render = NewWhiteRenderImage(c.width, c.height);
            ASSERT_NE(render, nullptr);
            C3dDocument::SetRenderImage(&doc->Document(), render);
            doc->SetDisplayFlags(CDocWindow::kDocStateImage);
            ASSERT_EQ(doc->LayoutView(false), kNoErr);
            EXPECT_EQ(doc->ViewElement()->Location(), c.place) << c.width << " x " << c.height;
        }
        // Back in the working state the view image is made again for the working rectangle and
        // the element shows it there.
        doc->InvalidateViews(false, false);
        EXPECT_EQ(doc->DisplayFlags() & 0xFu, CDocWindow::kDocStateWorking);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        CImage* image = doc->ViewImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(int32_t(image->UnitsPerRow()), 600);
        EXPECT_EQ(int32_t(image->TotalRows()), 400);
        EXPECT_EQ(doc->ViewElement()->Location(), CiRect(10, 20, 410, 620));
    }));
}

// ---- The program's keys and its menu states ------------------------------------------------------

namespace {


int32_t StartupPalettesShown(CStartupTestApp& app)
{
    int32_t shown = 0;
    for (auto slot : {CPaletteManager::kControlPalette, CPaletteManager::kCreatePalette,
                      CPaletteManager::kEditPalette, CPaletteManager::kSkyFogPalette,
                      CPaletteManager::kTimePalette, CPaletteManager::kDisplayPalette})
        if (CUIHostCanvas* w = app.PaletteManager().Window(slot); w && w->Visible())
            ++shown;
    return shown;
}

// Whether the menu bar shows the command enabled (the first menu that holds it).
bool StartupMenuEnabled(CStartupTestApp& app, uint32_t code)
{
    for (CMenu* menu : app.PaletteManager().MenuBar())
        if (const uint32_t index = menu ? menu->Index(int32_t(code)) : 0; index > 0)
            return (platform::GetMenuState(menu->GetPlatformMenu(), index - 1, platform::MF_BYPOSITION) &
                    platform::MF_GRAYED) == 0;
    ADD_FAILURE() << "no menu holds the command";
    return false;
}

} // namespace

TEST_F(StartupTest, ControlTabTogglesThePalettesUnlessARoomIsInFrontAndAltF4Quits)
{
    CStartupTestApp& app = MakeApp();
    app.runLoop = true;
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        ASSERT_EQ(StartupPalettesShown(a), 6);
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        // Without the palettes the working area is the picture's size, centred in the window;
        // with them back it is the layout's again, every time.
        const CiRect laidOut = doc->WorkingRect();
        const CiRect own = doc->Destination();
        const C2iVector picture(int32_t(doc->ViewImage()->UnitsPerRow()), int32_t(doc->ViewImage()->TotalRows()));
        const int32_t left = (own.Width() - picture.x) / 2, top = (own.Height() - picture.y) / 2;
        for (int pass = 0; pass < 2; ++pass) {
            StartupPressKey(a, {VK_CONTROL}, VK_TAB);
            EXPECT_EQ(StartupPalettesShown(a), 0);
            EXPECT_TRUE(a.PaletteManager().PalettesHidden());
            EXPECT_TRUE(doc->DocumentFlags() & CDocWindow::kPalettesHidden);
            EXPECT_EQ(doc->WorkingRect(), CiRect(top, left, top + picture.y, left + picture.x));
            StartupPressKey(a, {VK_CONTROL}, VK_TAB);
            EXPECT_EQ(StartupPalettesShown(a), 6);
            EXPECT_FALSE(a.PaletteManager().PalettesHidden());
            EXPECT_FALSE(doc->DocumentFlags() & CDocWindow::kPalettesHidden);
            EXPECT_EQ(doc->WorkingRect(), laidOut);
        }

        // With the time room in front, the active window as a room is when open, the keys are the
        // room's.
        CUIHostCanvas* room = a.PaletteManager().Window(CPaletteManager::kTimeRoom);
        ASSERT_NE(room, nullptr);
        ASSERT_TRUE(room->Show(true));
        a.PushActiveWindow(room);
        a.Dispatch();
        ASSERT_TRUE(a.PaletteManager().AnyRoomInFront());
        StartupPressKey(a, {VK_CONTROL}, VK_TAB);
        EXPECT_EQ(StartupPalettesShown(a), 6);
        a.PopActiveWindow();
        (void)room->Hide();
        a.Dispatch();
        EXPECT_FALSE(a.PaletteManager().AnyRoomInFront());

        // The function keys do nothing; Alt+F4 quits.
        StartupPressKey(a, {}, VK_F1 + 4);
        EXPECT_TRUE(a.IsRunning());
        StartupPressKey(a, {VK_MENU}, VK_F1 + 3);
    }));
    EXPECT_FALSE(app.loopTimedOut) << "Alt+F4 ended the loop";
    EXPECT_TRUE(app.runEndCalled);
}

// The interruption test a render on the user-interface thread asks: Return, Escape, Space and a
// press stop it; M minimises the program (its windows go) without stopping it; other keys and
// moves do nothing; the events it takes are gone from the queue.
TEST_F(StartupTest, TheRenderInterruptionTestStopsOnItsKeysAndAPressAndMinimisesOnM)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        const HWND window = doc->DestWindow();
        ASSERT_TRUE(a.IsFrontProcess());
        a.FlushQueue();
        EXPECT_FALSE(RenderInterruptionTest()) << "an empty queue";
        const struct {
            UINT key;
            bool stops;
        } keys[] = {{VK_RETURN, true}, {VK_ESCAPE, true}, {VK_SPACE, true}, {'X', false}};
        for (const auto& k : keys) {
            platform::InjectKey(window, k.key, true);
            platform::InjectKey(window, k.key, false);
            EXPECT_EQ(RenderInterruptionTest(), k.stops) << k.key;
            a.FlushQueue();
        }
        platform::InjectPointerMove(platform::ClientToScreen(window, POINT{20, 20}));
        EXPECT_FALSE(RenderInterruptionTest()) << "a move";
        platform::InjectButton(window, 0, true, POINT{20, 20});
        platform::InjectButton(window, 0, false, POINT{20, 20});
        EXPECT_TRUE(RenderInterruptionTest()) << "a press";
        a.FlushQueue();

        ASSERT_EQ(StartupPalettesShown(a), 6);
        platform::InjectKey(window, 'M', true);
        platform::InjectKey(window, 'M', false);
        EXPECT_FALSE(RenderInterruptionTest());
        EXPECT_EQ(StartupPalettesShown(a), 0) << "minimised with the program's windows";
        (void)platform::SendMessage(a.AppWindow(), WM_SYSCOMMAND, 0xF120, 0);
        EXPECT_EQ(StartupPalettesShown(a), 6) << "restored";
        a.FlushQueue();
    }));
}

// The menu tracker that looks at one item of the menu it is given and chooses nothing: 1 when
// the item shows enabled, 0 when grey.
uint32_t gStartupMenuItem = 0;
int32_t gStartupMenuShown = -1;
bool StartupStateTracker(HWND, HMENU popup, POINT, HMENU&, uint32_t&)
{
    gStartupMenuShown = (platform::GetMenuState(popup, gStartupMenuItem, platform::MF_BYPOSITION) & platform::MF_GRAYED) ? 0 : 1;
    return false;
}

TEST_F(StartupTest, TheMenuStatesFollowTheSelectionAndTheRenderWhenControlIsHeld)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        auto refresh = [&] { StartupPressKey(a, {}, VK_CONTROL); };
        auto on = [&](const char(&code)[5]) { return StartupMenuEnabled(a, MenuCode(code)); };
        SSelectionRecord& selection = doc->Document().Selection();
        auto select = [&](std::initializer_list<C3dObject*> objects) {
            bool first = true;
            for (C3dObject* o : objects) {
                EXPECT_NE(SelectObject(selection, o, first), 0u);
                first = false;
            }
        };
        auto make = [&](const char* element) -> C3dObject* {
            const SCreatePaletteEntry* entry = FindCreatePaletteEntry(element, false, false);
            EXPECT_NE(entry, nullptr);
            if (!entry || RunCreatePaletteCommand(doc->CommandHost(), *entry) != kNoErr)
                return nullptr;
            // The new object is the last one selected.
            return selection.list && selection.list->Used() ? *selection.list->GetEntry(selection.list->Used() - 1)
                                                            : nullptr;
        };

        // Nothing selected: paths can be made, the editing commands wait for a selection.
        refresh();
        EXPECT_TRUE(on("crep"));
        EXPECT_FALSE(on("cut "));
        EXPECT_FALSE(on("expt"));
        EXPECT_TRUE(on("narm"));
        EXPECT_TRUE(on("e3dT"));
        EXPECT_TRUE(on("save")) << "a new document can be saved";

        C3dObject* sphere = make("sphere");
        C3dObject* ball = make("metaball");
        C3dObject* other = make("sphere");
        C3dObject* another = make("cube");
        ASSERT_TRUE(sphere && ball && other && another);
        // Opening the Edit menu from the menu bar brings its states up to date before it shows.
        CMenu* edit = a.PaletteManager().MenuBar().at(1);
        const uint32_t cut = edit->Index(int32_t(MenuCode("cut ")));
        ASSERT_GT(cut, 0u);
        gStartupMenuShown = -1;
        gStartupMenuItem = cut - 1;
        const auto previous = platform::SetMenuTracker(&StartupStateTracker);
        const auto titles = platform::MenuBarTitles(a.AppWindow());
        ASSERT_GT(titles.size(), 1u);
        platform::InjectMenuBarClick(a.AppWindow(), POINT{titles[1].rect.left + 2, titles[1].rect.top + 2});
        a.Dispatch();
        (void)platform::SetMenuTracker(previous);
        EXPECT_EQ(gStartupMenuShown, 1) << "Cut shows enabled once objects are selected";

        C3dGroup* group = nullptr;
        EXPECT_FALSE(doc->Document().UndoManager().CanUndo());
        ASSERT_EQ(GroupObjects(doc->CommandHost(), &group, {other, another}, nullptr, true, true), kNoErr);
        ASSERT_NE(group, nullptr);

        struct {
            std::vector<C3dObject*> selected;
            bool exportable, ungroupable;
        } cases[] = {
            {{sphere}, true, false},
            {{ball}, false, false},
            {{sphere, ball}, true, false},
            // A group without a mesh decides export for the objects before it, not after.
            {{sphere, group}, false, true},
            {{group, sphere}, true, true},
        };
        for (const auto& c : cases) {
            bool first = true;
            for (C3dObject* o : c.selected) {
                EXPECT_NE(SelectObject(selection, o, first), 0u);
                first = false;
            }
            refresh();
            SCOPED_TRACE(testing::Message() << "selection of " << c.selected.size());
            EXPECT_EQ(on("expt"), c.exportable);
            EXPECT_EQ(on("ugrp"), c.ungroupable);
            EXPECT_TRUE(on("cut "));
            EXPECT_FALSE(on("crep")) << "no path to make from objects that do not move";
            EXPECT_FALSE(on("inst")) << "neither a mesh nor a tree";
        }
        select({sphere});
        refresh();
        EXPECT_TRUE(on("undo")) << "the grouping can be undone";
        EXPECT_FALSE(on("redo"));

        // While a render runs the document cannot be saved.
        ASSERT_EQ(doc->PrepareRender(), kNoErr);
        refresh();
        EXPECT_FALSE(on("save"));
        doc->FinishRender();
        refresh();
        EXPECT_TRUE(on("save"));
    }));
}

TEST_F(StartupTest, ThePreferencesDialogStoresItsSettingsOnOkAndNothingOnCancel)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        auto* prefs = dynamic_cast<CPrefs*>(a.PaletteManager().Window(CPaletteManager::kPrefs));
        ASSERT_NE(prefs, nullptr);
        auto lit = [&](CPrefs::EOption option) {
            return prefs->Option(option) && prefs->Option(option)->ImOpacity() == 1.0f;
        };
        const std::vector<uint8_t> before(PreferencesRecord(), PreferencesRecord() + kPreferencesSize);

        StartupChooseCommand(a, kCommandPreferences);
        ASSERT_TRUE(prefs->Visible());
        EXPECT_GT(a.PaletteManager().Commands().Modality(), 0u) << "it runs modally";
        // The record's defaults, shown.
        EXPECT_TRUE(lit(CPrefs::kPrevState));
        EXPECT_FALSE(lit(CPrefs::kDefState));
        EXPECT_TRUE(lit(CPrefs::kImageWithScene));
        EXPECT_TRUE(lit(CPrefs::kObjsInWorldCenter));
        EXPECT_TRUE(lit(CPrefs::kDefTexture));
        EXPECT_FALSE(lit(CPrefs::kCopySky));

        // Cancel after changes stores nothing.
        for (auto option : {CPrefs::kDefState, CPrefs::kCopySky, CPrefs::kObjsInView})
            StartupClickElement(a, *prefs, prefs->Option(option));
        EXPECT_TRUE(lit(CPrefs::kDefState));
        EXPECT_FALSE(lit(CPrefs::kPrevState));
        EXPECT_TRUE(lit(CPrefs::kCopySky));
        StartupClickElement(a, *prefs, prefs->CancelButton());
        EXPECT_FALSE(prefs->Visible());
        EXPECT_EQ(a.PaletteManager().Commands().Modality(), 0u);
        EXPECT_EQ(std::vector<uint8_t>(PreferencesRecord(), PreferencesRecord() + kPreferencesSize), before);

        // Opened again it shows the record, not the cancelled choices; OK stores six entries.
        StartupChooseCommand(a, kCommandPreferences);
        ASSERT_TRUE(prefs->Visible());
        EXPECT_TRUE(lit(CPrefs::kPrevState));
        EXPECT_FALSE(lit(CPrefs::kCopySky));
        for (auto option : {CPrefs::kDefState, CPrefs::kImageWithScene, CPrefs::kObjsInView, CPrefs::kPrevTexture,
                            CPrefs::kCopySky, CPrefs::kUseMultipleMonitors})
            StartupClickElement(a, *prefs, prefs->Option(option));
        StartupClickElement(a, *prefs, prefs->OkButton());
        EXPECT_FALSE(prefs->Visible());
        EXPECT_EQ(PrefWord(kPrefRestoreState), 0);
        EXPECT_EQ(PrefWord(kPrefImageWithScene), 0);
        EXPECT_EQ(PrefWord(kPrefObjectsInView), 1);
        EXPECT_EQ(PrefWord(kPrefDefaultTexture), 0);
        EXPECT_EQ(PrefByte(kPrefCopySky), 1);
        EXPECT_EQ(PrefByte(kPrefMultipleMonitors), 1);
        std::vector<uint8_t> after(PreferencesRecord(), PreferencesRecord() + kPreferencesSize);
        for (uint32_t offset : {0x000u, 0x004u, 0x008u, 0x4F4u})
            std::fill(after.begin() + offset, after.begin() + offset + 4, 0);
        std::vector<uint8_t> expected = before;
        for (uint32_t offset : {0x000u, 0x004u, 0x008u, 0x4F4u})
            std::fill(expected.begin() + offset, expected.begin() + offset + 4, 0);
        after[0x084] = after[0x085] = expected[0x084] = expected[0x085] = 0;
        EXPECT_EQ(after, expected) << "nothing else in the record changed";

        // The dialog's own "Preferences" message does not open it again.
        CUIMessage own(CUIMessage::kUIMsgNotify, CPrefs::kLayout, "", CPrefs::kLayout, CUIMessage::kMsgGlobal);
        (void)a.PaletteManager().Commands().SendUIMessage(&own);
        EXPECT_FALSE(prefs->Visible());
    }));
}

// ---- On a real X server ----------------------------------------------------------------------------

namespace {

// The start-up on a private X server without a window manager, as the program starts on a bare
// display: windows are stacked by the program alone, and the pointer's crossings between them
// come back as events.
class StartupBareDesktop : public StartupTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        if (!onServer_)
            return;
        StartupTest::SetUp();
        // The display's own monitor, not the stand-in.
        EndHeadlessMonitor(monitor_);
        monitor_ = false;
        platform::ResetWindowing();
    }
    void TearDown() override
    {
        if (!onServer_)
            return;
        StartupTest::TearDown();
        platform::ResetWindowing();
    }

    bool onServer_ = false;
    std::string why_;
};

// Ends the test process when the main loop does not come back in time: a loop that never
// returns would otherwise hang the test run. The process's exit stops the private X server.
class CStartupDesktopWatchdog {
public:
    explicit CStartupDesktopWatchdog(int seconds)
        : thread_([this, seconds] {
              std::unique_lock<std::mutex> hold(mutex_);
              if (!done_.wait_for(hold, std::chrono::seconds(seconds), [this] { return finished_; })) {
                  std::fprintf(stderr, "the started program's main loop did not come back within %d s\n", seconds);
                  std::exit(1);
              }
          })
    {
    }
    ~CStartupDesktopWatchdog()
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

} // namespace

TEST_F(StartupBareDesktop, WithThePointerOverTheDocumentWindowTheLoopRunsAndTheWindowsStayInFrontOfTheApplicationWindow)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    CStartupTestApp& app = MakeApp();
    app.runLoop = true;
    app.stopAfterPasses = 200;
    uint32_t pulseAtStart = 0, pulseAtStop = 0;
    bool docShown = false, drawn = false, pointerOverDoc = false;
    int32_t palettesShown = 0;
    app.atStop = [&](CStartupTestApp& a) {
        pulseAtStop = a.HBCurrentPulse();
        CDocWindow* doc = a.PaletteManager().DocWindow();
        docShown = doc && doc->Visible();
        drawn = doc && (doc->RedrawFlags() & CDocWindow::kRedrawAll) == 0;
        // The display puts the pointer in the document window: the application window, under
        // the menu bar, did not come over it.
        pointerOverDoc = doc && SDL_GetMouseFocus() == platform::DisplayWindow_(doc->DestWindow());
        for (auto slot : {CPaletteManager::kControlPalette, CPaletteManager::kCreatePalette,
                          CPaletteManager::kEditPalette, CPaletteManager::kSkyFogPalette,
                          CPaletteManager::kTimePalette, CPaletteManager::kDisplayPalette})
            if (CUIHostCanvas* w = a.PaletteManager().Window(slot); w && w->Visible())
                ++palettesShown;
    };
    CStartupDesktopWatchdog watchdog(60);
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        // The pointer rests on the document window, where a user's pointer is after start-up.
        const CiRect place = doc->Destination();
        SDL_WarpMouseGlobal((place.left + place.right) / 2, (place.top + place.bottom) / 2);
        pulseAtStart = a.HBCurrentPulse();
    }));
    EXPECT_FALSE(app.loopTimedOut);
    EXPECT_EQ(app.passes, app.stopAfterPasses) << "the idle step ran at every pass";
    EXPECT_GE(pulseAtStop - pulseAtStart, uint32_t(app.stopAfterPasses - 1)) << "and the heartbeat chain with it";
    EXPECT_TRUE(docShown);
    EXPECT_TRUE(drawn) << "the working view did its pending drawing on the heartbeat";
    EXPECT_TRUE(pointerOverDoc);
    EXPECT_EQ(palettesShown, 6);
}

namespace {

// A click on the create palette's sphere button, and the main loop run until the sphere is made.
void StartupClickSphereButton(CStartupTestApp& a, CQuarn3dDocument& document)
{
    CUIHostCanvas* palette = a.PaletteManager().Window(CPaletteManager::kCreatePalette);
    ASSERT_NE(palette, nullptr);
    CElement* button = nullptr;
    ASSERT_EQ(palette->HoElement()->FindByPathName("sphere", button), kNoErr);
    StartupClickElement(a, *palette, button);
    for (int32_t pass = 0; pass < 20 && StartupSpheres(document).empty(); ++pass)
        (void)a.Process();
}

} // namespace

// A create button takes a press only where its picture is opaque, and a press it took creates
// even when the pointer is let go outside the button.
TEST_F(StartupTest, ACreateButtonTakesOpaquePressesAndCreatesWhereverItIsLetGo)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        CUIHostCanvas* palette = a.PaletteManager().Window(CPaletteManager::kCreatePalette);
        ASSERT_NE(palette, nullptr);
        CElement* found = nullptr;
        ASSERT_EQ(palette->HoElement()->FindByPathName("sphere", found), kNoErr);
        auto* button = dynamic_cast<CImElement*>(found);
        ASSERT_NE(button, nullptr);
        const CiRect r = button->Location();
        // A clear point of the picture and its middle (opaque).
        C2iVector clear(-1, -1);
        for (int32_t y = 0; y < r.Height() && clear.x < 0; ++y)
            for (int32_t x = 0; x < r.Width() && clear.x < 0; ++x)
                if (!button->TestOpacity(C2iVector(x, y), 250))
                    clear = C2iVector(x, y);
        const C2iVector middle(r.Width() / 2, r.Height() / 2);
        ASSERT_TRUE(button->TestOpacity(middle, 250));
        const HWND window = palette->DestWindow();
        const RECT placed = platform::GetWindowRect(window);
        const auto press = [&](const C2iVector& local, const C2iVector& release) {
            const uint32_t before = document.Database()->Count();
            const C2iVector at = button->LocalToFulcrumDesktop(local);
            platform::SetCursorPos(POINT{at.x, at.y});
            a.Dispatch();
            const C2iVector off = button->LocalToFulcrumDesktop(release);
            platform::InjectButton(window, 0, true, POINT{at.x - placed.left, at.y - placed.top});
            platform::SetCursorPos(POINT{off.x, off.y});
            platform::InjectButton(window, 0, false, POINT{off.x - placed.left, off.y - placed.top});
            a.Dispatch();
            for (int32_t pass = 0; pass < 20 && document.Database()->Count() == before; ++pass)
                (void)a.Process();
            return document.Database()->Count() - before;
        };
        EXPECT_EQ(press(middle, C2iVector(r.Width() + 40, -30)), 1u) << "let go outside";
        ASSERT_GE(clear.x, 0) << "the button's picture has a clear corner";
        EXPECT_EQ(press(clear, clear), 0u) << "a clear point at " << clear.x << "," << clear.y;
    }));
}

namespace {

// A person at the plane menu: after a few passes of its loop the pointer goes to the item (0 the
// first) and Return is pressed, or Escape for -1.
int32_t gStartupPlaneMenuItem = -1;
int32_t gStartupPlaneMenuPasses = 0;
void StartupPlaneMenuScript(HWND popup)
{
    ++gStartupPlaneMenuPasses;
    if (gStartupPlaneMenuPasses > 4000) {
        (void)platform::EndDialog(popup, 0);
        return;
    }
    if (gStartupPlaneMenuPasses != 5)
        return;
    if (gStartupPlaneMenuItem < 0) {
        platform::InjectKey(popup, VK_ESCAPE, true);
        return;
    }
    const RECT r = platform::GetWindowRect(popup);
    platform::SetCursorPos(POINT{r.left + 15, r.top + 3 + 19 * gStartupPlaneMenuItem + 9});
    platform::InjectKey(popup, VK_RETURN, true);
}

} // namespace

// A quick click on a plane button of the create palette makes an infinite plane, with Option
// held a slab; held down, it opens the plane menu: the infinite plane makes a plane, the slab a
// slab, and a dismissed menu makes nothing.
TEST_F(StartupTest, APlaneButtonMakesAPlaneOrASlabByOptionOrByItsMenu)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        CUIHostCanvas* palette = a.PaletteManager().Window(CPaletteManager::kCreatePalette);
        ASSERT_NE(palette, nullptr);
        CElement* button = nullptr;
        ASSERT_EQ(palette->HoElement()->FindByPathName("cloud plane", button), kNoErr);
        const struct {
            bool held, option;
            int32_t item;      // of the menu; -1 dismisses it
            const char* made;  // null: nothing
        } cases[] = {{false, false, -1, "Plane"}, {false, true, -1, "Slab"}, {true, false, 1, "Slab"},
                     {true, false, 0, "Plane"},   {true, false, -1, nullptr}};
        // The palette is the window in front, as after a person's first click on it.
        (void)platform::SetForegroundWindow(palette->DestWindow());
        a.Dispatch();
        platform::SetModalLoopHook(&StartupPlaneMenuScript);
        const HWND window = palette->DestWindow();
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.held << c.option << c.item);
            gStartupPlaneMenuItem = c.item;
            gStartupPlaneMenuPasses = 0;
            const uint32_t before = document.Database()->Count();
            // On the plane's bar: the picture is clear in its middle.
            const C2iVector at = button->LocalToFulcrumDesktop(C2iVector(16, 9));
            const RECT placed = platform::GetWindowRect(window);
            const POINT client{at.x - placed.left, at.y - placed.top};
            platform::SetCursorPos(POINT{at.x, at.y});
            a.Dispatch();  // the pointer's arrival is handled before the press
            if (c.option)
                platform::InjectKey(window, VK_MENU, true);
            // The press goes through the window's own handling; the button procedure holds it.
            platform::InjectButton(window, 0, true, client);
            if (!c.held)
                platform::InjectButton(window, 0, false, client);
            a.Dispatch();
            if (c.held)
                platform::InjectButton(window, 0, false, client);
            platform::InjectKey(window, VK_MENU, false);
            platform::InjectKey(window, VK_RETURN, false);
            platform::InjectKey(window, VK_ESCAPE, false);
            EXPECT_EQ(gStartupPlaneMenuPasses >= 5, c.held) << "the menu shows only on a hold";
            a.Dispatch();
            for (int32_t pass = 0; pass < 20 && document.Database()->Count() == before; ++pass)
                (void)a.Process();
            if (!c.made) {
                EXPECT_EQ(document.Database()->Count(), before);
                continue;
            }
            ASSERT_EQ(document.Database()->Count(), before + 1);
            auto* made = dynamic_cast<C3dObject*>(document.Database()->Entity(before));
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(std::string(made->Name()).rfind(c.made, 0), 0u) << made->Name();
        }
        platform::SetModalLoopHook(nullptr);
    }));
}

TEST_F(StartupTest, UndoAndRedoChosenFromTheEditMenuTakeBackAndRestoreASphereMadeOnTheCreatePalette)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        StartupClickSphereButton(a, document);
        ASSERT_EQ(StartupSpheres(document).size(), 1u) << "the click made a sphere";
        const uint32_t count = document.Database()->Count();

        StartupChooseCommand(a, kCommandUndo);
        EXPECT_TRUE(StartupSpheres(document).empty()) << "Undo took the sphere back";
        EXPECT_EQ(document.Database()->Count(), count - 1);
        EXPECT_TRUE(doc->DocumentFlags() & CDocWindow::kDocumentChanged);
        StartupChooseCommand(a, kCommandRedo);
        EXPECT_EQ(StartupSpheres(document).size(), 1u) << "Redo brought it back";
        EXPECT_EQ(document.Database()->Count(), count);
    }));
}

// Replicate and random replicate chosen from the Edit menu open the program's dialogs on the
// selection; their OK copies it (one copy each at their opening values) and Undo takes the
// copies back.
TEST_F(StartupTest, ReplicateAndRandomReplicateChosenFromTheEditMenuCopyTheSelection)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        StartupClickSphereButton(a, document);
        ASSERT_EQ(StartupSpheres(document).size(), 1u) << "the click made a selected sphere";

        const struct {
            uint32_t code;
            CPaletteManager::EWindow slot;
        } commands[] = {{MenuCode("mrep"), CPaletteManager::kReplicate},
                        {MenuCode("rrep"), CPaletteManager::kRandomReplicate}};
        size_t spheres = 1;
        for (const auto& c : commands) {
            CUIHostCanvas* dialog = a.PaletteManager().Window(c.slot);
            ASSERT_NE(dialog, nullptr);
            StartupChooseCommand(a, c.code);
            ASSERT_TRUE(dialog->Visible()) << "the menu opened the dialog";
            EXPECT_GT(a.PaletteManager().Commands().Modality(), 0u) << "it runs modally";
            CElement* ok = nullptr;
            ASSERT_EQ(dialog->HoElement()->FindByPathName("ok", ok), kNoErr);
            StartupClickElement(a, *dialog, ok);
            for (int32_t pass = 0; pass < 20 && StartupSpheres(document).size() == spheres; ++pass)
                (void)a.Process();
            EXPECT_FALSE(dialog->Visible());
            EXPECT_EQ(a.PaletteManager().Commands().Modality(), 0u);
            ASSERT_EQ(StartupSpheres(document).size(), spheres + 1) << "one copy";
            EXPECT_EQ(doc->Document().SelectionTable().Used(), 1u) << "the copy is the selection";
            StartupChooseCommand(a, kCommandUndo);
            EXPECT_EQ(StartupSpheres(document).size(), spheres) << "Undo took the copy back";
            StartupChooseCommand(a, kCommandRedo);
            ++spheres;
            ASSERT_EQ(StartupSpheres(document).size(), spheres);
            // The next command copies the redone copy.
            ClearSelection(document.Selection());
            (void)SelectObject(document.Selection(), StartupSpheres(document).back(), true);
        }
    }));
}

TEST_F(StartupTest, RecentFilesOpenFromTheFileMenuAreStoredAndAMissingOneLeavesTheList)
{
    const std::string first = Path("first.vl7"), second = Path("second.vl7");
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CPaletteManager& manager = a.PaletteManager();
        CDocWindow* doc = manager.DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        CMenu* file = manager.MenuBar().at(0);
        auto itemText = [&](uint32_t n) {
            const uint32_t index = file->Index(int32_t(CRecentFiles::kFirstCode + n));
            return std::string(index ? platform::GetMenuText(file->GetPlatformMenu(), index - 1, platform::MF_BYPOSITION)
                                     : "");
        };
        EXPECT_EQ(itemText(0), "Recent File");
        EXPECT_FALSE(StartupMenuEnabled(a, CRecentFiles::kFirstCode));

        // Two scenes on the disk, the first with a sphere; both listed, the second newest.
        ASSERT_EQ(WriteSceneDocument(document, CFileSp(second.c_str())), kNoErr);
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry("sphere", false, false);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(RunCreatePaletteCommand(doc->CommandHost(), *entry), kNoErr);
        ASSERT_EQ(WriteSceneDocument(document, CFileSp(first.c_str())), kNoErr);
        manager.AddRecentFile(CFileSp(first.c_str()));
        manager.AddRecentFile(CFileSp(second.c_str()));
        EXPECT_EQ(itemText(0), "second.vl7");
        EXPECT_EQ(itemText(1), "first.vl7");
        EXPECT_EQ(itemText(2), "Recent File");
        EXPECT_TRUE(StartupMenuEnabled(a, CRecentFiles::kFirstCode + 1));
        EXPECT_FALSE(StartupMenuEnabled(a, CRecentFiles::kFirstCode + 2));

        // Choosing the older one opens it (the document has no unsaved changes, so nothing asks
        // first) and moves it to the front, in the menu and the record.
        doc->SetDocumentFlags(doc->DocumentFlags() & ~CDocWindow::kDocumentChanged);
        StartupChooseCommand(a, CRecentFiles::kFirstCode + 1);
        EXPECT_STREQ(document.GetFileSpec().Path(), first.c_str());
        EXPECT_EQ(StartupSpheres(document).size(), 1u) << "the sphere came with the file";
        EXPECT_EQ(doc->DocumentFlags() & (CDocWindow::kDocumentChanged | CDocWindow::kDocumentFromFile),
                  CDocWindow::kDocumentFromFile);
        EXPECT_EQ(itemText(0), "first.vl7");
        EXPECT_EQ(itemText(1), "second.vl7");
        const auto* stored = reinterpret_cast<const FSSpec*>(PreferencesRecord() + kPrefRecentFiles);
        EXPECT_STREQ(stored[0].name, first.c_str());
        EXPECT_STREQ(stored[1].name, second.c_str());
        EXPECT_EQ(stored[2].name[0], 0);

        // A file gone from the disk leaves the list and the document as it was.
        fs::remove(second);
        StartupChooseCommand(a, CRecentFiles::kFirstCode + 1);
        EXPECT_STREQ(document.GetFileSpec().Path(), first.c_str());
        EXPECT_EQ(manager.RecentFiles().Count(), 1u);
        EXPECT_EQ(itemText(1), "Recent File");
        EXPECT_FALSE(StartupMenuEnabled(a, CRecentFiles::kFirstCode + 1));
        EXPECT_EQ(stored[1].name[0], 0);

        // Save of a changed document from its file writes it and keeps it first in the list.
        ASSERT_EQ(RunCreatePaletteCommand(doc->CommandHost(), *entry), kNoErr);
        doc->SetDocumentFlags(doc->DocumentFlags() | CDocWindow::kDocumentChanged);
        StartupChooseCommand(a, kCommandSave);
        EXPECT_EQ(doc->DocumentFlags() & (CDocWindow::kDocumentChanged | CDocWindow::kDocumentFromFile),
                  CDocWindow::kDocumentFromFile);
        EXPECT_EQ(itemText(0), "first.vl7");
        ASSERT_EQ(OpenDocument(*doc, CFileSp(first.c_str())), kNoErr);
        EXPECT_EQ(StartupSpheres(document).size(), 2u) << "the second sphere was saved";
    }));
    // The next start lists the file kept.
    Restart();
    MakeApp();
    uint32_t listed = 0;
    ASSERT_TRUE(Run([&](CStartupTestApp& a) { listed = a.PaletteManager().RecentFiles().Count(); }));
    EXPECT_EQ(listed, 1u);
}


// ---- The render of the heartbeat and the dropped-file batch ----------------------------------

namespace {

// What a ".bmp" file holds: its size, whether it is one, and how many of its pixels are not
// white.
struct SStartupBitmap {
    bool ok = false;
    int32_t width = 0, height = 0;
    int32_t coloured = 0;
};

SStartupBitmap StartupReadBitmap(const std::string& path)
{
    SStartupBitmap out;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0)
        return out;
    auto le32 = [&](size_t at) {
        return int32_t(uint8_t(bytes[at]) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                       uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24);
    };
    const int32_t offset = le32(10);
    out.width = le32(18);
    out.height = std::abs(le32(22));
    const int32_t bits = uint8_t(bytes[28]) | uint8_t(bytes[29]) << 8;
    const int32_t pixel = bits / 8;
    const size_t row = (size_t(out.width) * size_t(pixel) + 3) / 4 * 4;
    if (pixel < 3 || offset < 54 || bytes.size() < size_t(offset) + row * size_t(out.height))
        return out;
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            const size_t at = size_t(offset) + size_t(y) * row + size_t(x) * size_t(pixel);
            out.coloured += !(uint8_t(bytes[at]) == 255 && uint8_t(bytes[at + 1]) == 255 && uint8_t(bytes[at + 2]) == 255);
        }
    out.ok = true;
    return out;
}

// The render options message of the options menu, sent to the document window through the bus.
int32_t StartupRenderOption(CStartupTestApp& app, const char (&code)[5], int32_t value)
{
    CUIMessage message = MakeRenderOptionMessage(MenuCode(code), value);
    return app.PaletteManager().Commands().SendUIMessage(&message);
}

// Pixels of the render image that are not white.
int32_t StartupRenderedPixels(CDocWindow& doc)
{
    CImage* image = doc.Document().RenderImage();
    if (!image)
        return -1;
    CHolder hold(image);
    const auto* p = image->Get();
    int32_t n = 0;
    for (uint32_t i = 0; i < image->UnitsPerRow() * image->TotalRows(); ++i)
        n += (uint32_t(p[i]) & 0xFFFFFFu) != 0xFFFFFFu;
    return n;
}

} // namespace

// Render chosen from the menu only asks: the window goes to the image view, and its heartbeat
// renders the whole image once no modal dialog runs. With the report switched on in the options menu, the report opens
// once the program is in front.
TEST_F(StartupTest, RenderChosenFromTheMenuRendersAtTheNextHeartbeatAndTheReportFollows)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        ASSERT_NE(doc->Document().RenderImage(), nullptr);
        EXPECT_EQ(doc->Document().RenderImage()->UnitsPerRow(), 320u);
        EXPECT_EQ(doc->Document().RenderImage()->TotalRows(), 240u);
        EXPECT_EQ(StartupRenderOption(a, "rprt", 1), 0) << "the report switch answers 0";
        EXPECT_EQ(StartupRenderedPixels(*doc), 0) << "nothing rendered yet";

        StartupChooseCommand(a, kCommandRender);
        EXPECT_TRUE(doc->DisplayFlags() & CDocWindow::kDocStateImage);
        EXPECT_TRUE(doc->RenderRequest() & 0x1);
        EXPECT_EQ(StartupRenderedPixels(*doc), 0) << "the command only asks";
        // A render asked for while a modal dialog runs waits until the dialog closes.
        CUIHostCanvas* prefs = a.PaletteManager().Window(CPaletteManager::kPrefs);
        ASSERT_NE(prefs, nullptr);
        ASSERT_EQ(prefs->Setup(), kNoErr);
        prefs->BeginModal(false);
        (void)a.Heartbeat(false, false, true);
        EXPECT_EQ(StartupRenderedPixels(*doc), 0) << "not under a modal dialog";
        prefs->EndModal();
        (void)prefs->Hide();
        (void)a.Heartbeat(false, false, true);
        EXPECT_GT(StartupRenderedPixels(*doc), 320 * 240 / 2) << "sky and ground";
        EXPECT_EQ(doc->Document().GetRaytraceParm()->progress[C3dRaytraceParm::kSavedBlockSize], -1)
            << "rendered to its end";
        EXPECT_FALSE(doc->RenderRequest() & 0x1);
        ASSERT_TRUE(doc->RenderReportPending());

        CUIHostCanvas* report = a.PaletteManager().Window(CPaletteManager::kReportRender);
        ASSERT_NE(report, nullptr);
        platform::InjectActivation(true);
        a.Dispatch();
        platform::InjectActivation(false);
        a.Dispatch();
        ASSERT_FALSE(a.IsFrontProcess());
        (void)a.Heartbeat(false, false, true);
        EXPECT_FALSE(report->Visible()) << "not while another program is in front";
        platform::InjectActivation(true);
        a.Dispatch();
        (void)a.Heartbeat(false, false, true);
        EXPECT_TRUE(report->Visible()) << "raised once the program is in front";
        EXPECT_FALSE(doc->RenderReportPending());
    }));
}

// Scenes named on the command line are opened, rendered and saved as pictures beside them, one
// after the other, at the first idle step; the list is empty afterwards. A picture first ends
// the batch in the render image, the scenes after it left alone.
TEST_F(StartupTest, NamedScenesAreRenderedAndSavedAsPicturesBesideThemAtTheIdleStep)
{
    const std::vector<std::string> scenes = {Path("first.vl7"), Path("second scene.VL7"), Path("third.vl6")};
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        const SCreatePaletteEntry* sphere = FindCreatePaletteEntry("sphere", false, false);
        ASSERT_NE(sphere, nullptr);
        // The scenes keep the render size they were saved with.
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        for (const std::string& scene : scenes) {
            ASSERT_EQ(RunCreatePaletteCommand(doc->CommandHost(), *sphere), kNoErr);
            ASSERT_EQ(WriteSceneDocument(doc->Document(), CFileSp(scene.c_str())), kNoErr);
        }
        // A picture of the render image, for the second run.
        ASSERT_EQ(StartupRenderOption(a, "res4", 0), kStatusHandled);
        CFileSp picture(Path("photo.bmp").c_str());
        ASSERT_EQ(imGt::SaveImage(&picture, doc->Document().RenderImage(), nullptr, 0, nullptr), kNoErr);
    }));
    for (const std::string& scene : scenes)
        ASSERT_FALSE(fs::exists(scene.substr(0, scene.rfind('.')) + ".bmp"));

    auto runWith = [&](const std::string& line) -> CStartupTestApp& {
        Restart();
        CStartupTestApp& app = MakeApp();
        EXPECT_EQ(TakeCommandLine(app, line.c_str()), kNoErr);
        app.runLoop = true;
        app.stopAfterPasses = 3;
        app.Run();
        return app;
    };
    CStartupTestApp& app = runWith("\"" + scenes[0] + "\" \"" + scenes[1] + "\" \"" + scenes[2] + "\"");
    EXPECT_FALSE(app.loopTimedOut);
    for (const std::string& scene : scenes) {
        const SStartupBitmap bitmap = StartupReadBitmap(scene.substr(0, scene.rfind('.')) + ".bmp");
        EXPECT_TRUE(bitmap.ok) << scene;
        EXPECT_EQ(bitmap.width, 320) << scene;
        EXPECT_EQ(bitmap.height, 240) << scene;
        EXPECT_GT(bitmap.coloured, 320 * 240 / 2) << scene;
    }
    EXPECT_TRUE(app.told.empty());

    // A picture first: it fills the render image, at its own size, and the scene after it is
    // not opened.
    for (const std::string& scene : scenes)
        fs::remove(scene.substr(0, scene.rfind('.')) + ".bmp");
    int32_t width = 0, height = 0, queued = -1;
    Restart();
    CStartupTestApp& second = MakeApp();
    EXPECT_EQ(TakeCommandLine(second, (Path("photo.bmp") + " " + scenes[0]).c_str()), kNoErr);
    second.runLoop = true;
    second.stopAfterPasses = 3;
    second.atStop = [&](CStartupTestApp& a) {
        CImage* render = a.PaletteManager().DocWindow()->Document().RenderImage();
        width = render ? int32_t(render->UnitsPerRow()) : 0;
        height = render ? int32_t(render->TotalRows()) : 0;
        queued = int32_t(a.PaletteManager().DroppedFiles().size());
    };
    second.Run();
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(queued, 0) << "the rest of the batch is dropped";
    EXPECT_FALSE(fs::exists(Path("first.bmp")));
}

// A document with unsaved changes asks first. "Don't Save" lets the batch run at the next idle
// step; "Cancel" drops the documents.
TEST_F(StartupTest, WithUnsavedChangesTheBatchWaitsForTheSaveChangesAnswer)
{
    const std::string scene = Path("waiting.vl7");
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CPaletteManager& manager = a.PaletteManager();
        ASSERT_EQ(WriteSceneDocument(doc->Document(), CFileSp(scene.c_str())), kNoErr);
        EXPECT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        auto* question = manager.Window(CPaletteManager::kSaveChanges);
        ASSERT_NE(question, nullptr);
        CElement* dont = nullptr;
        CElement* cancel = nullptr;

        for (const char* answer : {"save cancel", "dont save"}) {
            const SCreatePaletteEntry* sphere = FindCreatePaletteEntry("sphere", false, false);
            ASSERT_NE(sphere, nullptr);
            ASSERT_EQ(RunCreatePaletteCommand(doc->CommandHost(), *sphere), kNoErr);
            doc->SetDocumentFlags(doc->DocumentFlags() | CDocWindow::kDocumentChanged);
            ASSERT_EQ(QueueDocumentPaths(scene.c_str(), manager), kNoErr);
            (void)a.Process();
            ASSERT_TRUE(question->Visible()) << answer;
            EXPECT_GT(manager.Commands().Modality(), 0u);
            (void)a.Process();
            EXPECT_EQ(manager.DroppedFiles().size(), 1u) << "the batch waits while the question is open";
            ASSERT_EQ(question->HoElement()->FindByPathName("dont save", dont), kNoErr);
            ASSERT_EQ(question->HoElement()->FindByPathName("save cancel", cancel), kNoErr);
            StartupClickElement(a, *question, std::string(answer) == "dont save" ? dont : cancel);
            for (int pass = 0; pass < 5; ++pass)
                (void)a.Process();
            EXPECT_FALSE(question->Visible()) << answer;
            EXPECT_EQ(manager.Commands().Modality(), 0u) << answer;
            EXPECT_TRUE(manager.DroppedFiles().empty()) << answer;
            EXPECT_EQ(fs::exists(Path("waiting.bmp")), std::string(answer) == "dont save") << answer;
        }
        EXPECT_EQ(StartupSpheres(doc->Document()).size(), 0u) << "the scene of the file replaced the changes";
    }));
}

// Scenes dropped on the document window, as the display reports the drop, are rendered and their
// pictures saved beside them at the next idle step. Holding Command and Shift as the batch starts
// saves the scenes instead, once the keys are let go. A process of its own.
class StartupBatchDesktop : public StartupDesktop {};

TEST_F(StartupBatchDesktop, DroppedScenesAreRenderedAndWithCommandAndShiftHeldTheScenesAreSaved)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    const std::vector<std::string> scenes = {Path("dropped one.vl7"), Path("dropped two.vl7")};
    const std::string held = Path("held.vl7");
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        SDL_Window* shown = platform::DisplayWindow_(doc->DestWindow());
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(StartupRenderOption(app, "res1", 0), kStatusHandled);
        for (const std::string& scene : scenes)
            ASSERT_EQ(WriteSceneDocument(doc->Document(), CFileSp(scene.c_str())), kNoErr);
        ASSERT_EQ(WriteSceneDocument(doc->Document(), CFileSp(held.c_str())), kNoErr);
        Beat(100);
        app.PaletteManager().ClearDroppedFiles();

        ASSERT_TRUE(droptest::PushDrop(shown, scenes));
        ASSERT_TRUE(BeatUntil([&] { return app.PaletteManager().DroppedFiles().size() == 2; }));
        (void)app.Process();
        EXPECT_TRUE(app.PaletteManager().DroppedFiles().empty());
        for (const std::string& scene : scenes) {
            const SStartupBitmap bitmap = StartupReadBitmap(scene.substr(0, scene.rfind('.')) + ".bmp");
            EXPECT_TRUE(bitmap.ok) << scene;
            EXPECT_EQ(bitmap.width, 320) << scene;
            EXPECT_GT(bitmap.coloured, 320 * 240 / 2) << scene;
        }

        // Command and Shift held over the window: the batch waits for them, then saves the scene.
        const CiRect r = doc->Destination();
        input_.MoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        ::Display* x = input_.Display();
        const KeyCode control = XKeysymToKeycode(x, XK_Control_L), shift = XKeysymToKeycode(x, XK_Shift_L);
        XTestFakeKeyEvent(x, control, 1, 0);
        XTestFakeKeyEvent(x, shift, 1, 0);
        XSync(x, 0);
        ASSERT_TRUE(BeatUntil([&] { return app.ControlDown() && app.ShiftDown(); }, 5000)) << "the keys are down";
        const auto written = fs::last_write_time(held);
        ASSERT_TRUE(droptest::PushDrop(shown, {held}));
        ASSERT_TRUE(BeatUntil([&] { return app.PaletteManager().DroppedFiles().size() == 1; }));
        std::thread letGo([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            XTestFakeKeyEvent(x, shift, 0, 0);
            XTestFakeKeyEvent(x, control, 0, 0);
            XSync(x, 0);
        });
        const auto start = std::chrono::steady_clock::now();
        (void)app.Process();
        const auto waited = std::chrono::steady_clock::now() - start;
        letGo.join();
        EXPECT_GE(waited, std::chrono::milliseconds(700)) << "the batch waited for the keys";
        EXPECT_FALSE(fs::exists(Path("held.bmp"))) << "no picture in this mode";
        EXPECT_NE(fs::last_write_time(held), written) << "the scene was written again";
        EXPECT_TRUE(app.PaletteManager().DroppedFiles().empty());
    }));
}

// ---- The scratch files and the job index ------------------------------------------------------

// Another instance holds the first triple's file: this one passes it by, deletes the file an
// ended instance left in the next triple and takes that triple; its own file is held while it
// runs and gone after.
TEST_F(StartupTest, AnInstanceTakesTheFirstScratchTripleNoRunningInstanceHolds)
{
    const std::string runtime = Path("runtime");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string restore = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    WriteFile("runtime/v5spool2.tmp", "held");
    WriteFile("runtime/v5spool3.tmp", "left by an instance that ended");
    const int other = platform::HoldScratchFile(runtime + "/v5spool2.tmp");
    ASSERT_GE(other, 0);
    std::string taken;
    bool heldWhileRunning = false;
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        taken = a.ScratchPath();
        heldWhileRunning = platform::ScratchFileHeld(taken);
    }));
    EXPECT_EQ(taken, runtime + "/v5spool5.tmp");
    EXPECT_TRUE(heldWhileRunning);
    EXPECT_FALSE(fs::exists(runtime + "/v5spool3.tmp")) << "the ended instance's file was deleted";
    app_.reset();
    EXPECT_FALSE(fs::exists(taken)) << "the scratch file goes with the program";
    EXPECT_TRUE(fs::exists(runtime + "/v5spool2.tmp")) << "the other instance's file stays";
    platform::ReleaseScratchFile(other);
    if (saved)
        setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

namespace {

std::string StartupIndexBytes(const std::vector<std::pair<uint8_t, int32_t>>& records)
{
    std::string bytes;
    for (const auto& [id, flag] : records) {
        SJobIndexRecord r;
        std::memset(&r.id, id, sizeof r.id);
        r.flag = flag;
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return bytes;
}

} // namespace

// The job index of the last run: its pending records survive the start, written back as pending
// (the jobs themselves cannot run here), the finished ones are gone and no backup stays. A
// damaged index does not stop the program.
TEST_F(StartupTest, PendingNetworkJobsOfTheLastRunStayPendingAndADamagedIndexIsPassedBy)
{
    CStartupTestApp& probe = MakeApp();
    ASSERT_NE(probe.NetRenderServer(), nullptr);
    const std::string index = probe.NetRenderServer()->IndexPath();
    const std::string backup = probe.NetRenderServer()->BackupPath();
    Restart();

    {
        std::ofstream(index, std::ios::binary) << StartupIndexBytes({{0xA, 1}, {0xB, 0}, {0xC, 1}});
    }
    CStartupTestApp& app = MakeApp();
    EXPECT_FALSE(fs::exists(backup));
    std::ifstream in(index, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, StartupIndexBytes({{0xA, 1}, {0xC, 1}}));
    EXPECT_TRUE(Run());
    (void)app;

    // 25 bytes: no record can be trusted; the program starts all the same.
    Restart();
    {
        std::ofstream(index, std::ios::binary) << std::string(25, '\x01');
    }
    EXPECT_TRUE(Run()) << "the index's errors are the server's";
    CNarServer server(0, index.substr(0, index.size() - std::strlen(kNetJobIndexName)));
    EXPECT_THROW(server.RecoverJobIndex(), netfragprocjob_runtime_error);
    CXPUUID job;
    job.Data1 = 7;
    EXPECT_THROW(server.WriteJobIndexEntry(job, 1), netfragprocjob_runtime_error);
}

// A job left pending by the last run (its folder, scene copy and journal beside the index) is
// taken up again by the program's own start-up: the server listens first, so the job is added,
// stopped and unfinished, whatever the current folder of the new start.
TEST_F(StartupTest, APendingJobOfTheLastRunIsRestoredFromBesideItsIndex)
{
    CStartupTestApp& probe = MakeApp();
    ASSERT_NE(probe.NetRenderServer(), nullptr);
    const std::string index = probe.NetRenderServer()->IndexPath();
    const std::string folder = index.substr(0, index.size() - std::strlen(kNetJobIndexName));
    Restart();

    CXPUUID id;
    {
        CNarServer server(inet_addr("127.0.0.150"), folder);
        server.Start();
        SNarRenderSettings settings;
        settings.width = 250;
        settings.height = 120;
        settings.bytesPerRow = 1000;
        settings.startFrame = 0;
        settings.endFrame = 2;
        server.CreateNextJob(settings, "pending", [](const std::string& path) {
            std::ofstream(path, std::ios::binary) << "scene";
            return true;
        });
        CNarDispatcher* job = server.NextJob();
        ASSERT_NE(job, nullptr);
        id = job->GetInfo().id;
        EXPECT_EQ(job->JobFolder().rfind(fs::path(folder + "Temp").lexically_normal().string(), 0), 0u)
            << job->JobFolder() << ": the job's folder is beside the index";
        server.WriteJobIndexEntry(id, 1);
        server.AddJob(job); // its journal's job record
        server.Stop();
    }
    const fs::path saved = fs::current_path();
    const fs::path elsewhere = fs::path(folder) / "elsewhere";
    fs::create_directories(elsewhere);
    fs::current_path(elsewhere);
    CStartupTestApp& app = MakeApp();
    fs::current_path(saved);
    CNarServer* server = app.NetRenderServer();
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->IsRunning()) << "the server listens for the restored job";
    ASSERT_EQ(server->GetJobCount(), 1);
    const SNetJobInfo info = server->GetJobInfo(0);
    EXPECT_EQ(std::memcmp(&info.id, &id, sizeof id), 0);
    EXPECT_EQ(info.state, kJobStopped);
    EXPECT_STREQ(info.name, "pending") << "read back from the job's journal";
    EXPECT_FALSE(fs::exists(elsewhere / "Temp"));
    server->Stop();
}

// "-tvl" anywhere on the command line opens the bridge at once (its timer polls the shared map;
// the link itself is not built, so it stays closed) and the program runs on; another spelling
// of the switch does nothing.
TEST_F(StartupTest, TheBridgeIsMadeAtTheEndOfStartUpAndItsSwitchTriesToOpenIt)
{
    const struct {
        const char* line;
        bool listening;
    } cases[] = {{"-x -tvl", true}, {"-TVL", false}, {"-tvlx", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CStartupTestApp& app = MakeApp();
        EXPECT_EQ(TakeCommandLine(app, c.line), kNoErr);
        bool made = false, open = true, listening = !c.listening;
        ASSERT_TRUE(Run([&](CStartupTestApp& a) {
            made = a.Bridge() != nullptr;
            open = made && a.Bridge()->LinkOpen();
            listening = made && a.Bridge()->TimerRunning();
        }));
        EXPECT_TRUE(made);
        EXPECT_FALSE(open);
        EXPECT_EQ(listening, c.listening);
    }
}

// The default document beside the program is opened at start: it counts as unchanged and as no
// file of its own, so that the first save asks for a name. Shift held at start leaves it shut.
TEST_F(StartupTest, TheDefaultDocumentIsOpenedAtStartUnlessShiftIsHeld)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        const SCreatePaletteEntry* sphere = FindCreatePaletteEntry("sphere", false, false);
        ASSERT_NE(sphere, nullptr);
        ASSERT_EQ(RunCreatePaletteCommand(doc->CommandHost(), *sphere), kNoErr);
        ASSERT_EQ(WriteSceneDocument(doc->Document(), CFileSp(Path("Default Scene.vl7").c_str())), kNoErr);
    }));
    Restart();
    size_t spheres = 0;
    uint32_t flags = 0;
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        spheres = StartupSpheres(doc->Document()).size();
        flags = doc->DocumentFlags();
    }));
    EXPECT_EQ(spheres, 1u) << "the default scene's sphere";
    EXPECT_EQ(flags & (CDocWindow::kDocumentChanged | CDocWindow::kDocumentFromFile | CDocWindow::kConvertedDocument),
              CDocWindow::kConvertedDocument);

    Restart();
    CStartupTestApp& shifted = MakeApp();
    platform::InjectKey(shifted.AppWindow(), VK_SHIFT, true);
    shifted.Dispatch();
    ASSERT_TRUE(Run([&](CStartupTestApp& a) { spheres = StartupSpheres(a.PaletteManager().DocWindow()->Document()).size(); }));
    platform::InjectKey(shifted.AppWindow(), VK_SHIFT, false);
    EXPECT_EQ(spheres, 0u) << "Shift held: a new scene";
}

// The projection codes of the options menu switch both the scene camera and the director: the
// panorama bit and the perspective bit exclude each other, and the menu reads the projection back.
TEST_F(StartupTest, ThePanoramaOptionSwitchesTheSceneCameraAndTheDirector)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        C3dObject* cameras[] = {doc->Document().StandardCamera(0), doc->Document().StandardCamera(7)};
        ASSERT_TRUE(cameras[0] && cameras[1]);
        EXPECT_EQ(StartupRenderOption(a, "360p", 0), kStatusHandled);
        for (C3dObject* c : cameras) {
            EXPECT_TRUE(C3dObject::TestAttributeFlag(c, 0x10000)) << c->Name();
            EXPECT_FALSE(C3dObject::TestAttributeFlag(c, 0x4000)) << c->Name();
        }
        EXPECT_EQ(uint32_t(doc->OptionCommands().GetRenderOptionState(4)), MenuCode("360p"));
        EXPECT_EQ(StartupRenderOption(a, "pers", 0), kStatusHandled);
        for (C3dObject* c : cameras) {
            EXPECT_FALSE(C3dObject::TestAttributeFlag(c, 0x10000)) << c->Name();
            EXPECT_TRUE(C3dObject::TestAttributeFlag(c, 0x4000)) << c->Name();
        }
        EXPECT_EQ(uint32_t(doc->OptionCommands().GetRenderOptionState(4)), MenuCode("pers"));
    }));
}


// ---- The document window's commands in the started program -----------------------------------------

namespace {



C3dVector StartupWorldSize(C3dObject* object)
{
    const SBoundingBox& b = object->WorldBounds();
    return C3dVector(b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z);
}

} // namespace

// ---- The render kept beside a scene ----------------------------------------------------------------

namespace {

// The file dialog of the scene tests: the path it answers (cancelled when empty).
std::string gStartupDialogAnswer;

platform::FileDialogAnswer StartupAnswerFileDialog(platform::FileDialogRequest& request)
{
    if (gStartupDialogAnswer.empty())
        return platform::FileDialogAnswer::Cancelled;
    std::snprintf(request.path, request.pathSize, "%s", gStartupDialogAnswer.c_str());
    return platform::FileDialogAnswer::Chosen;
}

struct SStartupDialogScope {
    SStartupDialogScope() { platform::SetFileDialogProvider(&StartupAnswerFileDialog); }
    ~SStartupDialogScope()
    {
        platform::SetFileDialogProvider(nullptr);
        gStartupDialogAnswer.clear();
    }
};

std::vector<uint32_t> StartupRenderPixels(CDocWindow& doc)
{
    std::vector<uint32_t> pixels;
    CImage* image = doc.Document().RenderImage();
    if (!image)
        return pixels;
    CHolder hold(image);
    const auto* p = image->Get();
    for (uint32_t i = 0; i < image->UnitsPerRow() * image->TotalRows(); ++i)
        pixels.push_back(uint32_t(p[i]) & 0xFFFFFFu);
    return pixels;
}

} // namespace

// A scene rendered in part and saved from the File menu keeps its render beside it; opening it
// from the File menu shows that render again in the image view and goes on with its progress.
// Without the picture (gone from the disk, or the preference off) the open shows the working view
// and the next render starts afresh.
TEST_F(StartupTest, ASavedRenderComesBackWithItsSceneAndOnlyThenResumes)
{
    SStartupDialogScope dialog;
    const std::string scene = Path("lit.vl7"), picture = Path("lit.bmp");
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        C3dRaytraceParm& parms = *document.GetRaytraceParm();
        ASSERT_EQ(StartupSend(a, "sphere", "create palette"), kStatusHandled);
        int32_t rw = int32_t(document.RenderImage()->UnitsPerRow()), rh = int32_t(document.RenderImage()->TotalRows());
        doc->SprayHost().RenderRect() = CiRect(0, rw / 2 - 8, rh, rw / 2 + 8);
        const std::vector<uint32_t> rendered = StartupRender(*doc, rw, rh);
        int32_t progress[C3dRaytraceParm::kProgressWords];
        std::copy(std::begin(parms.progress), std::end(parms.progress), progress);
        ASSERT_NE(progress[0], 16) << "the render left progress of its own";

        gStartupDialogAnswer = scene;
        StartupChooseCommand(a, kCommandSave);
        ASSERT_TRUE(fs::exists(scene));
        ASSERT_TRUE(fs::exists(picture)) << "the render beside the scene";

        // Another render image in the meantime: the open must bring the saved one back.
        auto whiten = [&] {
            CImage* render = document.RenderImage();
            CHolder hold(render);
            for (uint32_t i = 0; i < render->UnitsPerRow() * render->TotalRows(); ++i)
                render->Get()[i] = CImVector(0xFFFFFFFFu);
            parms.ResetProgress();
        };
        auto open = [&] {
            whiten();
            doc->SetDocumentFlags(doc->DocumentFlags() & ~CDocWindow::kDocumentChanged);
            doc->SetDisplayState(CDocWindow::kDocStateWorking);
            StartupChooseCommand(a, kCommandOpen);
            EXPECT_STREQ(document.GetFileSpec().Path(), scene.c_str());
        };
        open();
        EXPECT_EQ(StartupRenderPixels(*doc), rendered) << "the saved render shows again";
        EXPECT_EQ(doc->DisplayFlags() & 0xFu, CDocWindow::kDocStateImage);
        // The six words the scene stores.
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(parms.progress[i], progress[i]) << "resumes where it stopped, word " << i;

        struct Case {
            const char* what;
            bool removePicture;
            int32_t preference;
        } cases[] = {{"the preference off", false, 0}, {"the picture gone", true, 1}};
        for (const Case& c : cases) {
            SetPrefWord(kPrefImageWithScene, c.preference);
            if (c.removePicture)
                fs::remove(picture);
            open();
            EXPECT_EQ(doc->DisplayFlags() & 0xFu, CDocWindow::kDocStateWorking) << c.what;
            EXPECT_EQ(parms.progress[0], 16) << c.what << ": the next render starts afresh";
            for (uint32_t i = 1; i < C3dRaytraceParm::kProgressWords; ++i)
                EXPECT_EQ(parms.progress[i], 0) << c.what << ", word " << i;
        }
        SetPrefWord(kPrefImageWithScene, 1);
    }));
}

// ---- The document window's camera and view commands --------------------------------------------

namespace {

// A message of the kind as the control palette sends it to the document window: the option code
// or value in Par2, a drag step's motion in XY1.
int32_t StartupSendControl(CStartupTestApp& app, int32_t kind, const char* name, int32_t par2 = 0,
                           C2iVector motion = C2iVector())
{
    CUIMessage message(CUIMessage::EUIMsgType(kind), name, nullptr, "doc window", CUIMessage::kMsgGlobal);
    message.SetPar2(par2);
    message.SetXY1(motion);
    return app.PaletteManager().Commands().SendUIMessage(&message);
}

// A key struck over the document window, with the modifier keys held around it.
void StartupStrike(CStartupTestApp& app, CDocWindow& doc, UINT key, const std::vector<UINT>& held = {})
{
    for (UINT h : held)
        platform::InjectKey(doc.DestWindow(), h, true);
    platform::InjectKey(doc.DestWindow(), key, true);
    platform::InjectKey(doc.DestWindow(), key, false);
    app.Dispatch();
    for (UINT h : held)
        platform::InjectKey(doc.DestWindow(), h, false);
    app.Dispatch();
}

} // namespace

// The camera options menu: 'to__' gives the current (director) camera the scene camera's view and
// 'from' the other way round, each one undo step; 'cnts' turns the director to the selection, and
// centring on an empty selection moves nothing (there is no centre).
TEST_F(StartupTest, TheCameraOptionsCopyTheStandardCamerasAndCentreOnlyOnWhatIsThere)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        auto* scene = dynamic_cast<C3dCamera*>(document.StandardCamera(0));
        auto* director = dynamic_cast<C3dCamera*>(document.StandardCamera(7));
        ASSERT_TRUE(scene && director);
        ASSERT_EQ(document.CurrentCamera(), director);
        scene->SetAngles(C3dVector(0.25, 1.5, 0.0));
        scene->viewAngle = 0.5;
        const C3dVector directorAngles = director->angles;
        const double directorLens = director->viewAngle;

        ASSERT_EQ(StartupSendControl(a, 1, "camera options menu", int32_t(FourCC("to__"))), kStatusHandled);
        EXPECT_DOUBLE_EQ(director->yaw, 1.5) << "the current camera takes the other's view";
        EXPECT_DOUBLE_EQ(director->pitch, 0.25);
        EXPECT_DOUBLE_EQ(director->viewAngle, 0.5);
        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_EQ(director->angles.y, directorAngles.y) << "one undo step";
        EXPECT_EQ(director->viewAngle, directorLens);

        ASSERT_EQ(StartupSendControl(a, 1, "camera options menu", int32_t(FourCC("from"))), kStatusHandled);
        EXPECT_EQ(scene->yaw, director->yaw) << "the other takes the current camera's view";
        EXPECT_EQ(scene->viewAngle, director->viewAngle);

        // Nothing selected: no centre, nothing moves.
        C3dVector before;
        director->GetWorldPosition(before);
        std::vector<C3dObject*> others;
        for (uint32_t i = 0; i < document.ObjectTable().Used(); ++i)
            if (auto* o = dynamic_cast<C3dObject*>(*document.ObjectTable()[i]); o && o->FamilyCode() != FourCC("camr"))
                others.push_back(o);
        for (C3dObject* o : others)
            C3dObject::SetObjectFlags(C3dObject::kSelected, o, false);
        ClearSelection(document.Selection());
        EXPECT_EQ(doc->CenterViewOnSelection(director, true), kNoErr);
        C3dVector after;
        director->GetWorldPosition(after);
        EXPECT_TRUE(std::isfinite(after.x + after.y + after.z));
        EXPECT_EQ(after.x, before.x);

        // A sphere selected off to the side: 'cnts' turns the director to face it.
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry("sphere", false, false);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(RunCreatePaletteCommand(doc->CommandHost(), *entry), kNoErr);
        C3dObject* sphere = StartupMade(*doc);
        ASSERT_NE(sphere, nullptr);
        ASSERT_EQ(sphere->PlaceAtWorldPosition(C3dVector(6.0, 1.0, 2.0), false, false), kNoErr);
        ASSERT_EQ(StartupSendControl(a, 1, "camera options menu", int32_t(FourCC("cnts"))), kStatusHandled);
        C3dVector eye;
        director->GetWorldPosition(eye);
        const SBoundingBox& b = sphere->WorldBounds();
        C3dVector to((b.min.x + b.max.x) / 2 - eye.x, (b.min.y + b.max.y) / 2 - eye.y, (b.min.z + b.max.z) / 2 - eye.z);
        const double length = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        const C34Matrix& m = director->GetWorldMatrix();
        EXPECT_NEAR((to.x * m.m[2][0] + to.y * m.m[2][1] + to.z * m.m[2][2]) / length, 1.0, 1e-6)
            << "the director looks at the sphere";
    }));
}

// The zoom keys: the view camera's zoom grows by 1.5 and shrinks by 0.6666667 a stroke, stays
// where a stroke would leave 0.01 .. 100, and Alt brings it back to 1; in the image view the
// render's zoom level steps within -5 .. 3 and Alt brings it back to 0, never shown smaller than
// 80 pixels. Escape goes to the image view and back; Shift+Escape does not.
TEST_F(StartupTest, TheZoomKeysStepTheCameraAndTheImageWithinTheirBounds)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        auto* camera = dynamic_cast<C3dCamera*>(doc->Document().CurrentCamera());
        ASSERT_NE(camera, nullptr);
        struct Case {
            double from;
            UINT key;
            std::vector<UINT> held;
            double to;
        } cases[] = {{1.0, VK_ADD, {}, 1.5},          {1.0, VK_SUBTRACT, {}, 0.6666667},
                     {80.0, VK_ADD, {}, 80.0},        {0.012, VK_SUBTRACT, {}, 0.012},
                     {2.0, VK_OEM_PLUS, {VK_CONTROL}, 3.0}, {7.0, VK_ADD, {VK_MENU}, 1.0}};
        for (const Case& c : cases) {
            camera->zoomX = camera->zoomY = c.from;
            StartupStrike(a, *doc, c.key, c.held);
            EXPECT_DOUBLE_EQ(camera->zoomX, c.to) << c.from << " key " << c.key;
            EXPECT_DOUBLE_EQ(camera->zoomY, c.to) << c.from << " key " << c.key;
        }

        // Shift+Escape is the display palette's spray can: held down past the palette's wait for
        // its release, the Escape still down ends the spray at once.
        platform::InjectKey(doc->DestWindow(), VK_SHIFT, true);
        platform::InjectKey(doc->DestWindow(), VK_ESCAPE, true);
        a.Dispatch();
        platform::InjectKey(doc->DestWindow(), VK_ESCAPE, false);
        platform::InjectKey(doc->DestWindow(), VK_SHIFT, false);
        a.Dispatch();
        EXPECT_TRUE(doc->DisplayFlags() & CDocWindow::kDocStateWorking) << "Shift+Escape does not switch";
        StartupStrike(a, *doc, VK_ESCAPE);
        ASSERT_TRUE(doc->DisplayFlags() & CDocWindow::kDocStateImage);
        CImage* render = doc->Document().RenderImage();
        const int32_t h = std::min(int32_t(render->TotalRows()), int32_t(render->UnitsPerRow()));
        // The deepest level out whose shown side is at least 80 pixels.
        int32_t outmost = 0;
        while (outmost < 3 && h / (2 * (outmost + 1)) >= 80)
            ++outmost;
        for (int i = 0; i < 8; ++i)
            StartupStrike(a, *doc, VK_ADD);
        EXPECT_EQ(doc->ZoomCounter(), -5) << "in stops at -5";
        for (int i = 0; i < 12; ++i)
            StartupStrike(a, *doc, VK_SUBTRACT);
        EXPECT_EQ(doc->ZoomCounter(), outmost) << "out stops at 3 or where the image would be under 80 pixels";
        StartupStrike(a, *doc, VK_ADD, {VK_MENU});
        EXPECT_EQ(doc->ZoomCounter(), 0) << "Alt: actual size";
        StartupStrike(a, *doc, VK_ESCAPE);
        EXPECT_TRUE(doc->DisplayFlags() & CDocWindow::kDocStateWorking) << "back to the working view";
    }));
}

// The create tab of the sky and fog palette brings the create palette forward, and from the
// image view the working view back with it; so does the edit tab, whose palette works on the view.
TEST_F(StartupTest, TheCreateTabFromTheImageViewBringsTheCreatePaletteAndTheWorkingView)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CUIHostCanvas* create = a.PaletteManager().Window(CPaletteManager::kCreatePalette);
        CUIHostCanvas* sky = a.PaletteManager().Window(CPaletteManager::kSkyFogPalette);
        ASSERT_NE(create, nullptr);
        ASSERT_NE(sky, nullptr);
        (void)sky->Show(true);
        const auto tab = [&](const char* name) {
            CElement* label = nullptr;
            ASSERT_EQ(sky->HoElement()->FindByPathName(name, label), kNoErr) << name;
            StartupClickElement(a, *sky, label);
        };
        StartupStrike(a, *doc, VK_ESCAPE);
        ASSERT_TRUE(doc->DisplayFlags() & CDocWindow::kDocStateImage);
        // The edit palette too works on the view: its tab brings the working view back.
        tab("edit text");
        EXPECT_TRUE(doc->DisplayFlags() & CDocWindow::kDocStateWorking) << "the edit tab leaves the image view";
        EXPECT_FALSE(doc->DisplayFlags() & CDocWindow::kDocStateImage);
        StartupStrike(a, *doc, VK_ESCAPE);
        ASSERT_TRUE(doc->DisplayFlags() & CDocWindow::kDocStateImage);
        (void)create->Hide(false);
        tab("create text");
        EXPECT_TRUE(create->Visible());
        EXPECT_TRUE(doc->DisplayFlags() & CDocWindow::kDocStateWorking);
        EXPECT_FALSE(doc->DisplayFlags() & CDocWindow::kDocStateImage);
    }));
}

// The field of view button: a drag of +1000 pixels stops at pi and of -1000 at one degree, a
// press with Alt sets 60 degrees; each press to release of the scene camera is one undo step; a
// press in the image view returns to the working view; a drag message of another name is not the
// window's and moves nothing. A view dot keeps a view and gives it back; "view control" 8 resets
// the views through the director.
TEST_F(StartupTest, TheCameraControlsKeepTheFieldOfViewInItsBoundsAsOneUndoStepEach)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        ASSERT_EQ(StartupSendControl(a, 1, "view control", 0), kStatusHandled);
        auto* camera = dynamic_cast<C3dCamera*>(document.CurrentCamera());
        ASSERT_EQ(camera, document.StandardCamera(0));
        const double lens = camera->viewAngle;
        struct Case {
            int32_t dx;
            double fov;
        } cases[] = {{1000, 3.14159265358979323846}, {-1000, 0.01745277777777778}};
        for (const Case& c : cases) {
            ASSERT_EQ(StartupSendControl(a, 2, "field of view button"), kStatusHandled);
            ASSERT_NE(doc->PendingCameraAction(), nullptr);
            ASSERT_EQ(StartupSendControl(a, 3, "field of view button", 0, C2iVector(c.dx, 0)), kStatusHandled);
            ASSERT_EQ(StartupSendControl(a, 4, "field of view button"), kStatusHandled);
            EXPECT_DOUBLE_EQ(camera->viewAngle, c.fov) << c.dx;
            EXPECT_EQ(doc->PendingCameraAction(), nullptr);
            int32_t result = 0;
            ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
            EXPECT_EQ(camera->viewAngle, lens) << "one undo step";
        }
        const std::vector<UINT> alt = {VK_MENU};
        platform::InjectKey(doc->DestWindow(), VK_MENU, true);
        a.Dispatch();
        camera->viewAngle = 0.3;
        ASSERT_EQ(StartupSendControl(a, 2, "field of view button"), kStatusHandled);
        platform::InjectKey(doc->DestWindow(), VK_MENU, false);
        a.Dispatch();
        EXPECT_DOUBLE_EQ(camera->viewAngle, 1.047197551197) << "Alt: 60 degrees";
        ASSERT_EQ(StartupSendControl(a, 4, "field of view button"), kStatusHandled);

        doc->SetDisplayState(CDocWindow::kDocStateImage);
        ASSERT_EQ(StartupSendControl(a, 2, "trackball control"), kStatusHandled);
        EXPECT_TRUE(doc->DisplayFlags() & CDocWindow::kDocStateWorking) << "back to the working view";
        ASSERT_EQ(StartupSendControl(a, 4, "trackball control"), kStatusHandled);

        const C3dVector angles = camera->angles;
        EXPECT_EQ(StartupSendControl(a, 2, "no such control"), 0);
        EXPECT_EQ(StartupSendControl(a, 3, "no such control", 0, C2iVector(50, 50)), 0);
        EXPECT_EQ(doc->PendingCameraAction(), nullptr);
        EXPECT_EQ(camera->angles.y, angles.y);

        // A view dot keeps the scene camera's view and gives it back.
        auto dot = [&](int32_t index, int32_t action, int32_t mode) {
            CUIMessage message(CUIMessage::kUIMsgNotify, "view dot", nullptr, "doc window", CUIMessage::kMsgGlobal);
            message.SetPar2(index);
            message.SetPar3(action);
            message.SetPar4(mode);
            return a.PaletteManager().Commands().SendUIMessage(&message);
        };
        camera->SetAngles(C3dVector(0.15, 0.35, 0.0));
        ASSERT_EQ(dot(3, 0, 2), kStatusHandled);
        C3dObject* kept = document.DotCamera(3);
        ASSERT_NE(kept, nullptr);
        EXPECT_STREQ(kept->Name(), "dot3");
        constexpr uint32_t kSavedView = 0x80000;
        EXPECT_TRUE(C3dObject::TestAttributeFlag(kept, kSavedView));
        camera->SetAngles(C3dVector(-0.4, 1.0, 0.0));
        ASSERT_EQ(StartupSendControl(a, 1, "view control", 7), kStatusHandled);
        ASSERT_EQ(dot(3, 1, 2), kStatusHandled);
        EXPECT_EQ(document.CurrentCamera(), camera) << "the view it was taken from is current again";
        EXPECT_DOUBLE_EQ(camera->pitch, 0.15);
        EXPECT_DOUBLE_EQ(camera->yaw, 0.35);
        EXPECT_STREQ(camera->Name(), "perspective");
        EXPECT_FALSE(C3dObject::TestAttributeFlag(camera, kSavedView));
        EXPECT_TRUE(camera->Flags() & 0x4) << "looked through, the scene camera is hidden";
        ASSERT_EQ(dot(3, 2, 0), kStatusHandled);
        EXPECT_FALSE(C3dObject::TestAttributeFlag(kept, kSavedView)) << "the dot emptied";
        ASSERT_EQ(dot(0, 1, 2), kStatusHandled);
        EXPECT_EQ(document.CurrentCamera(), document.StandardCamera(7)) << "dot 0: the director";
        EXPECT_FALSE(camera->Flags() & 0x4) << "the scene camera shown again";
        EXPECT_EQ(dot(9, 0, 2), 1) << "no such dot";

        camera->SetAngles(C3dVector(0.1, 0.2, 0.0));
        ASSERT_EQ(StartupSendControl(a, 1, "view control", 8), kStatusHandled);
        EXPECT_EQ(document.CurrentCamera(), document.StandardCamera(7)) << "through the director";
        EXPECT_NE(camera->yaw, 0.2) << "the scene camera reset";
        EXPECT_EQ(StartupSendControl(a, 1, "view control", 9), 0) << "no such view";

        // "edit space": the edit palette's items 1, 2 and 3 are object, world and camera space;
        // another item changes nothing.
        const std::pair<int32_t, int32_t> spaces[] = {{1, 1}, {3, 2}, {4, 2}, {2, 0}, {0, 0}};
        for (const auto& [item, space] : spaces) {
            (void)StartupSendControl(a, 1, "edit space", item);
            EXPECT_EQ(document.EditSpace(), space) << item;
        }
    }));
}

// The edit menu, chosen from the menu bar: Copy Transform keeps the first selected object's place,
// size and turn and Paste Transform gives them to the selection as one undo step; a copy with
// nothing selected leaves what was kept. Select All, Deselect All and Invert Selection.
TEST_F(StartupTest, TheEditMenuCopiesAndPastesTransformsAndSelects)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry("sphere", false, false);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(RunCreatePaletteCommand(doc->CommandHost(), *entry), kNoErr);
        C3dObject* first = StartupMade(*doc);
        ASSERT_EQ(RunCreatePaletteCommand(doc->CommandHost(), *entry), kNoErr);
        C3dObject* second = StartupMade(*doc);
        ASSERT_TRUE(first && second && first != second);
        ASSERT_EQ(first->PlaceAtWorldPosition(C3dVector(3.0, 2.0, -1.0), false, false), kNoErr);
        first->FitObjectToBox(C3dVector(4.0, 1.0, 2.0));
        auto centre = [](C3dObject* o) {
            const SBoundingBox& b = o->WorldBounds();
            return C3dVector((b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2);
        };
        const C3dVector firstCentre = centre(first), firstSize = first->GetScaledExtent();
        const C3dVector secondCentre = centre(second), secondSize = second->GetScaledExtent();

        (void)SelectObject(document.Selection(), first, true);
        StartupChooseCommand(a, CDocWindow::kMenuCopyTransform);
        ClearSelection(document.Selection());
        StartupChooseCommand(a, CDocWindow::kMenuCopyTransform);  // nothing selected: kept as it was
        (void)SelectObject(document.Selection(), second, true);
        StartupChooseCommand(a, CDocWindow::kMenuPasteTransform);
        const C3dVector pasted = centre(second), pastedSize = second->GetScaledExtent();
        EXPECT_NEAR(pasted.x, firstCentre.x, 1e-6);
        EXPECT_NEAR(pasted.y, firstCentre.y, 1e-6);
        EXPECT_NEAR(pasted.z, firstCentre.z, 1e-6);
        EXPECT_NEAR(pastedSize.x, firstSize.x, 1e-6);
        EXPECT_NEAR(pastedSize.z, firstSize.z, 1e-6);
        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(centre(second).x, secondCentre.x, 1e-9) << "one undo step";
        EXPECT_NEAR(second->GetScaledExtent().x, secondSize.x, 1e-9);

        ClearSelection(document.Selection());
        StartupChooseCommand(a, CDocWindow::kMenuSelectAll);
        EXPECT_TRUE((first->Flags() & C3dObject::kSelected) && (second->Flags() & C3dObject::kSelected));
        StartupChooseCommand(a, CDocWindow::kMenuDeselectAll);
        EXPECT_EQ(document.SelectionTable().Used(), 0u);
        (void)SelectObject(document.Selection(), first, true);
        StartupChooseCommand(a, CDocWindow::kMenuInvertSelection);
        EXPECT_FALSE(first->Flags() & C3dObject::kSelected);
        EXPECT_TRUE(second->Flags() & C3dObject::kSelected);
    }));
}

namespace {

C3dVector StartupCentre(C3dObject* o)
{
    o->MarkDirty();
    const SBoundingBox& b = o->WorldBounds();
    return C3dVector((b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2);
}

// A sphere of the create palette, one unit across, its centre at the point.
C3dObject* StartupUnitSphereAt(CDocWindow& doc, const C3dVector& centre)
{
    const SCreatePaletteEntry* entry = FindCreatePaletteEntry("sphere", false, false);
    if (!entry || RunCreatePaletteCommand(doc.CommandHost(), *entry) != kNoErr)
        return nullptr;
    C3dObject* o = StartupMade(doc);
    if (!o)
        return nullptr;
    o->FitObjectToBox(C3dVector(1.0, 1.0, 1.0));
    o->MarkDirty();
    const C3dVector c = StartupCentre(o);
    C3dVector at;
    o->GetWorldPosition(at);
    (void)o->PlaceAtWorldPosition(C3dVector(at.x + centre.x - c.x, at.y + centre.y - c.y, at.z + centre.z - c.z),
                                  false, false);
    o->MarkDirty();
    return o;
}

} // namespace

// 'rese' puts the control palette, the window's drawing settings, the document size and the views
// back to their start; 'resp' only lays the palettes out and leaves the rest.
TEST_F(StartupTest, ResetChosenFromTheMenuReturnsThePalettesAndTheRenderOptionsToTheirStart)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        auto* control = dynamic_cast<CControlPalette*>(a.PaletteManager().Window(CPaletteManager::kControlPalette));
        auto* time = dynamic_cast<CTimePalette*>(a.PaletteManager().Window(CPaletteManager::kTimePalette));
        ASSERT_TRUE(doc && control && time);
        CQuarn3dDocument& document = doc->Document();
        auto scramble = [&] {
            control->nanoMode = MenuCode("wire");
            control->nanoSource = MenuCode("top ");
            control->SetPreviewQuality(MenuCode("accr"));
            control->nanoAuto = 0;
            doc->Draw().backgroundColour = 0x123456;
            doc->Draw().normalDetail = 64;
            doc->Draw().depthCueStrength = 1.5f;
            doc->Draw().hideUndergroundShadows = 0;
            doc->Draw().groundShadows = 1;
            document.Clock().SetAnimationMode(true);
            document.Clock().SetStepUnit(3);
            if (time->SelectionFaceShown())
                ASSERT_EQ(time->ToggleSelectionMode(), kNoErr);
            time->SetSelectionListMode(1);
            ASSERT_EQ(doc->OptionCommands().ApplyRenderOption(MenuCode("res3"), 0), kStatusHandled);
            document.SetCurrentCamera(document.StandardCamera(1));
        };
        // The sky and fog palette: a recalled memory dot, then fog switched over in the current
        // settings without reaching the sky.
        auto* sky = dynamic_cast<CSkyFogPaletteWindow*>(a.PaletteManager().Window(CPaletteManager::kSkyFogPalette));
        ASSERT_NE(sky, nullptr);
        ASSERT_EQ(sky->MemoryDotClicked(1, false), kNoErr);
        ASSERT_EQ(sky->MemoryDotClicked(1, false), kNoErr);
        ASSERT_EQ(sky->markedDot, 1);
        const uint8_t fogOfTheSky = CurrentSkySettings().fogOn;
        CurrentSkySettings().fogOn = fogOfTheSky ? 0 : 1;
        sky->UpdateControls();
        ASSERT_TRUE(sky->pads[1] && sky->pads[1]->Active() == !fogOfTheSky);
        scramble();
        StartupChooseCommand(a, MenuCode("resp"));
        EXPECT_EQ(doc->Draw().backgroundColour, 0x123456u) << "the layout only";
        EXPECT_EQ(document.CurrentCamera(), document.StandardCamera(1));

        StartupChooseCommand(a, MenuCode("rese"));
        EXPECT_EQ(control->nanoMode, MenuCode("full"));
        EXPECT_EQ(control->nanoSource, MenuCode("curv"));
        EXPECT_EQ(control->nanoQuality, MenuCode("prvq"));
        EXPECT_EQ(control->nanoAuto, 1);
        EXPECT_EQ(control->viewIndex, 0);
        // The sky palette shows the document's sky again, no dot current.
        EXPECT_EQ(CurrentSkySettings().fogOn, fogOfTheSky);
        EXPECT_EQ(sky->pads[1]->Active(), fogOfTheSky != 0) << "the fog pad's cover follows the sky";
        EXPECT_EQ(sky->markedDot, -1);
        EXPECT_EQ(doc->Draw().backgroundColour, 0xCACACAu);
        EXPECT_EQ(doc->Draw().normalDetail, 16);
        EXPECT_EQ(doc->Draw().depthCueStrength, 0.5f);
        EXPECT_EQ(doc->Draw().hideUndergroundShadows, 1);
        EXPECT_EQ(doc->Draw().groundShadows, 0);
        // The display palette shows the settings it read back.
        auto* display = dynamic_cast<CDisplayPalette*>(a.PaletteManager().Window(CPaletteManager::kDisplayPalette));
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->DepthCue(), 50);
        EXPECT_EQ(display->ResolutionItem(0), 1) << "8";
        EXPECT_EQ(display->ResolutionItem(1), 2) << "16";
        EXPECT_EQ(display->ResolutionItem(2), 3) << "32";
        EXPECT_EQ(display->BackgroundColour(), 0xCACACAu);
        EXPECT_TRUE(display->IsOn("hide underground shadows"));
        EXPECT_FALSE(display->IsOn("wireframe shadows"));
        EXPECT_TRUE(display->IsOn("plop render mode"));
        // The time palette: the selection face without its list, auto-key off, frame steps.
        EXPECT_TRUE(time->SelectionFaceShown());
        EXPECT_TRUE(time->Element("selection container") && time->Element("selection container")->Visible());
        EXPECT_FALSE(time->Element("time controls") && time->Element("time controls")->Visible());
        EXPECT_EQ(time->SelectionListMode(), 0);
        EXPECT_FALSE(document.Clock().AnimationMode());
        EXPECT_EQ(document.Clock().StepUnit(), 1);
        ASSERT_NE(document.RenderImage(), nullptr);
        EXPECT_EQ(document.RenderImage()->UnitsPerRow(), 540u);
        EXPECT_EQ(document.RenderImage()->TotalRows(), 405u);
        EXPECT_EQ(document.CurrentCamera(), document.StandardCamera(7)) << "through the director";
    }));
}

// The control palette's "render setup" opens the dialog loaded from the document: the document's
// filter and tolerance shown; its OK changes the document (gamma on) and keeps the rest.
TEST_F(StartupTest, TheControlPalettesRenderSetupOpensOnTheDocumentAndItsOkChangesIt)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        auto* setup = dynamic_cast<CRenderSetup*>(a.PaletteManager().Window(CPaletteManager::kRenderSetup));
        ASSERT_TRUE(doc && setup);
        CDocRenderOptions& options = doc->OptionCommands();
        C3dRaytraceParm* p = options.RaytraceParm();
        ASSERT_NE(p, nullptr);
        p->filterType = 3;
        p->tolerance = 20.0f;
        options.RenderFlags() &= ~0x80000u;
        ASSERT_EQ(StartupSend(a, "render setup", "control palette"), kStatusHandled);
        EXPECT_TRUE(setup->Visible());
        EXPECT_EQ(setup->host, &options);
        EXPECT_TRUE(setup->On("cubic filter"));
        ASSERT_NE(setup->Field(CRenderSetup::kAATolerance), nullptr);
        EXPECT_EQ(setup->Field(CRenderSetup::kAATolerance)->GetNumber(), 20.0f);
        EXPECT_FALSE(setup->On("post gamma"));
        SetElementOn(false, setup->Element("post gamma"), true);
        CUIMessage ok(CUIMessage::kUIMsgNotify, "ok", "", CRenderSetup::kLayout, CUIMessage::kMsgLocal);
        ok.SetAllFlags(1);
        ASSERT_EQ(setup->DispatchUIMessage(&ok), kStatusHandled);
        EXPECT_FALSE(setup->Visible());
        EXPECT_NE(options.RenderFlags() & 0x80000u, 0u) << "gamma on";
        EXPECT_EQ(p->filterType, 3);
        EXPECT_EQ(p->tolerance, 20.0f);
    }));
}

// The document set-up command loads the dialog from the window: the size is the view image's,
// and the entry whose size is the render image's is chosen and highlighted alone.
TEST_F(StartupTest, TheDocumentSetUpCommandChoosesTheEntryOfTheRenderImagesSize)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        auto* setup = dynamic_cast<CDocSetup*>(a.PaletteManager().Window(CPaletteManager::kDocSetup));
        ASSERT_TRUE(doc && setup);
        ASSERT_EQ(doc->SetDocumentSize(C2iVector(640, 480), C2iVector(320, 240)), kNoErr);
        const C2iVector render = doc->GetRenderImageSize();
        ASSERT_NE(doc->Document().RenderImage(), nullptr);
        EXPECT_EQ(render, C2iVector(int32_t(doc->Document().RenderImage()->UnitsPerRow()),
                                    int32_t(doc->Document().RenderImage()->TotalRows())));
        StartupChooseCommand(a, kCommandDocSetup);
        ASSERT_TRUE(setup->Visible());
        EXPECT_EQ(setup->documentSize, doc->ViewSize());
        int chosen = -1;
        for (uint32_t i = 0; i < CDocSetup::kResolutions; ++i) {
            const CResItem& item = setup->Resolutions()[i];
            if (item.width == render.x && item.height == render.y)
                chosen = int(i);
        }
        ASSERT_GE(chosen, 0) << "an entry has the render image's size";
        for (uint32_t i = 0; i < CDocSetup::kResolutions; ++i) {
            const CResItem& item = setup->Resolutions()[i];
            EXPECT_EQ(item.selected, int(i) == chosen ? 1 : 0) << "entry " << i;
            auto* size = dynamic_cast<CTxElement*>(item.element);
            ASSERT_NE(size, nullptr);
            EXPECT_EQ(size->SolidFill(), int(i) == chosen) << "highlighted alone; entry " << i;
        }
        CUIMessage cancel(CUIMessage::kUIMsgNotify, "cancel", nullptr, CDocSetup::kLayout, CUIMessage::kMsgLocal);
        (void)setup->DispatchUIMessage(&cancel);
    }));
}

// The display palette of the running program: the plop query answers 1 (not 26) when plop
// render is off; the resolution menus' items set the drawing's resolutions (a stored first item
// 0 counts as 16) and 'alod' flips the detail limit; the background menu's items set the
// background and carry its check mark.
TEST_F(StartupTest, TheDisplayPaletteSetsTheDrawingsResolutionsBackgroundAndPlopMode)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        auto* display = dynamic_cast<CDisplayPalette*>(a.PaletteManager().Window(CPaletteManager::kDisplayPalette));
        ASSERT_TRUE(doc && display);
        EXPECT_EQ(CDisplayPalette::Current(), display);
        C3dDraw& draw = doc->Draw();

        EXPECT_EQ(StartupSend(a, "is plopmode off?", "doc window"), 0) << "plop render starts on";
        CUIMessage off(CUIMessage::kUIMsgNotify, "set plopmode", nullptr, "doc window", CUIMessage::kMsgGlobal);
        off.SetPar2(0);
        (void)a.PaletteManager().Commands().SendUIMessage(&off);
        EXPECT_EQ(StartupSend(a, "is plopmode off?", "doc window"), 1);

        struct SResolution {
            int32_t menu, item;
            int32_t C3dDraw::*detail;
            int32_t value;
        } resolutions[] = {
            {202, 1, &C3dDraw::interactiveDetail, 8},   {202, 2, &C3dDraw::interactiveDetail, 12},
            {202, 4, &C3dDraw::interactiveDetail, 24},  {202, 5, &C3dDraw::interactiveDetail, 32},
            {203, 1, &C3dDraw::normalDetail, 8},        {203, 5, &C3dDraw::normalDetail, 128},
            {204, 3, &C3dDraw::selectedDetail, 32},     {204, 4, &C3dDraw::selectedDetail, 64},
        };
        for (const SResolution& r : resolutions) {
            ASSERT_EQ(display->ChooseResolution(r.menu, r.item), kNoErr);
            EXPECT_EQ(draw.*r.detail, r.value) << r.menu << " item " << r.item;
            EXPECT_EQ(display->ResolutionItem(r.menu - 202), r.item);
        }
        EXPECT_EQ(draw.detailLimit, 200);
        (void)display->ChooseResolution(201, 0);
        EXPECT_EQ(draw.detailLimit, 2000000000) << "'alod' lifts the limit";
        (void)display->ChooseResolution(201, 0);
        EXPECT_EQ(draw.detailLimit, 200);

        // A stored first item of 0 is applied as item 3.
        SetPrefWord(kPrefRestoreState, 1);
        SetPrefWord(CDisplayPalette::kPrefFirstItem, 0);
        SetPrefWord(CDisplayPalette::kPrefSecondItem, 3);
        SetPrefWord(CDisplayPalette::kPrefThirdItem, 4);
        SetPrefWord(CDisplayPalette::kPrefDepthCue, 120);
        SetPrefWord(CDisplayPalette::kPrefPattern, 0);
        SetPrefWord(CDisplayPalette::kPrefColour, 0x203040);
        display->RestoreFromPreferences();
        display->ApplyToWindow();
        EXPECT_EQ(draw.interactiveDetail, 16);
        EXPECT_EQ(draw.normalDetail, 32);
        EXPECT_EQ(draw.selectedDetail, 64);
        EXPECT_EQ(draw.depthCueStrength, 1.2f);
        EXPECT_EQ(draw.backgroundColour, 0x203040u);
        EXPECT_EQ(display->CheckedBackgroundCode(), 0u) << "a colour of no item";

        struct SBackground {
            uint32_t code;
            int32_t pattern;
            uint32_t colour;
        } backgrounds[] = {
            {MenuCode("bblc"), 0, 0x000000}, {MenuCode("bwht"), 0, 0xFFFFFF}, {MenuCode("bgry"), 0, 0xCACACA},
            {MenuCode("bspr"), 101, 0xCACACA}, {MenuCode("bgrn"), 105, 0xCACACA},
        };
        for (const SBackground& b : backgrounds) {
            ASSERT_EQ(display->ChooseBackground(b.code), kNoErr) << std::hex << b.code;
            EXPECT_EQ(display->BackgroundPattern(), b.pattern) << std::hex << b.code;
            EXPECT_EQ(draw.backgroundColour, b.colour) << std::hex << b.code;
            EXPECT_EQ(display->CheckedBackgroundCode(), b.code) << std::hex << b.code;
        }
        (void)display->ChooseBackground(MenuCode("bnon"));
        EXPECT_EQ(draw.noBackgroundPicture, 1);
        EXPECT_EQ(display->CheckedBackgroundCode(), MenuCode("bgry"));

        // "Other colour": the colour picker opens on the selector from grey; its OK sets the
        // background and leaves the selector's picture alone.
        CColorPicker* picker = CColorPicker::Current();
        ASSERT_NE(picker, nullptr);
        ASSERT_EQ(display->ChooseBackground(MenuCode("bclr")), kNoErr);
        ASSERT_TRUE(picker->Visible());
        CElement* selector = nullptr;
        ASSERT_EQ(display->HoElement()->FindByPathName("background selector", selector), kNoErr);
        EXPECT_EQ(picker->Swatch(), selector);
        EXPECT_EQ(picker->Colour(), 0xCACACAu);
        auto* selectorImage = dynamic_cast<CImElement*>(selector);
        ASSERT_TRUE(selectorImage && selectorImage->Image());
        const uint32_t pictureBefore = [&] {
            CImNavigator at(selectorImage->Image(), nullptr, false, false);
            return at.IsValid() ? at.AtAbs(10, 9)->Get() : 0u;
        }();
        CUIMessage drag(CUIMessage::kUIMsgTrack, "bar image 2", nullptr, CColorPicker::kLayout, CUIMessage::kMsgLocal);
        drag.SetPar2(0x40);
        (void)picker->DispatchUIMessage(&drag);
        CUIMessage ok(CUIMessage::kUIMsgNotify, "ok", nullptr, CColorPicker::kLayout, CUIMessage::kMsgLocal);
        EXPECT_EQ(picker->DispatchUIMessage(&ok), kStatusHandled);
        EXPECT_FALSE(picker->Visible());
        EXPECT_EQ(draw.backgroundColour, 0xCACA40u);
        EXPECT_EQ(display->BackgroundPattern(), 0);
        CImNavigator at(selectorImage->Image(), nullptr, false, false);
        ASSERT_TRUE(at.IsValid());
        EXPECT_EQ(at.AtAbs(10, 9)->Get(), pictureBefore) << "the menu button keeps its picture";
    }));
}

namespace {

// A person at the image mode menu: after a few passes of its loop the pointer goes to the item
// (0 the first) and Return is pressed.
int32_t gStartupImageModeItem = 0;
int32_t gStartupImageModePasses = 0;
void StartupImageModeMenuScript(HWND popup)
{
    ++gStartupImageModePasses;
    if (gStartupImageModePasses > 4000) {
        (void)platform::EndDialog(popup, 0);
        return;
    }
    if (gStartupImageModePasses != 5)
        return;
    const RECT r = platform::GetWindowRect(popup);
    // Items are 19 pixels high; the separator after the third item is narrower.
    platform::SetCursorPos(POINT{r.left + 15, r.top + 3 + 19 * gStartupImageModeItem + 9});
    platform::InjectKey(popup, VK_RETURN, true);
}

} // namespace

// The image mode button: held past the double-click time it opens menu 206, whose 2D items
// switch the document window's view (the check mark following); the OpenGL items are the codes
// with only a high half, styles 1 to 7; a quick press in an OpenGL mode steps the style 7 -> 1 -> 2.
TEST_F(StartupTest, TheImageModeButtonsHeldMenuChoosesTheViewAndAClickStepsThePreviewStyle)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        auto* display = dynamic_cast<CDisplayPalette*>(a.PaletteManager().Window(CPaletteManager::kDisplayPalette));
        ASSERT_TRUE(doc && display);
        CMenu* raw = nullptr;
        ASSERT_EQ(CMenu::GetResMenu(display->ResEnv(), 206, raw, display->DestWindow()), kNoErr);
        const std::unique_ptr<CMenu> menu(raw);
        ASSERT_GE(menu->Used(), 11u);
        EXPECT_EQ(uint32_t(menu->Identity(0)), MenuCode("defr"));
        for (uint32_t style = 1; style <= 7; ++style)
            EXPECT_EQ(uint32_t(menu->Identity(3 + style)), style << 16) << "item " << style + 4;

        CElement* button = nullptr;
        ASSERT_EQ(display->HoElement()->FindByPathName("image mode", button), kNoErr);
        const HWND window = display->DestWindow();
        (void)platform::SetForegroundWindow(window);
        a.Dispatch();
        platform::SetModalLoopHook(&StartupImageModeMenuScript);
        const auto press = [&](bool held, int32_t item) {
            gStartupImageModeItem = item;
            gStartupImageModePasses = 0;
            const C2iVector at = button->LocalToFulcrumDesktop(C2iVector(13, 13));
            const RECT placed = platform::GetWindowRect(window);
            const POINT client{at.x - placed.left, at.y - placed.top};
            platform::SetCursorPos(POINT{at.x, at.y});
            a.Dispatch();
            platform::InjectButton(window, 0, true, client);
            if (!held)
                platform::InjectButton(window, 0, false, client);
            a.Dispatch();
            if (held)
                platform::InjectButton(window, 0, false, client);
            platform::InjectKey(window, VK_RETURN, false);
            a.Dispatch();
            return gStartupImageModePasses >= 5;
        };
        const struct {
            int32_t item;  // 0-based
            uint32_t state;
        } views[] = {{2, CDocWindow::kDocStateImage}, {1, CDocWindow::kDocStateRenderInView},
                     {0, CDocWindow::kDocStateWorking}};
        for (const auto& v : views) {
            SCOPED_TRACE(v.item);
            EXPECT_TRUE(press(true, v.item)) << "a held press opens the menu";
            EXPECT_EQ(doc->DisplayFlags() & 0xFu, v.state);
            EXPECT_EQ(display->ImageMode(), MenuCode("defa"));
            EXPECT_EQ(display->CheckedImageModeItem(), v.item + 1);
        }
        // A quick press in the working view, no OpenGL in use: no menu, the render in the view
        // comes (the window's own switch).
        EXPECT_FALSE(press(false, 0));
        EXPECT_NE(doc->DisplayFlags() & CDocWindow::kDocStateRenderInView, 0u);
        platform::SetModalLoopHook(nullptr);

        // The last OpenGL style, whether or not this machine can make its context; then quick
        // presses step it round.
        (void)display->ChooseImageMode(7u << 16, 11);
        if (CPreviewScreen::sScreen) {
            EXPECT_EQ(display->ImageMode(), 7u);
            EXPECT_EQ(doc->DisplayFlags() >> 16, 7u);
            for (uint32_t style : {1u, 2u}) {
                EXPECT_FALSE(press(false, 0));
                EXPECT_EQ(doc->DisplayFlags() >> 16, style);
                EXPECT_EQ(display->ImageMode(), style);
            }
        } else {
            EXPECT_EQ(display->ChooseImageMode(7u << 16, 11), kErrOutOfMemory) << "no preview window";
        }
        EXPECT_EQ(display->ChooseImageMode(MenuCode("defr"), 1), kNoErr);
        EXPECT_EQ(display->ImageMode(), MenuCode("defa"));
        EXPECT_EQ(doc->DisplayFlags(), CDocWindow::kDocStateWorking) << "the style goes with OpenGL";
        // A stored OpenGL image mode is applied to the view with the other settings.
        SetPrefWord(kPrefRestoreState, 1);
        SetPrefWord(CDisplayPalette::kPrefImageMode, 3);
        display->RestoreFromPreferences();
        display->ApplyToWindow();
        EXPECT_EQ(display->ImageMode(), 3u);
        EXPECT_EQ(doc->DisplayFlags() >> 16, 3u);
        EXPECT_EQ(display->ChooseImageMode(MenuCode("defr"), 1), kNoErr);
    }));
}

// The edit palette's zones, rotate steps and transform menus: the zone is the alpha of the pad's
// normal picture between 1 and 254; with Shift a rotate drag turns in quarter turns per 64
// pixels (back over the start negative); a transform menu's checked item sends nothing and the
// others set the edit space.
TEST_F(StartupTest, TheEditPalettesZonesRotateStepsAndTransformMenusFollowTheirRules)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        auto* edit = dynamic_cast<CEditPalette*>(a.PaletteManager().Window(CPaletteManager::kEditPalette));
        ASSERT_TRUE(doc && edit);
        EXPECT_EQ(CEditPalette::Get(), edit);
        const auto find = [&](const char* name) {
            CElement* found = nullptr;
            EXPECT_EQ(edit->HoElement()->FindByPathName(name, found), kNoErr) << name;
            return found;
        };
        EXPECT_EQ(CEditPalette::HitZone(find("reposition"), C2iVector(10, 10)), 1);
        EXPECT_EQ(CEditPalette::HitZone(find("reposition"), C2iVector(40, 50)), 6);
        EXPECT_EQ(CEditPalette::HitZone(find("resize"), C2iVector(50, 5)), 0) << "alpha 0 is no zone";
        EXPECT_EQ(CEditPalette::HitZone(find("randomize control"), C2iVector(20, 10)), 0) << "opaque is no zone";
        EXPECT_EQ(CEditPalette::HitZone(find("reposition"), C2iVector(64, 10)), 0) << "off the picture";

        struct {
            int32_t d;
            float total, step;
        } turns[] = {{40, 0.0f, 0.0f}, {30, CEditPalette::kQuarterTurn, CEditPalette::kQuarterTurn},
                     {60, 2 * CEditPalette::kQuarterTurn, CEditPalette::kQuarterTurn},
                     {-200, -CEditPalette::kQuarterTurn, -CEditPalette::kQuarterTurn}};
        int32_t pixels = 0;
        float total = 0.0f, step = 0.0f;
        for (const auto& t : turns) {
            CEditPalette::RotateStep(t.d, true, false, pixels, total, step);
            EXPECT_FLOAT_EQ(total, t.total) << t.d;
            EXPECT_FLOAT_EQ(step, t.step) << t.d;
        }
        total = 0.0f;
        CEditPalette::RotateStep(10, false, true, pixels, total, step);
        EXPECT_FLOAT_EQ(total, 0.0084533f) << "Option turns finer";

        CQuarn3dDocument& document = doc->Document();
        document.SetEditSpace(0);
        EXPECT_EQ(edit->CheckedTransformItem(), 2) << "world space";
        (void)edit->ChooseTransformItem(0, "resize options", 1, MenuCode("locl"), 3);
        EXPECT_EQ(document.EditSpace(), 1);
        (void)edit->ChooseTransformItem(1, "rotate options", 3, MenuCode("cams"), 3);
        EXPECT_EQ(document.EditSpace(), 2);
        document.SetEditSpace(0);
        // The anchor of the align options is the bounds manipulation's align-to-first.
        EXPECT_FALSE(edit->Anchor());
        (void)edit->ChooseOptionsItem("align options", MenuCode("anch"));
        EXPECT_TRUE(edit->Anchor());
        EXPECT_TRUE(CBoundsManipObj::sAlignToFirst);
        (void)edit->ChooseOptionsItem("align options", MenuCode("anch"));
        EXPECT_FALSE(CBoundsManipObj::sAlignToFirst);
    }));
}

// The time palette's memory dots are "memory dot 1" to "memory dot 7": another number is no dot
// and goes to the palette's default dispatch, which does not take it.
TEST_F(StartupTest, OnlyMemoryDotsOneToSevenAreTheTimePalettesMemoryDots)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        auto* time = dynamic_cast<CTimePalette*>(a.PaletteManager().Window(CPaletteManager::kTimePalette));
        ASSERT_NE(time, nullptr);
        const auto send = [&](const char* name) {
            CUIMessage message(CUIMessage::kUIMsgNotify, name, nullptr, "time palette", CUIMessage::kMsgGlobal);
            return time->DispatchUIMessage(&message);
        };
        // The dots are on the key page, not on the selection page.
        if (time->SelectionFaceShown())
            (void)send("page flip");
        ASSERT_FALSE(time->SelectionFaceShown());
        EXPECT_EQ(send("memory dot 3"), kStatusHandled);
        for (const char* other : {"memory dot 8", "memory dot 0", "memory dot 12", "memory dot "})
            EXPECT_EQ(send(other), 0) << other << " goes to the default dispatch";
    }));
}

// The selection page's "solo mode" hides the objects that are not selected and a second press
// shows them again; the palette's state follows. On the key page it is no command of the palette.
TEST_F(StartupTest, TheSelectionPagesSoloModeHidesTheUnselectedObjectsAndBringsThemBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        auto* time = dynamic_cast<CTimePalette*>(a.PaletteManager().Window(CPaletteManager::kTimePalette));
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_TRUE(time && doc);
        const auto send = [&](const char* name) {
            CUIMessage message(CUIMessage::kUIMsgNotify, name, nullptr, "time palette", CUIMessage::kMsgGlobal);
            return time->DispatchUIMessage(&message);
        };
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry("sphere", false, false);
        ASSERT_NE(entry, nullptr);
        SSelectionRecord& selection = doc->Document().Selection();
        ASSERT_EQ(RunCreatePaletteCommand(doc->CommandHost(), *entry), kNoErr);
        C3dObject* other = *selection.list->GetEntry(selection.list->Used() - 1);
        ASSERT_EQ(RunCreatePaletteCommand(doc->CommandHost(), *entry), kNoErr);
        C3dObject* kept = *selection.list->GetEntry(selection.list->Used() - 1);
        ClearSelection(selection);
        ASSERT_NE(SelectObject(selection, kept, true), 0u);

        if (time->SelectionFaceShown())
            (void)send("page flip");
        EXPECT_EQ(send("solo mode"), 0) << "not a command of the key page";
        EXPECT_FALSE(time->SoloModeOn());
        (void)send("page flip");
        ASSERT_TRUE(time->SelectionFaceShown());
        EXPECT_EQ(send("solo mode"), kStatusHandled);
        EXPECT_TRUE(time->SoloModeOn());
        EXPECT_TRUE(doc->ObjectsHidden());
        EXPECT_TRUE(C3dObject::TestAttributeFlag(other, C3dObject::kHidden));
        EXPECT_FALSE(C3dObject::TestAttributeFlag(kept, C3dObject::kHidden));
        EXPECT_EQ(send("solo mode"), kStatusHandled);
        EXPECT_FALSE(time->SoloModeOn());
        EXPECT_FALSE(doc->ObjectsHidden());
        EXPECT_FALSE(C3dObject::TestAttributeFlag(other, C3dObject::kHidden));
        (void)send("page flip");
    }));
}

// A dialog's "color picker" element gets a light grey image of its size.
TEST_F(StartupTest, TheFamilyEditorsColourSwatchGetsALightGreyImageOfItsSize)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CUIHostCanvas* family = a.PaletteManager().Window(CPaletteManager::kEditFamily);
        ASSERT_NE(family, nullptr);
        ASSERT_EQ(family->Setup(), kNoErr);
        CImage* image = nullptr;
        CImElement* element = nullptr;
        ASSERT_EQ(MakeColorPickerSwatch(family, image, element), kNoErr);
        ASSERT_TRUE(image && element);
        EXPECT_EQ(element->Image(), image);
        EXPECT_EQ(int32_t(image->UnitsPerRow()), element->Location().Width());
        EXPECT_EQ(int32_t(image->TotalRows()), element->Location().Height());
        CImNavigator at(image, nullptr, false, false);
        ASSERT_TRUE(at.IsValid());
        EXPECT_EQ(at.AtAbs(0, 0)->Get() & 0xFFFFFFu, 0xC0C0C0u);
        CImage* none = nullptr;
        EXPECT_EQ(MakeColorPickerSwatch(a.PaletteManager().Window(CPaletteManager::kDisplayPalette), none, element),
                  kErrNotFound);
        EXPECT_EQ(none, nullptr);
    }));
}

// The keys that edit the selection: arrows and Page Up/Down nudge it along x, y and z by 0.5,
// with Shift by 1, Alt by 1/128, Alt+Shift by 1/4 (Control+Shift as Shift); '*' and Shift+'8'
// double it, '/' halves it; '=' takes its rotation away and Alt+'=' puts its centre on the grid;
// Alt+'O' shows its origin. Each stroke is one undo step.
TEST_F(StartupTest, TheSelectionKeysNudgeScaleAndResetTheSelectionAsOneUndoStepEach)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        C3dObject* sphere = StartupUnitSphereAt(*doc, C3dVector(0.7, 3.3, 0.2));
        ASSERT_NE(sphere, nullptr);
        (void)SelectObject(document.Selection(), sphere, true);
        const C3dVector start = StartupCentre(sphere);
        const C3dVector size = StartupWorldSize(sphere);
        int32_t result = 0;

        struct Nudge {
            UINT key;
            std::vector<UINT> held;
            C3dVector by;
        } nudges[] = {
            {VK_RIGHT, {}, {0.5, 0, 0}},          {VK_LEFT, {}, {-0.5, 0, 0}},
            {VK_RIGHT, {VK_SHIFT}, {1.0, 0, 0}},  {VK_RIGHT, {VK_MENU}, {0.0078125, 0, 0}},
            {VK_RIGHT, {VK_MENU, VK_SHIFT}, {0.25, 0, 0}}, {VK_RIGHT, {VK_CONTROL, VK_SHIFT}, {1.0, 0, 0}},
            {VK_PRIOR, {}, {0, 0.5, 0}},          {VK_NEXT, {}, {0, -0.5, 0}},
            {VK_UP, {}, {0, 0, 0.5}},             {VK_DOWN, {}, {0, 0, -0.5}},
        };
        for (const Nudge& n : nudges) {
            StartupStrike(a, *doc, n.key, n.held);
            const C3dVector c = StartupCentre(sphere);
            EXPECT_NEAR(c.x - start.x, n.by.x, 1e-9) << "key " << n.key << " with " << n.held.size();
            EXPECT_NEAR(c.y - start.y, n.by.y, 1e-9) << "key " << n.key << " with " << n.held.size();
            EXPECT_NEAR(c.z - start.z, n.by.z, 1e-9) << "key " << n.key << " with " << n.held.size();
            ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
            EXPECT_NEAR(StartupCentre(sphere).x, start.x, 1e-9) << "one undo step, key " << n.key;
            EXPECT_NEAR(StartupCentre(sphere).z, start.z, 1e-9) << "one undo step, key " << n.key;
        }
        // Control alone turns the camera: the selection stays.
        StartupStrike(a, *doc, VK_RIGHT, {VK_CONTROL});
        EXPECT_NEAR(StartupCentre(sphere).x, start.x, 1e-9);
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));

        struct Scale {
            UINT key;
            std::vector<UINT> held;
            double factor;
        } scales[] = {{VK_MULTIPLY, {}, 2.0}, {'8', {VK_SHIFT}, 2.0}, {VK_OEM_2, {}, 0.5}, {VK_DIVIDE, {}, 0.5}};
        for (const Scale& k : scales) {
            StartupStrike(a, *doc, k.key, k.held);
            EXPECT_NEAR(StartupWorldSize(sphere).x, size.x * k.factor, 1e-6) << "key " << k.key;
            EXPECT_NEAR(StartupWorldSize(sphere).y, size.y * k.factor, 1e-6) << "key " << k.key;
            ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
            EXPECT_NEAR(StartupWorldSize(sphere).x, size.x, 1e-9) << "one undo step, key " << k.key;
        }

        // '=': no rotation left; Alt+'=': the centre on the 2-unit grid.
        sphere->ReapplyPlacement(C3dVector(0.4, 0.3, 0.2));
        StartupStrike(a, *doc, VK_OEM_PLUS);
        C3dVector turn;
        sphere->CurrentRotationAngles(turn);
        EXPECT_NEAR(turn.x, 0.0, 1e-9);
        EXPECT_NEAR(turn.y, 0.0, 1e-9);
        EXPECT_NEAR(turn.z, 0.0, 1e-9);
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        sphere->CurrentRotationAngles(turn);
        EXPECT_NEAR(turn.x, 0.4, 1e-6) << "one undo step";
        sphere->ReapplyPlacement(C3dVector(0.0, 0.0, 0.0));
        const C3dVector before = StartupCentre(sphere);
        StartupStrike(a, *doc, VK_OEM_PLUS, {VK_MENU});
        const C3dVector snapped = StartupCentre(sphere);
        EXPECT_NEAR(snapped.x, 0.0, 1e-6);
        EXPECT_NEAR(snapped.y, 4.0, 1e-6);
        EXPECT_NEAR(snapped.z, 0.0, 1e-6);
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(StartupCentre(sphere).y, before.y, 1e-9);

        // Enter flips the manipulation kind, the bounds manipulation staying current.
        const uint8_t kind = doc->ManipulationKind();
        StartupStrike(a, *doc, VK_RETURN);
        EXPECT_EQ(doc->ManipulationKind(), kind ? 0 : 1);
        EXPECT_EQ(doc->CurrentManipulator(), static_cast<CManipulationObject*>(doc->BoundsManipulation()));
        StartupStrike(a, *doc, VK_RETURN);
        EXPECT_EQ(doc->ManipulationKind(), kind);

        const bool shown = (sphere->Flags() & 0x1000u) != 0;
        StartupStrike(a, *doc, 'O', {VK_MENU});
        EXPECT_EQ((sphere->Flags() & 0x1000u) != 0, !shown) << "Alt+O shows the origin";
        StartupStrike(a, *doc, 'O', {VK_MENU});
        EXPECT_EQ((sphere->Flags() & 0x1000u) != 0, shown);
    }));
}

// Landing: the object nearest the ground lands first, so that one stacked over another comes to
// rest on the other's new place; one floating over empty ground drops onto it, one partly below
// the ground rises out of it, a locked one stays; the whole landing is one undo step.
TEST_F(StartupTest, LandingDropsAndLiftsTheSelectionInTurnAsOneUndoStep)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        C3dObject* lower = StartupUnitSphereAt(*doc, C3dVector(0.0, 5.5, 0.0));
        C3dObject* upper = StartupUnitSphereAt(*doc, C3dVector(0.0, 8.5, 0.0));
        C3dObject* buried = StartupUnitSphereAt(*doc, C3dVector(10.0, -0.3, 0.0));
        C3dObject* locked = StartupUnitSphereAt(*doc, C3dVector(20.0, 4.0, 0.0));
        ASSERT_TRUE(lower && upper && buried && locked);
        C3dObject::SetObjectFlags(C3dObject::kLockBit, locked, true);
        ClearSelection(document.Selection());
        for (C3dObject* o : {upper, lower, buried, locked})
            (void)SelectObject(document.Selection(), o, false);

        ASSERT_EQ(StartupSendControl(a, 1, "align options", int32_t(FourCC("land"))), kStatusHandled);
        EXPECT_NEAR(lower->WorldBounds().min.y, 0.0, 1e-6) << "dropped by 5 onto the ground";
        EXPECT_NEAR(upper->WorldBounds().min.y, 1.0, 1e-6) << "onto the lower one's new top";
        EXPECT_NEAR(buried->WorldBounds().min.y, 0.0, 1e-6) << "lifted out of the ground";
        EXPECT_NEAR(locked->WorldBounds().min.y, 3.5, 1e-9) << "locked";
        EXPECT_NEAR(StartupCentre(upper).x, 0.0, 1e-9) << "straight down";

        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(lower->WorldBounds().min.y, 5.0, 1e-9) << "one undo step";
        EXPECT_NEAR(upper->WorldBounds().min.y, 8.0, 1e-9);
        EXPECT_NEAR(buried->WorldBounds().min.y, -0.8, 1e-9);
        // An unlisted align code is no command.
        EXPECT_EQ(StartupSendControl(a, 1, "align options", int32_t(FourCC("none"))), kNoErr);
        EXPECT_NEAR(lower->WorldBounds().min.y, 5.0, 1e-9);

        // The land chiclet beside the selection lands it; with Alt it puts it onto the ground.
        ClearSelection(document.Selection());
        (void)SelectObject(document.Selection(), lower, false);
        (void)SelectObject(document.Selection(), upper, false);
        doc->InvalidateViews(false, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        CElement* down = doc->Chiclet(7);
        CElement* up = doc->Chiclet(6);
        ASSERT_TRUE((down && down->Visible()) || (up && up->Visible())) << "a land chiclet is shown";
        const char* chiclet = down && down->Visible() ? "land down chiclet" : "land up chiclet";
        EXPECT_EQ(StartupSend(a, chiclet, "doc image"), kStatusHandled);
        EXPECT_NEAR(lower->WorldBounds().min.y, 0.0, 1e-6);
        EXPECT_NEAR(upper->WorldBounds().min.y, 1.0, 1e-6);
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_EQ(StartupSend(a, chiclet, "doc image", {VK_MENU}), kStatusHandled);
        EXPECT_NEAR(lower->WorldBounds().min.y, 0.0, 1e-6) << "onto the ground";
        EXPECT_NEAR(upper->WorldBounds().min.y, 0.0, 1e-6) << "onto the ground, not onto the lower one";
    }));
}

// The options menus' transform commands, one undo step each: mirrored on an axis (locked objects
// too), unscaled, unrotated and put back at the origin position (locked objects stay).
TEST_F(StartupTest, TheTransformOptionsMirrorUnscaleUnrotateAndRepositionAsOneUndoStepEach)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        C3dObject* free = StartupUnitSphereAt(*doc, C3dVector(3.0, 4.0, 5.0));
        C3dObject* locked = StartupUnitSphereAt(*doc, C3dVector(-3.0, 4.0, 5.0));
        ASSERT_TRUE(free && locked);
        for (C3dObject* o : {free, locked}) {
            o->FitObjectToBox(C3dVector(2.0, 3.0, 4.0));
            o->ReapplyPlacement(C3dVector(0.3, 0.0, 0.0));
        }
        C3dObject::SetObjectFlags(C3dObject::kLockBit, locked, true);
        ClearSelection(document.Selection());
        (void)SelectObject(document.Selection(), free, false);
        (void)SelectObject(document.Selection(), locked, false);
        const C34Matrix freeFrame = free->FrameMatrix(), lockedFrame = locked->FrameMatrix();
        int32_t result = 0;
        auto undoRestores = [&](const char* what) {
            ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(free->FrameMatrix().m[r][c], freeFrame.m[r][c], 1e-9) << what;
                    EXPECT_NEAR(locked->FrameMatrix().m[r][c], lockedFrame.m[r][c], 1e-9) << what;
                }
        };

        for (const auto& [code, axis] :
             {std::pair{FourCC("flpx"), 0}, std::pair{FourCC("flpy"), 1}, std::pair{FourCC("flpz"), 2}}) {
            ASSERT_EQ(StartupSendControl(a, 1, "resize options", int32_t(code)), kStatusHandled);
            for (int r = 0; r < 3; ++r) {
                EXPECT_NEAR(free->FrameMatrix().m[r][axis], -freeFrame.m[r][axis], 1e-9) << axis;
                EXPECT_NEAR(locked->FrameMatrix().m[r][axis], -lockedFrame.m[r][axis], 1e-9) << axis;
            }
            EXPECT_NEAR(free->FrameMatrix().m[3][0], freeFrame.m[3][0], 1e-9) << axis << " keeps the position";
            undoRestores("mirror");
        }

        ASSERT_EQ(StartupSendControl(a, 1, "resize options", int32_t(FourCC("uscl"))), kStatusHandled);
        const C34Matrix& m = free->FrameMatrix();
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]), 1.0, 1e-9);
        EXPECT_NEAR(m.m[1][0] * m.m[0][0] + m.m[1][1] * m.m[0][1] + m.m[1][2] * m.m[0][2], 0.0, 1e-9) << "no shear";
        EXPECT_NEAR(locked->FrameMatrix().m[1][1], lockedFrame.m[1][1], 1e-12) << "locked";
        undoRestores("uscl");

        ASSERT_EQ(StartupSendControl(a, 1, "rotate options", int32_t(FourCC("urot"))), kStatusHandled);
        C3dVector turn;
        free->CurrentRotationAngles(turn);
        EXPECT_NEAR(turn.x, 0.0, 1e-9);
        EXPECT_NEAR(StartupWorldSize(free).y, 3.0, 1e-6) << "the size stays";
        locked->CurrentRotationAngles(turn);
        EXPECT_NEAR(turn.x, 0.3, 1e-9) << "locked";
        undoRestores("urot");

        ASSERT_EQ(StartupSendControl(a, 1, "reposition options", int32_t(FourCC("urep"))), kStatusHandled);
        C3dVector at;
        free->GetWorldPosition(at);
        EXPECT_NEAR(at.x, 0.0, 1e-9);
        EXPECT_NEAR(at.y, 1.0, 1e-9);
        EXPECT_NEAR(at.z, 0.0, 1e-9);
        locked->GetWorldPosition(at);
        EXPECT_NEAR(at.x, lockedFrame.m[3][0], 1e-9) << "locked";
        undoRestores("urep");

        // An unlisted code of these menus does nothing.
        EXPECT_EQ(StartupSendControl(a, 1, "resize options", int32_t(FourCC("none"))), kStatusHandled);
        EXPECT_NEAR(free->FrameMatrix().m[0][0], freeFrame.m[0][0], 1e-12);
    }));
}

namespace {

// Three spheres made through the create palette's command.
bool StartupMakeSpheres(CDocWindow& doc, C3dObject* (&made)[3])
{
    const SCreatePaletteEntry* entry = FindCreatePaletteEntry("sphere", false, false);
    for (C3dObject*& o : made) {
        if (!entry || RunCreatePaletteCommand(doc.CommandHost(), *entry) != kNoErr)
            return false;
        if (!(o = StartupMade(doc)))
            return false;
    }
    return true;
}

} // namespace

// Copy Material keeps a copy of the first selected object's material (a later change of that
// material does not reach it); Paste Material copies it into the selection, a group passing it
// to its shown members only, as one undo step that redo gives again.
TEST_F(StartupTest, CopyMaterialTakesAGroupsFirstLeafAndFillsOneCopyAgainAndAgain)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        // Nothing selected: handled, and no copy is made.
        ClearSelection(document.Selection());
        StartupChooseCommand(a, CDocWindow::kMenuCopyMaterial);
        EXPECT_EQ(doc->CurrentEntity(), nullptr);
        C3dObject* made[3] = {};
        ASSERT_TRUE(StartupMakeSpheres(*doc, made));
        auto colour = [](C3dObject* o) -> C3dColor& {
            return dynamic_cast<C3dMaterial&>(*o->Material()).ColorChannel(0).constantA;
        };
        colour(made[0]) = C3dColor(0.9f, 0.1f, 0.2f);
        colour(made[1]) = C3dColor(0.1f, 0.8f, 0.3f);
        // A group of the first two: its first leaf's material is the one copied.
        ClearSelection(document.Selection());
        (void)SelectObject(document.Selection(), made[0], true);
        (void)SelectObject(document.Selection(), made[1], false);
        C3dGroup* group = nullptr;
        ASSERT_EQ(GroupSelectionCommand(doc->CommandHost(), &group, nullptr, false), kNoErr);
        ClearSelection(document.Selection());
        (void)SelectObject(document.Selection(), group, true);
        StartupChooseCommand(a, CDocWindow::kMenuCopyMaterial);
        auto* copied = dynamic_cast<C3dMaterial*>(doc->CurrentEntity());
        ASSERT_NE(copied, nullptr);
        const C3dColor first = copied->ColorChannel(0).constantA;
        EXPECT_TRUE(first.r == 0.9f || first.g == 0.8f) << "a member's material";
        // A second copy fills the same material again.
        ClearSelection(document.Selection());
        (void)SelectObject(document.Selection(), made[2], true);
        colour(made[2]) = C3dColor(0.5f, 0.5f, 0.0f);
        StartupChooseCommand(a, CDocWindow::kMenuCopyMaterial);
        EXPECT_EQ(doc->CurrentEntity(), copied) << "one copied material, filled again";
        EXPECT_FLOAT_EQ(copied->ColorChannel(0).constantA.r, 0.5f);
    }));
}

TEST_F(StartupTest, TheEditMenuPutsAMaterialAsideAndPastesItAsOneUndoStep)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        C3dObject* made[3] = {};
        ASSERT_TRUE(StartupMakeSpheres(*doc, made));
        auto colour = [](C3dObject* o) -> C3dColor& {
            return dynamic_cast<C3dMaterial&>(*o->Material()).ColorChannel(0).constantA;
        };
        ASSERT_NE(made[0]->Material(), made[1]->Material());
        colour(made[0]) = C3dColor(0.9f, 0.1f, 0.2f);
        const C3dColor before = colour(made[1]);
        ClearSelection(document.Selection());
        (void)SelectObject(document.Selection(), made[0], true);
        StartupChooseCommand(a, CDocWindow::kMenuCopyMaterial);
        ASSERT_NE(doc->CurrentEntity(), nullptr);
        colour(made[0]) = C3dColor(0.0f, 1.0f, 0.0f);

        // The second and the third sphere in a group, the third hidden.
        ClearSelection(document.Selection());
        (void)SelectObject(document.Selection(), made[1], true);
        (void)SelectObject(document.Selection(), made[2], false);
        C3dGroup* group = nullptr;
        ASSERT_EQ(GroupSelectionCommand(doc->CommandHost(), &group, nullptr, false), kNoErr);
        ASSERT_NE(group, nullptr);
        C3dObject::SetObjectFlags(0x4, made[2], true);
        ClearSelection(document.Selection());
        (void)SelectObject(document.Selection(), group, true);
        StartupChooseCommand(a, CDocWindow::kMenuPasteMaterial);
        EXPECT_NE(dynamic_cast<CMaterialAction*>(document.UndoManager().LastAction()), nullptr) << "one undo step";
        EXPECT_FLOAT_EQ(colour(made[1]).r, 0.9f) << "the colour put aside, not the later one";
        EXPECT_FLOAT_EQ(colour(made[1]).b, 0.2f);
        EXPECT_FLOAT_EQ(colour(made[2]).r, before.r) << "a hidden member keeps its own";
        EXPECT_NE(made[1]->Material(), doc->CurrentEntity()) << "a copy, not the one put aside";

        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_FLOAT_EQ(colour(made[1]).r, before.r);
        EXPECT_FLOAT_EQ(colour(made[1]).g, before.g);
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuRedo, result));
        EXPECT_FLOAT_EQ(colour(made[1]).r, 0.9f);
    }));
}

// Selecting by name text, by family and by a click: the named sphere alone; a family toggles
// its members; a click makes an object the only selected one and Shift (or add) flips it.
TEST_F(StartupTest, TheSelectionCommandsSelectNamedObjectsFamiliesAndClickedObjects)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        C3dObject* made[3] = {};
        ASSERT_TRUE(StartupMakeSpheres(*doc, made));
        auto selected = [&] {
            std::string s;
            for (C3dObject* o : made)
                s += (o->Flags() & C3dObject::kSelected) ? '1' : '0';
            return s;
        };
        (void)made[1]->SetLinkText("rock");
        ClearSelection(document.Selection());
        (void)SelectObject(document.Selection(), made[2], false);
        ASSERT_EQ(doc->SelectNamed(), kNoErr);
        EXPECT_EQ(selected(), "010") << "the named one in place of the selection";

        ASSERT_EQ(doc->SelectByFamily(made[0]->GetFamily()), kNoErr);
        EXPECT_EQ(selected(), "111") << "the family, the selection emptied first";

        struct Case {
            const char* before;
            int index;
            bool add;
            const char* after;
        } cases[] = {
            {"110", 0, false, "100"}, {"010", 0, false, "100"}, {"110", 0, true, "010"}, {"010", 2, true, "011"},
        };
        for (const Case& c : cases) {
            ClearSelection(document.Selection());
            for (int i = 0; i < 3; ++i)
                if (c.before[i] == '1')
                    (void)SelectObject(document.Selection(), made[i], false);
            ASSERT_EQ(doc->ToggleSelect(made[c.index], c.add), kNoErr);
            EXPECT_EQ(selected(), c.after) << c.before << " " << c.index << " " << c.add;
            EXPECT_EQ(document.SelectionTable().Used(), size_t(std::count(c.after, c.after + 3, '1')));
        }
    }));
}

// The create palette's names with the keys held make their objects: class, size, turn, place and
// name as the table says, Shift winning over Control on the sphere; each creation one undo step.
TEST_F(StartupTest, TheCreateNamesWithTheirKeysMakeTheirObjectsAtTheirPlaces)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        SetPrefWord(kPrefObjectsInView, 0);
        struct Case {
            const char* name;
            std::vector<UINT> keys;
            uint32_t type;
            C3dVector size;
            double y;
            const char* named;
        } cases[] = {
            {"sphere", {}, FourCC("sphr"), {2, 2, 2}, 1.0, "Sphere 1"},
            {"sphere", {VK_SHIFT}, FourCC("sphr"), {2, 4, 2}, 2.0, "Sphere 2"},
            {"sphere", {VK_CONTROL, VK_SHIFT}, FourCC("sphr"), {2, 4, 2}, 2.0, "Sphere 3"},
            {"sphere", {VK_CONTROL}, FourCC("sphr"), {2, 1, 2}, 0.5, "Sphere 4"},
            {"stretched pyramid", {}, FourCC("pyra"), {1, 4, 2}, 2.0, "Pyramid 1"},
            {"pyramid", {VK_SHIFT}, FourCC("pyra"), {1, 4, 2}, 2.0, "Pyramid 2"},
            {"cylinder", {VK_CONTROL, VK_SHIFT}, FourCC("cylr"), {4, 0.5, 0.5}, 0.25, "Cylinder 1"},
            {"2d Vface", {}, FourCC("sqre"), {2, 2, 0}, 1.0, "Square 1"},
            {"2d Vface", {VK_CONTROL}, FourCC("sqre"), {2, 0, 2}, 0.25, "Square 2"},
            {"sym lattice", {VK_CONTROL}, FourCC("symh"), {2, 2, 2}, 1.0, "Lattice 1"},
        };
        CQuarn3dDocument& document = doc->Document();
        std::vector<C3dObject*> faces;
        for (const Case& c : cases) {
            const uint32_t before = document.Database()->Count();
            EXPECT_EQ(StartupSend(app, c.name, "create palette", c.keys), kStatusHandled) << c.name;
            C3dObject* made = StartupMade(*doc);
            ASSERT_NE(made, nullptr) << c.name;
            if (c.type == FourCC("sqre"))
                faces.push_back(made);
            EXPECT_EQ(document.Database()->Count(), before + 1) << c.name;
            EXPECT_EQ(made->TypeCode(), c.type) << c.name;
            EXPECT_STREQ(made->Name(), c.named);
            ASSERT_NE(made->Material(), nullptr) << c.name;
            const C3dVector size = StartupWorldSize(made);
            if (c.type != FourCC("symh")) {
                EXPECT_NEAR(size.x, c.size.x, 1e-3) << c.name;
                EXPECT_NEAR(size.y, c.size.y, 1e-3) << c.name;
                EXPECT_NEAR(size.z, c.size.z, 1e-3) << c.name;
            }
            C3dVector at;
            made->GetWorldPosition(at);
            EXPECT_NEAR(at.y, c.y, 1e-6) << c.name;
            EXPECT_NEAR(at.x, 0.0, 1e-6) << c.name;
            // One undo takes exactly this object away again, one redo brings it back.
            ASSERT_EQ(document.UndoManager().Undo(), kNoErr) << c.name;
            EXPECT_EQ(document.Database()->Count(), before) << c.name;
            ASSERT_EQ(document.UndoManager().Redo(), kNoErr) << c.name;
        }
        // The lying face made with Control is unbounded; the upright one is not.
        ASSERT_EQ(faces.size(), 2u);
        EXPECT_FALSE(faces[0]->IsUnbounded());
        EXPECT_TRUE(faces[1]->IsUnbounded());

        // Two water planes lie at slightly different heights just above their height.
        double heights[2];
        for (double& h : heights) {
            ASSERT_EQ(StartupSend(app, "water plane", "create palette"), kStatusHandled);
            C3dVector at;
            StartupMade(*doc)->GetWorldPosition(at);
            h = at.y;
            EXPECT_GE(h, 1.0);
            EXPECT_LE(h, 1.001);
        }
        EXPECT_NE(heights[0], heights[1]);
        // The slab variant is the second one of the palette's pop-up.
        ASSERT_EQ(StartupSend(app, "cloud plane", "create palette", {}, 1), kStatusHandled);
        EXPECT_EQ(StartupMade(*doc)->TypeCode(), FourCC("slab"));
    }));
}

// With "objs in view" new objects go in front of the camera the view looks through: the scene
// camera when it is the current one, else the director (any other view included).
TEST_F(StartupTest, ObjectsInViewGoInFrontOfTheSceneCameraOrTheDirector)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        SetPrefWord(kPrefObjectsInView, 1);
        const struct {
            uint32_t current;  // standard camera the view looks through
            uint32_t placer;   // standard camera the object is placed by
        } cases[] = {{0, 0}, {7, 7}, {3, 7}};
        for (const auto& c : cases) {
            document.SetCurrentCamera(document.StandardCamera(c.current));
            ASSERT_EQ(StartupSend(app, "cube", "create palette"), kStatusHandled);
            C3dObject* camera = document.StandardCamera(c.placer);
            const C34Matrix& m = camera->GetWorldMatrix();
            C3dVector at;
            StartupMade(*doc)->GetWorldPosition(at);
            EXPECT_NEAR(at.x, m.m[3][0] + 11.31370849898 * m.m[2][0], 1e-6) << c.current;
            EXPECT_NEAR(at.y, m.m[3][1] + 11.31370849898 * m.m[2][1], 1e-6) << c.current;
            EXPECT_NEAR(at.z, m.m[3][2] + 11.31370849898 * m.m[2][2], 1e-6) << c.current;
        }
        SetPrefWord(kPrefObjectsInView, 0);
        ASSERT_EQ(StartupSend(app, "cube", "create palette"), kStatusHandled);
        C3dVector at;
        StartupMade(*doc)->GetWorldPosition(at);
        EXPECT_NEAR(at.y, 1.0, 1e-9) << "at its default place whatever the camera";
    }));
}

// The picture library's chosen picture becomes a face of its aspect with the picture material;
// without a chosen picture nothing is made.
TEST_F(StartupTest, AChosenPictureBecomesAFaceOfItsAspect)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        const uint32_t before = doc->Document().Database()->Count();
        C3dCImage* saved = gPictLibraryCurrent;
        gPictLibraryCurrent = nullptr;
        EXPECT_EQ(StartupSend(app, "doc window", "picttextures", {}, 0, C2iVector(300, 600)), 0);
        EXPECT_EQ(doc->Document().Database()->Count(), before);
        C3dCImage picture(nullptr);
        gPictLibraryCurrent = &picture;
        const struct {
            C2iVector picture;
            C3dVector size;
        } cases[] = {{{300, 600}, {2, 4, 0}}, {{600, 300}, {4, 2, 0}}, {{100, 100}, {2, 2, 0}}};
        for (const auto& c : cases) {
            EXPECT_EQ(StartupSend(app, "doc window", "picttextures", {}, 0, c.picture), kStatusHandled);
            C3dObject* face = StartupMade(*doc);
            ASSERT_NE(face, nullptr);
            const C3dVector size = StartupWorldSize(face);
            EXPECT_NEAR(size.x, c.size.x, 1e-3) << c.picture.x;
            EXPECT_NEAR(size.y, c.size.y, 1e-3) << c.picture.x;
        }
        gPictLibraryCurrent = saved;
        EXPECT_EQ(PictureFaceSize(0.5), C3dVector(2, 0, 4));
        EXPECT_EQ(PictureFaceSize(2.0), C3dVector(4, 0, 2));
        EXPECT_EQ(PictureFaceSize(-1.0), C3dVector(2, 0, 2)) << "no aspect: a square";
    }));
}

// The camera editor: a field of view of 200 shows 180 with a beep; under the constrain lock an
// offset moves the origin by as much and marks only the origin changed; the director's camera
// is edited without an undo step; OK on an untouched main camera leaves it where it was as one
// step; in animation mode a main camera whose field of view alone changed gets one key, on the
// lens channel 9.
namespace {

// A press held after the camera editor opened from the chiclet: after a third of a second the
// pointer goes onto the element (where the opening placed it), stays a few polls, then the
// button is let go.
struct SStartupSpringScript {
    HWND window = 0;
    CElement* target = nullptr;
    std::chrono::steady_clock::time_point start;
    int polls = 0;
    bool moved = false;
} gStartupSpring;

void StartupSpringPoll()
{
    SStartupSpringScript& m = gStartupSpring;
    if (!m.window || !m.target || !platform::IsKeyDown(VK_LBUTTON))
        return;
    const CiRect r = m.target->LocalToFulcrumDesktop(m.target->LocalLocation());
    const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    if (!m.moved && std::chrono::steady_clock::now() - m.start > std::chrono::milliseconds(300)) {
        platform::InjectPointerMove(at);
        m.moved = true;
    } else if (m.moved && ++m.polls > 5) {
        platform::InjectButton(m.window, 0, false, at);
    }
}

} // namespace

// Opened from the chiclet with the button still held, the editor is spring-loaded: the check the
// pointer enters toggles, and the release applies the dialog as OK (one undo step).
TEST_F(StartupTest, TheCameraEditorHeldOpenTogglesTheCheckUnderThePointerAndAppliesOnRelease)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        auto* editor = dynamic_cast<CEditCamera*>(app.PaletteManager().Window(CPaletteManager::kEditCamera));
        ASSERT_NE(editor, nullptr);
        CQuarn3dDocument& document = doc->Document();
        editor->document = &document;
        auto* main = dynamic_cast<C3dCamera*>(document.StandardCamera(0));
        ASSERT_NE(main, nullptr);
        const bool locked = (main->Flags() & 0x2u) != 0;
        const CUndoableAction* before = document.UndoManager().LastAction();
        if (!editor->IsSetup())
            ASSERT_EQ(editor->Setup(), kNoErr);
        CElement* check = nullptr;
        ASSERT_EQ(editor->HoElement()->FindByPathName("tab 1 container|locked check", check), kNoErr);

        gStartupSpring = SStartupSpringScript();
        gStartupSpring.window = editor->DestWindow();
        gStartupSpring.target = check;
        gStartupSpring.start = std::chrono::steady_clock::now();
        platform::SetInputPollHook(&StartupSpringPoll);
        platform::InjectButton(gStartupSpring.window, 0, true, POINT{1, 1});
        const int32_t result = editor->Open(false);
        platform::SetInputPollHook(nullptr);
        EXPECT_TRUE(gStartupSpring.moved);
        EXPECT_EQ(result, kStatusHandled);
        EXPECT_FALSE(editor->Visible()) << "the release applied the dialog";
        EXPECT_NE(document.UndoManager().LastAction(), before) << "one camera step";
        EXPECT_EQ((main->Flags() & 0x2u) != 0, !locked) << "the check under the pointer toggled";
    }));
}

TEST_F(StartupTest, TheCameraEditorClampsCouplesAndWritesTheCameraBack)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        auto* editor = dynamic_cast<CEditCamera*>(app.PaletteManager().Window(CPaletteManager::kEditCamera));
        ASSERT_NE(editor, nullptr);
        CQuarn3dDocument& document = doc->Document();
        editor->document = &document;
        auto* main = dynamic_cast<C3dCamera*>(document.StandardCamera(0));
        auto* director = dynamic_cast<C3dCamera*>(document.StandardCamera(7));
        ASSERT_TRUE(main && director);
        CUndoManager& undo = document.UndoManager();

        // The director's camera, from the control palette.
        document.SetCurrentCamera(director);
        ASSERT_EQ(editor->Open(true), kStatusHandled);
        EXPECT_EQ(editor->camera, director);
        EXPECT_TRUE(editor->editingDirector);
        const int beeps = editor->beeps;
        EXPECT_TRUE(editor->TypeValue("field of view", 200.0)) << "clamped";
        EXPECT_EQ(editor->beeps, beeps + 1);
        EXPECT_EQ(editor->state.fieldOfView, 180.0);
        EXPECT_STREQ(editor->Field("field of view")->GetTextFieldText(), "180");
        EXPECT_FALSE(editor->TypeValue("scale", 50.0));
        // The switch to the main camera loads it; back again, the director's camera, reloaded
        // without the typed lens.
        ASSERT_EQ(editor->SetEditMainCamera(true), kNoErr);
        EXPECT_EQ(editor->camera, main);
        ASSERT_EQ(editor->SetEditMainCamera(false), kNoErr);
        EXPECT_EQ(editor->camera, director);
        EXPECT_NEAR(editor->state.fieldOfView, director->viewAngle * 180.0 / 3.14159265358979, 0.5);
        EXPECT_TRUE(editor->TypeValue("field of view", 200.0));
        EXPECT_FALSE(editor->TypeValue("scale", 50.0));
        const CUndoableAction* before = undo.LastAction();
        EXPECT_EQ(editor->Apply(), kStatusHandled);
        EXPECT_FALSE(editor->Visible());
        EXPECT_EQ(undo.LastAction(), before) << "no undo step for the director";
        EXPECT_NEAR(director->viewAngle, 3.14159265358979, 1e-6);
        EXPECT_DOUBLE_EQ(director->zoomX, 2.0);

        // The main camera: the offset under the lock drags the origin along; Cancel keeps it.
        ASSERT_EQ(editor->Open(false), kStatusHandled);
        EXPECT_EQ(editor->camera, main);
        EXPECT_TRUE(editor->editingMain);
        ASSERT_TRUE(editor->constrainLock) << "a free camera moves as one";
        const C3dVector origin0 = editor->state.origin, position0 = editor->state.position;
        EXPECT_FALSE(editor->TypeValue("offset x", position0.x + 5.0));
        EXPECT_NEAR(editor->state.origin.x, origin0.x + 5.0, 1e-9);
        EXPECT_EQ(editor->changeBits, uint32_t(CEditCamera::kChangedOrigin));
        C3dVector eye0;
        main->GetWorldPosition(eye0);
        editor->Cancel();
        C3dVector eye;
        EXPECT_NEAR(main->GetWorldPosition(eye).x, eye0.x, 1e-12) << "Cancel writes nothing";

        // OK on the untouched main camera: where it was, as one undo step.
        C3dVector pivot0;
        main->WorldOrigin(pivot0);
        const double angle0 = main->viewAngle, pitch0 = main->pitch, yaw0 = main->yaw;
        ASSERT_EQ(editor->Open(false), kStatusHandled);
        EXPECT_EQ(editor->Apply(), kStatusHandled);
        EXPECT_NE(undo.LastAction(), before) << "one camera action";
        main->GetWorldPosition(eye);
        C3dVector pivot;
        main->WorldOrigin(pivot);
        for (const auto& [got, want] : {std::pair{eye, eye0}, std::pair{pivot, pivot0}}) {
            EXPECT_NEAR(got.x, want.x, 1e-6);
            EXPECT_NEAR(got.y, want.y, 1e-6);
            EXPECT_NEAR(got.z, want.z, 1e-6);
        }
        EXPECT_EQ(main->viewAngle, angle0);
        EXPECT_NEAR(main->pitch, pitch0, 1e-9);
        EXPECT_NEAR(main->yaw, yaw0, 1e-9);

        // Hidden while the director's view is shown: out of the selection and the views.
        ASSERT_TRUE(SelectObject(document.Selection(), main, true));
        ASSERT_EQ(editor->Open(false), kStatusHandled);
        editor->state.hidden = editor->saved.hidden == 1 ? 0 : 1;
        const bool hide = editor->state.hidden == 1;
        EXPECT_EQ(editor->Apply(), kStatusHandled);
        EXPECT_EQ((main->Flags() & 0x4u) != 0, hide);
        EXPECT_EQ((main->AttributeFlags() & 0x3u) == 0x3u, hide);
        if (hide)
            EXPECT_FALSE(main->Flags() & C3dObject::kSelected) << "a hidden camera leaves the selection";
        ASSERT_EQ(editor->Open(false), kStatusHandled);
        editor->state.hidden = hide ? 0 : 1;
        EXPECT_EQ(editor->Apply(), kStatusHandled);
        EXPECT_EQ((main->Flags() & 0x4u) != 0, !hide) << "and back";

        // Animation mode, the field of view alone: one key on channel 9 and none elsewhere.
        document.SetAutoKey(true);
        ASSERT_EQ(editor->Open(false), kStatusHandled);
        EXPECT_FALSE(editor->TypeValue("field of view", 45.0));
        EXPECT_EQ(editor->Apply(), kStatusHandled);
        document.SetAutoKey(false);
        for (uint32_t channel = 0; channel < main->ChannelCount(); ++channel) {
            const w3dCTimelineBase* timeline = main->Timelines().Timeline(int32_t(channel));
            EXPECT_EQ(timeline ? timeline->KeyCount() : 0u, channel == 9 ? 1u : 0u) << channel;
        }
        EXPECT_NEAR(main->viewAngle, 45.0 * 3.14159265358979 / 180.0, 1e-6);
    }));
}

// A new parent's proposed link limits follow the key counts: the distance is held once either
// side moves and the child has position keys, the rotation when both turn, size and shear for
// a camera child or when both move; the offset is always passed on.
TEST_F(StartupTest, ANewParentProposesLinkLimitsFromTheKeysOfBothSides)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        auto* camera = dynamic_cast<C3dCamera*>(document.StandardCamera(0));
        ASSERT_NE(camera, nullptr);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 2u);
        C3dObject* parent = spheres[0];
        C3dObject* child = spheres[1];
        auto keyTwice = [](C3dObject* o, int32_t channel) {
            for (double t : {0.0, 1.0}) {
                uint8_t changed = 0;
                ASSERT_EQ(o->SetKeyAtTime(&t, &changed, channel), kNoErr) << channel;
            }
        };
        const uint32_t kDistance = C3dObject::kLinkOffsetOnly, kRotation = C3dObject::kLinkNoRotation,
                       kSize = C3dObject::kLinkNoScale | C3dObject::kLinkNoShear;
        auto limits = [&](C3dObject* o) {
            C3dObject::SetObjectFlags(C3dObject::kLinkLimits, o, true);  // each case starts from all held
            SetDefaultLinkLimits(o, parent);
            return o->Flags() & C3dObject::kLinkLimits;
        };
        EXPECT_EQ(limits(child), 0u) << "nothing moves: everything passed on";
        EXPECT_EQ(limits(camera), kSize) << "a camera never inherits size";
        EXPECT_TRUE(camera->AttributeFlags() & 0x4u);
        keyTwice(parent, 4);
        keyTwice(child, 2);
        EXPECT_EQ(limits(child), kDistance) << "the parent moves, the child has position keys";
        keyTwice(child, 4);
        EXPECT_EQ(limits(child), kDistance | kSize) << "both move";
        keyTwice(parent, 3);
        keyTwice(child, 3);
        EXPECT_EQ(limits(child), kDistance | kRotation | kSize) << "both turn";

        // The camera editor proposes the limits to its switches and links only on OK.
        auto* editor = dynamic_cast<CEditCamera*>(app.PaletteManager().Window(CPaletteManager::kEditCamera));
        ASSERT_NE(editor, nullptr);
        editor->document = &document;
        C3dObject::SetObjectFlags(C3dObject::kLinkLimits, camera, false);
        ASSERT_EQ(editor->Open(false), kStatusHandled);
        const uint32_t flags = camera->Flags();
        editor->ChooseLink(true, parent);
        // The camera has no keys: rotation and distance are passed on.
        EXPECT_EQ(editor->state.inheritRotation, 1);
        EXPECT_EQ(editor->state.inheritDistance, 1);
        EXPECT_EQ(camera->Flags(), flags | C3dObject::kLinkNoScale) << "only the size limit reaches the camera";
        EXPECT_EQ(camera->Parent(), nullptr);
        EXPECT_EQ(editor->Apply(), kStatusHandled);
        EXPECT_EQ(camera->Parent(), parent) << "OK links the camera";
        EXPECT_TRUE(camera->Flags() & C3dObject::kLinkNoScale) << "a camera's size is never inherited";
        EXPECT_FALSE(camera->Flags() & (C3dObject::kLinkNoRotation | C3dObject::kLinkOffsetOnly));
    }));
}

// A keyed main camera given a parent through the camera editor keeps its world motion: at each
// key time it stands where it stood before.
TEST_F(StartupTest, ANewParentFromTheCameraEditorKeepsTheMainCamerasKeyedMotion)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        auto* camera = dynamic_cast<C3dCamera*>(document.StandardCamera(0));
        ASSERT_NE(camera, nullptr);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        C3dObject* parent = StartupSpheres(document).front();
        ASSERT_EQ(parent->PlaceAtWorldPosition(C3dVector(4.0, 1.0, -3.0), false, false), kNoErr);
        std::vector<C3dVector> where;
        for (double t : {0.0, 1.0}) {
            uint8_t changed = 0;
            ASSERT_EQ(camera->PlaceAtWorldPosition(C3dVector(t * 5.0, 2.0, -10.0 + t), false, false), kNoErr);
            ASSERT_EQ(camera->SetKeyAtTime(&t, &changed, 2), kNoErr);
        }
        auto at = [&](double t) {
            uint8_t changed = 0;
            (void)camera->EvaluateTransformAtTime(&t, &changed, -1);
            C3dVector p;
            return camera->GetWorldPosition(p);
        };
        for (double t : {0.0, 1.0})
            where.push_back(at(t));
        auto* editor = dynamic_cast<CEditCamera*>(app.PaletteManager().Window(CPaletteManager::kEditCamera));
        ASSERT_NE(editor, nullptr);
        editor->document = &document;
        ASSERT_EQ(editor->Open(false), kStatusHandled);
        EXPECT_FALSE(editor->savedWorldKeys.empty()) << "the keyed placements are taken at loading";
        editor->ChooseLink(true, parent);
        EXPECT_EQ(editor->Apply(), kStatusHandled);
        ASSERT_EQ(camera->Parent(), parent);
        for (size_t i = 0; i < where.size(); ++i) {
            const C3dVector p = at(double(i));
            EXPECT_NEAR(p.x, where[i].x, 1e-6) << "t " << i;
            EXPECT_NEAR(p.y, where[i].y, 1e-6) << "t " << i;
            EXPECT_NEAR(p.z, where[i].z, 1e-6) << "t " << i;
        }
    }));
}

// On a path parent the main camera's position along it is typed as a percentage of the path
// (held to 0 .. 100 with a beep on an open path) and written on OK; without constrain to path
// the field takes nothing.
TEST_F(StartupTest, ThePathPositionIsTypedAsAPercentageOfTheParentPathAndWrittenOnOk)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        auto* camera = dynamic_cast<C3dCamera*>(document.StandardCamera(0));
        ASSERT_NE(camera, nullptr);
        auto* path = NewValidEntity<C3dPath>();
        ASSERT_NE(path, nullptr);
        for (double x : {0.0, 2.0, 4.0, 6.0, 8.0}) {
            CPathVertex v(C3dVector(x, 1.0, 0.0));
            v.flags = 0;
            ASSERT_EQ(path->SetVertex(v, -1), kNoErr);
        }
        ASSERT_EQ(AddToBaseSystem(document.Database(), path), kNoErr);
        (void)document.RebuildSpools(false);
        auto* editor = dynamic_cast<CEditCamera*>(app.PaletteManager().Window(CPaletteManager::kEditCamera));
        ASSERT_NE(editor, nullptr);
        editor->document = &document;
        ASSERT_EQ(editor->Open(false), kStatusHandled);
        EXPECT_FALSE(editor->TypePathPercent(50.0));
        EXPECT_EQ(editor->changeBits & CEditCamera::kChangedPathPosition, 0u) << "not on a path: nothing";
        editor->ChooseLink(true, path);
        EXPECT_DOUBLE_EQ(editor->state.pathLength, 4.0) << "four segments";
        CElement* group = nullptr;
        ASSERT_EQ(editor->HoElement()->FindByPathName("tab 2 container|link item pos on path", group), kNoErr);
        CUIMessage constrain(CUIMessage::kUIMsgNotify, "link check constrain", "", "edit camera", CUIMessage::kMsgLocal);
        (void)editor->DispatchUIMessage(&constrain);
        ASSERT_EQ(editor->state.constrainToPath, 1) << "a path parent can be followed";
        EXPECT_TRUE(group->Visible()) << "the path position group shows";
        const int beeps = editor->beeps;
        EXPECT_TRUE(editor->TypePathPercent(130.0)) << "an open path holds it to 100";
        EXPECT_EQ(editor->beeps, beeps + 1);
        EXPECT_DOUBLE_EQ(editor->state.pathPosition, 4.0);
        EXPECT_FALSE(editor->TypePathPercent(25.0));
        EXPECT_DOUBLE_EQ(editor->state.pathPosition, 1.0);
        EXPECT_TRUE(editor->changeBits & CEditCamera::kChangedPathPosition);
        std::string shown = editor->PathPercentText();
        for (char& c : shown)
            if (c == ',')
                c = '.';
        EXPECT_EQ(shown, "25.0");
        editor->DragPathPosition(100);  // a tenth of the path
        EXPECT_NEAR(editor->state.pathPosition, 1.4, 1e-12);
        editor->DragPathPosition(-5000);
        EXPECT_DOUBLE_EQ(editor->state.pathPosition, 0.0) << "held at the start";
        editor->DragPathPosition(250);
        EXPECT_EQ(editor->Apply(), kStatusHandled);
        EXPECT_EQ(camera->Parent(), path);
        EXPECT_TRUE(camera->Flags() & C3dObject::kFollowPath);
        EXPECT_FLOAT_EQ(camera->PathParameter(), 1.0f);
    }));
}

// The fly-around with keys queued before it starts: Escape ends it after one frame and gives
// the view back with no camera changed; Up then Return with the director's view keeps the tour
// on the director's camera, spun a little faster, and keys nothing; Return with the main
// camera's view in animation mode keys the main camera.
TEST_F(StartupTest, TheFlyAroundEndsOnItsKeysAndReturnKeepsTheTourOnTheViewsCamera)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        auto* main = dynamic_cast<C3dCamera*>(document.StandardCamera(0));
        auto* director = dynamic_cast<C3dCamera*>(document.StandardCamera(7));
        ASSERT_TRUE(main && director);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        auto eyeOf = [](C3dCamera* c) {
            C3dVector p;
            return c->GetWorldPosition(p);
        };
        auto keys = [&](std::initializer_list<WPARAM> codes) {
            platform::FlushMessages(0, 0xFFFFFFFFu);
            for (WPARAM k : codes)
                ASSERT_TRUE(platform::PostMessage(doc->DestWindow(), WM_KEYDOWN, k, 0));
        };
        auto keyCount = [](C3dCamera* c) {
            uint32_t n = 0;
            for (uint32_t channel = 0; channel < c->ChannelCount(); ++channel)
                if (const w3dCTimelineBase* t = c->Timelines().Timeline(int32_t(channel)))
                    n += t->KeyCount();
            return n;
        };
        document.SetCurrentCamera(director);
        const C3dVector directorEye = eyeOf(director), mainEye = eyeOf(main);

        keys({VK_ESCAPE});
        SFlyAroundResult run;
        ASSERT_EQ(FlyAroundCamera(*doc, &run), kNoErr);
        EXPECT_EQ(run.frames, 1);
        EXPECT_FALSE(run.kept);
        EXPECT_EQ(document.CurrentCamera(), director) << "the view is given back";
        EXPECT_EQ(eyeOf(director).x, directorEye.x);
        EXPECT_EQ(eyeOf(director).z, directorEye.z);

        keys({VK_UP, VK_RETURN});
        ASSERT_EQ(FlyAroundCamera(*doc, &run), kNoErr);
        EXPECT_TRUE(run.kept);
        EXPECT_NEAR(run.spin, -0.0755, 1e-12);
        EXPECT_EQ(document.CurrentCamera(), director);
        const C3dVector moved = eyeOf(director);
        EXPECT_GT(std::fabs(moved.x - directorEye.x) + std::fabs(moved.z - directorEye.z), 1e-3)
            << "the director's camera takes the tour's view";
        EXPECT_EQ(keyCount(director), 0u) << "the director's camera records no key";
        EXPECT_EQ(eyeOf(main).x, mainEye.x) << "the main camera stays";

        // 'S' asks for leaf materials at each step while the OpenGL preview shows; the steps'
        // evaluation switch is as it was once the tour ends.
        document.SetCurrentCamera(main);
        document.SetAutoKey(true);
        CTimePalette::sInteractionFlags &= ~1u;
        keys({'S', VK_RETURN});
        ASSERT_EQ(FlyAroundCamera(*doc, &run), kNoErr);
        document.SetAutoKey(false);
        EXPECT_TRUE(run.materialsInPreview);
        EXPECT_EQ(CTimePalette::sInteractionFlags & 1u, 0u);
        EXPECT_FALSE(document.Flying());
        EXPECT_TRUE(run.kept);
        EXPECT_EQ(document.CurrentCamera(), main);
        EXPECT_GT(keyCount(main), 0u) << "the main camera is keyed in animation mode";
        document.SetCurrentCamera(director);
    }));
}

// The chiclets and the image view's commands: a hidden chiclet is a name the window does not know
// (but the window's own "edit chiclet"); the attributes chiclet opens the camera editor for a
// camera; the patch render answers whatever it is asked, beeping when there is nothing to resume;
// the patch rectangle comes from the marquee, the whole image when the marquee lies outside it;
// a modality change brings the menu states up to date.
TEST_F(StartupTest, TheChicletsAndTheImageViewsCommandsAnswerAsTheWindowShows)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CElement* attr = doc->Chiclet(1);
        CElement* edit = doc->Chiclet(2);
        ASSERT_TRUE(attr && edit && doc->PatchMarquee());

        // Hidden: not the window's (0), except the window's own edit chiclet message.
        (void)attr->Hide(false);
        (void)edit->Hide(false);
        EXPECT_EQ(StartupSend(app, "attr chiclet", "doc image"), 0);
        CUIMessage own(CUIMessage::kUIMsgNotify, "edit chiclet", "CDocWindow", "doc image", CUIMessage::kMsgLocal);
        EXPECT_EQ(doc->DispatchCommand(&own), kStatusHandled);
        CUIMessage other(CUIMessage::kUIMsgNotify, "edit chiclet", nullptr, "doc image", CUIMessage::kMsgLocal);
        EXPECT_EQ(doc->DispatchCommand(&other), 0);
        (void)attr->Show(false);

        // The attributes chiclet names the dialog by what is selected.
        CQuarn3dDocument& document = doc->Document();
        for (C3dObject* selected : {document.StandardCamera(0), static_cast<C3dObject*>(nullptr)}) {
            (void)ClearSelection(document.Selection());
            if (selected)
                (void)SelectObject(document.Selection(), selected, true);
            CUIMessage chiclet(CUIMessage::kUIMsgNotify, "attr chiclet", nullptr, "doc image", CUIMessage::kMsgLocal);
            (void)doc->DispatchCommand(&chiclet);
            EXPECT_STREQ(chiclet.IDName(), selected ? "edit camera" : "edit objattrs");
        }

        // The patch render: only in the image view, for x 0 (restart) or 1 (resume).
        C3dRaytraceParm& parms = *document.GetRaytraceParm();
        const struct {
            uint32_t state;
            int32_t x;
            int32_t progress;
            uint32_t request;
            uint32_t beeps;
        } renders[] = {
            {CDocWindow::kDocStateImage, 0, 5, CDocWindow::kRenderStart | CDocWindow::kRenderDiscard, 0},
            {CDocWindow::kDocStateImage, 1, -1, CDocWindow::kRenderStart, 1},
            {CDocWindow::kDocStateImage, 1, 5, CDocWindow::kRenderStart, 0},
            {CDocWindow::kDocStateImage, 2, 5, 0, 0},
            {CDocWindow::kDocStateWorking, 0, 5, 0, 0},
        };
        for (const auto& r : renders) {
            doc->SetDisplayFlags(r.state);
            doc->SetRenderRequest(0);
            parms.progress[C3dRaytraceParm::kSavedBlockSize] = r.progress;
            const uint32_t beeps = platform::BeepCount();
            CUIMessage patch(CUIMessage::kUIMsgNotify, "patch render", nullptr, "doc image", CUIMessage::kMsgLocal);
            patch.SetXY0(r.x, 0);
            EXPECT_EQ(doc->DispatchCommand(&patch), kStatusHandled) << r.x;
            EXPECT_EQ(doc->RenderRequest(), r.request) << r.x;
            EXPECT_EQ(platform::BeepCount() - beeps, r.beeps) << r.x;
        }

        // The patch rectangle from the marquee, in image pixels; outside the image: all of it.
        CImage* render = document.RenderImage();
        const CiRect whole = render->TotalArea();
        auto patch = [&] {
            CDocSettings* settings = document.GetDocSettings();
            CHolder hold(settings, true);
            const SDocSettings& s = *settings->Record();
            return CiRect(s.renderTop, s.renderLeft, s.renderBottom, s.renderRight);
        };
        auto plop = [&](int32_t mode) {
            CUIMessage m(CUIMessage::kUIMsgNotify, "plop render mode", nullptr, "display palette",
                         CUIMessage::kMsgLocal);
            m.SetPar2(mode);
            m.CCFEntryParms::SetPar2(mode);
            return doc->DispatchCommand(&m);
        };
        (void)doc->PatchMarquee()->Hide(false);
        ASSERT_EQ(doc->PatchMarquee()->SetLocation(CiRect(10, 20, 30, 60), false), kNoErr);
        EXPECT_EQ(plop(1), 0);
        EXPECT_TRUE(doc->PatchMarquee()->Visible());
        const double sx = double(whole.Width()) / doc->ViewSize().x, sy = double(whole.Height()) / doc->ViewSize().y;
        EXPECT_EQ(patch(), CiRect(int32_t(10 * sy), int32_t(20 * sx), int32_t(30 * sy), int32_t(60 * sx)));
        EXPECT_EQ(plop(0), 0);
        EXPECT_FALSE(doc->PatchMarquee()->Visible());
        EXPECT_EQ(patch(), whole);
        ASSERT_EQ(doc->PatchMarquee()->SetLocation(CiRect(-50, -90, -20, -40), false), kNoErr);
        EXPECT_EQ(plop(1), 0);
        EXPECT_FALSE(doc->PatchMarquee()->Visible()) << "an empty patch shows nothing";
        EXPECT_EQ(patch(), whole);

        // A modality change: the menu states, handled.
        CUIMessage modality(CUIMessage::kUIMsgNotify, "ModalityChanged", "CUIHostCanvas", "", CUIMessage::kMsgLocal);
        CMenu* file = app.PaletteManager().MenuBar().at(0);
        ASSERT_TRUE(file->EnableItem(int32_t(kCommandRevert), true));
        EXPECT_EQ(doc->DispatchCommand(&modality), kStatusHandled);
        EXPECT_FALSE(StartupMenuEnabled(app, kCommandRevert)) << "a new document has no file to revert to";
    }));
}

// The save-changes question: a quit or an open of a changed document asks it first; "save
// cancel" leaves the program running and the document changed; "dont save" ends a waiting quit,
// and runs a waiting open with the changes dropped.
TEST_F(StartupTest, AQuitOrOpenOfAChangedDocumentAsksAboutTheChangesFirst)
{
    const std::string scene = Path("other.vl7");
    CStartupTestApp& app = MakeApp();
    app.runLoop = true;
    app.stopAfterPasses = 2500;
    bool stoppedByAnswer = false;
    EXPECT_TRUE(Run([&](CStartupTestApp& a) {
        CPaletteManager& manager = a.PaletteManager();
        CDocWindow* doc = manager.DocWindow();
        CUIHostCanvas* question = manager.Window(CPaletteManager::kSaveChanges);
        ASSERT_TRUE(doc && question);
        ASSERT_EQ(WriteSceneDocument(doc->Document(), CFileSp(scene.c_str())), kNoErr);
        ASSERT_EQ(StartupSend(a, "sphere", "create palette"), kStatusHandled);
        ASSERT_TRUE(doc->DocumentFlags() & CDocWindow::kDocumentChanged);

        // Quit: the question, once; a second quit while it waits only answers.
        StartupChooseCommand(a, kCommandQuit);
        EXPECT_TRUE(a.IsRunning());
        EXPECT_TRUE(question->Visible());
        EXPECT_TRUE(doc->DocumentFlags() & CDocWindow::kQuitWaiting);
        EXPECT_EQ(manager.ExecuteCommand(kCommandQuit), kStatusCancelled) << "the question is modal";
        EXPECT_EQ(StartupSend(a, "save cancel", "save changes"), 0);
        EXPECT_FALSE(question->Visible());
        EXPECT_EQ(doc->DocumentFlags() & (CDocWindow::kQuitWaiting | CDocWindow::kOpenPending), 0u);
        EXPECT_TRUE(doc->DocumentFlags() & CDocWindow::kDocumentChanged);
        EXPECT_TRUE(a.IsRunning());

        // Merge without Option: the question first, the merge waiting with its flags.
        EXPECT_EQ(manager.OpenDocument(true, nullptr, false), kNoErr);
        EXPECT_EQ(doc->DocumentFlags() & CDocWindow::kOpenPending, CDocWindow::kOpenWaiting | CDocWindow::kOpenMerges);
        EXPECT_EQ(StartupSend(a, "save cancel", "save changes"), 0);
        // Open a file: "dont save" opens it, dropping the sphere.
        const CFileSp file(scene.c_str());
        EXPECT_EQ(manager.OpenDocument(false, &file, false), kNoErr);
        EXPECT_EQ(doc->DocumentFlags() & CDocWindow::kOpenPending, CDocWindow::kOpenWaiting);
        EXPECT_EQ(StartupSpheres(doc->Document()).size(), 1u) << "nothing opened yet";
        (void)StartupSend(a, "dont save", "save changes");
        EXPECT_EQ(doc->DocumentFlags() & CDocWindow::kOpenPending, 0u);
        EXPECT_TRUE(StartupSpheres(doc->Document()).empty()) << "the file has no sphere";
        EXPECT_STREQ(doc->Document().GetFileSpec().Path(), scene.c_str());
        EXPECT_EQ(doc->DocumentFlags() & (CDocWindow::kDocumentChanged | CDocWindow::kDocumentFromFile),
                  CDocWindow::kDocumentFromFile);

        // Changed again, quit, and "dont save": the program ends.
        ASSERT_EQ(StartupSend(a, "cube", "create palette"), kStatusHandled);
        StartupChooseCommand(a, kCommandQuit);
        EXPECT_TRUE(question->Visible());
        (void)StartupSend(a, "dont save", "save changes");
        stoppedByAnswer = !a.IsRunning();
    }));
    EXPECT_TRUE(stoppedByAnswer);
}

// The status lines of the working view, as the heartbeat writes them into the control palette
// while the pointer is over the view: a new document counts its one ground (not its cameras),
// a single selected object shows its name (a camera its special name; with language 1 the
// count), a selection its count.
TEST_F(StartupTest, TheStatusLinesCountTheSceneOrNameTheSelectedObject)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& a) {
        CPaletteManager& manager = a.PaletteManager();
        CDocWindow* doc = manager.DocWindow();
        auto* palette = dynamic_cast<CControlPalette*>(manager.Window(CPaletteManager::kControlPalette));
        ASSERT_TRUE(doc && palette);
        SSelectionRecord& selection = doc->Document().Selection();
        const auto lines = [&] {
            // The pointer in the middle of the view, the lines out of date.
            const CiRect view = doc->WorkingRect();
            const C2iVector centre =
                doc->LocalToFulcrumDesktop(C2iVector((view.left + view.right) / 2, (view.top + view.bottom) / 2));
            platform::SetCursorPos(POINT{centre.x, centre.y});
            doc->SetStatusLinesCurrent(false);
            doc->SetRedrawFlags(0);
            (void)doc->Heartbeat(nullptr);
            return palette->TopText() + " / " + palette->BottomText();
        };
        ClearSelection(selection);
        const std::string empty = lines();
        EXPECT_EQ(empty.substr(0, empty.find(" / ")), "1 object") << empty;

        ASSERT_EQ(StartupSend(a, "sphere", "create palette"), kStatusHandled);
        C3dObject* sphere = StartupMade(*doc);
        ASSERT_NE(sphere, nullptr);
        struct Case {
            bool selectSphere, selectCamera;
            CIntlSupport::EIntlConstants language;
            std::string top;
        };
        const Case cases[] = {
            {true, false, CIntlSupport::kEuropean, sphere->Name()},
            {true, false, CIntlSupport::kKanji, "1 object"},
            {true, true, CIntlSupport::kEuropean, "2 objects"},
            {false, true, CIntlSupport::kEuropean, "Main Camera"}, // the camera's special name
            {false, false, CIntlSupport::kEuropean, "2 objects"},
        };
        const CIntlSupport::EIntlConstants language = CIntlSupport::language;
        for (const Case& c : cases) {
            ClearSelection(selection);
            if (c.selectSphere)
                (void)SelectObject(selection, sphere, false);
            if (c.selectCamera)
                (void)SelectObject(selection, doc->Document().StandardCamera(0), false);
            CIntlSupport::SetLanguage(c.language);
            const std::string shown = lines();
            EXPECT_EQ(shown.substr(0, shown.find(" / ")), c.top) << shown;
            EXPECT_NE(shown.find("polygon"), std::string::npos) << shown;
        }
        CIntlSupport::SetLanguage(language);

        // Over the OpenGL preview, its own beat keeps the lines: only strictly inside it, only
        // while it shows and no dialog is modal.
        CPreviewScreen* screen = CPreviewScreen::sScreen;
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(doc->PlacePreviewScreen(), kNoErr);
        (void)screen->Show(true);
        const CiRect over = screen->Destination();
        ASSERT_TRUE(over.NotEmpty());
        struct HookCase {
            POINT at;
            bool shown, modal, writes;
        };
        const HookCase hooks[] = {
            {{(over.left + over.right) / 2, (over.top + over.bottom) / 2}, true, false, true},
            {{over.left, (over.top + over.bottom) / 2}, true, false, false},
            {{(over.left + over.right) / 2, over.bottom}, true, false, false},
            {{(over.left + over.right) / 2, (over.top + over.bottom) / 2}, false, false, false},
            {{(over.left + over.right) / 2, (over.top + over.bottom) / 2}, true, true, false},
        };
        for (const HookCase& h : hooks) {
            SCOPED_TRACE(testing::Message() << h.at.x << "," << h.at.y << " shown " << h.shown << " modal " << h.modal);
            if (h.shown)
                (void)screen->Show(true);
            else
                (void)screen->Hide();
            if (h.modal)
                manager.Commands().IncreaseModality();
            platform::SetCursorPos(h.at);
            doc->SetStatusLinesCurrent(false);
            EXPECT_EQ(PreviewScreenPointerHook(*screen), kNoErr);
            EXPECT_EQ(doc->StatusLinesCurrent(), h.writes);
            if (h.modal)
                manager.Commands().DecreaseModality();
        }
        (void)screen->Hide();
    }));
}

// Menu codes: web link NN opens its address and the code becomes 'link'; a code past the
// recent-file range does nothing; the menu bar's names, "attibutes" as written, the others 1;
// "edit sky&fog" opens the sky lab and still answers 0.
TEST_F(StartupTest, MenuCodesRouteToTheirCommandsAndTheLinksOpenOnlyWebAddresses)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CPaletteManager& manager = app.PaletteManager();
        std::vector<std::vector<std::string>> opened;
        gShellOpenLauncher = [&](const std::vector<std::string>& argv) {
            opened.push_back(argv);
            return 0;
        };
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(manager.WebLinks().AddLink(CWebLinks::MakeLink(
                          ("link " + std::to_string(i)).c_str(),
                          i == 3 ? "file:/etc/passwd" : ("https://example.org/" + std::to_string(i)).c_str())),
                      kNoErr);
        uint32_t code = MenuCode("lk07");
        EXPECT_EQ(manager.ExecuteCommand(code), kStatusHandled);
        EXPECT_EQ(code, MenuCode("link"));
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], (std::vector<std::string>{"xdg-open", "https://example.org/7"}));
        code = MenuCode("lk03");
        EXPECT_EQ(manager.ExecuteCommand(code), kErrNotFound) << "not a web address";
        code = MenuCode("lk12");
        EXPECT_EQ(manager.ExecuteCommand(code), kErrNotFound) << "past the table";
        EXPECT_EQ(opened.size(), 1u);
        manager.WebLinks().Clear();
        code = MenuCode("lk00");
        EXPECT_EQ(manager.ExecuteCommand(code), kErrNotFound);
        EXPECT_EQ(RunShellOpen("-n"), kErrNotFound);
        EXPECT_EQ(RunShellOpen(Path("no such file").c_str()), kErrNotFound);

        // The help commands: the guides of the "Docs" folder beside the program, two web pages.
        opened.clear();
        fs::create_directories(Path("Docs"));
        WriteFile("Docs/IntegrationGuide.pdf", "%PDF");
        WriteFile("Docs/Quarn6ArtistGuide.htm", "<html></html>");
        for (const uint32_t help : {MenuCode("htut"), MenuCode("help"), MenuCode("hlpf"), MenuCode("htec")}) {
            code = help;
            EXPECT_EQ(manager.ExecuteCommand(code), kStatusHandled) << FourCCText(help);
        }
        ASSERT_EQ(opened.size(), 4u);
        EXPECT_EQ(opened[0][1], Path("Docs/IntegrationGuide.pdf"));
        EXPECT_EQ(opened[1][1], Path("Docs/Quarn6ArtistGuide.htm"));
        EXPECT_EQ(opened[2][1], kHelpForumAddress);
        EXPECT_EQ(opened[3][1], kTechnicalSupportAddress);
        // A guide that is not installed is not opened, and the user is told so.
        fs::remove(Path("Docs/IntegrationGuide.pdf"));
        code = MenuCode("htut");
        testing::internal::CaptureStderr();
        EXPECT_EQ(manager.ExecuteCommand(code), kStatusHandled);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find("The help is not installed: \"" + Path("Docs/IntegrationGuide.pdf") + "\" is missing."),
                  std::string::npos) << told;
        EXPECT_EQ(opened.size(), 4u);
        gShellOpenLauncher = nullptr;

        // Recent files: a code beyond the twenty-one, and one past the entries, do nothing.
        const uint32_t changed = manager.DocWindow()->DocumentFlags();
        EXPECT_EQ(manager.ExecuteCommand(CRecentFiles::kFirstCode + 21), kStatusHandled);
        EXPECT_EQ(manager.ExecuteCommand(CRecentFiles::kFirstCode + 3), kStatusHandled);
        EXPECT_EQ(manager.DocWindow()->DocumentFlags(), changed);

        // The menu bar's names.
        EXPECT_EQ(StartupSend(app, "attributes", "menu bar"), 1);
        EXPECT_EQ(StartupSend(app, "nothing of ours", "menu bar"), 1);
        EXPECT_EQ(StartupSend(app, "attibutes", "menu bar"), kStatusHandled);
        CUIHostCanvas* attributes = manager.Window(CPaletteManager::kEditObjAttrs);
        ASSERT_NE(attributes, nullptr);
        EXPECT_TRUE(attributes->Visible());
        attributes->EndModal();
        (void)attributes->Hide();
        CUIHostCanvas* lab = manager.Window(CPaletteManager::kEditSkyFog);
        ASSERT_NE(lab, nullptr);
        EXPECT_EQ(StartupSend(app, "edit sky&fog", "sky&fog palette"), 0);
        EXPECT_TRUE(lab->Visible()) << "opened, and the chain went on";
        if (lab->Modality())
            lab->EndModal();
        (void)lab->Hide();
    }));
}

// "new document" replaces the document window: the new one has a new scene of the sizes, takes
// the old window's gamma, dither and animation mode and the report switch the message carries,
// and stamps the document's version; the old
// window is gone and the new one works (a sphere is made and drawn).
TEST_F(StartupTest, ANewDocumentReplacesTheWindowAndKeepsItsRenderSettings)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CPaletteManager& manager = app.PaletteManager();
        CDocWindow* old = manager.DocWindow();
        ASSERT_NE(old, nullptr);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        CDocRenderOptions oldOptions(*old);
        oldOptions.RenderFlags() |= kRenderPostGamma;
        oldOptions.RenderFlags() &= ~uint32_t(kRenderDither);
        old->Document().SetAutoKey(true);
        // Time scales zoomed away from their default.
        auto* timePalette = dynamic_cast<CTimePalette*>(manager.Window(CPaletteManager::kTimePalette));
        auto* timeRoom = dynamic_cast<CTimeRoom*>(manager.Window(CPaletteManager::kTimeRoom));
        auto* composer = dynamic_cast<CMaterialComposer*>(manager.Window(CPaletteManager::kMaterialComposer));
        auto* terrainEditor = dynamic_cast<CTerrainEditor*>(manager.Window(CPaletteManager::kTerrainEditor));
        ASSERT_TRUE(timePalette && timeRoom && composer && terrainEditor);
        for (int i = 0; i < 5; ++i)
            (void)timePalette->ZoomScale(1);
        ASSERT_GT(timePalette->SecondsPerPixel(), 0.009f);
        timeRoom->SetSecondsPerPixel(0.3f);
        composer->timeControls.SetSecondsPerPixel(0.3f);
        terrainEditor->timeControls.SetSecondsPerPixel(0.3f);
        // The terrain editor's new-terrain options away from their start.
        terrainEditor->newTerrainMode = FourCC("cm05");
        terrainEditor->newTerrainFlags[1] = 0;
        terrainEditor->newTerrainTest = FourCC("twst");

        CUIMessage message(CUIMessage::kUIMsgNotify, "new document", nullptr, "doc window", CUIMessage::kMsgGlobal);
        message.SetXY0(320, 200);
        message.SetXY1(400, 300);
        message.SetPar1(1);
        (void)manager.Commands().SendUIMessage(&message);
        CDocWindow* made = manager.DocWindow();
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made, old);
        EXPECT_EQ(CDocWindow::sDocWindow, made);
        EXPECT_TRUE(StartupSpheres(made->Document()).empty()) << "a new scene";
        EXPECT_TRUE(made->BoundsManipulation() && made->RotationManipulation()) << "the new window has its handles";
        CImage* render = made->Document().RenderImage();
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(C2iVector(int32_t(render->UnitsPerRow()), int32_t(render->TotalRows())), C2iVector(400, 300));
        CDocRenderOptions options(*made);
        EXPECT_TRUE(options.RenderFlags() & kRenderPostGamma);
        EXPECT_FALSE(options.RenderFlags() & kRenderDither);
        EXPECT_TRUE(made->Document().AutoKey());
        EXPECT_EQ(made->OptionCommands().GetRenderOptionState(3), 1) << "the render report switch passes on";
        EXPECT_EQ(made->DocumentFlags() & (CDocWindow::kDocumentChanged | CDocWindow::kDocumentFromFile), 0u);
        {
            CDocSettings* settings = made->Document().GetDocSettings();
            CHolder hold(settings, true);
            EXPECT_EQ(settings->Record()->version, 0x0701004Au);
        }
        for (float scale : {timePalette->SecondsPerPixel(), timeRoom->SecondsPerPixel(),
                            composer->timeControls.SecondsPerPixel(), terrainEditor->timeControls.SecondsPerPixel()})
            EXPECT_FLOAT_EQ(scale, 0.0045f);
        EXPECT_EQ(terrainEditor->newTerrainMode, FourCC("cm00"));
        EXPECT_EQ(terrainEditor->newTerrainFlags[1], 1);
        EXPECT_EQ(terrainEditor->newTerrainTest, 0u);
        EXPECT_NEAR(timePalette->VisibleSpan(), timePalette->GuideLineRect().Width() * double(0.0045f), 1e-9)
            << "the visible span follows the scale";
        EXPECT_TRUE(made->Visible());
        made->Document().SetAutoKey(false);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        EXPECT_EQ(StartupSpheres(made->Document()).size(), 1u);
        made->InvalidateViews(true, true);
        EXPECT_EQ(made->UpdateViews(), kNoErr);
        (void)app.Heartbeat(true, false, true);
    }));
}

// The default scene beside the program opens at start-up into the new document: its objects
// are there, it counts as unchanged and as no file of its own (the first Save asks for a name).
TEST_F(StartupTest, TheDefaultSceneBesideTheProgramOpensAsAnUnnamedUnchangedDocument)
{
    const std::string scene = Path("Default Scene.vl7");
    EXPECT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(StartupSend(a, "sphere", "create palette"), kStatusHandled);
        ASSERT_EQ(WriteSceneDocument(doc->Document(), CFileSp(scene.c_str())), kNoErr);
    }));
    Restart();
    EXPECT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(StartupSpheres(doc->Document()).size(), 1u) << "the default scene's sphere";
        EXPECT_EQ(doc->DocumentFlags() & (CDocWindow::kDocumentChanged | CDocWindow::kDocumentFromFile |
                                          CDocWindow::kConvertedDocument),
                  CDocWindow::kConvertedDocument);
    }));
}

// A new document's window takes over the view dots' saved views, a copy of the material put
// aside and the copied objects; with "copy sky" on it takes the old scene's sky and sunlight in
// place of its own, with it off it keeps its own.
TEST_F(StartupTest, ANewDocumentTakesTheSavedViewsTheMaterialAsideTheCopiesAndWithCopySkyTheSky)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CPaletteManager& manager = app.PaletteManager();
        CDocWindow* old = manager.DocWindow();
        ASSERT_NE(old, nullptr);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        C3dObject* sphere = StartupMade(*old);
        ASSERT_NE(sphere, nullptr);
        ClearSelection(old->Document().Selection());
        (void)SelectObject(old->Document().Selection(), sphere, true);
        dynamic_cast<C3dMaterial&>(*sphere->Material()).ColorChannel(0).constantA = C3dColor(0.3f, 0.6f, 0.9f);
        StartupChooseCommand(app, CDocWindow::kMenuCopyMaterial);
        StartupChooseCommand(app, MenuCode("copy"));
        ASSERT_EQ(StartupSendControl(app, 1, "view control", 0), kStatusHandled);
        auto* scene = dynamic_cast<C3dCamera*>(old->Document().StandardCamera(0));
        ASSERT_NE(scene, nullptr);
        scene->SetAngles(C3dVector(0.25, -0.5, 0.0));
        CUIMessage dot(CUIMessage::kUIMsgNotify, "view dot", nullptr, "doc window", CUIMessage::kMsgGlobal);
        dot.SetPar2(2);
        dot.SetPar4(2);
        ASSERT_EQ(manager.Commands().SendUIMessage(&dot), kStatusHandled);
        C3dAnimBase* sky = old->Document().Sky();
        C3dAnimBase* sun = old->Document().SunLight();
        ASSERT_TRUE(sky && sun);
        // Timelines mark the old sky (a new one has none).
        ASSERT_EQ(sky->CreateAllTimelines(), kNoErr);
        ASSERT_NE(sky->Timelines().Count(), 0u);
        SetPrefByte(kPrefCopySky, 1);

        auto renew = [&] {
            CUIMessage message(CUIMessage::kUIMsgNotify, "new document", nullptr, "doc window", CUIMessage::kMsgGlobal);
            message.SetXY0(320, 200);
            message.SetXY1(320, 200);
            (void)manager.Commands().SendUIMessage(&message);
            return manager.DocWindow();
        };
        CDocWindow* made = renew();
        ASSERT_TRUE(made && made != old);
        CQuarn3dDocument& document = made->Document();
        auto* kept = dynamic_cast<C3dCamera*>(document.DotCamera(2));
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(C3dObject::TestAttributeFlag(kept, 0x80000)) << "the dot still holds a view";
        EXPECT_EQ(kept->viewIndex, 0);
        EXPECT_DOUBLE_EQ(kept->pitch, 0.25);
        EXPECT_DOUBLE_EQ(kept->yaw, -0.5);
        auto* aside = dynamic_cast<C3dMaterial*>(made->CurrentEntity());
        ASSERT_NE(aside, nullptr);
        EXPECT_FLOAT_EQ(aside->ColorChannel(0).constantA.b, 0.9f);
        EXPECT_EQ(document.Sky(), sky) << "the old scene's sky came over";
        EXPECT_EQ(document.SunLight(), sun);
        EXPECT_EQ(sky->Owner(), document.Database());
        EXPECT_TRUE(StartupSpheres(document).empty());
        StartupChooseCommand(app, CDocWindow::kMenuPaste);
        EXPECT_EQ(StartupSpheres(document).size(), 1u) << "what was copied before pastes";

        SetPrefByte(kPrefCopySky, 0);
        CDocWindow* again = renew();
        ASSERT_TRUE(again && again != made);
        ASSERT_NE(again->Document().Sky(), nullptr);
        EXPECT_EQ(again->Document().Sky()->Timelines().Count(), 0u) << "its own sky";
    }));
}

// The image view as the screen shows it: the render image's pixels, the view framed in grey on
// the border in the background colour, and the patch marquee framed with its badge.
TEST_F(StartupTest, TheImageViewShowsTheRenderFramedOnItsBorderWithThePatchMarquee)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->Resize(C2iVector(500, 400), false));
        CImage* render = NewWhiteRenderImage(200, 100);
        ASSERT_NE(render, nullptr);
        (void)render->SetIVs(0xFF2050A0u);
        C3dDocument::SetRenderImage(&doc->Document(), render);
        doc->SetImagePlacement(CiRect(0, 0, 100, 200));
        doc->SetDisplayState(CDocWindow::kDocStateImage);
        doc->SetRedrawFlags(doc->RedrawFlags() | CDocWindow::kRedrawBlit);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        const CiRect view = doc->ViewElement()->Location();
        EXPECT_EQ(view.Width(), 200);
        EXPECT_EQ(view.Height(), 100);
        EXPECT_GT(view.left, doc->WorkingRect().left) << "centred with a border";

        auto screen = [&] {
            const CiRect r = doc->HoElement()->Location();
            CImParms parms;
            auto image = std::make_unique<CImage>(
                CImCreation(app.SpoolEnv(), uint32_t(r.Width()), uint32_t(r.Height())), parms);
            (void)image->SetIVs(0xFF000000u);
            EXPECT_EQ(doc->RasterizeOnto(image.get()), kNoErr);
            return image;
        };
        // The window's layers may round each channel by a step.
        auto at = [](CImage* image, int32_t x, int32_t y) {
            const CiRect all = image->TotalArea();
            CImNavigator nav(image, &all);
            uint32_t p = nav.AtAbs(x, y)->Get() & 0xFFFFFFu;
            for (uint32_t known : {0x2050A0u, 0x808080u}) {
                bool near = true;
                for (int shift = 0; shift <= 16; shift += 8)
                    near = near && std::abs(int32_t((p >> shift) & 0xFF) - int32_t((known >> shift) & 0xFF)) <= 2;
                if (near)
                    p = known;
            }
            return p;
        };
        std::unique_ptr<CImage> shot = screen();
        EXPECT_EQ(at(shot.get(), view.left + 50, view.top + 50), 0x2050A0u) << "the render";
        EXPECT_EQ(at(shot.get(), view.left - 1, view.top + 50), 0x808080u) << "the frame";
        EXPECT_EQ(at(shot.get(), view.left + 50, view.bottom), 0x808080u);
        EXPECT_EQ(at(shot.get(), view.left - 5, view.top + 50), doc->Draw().backgroundColour & 0xFFFFFFu)
            << "the border";

        // The marquee: a grey frame around it and its badge beside it, in the image view.
        CElement* marquee = doc->PatchMarquee();
        ASSERT_EQ(marquee->SetLocation(CiRect(20, 60, 80, 150), false), kNoErr);
        (void)marquee->Show(false);
        doc->SetRedrawFlags(doc->RedrawFlags() | CDocWindow::kRedrawBlit);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        shot = screen();
        ASSERT_NE(doc->ImageView(), nullptr);
        EXPECT_EQ(at(doc->ImageView(), 59, 50), 0x808080u) << "the marquee's frame in the image view";
        EXPECT_EQ(doc->ViewElement()->Image(), doc->ImageView());
        EXPECT_EQ(at(shot.get(), view.left + 59, view.top + 50), 0x808080u) << "the marquee's frame";
        EXPECT_EQ(at(shot.get(), view.left + 100, view.top + 50), 0x2050A0u) << "its inside";
        const CiRect badge = doc->PatchBadge();
        EXPECT_EQ(badge.right, 60) << "left of the marquee";
        int32_t badged = 0;
        for (int32_t x = badge.left; x < badge.right; ++x)
            for (int32_t y = badge.top; y < badge.bottom && y < 100; ++y)
                badged += at(shot.get(), view.left + x, view.top + y) != 0x2050A0u;
        EXPECT_GT(badged, 20) << "the badge is drawn";

        // The border left of the view: a colour, then the grid picture of the window's file
        // (bars of 0xB4B4B4 on 0xCACACA) tiled there; a number without a picture keeps it, and
        // a colour puts it away again. Each choice redraws the working view; the image view
        // shows the border.
        auto background = [&](int32_t colour, int32_t picture) {
            CUIMessage message(CUIMessage::kUIMsgNotify, "background selector", nullptr, "doc window",
                               CUIMessage::kMsgGlobal);
            message.SetPar2(colour);
            message.SetPar3(picture);
            (void)app.PaletteManager().Commands().SendUIMessage(&message);
            EXPECT_EQ(doc->DisplayFlags() & 0xFu, CDocWindow::kDocStateWorking);
            doc->SetDisplayState(CDocWindow::kDocStateImage);
            doc->SetRedrawFlags(doc->RedrawFlags() | CDocWindow::kRedrawBlit);
            EXPECT_EQ(doc->UpdateViews(), kNoErr);
            EXPECT_EQ(doc->ViewElement()->Location(), view);
            return screen();
        };
        auto count = [&](CImage* image, uint32_t known) {
            int32_t n = 0;
            const CiRect all = image->TotalArea();
            CImNavigator nav(image, &all);
            for (int32_t y = view.top + 2; y < view.bottom - 2; ++y)
                for (int32_t x = view.left - 40; x < view.left - 2; ++x) {
                    const uint32_t p = nav.AtAbs(x, y)->Get();
                    bool near = true;
                    for (int shift = 0; shift <= 16; shift += 8)
                        near = near && std::abs(int32_t((p >> shift) & 0xFF) - int32_t((known >> shift) & 0xFF)) <= 2;
                    n += near;
                }
            return n;
        };
        const int32_t strip = 38 * (view.Height() - 4);
        shot = background(0x112233, 0);
        EXPECT_EQ(count(shot.get(), 0x112233u), strip);
        shot = background(0, 102);
        EXPECT_GT(count(shot.get(), 0xB4B4B4u), view.Height()) << "the grid's bars";
        EXPECT_EQ(count(shot.get(), 0xB4B4B4u) + count(shot.get(), 0xCACACAu), strip);
        shot = background(0, 999);
        EXPECT_GT(count(shot.get(), 0xB4B4B4u), view.Height()) << "no such picture: the grid stays";
        shot = background(0x112233, 0);
        EXPECT_EQ(count(shot.get(), 0x112233u), strip);

        // Back to the working view: the view image again.
        doc->InvalidateViews(false, true);
        EXPECT_EQ(doc->DisplayFlags() & 0xFu, CDocWindow::kDocStateWorking);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        EXPECT_EQ(doc->ViewElement()->Image(), doc->ViewImage());
    }));
}

// A random preset: entry (r x count) >> 32 of the material presets in the file the window's list
// names, which the window's current material also becomes; a file that is missing or damaged
// gives a default material.
TEST_F(StartupTest, ARandomPresetIsTheEntryTheRandomWordPicksOfItsFile)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        // Entry 55 of the list names the water presets.
        fs::create_directories(Path("Presets/Materials/Water"));
        const std::string file = Path("Presets/Materials/Water/Water.mat");
        {
            CResourceEnv env(CFileSp(file.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(),
                             CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
                             &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, false);
            ASSERT_TRUE(env.IsValid());
            CResourceEntityStore store(&env, app.SpoolEnv());
            for (int32_t i = 0; i < 3; ++i) {
                std::unique_ptr<C3dMaterial> preset(CreateMaterial());
                ASSERT_NE(preset, nullptr);
                preset->SetName(("Water " + std::to_string(i)).c_str());
                preset->SetResourceId(1000 + i);
                preset->SetFlag(0x40000000u, i == 2);
                ASSERT_EQ(preset->AddResEntries(store), kNoErr);
            }
        }
        CDocWindowCommandHost& host = doc->CommandHost();
        static uint32_t word = 0;
        host.randomWord = [] { return word; };
        const struct {
            uint32_t word;
            const char* name;
        } cases[] = {{0u, "Water 0"}, {0x55555555u, "Water 0"}, {0x55555556u, "Water 1"}, {0xFFFFFFFFu, "Water 2"}};
        for (const auto& c : cases) {
            word = c.word;
            C3dAnimBase* out = nullptr;
            ASSERT_EQ(host.MakeRandomPresetMaterial(out, 55), kNoErr);
            ASSERT_NE(out, nullptr);
            EXPECT_STREQ(out->Name(), c.name) << std::hex << c.word;
            auto* current = dynamic_cast<C3dMaterial*>(doc->CurrentMaterial());
            ASSERT_NE(current, nullptr);
            EXPECT_EQ(current->Flags(), static_cast<C3dMaterial*>(out)->Flags()) << "the current material took it";
            DisposeObject(out);
        }
        // Entry 55 names "Tropical Delight": once the file holds it, every word gives it.
        {
            CResourceEnv env(CFileSp(file.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(),
                             CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
                             &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, false);
            ASSERT_TRUE(env.IsValid());
            CResourceEntityStore store(&env, app.SpoolEnv());
            std::unique_ptr<C3dMaterial> preset(CreateMaterial());
            ASSERT_NE(preset, nullptr);
            preset->SetName("Tropical Delight");
            preset->SetResourceId(1003);
            ASSERT_EQ(preset->AddResEntries(store), kNoErr);
            CPresetDescription description;
            description.SetName("Tropical Delight");
            uint8_t record[kPresetDescriptionSize];
            description.Encode(record);
            ASSERT_EQ(store.WriteResEntry(CResRef("CPresetDescr", 1003), record, kPresetDescriptionSize), kNoErr);
        }
        for (uint32_t w : {0u, 0xFFFFFFFFu}) {
            word = w;
            C3dAnimBase* out = nullptr;
            ASSERT_EQ(host.MakeRandomPresetMaterial(out, 55), kNoErr);
            ASSERT_NE(out, nullptr);
            EXPECT_STREQ(out->Name(), "Tropical Delight") << std::hex << w;
            DisposeObject(out);
        }
        // Another entry's file is missing: a default material, no error.
        C3dAnimBase* plain = nullptr;
        ASSERT_EQ(host.MakeRandomPresetMaterial(plain, 47), kNoErr);
        ASSERT_NE(plain, nullptr);
        EXPECT_STRNE(plain->Name(), "Water 0");
        DisposeObject(plain);
        // A damaged file: cut in the middle.
        fs::resize_file(file, fs::file_size(file) / 2);
        C3dAnimBase* cut = nullptr;
        ASSERT_EQ(host.MakeRandomPresetMaterial(cut, 55), kNoErr);
        ASSERT_NE(cut, nullptr);
        DisposeObject(cut);
        host.randomWord = nullptr;
    }));
}

// After a save the first change of the objects offers the save again in the menu bar, once.
TEST_F(StartupTest, TheFirstChangeAfterASaveEnablesSaveInTheMenuBar)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CMenu* file = app.PaletteManager().MenuBar().at(0);
        ASSERT_TRUE(file->EnableItem(int32_t(kCommandSave), false));
        doc->SetSavePending(true);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        EXPECT_TRUE(StartupMenuEnabled(app, kCommandSave));
        EXPECT_FALSE(doc->SavePending());
        ASSERT_TRUE(file->EnableItem(int32_t(kCommandSave), false));
        (void)doc->NotifyObjectInfoChanged(CDocWindow::kInfoTransform, false);
        EXPECT_FALSE(StartupMenuEnabled(app, kCommandSave)) << "only the first change";
    }));
}

// Each document state switches exactly its items in the started program's menu bar; 'save' is
// disabled by a save and by an open until the next change.
TEST_F(StartupTest, EachStateSwitchesItsItemsAndSavingOrOpeningDisablesSave)
{
    const std::string scene = Path("states.vl7");
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        const struct {
            uint32_t state;
            std::vector<const char*> items;
        } states[] = {
            {kMenuStateSelection, {"cut ", "copy", "cler", "cpmt", "pamt", "cpma", "pama", "dupl", "repl", "mrep",
                                   "rrep", "desa", "invs", "edit", "attr", "obox", "olat", "grup", "ugrp"}},
            {kMenuStateEditable, {"edit"}},        {kMenuStateRevertable, {"rvrt"}},
            {kMenuStateGroupable, {"grup"}},       {kMenuStateUngroupable, {"ugrp"}},
            {kMenuStateUndoable, {"undo"}},        {kMenuStatePathable, {"crep"}},
            {kMenuStateExportable, {"expt"}},      {kMenuStateRedoable, {"redo"}},
            {kMenuStatePastable, {"pste"}},        {kMenuStateMarked, {"btvn"}},
            {kMenuStateBooleanConvertible, {"cobm"}}, {kMenuStateMeshOrTree, {"inst", "rein"}},
            {kMenuStateInstance, {"cost", "narm", "e3dT"}}, {kMenuStateAlways, {"narm", "e3dT"}},
            {kMenuStateTransform, {"e3dT"}},       {kMenuStateSavable, {"save"}},
            {3, {}},                               {8195, {}},
        };
        auto code = [](const char* item) {
            return uint32_t(uint8_t(item[0])) << 24 | uint32_t(uint8_t(item[1])) << 16 |
                   uint32_t(uint8_t(item[2])) << 8 | uint32_t(uint8_t(item[3]));
        };
        std::set<uint32_t> every;
        for (const auto& c : states)
            for (const char* item : c.items)
                every.insert(code(item));
        auto enableAll = [&] {
            for (const auto& c : states)
                SetMenuItemsForState(c.state, doc, true);
        };
        for (const auto& c : states) {
            enableAll();
            SetMenuItemsForState(c.state, doc, false);
            std::set<uint32_t> off;
            for (const char* item : c.items)
                off.insert(code(item));
            for (uint32_t item : every)
                EXPECT_EQ(StartupMenuEnabled(app, item), !off.count(item))
                    << "state " << c.state << ", item " << FourCCText(item);
        }
        SetMenuItemsForState(kMenuStateSelection, nullptr, false);  // no window: nothing happens

        // A save of a named document, then an open of it: each leaves 'save' disabled.
        enableAll();
        doc->Document().SetFileSpec(CFileSp(scene.c_str()));
        ASSERT_EQ(SaveSceneDocument(*doc, false, false), kNoErr);
        EXPECT_FALSE(StartupMenuEnabled(app, kCommandSave));
        EXPECT_TRUE(doc->SavePending());
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        EXPECT_TRUE(StartupMenuEnabled(app, kCommandSave)) << "the first change offers it again";
        ASSERT_EQ(OpenDocument(*doc, CFileSp(scene.c_str())), kNoErr);
        EXPECT_FALSE(StartupMenuEnabled(app, kCommandSave));
        // A failed open leaves the item alone.
        enableAll();
        EXPECT_NE(OpenDocument(*doc, CFileSp(Path("missing.vl7").c_str())), kNoErr);
        EXPECT_TRUE(StartupMenuEnabled(app, kCommandSave));
    }));
}

// The metaball chiclet turns every selected group of blobs into one mesh (threshold 0.45), named
// from entry 10 and undoable on its own; the groups stay.
// Two groups made from the Objects menu and ungrouped together: their members stand alone and
// are selected; one undo puts both groups back and selects both, the first replacing what was
// selected; redo dissolves them again.
TEST_F(StartupTest, UngroupingTwoGroupsIsOneStepWhoseUndoSelectsBothGroups)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(StartupSend(a, "sphere", "create palette"), kStatusHandled);
        const std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 4u);
        std::vector<C3dObject*> groups;
        for (int g = 0; g < 2; ++g) {
            ClearSelection(document.Selection());
            ASSERT_TRUE(SelectObject(document.Selection(), spheres[size_t(2 * g)], true));
            ASSERT_TRUE(SelectObject(document.Selection(), spheres[size_t(2 * g + 1)], false));
            doc->InvalidateViews(true, true);
            ASSERT_EQ(doc->UpdateViews(), kNoErr);
            StartupChooseCommand(a, MenuCode("grup"));
            C3dObject* group = spheres[size_t(2 * g)]->Parent();
            ASSERT_NE(group, nullptr) << "grouped " << g;
            ASSERT_EQ(spheres[size_t(2 * g + 1)]->Parent(), group);
            groups.push_back(group);
        }
        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), spheres[0], true));
        ASSERT_TRUE(SelectObject(document.Selection(), groups[0], true));
        ASSERT_TRUE(SelectObject(document.Selection(), groups[1], false));
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        StartupChooseCommand(a, MenuCode("ugrp"));
        for (C3dSphere* s : spheres) {
            EXPECT_EQ(s->Parent(), nullptr) << "a member alone";
            EXPECT_NE(s->Flags() & C3dObject::kSelected, 0u) << "and selected";
        }
        StartupChooseCommand(a, kCommandUndo);
        ASSERT_EQ(spheres[0]->Parent(), groups[0]);
        ASSERT_EQ(spheres[3]->Parent(), groups[1]);
        const C3dObjectTable& selection = document.SelectionTable();
        ASSERT_EQ(selection.Used(), 2u) << "both groups, nothing else";
        EXPECT_TRUE((groups[0]->Flags() & C3dObject::kSelected) && (groups[1]->Flags() & C3dObject::kSelected));
        StartupChooseCommand(a, kCommandRedo);
        EXPECT_EQ(spheres[1]->Parent(), nullptr);
        EXPECT_EQ(spheres[2]->Parent(), nullptr);
    }));
}

// A conversion run on the window's own host replaces the object within one undo step: the cube
// takes the sphere's place and its child, undo brings the sphere back with the child, redo
// the cube again.
TEST_F(StartupTest, AConversionOnTheWindowReplacesTheObjectAsOneUndoStep)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(StartupSend(a, "sphere", "create palette"), kStatusHandled);
        const std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 2u);
        C3dSphere* converted = spheres[0];
        C3dSphere* child = spheres[1];
        C3dObjectTransform& t = converted->GetTransform();
        t.mainMatrix.m[3][0] = 2.0;
        t.mainMatrix.m[3][1] = 1.0;
        t.validBits = 0;
        t.MainMatrixToParts();
        ASSERT_EQ(child->LinkToParent(converted, true, false), kNoErr);
        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), converted, true));
        auto cubes = [&] {
            std::vector<C3dObject*> out;
            for (uint32_t i = 0; i < document.Database()->Count(); ++i)
                if (auto* o = dynamic_cast<C3dObject*>(document.Database()->Entity(i)))
                    if (o->TypeCode() == FourCC("cube"))
                        out.push_back(o);
            return out;
        };
        const CUndoableAction* before = document.UndoManager().LastAction();
        SConvertPaletteState palette;
        ASSERT_EQ(ConvertSelection(doc->CommandHost(), palette, "convert to cube"), kNoErr);
        ASSERT_EQ(cubes().size(), 1u);
        C3dObject* cube = cubes()[0];
        EXPECT_NE(converted->Owner(), document.Database()) << "the sphere left the scene";
        EXPECT_EQ(StartupSpheres(document), (std::vector<C3dSphere*>{child}));
        EXPECT_EQ(child->Parent(), cube) << "the child went over";
        C3dVector at;
        cube->GetWorldPosition(at);
        EXPECT_NEAR(at.x, 2.0, 1e-9);
        EXPECT_NEAR(at.y, 1.0, 1e-9);
        EXPECT_NE(document.UndoManager().LastAction(), before) << "one step";

        StartupChooseCommand(a, kCommandUndo);
        EXPECT_TRUE(cubes().empty());
        EXPECT_EQ(StartupSpheres(document).size(), 2u);
        EXPECT_EQ(child->Parent(), converted) << "back with the sphere";
        EXPECT_EQ(document.UndoManager().LastAction(), before);
        StartupChooseCommand(a, kCommandRedo);
        ASSERT_EQ(cubes().size(), 1u);
        EXPECT_EQ(child->Parent(), cubes()[0]);
        EXPECT_EQ(StartupSpheres(document).size(), 1u);
    }));
}

// The plug-in host's creation through the window: the creator's object enters the document with
// a material; a creator that makes nothing answers 9 and adds nothing.
TEST_F(StartupTest, TheHostsObjectCreationAddsTheCreatorsObjectToTheDocument)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        const uint32_t before = document.Database()->Count();
        C3dObject* made = nullptr;
        ASSERT_EQ(CreateObjectForHost([]() -> C3dObject* { return NewValidEntity<C3dCube>(); }, made, *doc), kNoErr);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Owner(), document.Database());
        EXPECT_NE(made->Material(), nullptr);
        EXPECT_EQ(document.Database()->Count(), before + 1);
        C3dObject* none = reinterpret_cast<C3dObject*>(1);
        EXPECT_EQ(CreateObjectForHost([]() -> C3dObject* { return nullptr; }, none, *doc), kErrOutOfMemory);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(document.Database()->Count(), before + 1);
    }));
}

// A selected group converted on the window's host: its members become cubes inside it, and one
// undo brings both spheres back into the group.
TEST_F(StartupTest, ConvertingAGroupOnTheWindowReplacesItsMembersInsideIt)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(StartupSend(a, "sphere", "create palette"), kStatusHandled);
        const std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 2u);
        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), spheres[0], true));
        ASSERT_TRUE(SelectObject(document.Selection(), spheres[1], false));
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        StartupChooseCommand(a, MenuCode("grup"));
        C3dObject* group = spheres[0]->Parent();
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->CountChildren(false), 2u);
        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), group, true));
        SConvertPaletteState palette;
        ASSERT_EQ(ConvertSelection(doc->CommandHost(), palette, "convert to cube"), kNoErr);
        ASSERT_EQ(group->CountChildren(false), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(group->GetChild(i)->TypeCode(), FourCC("cube")) << i;
            EXPECT_EQ(group->GetChild(i)->Owner(), document.Database()) << i;
        }
        EXPECT_TRUE(StartupSpheres(document).empty());
        StartupChooseCommand(a, kCommandUndo);
        EXPECT_EQ(StartupSpheres(document).size(), 2u);
        EXPECT_EQ(spheres[0]->Parent(), group);
        EXPECT_EQ(spheres[1]->Parent(), group);
        EXPECT_EQ(group->CountChildren(false), 2u) << "the cubes left the group";
    }));
}

// Duplicating a group selected together with one of its members copies the member once, with
// the group; the scene's camera in the selection is never copied.
TEST_F(StartupTest, DuplicatingAGroupWithItsMemberSelectedCopiesTheMemberOnce)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(StartupSend(a, "sphere", "create palette"), kStatusHandled);
        const std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 2u);
        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), spheres[0], false));
        ASSERT_TRUE(SelectObject(document.Selection(), spheres[1], false));
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        StartupChooseCommand(a, MenuCode("grup"));
        C3dObject* group = spheres[0]->Parent();
        ASSERT_NE(group, nullptr);
        C3dObject* camera = document.CurrentCamera();
        ASSERT_NE(camera, nullptr);
        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), group, false));
        ASSERT_TRUE(SelectObject(document.Selection(), spheres[1], false));
        (void)SelectObject(document.Selection(), camera, false);
        const uint32_t cameras = document.CameraTable().Used();
        StartupChooseCommand(a, MenuCode("dupl"));
        EXPECT_EQ(StartupSpheres(document).size(), 4u) << "the group's two members, once each";
        EXPECT_EQ(document.CameraTable().Used(), cameras) << "no camera copied";
        ASSERT_EQ(document.SelectionTable().Used(), 1u) << "the copy of the group alone";
        C3dObject* copy = *document.SelectionTable()[0];
        EXPECT_NE(copy, group);
        EXPECT_EQ(copy->CountChildren(false), 2u);
        StartupChooseCommand(a, kCommandUndo);
        EXPECT_EQ(StartupSpheres(document).size(), 2u) << "one undo takes the copies back";
    }));
}

// A group inside another group, ungrouped: its members stand alone (not in the outer group)
// and the group leaves the outer group; undo puts it back inside with its members.
TEST_F(StartupTest, UngroupingAGroupInsideAGroupLeavesItsMembersAlone)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(StartupSend(a, "sphere", "create palette"), kStatusHandled);
        const std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 3u);
        auto group = [&](std::vector<C3dObject*> members) {
            ClearSelection(document.Selection());
            for (C3dObject* m : members)
                EXPECT_TRUE(SelectObject(document.Selection(), m, false));
            doc->InvalidateViews(true, true);
            EXPECT_EQ(doc->UpdateViews(), kNoErr);
            StartupChooseCommand(a, MenuCode("grup"));
            return members[0]->Parent();
        };
        C3dObject* inner = group({spheres[0], spheres[1]});
        ASSERT_NE(inner, nullptr);
        C3dObject* outer = group({inner, spheres[2]});
        ASSERT_NE(outer, nullptr);
        ASSERT_EQ(inner->Parent(), outer);
        const uint32_t outerMembers = outer->CountChildren(false);
        // The outer group shows as a box; of the inner members, the first is boxed because its
        // group is (main bit 0x4), the second not.
        C3dObject::SetObjectFlags(C3dObject::kShownAsBox, outer, true);
        C3dObject::SetObjectFlags(0x4, spheres[0], true);
        C3dObject::SetObjectFlags(0x4, spheres[1], false);

        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), inner, true));
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        StartupChooseCommand(a, MenuCode("ugrp"));
        EXPECT_EQ(spheres[0]->Parent(), nullptr);
        EXPECT_EQ(spheres[1]->Parent(), nullptr);
        EXPECT_EQ(outer->CountChildren(false), outerMembers - 1) << "the inner group left the outer one";
        for (uint32_t i = 0; i < outer->CountChildren(false); ++i)
            EXPECT_NE(outer->GetChild(i), inner);
        EXPECT_NE(spheres[0]->Flags() & 0x4, 0u) << "boxed: takes the outer group's box bit";
        EXPECT_EQ(spheres[1]->Flags() & 0x4, 0u) << "not boxed: stays so";
        StartupChooseCommand(a, kCommandUndo);
        EXPECT_EQ(inner->Parent(), outer) << "undo puts the group back inside";
        EXPECT_EQ(spheres[0]->Parent(), inner);
        EXPECT_EQ(outer->CountChildren(false), outerMembers);

        // Without a box on the outer group the boxed member loses its bit; undo gives it back.
        C3dObject::SetObjectFlags(C3dObject::kShownAsBox, outer, false);
        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), inner, true));
        StartupChooseCommand(a, MenuCode("ugrp"));
        EXPECT_EQ(spheres[0]->Flags() & 0x4, 0u);
        StartupChooseCommand(a, kCommandUndo);
        EXPECT_NE(spheres[0]->Flags() & 0x4, 0u) << "undo restores the recorded bit";
    }));
}

TEST_F(StartupTest, TheMetaballChicletMakesOneUndoableMeshPerGroupOfBlobs)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        static std::vector<double> thresholds;
        thresholds.clear();
        CDocWindow::sMetaballConverter = [](C3dGroup*, double threshold, C3dObject*& mesh) -> int32_t {
            thresholds.push_back(threshold);
            C3dObject* made = nullptr;
            const int32_t err = CreateTriangleMesh(made, nullptr);
            mesh = made;
            return err;
        };
        std::vector<C3dObject*> groups;
        for (int g = 0; g < 2; ++g) {
            std::vector<C3dObject*> blobs;
            for (int b = 0; b < 2; ++b) {
                ASSERT_EQ(StartupSend(app, "metaball", "create palette"), kStatusHandled);
                blobs.push_back(StartupMade(*doc));
            }
            C3dGroup* group = nullptr;
            ASSERT_EQ(GroupObjects(doc->CommandHost(), &group, blobs, nullptr, true, false), kNoErr);
            groups.push_back(group);
        }
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        C3dObject* sphere = StartupMade(*doc);
        (void)ClearSelection(document.Selection());
        for (C3dObject* o : {groups[0], sphere, groups[1]})
            (void)SelectObject(document.Selection(), o, false);
        const uint32_t before = document.Database()->Count();
        // The chiclets beside the selection are placed when the view is drawn.
        doc->InvalidateViews(false, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        EXPECT_EQ(StartupSend(app, "conmetaballs chiclet", "doc image"), kStatusHandled);
        EXPECT_EQ(thresholds, (std::vector<double>{0.45, 0.45}));
        EXPECT_EQ(document.Database()->Count(), before + 2);
        auto* last = dynamic_cast<C3dObject*>(document.Database()->Entity(document.Database()->Count() - 1));
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->TypeCode(), FourCC("tmsh"));
        EXPECT_STREQ(last->Name(), "Mesh 2");
        for (C3dObject* g : groups)
            EXPECT_EQ(g->Owner(), document.Database()) << "the groups stay";
        ASSERT_EQ(document.UndoManager().Undo(), kNoErr);
        EXPECT_EQ(document.Database()->Count(), before + 1) << "one undo per mesh";
        CDocWindow::sMetaballConverter = nullptr;
        (void)ClearSelection(document.Selection());
        (void)SelectObject(document.Selection(), groups[0], false);
        doc->InvalidateViews(false, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        EXPECT_EQ(StartupSend(app, "conmetaballs chiclet", "doc image"), kErrNotImplemented)
            << "nothing to polygonise with";
        // The program's own conversion: the blobs' surface.
        CDocWindow::sMetaballConverter = &CDocWindow::ConvertMetaballGroup;
        const uint32_t count = document.Database()->Count();
        EXPECT_EQ(StartupSend(app, "conmetaballs chiclet", "doc image"), kStatusHandled);
        ASSERT_EQ(document.Database()->Count(), count + 1);
        auto* surface = dynamic_cast<C3dTriangleMesh*>(document.Database()->Entity(count));
        ASSERT_NE(surface, nullptr);
        EXPECT_GT(surface->FaceCount(), 100u);
        EXPECT_EQ(surface->VertexCount(), 3 * surface->FaceCount());
    }));
}

// ---- The document window on a real X server ------------------------------------------------------------

namespace {


} // namespace

// A process of its own each: one X server per process.
class StartupPreviewDesktop : public StartupDesktop {};

// A preview style other than the wireframe lays the OpenGL preview window over the working view:
// its kernel context is made on it, it covers the view element, a frame of the view is drawn
// through the kernel instead of into the view image and shows on the screen in front of the
// document window (also after that window came forward again), and it makes way for the image
// view and comes back with the working view. The screen is kept as "preview.png" when asked.
TEST_F(StartupPreviewDesktop, TheOpenGLPreviewLiesOverTheWorkingViewAndTakesItsFrames)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    bool noOpenGL = false;
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CPaletteManager& manager = app.PaletteManager();
        CDocWindow* doc = manager.DocWindow();
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(CPreviewScreen::sScreen, nullptr);
        Beat(300);
        doc->Draw().backgroundColour = 0x3366CC;
        doc->SetDisplayFlags((doc->DisplayFlags() & 0xFFFFu) | (2u << 16));
        const int32_t shown = manager.RestorePreviewScreen();

        if (!CPreviewScreen::sScreen->ContextCreated()) {
            noOpenGL = true;
            return;
        }
        ASSERT_EQ(shown, kNoErr);
        ASSERT_TRUE(doc->IsPreviewScreenVisible());
        CElement* view = doc->ViewElement();
        const CiRect placed =
            doc->LocalToFulcrumDesktop(view->Translate(view->LocalLocation(), nullptr));
        EXPECT_EQ(CPreviewScreen::sScreen->Destination(), placed) << "over the view element";
        EXPECT_EQ(doc->PreviewCamera().viewport[2], int32_t(doc->ViewImage()->UnitsPerRow()));

        // A frame once the window is on the screen: drawn by the kernel, nothing blitted into the
        // view image.
        Beat(300);

        doc->InvalidateViews(true, true);
        EXPECT_EQ(doc->UpdateViews(), kNoErr);
        EXPECT_EQ(doc->RedrawFlags() & (CDocWindow::kRedrawScene | CDocWindow::kRedrawBlit), 0u);
        Beat(100);
        // The screen shows the frame, not the document window under it: the sky dome from the
        // first frame on (the sky rendered for it when the preview came up), and the kernel's
        // clear colour, the view's background, between the dome and the ground.
        const uires::SPixels shot = StartupGrab(input_, placed, "preview");
        ASSERT_EQ(int32_t(shot.width), placed.Width());
        int32_t background = 0, sky = 0;
        const int32_t topRows = int32_t(shot.height) / 4;
        for (size_t i = 0; i < shot.argb.size(); ++i) {
            const uint32_t p = shot.argb[i];
            const int32_t r = int32_t(p >> 16 & 0xFF), g = int32_t(p >> 8 & 0xFF), b = int32_t(p & 0xFF);
            const bool clear = std::abs(r - 0x33) <= 2 && std::abs(g - 0x66) <= 2 && std::abs(b - 0xCC) <= 2;
            background += clear;
            sky += !clear && int32_t(i / shot.width) < topRows && b > r + 16;
        }
        EXPECT_GT(sky, int32_t(shot.width) * topRows / 2) << "the sky dome at the top of the first frames";
        // A covered preview shows almost none of the clear colour.
        EXPECT_GT(background, int32_t(shot.argb.size()) / 10) << "the preview's frame on the screen";
        // The document window comes forward after every message it takes: the preview stays in
        // front of it.
        doc->ToFront();
        Beat(200);
        const uires::SPixels again = StartupGrab(input_, placed, "preview-after-front");
        EXPECT_EQ(again.argb, shot.argb) << "still the frame";
        // The image view puts it away; the working view brings it back.
        doc->SetDisplayState(CDocWindow::kDocStateImage);
        EXPECT_FALSE(doc->IsPreviewScreenVisible());
        EXPECT_TRUE(doc->PreviewScreenRestore());
        doc->InvalidateViews(false, true);
        EXPECT_TRUE(doc->IsPreviewScreenVisible());
        EXPECT_FALSE(doc->PreviewScreenRestore());
        doc->HidePreviewScreen();
        doc->SetDisplayFlags(doc->DisplayFlags() & 0xFFFFu);
    }));
    if (noOpenGL)
        GTEST_SKIP() << "no OpenGL context on this display";
}

// ---- The working view's keys and mouse on the screen -----------------------------------------------

namespace {



} // namespace


// Keys and the mouse over the working view, as a person uses them: a marquee selects the sphere
// in the view's middle and a click on the empty view deselects it; Escape goes to the image view,
// where a rubber band sets the patch and the badge beside it asks for its render, and back; Control+Left held turns the scene camera step after step and one undo takes the whole
// hold back; a Space drag pans it and a Space+Alt drag turns it like the trackball, each one undo
// step.
TEST_F(StartupNavigationDesktop, KeysAndDragsOverTheWorkingViewSelectAndMoveTheCamera)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        Beat(300);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 1u);
        C3dSphere* sphere = spheres[0];
        ClearSelection(document.Selection());
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        const CiRect view = ViewOnScreen(*doc);
        const int cx = (view.left + view.right) / 2, cy = (view.top + view.bottom) / 2;
        input_.SetPumping(false);
        input_.MoveTo(cx, cy);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(doc->DestWindow()); }, 5000);

        // The marquee around the view's middle, tall enough to hold the sphere below the
        // horizon: the sphere is selected.
        const int hx = view.Width() / 3, hy = view.Height() / 3;
        StartupStrokes(input_, {{SStartupStroke::kMove, 0, false, cx - hx, cy - hy, 0},
                                {SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kMove, 0, false, cx, cy, 400},
                                {SStartupStroke::kMove, 0, false, cx + hx, cy + hy, 200},
                                {SStartupStroke::kButton, 1, false, 0, 0, 200}});
        ASSERT_TRUE(BeatUntil([&] { return (sphere->Flags() & C3dObject::kSelected) != 0; })) << "the marquee";
        // A click near the view's corner, on nothing: the selection is emptied.
        StartupStrokes(input_, {{SStartupStroke::kMove, 0, false, view.left + 4, view.top + 4, 0},
                                {SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kButton, 1, false, 0, 0, 30}});
        ASSERT_TRUE(BeatUntil([&] { return document.SelectionTable().Used() == 0; })) << "the click";
        input_.MoveTo(cx, cy);
        Beat(100);

        // Escape: the image view; again: the working view.
        StartupStrokes(input_, {{SStartupStroke::kKey, XK_Escape, true, 0, 0, 0},
                                {SStartupStroke::kKey, XK_Escape, false, 0, 0, 20}});
        ASSERT_TRUE(BeatUntil([&] { return (doc->DisplayFlags() & CDocWindow::kDocStateImage) != 0; }));
        // There a rubber band sets the patch the next render keeps to, and the badge beside it
        // renders the patch afresh.
        {
            Beat(200);
            const CiRect shown = ViewOnScreen(*doc);
            const int mx = (shown.left + shown.right) / 2, my = (shown.top + shown.bottom) / 2;
            StartupStrokes(input_, {{SStartupStroke::kMove, 0, false, mx - 20, my - 30, 0},
                                    {SStartupStroke::kButton, 1, true, 0, 0, 30},
                                    {SStartupStroke::kMove, 0, false, mx, my, 400},
                                    {SStartupStroke::kMove, 0, false, mx + 20, my + 30, 200},
                                    {SStartupStroke::kButton, 1, false, 0, 0, 200}});
            ASSERT_TRUE(BeatUntil([&] { return doc->PatchMarquee()->Visible(); })) << "the patch shows";
            const SDocSettings& set = *document.GetDocSettings()->Record();
            EXPECT_GT(set.renderBottom - set.renderTop, 30);
            EXPECT_LT(set.renderBottom - set.renderTop, set.renderHeight) << "a part of the image";
            EXPECT_GE(set.renderTop, 0);
            EXPECT_LE(set.renderRight, set.renderWidth);
            doc->SetRenderRequest(0);
            doc->InvalidateViews(false, false);
            doc->SetDisplayState(CDocWindow::kDocStateImage);
            (void)doc->Repaint(nullptr);
            Beat(200);
            (void)StartupGrab(input_, shown, "patch");
            const CiRect badge = doc->PatchBadge();
            ASSERT_TRUE(badge.NotEmpty());
            const CImage* render = document.RenderImage();
            const double sx = double(doc->ViewSize().x) / double(render->UnitsPerRow());
            const double sy = double(doc->ViewSize().y) / double(render->TotalRows());
            const int bx = shown.left + int((badge.left + 4 - doc->ImagePlacement().left) * sx);
            const int by = shown.top + int((badge.top + 6 - doc->ImagePlacement().top) * sy);
            // A mark in the middle of the patch: the heartbeat may render the patch over it
            // before the request is seen.
            CImage* marked = document.RenderImage();
            const int32_t cx = (set.renderLeft + set.renderRight) / 2, cy = (set.renderTop + set.renderBottom) / 2;
            auto centre = [&] {
                CHolder hold(marked, true);
                const CiRect all = marked->TotalArea();
                CImNavigator nav(marked, &all);
                return nav.AtAbs(cx, cy)->Get();
            };
            {
                CHolder hold(marked, true);
                const CiRect all = marked->TotalArea();
                CImNavigator nav(marked, &all);
                *nav.AtAbs(cx, cy) = CImVector(0xFF123456u);
            }
            StartupStrokes(input_, {{SStartupStroke::kMove, 0, false, bx, by, 0},
                                    {SStartupStroke::kButton, 1, true, 0, 0, 30},
                                    {SStartupStroke::kButton, 1, false, 0, 0, 60}});
            EXPECT_TRUE(BeatUntil([&] {
                return (doc->RenderRequest() & CDocWindow::kRenderStart) != 0 || centre() != 0xFF123456u;
            })) << "the badge's first zone renders the patch";
            doc->SetRenderRequest(0);

            // With the display palette's plop render off a rubber band keeps its patch but
            // shows no marquee.
            (void)doc->PatchMarquee()->Hide(false);
            const int32_t top = set.renderTop;
            CUIMessage plop(CUIMessage::kUIMsgNotify, "set plopmode", nullptr, "display palette", CUIMessage::kMsgGlobal);
            plop.SetPar2(0);
            (void)app.PaletteManager().Commands().SendUIMessage(&plop);
            StartupStrokes(input_, {{SStartupStroke::kMove, 0, false, mx - 30, my - 10, 0},
                                    {SStartupStroke::kButton, 1, true, 0, 0, 30},
                                    {SStartupStroke::kMove, 0, false, mx, my, 400},
                                    {SStartupStroke::kMove, 0, false, mx + 30, my + 10, 200},
                                    {SStartupStroke::kButton, 1, false, 0, 0, 200}});
            EXPECT_TRUE(BeatUntil([&] { return set.renderTop != top; })) << "the patch is kept";
            Beat(200);
            EXPECT_FALSE(doc->PatchMarquee()->Visible()) << "plop render off";
            plop.SetPar2(1);
            (void)app.PaletteManager().Commands().SendUIMessage(&plop);
        }
        StartupStrokes(input_, {{SStartupStroke::kKey, XK_Escape, true, 0, 0, 0},
                                {SStartupStroke::kKey, XK_Escape, false, 0, 0, 20}});
        ASSERT_TRUE(BeatUntil([&] { return (doc->DisplayFlags() & CDocWindow::kDocStateWorking) != 0; }));

        // Through the scene camera, which the keys and drags move undoably.
        LookThrough(app, 0);
        auto* camera = dynamic_cast<C3dCamera*>(document.StandardCamera(0));
        ASSERT_NE(camera, nullptr);
        ASSERT_EQ(document.CurrentCamera(), camera);
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        const std::vector<uint32_t> drawnBefore = StartupViewPixels(doc->ViewImage());
        const double yaw = camera->yaw, pitch = camera->pitch;
        const C3dVector angles = camera->angles;
        StartupStrokes(input_, {{SStartupStroke::kKey, XK_Control_L, true, 0, 0, 0},
                                {SStartupStroke::kKey, XK_Left, true, 0, 0, 30},
                                {SStartupStroke::kKey, XK_Left, false, 0, 0, 1000},
                                {SStartupStroke::kKey, XK_Control_L, false, 0, 0, 30}});
        const double step = 5 * 0.01745328888889;
        ASSERT_TRUE(BeatUntil([&] { return camera->yaw < yaw - 1.5 * step; })) << "the held key turns on";
        Beat(1500);
        const double steps = (yaw - camera->yaw) / step;
        EXPECT_NEAR(steps, std::round(steps), 1e-6) << "whole steps";
        EXPECT_GE(steps, 10.0) << "one at once, then every 10 ms after half a second";
        EXPECT_LE(steps, 52.0);
        EXPECT_EQ(camera->pitch, pitch);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        EXPECT_NE(StartupViewPixels(doc->ViewImage()), drawnBefore) << "the view turned";
        (void)StartupGrab(input_, view, "turned");
        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_EQ(camera->angles.x, angles.x) << "the whole hold is one step";
        EXPECT_EQ(camera->angles.y, angles.y);

        // A Space drag pans; one undo takes it back.
        const double panX = camera->panX;
        auto spaceDrag = [&](bool alt, int dx) {
            std::vector<SStartupStroke> s = {{SStartupStroke::kMove, 0, false, cx, cy, 0}};
            if (alt)
                s.push_back({SStartupStroke::kKey, XK_Alt_L, true, 0, 0, 20});
            s.push_back({SStartupStroke::kKey, XK_space, true, 0, 0, 30});
            s.push_back({SStartupStroke::kButton, 1, true, 0, 0, 60});
            for (int i = 1; i <= 4; ++i)
                s.push_back({SStartupStroke::kMove, 0, false, cx + dx * i / 4, cy, i == 1 ? 400 : 100});
            s.push_back({SStartupStroke::kButton, 1, false, 0, 0, 200});
            s.push_back({SStartupStroke::kKey, XK_space, false, 0, 0, 30});
            if (alt)
                s.push_back({SStartupStroke::kKey, XK_Alt_L, false, 0, 0, 20});
            StartupStrokes(input_, s);
        };
        spaceDrag(false, 40);
        ASSERT_TRUE(BeatUntil([&] { return camera->panX > panX + 0.05; })) << "the pan follows the pointer";
        Beat(500);
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_EQ(camera->panX, panX);

        // Space+Alt: the trackball turns the camera; one undo takes it back.
        const C3dVector turned = camera->angles;
        spaceDrag(true, 40);
        ASSERT_TRUE(BeatUntil([&] { return camera->yaw > turned.y + 0.05; })) << "the trackball turns";
        Beat(500);
        EXPECT_EQ(document.CurrentCamera(), camera);
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_EQ(camera->angles.y, turned.y);
        EXPECT_EQ(camera->angles.x, turned.x);
    }));
}

// A held arrow key nudges the selection once at once, again after half a second and then every
// 50 ms, in whole steps of 0.5 (Shift: 1), until it is released; one undo takes the whole hold
// back.
TEST_F(StartupNavigationDesktop, AHeldArrowKeyNudgesTheSelectionStepByStepAsOneUndoStep)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        Beat(300);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 1u);
        C3dSphere* sphere = spheres[0];
        ASSERT_TRUE(sphere->Flags() & C3dObject::kSelected);
        const CiRect view = ViewOnScreen(*doc);
        input_.SetPumping(false);
        input_.MoveTo((view.left + view.right) / 2, (view.top + view.bottom) / 2);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(doc->DestWindow()); }, 5000);
        auto x = [&] {
            C3dVector at;
            sphere->GetWorldPosition(at);
            return at.x;
        };
        const double start = x();

        StartupStrokes(input_, {{SStartupStroke::kKey, XK_Right, true, 0, 0, 0},
                                {SStartupStroke::kKey, XK_Right, false, 0, 0, 1000}});
        ASSERT_TRUE(BeatUntil([&] { return x() > start + 1.0; })) << "the held key nudges on";
        Beat(1500);
        const double steps = (x() - start) / 0.5;
        EXPECT_NEAR(steps, std::round(steps), 1e-6) << "whole steps";
        EXPECT_GE(steps, 4.0) << "one at once, then every 50 ms after half a second";
        EXPECT_LE(steps, 12.0);
        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(x(), start, 1e-9) << "the whole hold is one step";

        // Shift+Right struck once: one step of 1.
        StartupStrokes(input_, {{SStartupStroke::kKey, XK_Shift_L, true, 0, 0, 0},
                                {SStartupStroke::kKey, XK_Right, true, 0, 0, 30},
                                {SStartupStroke::kKey, XK_Right, false, 0, 0, 30},
                                {SStartupStroke::kKey, XK_Shift_L, false, 0, 0, 30}});
        ASSERT_TRUE(BeatUntil([&] { return x() > start + 0.75; }));
        Beat(300);
        EXPECT_NEAR(x(), start + 1.0, 1e-9);
    }));
}

// In the director's view the scene camera is drawn: the pointer over its aim line takes the
// camera shape, and a drag along the line turns the camera towards where the aim is carried,
// one undo step, the director's view left where it was.
TEST_F(StartupNavigationDesktop, TheSceneCamerasAimLineInTheDirectorsViewShowsThePointerAndTurnsTheCamera)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        Beat(300);
        auto* scene = dynamic_cast<C3dCamera*>(document.StandardCamera(0));
        auto* director = dynamic_cast<C3dCamera*>(document.StandardCamera(7));
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(document.CurrentCamera(), director);
        // The aim line belongs to a camera that turns about its own eye (the new document's
        // orbits a point before it): its origin without offset, the eye where it was.
        C3dVector eye;
        scene->GetWorldPosition(eye);
        scene->SetOriginOffset(C3dVector(0.0, 0.0, 0.0));
        ASSERT_EQ(scene->PlaceAtWorldPosition(eye, false, false), kNoErr);
        // The drawing of the view puts the line's ends where the view shows them.
        scene->baseScreenPoint[0] = scene->axisScreenPoint[0] = -10000;
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        const CiRect view = ViewOnScreen(*doc);
        const C2iVector a(scene->baseScreenPoint[0], scene->baseScreenPoint[1]);
        const C2iVector b(scene->axisScreenPoint[0], scene->axisScreenPoint[1]);
        ASSERT_GT(a.x, -10000) << "the scene camera is drawn in the director's view";
        const int mx = view.left + (a.x + b.x) / 2, my = view.top + (a.y + b.y) / 2;
        ASSERT_TRUE(view.InOpenR(C2iVector(mx, my))) << a.x << "," << a.y << " " << b.x << "," << b.y;

        input_.SetPumping(false);
        input_.MoveTo(mx, my);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(doc->DestWindow()); }, 5000);
        EXPECT_TRUE(BeatUntil([&] { return CCursor::LastCursorId() == 124; })) << "the camera pointer over the line";
        input_.MoveTo(view.left + 4, view.bottom - 4);
        EXPECT_TRUE(BeatUntil([&] { return CCursor::LastCursorId() != 124; })) << "the arrow off the line";

        const C3dVector angles = scene->angles;
        const C34Matrix directorAt = director->GetWorldMatrix();
        const CUndoableAction* lastBefore = document.UndoManager().LastAction();
        // Pressed on the line and carried right as a mouse moves, by steps from wherever the
        // pointer stands (the drag puts it back after each).
        input_.MoveTo(mx, my);
        Beat(100);
        Display* d = input_.Display();
        XTestFakeButtonEvent(d, 1, 1, 30);
        for (int i = 0; i < 4; ++i)
            XTestFakeRelativeMotionEvent(d, 10, 0, i == 0 ? 400 : 100);
        XTestFakeButtonEvent(d, 1, 0, 200);
        XFlush(d);
        ASSERT_TRUE(BeatUntil([&] { return std::fabs(scene->angles.y - angles.y) > 0.05; })) << "the camera turns";
        Beat(500);
        EXPECT_NE(document.UndoManager().LastAction(), lastBefore) << "the drag was posted";
        EXPECT_EQ(document.CurrentCamera(), director);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(director->GetWorldMatrix().m[r][c], directorAt.m[r][c], 1e-9) << "the view stays";
        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_EQ(scene->angles.y, angles.y) << "one undo takes the whole drag back";
        EXPECT_EQ(scene->angles.x, angles.x);
    }));
}

// In nano edit mode a camera drag shows the view in the nano editor over the pointer while it
// runs: the editor's picture is drawn, and at the release the editor is hidden again, the
// drawing back in the working view and the modality as it was.
TEST_F(StartupNavigationDesktop, InNanoEditModeACameraDragDrawsTheViewIntoTheNanoEditor)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CUIHostCanvas* nano = doc->NanoEditor();
        ASSERT_NE(nano, nullptr) << "the palette manager links the nano editor";
        Beat(300);
        ASSERT_EQ(StartupSend(app, "nano edit mode", "display palette"), kStatusHandled);
        ASSERT_TRUE(doc->DocumentFlags() & CDocWindow::kNanoEditMode);
        CElement* found = nullptr;
        ASSERT_EQ(nano->HoElement()->FindByPathName("nano editor image", found), kNoErr);
        auto* element = dynamic_cast<CImElement*>(found);
        ASSERT_TRUE(element && element->Image());
        ASSERT_TRUE(element->Image()->ZeroIVs());
        const uint32_t modality = app.PaletteManager().Commands().Modality();
        auto* camera = dynamic_cast<C3dCamera*>(doc->Document().CurrentCamera());
        ASSERT_NE(camera, nullptr);
        const double panX = camera->panX;

        const CiRect view = ViewOnScreen(*doc);
        const int cx = (view.left + view.right) / 2, cy = (view.top + view.bottom) / 2;
        input_.SetPumping(false);
        input_.MoveTo(cx, cy);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(doc->DestWindow()); }, 5000);
        std::vector<SStartupStroke> s = {{SStartupStroke::kKey, XK_space, true, 0, 0, 30},
                                         {SStartupStroke::kButton, 1, true, 0, 0, 60}};
        for (int i = 1; i <= 4; ++i)
            s.push_back({SStartupStroke::kMove, 0, false, cx + 10 * i, cy, i == 1 ? 400 : 100});
        s.push_back({SStartupStroke::kButton, 1, false, 0, 0, 200});
        s.push_back({SStartupStroke::kKey, XK_space, false, 0, 0, 30});
        StartupStrokes(input_, s);
        ASSERT_TRUE(BeatUntil([&] { return camera->panX > panX + 0.05; })) << "the pan follows the pointer";
        Beat(500);
        const std::vector<uint32_t> drawn = StartupViewPixels(element->Image());
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](uint32_t p) { return p != 0; }))
            << "the view was drawn into the nano editor";
        EXPECT_FALSE(nano->Visible()) << "hidden at the release";
        EXPECT_FALSE(doc->DocumentFlags() & CDocWindow::kDrawToNanoEditor);
        EXPECT_EQ(app.PaletteManager().Commands().Modality(), modality);
        input_.SetPumping(true);
    }));
}

// A preview movie laid out as a storyboard over the working view: the pointer over a cell makes
// its frame the current one and the status lines name it, off the cells both are let go; a press
// carried from one cell to another shows each frame and moves the animation with it, and the
// release keeps the last one as the scene's picture; a second press on the same frame at once
// only redraws.
TEST_F(StartupNavigationDesktop, ThePreviewMoviesStoryboardFollowsThePointerAndAPressScrubsTheAnimation)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CPaletteManager& manager = app.PaletteManager();
        CDocWindow* doc = manager.DocWindow();
        auto* palette = dynamic_cast<CControlPalette*>(manager.Window(CPaletteManager::kControlPalette));
        ASSERT_TRUE(doc && palette);
        Beat(300);
        w3dCAnimManager& clock = doc->Document().Clock();
        clock.SetFrameRate(24);
        clock.SetDuration(2.0);
        clock.SetWorkingRange(0, 4);
        clock.SetCurrentFrame(0);
        doc->SetPlaybackOptions(kPreviewStoryboard | kPreviewMargins);
        ASSERT_EQ(doc->RunPreviewMovie(false), kNoErr);
        doc->SetPreviewShown(true);
        Beat(500);  // the storyboard puts the interface away; the window settles
        CNanoMovie* movie = doc->NanoMovie();
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(movie->FrameCount(), 5u);
        ASSERT_GE(movie->Cells(), 4);
        // The storyboard stands in the working view, the interface hidden around it.
        EXPECT_TRUE(doc->PreviewInterfaceHidden());
        EXPECT_TRUE(doc->StoryboardInView());
        {
            CiRect outer, inner;
            movie->CellRects(4, outer, inner);
            CImNavigator shownView(doc->ViewImage()), board(movie->Storyboard());
            ASSERT_TRUE(shownView.IsValid() && board.IsValid());
            const int32_t x = (inner.left + inner.right) / 2, y = (inner.top + inner.bottom) / 2;
            EXPECT_EQ(shownView.AtAbs(x, y)->Get(), board.AtAbs(x, y)->Get()) << "the view shows the storyboard";
        }
        EXPECT_EQ(doc->ViewElement()->Image(), doc->ViewImage());
        const CiRect view = ViewOnScreen(*doc);
        const auto cellOnScreen = [&](int32_t cell) {
            CiRect outer, inner;
            movie->CellRects(cell, outer, inner);
            return C2iVector(view.left + (inner.left + inner.right) / 2, view.top + (inner.top + inner.bottom) / 2);
        };

        input_.SetPumping(false);
        // First onto the view beside the cells (a corner beside the centred grid), where the
        // palettes the pointer left let their help texts go.
        input_.MoveTo(view.left + 1, view.top + 1);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(doc->DestWindow()); }, 5000);
        Beat(300);
        const C2iVector three = cellOnScreen(3);
        input_.MoveTo(three.x, three.y);
        EXPECT_TRUE(BeatUntil([&] { return palette->BottomText() == "Frame #3"; })) << palette->BottomText();
        EXPECT_EQ(palette->TopText(), "Movie Preview");
        EXPECT_TRUE(movie->IsCurrent(3, 3)) << "the cell under the pointer is the current one";
        // Off the cells the lines are emptied.
        input_.MoveTo(view.left + 1, view.top + 1);
        EXPECT_TRUE(BeatUntil([&] { return palette->BottomText() == " "; })) << palette->BottomText();
        EXPECT_EQ(palette->TopText(), " ");
        EXPECT_FALSE(movie->HasCurrent());

        // A press on cell 1 carried over cell 3 to cell 2, and at once a second press on cell 1,
        // where the first one started: that one only redraws.
        const C2iVector one = cellOnScreen(1), two = cellOnScreen(2);
        CImage* shown = movie->DisplayImage();
        ASSERT_NE(shown, nullptr);
        doc->SetSceneChangedMark(false);
        input_.MoveTo(one.x, one.y);
        Beat(100);
        Display* d = input_.Display();
        XTestFakeButtonEvent(d, 1, 1, 30);
        XTestFakeMotionEvent(d, -1, three.x, three.y, 150);
        XTestFakeMotionEvent(d, -1, two.x, two.y, 150);
        XTestFakeButtonEvent(d, 1, 0, 150);
        XTestFakeMotionEvent(d, -1, one.x, one.y, 20);
        XTestFakeButtonEvent(d, 1, 1, 20);
        XTestFakeButtonEvent(d, 1, 0, 20);
        XFlush(d);
        EXPECT_TRUE(BeatUntil([&] { return doc->SceneChangedMark(); })) << "the release keeps the frame";
        Beat(400);
        EXPECT_EQ(clock.CurrentFrame(), 2u) << "the animation follows the frame under the pointer";
        {
            CImNavigator a(shown), b(movie->Frame(2));
            ASSERT_TRUE(a.IsValid() && b.IsValid());
            EXPECT_EQ(a.AtAbs(3, 3)->Get(), b.AtAbs(3, 3)->Get()) << "frame 2 is the picture shown";
        }
        // A scene redraw while the storyboard is shown keeps it in the view.
        doc->InvalidateViews(false, true);
        EXPECT_EQ(doc->UpdateViews(), kNoErr);
        {
            CImNavigator shownView(doc->ViewImage()), board(movie->Storyboard());
            EXPECT_EQ(shownView.AtAbs(1, 1)->Get(), board.AtAbs(1, 1)->Get());
        }
        input_.SetPumping(true);
        EXPECT_EQ(ClosePreviewMovie(doc), kNoErr);
        EXPECT_FALSE(doc->PreviewInterfaceHidden()) << "the interface comes back with the scene";
    }));
}

// The links file, read as start-up reads it: one "name","address" line a link; a line of another
// form stops the reading with 8, keeping the links before it (a last link without its line break
// is such a line); a 101st link is refused with 19.
TEST_F(StartupTest, TheLinksFileGivesTheHelpMenuItsLinksAndAMalformedLineStopsTheReading)
{
    std::string many;
    for (int i = 0; i < 101; ++i)
        many += "\"l" + std::to_string(i) + "\",\"https://e.example/\"\n";
    struct SCase {
        std::string bytes;
        int32_t result;
        std::vector<std::string> names;
    } cases[] = {
        {"\"One\",\"https://a.example/\"\r\n\"Two\",\"https://b.example/\"\n", 0, {"One", "Two"}},
        {"\"One\",\"https://a.example/\"\n\"Last\",\"https://c.example/\"", 8, {"One"}},
        {"\"One\",\"https://a.example/\"\n\"Bad\" \"x\"\n\"Never\",\"y\"\n", 8, {"One"}},
        {"\"One\",\"https://a.example/\" \"Two\",\"z\"\n", 8, {}},
        {"\"Open", 0, {}},
        {"", 0, {}},
        {"\"" + std::string(40, 'n') + "\",\"" + std::string(300, 'a') + "\"\n", 0, {std::string(31, 'n')}},
        {many, 19, {}},
    };
    for (const SCase& c : cases) {
        WriteFile("links.txt", c.bytes);
        CWebLinks links;
        EXPECT_EQ(ReadLinksFile(links, CFileSp(Path("links.txt").c_str())), c.result) << c.bytes.substr(0, 40);
        if (c.result == kErrTooManyEntries) {
            EXPECT_EQ(links.Count(), CWebLinks::kMaxLinks);
            continue;
        }
        ASSERT_EQ(links.Count(), c.names.size()) << c.bytes.substr(0, 40);
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(links.Link(uint32_t(i))->name, c.names[i]);
    }
    CWebLinks none;
    EXPECT_EQ(ReadLinksFile(none, CFileSp(Path("missing.txt").c_str())), kErrFileNotFound);

    // At start the help menu keeps its four items and gets the links; a separator takes a place.
    WriteFile("Quarn Links.txt", "\"One\",\"https://a.example/\"\n\"-\",\"-\"\n\"Two\",\"https://b.example/\"\n");
    std::vector<int32_t> codes;
    std::string home;
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CMenu* help = a.PaletteManager().MenuBar().at(3);
        for (uint32_t i = 0; i < help->Used(); ++i)
            codes.push_back(help->Identity(i));
        home = a.PaletteManager().WebLinks().DefaultLink().name;
    }));
    ASSERT_EQ(codes.size(), 7u);
    EXPECT_EQ(uint32_t(codes[4]), MenuCode("lk00"));
    EXPECT_EQ(uint32_t(codes[6]), MenuCode("lk02"));
    EXPECT_EQ(home, "Quarn Documentation") << "the default link of \"default links\"";
}


// The sphere under the pointer: a click selects it and shows its box, handles and chiclets; a
// drag moves it and is one undo step; the pointer resting on the +X face handle frames it on the
// screen; a drag of that handle to the right resizes the sphere by five per cent per four
// pixels, and one undo takes the whole drag back; a click on the empty view hides the chiclets.
TEST_F(StartupHandlesDesktop, TheSelectionIsClickedDraggedAndResizedThroughItsHandles)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        Beat(300);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 1u);
        C3dSphere* sphere = spheres[0];
        ClearSelection(document.Selection());
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        for (int32_t i = 0; i < CDocWindow::kChicletCount; ++i)
            if (doc->Chiclet(i))
                EXPECT_FALSE(doc->Chiclet(i)->Visible()) << "no selection, no chiclets: " << i;

        C3dVector centre;
        sphere->GetWorldPosition(centre);
        C2iVector pixel;
        doc->Draw().ProjectPoint(centre, pixel.x, pixel.y);
        const C2iVector at = OnScreen(*doc, pixel);
        input_.SetPumping(false);
        input_.MoveTo(at.x, at.y);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(doc->DestWindow()); }, 5000);

        // A click on the sphere selects it; nothing moved, so nothing is recorded.
        const CUndoableAction* before = document.UndoManager().LastAction();
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kButton, 1, false, 0, 0, 60}});
        ASSERT_TRUE(BeatUntil([&] { return (sphere->Flags() & C3dObject::kSelected) != 0; })) << "the click";
        Beat(200);
        EXPECT_EQ(document.UndoManager().LastAction(), before) << "a click without a move is no step";
        CBoundsManipObj* bounds = doc->BoundsManipulation();
        ASSERT_NE(bounds, nullptr);
        ASSERT_EQ(doc->CurrentManipulator(), bounds);
        // A sphere stands on the ground: Material, Attributes, Family, Track and Link.
        for (const char* name : {"mat chiclet", "attr chiclet", "family chiclet", "target chiclet", "link chiclet"}) {
            CElement* found = nullptr;
            for (int32_t i = 0; i < CDocWindow::kChicletCount; ++i)
                if (doc->Chiclet(i) && std::strcmp(CDocWindow::kChicletNames[i], name) == 0)
                    found = doc->Chiclet(i);
            ASSERT_NE(found, nullptr) << name;
            EXPECT_TRUE(found->Visible()) << name;
        }
        EXPECT_FALSE(doc->Chiclet(3)->Visible()) << "one object: no group chiclet";
        (void)StartupGrab(input_, ViewOnScreen(*doc), "selected");

        // A drag of the sphere: to the right on the screen, one undo step that puts it back.
        const C3dVector start = centre;
        DragFrom(at, {C2iVector(at.x + 10, at.y), C2iVector(at.x + 40, at.y)});
        ASSERT_TRUE(BeatUntil([&] {
            C3dVector now;
            sphere->GetWorldPosition(now);
            return document.UndoManager().LastAction() != before && now.x != start.x;
        })) << "the drag moved the sphere";
        C3dVector moved;
        sphere->GetWorldPosition(moved);
        const C34Matrix& cam = doc->Draw().camera->GetWorldMatrix();
        const C3dVector right(cam.m[0][0], cam.m[0][1], cam.m[0][2]);
        EXPECT_GT((moved.x - start.x) * right.x + (moved.y - start.y) * right.y + (moved.z - start.z) * right.z, 0.0)
            << "along the camera's right";
        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        C3dVector undone;
        sphere->GetWorldPosition(undone);
        EXPECT_EQ(undone.x, start.x);
        EXPECT_EQ(undone.y, start.y);
        EXPECT_EQ(undone.z, start.z);
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        Beat(200);

        // The +X face handle: resting on it frames it, in black two pixels outside its square.
        const CBoundsHandle& face = bounds->handles[1];
        ASSERT_FALSE(face.disabled);
        const C2iVector h = OnScreen(*doc, C2iVector(face.rect.left + 1, face.rect.top + 1));
        input_.MoveTo(h.x + 6, h.y + 6);
        Beat(100);
        input_.MoveTo(h.x, h.y);
        ASSERT_TRUE(BeatUntil([&] { return bounds->hoverCopy && bounds->hoverCopy->serial == face.serial; }))
            << "the handle lights up";
        // Its pointer (a face handle across X) outlasts the heartbeats while the pointer rests.
        EXPECT_EQ(CCursor::LastCursorId(), 114);
        Beat(400);
        EXPECT_EQ(CCursor::LastCursorId(), 114) << "the heartbeat keeps the handle's pointer";
        const uires::SPixels shot = StartupGrab(input_, CiRect(h.y - 6, h.x - 6, h.y + 7, h.x + 7), "handle");
        ASSERT_EQ(shot.width, 13u);
        // The frame's left edge: 3 pixels left of the square's middle column.
        const uint32_t frame = shot.argb[size_t(6 * 13 + 6 - 3)] & 0xFFFFFFu;
        EXPECT_EQ(frame, 0u) << "the frame to the left of the square";

        // Its drag to the right: 20 pixels in five steps of four, each 5 per cent wider.
        const double wide = Width(sphere);
        const CUndoableAction* beforeResize = document.UndoManager().LastAction();
        DragFrom(h, {C2iVector(h.x + 4, h.y), C2iVector(h.x + 8, h.y), C2iVector(h.x + 12, h.y),
                     C2iVector(h.x + 16, h.y), C2iVector(h.x + 20, h.y)});
        ASSERT_TRUE(BeatUntil([&] { return document.UndoManager().LastAction() != beforeResize; }))
            << "the resize is recorded";
        EXPECT_NEAR(Width(sphere) / wide, std::pow(1.05, 5.0), 0.02) << "five per cent per four pixels";
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(Width(sphere), wide, 1e-9) << "one undo takes the whole resize back";

        // With Control the same handle turns the sphere about the world X axis, half a degree
        // per pixel; Alt+Control pressed and released on it puts the turn back, one step.
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        const C2iVector hf = OnScreen(*doc, C2iVector(face.rect.left + 1, face.rect.top + 1));
        const CUndoableAction* beforeTurn = document.UndoManager().LastAction();
        StartupStrokes(input_, {{SStartupStroke::kMove, 0, false, hf.x, hf.y, 0},
                                {SStartupStroke::kKey, XK_Control_L, true, 0, 0, 60},
                                {SStartupStroke::kButton, 1, true, 0, 0, 100},
                                {SStartupStroke::kMove, 0, false, hf.x + 10, hf.y, 200},
                                {SStartupStroke::kButton, 1, false, 0, 0, 300},
                                {SStartupStroke::kKey, XK_Control_L, false, 0, 0, 60}});
        ASSERT_TRUE(BeatUntil([&] { return document.UndoManager().LastAction() != beforeTurn; })) << "the turn";
        Beat(200);
        const C34Matrix turned = sphere->GetTransform().mainMatrix;
        const double angle = std::atan2(std::fabs(turned.m[1][2]), turned.m[1][1]);
        EXPECT_NEAR(angle, 10 * 0.00872664, 1e-6) << "ten pixels";
        EXPECT_NEAR(turned.m[0][0], 1.0, 1e-12) << "about X";
        const CUndoableAction* beforeReset = document.UndoManager().LastAction();
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        const C2iVector hr = OnScreen(*doc, C2iVector(face.rect.left + 1, face.rect.top + 1));
        StartupStrokes(input_, {{SStartupStroke::kMove, 0, false, hr.x, hr.y, 0},
                                {SStartupStroke::kKey, XK_Control_L, true, 0, 0, 60},
                                {SStartupStroke::kKey, XK_Alt_L, true, 0, 0, 30},
                                {SStartupStroke::kButton, 1, true, 0, 0, 100},
                                {SStartupStroke::kButton, 1, false, 0, 0, 100},
                                {SStartupStroke::kKey, XK_Alt_L, false, 0, 0, 60},
                                {SStartupStroke::kKey, XK_Control_L, false, 0, 0, 30}});
        ASSERT_TRUE(BeatUntil([&] { return document.UndoManager().LastAction() != beforeReset; })) << "the reset";
        EXPECT_NEAR(sphere->GetTransform().mainMatrix.m[1][1], 1.0, 1e-12) << "the turn is reset";
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(sphere->GetTransform().mainMatrix.m[1][1], turned.m[1][1], 1e-12) << "one step back";

        // A click on the empty view: nothing selected, no chiclet.
        const CiRect view = ViewOnScreen(*doc);
        StartupStrokes(input_, {{SStartupStroke::kMove, 0, false, view.left + 4, view.top + 4, 0},
                                {SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kButton, 1, false, 0, 0, 30}});
        ASSERT_TRUE(BeatUntil([&] { return document.SelectionTable().Used() == 0; })) << "the click";
        doc->InvalidateViews(false, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        for (int32_t i = 0; i < CDocWindow::kChicletCount; ++i)
            if (doc->Chiclet(i))
                EXPECT_FALSE(doc->Chiclet(i)->Visible()) << i;
    }));
}

// A process of its own: one X server per process.
class StartupLinkDesktop : public StartupHandlesDesktop {};

// A press on the selection's link chiclet and a drag to another object makes that object the
// parent of the selection, keeping its place in the world; the drag is one step in the undo
// history that leaves the link as it is. A drag from the target chiclet makes the object the
// selection's track target.
TEST_F(StartupLinkDesktop, DraggingFromTheLinkAndTargetChicletsLinksAndTracks)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        Beat(300);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 2u);
        C3dSphere* child = spheres[0];
        C3dSphere* parent = spheres[1];
        C3dVector p;
        parent->GetWorldPosition(p);
        const C34Matrix& cam = doc->Draw().camera->GetWorldMatrix();
        // The parent stands to the right of the other on the screen.
        ASSERT_EQ(parent->PlaceAtWorldPosition(C3dVector(p.x + 3.0 * cam.m[0][0], p.y, p.z + 3.0 * cam.m[0][2]),
                                               false, false),
                  kNoErr);
        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), child, true));
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        C3dVector childAt, parentAt;
        child->GetWorldPosition(childAt);
        parent->GetWorldPosition(parentAt);
        C2iVector parentPixel;
        doc->Draw().ProjectPoint(parentAt, parentPixel.x, parentPixel.y);

        CElement* link = doc->Chiclet(9);
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(link->Visible());
        const CiRect l = link->Location();
        const C2iVector from = OnScreen(*doc, C2iVector((l.left + l.right) / 2, (l.top + l.bottom) / 2));
        const C2iVector to = OnScreen(*doc, parentPixel);
        input_.SetPumping(false);
        input_.MoveTo(from.x, from.y);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(doc->DestWindow()); }, 5000);
        const CUndoableAction* before = document.UndoManager().LastAction();
        DragFrom(from, {C2iVector((from.x + to.x) / 2, (from.y + to.y) / 2), to, C2iVector(to.x + 1, to.y)});
        ASSERT_TRUE(BeatUntil([&] { return child->Parent() == parent; })) << "the drag linked the sphere";
        C3dVector after;
        child->GetWorldPosition(after);
        EXPECT_NEAR(after.x, childAt.x, 1e-9) << "its place in the world stays";
        EXPECT_NEAR(after.y, childAt.y, 1e-9);
        EXPECT_NEAR(after.z, childAt.z, 1e-9);
        EXPECT_EQ(parent->Flags() & 0x40000u, 0u) << "the highlight is gone";
        ASSERT_TRUE(BeatUntil([&] { return document.UndoManager().LastAction() != before; }));
        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_EQ(child->Parent(), parent) << "the step does not take the link back";

        // The target chiclet: the other sphere becomes the track target.
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        CElement* target = doc->Chiclet(8);
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->Visible());
        const CiRect t = target->Location();
        const C2iVector fromTarget = OnScreen(*doc, C2iVector((t.left + t.right) / 2, (t.top + t.bottom) / 2));
        input_.MoveTo(fromTarget.x, fromTarget.y);
        Beat(200);
        DragFrom(fromTarget, {to, C2iVector(to.x + 1, to.y)});
        EXPECT_TRUE(BeatUntil([&] { return child->TrackTarget() == parent; })) << "the drag made the track target";
        EXPECT_EQ(child->Parent(), parent) << "tracking leaves the link";
    }));
}

// A process of its own: one X server per process.
class StartupLinkPathDesktop : public StartupHandlesDesktop {};

// While the document animates, a drag from the link chiclet onto a path makes the selected
// sphere follow the path and keys its path parameter at the current time.
TEST_F(StartupLinkPathDesktop, LinkingToAPathWhileAnimatingKeysThePathParameter)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        Beat(300);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 1u);
        C3dSphere* sphere = spheres[0];
        C3dVector centre;
        sphere->GetWorldPosition(centre);
        const double above = sphere->WorldBounds().max.y + 1.5;
        const C34Matrix& cam = doc->Draw().camera->GetWorldMatrix();
        // A straight path to the right of the sphere on the screen, above it.
        auto* path = NewValidEntity<C3dPath>();
        ASSERT_NE(path, nullptr);
        for (double d : {2.0, 4.0}) {
            CPathVertex v(C3dVector(centre.x + d * cam.m[0][0], above, centre.z + d * cam.m[0][2]));
            v.flags = 0;
            ASSERT_EQ(path->SetVertex(v, -1), kNoErr);
        }
        ASSERT_EQ(AddToBaseSystem(document.Database(), path), kNoErr);
        (void)document.RebuildSpools(false);
        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), sphere, true));
        document.SetAutoKey(true);
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        C2iVector pixel;
        doc->Draw().ProjectPoint(C3dVector(centre.x + 3.0 * cam.m[0][0], above, centre.z + 3.0 * cam.m[0][2]), pixel.x,
                                 pixel.y);
        CElement* link = doc->Chiclet(9);
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(link->Visible());
        const CiRect l = link->Location();
        const C2iVector from = OnScreen(*doc, C2iVector((l.left + l.right) / 2, (l.top + l.bottom) / 2));
        const C2iVector to = OnScreen(*doc, pixel);
        PointAt(*doc, from);
        ASSERT_FALSE(sphere->Timelines().HasTimeline(1));
        DragFrom(from, {C2iVector((from.x + to.x) / 2, (from.y + to.y) / 2), to, C2iVector(to.x + 1, to.y)});
        ASSERT_TRUE(BeatUntil([&] { return sphere->Parent() == path; })) << "the drag linked the sphere to the path";
        document.SetAutoKey(false);
        EXPECT_NE(sphere->Flags() & C3dObject::kFollowPath, 0u) << "without Shift it follows the path";
        const w3dCTimelineBase* parameter = sphere->Timelines().Timeline(1);
        ASSERT_NE(parameter, nullptr) << "the path parameter is keyed";
        EXPECT_EQ(parameter->KeyCount(), 1u);
    }));
}

// A process of its own: one X server per process.
class StartupPreviewHandleDesktop : public StartupHandlesDesktop {};

// With the OpenGL preview over the working view, its frames place the selection's handles and
// show its chiclets: a drag of the +X face handle in the preview resizes the sphere, one step.
TEST_F(StartupPreviewHandleDesktop, AFaceHandleDraggedInThePreviewResizesTheSelection)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    bool noOpenGL = false;
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(CPreviewScreen::sScreen, nullptr);
        CQuarn3dDocument& document = doc->Document();
        Beat(300);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 1u);
        C3dSphere* sphere = spheres[0];
        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), sphere, true));
        doc->SetDisplayFlags((doc->DisplayFlags() & 0xFFFFu) | (2u << 16));
        const int32_t shown = app.PaletteManager().RestorePreviewScreen();
        if (!CPreviewScreen::sScreen->ContextCreated()) {
            noOpenGL = true;
            return;
        }
        ASSERT_EQ(shown, kNoErr);
        ASSERT_TRUE(doc->IsPreviewScreenVisible());
        Beat(300);
        // What the working view's own drawing placed before goes: the frame places it again.
        CBoundsManipObj* bounds = doc->BoundsManipulation();
        ASSERT_NE(bounds, nullptr);
        for (CBoundsHandle& handle : bounds->handles)
            handle.rect = CiRect();
        for (int32_t i = 0; i < CDocWindow::kChicletCount; ++i)
            if (CElement* c = doc->Chiclet(i))
                (void)c->Hide(false);
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        EXPECT_TRUE(doc->Chiclet(1)->Visible()) << "the frame shows the attributes chiclet";
        const CBoundsHandle& face = bounds->handles[1];
        ASSERT_FALSE(face.disabled);
        ASSERT_EQ(face.rect.right - face.rect.left, 2) << "placed by the frame";
        const C2iVector h = OnScreen(*doc, C2iVector(face.rect.left + 1, face.rect.top + 1));
        input_.MoveTo(h.x, h.y);
        Beat(200);
        const double wide = Width(sphere);
        const CUndoableAction* before = document.UndoManager().LastAction();
        DragFrom(h, {C2iVector(h.x + 4, h.y), C2iVector(h.x + 8, h.y), C2iVector(h.x + 12, h.y)});
        ASSERT_TRUE(BeatUntil([&] { return document.UndoManager().LastAction() != before; })) << "the resize";
        EXPECT_NEAR(Width(sphere) / wide, std::pow(1.05, 3.0), 0.02) << "five per cent per four pixels";
        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(Width(sphere), wide, 1e-9) << "one undo";
        doc->HidePreviewScreen();
        doc->SetDisplayFlags(doc->DisplayFlags() & 0xFFFFu);
    }));
    if (noOpenGL)
        GTEST_SKIP() << "no OpenGL context on this display";
}

// A process of its own: one X server per process.
class StartupChicletDesktop : public StartupHandlesDesktop {};

// Resting on a chiclet names it on the control palette (the hint's two lines, without their
// sizes) and frames it; off the chiclets the display clears. A sphere lifted off the ground
// shows "land down chiclet"; an Option-click on it puts the sphere on the ground (its box's
// bottom at y = 0) as one undo step.
TEST_F(StartupChicletDesktop, ChicletsShowTheirHintsAndOptionOnTheLandChicletPutsTheSelectionOnTheGround)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        auto* palette = dynamic_cast<CControlPalette*>(app.PaletteManager().Window(CPaletteManager::kControlPalette));
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(palette, nullptr);
        CQuarn3dDocument& document = doc->Document();
        Beat(300);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_FALSE(spheres.empty());
        C3dSphere* sphere = spheres.back();
        C3dVector p;
        sphere->GetWorldPosition(p);
        ASSERT_EQ(sphere->PlaceAtWorldPosition(C3dVector(p.x, p.y + 2.0, p.z), false, false), kNoErr);
        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), sphere, true));
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        const double lifted = sphere->WorldBounds().min.y;
        ASSERT_GT(lifted, 0.05);
        CElement* land = doc->Chiclet(7);
        ASSERT_NE(land, nullptr);
        ASSERT_TRUE(land->Visible()) << "a lifted sphere lands down";
        EXPECT_FALSE(doc->Chiclet(6)->Visible());

        // The hint of the link chiclet, then of the land chiclet; off both the display clears.
        const CiRect l = doc->Chiclet(9)->Location();
        const C2iVector onLink = OnScreen(*doc, C2iVector((l.left + l.right) / 2, (l.top + l.bottom) / 2));
        input_.SetPumping(false);
        input_.MoveTo(onLink.x + 1, onLink.y);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(doc->DestWindow()); }, 5000);
        input_.MoveTo(onLink.x, onLink.y + 1);
        Beat(50);
        input_.MoveTo(onLink.x, onLink.y);
        EXPECT_TRUE(BeatUntil([&] { return palette->TopText() == "Link"; }, 3000)) << palette->TopText();
        EXPECT_EQ(palette->BottomText(), "To Parent");
        const CiRect d = land->Location();
        const C2iVector onLand = OnScreen(*doc, C2iVector((d.left + d.right) / 2, (d.top + d.bottom) / 2));
        input_.MoveTo(onLand.x, onLand.y);
        EXPECT_TRUE(BeatUntil([&] { return palette->BottomText() == "Land Objects Down"; }, 3000))
            << palette->BottomText();
        EXPECT_EQ(palette->TopText(), "Edit");
        const CiRect view = ViewOnScreen(*doc);
        input_.MoveTo(view.left + 6, view.bottom - 6);
        EXPECT_TRUE(BeatUntil([&] { return palette->BottomText() != "Land Objects Down"; }, 3000))
            << "off the chiclets the hint goes";

        // Option and a click on the land chiclet.
        const CUndoableAction* before = document.UndoManager().LastAction();
        StartupStrokes(input_, {{SStartupStroke::kMove, 0, false, onLand.x, onLand.y, 0},
                                {SStartupStroke::kKey, XK_Alt_L, true, 0, 0, 60},
                                {SStartupStroke::kButton, 1, true, 0, 0, 60},
                                {SStartupStroke::kButton, 1, false, 0, 0, 60},
                                {SStartupStroke::kKey, XK_Alt_L, false, 0, 0, 60}});
        ASSERT_TRUE(BeatUntil([&] { return document.UndoManager().LastAction() != before; })) << "the landing";
        EXPECT_NEAR(sphere->WorldBounds().min.y, 0.0, 1e-9) << "on the ground";
        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(sphere->WorldBounds().min.y, lifted, 1e-9) << "one undo lifts it again";
    }));
}

// The script of the pick menu's modal loop: once the menu is up, the pointer presses on it,
// moves to its second item and lets go there.
namespace {
xtest::CXInput* gStartupPickInput = nullptr;
int gStartupPickPasses = 0;
RECT gStartupPickMenu{};

void StartupPickMenuScript(HWND popup)
{
    ++gStartupPickPasses;
    const RECT r = platform::GetWindowRect(popup);
    if (gStartupPickPasses == 40) {
        gStartupPickMenu = r;
        gStartupPickInput->MoveTo(r.left + 1, r.top + 1);
        gStartupPickInput->Button(1, true);
        gStartupPickInput->MoveTo(r.left + 15, r.top + 3 + 19 + 19 / 2);
    } else if (gStartupPickPasses == 80) {
        gStartupPickInput->Button(1, false);
    } else if (gStartupPickPasses > 100000) {
        (void)platform::EndDialog(popup, 0);
    }
}
} // namespace

// A process of its own: one X server per process.
class StartupPickDesktop : public StartupHandlesDesktop {};

// Control-pressing over two spheres, one behind the other, opens the pick menu of both at the
// pointer, the nearest first; choosing the second makes the sphere behind the only selection.
TEST_F(StartupPickDesktop, TheControlPressMenuListsTheObjectsUnderThePointerAndSelectsTheChosenOne)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        Beat(300);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 2u);
        C3dSphere* front = spheres[0];
        C3dSphere* behind = spheres[1];
        // The second sphere stands 4 units further along the line of sight.
        C3dVector f;
        front->GetWorldPosition(f);
        const C34Matrix& cam = doc->Draw().camera->GetWorldMatrix();
        C3dVector eye(cam.m[3][0], cam.m[3][1], cam.m[3][2]);
        C3dVector away(f.x - eye.x, f.y - eye.y, f.z - eye.z);
        const double length = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
        ASSERT_GT(length, 0.0);
        ASSERT_EQ(behind->PlaceAtWorldPosition(C3dVector(f.x + 4.0 * away.x / length, f.y + 4.0 * away.y / length,
                                                         f.z + 4.0 * away.z / length),
                                               false, false),
                  kNoErr);
        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), front, true));
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        C2iVector pixel;
        doc->Draw().ProjectPoint(f, pixel.x, pixel.y);
        // Off the box's handles: a little below the centre.
        const C2iVector at = OnScreen(*doc, C2iVector(pixel.x + 2, pixel.y + 3));
        PointAt(*doc, at);

        gStartupPickInput = &input_;
        gStartupPickPasses = 0;
        gStartupPickMenu = RECT{};
        platform::SetModalLoopHook(&StartupPickMenuScript);
        StartupStrokes(input_, {{SStartupStroke::kKey, XK_Control_L, true, 0, 0, 60},
                                {SStartupStroke::kButton, 1, true, 0, 0, 60},
                                {SStartupStroke::kButton, 1, false, 0, 0, 60}});
        const bool chosen = BeatUntil([&] { return (behind->Flags() & C3dObject::kSelected) != 0; }, 5000);
        platform::SetModalLoopHook(nullptr);
        StartupStrokes(input_, {{SStartupStroke::kKey, XK_Control_L, false, 0, 0, 30}});
        EXPECT_GE(gStartupPickPasses, 80) << "the menu came up";
        EXPECT_LE(std::abs(gStartupPickMenu.left - at.x), 4) << "at the pointer";
        EXPECT_LE(std::abs(gStartupPickMenu.top - at.y), 4);
        ASSERT_TRUE(chosen) << "the second item chose the sphere behind";
        EXPECT_EQ(front->Flags() & C3dObject::kSelected, 0u) << "the chosen sphere alone";
        EXPECT_EQ(document.SelectionTable().Used(), 1u);
    }));
}

// A process of its own: one X server per process.
class StartupOriginDesktop : public StartupHandlesDesktop {
protected:
    static C3dVector Origin(C3dObject* o)
    {
        const C34Matrix& f = o->FrameMatrix();
        return C3dVector(f.m[3][0], f.m[3][1], f.m[3][2]);
    }
};

// A selected sphere that shows its origin (the flag Option+O toggles) has a green square there:
// dragging it moves the origin and leaves the sphere where it stands, one undo step; a
// Shift-press on it puts the origin back at the sphere's place, one undo step again.
TEST_F(StartupOriginDesktop, TheOriginHandleMovesTheOriginAndAShiftPressPutsItBack)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        Beat(300);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 1u);
        C3dSphere* sphere = spheres[0];
        ClearSelection(document.Selection());
        C3dObject::SetObjectFlags(0x1000, sphere, true);
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);

        // A click on the sphere selects it and shows its origin handle.
        const C3dVector start = Origin(sphere);
        C2iVector pixel;
        doc->Draw().ProjectPoint(start, pixel.x, pixel.y);
        const C2iVector centre = OnScreen(*doc, pixel);
        input_.SetPumping(false);
        input_.MoveTo(centre.x + 9, centre.y + 9);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(doc->DestWindow()); }, 5000);
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kButton, 1, false, 0, 0, 60}});
        ASSERT_TRUE(BeatUntil([&] { return (sphere->Flags() & C3dObject::kSelected) != 0; })) << "the click";
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        Beat(200);
        const uires::SPixels shot = StartupGrab(input_, CiRect(centre.y, centre.x, centre.y + 3, centre.x + 3), "origin");
        ASSERT_EQ(shot.width, 3u);
        const uint32_t square = shot.argb[4];
        EXPECT_TRUE(((square >> 8) & 0xFF) > 0xF0 && ((square >> 16) & 0xFF) < 0x10 && (square & 0xFF) < 0x10)
            << std::hex << square << ": the green square on the origin";

        // The drag: 20 pixels to the right moves the origin, not the sphere.
        const SBoundingBox bounds = sphere->WorldBounds();
        const CUndoableAction* before = document.UndoManager().LastAction();
        const C2iVector h(centre.x + 1, centre.y + 1);
        DragFrom(h, {C2iVector(h.x + 5, h.y), C2iVector(h.x + 12, h.y), C2iVector(h.x + 20, h.y)});
        ASSERT_TRUE(BeatUntil([&] { return document.UndoManager().LastAction() != before; })) << "the drag is a step";
        const C3dVector moved = Origin(sphere);
        const double shift = std::sqrt((moved.x - start.x) * (moved.x - start.x) + (moved.z - start.z) * (moved.z - start.z));
        EXPECT_GT(shift, 0.1) << "the origin moved";
        EXPECT_NEAR(sphere->WorldBounds().min.x, bounds.min.x, 1e-9) << "the sphere stays";
        EXPECT_NEAR(sphere->WorldBounds().max.z, bounds.max.z, 1e-9);
        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(Origin(sphere).x, start.x, 1e-9) << "undo puts the origin back";
        EXPECT_NEAR(Origin(sphere).z, start.z, 1e-9);
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuRedo, result));
        EXPECT_NEAR(Origin(sphere).x, moved.x, 1e-9) << "and redo moves it again";

        // Shift-press on the moved origin: back at the sphere's place, one step.
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        doc->Draw().ProjectPoint(moved, pixel.x, pixel.y);
        const C2iVector o = OnScreen(*doc, C2iVector(pixel.x + 1, pixel.y + 1));
        const CUndoableAction* beforeShift = document.UndoManager().LastAction();
        StartupStrokes(input_, {{SStartupStroke::kMove, 0, false, o.x, o.y, 0},
                                {SStartupStroke::kKey, XK_Shift_L, true, 0, 0, 60},
                                {SStartupStroke::kButton, 1, true, 0, 0, 60},
                                {SStartupStroke::kButton, 1, false, 0, 0, 60},
                                {SStartupStroke::kKey, XK_Shift_L, false, 0, 0, 60}});
        ASSERT_TRUE(BeatUntil([&] { return document.UndoManager().LastAction() != beforeShift; })) << "the re-centre";
        C3dVector place;
        sphere->GetWorldPosition(place);
        EXPECT_NEAR(Origin(sphere).x, place.x, 1e-9) << "the origin at the sphere's place";
        EXPECT_NEAR(Origin(sphere).z, place.z, 1e-9);
        EXPECT_NEAR(sphere->WorldBounds().min.x, bounds.min.x, 1e-9) << "the sphere stays";
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(Origin(sphere).x, moved.x, 1e-9) << "one undo takes the re-centre back";
    }));
}

// A process of its own: one X server per process.
class StartupCornerDesktop : public StartupHandlesDesktop {
protected:
    // The turn of the object's main matrix (rows taken to unit length): its angle and its axis.
    static double TurnAngle(C3dObject* o, C3dVector& axis)
    {
        const C34Matrix& m = o->GetTransform().mainMatrix;
        double r[3][3];
        for (int i = 0; i < 3; ++i) {
            const double n = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
            for (int k = 0; k < 3; ++k)
                r[i][k] = m.m[i][k] / n;
        }
        axis = C3dVector(r[1][2] - r[2][1], r[2][0] - r[0][2], r[0][1] - r[1][0]);
        const double n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        if (n > 0.0)
            axis = C3dVector(axis.x / n, axis.y / n, axis.z / n);
        return std::acos(std::clamp((r[0][0] + r[1][1] + r[2][2] - 1.0) * 0.5, -1.0, 1.0));
    }
};

// With Control a corner handle turns the selection like a trackball: a drag to the right turns
// it about the view camera's Y axis by half a degree per pixel. With Shift and Control a face
// handle turns by eighths of a turn: a short move does nothing, 40 pixels one eighth. With
// Shift alone it resizes by halves: nothing up to 50 pixels, then 1.5 times. Each drag is one
// undo step.
TEST_F(StartupCornerDesktop, ACornerTurnFollowsTheCameraAndShiftSnapsFaceTurnsAndSizes)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        C3dSphere* sphere = OnlySphere(app, *doc);
        ASSERT_NE(sphere, nullptr);
        C3dVector centre;
        sphere->GetWorldPosition(centre);
        C2iVector pixel;
        doc->Draw().ProjectPoint(centre, pixel.x, pixel.y);
        const C2iVector at = OnScreen(*doc, pixel);
        PointAt(*doc, at);
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kButton, 1, false, 0, 0, 60}});
        ASSERT_TRUE(BeatUntil([&] { return (sphere->Flags() & C3dObject::kSelected) != 0; })) << "the click";
        CBoundsManipObj* bounds = doc->BoundsManipulation();
        ASSERT_NE(bounds, nullptr);
        // The screen point of a handle as the views now draw it.
        auto handleAt = [&](int32_t i) {
            doc->InvalidateViews(true, true);
            EXPECT_EQ(doc->UpdateViews(), kNoErr);
            Beat(150);
            const CBoundsHandle& h = bounds->handles[i];
            EXPECT_FALSE(h.disabled) << i;
            return OnScreen(*doc, C2iVector(h.rect.left + 1, h.rect.top + 1));
        };
        const CiRect view = ViewOnScreen(*doc);
        int32_t corner = -1;
        for (int32_t i = 6; i < CBoundsManipObj::kHandleCount && corner < 0; ++i) {
            const CBoundsHandle& h = bounds->handles[i];
            const C2iVector p = OnScreen(*doc, C2iVector(h.rect.left + 1, h.rect.top + 1));
            if (!h.disabled && p.x > view.left + 8 && p.x < view.right - 60 && p.y > view.top + 8 &&
                p.y < view.bottom - 8)
                corner = i;
        }
        ASSERT_GE(corner, 0) << "a corner handle inside the view";
        int32_t result = 0;

        // Control on the corner, ten pixels to the right: about the camera's Y axis.
        const C2iVector c = handleAt(corner);
        const CUndoableAction* before = document.UndoManager().LastAction();
        StartupStrokes(input_, {{SStartupStroke::kMove, 0, false, c.x, c.y, 0},
                                {SStartupStroke::kKey, XK_Control_L, true, 0, 0, 60},
                                {SStartupStroke::kButton, 1, true, 0, 0, 100},
                                {SStartupStroke::kMove, 0, false, c.x + 10, c.y, 200},
                                {SStartupStroke::kButton, 1, false, 0, 0, 300},
                                {SStartupStroke::kKey, XK_Control_L, false, 0, 0, 60}});
        ASSERT_TRUE(BeatUntil([&] { return document.UndoManager().LastAction() != before; })) << "the corner turn";
        Beat(200);
        C3dVector axis;
        EXPECT_NEAR(TurnAngle(sphere, axis), 10 * 0.00872664, 1e-6) << "ten pixels";
        const C34Matrix& cam = doc->Draw().camera->GetWorldMatrix();
        const double along = axis.x * cam.m[1][0] + axis.y * cam.m[1][1] + axis.z * cam.m[1][2];
        const double up = std::sqrt(cam.m[1][0] * cam.m[1][0] + cam.m[1][1] * cam.m[1][1] + cam.m[1][2] * cam.m[1][2]);
        EXPECT_NEAR(std::fabs(along / up), 1.0, 1e-6) << "about the camera's Y axis";
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(TurnAngle(sphere, axis), 0.0, 1e-6) << "one undo";

        // Shift and Control on the +X face: a drag of 10 pixels turns nothing and is no step;
        // one of 10 and then 40 pixels turns an eighth about X.
        auto snappedTurn = [&](const std::vector<int32_t>& moves) {
            const C2iVector f = handleAt(1);
            std::vector<SStartupStroke> strokes = {{SStartupStroke::kMove, 0, false, f.x, f.y, 0},
                                                   {SStartupStroke::kKey, XK_Control_L, true, 0, 0, 60},
                                                   {SStartupStroke::kKey, XK_Shift_L, true, 0, 0, 60},
                                                   {SStartupStroke::kButton, 1, true, 0, 0, 100}};
            for (int32_t dx : moves)
                strokes.push_back({SStartupStroke::kMove, 0, false, f.x + dx, f.y, 200});
            strokes.push_back({SStartupStroke::kButton, 1, false, 0, 0, 300});
            strokes.push_back({SStartupStroke::kKey, XK_Shift_L, false, 0, 0, 60});
            strokes.push_back({SStartupStroke::kKey, XK_Control_L, false, 0, 0, 60});
            StartupStrokes(input_, strokes);
            Beat(300);
        };
        before = document.UndoManager().LastAction();
        snappedTurn({10});
        EXPECT_EQ(document.UndoManager().LastAction(), before) << "a short snapped drag is no step";
        EXPECT_NEAR(TurnAngle(sphere, axis), 0.0, 1e-9) << "and turns nothing";
        snappedTurn({10, 40});
        ASSERT_TRUE(BeatUntil([&] { return document.UndoManager().LastAction() != before; })) << "the snapped turn";
        EXPECT_NEAR(TurnAngle(sphere, axis), 0.7853975, 1e-6) << "one eighth of a turn";
        EXPECT_NEAR(std::fabs(axis.x), 1.0, 1e-6) << "about X";
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(TurnAngle(sphere, axis), 0.0, 1e-6);

        // Shift on the +X face: 30 pixels change nothing; 30 and then 60 pass the counter's 50
        // and give the factor 1 + 0.5 x (90 / 50 whole) = 1.5.
        auto snappedResize = [&](const std::vector<int32_t>& moves) {
            const C2iVector r = handleAt(1);
            std::vector<SStartupStroke> strokes = {{SStartupStroke::kMove, 0, false, r.x, r.y, 0},
                                                   {SStartupStroke::kKey, XK_Shift_L, true, 0, 0, 60},
                                                   {SStartupStroke::kButton, 1, true, 0, 0, 100}};
            for (int32_t dx : moves)
                strokes.push_back({SStartupStroke::kMove, 0, false, r.x + dx, r.y, 200});
            strokes.push_back({SStartupStroke::kButton, 1, false, 0, 0, 300});
            strokes.push_back({SStartupStroke::kKey, XK_Shift_L, false, 0, 0, 60});
            StartupStrokes(input_, strokes);
            Beat(300);
        };
        const double wide = Width(sphere);
        before = document.UndoManager().LastAction();
        snappedResize({30});
        EXPECT_EQ(document.UndoManager().LastAction(), before) << "below the counter's 50 pixels no step";
        EXPECT_NEAR(Width(sphere), wide, 1e-9);
        snappedResize({30, 60});
        ASSERT_TRUE(BeatUntil([&] { return document.UndoManager().LastAction() != before; })) << "the resize";
        EXPECT_NEAR(Width(sphere) / wide, 1.5, 1e-6);
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(Width(sphere), wide, 1e-9) << "one undo";
    }));
}

// A process of its own: one X server per process.
class StartupPathPointDesktop : public StartupHandlesDesktop {};

// An Option-press on a path that is not selected selects it and adds nothing; on the selected
// path it puts a new point where the press hit the path.
TEST_F(StartupPathPointDesktop, AnOptionPressOnTheSelectedPathInsertsAPointThere)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        Beat(300);
        // Where a new object goes: a sphere's place, then a straight path across it, above it.
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 1u);
        C3dVector centre;
        spheres[0]->GetWorldPosition(centre);
        const double above = spheres[0]->WorldBounds().max.y + 0.5;
        auto* path = NewValidEntity<C3dPath>();
        ASSERT_NE(path, nullptr);
        for (double dx : {-1.0, 1.0}) {
            CPathVertex v(C3dVector(centre.x + dx, above, centre.z));
            v.flags = 0;
            ASSERT_EQ(path->SetVertex(v, -1), kNoErr);
        }
        ASSERT_EQ(AddToBaseSystem(document.Database(), path), kNoErr);
        (void)document.RebuildSpools(false);
        ClearSelection(document.Selection());
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        C2iVector pixel;
        doc->Draw().ProjectPoint(C3dVector(centre.x + 0.5, above, centre.z), pixel.x, pixel.y);
        const C2iVector at = OnScreen(*doc, pixel);
        PointAt(*doc, at);
        auto optionClick = [&] {
            StartupStrokes(input_, {{SStartupStroke::kMove, 0, false, at.x, at.y, 0},
                                    {SStartupStroke::kKey, XK_Alt_L, true, 0, 0, 60},
                                    {SStartupStroke::kButton, 1, true, 0, 0, 60},
                                    {SStartupStroke::kButton, 1, false, 0, 0, 60},
                                    {SStartupStroke::kKey, XK_Alt_L, false, 0, 0, 60}});
            Beat(300);
        };
        optionClick();
        ASSERT_TRUE(BeatUntil([&] { return (path->Flags() & C3dObject::kSelected) != 0; })) << "the press selects";
        EXPECT_EQ(path->VertexCount(), 2u) << "and adds nothing";
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        optionClick();
        ASSERT_TRUE(BeatUntil([&] { return path->VertexCount() == 3u; })) << "the second press adds a point";
        const C3dVector inserted = path->vertices->vertices[1].location.position;
        EXPECT_NEAR(inserted.y, above, 1e-6) << "on the path";
        EXPECT_NEAR(inserted.z, centre.z, 1e-6);
        EXPECT_NEAR(inserted.x, centre.x + 0.5, 0.1) << "where the press hit it";
        EXPECT_EQ(path->vertices->vertices[2].location.position.x, centre.x + 1.0) << "the old points stay";
    }));
}

// A process of its own: one X server per process.
class StartupSunDesktop : public StartupHandlesDesktop {};

// While the document picks the sun, a Control+Option press in the view points the sun along the
// view ray through the pointer (taken into the camera's frame, the default sky's sun keeping its
// place in the view), with Shift the other way; each press is one undo step. Without the flag
// the same press opens no pick and leaves the sun.
TEST_F(StartupSunDesktop, AControlOptionPressPointsTheSunAlongTheViewRay)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        Beat(300);
        auto* sun = dynamic_cast<C3dSunLight*>(document.SunLight());
        auto* sky = dynamic_cast<C3dSky*>(document.Sky());
        ASSERT_NE(sun, nullptr);
        ASSERT_NE(sky, nullptr);
        ASSERT_NE(sky->SkyFlags & 0x200u, 0u) << "the default sun keeps its place in the view";
        ASSERT_NE(CSkyFogPaletteWindow::Current(), nullptr);
        ClearSelection(document.Selection());
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        const CiRect view = ViewOnScreen(*doc);
        const C2iVector pixel(view.Width() / 4, view.Height() / 5);
        const C2iVector at = OnScreen(*doc, pixel);
        PointAt(*doc, at);
        // The expected direction: the ray through the pixel, unit, in the camera's frame.
        C3dVector origin, d;
        doc->Draw().PixelToRay(pixel.x, pixel.y, origin, d);
        d.Normalize();
        const C34Matrix& m = doc->Draw().camera->GetWorldMatrix();
        const C3dVector expected(d.x * m.m[0][0] + d.y * m.m[0][1] + d.z * m.m[0][2],
                                 d.x * m.m[1][0] + d.y * m.m[1][1] + d.z * m.m[1][2],
                                 d.x * m.m[2][0] + d.y * m.m[2][1] + d.z * m.m[2][2]);
        auto press = [&](bool shift) {
            std::vector<SStartupStroke> strokes = {{SStartupStroke::kMove, 0, false, at.x, at.y, 0},
                                                   {SStartupStroke::kKey, XK_Control_L, true, 0, 0, 60},
                                                   {SStartupStroke::kKey, XK_Alt_L, true, 0, 0, 60}};
            if (shift)
                strokes.push_back({SStartupStroke::kKey, XK_Shift_L, true, 0, 0, 60});
            strokes.push_back({SStartupStroke::kButton, 1, true, 0, 0, 60});
            strokes.push_back({SStartupStroke::kButton, 1, false, 0, 0, 60});
            if (shift)
                strokes.push_back({SStartupStroke::kKey, XK_Shift_L, false, 0, 0, 60});
            strokes.push_back({SStartupStroke::kKey, XK_Alt_L, false, 0, 0, 60});
            strokes.push_back({SStartupStroke::kKey, XK_Control_L, false, 0, 0, 60});
            StartupStrokes(input_, strokes);
            Beat(300);
        };
        const C3dVector start = sun->sunVector;
        press(false);
        EXPECT_EQ(sun->sunVector.x, start.x) << "no sky pick, no sun placement";
        EXPECT_EQ(sun->sunVector.y, start.y);

        // A Control double click on the sky and fog palette's sun ball turns sun picking on.
        CSkyFogPaletteWindow* palette = CSkyFogPaletteWindow::Current();
        ASSERT_NE(palette->sunGlobeElement, nullptr);
        const CiRect ball = palette->sunGlobeElement->Translate(palette->sunGlobeElement->LocalLocation(), nullptr);
        const POINT onBall =
            platform::ClientToScreen(palette->DestWindow(), POINT{(ball.left + ball.right) / 2, (ball.top + ball.bottom) / 2});
        // The palette in front, as after a person's first click on it.
        (void)platform::SetForegroundWindow(palette->DestWindow());
        Beat(200);
        StartupStrokes(input_, {{SStartupStroke::kMove, 0, false, onBall.x, onBall.y, 0},
                                {SStartupStroke::kKey, XK_Control_L, true, 0, 0, 60},
                                {SStartupStroke::kButton, 1, true, 0, 0, 40},
                                {SStartupStroke::kButton, 1, false, 0, 0, 40},
                                {SStartupStroke::kButton, 1, true, 0, 0, 40},
                                {SStartupStroke::kButton, 1, false, 0, 0, 40},
                                {SStartupStroke::kKey, XK_Control_L, false, 0, 0, 60}});
        ASSERT_TRUE(BeatUntil([&] { return document.SkyPick(); })) << "the palette's Control double click";
        EXPECT_EQ(sun->sunVector.x, start.x) << "the double click leaves the sun";
        PointAt(*doc, at);
        press(false);
        ASSERT_TRUE(BeatUntil([&] { return std::fabs(sun->sunVector.x - expected.x) < 1e-9; })) << "placed";
        EXPECT_NEAR(sun->sunVector.y, expected.y, 1e-9);
        EXPECT_NEAR(sun->sunVector.z, expected.z, 1e-9);
        press(true);
        ASSERT_TRUE(BeatUntil([&] { return std::fabs(sun->sunVector.x + expected.x) < 1e-9; })) << "reversed";
        EXPECT_NEAR(sun->sunVector.y, -expected.y, 1e-9);
        EXPECT_NEAR(sun->sunVector.z, -expected.z, 1e-9);
        document.SetSkyPick(false);

        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(sun->sunVector.x, expected.x, 1e-9) << "one undo: the first placement";
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(sun->sunVector.x, start.x, 1e-9) << "two: the sun as it was";
        EXPECT_NEAR(sun->sunVector.y, start.y, 1e-9);
    }));
}

// A process of its own: one X server per process.
class StartupAxisKeyDesktop : public StartupHandlesDesktop {};

// The window's axis keys hold a drag to an axis: with X held a diagonal drag of the sphere
// moves it along X only, with Y held along Y only; without a key it moves in the view's plane.
TEST_F(StartupAxisKeyDesktop, AHeldAxisKeyHoldsTheDragToItsAxis)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        ASSERT_EQ(doc->KeyCommands().KeyCode(0), 'X');
        C3dSphere* sphere = OnlySphere(app, *doc);
        ASSERT_NE(sphere, nullptr);
        int32_t result = 0;
        const struct {
            KeySym key;  // 0: none
            bool x, y, z;  // which coordinates may change
        } cases[] = {{XK_x, true, false, false}, {XK_y, false, true, false}, {0, true, true, true}};
        for (const auto& c : cases) {
            C3dVector start;
            sphere->GetWorldPosition(start);
            C2iVector pixel;
            doc->Draw().ProjectPoint(start, pixel.x, pixel.y);
            const C2iVector at = OnScreen(*doc, pixel);
            PointAt(*doc, at);
            const CUndoableAction* before = document.UndoManager().LastAction();
            std::vector<SStartupStroke> strokes;
            if (c.key)
                strokes.push_back({SStartupStroke::kKey, c.key, true, 0, 0, 60});
            strokes.push_back({SStartupStroke::kButton, 1, true, 0, 0, 60});
            for (int32_t k = 1; k <= 4; ++k)
                strokes.push_back({SStartupStroke::kMove, 0, false, at.x + 8 * k, at.y - 6 * k, 150});
            strokes.push_back({SStartupStroke::kButton, 1, false, 0, 0, 200});
            if (c.key)
                strokes.push_back({SStartupStroke::kKey, c.key, false, 0, 0, 60});
            StartupStrokes(input_, strokes);
            ASSERT_TRUE(BeatUntil([&] { return document.UndoManager().LastAction() != before; })) << c.key;
            C3dVector moved;
            sphere->GetWorldPosition(moved);
            const double d[3] = {moved.x - start.x, moved.y - start.y, moved.z - start.z};
            const bool may[3] = {c.x, c.y, c.z};
            double total = 0.0;
            for (int k = 0; k < 3; ++k) {
                total += std::fabs(d[k]);
                if (!may[k])
                    EXPECT_NEAR(d[k], 0.0, 1e-9) << "key " << c.key << " axis " << k;
            }
            EXPECT_GT(total, 0.1) << "key " << c.key << ": the drag moved the sphere";
            ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
            doc->InvalidateViews(true, true);
            ASSERT_EQ(doc->UpdateViews(), kNoErr);
            ClearSelection(document.Selection());
        }
    }));
}

// A process of its own: one X server per process.
class StartupDuplicateDesktop : public StartupHandlesDesktop {};

// Step and repeat: a sphere dragged by d and replicated three times from the Edit menu leaves
// copies at +d, +2d and +3d, each one undo step and each the only selection; a plain duplicate
// stands on its source and starts afresh, so replicating it stays in place; instancing a sphere
// makes nothing.
TEST_F(StartupDuplicateDesktop, ReplicatingRepeatsTheLastDragAndAPlainDuplicateStartsAfresh)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        CQuarn3dDocument& document = doc->Document();
        Beat(300);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(document);
        ASSERT_EQ(spheres.size(), 1u);
        C3dSphere* sphere = spheres[0];
        ClearSelection(document.Selection());
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        C3dVector start;
        sphere->GetWorldPosition(start);
        C2iVector pixel;
        doc->Draw().ProjectPoint(start, pixel.x, pixel.y);
        const C2iVector at = OnScreen(*doc, pixel);
        PointAt(*doc, at);
        const CUndoableAction* before = document.UndoManager().LastAction();
        DragFrom(at, {C2iVector(at.x + 10, at.y), C2iVector(at.x + 30, at.y - 5)});
        ASSERT_TRUE(BeatUntil([&] { return document.UndoManager().LastAction() != before; })) << "the drag";
        C3dVector moved;
        sphere->GetWorldPosition(moved);
        const C3dVector d = moved - start;
        ASSERT_GT(std::fabs(d.x) + std::fabs(d.z), 0.1);

        auto only = [&]() -> C3dObject* {
            const C3dObjectTable& selection = document.SelectionTable();
            return selection.Used() == 1 ? *selection[0] : nullptr;
        };
        auto position = [](C3dObject* o) {
            C3dVector p;
            o->GetWorldPosition(p);
            return p;
        };
        C3dObject* last = sphere;
        for (int k = 1; k <= 3; ++k) {
            StartupChooseCommand(app, MenuCode("repl"));
            C3dObject* copy = only();
            ASSERT_NE(copy, nullptr) << k;
            ASSERT_NE(copy, last) << "the copy alone is selected";
            const C3dVector p = position(copy);
            EXPECT_NEAR(p.x, moved.x + k * d.x, 1e-9) << k;
            EXPECT_NEAR(p.y, moved.y + k * d.y, 1e-9) << k;
            EXPECT_NEAR(p.z, moved.z + k * d.z, 1e-9) << k;
            last = copy;
        }
        EXPECT_EQ(StartupSpheres(document).size(), 4u);
        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_EQ(StartupSpheres(document).size(), 3u) << "one undo takes the last copy away";
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuRedo, result));
        EXPECT_EQ(StartupSpheres(document).size(), 4u);

        // A plain duplicate stands on its source; replicating it then stays there too.
        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), sphere, true));
        StartupChooseCommand(app, MenuCode("dupl"));
        C3dObject* plain = only();
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(plain, static_cast<C3dObject*>(sphere));
        EXPECT_NEAR(position(plain).x, moved.x, 1e-9);
        EXPECT_NEAR(position(plain).z, moved.z, 1e-9);
        StartupChooseCommand(app, MenuCode("repl"));
        ASSERT_NE(only(), nullptr);
        EXPECT_NEAR(position(only()).x, moved.x, 1e-9) << "the fresh copy has no step to repeat";
        EXPECT_NEAR(position(only()).z, moved.z, 1e-9);
        EXPECT_EQ(StartupSpheres(document).size(), 6u);

        // Instances are made of meshes and trees only.
        const CUndoableAction* beforeInstance = document.UndoManager().LastAction();
        StartupChooseCommand(app, MenuCode("inst"));
        EXPECT_EQ(StartupSpheres(document).size(), 6u) << "a sphere gets no instance";
        EXPECT_EQ(document.UndoManager().LastAction(), beforeInstance) << "and nothing is recorded";
    }));
}

namespace {


} // namespace

// A click on the family chiclet opens the family editor beside it with the sphere's family 5
// framed in red and named in the field. A colour dragged from the picker onto chiclet 3 colours
// family 5; Cancel keeps nothing, and the next opening shows the document's colours again. A
// click on chiclet 7, a typed name and OK give the sphere family 7 and store the name.
TEST_F(StartupFamilyDesktop, TheChicletOpensTheEditorAndOkGivesTheSelectionTheChosenFamily)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        Beat(300);
        C3dSphere* sphere = SphereOfFamilyFive(app, *doc);
        ASSERT_NE(sphere, nullptr);
        const SFamilyTable before = doc->Document().Families();
        EXPECT_STREQ(before.entries[6].name, "Family 7") << "the new document has the default families";
        EXPECT_EQ(before.entries[5].colour, 0xDCA2D0u);

        const C2iVector at = FamilyChicletOnScreen(*doc);
        PointAt(*doc, at);
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kButton, 1, false, 0, 0, 60}});
        CEditFamily* editor = nullptr;
        ASSERT_TRUE(BeatUntil([&] {
            editor = Editor(app);
            return editor && editor->Visible();
        })) << "the chiclet opens the family editor";
        EXPECT_EQ(editor->CurrentFamily(), 5);
        EXPECT_EQ(Frame(editor->Chiclet(5)), 0xFF0000u) << "the current chiclet is framed in red";
        EXPECT_EQ(Frame(editor->Chiclet(4)), 0u) << "the others in black";
        EXPECT_EQ(Text(editor->NameField()), "Family 6");
        Beat(300);
        (void)StartupGrab(input_, WindowOnScreen(*editor), "family");

        // The picker's drag reads the colour under the pointer: chiclet 3's yellow.
        const C2iVector picker = ElementOnScreen(*editor, editor->Picker());
        const C2iVector yellow = ElementOnScreen(*editor, editor->Chiclet(3));
        input_.MoveTo(picker.x, picker.y);
        Beat(200);
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kMove, 0, false, (picker.x + yellow.x) / 2, yellow.y, 100},
                                {SStartupStroke::kMove, 0, false, yellow.x, yellow.y, 100},
                                {SStartupStroke::kButton, 1, false, 0, 0, 150}});
        // The screen shows the chiclet's 252, 239, 7 within a step of the display's rounding.
        auto yellowish = [](uint32_t c) {
            const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
            return std::abs(r - 252) <= 1 && std::abs(g - 239) <= 1 && std::abs(b - 7) <= 1;
        };
        ASSERT_TRUE(BeatUntil([&] { return yellowish(editor->EditingCopy().entries[5].colour); }))
            << "the picked colour: " << std::hex << editor->EditingCopy().entries[5].colour;
        EXPECT_EQ(uint32_t(editor->Chiclet(5)->UserData1()), editor->EditingCopy().entries[5].colour);
        EXPECT_TRUE(editor->ColoursChanged());
        ClickElement(editor, "cancel");
        ASSERT_TRUE(BeatUntil([&] { return !editor->Visible(); })) << "Cancel closes the editor";
        EXPECT_EQ(doc->Document().Families().entries[5].colour, 0xDCA2D0u) << "Cancel stores nothing";
        EXPECT_EQ(sphere->GetFamily(), 5);

        PointAt(*doc, at);
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kButton, 1, false, 0, 0, 60}});
        ASSERT_TRUE(BeatUntil([&] { return editor->Visible(); })) << "opened again";
        EXPECT_EQ(uint32_t(editor->Chiclet(5)->UserData1()), 0xDCA2D0u) << "the colours come from the document";
        Beat(200);
        ClickElement(editor, "family 7");
        ASSERT_TRUE(BeatUntil([&] { return editor->CurrentFamily() == 7 && Text(editor->NameField()) == "Family 8"; }));
        EXPECT_EQ(Frame(editor->Chiclet(7)), 0xFF0000u);
        EXPECT_EQ(Frame(editor->Chiclet(5)), 0u);
        ClickElement(editor, "status text");
        Beat(100);
        Keys({XK_End});
        for (int i = 0; i < 8; ++i)
            Keys({XK_BackSpace});
        // A name is cut to 31 characters, with a beep.
        const uint32_t beeps = platform::BeepCount();
        input_.Type("abcdefghijabcdefghijabcdefghijabcd");
        ASSERT_TRUE(BeatUntil([&] { return platform::BeepCount() > beeps; })) << "the long name beeps";
        EXPECT_EQ(std::string(editor->EditingCopy().entries[7].name), "abcdefghijabcdefghijabcdefghija");
        EXPECT_EQ(Text(editor->NameField()), "abcdefghijabcdefghijabcdefghija");
        Keys({XK_End});
        for (int i = 0; i < 31; ++i)
            Keys({XK_BackSpace});
        input_.Type("Rocks");
        ASSERT_TRUE(BeatUntil([&] { return std::string(editor->EditingCopy().entries[7].name) == "Rocks"; }))
            << editor->EditingCopy().entries[7].name;
        ClickElement(editor, "ok");
        ASSERT_TRUE(BeatUntil([&] { return !editor->Visible(); })) << "OK closes the editor";
        EXPECT_EQ(sphere->GetFamily(), 7);
        EXPECT_STREQ(doc->Document().Families().entries[7].name, "Rocks");
        EXPECT_EQ(uint32_t(doc->Chiclet(5)->UserData0()), 0x9CDACFu) << "the chiclet shows family 7's colour";
    }));
}

// Held on the family chiclet, the editor springs open; the release over chiclet 9 gives the
// sphere family 9 and closes it; the names and colours stay as they were.
TEST_F(StartupFamilyDesktop, AReleaseOverAChicletAfterAHeldPressSetsItsFamilyAndStoresNoNames)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        Beat(300);
        C3dSphere* sphere = SphereOfFamilyFive(app, *doc);
        ASSERT_NE(sphere, nullptr);
        const SFamilyTable before = doc->Document().Families();
        const C2iVector at = FamilyChicletOnScreen(*doc);
        // A first click opens the editor where the held press will open it, to find chiclet 9.
        PointAt(*doc, at);
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kButton, 1, false, 0, 0, 60}});
        CEditFamily* editor = nullptr;
        ASSERT_TRUE(BeatUntil([&] {
            editor = Editor(app);
            return editor && editor->Visible();
        })) << "the click opens the editor";
        Beat(200);
        const C2iVector nine = ElementOnScreen(*editor, editor->Chiclet(9));
        ClickElement(editor, "cancel");
        ASSERT_TRUE(BeatUntil([&] { return !editor->Visible(); }));

        // The editor's own loop follows the held button, so the whole gesture goes out at once.
        PointAt(*doc, at);
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kMove, 0, false, (at.x + nine.x) / 2, (at.y + nine.y) / 2, 500},
                                {SStartupStroke::kMove, 0, false, nine.x, nine.y, 150},
                                {SStartupStroke::kButton, 1, false, 0, 0, 250}});
        ASSERT_TRUE(BeatUntil([&] { return sphere->GetFamily() == 9 && !editor->Visible(); }))
            << "the release over chiclet 9 closes the editor: family " << sphere->GetFamily();
        EXPECT_EQ(sphere->GetFamily(), 9);
        EXPECT_EQ(std::memcmp(&before, &doc->Document().Families(), sizeof before), 0) << "names and colours unchanged";
    }));
}

namespace {

class StartupEditToolsDesktop : public StartupFamilyDesktop {
protected:
    // The screen point of a point of an edit palette element (its local pixels).
    C2iVector OnPalette(CStartupTestApp& app, const char* name, const C2iVector& inElement)
    {
        CUIHostCanvas* palette = app.PaletteManager().Window(CPaletteManager::kEditPalette);
        CElement* found = nullptr;
        EXPECT_TRUE(palette && palette->HoElement()->FindByPathName(name, found) == kNoErr) << name;
        if (!found)
            return C2iVector();
        const CiRect r = found->Translate(found->LocalLocation(), nullptr);
        const POINT at = platform::ClientToScreen(palette->DestWindow(), POINT{r.left + inElement.x, r.top + inElement.y});
        return C2iVector(at.x, at.y);
    }
    void PointAtPalette(CStartupTestApp& app, const C2iVector& at)
    {
        CUIHostCanvas* palette = app.PaletteManager().Window(CPaletteManager::kEditPalette);
        input_.SetPumping(false);
        input_.MoveTo(at.x, at.y);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(palette->DestWindow()); }, 5000);
    }
};

} // namespace

// The resize pad's centre: a drag of 8 pixels to the right sizes the selected sphere by 1.05
// squared; with Shift two moves of 20 pixels (the pointer goes back to the press point after
// each step) make exactly one step of 1.5. The randomize control moves the sphere along x and z
// but not up (the first mode); each drag is one undo step.
TEST_F(StartupEditToolsDesktop, TheResizePadAndTheRandomizeControlEditTheSelectionAsOneStepEach)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        Beat(300);
        C3dSphere* sphere = SphereOfFamilyFive(app, *doc);
        ASSERT_NE(sphere, nullptr);
        const C3dVector size = sphere->GetScaledExtent();
        CUndoManager& undo = doc->Document().UndoManager();
        const CUndoableAction* last = undo.LastAction();

        // The create palette's Edit tab brings the edit palette forward.
        CUIHostCanvas* create = app.PaletteManager().Window(CPaletteManager::kCreatePalette);
        CUIHostCanvas* palette = app.PaletteManager().Window(CPaletteManager::kEditPalette);
        ClickElement(create, "edit text");
        Beat(300);
        (void)app.Process();
        ASSERT_TRUE(palette->Visible());
        (void)StartupGrab(input_, WindowOnScreen(*palette), "editpalette");
        const C2iVector centre = OnPalette(app, "resize", C2iVector(32, 32));
        PointAtPalette(app, centre);
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kMove, 0, false, centre.x + 8, centre.y, 150},
                                {SStartupStroke::kButton, 1, false, 0, 0, 200}});
        ASSERT_TRUE(BeatUntil([&] { return undo.LastAction() != last; })) << "the drag is one step";
        EXPECT_NEAR(sphere->GetScaledExtent().x, size.x * 1.05 * 1.05, 1e-9);
        EXPECT_NEAR(sphere->GetScaledExtent().y, size.y * 1.05 * 1.05, 1e-9) << "uniform";

        last = undo.LastAction();
        PointAtPalette(app, centre);
        StartupStrokes(input_, {{SStartupStroke::kKey, XK_Shift_L, true, 0, 0, 0},
                                {SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kMove, 0, false, centre.x + 20, centre.y, 150},
                                {SStartupStroke::kMove, 0, false, centre.x + 20, centre.y + 1, 150},
                                {SStartupStroke::kButton, 1, false, 0, 0, 200},
                                {SStartupStroke::kKey, XK_Shift_L, false, 0, 0, 20}});
        ASSERT_TRUE(BeatUntil([&] { return undo.LastAction() != last; })) << "the Shift drag is one step";
        EXPECT_NEAR(sphere->GetScaledExtent().x, size.x * 1.05 * 1.05 * 1.5, 1e-9);
        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(sphere->GetScaledExtent().x, size.x * 1.05 * 1.05, 1e-9) << "one undo per drag";

        C3dVector before;
        sphere->GetWorldPosition(before);
        last = undo.LastAction();
        const C2iVector control = OnPalette(app, "randomize control", C2iVector(20, 10));
        PointAtPalette(app, control);
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kMove, 0, false, control.x + 30, control.y, 150},
                                {SStartupStroke::kMove, 0, false, control.x + 60, control.y, 150},
                                {SStartupStroke::kButton, 1, false, 0, 0, 200}});
        ASSERT_TRUE(BeatUntil([&] { return undo.LastAction() != last; })) << "the jitter is one step";
        C3dVector after;
        sphere->GetWorldPosition(after);
        EXPECT_GT(std::fabs(after.x - before.x) + std::fabs(after.z - before.z), 0.0) << "moved along x and z";
        EXPECT_NEAR(after.y, before.y, 1e-9) << "not up or down";
        EXPECT_NEAR(sphere->GetScaledExtent().x, size.x * 1.05 * 1.05, 1e-9) << "not sized";
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        C3dVector back;
        sphere->GetWorldPosition(back);
        EXPECT_NEAR(back.x, before.x, 1e-9);
        EXPECT_NEAR(back.z, before.z, 1e-9);

        // Without a selection a drag changes nothing and leaves no undo step.
        ClearSelection(doc->Document().Selection());
        last = undo.LastAction();
        PointAtPalette(app, centre);
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kMove, 0, false, centre.x + 8, centre.y, 150},
                                {SStartupStroke::kButton, 1, false, 0, 0, 200}});
        Beat(800);
        EXPECT_EQ(undo.LastAction(), last);
        EXPECT_NEAR(sphere->GetScaledExtent().x, size.x * 1.05 * 1.05, 1e-9);
    }));
}

namespace {

// The marker driven as the display would drive it: its modal loop and its tracking polls take
// the next step of a script of pointer moves, button presses and a key.
struct SStartupMarkerScript {
    HWND window = 0;
    int stage = 0;
    int32_t x = 0;
    // When set, the first press goes there (the starting button's square) and nothing else runs.
    bool exitPress = false;
    POINT exitAt{0, 0};
    uint32_t red = 0, blue = 0, kept = 0, wide = 0, beyond = 0;
} gStartupMarker;

uint32_t StartupMarkerPixel(int32_t px, int32_t py)
{
    int32_t w = 0, h = 0;
    const uint32_t* pixels = platform::WindowPixels(gStartupMarker.window, w, h);
    return pixels && px < w && py < h ? pixels[py * w + px] & 0xFFFFFFu : 0xDEADu;
}

void StartupMarkerPress(int button, int32_t px, int32_t py)
{
    platform::InjectPointerMove(POINT{px, py});
    platform::InjectButton(gStartupMarker.window, button, true, POINT{px, py});
}

// The tracking polls: a left stroke runs right by 10 pixels a poll to x 380, then lets go; a
// right press lets go at once.
void StartupMarkerPoll()
{
    SStartupMarkerScript& m = gStartupMarker;
    if (!m.window)
        return;
    const POINT c = platform::GetCursorPos();
    if (platform::IsKeyDown(VK_LBUTTON)) {
        if (c.x < 380) {
            platform::InjectPointerMove(POINT{c.x + 10, c.y});
        } else {
            platform::InjectButton(m.window, 0, false, c);
        }
    } else if (platform::IsKeyDown(VK_RBUTTON)) {
        // Over the gauge first (a quarter), then onto the swatch and let go there.
        if (m.x == 0) {
            platform::InjectPointerMove(POINT{420, 5});
            m.x = 1;
        } else if (m.x == 1) {
            platform::InjectPointerMove(POINT{45 * 4 + 10, 5});
            m.x = 2;
        } else {
            platform::InjectButton(m.window, 2, false, c);
        }
    }
}

void StartupMarkerLoop(HWND dialog)
{
    SStartupMarkerScript& m = gStartupMarker;
    m.window = dialog;
    if (platform::IsKeyDown(VK_LBUTTON) || platform::IsKeyDown(VK_RBUTTON))
        return;
    if (m.exitPress) {
        if (m.stage++ == 0)
            StartupMarkerPress(0, m.exitAt.x, m.exitAt.y);
        return;
    }
    switch (m.stage++) {
    case 0: StartupMarkerPress(0, 300, 300); break;              // a red stroke along y 300
    case 1: StartupMarkerPress(2, 45 * 2 + 5, 5); break;  // the bar: a quarter of the gauge, then blue
    case 2: StartupMarkerPress(2, 700, 5); break;          // let go beside the swatches: still blue
    case 3: StartupMarkerPress(0, 300, 400); break;       // a blue stroke along y 400, 10 pixels wide
    case 4:
        m.red = StartupMarkerPixel(340, 300);
        m.blue = StartupMarkerPixel(340, 400);
        m.kept = StartupMarkerPixel(340, 500);
        m.wide = StartupMarkerPixel(340, 404);
        m.beyond = StartupMarkerPixel(340, 408);
        platform::InjectKey(dialog, 'A', true);
        break;
    default: break;
    }
}

} // namespace

// The display palette's marker pen covers the screen with the marker: a left drag draws a red
// stroke, the right button shows the bar whose gauge sets the pen's width and whose blue swatch,
// released over, makes the next stroke blue (a release beside the swatches keeps it), and a key
// ends the marker.
TEST_F(StartupTest, TheMarkerPenDrawsRedThenOverTheBarBlueAndAKeyEndsIt)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* display = dynamic_cast<CDisplayPalette*>(app.PaletteManager().Window(CPaletteManager::kDisplayPalette));
        ASSERT_NE(display, nullptr);
        CElement* pen = nullptr;
        ASSERT_EQ(display->HoElement()->FindByPathName("marker pen", pen), kNoErr);
        gStartupMarker = SStartupMarkerScript();
        platform::SetModalLoopHook(&StartupMarkerLoop);
        platform::SetInputPollHook(&StartupMarkerPoll);
        StartupClickElement(app, *display, pen);
        for (int i = 0; i < 50 && gStartupMarker.stage < 5; ++i) {
            app.Dispatch();
            (void)app.Process();
        }
        platform::SetModalLoopHook(nullptr);
        platform::SetInputPollHook(nullptr);
        ASSERT_NE(gStartupMarker.window, HWND(0)) << "the marker ran";
        EXPECT_GE(gStartupMarker.stage, 5);
        EXPECT_FALSE(platform::IsDialog(gStartupMarker.window)) << "the key ended it";
        EXPECT_EQ(gStartupMarker.red, 0xFF0000u) << std::hex << gStartupMarker.red;
        EXPECT_EQ(gStartupMarker.blue, 0x0000FFu) << std::hex << gStartupMarker.blue;
        EXPECT_NE(gStartupMarker.kept, 0xFF0000u) << "nothing drawn where no stroke went";
        EXPECT_EQ(gStartupMarker.wide, 0x0000FFu) << "the gauge's quarter: a pen of 10 pixels";
        EXPECT_NE(gStartupMarker.beyond, 0x0000FFu);
    }));
}

// A left click on the square of the button that started the marker ends it, with no key.
TEST_F(StartupTest, TheMarkerPenEndsOnAClickOnItsOwnButton)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* display = dynamic_cast<CDisplayPalette*>(app.PaletteManager().Window(CPaletteManager::kDisplayPalette));
        ASSERT_NE(display, nullptr);
        CElement* pen = nullptr;
        ASSERT_EQ(display->HoElement()->FindByPathName("marker pen", pen), kNoErr);
        const CiRect place = pen->LocalToFulcrumDesktop(pen->LocalLocation());
        gStartupMarker = SStartupMarkerScript();
        gStartupMarker.exitPress = true;
        gStartupMarker.exitAt = POINT{place.left + CMagicMarker::kExitSquare / 2, place.top + CMagicMarker::kExitSquare / 2};
        platform::SetModalLoopHook(&StartupMarkerLoop);
        platform::SetInputPollHook(&StartupMarkerPoll);
        StartupClickElement(app, *display, pen);
        for (int i = 0; i < 50 && gStartupMarker.stage < 3; ++i) {
            app.Dispatch();
            (void)app.Process();
        }
        platform::SetModalLoopHook(nullptr);
        platform::SetInputPollHook(nullptr);
        ASSERT_NE(gStartupMarker.window, HWND(0)) << "the marker ran";
        EXPECT_FALSE(platform::IsDialog(gStartupMarker.window)) << "the click on its button ended it";
        EXPECT_EQ(gStartupMarker.stage, 1) << "ended by the first press, before any key";
    }));
}

TEST(MagicMarkerGeometry, TheBarsSwatchesGaugeAndExitSquare)
{
    const struct {
        POINT p;
        int32_t swatch;
    } swatches[] = {{{0, 0}, 0}, {{29, 14}, 0}, {{30, 5}, -1}, {{45, 5}, 1}, {{10, 15}, -1}, {{325, 3}, 7}, {{345, 3}, -1}};
    for (const auto& s : swatches)
        EXPECT_EQ(CMagicMarker::SwatchAt(s.p), s.swatch) << s.p.x << "," << s.p.y;
    EXPECT_FLOAT_EQ(CMagicMarker::GaugeFraction(360), 1.0f / 240.0f) << "at least one step";
    EXPECT_FLOAT_EQ(CMagicMarker::GaugeFraction(480), 0.5f);
    EXPECT_FLOAT_EQ(CMagicMarker::GaugeFraction(900), 1.0f);
    RECT r;
    RectFromPoints(r, POINT{30, 5}, POINT{10, 40});
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.bottom, 40);
    POINT br, tl;
    RectToPoints(br, tl, r);
    EXPECT_EQ(br.x, 30);
    EXPECT_EQ(tl.y, 5);
}

namespace {

// The frames of an uncompressed AVI movie through the video file reader, top row first, as
// 0x00RRGGBB words; empty where a frame is not of the given size.
std::vector<std::vector<uint32_t>> StartupMovieFrames(const std::string& path, int32_t width, int32_t height)
{
    std::vector<std::vector<uint32_t>> frames;
    PAVISTREAM stream = nullptr;
    if (platform::AVIStreamOpenFromFile(stream, path.c_str(), platform::kStreamTypeVideo, 0,
                                        platform::kOfShareDenyWrite) != platform::kAviOk)
        return frames;
    if (PGETFRAME decoder = platform::AVIStreamGetFrameOpen(stream, 0)) {
        for (int32_t i = 0; i < platform::AVIStreamLength(stream); ++i) {
            const BITMAPINFOHEADER* bitmap = platform::AVIStreamGetFrame(decoder, i);
            if (!bitmap || bitmap->biWidth != width || bitmap->biHeight != height)
                break;
            const size_t bytes = size_t(bitmap->biBitCount / 8);
            const size_t stride = (size_t(width) * bytes + 3) & ~size_t(3);
            const auto* bits = reinterpret_cast<const uint8_t*>(bitmap) + bitmap->biSize;
            std::vector<uint32_t> frame;
            for (int32_t y = height - 1; y >= 0; --y)
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t* p = bits + size_t(y) * stride + size_t(x) * bytes;
                    frame.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
                }
            frames.push_back(frame);
        }
        platform::AVIStreamGetFrameClose(decoder);
    }
    platform::AVIStreamRelease(stream);
    return frames;
}

} // namespace

// The program as a user has it: a new document, a sphere from the create palette, the picture
// made small in the document set-up, the sphere keyed at the left at 0 and at the right at 1
// second in animation mode, and the make-movie dialog's OK on the first half second. Every frame
// of the movie is the still render at its time, and the sphere moves from frame to frame.
class StartupMovieDesktop : public StartupDesktop {};

TEST_F(StartupMovieDesktop, TheMakeMovieDialogsMovieOfAMovingSphereIsTheStillRenderAtEachFrame)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        CUIHostCanvas* palette = app.PaletteManager().Window(CPaletteManager::kCreatePalette);
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(palette, nullptr);
        ASSERT_NE(CMakeMovie::sMakeMovie, nullptr);
        Beat(300);
        CQuarn3dDocument& document = doc->Document();
        ClickElement(palette, "sphere");
        ASSERT_TRUE(BeatUntil([&] { return !StartupSpheres(document).empty(); }, 15000));
        C3dSphere* sphere = StartupSpheres(document)[0];
        constexpr int32_t kWidth = 80, kHeight = 60;
        ASSERT_EQ(doc->SetDocumentSize(C2iVector(kWidth, kHeight), C2iVector(kWidth, kHeight)), kNoErr);
        Beat(200);

        w3dCAnimManager& clock = document.Clock();
        document.SetAutoKey(true);
        const double x[2] = {-2.0, 2.0};
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(document.SetTime(double(k), true), kNoErr);
            double now = clock.AnimationTime();
            uint8_t changed = 0;
            ASSERT_EQ(doc->CommandHost().PlaceAtWorldPosition(sphere, C3dVector(x[k], 1, 0), false, false), kNoErr);
            sphere->SetPendingKeyFlags(0x7E);
            ASSERT_EQ(sphere->AutoRecordKeys(&now, &changed, 0, 1), kNoErr);
        }
        ASSERT_EQ(document.SetTime(0.0, true), kNoErr);
        Beat(200);

        // The movie plug-ins of the build, the dialog as its menu command opens it, then its
        // choices and OK.
        CFolderMoviePlugIns plugins(QUARN_MOVIE_PLUGIN_DIR);
        CMoviePlugIns* programPlugIns = MoviePlugIns();
        SetMoviePlugIns(&plugins);
        CMakeMovie& dialog = *CMakeMovie::sMakeMovie;
        CUIMessage open(CUIMessage::kUIMsgNotify, "make movie", "", CMakeMovie::kLayout, CUIMessage::kMsgGlobal);
        ASSERT_EQ(dialog.DispatchUIMessage(&open), kStatusHandled);
        Beat(200);
        ASSERT_TRUE(dialog.Visible());
        ASSERT_EQ(dialog.BuildFormatMenu(), kNoErr);
        std::snprintf(dialog.formatName, sizeof dialog.formatName, "%s", "AVI Full Frames");
        const double fps = clock.FrameRate();
        CMakeMovie::SplitTime(0.0, fps, dialog.start);
        CMakeMovie::SplitTime(0.5, fps, dialog.end);
        ASSERT_EQ(dialog.UpdateFormat(true), kNoErr);
        std::snprintf(dialog.record.destination.path, sizeof dialog.record.destination.path, "%s",
                      Path("moving.avi").c_str());
        std::snprintf(dialog.record.movieFileName, sizeof dialog.record.movieFileName, "%s", "moving.avi");
        dialog.movieName = "moving";
        CMakeMovie::sOpenWithShell = [](const char*) { return int32_t(kNoErr); };
        CUIMessage ok(CUIMessage::kUIMsgNotify, "ok", "", CMakeMovie::kLayout, CUIMessage::kMsgGlobal);
        ASSERT_EQ(dialog.DispatchUIMessage(&ok), kStatusHandled);
        EXPECT_FALSE(dialog.Visible());
        // The command the OK posted, sent as the application's idle step sends it.
        ASSERT_NE(doc->UICmF(), nullptr);
        (void)doc->UICmF()->SendQueueMsgs();
        ASSERT_TRUE(fs::exists(dialog.record.destination.path)) << dialog.record.destination.path;
        const std::string movie = dialog.record.destination.path;
        Beat(200);
        CMakeMovie::sOpenWithShell = nullptr;
        SetMoviePlugIns(programPlugIns);

        const int32_t frameCount = int32_t(0.5 * fps + 0.0005) + 1;
        const std::vector<std::vector<uint32_t>> frames = StartupMovieFrames(movie, kWidth, kHeight);
        ASSERT_EQ(int32_t(frames.size()), frameCount);
        for (int32_t k = 0; k < frameCount; ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(document.SetTime(double(k) / fps, true), kNoErr);
            ResetNoiseStateForProcessors(GetProcessorCount());
            doc->SprayHost().RenderRect() = CiRect(0, 0, kHeight, kWidth);
            int32_t w = 0, h = 0;
            const std::vector<uint32_t> still = StartupRender(*doc, w, h);
            ASSERT_EQ(w, kWidth);
            EXPECT_TRUE(still == frames[size_t(k)]) << "the frame is the still render at its time";
            if (k > 0)
                EXPECT_NE(frames[size_t(k - 1)], frames[size_t(k)]) << "the sphere moved";
        }
    }));
}

namespace {

// The save dialogs asked for, each cancelled.
int gStartupStaleImageDialogs = 0;
platform::FileDialogAnswer StartupStaleImageDialog(platform::FileDialogRequest&)
{
    ++gStartupStaleImageDialogs;
    return platform::FileDialogAnswer::Cancelled;
}

} // namespace

// Save Image As goes straight to its dialog after a render; once the create palette changed the
// scene, it asks first, and the harmless answer (No: here, without a box to show) writes nothing
// and opens no dialog.
TEST_F(StartupTest, SavingARenderOlderThanTheSceneAsksFirst)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        StartupChooseCommand(a, kCommandRender);
        for (int i = 0; i < 50 && StartupRenderedPixels(*doc) <= 320 * 240 / 2; ++i)
            (void)a.Heartbeat(false, false, true);
        ASSERT_GT(StartupRenderedPixels(*doc), 320 * 240 / 2);
        EXPECT_FALSE(doc->RenderOutOfDate());
        gStartupStaleImageDialogs = 0;
        platform::SetFileDialogProvider(&StartupStaleImageDialog);
        (void)a.PaletteManager().ExecuteCommand(MenuCode("sias"));
        EXPECT_EQ(gStartupStaleImageDialogs, 1) << "a render of the scene as it is: the dialog at once";

        EXPECT_EQ(StartupSend(a, "sphere", "create palette"), kStatusHandled);
        EXPECT_TRUE(doc->RenderOutOfDate());
        for (const uint32_t code : {MenuCode("sias"), kCommandExportImage}) {
            testing::internal::CaptureStderr();
            (void)a.PaletteManager().ExecuteCommand(code);
            const std::string told = testing::internal::GetCapturedStderr();
            EXPECT_NE(told.find("The scene has changed since the last render."), std::string::npos) << told;
        }
        EXPECT_EQ(gStartupStaleImageDialogs, 1) << "No: no dialog, nothing written";
        // A new render is of the scene as it is again.
        StartupChooseCommand(a, kCommandRender);
        for (int i = 0; i < 50 && doc->RenderOutOfDate(); ++i)
            (void)a.Heartbeat(false, false, true);
        EXPECT_FALSE(doc->RenderOutOfDate());
        platform::SetFileDialogProvider(nullptr);
    }));
}

// ---- Round trips -------------------------------------------------------------------------------

namespace {

// The whole render image of the document, at the size it has.
std::vector<uint32_t> TripRender(CDocWindow& doc)
{
    CImage* image = doc.Document().RenderImage();
    int32_t w = image ? int32_t(image->UnitsPerRow()) : 0, h = image ? int32_t(image->TotalRows()) : 0;
    doc.SprayHost().RenderRect() = CiRect(0, 0, h, w);
    return StartupRender(doc, w, h);
}

// Every entry of a version-6 scene file, in the file's order: its id and its bytes.
struct STripEntry {
    int32_t id;
    std::vector<uint8_t> bytes;
};
std::vector<STripEntry> TripEntries(const std::string& path)
{
    std::vector<STripEntry> out;
    CResourceEnv env(CFileSp(path.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(), "V6CF", "VFil", nullptr,
                     CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
    CResTypeTableVl6* table = nullptr;
    if (!env.IsValid() || !env.IsVl6() || !env.GetResTypeTableVl6("", table) || !table)
        return out;
    CResourceEntityStore store(&env, CAppl::Appl()->SpoolEnv());
    std::vector<int32_t> ids;
    {
        CHolder held(table);
        for (uint32_t i = 0; i < table->Used(); ++i)
            if (const CResEntryVl6* e = table->GetEntry(i); e && e->Identity() != -1)
                ids.push_back(e->Identity());
    }
    for (int32_t id : ids) {
        STripEntry entry{id, {}};
        EXPECT_EQ(store.ReadResEntry(CResRef("entry", id), entry.bytes), kNoErr) << path << " entry " << id;
        out.push_back(std::move(entry));
    }
    return out;
}

// The sizes of the entries, whatever their order.
std::multiset<size_t> TripEntrySizes(const std::vector<STripEntry>& entries)
{
    std::multiset<size_t> sizes;
    for (const STripEntry& e : entries)
        sizes.insert(e.bytes.size());
    return sizes;
}

// Where two saves of one scene differ, entry by entry in order: "" when they hold the same
// entries, the ids of the first mapped to those of the second (ids drawn at random for a save
// differ, and so do the words that name them).
std::string TripEntriesDiffer(const std::vector<STripEntry>& a, const std::vector<STripEntry>& b)
{
    if (a.size() != b.size())
        return std::to_string(a.size()) + " entries against " + std::to_string(b.size());
    std::map<uint32_t, uint32_t> ids;
    for (size_t i = 0; i < a.size(); ++i)
        ids[uint32_t(a[i].id)] = uint32_t(b[i].id);
    for (size_t i = 0; i < a.size(); ++i) {
        const std::vector<uint8_t>& x = a[i].bytes;
        const std::vector<uint8_t>& y = b[i].bytes;
        if (x.size() != y.size())
            return "entry " + std::to_string(i) + " (id " + std::to_string(a[i].id) + "): " +
                   std::to_string(x.size()) + " bytes against " + std::to_string(y.size());
        for (size_t k = 0; k < x.size(); ++k) {
            if (x[k] == y[k])
                continue;
            // A word of the first that names an entry, naming the same entry in the second.
            bool mapped = false;
            for (size_t start = k >= 3 ? k - 3 : 0; start <= k && start + 4 <= x.size() && !mapped; ++start) {
                uint32_t wx = 0, wy = 0;
                std::memcpy(&wx, &x[start], 4);
                std::memcpy(&wy, &y[start], 4);
                for (bool swap : {false, true}) {
                    const uint32_t kx = swap ? ByteFlip_(wx) : wx, ky = swap ? ByteFlip_(wy) : wy;
                    const auto found = ids.find(kx);
                    if (found != ids.end() && found->second == ky && kx != ky) {
                        mapped = true;
                        k = start + 3;
                        break;
                    }
                }
            }
            if (!mapped)
                return "entry " + std::to_string(i) + " (id " + std::to_string(a[i].id) + ") differs at byte " +
                       std::to_string(k);
        }
    }
    return "";
}

// How many pixels of two renders differ, and by how much at most on a channel.
int32_t TripDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int& worst)
{
    int32_t n = a.size() == b.size() ? 0 : int32_t(std::max(a.size(), b.size()));
    worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) {
            ++n;
            for (int s : {0, 8, 16})
                worst = std::max(worst, std::abs(int((a[i] >> s) & 0xFF) - int((b[i] >> s) & 0xFF)));
        }
    return n;
}

// What the animation makes of the scene: every object's world matrix by name at the time.
std::map<std::string, std::array<double, 12>> TripPoses(C3dDocument& document, double t)
{
    std::map<std::string, std::array<double, 12>> poses;
    EXPECT_EQ(document.SetTime(t, true), kNoErr);
    // As before a render: the world matrices follow what the time gave the objects.
    EXPECT_EQ(RefreshObjectMatrices(document.ObjectTable()), kNoErr);
    C3dBaseSys* database = document.Database();
    for (uint32_t i = 0; i < database->Count(); ++i)
        if (auto* object = dynamic_cast<C3dObject*>(database->Entity(i))) {
            const C34Matrix& m = object->GetWorldMatrix();
            std::array<double, 12> values{};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c)
                    values[size_t(r * 3 + c)] = m.m[r][c];
            poses[std::string(object->Name()) + "/" + std::to_string(object->TypeCode())] = values;
        }
    return poses;
}

// The textures the objects' materials show, by kind: procedural ('vltx') and picture ('pctx').
std::map<uint32_t, int32_t> TripTextures(C3dDocument& document)
{
    std::map<uint32_t, int32_t> kinds;
    C3dBaseSys* database = document.Database();
    for (uint32_t i = 0; i < database->Count(); ++i)
        if (auto* object = dynamic_cast<C3dObject*>(database->Entity(i)))
            if (auto* material = dynamic_cast<C3dMaterial*>(object->Material()))
                for (int32_t channel = 0; channel < SKeyBlendRecord::kChannels; ++channel)
                    for (CBaseTexture* texture : material->ChannelTextures(channel))
                        if (texture) {
                            ++kinds[texture->TypeCode()];
                            if (auto* picture = dynamic_cast<CPictTexture*>(texture))
                                kinds[FourCC("pict")] += picture->Picture() != nullptr;
                        }
    return kinds;
}

// The object the create palette's button makes, placed where the scene wants it.
C3dObject* TripMake(CStartupTestApp& a, CDocWindow& doc, const char* button, const C3dVector& at)
{
    const uint32_t before = doc.Document().Database()->Count();
    EXPECT_EQ(StartupSend(a, button, "create palette"), kStatusHandled) << button;
    C3dObject* made = StartupMade(doc);
    EXPECT_GT(doc.Document().Database()->Count(), before) << button;
    if (made)
        EXPECT_EQ(doc.CommandHost().PlaceAtWorldPosition(made, at, false, false), kNoErr) << button;
    return made;
}

class StartupRoundTrip : public StartupTest {
protected:
    // Renders the scene the probe built, saves it, opens the file in place of the document and
    // renders again; saves the opened document, opens, renders and saves once more. The renders
    // are one picture, the first two files hold entries of the same sizes, and the last two the
    // same entries; the textures and the animation at three times come back. The renders are
    // made at each of the given times.
    void Trip(CStartupTestApp& a, const char* what, const std::vector<double>& renderTimes = {0.0})
    {
        SCOPED_TRACE(what);
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        CQuarn3dDocument& document = doc.Document();
        const std::string first = Path("first.vl7"), second = Path("second.vl7"), third = Path("third.vl7");
        const double times[] = {0.0, 0.7, 1.9};
        std::vector<std::vector<uint32_t>> before;
        for (double t : renderTimes) {
            ASSERT_EQ(document.SetTime(t, true), kNoErr);
            before.push_back(TripRender(doc));
            ASSERT_FALSE(before.back().empty());
        }
        // After the render, which makes the HDRI light of an image the sky got.
        std::vector<std::map<std::string, std::array<double, 12>>> poses;
        for (double t : times)
            poses.push_back(TripPoses(document, t));
        ASSERT_EQ(document.SetTime(0.0, true), kNoErr);
        const std::map<uint32_t, int32_t> textures = TripTextures(document);
        ASSERT_EQ(WriteSceneDocument(document, CFileSp(first.c_str())), kNoErr);

        ASSERT_EQ(OpenDocument(doc, CFileSp(first.c_str())), kNoErr);
        EXPECT_EQ(TripTextures(document), textures) << "the textures and their pictures";
        int worst = 0;
        for (size_t i = 0; i < renderTimes.size(); ++i) {
            ASSERT_EQ(document.SetTime(renderTimes[i], true), kNoErr);
            EXPECT_EQ(TripDiffering(before[i], TripRender(doc), worst), 0)
                << "worst " << worst << " at " << renderTimes[i];
        }
        for (size_t i = 0; i < std::size(times); ++i)
            EXPECT_EQ(TripPoses(document, times[i]), poses[i]) << "at " << times[i];
        ASSERT_EQ(document.SetTime(0.0, true), kNoErr);
        ASSERT_EQ(WriteSceneDocument(document, CFileSp(second.c_str())), kNoErr);
        // Rendered again before the third save: the render's progress is saved with the scene.
        ASSERT_EQ(OpenDocument(doc, CFileSp(second.c_str())), kNoErr);
        for (size_t i = 0; i < renderTimes.size(); ++i) {
            ASSERT_EQ(document.SetTime(renderTimes[i], true), kNoErr);
            EXPECT_EQ(TripDiffering(before[i], TripRender(doc), worst), 0)
                << "worst " << worst << " at " << renderTimes[i];
        }
        ASSERT_EQ(document.SetTime(0.0, true), kNoErr);
        ASSERT_EQ(WriteSceneDocument(document, CFileSp(third.c_str())), kNoErr);

        const std::vector<STripEntry> e1 = TripEntries(first), e2 = TripEntries(second), e3 = TripEntries(third);
        ASSERT_FALSE(e1.empty());
        EXPECT_EQ(TripEntrySizes(e1), TripEntrySizes(e2)) << "a record lost or gained in the first round trip";
        EXPECT_EQ(TripEntriesDiffer(e2, e3), "");
    }
};

} // namespace

TEST_F(StartupRoundTrip, TheNewUsersSceneComesBackToTheSamePicture)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        Trip(a, "the ground alone");
        const struct {
            const char* button;
            C3dVector at;
        } made[] = {{"cube", {-3, 1, 0}}, {"cone", {-1, 1, 2}}, {"cylinder", {1.5, 1, 1}}, {"sphere", {3.5, 1, -1}}};
        for (const auto& m : made)
            ASSERT_NE(TripMake(a, doc, m.button, m.at), nullptr);
        Trip(a, "a cube, a cone, a cylinder and a sphere on the ground");
    }));
}

// Each sphere's material gets a procedural texture of its own: every one comes back (a renewed
// texture id was negative half the time, and the reader refuses negative ids).
TEST_F(StartupRoundTrip, EveryProceduralTextureComesBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        for (int i = 0; i < 12; ++i) {
            C3dObject* sphere = TripMake(a, doc, "sphere", C3dVector(-6 + 2.2 * (i % 6), 1, -2.5 * (i / 6)));
            ASSERT_NE(sphere, nullptr);
            StartupNoiseTexture(sphere, 0xFF000000u | uint32_t(i * 20) << 16, 0xFFFFF0C0u - uint32_t(i * 9), 2.0f);
        }
        (void)doc.NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
        ASSERT_EQ(TripTextures(doc.Document())[FourCC("vltx")], 12);
        Trip(a, "twelve textured spheres");
    }));
}

// A picture given to a sphere from the picture library is saved with the scene and shows again.
TEST_F(StartupRoundTrip, APictureTextureComesBackWithItsPicture)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        C3dObject* sphere = TripMake(a, doc, "sphere", C3dVector(0, 1, 0));
        ASSERT_NE(sphere, nullptr);
        C3dCImage* picture = nullptr;
        ASSERT_EQ(NewPictureInList(CAppl::Appl()->SpoolEnv(), 16, 16, picture), kNoErr);
        {
            CHolder held(picture->Image(), true);
            auto* p = picture->Image()->Get();
            for (uint32_t i = 0; i < 256; ++i)
                p[i] = CImVector(((i / 16 + i % 16) & 2) ? 0xFFE02010u : 0xFF1040F0u);
        }
        gPictLibraryCurrent = picture;
        ASSERT_EQ(CPictTextures::ApplyPictureToMaterial(dynamic_cast<C3dMaterial*>(sphere->Material())), kNoErr);
        gPictLibraryCurrent = nullptr;
        (void)doc.NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
        ASSERT_EQ(TripTextures(doc.Document())[FourCC("pict")], 3) << "diffuse, ambient and transparency";
        Trip(a, "a sphere with a picture");
    }));
}

// A scene of every kind of thing the create palette makes, each in its own place.
TEST_F(StartupRoundTrip, ASceneOfEverythingTheCreatePaletteMakesComesBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        const char* const buttons[] = {"sphere",    "cube",       "pyramid",     "cone",          "cylinder",
                                       "torus",     "2d Hdisk",   "2d Vdisk",    "metaball",      "2d Hface",
                                       "2d Vface",  "stone",      "tree",        "sym lattice",   "water plane",
                                       "radial light", "spotlight", "square spotlight", "parallel light",
                                       "round parallel light", "distant light"};
        int i = 0;
        for (const char* button : buttons) {
            ASSERT_NE(TripMake(a, doc, button, C3dVector(-7 + 2.5 * (i % 7), 1, 2 - 3.0 * (i / 7))), nullptr);
            ++i;
        }
        Trip(a, "everything the create palette makes");
    }));
}

// A terrain under the clouds with fog, lit by a distant light and an HDRI image given to the sky
// while the program runs: the image lights the first render as it lights the scene opened again.
TEST_F(StartupRoundTrip, ATerrainUnderCloudsFogADistantLightAndAnHdriImageComesBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        ASSERT_NE(TripMake(a, doc, "terrain", C3dVector(0, 0, 0)), nullptr);
        ASSERT_NE(TripMake(a, doc, "distant light", C3dVector(0, 5, 0)), nullptr);
        // Fog through the sky and fog palette.
        auto* palette = static_cast<CSkyFogPaletteWindow*>(a.PaletteManager().Window(CPaletteManager::kSkyFogPalette));
        ASSERT_NE(palette, nullptr);
        const SSkySettings saved = CurrentSkySettings();
        SkyChanged(palette, true, true, false, true, false);
        CurrentSkySettings().fogOn = 1;
        CurrentSkySettings().fogDensity = 0.5f;
        palette->ApplyChange();
        // An HDRI image that lights the scene, given to the document's sky as the sky editor
        // gives it the image it opened.
        auto* sky = dynamic_cast<C3dSky*>(doc.Document().Sky());
        ASSERT_TRUE(sky && sky->HdrImage);
        C3dHDRImage opened;
        opened.SetDefaults();
        opened.width = 16;
        opened.height = 8;
        opened.pixels = std::make_shared<C3dHDRImage::CPixels>(128);
        for (size_t p = 0; p < 128; ++p)
            (*opened.pixels)[p] = C3dHDRIColor{uint8_t(200 - p), uint8_t(120 + p / 2), uint8_t(60 + p), 129};
        opened.flags |= C3dHDRImage::kRenderImage;
        opened.intensity = 1.5f;
        ASSERT_EQ(C3dHDRImage::CopyValues(sky->HdrImage, &opened), kNoErr);
        sky->HdrImageId = sky->HdrImage->ResourceId();
        (void)doc.NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
        Trip(a, "a terrain under clouds and fog, a distant light and an HDRI image");
        CurrentSkySettings() = saved;
    }));
}

// ---- The document set-up's sizes at the next start -------------------------------------------------

// The second start of the case below, in a process of its own: started on the first start's
// folder and persistence file, it writes the render and view image sizes its document window
// opened with and the record's four set-up words. Run only by that case.
TEST_F(StartupTest, DISABLED_SecondStartWritesTheSizesItsDocumentOpenedWith)
{
    const char* root = std::getenv("QUARN_SECOND_START_ROOT");
    const char* out = std::getenv("QUARN_SECOND_START_OUT");
    ASSERT_TRUE(root && out);
    setenv("XDG_DATA_HOME", root, 1);
    app_ = std::make_unique<CStartupTestApp>(root);
    std::ofstream seen(out);
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        const C2iVector render = doc->GetRenderImageSize();
        seen << render.x << ' ' << render.y;
        for (uint32_t word = 0; word < 4; ++word)
            seen << ' ' << PrefWord(kPrefDocumentSetup + 4 * word);
        seen << '\n';
    }));
}

// A size chosen in the document set-up dialog and the program quit: the next start, a process of
// its own reading the same persistence file, renders at the size of that last OK.
TEST_F(StartupTest, TheDocumentSetUpsLastSizesComeBackAtTheNextStart)
{
    CStartupTestApp& app = MakeApp();
    app.runLoop = true;
    C2iVector document, render, first;
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        auto* setup = dynamic_cast<CDocSetup*>(a.PaletteManager().Window(CPaletteManager::kDocSetup));
        ASSERT_TRUE(doc && setup);
        first = doc->GetRenderImageSize();
        StartupChooseCommand(a, kCommandDocSetup);
        ASSERT_TRUE(setup->Visible());
        const auto element = [&](const char* name) {
            CElement* found = nullptr;
            EXPECT_EQ(setup->HoElement()->FindByPathName(name, found), kNoErr) << name;
            return found;
        };
        // A size preset, then the half-size render entry, then OK.
        StartupClickElement(a, *setup, element("doc size7"));
        document = setup->documentSize;
        ASSERT_EQ(document, C2iVector(612, 792));
        StartupClickElement(a, *setup, setup->Resolutions()[1].element);
        render = C2iVector(setup->Resolutions()[1].width, setup->Resolutions()[1].height);
        ASSERT_EQ(render, C2iVector(306, 396));
        ASSERT_NE(render, first) << "a size the next start does not open with by itself";
        StartupClickElement(a, *setup, element("ok"));
        EXPECT_FALSE(setup->Visible());
        EXPECT_EQ(doc->GetRenderImageSize(), render) << "the document took the size";
        // Quit, leaving the changed document unsaved.
        StartupChooseCommand(a, kCommandQuit);
        (void)StartupSend(a, "dont save", "save changes");
        EXPECT_FALSE(a.IsRunning());
    }));
    EXPECT_TRUE(app.runEndCalled);
    Restart();

    // The next start, in a fresh process; and the one after it, whose run before had no OK.
    const std::string out = Path("second-start.txt");
    const std::string rootVar = "QUARN_SECOND_START_ROOT=" + folder_;
    const std::string outVar = "QUARN_SECOND_START_OUT=" + out;
    std::vector<std::string> env = {rootVar, outVar};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QUARN_SECOND_START_", 19) != 0)
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=StartupTest.DISABLED_SecondStartWritesTheSizesItsDocumentOpenedWith";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    for (const char* start : {"the next start", "the start after it"}) {
        SCOPED_TRACE(start);
        std::error_code ignored;
        fs::remove(out, ignored);
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the start's process: " << status;
        std::ifstream seen(out);
        int32_t w = 0, h = 0;
        int32_t words[4] = {};
        ASSERT_TRUE(seen >> w >> h >> words[0] >> words[1] >> words[2] >> words[3]);
        EXPECT_EQ(C2iVector(w, h), render) << "the render size of the last OK, not " << first.x << " x " << first.y;
        EXPECT_EQ(C2iVector(words[0], words[1]), render) << "the record's render size";
        EXPECT_EQ(C2iVector(words[2], words[3]), document) << "and the document's";
    }
}

// A camera path keyed as the document window records it in animation mode, looking through the
// scene camera (the render shows the current view's camera, and the scene camera plays its keys
// only in animation mode): the camera placed and aimed at the cube at 0 and at 2 seconds, each key
// recorded by the window's camera key. The renders at 0.5 and 1.5 seconds show the path and come
// back.
TEST_F(StartupRoundTrip, AKeyframedCameraPathComesBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        CQuarn3dDocument& document = doc.Document();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        ASSERT_NE(TripMake(a, doc, "cube", C3dVector(0, 1, 0)), nullptr);
        ASSERT_NE(TripMake(a, doc, "sphere", C3dVector(3, 1, -2)), nullptr);
        C3dCamera* camera = doc.SceneCamera();
        ASSERT_NE(camera, nullptr);
        // The view through the scene camera, chosen on the control palette.
        auto* control = dynamic_cast<CControlPalette*>(a.PaletteManager().Window(CPaletteManager::kControlPalette));
        ASSERT_NE(control, nullptr);
        control->SelectView(1, true);
        ASSERT_EQ(document.CurrentCamera(), camera);
        document.SetAutoKey(true);
        const C3dVector places[2] = {{-8, 3, 9}, {7, 5, 8}};
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(document.SetTime(2.0 * k, true), kNoErr);
            ASSERT_EQ(camera->SetPosition(places[k], true), kNoErr);
            ASSERT_EQ(camera->AimAt(C3dVector(0, 1, 0), false), kNoErr);
            ASSERT_EQ(doc.RecordCameraKey(false), kNoErr);
        }
        // The path shows: the renders at two times differ.
        std::vector<uint32_t> early, late;
        ASSERT_EQ(document.SetTime(0.5, true), kNoErr);
        early = TripRender(doc);
        ASSERT_EQ(document.SetTime(1.5, true), kNoErr);
        late = TripRender(doc);
        int worst = 0;
        EXPECT_GT(TripDiffering(early, late, worst), 1000) << "the camera moved";
        Trip(a, "a keyframed camera path", {0.5, 1.5});
    }));
}

namespace {

// A 24-bit BMP of 8 x 8 pixels in squares of two colours.
std::string TripCheckerBmp()
{
    std::string b = "BM";
    const auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b += char((v >> (8 * i)) & 0xFF);
    };
    put(54 + 8 * 8 * 3, 4), put(0, 4), put(54, 4);
    put(40, 4), put(8, 4), put(8, 4), put(1, 2), put(24, 2), put(0, 4), put(8 * 8 * 3, 4), put(2835, 4),
        put(2835, 4), put(0, 4), put(0, 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            b += ((x / 2 + y / 2) & 1) ? std::string("\x20\x30\xE0", 3) : std::string("\xF0\xD0\x30", 3);
    return b;
}

// A board of two triangles lying flat in an FBX file, its texture coordinates spanning the
// picture that maps its material's diffuse colour, beside it.
std::string TripBoardFbx()
{
    return R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
GlobalSettings:  {
	Version: 1000
	Properties70:  {
		P: "UnitScaleFactor", "double", "Number", "",1
	}
}
Objects:  {
	Geometry: 2000, "Geometry::board", "Mesh" {
		Vertices: *12 {
			a: -3,0,2,3,0,2,3,0,-2,-3,0,-2
		}
		PolygonVertexIndex: *6 {
			a: 0,1,-3,0,2,-4
		}
		GeometryVersion: 124
		LayerElementNormal: 0 {
			Version: 101
			MappingInformationType: "ByPolygon"
			ReferenceInformationType: "Direct"
			Normals: *6 {
				a: 0,1,0,0,1,0
			}
		}
		LayerElementUV: 0 {
			Version: 101
			Name: "map1"
			MappingInformationType: "ByPolygonVertex"
			ReferenceInformationType: "IndexToDirect"
			UV: *8 {
				a: 0,0,1,0,1,1,0,1
			}
			UVIndex: *6 {
				a: 0,1,2,0,2,3
			}
		}
		LayerElementMaterial: 0 {
			Version: 101
			MappingInformationType: "AllSame"
			ReferenceInformationType: "IndexToDirect"
			Materials: *1 {
				a: 0
			}
		}
		Layer: 0 {
			Version: 100
			LayerElement:  {
				Type: "LayerElementNormal"
				TypedIndex: 0
			}
			LayerElement:  {
				Type: "LayerElementUV"
				TypedIndex: 0
			}
			LayerElement:  {
				Type: "LayerElementMaterial"
				TypedIndex: 0
			}
		}
	}
	Model: 3000, "Model::board", "Mesh" {
		Version: 232
	}
	Material: 4000, "Material::board", "" {
		Version: 102
		ShadingModel: "lambert"
		Properties70:  {
			P: "DiffuseColor", "Color", "", "A",1,1,1
		}
	}
	Texture: 5000, "Texture::checker", "" {
		Type: "TextureVideoClip"
		FileName: "checker.bmp"
		RelativeFilename: "checker.bmp"
	}
}
Connections:  {
	C: "OO",3000,0
	C: "OO",2000,3000
	C: "OO",4000,3000
	C: "OP",5000,4000, "DiffuseColor"
}
)";
}

} // namespace

// A board imported through the program's FBX import plug-in, its material's diffuse colour mapped
// with a picture beside the file: the mesh comes back with its picture.
TEST_F(StartupRoundTrip, AnImportedMeshWithAPictureTextureComesBack)
{
    fs::create_directories(Path("Plugins"));
    fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/fbxloader.vlo", Path("Plugins/fbxloader.vlo"));
    std::ofstream(Path("board.fbx"), std::ios::binary) << TripBoardFbx();
    std::ofstream(Path("checker.bmp"), std::ios::binary) << TripCheckerBmp();
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        const CFileSp file(Path("board.fbx").c_str());
        ASSERT_EQ(ImportFileIntoWindow(doc, &file), kNoErr);
        C3dObject* mesh = nullptr;
        C3dBaseSys* database = doc.Document().Database();
        for (uint32_t i = 0; i < database->Count() && !mesh; ++i)
            if (database->Entity(i)->TypeCode() == FourCC("tmsh"))
                mesh = dynamic_cast<C3dObject*>(database->Entity(i));
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(doc.CommandHost().PlaceAtWorldPosition(mesh, C3dVector(0, 0.2, 0), false, false), kNoErr);
        (void)doc.NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
        ASSERT_GE(TripTextures(doc.Document())[FourCC("pict")], 1) << "the diffuse colour's picture";
        Trip(a, "an imported mesh with a picture texture");
    }));
}

namespace {

// The pixels of a BMP file as SDL reads it, top row first, as 0x00RRGGBB words; empty when SDL
// cannot read it.
std::vector<uint32_t> TripBmpPixels(const std::string& path, int32_t& width, int32_t& height)
{
    std::vector<uint32_t> pixels;
    width = height = 0;
    SDL_Surface* read = SDL_LoadBMP(path.c_str());
    if (!read)
        return pixels;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(read);
    if (!rgb)
        return pixels;
    width = rgb->w;
    height = rgb->h;
    for (int32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch);
        for (int32_t x = 0; x < width; ++x)
            pixels.push_back(row[x] & 0xFFFFFFu);
    }
    SDL_FreeSurface(rgb);
    return pixels;
}

} // namespace

// A scene named on the command line is rendered by the batch to the picture the interactive
// render of the same document gives, on one render thread and on all of them (the options menu's
// thread setting, saved with the scene); the two settings render one picture.
TEST_F(StartupRoundTrip, TheCommandLineBatchRendersTheInteractivePictureOnOneAndAllThreads)
{
    const char modes[2][5] = {"Lowp", "high"};
    const std::string scenes[] = {Path("one thread.vl7"), Path("all threads.vl7")};
    std::vector<uint32_t> interactive[2];
    uint32_t threads[2] = {};
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        C3dObject* sphere = TripMake(a, doc, "sphere", C3dVector(-2, 1, 0));
        ASSERT_NE(sphere, nullptr);
        StartupNoiseTexture(sphere, 0xFF102080u, 0xFFF0E0A0u, 2.0f);
        ASSERT_NE(TripMake(a, doc, "cube", C3dVector(1.5, 1, 1)), nullptr);
        ASSERT_NE(TripMake(a, doc, "cone", C3dVector(3, 1, -2)), nullptr);
        ASSERT_NE(TripMake(a, doc, "radial light", C3dVector(0, 4, 3)), nullptr);
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(StartupRenderOption(a, modes[i], 0), kStatusHandled) << modes[i];
            threads[i] = RenderThreadCount();
            interactive[i] = TripRender(doc);
            ASSERT_FALSE(interactive[i].empty());
            ASSERT_EQ(WriteSceneDocument(doc.Document(), CFileSp(scenes[i].c_str())), kNoErr);
        }
    }));
    EXPECT_EQ(threads[0], 1u);
    EXPECT_EQ(threads[1], GetProcessorCount());
    int worst = 0;
    EXPECT_EQ(TripDiffering(interactive[0], interactive[1], worst), 0) << "worst " << worst;

    Restart();
    CStartupTestApp& batch = MakeApp();
    ASSERT_EQ(TakeCommandLine(batch, ("\"" + scenes[0] + "\" \"" + scenes[1] + "\"").c_str()), kNoErr);
    batch.runLoop = true;
    batch.stopAfterPasses = 3;
    batch.Run();
    EXPECT_FALSE(batch.loopTimedOut);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(modes[i]);
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> picture = TripBmpPixels(scenes[i].substr(0, scenes[i].rfind('.')) + ".bmp", w, h);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        EXPECT_EQ(TripDiffering(interactive[i], picture, worst), 0) << "worst " << worst;
    }
}

// A default path made by Create Path and a torus keyed from left to right in animation mode: both
// come back, and so does the motion at three times and the renders at two.
TEST_F(StartupRoundTrip, APathAndKeyedMotionComeBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        CQuarn3dDocument& document = doc.Document();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        ASSERT_NE(TripMake(a, doc, "cube", C3dVector(-3, 1, 0)), nullptr);
        ClearSelection(document.Selection());
        ASSERT_EQ(a.PaletteManager().ExecuteCommand(MenuCode("crep")), kStatusHandled);
        C3dObject* path = StartupMade(doc);
        ASSERT_TRUE(path && path->TypeCode() == FourCC("path"));
        EXPECT_STREQ(path->Name(), "Path 1");
        ClearSelection(document.Selection());
        C3dObject* torus = TripMake(a, doc, "torus", C3dVector(0, 1, -3));
        ASSERT_NE(torus, nullptr);
        document.SetAutoKey(true);
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(document.SetTime(2.0 * k, true), kNoErr);
            double now = document.Clock().AnimationTime();
            uint8_t changed = 0;
            ASSERT_EQ(doc.CommandHost().PlaceAtWorldPosition(torus, C3dVector(k ? 4 : -4, 1, -3), false, false), kNoErr);
            torus->SetPendingKeyFlags(0x7E);
            ASSERT_EQ(torus->AutoRecordKeys(&now, &changed, 0, 1), kNoErr);
        }
        // The objects by kind (the open adds the file's HDRI image to the database, no object).
        const auto objectKinds = [&] {
            std::map<uint32_t, int32_t> out;
            C3dBaseSys* database = document.Database();
            for (uint32_t i = 0; i < database->Count(); ++i)
                if (dynamic_cast<C3dObject*>(database->Entity(i)))
                    ++out[database->Entity(i)->TypeCode()];
            return out;
        };
        const std::map<uint32_t, int32_t> kinds = objectKinds();
        EXPECT_EQ(kinds.count(FourCC("path")), 1u) << "the path";
        Trip(a, "a path and a keyed torus", {0.5, 1.5});
        EXPECT_EQ(objectKinds(), kinds) << "every kind of object, as many";
    }));
}

// The save question at the quit, asked of a changed document only. A process of its own.
class StartupSaveQuestionDesktop : public StartupNavigationDesktop {
protected:
    // Control+Q as a person types it.
    void ControlQ()
    {
        StartupStrokes(input_, {{SStartupStroke::kKey, XK_Control_L, true, 0, 0, 0},
                                {SStartupStroke::kKey, XK_q, true, 0, 0, 30},
                                {SStartupStroke::kKey, XK_q, false, 0, 0, 30},
                                {SStartupStroke::kKey, XK_Control_L, false, 0, 0, 30}});
    }
    // Control+Q typed with the pointer over the view's corner; whether the save question shows.
    bool ControlQAsks(CDocWindow& doc, CUIHostCanvas& question)
    {
        const CiRect view = ViewOnScreen(doc);
        input_.MoveTo(view.left + 10, view.top + 10);
        Beat(300);
        ControlQ();
        return BeatUntil([&] { return question.Visible(); }, 10000);
    }
    // The windows the tests use, once the program has settled.
    struct SWindows {
        CDocWindow* doc;
        CUIHostCanvas* question;
        CUIHostCanvas* palette;
    };
    SWindows Windows(CStartupTestApp& app)
    {
        Beat(300);
        return {app.PaletteManager().DocWindow(), app.PaletteManager().Window(CPaletteManager::kSaveChanges),
                app.PaletteManager().Window(CPaletteManager::kCreatePalette)};
    }
    // A sphere made by a click on the create palette's button.
    void ClickSphere(CUIHostCanvas* palette, CDocWindow& doc)
    {
        ClickElement(palette, "sphere");
        ASSERT_TRUE(BeatUntil([&] { return !StartupSpheres(doc.Document()).empty(); })) << "the sphere";
    }
};

// Clicks and a marquee on the empty view of a new document change nothing: Control+Q then ends
// the program without asking about saving.
TEST_F(StartupSaveQuestionDesktop, AnUntouchedDocumentQuitsWithoutTheSaveQuestion)
{
    XTEST_NEEDS_SERVER(input_);
    bool ended = false, asked = true;
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        const auto [doc, question, palette] = Windows(app);
        ASSERT_TRUE(doc && question);
        ASSERT_EQ(doc->DocumentFlags() & CDocWindow::kDocumentChanged, 0u) << "a new document";
        // A click in the view's middle, then a marquee near its corner.
        const CiRect view = ViewOnScreen(*doc);
        input_.SetPumping(false);
        input_.MoveTo((view.left + view.right) / 2, (view.top + view.bottom) / 2);
        SDL_Window* const shown = platform::DisplayWindow_(doc->DestWindow());
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == shown; }, 5000);
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kButton, 1, false, 0, 0, 60},
                                {SStartupStroke::kMove, 0, false, view.left + 6, view.top + 6, 200},
                                {SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kMove, 0, false, view.left + 40, view.top + 30, 300},
                                {SStartupStroke::kButton, 1, false, 0, 0, 200}});
        Beat(1500);
        EXPECT_EQ(doc->DocumentFlags() & CDocWindow::kDocumentChanged, 0u) << "the clicks changed nothing";
        ControlQ();
        ended = BeatUntil([&] { return !app.IsRunning() || question->Visible(); }, 10000) && !app.IsRunning();
        asked = question->Visible();
    }));
    EXPECT_TRUE(ended) << "Control+Q ended the program";
    EXPECT_FALSE(asked) << "no save question";
}

// A sphere made with the create palette changes the document: Control+Q asks about saving, and
// "dont save" ends the program.
TEST_F(StartupSaveQuestionDesktop, AChangedDocumentAsksBeforeTheQuit)
{
    XTEST_NEEDS_SERVER(input_);
    bool asked = false, ended = false;
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        const auto [doc, question, palette] = Windows(app);
        ASSERT_TRUE(doc && question && palette);
        ClickSphere(palette, *doc);
        EXPECT_NE(doc->DocumentFlags() & CDocWindow::kDocumentChanged, 0u);
        asked = ControlQAsks(*doc, *question);
        EXPECT_TRUE(app.IsRunning());
        (void)StartupSend(app, "dont save", "save changes");
        ended = !app.IsRunning();
    }));
    EXPECT_TRUE(asked) << "the save question";
    EXPECT_TRUE(ended);
}

// The question answered with a click on its Cancel button: on a server without a window manager
// the keyboard does not stay with no window of the program. The palettes and the keys work at
// once: a click on the cube button makes a cube and Control+Q asks again.
TEST_F(StartupSaveQuestionDesktop, AfterTheQuestionClosesThePalettesAndTheKeysWorkAtOnce)
{
    XTEST_NEEDS_SERVER(input_);
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        const auto [doc, question, palette] = Windows(app);
        ASSERT_TRUE(doc && question && palette);
        ClickSphere(palette, *doc);
        ASSERT_TRUE(ControlQAsks(*doc, *question)) << "the save question";
        Beat(300);
        ClickElement(question, "save cancel");
        ASSERT_TRUE(BeatUntil([&] { return !question->Visible(); }, 10000)) << "Cancel closed the question";
        const CiRect view = ViewOnScreen(*doc);
        input_.MoveTo(view.left + 10, view.top + 10);
        Beat(500);
        const uint32_t before = doc->Document().Database()->Count();
        ClickElement(palette, "cube");
        EXPECT_TRUE(BeatUntil([&] { return doc->Document().Database()->Count() > before; }, 10000))
            << "the cube button took the click";
        EXPECT_TRUE(ControlQAsks(*doc, *question)) << "Control+Q was heard";
        (void)StartupSend(app, "dont save", "save changes");
    }));
}

// The system ends the session with SIGTERM while the Document Set-up dialog is open: the program
// ends as it does without the dialog, its preferences stored.
TEST_F(StartupTest, TheEndOfTheSessionEndsTheProgramWhileADialogIsOpen)
{
    CStartupTestApp& app = MakeApp();
    app.runLoop = true;
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CPaletteManager& manager = a.PaletteManager();
        CUIHostCanvas* setup = manager.Window(CPaletteManager::kDocSetup);
        ASSERT_NE(setup, nullptr);
        StartupChooseCommand(a, kCommandDocSetup);
        ASSERT_TRUE(setup->Visible()) << "the dialog is open";
        ASSERT_NE(manager.Commands().Modality(), 0u) << "and modal";
        ASSERT_EQ(raise(SIGTERM), 0) << "the program is still here";
    }));
    EXPECT_FALSE(app.loopTimedOut) << "the loop ended by the end of the session";
    EXPECT_TRUE(app.runEndCalled);
}

// A cube and a sphere grouped by the Group command and the group moved: the group, its members
// and their places come back, and every save from the second on holds the same entries.
TEST_F(StartupRoundTrip, AGroupComesBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        CQuarn3dDocument& document = doc.Document();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        C3dObject* cube = TripMake(a, doc, "cube", C3dVector(-2, 1, 0));
        C3dObject* sphere = TripMake(a, doc, "sphere", C3dVector(1, 1, -1));
        ASSERT_TRUE(cube && sphere);
        ClearSelection(document.Selection());
        (void)SelectObject(document.Selection(), cube, true);
        (void)SelectObject(document.Selection(), sphere, false);
        ASSERT_EQ(GroupSelectionCommand(doc.CommandHost(), nullptr, nullptr, true), kNoErr);
        C3dObject* group = cube->Parent();
        ASSERT_TRUE(group && group->TypeCode() == FourCC("grou"));
        EXPECT_STREQ(group->Name(), "Group 1");
        ASSERT_EQ(doc.CommandHost().PlaceAtWorldPosition(group, C3dVector(-1, 2, 1), false, false), kNoErr);
        // Made after the group, the cone takes the id after the group's, which its child list
        // would have taken in the file.
        ClearSelection(document.Selection());
        ASSERT_NE(TripMake(a, doc, "cone", C3dVector(3, 1, 2)), nullptr);
        (void)doc.NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
        Trip(a, "a group of a cube and a sphere");
        C3dObject* opened = nullptr;
        C3dBaseSys* database = document.Database();
        for (uint32_t i = 0; i < database->Count(); ++i)
            if (database->Entity(i)->TypeCode() == FourCC("grou"))
                opened = dynamic_cast<C3dObject*>(database->Entity(i));
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->CountChildren(false), 2u);
    }));
}

namespace {

// The document's objects by kind.
std::map<uint32_t, int32_t> TripObjectKinds(C3dDocument& document)
{
    std::map<uint32_t, int32_t> out;
    C3dBaseSys* database = document.Database();
    for (uint32_t i = 0; i < database->Count(); ++i)
        if (dynamic_cast<C3dObject*>(database->Entity(i)))
            ++out[database->Entity(i)->TypeCode()];
    return out;
}

} // namespace

// A spotlight given a gel of a colour gradient through the light editor (its gel and gradient
// buttons, the gradient editor's answer, "ok"): the gradient colours the picture and comes back.
TEST_F(StartupRoundTrip, ASpotlightsGradientGelComesBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        ASSERT_NE(TripMake(a, doc, "cube", C3dVector(0, 1, 0)), nullptr);
        ClearSelection(doc.Document().Selection());
        C3dObject* spot = TripMake(a, doc, "spotlight", C3dVector(0, 4, 3));
        ASSERT_NE(spot, nullptr);
        const std::vector<uint32_t> plain = TripRender(doc);
        auto* editor = dynamic_cast<CEditLight*>(a.PaletteManager().Window(CPaletteManager::kEditLight));
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->Open(&doc.Document()), kStatusHandled);
        ASSERT_EQ(editor->EditedLights(), std::vector<C3dObject*>{spot});
        editor->working.useGel = 1;
        editor->working.gelMode = 1;
        C3dGradient gradient;
        gradient.SetDefaults();
        ASSERT_TRUE(gradient.ClearColorPivots());
        ASSERT_EQ(gradient.AddColorPivot(CImVector(0xFFF01010u), 0.0f, 0.5f), kNoErr);
        ASSERT_EQ(gradient.AddColorPivot(CImVector(0xFF20E040u), 0.5f, 0.5f), kNoErr);
        ASSERT_EQ(gradient.AddColorPivot(CImVector(0xFF1020F0u), 1.0f, 0.5f), kNoErr);
        ASSERT_EQ(editor->TakeGelGradient(&gradient), kStatusHandled);
        (void)editor->Finish(true);
        auto* light = dynamic_cast<C3dLight*>(spot);
        ASSERT_NE(light, nullptr);
        ASSERT_NE(light->DistanceGradient(), nullptr) << "the light took the gradient";
        EXPECT_EQ(light->DistanceGradient()->ColorCount(), 3u);
        int worst = 0;
        EXPECT_GT(TripDiffering(plain, TripRender(doc), worst), 100) << "the gel colours the picture";
        Trip(a, "a spotlight with a gradient gel");
        C3dLight* opened = nullptr;
        C3dBaseSys* database = doc.Document().Database();
        for (uint32_t i = 0; i < database->Count(); ++i)
            if (auto* l = dynamic_cast<C3dLight*>(database->Entity(i)); l && l->DistanceGradient())
                opened = l;
        ASSERT_NE(opened, nullptr) << "the gradient came back";
        EXPECT_EQ(opened->DistanceGradient()->ColorCount(), 3u);
    }));
}

// A sphere linked to a cube as its child and the cube then moved and turned (the sphere goes
// with it); a cone tracking the sphere: the links, the tracking and the places come back.
TEST_F(StartupRoundTrip, LinksAndTrackingComeBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        CQuarn3dDocument& document = doc.Document();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        C3dObject* cube = TripMake(a, doc, "cube", C3dVector(-2, 1, 0));
        C3dObject* sphere = TripMake(a, doc, "sphere", C3dVector(0, 1, 1));
        C3dObject* cone = TripMake(a, doc, "cone", C3dVector(3, 1, -1));
        ASSERT_TRUE(cube && sphere && cone);
        // What the link and track drags do to the selected object once they find the other.
        ASSERT_EQ(sphere->LinkToParent(cube, true, false), kNoErr);
        ASSERT_EQ(cone->SetTrackTarget(sphere), kNoErr);
        (void)cone->NotifyChanged(C3dObject::NextSerial(), 6);
        C34Matrix turn = cube->FrameMatrix();
        const double c = std::cos(0.6), s = std::sin(0.6);
        turn.m[0][0] = c, turn.m[0][2] = -s, turn.m[2][0] = s, turn.m[2][2] = c;
        cube->SetFrameMatrix(turn);
        ASSERT_EQ(doc.CommandHost().PlaceAtWorldPosition(cube, C3dVector(-1, 1.5, 1), false, false), kNoErr);
        (void)doc.NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
        Trip(a, "a sphere linked to a cube, a cone tracking the sphere");
        C3dObject *parent = nullptr, *tracker = nullptr;
        C3dBaseSys* database = document.Database();
        for (uint32_t i = 0; i < database->Count(); ++i)
            if (auto* o = dynamic_cast<C3dObject*>(database->Entity(i))) {
                if (o->TypeCode() == FourCC("sphr"))
                    parent = o->Parent();
                if (o->TypeCode() == FourCC("cone"))
                    tracker = o;
            }
        ASSERT_TRUE(parent && tracker);
        EXPECT_EQ(parent->TypeCode(), FourCC("cube")) << "the sphere's parent";
        ASSERT_NE(tracker->TrackTarget(), nullptr);
        EXPECT_EQ(tracker->TrackTarget()->TypeCode(), FourCC("sphr")) << "the cone's target";
    }));
}

// A tree made by the create palette and changed in the tree lab (its gravity slider, a leaf
// formation, "ok"): the grown tree comes back.
TEST_F(StartupRoundTrip, ATreeChangedInTheTreeLabComesBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        auto* tree = dynamic_cast<C3dTree*>(TripMake(a, doc, "tree", C3dVector(0, 0, 0)));
        ASSERT_NE(tree, nullptr);
        const std::vector<uint32_t> grown = TripRender(doc);
        StartupChooseCommand(a, kCommandEdit);
        CTreeLab* lab = CTreeLab::Current();
        ASSERT_TRUE(lab && lab->tree == tree) << "the edit command opens the lab on the tree";
        lab->gravity.SetValue(90.0f, false);
        ASSERT_EQ(lab->HandleControl(lab->gravity, 0), 0);
        ASSERT_EQ(lab->HandleControl(lab->formationRadio[2], 0), 0);
        for (int i = 0; i < 200 && (lab->pending || lab->regenerateGeometry); ++i)
            (void)lab->Heartbeat();
        ASSERT_EQ(lab->Ok(), kStatusHandled);
        ASSERT_NE(tree->Parms(), nullptr);
        EXPECT_FLOAT_EQ(tree->Parms()->gravity, 0.9f);
        (void)doc.NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
        int worst = 0;
        EXPECT_GT(TripDiffering(grown, TripRender(doc), worst), 100) << "the lab changed the tree";
        Trip(a, "a tree changed in the tree lab");
    }));
}

// Three metaballs from the create palette grouped as the Group command groups them, so that they melt into
// one surface: the group comes back with its metaballs.
TEST_F(StartupRoundTrip, AGroupOfMetaballsComesBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        CQuarn3dDocument& document = doc.Document();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        std::vector<C3dObject*> balls;
        for (const C3dVector& at : {C3dVector(-0.6, 1, 0), C3dVector(0.6, 1.2, 0.2), C3dVector(0, 1.9, -0.3)}) {
            ClearSelection(document.Selection());
            balls.push_back(TripMake(a, doc, "metaball", at));
            ASSERT_NE(balls.back(), nullptr);
        }
        ClearSelection(document.Selection());
        for (C3dObject* ball : balls)
            (void)SelectObject(document.Selection(), ball, ball == balls.front());
        ASSERT_EQ(GroupSelectionCommand(doc.CommandHost(), nullptr, nullptr, true), kNoErr);
        ASSERT_TRUE(balls[0]->Parent() && balls[0]->Parent()->TypeCode() == FourCC("grou")) << "grouped";
        const std::map<uint32_t, int32_t> kinds = TripObjectKinds(document);
        Trip(a, "a group of three metaballs");
        EXPECT_EQ(TripObjectKinds(document), kinds) << "every kind of object, as many";
    }));
}

// ---- Older layouts -----------------------------------------------------------------------------

#include "quarn/shell/tests/OlderSceneFiles.h"

namespace {

// How many colours a render shows: a scene that renders at all shows many.
size_t TripColours(const std::vector<uint32_t>& pixels)
{
    return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
}

} // namespace

// A ".vlc" scene (a cube and a torus of two materials grouped, a cone light, the sky and the
// document's sizes) and a plain-layout "0.02" scene (a sphere and a stone sharing a procedural
// texture, a ring, the cameras, sun and sky of its document block), each opened in the started
// program: they render, and saved in the current layout they reopen to the same picture, their
// textures with them.
TEST_F(StartupRoundTrip, OlderLayoutScenesOpenRenderAndComeBackInTheCurrentLayout)
{
    SWin2Record cube = Win2Object(748, "Box", 0, 7);
    cube.U32(136, 0x2);
    SWin2Record torus = Win2Object(764, "Ring", 0, 8);
    torus.Double(748, 0.25).Double(756, 2.0);
    SWin2Record cone = Win2Object(792, "Spot");
    cone.Colour(748, 1, 1, 0.5f).Double(760, 0.75).Double(768, 0.2).Double(784, 3.0);
    SWin2Record group = Win2Object(808 + 2 * 12, "Pair");
    group.U32(796, 4).U32(804, 2);
    group.U32(808, FourCC("3dob")).U32(812, FourCC("cube")).U32(816, 11);
    group.U32(820, FourCC("3dob")).U32(824, FourCC("toru")).U32(828, 12);
    SWin2Record settings(416);
    const uint32_t sizes[8] = {320, 240, 320, 240, 0, 0, 240, 320};
    for (uint32_t i = 0; i < 8; ++i)
        settings.U32(4 * i, sizes[i]);
    const std::string vlc = Path("older.vlc");

    SOldFile old;
    old.document.Double(158 + 18 + 72 + 16, 12 * 1024.0);  // the current camera 12 units back
    // The sky record: a white sun from above and to the side, blue sky colours, grey ambience.
    old.document.U32(82, 0xFFFFFF).U32(58, 0xFFF0C0).Double(86, 0.5).Double(94, 0.8).Double(102, -0.6);
    old.document.U32(62, 0x4060C0).U32(66, 0xC0D0F0).U32(74, 0x2040A0).U32(130, 0x404040);
    // The ball on the left, the stone on the right; the stone's colour and diffuse value from
    // a copy of the ball's texture.
    SOldRecord ball(5, "Ball");
    ball.Scale(1.5).At(-2.5, 0, 0);
    ball.od.S16(178 + 10, 204);
    ball.od.U32(178 + 14, 0x00FF8000);
    ball.od.b[178 + 13] = 0;
    ball.od.b[178 + 1] = 1;
    ball.od.Double(178 + 52 + 36, 4.0);
    ball.procedural[0] = OldDescription("Marble", 2);
    SOldRecord stone = OldQuadStone("Rock", {{-1, 0, -1}, {1, 0, -1}, {1, 0.5f, 1}, {-1, 0.5f, 1}});
    stone.At(1, 0, 0);
    stone.od.b[178 + 12] = stone.od.b[178 + 13] = 0;
    stone.od.Double(178 + 52 + 36, 4.0);
    stone.procedural[0] = OldReference("Marble");
    SOldRecord ring(8, "Ring");
    ring.od.S16(134, 256);
    // Diffuse 0.8 of a colour each, refraction 1.
    stone.od.S16(178 + 10, 204).U32(178 + 14, 0x00C0C0C0);
    ring.od.S16(178 + 10, 204).U32(178 + 14, 0x0040C040);
    for (SOldRecord* r : {&ball, &stone, &ring})
        r->od.S16(178 + 34, 100);
    old.records = {ball, stone, ring};
    const std::string plain = WriteOldFile(Path("older.vl3"), old.Bytes());

    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        // Written by the started program, whose spool system makes the blocks.
        ASSERT_TRUE(WriteWin2File(vlc,
                                  {{"C3dCube", 11, cube.b},
                                   {"C3dTorusType", 12, torus.b},
                                   {"C3dConeLight", 15, cone.b},
                                   {"C3dGroupType", 18, group.b},
                                   {"C3dBaseMaterial", 7, Win2Material("Brick", 0x1).b},
                                   {"C3dBaseMaterial", 8, Win2Material("Clay", 0x0).b},
                                   {"C3dBaseSky", 1, SWin2Record(64, "Evening").b},
                                   {"quarndocset", 0, settings.b}},
                                  CAppl::Appl()->SpoolEnv()));
        for (const std::string& path : {vlc, plain}) {
            SCOPED_TRACE(path);
            ASSERT_EQ(OpenDocument(doc, CFileSp(path.c_str())), kNoErr);
            ASSERT_GT(doc.Document().ObjectTable().Used(), 3u) << "the file's objects";
            const std::vector<uint32_t> opened = TripRender(doc);
            EXPECT_GT(TripColours(opened), 20u) << "the scene renders";
            if (path == plain) {
                EXPECT_EQ(TripTextures(doc.Document())[FourCC("vltx")], 3)
                    << "the shared texture and the stone's copy in two channels";
                // The texture's browns on the ball (left) and on the stone (right), not black.
                const uint32_t w = doc.Document().RenderImage()->UnitsPerRow();
                int32_t warm[2] = {};
                for (size_t i = 0; i < opened.size(); ++i) {
                    const int32_t r = int32_t(opened[i] >> 16 & 0xFF), b = int32_t(opened[i] & 0xFF);
                    const uint32_t x = uint32_t(i % w);
                    if (r > b + 40 && (x < w / 2 || x >= w * 3 / 4))
                        ++warm[x < w / 2 ? 0 : 1];
                }
                EXPECT_GT(warm[0], 4000) << "the ball shows its texture";
                EXPECT_GT(warm[1], 4000) << "the stone shows its copy";
            }
            Trip(a, path.c_str());
        }
    }));
}

// ---- Save, quit and open again in a fresh process ------------------------------------------------

#include <SDL_syswm.h>

namespace {

// Answers the file dialog as a person does, through the keys: once the dialog is up, the
// proposed name taken back with Backspace, the name typed, Return.
struct STripDialogScript {
    xtest::CXInput* input = nullptr;
    size_t erase = 0;
    std::string name;
    int polls = 0;
    bool typed = false;
    HWND under = 0;  // the window on top before the dialog
};
STripDialogScript* gTripDialog = nullptr;

void TripDialogPoll()
{
    STripDialogScript& s = *gTripDialog;
    const HWND top = platform::NextInZOrder(0);
    if (s.typed || !top || top == s.under || !platform::IsWindowVisible(top))
        return;
    // Some passes of the dialog's loop first, as a hand takes a moment.
    if (++s.polls < 40)
        return;
    for (size_t i = 0; i < s.erase; ++i)
        s.input->Key(XK_BackSpace);
    s.input->Type(s.name.c_str());
    s.input->Key(XK_Return);
    s.typed = true;
}

} // namespace

class StartupTripDesktop : public StartupDesktop {
protected:
    // Control (with Shift) and the key, pressed and let go as a hand does.
    void Chord(KeySym key, bool shift = false)
    {
        std::vector<SStartupStroke> s = {{SStartupStroke::kKey, XK_Control_L, true, 0, 0, 0}};
        if (shift)
            s.push_back({SStartupStroke::kKey, XK_Shift_L, true, 0, 0, 30});
        s.push_back({SStartupStroke::kKey, key, true, 0, 0, 30});
        s.push_back({SStartupStroke::kKey, key, false, 0, 0, 30});
        if (shift)
            s.push_back({SStartupStroke::kKey, XK_Shift_L, false, 0, 0, 30});
        s.push_back({SStartupStroke::kKey, XK_Control_L, false, 0, 0, 30});
        StartupStrokes(input_, s);
    }
    // Control+R, until the render has run to its end. The render image is made white first, so
    // that only the new render can fill it.
    std::vector<uint32_t> RenderWithTheKey(CDocWindow& doc)
    {
        if (CImage* image = doc.Document().RenderImage()) {
            CHolder hold(image, true);
            auto* p = image->Get();
            for (uint32_t i = 0; i < image->UnitsPerRow() * image->TotalRows(); ++i)
                p[i] = CImVector(0xFFFFFFFFu);
        }
        doc.DiscardDocumentRender();
        Chord(XK_r);
        // The render may run within the key's handling or over the beats after it.
        EXPECT_TRUE(BeatUntil([&] { return !doc.RenderRunning() && StartupRenderedPixels(doc) > 320 * 240 * 9 / 10; },
                              120000))
            << "Control+R renders the whole image";
        Beat(300);
        return StartupRenderPixels(doc);
    }
    // A click on the document window where no palette covers it (near its bottom left corner),
    // the keyboard given to the window clicked as a window manager gives it: after a dialog the
    // program gives it to no window of its own on a server without one.
    void FocusDocument(CDocWindow& doc)
    {
        const CiRect own = doc.Destination();
        const POINT at = platform::ClientToScreen(doc.DestWindow(), POINT{12, own.Height() - 12});
        input_.SetPumping(false);
        input_.MoveTo(at.x, at.y);
        Beat(200);
        input_.Click(at.x, at.y);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(platform::DisplayWindow_(doc.DestWindow()), &info) == SDL_TRUE &&
            info.subsystem == SDL_SYSWM_X11) {
            XSetInputFocus(input_.Display(), info.info.x11.window, RevertToPointerRoot, CurrentTime);
            XSync(input_.Display(), False);
        }
        Beat(300);
        EXPECT_NE(SDL_GetKeyboardFocus(), nullptr) << "the document window has the keys";
    }
    // The file dialog a chord opens, answered with the name typed in the folder the dialog
    // remembers: true when the dialog was answered.
    bool AnswerDialogOf(KeySym key, bool shift, size_t erase, const std::string& name, const std::function<bool()>& done)
    {
        STripDialogScript script;
        script.input = &input_;
        script.erase = erase;
        script.name = name;
        script.under = platform::NextInZOrder(0);
        gTripDialog = &script;
        input_.SetPumping(false);
        platform::SetInputPollHook(&TripDialogPoll);
        Chord(key, shift);
        const bool finished = BeatUntil(done, 60000);
        platform::SetInputPollHook(nullptr);
        gTripDialog = nullptr;
        return finished && script.typed;
    }
    // The save and open dialogs start in the folder.
    void RememberFolder(const std::string& folder)
    {
        CPersisFile persis;
        ASSERT_TRUE(persis.SetSlot(CPersisFile::kSaveScene, CFileSp((folder + "/").c_str())));
        ASSERT_TRUE(persis.SetSlot(CPersisFile::kOpenScene, CFileSp((folder + "/").c_str())));
        ASSERT_TRUE(persis.Save());
    }
};

// The second process of the case below: started on the first one's folder, it opens the scene
// through File > Open (Control+O, the name typed), renders with Control+R and writes the render's
// pixels. Run only by that case.
TEST_F(StartupTripDesktop, DISABLED_AFreshProcessOpensTheSceneAndRenders)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    const char* root = std::getenv("QUARN_TRIP_ROOT");
    const char* out = std::getenv("QUARN_TRIP_OUT");
    ASSERT_TRUE(root && out);
    setenv("XDG_DATA_HOME", root, 1);
    app_ = std::make_unique<CStartupTestApp>(root);
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        Beat(300);
        RememberFolder(std::string(root) + "trips");
        const std::string scene = std::string(root) + "trips/trip.vl7";
        ASSERT_TRUE(AnswerDialogOf(XK_o, false, 0, "trip.vl7", [&] {
            return std::strcmp(doc.Document().GetFileSpec().Path(), scene.c_str()) == 0;
        })) << "File > Open opened " << scene;
        Beat(300);
        FocusDocument(doc);
        const std::vector<uint32_t> pixels = RenderWithTheKey(doc);
        std::ofstream written(out, std::ios::binary);
        written.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size() * 4));
        Chord(XK_q);
        EXPECT_TRUE(BeatUntil([&] { return !a.IsRunning(); })) << "Control+Q quits";
    }));
}

// A scene built on the create palette with the pointer, rendered with Control+R, saved with
// File > Save As (Control+Shift+S, the name typed), the program quit with Control+Q; a fresh
// process opens the file through File > Open and renders it with Control+R: the same picture.
TEST_F(StartupTripDesktop, ASceneSavedAndOpenedInAFreshProcessRendersTheSamePicture)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    const std::string folder = Path("trips");
    fs::create_directories(folder);
    const std::string scene = folder + "/trip.vl7";
    std::vector<uint32_t> first;
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        CQuarn3dDocument& document = doc.Document();
        Beat(300);
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        auto* create = a.PaletteManager().Window(CPaletteManager::kCreatePalette);
        ASSERT_NE(create, nullptr);
        for (const char* button : {"sphere", "cube", "cone"}) {
            const uint32_t had = document.ObjectTable().Used();
            ClickElement(create, button);
            ASSERT_TRUE(BeatUntil([&] { return document.ObjectTable().Used() > had; })) << "a click made the " << button;
        }
        first = RenderWithTheKey(doc);
        ASSERT_EQ(first.size(), 320u * 240u);
        RememberFolder(folder);
        const size_t proposed = ProposedSceneFileName(document.GetTitle()).size();
        ASSERT_TRUE(AnswerDialogOf(XK_s, true, proposed, "trip.vl7", [&] { return fs::exists(scene); }))
            << "File > Save As wrote " << scene;
        Beat(500);
        FocusDocument(doc);
        Chord(XK_q);
        EXPECT_TRUE(BeatUntil([&] { return !a.IsRunning(); })) << "Control+Q quits without asking";
    }));
    Restart();

    // The fresh process: this program on the case above, with the folder and the file to write,
    // on an X server of its own.
    const std::string out = Path("fresh-render.raw");
    std::vector<std::string> words = {"/proc/self/exe",
                                      "--gtest_filter=StartupTripDesktop.DISABLED_AFreshProcessOpensTheSceneAndRenders",
                                      "--gtest_also_run_disabled_tests", "QUARN_TRIP_ROOT=" + folder_,
                                      "QUARN_TRIP_OUT=" + out};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QUARN_TRIP_", 11) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0)
            words.emplace_back(*e);
    std::vector<char*> pointers;
    std::transform(words.begin(), words.end(), std::back_inserter(pointers), [](std::string& w) { return w.data(); });
    pointers.insert(pointers.begin() + 3, nullptr);  // the arguments end, the environment follows
    pointers.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, pointers[0], nullptr, nullptr, pointers.data(), pointers.data() + 4), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fresh process: " << status;
    std::ifstream read(out, std::ios::binary);
    std::vector<uint32_t> again(first.size() + 1);
    read.read(reinterpret_cast<char*>(again.data()), std::streamsize(again.size() * 4));
    again.resize(size_t(read.gcount()) / 4);
    int worst = 0;
    EXPECT_EQ(TripDiffering(first, again, worst), 0) << "worst " << worst;
}

// Instances made by the Instance command of a stone (a mesh) and of a tree, each moved beside its
// master: both come back as instances of their masters. (The command makes instances of meshes
// and trees only.)
TEST_F(StartupRoundTrip, InstancesOfAMeshAndATreeComeBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        CQuarn3dDocument& document = doc.Document();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        const struct {
            const char* button;
            C3dVector at, instanceAt;
            uint32_t instanceType;
        } masters[] = {{"stone", {-3, 1, 0}, {-1, 1, 1}, FourCC("tmin")}, {"tree", {2, 0, -1}, {4, 0, 0}, FourCC("trin")}};
        for (const auto& m : masters) {
            ClearSelection(document.Selection());
            C3dObject* master = TripMake(a, doc, m.button, m.at);
            ASSERT_NE(master, nullptr) << m.button;
            ASSERT_EQ(a.PaletteManager().ExecuteCommand(MenuCode("inst")), kStatusHandled) << m.button;
            C3dObject* instance = StartupMade(doc);
            ASSERT_TRUE(instance && instance != master) << m.button;
            EXPECT_EQ(instance->TypeCode(), m.instanceType) << m.button;
            ASSERT_EQ(doc.CommandHost().PlaceAtWorldPosition(instance, m.instanceAt, false, false), kNoErr);
        }
        (void)doc.NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
        const std::map<uint32_t, int32_t> kinds = TripObjectKinds(document);
        ASSERT_EQ(kinds.count(FourCC("tmin")) + kinds.count(FourCC("trin")), 2u);
        Trip(a, "instances of a stone and a tree");
        EXPECT_EQ(TripObjectKinds(document), kinds) << "every kind of object, as many";
        C3dBaseSys* database = document.Database();
        for (uint32_t i = 0; i < database->Count(); ++i)
            if (auto* o = dynamic_cast<C3dObject*>(database->Entity(i)); o && (o->StateFlags() & C3dObject::kIsInstance))
                EXPECT_NE(o->InstanceMaster(), nullptr) << o->Name() << ": its master";
    }));
}

// ---- The preferences that travel with a document -------------------------------------------------

namespace {

// One drag of the time palette's zoom handle, steps pixels to the right, as the palette hears it.
void TripZoomTimePalette(CTimePalette& palette, int32_t steps)
{
    CUIMessage begin(CUIMessage::kUIMsgTrackBegin, "scale right", nullptr, CTimePalette::kGroup, CUIMessage::kMsgLocal);
    (void)palette.DispatchUIMessage(&begin);
    for (int32_t i = 0; i < steps; ++i) {
        CUIMessage step(CUIMessage::kUIMsgTrack, "scale right", nullptr, CTimePalette::kGroup, CUIMessage::kMsgLocal);
        step.SetXY1(C2iVector(1, 0));
        (void)palette.DispatchUIMessage(&step);
    }
    CUIMessage end(CUIMessage::kUIMsgTrackEnd, "scale right", nullptr, CTimePalette::kGroup, CUIMessage::kMsgLocal);
    (void)palette.DispatchUIMessage(&end);
}

// What of the document's preferences is in force: the render settings, the clock's and the
// time palette's scale.
struct STripPreferences {
    uint32_t renderFlags = 0;
    int32_t quality = -1, level = -1, threadMode = -1;
    uint32_t threads = 0;
    double frameRate = 0, duration = 0;
    int32_t playMode = -1, displayFormat = -1;
    float timePaletteScale = 0;
    std::string family;  // the fourth family's name and colour
    bool operator==(const STripPreferences&) const = default;
};
std::ostream& operator<<(std::ostream& out, const STripPreferences& p)
{
    return out << "flags " << std::hex << p.renderFlags << std::dec << " quality " << p.quality << " level "
               << p.level << " thread mode " << p.threadMode << " threads " << p.threads << " fps " << p.frameRate
               << " duration " << p.duration << " play mode " << p.playMode << " format " << p.displayFormat
               << " time palette " << p.timePaletteScale << " family " << p.family;
}
STripPreferences TripPreferences(CStartupTestApp& a)
{
    CDocWindow& doc = *a.PaletteManager().DocWindow();
    C3dDocument& document = doc.Document();
    const C3dRaytraceParm& parm = *document.GetRaytraceParm();
    const w3dCAnimManager& clock = document.Clock();
    auto* palette = dynamic_cast<CTimePalette*>(a.PaletteManager().Window(CPaletteManager::kTimePalette));
    const SFamilyEntry& family = doc.Document().Families().entries[3];
    return {document.EnvParm().flags, parm.qualityPreset,   parm.optimizerResolution, parm.threadMode,
            RenderThreadCount(),      clock.FrameRate(),    clock.Duration(),         clock.PlayMode(),
            clock.DisplayFormat(),    palette ? palette->SecondsPerPixel() : 0.0f,
            std::string(family.name) + " " + std::to_string(family.colour)};
}

} // namespace

// The render options menu's settings, the animation set-up's clock, the time palette zoomed
// with its handle and a family renamed and coloured in the family editor, saved with Save As:
// a fresh program opens the file to the same settings and the same picture, and saves the same
// settings bytes (the time palette's scale was neither saved nor read before).
TEST_F(StartupRoundTrip, ThePreferencesThatTravelWithADocumentComeBackInAFreshProgram)
{
    const std::string scene = Path("preferences.vl7"), again = Path("again.vl7");
    STripPreferences set;
    std::vector<uint32_t> picture;
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CPaletteManager& manager = a.PaletteManager();
        CDocWindow& doc = *manager.DocWindow();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        ASSERT_NE(TripMake(a, doc, "sphere", C3dVector(-1.5, 1, 0)), nullptr);
        ASSERT_NE(TripMake(a, doc, "cube", C3dVector(1.5, 1, 0)), nullptr);
        const STripPreferences start = TripPreferences(a);
        for (const auto* code : {&"gamc", &"dith", &"sosh"})
            (void)StartupRenderOption(a, *code, 1);
        for (const auto* code : {&"supq", &"agol", &"Lowp"})
            (void)StartupRenderOption(a, *code, 0);
        // Animation set-up: 12 frames a second, 6 seconds, pendulum, frames shown.
        auto* setup = dynamic_cast<CEditTime*>(manager.Window(CPaletteManager::kEditTime));
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(manager.ExecuteCommand(MenuCode("aset")), kStatusHandled);
        ASSERT_TRUE(setup->Visible());
        for (const auto& [field, value] : {std::pair{"text fps", 12.0f}, std::pair{"text dur second", 6.0f}}) {
            setup->lastTypedNumber = value;
            EXPECT_EQ(StartupSend(a, field, CEditTime::kLayout), kStatusHandled) << field;
        }
        for (const char* check : {"check pendulum", "check frames", "ok button"})
            EXPECT_EQ(StartupSend(a, check, CEditTime::kLayout), kStatusHandled) << check;
        auto* palette = dynamic_cast<CTimePalette*>(manager.Window(CPaletteManager::kTimePalette));
        ASSERT_NE(palette, nullptr);
        TripZoomTimePalette(*palette, 6);
        // The family editor, opened on the selected cube: the fourth family renamed and coloured.
        auto* families = dynamic_cast<CEditFamily*>(manager.Window(CPaletteManager::kEditFamily));
        ASSERT_NE(families, nullptr);
        EXPECT_EQ(StartupSend(a, "family chiclet", "doc image"), kStatusHandled);
        ASSERT_TRUE(families->Visible());
        StartupClickElement(a, *families, families->Chiclet(3));
        ASSERT_EQ(families->CurrentFamily(), 3);
        families->NameField()->SetText("Rocks");
        EXPECT_EQ(StartupSend(a, "status text", CEditFamily::kLayout), kStatusHandled);
        CUIMessage colour(CUIMessage::EUIMsgType(4), "color picker", nullptr, CEditFamily::kLayout,
                          CUIMessage::kMsgLocal);
        colour.SetPar2(0x2060A0);
        EXPECT_EQ(families->DispatchUIMessage(&colour), kStatusHandled);
        EXPECT_EQ(StartupSend(a, "ok", CEditFamily::kLayout), kStatusHandled);
        set = TripPreferences(a);
        EXPECT_EQ(set.family, "Rocks " + std::to_string(0x2060A0));
        EXPECT_NE(set.renderFlags, start.renderFlags);
        EXPECT_EQ(set.quality, 2);
        EXPECT_EQ(set.level, 2);
        EXPECT_EQ(set.threads, 1u);
        EXPECT_EQ(set.frameRate, 12.0);
        EXPECT_EQ(set.duration, 6.0);
        EXPECT_EQ(set.playMode, 2);
        EXPECT_EQ(set.displayFormat, 1);
        EXPECT_NEAR(set.timePaletteScale, CTimePalette::kDefaultSecondsPerPixel + 0.006f, 1e-6f);
        picture = TripRender(doc);
        SStartupDialogScope dialog;
        gStartupDialogAnswer = scene;
        StartupChooseCommand(a, kCommandSaveAs);
        ASSERT_TRUE(fs::exists(scene));
    }));

    Restart();
    MakeApp();
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        EXPECT_NE(TripPreferences(a), set) << "a fresh program starts with its own";
        ASSERT_EQ(OpenDocument(doc, CFileSp(scene.c_str())), kNoErr);
        EXPECT_EQ(TripPreferences(a), set);
        int worst = 0;
        EXPECT_EQ(TripDiffering(picture, TripRender(doc), worst), 0) << "worst " << worst;
        SStartupDialogScope dialog;
        gStartupDialogAnswer = again;
        StartupChooseCommand(a, kCommandSaveAs);
        ASSERT_TRUE(fs::exists(again));
        // The settings come back byte for byte; the other entries as the round trips have them.
        const std::vector<STripEntry> first = TripEntries(scene), second = TripEntries(again);
        const auto entry = [](const std::vector<STripEntry>& entries, int32_t id) {
            for (const STripEntry& e : entries)
                if (e.id == id)
                    return e.bytes;
            return std::vector<uint8_t>();
        };
        for (int32_t id : {CDocSetResRef::kVl6Identity, CFamSetResRef::kVl6Identity}) {
            EXPECT_FALSE(entry(first, id).empty()) << id;
            EXPECT_EQ(entry(first, id), entry(second, id)) << id;
        }
        EXPECT_EQ(TripEntrySizes(first), TripEntrySizes(second)) << "a record lost or gained";
    }));
}

// A sphere's noise texture given a spherical mapping and a scale, a turn and an offset in the
// material composer (its mapping menu's choice and its transform panel's typed fields), then
// OK: the mapping and the transform come back.
TEST_F(StartupRoundTrip, ATexturesMappingAndTransformFromTheMaterialComposerComeBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CPaletteManager& manager = a.PaletteManager();
        CDocWindow& doc = *manager.DocWindow();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        C3dObject* sphere = TripMake(a, doc, "sphere", C3dVector(0, 1, 0));
        ASSERT_NE(sphere, nullptr);
        StartupNoiseTexture(sphere, 0xFF203060u, 0xFFF0D090u, 2.0f);
        (void)doc.NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
        const std::vector<uint32_t> plain = TripRender(doc);
        auto* composer = dynamic_cast<CMaterialComposer*>(manager.Window(CPaletteManager::kMaterialComposer));
        ASSERT_NE(composer, nullptr);
        (void)manager.ExecuteCommand(MenuCode("emat"));
        ASSERT_TRUE(composer->Visible());
        CBaseTexture* texture = composer->TrayTexture(0);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(composer->SelectTray(0), kNoErr);
        ASSERT_TRUE(ComposerApplyMappingItem(*texture, 6)) << "the menu's spherical mapping";
        ASSERT_EQ(composer->KeyTexturePart(texture, 0), kNoErr);
        for (const auto& [field, value] : {std::pair{"scale x", 40.0}, std::pair{"rotate z", 30.0},
                                           std::pair{"offset x", 25.0}})
            EXPECT_EQ(composer->ApplyTypedTransformValue(field, value), kStatusHandled) << field;
        EXPECT_EQ(composer->Close(true), kStatusHandled);
        EXPECT_FALSE(composer->Visible());
        auto* material = dynamic_cast<C3dMaterial*>(sphere->Material());
        ASSERT_NE(material, nullptr);
        CBaseTexture* kept = material->ChannelTextures(kMatDiffuseC)[0];
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->mapping.mode, 5);
        int worst = 0;
        EXPECT_GT(TripDiffering(plain, TripRender(doc), worst), 100) << "the mapping and the transform show";
        Trip(a, "a texture mapped and moved in the material composer");
        kept = nullptr;
        for (C3dObject* s : StartupSpheres(doc.Document()))
            if (auto* m = dynamic_cast<C3dMaterial*>(s->Material()))
                kept = m->ChannelTextures(kMatDiffuseC)[0];
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->mapping.mode, 5);
        EXPECT_NEAR(kept->offset.x, 0.25, 1e-9);
    }));
}

// A sphere's diffuse colour keyed in animation mode through the material composer, blue at 0
// and red at 2 seconds: the material's keys come back and the renders at 0.5 and 1.5 seconds
// show the same blend.
TEST_F(StartupRoundTrip, AMaterialColourKeyedInTheMaterialComposerComesBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CPaletteManager& manager = a.PaletteManager();
        CDocWindow& doc = *manager.DocWindow();
        CQuarn3dDocument& document = doc.Document();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        C3dObject* sphere = TripMake(a, doc, "sphere", C3dVector(0, 1, 0));
        ASSERT_NE(sphere, nullptr);
        auto* composer = dynamic_cast<CMaterialComposer*>(manager.Window(CPaletteManager::kMaterialComposer));
        ASSERT_NE(composer, nullptr);
        document.SetAutoKey(true);
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(document.SetTime(2.0 * k, true), kNoErr);
            (void)manager.ExecuteCommand(MenuCode("emat"));
            ASSERT_TRUE(composer->Visible());
            // The colour pick's change, then its end, which keys the channel.
            composer->TakePickedColor(0, k ? 0xE03020u : 0x2040E0u);
            ASSERT_EQ(composer->KeyEditedMaterialChannel(kMatDiffuseC), kNoErr);
            EXPECT_EQ(composer->Close(true), kStatusHandled);
        }
        ASSERT_EQ(document.SetTime(0.5, true), kNoErr);
        const std::vector<uint32_t> early = TripRender(doc);
        ASSERT_EQ(document.SetTime(1.5, true), kNoErr);
        int worst = 0;
        EXPECT_GT(TripDiffering(early, TripRender(doc), worst), 100) << "the colour moves between the keys";
        Trip(a, "a diffuse colour keyed in the material composer", {0.5, 1.5});
    }));
}

// The view chosen on the control palette's selector, one after another: each view's camera is
// the document's current camera after the save and the open, and renders the same picture.
TEST_F(StartupRoundTrip, TheViewChosenOnTheControlPaletteComesBack)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow& doc = *a.PaletteManager().DocWindow();
        CQuarn3dDocument& document = doc.Document();
        ASSERT_EQ(StartupRenderOption(a, "res1", 0), kStatusHandled);
        ASSERT_NE(TripMake(a, doc, "cube", C3dVector(-1.5, 1, 0)), nullptr);
        ASSERT_NE(TripMake(a, doc, "cone", C3dVector(1.5, 1, 1)), nullptr);
        auto* control = dynamic_cast<CControlPalette*>(a.PaletteManager().Window(CPaletteManager::kControlPalette));
        ASSERT_NE(control, nullptr);
        std::set<std::string> seen;
        for (int32_t view : {2, 3, 5, 0}) {
            control->SelectView(view, true);
            C3dObject* camera = document.CurrentCamera();
            ASSERT_NE(camera, nullptr) << view;
            const std::string name = camera->Name();
            seen.insert(name);
            Trip(a, ("the view " + name).c_str());
            ASSERT_NE(document.CurrentCamera(), nullptr);
            EXPECT_EQ(std::string(document.CurrentCamera()->Name()), name) << "the current camera";
        }
        EXPECT_EQ(seen.size(), 4u) << "four cameras";
    }));
}
