#pragma once
// Notices that palette procedures hand to a window's command chain: one that carries an
// element's place on the desktop, and a bare one of a given type.

#include <cstdint>

class CElement;
class CUICmFunction;

// A message of type 6 with the element's rectangle in desktop coordinates (top-left in its
// first point, bottom-right in its second), flag 1: named by the texts when either is given
// (name, class, no group), else by the element itself. Answers the chain's answer.
int32_t NotifyWithElementRect(const CElement& element, CUICmFunction& chain, const char* name, const char* cls);
// A message of the type without names, flag 1.
int32_t SendUIMessageOfType(CUICmFunction& chain, int32_t type);
// The palettes' name for it: a message of the kind with no name, class or group, sent at once.
inline int32_t SendBareUIMessage(CUICmFunction& function, int32_t kind) { return SendUIMessageOfType(function, kind); }
