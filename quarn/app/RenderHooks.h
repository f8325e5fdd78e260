#pragma once
// The hooks the program gives the ray tracer for its renders on the user-interface thread: the
// user's interruption test, which also keeps the program alive while the render runs, and the
// application window's title kept and given back around a render (SaveAppTitle and
// RestoreAppTitle of the render environment).

// While the document window runs no modal dialog, the waiting events are taken from the queue:
// the first key press ends the look (Return, Escape and Space stop the render; M or m
// minimises the program; Shift with T or t sends "talk text" to the document window; other
// keys nothing); a press of a mouse button stops the render when the program is in front; other
// pointer and key events are dropped, the rest handled. Then the framework's threads get their
// turn and one heartbeat runs (HeartbeatOnce). Whether the render should stop.
bool RenderInterruptionTest();
// One heartbeat that handles the waiting events (no pulse) and one idle step, unless one is
// running already; the floating-point status is cleared first.
void HeartbeatOnce();
// The program's hooks in place of the render environment's plain ones.
void InstallRenderHooks();
