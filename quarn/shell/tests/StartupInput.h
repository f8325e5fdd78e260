#pragma once
// A person's input to the started program: a menu command chosen from the menu bar, and a
// click on an element of one of its windows.

#include <gtest/gtest.h>

#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "platform/MenuBar.h"
#include "platform/WinShim.h"
#include "quarn/app/QuarnApp.h"
#include "quarn/palettes/PaletteManager.h"

// The item the menu tracker answers while a command is being chosen; -1 lets the menu go.
inline int32_t gStartupInputItem = -1;
inline bool StartupInputTracker(HWND, HMENU popup, POINT, HMENU& holder, uint32_t& position)
{
    if (gStartupInputItem < 0)
        return false;
    holder = popup;
    position = uint32_t(gStartupInputItem);
    return true;
}

// A click at the centre of the element of the window: the element's own button procedure takes
// the press (the release waits in the queue), then one pass of the main loop sends what it
// posted.
inline void StartupClickElement(CQuarnApp& app, CUIHostCanvas& window, CElement* element)
{
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->TButton(), nullptr);
    const CiRect r = element->Location();
    const C2iVector local(r.Width() / 2, r.Height() / 2);
    const C2iVector at = element->LocalToFulcrumDesktop(local);
    const RECT placed = platform::GetWindowRect(window.DestWindow());
    platform::SetCursorPos(POINT{at.x, at.y});
    platform::InjectButton(window.DestWindow(), 0, false, POINT{at.x - placed.left, at.y - placed.top});
    CPlatformData press(window.DestWindow(), WM_LBUTTONDOWN, 0, 0);
    press.SetPointerLoc(at);
    CElement* hit = nullptr;
    (void)element->TButton()(element, hit, local, press);
    app.Dispatch();
    (void)app.Process();
}

// Chooses the menu command from the menu bar as a person does.
inline void StartupChooseCommand(CQuarnApp& app, uint32_t code)
{
    const auto& bar = app.PaletteManager().MenuBar();
    const auto titles = platform::MenuBarTitles(app.AppWindow());
    for (size_t m = 0; m < bar.size() && m < titles.size(); ++m)
        if (const uint32_t index = bar[m] ? bar[m]->Index(int32_t(code)) : 0; index > 0) {
            gStartupInputItem = int32_t(index - 1);
            const auto previous = platform::SetMenuTracker(&StartupInputTracker);
            platform::InjectMenuBarClick(app.AppWindow(), POINT{titles[m].rect.left + 2, titles[m].rect.top + 2});
            app.Dispatch();
            (void)platform::SetMenuTracker(previous);
            gStartupInputItem = -1;
            return;
        }
    ADD_FAILURE() << "no menu holds the command";
}
