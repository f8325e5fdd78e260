/*
 * Exchanges one-message mailboxes with the peer program through a small static map, and passes
 * larger data through a dynamic map made for each transfer. OpenLink prepares the mailboxes, has
 * the peer started if need be and starts the timer. Each tick polls the peer's mailbox and queues
 * what it finds; HandlePendingMessages later feeds the queue to HandleMessage, which answers,
 * frees the dynamic map or sends the next object or scene path. mapMutex_ guards static map access
 * and queueMutex_ the queue; neither is recursive and they are not held together.
 */
#include "quarn/files/PosewrightBridge.h"

#include <chrono>
#include <thread>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBaseSys.h"

namespace {

constexpr uint32_t kTheirConsumed = 0;
constexpr uint32_t kTheirMessage = 4;
constexpr uint32_t kTheirValue = 8;
constexpr uint32_t kOurConsumed = 12;
constexpr uint32_t kOurMessage = 16;
constexpr uint32_t kOurValue = 20;
// LockWithRetry may spend either limit twice, once before and once after attaching again.
constexpr uint32_t kMapLockSeconds = 5;
constexpr uint32_t kDynamicLockSeconds = 500;

} // namespace

PosewrightBridge* PosewrightBridge::sProgramBridge = nullptr;

// timer_ is the last member declared, so the mutexes and the queue that OnTimer uses already exist
// when the timer receives its listener.
PosewrightBridge::PosewrightBridge()
    : staticMap_(kStaticKey), dynamicMap_(kDynamicKey), timer_(std::make_unique<BridgeTimer>(this))
{
}

PosewrightBridge::~PosewrightBridge()
{
    // Another bridge may have been installed as the program's link, so the pointer is cleared just
    // when it still names this one.
    if (sProgramBridge == this)
        sProgramBridge = nullptr;
    // Posted without waiting, so closing is not held up for the 30 seconds a silent peer would
    // cost.
    PostBridgeMessage(eAppClosed, false);
    if (receivingDatabase_) {
        // Objects of an unfinished transfer belong to nobody else: they go with the database.
        receivingDatabase_->RemoveAll(true, false);
        delete receivingDatabase_;
        receivingDatabase_ = nullptr;
    }
    // The timer calls back into this object, so it goes while the mutexes and the queue are still
    // alive.
    timer_.reset();
    receivedMeshes_.clear();
    sendQueue_.clear();
}

// A first failure is answered by detaching and attaching afresh, then locking once more with the
// full time. When attaching fails the map is left detached, so callers must not use its data after
// false.
bool PosewrightBridge::LockWithRetry(BridgeSharedMemory& map, uint32_t seconds)
{
    if (map.Lock(seconds))
        return true;
    map.Detach();
    if (!map.Attach(1))
        return false;
    return map.Lock(seconds);
}

// The mailbox holds a single message: a new post overwrites one the peer has not taken. Post with
// wait when the next message must not replace this one. False means the map was unusable or, with
// wait, that the peer did not take the message in time.
bool PosewrightBridge::PostBridgeMessage(int32_t message, bool wait)
{
    {
        std::lock_guard<std::mutex> guard(mapMutex_);
        if (!staticMap_.IsAttached() || staticMap_.Size() < kStaticMapSize)
            return false;
        if (!LockWithRetry(staticMap_, kMapLockSeconds))
            return false;
        uint8_t* map = staticMap_.Data();
        BridgeStoreInt32(map + kOurMessage, message);
        BridgeStoreInt32(map + kOurValue, 0);
        // Clearing the consumed word announces the message, so it comes after the message and
        // value are stored.
        BridgeStoreInt32(map + kOurConsumed, 0);
        staticMap_.Unlock();
    }
    if (!wait)
        return true;
    // A steady clock keeps the time limit independent of changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        {
            // The mutex is taken anew on each pass and released before the sleep, so the timer
            // thread can go on polling while this thread waits.
            std::lock_guard<std::mutex> guard(mapMutex_);
            // Between passes a poll whose lock failed may have detached the map, which leaves no
            // word to read.
            if (!staticMap_.Data())
                return false;
            if (BridgeLoadInt32(staticMap_.Data() + kOurConsumed) != 0)
                return true;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kMessageWaitMilliseconds))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Leaves value untouched when no message is returned. If the lock fails, the message stays in the
// mailbox for a later tick.
int32_t PosewrightBridge::PollBridgeMessage(int32_t& value)
{
    std::lock_guard<std::mutex> guard(mapMutex_);
    if (!staticMap_.IsAttached() || staticMap_.Size() < kStaticMapSize)
        return eNoMessage;
    if (!LockWithRetry(staticMap_, kMapLockSeconds))
        return eNoMessage;
    uint8_t* map = staticMap_.Data();
    int32_t message = eNoMessage;
    if (BridgeLoadInt32(map + kTheirConsumed) == 0) {
        message = BridgeLoadInt32(map + kTheirMessage);
        value = BridgeLoadInt32(map + kTheirValue);
        // Marking the message consumed makes later ticks skip it and releases a peer that waits
        // for this word.
        BridgeStoreInt32(map + kTheirConsumed, 1);
    }
    staticMap_.Unlock();
    return message;
}

void PosewrightBridge::OnTimer()
{
    int32_t value = 0;
    // The poll has released mapMutex_ before queueMutex_ is taken, so the two locks cannot
    // deadlock here.
    const int32_t message = PollBridgeMessage(value);
    if (message == eNoMessage)
        return;
    std::lock_guard<std::mutex> guard(queueMutex_);
    pending_.emplace_back(message, value);
}

void PosewrightBridge::HandlePendingMessages()
{
    for (;;) {
        std::pair<int32_t, int32_t> next;
        {
            std::lock_guard<std::mutex> guard(queueMutex_);
            if (pending_.empty())
                return;
            next = pending_.front();
            pending_.pop_front();
        }
        // Handled with the queue unlocked: a handler may wait up to 30 seconds for the peer, and
        // ticks must be able to add messages meanwhile.
        HandleMessage(next.first, next.second);
    }
}

void PosewrightBridge::FreeDynamicMap(int32_t mode)
{
    // Does nothing without a map, so the closing and read-done messages may both arrive for one
    // transfer.
    if (!dynamicMap_.Exists())
        return;
    dynamicMap_.Detach();
    dynamicMap_.Free(mode);
}

void PosewrightBridge::HandleMessage(int32_t message, int32_t value)
{
    switch (message) {
    case eAppReady:
        // A pending scene path goes before queued objects. scenePending_ stays set until eCloseMap
        // arrives, so another eAppReady before that sends the path again.
        if (scenePending_)
            SendScenePath();
        else if (sending_)
            host_->SetPointerBusy(false);
        else
            SendNextObject();
        break;
    case eDataSent:
        host_->SetPointerBusy(true);
        host_->ReceiveObject();
        break;
    case eAppClosed:
        StopTimer();
        linkOpen_ = false;
        sending_ = false;
        FreeDynamicMap(1);
        host_->SetPointerBusy(false);
        break;
    case eDataReadDone:
        sending_ = false;
        FreeDynamicMap(1);
        host_->SetPointerBusy(false);
        // The old map is freed first because the next object needs a fresh one.
        SendNextObject();
        break;
    case eCloseMap: {
        // Remembered before the map is freed, because the reply below depends on it: eCloseMap if
        // there was a map, eAppReady if not.
        const bool hadMap = dynamicMap_.Exists();
        if (hadMap) {
            // A lock the transfer left taken is given back before the map goes.
            if (dynamicMap_.Attach(1))
                dynamicMap_.Unlock();
            dynamicMap_.Detach();
            dynamicMap_.Free(1);
        }
        if (scenePending_) {
            scenePending_ = false;
            PostBridgeMessage(eAppReady, true);
        } else {
            PostBridgeMessage(hadMap ? eCloseMap : eAppReady, true);
        }
        break;
    }
    case eReadyToSend:
        objectsToReceive_ = value;
        host_->BeginProgress();
        host_->SetProgress("Receiving...", 0.0);
        host_->ShowProgress();
        host_->SetPointerBusy(true);
        // The time range starts empty at the current time; SetAnimationEnd can move its end during
        // the transfer.
        animationStart_ = animationEnd_ = host_->AnimationTime();
        PostBridgeMessage(eAppReady, true);
        break;
    // eLoadScene and eQuarnBridge, which this side posts, land here and have no effect when
    // received.
    default:
        break;
    }
}

// Returns 1 when open, 0 when the map or the handshake failed, or the non-zero code from StartPeer
// unchanged. With collect false the existing send queue is kept.
int32_t PosewrightBridge::OpenLink(int32_t installChoice, bool collect)
{
    if (collect) {
        std::vector<C3dObject*> objects;
        host_->CollectSelection(objects);
        sendQueue_.assign(objects.begin(), objects.end());
    }
    {
        std::lock_guard<std::mutex> guard(mapMutex_);
        if (!staticMap_.Exists())
            staticMap_.Create(kStaticMapSize);
        if (!staticMap_.Attach(1) || staticMap_.Size() < kStaticMapSize) {
            host_->NotifyError(staticMap_.ErrorText().Text());
            host_->EndStartedPeer();
            return 0;
        }
        uint8_t* map = staticMap_.Data();
        // Both consumed words start at 1, so neither side sees a waiting message in the fresh
        // mailboxes.
        const int32_t words[6] = {1, 0, 0, 1, 0, 0};
        for (uint32_t i = 0; i < 6; ++i)
            BridgeStoreInt32(map + 4 * i, words[i]);
    }
    // Posted before the peer is started, so a new peer finds the message already waiting. The
    // second post below waits and so proves that the peer reads its mailbox. The block above has
    // released mapMutex_, which posting takes again.
    PostBridgeMessage(eQuarnBridge, false);
    const bool wasRunning = host_->PeerRunning();
    if (!wasRunning)
        if (const int32_t started = host_->StartPeer(installChoice))
            return started;
    if (!PostBridgeMessage(eQuarnBridge, true)) {
        host_->EndStartedPeer();
        return 0;
    }
    linkOpen_ = true;
    StartTimer();
    // A peer that was already running gets the first object at once; for a newly started one,
    // sending begins when its eAppReady is handled.
    if (wasRunning)
        SendNextObject();
    return 1;
}

// Unlike OpenLink this writes no mailbox words, since that could wipe out a message the peer has
// already left.
int32_t PosewrightBridge::OpenLinkFromSwitch()
{
    std::lock_guard<std::mutex> guard(mapMutex_);
    if (!staticMap_.Exists())
        staticMap_.Create(kStaticMapSize);
    if (!staticMap_.Attach(1))
        return kErrNotImplemented;
    StartTimer();
    return kNoErr;
}

void PosewrightBridge::Close()
{
    StopTimer();
    linkOpen_ = false;
}

// Without an open link the path is just kept, and the next eAppReady handled sends it. A second
// call before then replaces the path.
void PosewrightBridge::LoadSceneInPeer(const std::string& path)
{
    scenePending_ = true;
    scenePath_ = path;
    sceneOptions_ = kSceneOptions;
    if (linkOpen_)
        SendScenePath();
}

// On true the map is still locked, and the caller must unlock it after writing, as SendScenePath
// does.
bool PosewrightBridge::PrepareDynamicMap(int32_t size)
{
    if (dynamicMap_.Exists()) {
        dynamicMap_.Detach();
        // The wait for the peer to let go is bounded: the transfer is given up after it.
        if (!dynamicMap_.Free(2))
            return false;
    }
    if (!dynamicMap_.Create(size) || !dynamicMap_.Attach(1))
        return false;
    if (!LockWithRetry(dynamicMap_, kDynamicLockSeconds))
        return false;
    return dynamicMap_.IsAttached() && dynamicMap_.Size() >= size;
}

void PosewrightBridge::SendScenePath()
{
    // The 8 bytes beyond the text include the four of the options word; a 20-character path asks
    // for 28 bytes.
    const int32_t size = 8 + int32_t(scenePath_.size());
    if (PrepareDynamicMap(size)) {
        CBridgeCursor cursor(dynamicMap_.Data(), uint32_t(dynamicMap_.Size()));
        cursor.WriteInt32(sceneOptions_);
        BridgeString(scenePath_.c_str()).Write(cursor);
        PostBridgeMessage(eLoadScene, true);
    }
    dynamicMap_.Unlock();
}

void PosewrightBridge::SendNextObject()
{
    if (sendQueue_.empty())
        return;
    // An object the host refuses stays at the front and is offered again at the next call, so the
    // order of the queue holds.
    if (host_->SendObject(sendQueue_.front())) {
        sendQueue_.pop_front();
        sending_ = false;
    }
}
