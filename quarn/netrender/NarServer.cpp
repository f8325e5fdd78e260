/*
 * Keeps up to two job references, the pending job and the current one, which may be the same
 * object and are counted separately. CreateNextJob prepares a pending job and makes it current;
 * RunNextJob then hands it to the base server, or DropNextJob discards it with its folder, and
 * both give up the pending reference. RestoreJob brings back an indexed job without touching
 * either pointer. The client list is saved from the current job and loaded into it, so a current
 * job must be set before loading.
 */
#include "quarn/netrender/NarServer.h"

#include <exception>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

struct NarServerFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::function<void()> CNarServer::sShowManager;

CNarServer::CNarServer(uint32_t bindAddress, std::string folder) : CNetFragProcServer(bindAddress, std::move(folder)) {}

// Gives up the references only; unlike DropNextJob it leaves the pending job's folder on disk.
CNarServer::~CNarServer()
{
    SetCurrentJob(nullptr);
    if (m_pNextJob)
        m_pNextJob->ReleaseRefCounted();
    m_pNextJob = nullptr;
}

void CNarServer::SetCurrentJob(CNarDispatcher* job)
{
    // Retained before the old one is released: when the same job is passed again, the release
    // could otherwise destroy it.
    if (job)
        job->retain();
    if (m_pCurrentJob)
        m_pCurrentJob->ReleaseRefCounted();
    m_pCurrentJob = job;
}

void CNarServer::DropNextJob()
{
    if (!m_pNextJob)
        return;
    if (m_pCurrentJob == m_pNextJob)
        SetCurrentJob(nullptr);
    try {
        m_pNextJob->DeleteJobFolder();
    } catch (const std::exception&) {
        // A folder that cannot be removed stays behind; the job is forgotten all the same.
    }
    m_pNextJob->ReleaseRefCounted();
    m_pNextJob = nullptr;
}

void CNarServer::RestoreJob(const SJobIndexRecord& record)
{
    auto* job = new CNarDispatcher();
    try {
        WriteJobIndexEntry(record.id, 1);
        job->SetServer(this);
        job->ReopenJobFolder(record.id);
        AddJob(job);
    } catch (...) {
        job->ReleaseRefCounted();
        throw;
    }
    // Gives up the reference from creation, so the job lives on only through the one the server
    // holds.
    job->ReleaseRefCounted();
}

void CNarServer::CreateNextJob(const SNarRenderSettings& settings, const char* documentName,
                               const std::function<bool(const std::string&)>& saveScene)
{
    // A job already pending is kept as it is, and the settings and document name passed in are
    // then not used.
    if (!m_pNextJob) {
        m_pNextJob = new CNarDispatcher();
        try {
            m_pNextJob->SetServer(this);
            m_pNextJob->CaptureRenderSettings(settings);
            m_pNextJob->CreateJobFolder(documentName, saveScene);
        } catch (...) {
            m_pNextJob->DeleteJobFolder();
            m_pNextJob->ReleaseRefCounted();
            m_pNextJob = nullptr;
            throw;
        }
    }
    // Must come first, because LoadClientList does nothing without a current job.
    SetCurrentJob(m_pNextJob);
    LoadClientList();
}

void CNarServer::RunNextJob()
{
    if (!m_pNextJob)
        throw netfragprocjob_runtime_error("m_pNextJob == NULL and RunNextJob is called");
    if (sShowManager)
        sShowManager();
    WriteJobIndexEntry(m_pNextJob->GetInfo().id, 1);
    AddJob(m_pNextJob);
    RunJob(m_pNextJob);
    m_pNextJob->NotifyUI(false);
    // The current job's own reference keeps the job on show after this.
    m_pNextJob->ReleaseRefCounted();
    m_pNextJob = nullptr;
}

void CNarServer::SaveClientList()
{
    const std::string path = ClientListPath();
    std::remove(path.c_str());
    std::unique_ptr<std::FILE, NarServerFileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw netfragprocjob_runtime_error("error");
    // Without a current job the file is left empty, which loads as no clients.
    if (m_pCurrentJob) {
        const int32_t count = m_pCurrentJob->GetClientCount();
        for (int32_t i = 0; i < count; ++i) {
            uint8_t record[kClientRecordSize];
            WriteClientRecord(m_pCurrentJob->GetClientInfo(uint32_t(i), false), record);
            if (std::fwrite(record, 1, sizeof record, file.get()) != sizeof record)
                throw netfragprocjob_runtime_error("error");
        }
    }
    if (std::fclose(file.release()) != 0)
        throw netfragprocjob_runtime_error("error");
}

void CNarServer::LoadClientList()
{
    std::unique_ptr<std::FILE, NarServerFileCloser> file(std::fopen(ClientListPath().c_str(), "rb"));
    if (!file || !m_pCurrentJob)
        return; // no list: no clients
    uint8_t record[kClientRecordSize];
    // Ends at the first incomplete record, so a cut-off tail is ignored.
    while (std::fread(record, 1, sizeof record, file.get()) == sizeof record) {
        const CClient client = ReadClientRecord(record);
        m_pCurrentJob->AddClientRecord(client);
        if (client.m_nState == kClientDisabled)
            m_pCurrentJob->DisableClient(client.m_unAddress, true);
        else
            m_pCurrentJob->WriteAddClientRecord(client);
    }
    if (std::fclose(file.release()) != 0)
        throw netfragprocjob_runtime_error("error");
}
