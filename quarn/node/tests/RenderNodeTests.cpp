// The render node program: its options, its refusal of a taken port, and network movies of a
// scene built through the document window's commands (a keyed sphere moving over a terrain, the
// default ground, sun and sky) rendered by 1, 2 and 4 quarn-node processes on loopback and
// compared, frame by frame and pixel by pixel, with the program's own movie of the same frames,
// both written by the same movie plug-in. Nodes killed and restarted during a job still leave the
// local movie.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/ChildProcess.h"
#include "platform/NetSockets.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/netrender/NarServer.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/netrenderui/NetworkMovieJobs.h"
#include "quarn/netrender/tests/NetRunTestSupport.h"
#include "quarn/node/RenderNode.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/MakeMovie.h"
#include "quarn/shell/tests/MovieScene.h"
#include "quarn/netrenderui/NetRenderMailbox.h"
#include "quarn/shell/tests/MovieTestPlugIns.h"

namespace {

// ---- Options ----------------------------------------------------------------------------------

TEST(RenderNodeOptions, CommandLinesGiveTheirSettingsOrSayWhatIsWrong)
{
    struct Case {
        std::vector<const char*> argv;
        ERenderNodeParse result;
        const char* error; // a part of the message
    };
    const Case cases[] = {
        {{}, kRenderNodeRun, ""},
        {{"--help"}, kRenderNodeHelp, ""},
        {{"--address", "127.0.0.141", "--notify-port", "4001", "--command-port", "4002", "--host-port", "4003",
          "--node-port", "4004", "--threads", "2", "--work", "/tmp/w", "--announce", "127.0.0.140"},
         kRenderNodeRun, ""},
        {{"--threads", "0"}, kRenderNodeBadOption, "1 to 8"},
        {{"--threads", "9"}, kRenderNodeBadOption, "1 to 8"},
        {{"--notify-port", "70000"}, kRenderNodeBadOption, "not a port"},
        {{"--command-port", "x"}, kRenderNodeBadOption, "not a port"},
        {{"--address", "host.example"}, kRenderNodeBadOption, "not an IPv4 address"},
        {{"--work"}, kRenderNodeBadOption, "needs a value"},
        {{"--fast", "1"}, kRenderNodeBadOption, "unknown option --fast"},
        {{"--notify-port", "5000", "--command-port", "5000"}, kRenderNodeBadOption, "must differ"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"quarn-node"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(none)");
        SRenderNodeOptions options;
        std::string error;
        EXPECT_EQ(ParseRenderNodeOptions(int(argv.size()), argv.data(), options, error), c.result);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        if (c.argv.size() > 10) {
            EXPECT_EQ(options.address, inet_addr("127.0.0.141"));
            EXPECT_EQ(options.config.nodeNotifyPort, 4001);
            EXPECT_EQ(options.config.nodeCommandPort, 4002);
            EXPECT_EQ(options.config.hostDatagramPort, 4003);
            EXPECT_EQ(options.config.nodeDatagramPort, 4004);
            EXPECT_EQ(options.config.broadcastAddress, inet_addr("127.0.0.140"));
            EXPECT_EQ(options.threads, 2u);
            EXPECT_EQ(options.work, "/tmp/w");
        } else if (c.result == kRenderNodeRun) {
            EXPECT_EQ(options.address, 0u);
            EXPECT_EQ(options.config.nodeNotifyPort, 28257);
            EXPECT_EQ(options.config.nodeCommandPort, 28258);
            EXPECT_EQ(options.threads, 0u);
        }
    }
}

// The ports of this process's tests: apart from the network tests' (which use base + 0..3).
uint16_t RenderNodePortBase()
{
    return NetTestPortConfig(4).nodeNotifyPort;
}

// The program's --help, its answer to a bad option and to a port another program holds: a clear
// message and an exit code of its own, without touching the network otherwise.
TEST(RenderNodeProgram, HelpBadOptionsAndATakenPortEndWithAMessageAndTheirCode)
{
    std::string out;
    ASSERT_TRUE(platform::RunAndCapture({QUARN_NODE_PROGRAM, "--help"}, 20000, 8192, out));
    EXPECT_NE(out.find("--threads N"), std::string::npos) << out;

    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(RenderNodePortBase());
    at.sin_addr.s_addr = inet_addr("127.0.0.141");
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    const std::string notify = std::to_string(RenderNodePortBase());
    const std::string command = std::to_string(RenderNodePortBase() + 1);
    struct Case {
        std::vector<std::string> argv;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {{"--threads", "12"}, 2, "--threads: 1 to 8"},
        {{"--address", "127.0.0.141", "--notify-port", notify, "--command-port", command}, 3,
         "is taken by another program"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"/bin/sh", "-c", std::string("\"$0\" \"$@\"; echo exit=$?"), QUARN_NODE_PROGRAM};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        std::string text;
        ASSERT_TRUE(platform::RunAndCapture(argv, 20000, 8192, text));
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_NE(text.find("exit=" + std::to_string(c.code)), std::string::npos) << text;
    }
    ::close(holder);
}

// ---- Network movies ---------------------------------------------------------------------------

constexpr int32_t kNodeMovieWidth = 230;
constexpr int32_t kNodeMovieHeight = 130;

// One quarn-node process on its own loopback address with the tests' ports, listening before
// the constructor returns.
class CNodeProcess {
public:
    CNodeProcess(const char* address, const char* announce, uint32_t threads = 1) : text_(address)
    {
        address_ = inet_addr(address);
        const SNetConfig& config = NetConfig();
        const std::vector<std::string> argv = {QUARN_NODE_PROGRAM,
                                               "--address", address,
                                               "--notify-port", std::to_string(config.nodeNotifyPort),
                                               "--command-port", std::to_string(config.nodeCommandPort),
                                               "--host-port", std::to_string(config.hostDatagramPort),
                                               "--node-port", std::to_string(config.nodeDatagramPort),
                                               "--announce", announce,
                                               "--threads", std::to_string(threads)};
        int32_t error = 0;
        pid_ = platform::StartProgram(argv, error);
        EXPECT_GT(pid_, 0) << "cannot start " << QUARN_NODE_PROGRAM << ": " << error;
        EXPECT_TRUE(NetRunWaitFor([&] { return NetRunListening(address_, config.nodeNotifyPort) &&
                                             NetRunListening(address_, config.nodeCommandPort); },
                                60000))
            << "the node on " << address << " does not listen";
    }
    ~CNodeProcess() { End(); }
    // Killed, the node cannot remove its work folder: the test does.
    void Kill()
    {
        if (pid_ > 0)
            ::kill(pid_, SIGKILL);
        killed_ = true;
        const int32_t pid = pid_;
        End();
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("quarn-node-" + std::to_string(pid)), error);
    }
    // Stopped (SIGTERM), the node ends and takes its work folder with it.
    void End()
    {
        if (pid_ <= 0)
            return;
        platform::EndProgram(pid_);
        EXPECT_TRUE(NetRunWaitFor([&] { return !platform::ProgramRunning(pid_); }, 20000)) << "the node ends";
        if (!killed_) {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() /
                                                 ("quarn-node-" + std::to_string(pid_))))
                << "the node's work folder is removed";
        }
        pid_ = 0;
    }
    uint32_t Address() const { return address_; }
    const char* Text() const { return text_.c_str(); }

private:
    std::string text_;
    uint32_t address_ = 0;
    int32_t pid_ = 0;
    bool killed_ = false;
};

std::vector<uint8_t> NodeTargaPixels(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() > 18 ? std::vector<uint8_t>(bytes.begin() + 18, bytes.end()) : std::vector<uint8_t>();
}

// The Targa frames of a folder, in the order of their names.
std::vector<std::vector<uint8_t>> NodeFrames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".tga")
            names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    std::vector<std::vector<uint8_t>> frames;
    for (const std::string& name : names)
        frames.push_back(NodeTargaPixels(name));
    return frames;
}

class RenderNodeMovie : public HostTest {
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
        // The program's engine and scene-file services, as the program and the node have them.
        ASSERT_EQ(InstallRenderNodeServices(), kNoErr);
        savedConfig_ = NetConfig();
        SNetConfig config = NetTestPortConfig(4);
        config.discoveryWindow = 1;
        SetNetConfig(config);
        commands_ = std::make_unique<CUICmFunction>();
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        exe[n > 0 ? n : 0] = 0;
        folder_ = std::filesystem::path(exe).parent_path() / "node-movies" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        savedFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        CMakeMovie::sOpenWithShell = [](const char*) { return int32_t(kNoErr); };
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        host_ = std::make_unique<CMovieSceneHost>(*window_);
        ASSERT_NO_FATAL_FAILURE(MakeScene());
        dialog_ = std::make_unique<CMakeMovie>(commands_.get(), nullptr);
        plugins_ = std::make_unique<CFolderMoviePlugIns>(QUARN_TEST_PLUGIN_DIR);
        SetMoviePlugIns(plugins_.get());
        ASSERT_EQ(plugins_->LoadPlugIns(kMoviePlugInFolder, kMoviePlugInExtension), kNoErr);
        for (int32_t i = 0; i < plugins_->FormatCount(); ++i)
            if (plugins_->Format(i)->typeName == "Frame Sequence")
                dialog_->formatIndex = uint32_t(i);
        (void)plugins_->UnloadAllPlugIns();
        dialog_->framesPerSecond = window_->Document().Clock().FrameRate();
        // Frames 2 to 6: the sphere at five places.
        CMakeMovie::SplitTime(0.2, dialog_->framesPerSecond, dialog_->start);
        CMakeMovie::SplitTime(0.6, dialog_->framesPerSecond, dialog_->end);
    }
    void TearDown() override
    {
        SetMoviePlugIns(nullptr);
        CMakeMovie::sOpenWithShell = nullptr;
        InstallNetworkMovieHooks(nullptr);
        dialog_.reset();
        plugins_.reset();
        host_.reset();
        delete window_;
        window_ = nullptr;
        commands_.reset();
        (void)CUIHostCanvas::Terminate();
        std::filesystem::current_path(savedFolder_);
        SetNetConfig(savedConfig_);
        gDefaultRenderThreadCount = savedThreads_;
        SetShadingServices(savedShading_);
        SetMaterialTextureOps(savedTextureOps_);
        C3dDocument::sSkyServices = savedSky_;
        C3dDocument::sLightMakers = savedLights_;
        HostTest::TearDown();
    }

    // The movie scene at the tests' size, with a terrain from the create palette behind the
    // sphere's path.
    void MakeScene()
    {
        // The terrain comes from the create palette before the sphere is keyed.
        C3dObject* terrain = nullptr;
        sphere_ = MakeKeyedMovieScene(*window_, *host_, 1.0, kNodeMovieWidth, kNodeMovieHeight, [&] {
            C3dObject* sphere = host_->last;
            ASSERT_EQ(CreateTerrainCommand(*host_, [] { return 1234; }), kNoErr);
            terrain = host_->last;
            ASSERT_NE(terrain, nullptr);
            ASSERT_EQ(host_->PlaceAtWorldPosition(terrain, C3dVector(0, 0, 6), false, false), kNoErr);
            host_->last = sphere;
        });
        ASSERT_NE(sphere_, nullptr);
        ASSERT_NE(terrain, nullptr);
        C3dDocument& doc = window_->Document();
        C3dVector at[2];
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(doc.SetTime(k ? 0.6 : 0.2, true), kNoErr);
            sphere_->GetWorldPosition(at[k]);
        }
        EXPECT_GT(at[1].x - at[0].x, 2.0) << "the sphere's keys move it";
        ASSERT_EQ(doc.SetTime(0.0, true), kNoErr);
        CImage* image = doc.RenderImage();
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(int32_t(image->UnitsPerRow()), kNodeMovieWidth);
    }

    void Destination(const std::string& sub)
    {
        std::filesystem::create_directories(folder_ + "/" + sub);
        const std::string path = folder_ + "/" + sub + "/f0000.tga";
        std::snprintf(dialog_->record.destination.path, sizeof dialog_->record.destination.path, "%s", path.c_str());
    }

    std::vector<std::vector<uint8_t>> LocalMovie()
    {
        Destination("local");
        window_->useNetworkMovie = 0;
        CMakeMovie::sMakeMovie = dialog_.get();
        EXPECT_EQ(window_->RenderMovie(false), kNoErr);
        CMakeMovie::sMakeMovie = nullptr;
        return NodeFrames(folder_ + "/local");
    }

    // The network movie on the server with the nodes as its clients; during awaits the run
    // (called with the job until it answers true, every few milliseconds).
    std::vector<std::vector<uint8_t>> NetworkMovie(const std::string& sub, const std::vector<CNodeProcess*>& nodes,
                                                   const std::function<bool(CNarDispatcher&)>& during = nullptr)
    {
        Destination(sub);
        CNarServer server(inet_addr("127.0.0.140"), folder_ + "/");
        InstallNetworkMovieHooks(&server);
        CMakeMovie::sMakeMovie = dialog_.get();
        EXPECT_NO_THROW(PrepareNetworkMovieJob(server, *window_));
        EXPECT_NO_THROW(TakeMovieSettingsIntoJob(server, *dialog_, *window_));
        CNarDispatcher* job = server.NextJob();
        EXPECT_NE(job, nullptr);
        if (!job)
            return {};
        for (CNodeProcess* node : nodes)
            job->AddClient(node->Address(), kNodeIdle, node->Text());
        job->retain();
        window_->useNetworkMovie = 1;
        EXPECT_EQ(window_->RenderMovie(false), kNoErr);
        window_->useNetworkMovie = 0;
        bool duringDone = !during;
        EXPECT_TRUE(NetRunWaitFor(
            [&] {
                if (!duringDone)
                    duringDone = during(*job);
                return job->GetInfo().state == kJobFinished;
            },
            240000))
            << "the job ends; steps done " << job->GetInfo().doneCount << " of " << job->GetInfo().stepCount;
        EXPECT_TRUE(duringDone);
        server.Stop();
        job->ReleaseRefCounted();
        InstallNetworkMovieHooks(nullptr);
        CMakeMovie::sMakeMovie = nullptr;
        return NodeFrames(folder_ + "/" + sub);
    }

    // The render statistics of each of the movie's frames rendered here, one render command a
    // frame over the whole picture (as the program's movie renders them).
    std::vector<SRenderStatistics> LocalStatistics()
    {
        std::vector<SRenderStatistics> frames;
        w3dCAnimManager& clock = window_->Document().Clock();
        const double savedStart = clock.PlayRangeStart(), savedEnd = clock.PlayRangeEnd();
        const int32_t savedMode = clock.PlayMode();
        clock.SetPlayStartTime(dialog_->StartTime());
        clock.SetPlayEndTime(dialog_->EndTime());
        clock.SetCurrentTime(clock.PlayRangeStart());
        clock.SetPlayMode(w3dCAnimManager::kPlayOnce);
        CDocSprayWindow& host = window_->SprayHost();
        host.reportOption = 0;
        do {
            uint8_t changed = 0;
            EXPECT_EQ(CDocWindow::EvaluateScene(window_, &changed), kNoErr);
            C3dRaytraceParm* parm = window_->Document().GetRaytraceParm();
            if (!parm) {
                ADD_FAILURE() << "no render parameters";
                break;
            }
            parm->ResetProgress();
            window_->SetRedrawFlags(window_->RedrawFlags() | CDocWindow::kRedrawSetupView);
            (void)window_->UpdateViews();
            host.RenderRect() = CiRect(0, 0, host.ImageHeight(), host.ImageWidth());
            host.renderRequest |= CRenderWindow::kRequestRender | CRenderWindow::kRequestForgetRect |
                                  CRenderWindow::kRequestForgetImage;
            EXPECT_EQ(RenderCommand(host), kRenderDone);
            frames.push_back(parm->statistics);
        } while (clock.StepFrame());
        clock.SetPlayMode(savedMode);
        clock.SetPlayStartTime(savedStart);
        clock.SetPlayEndTime(savedEnd);
        return frames;
    }

    static void ExpectSameFrames(const std::vector<std::vector<uint8_t>>& local,
                                 const std::vector<std::vector<uint8_t>>& network)
    {
        ASSERT_EQ(network.size(), local.size());
        for (size_t f = 0; f < local.size(); ++f) {
            ASSERT_EQ(network[f].size(), local[f].size()) << "frame " << f;
            size_t differing = 0;
            for (size_t i = 0; i < local[f].size(); i += 4)
                differing += std::memcmp(&local[f][i], &network[f][i], 3) != 0;
            EXPECT_EQ(differing, 0u) << "pixels of frame " << f << " that differ from the local render";
        }
    }

    CDocWindow* window_ = nullptr;
    std::unique_ptr<CUICmFunction> commands_;
    std::unique_ptr<CMovieSceneHost> host_;
    std::unique_ptr<CMakeMovie> dialog_;
    std::unique_ptr<CFolderMoviePlugIns> plugins_;
    std::string folder_;
    C3dObject* sphere_ = nullptr;

private:
    std::filesystem::path savedFolder_;
    SDocumentSkyServices savedSky_;
    SDocumentLightMakers savedLights_;
    SShadingServices savedShading_;
    const CMaterialTextureOps* savedTextureOps_ = nullptr;
    uint32_t savedThreads_ = 0;
    SNetConfig savedConfig_;
};

// Frames 2 to 6, 3 x 2 tiles each: the movie of 1, 2 and 4 nodes is the local movie, every
// frame rendered at its own time (the sphere moves from frame to frame).
TEST_F(RenderNodeMovie, OneTwoAndFourNodesRenderTheLocalMovie)
{
    const std::vector<std::vector<uint8_t>> local = LocalMovie();
    ASSERT_EQ(local.size(), 5u);
    ASSERT_EQ(local[0].size(), size_t(kNodeMovieWidth * kNodeMovieHeight * 4));
    EXPECT_NE(local[0], local[4]) << "the sphere moved";
    const char* addresses[] = {"127.0.0.141", "127.0.0.142", "127.0.0.143", "127.0.0.144"};
    for (size_t count : {size_t(1), size_t(2), size_t(4)}) {
        SCOPED_TRACE(std::to_string(count) + " nodes");
        std::vector<std::unique_ptr<CNodeProcess>> nodes;
        std::vector<CNodeProcess*> clients;
        for (size_t i = 0; i < count; ++i) {
            nodes.push_back(std::make_unique<CNodeProcess>(addresses[i], addresses[i], 2));
            clients.push_back(nodes.back().get());
        }
        ExpectSameFrames(local, NetworkMovie("net" + std::to_string(count), clients));
    }
}

// With the report option on, the job's report sums the tiles' statistics that the nodes sent
// with their pixels: the movie's pixels once each, and the rays, hits, misses and object tests of
// the same frames rendered here (and the nodes' border of two pixels around each tile), with the
// job's render time.
TEST_F(RenderNodeMovie, TheJobsReportCountsThePixelsAndRaysOfTheFramesRenderedHere)
{
    const std::vector<SRenderStatistics> frames = LocalStatistics();
    ASSERT_EQ(frames.size(), 5u);
    std::mutex lock;
    std::vector<SRenderStats> reports;
    CNarDispatcher::sPostRenderReport = [&](const SRenderStats& stats, const char*) {
        std::lock_guard<std::mutex> hold(lock);
        reports.push_back(stats);
    };
    window_->SprayHost().reportOption = 1;
    const auto started = std::chrono::steady_clock::now();
    {
        CNodeProcess a("127.0.0.148", "127.0.0.148", 2);
        CNodeProcess b("127.0.0.149", "127.0.0.149", 2);
        (void)NetworkMovie("report", {&a, &b});
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    window_->SprayHost().reportOption = 0;
    CNarDispatcher::sPostRenderReport = nullptr;
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(reports.size(), 1u) << "one report at the job's end";
    // As the program's render report reads it.
    const SRenderStatistics net = NetRenderStatistics(reports[0]);
    // Each count: exact (the pixels) or within the borders' share; counted: not 0 here.
    struct SCount {
        const char* name;
        uint64_t (*of)(const SRenderStatistics&);
        bool exact, counted;
    };
    const SCount counts[] = {
        {"pixels", [](const SRenderStatistics& s) { return uint64_t(s.samplesDone); }, true, true},
        {"antialiased pixels", [](const SRenderStatistics& s) { return uint64_t(s.pixelsAntialiased); }, false, false},
        {"primary rays", [](const SRenderStatistics& s) { return s.primaryRays; }, false, true},
        {"shadow rays", [](const SRenderStatistics& s) { return s.shadowRays; }, false, true},
        {"hits", [](const SRenderStatistics& s) { return s.hits; }, false, true},
        {"misses", [](const SRenderStatistics& s) { return s.misses; }, false, true},
        {"object tests", [](const SRenderStatistics& s) { return s.tests; }, false, false},
        {"failures", [](const SRenderStatistics& s) { return uint64_t(s.failures); }, true, false},
    };
    for (const SCount& c : counts) {
        uint64_t here = 0;
        for (const SRenderStatistics& frame : frames)
            here += c.of(frame);
        const uint64_t network = c.of(net);
        if (c.counted)
            EXPECT_GT(here, 0u) << c.name;
        if (c.exact) {
            EXPECT_EQ(network, here) << c.name;
            continue;
        }
        // The tiles' borders add at most a fifth of the movie's pixels.
        EXPECT_GE(double(network), 0.98 * double(here)) << c.name;
        EXPECT_LE(double(network), 1.25 * double(here)) << c.name;
    }
    EXPECT_EQ(net.samplesDone, uint32_t(5 * kNodeMovieWidth * kNodeMovieHeight)) << "every pixel of the movie once";
    EXPECT_EQ(net.totalRays, net.primaryRays + net.shadowRays);
    EXPECT_EQ(net.intersections, net.hits + net.misses);
    const uint32_t reported = net.days * 86400u + net.hours * 3600u + net.minutes * 60u + net.seconds;
    EXPECT_LE(reported, uint32_t(seconds.count()) + 1) << "the job's own time";
    EXPECT_LT(net.minutes, 60u);
    EXPECT_LT(net.seconds, 60u);
}

// A node killed during the job beside one that goes on, and a job's only node killed and started
// again on its address: each job ends with every frame as the local movie has it.
TEST_F(RenderNodeMovie, NodesKilledOrRestartedDuringTheJobStillGiveTheLocalMovie)
{
    const std::vector<std::vector<uint8_t>> local = LocalMovie();
    ASSERT_EQ(local.size(), 5u);
    {
        SCOPED_TRACE("killed");
        CNodeProcess a("127.0.0.145", "127.0.0.145");
        CNodeProcess b("127.0.0.146", "127.0.0.146");
        ExpectSameFrames(local, NetworkMovie("killed", {&a, &b}, [&](CNarDispatcher& job) {
                             if (job.GetInfo().doneCount < 2)
                                 return false;
                             a.Kill();
                             return true;
                         }));
    }
    {
        // The job's only node: the job ends only when the host takes it back.
        SCOPED_TRACE("restarted");
        auto a = std::make_unique<CNodeProcess>("127.0.0.147", "127.0.0.140");
        ExpectSameFrames(local, NetworkMovie("restarted", {a.get()}, [&](CNarDispatcher& job) {
                             if (job.GetInfo().doneCount < 2)
                                 return false;
                             a->Kill();
                             // Started again, it announces itself to the host, which takes it back.
                             a = std::make_unique<CNodeProcess>("127.0.0.147", "127.0.0.140");
                             return true;
                         }));
    }
}

} // namespace
