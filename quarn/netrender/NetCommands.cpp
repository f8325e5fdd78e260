/*
 * Writes a command as eight bytes, the code and then the protocol id, each with its highest byte
 * first, and reads such a pair back, refusing it when the id differs.
 */
#include "quarn/netrender/NetCommands.h"

#include "quarn/netrender/NetSocket.h"

void WriteCommandFrame(CNetSocket& socket, uint32_t code)
{
    const uint8_t frame[8] = {uint8_t(code >> 24),           uint8_t(code >> 16),
                              uint8_t(code >> 8),            uint8_t(code),
                              uint8_t(kNetProtocolId >> 24), uint8_t(kNetProtocolId >> 16),
                              uint8_t(kNetProtocolId >> 8),  uint8_t(kNetProtocolId)};
    socket.write_data(frame, sizeof frame);
}

void ReadCommandFrame(CNetSocket& socket, uint32_t& code, const char* failText)
{
    uint32_t protocol = 0;
    socket.ReadInt32(code);
    socket.ReadInt32(protocol);
    if (protocol != kNetProtocolId) {
        // Sent before throwing, so the other side also learns of the refusal.
        socket.WriteInt32(kNetBadCommand);
        throw netsocket_runtime_error(failText);
    }
}
