/*
 * Moves refresh requests and render reports from job threads to the render windows. Static hooks
 * on the dispatcher post into one program-wide box, whose waiting state is touched only under its
 * mutex. The heartbeat subscribed on the application swaps that state out and sends it as messages
 * with the lock already released, so a receiver may post again without a deadlock.
 */
#include "quarn/netrenderui/NetRenderMailbox.h"

#include <utility>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/CmFunction.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/netrenderui/NetRenderHost.h"

SRenderStatistics NetRenderStatistics(const SRenderStats& stats)
{
    const auto word = [&stats](int i) { return uint32_t(stats.words[i]); };
    SRenderStatistics s;
    s.samplesDone = word(0);
    s.pixelsAntialiased = word(1);
    s.primaryRays = word(2);
    s.shadowRays = word(3);
    s.totalRays = word(4);
    s.hits = word(5);
    s.misses = word(6);
    s.intersections = word(7);
    s.days = word(8);
    s.hours = word(9);
    s.minutes = word(10);
    s.seconds = word(11);
    s.tests = word(12);
    s.failures = word(13);
    return s;
}

void CNetRenderMailbox::PostUpdate(bool clientAdded)
{
    std::lock_guard<std::mutex> hold(lock_);
    waiting_.update = true;
    // Once set, the flag survives later posts: true followed by false still goes out as 1.
    waiting_.clientAdded = waiting_.clientAdded || clientAdded;
}

void CNetRenderMailbox::PostReport(const SRenderStats& stats, const char* name)
{
    // Numbers and text are copied before the lock is taken, so the caller's buffers need not
    // outlive the call.
    SReport report{NetRenderStatistics(stats), name ? name : ""};
    std::lock_guard<std::mutex> hold(lock_);
    waiting_.reports.push_back(std::move(report));
}

CNetRenderMailbox::SWaiting CNetRenderMailbox::Take()
{
    std::lock_guard<std::mutex> hold(lock_);
    // Putting in a fresh record clears both flags along with the reports; a plain move would leave
    // the flags set.
    return std::exchange(waiting_, SWaiting());
}

void CNetRenderMailbox::Deliver(CUICmFunction* function)
{
    // Taken first: a window that runs the heartbeat again while it handles a request finds an
    // empty box, or only what came in since.
    const SWaiting waiting = Take();
    if (!function)
        return;
    if (waiting.update) {
        CUIMessage manager(CUIMessage::kUIMsgNotify, "updateui", nullptr, "netrender manager", CUIMessage::kMsgGlobal);
        CUIMessage settings(CUIMessage::kUIMsgNotify, "updateui", nullptr, "netrender settings",
                            CUIMessage::kMsgGlobal);
        settings.SetPar2(waiting.clientAdded ? 1 : 0);
        function->SendUIMessage(&manager);
        function->SendUIMessage(&settings);
    }
    for (const SReport& report : waiting.reports) {
        CUIMessage message(CUIMessage::kUIMsgNotify, "render report", nullptr, "netrender manager",
                           CUIMessage::kMsgGlobal);
        // The message carries bare pointers into the local waiting record, so a receiver must copy
        // what it wants to keep after Deliver returns.
        message.CCFEntryParms::SetPar2(reinterpret_cast<intptr_t>(&report.statistics));
        message.CCFEntryParms::SetPar3(reinterpret_cast<intptr_t>(report.name.c_str()));
        function->SendUIMessage(&message);
    }
}

CNetRenderMailbox& CNetRenderMailbox::Program()
{
    // Never destroyed: a job thread that ends after the program's windows still finds it.
    static auto* box = new CNetRenderMailbox();
    return *box;
}

bool CNetRenderMailbox::InstallProgramMailbox(CAppl* appl)
{
    CNetRenderMailbox& box = Program();
    // The hooks are set before the application is checked: with a null one, requests still collect
    // although the answer is false.
    CNarDispatcher::sPostNetRenderUpdate = [&box](bool clientAdded) { box.PostUpdate(clientAdded); };
    CNarDispatcher::sPostRenderReport = [&box](const SRenderStats& stats, const char* name) {
        box.PostReport(stats, name);
    };
    if (!appl)
        return false;
    // Dropping an earlier subscription first leaves the box with one heartbeat however often this
    // runs.
    appl->RemoveFromHCF(reinterpret_cast<intptr_t>(&box));
    return appl->SubscribeToHCF(reinterpret_cast<intptr_t>(&box), &Heartbeat_);
}

void CNetRenderMailbox::RemoveProgramMailbox(CAppl* appl)
{
    CNetRenderMailbox& box = Program();
    if (appl)
        appl->RemoveFromHCF(reinterpret_cast<intptr_t>(&box));
    // Throws away what still waits; later posts stay in the box until a heartbeat is installed
    // again.
    box.Take();
}

int32_t CNetRenderMailbox::Heartbeat_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* /*data*/)
{
    auto* box = reinterpret_cast<CNetRenderMailbox*>(identity);
    // Only parameters of class 0, or none, count as a beat; other calls leave the box untouched.
    if (!box || (parms && parms->Class() != 0))
        return 0;
    CNetRenderHost* manager = GetNetRenderHost();
    CDocWindow* doc = manager ? manager->DocWindow() : nullptr;
    box->Deliver(doc ? doc->UICmF() : nullptr);
    return 0;
}
