#pragma once
// The render settings' option word, whose bits the render dialogs switch.

#include <cstdint>

// ORs the bits into the option word when on, otherwise clears them.
inline void SetRenderOptionFlag(uint32_t bits, uint32_t& optionWord, bool on)
{
    optionWord = on ? (optionWord | bits) : (optionWord & ~bits);
}
