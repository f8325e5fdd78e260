// The host's client record against a node of our own sockets: connecting both ports, command
// and notification frames, refused frames, disconnecting, and the stored record.

#include "quarn/netrender/tests/NetTestSupport.h"

#include "quarn/netrender/Client.h"
#include "quarn/netrender/NetCommands.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

using NetClient = NetTest;

// Fills in nothing but the address. The state and both sockets keep their defaults, so a test sees
// a record that has never been connected.
CClient NetClientFor(const NetTestNode& node)
{
    CClient client;
    client.m_unAddress = node.Address();
    return client;
}

// Destroying a CNetSocket closes nothing, so a test that ends with live connections has to close
// both handles itself.
void NetClientClose(CClient& client)
{
    client.m_socketIn.Close();
    client.m_socketOut.Close();
}

} // namespace

// Connecting needs both of the node's ports. Here the notification port answers and the command
// port does not, so Connect has to undo a connection that was already complete.
TEST_F(NetClient, ANodeWithOnlyItsNotificationPortLeavesTheClientFailedWithBothSocketsClosed)
{
    NetTestNode node("127.0.0.10", true, false);
    CClient client = NetClientFor(node);
    EXPECT_EQ(client.m_nState, kClientToConnect);
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.m_nState, kClientFailed);
    // This socket had been opened before the second connection failed. Connect has to close it,
    // since the record's destruction would leave the handle open.
    EXPECT_FALSE(client.m_socketIn.HoldsSocket());
    EXPECT_FALSE(client.m_socketOut.HoldsSocket());
    EXPECT_TRUE(node.WaitConnected()) << "the notification connection was made and ran its handshake";

    // With neither port open the first connection already fails, and the outcome must be the same
    // failed state.
    NetTestNode none("127.0.0.11", false, false);
    CClient unreachable = NetClientFor(none);
    EXPECT_FALSE(unreachable.Connect());
    EXPECT_EQ(unreachable.m_nState, kClientFailed);
}

// The first command is read as raw bytes to pin the wire format. The second goes through
// ReadCommandFrame, which succeeds only if the first frame was exactly eight bytes long.
TEST_F(NetClient, CommandsAndNotificationsTravelAsEightByteFrames)
{
    NetTestNode node("127.0.0.12", true, true);
    CClient client = NetClientFor(node);
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(node.WaitConnected());
    EXPECT_TRUE(client.IsAlive());
    // The name arrives in the handshake. Both ends run on one machine, so the node's name equals
    // the local host name.
    EXPECT_EQ(std::string(client.m_socketOut.m_szPeerName), GetLocalHostName());

    client.SendCommand(kNetCmdSetStep);
    client.SendCommand(kNetCmdGetDataId);
    uint8_t frame[8];
    node.command.read_data(frame, sizeof frame);
    // Both words travel in network order: the command's four letters in reading order, then the
    // protocol word 0x514E5231 as 51 4E 52 31.
    const uint8_t expected[8] = {'S', 'S', 'T', 'D', uint8_t(kNetProtocolId >> 24), uint8_t(kNetProtocolId >> 16),
                                 uint8_t(kNetProtocolId >> 8), uint8_t(kNetProtocolId)};
    EXPECT_EQ(std::memcmp(frame, expected, 8), 0);
    uint32_t code = 0;
    ReadCommandFrame(node.command, code, "node");
    EXPECT_EQ(code, kNetCmdGetDataId);

    WriteCommandFrame(node.notify, kNetNoteStepDone);
    client.RecvCommand(code);
    EXPECT_EQ(code, kNetNoteStepDone);
    NetClientClose(client);
}

TEST_F(NetClient, AFrameWithAnotherProtocolWordIsAnsweredWithBadcOnEitherSide)
{
    NetTestNode node("127.0.0.13", true, true);
    CClient client = NetClientFor(node);
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(node.WaitConnected());

    // A notification with a wrong word: the host answers BADC on the notification connection.
    node.notify.WriteInt32(kNetNoteStepDone);
    // The frame has the right length and a known code, so the protocol word alone decides that it
    // is refused.
    node.notify.WriteInt32(kNetProtocolId + 1);
    uint32_t code = 0;
    try {
        client.RecvCommand(code);
        ADD_FAILURE() << "the frame was taken";
    } catch (const netsocket_runtime_error& error) {
        EXPECT_STREQ(error.what(), "CNetJobDispatcher::RecvCommand failed");
    }
    // The answer comes back over the connection that carried the bad frame. It can still be read
    // here, so a refusal does not close the connection at once.
    uint32_t answer = 0;
    node.notify.ReadInt32(answer);
    EXPECT_EQ(answer, kNetBadCommand);

    // A command with a wrong word: the node's reader answers BADC on the command connection.
    client.m_socketOut.WriteInt32(kNetCmdGetResult);
    client.m_socketOut.WriteInt32(0);
    EXPECT_THROW(ReadCommandFrame(node.command, code, "CNetJobWorker::RecvCommand failed"), netsocket_runtime_error);
    client.m_socketOut.ReadInt32(answer);
    EXPECT_EQ(answer, kNetBadCommand);
    NetClientClose(client);
}

// Disconnect must reset the record as well as the sockets, so the state and availability are first
// set to values that a fresh record does not have.
TEST_F(NetClient, DisconnectClosesBothAndADeadConnectionStopsEveryCommand)
{
    NetTestNode node("127.0.0.14", true, true);
    CClient client = NetClientFor(node);
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(node.WaitConnected());
    client.m_nState = kClientWorking;
    client.m_nAvailability = kNodeBusy;
    client.Disconnect();
    EXPECT_EQ(client.m_nState, kClientToConnect);
    EXPECT_EQ(client.m_nAvailability, kNodeUnknown);
    EXPECT_FALSE(client.m_socketIn.HoldsSocket());
    EXPECT_FALSE(client.m_socketOut.HoldsSocket());
    // Both handles are already gone, and a repeated Disconnect is reported as an error instead of
    // passing silently.
    try {
        client.Disconnect();
        ADD_FAILURE() << "a second disconnect";
    } catch (const netsocket_runtime_error& error) {
        EXPECT_STREQ(error.what(), "CClient::Disconnect failed");
    }

    // Only the notification socket gone: commands, though they go out on the other, fail.
    NetTestNode second("127.0.0.15", true, true);
    CClient half = NetClientFor(second);
    ASSERT_TRUE(half.Connect());
    half.m_socketIn.Close();
    uint32_t code = 0;
    // These texts begin with CClient, while a refused frame is reported as
    // CNetJobDispatcher::RecvCommand. The text therefore tells a dead connection from a bad frame.
    const struct {
        const char* what;
        std::function<void()> call;
    } calls[] = {
        {"CClient::SendCommand failed", [&] { half.SendCommand(kNetCmdCloseClient); }},
        {"CClient::RecvCommand failed", [&] { half.RecvCommand(code); }},
    };
    for (const auto& call : calls) {
        try {
            call.call();
            ADD_FAILURE() << call.what;
        } catch (const netsocket_runtime_error& error) {
            EXPECT_STREQ(error.what(), call.what);
        }
    }
    NetClientClose(half);
}

// Handles and step positions mean nothing in another process, so a stored record must drop them
// and keep the rest. Both get nonzero values here to make a leak visible.
TEST(NetClientRecord, StoredRecordsKeepTheFieldsAndNeverAHandle)
{
    CClient client;
    client.m_nState = kClientDisabled;
    client.m_nAvailability = kNodeDisabled;
    client.m_unAddress = NetTestAddress("10.1.2.3");
    std::strcpy(client.m_szName, "render-07");
    client.m_bSplitPending = true;
    client.m_socketOut.m_unFlags = 1;
    client.m_socketOut.m_unPeerProtocol = kNetProtocolId;
    std::strcpy(client.m_socketOut.m_szPeerName, "render-07.lan");
    // No socket stands behind this number. It is never used for a transfer and needs no closing.
    client.m_socketOut.m_hSocket = 42;
    client.m_itStep = 3;
    uint8_t record[kClientRecordSize];
    WriteClientRecord(client, record);
    EXPECT_EQ(record[552], 10) << "the address's first octet first";
    EXPECT_EQ(record[555], 3);
    EXPECT_EQ(record[544], kClientDisabled) << "little-endian words";
    // A stored socket takes 272 bytes. Its peer name starts at 12 and fills 256, so its handle
    // lies at 268, and the second socket's at 272 + 268 = 540, just before the state at 544.
    for (const size_t handle : {size_t(268), size_t(272 + 268)})
        EXPECT_EQ(record[handle] | record[handle + 1] | record[handle + 2] | record[handle + 3], 0);
    EXPECT_EQ(record[812] | record[816], 0) << "no step position is stored";

    const CClient back = ReadClientRecord(record);
    EXPECT_EQ(back.m_nState, kClientDisabled);
    EXPECT_EQ(back.m_nAvailability, kNodeDisabled);
    EXPECT_EQ(back.m_unAddress, client.m_unAddress);
    EXPECT_STREQ(back.m_szName, "render-07");
    EXPECT_TRUE(back.m_bSplitPending);
    EXPECT_STREQ(back.m_socketOut.m_szPeerName, "render-07.lan");
    EXPECT_EQ(back.m_socketOut.m_unPeerProtocol, kNetProtocolId);
    EXPECT_FALSE(back.m_socketOut.HoldsSocket());
    EXPECT_EQ(back.m_itStep, kClientNoStep);

    // The fill covers the whole 256-byte field. The reader has to end the text itself, which
    // leaves 255 characters; otherwise strlen below would run past the field.
    std::memset(record + 556, 'n', 256); // a name without its NUL
    std::memset(record + 272 + 12, 'p', 256);
    const CClient unterminated = ReadClientRecord(record);
    EXPECT_EQ(std::strlen(unterminated.m_szName), 255u);
    EXPECT_EQ(std::strlen(unterminated.m_socketOut.m_szPeerName), 255u);
}
