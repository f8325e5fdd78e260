#pragma once
// The program's "special text" list: titles, menu items, hints and value formats that the
// handles and manipulation objects show. Every caller keeps a built-in text for the entry and
// uses the list's text only when the list can be had; a format from the list is used only when
// it takes the same values as the built-in one.

#include <cstdint>

// Entry `item` of the list into out (cut to size and always ended); false when the list or the
// entry cannot be had, out then unchanged.
bool LoadSpecialText(uint32_t item, char* out, uint32_t size);

// The list's entry when there is one and, for a format (isFormat), when it takes the same values
// as the built-in text; else the built-in text. Always ended.
void SpecialTextOr(uint32_t item, const char* builtIn, char* out, uint32_t size, bool isFormat = false);
