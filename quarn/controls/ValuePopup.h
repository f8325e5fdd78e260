#pragma once
// The value pop-up: the one small modal text-edit window in which the user types an exact number
// for a slider-like element. It opens centred on the element with the current value and, when
// it closes, reports to the element that opened it. The window itself hooks in through the
// virtual operations; the least it keeps is here: its size and place, owner, target, caption
// and value.

#include <cstdint>

#include "fulcrum/core/Rect.h"

class CUIHostCanvas;
class CElement;

class CTextEditPopup {
public:
    static constexpr uint32_t kCaptionSize = 256;

    virtual ~CTextEditPopup() = default;

    // The program's one pop-up (null until one is installed).
    static CTextEditPopup* Global();
    static void SetGlobal(CTextEditPopup* popup);

    // Window hooks: set-up (once; its error is returned), visibility, closing, moving and the
    // modal run.
    virtual int32_t Setup() { return 0; }
    virtual bool IsVisible() const { return visible; }
    // accept: the typed value goes to the owner (a window's answer).
    virtual void Close(bool /*accept*/) { visible = false; }
    virtual void MoveTo(int32_t left, int32_t top)
    {
        rect = CiRect(top, left, top + rect.Height(), left + rect.Width());
    }
    // The number typed so far (the value it opened with until a key changes it).
    virtual double Typed() const { return value; }
    virtual int32_t BeginModal()
    {
        visible = true;
        return 0;
    }

    CiRect rect{0, 0, 40, 120};       // desktop place; its size is the window's
    CElement* owner = nullptr;       // told when the pop-up closes
    void* target = nullptr;          // where the accepted value goes
    char caption[kCaptionSize] = {};
    float value = 0.0f;
    bool visible = false;
    // The window brought up to date when the pop-up closes (and kept beating while the pointer
    // moves over the field); forgotten at the close.
    CUIHostCanvas* refresh = nullptr;
};

// Opens the pop-up for element (see above) and answers the element's notification of a kind-1
// message naming it; the pop-up's set-up error comes back unchanged, 6 without a pop-up. refresh,
// when given, is the window brought up to date when the pop-up closes.
int32_t ShowValuePopup(CElement* element, const char* caption, void* target, double value,
                       CUIHostCanvas* refresh = nullptr);
