#pragma once
// CNetRenderMailbox: the hand-over from the network render jobs' threads to the user-interface
// thread. A job asks for the render windows to be refreshed (a client connected, a step done)
// and, at its end, for the render report; those windows belong to the interface thread, so the
// requests wait here under a lock until the interface thread's heartbeat takes them and sends
// them through the document window's callback chain: "updateui" to the manager, then to the
// settings panel (with the client-added flag as its data word), and "render report" of class
// "netrender manager" with the job's statistics and name.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "quarn/netrender/NarDispatcher.h"
#include "quarn/scene/RenderStatistics.h"

class CAppl;
class CCFEntryData;
class CCFEntryParms;
class CUICmFunction;

// The statistics words of a job (as tiles and frame files carry them) in the render report's
// record, field by field in its order.
SRenderStatistics NetRenderStatistics(const SRenderStats& stats);

class CNetRenderMailbox {
public:
    struct SReport {
        SRenderStatistics statistics;
        std::string name;
    };
    struct SWaiting {
        bool update = false;
        bool clientAdded = false;  // in any of the refreshes asked for
        std::vector<SReport> reports;
    };

    // Any thread. Refreshes asked for before the interface thread takes them are one.
    void PostUpdate(bool clientAdded);
    void PostReport(const SRenderStats& stats, const char* name);
    // The interface thread: everything waiting, which leaves the box empty.
    SWaiting Take();
    // Sends what is waiting through the callback chain (the document window's; without one
    // the requests are dropped): the refresh to the manager first, then the reports.
    void Deliver(CUICmFunction* function);

    // The program's box: the jobs' interface hooks post into it and the heartbeat of the
    // application given delivers it. Install is idempotent; Remove leaves the hooks in place (a
    // job thread may still post) and only stops the delivery.
    static CNetRenderMailbox& Program();
    static bool InstallProgramMailbox(CAppl* appl);
    static void RemoveProgramMailbox(CAppl* appl);

private:
    static int32_t Heartbeat_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);

    std::mutex lock_;
    SWaiting waiting_;
};
