// The render host's server: its job list and the job index in the current folder.

#include "quarn/netrender/tests/NetTestJob.h"
#include "quarn/netrender/tests/NetTestFolder.h"

#include "quarn/netrender/NetFragProcServer.h"

#include <filesystem>
#include <fstream>

namespace {

using NetServer = NetFolderTest;

// A server that records the jobs it is asked to restore.
class CNetServerTestServer : public CNetFragProcServer {
public:
    using CNetFragProcServer::CNetFragProcServer;
    // The identifier is recorded before the throw, so the list shows each attempt, including the
    // one that fails.
    void RestoreJob(const SJobIndexRecord& record) override
    {
        restored.push_back(record.id);
        if (record.id == failing)
            throw netfragprocjob_runtime_error("error");
    }
    std::vector<CXPUUID> restored;
    CXPUUID failing;
};

// Each seed gives a different identifier with mostly distinct bytes, so a shifted or swapped byte
// shows up in a file comparison. Seed 1 gives Data1 0x01020301 and Data4 01 to 08.
CXPUUID NetServerId(uint8_t seed)
{
    CXPUUID id;
    id.Data1 = 0x01020300u + seed;
    id.Data2 = 0x0405;
    id.Data3 = 0x0607;
    for (int i = 0; i < 8; ++i)
        id.Data4[i] = uint8_t(seed + i);
    return id;
}

// A missing file reads as an empty vector, so comparing with an expected record fails cleanly
// instead of throwing.
std::vector<uint8_t> NetServerFile(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Builds the expected record byte by byte, independent of the server's own writer: bytes 0 to 3
// hold the size word, 4 to 19 the identifier, 20 to 23 the flag, both numbers with the low byte
// first. The size argument changes only the stored word; the record stays 24 bytes long, so a test
// can write one that contradicts itself.
std::vector<uint8_t> NetServerRecord(const CXPUUID& id, int32_t flag, int32_t size = 24)
{
    std::vector<uint8_t> bytes(24, 0);
    for (int i = 0; i < 4; ++i) {
        bytes[size_t(i)] = uint8_t(uint32_t(size) >> (8 * i));
        bytes[size_t(20 + i)] = uint8_t(uint32_t(flag) >> (8 * i));
    }
    std::memcpy(bytes.data() + 4, &id, 16);
    return bytes;
}

void NetServerWrite(const char* name, const std::vector<std::vector<uint8_t>>& records)
{
    // Opening truncates, so each call replaces the whole index. The stream is closed on return,
    // before the server opens the file.
    std::ofstream out(name, std::ios::binary);
    for (const auto& record : records)
        out.write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
}

// Turns the outcome of a call into text that can be compared: the exception's message, or an empty
// string when nothing was thrown.
template <class F>
std::string NetServerError(F&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST_F(NetServer, JobsAreAddedOnlyWhileRunningAndListedInOrder)
{
    CNetFragProcServer server(NetTestAddress("127.0.0.1"));
    NetTestJobPtr first(new CNetTestJob());
    first->Init(NetServerId(1));
    EXPECT_EQ(NetServerError([&] { server.AddJob(first.get()); }), "AddJob called while server is not running");
    // The server is not running here either, yet the null message is expected, so the pointer is
    // checked before the running state.
    EXPECT_EQ(NetServerError([&] { server.AddJob(nullptr); }), "CNetFragProcServer::AddJob : pJob == NULL");
    EXPECT_EQ(NetServerError([&] { server.RunJob(nullptr); }), "CNetFragProcServer::RunJob : pJob == NULL");
    server.Start();
    server.Start(); // nothing when running
    server.AddJob(first.get());
    NetTestJobPtr second(new CNetTestJob());
    second->Init(NetServerId(2));
    server.AddJob(second.get());
    EXPECT_EQ(server.GetJobCount(), 2);
    EXPECT_EQ(server.GetJobInfo(1).id, NetServerId(2));
    EXPECT_EQ(first->journal, std::vector<std::string>{"job"}) << "a new job's record is written when it is added";
    // Two jobs have the indices 0 and 1; an index equal to the count is already refused.
    EXPECT_EQ(NetServerError([&] { server.GetJobInfo(2); }),
              "CNetFragProcServer::GetJobInfo : unJob < m_lstJob.Size()");

    // A job whose record cannot be written is cancelled again.
    NetTestJobPtr failing(new CNetTestJob());
    failing->Init(NetServerId(3));
    failing->failJobRecord = true;
    // The index entry is written by the test so that the cancellation inside AddJob finds a slot
    // to free. The caller still receives the write error, and the job is neither listed nor left
    // with its files.
    server.WriteJobIndexEntry(NetServerId(3), 1);
    EXPECT_EQ(NetServerError([&] { server.AddJob(failing.get()); }), "error");
    EXPECT_EQ(server.GetJobCount(), 2);
    EXPECT_EQ(failing->folderDeletions, 1);
    server.Stop();
    EXPECT_FALSE(server.IsRunning());
}

TEST_F(NetServer, CancellingAJobFreesItsIndexSlotAndDeletesItsFilesButAnUnknownJobChangesNothing)
{
    CNetFragProcServer server(NetTestAddress("127.0.0.1"));
    server.Start();
    NetTestJobPtr job(new CNetTestJob());
    job->Init(NetServerId(1));
    NetTestJobPtr stranger(new CNetTestJob());
    stranger->Init(NetServerId(2));
    server.WriteJobIndexEntry(NetServerId(1), 1);
    server.AddJob(job.get());
    // The bytes are kept so that the cancellation of an unlisted job can be shown to leave the
    // index untouched, not merely readable.
    const std::vector<uint8_t> before = NetServerFile(kNetJobIndexName);
    server.CancelJob(stranger.get());
    EXPECT_EQ(NetServerFile(kNetJobIndexName), before);
    EXPECT_EQ(stranger->folderDeletions, 0);
    EXPECT_EQ(server.GetJobCount(), 1);

    server.CancelJob(job.get());
    EXPECT_EQ(server.GetJobCount(), 0);
    EXPECT_EQ(job->folderDeletions, 1);
    // Cancelling clears the flag and keeps the slot: the file still has 24 bytes with the same
    // identifier, and the slot can be reused by a later entry.
    EXPECT_EQ(NetServerFile(kNetJobIndexName), NetServerRecord(NetServerId(1), 0));
    EXPECT_EQ(NetServerError([&] { server.CancelJob(nullptr); }), "CNetFragProcServer::CancelJob : pJob == NULL");
    server.Stop();
}

TEST_F(NetServer, PendingJobsAreCompactedIntoTheCopyAndRestoredFromIt)
{
    // Four cases in one index: 1 and 3 are pending, 2 has its flag cleared, and 4 is pending but
    // claims 20 bytes instead of 24. The copy therefore holds records 1 and 3 in their old order,
    // 48 bytes in all.
    NetServerWrite(kNetJobIndexName, {NetServerRecord(NetServerId(1), 1), NetServerRecord(NetServerId(2), 0),
                                      NetServerRecord(NetServerId(3), 1), NetServerRecord(NetServerId(4), 1, 20)});
    CNetServerTestServer server(NetTestAddress("127.0.0.1"));
    server.RecoverJobIndex();
    EXPECT_FALSE(std::filesystem::exists(kNetJobIndexName));
    std::vector<uint8_t> expected = NetServerRecord(NetServerId(1), 1);
    const std::vector<uint8_t> c = NetServerRecord(NetServerId(3), 1);
    expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_EQ(NetServerFile(kNetJobIndexCopyName), expected) << "pending records only; a wrong size word is dropped";
    ASSERT_TRUE(server.HasPendingJobs());
    // The first of the two pending jobs is made to fail, so that the second is still ahead when
    // the error occurs. Afterwards the copy is gone even though one restore failed.
    server.failing = NetServerId(1);
    server.RestorePendingJobs();
    EXPECT_EQ(server.restored, (std::vector<CXPUUID>{NetServerId(1), NetServerId(3)}))
        << "a job that fails to restore does not stop the others";
    EXPECT_FALSE(server.HasPendingJobs());

    // Nothing pending: no copy is left behind.
    NetServerWrite(kNetJobIndexName, {NetServerRecord(NetServerId(2), 0)});
    // The index holds one record with flag 0, so compaction yields nothing, and an empty copy
    // would wrongly count as pending work. The second call finds no index and must return without
    // an error.
    server.RecoverJobIndex();
    EXPECT_FALSE(server.HasPendingJobs());
    server.RecoverJobIndex(); // no index at all
}

TEST_F(NetServer, IndexEntriesReuseFreeSlotsAndFlagsAreSetByIdentifier)
{
    CNetFragProcServer server(NetTestAddress("127.0.0.1"));
    server.WriteJobIndexEntry(NetServerId(1), 1);
    server.WriteJobIndexEntry(NetServerId(2), 1);
    // Entry 1 lies in slot 0 and entry 2 in slot 1. Clearing 1 frees slot 0, so entry 3 is written
    // there and the file reads 3, 2 with 48 bytes instead of growing to 72.
    server.SetJobIndexFlag(NetServerId(1), 0);
    server.WriteJobIndexEntry(NetServerId(3), 1);
    std::vector<uint8_t> expected = NetServerRecord(NetServerId(3), 1);
    const std::vector<uint8_t> second = NetServerRecord(NetServerId(2), 1);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(NetServerFile(kNetJobIndexName), expected);
    EXPECT_EQ(NetServerError([&] { server.SetJobIndexFlag(NetServerId(9), 0); }), "error");
}

TEST_F(NetServer, ADamagedIndexFailsEveryOperation)
{
    CNetFragProcServer server(NetTestAddress("127.0.0.1"));
    EXPECT_EQ(NetServerError([&] { server.SetJobIndexFlag(NetServerId(1), 0); }), "error") << "no index";
    std::vector<uint8_t> record = NetServerRecord(NetServerId(1), 1);
    // One extra byte makes the length 25, which is no multiple of the 24-byte record. Writing,
    // flagging and recovering each have to refuse such a file before changing anything.
    record.push_back(0);
    NetServerWrite(kNetJobIndexName, {record}); // 25 bytes
    EXPECT_EQ(NetServerError([&] { server.WriteJobIndexEntry(NetServerId(2), 1); }), "error");
    EXPECT_EQ(NetServerError([&] { server.SetJobIndexFlag(NetServerId(1), 0); }), "error");
    EXPECT_EQ(NetServerError([&] { server.RecoverJobIndex(); }), "error");
    EXPECT_EQ(NetServerFile(kNetJobIndexName).size(), 25u) << "the index is left as it was";
    EXPECT_FALSE(server.HasPendingJobs()) << "no copy was made";
    // Recovery made no copy from the damaged index, so the test writes a damaged copy directly to
    // reach the same check in the restore.
    NetServerWrite(kNetJobIndexCopyName, {record});
    EXPECT_EQ(NetServerError([&] { server.RestorePendingJobs(); }), "error");
}
