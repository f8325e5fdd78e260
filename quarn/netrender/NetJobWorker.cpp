#include "quarn/netrender/NetJobWorker.h"

#include "quarn/netrender/NetCommands.h"
#include "quarn/netrender/NetJobDispatcher.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// The longest wait for a command before the loop looks at its connections and the progress.
constexpr long kNetCommandWaitMicros = 1000;

std::atomic<bool>& NetWorkerLoopRuns()
{
    static std::atomic<bool> runs{false};
    return runs;
}

std::mutex& NetWorkerUILock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

// ---- Life -------------------------------------------------------------------------------------

CNetJobWorker::CNetJobWorker(uint32_t bindAddress) : m_unBindAddress(bindAddress)
{
    m_id.Clear();
    OpenNetJobLog(m_log);
}

CNetJobWorker::~CNetJobWorker()
{
    CFcSemaphoreHolder hold(m_lock);
    std::lock_guard<std::mutex> logHold(m_logLock);
    if (m_log.is_open())
        m_log.close();
}

void CNetJobWorker::retain()
{
    ++m_nRefCount;
}

void CNetJobWorker::ReleaseRefCounted()
{
    if (--m_nRefCount == 0)
        delete this;
}

void CNetJobWorker::SetRunning(bool running)
{
    m_bRunning = running;
}

bool CNetJobWorker::SplitStep(std::vector<uint8_t>& kept, std::vector<uint8_t>& added)
{
    kept.clear();
    added.clear();
    return false;
}

bool CNetJobWorker::IsWorking()
{
    return false;
}

void CNetJobWorker::UpdateStepData(const void*, uint32_t) {}

void CNetJobWorker::ResumeStep() {}

void CNetJobWorker::Stop()
{
    SetRunning(false);
    m_bStop = true;
}

void CNetJobWorker::Log(const char* text)
{
    std::lock_guard<std::mutex> hold(m_logLock);
    if (m_log.is_open())
        m_log << text << NetJobLogTime() << '\n' << std::flush;
}

// ---- The command loop -------------------------------------------------------------------------

void CNetJobWorker::CloseConnections()
{
    m_command.Close();
    m_notify.Close();
}

void CNetJobWorker::Run()
{
    bool expected = false;
    if (!NetWorkerLoopRuns().compare_exchange_strong(expected, true))
        return;
    const SNetConfig& config = NetConfig();
    CNetSocket commandListener;
    CNetSocket notifyListener;
    try {
        commandListener.Init(config.nodeCommandPort, config.nodeCommandPort, false, m_unBindAddress);
        notifyListener.Init(config.nodeNotifyPort, config.nodeNotifyPort, false, m_unBindAddress);
    } catch (...) {
        commandListener.Close();
        NetWorkerLoopRuns() = false;
        throw;
    }
    m_bStop = false;
    while (!m_bStop) {
        CFcThread::doEvents();
        try {
            if (!m_notify.IsAlive()) {
                m_notify.Close();
                notifyListener.Accept(m_notify);
            }
            if (m_notify.IsAlive() && !m_command.IsAlive()) {
                m_command.Close();
                commandListener.Accept(m_command);
            }
            if (!m_notify.IsAlive() || !m_command.IsAlive())
                continue;
            SetRunning(true);
            int64_t lastReport = NetSeconds();
            bool ended = false;
            while (!ended) {
                // The wait for the host's next command is the pause: a command is read as soon
                // as it comes, not after a sleep (each step waited for two of them).
                while (!m_command.Poll(kNetCommandWaitMicros) && m_bRunning && m_command.IsAlive() &&
                       m_notify.IsAlive()) {
                    if (m_nBusy > 0 && NetSeconds() - lastReport > kNetProgressSeconds) {
                        CFcSemaphoreSoftHolder hold(m_lock);
                        ReportProgress();
                        lastReport = NetSeconds();
                    }
                }
                // The step thread reports a step's end under the exclusive hold and lets go of
                // the step inside it: under this hold a reported step is no longer in hand.
                CFcSemaphoreSoftHolder hold(m_lock);
                uint32_t code = kNetCmdCloseClient;
                if (m_command.IsAlive() && m_notify.IsAlive() && m_bRunning) {
                    ReadCommandFrame(m_command, code, "CNetJobWorker::RecvCommand failed");
                    char text[64];
                    std::snprintf(text, sizeof text, "RecvCommand      %c%c%c%c", char(code >> 24), char(code >> 16),
                                  char(code >> 8), char(code));
                    Log(text);
                }
                ended = HandleCommand(code);
            }
            // Outside the hold: the step thread may need it to end.
            InternalOnCloseClient();
        } catch (const netsocket_runtime_error&) {
            InternalOnCloseClient();
        } catch (const netfragprocjob_runtime_error&) {
            InternalOnCloseClient();
        } catch (...) {
            CloseConnections();
            commandListener.Close();
            notifyListener.Close();
            InternalOnCloseClient();
            NetWorkerLoopRuns() = false;
            throw;
        }
    }
    commandListener.Close();
    notifyListener.Close();
    InternalOnCloseClient();
    NetWorkerLoopRuns() = false;
}

void CNetJobWorker::Notify(uint32_t code)
{
    WriteCommandFrame(m_notify, code);
}

void CNetJobWorker::ReadStepBlock(std::vector<uint8_t>& into)
{
    uint32_t size = 0;
    m_command.ReadInt32(size);
    // The size comes from the host: nothing is allocated for more than a step can be.
    if (size > kNetMaxStepBlock)
        throw netsocket_runtime_error("CNetJobWorker : step block too large");
    into.assign(size, 0);
    if (size > 0)
        m_command.ReadBlock(into.data(), size);
}

bool CNetJobWorker::HandleCommand(uint32_t code)
{
    switch (code) {
    case kNetCmdCloseClient:
        if (!m_bRunning && m_notify.IsAlive())
            Notify(kNetNoteStepClosed);
        return true;
    case kNetCmdGetDataId:
        m_command.WriteBlock(&m_id, sizeof m_id);
        return false;
    case kNetCmdSendData: {
        try {
            m_command.ReadBlock(&m_id, sizeof m_id);
            uint32_t size = 0;
            m_command.ReadInt32(size);
            if (size > kNetMaxSceneBlock)
                throw netsocket_runtime_error("CNetJobWorker : scene too large");
            std::vector<uint8_t> scene(size);
            if (size > 0)
                m_command.ReadBlock(scene.data(), size);
            SetSceneData(scene);
        } catch (...) {
            m_id.Clear();
            throw;
        }
        return false;
    }
    case kNetCmdSetStep:
        StartStep();
        Log("Received step to do      ");
        return false;
    case kNetCmdUpdateStep:
        ReadStepBlock(m_stepParameters);
        UpdateStepData(m_stepParameters.data(), uint32_t(m_stepParameters.size()));
        return false;
    case kNetCmdGetResult:
        m_command.WriteInt32(uint32_t(m_result.size()));
        m_command.WriteBlock(m_result.data(), uint32_t(m_result.size()));
        Log("Sent step result         ");
        return false;
    case kNetCmdGetProgress: {
        int32_t progress = 0;
        std::vector<uint8_t> data;
        GetProgress(progress);
        GetProgressData(data);
        m_command.WriteInt32(uint32_t(progress));
        m_command.WriteInt32(uint32_t(data.size()));
        m_command.WriteBlock(data.data(), uint32_t(data.size()));
        return false;
    }
    case kNetCmdHasClient:
        m_command.WriteInt32(IsWorking() ? 1u : 0u);
        return false;
    case kNetCmdResumeClient:
        ResumeStep();
        return false;
    case kNetCmdSplitStep:
        SplitRequest();
        return false;
    default:
        throw netsocket_runtime_error("Received invalid data from the server, stop running");
    }
}

void CNetJobWorker::SplitRequest()
{
    if (!IsWorking()) {
        Notify(kNetNoteSplitNoStep);
        return;
    }
    std::vector<uint8_t> kept;
    std::vector<uint8_t> added;
    try {
        if (!SplitStep(kept, added)) {
            Notify(kNetNoteSplitRefused);
            ResumeStep();
            return;
        }
    } catch (...) {
        ResumeStep();
        throw;
    }
    try {
        // The kept part goes into a block of the step's size: a larger one cannot be kept.
        if (kept.size() > m_stepParameters.size())
            throw netfragprocjob_runtime_error("CNetJobWorker::SplitStep : kept part larger than the step");
        std::fill(m_stepParameters.begin(), m_stepParameters.end(), uint8_t(0));
        std::copy(kept.begin(), kept.end(), m_stepParameters.begin());
        UpdateStepData(m_stepParameters.data(), uint32_t(m_stepParameters.size()));
    } catch (...) {
        Notify(kNetNoteSplitNoStep);
        throw;
    }
    try {
        Notify(kNetNoteSplit);
        m_notify.WriteInt32(uint32_t(kept.size()));
        m_notify.WriteBlock(kept.data(), uint32_t(kept.size()));
        m_notify.WriteInt32(uint32_t(added.size()));
        m_notify.WriteBlock(added.data(), uint32_t(added.size()));
        ResumeStep();
    } catch (...) {
        ResumeStep();
        throw;
    }
}

void CNetJobWorker::ReportProgress()
{
    int32_t progress = 0;
    std::vector<uint8_t> data;
    GetProgress(progress);
    GetProgressData(data);
    Notify(kNetNoteProgress);
    m_notify.WriteInt32(uint32_t(progress));
    m_notify.WriteInt32(uint32_t(data.size()));
    m_notify.WriteBlock(data.data(), uint32_t(data.size()));
    std::lock_guard<std::mutex> hold(NetWorkerUILock());
    UpdateUI(false);
}

// ---- The step thread and the end of a host ----------------------------------------------------

void CNetJobWorker::StartStep()
{
    // A host that sends a second step while one runs is not following the protocol.
    if (StepInHand())
        throw netsocket_runtime_error("CNetJobWorker : step received while working");
    ReadStepBlock(m_stepParameters);
    m_stepRunning = m_stepParameters;
    {
        std::lock_guard<std::mutex> hold(m_stepHold);
        m_bStepHanded = true;
        m_bStepInHand = true;
    }
    if (!m_stepThread.isRunning())
        m_stepThread.run(this, CFcThread::kBelowNormal);
    m_stepWake.notify_one();
}

bool CNetJobWorker::StepInHand()
{
    std::lock_guard<std::mutex> hold(m_stepHold);
    return m_bStepInHand;
}

void CNetJobWorker::AnalyseStepData(void* pVoid)
{
    if (!pVoid)
        throw std::invalid_argument("AnalyseStepData : pVoid == NULL");
    auto* worker = static_cast<CNetJobWorker*>(pVoid);
    worker->retain();
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(worker->m_stepHold);
            worker->m_stepWake.wait(hold, [worker] { return worker->m_bStepHanded || worker->m_bStepThreadEnds; });
            // A step handed before the session's end is still performed, as it always was.
            if (!worker->m_bStepHanded)
                break;
            worker->m_bStepHanded = false;
        }
        worker->PerformStep();
    }
    worker->ReleaseRefCounted();
}

void CNetJobWorker::PerformStep()
{
    ++m_nBusy;
    std::vector<uint8_t> result;
    bool done = true;
    try {
        DoStep(m_stepRunning.data(), uint32_t(m_stepRunning.size()), result);
    } catch (...) {
        // Whatever the step threw, it failed; the host hands it to another node.
        done = false;
    }
    --m_nBusy;
    auto letGo = [this] {
        std::lock_guard<std::mutex> hold(m_stepHold);
        m_bStepInHand = false;
    };
    if (!m_bRunning) {
        letGo();
        return;
    }
    CFcSemaphoreHolder hold(m_lock);
    if (done)
        m_result = std::move(result);
    try {
        Notify(done ? kNetNoteStepDone : kNetNoteStepClosed);
    } catch (const netsocket_runtime_error&) {
        SetRunning(false);
    }
    letGo();
}

void CNetJobWorker::EndStepThread()
{
    {
        std::lock_guard<std::mutex> hold(m_stepHold);
        m_bStepThreadEnds = true;
    }
    m_stepWake.notify_all();
    while (m_stepThread.isRunning())
        CFcThread::doEvents();
    std::lock_guard<std::mutex> hold(m_stepHold);
    m_bStepThreadEnds = false;
    m_bStepInHand = false;
}

void CNetJobWorker::InternalOnCloseClient()
{
    m_id.Clear();
    CloseConnections();
    ResumeStep();
    SetRunning(false);
    EndStepThread();
    Log("InternalOnCloseClient");
    OnCloseClient();
}

// ---- The node's server object -----------------------------------------------------------------

CNetFragProcClient::CNetFragProcClient(uint32_t bindAddress) : m_unBindAddress(bindAddress)
{
    NetSocketStartup();
}

CNetFragProcClient::~CNetFragProcClient()
{
    NetSocketCleanup();
}

int32_t CNetFragProcClient::WorkerStatus() const
{
    CNetJobWorker* worker = m_pWorker;
    if (!worker)
        return kNodeNoWorker;
    return worker->IsRunning() ? kNodeBusy : kNodeIdle;
}

void CNetFragProcClient::AnswerInAThread(void* pVoid)
{
    auto* client = static_cast<CNetFragProcClient*>(pVoid);
    try {
        AnswerToBroadcastMessages(client, client->m_unBindAddress);
    } catch (...) {
        // A node whose datagram port is taken still renders for hosts that know it.
    }
}

void CNetFragProcClient::Run(CNetJobWorker* worker)
{
    if (!worker)
        throw std::invalid_argument("CNetFragProcClient::Run : pJobPlaceHolder == NULL");
    worker->retain();
    if (m_pWorker) {
        worker->ReleaseRefCounted();
        return;
    }
    CFcThread answers(&CNetFragProcClient::AnswerInAThread);
    auto finish = [&] {
        m_bRunning = false;
        while (answers.isRunning())
            CFcThread::doEvents();
        m_pWorker = nullptr;
    };
    try {
        AnnounceNode(m_unBindAddress);
        m_pWorker = worker;
        m_bRunning = true;
        answers.run(this, CFcThread::kBelowNormal);
        worker->Run();
        finish();
    } catch (...) {
        finish();
        worker->ReleaseRefCounted();
        throw;
    }
    worker->ReleaseRefCounted();
}

void CNetFragProcClient::Stop()
{
    try {
        if (CNetJobWorker* worker = m_pWorker)
            worker->Stop();
    } catch (...) {
        m_bRunning = true;
        throw;
    }
}
