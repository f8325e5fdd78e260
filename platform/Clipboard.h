#pragma once
// The desktop's clipboard for text (UTF-8). Without a display the text is kept in the process,
// so that copying and pasting still meet.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinShim.h"

namespace platform {

std::string GetClipboardText();
bool SetClipboardText(const std::string& text);

// A device-independent bitmap (header and pixels) on the clipboard. The desktop clipboard carries
// only text, so pictures stay within the process; putting text or a picture replaces the other.
bool SetClipboardDib(std::vector<uint8_t> dib);
bool ClipboardHasDib();
std::vector<uint8_t> GetClipboardDib();

// A window holds the clipboard open while it reads it: false while another window holds it (the
// same window may open it again). CloseClipboard lets it go; false when it was not open.
bool OpenClipboard(HWND owner);
bool CloseClipboard();
// The window that holds the clipboard open, or 0.
HWND ClipboardOwner();

} // namespace platform
