#pragma once
// Whether a window's elements still get their own heartbeat when the application's heartbeat
// runs: for windows that put a procedure of their own in the application's heartbeat chain.

#include <cstdint>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/HoCanvas.h"

inline int gElementHeartbeatsCounted = 0;

inline int32_t CountElementHeartbeat(CElement*, const C2iVector&)
{
    ++gElementHeartbeatsCounted;
    return 0;
}

// Gives the element a counting heartbeat procedure (and its ancestors the wish for heartbeats),
// runs the application's heartbeat the given number of times and answers how often the
// element's procedure ran; the element is left without a heartbeat procedure.
inline int ElementHeartbeatsThroughTheApplication(CHoCanvas& window, CElement& element, int beats)
{
    element.SetHeartbeat(&CountElementHeartbeat);
    for (CElement* e = &element; e; e = e->Parent())
        (void)e->SetWanted(CElement::kWantsHeartbeat, true);
    window.SetHBMinDelay(0);
    gElementHeartbeatsCounted = 0;
    for (int beat = 0; beat < beats; ++beat)
        (void)CAppl::Appl()->Heartbeat(false, false, false);
    element.SetHeartbeat(nullptr);
    return gElementHeartbeatsCounted;
}
