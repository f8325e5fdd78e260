#pragma once
// The command frame of network rendering and its four-character codes. A frame, in both
// directions: int32 code, int32 kNetProtocolId, network order (8 bytes; a code's four bytes on
// the wire are its letters). A frame with another protocol word is answered with the int32 code
// BADC on the connection it came from, and no command is executed.

#include <cstdint>

class CNetSocket;

constexpr uint32_t NetCode(const char (&letters)[5])
{
    return (uint32_t(uint8_t(letters[0])) << 24) | (uint32_t(uint8_t(letters[1])) << 16) |
           (uint32_t(uint8_t(letters[2])) << 8) | uint32_t(uint8_t(letters[3]));
}

// Commands of the host, on the connection to the node's command port.
constexpr uint32_t kNetCmdGetDataId = NetCode("GODI");    // reply: block(16) job identifier
constexpr uint32_t kNetCmdSendData = NetCode("SODA");     // block(16), int32 n, block(n)
constexpr uint32_t kNetCmdSetStep = NetCode("SSTD");      // int32 n, block(n) step parameters
constexpr uint32_t kNetCmdUpdateStep = NetCode("USTD");   // int32 n, block(n) new parameters
constexpr uint32_t kNetCmdGetResult = NetCode("GSRT");    // reply: int32 n, block(n)
constexpr uint32_t kNetCmdGetProgress = NetCode("GSPG");  // reply: int32 progress, int32 n, block(n)
constexpr uint32_t kNetCmdSplitStep = NetCode("RESS");    // answered by SSPL, SSRR or SSRT
constexpr uint32_t kNetCmdHasClient = NetCode("HOCL");    // reply: int32 1 working, else 0
constexpr uint32_t kNetCmdResumeClient = NetCode("RECL"); // no reply
constexpr uint32_t kNetCmdCloseClient = NetCode("CLCL");  // the node closes both connections

// Notifications of the node, on the connection to its notification port.
constexpr uint32_t kNetNoteStepDone = NetCode("STDN");
constexpr uint32_t kNetNoteStepClosed = NetCode("STCL");
constexpr uint32_t kNetNoteProgress = NetCode("STPG");      // int32 progress, int32 n, block(n)
constexpr uint32_t kNetNoteSplit = NetCode("SSPL");         // int32 n, block(n), int32 m, block(m)
constexpr uint32_t kNetNoteSplitRefused = NetCode("SSRR");
constexpr uint32_t kNetNoteSplitNoStep = NetCode("SSRT");

// The answer to a frame with a wrong protocol word.
constexpr uint32_t kNetBadCommand = NetCode("BADC");

// Sends one frame.
void WriteCommandFrame(CNetSocket& socket, uint32_t code);
// Reads one frame into code. A wrong protocol word sends BADC back on the same socket and
// throws netsocket_runtime_error with failText.
void ReadCommandFrame(CNetSocket& socket, uint32_t& code, const char* failText);
