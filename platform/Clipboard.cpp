#include "platform/Clipboard.h"

#include "platform/WinShim.h"

#include <SDL.h>

namespace platform {

namespace {

std::string& ProcessClipboard()
{
    static std::string text;
    return text;
}

} // namespace

std::string GetClipboardText()
{
    if (!HasDisplay())
        return ProcessClipboard();
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

bool SetClipboardText(const std::string& text)
{
    if (!HasDisplay()) {
        ProcessClipboard() = text;
        return true;
    }
    return SDL_SetClipboardText(text.c_str()) == 0;
}

} // namespace platform
