/*
 * Turns the dispatcher's callbacks into counters, stored results and journal lines that a test can
 * compare with what it expected. AddTiles queues steps whose parameter bytes GetStepParameters
 * later hands out, and HandleStepResultData files the returned bytes under the step's id for
 * Results to copy. Two locks divide the shared state: recordLock covers the results and the
 * journal, while StepCount and StepStates read the step table under the dispatcher's m_stepLock.
 * The fail switches make chosen callbacks throw, but only after the call has been recorded.
 */
#pragma once
// A job for the tests: the dispatcher's program-side operations record what they were called
// with, and the tables are reachable for checks and for setting a client to work.

#include "quarn/netrender/NetJobDispatcher.h"
#include "quarn/netrender/tests/NetTestTiles.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CNetTestJob : public CNetJobDispatcher {
public:
    // The pointer leads straight into scene, so a test must not resize or replace that vector
    // while a caller still uses it.
    void GetSceneData(const void*& data, uint32_t& size) override
    {
        ++sceneCalls;
        data = scene.data();
        size = uint32_t(scene.size());
    }
    void GetStepParameters(const SNetStep& step, const void*& data, uint32_t& size) override
    {
        data = step.parameters.data();
        size = uint32_t(step.parameters.size());
    }
    void HandleStepResultData(SNetStep& step, const void* data, uint32_t size) override
    {
        std::lock_guard<std::mutex> hold(recordLock);
        // Results are appended, not overwritten, so a step answered twice shows two entries. The
        // bytes are stored before the throw below, which means a refused result is still visible
        // in Results().
        results[step.id].emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        if (failResults)
            throw netfragprocjob_runtime_error("invalid step size");
    }
    void HandleStepProgressData(SNetStep&, const void*, uint32_t) override { ++progressCalls; }
    // The kept region stays with the step; the added one becomes a new step.
    void HandleStepSplittedData(SNetStep& step, const void* kept, uint32_t keptSize, const void* added,
                                uint32_t addedSize) override
    {
        ++splitCalls;
        // The new step starts with the old one's other fields and differs only in its parameters.
        SNetStep copy = step;
        copy.parameters.assign(static_cast<const uint8_t*>(added), static_cast<const uint8_t*>(added) + addedSize);
        AddStep(copy);
        step.parameters.assign(static_cast<const uint8_t*>(kept), static_cast<const uint8_t*>(kept) + keptSize);
    }
    void OnJobFinished() override
    {
        ++finishedCalls;
        m_nJobState = kJobFinished;
    }
    void DeleteJobFolder() override { ++folderDeletions; }
    void UpdateUI(bool clientAdded) override { (clientAdded ? addedNotes : otherNotes) += 1; }
    void WriteJobRecord() override
    {
        // Journalled before the throw, so a failed attempt also leaves its line.
        Record("job");
        if (failJobRecord)
            throw netfragprocjob_runtime_error("error");
    }
    void WriteAddClientRecord(const CClient& client) override
    {
        Record("add client " + AddressToText(client.m_unAddress));
        if (failJournal)
            throw std::runtime_error("disk full");
    }
    void WriteRemoveClientRecord(const CClient& client) override
    {
        Record("remove client " + AddressToText(client.m_unAddress));
    }
    void WriteAddStepRecord(const SNetStep& step) override { Record("add step " + std::to_string(step.id)); }
    void WriteUpdateStepRecord(const SNetStep& step) override
    {
        Record("update step " + std::to_string(step.id));
    }
    void WriteGroupStart() override { Record("group"); }
    void WriteGroupEnd() override { Record("end group"); }
    void Record(const std::string& text)
    {
        // Not recursive: calling Record with recordLock already held would deadlock.
        std::lock_guard<std::mutex> hold(recordLock);
        journal.push_back(text);
    }

    // These direct accessors take no lock, so they suit moments when no other thread changes the
    // tables. Client and Step throw std::out_of_range for an unknown key instead of creating an
    // entry.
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

    // Tiles of a frame, row by row, as steps.
    void AddTiles(int32_t frame, int32_t width, int32_t height, int32_t tile)
    {
        // Tiles at the right and bottom edges are clipped to the frame. With width 100, height 50
        // and tile 64, the steps cover columns 0 to 64 and 64 to 100, both with rows 0 to 50. The
        // tile size must be positive or the loops never advance.
        for (int32_t top = 0; top < height; top += tile)
            for (int32_t left = 0; left < width; left += tile) {
                SNetStep step;
                step.parameters = NetTestTileBytes({frame, top, left, std::min(top + tile, height),
                                                   std::min(left + tile, width), 0, 1});
                AddStep(step);
            }
    }
    size_t StepCount()
    {
        std::lock_guard<std::mutex> hold(m_stepLock);
        return m_mapStep.size();
    }
    std::vector<int32_t> StepStates()
    {
        std::lock_guard<std::mutex> hold(m_stepLock);
        std::vector<int32_t> states;
        for (const auto& entry : m_mapStep)
            states.push_back(entry.second.state);
        return states;
    }
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> Results()
    {
        // Returns a copy, so the caller can examine it while further results arrive.
        std::lock_guard<std::mutex> hold(recordLock);
        return results;
    }
    int32_t DoneCount() const { return m_nDoneCount; }

    std::vector<uint8_t> scene = std::vector<uint8_t>(3000, 0x5A);
    std::mutex recordLock;
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> results;
    std::atomic<int> sceneCalls{0};
    std::atomic<int> progressCalls{0};
    std::atomic<int> splitCalls{0};
    std::atomic<int> finishedCalls{0};
    std::atomic<bool> failResults{false};
    std::atomic<int> folderDeletions{0};
    // A plain bool, unlike failResults, so set it before other threads can read it.
    bool failJobRecord = false;
    std::vector<std::string> journal;
    bool failJournal = false;
    std::atomic<int> addedNotes{0};
    std::atomic<int> otherNotes{0};
};

// Lets a unique_ptr give the job up through its reference count instead of deleting it directly.
struct NetTestJobReleaser {
    void operator()(CNetTestJob* job) const { job->ReleaseRefCounted(); }
};
using NetTestJobPtr = std::unique_ptr<CNetTestJob, NetTestJobReleaser>;
