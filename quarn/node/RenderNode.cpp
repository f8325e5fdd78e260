#include "quarn/node/RenderNode.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UINameTable.h"
#include "platform/NetSockets.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/netrender/NarDispatcher.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowSpray.h"
#include "quarn/shell/SceneDocumentReader.h"
#include "quarn/app/EngineServices.h"
#include "quarn/app/QuarnApp.h"

namespace {

[[noreturn]] void RenderNodeFail(const char* text)
{
    throw netfragprocjob_runtime_error(text);
}

bool RenderNodeNumber(const char* text, uint32_t least, uint32_t most, uint32_t& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long n = std::strtoul(text, &end, 10);
    if (errno || *end || n < least || n > most)
        return false;
    value = uint32_t(n);
    return true;
}

void RenderNodePut(std::vector<uint8_t>& out, size_t at, uint32_t word)
{
    const uint32_t wire = htonl(word);
    std::memcpy(out.data() + at, &wire, 4);
}

// The render statistics as the result's 14-word header (words as the host sums them). The
// pixel count is the tile's own: the border rendered around it is sampled too, and the host's
// sum would count those pixels again with the neighbouring tiles. The rays and tests are the
// work done for the tile, border included.
void RenderNodeStatistics(const SRenderStatistics& s, uint32_t tilePixels, std::vector<uint8_t>& out)
{
    const uint32_t words[14] = {std::min(s.samplesDone, tilePixels), s.pixelsAntialiased, uint32_t(s.primaryRays), uint32_t(s.shadowRays),
                                uint32_t(s.totalRays), uint32_t(s.hits), uint32_t(s.misses), uint32_t(s.intersections),
                                s.days, s.hours, s.minutes, s.seconds, uint32_t(s.tests), s.failures};
    for (int i = 0; i < 14; ++i)
        RenderNodePut(out, size_t(i) * 4, words[i]);
}

// The IPv4 address of an option's value; false, with the error, for another text.
bool RenderNodeAddress(const std::string& option, const char* value, uint32_t& address, std::string& error)
{
    if (platform::TextToIPv4(value, address))
        return true;
    error = option + ": not an IPv4 address: " + value;
    return false;
}

} // namespace

const char* RenderNodeUsage()
{
    return "usage: quarn-node [options]\n"
           "Renders network movies for the program on other machines.\n"
           "  --address A        the address to bind (default all)\n"
           "  --notify-port N    the notification port (default 28257)\n"
           "  --command-port N   the command port (default 28258)\n"
           "  --host-port N      the hosts' datagram port (default 28260)\n"
           "  --node-port N      this node's datagram port (default 28261)\n"
           "  --announce A       where the start announcement goes (default the broadcast address)\n"
           "  --threads N        render threads, 1 to 8 (default the processors)\n"
           "  --work DIR         the work folder for the received scene (default a new temporary folder)\n"
           "  --help             this text\n";
}

ERenderNodeParse ParseRenderNodeOptions(int argc, const char* const* argv, SRenderNodeOptions& options,
                                        std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h")
            return kRenderNodeHelp;
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) {
            error = option.rfind("--", 0) == 0 ? option + " needs a value" : "unknown option " + option;
            return kRenderNodeBadOption;
        }
        // The ports by option, then the other options, each bound once to what it sets.
        static const TUINameTable<uint16_t SNetConfig::*> kPorts{
            {"--notify-port", &SNetConfig::nodeNotifyPort},
            {"--command-port", &SNetConfig::nodeCommandPort},
            {"--host-port", &SNetConfig::hostDatagramPort},
            {"--node-port", &SNetConfig::nodeDatagramPort},
        };
        using TOption = bool (*)(const std::string& option, const char* value, SRenderNodeOptions& options,
                                 std::string& error);
        static const TUINameTable<TOption> kOptions{
            {"--address",
             [](const std::string& option, const char* value, SRenderNodeOptions& o, std::string& error) {
                 uint32_t address = 0;
                 if (!RenderNodeAddress(option, value, address, error))
                     return false;
                 o.address = address;
                 o.addressText = value;
                 return true;
             }},
            {"--announce",
             [](const std::string& option, const char* value, SRenderNodeOptions& o, std::string& error) {
                 uint32_t address = 0;
                 if (!RenderNodeAddress(option, value, address, error))
                     return false;
                 o.config.broadcastAddress = address;
                 return true;
             }},
            {"--threads",
             [](const std::string&, const char* value, SRenderNodeOptions& o, std::string& error) {
                 uint32_t number = 0;
                 if (!RenderNodeNumber(value, 1, 8, number)) {
                     error = std::string("--threads: 1 to 8, not ") + value;
                     return false;
                 }
                 o.threads = number;
                 return true;
             }},
            {"--work",
             [](const std::string&, const char* value, SRenderNodeOptions& o, std::string&) {
                 o.work = value;
                 return true;
             }},
        };
        if (const auto* port = kPorts.Find(option.c_str())) {
            uint32_t number = 0;
            if (!RenderNodeNumber(value, 1, 65535, number)) {
                error = option + ": not a port: " + value;
                return kRenderNodeBadOption;
            }
            options.config.**port = uint16_t(number);
        } else if (const TOption* take = kOptions.Find(option.c_str())) {
            if (!(*take)(option, value, options, error))
                return kRenderNodeBadOption;
        } else {
            error = "unknown option " + option;
            return kRenderNodeBadOption;
        }
        ++i;
    }
    const SNetConfig& c = options.config;
    if (c.nodeNotifyPort == c.nodeCommandPort) {
        error = "the notification and command ports must differ";
        return kRenderNodeBadOption;
    }
    return kRenderNodeRun;
}

uint16_t TakenRenderNodePort(const SRenderNodeOptions& options)
{
    for (uint16_t port : {options.config.nodeNotifyPort, options.config.nodeCommandPort}) {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        if (probe < 0)
            return 0;
        const int on = 1;
        (void)::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = options.address;
        const bool taken = ::bind(probe, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 && errno == EADDRINUSE;
        ::close(probe);
        if (taken)
            return port;
    }
    return 0;
}

int32_t InstallRenderNodeServices()
{
    if (const int32_t code = InstallEngineServices())
        return code;
    // No desktop: nothing asks a render whether a key stopped it or shows its progress.
    gRenderCallbacks = SRenderCallbacks();
    // Without these an opened scene drops its objects' materials and its sky.
    return InstallSceneReadingServices();
}

// ---- The worker -------------------------------------------------------------------------------

// The document window as the render command sees it, without a display: nothing is drawn while
// a step renders (the window's picture would be converted for the screen at every blit), and no
// pointer button or key is waited for.
class CRenderNodeHost : public CDocSprayWindow {
public:
    using CDocSprayWindow::CDocSprayWindow;
    SDeviceContext_* DrawingContext() override { return nullptr; }
    void WaitForButtonUp() override {}
    bool ShiftDown() override { return false; }
};

CRenderNodeWorker::CRenderNodeWorker(uint32_t bindAddress, std::string folder, uint32_t threads)
    : CNetJobWorker(bindAddress), folder_(std::move(folder)), threads_(threads)
{
    if (!folder_.empty() && folder_.back() != '/')
        folder_ += '/';
}

CRenderNodeWorker::~CRenderNodeWorker()
{
    std::lock_guard<std::mutex> hold(sceneLock_);
    CloseScene();
}

void CRenderNodeWorker::CloseScene()
{
    host_.reset();
    delete window_;
    window_ = nullptr;
    delete commands_;
    commands_ = nullptr;
    sceneOpen_ = false;
    std::error_code error;
    std::filesystem::remove(ScenePath(), error);
}

void CRenderNodeWorker::SetSceneData(std::vector<uint8_t>& data)
{
    std::lock_guard<std::mutex> hold(sceneLock_);
    CloseScene();
    {
        std::ofstream out(ScenePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        if (!out)
            RenderNodeFail("the scene cannot be written into the work folder");
    }
    commands_ = new CUICmFunction();
    if (CreateDocWindow(window_, commands_, nullptr) != kNoErr || !window_) {
        CloseScene();
        RenderNodeFail("no document for the scene");
    }
    const int32_t opened = OpenDocument(*window_, CFileSp(ScenePath().c_str()));
    // The document holds what it read: the copy on disk is not needed any more.
    std::error_code error;
    std::filesystem::remove(ScenePath(), error);
    if (opened != kNoErr) {
        CloseScene();
        RenderNodeFail("the scene cannot be opened");
    }
    host_ = std::make_unique<CRenderNodeHost>(*window_);
    sceneOpen_ = true;
}

void CRenderNodeWorker::OnCloseClient()
{
    std::lock_guard<std::mutex> hold(sceneLock_);
    CloseScene();
}

void CRenderNodeWorker::GetProgress(int32_t& progress)
{
    progress = IsWorking() ? gRenderPercent.load() : 0;
}

void CRenderNodeWorker::GetProgressData(std::vector<uint8_t>& data)
{
    int32_t progress = 0;
    GetProgress(progress);
    data.assign(56, 0);
    RenderNodePut(data, 0, uint32_t(progress));
}

void CRenderNodeWorker::DoStep(const void* parameters, uint32_t size, std::vector<uint8_t>& result)
{
    if (!parameters || size < sizeof(SNarStepData))
        RenderNodeFail("short step");
    uint32_t words[7];
    std::memcpy(words, parameters, sizeof words);
    for (uint32_t& word : words)
        word = ntohl(word);
    RenderRegion(int32_t(words[0]), int32_t(words[1]), int32_t(words[2]), int32_t(words[3]), int32_t(words[4]),
                 result);
}

void CRenderNodeWorker::RenderRegion(int32_t frame, int32_t top, int32_t left, int32_t bottom, int32_t right,
                                     std::vector<uint8_t>& result)
{
    std::lock_guard<std::mutex> hold(sceneLock_);
    if (!sceneOpen_ || !window_ || !host_)
        RenderNodeFail("no scene");
    CDocWindow& window = *window_;
    C3dDocument& document = window.Document();
    CImage* image = document.RenderImage();
    if (!image)
        RenderNodeFail("no render image");
    const int32_t width = int32_t(image->UnitsPerRow());
    const int32_t height = int32_t(image->TotalRows());
    // The host cuts regions from its copy of the picture's geometry: one outside it, or one the
    // size of the result cannot hold, is refused rather than rendered.
    if (frame < 0 || top < 0 || left < 0 || top >= bottom || left >= right || bottom > height ||
        int64_t(right - left) * int64_t(bottom - top) > (int64_t(1) << 26))
        RenderNodeFail("region outside the picture");

    // As the program's movie renders a frame: the scene at the frame's time, the noise afresh,
    // the progress forgotten, then the render command over the region.
    w3dCAnimManager& clock = document.Clock();
    clock.SetCurrentFrame(uint32_t(frame));
    // Keys play only in animation mode, which a scene saved with auto key off has off.
    clock.SetAnimationMode(true);
    uint8_t changed = 0;
    if (CDocWindow::EvaluateScene(&window, &changed) != kNoErr)
        RenderNodeFail("the scene cannot be evaluated at the frame's time");
    gDefaultRenderThreadCount = threads_ ? threads_ : GetProcessorCount();
    ResetNoiseStateForProcessors(GetProcessorCount());
    if (C3dRaytraceParm* parm = document.GetRaytraceParm())
        parm->ResetProgress();
    window.SetRedrawFlags(window.RedrawFlags() | CDocWindow::kRedrawSetupView);
    window.UpdateViews();
    CRenderNodeHost& host = *host_;
    host.reportOption = 0;
    // The antialiasing compares a pixel with its right and lower neighbours: one more rendered
    // column and row beyond the region give its last column and row what the whole frame's
    // render gives them.
    host.RenderRect() = CiRect(top, left, std::min(bottom + 1, height), std::min(right + 1, width));
    // Only the region's samples are forgotten: the pixels outside it are neither rendered nor
    // returned, and clearing the whole picture's marks took time in proportion to the picture.
    host.renderRequest |= CRenderWindow::kRequestRender | CRenderWindow::kRequestForgetRect;
    gRenderPercent = 0;
    const int32_t rendered = RenderCommand(host);
    if (rendered != kRenderDone && rendered != kStatusHandled)
        RenderNodeFail("the render failed");

    const int32_t columns = right - left;
    result.assign(56 + size_t(columns) * size_t(bottom - top) * 4, 0);
    if (C3dRaytraceParm* parm = document.GetRaytraceParm())
        RenderNodeStatistics(parm->statistics, uint32_t(columns * (bottom - top)), result);
    CHolder held(image, true);
    if (!held.IsHeld())
        RenderNodeFail("the picture cannot be read");
    const auto* pixels = reinterpret_cast<const uint8_t*>(image->Get());
    const size_t rowBytes = image->BytesPerRow() ? image->BytesPerRow() : size_t(width) * 4;
    size_t at = 56;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x, at += 4) {
            // Columns past the picture's own (a host's row padding) stay zero.
            if (x >= width)
                continue;
            uint32_t pixel = 0;
            std::memcpy(&pixel, pixels + size_t(y) * rowBytes + size_t(x) * 4, 4);
            RenderNodePut(result, at, pixel);
        }
}
