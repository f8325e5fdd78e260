#pragma once
// A person's keys in an open pop-up menu, given at the passes of its modal loop: Down to the
// item (counted from 0) and Return, or Escape alone for no choice; each key pressed on one pass
// and let go five passes later, a pass taking a millisecond or more so that the menu's timer
// sees the keys. A menu still open after many passes is closed and the test fails.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ModalDialog.h"
#include "platform/WinShim.h"

struct SPopupMenuKeys {
    static inline int32_t item = 0; // -1: Escape
    static inline int passes = 0;
    static void Pass(HWND dialog)
    {
        const int pass = ++passes;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (pass > 2000) {
            ADD_FAILURE() << "the pop-up menu stayed open";
            (void)platform::EndDialog(dialog, 0);
            return;
        }
        if (pass == 1)
            platform::InjectPointerMove(POINT{5000, 5000}); // away from the menu
        const int k = pass / 10 - 1;
        const int last = item < 0 ? 0 : item + 1;
        if (k < 0 || k > last)
            return;
        const UINT key = item < 0 ? UINT(VK_ESCAPE) : k <= item ? UINT(VK_DOWN) : UINT(VK_RETURN);
        if (pass % 10 == 0)
            platform::InjectKey(0, key, true);
        else if (pass % 10 == 5)
            platform::InjectKey(0, key, false);
    }
};

// Answers the next pop-up menus with the keys for item while it lives.
class CPopupMenuChoice {
public:
    explicit CPopupMenuChoice(int32_t item)
    {
        SPopupMenuKeys::item = item;
        SPopupMenuKeys::passes = 0;
        platform::SetModalLoopHook(&SPopupMenuKeys::Pass);
    }
    ~CPopupMenuChoice()
    {
        platform::SetModalLoopHook(nullptr);
        platform::InjectKey(0, VK_RETURN, false);
        platform::InjectKey(0, VK_ESCAPE, false);
    }
    // Whether a menu popped up since.
    static bool Shown() { return SPopupMenuKeys::passes > 0; }
    CPopupMenuChoice(const CPopupMenuChoice&) = delete;
    CPopupMenuChoice& operator=(const CPopupMenuChoice&) = delete;
};
