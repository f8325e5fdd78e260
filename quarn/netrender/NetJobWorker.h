#pragma once
// The render node's side of network rendering. CNetFragProcClient is the node's server object:
// it announces the node, answers discovery on its own thread and runs the worker until it stops.
// CNetJobWorker is the node's side of one host at a time: it accepts the host's two connections,
// handles its commands, performs each step on a step thread of its own, reports progress and
// splits steps. The node program derives from CNetJobWorker and does the work.
//
// Locks: m_lock (5 slots) is held shared while a command is handled and while progress is
// reported, exclusively while the step thread reports the end of a step, so a notification
// never interleaves with a reply on the wire.

#include "fulcrum/core/FcSemaphore.h"
#include "fulcrum/core/FcThread.h"
#include "fulcrum/core/XPUUID.h"
#include "quarn/netrender/NetDiscovery.h"
#include "quarn/netrender/NetSocket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <vector>

// The most bytes of a scene and of a step's parameter block the node takes from a host.
constexpr uint32_t kNetMaxSceneBlock = 512u * 1024 * 1024;
constexpr uint32_t kNetMaxStepBlock = 64 * 1024;
// Seconds between two progress reports of a working node.
constexpr int64_t kNetProgressSeconds = 5;

class CNetJobWorker {
public:
    CNetJobWorker(uint32_t bindAddress = 0);
    virtual ~CNetJobWorker();
    CNetJobWorker(const CNetJobWorker&) = delete;
    CNetJobWorker& operator=(const CNetJobWorker&) = delete;

    void retain();
    void ReleaseRefCounted();

    virtual void SetRunning(bool running);
    // Gives away part of the current step: kept replaces the step's parameters (no larger than
    // they are), added becomes a new step of the host. False: the node cannot split.
    virtual bool SplitStep(std::vector<uint8_t>& kept, std::vector<uint8_t>& added);
    virtual bool IsWorking();
    virtual void UpdateStepData(const void* data, uint32_t size);
    virtual void ResumeStep();
    // The scene of the job, received with SODA; the worker may take the bytes.
    virtual void SetSceneData(std::vector<uint8_t>& data) = 0;
    virtual void OnCloseClient() = 0;
    // Performs one step; throwing reports a failed step.
    virtual void DoStep(const void* parameters, uint32_t size, std::vector<uint8_t>& result) = 0;
    virtual void GetProgress(int32_t& progress) = 0;
    virtual void GetProgressData(std::vector<uint8_t>& data) = 0;
    // Called under a process-wide lock.
    virtual void UpdateUI(bool changed) = 0;
    // The command loop: accepts a host, handles its commands until it closes, then waits for
    // the next one, until Stop. A second loop in the same process returns at once.
    virtual void Run();
    virtual void Stop();

    bool IsRunning() const { return m_bRunning; }
    // End of a host's connection: forgets the scene, closes both connections, waits for the step
    // and ends the step thread.
    void InternalOnCloseClient();
    // The step thread's procedure; the argument is the worker. The thread stays for the host's
    // session and performs each step it is handed (one started for every step cost a thread's
    // start between two steps).
    static void AnalyseStepData(void* worker);

protected:
    // Handles one command under the shared hold; true when the host's session ends.
    bool HandleCommand(uint32_t code);
    void SplitRequest();
    void ReportProgress();
    void Notify(uint32_t code);
    void ReadStepBlock(std::vector<uint8_t>& into);
    void Log(const char* text);
    void CloseConnections();
    // Hands the received step to the step thread, starting it for the session's first step.
    void StartStep();
    // True from a step's hand-over until its end is reported.
    bool StepInHand();
    // Performs the handed step and reports its end.
    void PerformStep();
    void EndStepThread();

    CFcThread m_stepThread{&CNetJobWorker::AnalyseStepData};
    std::atomic<int32_t> m_nRefCount{1};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStop{false};
    CXPUUID m_id;
    CFcSemaphore m_lock{5};
    CNetSocket m_command; // the host's commands and the replies
    CNetSocket m_notify;  // the node's notifications
    std::atomic<int32_t> m_nBusy{0};
    // The step thread's hand-over: a step handed and not yet reported, and the session's end.
    std::mutex m_stepHold;
    std::condition_variable m_stepWake;
    bool m_bStepHanded = false;
    bool m_bStepInHand = false;
    bool m_bStepThreadEnds = false;
    std::vector<uint8_t> m_stepParameters;
    std::vector<uint8_t> m_stepRunning; // what the step thread performs
    std::vector<uint8_t> m_result;
    uint32_t m_unBindAddress = 0;
    std::mutex m_logLock;
    std::ofstream m_log;
};

class CNetFragProcClient : public INetNodeStatus {
public:
    explicit CNetFragProcClient(uint32_t bindAddress = 0);
    ~CNetFragProcClient() override;
    CNetFragProcClient(const CNetFragProcClient&) = delete;
    CNetFragProcClient& operator=(const CNetFragProcClient&) = delete;

    // The node's main: announces the node, answers discovery and runs the worker until it stops.
    void Run(CNetJobWorker* worker);
    void Stop();

    bool IsRunning() const override { return m_bRunning; }
    // 1 while a host is connected, 2 idle, 4 without a worker.
    int32_t WorkerStatus() const override;

private:
    static void AnswerInAThread(void* client);

    std::atomic<bool> m_bRunning{false};
    std::atomic<CNetJobWorker*> m_pWorker{nullptr};
    uint32_t m_unBindAddress = 0;
};
