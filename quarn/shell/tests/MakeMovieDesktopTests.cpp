// The make-movie dialog on a private X server, driven by pointer and key events: opened by its
// message as the menu command and the time palette open it, its time fields typed into, OK
// pressed, and the movie the document window then renders read back.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/ModalDialog.h"
#include "platform/VideoFile.h"
#include "platform/WinShim.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/netrender/NarServer.h"
#include "quarn/netrenderui/NetworkMovieJobs.h"
#include "quarn/netrender/tests/NetTestPorts.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/MakeMovie.h"
#include "quarn/shell/SceneDocumentWriter.h"
#include "fulcrum/appl/HeadlessAppl.h"
#include "quarn/shell/tests/MovieScene.h"
#include "quarn/shell/tests/MovieTestPlugIns.h"
#include "tools/uires/UiArt.h"
#include "ui/tests/ScreenGrab.h"
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

std::string MakeMovieDataPath(const char* name) { return std::string(QUARN_DATA_DIR) + "/" + name + ".dat"; }

// What the format menu's modal loop does at its passes: a screenshot once it is drawn, then a
// click on its first item, a pass lasting a millisecond or more.
struct SMakeMovieMenuScript {
    static inline xtest::CXInput* input = nullptr;
    static inline std::string shot;
    static inline int passes = 0;
    static inline bool grabbed = false;
    static void Pass(HWND dialog)
    {
        const int pass = ++passes;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (pass > 3000) {
            ADD_FAILURE() << "the format menu stayed open";
            (void)platform::EndDialog(dialog, 0);
            return;
        }
        if (pass == 150 && !shot.empty() && input) {
            const RECT w = platform::GetWindowRect(dialog);
            const RECT grab{w.left - 200, w.top - 120, w.right + 200, w.bottom + 120};
            const uires::SPixels pixels =
                GrabScreen(input->Display(), std::max(0L, long(grab.left)), std::max(0L, long(grab.top)),
                           grab.right - std::max(0L, long(grab.left)), grab.bottom - std::max(0L, long(grab.top)));
            grabbed = uires::WritePng(shot.c_str(), pixels);
        }
        // The first item's cell, a click on it.
        const RECT w = platform::GetWindowRect(dialog);
        if (pass == 200 && input)
            input->MoveTo(int(w.left) + 40, int(w.top) + 12);
        if (pass == 230 && input)
            input->Button(1, true);
        if (pass == 260 && input)
            input->Button(1, false);
    }
};

class MakeMovieDesktop : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        if (!onServer_)
            return;
        platform::ResetWindowing();
        ApplSpoolTest::SetUp();
        CFileSp system(MakeMovieDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        commands_ = std::make_unique<CUICmFunction>();
        env_ = std::make_unique<CResourceEnv>(CFileSp(MakeMovieDataPath("makemovie").c_str()), CFile::kPermRead,
                                              CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                                              nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env_->IsValid());
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        host_ = std::make_unique<CMovieSceneHost>(*window_);
        // Two hours long, so that a minute typed into the start stays inside the animation.
        ASSERT_NE(MakeKeyedMovieScene(*window_, *host_, 7200.0), nullptr);
        plugins_ = std::make_unique<CFolderMoviePlugIns>(QUARN_MOVIE_PLUGIN_DIR);
        SetMoviePlugIns(plugins_.get());
        CMakeMovie::sOpenWithShell = [this](const char* path) {
            opened_.push_back(path);
            return kNoErr;
        };
        dialog_ = std::make_unique<CMakeMovie>(commands_.get(), env_.get());
        replace_ = std::make_unique<CReplaceMovie>(commands_.get(), env_.get());
        ASSERT_TRUE(dialog_->IsValid());
    }
    void TearDown() override
    {
        if (!onServer_)
            return;
        SetMoviePlugIns(nullptr);
        CMakeMovie::sOpenWithShell = nullptr;
        replace_.reset();
        dialog_.reset();
        plugins_.reset();
        host_.reset();
        delete window_;
        window_ = nullptr;
        env_.reset();
        commands_.reset();
        (void)CUIHostCanvas::Terminate();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        platform::ResetWindowing();
    }

    // The middle of a named element of the dialog on the screen.
    POINT Middle(const char* name)
    {
        CElement* found = nullptr;
        EXPECT_EQ(dialog_->HoElement()->FindByPathName(name, found), kNoErr) << name;
        if (!found)
            return POINT{0, 0};
        const CiRect r = found->Translate(found->LocalLocation(), nullptr);
        return platform::ClientToScreen(dialog_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    void ClickOn(const char* name)
    {
        const POINT at = Middle(name);
        input_.Click(at.x, at.y);
        xtest::Pump(150);
    }
    // Clicks and pumps until the click has done what it does (a loaded machine may take longer
    // than any fixed pause to deliver it); false when it did not within 10 seconds.
    bool ClickOnUntil(const char* name, const std::function<bool()>& done)
    {
        const POINT at = Middle(name);
        input_.Click(at.x, at.y);
        return xtest::PumpUntil(done, 10000);
    }
    // Clicks a field, empties it and types the text.
    void TypeInto(const char* field, const char* text)
    {
        ClickOn(field);
        for (int i = 0; i < 3; ++i)
            input_.Key(XK_BackSpace);
        input_.Type(text);
        xtest::Pump(150);
    }
    std::string FieldText(int32_t i)
    {
        CTextEdit* field = dialog_->Field(i);
        return field ? field->GetText() : std::string("?");
    }
    void Shot(const char* name)
    {
        const char* dir = std::getenv("QUARN_SHOT_DIR");
        if (!dir)
            return;
        (void)dialog_->Repaint(nullptr);
        xtest::Pump(100);
        const RECT w = platform::GetWindowRect(dialog_->DestWindow());
        const uires::SPixels shot = GrabScreen(input_.Display(), w.left, w.top, w.right - w.left, w.bottom - w.top);
        EXPECT_TRUE(uires::WritePng((std::string(dir) + "/" + name).c_str(), shot));
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CUICmFunction> commands_;
    std::unique_ptr<CResourceEnv> env_;
    CDocWindow* window_ = nullptr;
    std::unique_ptr<CMovieSceneHost> host_;
    std::unique_ptr<CFolderMoviePlugIns> plugins_;
    std::unique_ptr<CMakeMovie> dialog_;
    std::unique_ptr<CReplaceMovie> replace_;
    std::vector<std::string> opened_;
};

} // namespace

// Opened at time 0 the dialog shows the whole animation and the default format, Motion-JPEG
// AVI (the last AVI type). 75 typed into the start minutes becomes 59 with a beep, -3 becomes 0;
// an end of 0:00:01:00 typed second by second makes the range. OK on a folder that exists posts
// the render, which writes the movie of eleven frames; the movie is opened afterwards. OK in a
// missing folder answers -120 and the dialog stays. A click on the format opens the menu of the
// plug-ins' types, and a click on an item chooses it.
TEST_F(MakeMovieDesktop, TypedTimesMakeTheRangeAndOkRendersTheMovie)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    input_.SetPumping(true);

    CUIMessage open(CUIMessage::kUIMsgNotify, "make movie", "", CMakeMovie::kLayout, CUIMessage::kMsgGlobal);
    ASSERT_EQ(dialog_->DispatchUIMessage(&open), kStatusHandled);
    ASSERT_TRUE(dialog_->Visible());
    ASSERT_TRUE(dialog_->MoveTo(C2iVector(40, 40)));
    xtest::Pump(300);
    EXPECT_STREQ(dialog_->formatName, "AVI Motion-JPEG");
    EXPECT_TRUE(IsElementOn(dialog_->DurationButton()));
    EXPECT_FALSE(IsElementOn(dialog_->WorkingButton()));
    EXPECT_EQ(dialog_->end[CMakeMovie::kHours], 2);
    EXPECT_EQ(FieldText(4), "2");
    ASSERT_NE(dialog_->Field(0), nullptr);
    EXPECT_EQ(dialog_->Field(0)->MaxLength(), 32000u) << "the time fields take up to 32000 characters";
    EXPECT_STREQ(dialog_->record.compressionText, "Motion-JPEG, quality 90");
    Shot("make-movie-opened.png");

    const int beeps = dialog_->beeps;
    TypeInto("text start minute", "75");
    EXPECT_EQ(FieldText(1), "59");
    EXPECT_EQ(dialog_->start[CMakeMovie::kMinutes], 59);
    EXPECT_EQ(dialog_->beeps, beeps + 1);
    EXPECT_FALSE(IsElementOn(dialog_->DurationButton())) << "typing leaves the range buttons";
    TypeInto("text start minute", "-3");
    EXPECT_EQ(FieldText(1), "0");
    EXPECT_EQ(dialog_->start[CMakeMovie::kMinutes], 0);
    EXPECT_EQ(dialog_->beeps, beeps + 2);

    TypeInto("text end hour", "0");
    TypeInto("text end second", "1");
    ASSERT_DOUBLE_EQ(dialog_->EndTime(), 1.0);
    EXPECT_DOUBLE_EQ(dialog_->StartTime(), 0.0);
    Shot("make-movie-typed.png");

    // A folder that does not exist: the message, -120, the dialog stays open.
    const std::string chosen = dialog_->record.destination.path;
    std::snprintf(dialog_->record.destination.path, sizeof dialog_->record.destination.path, "%s",
                  "/nonexistent-folder/movie.avi");
    CUIMessage ok(CUIMessage::kUIMsgNotify, "ok", "", CMakeMovie::kLayout, CUIMessage::kMsgGlobal);
    EXPECT_EQ(dialog_->DispatchUIMessage(&ok), kErrInvalidPath);
    EXPECT_TRUE(dialog_->Visible());

    // The program's folder, where an unnamed movie goes by default.
    std::snprintf(dialog_->record.destination.path, sizeof dialog_->record.destination.path, "%s", chosen.c_str());
    const std::string movie = chosen.substr(0, chosen.rfind('/') + 1) + dialog_->record.movieFileName;
    std::remove(movie.c_str());
    ClickOn("ok");
    EXPECT_FALSE(dialog_->Visible());
    // The application's idle step sends what the dialog posted.
    (void)commands_->SendQueueMsgs();
    struct stat info {};
    ASSERT_EQ(stat(movie.c_str(), &info), 0) << movie;
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(platform::AVIStreamOpenFromFile(stream, movie.c_str(), platform::kStreamTypeVideo, 0,
                                              platform::kOfShareDenyWrite),
              platform::kAviOk);
    EXPECT_EQ(platform::AVIStreamLength(stream), 11);
    platform::AVIStreamRelease(stream);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], movie);

    // Opened again (the document now at the last frame: from there to the end), the range typed
    // again; OK on the same file asks whether to replace it; "rm cancel" opens the dialog again.
    ASSERT_EQ(dialog_->DispatchUIMessage(&open), kStatusHandled);
    xtest::Pump(200);
    EXPECT_FALSE(IsElementOn(dialog_->DurationButton()));
    EXPECT_DOUBLE_EQ(dialog_->StartTime(), 1.0);
    TypeInto("text end hour", "0");
    EXPECT_DOUBLE_EQ(dialog_->StartTime(), 0.0) << "an end before the start pulls the start to it";
    TypeInto("text end second", "1");
    ASSERT_DOUBLE_EQ(dialog_->EndTime(), 1.0);
    ClickOn("ok");
    (void)commands_->SendQueueMsgs();
    ASSERT_TRUE(replace_->Visible());
    const POINT cancel = [this] {
        CElement* found = nullptr;
        EXPECT_EQ(replace_->HoElement()->FindByPathName("rm cancel", found), kNoErr);
        const CiRect r = found ? found->Translate(found->LocalLocation(), nullptr) : CiRect();
        return platform::ClientToScreen(replace_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }();
    input_.Click(cancel.x, cancel.y);
    xtest::Pump(200);
    (void)commands_->SendQueueMsgs();
    EXPECT_FALSE(replace_->Visible());
    EXPECT_TRUE(dialog_->Visible());
    EXPECT_EQ(opened_.size(), 1u) << "nothing rendered again";

    // A click on the format opens the menu of the plug-ins' types; a click on the first chooses
    // full frames, and its settings come from its plug-in.
    {
        const char* dir = std::getenv("QUARN_SHOT_DIR");
        SMakeMovieMenuScript::input = &input_;
        SMakeMovieMenuScript::shot = dir ? std::string(dir) + "/make-movie-format-menu.png" : std::string();
        SMakeMovieMenuScript::passes = 0;
        platform::SetModalLoopHook(&SMakeMovieMenuScript::Pass);
        input_.SetPumping(false);
        const POINT at = Middle("format");
        input_.Click(at.x, at.y);
        xtest::Pump(300);
        input_.SetPumping(true);
        platform::SetModalLoopHook(nullptr);
        EXPECT_GT(SMakeMovieMenuScript::passes, 0) << "the format menu pops up";
        EXPECT_STREQ(dialog_->formatName, "AVI Full Frames");
        EXPECT_STREQ(dialog_->record.compressionText, "Uncompressed, 32 bits a pixel");
        SMakeMovieMenuScript::input = nullptr;
    }

    std::remove(movie.c_str());
}

// The network button: clicked on, it prepares a job for the document on the program's network
// render server (which listens from then on) and shows the network settings; OK then starts the
// job on the server instead of rendering here. Clicked on again and cancelled, the prepared job
// is withdrawn. Without a server the button stays off with a beep.
TEST_F(MakeMovieDesktop, TheNetworkButtonPreparesAJobThatOkStartsOnTheServer)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    input_.SetPumping(true);
    const std::filesystem::path saved = std::filesystem::current_path();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quarn-netmovie-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    CUIMessage open(CUIMessage::kUIMsgNotify, "make movie", "", CMakeMovie::kLayout, CUIMessage::kMsgGlobal);
    CElement* settings = nullptr;
    // Ports of this process's own: other tests' servers on this machine must not hear this one.
    const SNetConfig savedConfig = NetConfig();
    SetNetConfig(NetTestPortConfig());
    {
        CNarServer server(inet_addr("127.0.0.1"));
        InstallNetworkMovieHooks(&server);
        ASSERT_EQ(dialog_->DispatchUIMessage(&open), kStatusHandled);
        ASSERT_TRUE(dialog_->MoveTo(C2iVector(40, 40)));
        xtest::Pump(300);
        ASSERT_EQ(dialog_->HoElement()->FindByPathName("netrender settings", settings), kNoErr);
        ASSERT_NE(settings, nullptr);
        EXPECT_FALSE(settings->Visible());

        EXPECT_TRUE(ClickOnUntil("button use network", [&] { return server.NextJob() != nullptr; }));
        EXPECT_TRUE(IsElementOn(dialog_->NetworkButton()));
        EXPECT_TRUE(settings->Visible());
        EXPECT_EQ(window_->useNetworkMovie, 1);
        CNarDispatcher* job = server.NextJob();
        ASSERT_NE(job, nullptr) << "a job prepared for the document";
        EXPECT_TRUE(server.IsRunning());
        job->retain();

        EXPECT_TRUE(ClickOnUntil("ok", [&] { return !dialog_->Visible(); }));
        (void)commands_->SendQueueMsgs();
        EXPECT_EQ(server.NextJob(), nullptr) << "the job was handed to the server";
        EXPECT_EQ(server.CurrentJob(), job);
        EXPECT_TRUE(opened_.empty()) << "nothing rendered here";
        server.Stop();
        job->ReleaseRefCounted();

        // Prepared again and cancelled: withdrawn.
        ASSERT_EQ(dialog_->DispatchUIMessage(&open), kStatusHandled);
        xtest::Pump(200);
        EXPECT_FALSE(IsElementOn(dialog_->NetworkButton())) << "the dialog opens with the button off";
        EXPECT_TRUE(ClickOnUntil("button use network", [&] { return server.NextJob() != nullptr; }));
        ASSERT_NE(server.NextJob(), nullptr);
        EXPECT_TRUE(ClickOnUntil("cancel", [&] { return server.NextJob() == nullptr; }));
        EXPECT_EQ(server.NextJob(), nullptr);
        EXPECT_EQ(window_->useNetworkMovie, 0);
        server.Stop();
        InstallNetworkMovieHooks(nullptr);
    }
    // No server: the button stays off, with a beep.
    ASSERT_EQ(dialog_->DispatchUIMessage(&open), kStatusHandled);
    xtest::Pump(200);
    const int beeps = dialog_->beeps;
    EXPECT_TRUE(ClickOnUntil("button use network", [&] { return dialog_->beeps == beeps + 1; }));
    EXPECT_FALSE(IsElementOn(dialog_->NetworkButton()));
    EXPECT_FALSE(settings->Visible());
    EXPECT_EQ(window_->useNetworkMovie, 0);
    EXPECT_EQ(dialog_->beeps, beeps + 1);
    EXPECT_TRUE(ClickOnUntil("cancel", [&] { return !dialog_->Visible(); }));
    SetNetConfig(savedConfig);
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(folder);
}

// A saved scene's movie goes beside the scene; the Options button of a format without options
// of its own says so; Cancel closes the dialog.
TEST_F(MakeMovieDesktop, TheMovieGoesBesideTheSceneAndOptionsAnswers)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    input_.SetPumping(true);

    const std::string folder = Path("scenes");
    (void)mkdir(folder.c_str(), 0755);
    const CFileSp scene((folder + "/flight.qrn").c_str());
    ASSERT_EQ(WriteSceneDocument(window_->Document(), scene), kNoErr);
    window_->Document().SetFileSpec(scene);

    CUIMessage open(CUIMessage::kUIMsgNotify, "make movie", "", CMakeMovie::kLayout, CUIMessage::kMsgGlobal);
    ASSERT_EQ(dialog_->DispatchUIMessage(&open), kStatusHandled);
    ASSERT_TRUE(dialog_->MoveTo(C2iVector(40, 40)));
    xtest::Pump(300);
    const std::string destination = dialog_->record.destination.path;
    EXPECT_EQ(destination.substr(0, destination.rfind('/')), folder);

    auto* appl = dynamic_cast<CHeadlessAppl*>(CAppl::Appl());
    ASSERT_NE(appl, nullptr);
    appl->ClearErrors();
    ClickOn("set compression");
    ASSERT_EQ(appl->Errors().size(), 1u);
    EXPECT_EQ(appl->Errors()[0], "The movie format AVI Motion-JPEG has no options to set.");
    EXPECT_TRUE(dialog_->Visible());

    ClickOn("cancel");
    EXPECT_FALSE(dialog_->Visible());
}
