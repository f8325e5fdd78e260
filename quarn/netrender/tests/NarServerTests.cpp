// The program's network render server: the pending job, the client list, and a job that was
// stopped, restored at the next start and finished by our node program.

#include "quarn/netrender/tests/NetRunTestSupport.h"
#include "quarn/netrender/tests/NetTestFolder.h"
#include "quarn/netrender/tests/NarTestPlugIns.h"

#include "quarn/netrender/NarServer.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace {

using NarServer = NetFolderTest;

SNarRenderSettings NarServerSettings()
{
    SNarRenderSettings settings;
    settings.width = 250;
    settings.height = 120;
    settings.bytesPerRow = 1000;
    settings.startFrame = settings.endFrame = 4;
    return settings;
}

bool NarServerSave(const std::string& path)
{
    std::ofstream(path, std::ios::binary) << "scene";
    return true;
}

} // namespace

TEST_F(NarServer, APendingJobIsMadeOnceTakesTheClientListAndRuns)
{
    CNarServer server(NetTestAddress("127.0.0.1"));
    server.Start();
    try {
        server.RunNextJob();
        ADD_FAILURE() << "no pending job";
    } catch (const netfragprocjob_runtime_error& error) {
        EXPECT_STREQ(error.what(), "m_pNextJob == NULL and RunNextJob is called");
    }
    // A failed save leaves nothing pending.
    EXPECT_THROW(server.CreateNextJob(NarServerSettings(), "a.vl7", [](const std::string&) { return false; }),
                 netfragprocjob_runtime_error);
    EXPECT_EQ(server.NextJob(), nullptr);

    server.CreateNextJob(NarServerSettings(), "a.vl7", NarServerSave);
    CNarDispatcher* first = server.NextJob();
    for (const char* address : {"10.2.0.1", "10.2.0.2", "10.2.0.3"})
        first->AddClient(NetTestAddress(address), kNodeIdle, nullptr);
    first->DisableClient(NetTestAddress("10.2.0.2"), false);
    server.SaveClientList();
    EXPECT_EQ(std::filesystem::file_size(kNarClientListName), 3 * kClientRecordSize);
    server.CreateNextJob(NarServerSettings(), "a.vl7", NarServerSave);
    EXPECT_EQ(server.NextJob(), first) << "one pending job";

    // Another job takes the list: the disabled client stays disabled.
    CNarServer other(NetTestAddress("127.0.0.1"));
    other.CreateNextJob(NarServerSettings(), "b.vl7", NarServerSave);
    CNarDispatcher* second = other.NextJob();
    ASSERT_EQ(second->GetClientCount(), 3);
    EXPECT_EQ(second->GetClientInfo(1, false).m_nState, kClientDisabled);
    EXPECT_EQ(second->GetClientInfo(0, false).m_nState, kClientToConnect);

    // No list: no clients.
    std::filesystem::remove(kNarClientListName);
    CNarServer third(NetTestAddress("127.0.0.1"));
    third.CreateNextJob(NarServerSettings(), "c.vl7", NarServerSave);
    EXPECT_EQ(third.NextJob()->GetClientCount(), 0);
    server.Stop();
}

// "ClientList.txt" may come from another program or machine: only whole records count, a
// state that is not a client's is a client to connect, and an unterminated name is cut.
TEST_F(NarServer, ACutOrOddClientListLoadsItsWholeRecordsOnly)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 3; ++i) {
        CClient client;
        client.m_unAddress = NetTestAddress(i == 0 ? "10.3.0.1" : i == 1 ? "10.3.0.2" : "10.3.0.3");
        client.m_nState = i == 1 ? 77 : kClientToConnect;
        uint8_t record[kClientRecordSize];
        WriteClientRecord(client, record);
        if (i == 0)
            std::memset(record + 556, 'n', kNetHostNameSize);
        bytes.insert(bytes.end(), record, record + sizeof record);
    }
    for (const size_t size : {size_t(0), size_t(1), kClientRecordSize - 1, 2 * kClientRecordSize + 500}) {
        SCOPED_TRACE(size);
        std::ofstream(kNarClientListName, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
        CNarServer server(NetTestAddress("127.0.0.1"));
        server.CreateNextJob(NarServerSettings(), "a.vl7", NarServerSave);
        CNarDispatcher* job = server.NextJob();
        ASSERT_EQ(job->GetClientCount(), int32_t(size / kClientRecordSize));
        if (size >= 2 * kClientRecordSize) {
            EXPECT_EQ(std::string(job->GetClientInfo(0, false).m_szName), std::string(kNetHostNameSize - 1, 'n'));
            EXPECT_EQ(job->GetClientInfo(1, false).m_nState, kClientToConnect);
        }
        server.DropNextJob();
    }
    std::filesystem::remove(kNarClientListName);
}

TEST_F(NarServer, AStoppedJobIsRestoredAtTheNextStartAndFinishesWithoutBeingSplitAgain)
{
    CXPUUID id;
    {
        CNarServer server(NetTestAddress("127.0.0.1"));
        server.Start();
        server.CreateNextJob(NarServerSettings(), "a.vl7", NarServerSave);
        CNarDispatcher* job = server.NextJob();
        job->retain();
        id = job->GetInfo().id;
        server.RunNextJob();
        EXPECT_EQ(server.NextJob(), nullptr);
        EXPECT_EQ(server.CurrentJob(), job);
        ASSERT_TRUE(NetRunWaitFor([&] { return job->GetInfo().stepCount == 6 && job->GetInfo().state == kJobRunning; }));
        server.Stop(); // no node came: every step still waits
        ASSERT_TRUE(NetRunWaitFor([&] { return job->GetInfo().state == kJobStopped; }));
        job->ReleaseRefCounted();
    }
    CNarServer server(NetTestAddress("127.0.0.1"));
    server.RecoverJobIndex();
    ASSERT_TRUE(server.HasPendingJobs());
    server.Start();
    server.RestorePendingJobs();
    EXPECT_FALSE(server.HasPendingJobs());
    ASSERT_EQ(server.GetJobCount(), 1);
    SNetJobInfo info = server.GetJobInfo(0);
    EXPECT_EQ(info.id, id);
    EXPECT_EQ(info.state, kJobStopped);
    EXPECT_EQ(info.stepCount, 6);

    CNarTestPlugIns plugIns;
    NarPlugInsInstall install(&plugIns);
    NetRunNodeProcess node("127.0.0.70");
    info.job->AddClient(node.Address(), kNodeIdle, nullptr);
    server.RunJob(info.job);
    ASSERT_TRUE(NetRunWaitFor([&] { return server.GetJobInfo(0).state == kJobFinished; }, 30000))
        << server.GetJobInfo(0).state << " " << server.GetJobInfo(0).doneCount << " " << info.job->GetClientInfo(0, false);
    EXPECT_EQ(server.GetJobInfo(0).stepCount, 6) << "not split again";
    EXPECT_EQ(server.GetJobInfo(0).doneCount, 6);
    EXPECT_EQ(plugIns.frames.size(), 1u) << "the movie was assembled";
    std::ifstream index(kNetJobIndexName, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(index)), {});
    ASSERT_EQ(bytes.size(), 24u) << "the restored job took the freed slot";
    EXPECT_EQ(bytes[20], 0);
    server.Stop();
}
