// CNetJobDispatcher's run: the run thread hands waiting steps to idle clients, the data thread
// reads the busy clients' notifications, retries failed clients and drives the splitting of
// steps, and the connection thread connects one client at a time and gives it the scene.

#include "quarn/netrender/NetCommands.h"
#include "quarn/netrender/NetJobDispatcher.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/NetSockets.h"

namespace {

// The longest pause of the run and data threads between looks: what the pauses of a
// millisecond each gave, without their sum over the clients and steps (a node's step waited for
// every other node's pause of the pass, and the run thread paused at every step it walked past).
constexpr long kNetWaitMicros = 1000;

} // namespace

// ---- The run thread ---------------------------------------------------------------------------

uint32_t CNetJobDispatcher::MaxStepResultSize(const SNetStep&) const
{
    return kNetMaxResultBlock;
}

void CNetJobDispatcher::CheckStepResultData(const SNetStep&, const void*, uint32_t) const {}

void CNetJobDispatcher::Run()
{
    if (m_bRunning || m_nJobState == kJobFinished)
        return;
    try {
        m_nJobState = kJobRunning;
        SetRunning(true);
        NotifyUI(false);
        bool nothingToDo = false;
        {
            std::lock_guard<std::mutex> hold(m_stepLock);
            nothingToDo = int32_t(m_mapStep.size()) == m_nDoneCount;
        }
        // A job with nothing left to do contacts no node.
        if (!nothingToDo) {
            CFcThread dataThread(&CNetJobDispatcher::GetDataFromBusyClients);
            dataThread.run(this, CFcThread::kBelowNormal);
            AssignSteps();
            SetRunning(false);
            while (dataThread.isRunning())
                CFcThread::doEvents();
        }
        SetRunning(false);
        // A client connected after the data thread ended would stay connected until the next run.
        while (m_connectThread.isRunning())
            CFcThread::doEvents();
        {
            CFcSemaphoreSoftHolder hold(m_lock);
            for (auto& entry : m_mapClient)
                DisconnectClient(entry.second);
        }
        bool finished = false;
        {
            std::lock_guard<std::mutex> hold(m_stepLock);
            finished = int32_t(m_mapStep.size()) == m_nDoneCount;
        }
        if (finished)
            OnJobFinished();
        else
            m_nJobState = kJobStopped;
        LogStepStates();
        NotifyUI(false);
    } catch (...) {
        m_nJobState = kJobStopped;
        SetRunning(false);
        throw;
    }
}

void CNetJobDispatcher::AssignSteps()
{
    size_t doneSeen = 0;
    size_t assignedSeen = 0;
    for (;;) {
        size_t stepCount = 0;
        {
            std::lock_guard<std::mutex> hold(m_stepLock);
            stepCount = m_mapStep.size();
        }
        if (stepCount == doneSeen || !m_bRunning)
            return;
        SetNoWaitingSteps(stepCount == doneSeen + assignedSeen);
        doneSeen = assignedSeen = 0;
        uint32_t lastId = 0;
        bool first = true;
        bool waited = false;
        while (m_bRunning) {
            SNetStep* step = nullptr;
            int32_t state = kStepDone;
            {
                std::lock_guard<std::mutex> hold(m_stepLock);
                const auto next = first ? m_mapStep.begin() : m_mapStep.upper_bound(lastId);
                if (next == m_mapStep.end())
                    break;
                step = &next->second;
                state = step->state;
            }
            first = false;
            lastId = step->id;
            if (state == kStepDone) {
                ++doneSeen;
                continue;
            }
            if (state == kStepAssigned) {
                ++assignedSeen;
                continue;
            }
            waited = true;
            while (m_bRunning) {
                bool assigned = false;
                {
                    // The hold keeps the user's disabling or removing of this client out of the
                    // hand-over.
                    CFcSemaphoreSoftHolder hold(m_lock);
                    if (CClient* client = PopIdleClientHeld()) {
                        try {
                            SendStep(*step, *client);
                            LogClientEvent("Client got assigned step ", *client);
                        } catch (const netsocket_runtime_error&) {
                            OnClientCanceledStep(*client);
                        }
                        assigned = true;
                    }
                }
                if (assigned) {
                    NotifyUI(false);
                    break;
                }
                WaitForIdleClient(kNetWaitMicros);
            }
        }
        // A walk that found no step waiting pauses before the next, rather than walk again at once.
        if (!waited)
            CFcThread::doEvents();
    }
}

void CNetJobDispatcher::WaitForIdleClient(long microseconds)
{
    std::unique_lock<std::mutex> hold(m_stepLock);
    m_idleWake.wait_for(hold, std::chrono::microseconds(microseconds),
                        [this] { return !m_lstIdleClient.empty() || !m_bRunning; });
}

void CNetJobDispatcher::WaitForNotes(long microseconds)
{
    std::vector<int> handles;
    {
        CFcSemaphoreSoftHolder hold(m_lock);
        for (const auto& entry : m_mapClient)
            if (entry.second.m_nState == kClientWorking)
                handles.push_back(entry.second.m_socketIn.Handle());
    }
    // Outside the hold, as the pause always was: the user's changes to the clients go ahead.
    platform::WaitAnySocketReadable(handles, microseconds);
}

// ---- The data thread --------------------------------------------------------------------------

void CNetJobDispatcher::GetDataFromBusyClients(void* pVoid)
{
    if (!pVoid)
        throw std::invalid_argument("GetDataFromBusyClients : pVoid == NULL");
    auto* job = static_cast<CNetJobDispatcher*>(pVoid);
    job->retain();
    try {
        int64_t lastRetry = 0;
        bool firstPass = true;
        while (job->m_bRunning) {
            job->WaitForNotes(kNetWaitMicros);
            if (job->NoWaitingSteps()) {
                bool request = false;
                {
                    std::lock_guard<std::mutex> hold(job->m_stepLock);
                    if (!job->m_lstIdleClient.empty() && job->m_nSplitOutstanding == 0) {
                        if (job->m_nSplitSent == 0 || job->m_nSplitGranted > 0)
                            request = true;
                        else
                            job->m_nSplitSent = 0; // every node refused: one pass without requests
                    }
                }
                if (request)
                    job->RequestSplits();
            }
            const int64_t now = NetSeconds();
            const bool retry = firstPass || now - lastRetry > kNetClientRetrySeconds;
            if (retry) {
                lastRetry = now;
                firstPass = false;
            }
            job->DataPass(retry, job->m_connectThread);
        }
    } catch (const netfragprocjob_runtime_error&) {
        job->SetRunning(false);
    } catch (...) {
        // Without its data thread no step could finish: the run ends.
        job->SetRunning(false);
    }
    job->ReleaseRefCounted();
}

void CNetJobDispatcher::DataPass(bool retry, CFcThread& connector)
{
    bool handled = false;
    {
        CFcSemaphoreSoftHolder hold(m_lock);
        for (auto& entry : m_mapClient) {
            CClient& client = entry.second;
            try {
                if (retry && client.m_nState == kClientFailed)
                    client.m_nState = kClientToConnect;
                if (client.m_nState == kClientToConnect && !connector.isRunning()) {
                    m_unConnectTarget = client.m_unAddress;
                    connector.run(this, CFcThread::kNormal);
                }
                if (client.m_nState == kClientWorking && !client.IsAlive())
                    throw netsocket_runtime_error("socketin became invalid while in use");
                // The pass follows the wait for any client's notification: no further wait here.
                if (m_bRunning && client.m_nState == kClientWorking && client.m_socketIn.Poll(0)) {
                    uint32_t code = 0;
                    client.RecvCommand(code);
                    handled = true;
                    switch (code) {
                    case kNetNoteSplit:
                        ReceiveSplit(client);
                        break;
                    case kNetNoteSplitRefused:
                        OnSplitRefused(client);
                        break;
                    case kNetNoteSplitNoStep:
                        OnSplitNoStep(client);
                        break;
                    case kNetNoteStepClosed:
                        OnClientCanceledStep(client);
                        break;
                    case kNetNoteStepDone:
                        FetchStepResult(client);
                        break;
                    case kNetNoteProgress:
                        ReceiveProgress(client);
                        break;
                    default:
                        break;
                    }
                }
            } catch (const netsocket_runtime_error&) {
                OnClientCanceledStep(client);
                handled = true;
            }
        }
    }
    if (handled)
        NotifyUI(false);
}

// ---- The connection thread --------------------------------------------------------------------

void CNetJobDispatcher::ConnectClientInAThread(void* pVoid)
{
    if (!pVoid)
        throw std::invalid_argument("ConnectClientInAThread : pVoid == NULL");
    auto* job = static_cast<CNetJobDispatcher*>(pVoid);
    job->retain();
    try {
        job->ConnectTarget();
        job->NotifyUI(false);
    } catch (const netfragprocjob_runtime_error&) {
        job->SetRunning(false);
    } catch (...) {
    }
    job->ReleaseRefCounted();
}

void CNetJobDispatcher::ConnectTarget()
{
    CFcSemaphoreSoftHolder hold(m_lock);
    // The target is named by its address: the user may have removed it since it was chosen.
    const auto found = m_mapClient.find(m_unConnectTarget);
    if (found == m_mapClient.end() || found->second.m_nState != kClientToConnect)
        return;
    CClient& client = found->second;
    try {
        if (!client.Connect())
            return;
        LogClientEvent("Client connected         ", client);
        std::memcpy(client.m_szName, client.m_socketOut.m_szPeerName, kNetHostNameSize);
        client.m_szName[kNetHostNameSize - 1] = '\0';
        SyncSceneData(client);
        client.m_nState = kClientIdle;
        std::lock_guard<std::mutex> stepHold(m_stepLock);
        m_lstIdleClient.push_back(client);
        m_idleWake.notify_all();
    } catch (const netsocket_runtime_error&) {
        OnClientCanceledStep(client);
    }
}

// ---- Host exchanges ---------------------------------------------------------------------------

SNetStep* CNetJobDispatcher::ClientStep(const CClient& client)
{
    if (client.m_itStep == kClientNoStep)
        return nullptr;
    std::lock_guard<std::mutex> hold(m_stepLock);
    const auto found = m_mapStep.find(uint32_t(client.m_itStep));
    return found == m_mapStep.end() ? nullptr : &found->second;
}

std::vector<uint8_t> CNetJobDispatcher::ReadPeerBlock(CNetSocket& socket, uint32_t limit, const char* what)
{
    uint32_t size = 0;
    socket.ReadInt32(size);
    // The size comes from the node: nothing is allocated for a size beyond what the data can be.
    if (size > limit)
        throw netsocket_runtime_error(std::string(what) + " : block too large");
    std::vector<uint8_t> data(size);
    if (size > 0)
        socket.ReadBlock(data.data(), size);
    return data;
}

void CNetJobDispatcher::SyncSceneData(CClient& client)
{
    client.SendCommand(kNetCmdGetDataId);
    CXPUUID held;
    client.m_socketOut.ReadBlock(&held, sizeof held);
    if (held == m_id)
        return;
    client.SendCommand(kNetCmdSendData);
    const void* data = nullptr;
    uint32_t size = 0;
    GetSceneData(data, size);
    client.m_socketOut.WriteBlock(&m_id, sizeof m_id);
    client.m_socketOut.WriteInt32(size);
    client.m_socketOut.WriteBlock(data, size);
}

void CNetJobDispatcher::SendStep(SNetStep& step, CClient& client)
{
    // The client holds the step before it works, so that a quick answer finds it.
    client.m_itStep = step.id;
    {
        std::lock_guard<std::mutex> hold(m_stepLock);
        step.state = kStepAssigned;
    }
    client.SendCommand(kNetCmdSetStep);
    const void* data = nullptr;
    uint32_t size = 0;
    GetStepParameters(step, data, size);
    client.m_socketOut.WriteInt32(size);
    client.m_socketOut.WriteBlock(data, size);
    client.m_nState = kClientWorking;
}

void CNetJobDispatcher::FetchStepResult(CClient& client)
{
    SNetStep* step = ClientStep(client);
    if (!step)
        throw netsocket_runtime_error("CNetJobDispatcher::FetchStepResult : no step");
    client.SendCommand(kNetCmdGetResult);
    std::vector<uint8_t> data = ReadPeerBlock(client.m_socketOut, MaxStepResultSize(*step), "GSRT");
    // A refused result throws while the client still holds the step: the node is lost and the
    // step waits again.
    CheckStepResultData(*step, data.data(), uint32_t(data.size()));
    LogClientEvent("Client did step                 ", client);
    // The node is free once its result is read: it is given its next step while the tile is
    // written. From here the step is held by no client and stays assigned until it is done.
    client.m_itStep = kClientNoStep;
    client.m_nState = kClientIdle;
    {
        std::lock_guard<std::mutex> hold(m_stepLock);
        m_lstIdleClient.push_back(client);
        m_idleWake.notify_all();
    }
    try {
        HandleStepResultData(*step, data.data(), uint32_t(data.size()));
    } catch (const netsocket_runtime_error&) {
        // Refused after all: the client works on another step now, so only this one waits again.
        ReturnStepToWaiting(step->id);
        return;
    } catch (...) {
        // The host's own failure stops the job; the step, not written, waits for the next run.
        ReturnStepToWaiting(step->id);
        throw;
    }
    {
        std::lock_guard<std::mutex> hold(m_stepLock);
        // A step counts once, however often a result for it arrives.
        if (step->state != kStepDone)
            ++m_nDoneCount;
        step->state = kStepDone;
    }
    Journal([&] { WriteUpdateStepRecord(*step); });
    step->progress = 0;
}

void CNetJobDispatcher::ReceiveProgress(CClient& client)
{
    SNetStep* step = ClientStep(client);
    if (!step)
        throw netsocket_runtime_error("CNetJobDispatcher::ReceiveProgress : no step");
    int32_t progress = 0;
    client.m_socketIn.ReadInt32(progress);
    step->progress = progress;
    std::vector<uint8_t> data = ReadPeerBlock(client.m_socketIn, kNetMaxNoteBlock, "STPG");
    HandleStepProgressData(*step, data.data(), uint32_t(data.size()));
}

void CNetJobDispatcher::ReceiveSplit(CClient& client)
{
    SNetStep* step = ClientStep(client);
    if (!step)
        throw netsocket_runtime_error("CNetJobDispatcher::ReceiveSplit : no step");
    Journal([&] { WriteGroupStart(); });
    try {
        std::vector<uint8_t> kept = ReadPeerBlock(client.m_socketIn, kNetMaxNoteBlock, "SSPL");
        std::vector<uint8_t> added = ReadPeerBlock(client.m_socketIn, kNetMaxNoteBlock, "SSPL");
        HandleStepSplittedData(*step, kept.data(), uint32_t(kept.size()), added.data(), uint32_t(added.size()));
    } catch (...) {
        // A group left open would make the replay drop every record after it: the failed split
        // closes its group (with what it added, if anything) and the step stays as recorded.
        Journal([&] { WriteGroupEnd(); });
        throw;
    }
    OnSplitNoStep(client);
    Journal([&] { WriteUpdateStepRecord(*step); });
    Journal([&] { WriteGroupEnd(); });
}

void CNetJobDispatcher::OnSplitRefused(CClient& client)
{
    std::lock_guard<std::mutex> hold(m_stepLock);
    // Only an answer to a request of ours counts.
    if (client.m_bSplitPending)
        --m_nSplitOutstanding;
    client.m_bSplitPending = false;
}

void CNetJobDispatcher::OnSplitNoStep(CClient& client)
{
    std::lock_guard<std::mutex> hold(m_stepLock);
    if (client.m_bSplitPending) {
        --m_nSplitOutstanding;
        ++m_nSplitGranted;
    }
    client.m_bSplitPending = false;
}

void CNetJobDispatcher::RequestSplits()
{
    CFcSemaphoreSoftHolder hold(m_lock);
    {
        std::lock_guard<std::mutex> stepHold(m_stepLock);
        m_nSplitSent = m_nSplitOutstanding = m_nSplitGranted = 0;
    }
    for (auto& entry : m_mapClient) {
        CClient& client = entry.second;
        if (client.m_itStep == kClientNoStep)
            continue;
        try {
            client.SendCommand(kNetCmdSplitStep);
        } catch (const netsocket_runtime_error&) {
            OnClientCanceledStep(client);
            continue;
        }
        std::lock_guard<std::mutex> stepHold(m_stepLock);
        client.m_bSplitPending = true;
        ++m_nSplitSent;
        ++m_nSplitOutstanding;
    }
}

void CNetJobDispatcher::SendStepUpdate(CClient& client)
{
    SNetStep* step = ClientStep(client);
    if (!step)
        throw netsocket_runtime_error("CNetJobDispatcher::SendStepUpdate : no step");
    client.SendCommand(kNetCmdUpdateStep);
    const void* data = nullptr;
    uint32_t size = 0;
    GetStepParameters(*step, data, size);
    client.m_socketOut.WriteInt32(size);
    client.m_socketOut.WriteBlock(data, size);
}

void CNetJobDispatcher::QueryStepProgress(CClient& client)
{
    SNetStep* step = ClientStep(client);
    if (!step)
        throw netsocket_runtime_error("CNetJobDispatcher::QueryStepProgress : no step");
    client.SendCommand(kNetCmdGetProgress);
    int32_t progress = 0;
    client.m_socketOut.ReadInt32(progress);
    step->progress = progress;
    std::vector<uint8_t> data = ReadPeerBlock(client.m_socketOut, kNetMaxNoteBlock, "GSPG");
    HandleStepProgressData(*step, data.data(), uint32_t(data.size()));
}

bool CNetJobDispatcher::QueryWorking(CClient& client)
{
    client.SendCommand(kNetCmdHasClient);
    uint32_t working = 0;
    client.m_socketOut.ReadInt32(working);
    return working != 0;
}

void CNetJobDispatcher::ReleaseClient(CClient& client)
{
    client.SendCommand(kNetCmdResumeClient);
}
