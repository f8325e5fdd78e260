#pragma once
// PosewrightBridge: the program's link to the figure-posing program, made when start-up ends and
// deleted with the application. The two programs share a 24-byte static map of two mailboxes
// (little-endian int32 words):
//   0 consumed, 4 message, 8 value: the other program's message (0 consumed: it waits);
//   12 consumed, 16 message, 20 value: this program's message (0 consumed: it waits);
// and a dynamic map made afresh for each transfer (one object, or a scene path). A timer polls
// the static map every 10 ms; the messages it takes are handled on the user-interface thread
// (HandlePendingMessages, from the application's heartbeat), because handling them reaches the
// document and the windows. The bridge is its timer's listener.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "quarn/files/BridgeSharedMemory.h"
#include "quarn/files/BridgeTimer.h"

class C3dBaseSys;
class C3dObject;

// What the link asks of the rest of the program; the program's document window answers.
class CPosewrightHost {
public:
    virtual ~CPosewrightHost() = default;
    virtual void SetPointerBusy([[maybe_unused]] bool busy) { }
    virtual void BeginProgress() {}
    virtual void SetProgress([[maybe_unused]] const char* text, [[maybe_unused]] double fraction) { }
    virtual void ShowProgress() {}
    virtual void HideProgress() {}
    virtual void NotifyError([[maybe_unused]] const char* text) { }
    // The document's current animation time, seconds.
    virtual double AnimationTime() { return 0.0; }
    // The objects of the selection to send, in order.
    virtual void CollectSelection(std::vector<C3dObject*>& queue) { queue.clear(); }
    // Whether the other program runs; starting it with the install choice (0 or a code); ending
    // the process this program started, if any.
    virtual bool PeerRunning() { return false; }
    virtual int32_t StartPeer([[maybe_unused]] int32_t installChoice) { return 0; }
    virtual void EndStartedPeer() {}
    // The object at the front of the queue sent: false when it must wait.
    virtual bool SendObject([[maybe_unused]] C3dObject* object) { return true; }
    // The object waiting in the dynamic map taken in.
    virtual void ReceiveObject() {}
};

class PosewrightBridge : public TimerListener {
public:
    // The argument that opens the link as the program starts.
    static constexpr const char* kOpenSwitch = "-tvl";
    static constexpr const char* kStaticKey = "QUARN_BRIDGE_STATIC_MAP";
    static constexpr const char* kDynamicKey = "QUARN_BRIDGE_DYNAMIC_MAP";
    static constexpr int32_t kStaticMapSize = 24;
    static constexpr int32_t kSceneOptions = 192;
    static constexpr uint32_t kMessageWaitMilliseconds = 30000;

    enum EMessage : int32_t {
        eNoMessage = 0,
        eAppReady = 1,
        eDataSent = 2,
        eAppClosed = 3,
        eDataReadDone = 4,
        eCloseMap = 5,
        eLoadScene = 6,
        eReadyToSend = 7,
        eQuarnBridge = 8,
        eLastMessage = 9,
    };

    // The program's one link (set by the application when start-up ends), or null.
    static PosewrightBridge* sProgramBridge;

    PosewrightBridge();
    ~PosewrightBridge();
    PosewrightBridge(const PosewrightBridge&) = delete;
    PosewrightBridge& operator=(const PosewrightBridge&) = delete;

    // The host (not owned); null: the defaults.
    void SetHost(CPosewrightHost* host) { host_ = host ? host : &defaultHost_; }
    CPosewrightHost& Host() { return *host_; }

    // ---- Messages ---------------------------------------------------------------------------
    // Posts into this program's mailbox; with wait, until the other program took it (false after
    // 30 seconds).
    bool PostBridgeMessage(int32_t message, bool wait);
    // The other program's waiting message (its value in value), 0 when nothing new.
    int32_t PollBridgeMessage(int32_t& value);
    // One tick: the message polled is queued for the user-interface thread.
    void OnTimer() override;
    // Handles the messages the ticks queued; the user-interface thread calls it.
    void HandlePendingMessages();
    // Handles one message as a tick would.
    void HandleMessage(int32_t message, int32_t value);

    // ---- The link ---------------------------------------------------------------------------
    // The user's command: true when the link is open; a non-zero code from starting the peer.
    int32_t OpenLink(int32_t installChoice, bool collect);
    // At start-up when the peer started this program with "-tvl": the static map attached and
    // the timer started; its mailboxes are the peer's. 0, or 28 when the map cannot be attached.
    int32_t OpenLinkFromSwitch();
    void Close();
    bool LinkOpen() const { return linkOpen_; }
    void LoadSceneInPeer(const std::string& path);
    void SendScenePath();
    // Sends the queue's front object, when the host lets it go.
    void SendNextObject();

    // ---- Timer ------------------------------------------------------------------------------
    void StartTimer() { timer_->Start(); }
    void StopTimer() { timer_->Stop(); }
    bool TimerRunning() const { return timer_->Running(); }
    BridgeTimer& Timer() { return *timer_; }

    // ---- State ------------------------------------------------------------------------------
    BridgeSharedMemory& StaticMap() { return staticMap_; }
    BridgeSharedMemory& DynamicMap() { return dynamicMap_; }
    std::deque<C3dObject*>& SendQueue() { return sendQueue_; }
    bool ScenePending() const { return scenePending_; }
    const std::string& ScenePath() const { return scenePath_; }
    bool Sending() const { return sending_; }
    void SetSending(bool on) { sending_ = on; }
    int32_t ObjectsToReceive() const { return objectsToReceive_; }
    void SetObjectsToReceive(int32_t n) { objectsToReceive_ = n; }
    double AnimationStart() const { return animationStart_; }
    double AnimationEnd() const { return animationEnd_; }
    void SetAnimationEnd(double t) { animationEnd_ = t; }
    double ReceivedFrameRate() const { return receivedFrameRate_; }
    void SetReceivedFrameRate(double rate) { receivedFrameRate_ = rate; }
    // The meshes made during the current transfer, by object number and group number.
    std::map<std::pair<int32_t, int32_t>, C3dObject*>& ReceivedMeshes() { return receivedMeshes_; }
    C3dBaseSys*& ReceivingDatabase() { return receivingDatabase_; }

    // Prepares the dynamic map for writing size bytes: an old map freed (waiting until the peer
    // let go), created, attached and locked. True when it can be written.
    bool PrepareDynamicMap(int32_t size);

private:
    // Locks a map for seconds, retrying once after attaching again.
    static bool LockWithRetry(BridgeSharedMemory& map, uint32_t seconds);
    void FreeDynamicMap(int32_t mode);

    CPosewrightHost defaultHost_;
    CPosewrightHost* host_ = &defaultHost_;
    BridgeSharedMemory staticMap_;
    BridgeSharedMemory dynamicMap_;
    bool linkOpen_ = false;
    bool scenePending_ = false;
    std::string scenePath_;
    int32_t sceneOptions_ = kSceneOptions;
    bool sending_ = false;
    int32_t objectsToReceive_ = 0;
    double animationEnd_ = 0.0;
    double animationStart_ = 0.0;
    double receivedFrameRate_ = 0.0;
    std::deque<C3dObject*> sendQueue_;
    C3dBaseSys* receivingDatabase_ = nullptr;
    std::map<std::pair<int32_t, int32_t>, C3dObject*> receivedMeshes_;

    // The static map is polled by the timer thread and posted to by the user-interface thread.
    std::mutex mapMutex_;
    std::mutex queueMutex_;
    std::deque<std::pair<int32_t, int32_t>> pending_;
    std::unique_ptr<BridgeTimer> timer_;
};
