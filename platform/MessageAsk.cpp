#include "platform/MessageAsk.h"

#include <SDL.h>

#include <cstdio>

#include "platform/WinShim.h"

namespace platform {

int32_t AskMessageBox(const char* text, const char* caption, uint32_t flags)
{
    text = text ? text : "";
    caption = caption ? caption : "";
    const bool yesNo = (flags & MB_YESNO) != 0;
    const bool abortRetryIgnore = !yesNo && (flags & MB_ABORTRETRYIGNORE) != 0;
    const int32_t harmless = yesNo ? IDNO : abortRetryIgnore ? IDIGNORE : IDOK;
    if (HasDisplay()) {
        // The harmless answer is also what Return and Escape give.
        const SDL_MessageBoxButtonData yesNoButtons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
            {0, IDYES, "Yes"},
        };
        const SDL_MessageBoxButtonData abortButtons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDIGNORE, "Ignore"},
            {0, IDRETRY, "Retry"},
            {0, IDABORT, "Abort"},
        };
        const SDL_MessageBoxButtonData okButton[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"},
        };
        SDL_MessageBoxData box{};
        box.flags = (flags & MB_ICONINFORMATION) ? SDL_MESSAGEBOX_INFORMATION : SDL_MESSAGEBOX_ERROR;
        box.title = caption;
        box.message = text;
        box.buttons = yesNo ? yesNoButtons : abortRetryIgnore ? abortButtons : okButton;
        box.numbuttons = yesNo ? 2 : abortRetryIgnore ? 3 : 1;
        int chosen = -1;
        if (SDL_ShowMessageBox(&box, &chosen) == 0)
            return chosen < 0 ? harmless : int32_t(chosen);
    }
    if (caption[0])
        std::fprintf(stderr, "%s: %s\n", caption, text);
    else
        std::fprintf(stderr, "%s\n", text);
    return harmless;
}

} // namespace platform
