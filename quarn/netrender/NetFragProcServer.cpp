#include "quarn/netrender/NetFragProcServer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

[[noreturn]] void NetServerFail()
{
    throw netfragprocjob_runtime_error("error");
}

struct NetServerFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using NetServerFile = std::unique_ptr<std::FILE, NetServerFileCloser>;

NetServerFile NetServerOpen(const std::string& name, const char* mode)
{
    return NetServerFile(std::fopen(name.c_str(), mode));
}

// The file's size, which must be a whole number of records; the file is left at its start.
long NetServerIndexSize(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        NetServerFail();
    const long size = std::ftell(file);
    if (size < 0 || size % long(sizeof(SJobIndexRecord)) != 0 || std::fseek(file, 0, SEEK_SET) != 0)
        NetServerFail();
    return size;
}

void NetServerPut32(uint8_t* at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(uint32_t(value) >> (8 * i));
}

int32_t NetServerGet32(const uint8_t* at)
{
    return int32_t(uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24));
}

void NetServerWriteRecord(std::FILE* file, const SJobIndexRecord& record)
{
    uint8_t bytes[24];
    NetServerPut32(bytes, record.size);
    std::memcpy(bytes + 4, &record.id, 16);
    NetServerPut32(bytes + 20, record.flag);
    if (std::fwrite(bytes, 1, 24, file) != 24)
        NetServerFail();
}

// One record, or false at the end of the file; bytesRead tells how much there was.
bool NetServerReadRecord(std::FILE* file, SJobIndexRecord& record, size_t& bytesRead)
{
    uint8_t bytes[24] = {};
    bytesRead = std::fread(bytes, 1, 24, file);
    if (bytesRead == 0)
        return false;
    record.size = NetServerGet32(bytes);
    std::memcpy(&record.id, bytes + 4, 16);
    record.flag = NetServerGet32(bytes + 20);
    return true;
}

} // namespace

CNetFragProcServer::CNetFragProcServer(uint32_t bindAddress, std::string folder)
    : m_unBindAddress(bindAddress), m_strFolder(std::move(folder))
{
    NetSocketStartup();
}

CNetFragProcServer::~CNetFragProcServer()
{
    // The listener must not outlive the server.
    if (m_bRunning) {
        try {
            Stop();
        } catch (...) {
        }
    }
    for (CNetJobDispatcher* job : m_lstJob)
        job->ReleaseRefCounted();
    m_lstJob.clear();
    NetSocketCleanup();
}

void CNetFragProcServer::RestoreJob(const SJobIndexRecord&) {}

// ---- Running ----------------------------------------------------------------------------------

void CNetFragProcServer::ListenInAThread(void* pVoid)
{
    try {
        ListenForAnswers(*static_cast<CNetFragProcServer*>(pVoid));
    } catch (...) {
        // The listener ends; jobs go on with the clients they know.
    }
}

void CNetFragProcServer::Start()
{
    if (m_bRunning)
        return;
    m_bRunning = true;
    try {
        OpenDiscoverySocket(m_unBindAddress);
        m_listener.run(this, CFcThread::kBelowNormal);
    } catch (...) {
        m_bRunning = false;
        throw;
    }
}

void CNetFragProcServer::Stop()
{
    m_bRunning = false;
    try {
        while (m_listener.isRunning())
            CFcThread::doEvents();
        {
            CFcSemaphoreSoftHolder hold(m_lock);
            for (CNetJobDispatcher* job : m_lstJob)
                job->Stop();
        }
        CloseDiscoverySocket();
    } catch (...) {
        m_bRunning = true;
        throw;
    }
}

void CNetFragProcServer::ForEachJob(const std::function<void(CNetJobDispatcher&)>& visit)
{
    CFcSemaphoreSoftHolder hold(m_lock);
    for (CNetJobDispatcher* job : m_lstJob)
        visit(*job);
}

// ---- Jobs -------------------------------------------------------------------------------------

void CNetFragProcServer::AddJob(CNetJobDispatcher* job)
{
    if (!job)
        throw std::invalid_argument("CNetFragProcServer::AddJob : pJob == NULL");
    if (!m_bRunning)
        throw netfragprocjob_runtime_error("AddJob called while server is not running");
    job->retain();
    {
        CFcSemaphoreHolder hold(m_lock);
        m_lstJob.push_back(job);
    }
    try {
        if (job->GetInfo().state == kJobNew)
            job->WriteJobRecord();
    } catch (...) {
        CancelJob(job);
        throw;
    }
}

void CNetFragProcServer::CancelJob(CNetJobDispatcher* job)
{
    if (!job)
        throw std::invalid_argument("CNetFragProcServer::CancelJob : pJob == NULL");
    {
        CFcSemaphoreHolder hold(m_lock);
        bool found = false;
        for (CNetJobDispatcher* listed : m_lstJob)
            found = found || listed == job;
        if (!found)
            return;
    }
    // A running job ends without the server's lock.
    job->Stop();
    {
        CFcSemaphoreHolder hold(m_lock);
        for (auto it = m_lstJob.begin(); it != m_lstJob.end(); ++it) {
            if (*it == job) {
                m_lstJob.erase(it);
                break;
            }
        }
    }
    try {
        SetJobIndexFlag(job->GetInfo().id, 0);
        job->DeleteJobFolder();
    } catch (...) {
        job->ReleaseRefCounted();
        throw;
    }
    job->ReleaseRefCounted();
}

int32_t CNetFragProcServer::GetJobCount()
{
    CFcSemaphoreSoftHolder hold(m_lock);
    return int32_t(m_lstJob.size());
}

SNetJobInfo CNetFragProcServer::GetJobInfo(uint32_t index)
{
    CFcSemaphoreSoftHolder hold(m_lock);
    if (index >= m_lstJob.size())
        throw std::invalid_argument("CNetFragProcServer::GetJobInfo : unJob < m_lstJob.Size()");
    return (*std::next(m_lstJob.begin(), index))->GetInfo();
}

void CNetFragProcServer::RunJob(CNetJobDispatcher* job)
{
    if (!job)
        throw std::invalid_argument("CNetFragProcServer::RunJob : pJob == NULL");
    // The thread's reference is taken here, before a caller's release could end the job.
    job->retain();
    CFcThread thread(&CNetFragProcServer::RunJobInAThread);
    thread.run(job, CFcThread::kBelowNormal);
}

void CNetFragProcServer::RunJobInAThread(void* pOpaqueJob)
{
    if (!pOpaqueJob)
        throw std::invalid_argument("CNetFragProcServer::RunJobInAThread : pOpaqueJob == NULL");
    auto* job = static_cast<CNetJobDispatcher*>(pOpaqueJob);
    try {
        job->Run();
    } catch (...) {
        // The run left the job stopped; the thread ends.
    }
    job->ReleaseRefCounted();
}

int64_t CNetFragProcServer::AutoDetectClients(CNetJobDispatcher* job, const char* name)
{
    return ::AutoDetectClients(job, name);
}

// ---- The job index ----------------------------------------------------------------------------

void CNetFragProcServer::RecoverJobIndex()
{
    NetServerFile index = NetServerOpen(IndexPath(), "r+b");
    if (!index) {
        if (std::FILE* probe = std::fopen(IndexPath().c_str(), "rb")) {
            std::fclose(probe);
            NetServerFail();
        }
        return;
    }
    NetServerIndexSize(index.get());
    NetServerFile copy = NetServerOpen(BackupPath(), "w+b");
    if (!copy)
        NetServerFail();
    size_t copied = 0;
    SJobIndexRecord record;
    size_t bytesRead = 0;
    while (NetServerReadRecord(index.get(), record, bytesRead)) {
        if (size_t(record.size) == bytesRead && (record.flag & 1)) {
            NetServerWriteRecord(copy.get(), record);
            ++copied;
        }
    }
    index.reset();
    if (std::remove(IndexPath().c_str()) != 0)
        NetServerFail();
    if (std::fclose(copy.release()) != 0)
        NetServerFail();
    if (copied == 0)
        std::remove(BackupPath().c_str());
}

bool CNetFragProcServer::HasPendingJobs()
{
    return NetServerOpen(BackupPath(), "r+b") != nullptr;
}

void CNetFragProcServer::RestorePendingJobs()
{
    NetServerFile copy = NetServerOpen(BackupPath(), "rb");
    if (!copy)
        NetServerFail();
    try {
        NetServerIndexSize(copy.get());
        SJobIndexRecord record;
        size_t bytesRead = 0;
        while (NetServerReadRecord(copy.get(), record, bytesRead)) {
            try {
                RestoreJob(record);
            } catch (...) {
                // A job that cannot be restored is left out; the others come back.
            }
        }
    } catch (...) {
        copy.reset();
        std::remove(BackupPath().c_str());
        throw;
    }
    copy.reset();
    std::remove(BackupPath().c_str());
}

void CNetFragProcServer::WriteJobIndexEntry(const CXPUUID& id, int32_t flag)
{
    NetServerFile index = NetServerOpen(IndexPath(), "r+b");
    if (!index)
        index = NetServerOpen(IndexPath(), "w+b");
    if (!index)
        NetServerFail();
    NetServerIndexSize(index.get());
    long offset = -1;
    long at = 0;
    SJobIndexRecord record;
    size_t bytesRead = 0;
    while (offset < 0 && NetServerReadRecord(index.get(), record, bytesRead)) {
        if (record.flag == 0)
            offset = at;
        at += long(bytesRead);
    }
    if (std::fseek(index.get(), offset < 0 ? 0 : offset, offset < 0 ? SEEK_END : SEEK_SET) != 0)
        NetServerFail();
    record = SJobIndexRecord();
    record.id = id;
    record.flag = flag;
    NetServerWriteRecord(index.get(), record);
    if (std::fclose(index.release()) != 0)
        NetServerFail();
}

void CNetFragProcServer::SetJobIndexFlag(const CXPUUID& id, int32_t flag)
{
    NetServerFile index = NetServerOpen(IndexPath(), "r+b");
    if (!index)
        NetServerFail();
    NetServerIndexSize(index.get());
    long at = 0;
    SJobIndexRecord record;
    size_t bytesRead = 0;
    while (NetServerReadRecord(index.get(), record, bytesRead)) {
        if (record.id == id) {
            record.flag = flag;
            if (std::fseek(index.get(), at, SEEK_SET) != 0)
                NetServerFail();
            NetServerWriteRecord(index.get(), record);
            if (std::fclose(index.release()) != 0)
                NetServerFail();
            return;
        }
        at += long(bytesRead);
    }
    NetServerFail();
}
