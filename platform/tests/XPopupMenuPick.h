#pragma once
// A person's pick in a pop-up menu on the X server, given at the passes of the menu's modal
// loop: a while after the menu came up the pointer presses on it, moves to the item of the row
// asked for (counted from 0) and lets go there. A menu still open after five seconds is closed.
// Include after XInput.h.

#include <chrono>

#include "platform/ModalDialog.h"
#include "platform/WinShim.h"

namespace xtest {

struct SPopupMenuPick {
    static inline CXInput* input = nullptr;
    static inline int row = 0;
    static inline int step = 0; // 3 once the release went out
    static inline RECT menu{};  // where the menu stood
    static inline std::chrono::steady_clock::time_point up{};

    static void Pass(HWND popup)
    {
        const auto now = std::chrono::steady_clock::now();
        if (step == 0) {
            up = now;
            step = 1;
        }
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - up).count();
        if (step == 1 && since >= 150) {
            menu = platform::GetWindowRect(popup);
            input->MoveTo(menu.left + 1, menu.top + 1);
            input->Button(1, true);
            input->MoveTo(menu.left + 15, menu.top + 3 + 19 * row + 19 / 2);
            step = 2;
        } else if (step == 2 && since >= 300) {
            input->Button(1, false);
            step = 3;
        } else if (since > 5000) {
            (void)platform::EndDialog(popup, 0);
        }
    }
};

// Answers the next pop-up menu with the item of row while it lives; the input is not pumped
// meanwhile (the menu's loop takes the events in).
class CPopupMenuPick {
public:
    CPopupMenuPick(CXInput& input, int row)
        : input_(input)
    {
        SPopupMenuPick::input = &input;
        SPopupMenuPick::row = row;
        SPopupMenuPick::step = 0;
        SPopupMenuPick::menu = RECT{};
        input.SetPumping(false);
        platform::SetModalLoopHook(&SPopupMenuPick::Pass);
    }
    ~CPopupMenuPick()
    {
        platform::SetModalLoopHook(nullptr);
        input_.SetPumping(true);
    }
    CPopupMenuPick(const CPopupMenuPick&) = delete;
    CPopupMenuPick& operator=(const CPopupMenuPick&) = delete;
    // Whether a menu came up and the pick was made in it.
    static bool Picked() { return SPopupMenuPick::step >= 3; }
    static RECT Menu() { return SPopupMenuPick::menu; }

private:
    CXInput& input_;
};

} // namespace xtest
