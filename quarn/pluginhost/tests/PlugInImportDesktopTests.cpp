// The import on a real X server, as a person runs it: File > Import from the menu bar, the OBJ
// importer's options answered with the Return key through the server, and then nothing more:
// the screen's working view shows the imported model without another event.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "fulcrum/core/tests/TestFolder.h"
#include "fulcrum/ui/ImElement.h"
#include "platform/FileDialogs.h"
#include "platform/SystemInfo.h"
#include "platform/WinShim.h"
#include "platform/tests/XServerFixture.h"
#include "quarn/pluginhost/tests/ImportRoundTrip.h"
#include "quarn/pluginhost/tests/PlugInStartupApp.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/app/QuarnApp.h"
#include "quarn/palettes/PaletteManager.h"
#include "quarn/shell/tests/StartupInput.h"
// The X headers last: their macros would rewrite names in the program's headers.
#include "platform/tests/XInput.h"
#include "ui/tests/ScreenGrab.h"

namespace {

namespace fs = std::filesystem;

std::string gImportDesktopChosen;

platform::FileDialogAnswer ImportDesktopChoose(platform::FileDialogRequest& request)
{
    std::snprintf(request.path, request.pathSize, "%s", gImportDesktopChosen.c_str());
    return platform::FileDialogAnswer::Chosen;
}

class ImportRedrawDesktop : public xtest::CDesktop<TestFolder> {
protected:
    void SetUp() override
    {
        xtest::CDesktop<TestFolder>::SetUp();
        if (!onServer_)
            return;
        ASSERT_TRUE(PreparePlugInStartupFolder(folder_, QUARN_DATA_DIR));
        fs::create_directories(Path("Plugins/Data"));
        fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/objloader.vlo", Path("Plugins/objloader.vlo"));
        fs::copy_file(std::string(QUARN_MOVIE_PLUGIN_DIR) + "/Data/objloader.dat", Path("Plugins/Data/objloader.dat"));
    }
    void TearDown() override
    {
        platform::SetFileDialogProvider(nullptr);
        app_.reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_RUNTIME_DIR");
        xtest::CDesktop<TestFolder>::TearDown();
    }
    // The loop's beats for a while, with no input.
    void Beat(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            (void)app_->Heartbeat(true, false, true);
            (void)app_->Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
    }

    std::unique_ptr<CPlugInStartupApp> app_;
    xtest::CXInput input_;
};

// The share of the rectangle's pixels that are red, as the view draws selected objects.
double ImportDesktopRedShare(const uires::SPixels& pixels)
{
    size_t red = 0;
    for (const uint32_t p : pixels.argb) {
        const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
        red += r > g + 60 && r > b + 60;
    }
    return pixels.argb.empty() ? 0.0 : double(red) / double(pixels.argb.size());
}

} // namespace

TEST_F(ImportRedrawDesktop, TheImportedModelShowsInTheViewWithoutAnotherEvent)
{
    XTEST_NEEDS_SERVER(input_);
    std::ofstream(Path("parts.obj")) << RoundTripObj();
    std::ofstream(Path("parts.mtl")) << RoundTripMtl();
    gImportDesktopChosen = Path("parts.obj");
    platform::SetFileDialogProvider(ImportDesktopChoose);
    app_ = std::make_unique<CPlugInStartupApp>(folder_);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    app_->probe = [&](CPlugInStartupApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(doc->ViewElement(), nullptr);
        Beat(500);
        const CiRect local = doc->ViewElement()->Translate(doc->ViewElement()->LocalLocation(), nullptr);
        const POINT corner = platform::ClientToScreen(doc->DestWindow(), POINT{local.left, local.top});
        const auto view = [&] { return GrabScreen(display, corner.x, corner.y, local.Width(), local.Height()); };
        const uires::SPixels before = view();
        ASSERT_FALSE(before.argb.empty());
        EXPECT_LT(ImportDesktopRedShare(before), 1e-4) << "nothing selected before the import";

        // The importer's options dialog takes the Return key as the server sends it.
        bool answered = false;
        input_.SetPumping(false);
        app.eachPass = [&](CPlugInStartupApp&) {
            if (answered || app.Nesting() == 0 || !doc->UICmF() || doc->UICmF()->Modality() <= doc->Modality())
                return;
            answered = true;
            input_.Key(XK_Return);
        };
        StartupChooseCommand(app, kCommandImport);
        app.eachPass = nullptr;
        EXPECT_TRUE(answered) << "the options dialog came up";

        // No input from here on: the screen shows the model (selected, so drawn red).
        Beat(1500);
        const uires::SPixels after = view();
        EXPECT_GT(ImportDesktopRedShare(after), 1e-3) << "the imported model is not on the screen";
    };
    app_->Run();
    EXPECT_TRUE(app_->started);
    XCloseDisplay(display);
}
