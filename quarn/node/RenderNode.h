#pragma once
// The render node program's worker: a host's network movie rendered on this machine. The scene
// the host sends is opened with the program's own scene-file services into a document window
// without a display, and each step (a frame number and a region of its picture) is rendered at
// that frame's time by the program's render command on the node's threads. The result is the
// region's render statistics and pixels, every 32-bit word in network order.
//
// The node's options (quarn-node --help):
//   --address A        the address to bind (default all)
//   --notify-port N    the notification port (28257)     --command-port N   the command port (28258)
//   --host-port N      the hosts' datagram port (28260)  --node-port N      the node's datagram port (28261)
//   --announce A       where the start announcement goes (default the broadcast address)
//   --threads N        render threads (default the processors, at most 8)
//   --work DIR         the work folder for the received scene (default a new folder in the
//                      temporary folder, removed at the end)

#include "quarn/netrender/NetJobWorker.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDocWindow;
class CRenderNodeHost;
class CUICmFunction;

struct SRenderNodeOptions {
    uint32_t address = 0; // network order, 0 for all
    std::string addressText = "all addresses";
    SNetConfig config;
    uint32_t threads = 0; // 0: the processors
    std::string work;     // empty: a new folder in the temporary folder
};

enum ERenderNodeParse { kRenderNodeRun = 0, kRenderNodeHelp = 1, kRenderNodeBadOption = 2 };
// Reads the command line; on a bad option error says what is wrong.
ERenderNodeParse ParseRenderNodeOptions(int argc, const char* const* argv, SRenderNodeOptions& options,
                                        std::string& error);
const char* RenderNodeUsage();

// The first of the node's TCP ports that another program holds on the address, or 0.
uint16_t TakenRenderNodePort(const SRenderNodeOptions& options);

// What the node needs of the program before it opens a scene: the engine's services (without the
// desktop's render hooks), the scene-file services and the picture lists.
int32_t InstallRenderNodeServices();

class CRenderNodeWorker : public CNetJobWorker {
public:
    // folder: where the received scene is written (it exists); threads: 0 for the processors.
    CRenderNodeWorker(uint32_t bindAddress, std::string folder, uint32_t threads);
    ~CRenderNodeWorker() override;

    bool IsWorking() override { return m_nBusy > 0; }
    void SetSceneData(std::vector<uint8_t>& data) override;
    void OnCloseClient() override;
    void DoStep(const void* parameters, uint32_t size, std::vector<uint8_t>& result) override;
    void GetProgress(int32_t& progress) override;
    void GetProgressData(std::vector<uint8_t>& data) override;
    void UpdateUI(bool) override {}

    // The scene file the worker writes and opens.
    std::string ScenePath() const { return folder_ + "scene.vl7"; }
    // Renders the frame's region (top, left, bottom, right) of the open scene into the result's
    // layout; throws netfragprocjob_runtime_error without a scene or for a region it cannot render.
    void RenderRegion(int32_t frame, int32_t top, int32_t left, int32_t bottom, int32_t right,
                      std::vector<uint8_t>& result);
    CDocWindow* Window() const { return window_; }

private:
    void CloseScene();

    std::string folder_;
    uint32_t threads_;
    std::mutex sceneLock_; // the scene is opened by the command loop and rendered by the step
    CUICmFunction* commands_ = nullptr;
    CDocWindow* window_ = nullptr;
    std::unique_ptr<CRenderNodeHost> host_; // the render command's view of the document
    bool sceneOpen_ = false;
};
