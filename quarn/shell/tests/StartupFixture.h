#pragma once
// The started program for the tests of its windows: a data folder of the built user-interface
// files (a stand-in where one is not built yet), the program's application object run from it
// (CStartupTestApp), the fixture that starts it (StartupTest) and the one that drives it by the
// pointer on a private X server (StartupDesktop). One definition for every test file that
// includes it, so that their cases share one fixture class per suite.

#include <gtest/gtest.h>

#include "fulcrum/core/tests/GlobalPool.h"

#include <csignal>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fulcrum/appl/Console.h"
#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/imaging/ImCanvas.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/ImGt.h"
#include "imagegate/api/FileDialog.h"
#include "imagegate/psplugins/PSHostCallbacks.h"
#include "platform/ChildProcess.h"
#include "platform/CursorShapes.h"
#include "platform/FileDialogs.h"
#include "quarn/shell/PersisFile.h"
#include "platform/InstanceChannel.h"
#include "platform/ScratchFiles.h"
#include "platform/ScreenSaver.h"
#include "platform/WinShim.h"
#include "platform/WinShimInternal.h"
#include "platform/tests/DropEvents.h"
#include "platform/tests/XServerFixture.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/pluginhost/PlugInCommands.h"
#include "platform/scenekit/tests/SceneKitFixtures.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/3dCamera.h"
#include "fulcrum/ui/Cursor.h"
#include "quarn/shell/tests/StartupInput.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/mateditors/ColorPicker.h"
#include "quarn/mateditors/EditGradient.h"
#include "quarn/lightui/LightEditor.h"
#include "fulcrum/ui/TxElement.h"
#include "quarn/shell/EditCamera.h"
#include "quarn/shell/FlyAround.h"
#include "quarn/mateditors/MaterialComposer.h"
#include "quarn/animui/TimeRoom.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/netrenderui/NetworkMovieJobs.h"
#include "quarn/netrender/tests/NetTestPorts.h"
#include "platform/VideoFile.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/shell/MakeMovie.h"
#include "quarn/animui/EditTime.h"
#include "quarn/shell/tests/MovieTestPlugIns.h"
#include "quarn/netrender/tests/NetTestJob.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/scene/PathGeometry.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/3dGroup.h"
#include "platform/Menus.h"
#include "quarn/shell/GroupCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/tree/3dTree.h"
#include "quarn/treeui/TreeLab.h"
#include "quarn/editui/InstancingLab.h"
#include "quarn/edit/MagicMarker.h"
#include "platform/ModalDialog.h"
#include "quarn/edit/GroupAction.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/LightCommands.h"
#include "fulcrum/core/FcTypes.h"
#include "quarn/shell/MenuItemStates.h"
#include "quarn/skyui/SkyChange.h"
#include "quarn/sky/3dHDRImage.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/light/Lights.h"
#include "quarn/mateditors/PictTextDlg.h"
#include "quarn/mateditors/PictTextures.h"
#include "quarn/mateditors/TextureAssignment.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/3dTexture.h"
#include "quarn/edit/ManipulationObjects.h"
#include "quarn/edit/MaterialAction.h"
#include "quarn/material/Material.h"
#include "quarn/render/DiskRenderCommand.h"
#include "quarn/renderui/ExportRender.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkySettings.h"
#include "quarn/shell/Preferences.h"
#include "quarn/shell/SceneDocumentReader.h"
#include "quarn/shell/SceneDocumentWriter.h"
#include "quarn/app/QuarnApp.h"
#include "quarn/app/RenderHooks.h"
#include "quarn/app/Splashscreen.h"
#include "platform/MenuBar.h"
#include "platform/ModalDialog.h"
#include "quarn/editui/Edit3dTrans.h"
#include "quarn/editui/EditObjAttrs.h"
#include "quarn/shell/EditFamily.h"
#include "quarn/renderui/DocSetup.h"
#include "quarn/shell/PreviewPlayback.h"
#include "quarn/palettes/ControlPalette.h"
#include "quarn/palettes/DisplayPalette.h"
#include "quarn/shell/ShellServices.h"
#include "quarn/controls/RollOver.h"
#include "quarn/palettes/CreatePalette.h"
#include "quarn/palettes/EditPalette.h"
#include "quarn/palettes/MouseOverText.h"
#include "quarn/netrenderui/NetRenderManager.h"
#include "quarn/renderui/RenderSetup.h"
#include "quarn/renderui/ReportRender.h"
#include "quarn/netrenderui/NetRenderSettings.h"
#include "quarn/scene/3dObject.h"
#include "quarn/palettes/PaletteManager.h"
#include "quarn/palettes/PrefsDialog.h"
#include "quarn/material/3dCImage.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "fulcrum/core/ResTypeTableVl6.h"
#include "fulcrum/core/ResEntryVl6.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/shell/ConvertCommands.h"
#include "platform/Beep.h"
#include "quarn/shell/DocRenderOptions.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/mateditors/PictTextures.h"
#include "quarn/skyui/SkyFogPalette.h"
#include "quarn/skyui/EditSkyFog.h"
#include "quarn/skyui/SkyLabSliders.h"
#include "tools/uires/UiCompiler.h"
#include "ui/tests/HeadlessMonitor.h"
#include "quarn/shell/PreviewScreen.h"

// Last: Xlib's macros would rewrite names in the headers above.
#include "platform/tests/XServerFixture.h"
#include "platform/ModalDialog.h"
#include "platform/tests/XInput.h"
#include "ui/tests/ScreenGrab.h"
#include "tools/uires/UiArt.h"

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
        splashFadeScale = 0;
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
        if (!runLoop)
            StopNow();
    }
    // The main loop's idle step; a loop that does not end by itself is ended after a while.
    int32_t Process() override
    {
        ++passes;
        if (stopAfterPasses > 0 && passes == stopAfterPasses) {
            if (atStop)
                atStop(*this);
            StopNow();
        }
        if (passes > kMaxPasses) {
            loopTimedOut = true;
            StopNow();
        }
        return CQuarnApp::Process();
    }
    void RunEnd() override
    {
        runEndCalled = true;
        CQuarnApp::RunEnd();
    }
    // Errors the program tells are kept, not shown in a box.
    using CQuarnApp::Tell;
    void Tell(int32_t code) override { told.push_back(code); }
    std::vector<int32_t> told;
    static constexpr int32_t kMaxPasses = 3000;
    bool runLoop = false;
    bool loopTimedOut = false;
    bool runEndCalled = false;
    int32_t passes = 0;

    // A mouse press waiting in the queue, as the start-up's checks see it.
    bool ButtonDownsInQueue() override { return clickWaits || CQuarnApp::ButtonDownsInQueue(); }

    std::function<void(CStartupTestApp&)> probe;
    // The loop ends after this many passes (0: it runs on), atStop looking at the program first.
    int32_t stopAfterPasses = 0;
    std::function<void(CStartupTestApp&)> atStop;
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
        // The persistence file goes to the test's folder.
        const char* data = std::getenv("XDG_DATA_HOME");
        savedDataHome_ = data ? data : "";
        hadDataHome_ = data != nullptr;
        setenv("XDG_DATA_HOME", folder_.c_str(), 1);
        // The one-instance channel lives in a private folder of the test's own: a program or test
        // started beside this one under the same user must not take its second start's text.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        savedRuntime_ = runtime ? runtime : "";
        hadRuntime_ = runtime != nullptr;
        const std::string privateRuntime = Path("run");
        ASSERT_EQ(mkdir(privateRuntime.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", privateRuntime.c_str(), 1);
        ASSERT_FALSE(CStartupData::Folder().empty());
        fs::create_directories(Path("Data"));
        for (const auto& entry : fs::directory_iterator(CStartupData::Folder()))
            fs::copy_file(entry.path(), Path("Data/" + entry.path().filename().string()));
        monitor_ = onDesktop_ ? false : BeginHeadlessMonitor("QUARN_SHOT_DIR");
    }
    void TearDown() override
    {
        app_.reset();
        EndHeadlessMonitor(monitor_);
        if (hadDataHome_)
            setenv("XDG_DATA_HOME", savedDataHome_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        if (hadRuntime_)
            setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        SetDefaultPreferences();
        // The next case's run starts as a new process would, without a set-up of this one.
        CDocSetup::LastUsedSizes() = {};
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

    // The persistence file of the started program.
    std::string PrefsPath()
    {
        CFileSp spec;
        EXPECT_EQ(app_->ResolvePersEnv_(spec), 0);
        return spec.Path();
    }

    std::unique_ptr<CStartupTestApp> app_;
    bool monitor_ = false;
    // Set by a fixture that runs the program on a real X server (no stand-in monitor).
    bool onDesktop_ = false;
    std::string savedDataHome_;
    bool hadDataHome_ = false;
    std::string savedRuntime_;
    bool hadRuntime_ = false;
};

// The started program on a private X server, driven by the pointer as a person drives it.
class StartupDesktop : public StartupTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        onDesktop_ = true;
        if (onServer_)
            platform::ResetWindowing();
        StartupTest::SetUp();
    }
    void TearDown() override
    {
        StartupTest::TearDown();
        if (onServer_)
            platform::ResetWindowing();
    }
    // Clicks a window's element, as the screen shows it: its middle, or the point of the element
    // (a button's picture takes clicks only where it is opaque).
    void ClickElement(CUIHostCanvas* window, const char* name, const C2iVector* point = nullptr)
    {
        CElement* found = nullptr;
        ASSERT_EQ(window->HoElement()->FindByPathName(name, found), kNoErr) << name;
        ClickFound(window, found, point);
    }
    void ClickFound(CUIHostCanvas* window, CElement* found, const C2iVector* point = nullptr)
    {
        ASSERT_NE(found, nullptr);
        const CiRect r = found->Translate(found->LocalLocation(), nullptr);
        const POINT local = point ? POINT{r.left + point->x, r.top + point->y}
                                  : POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        const POINT at = platform::ClientToScreen(window->DestWindow(), local);
        // The pointer comes to rest over the button first, as a hand brings it there.
        input_.SetPumping(false);
        input_.MoveTo(at.x, at.y);
        Beat(200);
        // On a loaded machine the crossing into the window can come later: the click waits until
        // the display has put the pointer in the window.
        SDL_Window* const shown = platform::DisplayWindow_(window->DestWindow());
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == shown; }, 5000);
        input_.Click(at.x, at.y);
    }

    // The main loop's beats for a while: events read and dispatched, pending work done.
    void Beat(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            (void)app_->Heartbeat(true, false, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
    }
    bool BeatUntil(const std::function<bool()>& done, int milliseconds = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            Beat(10);
        }
        return true;
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
};

inline std::vector<C3dSphere*> StartupSpheres(CQuarn3dDocument& document)
{
    std::vector<C3dSphere*> out;
    for (uint32_t i = 0; i < document.Database()->Count(); ++i)
        if (auto* sphere = dynamic_cast<C3dSphere*>(document.Database()->Entity(i)))
            out.push_back(sphere);
    return out;
}

// Pixels of the centre square (side 2 * half) of the view image that differ between two drawings.
inline int32_t StartupCentreChanged(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t w, int32_t h,
                             int32_t half)
{
    int32_t n = 0;
    for (int32_t y = h / 2 - half; y < h / 2 + half; ++y)
        for (int32_t x = w / 2 - half; x < w / 2 + half; ++x)
            n += a[size_t(y * w + x)] != b[size_t(y * w + x)];
    return n;
}


// The render image's pixels (0x00RRGGBB) after the document window's render command ran over
// the whole image.
inline std::vector<uint32_t> StartupRender(CDocWindow& window, int32_t& width, int32_t& height)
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

inline std::vector<uint32_t> StartupViewPixels(CImage* image)
{
    const CiRect all = image->TotalArea();
    CImNavigator nav(image, &all);
    std::vector<uint32_t> out;
    for (int32_t y = 0; nav.IsValid() && y < nav.TotalY(); ++y)
        for (int32_t x = 0; x < nav.TotalX(); ++x)
            out.push_back(nav.AtAbs(x, y)->Get() & 0xFFFFFFu);
    return out;
}

// Presses key with the modifiers held, through the platform's key events, and lets the program
// take them in.
inline void StartupPressKey(CStartupTestApp& app, std::initializer_list<UINT> held, UINT key)
{
    const HWND window = app.AppWindow();
    for (UINT h : held)
        platform::InjectKey(window, h, true);
    platform::InjectKey(window, key, true);
    app.Dispatch();
    platform::InjectKey(window, key, false);
    for (UINT h : held)
        platform::InjectKey(window, h, false);
    app.Dispatch();
}

// A kind-1 message as a palette's button sends it, through the program's command function, with
// the modifier keys held through the platform's key events.
inline int32_t StartupSend(CStartupTestApp& app, const char* name, const char* group, const std::vector<UINT>& held = {},
                    intptr_t par0 = 0, C2iVector xy0 = C2iVector())
{
    const HWND window = app.AppWindow();
    for (UINT h : held)
        platform::InjectKey(window, h, true);
    app.Dispatch();
    CUIMessage message(CUIMessage::kUIMsgNotify, name, nullptr, group, CUIMessage::kMsgGlobal);
    message.SetPar0(par0);
    message.SetXY0(xy0);
    const int32_t answer = app.PaletteManager().Commands().SendUIMessage(&message);
    for (UINT h : held)
        platform::InjectKey(window, h, false);
    app.Dispatch();
    return answer;
}

// The object the last command made: the selection's only object.
inline C3dObject* StartupMade(CDocWindow& doc)
{
    const C3dObjectTable* selection = doc.Document().Selection().list;
    return selection && selection->Used() == 1 ? *selection->GetEntry(0) : nullptr;
}

// The screen's pixels of a desktop rectangle, kept as a PNG when QUARN_SHOT_DIR names a folder.
inline uires::SPixels StartupGrab(xtest::CXInput& input, const CiRect& r, const char* name)
{
    uires::SPixels shot = GrabScreen(input.Display(), r.left, r.top, r.Width(), r.Height());
    if (const char* folder = std::getenv("QUARN_SHOT_DIR"))
        (void)uires::WritePng(std::string(folder) + "/" + name + ".png", shot);
    return shot;
}

// Key and button events as a hand makes them, sent as one sequence with the delays between them
// (ms), so that the program's own loops take the later ones in while they run.
struct SStartupStroke {
    enum EKind { kKey, kButton, kMove } kind;
    unsigned long code;  // key symbol or button
    bool down;
    int x, y;
    unsigned long delay;
};

inline void StartupStrokes(xtest::CXInput& input, const std::vector<SStartupStroke>& strokes)
{
    Display* d = input.Display();
    for (const SStartupStroke& s : strokes) {
        if (s.kind == SStartupStroke::kKey)
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, KeySym(s.code)), s.down ? 1 : 0, s.delay);
        else if (s.kind == SStartupStroke::kButton)
            XTestFakeButtonEvent(d, unsigned(s.code), s.down ? 1 : 0, s.delay);
        else
            XTestFakeMotionEvent(d, -1, s.x, s.y, s.delay);
    }
    // Sent, not waited for: the server holds each event for its delay, and the program takes
    // them in meanwhile.
    XFlush(d);
}

// A process of its own: one X server per process.
class StartupNavigationDesktop : public StartupDesktop {
protected:
    // The view element's rectangle on the screen.
    CiRect ViewOnScreen(CDocWindow& doc)
    {
        CElement* view = doc.ViewElement();
        return doc.LocalToFulcrumDesktop(view->Translate(view->LocalLocation(), nullptr));
    }
    // The view camera through the control palette's view control, as its view dots send it.
    void LookThrough(CStartupTestApp& app, int32_t index)
    {
        CUIMessage message(CUIMessage::kUIMsgNotify, "view control", nullptr, "doc window", CUIMessage::kMsgGlobal);
        message.SetPar2(index);
        ASSERT_EQ(app.PaletteManager().Commands().SendUIMessage(&message), kStatusHandled);
    }
};

class StartupHandlesDesktop : public StartupNavigationDesktop {
protected:
    // The screen point of a view pixel.
    C2iVector OnScreen(CDocWindow& doc, const C2iVector& pixel)
    {
        const CiRect view = ViewOnScreen(doc);
        return C2iVector(view.left + pixel.x, view.top + pixel.y);
    }
    // A press, moves by the steps and a release, sent as a hand makes them.
    void DragFrom(const C2iVector& from, const std::vector<C2iVector>& to)
    {
        std::vector<SStartupStroke> strokes = {{SStartupStroke::kMove, 0, false, from.x, from.y, 0},
                                               {SStartupStroke::kButton, 1, true, 0, 0, 60}};
        for (const C2iVector& p : to)
            strokes.push_back({SStartupStroke::kMove, 0, false, p.x, p.y, 150});
        strokes.push_back({SStartupStroke::kButton, 1, false, 0, 0, 200});
        StartupStrokes(input_, strokes);
    }
    // The pointer on the screen point, until the document window has it.
    void PointAt(CDocWindow& doc, const C2iVector& at)
    {
        input_.SetPumping(false);
        input_.MoveTo(at.x, at.y);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(doc.DestWindow()); }, 5000);
    }
    static double Width(C3dObject* o)
    {
        const SBoundingBox& b = o->WorldBounds();
        return b.max.x - b.min.x;
    }
    // A sphere from the create palette, the only one of the scene, nothing selected and the
    // views drawn; null when it cannot be had.
    C3dSphere* OnlySphere(CStartupTestApp& app, CDocWindow& doc)
    {
        CQuarn3dDocument& document = doc.Document();
        Beat(300);
        EXPECT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        const std::vector<C3dSphere*> spheres = StartupSpheres(document);
        EXPECT_EQ(spheres.size(), 1u);
        if (spheres.size() != 1)
            return nullptr;
        ClearSelection(document.Selection());
        doc.InvalidateViews(true, true);
        EXPECT_EQ(doc.UpdateViews(), kNoErr);
        return spheres[0];
    }
};

// The attributes dialog and the 3D transformation dialog, opened as a person opens them and
// driven by keys and clicks. A process of its own each: one X server per process.
class StartupAttributesDesktop : public StartupHandlesDesktop {
protected:
    // Two spheres at the same x and different heights, both selected.
    std::vector<C3dSphere*> TwoSpheres(CStartupTestApp& app, CDocWindow& doc)
    {
        EXPECT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        EXPECT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(doc.Document());
        EXPECT_EQ(spheres.size(), 2u);
        if (spheres.size() != 2)
            return spheres;
        C3dVector at;
        spheres[0]->GetWorldPosition(at);
        EXPECT_EQ(spheres[1]->PlaceAtWorldPosition(C3dVector(at.x, at.y + 3.0, at.z), false, false), kNoErr);
        ClearSelection(doc.Document().Selection());
        for (C3dSphere* s : spheres)
            EXPECT_NE(SelectObject(doc.Document().Selection(), s, false), 0u);
        return spheres;
    }
    static CiRect WindowOnScreen(CUIHostCanvas& window)
    {
        const RECT r = platform::GetWindowRect(window.DestWindow());
        return CiRect(r.top, r.left, r.bottom, r.right);
    }
    static std::string Text(CTextEdit* field) { return field && field->GetTextFieldText() ? field->GetTextFieldText() : "?"; }
    void Keys(std::initializer_list<KeySym> keys)
    {
        for (KeySym k : keys) {
            input_.Key(k);
            Beat(40);
        }
    }
};

class StartupFamilyDesktop : public StartupAttributesDesktop {
protected:
    // One selected sphere of family 5, its chiclets shown.
    C3dSphere* SphereOfFamilyFive(CStartupTestApp& app, CDocWindow& doc)
    {
        EXPECT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(doc.Document());
        EXPECT_EQ(spheres.size(), 1u);
        if (spheres.size() != 1)
            return nullptr;
        spheres[0]->SetFamily(5);
        ClearSelection(doc.Document().Selection());
        EXPECT_NE(SelectObject(doc.Document().Selection(), spheres[0], true), 0u);
        doc.InvalidateViews(true, true);
        EXPECT_EQ(doc.UpdateViews(), kNoErr);
        return spheres[0];
    }
    C2iVector FamilyChicletOnScreen(CDocWindow& doc)
    {
        CElement* chiclet = doc.Chiclet(5);
        EXPECT_STREQ(CDocWindow::kChicletNames[5], "family chiclet");
        EXPECT_TRUE(chiclet && chiclet->Visible()) << "a selection shows the family chiclet";
        const CiRect c = chiclet ? chiclet->Location() : CiRect();
        return OnScreen(doc, C2iVector((c.left + c.right) / 2, (c.top + c.bottom) / 2));
    }
    static C2iVector ElementOnScreen(CUIHostCanvas& window, CElement* element)
    {
        const CiRect r = element->Translate(element->LocalLocation(), nullptr);
        const POINT at = platform::ClientToScreen(window.DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        return C2iVector(at.x, at.y);
    }
    static uint32_t Frame(CImElement* chiclet)
    {
        CImNavigator pixels(chiclet->Image(), nullptr, false, false);
        return pixels.AtAbs(0, 0)->Get() & 0x00FFFFFFu;
    }
    static CEditFamily* Editor(CStartupTestApp& app)
    {
        return dynamic_cast<CEditFamily*>(app.PaletteManager().Window(CPaletteManager::kEditFamily));
    }
};
