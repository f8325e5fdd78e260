#pragma once
// CNetFragProcServer, the render host's server: the list of network jobs, the UDP listener that
// finds render nodes, and the job index "NetJobIndex" in its folder, from which the jobs still
// pending when the program ended are restored at the next start.
//
// The job index and its copy "NetJobIndex.bak": 24-byte little-endian records, no header:
//   0  int32 24, the record size
//   4  the job identifier, 16 bytes as CXPUUID holds them in memory
//   20 int32 flag: 1 pending, 0 a free slot
// A file whose size is not a multiple of 24 is damaged: every operation on it throws
// netfragprocjob_runtime_error "error".

#include "fulcrum/core/FcSemaphore.h"
#include "fulcrum/core/FcThread.h"
#include "fulcrum/core/XPUUID.h"
#include "quarn/netrender/NetDiscovery.h"
#include "quarn/netrender/NetJobDispatcher.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

struct SJobIndexRecord {
    int32_t size = 24;
    CXPUUID id;
    int32_t flag = 0;
};
static_assert(sizeof(SJobIndexRecord) == 24, "an index record is 24 bytes");

constexpr const char* kNetJobIndexName = "NetJobIndex";
constexpr const char* kNetJobIndexCopyName = "NetJobIndex.bak";

class CNetFragProcServer : public INetJobList {
public:
    // bindAddress: the address the UDP socket binds to (network order, 0 for any); folder: where
    // the index files are, ending in a separator (empty: the current folder).
    explicit CNetFragProcServer(uint32_t bindAddress = 0, std::string folder = {});
    ~CNetFragProcServer() override;
    CNetFragProcServer(const CNetFragProcServer&) = delete;
    CNetFragProcServer& operator=(const CNetFragProcServer&) = delete;

    // Rebuilds a pending job from its index record; nothing here.
    virtual void RestoreJob(const SJobIndexRecord& record);

    void Start();
    void Stop();
    bool IsRunning() const override { return m_bRunning; }
    void ForEachJob(const std::function<void(CNetJobDispatcher&)>& visit) override;

    void AddJob(CNetJobDispatcher* job);
    void CancelJob(CNetJobDispatcher* job);
    int32_t GetJobCount();
    SNetJobInfo GetJobInfo(uint32_t index);
    // Runs the job on a thread of its own.
    void RunJob(CNetJobDispatcher* job);
    int64_t AutoDetectClients(CNetJobDispatcher* job, const char* name);

    void RecoverJobIndex();
    bool HasPendingJobs();
    void RestorePendingJobs();
    void WriteJobIndexEntry(const CXPUUID& id, int32_t flag);
    void SetJobIndexFlag(const CXPUUID& id, int32_t flag);
    // The folder of the index, where every job file goes too (empty: the current folder).
    const std::string& Folder() const { return m_strFolder; }
    std::string IndexPath() const { return m_strFolder + kNetJobIndexName; }
    std::string BackupPath() const { return m_strFolder + kNetJobIndexCopyName; }

protected:
    static void ListenInAThread(void* server);
    static void RunJobInAThread(void* job);

    CFcThread m_listener{&CNetFragProcServer::ListenInAThread};
    std::atomic<bool> m_bRunning{false};
    CFcSemaphore m_lock{5};
    std::list<CNetJobDispatcher*> m_lstJob;
    uint32_t m_unBindAddress = 0;
    std::string m_strFolder;
};
