/*
 * Keeps the clipboard's bitmap, open flag and owner in function-local statics, and passes text to
 * SDL when there is a display or to another static when there is none. Opening only arbitrates
 * between windows: the get and set functions do not check it.
 */
#include "platform/Clipboard.h"

#include "platform/WinShim.h"

#include <SDL.h>

#include <utility>

namespace platform {

namespace {

std::string& ProcessClipboard()
{
    static std::string text;
    return text;
}

std::vector<uint8_t>& ProcessClipboardDib()
{
    static std::vector<uint8_t> dib;
    return dib;
}

HWND& ProcessClipboardOwner()
{
    static HWND owner = 0;
    return owner;
}

bool& ProcessClipboardOpen()
{
    static bool open = false;
    return open;
}

} // namespace

bool OpenClipboard(HWND owner)
{
    // Opening again by the same owner succeeds without counting, so a single CloseClipboard lets
    // it go.
    if (ProcessClipboardOpen() && ProcessClipboardOwner() != owner)
        return false;
    ProcessClipboardOpen() = true;
    ProcessClipboardOwner() = owner;
    return true;
}

bool CloseClipboard()
{
    if (!ProcessClipboardOpen())
        return false;
    ProcessClipboardOpen() = false;
    ProcessClipboardOwner() = 0;
    return true;
}

HWND ClipboardOwner() { return ProcessClipboardOpen() ? ProcessClipboardOwner() : HWND(0); }

bool SetClipboardDib(std::vector<uint8_t> dib)
{
    ProcessClipboardDib() = std::move(dib);
    return true;
}

bool ClipboardHasDib() { return !ProcessClipboardDib().empty(); }

std::vector<uint8_t> GetClipboardDib() { return ProcessClipboardDib(); }

std::string GetClipboardText()
{
    if (!HasDisplay())
        return ProcessClipboard();
    // SDL allocates the text it returns, so it is copied and then released with SDL_free.
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

bool SetClipboardText(const std::string& text)
{
    // The picture goes first, even if SDL then refuses the text.
    ProcessClipboardDib().clear();
    if (!HasDisplay()) {
        ProcessClipboard() = text;
        return true;
    }
    return SDL_SetClipboardText(text.c_str()) == 0;
}

} // namespace platform
