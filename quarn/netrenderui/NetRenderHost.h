#pragma once
// CNetRenderHost: what the network render windows need of the program around them: its document
// window (where the mailbox delivers the nodes' messages), its network job server and its quit
// command (which the purge dialog finishes). The palette
// manager is the program's host and installs itself with SetPaletteManager; tests may install
// their own.

#include <cstdint>

class CDocWindow;
class CNetFragProcServer;

class CNetRenderHost {
public:
    virtual ~CNetRenderHost() = default;
    virtual CDocWindow* DocWindow() const = 0;
    // Null until the program's network render server exists.
    virtual CNetFragProcServer* NetworkJobs() const = 0;
    // Runs the program's quit command: its answer.
    virtual int32_t QuitProgram() = 0;
};

// The installed host, or null.
CNetRenderHost* GetNetRenderHost();
void SetNetRenderHost(CNetRenderHost* host);
