// CNetSocket's blocks: raw, or cut into chunks that the shared compressor packs one by one.

#include "quarn/netrender/NetSocket.h"

#include "quarn/images/PNGCompression.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

enum : uint32_t { kNetBlockRaw = 0, kNetBlockCompressed = 1 };

void NetBlocksFail(const char* text)
{
    throw netsocket_runtime_error(text);
}

} // namespace

void CNetSocket::WriteBlock(const void* data, uint32_t length)
{
    ICompression* compressor = NetSocketCompressor();
    if (!(m_unFlags & kNetFlagCompression) || !compressor || length < kNetCompressThreshold) {
        WriteInt32(kNetBlockRaw);
        write_data(data, length);
        return;
    }
    WriteInt32(kNetBlockCompressed);
    WriteInt32(length);
    const auto* input = static_cast<const uint8_t*>(data);
    uint32_t left = length;
    while (left > 0) {
        int32_t offered = int32_t(std::min(left, kNetChunkInput));
        void* chunk = nullptr;
        int32_t chunkLength = 0;
        // The block's head is already on the wire, so a chunk that cannot be made ends the
        // connection rather than sending what the reader could not expand.
        if (compressor->CompressBlock(input, &offered, &chunk, &chunkLength) != 0 || !chunk)
            NetBlocksFail("CNetSocket::write_data : compression failed");
        std::unique_ptr<uint8_t[]> owned(static_cast<uint8_t*>(chunk));
        WriteInt32(uint32_t(chunkLength));
        write_data(owned.get(), uint32_t(chunkLength));
        // The whole offered piece is taken.
        input += offered;
        left -= uint32_t(offered);
    }
}

void CNetSocket::ReadBlock(void* destination, uint32_t length)
{
    uint32_t form = 0;
    ReadInt32(form);
    if (form == kNetBlockRaw) {
        read_data(destination, length);
        return;
    }
    if (form != kNetBlockCompressed)
        NetBlocksFail("CNetSocket::read_data : unCompressType unsuported");
    ICompression* compressor = NetSocketCompressor();
    if (!compressor)
        NetBlocksFail("CNetSocket::read_data : piCompression == NULL");
    uint32_t total = 0;
    ReadInt32(total);
    // The lengths on the wire come from the peer: none may write past the destination.
    if (total > length)
        NetBlocksFail("CNetSocket::read_data : block larger than its destination");
    auto* at = static_cast<uint8_t*>(destination);
    uint32_t left = total;
    uint8_t chunk[kNetChunkBuffer];
    while (left > 0) {
        uint32_t chunkLength = 0;
        ReadInt32(chunkLength);
        if (chunkLength < kCompressedBlockHeaderSize || chunkLength > kNetChunkBuffer)
            NetBlocksFail("CNetSocket::read_data : chunk length out of range");
        read_data(chunk, chunkLength);
        const SCompressedBlockHeader header = ReadCompressedBlockHeader(chunk);
        if (header.total != chunkLength || header.uncompressed == 0 || header.uncompressed > left)
            NetBlocksFail("CNetSocket::read_data : damaged chunk");
        void* output = nullptr;
        int32_t outputLength = 0;
        const bool expanded = compressor->DecompressBlock(chunk, &output, &outputLength) == 0 && output;
        std::unique_ptr<uint8_t[]> owned(static_cast<uint8_t*>(output));
        if (!expanded || outputLength <= 0 || uint32_t(outputLength) > left)
            NetBlocksFail("CNetSocket::read_data : damaged chunk");
        std::memcpy(at, owned.get(), size_t(outputLength));
        at += outputLength;
        left -= uint32_t(outputLength);
    }
}
