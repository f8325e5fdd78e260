// Network movies on render nodes: a scene made through the document window's commands (a
// terrain, a tree and a sphere under the default sky, the default ground and sun, at the best
// quality) is rendered as a
// network movie by 1, 2 and 4 quarn-node processes on loopback, each node with the same number
// of render threads, and here, frame by frame, through the node's own worker on as many threads
// as one node has, whole frames and tile by tile as a node renders its steps. It prints each run's
// seconds and frames a second, the speed-up over one node against the node count, and the host's
// overhead a step: what the one-node movie took beyond the same tiles rendered here and the
// scene's opening (once a job), divided by its steps, against a step's render time.
//
//   netnodes_bench [--frames F] [--size W H] [--threads T]     (defaults 8, 480 x 270, 2)

#include <arpa/inet.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/ui/UICmFunction.h"
#include "platform/ChildProcess.h"
#include "quarn/netrender/NarDispatcher.h"
#include "quarn/netrender/NetFragProcServer.h"
#include "quarn/node/RenderNode.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/Quarn3dDocument.h"
#include "quarn/shell/SceneDocumentWriter.h"

namespace {

double NetNodesNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The scene file: made through the commands, saved by the program's writer.
bool NetNodesScene(int32_t width, int32_t height, const std::string& path)
{
    CUICmFunction commands;
    CDocWindow* window = nullptr;
    if (CreateDocWindow(window, &commands, nullptr) != kNoErr)
        return false;
    bool ok = false;
    {
        CDocWindowCommandHost host(*window);
        CQuarn3dDocument& doc = window->Document();
        {
            CHolder hold(doc.GetDocSettings(), true);
            doc.GetDocSettings()->Record()->renderWidth = width;
            doc.GetDocSettings()->Record()->renderHeight = height;
            // The best quality: rendering, not the exchanges, is to take the time.
            doc.GetDocSettings()->Record()->qualityPreset = 4;
        }
        ok = doc.PrepareDocument(false, false) == kNoErr;
        if (auto* camera = dynamic_cast<C3dCamera*>(doc.CurrentCamera()); ok && camera) {
            camera->yaw = camera->pitch = 0.0;
            camera->UpdateOrientation();
            ok = camera->PlaceAtWorldPosition(C3dVector(0, 3, -12), false, false) == kNoErr &&
                 camera->AimAt(C3dVector(0, 1, 0), false) == kNoErr;
        }
        const SCreatePaletteEntry* sphere = FindCreatePaletteEntry("sphere", false, false);
        ok = ok && sphere && RunCreatePaletteCommand(host, *sphere) == kNoErr &&
             CreateTerrainCommand(host, [] { return 1234; }) == kNoErr && CreateTreeCommand(host) == kNoErr &&
             doc.RebuildSpools(false) == kNoErr &&
             WriteSceneDocument(doc, CFileSp(path.c_str())) == kNoErr;
    }
    delete window;
    return ok;
}

std::vector<uint8_t> NetNodesBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool NetNodesListening(uint32_t address, uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%08X:%04X", address, port);
    for (std::string line; std::getline(table, line);)
        if (line.find(wanted) != std::string::npos && line.find(" 0A ") != std::string::npos)
            return true;
    return false;
}

struct SNetNodesRun {
    double seconds = 0;
    int32_t steps = 0;
};

// One network movie of frames 0 .. frames - 1 on count nodes: the seconds from the job's start
// to its last step.
SNetNodesRun NetNodesMovie(int count, uint32_t threads, int32_t width, int32_t height, int32_t frames,
                           const std::string& scene, const std::string& folder)
{
    SNetNodesRun run;
    const SNetConfig& config = NetConfig();
    std::vector<int32_t> pids;
    std::vector<uint32_t> addresses;
    for (int i = 0; i < count; ++i) {
        const std::string address = "127.0.0." + std::to_string(161 + i);
        int32_t error = 0;
        pids.push_back(platform::StartProgram(
            {QUARN_NODE_PROGRAM, "--address", address, "--notify-port", std::to_string(config.nodeNotifyPort),
             "--command-port", std::to_string(config.nodeCommandPort), "--host-port",
             std::to_string(config.hostDatagramPort), "--node-port", std::to_string(config.nodeDatagramPort),
             "--announce", address, "--threads", std::to_string(threads)},
            error));
        addresses.push_back(inet_addr(address.c_str()));
    }
    for (int wait = 0; wait < 6000; ++wait) {
        bool all = true;
        for (uint32_t a : addresses)
            all = all && NetNodesListening(a, config.nodeNotifyPort) && NetNodesListening(a, config.nodeCommandPort);
        if (all)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        CNetFragProcServer server(inet_addr("127.0.0.160"), folder);
        server.Start();
        auto* job = new CNarDispatcher();
        SNarRenderSettings settings;
        settings.width = width;
        settings.height = height;
        settings.bytesPerRow = width * 4;
        settings.startFrame = 0;
        settings.endFrame = frames - 1;
        settings.animationEndFrame = frames;
        job->SetServer(&server);
        job->CaptureRenderSettings(settings);
        job->CreateJobFolder("bench", [&](const std::string& path) {
            std::filesystem::copy_file(scene, path, std::filesystem::copy_options::overwrite_existing);
            return true;
        });
        for (uint32_t a : addresses)
            job->AddClient(a, kNodeIdle, nullptr);
        server.AddJob(job);
        const double start = NetNodesNow();
        server.RunJob(job);
        for (;;) {
            const SNetJobInfo info = job->GetInfo();
            if (info.stepCount > 0 && info.doneCount >= info.stepCount)
                break;
            if (NetNodesNow() - start > 1800)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        run.seconds = NetNodesNow() - start;
        run.steps = job->GetInfo().stepCount;
        server.Stop();
        job->ReleaseRefCounted();
    }
    for (int32_t pid : pids)
        platform::EndProgram(pid);
    for (int32_t pid : pids)
        for (int wait = 0; wait < 2000 && platform::ProgramRunning(pid); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    int32_t frames = 8, width = 480, height = 270;
    uint32_t threads = 2;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--size") && i + 2 < argc) {
            width = std::atoi(argv[++i]);
            height = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = uint32_t(std::atoi(argv[++i]));
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quarn-netnodes-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    SNetConfig config;
    const uint16_t base = uint16_t(20000 + (getpid() % 4000) * 8);
    config.nodeNotifyPort = base;
    config.nodeCommandPort = uint16_t(base + 1);
    config.hostDatagramPort = uint16_t(base + 2);
    config.nodeDatagramPort = uint16_t(base + 3);
    SetNetConfig(config);
    int code = 0;
    {
        CHeadlessAppl appl("netnodes_bench");
        CFileSp scratch((folder / "spool.tmp").c_str());
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        // Not the worker's own file name: the worker removes its copy once it has read it.
        const std::string scene = (folder / "bench-scene.vl7").string();
        if (!appl.CreateEnvironments(nullptr, nullptr, &scratch) || !appl.SetupResEnv(&system) ||
            InstallRenderNodeServices() != kNoErr || !NetNodesScene(width, height, scene)) {
            std::printf("netnodes: the scene could not be made\n");
            return 1;
        }
        // Here: the node's own worker, the whole frame at a time.
        double local = 0, tiles = 0, opening = 0;
        {
            auto* worker = new CRenderNodeWorker(0, folder.string(), threads);
            std::vector<uint8_t> bytes = NetNodesBytes(scene);
            const double openStart = NetNodesNow();
            worker->SetSceneData(bytes);
            opening = NetNodesNow() - openStart;
            std::vector<uint8_t> result;
            const double start = NetNodesNow();
            for (int32_t f = 0; f < frames; ++f)
                worker->RenderRegion(f, 0, 0, height, width, result);
            local = NetNodesNow() - start;
            // The same frames tile by tile, as a node renders its steps.
            const double tilesStart = NetNodesNow();
            for (int32_t f = 0; f < frames; ++f)
                for (int32_t top = 0; top < height; top += kNarTileSize)
                    for (int32_t left = 0; left < width; left += kNarTileSize)
                        worker->RenderRegion(f, top, left, std::min(top + kNarTileSize, height),
                                             std::min(left + kNarTileSize, width), result);
            tiles = NetNodesNow() - tilesStart;
            worker->ReleaseRefCounted();
        }
        std::printf("netnodes: %d frames of %d x %d, %u threads a node; here %.2f s whole frames (%.3f frames/s), "
                    "%.2f s tile by tile (%.2f x), the scene opened in %.3f s\n",
                    frames, width, height, threads, local, frames / local, tiles, tiles / local, opening);
        NetSocketStartup();
        double one = 0;
        for (int count : {1, 2, 4}) {
            const SNetNodesRun run = NetNodesMovie(count, threads, width, height, frames, scene, folder.string() + "/");
            if (run.steps <= 0) {
                code = 1;
                continue;
            }
            const double fps = frames / run.seconds;
            if (count == 1)
                one = fps;
            std::printf("netnodes: %d node%s: %.2f s, %.3f frames/s, %.2f x one node (%.2f x N)", count,
                        count == 1 ? " " : "s", run.seconds, fps, one > 0 ? fps / one : 0.0,
                        one > 0 ? fps / one / count : 0.0);
            if (count == 1) {
                // Beyond the node's own work (its steps rendered here tile by tile, and the
                // scene opened once): the host's and the exchanges'.
                const double beyond = run.seconds - tiles - opening;
                std::printf(", host overhead a step %.1f ms = %.1f %% of a step's %.1f ms", 1000 * beyond / run.steps,
                            100 * beyond / tiles, 1000 * tiles / run.steps);
            }
            std::printf("\n");
        }
        NetSocketCleanup();
    }
    std::filesystem::remove_all(folder);
    return code;
}
