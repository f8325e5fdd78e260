// Blocks between two of our sockets: which form each length travels in, round trips, and the
// blocks a broken or hostile peer sends, none of which may write past the destination.

#include "quarn/netrender/tests/NetTestSupport.h"

#include "fulcrum/core/ByteFlip.h"
#include "quarn/images/PNGCompression.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using NetBlock = NetTest;

std::vector<uint8_t> NetBlockSample(size_t n)
{
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = uint8_t((i * i) >> 9);
    return data;
}

// The form and the uncompressed length of each chunk of a block, read off the wire.
struct SNetBlockWire {
    uint32_t form = 0;
    uint32_t total = 0;
    std::vector<uint32_t> chunkInputs;
};

SNetBlockWire NetBlockReadWire(CNetSocket& from, uint32_t rawLength)
{
    SNetBlockWire wire;
    from.ReadInt32(wire.form);
    if (wire.form == 0) {
        std::vector<uint8_t> skip(rawLength + 1);
        from.read_data(skip.data(), rawLength);
        return wire;
    }
    from.ReadInt32(wire.total);
    for (uint32_t left = wire.total; left > 0;) {
        uint32_t chunkLength = 0;
        from.ReadInt32(chunkLength);
        std::vector<uint8_t> chunk(chunkLength);
        from.read_data(chunk.data(), chunkLength);
        const uint32_t input = GetBig32(chunk.data() + 8);
        EXPECT_EQ(GetBig32(chunk.data()), chunkLength);
        EXPECT_LE(chunkLength, kNetChunkBuffer);
        wire.chunkInputs.push_back(input);
        if (input == 0 || input > left)
            break;
        left -= input;
    }
    return wire;
}

} // namespace

TEST_F(NetBlock, LengthsDecideTheFormAndEveryBlockArrivesWhole)
{
    CNetSocket host, node;
    NetTestCloser closer{{&host, &node}};
    ConnectPair(host, node);
    struct SCase {
        uint32_t length;
        uint32_t form;
        std::vector<uint32_t> chunks;
    };
    const SCase cases[] = {
        {0, 0, {}},
        {16, 0, {}},
        {255, 0, {}},
        {256, 1, {256}},
        {16000, 1, {16000}},
        {16001, 1, {16000, 1}},
        {100000, 1, {16000, 16000, 16000, 16000, 16000, 16000, 4000}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " bytes");
        const std::vector<uint8_t> data = NetBlockSample(c.length);
        std::thread writer([&] {
            host.WriteBlock(data.data(), c.length);
            host.WriteBlock(data.data(), c.length);
        });
        const SNetBlockWire wire = NetBlockReadWire(node, c.length);
        std::vector<uint8_t> got(c.length + 8, 0xEE);
        node.ReadBlock(got.data(), c.length);
        writer.join();
        EXPECT_EQ(wire.form, c.form);
        EXPECT_EQ(wire.total, c.form ? c.length : 0u);
        EXPECT_EQ(wire.chunkInputs, c.chunks);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
        EXPECT_EQ(got[c.length], 0xEE);
    }
}

TEST_F(NetBlock, DamagedOrOversizedBlocksAreRefusedWithoutWritingPastTheDestination)
{
    ICompression* compressor = NetSocketCompressor();
    ASSERT_NE(compressor, nullptr);
    const std::vector<uint8_t> data = NetBlockSample(2000);
    int32_t length = int32_t(data.size());
    void* made = nullptr;
    int32_t madeLength = 0;
    ASSERT_EQ(compressor->CompressBlock(data.data(), &length, &made, &madeLength), 0);
    const std::vector<uint8_t> chunk(static_cast<uint8_t*>(made), static_cast<uint8_t*>(made) + madeLength);
    delete[] static_cast<uint8_t*>(made);

    // Each case: what the hostile peer writes after the handshake, and the reader's error.
    struct SCase {
        const char* what;
        std::vector<uint32_t> words; // int32s in network order, then the bytes below
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<uint8_t> tooShort(chunk.begin(), chunk.end());
    PutBig32(tooShort.data() + 8, 1000);
    const std::vector<uint8_t> huge(kNetChunkBuffer + 1, 0);
    const uint32_t chunkLength = uint32_t(chunk.size());
    const SCase cases[] = {
        {"form 2", {2}, {}, "CNetSocket::read_data : unCompressType unsuported"},
        {"total over the destination", {1, 2001, chunkLength}, chunk,
         "CNetSocket::read_data : block larger than its destination"},
        {"chunk over the chunk buffer", {1, 2000, kNetChunkBuffer + 1}, huge,
         "CNetSocket::read_data : chunk length out of range"},
        {"chunk shorter than its header", {1, 2000, 11}, std::vector<uint8_t>(11),
         "CNetSocket::read_data : chunk length out of range"},
        {"chunk expanding past the total", {1, 1000, chunkLength}, chunk, "CNetSocket::read_data : damaged chunk"},
        {"chunk header lying about its input", {1, 2000, chunkLength}, tooShort,
         "CNetSocket::read_data : damaged chunk"},
        {"chunk header lying about its length", {1, 2000, chunkLength - 1},
         std::vector<uint8_t>(chunk.begin(), chunk.end() - 1), "CNetSocket::read_data : damaged chunk"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CNetSocket host, node;
        NetTestCloser closer{{&host, &node}};
        ConnectPair(host, node);
        std::thread writer([&] {
            for (const uint32_t word : c.words)
                host.WriteInt32(word);
            host.write_data(c.bytes.data(), uint32_t(c.bytes.size()));
        });
        std::vector<uint8_t> destination(2000 + 16, 0xEE);
        try {
            node.ReadBlock(destination.data(), 2000);
            ADD_FAILURE() << "the block was read";
        } catch (const netsocket_runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        writer.join();
        for (size_t i = 2000; i < destination.size(); ++i)
            ASSERT_EQ(destination[i], 0xEE) << "written past the destination at " << i;
    }
}

class NetBlockWithoutLibrary : public NetTest {
    void Configure(SNetConfig& config) override { config.compressionLibrary = "/nonexistent/libplxcpr.so"; }
};

TEST_F(NetBlockWithoutLibrary, EverythingTravelsRawAndACompressedBlockCannotBeRead)
{
    EXPECT_EQ(NetSocketCompressor(), nullptr);
    CNetSocket host, node;
    NetTestCloser closer{{&host, &node}};
    ConnectPair(host, node);
    EXPECT_EQ(host.m_unFlags, 0u);
    const std::vector<uint8_t> data = NetBlockSample(40000);
    std::thread writer([&] {
        host.WriteBlock(data.data(), uint32_t(data.size()));
        host.WriteInt32(1);
        host.WriteInt32(40000);
    });
    uint32_t form = 9;
    node.ReadInt32(form);
    EXPECT_EQ(form, 0u);
    std::vector<uint8_t> got(data.size());
    node.read_data(got.data(), uint32_t(got.size()));
    EXPECT_TRUE(got == data);
    try {
        node.ReadBlock(got.data(), uint32_t(got.size()));
        ADD_FAILURE() << "a compressed block was read without the library";
    } catch (const netsocket_runtime_error& error) {
        EXPECT_STREQ(error.what(), "CNetSocket::read_data : piCompression == NULL");
    }
    writer.join();
}
