#pragma once
// The desktop's clipboard for text (UTF-8). Without a display the text is kept in the process,
// so that copying and pasting still meet.

#include <string>

namespace platform {

std::string GetClipboardText();
bool SetClipboardText(const std::string& text);

} // namespace platform
