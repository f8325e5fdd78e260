#pragma once
// A job for the tests: the dispatcher's program-side operations record what they were called
// with, and the tables are reachable for checks and for setting a client to work.

#include "quarn/netrender/NetJobDispatcher.h"

#include <string>
#include <vector>

class CNetTestJob : public CNetJobDispatcher {
public:
    void GetSceneData(const void*& data, uint32_t& size) override
    {
        data = nullptr;
        size = 0;
    }
    void GetStepParameters(const SNetStep& step, const void*& data, uint32_t& size) override
    {
        data = step.parameters.data();
        size = uint32_t(step.parameters.size());
    }
    void HandleStepResultData(SNetStep&, const void*, uint32_t) override {}
    void HandleStepProgressData(SNetStep&, const void*, uint32_t) override {}
    void HandleStepSplittedData(SNetStep&, const void*, uint32_t, const void*, uint32_t) override {}
    void OnJobFinished() override { m_nJobState = kJobFinished; }
    void DeleteJobFolder() override {}
    void UpdateUI(bool clientAdded) override { (clientAdded ? addedNotes : otherNotes) += 1; }
    void WriteJobRecord() override {}
    void WriteAddClientRecord(const CClient& client) override
    {
        journal.push_back("add client " + AddressToText(client.m_unAddress));
        if (failJournal)
            throw std::runtime_error("disk full");
    }
    void WriteRemoveClientRecord(const CClient& client) override
    {
        journal.push_back("remove client " + AddressToText(client.m_unAddress));
    }
    void WriteAddStepRecord(const SNetStep& step) override { journal.push_back("add step " + std::to_string(step.id)); }
    void WriteUpdateStepRecord(const SNetStep& step) override
    {
        journal.push_back("update step " + std::to_string(step.id));
    }
    void WriteGroupStart() override {}
    void WriteGroupEnd() override {}

    CClient& Client(uint32_t address) { return m_mapClient.at(address); }
    SNetStep& Step(uint32_t id) { return m_mapStep.at(id); }
    uint32_t NextStepId() const { return m_unNextStepId; }
    void PushIdle(const CClient& client) { m_lstIdleClient.push_back(client); }
    size_t IdleCount() const { return m_lstIdleClient.size(); }
    // The client's connection as the job's connection thread makes it, working on a step.
    void SetWorking(uint32_t address, uint32_t stepId)
    {
        CClient& client = Client(address);
        client.m_nState = kClientWorking;
        client.m_itStep = stepId;
        Step(stepId).state = kStepAssigned;
        Step(stepId).progress = 40;
    }
    void SetSplitCounters(int32_t sent, int32_t outstanding, int32_t granted)
    {
        m_nSplitSent = sent;
        m_nSplitOutstanding = outstanding;
        m_nSplitGranted = granted;
    }
    std::vector<int32_t> SplitCounters() const { return {m_nSplitSent, m_nSplitOutstanding, m_nSplitGranted}; }
    std::vector<uint32_t> AddressOrder() const
    {
        std::vector<uint32_t> order;
        for (const auto& entry : m_mapClient)
            order.push_back(entry.first);
        return order;
    }

    std::vector<std::string> journal;
    bool failJournal = false;
    int addedNotes = 0;
    int otherNotes = 0;
};

struct NetTestJobReleaser {
    void operator()(CNetTestJob* job) const { job->ReleaseRefCounted(); }
};
using NetTestJobPtr = std::unique_ptr<CNetTestJob, NetTestJobReleaser>;
