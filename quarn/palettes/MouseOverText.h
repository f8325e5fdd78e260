#pragma once
// CMouseOverText: the program's tool tip, a small borderless window that shows the help text of
// the palette element under the pointer beside the element. Palettes ask for it with a kind-6
// message (its texts: title and description, each with a two-digit point size in front; its two
// points: the element's corners on the desktop); a request without texts hides it. The window
// shows itself a moment after the request and hides when a mouse button goes down or the
// program is no longer in front.

#include <cstdint>
#include <string>

#include "fulcrum/ui/UIHostCanvas.h"

class CAppl;
class CTxElement;

class CMouseOverText : public CUIHostCanvas {
public:
    static constexpr const char* kLayoutName = "mouse over text";
    static constexpr const char* kGroup = "mouse over text";
    // Ticks between a request and the window showing.
    static constexpr uint32_t kShowTicks = 50;

    CMouseOverText(CUICmFunction* function, CResourceEnv* env, CAppl* appl);
    ~CMouseOverText() override;
    CMouseOverText(const CMouseOverText&) = delete;
    CMouseOverText& operator=(const CMouseOverText&) = delete;

    // The layout and its text element, the heartbeat: 0, the layout's error, 13 when the
    // heartbeat refuses the window.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;

    // Sends a request for an element through the command function: with a title or a
    // description both texts and the element's corners, else the corners only (hide).
    static int32_t Request(CUICmFunction* function, CElement* element, const char* title, const char* description);

    // The text shown (without its size) and whether a request waits.
    const std::string& Shown() const { return shown_; }
    bool Pending() const { return requestTime_ != 0; }
    // One heartbeat's work (the application's heartbeat chain calls it).
    void Beat();

private:
    // The application the window was made in, handed by its maker.
    CAppl* appl_ = nullptr;
    static int32_t HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    void Show_(const char* title, const char* description, const CiRect& element);
    bool InFront_() const;

    CTxElement* text_ = nullptr;
    uint32_t requestTime_ = 0;
    std::string shown_;
    // The desktop rectangle of the element the tip is shown for.
    CiRect shownFor_;
};
