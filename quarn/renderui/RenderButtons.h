#pragma once
// The control palette's three render buttons ("render all button", "clear & render button",
// "resume render button"): their button procedure and their reset after a render. The palette
// keeps the three elements; the pressed flag and the hover glow that a press resets are
// process-wide, shared with the palette's pointer procedure (which lets no button glow while
// the flag is set).

#include <cstdint>

#include "fulcrum/core/Vector.h"

class CElement;
class CPlatformData;

struct SRenderButtonState {
    uint8_t pressed = 0;
    // The hover glow: its amount (0..256) and its step (+-20).
    int32_t glowAmount = 0;
    int32_t glowStep = 20;
};
extern SRenderButtonState gRenderButtonState;

// With Option held: the message "make movie" (group "make movie"). On a double click: "doc setup"
// to group "menu bar". Otherwise the button shows its pressed look (image 1, or 2 when its image
// list has more than two entries), the pressed flag is set, the glow reset (amount 0, step 20),
// and the click is passed on as a message named after the button. The answer of the message.
int32_t RenderButtonProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

// When the pressed flag is set: image 0 on the three buttons (any may be null) and the flag
// cleared.
void ResetRenderButtons(CElement* const (&buttons)[3]);
