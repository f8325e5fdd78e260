#include "quarn/netrender/NetJobDispatcher.h"

#include "quarn/netrender/NetCommands.h"
#include "quarn/netrender/NetDiscovery.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

std::mutex& NetJobUILock()
{
    static std::mutex lock;
    return lock;
}

uint32_t NetJobLittleEndianWord(uint32_t stored)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &stored, 4);
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

} // namespace

std::string NetJobLogTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, " - %2d:%2d:%2d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void OpenNetJobLog(std::ofstream& log)
{
    std::error_code error;
    if (log.is_open() || !std::filesystem::is_regular_file("enable.log", error))
        return;
    char name[32];
    std::snprintf(name, sizeof name, "%x.log", uint32_t(std::time(nullptr)));
    log.open(name, std::ios::out | std::ios::trunc);
}

bool SNetAddressOrder::operator()(uint32_t a, uint32_t b) const
{
    return NetJobLittleEndianWord(a) < NetJobLittleEndianWord(b);
}

// ---- Life and references ----------------------------------------------------------------------

CNetJobDispatcher::CNetJobDispatcher()
{
    Init(CXPUUID());
    retain();
}

CNetJobDispatcher::~CNetJobDispatcher()
{
    CFcSemaphoreHolder hold(m_lock);
    for (auto& entry : m_mapClient)
        DisconnectClient(entry.second);
    m_mapClient.clear();
    std::lock_guard<std::mutex> logHold(m_logLock);
    if (m_log.is_open())
        m_log.close();
}

void CNetJobDispatcher::retain()
{
    ++m_nRefCount;
}

void CNetJobDispatcher::ReleaseRefCounted()
{
    if (--m_nRefCount == 0)
        delete this;
}

void CNetJobDispatcher::Init(const CXPUUID& id)
{
    m_id = id;
    m_nJobState = kJobNew;
    m_nDoneCount = 0;
    m_bRunning = false;
    m_unNextStepId = 1;
    SetNoWaitingSteps(false);
    {
        std::lock_guard<std::mutex> hold(m_stepLock);
        m_nSplitSent = m_nSplitOutstanding = m_nSplitGranted = 0;
    }
    OpenLogIfEnabled();
}

void CNetJobDispatcher::SetRunning(bool running)
{
    m_bRunning = running;
}

void CNetJobDispatcher::Stop()
{
    SetRunning(false);
}

// ---- Information ------------------------------------------------------------------------------

bool CNetJobDispatcher::GetStepCopy(size_t id, SNetStep& step) const
{
    std::lock_guard<std::mutex> hold(m_stepLock);
    const auto at = id <= UINT32_MAX ? m_mapStep.find(uint32_t(id)) : m_mapStep.end();
    if (at == m_mapStep.end())
        return false;
    step = at->second;
    return true;
}

SNetJobInfo CNetJobDispatcher::GetInfo() const
{
    SNetJobInfo info;
    info.state = m_nJobState;
    info.name = m_szName;
    {
        std::lock_guard<std::mutex> hold(m_stepLock);
        info.stepCount = int32_t(m_mapStep.size());
        info.doneCount = m_nDoneCount;
    }
    info.id = m_id;
    info.job = const_cast<CNetJobDispatcher*>(this);
    return info;
}

int32_t CNetJobDispatcher::GetClientCount()
{
    CFcSemaphoreSoftHolder hold(m_lock);
    return int32_t(m_mapClient.size());
}

CClient CNetJobDispatcher::GetClientInfo(uint32_t index, bool refresh)
{
    CFcSemaphoreSoftHolder hold(m_lock);
    if (index >= m_mapClient.size())
        return CClient();
    CClient& client = std::next(m_mapClient.begin(), index)->second;
    CClient copy = client;
    switch (client.m_nState) {
    case kClientWorking:
    case kClientIdle:
        copy.m_nAvailability = client.m_nState;
        break;
    default:
        if (refresh) {
            const int32_t status = QueryNodeStatus(client.m_unAddress);
            copy.m_nAvailability = status == kNodeIdle ? kNodeIdle : status == kNodeBusy ? kNodeBusy : kNodeNoWorker;
            client.m_nAvailability = copy.m_nAvailability;
            if (copy.m_nAvailability == kNodeIdle)
                client.m_nState = copy.m_nState = kClientToConnect;
        } else if (client.m_nState == kClientFailed && copy.m_nAvailability != kNodeBusy) {
            copy.m_nAvailability = kNodeNoWorker;
        }
        break;
    }
    return copy;
}

void CNetJobDispatcher::NotifyUI(bool clientAdded)
{
    std::lock_guard<std::mutex> hold(NetJobUILock());
    UpdateUI(clientAdded);
}

void CNetJobDispatcher::SetNoWaitingSteps(bool none)
{
    if (NoWaitingSteps() == none)
        return;
    CFcSemaphoreHolder hold(m_flagLock);
    m_bNoWaitingSteps = none;
}

bool CNetJobDispatcher::NoWaitingSteps()
{
    CFcSemaphoreSoftHolder hold(m_flagLock);
    return m_bNoWaitingSteps;
}

// ---- Steps ------------------------------------------------------------------------------------

void CNetJobDispatcher::AddStep(const SNetStep& step)
{
    SetNoWaitingSteps(false);
    SNetStep added = step;
    added.state = kStepWaiting;
    added.progress = 0;
    {
        std::lock_guard<std::mutex> hold(m_stepLock);
        added.id = m_unNextStepId++;
        m_mapStep[added.id] = added;
    }
    Journal([&] { WriteAddStepRecord(added); });
}

void CNetJobDispatcher::ReturnStepToWaiting(CClient& client)
{
    ReturnStepToWaiting(uint32_t(client.m_itStep));
}

void CNetJobDispatcher::ReturnStepToWaiting(uint32_t stepId)
{
    {
        std::lock_guard<std::mutex> hold(m_stepLock);
        const auto step = m_mapStep.find(stepId);
        if (step != m_mapStep.end()) {
            step->second.state = kStepWaiting;
            step->second.progress = 0;
        }
    }
    SetNoWaitingSteps(false);
}

// ---- Clients ----------------------------------------------------------------------------------

void CNetJobDispatcher::AddClient(uint32_t address, int32_t availability, const char* name)
{
    CClient client;
    client.m_nAvailability = availability;
    client.m_unAddress = address;
    const std::string label = name && *name ? std::string(name) : AddressToText(address);
    std::strncpy(client.m_szName, label.c_str(), kNetHostNameSize - 1);
    bool inserted = false;
    {
        CFcSemaphoreHolder hold(m_lock);
        inserted = m_mapClient.emplace(address, client).second;
        if (inserted) {
            Journal([&] { WriteAddClientRecord(client); });
            LogClientEvent("Client added             ", client);
        }
    }
    if (inserted)
        NotifyUI(true);
}

void CNetJobDispatcher::EnableClient(uint32_t address, bool notify)
{
    {
        CFcSemaphoreHolder hold(m_lock);
        const auto found = m_mapClient.find(address);
        if (found != m_mapClient.end()) {
            Journal([&] { WriteAddClientRecord(found->second); });
            found->second.m_nState = kClientToConnect;
            LogClientEvent("Client enabled           ", found->second);
        }
    }
    if (notify)
        NotifyUI(false);
}

void CNetJobDispatcher::OnClientAnnounced(uint32_t address, int32_t availability, const char* name)
{
    bool added = false;
    {
        CFcSemaphoreHolder hold(m_lock);
        const auto found = m_mapClient.find(address);
        if (found == m_mapClient.end()) {
            // A machine the user has not chosen gets neither the scene nor a step: it is listed,
            // disabled, until the user enables it. Nothing is journalled until then.
            CClient client;
            client.m_nAvailability = kNodeDisabled;
            client.m_nState = kClientDisabled;
            client.m_unAddress = address;
            const std::string label = name && *name ? std::string(name) : AddressToText(address);
            std::strncpy(client.m_szName, label.c_str(), kNetHostNameSize - 1);
            m_mapClient.emplace(address, client);
            LogClientEvent("Client announced         ", client);
            added = true;
        } else if (found->second.m_nState == kClientFailed) {
            // A known node that was lost and started again is taken back at once. A connected
            // node keeps its connection and step, a disabled one stays disabled.
            Journal([&] { WriteAddClientRecord(found->second); });
            found->second.m_nState = kClientToConnect;
            found->second.m_nAvailability = availability;
            LogClientEvent("Client enabled           ", found->second);
        }
    }
    NotifyUI(added);
}

void CNetJobDispatcher::DisableClient(uint32_t address, bool notify)
{
    {
        CFcSemaphoreHolder hold(m_lock);
        const auto found = m_mapClient.find(address);
        if (found != m_mapClient.end()) {
            CClient& client = found->second;
            Journal([&] { WriteRemoveClientRecord(client); });
            DisconnectClient(client);
            client.m_nAvailability = kNodeDisabled;
            client.m_nState = kClientDisabled;
            LogClientEvent("Client disabled          ", client);
        }
    }
    if (notify)
        NotifyUI(false);
}

void CNetJobDispatcher::RemoveClient(uint32_t address, bool notify)
{
    {
        CFcSemaphoreHolder hold(m_lock);
        const auto found = m_mapClient.find(address);
        if (found != m_mapClient.end()) {
            LogClientEvent("Client removed           ", found->second);
            Journal([&] { WriteRemoveClientRecord(found->second); });
            DisconnectClient(found->second);
            m_mapClient.erase(found);
        }
    }
    if (notify)
        NotifyUI(false);
}

void CNetJobDispatcher::DisconnectClient(CClient& client)
{
    try {
        if (client.IsAlive()) {
            client.SendCommand(kNetCmdCloseClient);
            client.Disconnect();
        }
        LogClientEvent("Client disconnected      ", client);
        if (client.m_itStep != kClientNoStep)
            ReturnStepToWaiting(client);
    } catch (const netsocket_runtime_error&) {
        OnClientCanceledStep(client);
    }
    client.m_itStep = kClientNoStep;
    // A client with one dead connection is not alive, but its other socket must not stay open.
    client.m_socketIn.Close();
    client.m_socketOut.Close();
}

void CNetJobDispatcher::OnClientCanceledStep(CClient& client)
{
    if (client.m_itStep != kClientNoStep) {
        LogClientEvent("Client canceled step     ", client);
        ReturnStepToWaiting(client);
    }
    if (client.m_bSplitPending) {
        std::lock_guard<std::mutex> hold(m_stepLock);
        --m_nSplitOutstanding;
        ++m_nSplitGranted;
        client.m_bSplitPending = false;
    }
    client.m_itStep = kClientNoStep;
    client.m_socketIn.Close();
    client.m_socketOut.Close();
    if (client.m_nState != kClientDisabled)
        client.m_nState = kClientFailed;
}

CClient* CNetJobDispatcher::PopIdleClient()
{
    CFcSemaphoreSoftHolder hold(m_lock);
    return PopIdleClientHeld();
}

CClient* CNetJobDispatcher::PopIdleClientHeld()
{
    for (;;) {
        uint32_t address = 0;
        {
            std::lock_guard<std::mutex> stepHold(m_stepLock);
            if (m_lstIdleClient.empty())
                return nullptr;
            address = m_lstIdleClient.front().m_unAddress;
            m_lstIdleClient.pop_front();
        }
        const auto found = m_mapClient.find(address);
        if (found == m_mapClient.end() || found->second.m_nState != kClientIdle)
            continue;
        if (!found->second.IsAlive()) {
            OnClientCanceledStep(found->second);
            continue;
        }
        return &found->second;
    }
}

void CNetJobDispatcher::DisableIdleClients()
{
    while (CClient* client = PopIdleClient())
        DisableClient(client->m_unAddress, true);
}

// ---- Journal replay ---------------------------------------------------------------------------

void CNetJobDispatcher::ThrowIfRunning() const
{
    if (m_bRunning)
        throw netfragprocjob_runtime_error("Play functions called while running");
}

void CNetJobDispatcher::AddClientRecord(const CClient& stored)
{
    ThrowIfRunning();
    CClient client;
    client.m_unAddress = stored.m_unAddress;
    std::memcpy(client.m_szName, stored.m_szName, kNetHostNameSize);
    client.m_szName[kNetHostNameSize - 1] = '\0';
    CFcSemaphoreHolder hold(m_lock);
    m_mapClient.emplace(client.m_unAddress, client);
}

void CNetJobDispatcher::RemoveClientRecord(const CClient& stored)
{
    ThrowIfRunning();
    CFcSemaphoreHolder hold(m_lock);
    m_mapClient.erase(stored.m_unAddress);
}

void CNetJobDispatcher::AddStepRecord(const SNetStep& stored)
{
    ThrowIfRunning();
    SetNoWaitingSteps(false);
    std::lock_guard<std::mutex> hold(m_stepLock);
    if (stored.id >= m_unNextStepId)
        m_unNextStepId = stored.id + 1;
    m_mapStep.emplace(stored.id, stored);
}

void CNetJobDispatcher::UpdateStepRecord(const SNetStep& stored)
{
    ThrowIfRunning();
    std::lock_guard<std::mutex> hold(m_stepLock);
    const auto found = m_mapStep.find(stored.id);
    if (found == m_mapStep.end())
        return;
    const int32_t oldState = found->second.state;
    found->second = stored;
    // An assignment belongs to a connection of the past: the step waits again.
    if (stored.state == kStepAssigned)
        found->second.state = oldState;
    if (stored.state == kStepDone)
        ++m_nDoneCount;
}

// ---- Log --------------------------------------------------------------------------------------

void CNetJobDispatcher::OpenLogIfEnabled()
{
    std::lock_guard<std::mutex> hold(m_logLock);
    OpenNetJobLog(m_log);
}

void CNetJobDispatcher::LogClientEvent(const char* text, const CClient& client)
{
    std::lock_guard<std::mutex> hold(m_logLock);
    if (!m_log.is_open())
        return;
    char name[kNetHostNameSize + 16];
    std::snprintf(name, sizeof name, "%15s", client.m_szName);
    const uint32_t step = client.m_itStep == kClientNoStep ? 0u : uint32_t(client.m_itStep);
    m_log << text << name << " : " << step << NetJobLogTime() << '\n' << std::flush;
}

void CNetJobDispatcher::LogStepStates()
{
    std::lock_guard<std::mutex> hold(m_logLock);
    if (!m_log.is_open())
        return;
    std::lock_guard<std::mutex> stepHold(m_stepLock);
    for (const auto& entry : m_mapStep)
        m_log << "Step id " << entry.first << " has state " << entry.second.state << NetJobLogTime() << '\n';
    m_log << std::flush;
}
