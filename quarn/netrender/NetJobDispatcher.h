#pragma once
// CNetJobDispatcher, one network job on the render host: its steps (units of work described by
// an opaque parameter block), its render clients, the clients connected and idle, the job's state
// and counters, its identifier and name, and an optional event log. What a step means, the scene
// data, results, progress, splits and the journal go through the virtual operations that the
// program's dispatcher provides.
//
// Locks: m_lock (5 slots) guards the client table and the client records: changes of the table
// take the exclusive hold, walks and per-client work a shared one. m_stepLock guards the step
// table, the idle list and the split counters for the moment of a change or a read only, never
// across a network exchange. m_flagLock guards the no-waiting-steps flag. Order: m_lock, then
// m_stepLock or m_flagLock. NotifyUI runs only after m_lock is given up.

#include "fulcrum/core/FcSemaphore.h"
#include "fulcrum/core/FcThread.h"
#include "fulcrum/core/XPUUID.h"
#include "quarn/netrender/Client.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class netfragprocjob_runtime_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// m_nJobState.
enum : int32_t { kJobFinished = 0, kJobRunning = 1, kJobStopped = 2, kJobNew = 3 };
// SNetStep::state.
enum : int32_t { kStepDone = 0, kStepAssigned = 1, kStepWaiting = 2 };

// A step of a job. Stored in the journal as a 20-byte head (id, progress, state, size, a zero
// pointer word) followed by the parameter bytes.
struct SNetStep {
    uint32_t id = 0;
    int32_t progress = 0;
    int32_t state = kStepWaiting;
    std::vector<uint8_t> parameters; // owned; its size is the stored size

    int32_t Size() const { return int32_t(parameters.size()); }
    // Frees the block and makes a new zeroed one of the given size (none for 0).
    void Resize(int32_t size) { parameters.assign(size > 0 ? size_t(size) : 0u, 0); }
};

class CNetJobDispatcher;

// The most bytes a node's progress block or either block of a split may have.
constexpr uint32_t kNetMaxNoteBlock = 64 * 1024;
// The most bytes a step result may have unless the program's dispatcher says less.
constexpr uint32_t kNetMaxResultBlock = 256u * 1024 * 1024;
// Seconds between two retries of the clients that failed.
constexpr int64_t kNetClientRetrySeconds = 300;

// " - hh:mm:ss" of the local time, each field right-aligned in 2 characters.
std::string NetJobLogTime();
// Opens the log, named by the hexadecimal time with ".log", when a file "enable.log" exists in
// the current folder.
void OpenNetJobLog(std::ofstream& log);

struct SNetJobInfo {
    int32_t state = kJobNew;
    const char* name = nullptr;
    int32_t stepCount = 0;
    int32_t doneCount = 0;
    CXPUUID id;
    CNetJobDispatcher* job = nullptr;
};

// The client table's order: the address word as stored (network order) read as a
// little-endian number, so the last octet weighs most.
struct SNetAddressOrder {
    bool operator()(uint32_t a, uint32_t b) const;
};

class CNetJobDispatcher {
public:
    CNetJobDispatcher();
    virtual ~CNetJobDispatcher();
    CNetJobDispatcher(const CNetJobDispatcher&) = delete;
    CNetJobDispatcher& operator=(const CNetJobDispatcher&) = delete;

    void retain();
    // Destroys the job when the last reference goes.
    void ReleaseRefCounted();

    virtual void SetRunning(bool running);
    virtual void AddStep(const SNetStep& step);
    virtual void GetSceneData(const void*& data, uint32_t& size) = 0;
    virtual void GetStepParameters(const SNetStep& step, const void*& data, uint32_t& size) = 0;
    virtual void HandleStepResultData(SNetStep& step, const void* data, uint32_t size) = 0;
    virtual void HandleStepProgressData(SNetStep& step, const void* data, uint32_t size) = 0;
    virtual void HandleStepSplittedData(SNetStep& step, const void* kept, uint32_t keptSize, const void* added,
                                        uint32_t addedSize) = 0;
    virtual void OnJobFinished() = 0;
    virtual void DeleteJobFolder() = 0;
    virtual void UpdateUI(bool clientAdded) = 0;
    virtual void AddClient(uint32_t address, int32_t availability, const char* name);
    virtual void EnableClient(uint32_t address, bool notify);
    virtual void DisableClient(uint32_t address, bool notify);
    // A node's start announcement (IJST): a node not in the list is listed disabled, for the
    // user to enable; a known node whose connection was lost is connected again; any other
    // (connected, waiting to connect, disabled by the user) is left as it is.
    void OnClientAnnounced(uint32_t address, int32_t availability, const char* name);
    virtual void RemoveClient(uint32_t address, bool notify);
    virtual void WriteJobRecord() = 0;
    virtual void WriteAddClientRecord(const CClient& client) = 0;
    virtual void WriteRemoveClientRecord(const CClient& client) = 0;
    virtual void WriteAddStepRecord(const SNetStep& step) = 0;
    virtual void WriteUpdateStepRecord(const SNetStep& step) = 0;
    virtual void WriteGroupStart() = 0;
    virtual void WriteGroupEnd() = 0;
    virtual void Stop();
    // The job's run on the calling thread: the data thread watches the busy clients and
    // connects new ones while this thread hands waiting steps to idle clients, until every
    // step is done or the job is stopped.
    virtual void Run();
    // The most bytes a node may return as the result of the step.
    virtual uint32_t MaxStepResultSize(const SNetStep& step) const;
    // Refuses a node's result that the job cannot take (throws netsocket_runtime_error: the
    // node is lost and the step waits again); checked before the node is given its next step.
    virtual void CheckStepResultData(const SNetStep& step, const void* data, uint32_t size) const;

    // Identifier set; new, nothing done, not running, next step id 1; opens the log when a file
    // "enable.log" exists in the current folder.
    void Init(const CXPUUID& id);
    bool IsRunning() const { return m_bRunning; }
    SNetJobInfo GetInfo() const;
    // A copy of the step of that id, taken under the step lock: false when there is none.
    bool GetStepCopy(size_t id, SNetStep& step) const;
    int32_t GetClientCount();
    // A copy of the client at a table position (a new client when out of range), its
    // availability filled for display; refresh asks nodes not connected for their status.
    CClient GetClientInfo(uint32_t index, bool refresh);
    // UpdateUI under one process-wide lock.
    void NotifyUI(bool clientAdded);
    void SetNoWaitingSteps(bool none);
    bool NoWaitingSteps();

    // CLCL and closing for a live client; its step goes back to waiting. A network error on the
    // way makes it OnClientCanceledStep.
    void DisconnectClient(CClient& client);
    // For STCL and every lost connection.
    void OnClientCanceledStep(CClient& client);
    // The first live idle client in the table, taken off the idle list; null when none.
    CClient* PopIdleClient();
    void DisableIdleClients();

    // Host exchanges with one client (its m_socketOut for commands and replies, its m_socketIn
    // for notifications). Network failures throw netsocket_runtime_error.
    void SyncSceneData(CClient& client);
    void SendStep(SNetStep& step, CClient& client);
    void FetchStepResult(CClient& client);
    void ReceiveProgress(CClient& client);
    void ReceiveSplit(CClient& client);
    void OnSplitRefused(CClient& client);
    void OnSplitNoStep(CClient& client);
    void RequestSplits();
    void SendStepUpdate(CClient& client);
    void QueryStepProgress(CClient& client);
    bool QueryWorking(CClient& client);
    void ReleaseClient(CClient& client);

    // Journal replay; refused while the job runs. No records, log lines or notifications.
    void AddClientRecord(const CClient& stored);
    void RemoveClientRecord(const CClient& stored);
    void AddStepRecord(const SNetStep& stored);
    void UpdateStepRecord(const SNetStep& stored);

    // Log lines, when logging is on.
    void LogClientEvent(const char* text, const CClient& client);
    void LogStepStates();

protected:
    void AssignSteps();
    // The data thread's and the connection thread's procedures; the argument is the job.
    static void GetDataFromBusyClients(void* job);
    static void ConnectClientInAThread(void* job);
    void DataPass(bool retry, CFcThread& connector);
    // The data thread's pause between passes: until a working client's notification connection
    // has something to read, at most the given microseconds.
    void WaitForNotes(long microseconds);
    // The run thread's pause while no client is idle: until one joins the idle list or the job
    // stops, at most the given microseconds.
    void WaitForIdleClient(long microseconds);
    void ConnectTarget();
    // PopIdleClient for a caller that holds m_lock shared.
    CClient* PopIdleClientHeld();
    // The step a client holds, or null.
    SNetStep* ClientStep(const CClient& client);
    // The data of a step result, progress or split block from a node, its size checked first.
    std::vector<uint8_t> ReadPeerBlock(CNetSocket& socket, uint32_t limit, const char* what);

    // Step changes of a client's step, under m_stepLock.
    void ReturnStepToWaiting(CClient& client);
    void ReturnStepToWaiting(uint32_t stepId);
    void ThrowIfRunning() const;
    void OpenLogIfEnabled();
    // Journal callbacks whose failures the job ignores: a journal that cannot be written does not
    // stop the job.
    template <class F>
    void Journal(F&& write)
    {
        try {
            write();
        } catch (...) {
        }
    }

    std::atomic<int32_t> m_nRefCount{0};
    std::atomic<int32_t> m_nJobState{kJobNew};
    char m_szName[kNetHostNameSize] = {};
    int32_t m_nDoneCount = 0;
    std::map<uint32_t, CClient, SNetAddressOrder> m_mapClient;
    std::list<CClient> m_lstIdleClient;
    std::condition_variable m_idleWake; // told, under m_stepLock, when a client joins the idle list
    std::map<uint32_t, SNetStep> m_mapStep;
    uint32_t m_unNextStepId = 1;
    bool m_bNoWaitingSteps = false;
    int32_t m_nSplitSent = 0;
    int32_t m_nSplitOutstanding = 0;
    int32_t m_nSplitGranted = 0;
    std::atomic<bool> m_bRunning{false};
    uint32_t m_unConnectTarget = 0; // address of the client the connection thread connects
    CFcThread m_connectThread{&CNetJobDispatcher::ConnectClientInAThread};
    CXPUUID m_id;
    CFcSemaphore m_lock{5};
    CFcSemaphore m_flagLock{1};
    mutable std::mutex m_stepLock;
    std::mutex m_logLock;
    std::ofstream m_log;
};
