#pragma once
// CCancelRender: the small modal question shown when the user interrupts a render to disk or a
// movie render: "resume" (Return) goes on, "cancel" (Escape) stops. Its layout "cancel render"
// lives in the document window's resource file; the background shows entry 0 of its image
// list for a movie, entry 1 for a render to disk. The answer is one process-wide flag.

#include <cstdint>
#include <functional>

#include "fulcrum/ui/UIHostCanvas.h"

// Set when the last cancel-render dialog was answered with "cancel"; cleared when one is made.
extern bool gCancelChosen;

class CCancelRender : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "cancel render";
    enum EKind : int32_t { kMovie = 0, kRenderToDisk = 1 };

    CCancelRender(CUICmFunction* function, CResourceEnv* env);
    ~CCancelRender() override = default;

    int32_t SetupDialog(CResourceEnv* env) override;
    // While shown, a kind-1 message of the group "cancel render" ends the modal state, hides
    // the dialog, stops the caller's nested loop and answers: 26. Anything else: 0.
    int32_t DispatchUIMessage(CUIMessage* message) override;

    int32_t kind = kRenderToDisk;
};

// The document window's question: the dialog made on the window's callback chain and
// resources, set up, made modal and run in a nested loop (runLoop, the application's nested
// loop when empty) until it answers, then deleted. 26 when the render is to stop (also when
// the dialog cannot be made or set up), else 0.
int32_t ConfirmCancelRender(CUICmFunction* function, CResourceEnv* env, int32_t kind,
                            const std::function<void(CCancelRender&)>& runLoop = nullptr);
