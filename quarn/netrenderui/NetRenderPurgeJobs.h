#pragma once
// CNetRenderPurgeJobs: asked when the program is quit while network jobs run: "quit" cancels the
// running jobs and quits again, "purgecancel" keeps the program and its jobs running.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"

class CNetRenderPurgeJobs : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "purge jobs";

    CNetRenderPurgeJobs(CUICmFunction* function, CResourceEnv* env);
    ~CNetRenderPurgeJobs() override = default;
    CNetRenderPurgeJobs(const CNetRenderPurgeJobs&) = delete;
    CNetRenderPurgeJobs& operator=(const CNetRenderPurgeJobs&) = delete;

    // Lays out "purge jobs": "quit" takes Return, "purgecancel" Escape. 0 or the layout's or a
    // button's error.
    int32_t SetupDialog(CResourceEnv* env) override;
    // While shown: its own "quit" and "purgecancel" end the modal run and hide it; "quit" then
    // cancels every running job of the program's network render server (the first failure
    // stops), clears the waiting quit and runs the command 'quit' again (its answer); 26 for
    // "purgecancel". Another window's "purge jobs" message opens it modally (26). Hidden: 0.
    int32_t DispatchUIMessage(CUIMessage* message) override;
};
