// quarn-node: the render node program. It needs no display: it answers the hosts' discovery on
// its datagram port, accepts a host's two connections, renders the steps of its network movie
// with the program's tracer and waits for the next host, until it is stopped (SIGTERM, SIGINT).

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "platform/NetSockets.h"
#include "quarn/node/RenderNode.h"

namespace {

CNetFragProcClient* gNodeServer = nullptr;

// The node shows no pointer: a render's busy pointer changes nothing (the steps render on a
// thread of their own, where the display's cursor calls do not belong).
class CRenderNodeAppl : public CHeadlessAppl {
public:
    using CHeadlessAppl::CHeadlessAppl;

protected:
    void setbusy_p() override {}
    void setready_p() override {}
};

void NodeStop(int)
{
    // Only flags change here; the command loop ends after the command it handles.
    if (gNodeServer)
        gNodeServer->Stop();
}

std::string NodeDataFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "Data";
    path[n] = 0;
    return std::filesystem::path(path).parent_path() / "Data";
}

} // namespace

int main(int argc, char** argv)
{
    SRenderNodeOptions options;
    std::string error;
    switch (ParseRenderNodeOptions(argc, argv, options, error)) {
    case kRenderNodeHelp:
        std::fputs(RenderNodeUsage(), stdout);
        return 0;
    case kRenderNodeBadOption:
        std::fprintf(stderr, "quarn-node: %s\n%s", error.c_str(), RenderNodeUsage());
        return 2;
    case kRenderNodeRun:
        break;
    }
    options.config.nodeAnswerPauseMs = 100;
    SetNetConfig(options.config);
    if (const uint16_t port = TakenRenderNodePort(options)) {
        std::fprintf(stderr,
                     "quarn-node: port %u on %s is taken by another program (another node?); choose other "
                     "ports with --notify-port and --command-port\n",
                     unsigned(port), options.addressText.c_str());
        return 3;
    }

    // The work folder: the one given, or a new one of our own that goes at the end.
    std::error_code fileError;
    bool ownFolder = false;
    std::filesystem::path work = options.work;
    if (work.empty()) {
        work = std::filesystem::temp_directory_path(fileError) / ("quarn-node-" + std::to_string(::getpid()));
        ownFolder = true;
    }
    std::filesystem::create_directories(work, fileError);
    if (!std::filesystem::is_directory(work, fileError)) {
        std::fprintf(stderr, "quarn-node: the work folder %s cannot be made\n", work.c_str());
        return 4;
    }

    // Windows exist only in memory: the node never asks for a display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    CRenderNodeAppl appl("quarn-node");
    CFileSp scratch((work / "spool.tmp").c_str());
    if (!appl.CreateEnvironments(nullptr, nullptr, &scratch)) {
        std::fprintf(stderr, "quarn-node: the application's environments cannot be made\n");
        return 4;
    }
    // The program's resources (texts and the cloud pictures) beside the node when it is installed.
    const std::string data = NodeDataFolder();
    CFileSp system((data + "/system.dat").c_str());
    if (std::filesystem::exists(data + "/system.dat", fileError))
        appl.SetupResEnv(&system);
    if (InstallRenderNodeServices() != 0) {
        std::fprintf(stderr, "quarn-node: the render engine cannot be started\n");
        return 4;
    }

    int code = 0;
    {
        CNetFragProcClient server(options.address);
        auto* worker = new CRenderNodeWorker(options.address, work.string(), options.threads);
        gNodeServer = &server;
        std::signal(SIGTERM, NodeStop);
        std::signal(SIGINT, NodeStop);
        std::fprintf(stderr, "quarn-node: listening on %s, ports %u and %u\n", options.addressText.c_str(),
                     unsigned(options.config.nodeNotifyPort), unsigned(options.config.nodeCommandPort));
        try {
            server.Run(worker);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "quarn-node: %s\n", failure.what());
            code = 1;
        }
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        gNodeServer = nullptr;
        worker->ReleaseRefCounted();
    }
    std::filesystem::remove(work / "spool.tmp", fileError);
    if (ownFolder)
        std::filesystem::remove_all(work, fileError);
    return code;
}
