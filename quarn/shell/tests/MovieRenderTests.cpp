// Movies rendered the way a user renders them: a scene built through the document window's
// commands, a sphere keyed to move across the view, the make-movie dialog's range and format,
// and the document window's "render movie" command. The frames come back from the files the
// plug-ins wrote: the test plug-in's Targa frames and journal, and the AVI plug-ins' movies read
// through the platform's video file reader.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/QuarnDataFile6.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/VideoFile.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/netrender/NarServer.h"
#include "quarn/netrenderui/NetworkMovieJobs.h"
#include "quarn/shell/MakeMovie.h"
#include "quarn/shell/tests/MovieScene.h"
#include "quarn/shell/tests/MovieTestPlugIns.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/shell/DocWindowSpray.h"

namespace {

constexpr int32_t kMovieWidth = kMovieSceneWidth;
constexpr int32_t kMovieHeight = kMovieSceneHeight;

std::string MovieTestFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder = ".";
    if (n > 0) {
        path[n] = 0;
        folder = std::string(path).substr(0, std::string(path).rfind('/'));
    }
    folder += "/movie-renders";
    (void)mkdir(folder.c_str(), 0755);
    return folder;
}

std::vector<std::string> MovieJournal(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The pixels of a Targa frame the test plug-in wrote (18-byte header, rows top first).
std::vector<uint8_t> MovieTargaPixels(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() > 18 ? std::vector<uint8_t>(bytes.begin() + 18, bytes.end()) : std::vector<uint8_t>();
}

// How many pixels of two pictures of 4-byte pixels differ by more than a few steps.
int32_t MovieDifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int stride)
{
    int32_t n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += size_t(stride))
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a[i + size_t(c)]) - int(b[i + size_t(c)])) > 24) {
                ++n;
                break;
            }
    return n;
}

class MovieRenderTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(appl_->SetupResEnv(&system));
        savedSky_ = C3dDocument::sSkyServices;
        savedLights_ = C3dDocument::sLightMakers;
        savedShading_ = ShadingServices();
        savedTextureOps_ = &MaterialTextureOps();
        savedThreads_ = gDefaultRenderThreadCount;
        gDefaultRenderThreadCount = 2;
        commands_ = std::make_unique<CUICmFunction>();
        folder_ = MovieTestFolder() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        (void)mkdir(folder_.c_str(), 0755);
        journal_ = folder_ + "/journal.txt";
        std::remove(journal_.c_str());
        setenv("QUARN_TEST_MOVIE_JOURNAL", journal_.c_str(), 1);
        unsetenv("QUARN_TEST_MOVIE_FAIL");
        opened_.clear();
        CMakeMovie::sOpenWithShell = [this](const char* path) {
            opened_.push_back(path);
            return kNoErr;
        };
        NewScene();
    }
    void TearDown() override
    {
        SetMoviePlugIns(nullptr);
        CMakeMovie::sOpenWithShell = nullptr;
        dialog_.reset();
        plugins_.reset();
        host_.reset();
        delete window_;
        window_ = nullptr;
        commands_.reset();
        (void)CUIHostCanvas::Terminate();
        unsetenv("QUARN_TEST_MOVIE_JOURNAL");
        unsetenv("QUARN_TEST_MOVIE_FAIL");
        gDefaultRenderThreadCount = savedThreads_;
        SetShadingServices(savedShading_);
        SetMaterialTextureOps(savedTextureOps_);
        C3dDocument::sSkyServices = savedSky_;
        C3dDocument::sLightMakers = savedLights_;
        HostTest::TearDown();
    }

    void NewScene()
    {
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        host_ = std::make_unique<CMovieSceneHost>(*window_);
        sphere_ = MakeKeyedMovieScene(*window_, *host_, 1.0);
        ASSERT_NE(sphere_, nullptr);
        dialog_ = std::make_unique<CMakeMovie>(commands_.get(), nullptr);
    }

    // The dialog's choices: the plug-in folder and format, the range, the destination.
    void Choose(const char* pluginFolder, const char* typeName, double from, double to, const std::string& file)
    {
        plugins_ = std::make_unique<CFolderMoviePlugIns>(pluginFolder);
        SetMoviePlugIns(plugins_.get());
        ASSERT_EQ(plugins_->LoadPlugIns(kMoviePlugInFolder, kMoviePlugInExtension), kNoErr);
        for (int32_t i = 0; i < plugins_->FormatCount(); ++i)
            if (plugins_->Format(i)->typeName == typeName)
                dialog_->formatIndex = uint32_t(i);
        (void)plugins_->UnloadAllPlugIns();
        dialog_->framesPerSecond = window_->Document().Clock().FrameRate();
        CMakeMovie::SplitTime(from, dialog_->framesPerSecond, dialog_->start);
        CMakeMovie::SplitTime(to, dialog_->framesPerSecond, dialog_->end);
        std::snprintf(dialog_->record.destination.path, sizeof dialog_->record.destination.path, "%s",
                      file.c_str());
        plugins_->loads = plugins_->unloads = 0;
        plugins_->selectors.clear();
    }

    // The command's handler, whose result the dispatcher drops.
    int32_t RenderMovieCommand(bool wire) { return window_->RenderMovie(wire); }

    std::vector<std::string> Journal() const { return MovieJournal(journal_); }

    CDocWindow* window_ = nullptr;
    std::unique_ptr<CUICmFunction> commands_;
    std::unique_ptr<CMovieSceneHost> host_;
    std::unique_ptr<CMakeMovie> dialog_;
    std::unique_ptr<CFolderMoviePlugIns> plugins_;
    C3dObject* sphere_ = nullptr;
    std::string folder_, journal_;
    std::vector<std::string> opened_;

private:
    SDocumentSkyServices savedSky_;
    SDocumentLightMakers savedLights_;
    SShadingServices savedShading_;
    const CMaterialTextureOps* savedTextureOps_ = nullptr;
    uint32_t savedThreads_ = 0;
};

} // namespace

// The whole second: begin, one frame call for each of the frames 0 to 10 with its index and
// number, the end; every frame written, the sphere's frames differing where it moved; the clock
// as it was but for the time, left at the last frame; the movie opened.
TEST_F(MovieRenderTest, EveryFrameOfTheRangeGoesToThePlugInInOrder)
{
    w3dCAnimManager& clock = window_->Document().Clock();
    clock.SetPlayStartTime(0.2);
    clock.SetPlayEndTime(0.7);
    clock.SetPlayMode(w3dCAnimManager::kPlayPendulum);
    window_->SprayHost().reportOption = 1;
    // The working view: the ray-traced run fills the image view and gives the working view back.
    window_->SetDisplayFlags(CDocWindow::kDocStateWorking);
    const std::string movie = folder_ + "/flight0000.tga";
    Choose(QUARN_TEST_PLUGIN_DIR, "Frame Sequence", 0.0, 1.0, movie);

    // A render thread's noise state left over from before.
    gNoisePhaseMT[1] = 3.0;

    // Through the document window's dispatcher, as the dialog's OK posts it.
    CUIMessage message(CUIMessage::kUIMsgNotify, "render movie", "", "doc window", CUIMessage::kMsgGlobal);
    ASSERT_EQ(window_->DispatchCommand(&message), kStatusHandled);
    if (GetProcessorCount() >= 2)
        EXPECT_EQ(gNoisePhaseMT[1], 0.0) << "each frame starts the threads' noise afresh";

    const std::vector<std::string> journal = Journal();
    ASSERT_EQ(journal.size(), 13u);
    EXPECT_EQ(journal[0], "15 64x48 rowBytes=256 bits=32 dpi=72 rows=0+48 fps=10 index=0 frame=0 of=10 pixels=1 dest=" +
                              movie);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(journal[size_t(1 + i)], "16 index=" + std::to_string(i) + " frame=" + std::to_string(i) + " of=10");
    EXPECT_EQ(journal[12], "17");
    EXPECT_EQ(plugins_->loads, 1);
    EXPECT_EQ(plugins_->unloads, 1);

    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i <= 10; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/flight%04d.tga", i);
        frames.push_back(MovieTargaPixels(folder_ + name));
        ASSERT_EQ(frames.back().size(), size_t(kMovieWidth * kMovieHeight * 4)) << i;
    }
    EXPECT_GT(MovieDifferingPixels(frames[0], frames[10], 4), 20) << "the sphere moved across the view";
    EXPECT_GT(MovieDifferingPixels(frames[0], frames[5], 4), 10);
    // The last frame is the render image the document keeps.
    CImage* image = window_->Document().RenderImage();
    CHolder hold(image);
    EXPECT_EQ(std::memcmp(image->Get(), frames[10].data(), frames[10].size()), 0);

    EXPECT_DOUBLE_EQ(clock.PlayRangeStart(), 0.2);
    EXPECT_DOUBLE_EQ(clock.PlayRangeEnd(), 0.7);
    EXPECT_EQ(clock.PlayMode(), w3dCAnimManager::kPlayPendulum);
    EXPECT_EQ(window_->SprayHost().reportOption, 1);
    EXPECT_EQ(clock.CurrentFrame(), 10u);
    EXPECT_EQ(window_->movieRunning, 0);
    EXPECT_EQ(window_->wireframeMovie, 0);
    EXPECT_EQ(window_->DisplayFlags() & 0xFu, CDocWindow::kDocStateWorking);
    EXPECT_EQ(gEvaluationFlags, 0u);
    EXPECT_EQ(dialog_->record.pixels, nullptr);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], movie);
}

// Ranges: one frame when start and end are the same; the run starts at the range's first frame.
// Failures: a begin that fails is followed by the end and no frame; a frame that fails ends the
// run with its code after the end call; the movie is not opened.
TEST_F(MovieRenderTest, RangesAndFailedSelectorsEndAsSpecified)
{
    struct SCase {
        const char* name;
        double from, to;
        const char* fail;
        int32_t result;
        std::vector<std::string> journal;
    };
    const SCase cases[] = {
        {"one frame", 0.5, 0.5, nullptr, kNoErr, {"15", "16 index=0 frame=5 of=10", "17"}},
        {"from 8", 0.8, 1.0, nullptr, kNoErr,
         {"15", "16 index=0 frame=8 of=10", "16 index=1 frame=9 of=10", "16 index=2 frame=10 of=10", "17"}},
        {"begin fails", 0.0, 1.0, "15", 10003, {"15", "17"}},
        {"frame 1 fails", 0.3, 1.0, "16:1", 10003, {"15", "16 index=0 frame=3 of=10", "16 index=1 frame=4 of=10", "17"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(journal_.c_str());
        opened_.clear();
        if (c.fail)
            setenv("QUARN_TEST_MOVIE_FAIL", c.fail, 1);
        else
            unsetenv("QUARN_TEST_MOVIE_FAIL");
        Choose(QUARN_TEST_PLUGIN_DIR, "Frame Sequence", c.from, c.to, folder_ + "/range0000.tga");
        EXPECT_EQ(RenderMovieCommand(false), c.result);
        std::vector<std::string> journal = Journal();
        ASSERT_EQ(journal.size(), c.journal.size());
        for (size_t i = 0; i < journal.size(); ++i) {
            if (c.journal[i] == "15")
                journal[i] = journal[i].substr(0, 2);
            EXPECT_EQ(journal[i], c.journal[i]) << i;
        }
        EXPECT_EQ(opened_.size(), c.result == kNoErr ? 1u : 0u);
        EXPECT_EQ(window_->Document().Clock().PlayMode(), w3dCAnimManager::kPlayOnce);
    }
}

// No plug-in host, an empty plug-in folder: 6 and nothing sent. A wireframe movie of a window
// that has no view image: 9, and the end is still sent. A destination in a missing folder: the
// AVI plug-in cannot open it and its code comes back, no file is made.
TEST_F(MovieRenderTest, MissingPlugInsPicturesAndTargetsAnswerTheirCodes)
{
    EXPECT_EQ(window_->RenderMovie(false), kErrNotFound);

    const std::string empty = folder_ + "/no-plugins";
    (void)mkdir(empty.c_str(), 0755);
    plugins_ = std::make_unique<CFolderMoviePlugIns>(empty);
    SetMoviePlugIns(plugins_.get());
    EXPECT_EQ(window_->RenderMovie(false), kErrFileNotFound);
    EXPECT_TRUE(plugins_->selectors.empty());

    Choose(QUARN_TEST_PLUGIN_DIR, "Frame Sequence", 0.0, 1.0, folder_ + "/wire0000.tga");
    ASSERT_EQ(window_->ViewImage(), nullptr);
    EXPECT_EQ(RenderMovieCommand(true), kErrOutOfMemory);
    EXPECT_EQ(Journal(), std::vector<std::string>{"17"});
    EXPECT_EQ(gEvaluationFlags, 0u) << "the wireframe evaluation ends with the run";
    EXPECT_TRUE(opened_.empty());

    const std::string missing = folder_ + "/missing/folder/flight.avi";
    Choose(QUARN_MOVIE_PLUGIN_DIR, "AVI Motion-JPEG", 0.0, 1.0, missing);
    EXPECT_EQ(RenderMovieCommand(false), 10004);
    EXPECT_EQ(plugins_->selectors, (std::vector<uint32_t>{15, 17}));
    struct stat info {};
    EXPECT_NE(stat(missing.c_str(), &info), 0);
}

// The AVI plug-ins: a movie of eleven frames at 10 frames a second, read back through the video
// file reader; the uncompressed movie holds exactly the rendered pixels, the Motion-JPEG movie
// frames close to them; frames differ where the sphere moved.
TEST_F(MovieRenderTest, TheAviPlugInsWriteMoviesTheVideoReaderPlays)
{
    struct SCase {
        const char* typeName;
        const char* file;
        int worst;          // the largest difference of a colour component
        double mean;        // and the mean one
    };
    const SCase cases[] = {{"AVI Full Frames", "full.avi", 0, 0.0}, {"AVI Motion-JPEG", "mjpeg.avi", 64, 3.0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.typeName);
        const std::string path = folder_ + "/" + c.file;
        std::remove(path.c_str());
        Choose(QUARN_MOVIE_PLUGIN_DIR, c.typeName, 0.0, 1.0, path);
        ASSERT_EQ(RenderMovieCommand(false), kNoErr);

        PAVISTREAM stream = nullptr;
        ASSERT_EQ(platform::AVIStreamOpenFromFile(stream, path.c_str(), platform::kStreamTypeVideo, 0,
                                                  platform::kOfShareDenyWrite),
                  platform::kAviOk);
        EXPECT_EQ(platform::AVIStreamLength(stream), 11);
        EXPECT_EQ(platform::AVIStreamSampleToTime(stream, 10), 1000);
        PGETFRAME decoder = platform::AVIStreamGetFrameOpen(stream, 0);
        ASSERT_NE(decoder, nullptr);
        std::vector<std::vector<uint8_t>> frames;  // top row first, 4 bytes a pixel
        for (int32_t i = 0; i <= 10; ++i) {
            const BITMAPINFOHEADER* bitmap = platform::AVIStreamGetFrame(decoder, i);
            ASSERT_NE(bitmap, nullptr) << i;
            ASSERT_EQ(bitmap->biWidth, kMovieWidth);
            ASSERT_EQ(bitmap->biHeight, kMovieHeight);
            const int bytes = bitmap->biBitCount / 8;
            const size_t stride = (size_t(kMovieWidth) * size_t(bytes) + 3) & ~size_t(3);
            const auto* bits = reinterpret_cast<const uint8_t*>(bitmap) + bitmap->biSize;
            std::vector<uint8_t> frame;
            for (int32_t y = kMovieHeight - 1; y >= 0; --y)
                for (int32_t x = 0; x < kMovieWidth; ++x) {
                    const uint8_t* p = bits + size_t(y) * stride + size_t(x) * size_t(bytes);
                    frame.insert(frame.end(), {p[0], p[1], p[2], 0});
                }
            frames.push_back(frame);
        }
        platform::AVIStreamGetFrameClose(decoder);
        platform::AVIStreamRelease(stream);

        EXPECT_GT(MovieDifferingPixels(frames[0], frames[10], 4), 20);
        CImage* image = window_->Document().RenderImage();
        CHolder hold(image);
        const auto* rendered = reinterpret_cast<const uint8_t*>(image->Get());
        int worst = 0;
        double sum = 0.0;
        for (size_t i = 0; i < frames[10].size(); i += 4)
            for (size_t k = 0; k < 3; ++k) {
                const int d = std::abs(int(frames[10][i + k]) - int(rendered[i + k]));
                worst = std::max(worst, d);
                sum += d;
            }
        EXPECT_LE(worst, c.worst);
        EXPECT_LE(sum / double(frames[10].size() / 4 * 3), c.mean);
    }
}

// A network movie: the job is prepared with a copy of the scene in its folder, takes the
// dialog's range, plug-in and picture, and the movie command starts it on the server instead of
// rendering here (no selector reaches the plug-in). Without a server, or without a prepared job,
// the command answers 1; a withdrawn job leaves no folder.
TEST_F(MovieRenderTest, ANetworkMovieStartsThePreparedJobOnTheServer)
{
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    // The server keeps its job folders and index in the current folder: none of an earlier run.
    const auto clean = [] {
        for (const char* name : {"Temp", "NetJobIndex", "NetJobIndex.bak", "ClientList.txt"})
            std::filesystem::remove_all(name);
    };
    clean();
    Choose(QUARN_TEST_PLUGIN_DIR, "Frame Sequence", 0.2, 0.6, folder_ + "/net0000.tga");
    window_->useNetworkMovie = 1;
    InstallNetworkMovieHooks(nullptr);
    EXPECT_EQ(window_->RenderMovie(false), kErrGeneric) << "no server";
    {
        CNarServer server(inet_addr("127.0.0.1"));
        InstallNetworkMovieHooks(&server);
        EXPECT_EQ(window_->RenderMovie(false), kErrGeneric) << "no prepared job";

        ASSERT_NO_THROW(PrepareNetworkMovieJob(server, *window_));
        EXPECT_TRUE(server.IsRunning()) << "the server listens from the first network movie on";
        CNarDispatcher* job = server.NextJob();
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(server.CurrentJob(), job);
        // The scene copy for the nodes, a version-6 scene file; the document keeps its own file.
        std::vector<std::string> scenes;
        for (const auto& entry : std::filesystem::recursive_directory_iterator("Temp"))
            if (entry.is_regular_file() && CQuarnDataFile6::IsQuarnDataFile6(CFileSp(entry.path().c_str())) == 1)
                scenes.push_back(entry.path().string());
        EXPECT_EQ(scenes.size(), 1u);
        EXPECT_STREQ(window_->Document().GetFileSpec().Path(), "");

        ASSERT_NO_THROW(TakeMovieSettingsIntoJob(server, *dialog_, *window_));
        job->retain();
        EXPECT_EQ(window_->RenderMovie(false), kNoErr);
        EXPECT_EQ(server.NextJob(), nullptr);
        EXPECT_EQ(server.CurrentJob(), job);
        EXPECT_TRUE(plugins_->selectors.empty()) << "nothing rendered here";
        // Frames 2 to 6 of one tile each.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (job->GetInfo().stepCount != 5 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(job->GetInfo().stepCount, 5);
        server.Stop();
        job->ReleaseRefCounted();

        // Prepared, then withdrawn: the job and its folder go.
        ASSERT_NO_THROW(PrepareNetworkMovieJob(server, *window_));
        ASSERT_NE(server.NextJob(), nullptr);
        const size_t folders = size_t(std::distance(std::filesystem::directory_iterator("Temp"), {}));
        DropPreparedMovieJob(server);
        EXPECT_EQ(server.NextJob(), nullptr);
        EXPECT_EQ(server.CurrentJob(), nullptr);
        EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator("Temp"), {})), folders - 1);
        server.Stop();
        InstallNetworkMovieHooks(nullptr);
    }
    window_->useNetworkMovie = 0;
    clean();
    std::filesystem::current_path(saved);
}

namespace {

// The render image as a still render leaves it, after the time palette moved the document to
// the time: the render command over the whole picture, from a fresh start.
std::vector<uint8_t> MovieStillRender(CDocWindow& window, double t)
{
    C3dDocument& doc = window.Document();
    EXPECT_EQ(doc.SetTime(t, true), kNoErr);
    (void)window.NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
    window.DiscardDocumentRender();
    ResetNoiseStateForProcessors(GetProcessorCount());
    doc.GetRaytraceParm()->ResetProgress();
    CDocSprayWindow& host = window.SprayHost();
    host.RenderRect() = CiRect(0, 0, host.ImageHeight(), host.ImageWidth());
    host.renderRequest = CRenderWindow::kRequestRender | CRenderWindow::kRequestForgetImage;
    EXPECT_EQ(RenderCommand(host), kRenderDone);
    CImage* image = doc.RenderImage();
    CHolder hold(image);
    const auto* p = reinterpret_cast<const uint8_t*>(image->Get());
    std::vector<uint8_t> pixels;
    for (int32_t i = 0; i < int32_t(image->UnitsPerRow() * image->TotalRows()); ++i)
        pixels.insert(pixels.end(), {p[4 * i], p[4 * i + 1], p[4 * i + 2], 0});
    return pixels;
}

// The frames of an uncompressed AVI movie of the given size through the video file reader, top
// row first, bytes blue, green, red and a zero.
std::vector<std::vector<uint8_t>> MovieAviFrames(const std::string& path, int32_t width = kMovieWidth,
                                                 int32_t height = kMovieHeight)
{
    std::vector<std::vector<uint8_t>> frames;
    PAVISTREAM stream = nullptr;
    if (platform::AVIStreamOpenFromFile(stream, path.c_str(), platform::kStreamTypeVideo, 0,
                                        platform::kOfShareDenyWrite) != platform::kAviOk)
        return frames;
    if (PGETFRAME decoder = platform::AVIStreamGetFrameOpen(stream, 0)) {
        for (int32_t i = 0; i < platform::AVIStreamLength(stream); ++i) {
            const BITMAPINFOHEADER* bitmap = platform::AVIStreamGetFrame(decoder, i);
            if (!bitmap || bitmap->biWidth != width || bitmap->biHeight != height)
                break;
            const int bytes = bitmap->biBitCount / 8;
            const size_t stride = (size_t(width) * size_t(bytes) + 3) & ~size_t(3);
            const auto* bits = reinterpret_cast<const uint8_t*>(bitmap) + bitmap->biSize;
            std::vector<uint8_t> frame;
            for (int32_t y = height - 1; y >= 0; --y)
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t* p = bits + size_t(y) * stride + size_t(x) * size_t(bytes);
                    frame.insert(frame.end(), {p[0], p[1], p[2], 0});
                }
            frames.push_back(frame);
        }
        platform::AVIStreamGetFrameClose(decoder);
    }
    platform::AVIStreamRelease(stream);
    return frames;
}

// What ffprobe says of a movie's first video stream ("width,height,frames,rate"), empty when
// it is not installed.
std::string MovieProbe(const std::string& path)
{
    if (std::system("command -v ffprobe >/dev/null 2>&1") != 0)
        return "";
    const std::string command = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                "stream=width,height,nb_read_frames,r_frame_rate -of csv=p=0 '" +
                                path + "' 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe))
            out += line;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

// A moving sphere seen by a moving camera: frame k of the movie is, pixel for pixel, the still
// render at frame k, and no two consecutive frames are alike; with the render building the
// objects' search structure itself and with a scene whose stored render flags leave that to
// the document (the structure is then as old as the last change of the scene).
TEST_F(MovieRenderTest, EachFrameIsTheStillRenderAtItsTime)
{
    C3dDocument& doc = window_->Document();
    auto* camera = dynamic_cast<C3dCamera*>(doc.CurrentCamera());
    ASSERT_NE(camera, nullptr);
    const double at[2] = {0.0, 1.0};
    const double x[2] = {0.0, 3.0};
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(doc.SetTime(at[k], true), kNoErr);
        double now = doc.Clock().AnimationTime();
        uint8_t changed = 0;
        ASSERT_EQ(host_->PlaceAtWorldPosition(camera, C3dVector(x[k], 3, -14), false, false), kNoErr);
        camera->SetPendingKeyFlags(0x7E);
        ASSERT_EQ(camera->AutoRecordKeys(&now, &changed, 0, 1), kNoErr);
    }
    const uint32_t flags = doc.EnvParm().flags;
    for (const bool rendersBuild : {true, false}) {
        SCOPED_TRACE(rendersBuild ? "the render builds the structure" : "the document keeps the structure");
        doc.EnvParm().flags = rendersBuild ? flags | 0x80u : flags & ~0x80u;
        // A still render at the last frame first, as a user looks before making the movie.
        (void)MovieStillRender(*window_, 0.5);
        ASSERT_EQ(doc.SetTime(0.0, true), kNoErr);
        (void)window_->NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);

        const std::string path = folder_ + "/still.avi";
        std::remove(path.c_str());
        Choose(QUARN_MOVIE_PLUGIN_DIR, "AVI Full Frames", 0.0, 0.5, path);
        ASSERT_EQ(RenderMovieCommand(false), kNoErr);
        const std::vector<std::vector<uint8_t>> frames = MovieAviFrames(path);
        ASSERT_EQ(frames.size(), 6u);

        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(k);
            const std::vector<uint8_t> still = MovieStillRender(*window_, k / 10.0);
            EXPECT_EQ(MovieDifferingPixels(frames[size_t(k)], still, 4), 0);
            EXPECT_TRUE(frames[size_t(k)] == still) << "bit for bit";
            if (k > 0) {
                EXPECT_GT(MovieDifferingPixels(frames[size_t(k - 1)], frames[size_t(k)], 4), 0);
            }
        }

        const std::string probe = MovieProbe(path);
        if (!probe.empty())
            EXPECT_EQ(probe, "64,48,10/1,6");
    }
    doc.EnvParm().flags = flags;
    if (MovieProbe(folder_ + "/still.avi").empty())
        GTEST_SKIP() << "ffprobe is not installed: the movie was read by the video file reader only";
}

// A scene keyed and then left with the clock's animation mode off (auto key off, as a document
// starts) plays its keys in a movie, and the mode is as it was afterwards.
TEST_F(MovieRenderTest, AMovieMadeWithTheAnimationModeOffPlaysItsKeys)
{
    C3dDocument& doc = window_->Document();
    struct SCurrent {
        C3dDocument* document = C3dDocument::sCurrentDocument;
        C3dCompanionHost* host = C3dCompanionHost::sCurrent;
        ~SCurrent()
        {
            C3dDocument::sCurrentDocument = document;
            C3dCompanionHost::sCurrent = host;
        }
    } saved;
    // As in the program: the camera and the objects ask the current document for its mode.
    C3dDocument::sCurrentDocument = &doc;
    C3dCompanionHost::sCurrent = &doc;
    auto* camera = dynamic_cast<C3dCamera*>(doc.CurrentCamera());
    ASSERT_NE(camera, nullptr);
    doc.Clock().SetAnimationMode(true);
    const double at[2] = {0.0, 1.0};
    const double x[2] = {0.0, 3.0};
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(doc.SetTime(at[k], true), kNoErr);
        double now = doc.Clock().AnimationTime();
        uint8_t changed = 0;
        ASSERT_EQ(host_->PlaceAtWorldPosition(camera, C3dVector(x[k], 3, -14), false, false), kNoErr);
        camera->SetPendingKeyFlags(0x7E);
        ASSERT_EQ(camera->AutoRecordKeys(&now, &changed, 0, 1), kNoErr);
    }
    doc.Clock().SetAnimationMode(false);
    ASSERT_EQ(doc.SetTime(0.0, true), kNoErr);
    (void)window_->NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);

    const std::string path = folder_ + "/mode-off.avi";
    std::remove(path.c_str());
    Choose(QUARN_MOVIE_PLUGIN_DIR, "AVI Full Frames", 0.0, 0.5, path);
    ASSERT_EQ(RenderMovieCommand(false), kNoErr);
    const std::vector<std::vector<uint8_t>> frames = MovieAviFrames(path);
    ASSERT_EQ(frames.size(), 6u);
    for (size_t k = 1; k < frames.size(); ++k)
        EXPECT_GT(MovieDifferingPixels(frames[k - 1], frames[k], 4), 0) << "frame " << k << " moved on";
    EXPECT_FALSE(doc.Clock().AnimationMode()) << "the mode as it was";
}

// A movie right after the document's size changed, smaller and then larger than the picture
// the last render filled (its saved progress and antialiasing cursor of the old size): every
// frame has the new size and is the still render at its time.
TEST_F(MovieRenderTest, AMovieAfterASizeChangeRendersAtTheNewSize)
{
    struct SCase {
        int32_t width, height;
    };
    const SCase cases[] = {{32, 24}, {80, 60}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        (void)MovieStillRender(*window_, 0.3);
        // A render stopped in its antialiasing pass, as a size change can find it.
        C3dRaytraceParm& parm = *window_->Document().GetRaytraceParm();
        parm.progress[C3dRaytraceParm::kAARowOffset] = window_->SprayHost().ImageHeight() - 1;
        parm.progress[C3dRaytraceParm::kAAColumnOffset] = window_->SprayHost().ImageWidth() - 1;
        ASSERT_EQ(window_->SetDocumentSize(C2iVector(c.width, c.height), C2iVector(c.width, c.height)), kNoErr);
        ASSERT_EQ(window_->Document().SetTime(0.0, true), kNoErr);
        const std::string path = folder_ + "/resized.avi";
        std::remove(path.c_str());
        Choose(QUARN_MOVIE_PLUGIN_DIR, "AVI Full Frames", 0.0, 0.3, path);
        ASSERT_EQ(RenderMovieCommand(false), kNoErr);
        const std::vector<std::vector<uint8_t>> frames = MovieAviFrames(path, c.width, c.height);
        ASSERT_EQ(frames.size(), 4u);
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(frames[size_t(k)] == MovieStillRender(*window_, k / 10.0)) << k;
    }
}
