#pragma once
// Typing a value into the sky lab: a click on a slider's number or on a numeric text field asks
// the lab for the value pop-up, which opens over the number; Tab in the pop-up travels to the
// next or previous control of the page that can take a value.

#include <cstdint>

#include "fulcrum/core/Vector.h"

class CElement;
class CPlatformData;
class CSkyLab;

// Element procedure of the numeric text fields (and of a click on a slider's "slider text"):
// sends a kind-1 message of class "slider text" carrying the element's user datum 0 through the
// element's notification; the notification's result.
int32_t SkyLabNumberProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// Opens the value pop-up for a control: on a slider's "slider text" (a lookup error is
// returned, a missing descendant opens nothing and gives 0), on a text field the field itself;
// 26, or the pop-up's error.
int32_t SkyLabOpenValuePopup(CSkyLab& lab, CElement* control, float value);
// Travels the current page's control list from start (tried first), backward or forward with
// wrap-around, and opens the pop-up on the first active control valid on the page: 26; 0 when a
// full turn found none; 16 when start lies beyond the page's last index.
int32_t SkyLabActivateNextValue(CSkyLab& lab, int32_t start, bool backward);
// What a button press in the lab does first: an open value pop-up is closed, accepting its text.
void SkyLabCloseValuePopupForClick(CSkyLab& lab);
